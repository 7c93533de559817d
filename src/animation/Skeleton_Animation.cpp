/*
 * Poses a skeleton from keyframed timelines. Each timeline kind keeps its key times in a flat
 * float array, either with the values packed in beside each time (rotate, translate, scale, color,
 * IK) or with a parallel array of one pointer per key (attachment names, events, draw orders,
 * deform vertices). Curve kinds also keep one easing record per gap between keys. Every timeline
 * carries a function table, and Timeline_Apply and Timeline_Dispose dispatch through it.
 * Animation_Mix wraps the times when looping and runs each timeline in order, blending by alpha. A
 * timeline is built with a _Create call and then one _SetFrame call per key; the binary search
 * only finds the right frame when key times rise.
 */
#include "animation/Skeleton_Animation.h"

#include <cmath>
#include <cstring>

#include "animation/Skeleton_Attachment.h"
#include "animation/Skeleton_Data.h"
#include "animation/Skeleton_Memory.h"
#include "animation/Skeleton_Pose.h"
#include "platform/Numeric.h"

namespace {

// The time that stands for "after every key" when an animation has wrapped: the largest int as
// a float.
constexpr float kAfterEveryKey = 2147483648.0f;

// Brings an angle difference into -180..180 by adding or subtracting 360. Differences far out of
// range are first reduced with fmod, so no key value makes the loop run long.
float WrapDegrees(float amount) {
  // The negated test also sends NaN to fmod, and NaN fails both loop tests, so neither loop runs.
  // Examples: 370 becomes 10 after one subtraction; 7200.5 goes through fmod to 0.5.
  if (!(std::fabs(amount) <= 3600.0f)) amount = std::fmod(amount, 360.0f);
  while (amount > 180) amount -= 360;
  while (amount < -180) amount += 360;
  return amount;
}

// Every apply starts with !(time >= first key time): a time before the first key, and a NaN
// time or key, does nothing, so the frame search only ever runs between two keys.

float Clamp01(float percent) { return percent < 0 ? 0 : (percent > 1 ? 1 : percent); }

// The eased percent between the frame before `frameIndex` (frame size `step`) and frame
// `frameIndex` at `time`.
float FramePercent(const CurveTimeline* curve, const float* frames, int32_t frameIndex, int32_t step, float time) {
  const float frameTime = frames[frameIndex];
  // frameIndex is the key after time, and frameIndex - step is the key before it, so percent is
  // how far time has moved from the earlier key. Example: keys at 1 and 3, time 2.5 gives 1 -
  // (-0.5)/(-2) = 0.75.
  const float percent = Clamp01(1 - (time - frameTime) / (frames[frameIndex - step] - frameTime));
  // Curve i eases the gap between key i and key i + 1. With step 2 and frameIndex 4 (key 2), it
  // uses curve 1.
  return CurveTimeline_EasedPercent(curve, frameIndex / step - 1, percent);
}

// Zeroed arrays for a curve timeline of `frames` frames of `step` floats; 0 when one fails.
template <typename T>
T* NewCurveTimeline(int32_t frames, int32_t step, int32_t kind, const TimelineFunctions* functions) {
  if (frames < 0) frames = 0;
  T* self = Skel_New<T>(1, __FILE__, __LINE__);
  if (self == nullptr) return nullptr;
  self->super.super.kind = kind;
  self->super.super.functions = functions;
  // There is one easing record per gap, so n keys have n - 1 curves.
  self->super.curvesCount = frames > 0 ? frames - 1 : 0;
  self->super.curves = Skel_New<float>(static_cast<size_t>(self->super.curvesCount) * kCurveSize, __FILE__, __LINE__);
  self->framesCount = frames * step;
  self->frames = Skel_New<float>(static_cast<size_t>(self->framesCount), __FILE__, __LINE__);
  // A null from a zero count is not treated as a failure; only a null for a non-empty array is.
  if ((self->super.curves == nullptr && self->super.curvesCount != 0) ||
      (self->frames == nullptr && self->framesCount != 0)) {
    // The kind's own dispose frees the head and whichever arrays were allocated.
    functions->dispose(&self->super.super);
    return nullptr;
  }
  return self;
}

void DisposeCurveFrames(Timeline* timeline) {
  // Every float-frame kind has the same layout after the curve head.
  RotateTimeline* self = reinterpret_cast<RotateTimeline*>(timeline);
  Skel_Free(self->super.curves);
  Skel_Free(self->frames);
  Skel_Free(self);
}

// Times and a zeroed pointer array per frame for the kinds without float frames.
template <typename T, typename Item>
bool NewKeyArrays(T* self, int32_t frames, Item**& items) {
  self->framesCount = frames;
  self->frames = Skel_New<float>(static_cast<size_t>(frames), __FILE__, __LINE__);
  items = Skel_New<Item*>(static_cast<size_t>(frames), __FILE__, __LINE__);
  // A zero-frame timeline succeeds even when both allocations came back null.
  return frames == 0 || (self->frames != nullptr && items != nullptr);
}

// ---- Bones ----

void RotateApply(const Timeline* timeline, Skeleton* skeleton, float, float time, FiredEvents*, float alpha) {
  const RotateTimeline* self = reinterpret_cast<const RotateTimeline*>(timeline);
  // At least one key (time, angle) is needed. A time before the first key does nothing.
  if (self->framesCount < 2 || !(time >= self->frames[0])) return;
  if (self->boneIndex < 0 || self->boneIndex >= skeleton->bonesCount) return;
  Bone* bone = skeleton->bones[self->boneIndex];
  const float* frames = self->frames;
  // Past the last key, the bone holds the last angle. The angle is relative to the setup rotation,
  // and the difference is wrapped so the bone turns the short way. Example: setup 0, key 170,
  // current -170 gives 340, which wraps to -20.
  if (time >= frames[self->framesCount - 2]) {
    const float amount = WrapDegrees(bone->data->rotation + frames[self->framesCount - 1] - bone->rotation);
    bone->rotation += amount * alpha;
    return;
  }
  // The returned index is the float offset of the next key's time, so frameIndex - 1 is the
  // previous key's angle.
  const int32_t frameIndex = Timeline_FindFrame(frames, self->framesCount, time, 2);
  const float prevValue = frames[frameIndex - 1];
  const float percent = FramePercent(&self->super, frames, frameIndex, 2, time);
  // The key-to-key difference is wrapped too. Between 170 and -170 the raw -340 becomes 20, so the
  // halfway point is 180 and not 0.
  const float keyAmount = WrapDegrees(frames[frameIndex + 1] - prevValue);
  const float amount = WrapDegrees(bone->data->rotation + (prevValue + keyAmount * percent) - bone->rotation);
  bone->rotation += amount * alpha;
}

// The interpolated x, y of a three-float frame timeline at `time` (false before the first key).
bool TwoValuesAt(const CurveTimeline* curve, const float* frames, int32_t count, float time, float* x, float* y) {
  // Each key is three floats: time, x, y. The values here are raw key values; callers combine them
  // with the setup pose.
  if (count < 3 || !(time >= frames[0])) return false;
  if (time >= frames[count - 3]) {
    *x = frames[count - 2];
    *y = frames[count - 1];
    return true;
  }
  const int32_t frameIndex = Timeline_FindFrame(frames, count, time, 3);
  const float percent = FramePercent(curve, frames, frameIndex, 3, time);
  const float prevX = frames[frameIndex - 2];
  const float prevY = frames[frameIndex - 1];
  *x = prevX + (frames[frameIndex + 1] - prevX) * percent;
  *y = prevY + (frames[frameIndex + 2] - prevY) * percent;
  return true;
}

void TranslateApply(const Timeline* timeline, Skeleton* skeleton, float, float time, FiredEvents*, float alpha) {
  const TranslateTimeline* self = reinterpret_cast<const TranslateTimeline*>(timeline);
  float x = 0, y = 0;
  if (self->boneIndex < 0 || self->boneIndex >= skeleton->bonesCount ||
      !TwoValuesAt(&self->super, self->frames, self->framesCount, time, &x, &y)) {
    return;
  }
  Bone* bone = skeleton->bones[self->boneIndex];
  // The key offset is added to the setup position, and the bone moves that far toward the result
  // by alpha.
  bone->x += (bone->data->x + x - bone->x) * alpha;
  bone->y += (bone->data->y + y - bone->y) * alpha;
}

void ScaleApply(const Timeline* timeline, Skeleton* skeleton, float, float time, FiredEvents*, float alpha) {
  const ScaleTimeline* self = reinterpret_cast<const ScaleTimeline*>(timeline);
  float x = 0, y = 0;
  if (self->boneIndex < 0 || self->boneIndex >= skeleton->bonesCount ||
      !TwoValuesAt(&self->super, self->frames, self->framesCount, time, &x, &y)) {
    return;
  }
  Bone* bone = skeleton->bones[self->boneIndex];
  // The key value multiplies the setup scale rather than adding to it.
  bone->scaleX += (bone->data->scaleX * x - bone->scaleX) * alpha;
  bone->scaleY += (bone->data->scaleY * y - bone->scaleY) * alpha;
}

// ---- Slots ----

void ColorApply(const Timeline* timeline, Skeleton* skeleton, float, float time, FiredEvents*, float alpha) {
  const ColorTimeline* self = reinterpret_cast<const ColorTimeline*>(timeline);
  const float* frames = self->frames;
  // Each key is five floats: time, r, g, b, a.
  if (self->framesCount < 5 || !(time >= frames[0])) return;
  if (self->slotIndex < 0 || self->slotIndex >= skeleton->slotsCount) return;
  float value[4];
  if (time >= frames[self->framesCount - 5]) {
    for (int32_t c = 0; c < 4; ++c) value[c] = frames[self->framesCount - 4 + c];
  } else {
    const int32_t frameIndex = Timeline_FindFrame(frames, self->framesCount, time, 5);
    const float percent = FramePercent(&self->super, frames, frameIndex, 5, time);
    for (int32_t c = 0; c < 4; ++c) {
      const float prev = frames[frameIndex - 4 + c];
      value[c] = prev + (frames[frameIndex + 1 + c] - prev) * percent;
    }
  }
  Slot* slot = skeleton->slots[self->slotIndex];
  float* channel[4] = {&slot->r, &slot->g, &slot->b, &slot->a};
  for (int32_t c = 0; c < 4; ++c) {
    *channel[c] = alpha < 1 ? *channel[c] + (value[c] - *channel[c]) * alpha : value[c];
  }
}

void AttachmentApply(const Timeline* timeline, Skeleton* skeleton, float lastTime, float time, FiredEvents*,
                     float) {
  const AttachmentTimeline* self = reinterpret_cast<const AttachmentTimeline*>(timeline);
  const float* frames = self->frames;
  if (self->framesCount == 0) return;
  // A time before the first key counts only when time went backward since lastTime, that is, when
  // the loop wrapped. The wrap is then treated as being past every key.
  if (!(time >= frames[0])) {
    if (lastTime <= time) return;
    time = kAfterEveryKey;  // wrapped: the last key
  }
  // After a wrap, lastTime of -1 lets every key from the start count as crossed.
  if (lastTime > time) lastTime = -1;
  const int32_t frameIndex = time >= frames[self->framesCount - 1]
                                 ? self->framesCount - 1
                                 : Timeline_FindFrame1(frames, self->framesCount, time) - 1;
  // Example: keys at 0 and 1, lastTime 0.5, time 0.8 selects key 0, which lies before 0.5, so
  // nothing changes. At time 1.2, key 1 is selected and applied.
  if (frames[frameIndex] < lastTime) return;  // keys act only when crossed
  if (self->slotIndex < 0 || self->slotIndex >= skeleton->slotsCount) return;
  const char* name = self->attachmentNames[frameIndex];
  Slot_SetAttachment(skeleton->slots[self->slotIndex],
                     name != nullptr ? Skeleton_GetAttachmentForSlotIndex(skeleton, self->slotIndex, name) : nullptr);
}

void FfdApply(const Timeline* timeline, Skeleton* skeleton, float, float time, FiredEvents*, float alpha) {
  const FfdTimeline* self = reinterpret_cast<const FfdTimeline*>(timeline);
  if (self->framesCount == 0 || self->slotIndex < 0 || self->slotIndex >= skeleton->slotsCount) return;
  Slot* slot = skeleton->slots[self->slotIndex];
  // Deform keys act only while the slot shows the very attachment the timeline was built for.
  if (slot->attachment != self->attachment) return;
  const float* frames = self->frames;
  if (!(time >= frames[0])) {
    // Before the first key, the slot's deform is dropped by setting its vertex count to 0.
    slot->attachmentVerticesCount = 0;
    return;
  }
  const int32_t count = self->frameVerticesCount;
  // The existing vertices belong to another size, so they are overwritten and not blended.
  if (slot->attachmentVerticesCount != count) alpha = 1;
  // The buffer only grows. If the allocation fails, the old buffer and count stay as they were.
  if (slot->attachmentVerticesCapacity < count) {
    float* grown = Skel_New<float>(static_cast<size_t>(count), __FILE__, __LINE__);
    if (grown == nullptr) return;
    Skel_Free(slot->attachmentVertices);
    slot->attachmentVertices = grown;
    slot->attachmentVerticesCapacity = count;
  }
  slot->attachmentVerticesCount = count;
  float* vertices = slot->attachmentVertices;
  if (time >= frames[self->framesCount - 1]) {
    const float* last = self->frameVertices[self->framesCount - 1];
    // A key that never got its vertices through SetFrame applies nothing.
    if (last == nullptr) return;
    for (int32_t i = 0; i < count; ++i) vertices[i] = alpha < 1 ? vertices[i] + (last[i] - vertices[i]) * alpha : last[i];
    return;
  }
  const int32_t frameIndex = Timeline_FindFrame1(frames, self->framesCount, time);
  const float percent = FramePercent(&self->super, frames, frameIndex, 1, time);
  const float* prev = self->frameVertices[frameIndex - 1];
  const float* next = self->frameVertices[frameIndex];
  if (prev == nullptr || next == nullptr) return;
  for (int32_t i = 0; i < count; ++i) {
    const float value = prev[i] + (next[i] - prev[i]) * percent;
    vertices[i] = alpha < 1 ? vertices[i] + (value - vertices[i]) * alpha : value;
  }
}

// ---- Skeleton-wide ----

void EventApply(const Timeline* timeline, Skeleton* skeleton, float lastTime, float time, FiredEvents* events,
                float alpha) {
  const EventTimeline* self = reinterpret_cast<const EventTimeline*>(timeline);
  const float* frames = self->frames;
  const int32_t count = self->framesCount;
  if (events == nullptr || count == 0) return;
  // On a wrap, the nested call fires the keys from lastTime to the end, and this call then fires
  // from the start, because lastTime of -1 makes the search below start at key 0.
  if (lastTime > time) {  // wrapped: the keys after lastTime first
    EventApply(timeline, skeleton, lastTime, kAfterEveryKey, events, alpha);
    lastTime = -1;
  } else if (lastTime >= frames[count - 1]) {
    return;
  }
  if (!(time >= frames[0])) return;
  int32_t frameIndex = 0;
  // The search starts at the first key later than lastTime. Keys at exactly lastTime were fired
  // last time; the loop steps back over any earlier keys that share the found key's time.
  if (lastTime >= frames[0]) {
    frameIndex = Timeline_FindFrame1(frames, count, lastTime);
    const float frameTime = frames[frameIndex];
    while (frameIndex > 0 && frames[frameIndex - 1] == frameTime) --frameIndex;
  }
  // Fires each key up to and including time. Example: keys 0.2, 0.5, 0.9 with lastTime 0.3 and
  // time 0.6 fire only the 0.5 event.
  for (; frameIndex < count && time >= frames[frameIndex]; ++frameIndex) {
    FiredEvents_Add(events, self->events[frameIndex]);
  }
}

void DrawOrderApply(const Timeline* timeline, Skeleton* skeleton, float, float time, FiredEvents*, float) {
  const DrawOrderTimeline* self = reinterpret_cast<const DrawOrderTimeline*>(timeline);
  const float* frames = self->frames;
  // Draw orders were recorded for a set number of slots; a skeleton with a different slot count is
  // left alone.
  if (self->framesCount == 0 || !(time >= frames[0]) || self->slotsCount != skeleton->slotsCount) return;
  const int32_t frameIndex = time >= frames[self->framesCount - 1]
                                 ? self->framesCount - 1
                                 : Timeline_FindFrame1(frames, self->framesCount, time) - 1;
  const int32_t* order = self->drawOrders[frameIndex];
  for (int32_t i = 0; i < skeleton->slotsCount; ++i) {
    // A key without an order array means setup order. Out-of-range entries leave that draw
    // position unchanged.
    const int32_t slot = order != nullptr ? order[i] : i;
    if (slot >= 0 && slot < skeleton->slotsCount) skeleton->drawOrder[i] = skeleton->slots[slot];
  }
}

void IkApply(const Timeline* timeline, Skeleton* skeleton, float, float time, FiredEvents*, float alpha) {
  const IkConstraintTimeline* self = reinterpret_cast<const IkConstraintTimeline*>(timeline);
  const float* frames = self->frames;
  const int32_t count = self->framesCount;
  if (count < 3 || !(time >= frames[0])) return;
  if (self->ikConstraintIndex < 0 || self->ikConstraintIndex >= skeleton->ikConstraintsCount) return;
  IkConstraint* constraint = skeleton->ikConstraints[self->ikConstraintIndex];
  // Each key is time, mix, bend direction. The mix blends by alpha; the bend direction is set
  // outright, truncated to an int.
  if (time >= frames[count - 3]) {
    constraint->mix += (frames[count - 2] - constraint->mix) * alpha;
    constraint->bendDirection = num::TruncInt32(frames[count - 1]);
    return;
  }
  const int32_t frameIndex = Timeline_FindFrame(frames, count, time, 3);
  const float prevMix = frames[frameIndex - 2];
  const float percent = FramePercent(&self->super, frames, frameIndex, 3, time);
  const float mix = prevMix + (frames[frameIndex + 1] - prevMix) * percent;
  constraint->mix += (mix - constraint->mix) * alpha;
  // The bend direction comes from the previous key and is never interpolated.
  constraint->bendDirection = num::TruncInt32(frames[frameIndex - 1]);
}

// ---- Disposal ----

void AttachmentDispose(Timeline* timeline) {
  AttachmentTimeline* self = reinterpret_cast<AttachmentTimeline*>(timeline);
  // The name array may be null when creation failed partway, hence the null check in the loop.
  for (int32_t i = 0; self->attachmentNames != nullptr && i < self->framesCount; ++i) {
    Skel_Free(self->attachmentNames[i]);
  }
  Skel_Free(self->attachmentNames);
  Skel_Free(self->frames);
  Skel_Free(self);
}

void EventDispose(Timeline* timeline) {
  EventTimeline* self = reinterpret_cast<EventTimeline*>(timeline);
  for (int32_t i = 0; self->events != nullptr && i < self->framesCount; ++i) Event_Dispose(self->events[i]);
  Skel_Free(self->events);
  Skel_Free(self->frames);
  Skel_Free(self);
}

void DrawOrderDispose(Timeline* timeline) {
  DrawOrderTimeline* self = reinterpret_cast<DrawOrderTimeline*>(timeline);
  for (int32_t i = 0; self->drawOrders != nullptr && i < self->framesCount; ++i) Skel_Free(self->drawOrders[i]);
  Skel_Free(self->drawOrders);
  Skel_Free(self->frames);
  Skel_Free(self);
}

void FfdDispose(Timeline* timeline) {
  FfdTimeline* self = reinterpret_cast<FfdTimeline*>(timeline);
  for (int32_t i = 0; self->frameVertices != nullptr && i < self->framesCount; ++i) {
    Skel_Free(self->frameVertices[i]);
  }
  Skel_Free(self->frameVertices);
  Skel_Free(self->super.curves);
  Skel_Free(self->frames);
  Skel_Free(self);
}

constexpr TimelineFunctions kScaleFunctions = {ScaleApply, DisposeCurveFrames};
constexpr TimelineFunctions kRotateFunctions = {RotateApply, DisposeCurveFrames};
constexpr TimelineFunctions kTranslateFunctions = {TranslateApply, DisposeCurveFrames};
constexpr TimelineFunctions kColorFunctions = {ColorApply, DisposeCurveFrames};
constexpr TimelineFunctions kAttachmentFunctions = {AttachmentApply, AttachmentDispose};
constexpr TimelineFunctions kEventFunctions = {EventApply, EventDispose};
constexpr TimelineFunctions kDrawOrderFunctions = {DrawOrderApply, DrawOrderDispose};
constexpr TimelineFunctions kFfdFunctions = {FfdApply, FfdDispose};
constexpr TimelineFunctions kIkFunctions = {IkApply, DisposeCurveFrames};

// The key array of a kind without float frames, or of the deform kind.
template <typename T, typename Item>
T* NewKeyTimeline(int32_t frames, int32_t kind, const TimelineFunctions* functions, Item** T::*items) {
  if (frames < 0) frames = 0;
  T* self = Skel_New<T>(1, __FILE__, __LINE__);
  if (self == nullptr) return nullptr;
  Timeline* head = reinterpret_cast<Timeline*>(self);
  head->kind = kind;
  head->functions = functions;
  if (!NewKeyArrays(self, frames, self->*items)) {
    functions->dispose(head);
    return nullptr;
  }
  return self;
}

bool FrameInRange(int32_t framesCount, int32_t frameIndex) { return frameIndex >= 0 && frameIndex < framesCount; }

}  // namespace

