// Playing animations on a skeleton: AnimationState keeps numbered tracks, each with a current
// entry (an animation with its own time, loop flag and speed) and a chain of queued entries.
// When a track switches animations the new one is cross-faded in over a mix duration from the
// AnimationStateData mix table while the old one keeps playing underneath. Applying the state
// applies the tracks in index order (higher tracks layer over lower ones) and notifies starts,
// ends, loop completions and key events to the entry's listener, then the state's.
//
// Runtime records (Skeleton_Memory.h): the state owns its entries and the track array, and
// borrows the mix table, which borrows the skeleton data. Main thread only. Listeners may set
// or clear animations on the same state: after each notification the track's current entry is
// compared with the notified one, and when a listener replaced it the rest of that track's work
// is skipped.
#pragma once

#include <cstdint>

#include "animation/Skeleton_Animation.h"

struct AnimationState;
struct SkeletonData;
struct TrackEntry;

enum TrackEventKind : int32_t {
  kTrackStart = 0,
  kTrackEnd = 1,
  kTrackComplete = 2,
  kTrackEvent = 3,
};

// Called with the track index, the kind, the event (kind 3 only, else null) and the loop count
// (kind 2 only).
using AnimationStateListener = void (*)(AnimationState* state, int32_t trackIndex, int32_t kind, Event* event,
                                        int32_t loopCount);

struct MixToEntry {
  Animation* animation;
  float duration;
  MixToEntry* next;
};

struct MixFromEntry {
  Animation* animation;
  MixToEntry* toEntries;
  MixFromEntry* next;
};

struct AnimationStateData {
  SkeletonData* skeletonData;  // borrowed
  float defaultMix;            // 0
  MixFromEntry* entries;       // new entries of both levels go to the front
};

struct TrackEntry {
  AnimationState* state;
  TrackEntry* next;      // queued entry, or null
  TrackEntry* previous;  // entry being mixed out, or null
  Animation* animation;
  int32_t loop;
  float delay;
  float time;
  float lastTime;  // -1 when created
  float endTime;   // the animation's duration
  float timeScale;  // 1
  AnimationStateListener listener;
  float mixTime;
  float mixDuration;
  float mix;  // 1: the weight of the whole track
  void* userData;
};

struct AnimationState {
  AnimationStateData* data;  // borrowed
  float timeScale;           // 1; multiplies every update's delta
  AnimationStateListener listener;
  int32_t tracksCount;
  TrackEntry** tracks;  // owned: the current entry of each track, null for an empty one
  void* userData;
  FiredEvents events;   // collected during one track's application; grows as needed
  int32_t tracksCapacity;
  TrackEntry* (*createTrackEntry)(AnimationState* state);
  void (*disposeTrackEntry)(TrackEntry* entry);
};

// An empty mix table over `skeletonData` (borrowed), default mix 0; null when allocation fails.
AnimationStateData* AnimationStateData_Create(SkeletonData* skeletonData);
// Frees every entry and the record. Null does nothing.
void AnimationStateData_Dispose(AnimationStateData* self);
// Replaces the duration of an existing (from, to) pair, else adds the pair (a new from entry at
// the front when needed, the to entry at the front of its list).
void AnimationStateData_SetMix(AnimationStateData* self, Animation* from, Animation* to, float duration);
// Both animations by name in the skeleton data; nothing when either is missing.
void AnimationStateData_SetMixByName(AnimationStateData* self, const char* fromName, const char* toName,
                                     float duration);
// The pair's duration, else the default mix.
float AnimationStateData_GetMix(const AnimationStateData* self, const Animation* from, const Animation* to);

// A state over the mix table (borrowed): time scale 1, no tracks; null when allocation fails.
AnimationState* AnimationState_Create(AnimationStateData* data);
// Frees the event buffer, every track's chain of entries, the track array and the state.
void AnimationState_Dispose(AnimationState* self);
// Advances every track by delta × time scale: entry and mixing times, queued entries whose delay
// has passed become current, and a non-looping entry past its end with nothing queued is
// cleared.
void AnimationState_Update(AnimationState* self, float delta);
// Poses the skeleton: every track's animation (mixed over the one it replaces while mixing) in
// index order, then its events, loop completion and last time.
void AnimationState_Apply(AnimationState* self, Skeleton* skeleton);
// Makes `entry` the current entry of the track, mixing from the one it replaces: the track
// array grows as needed, end is notified for the old entry, start for the new. A negative track
// disposes the entry and does nothing.
void AnimationState_SetCurrent(AnimationState* self, int32_t trackIndex, TrackEntry* entry);
// Drops the track's queued entries and makes a new entry for the animation current. Null when
// the track is negative or allocation fails.
TrackEntry* AnimationState_SetAnimation(AnimationState* self, int32_t trackIndex, Animation* animation, int32_t loop);
TrackEntry* AnimationState_SetAnimationByName(AnimationState* self, int32_t trackIndex, const char* name,
                                              int32_t loop);
// Queues a new entry after the track's last one (or makes it current at once, without
// notifications, on an empty track). A delay <= 0 after an entry becomes that entry's end time
// minus the mix duration between them, plus the delay. Null when the track is negative or
// allocation fails.
TrackEntry* AnimationState_AddAnimation(AnimationState* self, int32_t trackIndex, Animation* animation, int32_t loop,
                                        float delay);
TrackEntry* AnimationState_AddAnimationByName(AnimationState* self, int32_t trackIndex, const char* name,
                                              int32_t loop, float delay);
// Notifies end for the current entry and empties the track, disposing the entry and its queue.
// Nothing for a track beyond the count or an empty one.
void AnimationState_ClearTrack(AnimationState* self, int32_t trackIndex);
// Clears every track; the track count becomes 0 (the array is kept).
void AnimationState_ClearTracks(AnimationState* self);
// The current entry; null for a track beyond the count or an empty one.
TrackEntry* AnimationState_GetCurrent(const AnimationState* self, int32_t trackIndex);

// A zeroed entry with time scale 1, last time -1 and mix 1; null when allocation fails.
TrackEntry* TrackEntry_Create(AnimationState* state);
// Disposes its previous entry through the state's dispose function, then frees it.
void TrackEntry_Dispose(TrackEntry* entry);
