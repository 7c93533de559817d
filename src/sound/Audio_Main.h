// The audio engine: the game's audio assets (SOND, AUDO), a pool of OpenAL sources handed out as
// voices with priorities, and the play, stop, pause, resume and query operations the audio_*
// built-ins reach. Groups of assets loaded at run time are in sound/Audio_Group.h.
//
// Sound ids: 0 .. asset count - 1 name assets; 100,000 + i buffer sounds, 200,000 + i play queues
// and 300,000 + i streams (sound/Audio_Queue.h); ids at or above kVoiceIdThreshold (400,000) name
// voices, whose ids start at 400,001 and keep rising for the life of the process. A streamed sound
// (streamed from file, or compressed Ogg data in memory) plays through the Ogg players
// (sound/Audio_Ogg.h): its voice stays active while its channel is in use.
//
// "Off" below means sound off (-noaudio, or no device) or the engine not active (the game chose
// the legacy sound system). Main thread only. State: g_sound.audio, g_soundProcess
// (sound/Sound_State.h).
#pragma once

#include <cstdint>

#include "sound/Sound_State.h"

class BoundedReader;

// Sound off (-noaudio, or no sound device): while set every audio and legacy-sound operation
// does nothing (g_sound.disabled).
void Audio_SetDisabled(bool disabled);
bool Audio_IsDisabled();
// The engine-active flag: 1 (audio_new_system) or 0 (audio_old_system).
bool Audio_IsActive();

// The first ids of buffer sounds, play queues and streams.
constexpr int32_t kBufferSoundIdBase = 100000;
constexpr int32_t kPlayQueueIdBase = 200000;
constexpr int32_t kStreamIdBase = 300000;

// Installs where fades read the current room's speed (0 without a room).
void Audio_SetRoomSpeedSource(int32_t (*roomSpeed)());

// The index of the last filled asset slot whose name equals `name` byte for byte (case
// matters), or -1 when none does (also for a null name).
int32_t Audio_FindSoundByName(const char* name);
// The asset's name, or null for an id that names no asset.
const char* Audio_GetSoundName(int32_t id);

// ---- Reading the game data ----

// The sound chunk ("SOND"): logs "Audio_Load()\n", sizes the asset table to the count and fills
// a sound per non-empty entry (name, file name, kind, gain, group, audio entry). False, after a
// line that says why, when the count or an entry or text lies outside the file.
bool Audio_Load(BoundedReader& chunk);
// Binds the assets of group `group` (all assets, as group 0, without a group table) to their
// entries in an audio block: `block` is the block's payload, resolving offsets against the whole
// file image that holds it (the game data, or a group file). Logs "Audio_WAVs()\n". An entry
// index outside the block's table, or an entry whose length word or bytes lie outside the image,
// leaves the sound without data. True.
bool Audio_WAVs(BoundedReader& block, int32_t group);
// Assigns the assets to their groups and prepares every asset of group 0 (nothing when off).
void Audio_Prepare();
// Prepares the sound for playing: a WAV image becomes its OpenAL buffer (sound/Audio_Wave.h), a
// decompress-on-load sound's Ogg data is decoded whole into one (DecompressOgg), a sound streamed
// from file forgets its resolved path; compressed data stays for the Ogg players. Nothing when
// sound is off, the sound has no data, or (with a group table) it is not in group `group`. Runs on
// the group loader's thread too.
void Audio_PrepareSound(AudioSound* sound, int32_t group);

// ---- Start-up and shutdown ----

// Makes the listener (once per process) and the pool of voice limit + 1 sources, and sets the
// distance model and the listener's place. Clears the engine-active flag when sound is off.
void Audio_Init();
// Stops every voice, frees the groups (waiting for their loader threads), the pool, the voices
// and every sound with its OpenAL buffer. Nothing when the engine is not active.
void Audio_Quit();
// Frees every table without touching OpenAL (what Audio_Quit left, on a reset).
void Audio_FreeTables();
// Builds a pool of `count` sources; the voice limit becomes `count`.
void Audio_CreateSources(int32_t count);
// audio_channel_num: a pool of `count` sources (at least 2) after an immediate stop of every
// voice; nothing when the engine is not active or the pool has that size already.
void Audio_SetChannelCount(int32_t count);

