/*
 * Runs a small media control language over text commands: it splits each command into tokens,
 * checks the verb and device, then either opens a file or acts on the media found by its alias.
 * Each open file gets an mpg123 decoder over its descriptor and an OpenAL source fed from a fixed
 * ring of 22 buffers. Buffers move between the source's queue and a spare list. Refill, called by
 * the command handlers and by Mci_Tick on every sound tick, takes back the played buffers, decodes
 * more and restarts a starved source. Installing a recorder routes every call to a fake that
 * records and answers from a script.
 */
#include "os/OS_Mci.h"

#include <AL/al.h>
#include <AL/alc.h>
#include <mpg123.h>
#include <strings.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <memory>

namespace {

// ---- Replies and tokens ----

void PutReply(char* reply, int32_t length, const char* text) {
  if (reply == nullptr || length < 1) return;
  // The reply is cut to fit: length 4 and "playing" leave "pla" plus the terminator.
  const size_t n = std::min(std::strlen(text), static_cast<size_t>(length - 1));
  std::memcpy(reply, text, n);
  reply[n] = '\0';
}

// Verbs, keywords and aliases compare without regard to case, so "PLAY Music" matches "play
// music".
bool Same(const std::string& a, const char* b) { return strcasecmp(a.c_str(), b) == 0; }

// Splits on blanks; a token in double quotes keeps its blanks (the quotes are dropped). False
// for an unclosed quote.
bool Tokenise(const char* command, std::vector<std::string>* out) {
  // Example: `open "my song.mp3" type` gives open, my song.mp3 and type. A closing quote ends the
  // token even without a following blank, and "" gives an empty token.
  for (const char* p = command; *p != '\0';) {
    if (*p == ' ' || *p == '\t') {
      ++p;
      continue;
    }
    std::string token;
    if (*p == '"') {
      const char* end = std::strchr(p + 1, '"');
      if (end == nullptr) return false;
      token.assign(p + 1, end);
      p = end + 1;
    } else {
      while (*p != '\0' && *p != ' ' && *p != '\t') token += *p++;
    }
    out->push_back(std::move(token));
  }
  return true;
}

// ---- The real layer's media ----

constexpr int32_t kBufferFrames = 4096;
// 22 blocks of 4,096 frames: about two seconds at 44,100 Hz.
constexpr int32_t kQueuedBuffers = 22;
// The most media files open at once (each holds a decoder, a descriptor and a source).
constexpr size_t kMostOpenMedia = 16;

// One open media file. `buffers` holds every OpenAL buffer name for the source; `spare` holds the
// ones not queued right now, and `spareCount` of them are valid. `block` is scratch space for one
// decoded block of up to two interleaved channels.
struct Media {
  std::string alias;
  mpg123_handle* decoder = nullptr;
  int fd = -1;
  long rate = 0;
  int channels = 0;
  ALuint source = 0;
  ALuint buffers[kQueuedBuffers] = {};
  ALuint spare[kQueuedBuffers] = {};
  int32_t spareCount = 0;
  bool playing = false;  // play was asked and the piece has not finished
  bool paused = false;
  bool repeat = false;
  bool ended = false;  // the decoder reached the end (and does not repeat)
  int16_t block[kBufferFrames * 2] = {};
};

std::vector<std::unique_ptr<Media>>& OpenMedia() {
  static std::vector<std::unique_ptr<Media>> media;
  return media;
}

MciFileOpener s_opener = nullptr;

void FreeMedia(Media* m) {
  if (m->source != 0) {
    alSourceStop(m->source);
    // The queue is detached before the buffers are deleted, because OpenAL does not delete buffers
    // that are still attached to a source.
    alSourcei(m->source, AL_BUFFER, 0);
    alDeleteSources(1, &m->source);
    alDeleteBuffers(kQueuedBuffers, m->buffers);
  }
  if (m->decoder != nullptr) mpg123_delete(m->decoder);
  if (m->fd >= 0) close(m->fd);
}

Media* FindMedia(const std::string& alias) {
  for (auto& m : OpenMedia()) {
    if (Same(m->alias, alias.c_str())) return m.get();
  }
  return nullptr;
}

void EnsureLibrary() {
  static bool started = false;
  // mpg123_init runs only once per process, before the first decoder is made.
  if (!started) mpg123_init();
  started = true;
}

// A decoder over the descriptor giving signed 16-bit samples at the stream's own rate and
// channels; null when the file is not MPEG audio.
mpg123_handle* OpenDecoder(int fd, long* rate, int* channels) {
  EnsureLibrary();
  mpg123_handle* h = mpg123_new(nullptr, nullptr);
  if (h == nullptr) return nullptr;
  // MPG123_QUIET keeps the library from printing messages of its own.
  mpg123_param(h, MPG123_ADD_FLAGS, MPG123_QUIET, 0.0);
  int encoding = 0;
  if (mpg123_open_fd(h, fd) != MPG123_OK || mpg123_getformat(h, rate, channels, &encoding) != MPG123_OK ||
      *channels < 1 || *channels > 2 || *rate <= 0) {
    mpg123_delete(h);
    return nullptr;
  }
  // Clearing all formats and then allowing just one fixes the output at signed 16-bit samples, at
  // the stream's own rate and channel count.
  mpg123_format_none(h);
  if (mpg123_format(h, *rate, *channels, MPG123_ENC_SIGNED_16) != MPG123_OK) {
    mpg123_delete(h);
    return nullptr;
  }
  return h;
}

// Decodes up to one block; the frames read (0 at the end or on an error).
int32_t DecodeBlock(mpg123_handle* h, int16_t* out, int channels) {
  size_t total = 0;
  // Bytes wanted: 4096 frames * channels * 2 bytes, so 16,384 bytes for stereo.
  const size_t want = static_cast<size_t>(kBufferFrames) * channels * 2;
  while (total < want) {
    size_t done = 0;
    const int rc = mpg123_read(h, reinterpret_cast<unsigned char*>(out) + total, want - total, &done);
    total += done;
    // The format notice comes with no error, and reading simply goes on.
    if (rc == MPG123_NEW_FORMAT) continue;
    if (rc != MPG123_OK) break;
    if (done == 0) break;
  }
  // Bytes become whole frames; a stereo read of 10,002 bytes gives 2500 frames.
  return static_cast<int32_t>(total / (static_cast<size_t>(channels) * 2));
}

// Fills and queues every spare block; a piece that repeats starts over at its end.
void Refill(Media* m) {
  ALint processed = 0;
  alGetSourcei(m->source, AL_BUFFERS_PROCESSED, &processed);
  // Played buffers return to the spare list before decoding, so only buffers the source has
  // finished with are refilled.
  while (processed-- > 0) {
    ALuint b = 0;
    alSourceUnqueueBuffers(m->source, 1, &b);
    m->spare[m->spareCount++] = b;
  }
  bool rewound = false;
  while (m->spareCount > 0 && !m->ended) {
    int32_t frames = DecodeBlock(m->decoder, m->block, m->channels);
    if (frames == 0) {
      // A piece that yields nothing right after a rewind would loop forever: it ends.
      if (!m->repeat || rewound || mpg123_seek(m->decoder, 0, SEEK_SET) < 0) {
        m->ended = true;
        break;
      }
      rewound = true;
      continue;
    }
    rewound = false;
    const ALuint b = m->spare[--m->spareCount];
    alBufferData(b, m->channels == 2 ? AL_FORMAT_STEREO16 : AL_FORMAT_MONO16, m->block,
                 frames * m->channels * 2, static_cast<ALsizei>(m->rate));
    alSourceQueueBuffers(m->source, 1, &b);
  }
  ALint state = AL_STOPPED, queued = 0;
  alGetSourcei(m->source, AL_SOURCE_STATE, &state);
  alGetSourcei(m->source, AL_BUFFERS_QUEUED, &queued);
  // A source that ran dry and stopped while data was queued is started again, unless it is paused
  // or play was not asked.
  if (m->playing && !m->paused && state != AL_PLAYING && queued > 0) alSourcePlay(m->source);
  // The piece reads stopped only once decoding is over, the source has stopped and all 22 buffers
  // are back in the spare list, that is, after the last sample has played.
  if (m->playing && m->ended && state != AL_PLAYING && m->spareCount == kQueuedBuffers) m->playing = false;
}

// Empties the queue and rewinds the decoder.
void Rewind(Media* m) {
  alSourceStop(m->source);
  // On a stopped source, setting the buffer to 0 unqueues everything, so every buffer can return
  // to the spare list.
  alSourcei(m->source, AL_BUFFER, 0);
  for (int32_t i = 0; i < kQueuedBuffers; ++i) m->spare[i] = m->buffers[i];
  m->spareCount = kQueuedBuffers;
  mpg123_seek(m->decoder, 0, SEEK_SET);
  m->ended = false;
}

int32_t OpenFile(const std::vector<std::string>& t) {
  // open "path" type mpegvideo alias NAME
  std::string type, alias;
  // Key and value pairs follow the path at t[1]. Any key other than type or alias is refused
  // before the count is checked.
  for (size_t i = 2; i + 1 < t.size(); i += 2) {
    if (Same(t[i], "type")) type = t[i + 1];
    else if (Same(t[i], "alias")) alias = t[i + 1];
    else return kMciErrUnrecognizedCommand;
  }
  // An odd count means a trailing key with no value: `open x type` (3 tokens) fails as missing a
  // parameter.
  if ((t.size() % 2) != 0) return kMciErrMissingParameter;
  if (type.empty()) return kMciErrUnsupportedDevice;
  if (!Same(type, "mpegvideo")) return Same(type, "cdaudio") ? kMciErrNoDevice : kMciErrUnsupportedDevice;
  if (alias.empty()) return kMciErrMissingParameter;
  if (FindMedia(alias) != nullptr) return kMciErrAliasInUse;
  if (OpenMedia().size() >= kMostOpenMedia) return kMciErrTooManyOpen;
  // The sound output must already exist, since the source and buffers are made in the current
  // context.
  if (alcGetCurrentContext() == nullptr) return kMciErrNoOutput;
  const int fd = s_opener != nullptr ? s_opener(t[1].c_str()) : -1;
  if (fd < 0) return kMciErrFileNotFound;
  auto m = std::make_unique<Media>();
  m->alias = alias;
  m->fd = fd;
  m->decoder = OpenDecoder(fd, &m->rate, &m->channels);
  if (m->decoder == nullptr) {
    FreeMedia(m.get());
    return kMciErrCannotDecode;
  }
  // Clears any earlier AL error, so the check below sees only errors from these two calls.
  alGetError();
  alGenSources(1, &m->source);
  alGenBuffers(kQueuedBuffers, m->buffers);
  if (alGetError() != AL_NO_ERROR) {
    FreeMedia(m.get());
    return kMciErrNoOutput;
  }
  // A relative source at the origin plays at the listener's position, so listener movement never
  // changes the music's volume.
  alSourcei(m->source, AL_SOURCE_RELATIVE, AL_TRUE);
  alSource3f(m->source, AL_POSITION, 0.0f, 0.0f, 0.0f);
  for (int32_t i = 0; i < kQueuedBuffers; ++i) m->spare[i] = m->buffers[i];
  m->spareCount = kQueuedBuffers;
  OpenMedia().push_back(std::move(m));
  return kMciOk;
}

// One command to an open alias (t[1]).
int32_t Command(Media* m, const std::vector<std::string>& t, char* reply, int32_t length) {
  const std::string& verb = t[0];
  const size_t n = t.size();
  if (Same(verb, "set")) {
    // Time format and exact seek are accepted and change nothing.
    if (n == 5 && Same(t[2], "time") && Same(t[3], "format") && (Same(t[4], "milliseconds") || Same(t[4], "ms"))) {
      return kMciOk;
    }
    if (n == 5 && Same(t[2], "seek") && Same(t[3], "exactly") && (Same(t[4], "on") || Same(t[4], "off"))) return kMciOk;
    return kMciErrUnrecognizedCommand;
  }
  if (Same(verb, "play")) {
    if (n > 3 || (n == 3 && !Same(t[2], "repeat"))) return kMciErrUnrecognizedCommand;
    // Playing a piece that has finished starts it from its first sample; play while paused carries
    // on where it stopped.
    if (!m->playing && m->ended) Rewind(m);
    // The repeat flag is set again by every play, so a plain play after `play x repeat` stops at
    // the end.
    m->repeat = n == 3;
    m->playing = true;
    m->paused = false;
    Refill(m);
    return kMciOk;
  }
  if (Same(verb, "setaudio")) {
    if (n != 5 || !Same(t[2], "volume") || !Same(t[3], "to")) return kMciErrUnrecognizedCommand;
    char* end = nullptr;
    const long volume = std::strtol(t[4].c_str(), &end, 10);
    // Only a whole decimal number 0..1000 is accepted; "500" gives gain 0.5, and "500x" or "-1"
    // fail.
    if (end == t[4].c_str() || *end != '\0' || volume < 0 || volume > 1000) return kMciErrBadParameter;
    alSourcef(m->source, AL_GAIN, static_cast<float>(volume) / 1000.0f);
    return kMciOk;
  }
  if (Same(verb, "status")) {
    if (n != 3 || !Same(t[2], "mode")) return kMciErrUnrecognizedCommand;
    // Paused is checked before playing, since a paused piece keeps `playing` set.
    PutReply(reply, length, m->paused ? "paused" : m->playing ? "playing" : "stopped");
    return kMciOk;
  }
  if (Same(verb, "seek")) {
    if (n != 4 || !Same(t[2], "to") || !Same(t[3], "start")) return kMciErrUnrecognizedCommand;
    Rewind(m);
    // Rewind stops the source, so a playing piece is refilled at once to restart from the start.
    if (m->playing) Refill(m);
    return kMciOk;
  }
  // The remaining verbs take only the alias: `stop x now` is refused.
  if (n != 2) return kMciErrUnrecognizedCommand;
  if (Same(verb, "stop")) {
    alSourceStop(m->source);
    m->playing = m->paused = false;
    return kMciOk;
  }
  if (Same(verb, "pause")) {
    // Pause acts only on a playing piece; pausing a stopped one still succeeds.
    if (m->playing) m->paused = true, alSourcePause(m->source);
    return kMciOk;
  }
  if (Same(verb, "resume")) {
    if (m->paused) m->paused = false, Refill(m);
    return kMciOk;
  }
  if (Same(verb, "close")) {
    auto& all = OpenMedia();
    for (size_t i = 0; i < all.size(); ++i) {
      if (all[i].get() == m) {
        FreeMedia(m);
        // Erasing destroys the Media object, so `m` must not be used after this.
        all.erase(all.begin() + static_cast<std::ptrdiff_t>(i));
        break;
      }
    }
    return kMciOk;
  }
  return kMciErrUnrecognizedCommand;
}

int32_t RealSend(const char* command, char* reply, int32_t length) {
  // The reply is cleared first, so every failure leaves an empty reply.
  PutReply(reply, length, "");
  std::vector<std::string> t;
  if (command == nullptr || !Tokenise(command, &t)) return kMciErrBadParameter;
  if (t.empty()) return kMciErrUnrecognizedCommand;
  static const char* const kVerbs[] = {"open", "set", "play", "pause", "resume", "setaudio", "status", "seek", "stop",
                                       "close"};
  bool known = false;
  // The verb is checked before the argument count, so an unknown single word fails as unrecognised
  // rather than as missing a parameter.
  for (const char* v : kVerbs) known = known || Same(t[0], v);
  if (!known) return kMciErrUnrecognizedCommand;
  if (t.size() < 2) return kMciErrMissingParameter;
  // The cdaudio check comes before open, so `open cdaudio` and every command naming cdaudio fail
  // with kMciErrNoDevice.
  if (Same(t[1], "cdaudio")) return kMciErrNoDevice;
  if (Same(t[0], "open")) return OpenFile(t);
  Media* m = FindMedia(t[1]);
  if (m == nullptr) return kMciErrUnknownAlias;
  return Command(m, t, reply, length);
}

void RealTick() {
  for (auto& m : OpenMedia()) {
    // Paused and stopped media are left alone, so their queues do not change between ticks.
    if (m->playing && !m->paused) Refill(m.get());
  }
}

void RealCloseAll() {
  for (auto& m : OpenMedia()) FreeMedia(m.get());
  OpenMedia().clear();
}

const MciService kReal = {RealSend, RealTick, RealCloseAll};

// ---- The recording fake ----

MciRecorder* s_recorder = nullptr;

int32_t FakeSend(const char* command, char* reply, int32_t length) {
  const std::string text = command != nullptr ? command : "";
  // A null command is recorded as an empty string.
  s_recorder->sent.push_back(text);
  // Lookup uses the exact command text, case and spacing included, without tokenising.
  const auto found = s_recorder->answers.find(text);
  const bool scripted = found != s_recorder->answers.end();
  PutReply(reply, length, scripted ? found->second.second.c_str() : s_recorder->defaultReply.c_str());
  return scripted ? found->second.first : s_recorder->defaultCode;
}

void FakeNothing() {}

const MciService kFake = {FakeSend, FakeNothing, FakeNothing};

// Whenever a recorder is installed, every call goes to the fake, including tick and closeAll,
// which then do nothing.
const MciService* Current() { return s_recorder != nullptr ? &kFake : &kReal; }

}  // namespace

