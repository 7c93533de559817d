#include "animation/Skeleton_Animation.h"

#include "animation/Skeleton_Memory.h"

Animation* Animation_Create(const char* name, int32_t timelineCapacity) {
  Animation* self = Skel_New<Animation>(1, __FILE__, __LINE__);
  if (self == nullptr) return nullptr;
  self->name = Skel_CopyText(name, __FILE__, __LINE__);
  const size_t capacity = timelineCapacity > 0 ? static_cast<size_t>(timelineCapacity) : 0;
  self->timelines = Skel_New<Timeline*>(capacity, __FILE__, __LINE__);
  if ((name != nullptr && self->name == nullptr) || (self->timelines == nullptr && capacity != 0)) {
    Animation_Dispose(self);
    return nullptr;
  }
  return self;
}

void Animation_Dispose(Animation* animation) {
  if (animation == nullptr) return;
  for (int32_t i = 0; animation->timelines != nullptr && i < animation->timelinesCount; ++i) {
    Timeline_Dispose(animation->timelines[i]);
  }
  Skel_Free(animation->timelines);
  Skel_Free(animation->name);
  Skel_Free(animation);
}

void Timeline_Apply(const Timeline* timeline, Skeleton* skeleton, float lastTime, float time, Event** firedEvents,
                    int32_t* eventsCount, float alpha) {
  if (timeline != nullptr) timeline->functions->apply(timeline, skeleton, lastTime, time, firedEvents, eventsCount, alpha);
}

void Timeline_Dispose(Timeline* timeline) {
  if (timeline != nullptr) timeline->functions->dispose(timeline);
}