// ---- Voices ----

// The sound of an id below 400,000: the asset, buffer sound, play queue or stream, or null (empty
// slot, or no such table).
AudioSound* Audio_GetSound(int32_t id);
// Frees a sound record with its texts (and its OpenAL buffer when `deleteBuffer`).
void Audio_FreeSound(AudioSound* sound, bool deleteBuffer);
// A sound streamed from file without a resolved path: its file name resolved as the file
// functions resolve names, else (a relative name) in the game file's own folder, whatever the
// current directory is (at most 1,024 characters); kept when the file opens there.
void Audio_ResolveStreamPath(AudioSound* sound);
// The first active voice with no stop pending that carries `voiceId`, or null.
AudioVoice* Audio_FindVoice(int32_t voiceId);
// A free voice, one made while under the voice limit, or one stolen from a lower priority (the
// lowest, the first of equals; in-memory sounds never steal streamed voices). Null when sound is
// off or nothing can be taken.
AudioVoice* Audio_AllocateVoice(int32_t soundId, float priority);
// Starts the sound on the voice: a play queue's source plays, a streamed sound goes to the Ogg
// player of the voice's source, any other sound's buffer plays. False (the voice unchanged) when
// the sound has no buffer, or is streamed from a file that was not found.
bool Audio_StartVoice(AudioSound* sound, AudioVoice* voice);

// audio_play_sound: the voice id; -1 when off, the group is not loaded, no voice is free or the
// play queue's voice is playing;
// 0 after "Error: no sound exists for soundid %d\n" for an id that names no sound.
int32_t Audio_PlaySimpleSound(int32_t soundId, float priority, int32_t loop);
// audio_play_sound_at: the same at a place with a falloff; an unloaded group gives 0.
int32_t Audio_PlaySoundAt(int32_t soundId, float x, float y, float z, float reference, float maximum, float factor,
                          int32_t loop, float priority);

// Immediate: stops the source and frees the voice (a streamed voice's channel is told to stop and
// the voice is freed once it is idle). Deferred: mutes it at once and lowers its
// priority below any other; the next Audio_Tick but one stops it.
void Audio_StopVoice(AudioVoice* voice, bool immediate);
void Audio_ReleaseVoice(AudioVoice* voice);
// A deferred stop of a voice id, or of every voice of a sound id.
void Audio_StopSound(int32_t id);
void Audio_StopAll(bool immediate);
void Audio_PauseSound(int32_t id);
void Audio_ResumeSound(int32_t id);
void Audio_PauseAll();
void Audio_ResumeAll();

// A voice id's voice is playing (or paused), or a sound id has a voice that is.
bool Audio_IsPlaying(int32_t id);
bool Audio_IsPaused(int32_t id);
// A playing voice id, or a filled asset slot. Only sound off makes it false.
bool Audio_Exists(int32_t id);

// The per-frame update: the group step, the listener, the Ogg players' step, sound fades,
// deferred stops, voice fades and each voice's gain (times its emitter's), the emitter step (each
// emitter's playing voices placed, the others freed), the recorder step, the play-queue step.
// Nothing when the engine is not active.
void Audio_Tick();

// ---- Gains ----

// audio_sound_gain: a sound's gain (every voice of it follows) or a voice's own gain, at once
// (time 0; not clamped) or faded over `ms` milliseconds counted in frames of the current room
// (ms / (1000 / speed), at least 1; speed 30 without a room), clamped to 0..1 at every step; the
// last step lands on the target (clamped).
// Nothing when off.
void Audio_SetSoundGain(int32_t id, float gain, int32_t ms);
void Audio_SetVoiceGain(AudioVoice* voice, float gain, int32_t ms);
// AL_GAIN of the voice (active, no stop pending) or of every such voice of a sound: voice gain
// times sound gain times emitter gain.
void Audio_ApplyVoiceGain(AudioVoice* voice);
void Audio_ApplySoundGain(int32_t id);
// audio_group_set_gain: Audio_SetVoiceGain of every active voice whose sound is in the group (the
// sounds' own gains and later voices are left alone).
void Audio_SetGroupGain(int32_t group, float gain, int32_t ms);
// audio_sound_get_gain: a sound's gain or a voice's own gain; 0 when the engine is not active or
// nothing is found.
float Audio_GetGain(int32_t id);

