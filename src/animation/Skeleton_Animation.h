// Animations of a skeleton: a named list of timelines with a duration, owned by its
// SkeletonData. Each timeline keys one property of one target and, applied for a time, writes
// the interpolated value into a Skeleton (Skeleton_Pose.h) blended by a weight alpha; a
// timeline is a head (its kind and a function table) that each kind's record starts with.
//
// Frames are flat float arrays, times ascending. Curve timelines keep, per interval between two
// frames, 19 floats: the interval's curve kind (0 linear, 1 stepped, 2 Bézier) and 9 sampled
// (x, y) points of the Bézier curve. Applying checks every index it takes from a timeline
// against the skeleton, so a timeline never writes outside it. Runtime records
// (Skeleton_Memory.h). Main thread only.
#pragma once

#include <cstdint>

struct Attachment;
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

enum CurveKind : int32_t { kCurveLinear = 0, kCurveStepped = 1, kCurveBezier = 2 };

// Floats per interval of a curve timeline.
constexpr int32_t kCurveSize = 19;

// Events collected while timelines are applied: a growable array of borrowed events (the event
// timelines own them). Appending grows the array (Skel_Malloc) when it is full; an event is
// dropped only when that allocation fails.
struct FiredEvents {
  Event** events;
  int32_t count;
  int32_t capacity;
};

// Appends `event`; 0 when the array could not grow.
int32_t FiredEvents_Add(FiredEvents* self, Event* event);
// Frees the array (not the events) and zeroes the record.
void FiredEvents_Free(FiredEvents* self);

struct TimelineFunctions {
  // Applies the timeline between `lastTime` and `time` with weight `alpha`; events keyed in that
  // span are appended to `events` when it is not null.
  void (*apply)(const Timeline* timeline, Skeleton* skeleton, float lastTime, float time, FiredEvents* events,
                float alpha);
  // Releases the whole record with what it owns.
  void (*dispose)(Timeline* timeline);
};

struct Timeline {
  int32_t kind;  // TimelineKind
  const TimelineFunctions* functions;
};

struct CurveTimeline {
  Timeline super;
  int32_t curvesCount;  // intervals: frame count - 1 (0 without frames)
  float* curves;        // kCurveSize floats per interval, zeroed (linear) when created
};

// Kinds 0 (scale), 1 (rotate), 2 (translate), 3 (colour) and 8 (IK): frames of frame size floats
// each, the time first. Frame sizes: rotate 2 (time, angle), translate and scale 3 (time, x, y),
// colour 5 (time, r, g, b, a), IK 3 (time, mix, bend direction).
struct RotateTimeline {
  CurveTimeline super;
  int32_t framesCount;  // floats: frame count × frame size
  float* frames;
  int32_t boneIndex;
};

struct TranslateTimeline {
  CurveTimeline super;
  int32_t framesCount;
  float* frames;
  int32_t boneIndex;
};
using ScaleTimeline = TranslateTimeline;

struct ColorTimeline {
  CurveTimeline super;
  int32_t framesCount;
  float* frames;
  int32_t slotIndex;
};

struct IkConstraintTimeline {
  CurveTimeline super;
  int32_t framesCount;
  float* frames;
  int32_t ikConstraintIndex;
};

struct AttachmentTimeline {
  Timeline super;
  int32_t framesCount;
  float* frames;  // times
  int32_t slotIndex;
  char** attachmentNames;  // owned texts, or null for no attachment
};

struct EventTimeline {
  Timeline super;
  int32_t framesCount;
  float* frames;    // times
  Event** events;   // owned
};

struct DrawOrderTimeline {
  Timeline super;
  int32_t framesCount;
  float* frames;         // times
  int32_t** drawOrders;  // owned arrays of slotsCount slot indices, or null for setup order
  int32_t slotsCount;
};

