/*
 * Draws two audio debug views through a swappable drawing table. The source view prints one row of
 * OpenAL queries per playing pool source, with a box per queued buffer. The sync-group view shows
 * the chosen group's queue, one line per channel and a timeline of the timings COggAudio visits.
 * Drawing() picks the table on every call, so Audio_SetDebugDrawing takes effect on the next draw.
 * Group fields the sync thread also writes are copied under the group's lock, while OpenAL is
 * queried directly.
 */
#include "sound/Audio_Debug.h"

#include <AL/al.h>

#include <cstdarg>
#include <cstdio>
#include <mutex>

#include "graphics/Debug_Overlay.h"
#include "sound/Audio_Ogg.h"
#include "sound/Sound_State.h"

namespace {

// Layout: rows start at y 100 and x 10. Each queued buffer gets a box 100 wide, placed every 105
// units, so boxes sit 5 apart. Formatted text is limited to a 2048-byte buffer.
constexpr float kFirstRow = 100.0f;
constexpr float kLeft = 10.0f;
constexpr uint32_t kWhite = 0xFFFFFFFFu;
constexpr uint32_t kRed = 0xFF0000FFu;  // script order: red in the low byte
constexpr uint32_t kSourceOutline = 0x0FF00000u;
constexpr uint32_t kSyncOutline = 0xFF000000u;
constexpr float kBoxWidth = 100.0f;
constexpr float kBoxStep = 105.0f;
constexpr int32_t kTextBytes = 2048;

// Fits the overlay's printf-style outlined text into the table's plain-text slot by passing the
// text as a "%s" argument, so a '%' inside it is drawn rather than read as a format.
int32_t OverlayOutlined(float x, float y, uint32_t outline, uint32_t colour, const char* text) {
  return DebugText_DrawOutlined(x, y, outline, colour, "%s", text);
}

// The default table, used whenever no other table has been set.
constexpr AudioDebugDrawing kOverlayDrawing = {OverlayOutlined, DebugText_Width, DebugOverlay_FillRect,
                                               DebugOverlay_LineHeight, DebugOverlay_ScreenSize};

// Looked up on every call rather than cached, so a table set or cleared between two draws is used
// at once.
const AudioDebugDrawing& Drawing() {
  return g_soundProcess.debugDrawing != nullptr ? *g_soundProcess.debugDrawing : kOverlayDrawing;
}

void Text(float x, float y, uint32_t outline, uint32_t colour, const char* format, ...)
    __attribute__((format(printf, 5, 6)));
// Formats into a stack buffer. vsnprintf cuts anything past 2047 characters and always ends the
// text with a null.
void Text(float x, float y, uint32_t outline, uint32_t colour, const char* format, ...) {
  char text[kTextBytes];
  va_list args;
  va_start(args, format);
  std::vsnprintf(text, sizeof(text), format, args);
  va_end(args);
  Drawing().outlined(x, y, outline, colour, text);
}

// Measures with the format buffer's size as the length limit.
int32_t Width(const char* text) { return Drawing().width(text, kTextBytes); }

// The value starts at 0, so a query that writes nothing reads as 0.
ALint SourceInt(ALuint source, ALenum what) {
  ALint value = 0;
  alGetSourcei(source, what, &value);
  return value;
}

ALint BufferInt(ALuint buffer, ALenum what) {
  ALint value = 0;
  alGetBufferi(buffer, what, &value);
  return value;
}

// Columns from the left: source, buffer, processed, queued, gain and offset. They are spaced by
// the widths of 8, 3 and 5 "M"s measured once per view, and the buffer boxes follow.
void DrawSourceRow(ALuint source, float y, float h, float w3, float w5, float w8) {
  const ALint queued = SourceInt(source, AL_BUFFERS_QUEUED);
  const ALint processed = SourceInt(source, AL_BUFFERS_PROCESSED);
  const ALint buffer = SourceInt(source, AL_BUFFER);
  ALfloat gain = 0.0f;
  alGetSourcef(source, AL_GAIN, &gain);
  const ALint size = BufferInt(static_cast<ALuint>(buffer), AL_SIZE);
  const ALint bits = BufferInt(static_cast<ALuint>(buffer), AL_BITS);
  const ALint channels = BufferInt(static_cast<ALuint>(buffer), AL_CHANNELS);
  const ALint offset = SourceInt(source, AL_SAMPLE_OFFSET);
  Text(kLeft, y, kSourceOutline, kWhite, "%d", static_cast<int32_t>(source));
  Text(kLeft + w8, y, kSourceOutline, kWhite, "%d", buffer);
  Text(kLeft + 2 * w8, y, kSourceOutline, kWhite, "%d", processed);
  Text(kLeft + 2 * w8 + w3, y, kSourceOutline, kWhite, "%d", queued);
  // Gain is shown in fixed point: a gain of 0.5 prints as 32768.
  Text(kLeft + 2 * w8 + 2 * w3, y, kSourceOutline, kWhite, "%d", static_cast<int32_t>(gain * 65536.0f));
  Text(kLeft + 2 * w8 + 2 * w3 + w5, y, kSourceOutline, kWhite, "%08x", static_cast<uint32_t>(offset));
  float x = kLeft + 3 * w8 + 2 * w3 + w5;
  for (ALint j = 0; j < queued; ++j, x += kBoxStep) {
    Drawing().fillRect(x, y, kBoxWidth, h, kWhite);
    Text(x + 40.0f, y, kSourceOutline, kRed, "%d", j);
    // The play position inside the first buffer; a buffer without bytes has none.
    if (j == 0 && size > 0) {
      // The marker's x inside the 100-wide box is the sample offset in bytes over the buffer's
      // size, times 100. Example: offset 22050, 16 bits, 2 channels, size 176400 gives
      // 22050*100*2*2/176400 = 50, the box's middle. The product is taken in 64 bits.
      const int64_t at = static_cast<int64_t>(offset) * 100 * (bits / 8) * channels / size;
      Drawing().fillRect(x + static_cast<float>(at), y, 1.0f, h, kRed);
    }
  }
}

// Passed through VisitTimings' void* context to DrawTiming: the clock's now in microseconds, the
// screen size and the row height.
struct Timeline {
  int64_t now;
  float width, height, row;
};

void DrawTiming(const OggSyncTiming& e, void* context) {
  const Timeline& t = *static_cast<const Timeline*>(context);
  const double scale = static_cast<double>(t.width) / 1000.0;
  // Two seconds of history span the screen width, ending 10 units from the right edge. Example:
  // width 1000 gives scale 1. A timing that started 1,000,000 µs before now lands at 1000-10-500 =
  // 490, and one lasting 500,000 µs is 250 wide. Every bar sits on one row, 50 units above the
  // bottom.
  const double x = t.width - 10.0 - static_cast<double>(t.now - e.startUs) / 2000.0 * scale;
  const double w = static_cast<double>(e.endUs - e.startUs) / 2000.0 * scale;
  Drawing().fillRect(static_cast<float>(x), t.height - 50.0f, static_cast<float>(w), t.row, e.colour);
}

// The channel line's colour: by the source's state, else by the sound's gain.
uint32_t ChannelColour(ALint state, const AudioSound* sound) {
  // Any other state, including AL_PLAYING, falls through to the gain test: a gain above 0.01 picks
  // one colour, anything else kRed.
  if (state == AL_INITIAL) return 0xFF00FFFFu;
  if (state == AL_PAUSED) return 0xFFFF0000u;
  if (state == AL_STOPPED) return 0xFFFF00FFu;
  return sound != nullptr && sound->gain.load() > 0.01f ? 0xFF00FF00u : kRed;
}

}  // namespace