const MciService* Mci_RealService() { return &kReal; }

void Mci_UseFake(MciRecorder* recorder) { s_recorder = recorder; }

int32_t Mci_SendString(const char* command, char* reply, int32_t length) {
  return Current()->send(command, reply, length);
}

void Mci_GetErrorString(int32_t code, char* text, int32_t length) {
  static const char* const kTexts[] = {
      "The command completed.",
      "The command is not one this media layer knows.",
      "The command is missing a parameter.",
      "The file cannot be found or may not be opened.",
      "The device type is not supported.",
      "There is no such device.",
      "No media file is open under that alias.",
      "That alias is already in use.",
      "The file is not audio that can be decoded.",
      "There is no sound output to play through.",
      "A parameter of the command is not valid.",
      "Too many media files are open.",
  };
  // Codes index the texts in the order of the error enum, 0..11; anything else is unknown.
  const bool known = code >= 0 && code < static_cast<int32_t>(sizeof(kTexts) / sizeof(kTexts[0]));
  PutReply(text, length, known ? kTexts[code] : "Unknown media error.");
}

void Mci_Tick() { Current()->tick(); }
void Mci_CloseAll() { Current()->closeAll(); }

void Mci_SetOpener(MciFileOpener opener) { s_opener = opener; }

std::vector<int16_t> Mci_DecodeWhole(int fd, int32_t* rate, int32_t* channels) {
  std::vector<int16_t> out;
  long r = 0;
  int c = 0;
  mpg123_handle* h = OpenDecoder(fd, &r, &c);
  if (h == nullptr) return out;
  // Sized for two channels, so a block of either channel count fits.
  std::vector<int16_t> block(static_cast<size_t>(kBufferFrames) * 2);
  // Decoding stops at the first block that yields no frames, whether that comes from the end of
  // the stream or from an error.
  for (int32_t frames; (frames = DecodeBlock(h, block.data(), c)) > 0;) {
    out.insert(out.end(), block.begin(), block.begin() + frames * c);
  }
  mpg123_delete(h);
  *rate = static_cast<int32_t>(r);
  *channels = c;
  return out;
}
