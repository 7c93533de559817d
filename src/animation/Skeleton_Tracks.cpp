/*
 * Plays animations on numbered tracks and mixes between them. AnimationStateData keeps mix
 * durations in a list of "from" animations, each holding a list of "to" animations, and falls back
 * to defaultMix for pairs it lacks. AnimationState keeps one current entry per track; that entry
 * queues later entries through `next` and fades out an older entry through `previous`. Update
 * advances times and promotes queued entries, Apply poses the skeleton and reports events and
 * completion to listeners, and Notify detects when a listener has replaced the current entry.
 * Entries are made and freed through the state's createTrackEntry and disposeTrackEntry hooks.
 */
#include "animation/Skeleton_Tracks.h"

#include <cmath>
#include <cstring>

#include "animation/Skeleton_Data.h"
#include "animation/Skeleton_Memory.h"
#include "platform/Numeric.h"

namespace {

// Room for this many events is made when a state is created; the buffer grows past it.
constexpr int32_t kInitialEventCapacity = 64;

// An entry and every entry queued after it.
void DisposeChain(AnimationState* self, TrackEntry* entry) {
  // Reads `next` before the dispose hook runs, because the entry is gone afterwards; with the
  // default hook each entry's `previous` is disposed along with it.
  while (entry != nullptr) {
    TrackEntry* next = entry->next;
    self->disposeTrackEntry(entry);
    entry = next;
  }
}

// The track's current entry, after growing the array to hold the track (new tracks empty);
// false when the array could not grow.
bool ExpandToIndex(AnimationState* self, int32_t index) {
  if (index < self->tracksCount) return true;
  // Grows to exactly index + 1 slots rather than doubling: with 2 tracks, index 5 gives capacity 6
  // and empty slots 2 to 5.
  if (index >= self->tracksCapacity) {
    TrackEntry** grown = Skel_New<TrackEntry*>(static_cast<size_t>(index) + 1, __FILE__, __LINE__);
    if (grown == nullptr) return false;
    if (self->tracksCount != 0) {
      std::memcpy(grown, self->tracks, sizeof(TrackEntry*) * static_cast<size_t>(self->tracksCount));
    }
    Skel_Free(self->tracks);
    self->tracks = grown;
    self->tracksCapacity = index + 1;
  }
  // Also runs when the capacity is already large enough, for example after ClearTracks set the
  // count to 0, so slots coming back into use start empty.
  for (int32_t i = self->tracksCount; i <= index; ++i) self->tracks[i] = nullptr;
  self->tracksCount = index + 1;
  return true;
}

// Notifies the entry's listener, then the state's; false when a listener replaced the track's
// current entry (the caller then skips the rest of the track's work).
bool Notify(AnimationState* self, int32_t index, TrackEntry* entry, int32_t kind, Event* event, int32_t loopCount) {
  if (entry->listener != nullptr) {
    entry->listener(self, index, kind, event, loopCount);
    // A listener may call SetAnimation or ClearTrack, which can dispose `entry`; only the pointer
    // is compared here, so a freed entry is never read.
    if (index >= self->tracksCount || self->tracks[index] != entry) return false;
  }
  if (self->listener != nullptr) {
    self->listener(self, index, kind, event, loopCount);
    if (index >= self->tracksCount || self->tracks[index] != entry) return false;
  }
  return true;
}

// The position inside one loop, computed in double: time 2.5 with endTime 1 gives 0.5.
float LoopTime(float time, float endTime) {
  return num::ToFloat(std::fmod(static_cast<double>(time), static_cast<double>(endTime)));
}

TrackEntry* NewEntry(AnimationState* self, Animation* animation, int32_t loop) {
  TrackEntry* entry = self->createTrackEntry(self);
  if (entry == nullptr) return nullptr;
  entry->animation = animation;
  entry->loop = loop;
  // With no animation the end time is 0.
  entry->endTime = animation != nullptr ? animation->duration : 0;
  return entry;
}

}  // namespace

AnimationStateData* AnimationStateData_Create(SkeletonData* skeletonData) {
  AnimationStateData* self = Skel_New<AnimationStateData>(1, __FILE__, __LINE__);
  if (self != nullptr) self->skeletonData = skeletonData;
  return self;
}

