// The legacy sound system: the sound list read from the game data, the four-source player on the
// loopback device, music through the media layer (recorded by its fake, and played for real from
// an MP3 that lame encodes), and the CD operations against a scripted disc.
#include <AL/al.h>
#include <fcntl.h>
#include <unistd.h>

#include "AudioFixtures.h"
#include "os/OS_Mci.h"
#include "os/OS_Paths.h"
#include "sound/CSound.h"
#include "sound/Sound_CD.h"

namespace audiotest {
namespace {

using testsupport::EnvOverride;
using testsupport::TempDir;

// One SOND entry as the legacy player reads it.
struct LegacyEntry {
  // The fields go into the sound table in the order LoadLegacy writes them; kind, volume, preload
  // and the audio entry index are written as given.
  std::string name;
  int32_t kind = 0;
  std::string extension = ".wav";
  std::string fileName = "sound.wav";
  float volume = 1.0f;
  int32_t preload = 0;
  int32_t audioIndex = 0;
  // False writes an empty label and no body, which leaves a hole in the sound table.
  bool present = true;
};

void WriteBytes(const std::string& path, const std::string& bytes) {
  FILE* f = std::fopen(path.c_str(), "wb");
  std::fwrite(bytes.data(), 1, bytes.size(), f);
  std::fclose(f);
}

// The float's bit pattern, so the builder can write it as a 32-bit word; memcpy keeps the copy
// defined where a pointer cast would not be.
uint32_t Bits(float f) {
  uint32_t b;
  std::memcpy(&b, &f, 4);
  return b;
}

// A mono 16-bit tone of `frames` frames at 44,100 Hz.
std::vector<uint8_t> MonoTone(double hz, int frames, int amplitude = 4000) {
  std::vector<int16_t> samples;
  for (int i = 0; i < frames; ++i) {
    // One channel, so each frame is one sample: 441 Hz at 44,100 Hz gives exactly 100 samples a
    // cycle.
    samples.push_back(static_cast<int16_t>(std::lround(amplitude * std::sin(2.0 * M_PI * hz * i / 44100.0))));
  }
  return Wav16(1, 44100, samples);
}

// Interleaved samples encoded as MP3 by lame (empty when lame fails).
std::vector<uint8_t> Mp3Encode(const std::vector<int16_t>& samples, int channels) {
  TempDir dir;
  const std::string raw = dir.file("in.raw"), mp3 = dir.file("out.mp3");
  FILE* f = std::fopen(raw.c_str(), "wb");
  // Each sample is written low byte first, the order lame is told to read with --little-endian.
  for (int16_t s : samples) std::fputc(s & 0xFF, f), std::fputc((s >> 8) & 0xFF, f);
  std::fclose(f);
  // Joint stereo for two channels and mono otherwise, at 128 kbit/s; the paths are single-quoted
  // for the shell.
  const std::string command = std::string("lame --quiet -r -s 44.1 --bitwidth 16 --signed --little-endian -m ") +
                              (channels == 2 ? "j" : "m") + " -b 128 '" + raw + "' '" + mp3 + "'";
  // A nonzero exit gives an empty vector, which callers check before using the result.
  if (std::system(command.c_str()) != 0) return {};
  const std::string bytes = testsupport::ReadFile(mp3);
  return std::vector<uint8_t>(bytes.begin(), bytes.end());
}

class LegacySoundTest : public AudioTest {
 protected:
  void SetUp() override {
    AudioTest::SetUp();
    // A room speed of 60 sets the fade step length that the fade test counts on.
    g_soundProcess.roomSpeed = [] { return 60; };
  }
  void TearDown() override {
    Mci_UseFake(nullptr);
    AudioTest::TearDown();
  }
  // A game without the audio engine: the sounds, then the audio entries.
  bool LoadLegacy(const std::vector<LegacyEntry>& sounds, const std::vector<std::vector<uint8_t>>& wavs) {
    GameDataBuilder g;
    testsupport::GameOptions options;
    // With the new audio option off, the legacy player reads its sound list from SOND.
    options.newAudio = false;
    g.Gen8().OptnNew(options);
    g.Chunk("SOND", [&](ByteWriter& w) {
      std::vector<std::string> labels;
      // Absent entries get an empty label, so their table slot is kept but holds no entry.
      for (size_t i = 0; i < sounds.size(); ++i) labels.push_back(sounds[i].present ? "sond#" + std::to_string(i) : "");
      w.Table(labels);
      for (size_t i = 0; i < sounds.size(); ++i) {
        const LegacyEntry& s = sounds[i];
        if (!s.present) continue;
        // Label, name, kind, extension, file name and a zero, then the volume's bits, the bits of
        // 0.0, preload and the audio entry index.
        w.Label(labels[i]).Name(s.name).I32(s.kind).Name(s.extension).Name(s.fileName).I32(0);
        w.U32(Bits(s.volume)).U32(Bits(0.0f)).I32(s.preload).I32(s.audioIndex);
      }
    });
    // The audio entries follow, then the string chunk.
    Audo(g, wavs);
    g.Strg();
    m_file = g.Build();
    // Each step runs only if the one before it succeeded; the first failure gives false.
    return GameData_LoadImage(m_file.data(), m_file.size()) && GameData_ScanHeader() && LoadGameData();
  }
  void Start() {
    SetGameFilePath(m_dir.file("game.win").c_str());
    // Hardware comes before Prepare; a disabled sound system fails the test at once.
    Sound_InitHardware();
    Sound_Prepare();
    ASSERT_FALSE(g_sound.disabled);
  }
  HardwareSound* Hardware(int32_t index) {
    // Null when the sound's slot number finds no slot, or when the slot has no hardware.
    const SoundSlot* slot = SoundSlot_Get(Sound_Data(index)->GetHardwareSlot());
    return slot != nullptr ? slot->hardware : nullptr;
  }
  void Play(int32_t index) {
    CSound* s = Sound_Data(index);
    // Plays the sound's file on its slot without looping, then sets its volume with 1 as the last
    // argument.
    Sound_Play(s->m_fileName, s->GetHardwareSlot(), false);
    SoundSlot_SetVolume(s->m_slot, s->m_volume, 1);
  }
  static float SourceGain(uint32_t source) {
    // Starts at -1 so that a failed query can be told from a real gain.
    float gain = -1.0f;
    alGetSourcef(source, AL_GAIN, &gain);
    return gain;
  }
  static int32_t SourceOffset(uint32_t source) {
    ALint offset = 0;
    alGetSourcei(source, AL_SAMPLE_OFFSET, &offset);
    return offset;
  }
  TempDir m_dir;
};

// ---- Resources ----

TEST_F(LegacySoundTest, TheListKeepsHolesFindsExactNamesAndGrowsOnEveryAdd) {
  // Four entries, with a hole at 1 and the names coin, Coin and coin; all of them share one audio
  // entry.
  ASSERT_TRUE(LoadLegacy({{.name = "coin"}, {.name = "", .present = false}, {.name = "Coin"}, {.name = "coin"}}, {MonoTone(440, 100)}));
  EXPECT_EQ(m_console.Count("Sound_Init()\n"), 1);
  EXPECT_EQ(Sound_Count(), 4);
  EXPECT_TRUE(Sound_Exists(0));
  EXPECT_FALSE(Sound_Exists(1));  // the hole keeps later indices
  EXPECT_TRUE(Sound_Exists(3));
  // Find matches case exactly and gives the first match: 0 for coin, although 3 has the same name.
  EXPECT_EQ(Sound_Find("coin"), 0);
  EXPECT_EQ(Sound_Find("Coin"), 2);
  EXPECT_EQ(Sound_Find("COIN"), -1);
  // The name of a hole comes back as a fresh copy that the caller frees.
  char* name = Sound_GetName(1);
  EXPECT_STREQ(name, "<undefined>");
  MemoryManager::Free(name);
  ASSERT_NE(Sound_Data(0)->m_wave, nullptr);
  // The stored wave is as long as the whole audio entry.
  EXPECT_EQ(Sound_Data(0)->m_waveLength, MonoTone(440, 100).size());

  // A missing file: -1, but the index and its name are kept.
  EXPECT_EQ(Sound_Add(m_dir.file("missing.wav").c_str(), 0, false), -1);
  // The failed add still took index 4, so the count is 5.
  EXPECT_EQ(Sound_Count(), 5);
  // A deleted index stays empty; the next add appends.
  EXPECT_TRUE(Sound_Delete(0));
  EXPECT_FALSE(Sound_Exists(0));
  EXPECT_FALSE(Sound_Delete(0));
  // With 0 deleted, the next coin is found at 3.
  EXPECT_EQ(Sound_Find("coin"), 3);
  const std::vector<uint8_t> wav = MonoTone(440, 100);
  WriteBytes(m_dir.file("jump.wav"), std::string(wav.begin(), wav.end()));
  // The add appends at 5, after the kept index 4, and takes its extension and file name from the
  // path.
  EXPECT_EQ(Sound_Add(m_dir.file("jump.wav").c_str(), 0, false), 5);
  EXPECT_STREQ(Sound_Data(5)->m_extension, ".wav");
  EXPECT_STREQ(Sound_Data(5)->m_fileName, "jump.wav");
  EXPECT_EQ(Sound_Count(), 6);
  // Replace changes the data of index 2 but keeps its name.
  EXPECT_TRUE(Sound_Replace(2, m_dir.file("jump.wav").c_str(), 0, false));
  EXPECT_EQ(Sound_Find("Coin"), 2);  // the name stays
}

TEST_F(LegacySoundTest, EntriesAndAudioIndicesOutsideTheirChunkGiveNoDataAndALogLine) {
  // Entry 7 lies past the single audio entry and -1 lies below 0; both sounds load without data,
  // and each logs one line.
  ASSERT_TRUE(LoadLegacy({{.name = "far", .audioIndex = 7}, {.name = "negative", .audioIndex = -1}, {.name = "ok"}},
                         {MonoTone(440, 100)}));
  EXPECT_EQ(Sound_Data(0)->m_wave, nullptr);
  EXPECT_EQ(Sound_Data(1)->m_wave, nullptr);
  EXPECT_NE(Sound_Data(2)->m_wave, nullptr);
  EXPECT_EQ(m_console.Count("Wave_Init: sound 0 names audio entry 7 outside the chunk\n"), 1);
  EXPECT_EQ(m_console.Count("Wave_Init: sound 1 names audio entry -1 outside the chunk\n"), 1);

  // An entry offset and an audio entry's length that run past their chunks.
  std::vector<uint8_t> file;
  {
    GameDataBuilder g;
    testsupport::GameOptions options;
    g.Gen8().OptnNew(options);
    // Two sound offsets that the loader must refuse, 0x7FFFFFF0, which is far past any chunk here,
    // and 4; each gets a line of its own.
    g.Chunk("SOND", [&](ByteWriter& w) { w.U32(2).U32(0x7FFFFFF0u).U32(4); });
    // One audio entry pointed at 0x7FFFFFF0, beyond the end of the file.
    g.Chunk("AUDO", [&](ByteWriter& w) { w.U32(1).U32(0x7FFFFFF0u); });
    g.Strg();
    file = g.Build();
  }
  ASSERT_TRUE(GameData_LoadImage(file.data(), file.size()) && GameData_ScanHeader() && LoadGameData());
  // Sound 0 is refused, so it does not exist.
  EXPECT_FALSE(Sound_Exists(0));
  EXPECT_EQ(m_console.Count("Sound_Init: sound 0 lies outside its chunk\n"), 1);
  EXPECT_EQ(m_console.Count("Sound_Init: sound 1 lies outside its chunk\n"), 1);
}

// ---- The player ----

TEST_F(LegacySoundTest, FourCopiesOverlapAndTheFifthPlayRestartsTheFirstSource) {
  EnvOverride capture("RUNNER_AUDIO_CAPTURE", m_dir.file("out.wav").c_str());
  ASSERT_TRUE(LoadLegacy({{.name = "tone"}}, {MonoTone(441, 44100)}));
  Start();
  // The largest absolute left sample among 700 frames from `from`, fewer than the 735 frames of
  // one frame's render.
  auto peak = [&](int64_t from) {
    int p = 0;
    for (int16_t v : Left(from, 700)) p = std::max(p, std::abs(static_cast<int>(v)));
    return p;
  };
  Play(0);
  Frame();
  // One copy's level, read from the first frame.
  const int one = peak(0);
  ASSERT_GT(one, 1000);
  Sound_Stop("sound.wav", Sound_Data(0)->m_slot);
  // Four plays within one frame start four sources together, in phase.
  for (int i = 0; i < 4; ++i) Play(0);
  Frame();
  // Four copies in step: four times the level of one.
  EXPECT_NEAR(peak(735), 4 * one, 4 * one / 50);
  HardwareSound* h = Hardware(0);
  ASSERT_NE(h, nullptr);
  // The first play took source 0 and the next four took 1, 2, 3 and 0, so next points at 1 again.
  EXPECT_EQ(h->next, 1);
  Frame();
  Play(0);  // the fifth: the oldest source (the second) starts over
  EXPECT_EQ(h->next, 2);
  // Source 1 restarted, so its offset is below that of source 2, which kept playing.
  EXPECT_LT(SourceOffset(h->sources[1]), SourceOffset(h->sources[2]));
  EXPECT_TRUE(Sound_IsPlaying("sound.wav", Sound_Data(0)->m_slot));
}

TEST_F(LegacySoundTest, AFadeAtSpeed60Takes62StepsAndTheGlobalVolumeWaitsForTheNextPlay) {
  ASSERT_TRUE(LoadLegacy({{.name = "tone"}}, {MonoTone(441, 44100 * 3)}));
  Start();
  Play(0);
  Frame();
  HardwareSound* h = Hardware(0);
  ASSERT_NE(h, nullptr);
  // The first play sets gain 1.0 on source 0.
  EXPECT_FLOAT_EQ(SourceGain(h->sources[0]), 1.0f);

  Sound_SetMasterVolume(0.5f);
  Frame();
  EXPECT_FLOAT_EQ(SourceGain(h->sources[0]), 1.0f);  // playing without a fade: unchanged
  Play(0);
  // The next play takes source 1 and gets the new master volume, 0.5.
  EXPECT_FLOAT_EQ(SourceGain(h->sources[1]), 0.5f);
  Sound_SetMasterVolume(1.0f);

  // A 1,000 ms fade at 60 steps a second: 1000 / 60 is 16 ms in integer division, and 1000 / 16
  // gives 62 steps.
  SoundSlot_SetVolume(Sound_Data(0)->m_slot, 0.0, 1000);
  EXPECT_EQ(h->steps, 62);  // 1000 / (1000 / 60)
  // One step a frame, so after 61 frames the gain is still above 0.
  for (int i = 0; i < 61; ++i) Frame();
  EXPECT_GT(h->gain, 0.0f);
  EXPECT_GT(SourceGain(h->sources[0]), 0.0f);
  // The 62nd frame ends the fade.
  Frame();
  EXPECT_EQ(h->steps, 0);
  EXPECT_NEAR(h->gain, 0.0f, 1e-5);  // 62 float steps of -1/62
  EXPECT_NEAR(SourceGain(h->sources[0]), 0.0f, 1e-5);
}

TEST_F(LegacySoundTest, SoundsThatPlayNothingThroughOpenALGetASlotWithoutHardware) {
  struct Case {
    const char* why;
    LegacyEntry entry;
    bool slot;
  };
  // Kinds 3 and 1, and kind 2 named .mp3, get a slot without OpenAL hardware; kind 0 pointing at
  // the missing audio entry 5 gets no slot at all.
  const std::vector<Case> cases = {
      {"kind 3", {.name = "a", .kind = 3}, true},
      {"kind 1 with embedded data", {.name = "b", .kind = 1}, true},
      {"kind 2 named .mp3", {.name = "c", .kind = 2, .extension = ".mp3", .fileName = "c.mp3"}, true},
      {"kind 0 without data", {.name = "d", .audioIndex = 5}, false},
  };
  std::vector<LegacyEntry> entries;
  for (const Case& c : cases) entries.push_back(c.entry);
  ASSERT_TRUE(LoadLegacy(entries, {MonoTone(441, 100)}));
  Start();
  for (size_t i = 0; i < cases.size(); ++i) {
    SCOPED_TRACE(cases[i].why);
    const int32_t slot = Sound_Data(static_cast<int32_t>(i))->GetHardwareSlot();
    // A slot is any number of 0 or more.
    EXPECT_EQ(slot >= 0, cases[i].slot);
    if (slot >= 0) {
      EXPECT_EQ(SoundSlot_Get(slot)->hardware, nullptr);
    }
  }
  EXPECT_EQ(SoundSlot_Get(Sound_Data(0)->m_slot)->kind, 1);  // kind 3 is stored as 1
}

// ---- Music through the media layer's fake ----

TEST_F(LegacySoundTest, MusicSendsTheOpeningCommandsAndASecondPieceClosesTheFirst) {
  MciRecorder mci;
  // The fake records each command string and answers from its table.
  Mci_UseFake(&mci);
  ASSERT_TRUE(LoadLegacy({{.name = "music", .kind = 1, .extension = ".mp3", .fileName = "music.mp3"},
                          {.name = "other", .kind = 1, .extension = ".mp3", .fileName = "other.mp3"},
                          {.name = "loud", .kind = 0, .extension = ".MP3", .fileName = "loud.MP3"}},
                         {MonoTone(441, 100)}));
  Start();
  const std::string dir = GetGameDirectory();
  Play(0);
  // The opening commands in order, ending with the volume 1.0 set by Play, sent as 1000.
  EXPECT_EQ(mci.sent, (std::vector<std::string>{"open \"" + dir + "music.mp3\" type mpegvideo alias MediaFile1",
                                                "set MediaFile1 time format milliseconds",
                                                "set MediaFile1 seek exactly on", "play MediaFile1",
                                                "setaudio MediaFile1 volume to 1000"}));
  mci.sent.clear();
  // 0.4567 scales to 456.7; the new volume is sent on the next frame.
  SoundSlot_SetVolume(Sound_Data(0)->m_slot, 0.4567, 1);
  Frame();
  EXPECT_EQ(mci.sent, (std::vector<std::string>{"setaudio MediaFile1 volume to 456"}));  // truncated
  mci.sent.clear();
  SoundSlot_SetVolume(Sound_Data(0)->m_slot, 1e30, 1);  // held at the edge of the range
  Frame();
  EXPECT_EQ(mci.sent, (std::vector<std::string>{"setaudio MediaFile1 volume to 2147483647"}));

  mci.sent.clear();
  // The fake answers "playing" to the mode query, so the first piece counts as playing.
  mci.answers["status MediaFile1 mode"] = {kMciOk, "playing"};
  EXPECT_TRUE(Sound_IsPlaying("music.mp3", Sound_Data(0)->m_slot));
  Play(1);
  // The first command sent is skipped; the next five stop and close the playing piece before the
  // new one opens under the same alias.
  ASSERT_GE(mci.sent.size(), 6u);
  EXPECT_EQ(std::vector<std::string>(mci.sent.begin() + 1, mci.sent.begin() + 6),
            (std::vector<std::string>{"status MediaFile1 mode", "seek MediaFile1 to start", "stop MediaFile1",
                                      "close MediaFile1",
                                      "open \"" + dir + "other.mp3\" type mpegvideo alias MediaFile1"}));

  // ".MP3" is not music: it plays (nothing) through its slot.
  mci.sent.clear();
  Play(2);
  EXPECT_TRUE(mci.sent.empty());
}

TEST_F(LegacySoundTest, MidiPlaysTheMp3OfTheSameNameAndFailuresAreLogged) {
  MciRecorder mci;
  Mci_UseFake(&mci);
  // No sounds: Sound_Play is called with file names directly.
  ASSERT_TRUE(LoadLegacy({}, {}));
  Start();
  const std::string dir = GetGameDirectory();
  for (const char* name : {"x.mid", "x.midi"}) {
    SCOPED_TRACE(name);
    mci.sent.clear();
    // Slot -1, with looping on.
    Sound_Play(name, -1, true);
    ASSERT_FALSE(mci.sent.empty());
    // The open is the fifth command from the end, as in the opening sequence; the alias's last
    // character is taken from what was sent.
    const size_t open = mci.sent.size() - 5;
    EXPECT_EQ(mci.sent[open], "open \"" + dir + "x.mp3\" type mpegvideo alias MediaFile" +
                                  mci.sent[open].substr(mci.sent[open].size() - 1));
    // The play command, three after the open, ends in "repeat" for a looping piece.
    EXPECT_EQ(mci.sent[open + 3].substr(mci.sent[open + 3].size() - 6), "repeat");
  }
  // The first piece had finished (its mode is not "playing"): its file was closed, n kept counting.
  EXPECT_EQ(std::count(mci.sent.begin(), mci.sent.end(), "close MediaFile1"), 1);
  // The second piece opened as MediaFile2.
  EXPECT_EQ(mci.sent[mci.sent.size() - 5].substr(mci.sent[mci.sent.size() - 5].size() - 10), "MediaFile2");

  // A name that does not fit the music name buffer: the open-error line, nothing opened.
  mci.sent.clear();
  // 304 characters, more than the music name buffer holds.
  const std::string longName = std::string(300, 'a') + ".mp3";
  Sound_Play(longName.c_str(), -1, false);
  for (const std::string& c : mci.sent) EXPECT_EQ(c.find("open"), std::string::npos) << c;
  // The line names the file as it was given, without the game directory in front.
  EXPECT_EQ(m_console.Count("error opening mp3 file " + longName + " - A parameter of the command is not valid.\n"), 1);

  // Every failure logs its own line with the error text.
  mci.defaultCode = kMciErrFileNotFound;
  // With the fake now answering file not found, the open and the play each log a line.
  Sound_Play("gone.mp3", -1, false);
  EXPECT_EQ(m_console.Count("error opening mp3 file " + dir + "gone.mp3 - The file cannot be found or may not be opened.\n"),
            1);
  EXPECT_EQ(m_console.Count("error playing file for " + dir + "gone.mp3 - The file cannot be found or may not be opened.\n"),
            1);
}

// ---- The real media layer ----

class RealMusicTest : public LegacySoundTest {
 protected:
  // Two seconds of a stereo 330 Hz tone as MP3, written beside the game as `name`.
  std::vector<int16_t> WriteTheme(const std::string& name, int frames = 44100) {
    // The tone is encoded by lame, written beside the game, and then decoded whole to give the
    // samples the player must produce.
    const std::vector<uint8_t> mp3 = Mp3Encode(Tone(330.0, frames), 2);
    EXPECT_FALSE(mp3.empty()) << "lame is needed (scripts/install-deps)";
    WriteBytes(m_dir.file(name), std::string(mp3.begin(), mp3.end()));
    const int fd = open(m_dir.file(name).c_str(), O_RDONLY);
    int32_t rate = 0, channels = 0;
    // The reference samples come from the same decoder, so the capture can be compared exactly.
    std::vector<int16_t> decoded = Mci_DecodeWhole(fd, &rate, &channels);
    close(fd);
    EXPECT_EQ(rate, 44100);
    EXPECT_EQ(channels, 2);
    return decoded;
  }
  std::string Mode() {
    char reply[64];
    // A 64-byte reply; a closed alias leaves it empty.
    Mci_SendString("status MediaFile1 mode", reply, sizeof(reply));
    return reply;
  }
};

TEST_F(RealMusicTest, AnMp3RendersAsTheDecoderGivesItThenReadsStopped) {
  EnvOverride capture("RUNNER_AUDIO_CAPTURE", m_dir.file("out.wav").c_str());
  const std::vector<int16_t> decoded = WriteTheme("theme.mp3");
  ASSERT_TRUE(LoadLegacy({}, {}));
  Start();
  const int64_t start = SoundHardware_FramesRendered();
  Sound_Play("theme.mp3", -1, false);
  EXPECT_EQ(m_console.Count("error"), 0) << m_console.Text();
  EXPECT_EQ(Mode(), "playing");
  // Interleaved stereo: two samples a frame.
  const int64_t frames = static_cast<int64_t>(decoded.size() / 2);
  while (SoundHardware_FramesRendered() < start + frames + 2000) Frame();
  // With 2,000 frames rendered past the end, the whole piece is in the capture, sample for sample.
  EXPECT_EQ(Captured(start, frames), decoded);
  EXPECT_EQ(Mode(), "stopped");
  // The 1,000 frames after the piece are silent.
  for (int16_t s : Captured(start + frames, 1000)) ASSERT_EQ(s, 0);
}

TEST_F(RealMusicTest, RepeatLoopsTheWholePieceAndStopSilencesIt) {
  EnvOverride capture("RUNNER_AUDIO_CAPTURE", m_dir.file("out.wav").c_str());
  // Half the default length, so three passes fit in fewer frames.
  const std::vector<int16_t> decoded = WriteTheme("loop.mp3", 22050);
  ASSERT_TRUE(LoadLegacy({}, {}));
  Start();
  const int64_t start = SoundHardware_FramesRendered();
  Sound_Play("loop.mp3", -1, true);
  const int64_t frames = static_cast<int64_t>(decoded.size() / 2);
  while (SoundHardware_FramesRendered() < start + 3 * frames) Frame();
  // The second and third passes both match the decoder exactly, so the loop restarts with no gap.
  EXPECT_EQ(Captured(start + frames, frames), decoded);
  EXPECT_EQ(Captured(start + 2 * frames, frames), decoded);
  EXPECT_EQ(Mode(), "playing");
  Sound_Stop("loop.mp3", -1);
  EXPECT_EQ(Mode(), "");  // closed
  const int64_t after = SoundHardware_FramesRendered();
  Frame();
  // The frame after the stop is silent.
  for (int16_t s : Captured(after, 735)) ASSERT_EQ(s, 0);
}

TEST_F(RealMusicTest, TheLayerRefusesFilesOutsideTheGameAndOtherDevices) {
  ASSERT_TRUE(LoadLegacy({}, {}));
  Start();
  // A folder outside the game's, for a file the layer must not reach.
  TempDir outside;
  const std::vector<uint8_t> mp3 = Mp3Encode(Tone(330.0, 4410), 2);
  WriteBytes(outside.file("x.mp3"), std::string(mp3.begin(), mp3.end()));
  // A link inside the game folder that points out of it.
  ASSERT_EQ(symlink(outside.file("x.mp3").c_str(), m_dir.file("link.mp3").c_str()), 0);
  struct Case {
    std::string command;
    int32_t code;
  };
  // Paths out of the game folder, whether direct, through the link or by .., all read as not
  // found; sequencer and waveaudio are unsupported device types; cdaudio has no device here; an
  // unopened alias, an unknown verb and an unclosed quote each get a code of their own.
  const std::vector<Case> cases = {
      {"open \"" + outside.file("x.mp3") + "\" type mpegvideo alias A", kMciErrFileNotFound},
      {"open \"" + m_dir.file("link.mp3") + "\" type mpegvideo alias A", kMciErrFileNotFound},
      {"open \"" + m_dir.file("../x.mp3") + "\" type mpegvideo alias A", kMciErrFileNotFound},
      {"open \"" + m_dir.file("x.mid") + "\" type sequencer alias A", kMciErrUnsupportedDevice},
      {"open \"" + m_dir.file("x.wav") + "\" type waveaudio alias A", kMciErrUnsupportedDevice},
      {"open cdaudio", kMciErrNoDevice},
      {"status cdaudio mode", kMciErrNoDevice},
      {"status A mode", kMciErrUnknownAlias},
      {"dance A", kMciErrUnrecognizedCommand},
      {"open \"unclosed type mpegvideo alias A", kMciErrBadParameter},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.command);
    // The reply starts as "x", so every failure can be seen to clear it.
    char reply[8] = "x";
    EXPECT_EQ(Mci_SendString(c.command.c_str(), reply, sizeof(reply)), c.code);
    EXPECT_STREQ(reply, "");
  }
}

// ---- CD audio against a scripted disc ----

class CdTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // A scripted disc: present, with five tracks.
    Mci_UseFake(&m_mci);
    m_mci.answers["status cdaudio media present"] = {kMciOk, "true"};
    m_mci.answers["status cdaudio number of tracks"] = {kMciOk, "5"};
  }
  void TearDown() override { Mci_UseFake(nullptr); }
  // The commands sent after the last "set cdaudio time format tmsf wait".
  std::vector<std::string> AfterTimeFormat() {
    std::vector<std::string> out;
    for (const std::string& c : m_mci.sent) {
      // Each time-format command starts the list over, so only what follows the last one is kept.
      if (c == "set cdaudio time format tmsf wait") {
        out.clear();
      } else {
        out.push_back(c);
      }
    }
    return out;
  }
  MciRecorder m_mci;
};

