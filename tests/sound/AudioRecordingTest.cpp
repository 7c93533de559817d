// Recording from capture devices, through a fake device table: the device list, the start and
// stop rules with their lines, the samples posted as event 73 with a buffer, and the recorders
// Audio_Quit closes.
#include "AudioFixtures.h"
#include "buffer/IBuffer.h"
#include "support/Support_Data_Structures.h"
#include "testlib/DsMapFixtures.h"

namespace audiotest {
namespace {

// Two capture devices whose rings hold whatever the test puts there (sample i is i).
struct FakeCapture {
  // Two device names in one string, each ended by a NUL, with a second NUL ending the list; the
  // length 18 keeps the embedded NULs, which a plain literal would stop at.
  std::string names = std::string("mic one\0mic two\0\0", 18);
  // Samples the device claims are ready; each capture subtracts what it took.
  int32_t waiting = 0;
  int32_t opened = 0, closed = 0, started = 0, stopped = 0;
  // When set, opening returns null, as a refused device.
  bool refuse = false;
  std::vector<std::string> openedNames;
};
// The capture callbacks are lambdas that capture nothing, so they reach the current test's fake
// through this pointer, set in SetUp and cleared in TearDown.
FakeCapture* g_fake = nullptr;

const AudioCaptureService kFakeCapture = {
    [] { return g_fake->names.c_str(); },
    [](const char* name, uint32_t rate, int32_t format, int32_t ring) -> void* {
      // Every open must ask for 16,000 Hz mono 16-bit with a 32,000-sample ring; the fake itself
      // is returned as the device handle.
      EXPECT_EQ(rate, 16000u);
      EXPECT_EQ(format, AL_FORMAT_MONO16);
      EXPECT_EQ(ring, 32000);
      if (g_fake->refuse) return nullptr;
      ++g_fake->opened;
      g_fake->openedNames.push_back(name);
      return g_fake;
    },
    [](void*) { ++g_fake->started; },
    [](void*) { return g_fake->waiting; },
    [](void*, void* out, int32_t samples) {
      int16_t* s = static_cast<int16_t*>(out);
      // Sample i is written as i, so the last of 1,601 samples is 1600.
      for (int32_t i = 0; i < samples; ++i) s[i] = static_cast<int16_t>(i);
      g_fake->waiting -= samples;
    },
    [](void*) { ++g_fake->stopped; },
    [](void*) { ++g_fake->closed; },
};

struct PostedBuffer {
  int32_t map, buffer, event;
};
std::vector<PostedBuffer> g_postedBuffers;

class AudioRecordingTest : public AudioTest {
 protected:
  // The fake, the service and the poster are all in place before StartSound, so the recorder uses
  // them from its first call.
  void SetUp() override {
    AudioTest::SetUp();
    g_fake = &m_fake;
    g_postedBuffers.clear();
    Audio_SetCaptureService(&kFakeCapture);
    Audio_SetRecordingPoster([](int32_t map, int32_t buffer, int32_t event) {
      g_postedBuffers.push_back({map, buffer, event});
    });
    ASSERT_TRUE(LoadGame({{.name = "beep"}}, {Wav16(1, 44100, std::vector<int16_t>(100))}));
    StartSound();
  }
  void TearDown() override {
    // Quit runs while the fake is still installed, since it stops and closes the open recorders
    // through the service.
    Sound_Quit();
    Audio_SetCaptureService(nullptr);
    Audio_SetRecordingPoster(nullptr);
    g_fake = nullptr;
    AudioTest::TearDown();
  }
  // Reads a map value as text and parses it; std::stod throws on text that is not a number.
  static double MapReal(int32_t map, const char* key) { return std::stod(testsupport::MapValue(map, key)); }
  FakeCapture m_fake;
};

TEST_F(AudioRecordingTest, DevicesAreListedByTheCountAndOutOfRangeNumbersLogTheirLines) {
  EXPECT_EQ(Audio_StartRecording(0), -1);  // before the count the list is empty
  EXPECT_EQ(m_console.Count("audio_start_recording: device 0 not available\n"), 1);
  // The count fills the device list from the fake's names: two.
  EXPECT_EQ(Audio_GetRecorderCount(), 2);
  struct Case {
    int32_t device;
    const char* line;
  };
  // Device 2, one past the list, reads as no longer attached; 3 and -1 are not available.
  for (const Case& c : {Case{2, "audio_get_recorder_info: device 2 no longer attached\n"},
                        Case{3, "audio_get_recorder_info: device 3 not available\n"},
                        Case{-1, "audio_get_recorder_info: device -1 not available\n"}}) {
    EXPECT_EQ(Audio_GetRecorderInfo(c.device), -1);
    EXPECT_EQ(m_console.Count(c.line), 1) << c.line;
  }
  EXPECT_EQ(Audio_StartRecording(3), -1);
  EXPECT_EQ(m_console.Count("audio_start_recording: device 3 out of range\n"), 1);
  // The info map describes device 1 with the format, rate and channel count that every open asks
  // for.
  const int32_t info = Audio_GetRecorderInfo(1);
  ASSERT_GE(info, 0);
  EXPECT_EQ(testsupport::MapValue(info, "name"), "mic two");
  EXPECT_EQ(MapReal(info, "index"), 1.0);
  EXPECT_EQ(MapReal(info, "data_format"), 4.0);
  EXPECT_EQ(MapReal(info, "sample_rate"), 16000.0);
  EXPECT_EQ(MapReal(info, "channels"), 0.0);
  DsMap_Destroy(info);
}

TEST_F(AudioRecordingTest, MoreThanATenthOfASecondIsPostedAsEvent73WithItsBuffer) {
  ASSERT_EQ(Audio_GetRecorderCount(), 2);
  // The first recording takes recorder index 0.
  ASSERT_EQ(Audio_StartRecording(1), 0);
  EXPECT_EQ(m_fake.openedNames, std::vector<std::string>{"mic two"});
  EXPECT_EQ(m_fake.started, 1);
  EXPECT_EQ(Audio_StartRecording(1), -1);
  EXPECT_EQ(m_console.Count("audio_start_recording: device 1 already recording\n"), 1);

  // 1,600 samples are exactly 0.1 s at 16,000 Hz, which is not more than a tenth, so nothing is
  // posted; 1,601 are.
  m_fake.waiting = 1600;
  Frame();
  EXPECT_TRUE(g_postedBuffers.empty());
  m_fake.waiting = 1601;
  Frame();
  ASSERT_EQ(g_postedBuffers.size(), 1u);
  const PostedBuffer& p = g_postedBuffers[0];
  EXPECT_EQ(p.event, 73);
  EXPECT_EQ(MapReal(p.map, "buffer_id"), p.buffer);
  EXPECT_EQ(MapReal(p.map, "channel_index"), 0.0);
  // 1,601 samples of two bytes each make 3,202 bytes, and the last sample starts at byte 3,200.
  EXPECT_EQ(MapReal(p.map, "data_len"), 3202.0);
  IBuffer* buffer = GetBuffer(p.buffer);
  ASSERT_NE(buffer, nullptr);
  EXPECT_EQ(buffer->GetUsedSize(), 3202);
  int16_t last = 0;
  std::memcpy(&last, buffer->GetData() + 3200, 2);
  EXPECT_EQ(last, 1600);
  EXPECT_EQ(m_fake.waiting, 0);

  // A device that claims more than its ring is taken at the ring's size.
  m_fake.waiting = 1 << 30;
  Frame();
  ASSERT_EQ(g_postedBuffers.size(), 2u);
  // The ring's 32,000 samples at two bytes each: 64,000 bytes.
  EXPECT_EQ(MapReal(g_postedBuffers[1].map, "data_len"), 64000.0);

  // Stopping takes the recorder index and closes the device; a second stop, or a negative index,
  // gives -1.
  EXPECT_EQ(Audio_StopRecording(0), 0);
  EXPECT_EQ(m_fake.closed, 1);
  EXPECT_EQ(Audio_StopRecording(0), -1);
  EXPECT_EQ(m_console.Count("audio_stop_recording : recorder 0 is not currently recording\n"), 1);
  EXPECT_EQ(Audio_StopRecording(-4), -1);
  // The posted maps and buffers are left for the test to destroy.
  for (const PostedBuffer& posted : g_postedBuffers) {
    DsMap_Destroy(posted.map);
    DeleteBuffer(posted.buffer);
  }
}

TEST_F(AudioRecordingTest, ARefusedOpenFreesItsEntryAndQuitClosesWhatIsStillRecording) {
  ASSERT_EQ(Audio_GetRecorderCount(), 2);
  m_fake.refuse = true;
  // A refused open gives -1 and a line with the device's name.
  EXPECT_EQ(Audio_StartRecording(0), -1);
  EXPECT_EQ(m_console.Count("audio_start_recording : Unable to open recording device 'mic one'\n"), 1);
  m_fake.refuse = false;
  // The refused start gave its recorder entry back, so index 0 is handed out again, and then 1.
  EXPECT_EQ(Audio_StartRecording(0), 0);  // the entry was given back
  EXPECT_EQ(Audio_StartRecording(1), 1);
  // Quit stops and closes both recorders that are still running.
  Sound_Quit();
  EXPECT_EQ(m_fake.stopped, 2);
  EXPECT_EQ(m_fake.closed, 2);
}

}  // namespace
}  // namespace audiotest
