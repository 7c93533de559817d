// Animations of a skeleton: a named list of timelines with a duration, owned by its
// SkeletonData. Each timeline keys one property of one target and, applied for a time, writes
// the interpolated value into a Skeleton (Skeleton_Pose.h) blended by a weight alpha; a
// timeline is a head (its kind and a function table) that each kind's record starts with.
// Runtime records (Skeleton_Memory.h). Main thread only.
#pragma once

#include <cstdint>

struct Event;
struct Skeleton;
struct Timeline;

enum TimelineKind : int32_t {
  kTimelineScale = 0,
  kTimelineRotate = 1,
  kTimelineTranslate = 2,
  kTimelineColor = 3,
  kTimelineAttachment = 4,
  kTimelineEvent = 5,
  kTimelineDrawOrder = 6,
  kTimelineFfd = 7,
  kTimelineIkConstraint = 8,
};

struct TimelineFunctions {
  // Applies the timeline between `lastTime` and `time` with weight `alpha`; events keyed in that
  // span are appended to `firedEvents` (when not null) and counted in *eventsCount.
  void (*apply)(const Timeline* timeline, Skeleton* skeleton, float lastTime, float time, Event** firedEvents,
                int32_t* eventsCount, float alpha);
  // Releases the whole record with what it owns.
  void (*dispose)(Timeline* timeline);
};

struct Timeline {
  int32_t kind;  // TimelineKind
  const TimelineFunctions* functions;
};

struct Animation {
  char* name;  // owned
  float duration;  // seconds: the largest last-frame time of its timelines
  int32_t timelinesCount;
  Timeline** timelines;  // owned array of owned timelines, applied in this order
};

// An animation with a copy of the name and a zeroed array of `timelineCapacity` timelines; the
// reader then fills the timelines and the count. Null when an allocation fails.
Animation* Animation_Create(const char* name, int32_t timelineCapacity);
// Disposes every timeline (the first timelinesCount of the array), frees the array, the name and
// the record. Null does nothing.
void Animation_Dispose(Animation* animation);

// Through the timeline's function table; a null timeline does nothing.
void Timeline_Apply(const Timeline* timeline, Skeleton* skeleton, float lastTime, float time, Event** firedEvents,
                    int32_t* eventsCount, float alpha);
void Timeline_Dispose(Timeline* timeline);