TEST_F(CdTest, PlayAsksForTheTrackAfterTheLastOrPlaysToTheEnd) {
  struct Case {
    int32_t first, last;
    const char* play;  // the command that plays, or null for none
  };
  // Last 3 plays to 4; last 5 is the final track, so no end is given; first 0 is taken as 1; a
  // first track after the last plays nothing.
  const std::vector<Case> cases = {
      {2, 3, "play cdaudio from 2 to 4"},
      {2, 5, "play cdaudio from 2"},
      {0, 1, "play cdaudio from 1 to 2"},
      {3, 2, nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.first) + ", " + std::to_string(c.last));
    m_mci.sent.clear();
    CD_Play(c.first, c.last);
    const std::vector<std::string> after = AfterTimeFormat();
    if (c.play == nullptr) {
      EXPECT_TRUE(after.empty());
    } else {
      ASSERT_FALSE(after.empty());
      EXPECT_EQ(after.back(), c.play);
    }
  }
  // Without a disc nothing is sent after the presence test.
  m_mci.answers.erase("status cdaudio media present");
  m_mci.sent.clear();
  CD_Play(1, 2);
  EXPECT_EQ(m_mci.sent, (std::vector<std::string>{"open cdaudio", "status cdaudio media present"}));
}

TEST_F(CdTest, QueriesReadTheRepliesAndOpenTheDeviceFirst) {
  // Track 3, 12 min 34 s, frame 56: (12 × 60 + 34) × 1,000 = 754,000 ms, with the frame field
  // adding nothing, and the track reads 3.
  m_mci.answers["status cdaudio position"] = {kMciOk, "03:12:34:56"};
  EXPECT_EQ(CD_TrackPosition(), 754000);
  EXPECT_EQ(CD_Track(), 3);
  m_mci.answers["status cdaudio mode"] = {kMciOk, "stopped"};
  // A stopped mode counts as paused, not as playing.
  EXPECT_TRUE(CD_IsPaused());
  EXPECT_FALSE(CD_IsPlaying());
  m_mci.sent.clear();
  // Track 0, and track 6 past the five on the disc, both give 0 without asking for a length.
  EXPECT_EQ(CD_TrackLength(0), 0);
  EXPECT_EQ(CD_TrackLength(6), 0);
  for (const std::string& c : m_mci.sent) EXPECT_EQ(c.find("length"), std::string::npos) << c;
  m_mci.answers["status cdaudio position"] = {kMciOk, "03:1"};
  EXPECT_EQ(CD_TrackPosition(), 0);  // a field the reply is too short to hold reads 0

  // Every operation but CD_Init sends "open cdaudio" first.
  using Op = void (*)();
  // Each operation is a lambda that captures nothing, so it fits a plain function pointer.
  const std::vector<std::pair<const char*, Op>> ops = {
      {"present", [] { CD_IsPresent(); }},  {"number", [] { CD_TrackCount(); }},
      {"length", [] { CD_Length(); }},     {"position", [] { CD_Position(); }},
      {"stop", [] { CD_Stop(); }},          {"pause", [] { CD_Pause(); }},
      {"resume", [] { CD_Resume(); }},      {"seek", [] { CD_SetPosition(5); }},
      {"track seek", [] { CD_SetTrackPosition(61000); }}, {"door", [] { CD_OpenDoor(); }},
      {"door closed", [] { CD_CloseDoor(); }}};
  for (const auto& [name, op] : ops) {
    SCOPED_TRACE(name);
    m_mci.sent.clear();
    op();
    ASSERT_FALSE(m_mci.sent.empty());
    EXPECT_EQ(m_mci.sent[0], "open cdaudio");
  }
  m_mci.sent.clear();
  CD_Init();
  // Init closes the device and then opens it again.
  EXPECT_EQ(m_mci.sent, (std::vector<std::string>{"close cdaudio", "open cdaudio"}));
  m_mci.sent.clear();
  // 61,000 ms is 1 min 1 s; the track, 3, comes from the position reply that is still scripted.
  CD_SetTrackPosition(61000);  // stopped: a seek to track 3, 1:1
  EXPECT_EQ(m_mci.sent[m_mci.sent.size() - 2], "seek cdaudio to 3:1:1");
}

}  // namespace
}  // namespace audiotest
