// The sound systems' front end: start-up and shutdown of the sound hardware that both systems
// share (sound/Sound_Device.h), the per-frame tick, and the legacy player's sound list.
// Main thread only.
#pragma once

#include <cstdint>

class BoundedReader;

// The index of the first filled legacy slot whose name equals `name` byte for byte (case
// matters), or -1 when none does (also for a null name).
int32_t Sound_Find(const char* name);

// Reads the sound chunk ("SOND") for the legacy player.
// The payload is recorded as it stands (support/PendingChunk.h) and accepted.
bool Sound_Init(BoundedReader& chunk);

// Reads the audio data chunk ("AUDO") for the legacy player.
// The payload is recorded as it stands (support/PendingChunk.h) and accepted.
bool Wave_Init(BoundedReader& chunk);

// Empties the sound list and the sound-name list.
void Sound_ClearList();

// Opens the sound device (SoundHardware::Init; sound goes off when none opens), then starts the
// audio engine (Audio_Init). True.
bool Sound_InitHardware();
// Prepares the legacy sounds after loading. There are no sound records to prepare: true.
bool Sound_Prepare();
// SoundHardware::Quit: the audio engine's shutdown and the device closed. Nothing while sound is
// off or before the device was started.
void Sound_Quit();
// Every pass of the frame loop: nothing while sound is off; else the audio engine's Audio_Tick,
// then the loopback device mixes up to the clock's time (SoundHardware_Render).
void SoundTick();
