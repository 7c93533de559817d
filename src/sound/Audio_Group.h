// Audio groups: the AGRP chunk names them; group 0's data is the game data's AUDO chunk and it
// counts as loaded at all times; every other group's data is the file "audiogroup%d.dat" beside
// the game, loaded and unloaded by scripts. A load reads the file on the main thread and prepares
// the group's sounds on the group's loader thread; the frame after the thread ends the group is
// Loaded and other-event 72 is posted with {"type": "audiogroup_load", "group_id": index}. An
// unload mutes the group's voices and waits, Unloading, until none plays, then deletes the
// buffers, frees the file and clears the sounds' data (a reload binds them again).
//
// State changes are logged "Audio group %d -> %s\n" with "Unloaded", "Loading...", "Loaded" or
// "Unloading...". Main thread only; the loader thread writes only its group's counts and its
// sounds' buffers. State: g_sound.audio.groups (sound/Sound_State.h).
#pragma once

#include <cstdint>

#include "sound/Sound_State.h"

class BoundedReader;

// Posts other-event `eventNumber` with ds_map `map` as async_load (installed by the runner; with
// none the map is destroyed).
using AudioEventPoster = void (*)(int32_t map, int32_t eventNumber);
void AudioGroup_SetEventPoster(AudioEventPoster poster);

// The group chunk ("AGRP"): logs "AudioGroup_Load()\n" and makes one Unloaded record per entry
// with its name (none for an entry offset of 0). False, after a line that says why, when the
// count, an entry or a name lies outside the file.
bool AudioGroup_Load(BoundedReader& chunk);
// Lists the assets of each group (those with a valid group index), in index order.
void AudioGroup_AssignSounds();

// audio_group_load: false for group 0, an index outside the table, a group without sounds or
// one that is not Unloaded; false after "Failed to load %s\n" when the file cannot be read from
// the game file's folder (whatever the current directory is), and
// after "Format error loading %s\n" when it is under 16 bytes, its third word is not "AUDO", its
// payload length is 0 or runs past the file. Otherwise Loading, the loader started: true.
bool AudioGroup_LoadFile(int32_t group);
// The same with the file's image already read (a memory-manager block the group takes; freed
// when refused); `name` is the file's name for the log.
bool AudioGroup_LoadImage(int32_t group, uint8_t* image, uint32_t size, const char* name);
// audio_group_unload: false unless the group (not 0) is Loaded; else Unloading, and a deferred
// stop of every voice of the group.
bool AudioGroup_Unload(int32_t group);
// Group 0, or a valid Loaded group.
bool AudioGroup_IsLoaded(int32_t group);
// 100 for group 0 and Loaded groups, the loader's progress while Loading, else 0.
int32_t AudioGroup_GetProgress(int32_t group);
// The group's name, or "<undefined>".
const char* AudioGroup_GetName(int32_t group);
AudioGroupState AudioGroup_GetState(int32_t group);
// Stores a new state and logs it (nothing when unchanged).
void AudioGroup_SetState(AudioGroup* group, AudioGroupState state);
// A deferred stop of every active voice whose sound belongs to the group.
void Audio_StopGroupVoices(int32_t group);
// No active voice plays a sound of the group.
bool Audio_GroupIsSilent(int32_t group);
// Every frame from Audio_Tick: finishes the unloads whose voices are gone and the loads whose
// thread has ended.
void AudioGroup_Step();
// Waits for every loader thread and frees the group table (the groups' OpenAL buffers belong to
// their sounds).
void AudioGroup_FreeAll();