void AnimationStateData_Dispose(AnimationStateData* self) {
  if (self == nullptr) return;
  // Frees both levels of the mix lists; the animations they point to are not freed.
  for (MixFromEntry* from = self->entries; from != nullptr;) {
    for (MixToEntry* to = from->toEntries; to != nullptr;) {
      MixToEntry* next = to->next;
      Skel_Free(to);
      to = next;
    }
    MixFromEntry* next = from->next;
    Skel_Free(from);
    from = next;
  }
  Skel_Free(self);
}

void AnimationStateData_SetMix(AnimationStateData* self, Animation* from, Animation* to, float duration) {
  MixFromEntry* fromEntry = self->entries;
  while (fromEntry != nullptr && fromEntry->animation != from) fromEntry = fromEntry->next;
  // New from and to records are put at the front of their lists, so a pair is stored only once; a
  // repeated call only updates the duration. When an allocation fails the pair stays unset and
  // GetMix answers defaultMix.
  if (fromEntry == nullptr) {
    fromEntry = Skel_New<MixFromEntry>(1, __FILE__, __LINE__);
    if (fromEntry == nullptr) return;
    fromEntry->animation = from;
    fromEntry->next = self->entries;
    self->entries = fromEntry;
  }
  for (MixToEntry* toEntry = fromEntry->toEntries; toEntry != nullptr; toEntry = toEntry->next) {
    if (toEntry->animation == to) {
      toEntry->duration = duration;
      return;
    }
  }
  MixToEntry* toEntry = Skel_New<MixToEntry>(1, __FILE__, __LINE__);
  if (toEntry == nullptr) return;
  toEntry->animation = to;
  toEntry->duration = duration;
  toEntry->next = fromEntry->toEntries;
  fromEntry->toEntries = toEntry;
}

void AnimationStateData_SetMixByName(AnimationStateData* self, const char* fromName, const char* toName,
                                     float duration) {
  Animation* from = SkeletonData_FindAnimation(self->skeletonData, fromName);
  Animation* to = SkeletonData_FindAnimation(self->skeletonData, toName);
  // Unknown names are ignored and nothing is stored.
  if (from != nullptr && to != nullptr) AnimationStateData_SetMix(self, from, to, duration);
}

float AnimationStateData_GetMix(const AnimationStateData* self, const Animation* from, const Animation* to) {
  for (const MixFromEntry* fromEntry = self->entries; fromEntry != nullptr; fromEntry = fromEntry->next) {
    if (fromEntry->animation != from) continue;
    for (const MixToEntry* toEntry = fromEntry->toEntries; toEntry != nullptr; toEntry = toEntry->next) {
      if (toEntry->animation == to) return toEntry->duration;
    }
  }
  // Reached both when `from` has no record and when it has one without `to`.
  return self->defaultMix;
}

AnimationState* AnimationState_Create(AnimationStateData* data) {
  AnimationState* self = Skel_New<AnimationState>(1, __FILE__, __LINE__);
  if (self == nullptr) return nullptr;
  self->data = data;
  self->timeScale = 1;
  // On failure the half-built state is freed and null is answered.
  self->events.events = Skel_New<Event*>(kInitialEventCapacity, __FILE__, __LINE__);
  if (self->events.events == nullptr) {
    Skel_Free(self);
    return nullptr;
  }
  self->events.capacity = kInitialEventCapacity;
  // The hooks can be replaced after creation; every entry this file frees goes through
  // disposeTrackEntry.
  self->createTrackEntry = TrackEntry_Create;
  self->disposeTrackEntry = TrackEntry_Dispose;
  return self;
}

void AnimationState_Dispose(AnimationState* self) {
  if (self == nullptr) return;
  FiredEvents_Free(&self->events);
  // Frees each track's whole queue without end notifications, unlike ClearTrack.
  for (int32_t i = 0; i < self->tracksCount; ++i) DisposeChain(self, self->tracks[i]);
  Skel_Free(self->tracks);
  Skel_Free(self);
}

void AnimationState_Update(AnimationState* self, float delta) {
  // The state's scale applies to every track, and each entry's own scale applies on top of it.
  delta *= self->timeScale;
  for (int32_t i = 0; i < self->tracksCount; ++i) {
    TrackEntry* current = self->tracks[i];
    if (current == nullptr) continue;
    current->time += delta * current->timeScale;
    if (current->previous != nullptr) {
      const float previousDelta = delta * current->previous->timeScale;
      current->previous->time += previousDelta;
      // The mix clock moves with the previous entry's scale, not the current one's.
      current->mixTime += previousDelta;
    }
    if (current->next != nullptr) {
      // Starts from lastTime, the time the last Apply reached. With delay 2 and lastTime 2.3 the
      // queued entry begins at 0.3 and becomes current; while the result is negative it waits.
      current->next->time = current->lastTime - current->next->delay;
      if (current->next->time >= 0) AnimationState_SetCurrent(self, i, current->next);
    } else if (!current->loop && current->lastTime >= current->endTime) {
      AnimationState_ClearTrack(self, i);
    }
  }
}

