// The audio engine's assets and groups: the SOND, AGRP and AUDO chunks, WAV images checked before
// freealut reads them, and group files loaded on the loader thread.
#include "AudioFixtures.h"
#include "os/OS_Paths.h"
#include "platform/Thread.h"
#include "sound/Audio_Wave.h"
#include "support/Support_Data_Structures.h"

namespace audiotest {
namespace {

using testsupport::TempDir;

std::vector<uint8_t> Tone880() { return Wav16(2, 44100, Tone(880.0, 441)); }

// Each row of the table becomes one sound, so sound i carries cases[i]'s kind, and the loop below
// checks the three flags by index.
TEST_F(AudioTest, TheSoundChunkGivesEachAssetItsFieldsAndTheKindItsFlags) {
  struct Case {
    int32_t kind;
    bool streamedFromFile, compressed, decompressOnLoad;
  };
  // The table pairs each kind with its flags. Kinds 1, 99 and 100 are streamed and compressed, 102
  // is only compressed and 103 only decompresses on load. Kinds 0, -5, 101 and 104 set none of the
  // three.
  const Case cases[] = {{1, true, true, false},     {99, true, true, false},    {0, false, false, false},
                        {-5, false, false, false},  {100, true, true, false},   {101, false, false, false},
                        {102, false, true, false},  {103, false, false, true},  {104, false, false, false}};
  std::vector<SoundEntry> sounds;
  // The sounds get indices 0 to 8 in table order and names such as "k-5". Every other field keeps
  // the builder's defaults.
  for (const Case& c : cases) sounds.push_back({.name = "k" + std::to_string(c.kind), .kind = c.kind});
  // Index 9 has no file name, so its fileName reads back as null. Its bytes come from audio entry
  // 0, the single Tone880 image.
  sounds.push_back({.name = "beep", .gain = 0.25f, .group = 0, .audioEntry = 0, .fileName = std::nullopt});
  // This is index 10. Name lookup returns 10 rather than 9, so a later duplicate shadows an
  // earlier one.
  sounds.push_back({.name = "beep"});  // the same name again: lookups answer the later one
  // Index 11 is marked absent. Both its accessors return null and lookup by name gives -1.
  sounds.push_back({.name = "gone", .present = false});
  ASSERT_TRUE(LoadGame(sounds, {Tone880()}));
  // The load message appears once for the whole chunk, not once per sound.
  EXPECT_EQ(m_console.Count("Audio_Load()\n"), 1);
  for (size_t i = 0; i < std::size(cases); ++i) {
    SCOPED_TRACE(cases[i].kind);
    const AudioSound* s = Audio_GetSound(static_cast<int32_t>(i));
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(s->streamedFromFile, cases[i].streamedFromFile);
    EXPECT_EQ(s->compressed, cases[i].compressed);
    EXPECT_EQ(s->decompressOnLoad, cases[i].decompressOnLoad);
    // Every default-built entry reports "sound.wav", whatever its kind.
    EXPECT_STREQ(s->fileName, "sound.wav");
  }
  const AudioSound* s = Audio_GetSound(9);
  ASSERT_NE(s, nullptr);
  EXPECT_EQ(s->gain, 0.25f);
  EXPECT_EQ(s->fileName, nullptr);
  // The data length equals the size of the whole WAV image, header included, so the entry is bound
  // as the complete file image.
  EXPECT_EQ(s->dataLength, Tone880().size());
  EXPECT_EQ(Audio_FindSoundByName("beep"), 10);
  EXPECT_EQ(Audio_GetSound(11), nullptr);
  EXPECT_EQ(Audio_GetSoundName(11), nullptr);
  EXPECT_EQ(Audio_FindSoundByName("gone"), -1);
}

TEST_F(AudioTest, BrokenSoundChunksFailTheLoadAndBadAudioEntriesLeaveNoData) {
  // Entries of the audio block that name nothing readable: no data, the load goes on.
  ASSERT_TRUE(LoadGame({{.name = "past_the_table", .audioEntry = 5}, {.name = "negative", .audioEntry = -1}},
                       {Tone880()}));
  // Entry 5 lies past the one-entry table and -1 is negative. Both sounds stay without data, but
  // LoadGame still returned true.
  EXPECT_EQ(Audio_GetSound(0)->data, nullptr);
  EXPECT_EQ(Audio_GetSound(1)->data, nullptr);

  // A chunk whose count, entry or name lies outside the file fails the load with a reason.
  struct Case {
    const char* why;
    std::vector<uint8_t> sond;
    const char* log;
  };
  // The first payload gives a count of 9 and no entries. The second gives a count of 1 and an
  // entry word pointing far past the end of the file.
  const Case cases[] = {
      {"a count past the payload", {9, 0, 0, 0}, "Game data: the sound chunk holds fewer entries than its count 9\n"},
      {"an entry outside the file", {1, 0, 0, 0, 0xF0, 0xFF, 0xFF, 0x0F}, "Game data: sound 0 lies outside the file or has no end\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    // The runtime is restarted for each case so the previous load leaves no state behind. The
    // console is then reattached and cleared, so the count checks only this case's message.
    testsupport::RuntimeTest::TearDown();
    testsupport::RuntimeTest::SetUp();
    DebugConsole = &m_console;
    m_console.Clear();
    GameDataBuilder g;
    testsupport::GameOptions options;
    options.newAudio = true;
    g.Gen8().OptnNew(options).Raw("SOND", c.sond).Strg();
    const std::vector<uint8_t> file = g.Build();
    // The chain short-circuits, so a refusal at any of the three stages counts as the expected
    // failure.
    EXPECT_FALSE(GameData_LoadImage(file.data(), file.size()) && GameData_ScanHeader() && LoadGameData());
    EXPECT_EQ(m_console.Count(c.log), 1);
  }
}

TEST(AudioWaveTest, AWavImageIsWalkedChunkByChunkBeforeFreealutSeesIt) {
  const std::vector<uint8_t> good = Wav16(1, 22050, {1, 2, 3});
  // The result keeps the 12-byte RIFF/WAVE header, then adds a chunk with the given tag, declared
  // length and body, then the original format and data chunks.
  auto withChunkBefore = [&](const char* tag, uint32_t length, std::vector<uint8_t> body) {
    std::vector<uint8_t> b(good.begin(), good.begin() + 12);
    PutTag(b, tag);
    PutU32(b, length);
    b.insert(b.end(), body.begin(), body.end());
    b.insert(b.end(), good.begin() + 12, good.end());
    return b;
  };
  // In the 44-byte canonical layout, bytes 12 to 35 are the format chunk (8-byte header plus a
  // 16-byte PCM body) and byte 36 starts the data chunk. Swapping the two puts the data first.
  std::vector<uint8_t> dataFirst(good.begin(), good.begin() + 12);
  dataFirst.insert(dataFirst.end(), good.begin() + 36, good.end());
  dataFirst.insert(dataFirst.end(), good.begin() + 12, good.begin() + 36);
  // Dropping the last byte leaves the data chunk declaring 6 bytes with only 5 present.
  std::vector<uint8_t> shortData = good;
  shortData.pop_back();

  struct Case {
    const char* why;
    std::vector<uint8_t> image;
    AudioWaveCheck check;
  };
  // An odd length needs its pad byte: "LIST" with length 3 and a pad passes, while "junk" with
  // length 1 and no pad is truncated. A length of 0xFFFFFFF0 counts as running out of bytes.
  const std::vector<Case> cases = {
      {"a plain PCM image", good, AudioWaveCheck::kOk},
      {"an odd-length chunk and its pad byte before the format", withChunkBefore("LIST", 3, {'a', 'b', 'c', 0}),
       AudioWaveCheck::kOk},
      {"an odd-length chunk whose pad byte is missing", withChunkBefore("junk", 1, {'x'}), AudioWaveCheck::kTruncated},
      {"a chunk that claims 4 GB", withChunkBefore("LIST", 0xFFFFFFF0u, {}), AudioWaveCheck::kTruncated},
      {"a data chunk longer than the bytes left", shortData, AudioWaveCheck::kTruncated},
      {"data before the format", dataFirst, AudioWaveCheck::kTruncated},
      {"no RIFF header", {'R', 'I', 'F'}, AudioWaveCheck::kNotWave},
      {"another RIFF kind", {'R', 'I', 'F', 'F', 0, 0, 0, 0, 'A', 'V', 'I', ' '}, AudioWaveCheck::kNotWave},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    AudioWaveParts parts;
    EXPECT_EQ(AudioWave_Check(c.image.data(), static_cast<uint32_t>(c.image.size()), &parts), c.check);
    if (c.check == AudioWaveCheck::kOk) {
      // Three mono 16-bit samples give 6 bytes. Chunks inserted before the format chunk leave this
      // unchanged.
      EXPECT_EQ(parts.dataLength, 6u);
    }
  }
}

TEST_F(AudioTest, FreealutMakesBuffersOnlyFromImagesThatPassTheWalk) {
  ASSERT_TRUE(LoadGame({}, {}));
  StartSound();
  const std::vector<uint8_t> stereo = Wav16(2, 22050, Tone(440.0, 100));
  const uint32_t buffer = AudioWave_CreateBuffer(stereo.data(), static_cast<uint32_t>(stereo.size()));
  ASSERT_NE(buffer, 0u);
  ALint size = 0, channels = 0;
  alGetBufferi(buffer, AL_SIZE, &size);
  alGetBufferi(buffer, AL_CHANNELS, &channels);
  // 400 bytes over 4 bytes per stereo 16-bit frame is 100 frames.
  EXPECT_EQ(size, 400);
  EXPECT_EQ(channels, 2);
  alDeleteBuffers(1, &buffer);

  std::vector<uint8_t> huge = stereo;
  // Bytes 40 to 43 are the data chunk's length field. It now claims more bytes than the image
  // holds.
  huge[40] = 0xF0, huge[41] = 0xFF, huge[42] = 0xFF, huge[43] = 0xFF;  // a data chunk of ~4 GB
  EXPECT_EQ(AudioWave_CreateBuffer(huge.data(), static_cast<uint32_t>(huge.size())), 0u);
  std::vector<uint8_t> floats = stereo;
  // Byte 20 is the low byte of the format chunk's audio-format code, and 3 marks IEEE float.
  floats[20] = 3;  // IEEE float: freealut refuses it
  EXPECT_EQ(AudioWave_CreateBuffer(floats.data(), static_cast<uint32_t>(floats.size())), 0u);
  // Neither refused image leaves an OpenAL error pending.
  EXPECT_EQ(alGetError(), AL_NO_ERROR);
}

class AudioGroupTest : public AudioTest {
 protected:
  // Group 1 holds "far_beep" (its entry 0 in the group file); group 0 holds "beep".
  void StartWithGroup() {
    // Group 1 holds two sounds, audio entries 0 and 1 of its file. Group names are indexed from 0,
    // so group 1 is "music".
    ASSERT_TRUE(LoadGame({{.name = "beep"}, {.name = "far_beep", .group = 1}, {.name = "far_beep2", .group = 1, .audioEntry = 1}},
                         {Tone880()}, {"main", "music"}));
    // The game file path points into the temp dir, where WriteGroupFile puts audiogroup1.dat.
    SetGameFilePath(m_dir.file("game.win").c_str());
    StartSound();
  }
  void WriteGroupFile(const std::vector<uint8_t>& bytes) {
    FILE* f = std::fopen(m_dir.file("audiogroup1.dat").c_str(), "wb");
    std::fwrite(bytes.data(), 1, bytes.size(), f);
    std::fclose(f);
  }
  // Steps until the load has ended (the thread is short).
  void FinishLoad() {
    // The loop is capped at 500 frames with 2 ms sleeps, so a load that never ends fails the test
    // instead of hanging it.
    for (int i = 0; i < 500 && !AudioGroup_IsLoaded(1); ++i) {
      Frame();
      if (!AudioGroup_IsLoaded(1)) Thread::Sleep(2);
    }
  }
  TempDir m_dir;
};

TEST_F(AudioGroupTest, AGroupLoadsOnItsThreadPostsEvent72TheFrameAfterAndUnloadsOnceSilent) {
  StartWithGroup();
  WriteGroupFile(GroupFile({Tone880(), Tone880()}));
  EXPECT_STREQ(AudioGroup_GetName(1), "music");
  // A group number past the name table reads as "<undefined>".
  EXPECT_STREQ(AudioGroup_GetName(2), "<undefined>");
  EXPECT_FALSE(AudioGroup_IsLoaded(1));
  // A sound in an unloaded group does not play and gives -1.
  EXPECT_EQ(Audio_PlaySimpleSound(1, 1.0f, 0), -1);

  ASSERT_TRUE(AudioGroup_LoadFile(1));
  // A second request while the load is still running is refused.
  EXPECT_FALSE(AudioGroup_LoadFile(1));  // Loading already
  EXPECT_EQ(m_console.Count("Audio group 1 -> Loading...\n"), 1);
  FinishLoad();
  ASSERT_TRUE(AudioGroup_IsLoaded(1));
  EXPECT_EQ(m_console.Count("Audio group 1 -> Loaded\n"), 1);
  EXPECT_EQ(AudioGroup_GetProgress(1), 100);
  // Exactly one event is posted. Its map holds two keys, type and group_id, and the test owns the
  // map, so it destroys it after the checks.
  ASSERT_EQ(s_posted.size(), 1u);
  EXPECT_EQ(s_posted[0].event, 72);
  CDS_Map* map = DsState().maps.Get(s_posted[0].map);
  ASSERT_NE(map, nullptr);
  EXPECT_EQ(map->Size(), 2);
  ScriptValue type = testsupport::Str("type"), group = testsupport::Str("group_id");
  ASSERT_NE(map->Find(&type), nullptr);
  ASSERT_NE(map->Find(&group), nullptr);
  EXPECT_STREQ(map->Find(&type)->value.str, "audiogroup_load");
  EXPECT_EQ(map->Find(&group)->value.real, 1.0);
  // The lookup keys are script values and are released here.
  ReleaseValue(&type);
  ReleaseValue(&group);
  DsMap_Destroy(s_posted[0].map);

  const int32_t voice = Audio_PlaySimpleSound(1, 1.0f, 1);
  ASSERT_TRUE(Audio_IsPlaying(voice));
  ASSERT_TRUE(AudioGroup_Unload(1));
  EXPECT_FALSE(AudioGroup_Unload(1));
  // Unloading waits while a voice of the group is still playing, so the state stays kUnloading.
  EXPECT_EQ(AudioGroup_GetState(1), AudioGroupState::kUnloading);
  Frame();  // the deferred stop ends the voice; the group is silent only at the next step
  EXPECT_EQ(AudioGroup_GetState(1), AudioGroupState::kUnloading);
  Frame();
  EXPECT_EQ(AudioGroup_GetState(1), AudioGroupState::kUnloaded);
  EXPECT_EQ(Audio_GetSound(1)->data, nullptr);  // nothing points into the freed file
  EXPECT_EQ(AudioGroup_GetProgress(1), 0);

  ASSERT_TRUE(AudioGroup_LoadFile(1));  // a reload binds the data again
  FinishLoad();
  EXPECT_NE(Audio_GetSound(2)->data, nullptr);
  EXPECT_TRUE(Audio_IsPlaying(Audio_PlaySimpleSound(2, 1.0f, 0)));
}

TEST_F(AudioGroupTest, GroupFilesThatCannotBeUsedAreRefused) {
  StartWithGroup();
  std::vector<uint8_t> good = GroupFile({Tone880()});
  std::vector<uint8_t> wrongTag = good;
  // Byte 8 is the file's tag and bytes 12 to 15 its payload length, so these three copies break
  // one header field each.
  wrongTag[8] = 'X';
  std::vector<uint8_t> emptyPayload = good;
  emptyPayload[12] = emptyPayload[13] = emptyPayload[14] = emptyPayload[15] = 0;
  std::vector<uint8_t> longPayload = good;
  longPayload[15] = 0x7F;
  struct Case {
    const char* why;
    std::optional<std::vector<uint8_t>> file;
    const char* log;
  };
  const Case cases[] = {
      {"no file", std::nullopt, "Failed to load audiogroup1.dat\n"},
      {"under 16 bytes", std::vector<uint8_t>(good.begin(), good.begin() + 15), "Format error loading audiogroup1.dat\n"},
      {"another tag", wrongTag, "Format error loading audiogroup1.dat\n"},
      {"a payload length of 0", emptyPayload, "Format error loading audiogroup1.dat\n"},
      {"a payload past the file", longPayload, "Format error loading audiogroup1.dat\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    std::remove(m_dir.file("audiogroup1.dat").c_str());
    if (c.file) WriteGroupFile(*c.file);
    m_console.Clear();
    EXPECT_FALSE(AudioGroup_LoadFile(1));
    EXPECT_EQ(m_console.Count(c.log), 1);
    EXPECT_EQ(AudioGroup_GetState(1), AudioGroupState::kUnloaded);
  }
  // Group 0, a negative number and a group past the name table are all refused.
  for (int32_t group : {0, -1, 2}) EXPECT_FALSE(AudioGroup_LoadFile(group));

  // Offsets that leave the file: the sounds get no data, the load itself goes on.
  std::vector<uint8_t> badOffset = good;
  // Bytes 20 and 21 are set high, so entry 0's offset lies beyond the file.
  badOffset[20] = 0xFF, badOffset[21] = 0xFF;
  WriteGroupFile(badOffset);
  ASSERT_TRUE(AudioGroup_LoadFile(1));
  FinishLoad();
  EXPECT_EQ(Audio_GetSound(1)->data, nullptr);
  // The id passes the threshold, but the voice has no data to play.
  EXPECT_EQ(Audio_PlaySimpleSound(1, 1.0f, 0) > kVoiceIdThreshold, true);  // a voice that never starts
}

}  // namespace
}  // namespace audiotest
