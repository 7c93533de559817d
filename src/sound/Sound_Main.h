// The sound systems' front end: start-up and shutdown of the sound hardware that both systems
// share (sound/Sound_Device.h), the per-frame tick, and the legacy player: its slot table, and
// the play, stop, query and volume operations that the sound_* built-ins call with a sound's
// file name and slot (sound/CSound.h holds the sound list).
//
// The operations here test only sound off; the built-ins also stand still while the audio engine
// is active. Main thread only.
#pragma once

#include <cstdint>

#include "sound/CSound.h"

struct SoundSlot;

// Opens the sound device (SoundHardware::Init; sound goes off when none opens), empties the
// slot table, then starts the audio engine (Audio_Init). True.
bool Sound_InitHardware();
// SoundHardware::Quit: the audio engine's shutdown, the music stopped, the slots' sources freed
// and the device closed. Nothing while sound is off or before the device was started.
void Sound_Quit();
// Every pass of the frame loop: nothing while sound is off; else the legacy player's fades and
// music refill (SoundHardware_Tick), the audio engine's Audio_Tick, then the loopback device
// mixes up to the clock's time (SoundHardware_Render).
void SoundTick();

// ---- Slots ----

// The first slot not in use, else a new one: in use, kind (3 stored as 1), no HardwareSound.
int32_t SoundSlot_Alloc(int32_t kind);
// A slot holding the WAV image, loaded unless the stored kind is 1.
int32_t SoundSlot_FromWave(const uint8_t* bytes, uint32_t length, int32_t kind);
// A slot holding the stream's bytes.
int32_t SoundSlot_FromStream(const CStream* stream, int32_t kind);
// A fade of the slot's sound (the music for a slot of kind 1) to `volume` over `ms`; nothing for
// a slot outside the table or without a HardwareSound.
void SoundSlot_SetVolume(int32_t slot, double volume, int32_t ms);
// The slot's record, or null outside the table.
const SoundSlot* SoundSlot_Get(int32_t slot);
// Frees every slot's HardwareSound and empties the table.
void SoundSlot_FreeAll();

// ---- Playing ----

// A file name ending in ".mp3" (lower case) plays as music, ".mid" or ".midi" from the MP3 of
// the same name; any other plays the slot's sound.
void Sound_Play(const char* fileName, int32_t slot, bool loop);
// The music when it is the remembered music sound, else the slot's sound.
void Sound_Stop(const char* fileName, int32_t slot);
// The music's MCI mode is "playing" when it is the remembered music sound, else any of the slot's
// sources plays.
bool Sound_IsPlaying(const char* fileName, int32_t slot);
// Stops every slot's sound, then the music.
void Sound_StopAll();
void Sound_SetMasterVolume(float gain);