void AnimationState_Apply(AnimationState* self, Skeleton* skeleton) {
  for (int32_t i = 0; i < self->tracksCount; ++i) {
    TrackEntry* current = self->tracks[i];
    if (current == nullptr || current->animation == nullptr) continue;
    // The buffer is reset for each track, so each track reports only its own events.
    self->events.count = 0;
    float time = current->time;
    if (!current->loop && time > current->endTime) time = current->endTime;
    TrackEntry* previous = current->previous;
    if (previous == nullptr) {
      if (current->mix == 1) {
        Animation_Apply(current->animation, skeleton, current->lastTime, time, current->loop, &self->events);
      } else {
        Animation_Mix(current->animation, skeleton, current->lastTime, time, current->loop, &self->events,
                      current->mix);
      }
    } else {
      // mixDuration is above 0 whenever `previous` is set (SetCurrent sets it only then). With
      // mixDuration 0.4, mixTime 0.1 and mix 1, alpha is 0.25.
      float alpha = current->mixTime / current->mixDuration * current->mix;
      float previousTime = previous->time;
      if (!previous->loop && previousTime > previous->endTime) previousTime = previous->endTime;
      // At one time for both ends, so keys that act only when crossed do nothing.
      if (previous->animation != nullptr) {
        Animation_Apply(previous->animation, skeleton, previousTime, previousTime, previous->loop, nullptr);
      }
      // When the fade is finished the older entry is freed, and from then on the current entry is
      // drawn at full weight.
      if (alpha >= 1) {
        alpha = 1;
        self->disposeTrackEntry(previous);
        current->previous = nullptr;
      }
      Animation_Mix(current->animation, skeleton, current->lastTime, time, current->loop, &self->events, alpha);
    }

    bool replaced = false;
    for (int32_t e = 0; e < self->events.count && !replaced; ++e) {
      replaced = !Notify(self, i, current, kTrackEvent, self->events.events[e], 0);
    }
    // After a replacement this entry may be freed, so its lastTime is left alone.
    if (replaced) continue;

    // Looping: completion is a wrap of the loop position; endTime 1, lastTime 0.9 and time 1.1
    // give 0.9 > 0.1, with loop count trunc(1.1) = 1. Non-looping: the end is crossed once.
    const bool completed = current->loop
                               ? LoopTime(current->lastTime, current->endTime) > LoopTime(time, current->endTime)
                               : current->lastTime < current->endTime && time >= current->endTime;
    if (completed && !Notify(self, i, current, kTrackComplete, nullptr, num::TruncInt32(time / current->endTime))) {
      continue;
    }
    // Stores the unclamped time, which Update then uses for queue timing and clearing.
    current->lastTime = current->time;
  }
}

void AnimationState_SetCurrent(AnimationState* self, int32_t trackIndex, TrackEntry* entry) {
  if (trackIndex < 0 || !ExpandToIndex(self, trackIndex)) {
    // The entry is disposed here, so the caller must not use it after a failure.
    self->disposeTrackEntry(entry);
    return;
  }
  TrackEntry* current = self->tracks[trackIndex];
  if (current != nullptr) {
    // Detached first so it can be freed separately from `current`. The end listeners called below
    // are not checked for a replacement.
    TrackEntry* previous = current->previous;
    current->previous = nullptr;
    if (current->listener != nullptr) current->listener(self, trackIndex, kTrackEnd, nullptr, 0);
    if (self->listener != nullptr) self->listener(self, trackIndex, kTrackEnd, nullptr, 0);
    entry->mixDuration = AnimationStateData_GetMix(self->data, current->animation, entry->animation);
    if (entry->mixDuration > 0) {
      entry->mixTime = 0;
      // A mix still in its first half mixes from the older entry instead.
      if (previous != nullptr && current->mixTime / current->mixDuration < 0.5f) {
        entry->previous = previous;
        previous = current;
      } else {
        entry->previous = current;
      }
    } else {
      // With no mix, `current` and any older entry are both freed at once.
      self->disposeTrackEntry(current);
    }
    if (previous != nullptr) self->disposeTrackEntry(previous);
  }
  self->tracks[trackIndex] = entry;
  Notify(self, trackIndex, entry, kTrackStart, nullptr, 0);
}

