// Buffer sounds, play queues and streams: the buffer sound's format, rate and bytes, its hold on
// the script buffer, the events of a play queue as it plays and as it is freed, its voice, and
// the stream table.
#include "AudioFixtures.h"
#include "buffer/IBuffer.h"
#include "sound/Audio_Queue.h"
#include "support/Support_Data_Structures.h"

namespace audiotest {
namespace {

using testsupport::ErrorRecorder;

// A fixed buffer of `used` bytes written (a rising ramp); its index.
int32_t MadeBuffer(int32_t used) {
  // The index is returned for a buffer whose used size is `used`, and the buffer-sound cases count
  // on that: with 100 used, offset 10 and length 0 leave 90 bytes.
  const int32_t index = CreateBuffer(used, BUFFER_FIXED, 1);
  std::vector<uint8_t> bytes(static_cast<size_t>(used));
  // Byte i holds i cut to 8 bits, so the ramp starts over every 256 bytes; the tests here check
  // sizes and holds, not the bytes themselves.
  for (int32_t i = 0; i < used; ++i) bytes[static_cast<size_t>(i)] = static_cast<uint8_t>(i);
  GetBuffer(index)->WriteBytes(bytes.data(), 1, used);
  return index;
}

// Reads an OpenAL integer of the buffer behind a sound id; it starts at -1 so that a query that
// writes nothing reads as -1 rather than a plausible size.
ALint BufferInt(int32_t soundId, ALenum what) {
  ALint value = -1;
  alGetBufferi(Audio_GetSound(soundId)->alBuffer, what, &value);
  return value;
}

// The real under `key` of an event map.
double MapReal(int32_t map, const char* key) {
  // A map that no longer exists and a key it lacks both give -99, a value that no event checked
  // here holds.
  CDS_Map* m = DsState().maps.Get(map);
  ScriptValue k = testsupport::Str(key);
  const DsMapEntry* entry = m != nullptr ? m->Find(&k) : nullptr;
  // The key made by Str is released whether or not it was found.
  ReleaseValue(&k);
  return entry != nullptr ? entry->value.real : -99.0;
}

// Each test gets a started sound system and a game with one sound at index 0, a one-second stereo
// 16-bit WAV at 44,100 Hz; the voice-stealing test plays it as the hum.
class AudioQueueTest : public AudioTest {
 protected:
  void SetUp() override {
    AudioTest::SetUp();
    ASSERT_TRUE(LoadGame({{.name = "hum"}}, {Wav16(2, 44100, Tone(220.0, 44100))}));
    StartSound();
  }
  // The events 74 posted so far as (queue, buffer, shutdown), their maps destroyed.
  std::vector<std::array<double, 3>> TakeEvents() {
    // Every posted event is checked to be 74 and read as three reals; a missing key reads -99.
    std::vector<std::array<double, 3>> out;
    for (const Posted& p : s_posted) {
      EXPECT_EQ(p.event, 74);
      out.push_back({MapReal(p.map, "queue_id"), MapReal(p.map, "buffer_id"), MapReal(p.map, "queue_shutdown")});
      // Destroying each map and clearing s_posted lets the next call see only the events posted
      // since this one.
      DsMap_Destroy(p.map);
    }
    s_posted.clear();
    return out;
  }
};

TEST_F(AudioQueueTest, ABufferSoundTakesItsFormatRateAndBytesFromItsArguments) {
  const int32_t b = MadeBuffer(100);
  struct Case {
    const char* what;
    int32_t type, rate, offset, length, channels;
    ALint frequency, size, bits, alChannels;
  };
  // Type 1 gives 8-bit and type 4 16-bit data; channels 0, 1 and 2 give one, two and one OpenAL
  // channels; the rate is held to 1,000..48,000; length 0 runs to the end of the used bytes (100 −
  // 10 = 90); offset −5 is taken as 0, so length 20 gives 20 bytes.
  const Case cases[] = {
      {"rate 500 becomes 1,000", 1, 500, 0, 0, 0, 1000, 100, 8, 1},
      {"rate 96,000 becomes 48,000", 1, 96000, 0, 0, 0, 48000, 100, 8, 1},
      {"offset 10, length 0: bytes 10..99", 1, 8000, 10, 0, 0, 8000, 90, 8, 1},
      {"a negative offset counts as 0", 1, 8000, -5, 20, 0, 8000, 20, 8, 1},
      {"u8 stereo (0x1102)", 1, 8000, 0, 0, 1, 8000, 100, 8, 2},
      {"s16 mono (0x1101)", 4, 8000, 0, 0, 0, 8000, 100, 16, 1},
      {"s16 stereo (0x1103)", 4, 8000, 0, 80, 1, 8000, 80, 16, 2},
      {"s16 3-D plays as mono", 4, 8000, 0, 0, 2, 8000, 100, 16, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // The arguments are buffer, type, rate, offset, length and channels, in that order.
    const int32_t id = Audio_CreateBufferSound(b, c.type, c.rate, c.offset, c.length, c.channels);
    ASSERT_GE(id, kBufferSoundIdBase);
    EXPECT_EQ(BufferInt(id, AL_FREQUENCY), c.frequency);
    EXPECT_EQ(BufferInt(id, AL_SIZE), c.size);
    EXPECT_EQ(BufferInt(id, AL_BITS), c.bits);
    EXPECT_EQ(BufferInt(id, AL_CHANNELS), c.alChannels);
    // Each case makes a fresh sound from the same buffer and frees it here; freeing a live id
    // gives 1.
    EXPECT_EQ(Audio_FreeBufferSound(id), 1);
  }
  // Checked once after the loop: no OpenAL call in any case left an error behind.
  EXPECT_EQ(alGetError(), AL_NO_ERROR);
}

TEST_F(AudioQueueTest, ABufferSoundIsRefusedWhenItsDataDoesNotFitAndHoldsItsBufferWhileItLives) {
  const int32_t b = MadeBuffer(100);
  // A growing buffer with nothing written, for the empty-buffer case.
  const int32_t empty = CreateBuffer(0, BUFFER_GROW, 1);
  const std::string notEnough = "audio_create_buffer_sound: not enough data in buffer to create sound with offset %d length %d";
  struct Case {
    const char* what;
    int32_t buffer, offset, length;
    std::string line;
  };
  // 50 + 60 = 110 passes the 100 used bytes; INT32_MAX + 10 would overflow a 32-bit sum into a
  // negative number and must still be refused.
  const Case cases[] = {
      {"past the used size", b, 50, 60, "audio_create_buffer_sound: not enough data in buffer to create sound with offset 50 length 60"},
      {"a negative length", b, 0, -1, "audio_create_buffer_sound: not enough data in buffer to create sound with offset 0 length -1"},
      {"an offset that would wrap in 32 bits", b, INT32_MAX, 10,
       "audio_create_buffer_sound: not enough data in buffer to create sound with offset 2147483647 length 10"},
      {"no such buffer", 77, 0, 0, "audio_create_buffer_sound: Invalid buffer id: 77\n"},
      {"an empty buffer", empty, 0, 0, "audio_create_buffer_sound: not queueing data, buffer " + std::to_string(empty) + " is empty\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    m_console.Clear();
    // Every refusal gives -1 and exactly one console line, whatever the reason.
    EXPECT_EQ(Audio_CreateBufferSound(c.buffer, 1, 8000, c.offset, c.length, 0), -1);
    EXPECT_EQ(m_console.Count(c.line), 1) << m_console.Text();
  }
  {
    // Format and channel errors are raised as errors that the recorder catches, not printed, in
    // the order the calls are made.
    ErrorRecorder errors;
    EXPECT_EQ(Audio_CreateBufferSound(b, 2, 8000, 0, 0, 0), -1);
    EXPECT_EQ(Audio_CreateBufferSound(b, 1, 8000, 0, 0, 3), -1);
    // For a play queue the arguments are format, rate and channels: -1 channels and format 5 are
    // each refused.
    EXPECT_EQ(Audio_CreatePlayQueue(1, 8000, -1), -1);
    EXPECT_EQ(Audio_CreatePlayQueue(5, 8000, 0), -1);
    const std::vector<ErrorRecorder::Error> expected = {
        {"audio_create_buffer_sound: unsupported format (use buffer_u8,buffer_s16)", false},
        {"audio_create_buffer_sound: channels should be audio_mono, audio_stereo, or audio_3d", false},
        {"audio_create_play_queue: channels should be audio_mono, audio_stereo, or audio_3d", false},
        {"audio_create_play_queue: unsupported format (use buffer_u8,buffer_s16)", false},
    };
    EXPECT_EQ(errors.errors(), expected);
  }
  // The buffer is held while a sound made from it lives; the length is its playing time.
  const int32_t a = Audio_CreateBufferSound(b, 4, 1000, 0, 100, 1);
  const int32_t second = Audio_CreateBufferSound(b, 1, 1000, 0, 100, 0);
  EXPECT_EQ(GetBuffer(b)->m_InUseCount, 2);
  EXPECT_FLOAT_EQ(Audio_GetSound(a)->length, 0.025f);  // 100 bytes of s16 stereo at 1,000 Hz
  EXPECT_FLOAT_EQ(Audio_GetSound(second)->length, 0.1f);
  EXPECT_EQ(Audio_FreeBufferSound(a), 1);
  // A second free of the same id gives 0 and drops no second hold.
  EXPECT_EQ(Audio_FreeBufferSound(a), 0);
  EXPECT_EQ(GetBuffer(b)->m_InUseCount, 1);
  EXPECT_EQ(Audio_FreeBufferSound(second), 1);
  EXPECT_EQ(GetBuffer(b)->m_InUseCount, 0);
}

TEST_F(AudioQueueTest, AQueueOfThreePiecesPostsThreeEventsInOrderAndAFreedQueueFlushesTheRest) {
  const int32_t pieces[] = {MadeBuffer(2000), MadeBuffer(2000), MadeBuffer(2000)};
  // 16-bit mono at 44,100 Hz; the first queue takes the first queue id, logged as 200000.
  const int32_t q = Audio_CreatePlayQueue(4, 44100, 0);
  EXPECT_EQ(q, kPlayQueueIdBase);
  EXPECT_EQ(m_console.Count("create queue 200000\n"), 1);
  int32_t voice = -1;
  // Every piece queued gets the queue's voice id back, the same for all three.
  for (int32_t b : pieces) {
    const int32_t v = Audio_QueueSound(q, b, 0, 0);
    if (voice == -1) voice = v;
    EXPECT_EQ(v, voice);  // one voice for the queue
  }
  // A queued piece holds its buffer until it has played.
  EXPECT_EQ(GetBuffer(pieces[0])->m_InUseCount, 1);
  Frame();
  EXPECT_TRUE(s_posted.empty());  // queued, not yet played
  // Playing the queue id starts a new voice numbered above the queue's; a second play while it
  // runs gives -1.
  const int32_t playing = Audio_PlaySimpleSound(q, 1.0f, 0);
  EXPECT_GT(playing, voice);
  EXPECT_EQ(Audio_PlaySimpleSound(q, 1.0f, 0), -1);  // already playing
  // Each 2,000-byte piece is 1,000 samples of 16-bit mono; six frames render 4,410 samples, past
  // the end of the third piece.
  for (int i = 0; i < 6; ++i) Frame();  // 3,000 samples at 735 a frame
  using Event = std::array<double, 3>;
  const double qid = q;
  // Events come in queue order, each with shutdown 0.
  const std::vector<Event> played = {{qid, double(pieces[0]), 0}, {qid, double(pieces[1]), 0}, {qid, double(pieces[2]), 0}};
  EXPECT_EQ(TakeEvents(), played);
  EXPECT_EQ(GetBuffer(pieces[0])->m_InUseCount, 0);  // each piece freed once played

  // Two pieces left when the queue is freed: two events with shutdown 1.
  Audio_QueueSound(q, pieces[1], 0, 0);
  Audio_QueueSound(q, pieces[2], 0, 0);
  EXPECT_EQ(Audio_FreePlayQueue(q), 1);
  const std::vector<Event> flushed = {{qid, double(pieces[1]), 1}, {qid, double(pieces[2]), 1}};
  EXPECT_EQ(TakeEvents(), flushed);
  // The queue is gone: a second free gives 0, its last piece drops its hold, and queueing to it
  // gives -1 with a line.
  EXPECT_EQ(Audio_FreePlayQueue(q), 0);
  EXPECT_EQ(GetBuffer(pieces[2])->m_InUseCount, 0);
  EXPECT_EQ(Audio_QueueSound(q, pieces[0], 0, 0), -1);
  EXPECT_EQ(m_console.Count("audio_queue_buffer_sound : Invalid queue id: 200000\n"), 1);
}

TEST_F(AudioQueueTest, AQueueWithoutAFreeVoiceGivesMinusOneAndAQueueWhoseVoiceWasTakenTakesAnother) {
  // Two voices only, so a third sound has to steal one or fail.
  Audio_SetChannelCount(2);
  const int32_t b = MadeBuffer(2000);
  const int32_t q = Audio_CreatePlayQueue(4, 44100, 0);
  const int32_t first = Audio_QueueSound(q, b, 0, 0);
  Audio_PlaySimpleSound(q, 1.0f, 0);
  // Three frames render 2,205 samples, which covers the piece's 1,000, so exactly one event is
  // posted.
  for (int i = 0; i < 3; ++i) Frame();
  EXPECT_EQ(TakeEvents().size(), 1u);
  // The queue ran dry; both voices now play the hum, the queue's one among them.
  const int32_t hum1 = Audio_PlaySimpleSound(0, 20.0f, 1);
  const int32_t hum2 = Audio_PlaySimpleSound(0, 5.0f, 1);
  ASSERT_GT(hum1, first);
  ASSERT_GT(hum2, hum1);
  // Priority 10 steals the priority-5 hum; the other keeps playing.
  const int32_t again = Audio_QueueSound(q, b, 0, 0);
  EXPECT_GT(again, hum2);
  EXPECT_TRUE(Audio_IsPlaying(hum1));
  EXPECT_FALSE(Audio_IsPlaying(hum2));
  // Nothing lower left to steal: -1, and the piece made for it is gone with its hold.
  Audio_PlaySimpleSound(0, 20.0f, 1);
  Audio_FreePlayQueue(q);
  TakeEvents();
  // These plays leave no voice below the new queue's priority, so its request has nothing to
  // steal.
  Audio_PlaySimpleSound(0, 20.0f, 1);
  const int32_t q2 = Audio_CreatePlayQueue(4, 44100, 0);
  EXPECT_EQ(Audio_QueueSound(q2, b, 0, 0), -1);
  // The refused piece's buffer sound goes with it: b has no hold left, and no sound stays at the
  // first buffer-sound id.
  EXPECT_EQ(GetBuffer(b)->m_InUseCount, 0);
  EXPECT_EQ(Audio_GetSound(kBufferSoundIdBase), nullptr);
}

TEST_F(AudioQueueTest, StreamsTakeSlotsAndOnlyTheirOwnIdsAreDestroyed) {
  // Stream ids count up from kStreamIdBase, one slot each; the second is logged as 300001.
  EXPECT_EQ(Audio_CreateStream("music.ogg"), kStreamIdBase);
  EXPECT_EQ(Audio_CreateStream("other.ogg"), kStreamIdBase + 1);
  EXPECT_EQ(m_console.Count("create stream 300001\n"), 1);
  EXPECT_STREQ(Audio_GetSound(kStreamIdBase)->fileName, "music.ogg");
  // A stream is made with a length of 0.
  EXPECT_FLOAT_EQ(Audio_GetSound(kStreamIdBase)->length, 0.0f);
  // 5 is not a stream id: -1 and a line naming it.
  EXPECT_EQ(Audio_DestroyStream(5), -1);
  EXPECT_EQ(m_console.Count("audio_destroy_stream : Invalid stream id: 5\n"), 1);
  EXPECT_EQ(Audio_DestroyStream(kStreamIdBase), 1);
  // Destroying the same stream twice gives -1 the second time, and the next stream takes its freed
  // slot.
  EXPECT_EQ(Audio_DestroyStream(kStreamIdBase), -1);
  EXPECT_EQ(Audio_CreateStream("again.ogg"), kStreamIdBase);
}

}  // namespace
}  // namespace audiotest