// Null restores the overlay's table, since Drawing() falls back to it.
void Audio_SetDebugDrawing(const AudioDebugDrawing* drawing) { g_soundProcess.debugDrawing = drawing; }

void Audio_DrawSourceDebug() {
  const AudioEngineState& e = g_sound.audio;
  // Without a source pool, the engine not started or already freed, nothing is drawn.
  if (e.pool == nullptr) return;
  // The column widths are measured once per draw, not once per row.
  const auto w3 = static_cast<float>(Width("MMM"));
  const auto w5 = static_cast<float>(Width("MMMMM"));
  const auto w8 = static_cast<float>(Width("MMMMMMMM"));
  const auto h = static_cast<float>(Drawing().rowHeight());
  float y = kFirstRow;
  for (int32_t i = 0; i < e.poolSize; ++i) {
    // Only AL_PLAYING sources get a row. Rows are packed together, so a row's place does not tell
    // which pool slot it came from.
    if (SourceInt(e.pool[i], AL_SOURCE_STATE) != AL_PLAYING) continue;
    DrawSourceRow(e.pool[i], y, h, w3, w5, w8);
    y += h;
  }
}

void Audio_DrawSyncGroupDebug() { Audio_DrawSyncGroupDebugAt(COggAudio::ClockUs()); }