// ---- Pitch, length, positions, names ----

// audio_sound_pitch: clamped to 0.0039..256. A voice id sets the voice's pitch and its source's
// (no emitter factor); a sound id sets the sound's pitch and each of its voices' sources to it
// times the voice's emitter pitch. Nothing when off.
void Audio_SetPitch(int32_t id, float pitch);
// The sound's or the voice's pitch; 1 when the engine is not active or nothing is found.
float Audio_GetPitch(int32_t id);
// Seconds, computed once (from the OpenAL buffer, or the stream information of a streamed
// sound) and kept; a voice id gives its sound's. -1 when off, for no sound, or on an OpenAL
// error.
float Audio_GetLength(int32_t id);
// A voice id moves that voice (an Ogg seek, or AL_SEC_OFFSET while playing); a sound id sets
// where its new voices start, when the position is below its length. A negative position counts
// as 0. A play queue logs "Error: audio_sound_set_track_position not supported on sound
// queues.\n".
void Audio_SetTrackPosition(int32_t id, float seconds);
// A voice's (or a play queue's voice's) play position in seconds, a looping streamed voice's
// wrapped to its length; a sound id gives its start offset. 0 when nothing is found.
float Audio_GetTrackPos(int32_t id);
// 1 for a sound streamed from file, 0 for another sound, -1 for sound off or no sound (voice
// ids name none).
int32_t Audio_GetType(int32_t id);
// The asset's name (a voice id: its sound's); "<undefined>" for anything else and when the engine
// is not active. Empty for an empty asset slot.
const char* Audio_GetName(int32_t id);

// ---- Emitters and the listener ----
//
// Emitter records outlive the runtime's reset and keep their settings from one user to the next.
// Setters ignore an id outside the table or without a record; getters answer their fallbacks.

// A free emitter (the first inactive record, with the settings its last user left), else a new
// one with the defaults after the table grows by 8; -1 when the engine is not active.
int32_t Audio_EmitterCreate();
// Deferred stops of its voices, then the emitter is free.
void Audio_EmitterFree(int32_t emitter);
bool Audio_EmitterExists(int32_t emitter);
void Audio_SetEmitterPosition(int32_t emitter, float x, float y, float z);
void Audio_SetEmitterVelocity(int32_t emitter, float vx, float vy, float vz);
// Axis 0..2 of the position, 3..5 of the velocity; 0 when invalid.
float Audio_GetEmitterCoordinate(int32_t emitter, int32_t axis);
// Gains and pitches below 0 are ignored. The pitch reaches the emitter's voices at once, the gain
// at the next tick.
void Audio_SetEmitterGain(int32_t emitter, float gain);
float Audio_GetEmitterGain(int32_t emitter);  // 0 when invalid
void Audio_SetEmitterPitch(int32_t emitter, float pitch);
float Audio_GetEmitterPitch(int32_t emitter);  // 1 when invalid
// The falloff of the emitter, sent to its playing voices at once ("Error updating emitter\n" on
// an OpenAL error).
void Audio_SetEmitterFalloff(int32_t emitter, float reference, float maximum, float factor);
uint32_t Audio_GetEmitterListenerMask(int32_t emitter);  // 1 when invalid
void Audio_SetEmitterListenerMask(int32_t emitter, int32_t mask);
// audio_play_sound_on: the voice id at the emitter's place; -1 when off, for an emitter out of
// range, after "Audio_PlaySound Attempting to play sound on inactive emitter %d\n" and when no
// voice is free; 0 for no sound or an unloaded group (with their lines).
int32_t Audio_PlaySound(int32_t emitter, int32_t soundId, int32_t loop, float priority);
void Audio_EmitterAddVoice(AudioEmitter* emitter, AudioVoice* voice);
void Audio_EmitterRemoveVoice(AudioEmitter* emitter, AudioVoice* voice);

