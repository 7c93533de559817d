// The audio debug views through a recording drawing table: the source view's rows, columns, gain
// and offset texts and buffer boxes with their tick; the sync-group view's guards, lines, channel
// colours and timeline; and the timing list's two-second bound.
#include <cstdarg>
#include <memory>
#include <string>
#include <vector>

#include "AudioFixtures.h"
#include "sound/Audio_Debug.h"
#include "sound/Audio_Ogg.h"

namespace audiotest {
namespace {

// The fake text measurer reports 7 pixels per character, so the expected x positions can be
// computed in the test.
constexpr int32_t kCharWidth = 7;
constexpr int32_t kRow = 15;
constexpr int32_t kScreenWidth = 1000, kScreenHeight = 600;

// What the views drew, one line per call.
std::vector<std::string> s_drawn;

// The printf format attribute lets the compiler check Fmt's arguments. Text longer than 511
// characters is cut off.
std::string Fmt(const char* format, ...) __attribute__((format(printf, 1, 2)));
std::string Fmt(const char* format, ...) {
  char text[512];
  va_list args;
  va_start(args, format);
  std::vsnprintf(text, sizeof(text), format, args);
  va_end(args);
  return text;
}

// The table's callbacks, in order: draw text and return its width, measure up to n characters,
// fill a rectangle, give the row height, and give the screen size. Each draw call is recorded as
// one line.
const AudioDebugDrawing kRecording = {
    [](float x, float y, uint32_t outline, uint32_t colour, const char* text) {
      s_drawn.push_back(Fmt("text %g %g %08x %08x %s", x, y, outline, colour, text));
      // The returned width is 2 more than the measured width. The expected positions use multiples
      // of kCharWidth, so they show that the view lays out columns by the measured width.
      return static_cast<int32_t>(std::strlen(text)) * kCharWidth + 2;
    },
    [](const char* text, int32_t n) { return static_cast<int32_t>(std::min<size_t>(std::strlen(text), n)) * kCharWidth; },
    [](float x, float y, float w, float h, uint32_t colour) {
      s_drawn.push_back(Fmt("rect %g %g %g %g %08x", x, y, w, h, colour));
    },
    [] { return kRow; },
    [](int32_t* w, int32_t* h) { *w = kScreenWidth, *h = kScreenHeight; }};

ALint SourceInt(ALuint source, ALenum what) {
  ALint value = 0;
  alGetSourcei(source, what, &value);
  return value;
}

class AudioDebugTest : public AudioTest {
 protected:
  void SetUp() override {
    AudioTest::SetUp();
    // s_drawn is a namespace-level global, so it is cleared for each test.
    s_drawn.clear();
    Audio_SetDebugDrawing(&kRecording);
  }
  void Start(const std::vector<SoundEntry>& sounds, const std::vector<std::vector<uint8_t>>& entries) {
    ASSERT_TRUE(LoadGame(sounds, entries));
    StartSound();
    ASSERT_TRUE(Audio_IsActive());
  }
};

TEST_F(AudioDebugTest, TheSourceViewListsPlayingSourcesInColumnsWithABoxPerQueuedBuffer) {
  Start({{.name = "low"}, {.name = "high", .audioEntry = 1}},
        {Wav16(2, 44100, Tone(440.0, 44100)), Wav16(2, 44100, Tone(660.0, 44100))});
  Audio_PlaySimpleSound(0, 1.0f, 1);
  const int32_t second = Audio_PlaySimpleSound(1, 1.0f, 1);
  // The gain shows as 16.16 fixed point: 1.0 prints as 65536 and 0.5 as 32768.
  Audio_SetSoundGain(second, 0.5f, 0);
  Frame();
  Frame();
  std::vector<ALuint> playing;
  for (int32_t i = 0; i < g_sound.audio.poolSize; ++i) {
    if (SourceInt(g_sound.audio.pool[i], AL_SOURCE_STATE) == AL_PLAYING) playing.push_back(g_sound.audio.pool[i]);
  }
  ASSERT_EQ(playing.size(), 2u);
  Audio_DrawSourceDebug();
  // Column widths in characters are 8 for the source and buffer ids, 3 for the two one-digit
  // columns and 5 for the gain.
  const int w3 = 3 * kCharWidth, w5 = 5 * kCharWidth, w8 = 8 * kCharWidth;
  std::vector<std::string> expected;
  for (size_t r = 0; r < playing.size(); ++r) {
    const ALuint s = playing[r];
    // Rows start at y 100 and are kRow (15) apart, in pool order.
    const int y = 100 + static_cast<int>(r) * kRow;
    const ALint buffer = SourceInt(s, AL_BUFFER), offset = SourceInt(s, AL_SAMPLE_OFFSET);
    ALint size = 0;
    alGetBufferi(static_cast<ALuint>(buffer), AL_SIZE, &size);
    const char* gain = r == 0 ? "65536" : "32768";
    expected.push_back(Fmt("text 10 %d 0ff00000 ffffffff %u", y, s));
    expected.push_back(Fmt("text %d %d 0ff00000 ffffffff %d", 10 + w8, y, buffer));
    expected.push_back(Fmt("text %d %d 0ff00000 ffffffff 0", 10 + 2 * w8, y));
    expected.push_back(Fmt("text %d %d 0ff00000 ffffffff 1", 10 + 2 * w8 + w3, y));
    expected.push_back(Fmt("text %d %d 0ff00000 ffffffff %s", 10 + 2 * w8 + 2 * w3, y, gain));
    expected.push_back(Fmt("text %d %d 0ff00000 ffffffff %08x", 10 + 2 * w8 + 2 * w3 + w5, y, offset));
    // Here x = 10 + 168 + 42 + 35 = 255. The tick moves by sample offset × 4 bytes per frame × 100
    // pixels / buffer bytes: for example, offset 11025 in a 176400-byte buffer gives 25.
    const int x = 10 + 3 * w8 + 2 * w3 + w5;
    expected.push_back(Fmt("rect %d %d 100 %d ffffffff", x, y, kRow));
    expected.push_back(Fmt("text %d %d 0ff00000 ff0000ff 0", x + 40, y));
    expected.push_back(Fmt("rect %d %d 1 %d ff0000ff", x + static_cast<int>(int64_t{offset} * 100 * 2 * 2 / size), y, kRow));
  }
  EXPECT_EQ(s_drawn, expected);
}

TEST_F(AudioDebugTest, TheSyncViewDrawsNothingWithoutAShownGroup) {
  Start({{.name = "a"}}, {Wav16(2, 44100, Tone(440.0, 100))});
  const int32_t group = Audio_CreateSyncGroup(false);
  // Nothing is drawn for -1, an id far out of range, the next unused id, or a destroyed group.
  for (int32_t shown : {-1, group + 1000, group + 1}) {
    Audio_SetSyncDebugGroup(shown);
    Audio_DrawSyncGroupDebug();
  }
  const int32_t freed = Audio_CreateSyncGroup(false);
  Audio_DestroySyncGroup(freed);
  Audio_SetSyncDebugGroup(freed);
  Audio_DrawSyncGroupDebug();
  EXPECT_EQ(s_drawn, std::vector<std::string>{});
}

TEST_F(AudioDebugTest, TheSyncViewShowsItsQueueChannelsAndTwoSecondsOfTimeline) {
  const std::vector<uint8_t> ogg = OggEncode(Tone(440.0, 44100, 6000), 2, 44100);
  ASSERT_FALSE(ogg.empty()) << "oggenc is needed (scripts/install-deps)";
  Start({{.name = "a", .kind = 102}, {.name = "b", .kind = 102, .audioEntry = 1}}, {ogg, ogg});
  Audio_SetSoundGain(1, 0.0f, 0);
  const int32_t group = Audio_CreateSyncGroup(true);
  Audio_PlayInSyncGroup(group, 0);
  Audio_PlayInSyncGroup(group, 1);
  Audio_SetSyncDebugGroup(group);
  // Moving "now" ahead of the clock makes any timing recorded during setup older than the
  // two-second window, so only the entries added below are drawn.
  const int64_t now = COggAudio::ClockUs() + 3 * kOggTimingSpanUs / 2 + 1000000;  // every real entry too old
  Audio_DrawSyncGroupDebugAt(now);
  // Not started: no buffers, the channels coloured as initial, no totals yet.
  const std::vector<std::string> initial = {
      "text 10 100 ff000000 ffffffff Audio Sync Debug 0, 2 channels, 0 fails",
      "text 10 130 ff000000 ffffffff 0 buffers queued",
      "text 10 160 ff000000 ff00ffff Channel 0 : sound.wav : 0 bytes 2 channels 44100 hz synclen 0 (0)",
      "text 10 175 ff000000 ff00ffff Channel 1 : sound.wav : 0 bytes 2 channels 44100 hz synclen 0 (0)"};
  EXPECT_EQ(s_drawn, initial);

  Audio_StartSyncGroup(group);
  for (int i = 0; i < 30; ++i) Frame();
  const ALuint source = g_sound.ogg.SyncGroup(group)->sync.source;
  ASSERT_EQ(SourceInt(source, AL_SOURCE_STATE), AL_PLAYING);
  const int64_t position = g_sound.ogg.SyncGroup(group)->sync.endPosition;
  // Ages at "now": mix 2.5 s (dropped), open 1 s to 0.5 s, seek 0.1 s to 0.08 s.
  g_sound.ogg.AddTiming(kOggTimingMix, now - 2500000, now - 2400000);  // past two seconds: dropped
  g_sound.ogg.AddTiming(kOggTimingOpen, now - 1000000, now - 500000);
  g_sound.ogg.AddTiming(kOggTimingSeek, now - 100000, now - 80000);
  s_drawn.clear();
  Audio_DrawSyncGroupDebugAt(now);
  const ALint offset = SourceInt(source, AL_SAMPLE_OFFSET);
  const std::string synclen = Fmt("44100 bytes 2 channels 44100 hz synclen 44100 (%lld)",
                                  static_cast<long long>(position % 44100));
  // Seek starts at x 990 − 100000/2000 = 940 with width 20000/2000 = 10. Open starts at 990 − 500
  // = 490 with width 250.
  const std::vector<std::string> playing = {
      "text 10 100 ff000000 ffffffff Audio Sync Debug 0, 2 channels, 0 fails",
      "rect 10 130 100 15 ffffffff",
      Fmt("rect %d 130 1 15 ff0000ff", 10 + static_cast<int>(int64_t{offset} * 100 * 2 * 2 / 65536)),
      "rect 115 130 100 15 ffffffff",
      "text 10 130 ff000000 ffffffff 2 buffers queued",
      "text 10 160 ff000000 ff00ff00 Channel 0 : sound.wav : " + synclen,
      "text 10 175 ff000000 ff0000ff Channel 1 : sound.wav : " + synclen,
      // Newest first; two seconds span the 1,000-pixel width: x = 990 - age / 2000 × 1.
      "rect 940 550 10 15 ff0000ff",
      "rect 490 550 250 15 ffff0000"};
  EXPECT_EQ(s_drawn, playing);
}

TEST(AudioSyncTimings, EveryInsertDropsWhatStartedMoreThanTwoSecondsBefore) {
  auto ogg = std::make_unique<COggAudio>();
  ogg->AddTiming(kOggTimingSleep, 1000, 2000);
  ogg->AddTiming(kOggTimingMix, 3000, 2001000);
  EXPECT_EQ(ogg->timings.count, 2);
  // The first entry is dropped as this one goes in, so the count stays 2.
  ogg->AddTiming(kOggTimingMix, 2001000, 2001001);  // the first started 2,000,001 µs before
  EXPECT_EQ(ogg->timings.count, 2);
  // After more than the capacity is inserted, the count stops at the capacity.
  for (int i = 0; i < kOggTimingCapacity + 10; ++i) ogg->AddTiming(kOggTimingMix, 2001001 + i, 2001002 + i);
  EXPECT_EQ(ogg->timings.count, kOggTimingCapacity);  // the ring keeps the newest
}

}  // namespace
}  // namespace audiotest