TrackEntry* AnimationState_SetAnimation(AnimationState* self, int32_t trackIndex, Animation* animation, int32_t loop) {
  if (trackIndex < 0 || !ExpandToIndex(self, trackIndex)) return nullptr;
  TrackEntry* entry = NewEntry(self, animation, loop);
  if (entry == nullptr) return nullptr;
  TrackEntry* current = self->tracks[trackIndex];
  if (current != nullptr) {
    // Setting replaces whatever was queued behind the current entry.
    DisposeChain(self, current->next);
    current->next = nullptr;
  }
  // The track was already grown, so SetCurrent cannot fail here.
  AnimationState_SetCurrent(self, trackIndex, entry);
  return entry;
}

TrackEntry* AnimationState_SetAnimationByName(AnimationState* self, int32_t trackIndex, const char* name,
                                              int32_t loop) {
  return AnimationState_SetAnimation(self, trackIndex, SkeletonData_FindAnimation(self->data->skeletonData, name),
                                     loop);
}

TrackEntry* AnimationState_AddAnimation(AnimationState* self, int32_t trackIndex, Animation* animation, int32_t loop,
                                        float delay) {
  if (trackIndex < 0 || !ExpandToIndex(self, trackIndex)) return nullptr;
  TrackEntry* entry = NewEntry(self, animation, loop);
  if (entry == nullptr) return nullptr;
  TrackEntry* last = self->tracks[trackIndex];
  if (last != nullptr) {
    while (last->next != nullptr) last = last->next;
    last->next = entry;
  } else {
    // On an empty track the entry becomes current directly, with no start notification.
    self->tracks[trackIndex] = entry;
  }
  // A delay of 0 or less counts from the end of the last queued entry, measured in that entry's
  // time and less the mix: endTime 2, mix 0.3 and delay 0 give 1.7; delay -0.5 gives 1.2. On an
  // empty track it is 0.
  if (delay <= 0) {
    delay = last != nullptr
                ? delay + last->endTime - AnimationStateData_GetMix(self->data, last->animation, animation)
                : 0;
  }
  entry->delay = delay;
  return entry;
}

TrackEntry* AnimationState_AddAnimationByName(AnimationState* self, int32_t trackIndex, const char* name,
                                              int32_t loop, float delay) {
  return AnimationState_AddAnimation(self, trackIndex, SkeletonData_FindAnimation(self->data->skeletonData, name),
                                     loop, delay);
}

void AnimationState_ClearTrack(AnimationState* self, int32_t trackIndex) {
  if (trackIndex < 0 || trackIndex >= self->tracksCount) return;
  TrackEntry* current = self->tracks[trackIndex];
  if (current == nullptr) return;
  // End listeners run while the entry is still in its slot; the whole queue, with any older entry
  // being faded out, is freed afterwards.
  if (current->listener != nullptr) current->listener(self, trackIndex, kTrackEnd, nullptr, 0);
  if (self->listener != nullptr) self->listener(self, trackIndex, kTrackEnd, nullptr, 0);
  self->tracks[trackIndex] = nullptr;
  DisposeChain(self, current);
}

void AnimationState_ClearTracks(AnimationState* self) {
  for (int32_t i = 0; i < self->tracksCount; ++i) AnimationState_ClearTrack(self, i);
  // The array and its capacity are kept; ExpandToIndex clears the slots again when they are
  // reused.
  self->tracksCount = 0;
}

TrackEntry* AnimationState_GetCurrent(const AnimationState* self, int32_t trackIndex) {
  return trackIndex >= 0 && trackIndex < self->tracksCount ? self->tracks[trackIndex] : nullptr;
}

TrackEntry* TrackEntry_Create(AnimationState* state) {
  TrackEntry* entry = Skel_New<TrackEntry>(1, __FILE__, __LINE__);
  if (entry == nullptr) return nullptr;
  entry->state = state;
  entry->timeScale = 1;
  // Starting at -1 makes time 0 count as crossing the end, so an animation with endTime 0
  // completes on its first Apply.
  entry->lastTime = -1;
  entry->mix = 1;
  return entry;
}

void TrackEntry_Dispose(TrackEntry* entry) {
  if (entry == nullptr) return;
  // Frees the whole chain of faded-out entries through the hook, but never the `next` queue.
  if (entry->previous != nullptr) entry->state->disposeTrackEntry(entry->previous);
  Skel_Free(entry);
}
