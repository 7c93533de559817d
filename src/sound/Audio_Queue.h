// Sounds that scripts make at run time, each kind in its own table and id range:
// - buffer sounds (100,000 + i): raw PCM copied from a script buffer into an OpenAL buffer; the
//   script buffer's in-use count is raised while the sound exists, so the script cannot delete it;
// - play queues (200,000 + i): a voice onto whose source scripts queue pieces (buffer sounds made
//   from their buffers) one after another; each piece played (or flushed) is unqueued and freed
//   in the next Audio_Tick and other-event 74 is posted with {"queue_id", "buffer_id",
//   "queue_shutdown"} (shutdown 1 when the queue's voice ended or the queue was freed);
// - streams (300,000 + i): an Ogg Vorbis file in the game folder named by the script, played by
//   the Ogg players without being loaded (found when a voice of it starts).
//
// A new entry takes the first free slot of its table; with none the buffer-sound table grows by 16
// entries, the other two by 1. "Script error" below is a non-fatal run-time error; the other
// messages are debug-console lines. Main thread only. State: g_sound.audio (sound/Sound_State.h).
#pragma once

#include <cstdint>

#include "sound/Sound_State.h"

// The buffer data types and the channel layouts of buffer sounds and queues.
constexpr int32_t kAudioBufferU8 = 1;
constexpr int32_t kAudioBufferS16 = 4;
constexpr int32_t kAudioMono = 0;
constexpr int32_t kAudioStereo = 1;
constexpr int32_t kAudio3D = 2;

// The sound of a buffer-sound, play-queue or stream id, or null.
AudioSound* AudioQueue_GetSound(int32_t id);

// audio_create_buffer_sound(buffer, type, rate, offset, length, channels): the id, or -1 after:
// a script error for a type other than u8 and s16 or a channel layout other than 0..2; a line for
// a buffer that does not exist or is empty, and "audio_create_buffer_sound: not enough data in
// buffer to create sound with offset %d length %d" when offset + length (in 64 bits; a negative
// offset counts as 0, a negative length always fails) passes the used size. The rate is clamped to
// 1,000..48,000; a length of 0 takes the rest of the used bytes. 3-D plays as mono. The sound's
// length is its playing time.
int32_t Audio_CreateBufferSound(int32_t buffer, int32_t type, int32_t rate, int32_t offset, int32_t length,
                                int32_t channels);
// audio_free_buffer_sound: stops its voices at once, lowers its buffer's in-use count, frees it:
// 1; 0 for an id that names no buffer sound.
int32_t Audio_FreeBufferSound(int32_t id);

// audio_create_play_queue(type, rate, channels): the id (after "create queue %d\n"), or -1 after a
// script error for a channel layout or type it does not take. The rate is at least 1,000 and at
// most 48,000.
int32_t Audio_CreatePlayQueue(int32_t type, int32_t rate, int32_t channels);
// audio_queue_sound(queue, buffer, offset, length): makes a buffer sound of the queue's format and
// queues it on the queue's voice (taken at the first piece, priority 10); the voice id. -1 when
// off, for an invalid queue or buffer sound (with their lines), and when no voice is free (the
// new buffer sound is freed). Queueing does not start the voice: audio_play_sound of the queue
// does.
int32_t Audio_QueueSound(int32_t queue, int32_t buffer, int32_t offset, int32_t length);
// audio_free_play_queue: flushes the queue's pieces (each freed, with event 74 and shutdown 1),
// stops its voice and frees it: 1; 0 for an id that names no queue.
int32_t Audio_FreePlayQueue(int32_t id);
// Unqueues the processed buffers of the voice's source (a streaming source only): each frees the
// buffer sound that holds it and, when the voice plays a play queue, posts event 74 for `queue`.
// Nothing for a null voice.
void Audio_UnqueueProcessed(AudioVoice* voice, int32_t queue, int32_t shutdown);
// Audio_Tick's play-queue step: the processed pieces of every queue's voice, shutdown 0.
void AudioQueue_Step();

// audio_create_stream(name): the id (after "create stream %d\n").
int32_t Audio_CreateStream(const char* name);
// audio_destroy_stream: stops the stream's voices at once and frees it: 1. -1 after
// "audio_destroy_stream : Invalid stream id: %d\n" for an id outside 300,000..399,999, and for an
// empty slot.
int32_t Audio_DestroyStream(int32_t id);

// Frees every buffer sound, play queue and stream (their OpenAL buffers too when `deleteBuffers`)
// and the three tables.
void AudioQueue_FreeAll(bool deleteBuffers);
