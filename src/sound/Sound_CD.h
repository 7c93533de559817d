// Audio CD operations over the media layer's device "cdaudio" (os/OS_Mci.h), beside the legacy
// sound front end. Each is a short run of command strings with the 20-byte reply text; no state
// lasts between calls. Every operation but CD_Init opens "cdaudio" first; one that needs a disc
// answers 0 (or sends nothing more) when "status cdaudio media present" does not reply "true".
// Reply numbers are read with atoi. Here the media layer finds no drive, so no disc is present.
//
// Main thread only.
#pragma once

#include <cstdint>

void CD_Init();
bool CD_IsPresent();
int32_t CD_TrackCount();
bool CD_IsPlaying();
// Also true when the disc is stopped.
bool CD_IsPaused();
int32_t CD_Track();
int32_t CD_Length();
// 0 for a track outside 1..CD_TrackCount (no length query then).
int32_t CD_TrackLength(int32_t track);
int32_t CD_Position();
// Minutes × 60,000 + seconds × 1,000 of the tt:mm:ss:ff position.
int32_t CD_TrackPosition();
// Plays the tracks first to last (first at least 1; nothing after the time format when
// last < first).
void CD_Play(int32_t first, int32_t last);
void CD_Stop();
void CD_Pause();
void CD_Resume();
void CD_SetPosition(int32_t ms);
void CD_SetTrackPosition(int32_t ms);
void CD_OpenDoor();
void CD_CloseDoor();