int32_t FiredEvents_Add(FiredEvents* self, Event* event) {
  if (self->count == self->capacity) {
    // Capacity starts at 16 and then doubles (16, 32, 64). It becomes 0 when doubling would pass
    // INT32_MAX, which makes the add fail.
    const int32_t capacity = self->capacity < 16 ? 16 : (self->capacity > INT32_MAX / 2 ? 0 : self->capacity * 2);
    Event** grown = capacity != 0 ? Skel_New<Event*>(static_cast<size_t>(capacity), __FILE__, __LINE__) : nullptr;
    // On failure, 0 is returned and the list is left as it was.
    if (grown == nullptr) return 0;
    if (self->count != 0) std::memcpy(grown, self->events, sizeof(Event*) * static_cast<size_t>(self->count));
    Skel_Free(self->events);
    self->events = grown;
    self->capacity = capacity;
  }
  self->events[self->count++] = event;
  return 1;
}

void FiredEvents_Free(FiredEvents* self) {
  Skel_Free(self->events);
  *self = FiredEvents{};
}

Animation* Animation_Create(const char* name, int32_t timelineCapacity) {
  Animation* self = Skel_New<Animation>(1, __FILE__, __LINE__);
  if (self == nullptr) return nullptr;
  self->name = Skel_CopyText(name, __FILE__, __LINE__);
  const size_t capacity = timelineCapacity > 0 ? static_cast<size_t>(timelineCapacity) : 0;
  self->timelines = Skel_New<Timeline*>(capacity, __FILE__, __LINE__);
  // A null name is allowed; only a failed copy of a real name counts as an error.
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

void Animation_Apply(const Animation* self, Skeleton* skeleton, float lastTime, float time, int32_t loop,
                     FiredEvents* events) {
  Animation_Mix(self, skeleton, lastTime, time, loop, events, 1);
}

void Animation_Mix(const Animation* self, Skeleton* skeleton, float lastTime, float time, int32_t loop,
                   FiredEvents* events, float alpha) {
  // Both times are wrapped into the duration in double precision. Example: duration 2, lastTime
  // 3.9, time 4.1 becomes 1.9 and 0.1, and lastTime > time is how the event and attachment kinds
  // detect the wrap. fmod keeps the sign, so negative times stay negative.
  if (loop && self->duration != 0) {
    time = num::ToFloat(std::fmod(static_cast<double>(time), static_cast<double>(self->duration)));
    lastTime = num::ToFloat(std::fmod(static_cast<double>(lastTime), static_cast<double>(self->duration)));
  }
  for (int32_t i = 0; i < self->timelinesCount; ++i) {
    // Timelines run in list order, so a later timeline on the same bone or slot blends on top of
    // an earlier one.
    Timeline_Apply(self->timelines[i], skeleton, lastTime, time, events, alpha);
  }
}

void Timeline_Apply(const Timeline* timeline, Skeleton* skeleton, float lastTime, float time, FiredEvents* events,
                    float alpha) {
  if (timeline != nullptr) timeline->functions->apply(timeline, skeleton, lastTime, time, events, alpha);
}

void Timeline_Dispose(Timeline* timeline) {
  if (timeline != nullptr) timeline->functions->dispose(timeline);
}

// A binary search over keys spaced step floats apart. It returns the float offset of the first key
// whose time is later than time, clamped to keys 1 through count - 1. With two keys or fewer, it
// answers key 1 at once.
int32_t Timeline_FindFrame(const float* values, int32_t valuesCount, float time, int32_t step) {
  int32_t low = 0;
  int32_t high = valuesCount / step - 2;
  if (high <= 0) return step;
  int32_t current = high >> 1;
  while (true) {
    // Example: times 0, 1, 2, 3, step 1, time 1.5. current 1 tests 2 > 1.5 so high = 1; current 0
    // tests 1 <= 1.5 so low = 1; it returns 2.
    if (values[(current + 1) * step] <= time) {
      low = current + 1;
    } else {
      high = current;
    }
    if (low == high) return (low + 1) * step;
    current = (low + high) >> 1;
  }
}

int32_t Timeline_FindFrame1(const float* values, int32_t valuesCount, float time) {
  return Timeline_FindFrame(values, valuesCount, time, 1);
}

void CurveTimeline_SetLinear(CurveTimeline* self, int32_t frameIndex) {
  // The first float of each curve record holds its type.
  if (FrameInRange(self->curvesCount, frameIndex)) self->curves[frameIndex * kCurveSize] = static_cast<float>(kCurveLinear);
}

void CurveTimeline_SetStepped(CurveTimeline* self, int32_t frameIndex) {
  if (FrameInRange(self->curvesCount, frameIndex)) self->curves[frameIndex * kCurveSize] = static_cast<float>(kCurveStepped);
}

// Samples the cubic Bézier from (0,0) through (cx1,cy1), (cx2,cy2) to (1,1) by forward
// differencing at t = 0.1, 0.2 and so on. The constants are 3 and 6 times powers of 0.1, the
// difference terms for that step.
void CurveTimeline_SetBezier(CurveTimeline* self, int32_t frameIndex, float cx1, float cy1, float cx2, float cy2) {
  if (!FrameInRange(self->curvesCount, frameIndex)) return;
  const float tmp1x = -cx1 * 2 + cx2, tmp1y = -cy1 * 2 + cy2;
  const float tmp2x = (cx1 - cx2) * 3 + 1, tmp2y = (cy1 - cy2) * 3 + 1;
  float dfx = cx1 * 0.3f + tmp1x * 0.03f + tmp2x * 0.001f;
  float dfy = cy1 * 0.3f + tmp1y * 0.03f + tmp2y * 0.001f;
  float ddfx = tmp1x * 0.06f + tmp2x * 0.006f, ddfy = tmp1y * 0.06f + tmp2y * 0.006f;
  const float dddfx = tmp2x * 0.006f, dddfy = tmp2y * 0.006f;
  float x = dfx, y = dfy;
  float* curve = self->curves + frameIndex * kCurveSize;
  curve[0] = static_cast<float>(kCurveBezier);
  // Each sample is stored as an x, y pair after the type float.
  for (int32_t i = 1; i < kCurveSize; i += 2) {
    curve[i] = x;
    curve[i + 1] = y;
    dfx += ddfx;
    dfy += ddfy;
    ddfx += dddfx;
    ddfy += dddfy;
    x += dfx;
    y += dfy;
  }
}

float CurveTimeline_EasedPercent(const CurveTimeline* self, int32_t frameIndex, float percent) {
  if (!FrameInRange(self->curvesCount, frameIndex)) return percent;
  const float* curve = self->curves + frameIndex * kCurveSize;
  // A stepped curve answers 0, so the value holds at the earlier key until the next key is
  // reached.
  if (curve[0] == static_cast<float>(kCurveLinear)) return percent;
  if (curve[0] == static_cast<float>(kCurveStepped)) return 0;
  float x = 0;
  int32_t i = 1;
  // Finds the first sample whose x reaches percent, then interpolates linearly from the sample
  // before it, or from the origin for the first sample.
  for (; i < kCurveSize; i += 2) {
    x = curve[i];
    if (x >= percent) {
      const float prevX = i == 1 ? 0 : curve[i - 2];
      const float prevY = i == 1 ? 0 : curve[i - 1];
      return prevY + (curve[i + 1] - prevY) * (percent - prevX) / (x - prevX);
    }
  }
  // Past the last sample, the curve is interpolated up to (1,1).
  const float y = curve[i - 1];
  return y + (1 - y) * (percent - x) / (1 - x);
}

RotateTimeline* RotateTimeline_Create(int32_t framesCount) {
  return NewCurveTimeline<RotateTimeline>(framesCount, 2, kTimelineRotate, &kRotateFunctions);
}
TranslateTimeline* TranslateTimeline_Create(int32_t framesCount) {
  return NewCurveTimeline<TranslateTimeline>(framesCount, 3, kTimelineTranslate, &kTranslateFunctions);
}
ScaleTimeline* ScaleTimeline_Create(int32_t framesCount) {
  return NewCurveTimeline<ScaleTimeline>(framesCount, 3, kTimelineScale, &kScaleFunctions);
}
ColorTimeline* ColorTimeline_Create(int32_t framesCount) {
  return NewCurveTimeline<ColorTimeline>(framesCount, 5, kTimelineColor, &kColorFunctions);
}
IkConstraintTimeline* IkConstraintTimeline_Create(int32_t framesCount) {
  return NewCurveTimeline<IkConstraintTimeline>(framesCount, 3, kTimelineIkConstraint, &kIkFunctions);
}
AttachmentTimeline* AttachmentTimeline_Create(int32_t framesCount) {
  return NewKeyTimeline(framesCount, kTimelineAttachment, &kAttachmentFunctions, &AttachmentTimeline::attachmentNames);
}
EventTimeline* EventTimeline_Create(int32_t framesCount) {
  return NewKeyTimeline(framesCount, kTimelineEvent, &kEventFunctions, &EventTimeline::events);
}
DrawOrderTimeline* DrawOrderTimeline_Create(int32_t framesCount, int32_t slotsCount) {
  DrawOrderTimeline* self =
      NewKeyTimeline(framesCount, kTimelineDrawOrder, &kDrawOrderFunctions, &DrawOrderTimeline::drawOrders);
  if (self != nullptr) self->slotsCount = slotsCount > 0 ? slotsCount : 0;
  return self;
}
FfdTimeline* FfdTimeline_Create(int32_t framesCount, int32_t frameVerticesCount) {
  if (framesCount < 0) framesCount = 0;
  FfdTimeline* self = NewKeyTimeline(framesCount, kTimelineFfd, &kFfdFunctions, &FfdTimeline::frameVertices);
  if (self == nullptr) return nullptr;
  self->frameVerticesCount = frameVerticesCount > 0 ? frameVerticesCount : 0;
  // The deform kind builds its key arrays first and then its curves, with one curve per gap as for
  // the float kinds.
  self->super.curvesCount = framesCount > 0 ? framesCount - 1 : 0;
  self->super.curves = Skel_New<float>(static_cast<size_t>(self->super.curvesCount) * kCurveSize, __FILE__, __LINE__);
  if (self->super.curves == nullptr && self->super.curvesCount != 0) {
    FfdDispose(&self->super.super);
    return nullptr;
  }
  return self;
}

void RotateTimeline_SetFrame(RotateTimeline* self, int32_t frameIndex, float time, float angle) {
  // frameIndex counts keys, not floats, so it is checked against framesCount / 2.
  if (!FrameInRange(self->framesCount / 2, frameIndex)) return;
  self->frames[frameIndex * 2] = time;
  self->frames[frameIndex * 2 + 1] = angle;
}

void TranslateTimeline_SetFrame(TranslateTimeline* self, int32_t frameIndex, float time, float x, float y) {
  if (!FrameInRange(self->framesCount / 3, frameIndex)) return;
  self->frames[frameIndex * 3] = time;
  self->frames[frameIndex * 3 + 1] = x;
  self->frames[frameIndex * 3 + 2] = y;
}

void ScaleTimeline_SetFrame(ScaleTimeline* self, int32_t frameIndex, float time, float x, float y) {
  // Scale keys share the translate layout (time, x, y).
  TranslateTimeline_SetFrame(self, frameIndex, time, x, y);
}

void ColorTimeline_SetFrame(ColorTimeline* self, int32_t frameIndex, float time, float r, float g, float b,
                            float a) {
  if (!FrameInRange(self->framesCount / 5, frameIndex)) return;
  float* frame = self->frames + frameIndex * 5;
  frame[0] = time;
  frame[1] = r;
  frame[2] = g;
  frame[3] = b;
  frame[4] = a;
}

void IkConstraintTimeline_SetFrame(IkConstraintTimeline* self, int32_t frameIndex, float time, float mix,
                                   int32_t bendDirection) {
  if (!FrameInRange(self->framesCount / 3, frameIndex)) return;
  self->frames[frameIndex * 3] = time;
  self->frames[frameIndex * 3 + 1] = mix;
  self->frames[frameIndex * 3 + 2] = static_cast<float>(bendDirection);
}

void AttachmentTimeline_SetFrame(AttachmentTimeline* self, int32_t frameIndex, float time, const char* name) {
  if (!FrameInRange(self->framesCount, frameIndex)) return;
  self->frames[frameIndex] = time;
  // The previous name is freed, and the timeline keeps its own copy.
  Skel_Free(self->attachmentNames[frameIndex]);
  self->attachmentNames[frameIndex] = Skel_CopyText(name, __FILE__, __LINE__);
}

void EventTimeline_SetFrame(EventTimeline* self, int32_t frameIndex, float time, Event* event) {
  // The timeline takes ownership of event either way: it is disposed when the index is out of
  // range, and it replaces and disposes any earlier event at that key.
  if (!FrameInRange(self->framesCount, frameIndex)) {
    Event_Dispose(event);
    return;
  }
  self->frames[frameIndex] = time;
  Event_Dispose(self->events[frameIndex]);
  self->events[frameIndex] = event;
}

void DrawOrderTimeline_SetFrame(DrawOrderTimeline* self, int32_t frameIndex, float time, const int32_t* drawOrder) {
  if (!FrameInRange(self->framesCount, frameIndex)) return;
  self->frames[frameIndex] = time;
  Skel_Free(self->drawOrders[frameIndex]);
  // Leaving the key's array null means setup order in DrawOrderApply.
  self->drawOrders[frameIndex] = nullptr;
  if (drawOrder == nullptr) return;
  // Copies slotsCount entries, so drawOrder must hold at least that many.
  int32_t* copy = Skel_New<int32_t>(static_cast<size_t>(self->slotsCount), __FILE__, __LINE__);
  if (copy != nullptr && self->slotsCount != 0) {
    std::memcpy(copy, drawOrder, sizeof(int32_t) * static_cast<size_t>(self->slotsCount));
  }
  self->drawOrders[frameIndex] = copy;
}

void FfdTimeline_SetFrame(FfdTimeline* self, int32_t frameIndex, float time, const float* vertices) {
  if (!FrameInRange(self->framesCount, frameIndex)) return;
  self->frames[frameIndex] = time;
  Skel_Free(self->frameVertices[frameIndex]);
  // Each key's vertex copy is frameVerticesCount floats, as fixed at creation.
  const size_t count = static_cast<size_t>(self->frameVerticesCount);
  float* copy = Skel_New<float>(count, __FILE__, __LINE__);
  if (copy != nullptr && vertices != nullptr && count != 0) std::memcpy(copy, vertices, sizeof(float) * count);
  self->frameVertices[frameIndex] = copy;
}