struct FfdTimeline {
  CurveTimeline super;
  int32_t framesCount;
  float* frames;  // times
  int32_t frameVerticesCount;
  float** frameVertices;  // owned arrays of frameVerticesCount floats
  int32_t slotIndex;
  Attachment* attachment;  // borrowed from a skin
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
// Animation_Mix with alpha 1.
void Animation_Apply(const Animation* self, Skeleton* skeleton, float lastTime, float time, int32_t loop,
                     FiredEvents* events);
// With `loop` set and a duration other than 0, both times are taken modulo the duration (fmod in
// double, stored as float); then every timeline is applied in order with alpha.
void Animation_Mix(const Animation* self, Skeleton* skeleton, float lastTime, float time, int32_t loop,
                   FiredEvents* events, float alpha);

// Through the timeline's function table; a null timeline does nothing.
void Timeline_Apply(const Timeline* timeline, Skeleton* skeleton, float lastTime, float time, FiredEvents* events,
                    float alpha);
void Timeline_Dispose(Timeline* timeline);

// For frames[0] <= time < the last frame's time (n = valuesCount / step frames, n >= 2): the
// index (a multiple of `step`) of the first frame whose time exceeds `time`, by binary search.
int32_t Timeline_FindFrame(const float* values, int32_t valuesCount, float time, int32_t step);
int32_t Timeline_FindFrame1(const float* values, int32_t valuesCount, float time);

// Interval `frameIndex` (0-based, between frames frameIndex and frameIndex + 1) becomes linear,
// stepped, or the Bézier curve from (0, 0) to (1, 1) with control points (cx1, cy1), (cx2, cy2),
// sampled at 0.1 ... 0.9 by forward differences in single precision. An interval outside the
// timeline does nothing.
void CurveTimeline_SetLinear(CurveTimeline* self, int32_t frameIndex);
void CurveTimeline_SetStepped(CurveTimeline* self, int32_t frameIndex);
void CurveTimeline_SetBezier(CurveTimeline* self, int32_t frameIndex, float cx1, float cy1, float cx2, float cy2);
// The percent of the way between the interval's two frames, eased by its curve: linear gives
// `percent`, stepped 0, Bézier the sampled curve read between its points. An interval outside
// the timeline is linear.
float CurveTimeline_EasedPercent(const CurveTimeline* self, int32_t frameIndex, float percent);

// Timelines of `framesCount` frames (negative counts as 0), zeroed; null when an allocation
// fails. The index fields are set by the caller.
RotateTimeline* RotateTimeline_Create(int32_t framesCount);
TranslateTimeline* TranslateTimeline_Create(int32_t framesCount);
ScaleTimeline* ScaleTimeline_Create(int32_t framesCount);
ColorTimeline* ColorTimeline_Create(int32_t framesCount);
IkConstraintTimeline* IkConstraintTimeline_Create(int32_t framesCount);
AttachmentTimeline* AttachmentTimeline_Create(int32_t framesCount);
EventTimeline* EventTimeline_Create(int32_t framesCount);
DrawOrderTimeline* DrawOrderTimeline_Create(int32_t framesCount, int32_t slotsCount);
FfdTimeline* FfdTimeline_Create(int32_t framesCount, int32_t frameVerticesCount);

// Store frame `frameIndex`; an index outside the timeline does nothing (an event given to
// EventTimeline_SetFrame is then disposed). The texts, orders and vertices are copied (a failed
// copy stores null); the event is taken over.
void RotateTimeline_SetFrame(RotateTimeline* self, int32_t frameIndex, float time, float angle);
void TranslateTimeline_SetFrame(TranslateTimeline* self, int32_t frameIndex, float time, float x, float y);
void ScaleTimeline_SetFrame(ScaleTimeline* self, int32_t frameIndex, float time, float x, float y);
void ColorTimeline_SetFrame(ColorTimeline* self, int32_t frameIndex, float time, float r, float g, float b,
                            float a);
void IkConstraintTimeline_SetFrame(IkConstraintTimeline* self, int32_t frameIndex, float time, float mix,
                                   int32_t bendDirection);
void AttachmentTimeline_SetFrame(AttachmentTimeline* self, int32_t frameIndex, float time, const char* name);
void EventTimeline_SetFrame(EventTimeline* self, int32_t frameIndex, float time, Event* event);
// `drawOrder`: slotsCount slot indices, or null for the setup order.
void DrawOrderTimeline_SetFrame(DrawOrderTimeline* self, int32_t frameIndex, float time, const int32_t* drawOrder);
// `vertices`: frameVerticesCount floats, or null (the frame then holds zeros).
void FfdTimeline_SetFrame(FfdTimeline* self, int32_t frameIndex, float time, const float* vertices);