void Audio_DrawSyncGroupDebugAt(int64_t nowUs) {
  COggAudio& ogg = g_sound.ogg;
  // The index is checked against the capacity before SyncGroup is asked for it; -1 means no group
  // is shown.
  const int32_t index = ogg.syncDebugGroup;
  if (index < 0 || index >= ogg.syncCapacity) return;
  COggThread* g = ogg.SyncGroup(index);
  if (g == nullptr) return;
  const float h = static_cast<float>(Drawing().rowHeight());
  // The channels' sounds, cached totals and the end position, taken under the group's lock.
  int32_t added = 0;
  int64_t position = 0;
  {
    std::lock_guard<std::mutex> hold(g->lock);
    // Capped at the channel count so the channel loops below never index past the group's channel
    // array.
    added = g->sync.soundsAdded < g->channelCount ? g->sync.soundsAdded : g->channelCount;
    position = g->sync.endPosition;
  }
  Text(kLeft, kFirstRow, kSyncOutline, kWhite, "Audio Sync Debug %d, %d channels, %d fails", index,
       g->sync.soundsAdded, g->sync.restarts.load());
  float y = kFirstRow + 2 * h;
  const ALuint source = g->sync.source;
  const ALint queued = SourceInt(source, AL_BUFFERS_QUEUED);
  AudioSound* first = nullptr;
  if (added > 0) {
    std::lock_guard<std::mutex> hold(g->lock);
    first = g->channels[0].pendingSound;
  }
  // The first channel's sound gives the channel count used for the marker; with no sound, 1.
  const int64_t firstChannels = first != nullptr ? first->channels : 1;
  float x = kLeft;
  for (ALint j = 0; j < queued; ++j, x += kBoxStep) {
    Drawing().fillRect(x, y, kBoxWidth, h, kWhite);
    if (j == 0) {
      // The marker treats a queued buffer as 65536 bytes of two-byte samples. Example: 2 channels,
      // offset 8192 gives 8192*100*2*2/65536 = 50, the box's middle.
      const int64_t at = static_cast<int64_t>(SourceInt(source, AL_SAMPLE_OFFSET)) * 100 * 2 * firstChannels / 65536;
      Drawing().fillRect(x + static_cast<float>(at), y, 1.0f, h, kRed);
    }
  }
  Text(kLeft, y, kSyncOutline, kWhite, "%d buffers queued", queued);
  y += 2 * h;
  // Read once: every channel line shares the group's single source, so they all show the same
  // state.
  const ALint state = SourceInt(source, AL_SOURCE_STATE);
  for (int32_t j = 0; j < added; ++j, y += h) {
    AudioSound* sound = nullptr;
    int64_t samples = 0;
    {
      std::lock_guard<std::mutex> hold(g->lock);
      sound = g->channels[j].pendingSound;
      samples = g->channels[j].totalSamples;
    }
    // A sound whose stream info is still unread (rate 0 or less) is read here so its line shows a
    // rate and channel count. With no sound, the line shows 1 channel and 44100 Hz.
    if (sound != nullptr && sound->sampleRate <= 0) COggAudio::ReadStreamInfo(sound);
    const int32_t channels = sound != nullptr ? sound->channels : 1;
    const int32_t rate = sound != nullptr ? sound->sampleRate : 44100;
    const char* name = sound != nullptr && sound->fileName != nullptr ? sound->fileName : "NULL";
    // The total cached when the channel opened: the stream itself belongs to the group's thread.
    const bool open = state == AL_PLAYING || state == AL_PAUSED || state == AL_STOPPED;
    // Shows 0 when the source is in none of the three states or the cached count is INT64_MAX. The
    // second figure is the end position modulo the total, for example total 1000 and position 2500
    // give 500.
    const long long total = open && samples != INT64_MAX ? static_cast<long long>(samples) : 0;
    const long long wrapped = total > 0 ? static_cast<long long>(position % total) : 0;
    Text(kLeft, y, kSyncOutline, ChannelColour(state, sound),
         "Channel %d : %s : %lld bytes %d channels %d hz synclen %lld (%lld)", j, name, total, channels, rate, total,
         wrapped);
  }
  // The timeline is scaled to the screen width, and VisitTimings calls DrawTiming once per timing
  // with &timeline.
  int32_t width = 0, height = 0;
  Drawing().screenSize(&width, &height);
  Timeline timeline{nowUs, static_cast<float>(width), static_cast<float>(height), h};
  ogg.VisitTimings(nowUs, DrawTiming, &timeline);
}