// The listener (index 0; any other index is ignored). Sent to OpenAL at every tick.
void Audio_SetListenerPosition(int32_t listener, float x, float y, float z);
void Audio_SetListenerVelocity(int32_t listener, float vx, float vy, float vz);
void Audio_SetListenerOrientation(int32_t listener, float lookX, float lookY, float lookZ, float upX, float upY,
                                  float upZ);
// A new ds_map of the listener's place ("x" .. "up_z"), or -1.
int32_t Audio_GetListenerData(int32_t listener);
// A new ds_map {"name" "default", "mask" 1, "index" 0} for listener 0, or -1.
int32_t Audio_GetListenerInfo(int32_t listener);
// The listener's gain (negative: 0), sent at once; nothing when off.
void Audio_SetMasterGain(int32_t listener, float gain);
float Audio_GetMasterGain(int32_t listener);  // 0 for another index
uint32_t Audio_GetDefaultListenerMask();
void Audio_SetDefaultListenerMask(int32_t mask);
// A found voice's mask (1 otherwise, and when off).
uint32_t Audio_GetVoiceListenerMask(int32_t voiceId);
void Audio_SetVoiceListenerMask(int32_t voiceId, int32_t mask);
// The distance model 0..6 (none, inverse, inverse clamped, linear, linear clamped, exponent,
// exponent clamped); another logs "Attempting to set audio falloff to unknown model\n".
void Audio_SetFalloffModel(int32_t model);
// Sends the listener's place to OpenAL (when a context is current).
void Audio_UpdateListener();

// ---- Recording ----
//
// Capture devices record 16-bit mono at 16,000 Hz into a ring of 32,000 samples. Every tick in
// which a recorder holds more than a tenth of a second, its samples go into a new buffer posted
// with other-event 73 {"buffer_id", "channel_index", "data_len"}; the buffer is deleted after
// the event.

// The capture devices, as a table of functions: OpenAL's (Audio_OpenALCapture), or a test's.
struct AudioCaptureService {
  // The devices' names, each NUL-terminated, ended by an empty name; null for none.
  const char* (*deviceNames)();
  // The open device, or null.
  void* (*open)(const char* name, uint32_t rate, int32_t format, int32_t ringSamples);
  void (*start)(void* device);
  // Samples waiting in the ring.
  int32_t (*samplesWaiting)(void* device);
  // Moves `samples` samples from the ring to `out`.
  void (*take)(void* device, void* out, int32_t samples);
  void (*stop)(void* device);
  void (*close)(void* device);
};
const AudioCaptureService* Audio_OpenALCapture();
// Installs the capture devices (null: OpenAL's) and how event 73 is posted (null: the map and
// buffer are deleted).
void Audio_SetCaptureService(const AudioCaptureService* service);
void Audio_SetRecordingPoster(void (*post)(int32_t map, int32_t buffer, int32_t eventNumber));

// Lists the capture devices again; their number.
int32_t Audio_GetRecorderCount();
void Audio_AddRecorderDevice(const char* name);
// A new ds_map {"name", "index", "data_format" 4, "sample_rate" 16000, "channels" 0}; -1 after
// "audio_get_recorder_info: device %d no longer attached\n" (d = the count) or "... not
// available\n".
int32_t Audio_GetRecorderInfo(int32_t device);
// Opens and starts the device: the recorder number; -1 after a line ("out of range", "not
// available", "already recording", "Unable to open recording device").
int32_t Audio_StartRecording(int32_t device);
// 0, or -1 after "audio_stop_recording : recorder %d is not currently recording\n".
int32_t Audio_StopRecording(int32_t recorder);
