// Timelines and curves applied to a skeleton, and the animation state: tracks, queues, mixing
// and notifications. Skeletons and animations are read from JSON texts.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "SkeletonFixture.h"
#include "animation/Skeleton_Tracks.h"

namespace {

using skeleton_test::ReadSkeleton;

// Bone arm (setup x 3, scale 2, 1); slots a (white), c (showing "img"), d (showing nothing, with
// mesh "m" in its skin); event "step"; and the animations in `animations`.
std::string Doc(const std::string& animations) {
  // The animations text is spliced inside the "animations" object, so callers pass its members
  // without outer braces. Slot indices 0, 1 and 2 are a, c and d, and bone index 1 is arm, as the
  // tests below index them.
  return R"({"bones": [{"name": "root"}, {"name": "arm", "parent": "root", "x": 3, "scaleX": 2}],
    "slots": [{"name": "a", "bone": "root"}, {"name": "c", "bone": "root", "attachment": "img"},
              {"name": "d", "bone": "arm"}],
    "skins": {"default": {"c": {"img": {}}, "d": {"m": {"type": "mesh", "vertices": [0, 0, 10, 0, 0, 10],
              "uvs": [0, 0, 1, 0, 0, 1], "triangles": [0, 1, 2]}}}},
    "events": {"step": {}},
    "animations": {)" + animations + "}}";
}

TEST(SkeletonCurveTest, SteppedHoldsBezierOfTheDiagonalIsLinearAndEndsAreExact) {
  // Four frames give three intervals, indices 0 to 2, so index 3 is past the last interval.
  RotateTimeline* t = RotateTimeline_Create(4);
  CurveTimeline* curve = &t->super;
  CurveTimeline_SetStepped(curve, 0);
  // Control points (0, 0) and (1, 1) lie on the diagonal, so the eased percent equals the input,
  // which the loop below checks.
  CurveTimeline_SetBezier(curve, 1, 0, 0, 1, 1);
  // Both control points sit at x 0.25, the second at full height, so the curve rises early; the
  // test checks this at 0.5.
  CurveTimeline_SetBezier(curve, 2, 0.25f, 0.1f, 0.25f, 1);
  CurveTimeline_SetStepped(curve, 3);  // beyond the intervals: nothing
  // A stepped interval answers 0 for any percent, so the value holds at the interval's first key.
  EXPECT_EQ(CurveTimeline_EasedPercent(curve, 0, 0.7f), 0.0f);
  // The float step accumulates rounding, so the loop may or may not reach exactly 1; the 1e-5
  // tolerance absorbs the drift.
  for (float p = 0; p <= 1.0f; p += 0.05f) EXPECT_NEAR(CurveTimeline_EasedPercent(curve, 1, p), p, 1e-5f) << p;
  EXPECT_EQ(CurveTimeline_EasedPercent(curve, 2, 0), 0.0f);
  EXPECT_FLOAT_EQ(CurveTimeline_EasedPercent(curve, 2, 1), 1.0f);
  EXPECT_GT(CurveTimeline_EasedPercent(curve, 2, 0.5f), 0.5f);  // ease-out
  EXPECT_EQ(CurveTimeline_EasedPercent(curve, 9, 0.3f), 0.3f);  // outside: linear
  // The frame search answers the first frame after the time.
  const float times[] = {0, 1, 2, 3};
  // A time equal to a key goes to the next index: 0 gives 1 and 1 gives 2, and 2.5 falls before 3,
  // giving index 3.
  EXPECT_EQ(Timeline_FindFrame1(times, 4, 0), 1);
  EXPECT_EQ(Timeline_FindFrame1(times, 4, 1), 2);
  EXPECT_EQ(Timeline_FindFrame1(times, 4, 2.5f), 3);
  // With 2 as the last argument, the answer 2 is the index of the entry holding time 2, the first
  // one after 0.5.
  EXPECT_EQ(Timeline_FindFrame(times, 4, 0.5f, 2), 2);
  // The curve timeline is disposed through its base Timeline.
  Timeline_Dispose(&curve->super);
}

TEST(SkeletonTimelineTest, BoneTimelinesWrapRotationHoldStepsAndScaleTheSetup) {
  ReadSkeleton s(Doc(R"("turn": {"bones": {"arm": {
      "rotate": [{"time": 0, "angle": 350}, {"time": 1, "angle": 10}],
      "translate": [{"time": 0, "x": 1, "curve": "stepped"}, {"time": 1, "x": 5}],
      "scale": [{"time": 0, "x": 3, "y": 0.5}]}}})"));
  ASSERT_NE(s.data, nullptr) << s.error;
  Bone* arm = s.skeleton->bones[1];
  const Animation* turn = s.Find("turn");
  // Last time -1, time 0.25, no loop, no event list. Rotation goes from 350 to 10 the short way,
  // +20 in all: 350 + 0.25 × 20 = 355.
  Animation_Apply(turn, s.skeleton, -1, 0.25f, 0, nullptr);
  EXPECT_NEAR(arm->rotation, -5.0f, 1e-4f);  // 355 is -5 from the setup 0, not +355
  // Resetting puts every bone back to its setup values, so the next check starts from the setup
  // pose.
  Skeleton_SetToSetupPose(s.skeleton);
  // Half way gives 350 + 10 = 360, which wraps to 0.
  Animation_Apply(turn, s.skeleton, -1, 0.5f, 0, nullptr);
  EXPECT_NEAR(arm->rotation, 0.0f, 1e-4f);  // through 0, not back through 180
  // Applying without a reset still gives the values checked below, because the values are set
  // rather than added.
  Animation_Apply(turn, s.skeleton, -1, 0.99f, 0, nullptr);
  // setup 2 × key 3.
  EXPECT_EQ(arm->x, 4.0f);  // stepped: the first key's 1 over the setup 3 until the next key
  EXPECT_EQ(arm->scaleX, 6.0f);  // a scale key multiplies the setup scale
  // setup 1 × key 0.5.
  EXPECT_EQ(arm->scaleY, 0.5f);
  Skeleton_SetToSetupPose(s.skeleton);
  Animation_Mix(turn, s.skeleton, -1, 2, 0, nullptr, 0.5f);  // past the end: the last keys, half way
  // The last translate key 5 over the setup 3 gives 8; at alpha 0.5 the bone moves half way from
  // 3.
  EXPECT_EQ(arm->x, 3 + (8 - 3) * 0.5f);
  // The last rotate key 10 at half weight from the setup 0.
  EXPECT_NEAR(arm->rotation, 5.0f, 1e-4f);
}

TEST(SkeletonTimelineTest, ColourIsSetAtFullWeightAndBlendedBelow) {
  // A single key at time 0 whose values, as the checks show, are red 1, green 0 and alpha 0.
  ReadSkeleton s(Doc(R"("tint": {"slots": {"a": {"color": [{"time": 0, "color": "ff000000"}]}}})"));
  ASSERT_NE(s.data, nullptr) << s.error;
  Slot* a = s.skeleton->slots[0];
  // Mixing at 0.5 from the white setup: green 1 + (0 − 1) × 0.5 = 0.5, and alpha goes the same
  // way. Red stays 1.
  Animation_Mix(s.Find("tint"), s.skeleton, -1, 0, 0, nullptr, 0.5f);
  EXPECT_EQ(a->r, 1.0f);
  EXPECT_EQ(a->g, 0.5f);
  EXPECT_EQ(a->a, 0.5f);
  // At full weight the key's values replace the half-blended ones outright.
  Animation_Apply(s.Find("tint"), s.skeleton, -1, 0, 0, nullptr);
  EXPECT_EQ(a->g, 0.0f);
  EXPECT_EQ(a->a, 0.0f);
}

TEST(SkeletonTimelineTest, AttachmentKeysActOnlyWhenCrossedAndEventsFireOncePerSpan) {
  // The root rotate key at time 1 makes the animation last 1 s, which is where the looping call
  // below wraps.
  ReadSkeleton s(Doc(R"("blink": {"slots": {"c": {"attachment": [{"time": 0.5, "name": null}]}},
      "bones": {"root": {"rotate": [{"time": 1}]}},
      "events": [{"time": 0.05, "name": "step"}, {"time": 0.95, "name": "step", "int": 2}]})"));
  ASSERT_NE(s.data, nullptr) << s.error;
  const Animation* blink = s.Find("blink");
  Slot* c = s.skeleton->slots[1];
  Attachment* img = c->attachment;
  ASSERT_NE(img, nullptr);
  // The span is (0.6, 0.8]. The key at 0.5 lies outside it, so the slot keeps img.
  Animation_Apply(blink, s.skeleton, 0.6f, 0.8f, 0, nullptr);  // after the key, not across it
  EXPECT_EQ(c->attachment, img);
  // The span (0.4, 0.6] contains the key, and a null name hides the attachment.
  Animation_Apply(blink, s.skeleton, 0.4f, 0.6f, 0, nullptr);
  EXPECT_EQ(c->attachment, nullptr);

  // The zero-initialised list collects pointers to the fired events and counts them.
  FiredEvents events{};
  Animation_Apply(blink, s.skeleton, 0.9f, 1.1f, 1, &events);  // wraps: (0.9, 1] then [0, 0.1]
  ASSERT_EQ(events.count, 2);
  // The key at 0.95 comes first, in time order; the key at 0.05 carries no int value and reads 0.
  EXPECT_EQ(events.events[0]->intValue, 2);
  EXPECT_EQ(events.events[1]->intValue, 0);
  // Resetting the count reuses the same storage; FiredEvents_Free releases it at the end.
  events.count = 0;
  // The span excludes its start, so the key at 0.05 is not fired a second time.
  Animation_Apply(blink, s.skeleton, 0.05f, 0.5f, 0, &events);  // a key at exactly last time
  EXPECT_EQ(events.count, 0);
  // Starting from -1 includes the key at 0.05, which equals the span's end.
  Animation_Apply(blink, s.skeleton, -1, 0.05f, 0, &events);  // from the start
  EXPECT_EQ(events.count, 1);
  Animation_Apply(blink, s.skeleton, 0.5f, std::nanf(""), 0, &events);  // a NaN time keys nothing
  EXPECT_EQ(events.count, 1);
  FiredEvents_Free(&events);
}

TEST(SkeletonTimelineTest, ADeformActsOnlyWhileItsAttachmentShows) {
  // Offset 2 puts the two values on the x and y of vertex 1, giving (11, 1). The second key has no
  // vertices, so it is the mesh itself, (10, 0).
  ReadSkeleton s(Doc(R"("bend": {"ffd": {"default": {"d": {"m": [
      {"time": 0, "offset": 2, "vertices": [1, 1]}, {"time": 1}]}}}})"));
  ASSERT_NE(s.data, nullptr) << s.error;
  Slot* d = s.skeleton->slots[2];
  const Animation* bend = s.Find("bend");
  // The timeline's attachment is not showing, so no vertices are written.
  Animation_Apply(bend, s.skeleton, -1, 0, 0, nullptr);
  EXPECT_EQ(d->attachmentVerticesCount, 0);  // d shows nothing
  // A return of 1 means the slot now shows m.
  ASSERT_EQ(Skeleton_SetAttachment(s.skeleton, "d", "m"), 1);
  Animation_Apply(bend, s.skeleton, -1, 0.5f, 0, nullptr);
  // Three vertices of two floats each.
  ASSERT_EQ(d->attachmentVerticesCount, 6);
  // Mesh keys hold absolute positions: the mesh's own plus the offsets, half way back to it.
  EXPECT_EQ(std::vector<float>(d->attachmentVertices, d->attachmentVertices + 6),
            (std::vector<float>{0, 0, 10.5f, 0.5f, 0, 10}));
  // Before the first key the deform is cleared again.
  Animation_Apply(bend, s.skeleton, -1, -0.5f, 0, nullptr);  // before the first key
  EXPECT_EQ(d->attachmentVerticesCount, 0);
}

// ---- The animation state ----

struct Notice {
  // One notification as the state listener reports it. The defaulted == lets whole vectors of
  // notices be compared in one check.
  int32_t track, kind, loopCount;
  bool operator==(const Notice&) const = default;
};
// The callbacks are captureless lambdas and cannot reach the fixture, so they go through these
// pointers. The constructor sets them and the destructor clears them.
std::vector<Notice>* g_notices = nullptr;
std::vector<TrackEntry*>* g_disposed = nullptr;

class SkeletonStateTest : public ::testing::Test {
 protected:
  // Animations "a" (rotate 90, 1 s), "b" (rotate 0, 2 s), "c" (rotate 30, 1 s) and "many" with
  // 100 event keys in its first second.
  SkeletonStateTest()
      : m_skeleton(Doc(R"("a": {"bones": {"arm": {"rotate": [{"time": 0, "angle": 90}, {"time": 1, "angle": 90}]}}},
          "b": {"bones": {"arm": {"rotate": [{"time": 0}, {"time": 2}]}}},
          "c": {"bones": {"arm": {"rotate": [{"time": 0, "angle": 30}, {"time": 1, "angle": 30}]}}},
          "many": {"events": [)" + ManyEvents() + "]}")) {
    // The pointers must be in place before the state exists, since any later call may notify.
    g_notices = &m_notices;
    g_disposed = &m_disposed;
    m_mixes = AnimationStateData_Create(m_skeleton.data);
    m_state = AnimationState_Create(m_mixes);
    // Every state-level notification is recorded in order; the event pointer is ignored.
    m_state->listener = [](AnimationState*, int32_t track, int32_t kind, Event*, int32_t loopCount) {
      g_notices->push_back({track, kind, loopCount});
    };
    // Only the pointer is kept, and the entry is freed right after. Disposed() compares addresses
    // and never reads the entry.
    m_state->disposeTrackEntry = [](TrackEntry* entry) {
      g_disposed->push_back(entry);
      TrackEntry_Dispose(entry);
    };
  }
  ~SkeletonStateTest() override {
    // The state is disposed before the mix data it was created from.
    AnimationState_Dispose(m_state);
    AnimationStateData_Dispose(m_mixes);
    g_notices = nullptr;
    g_disposed = nullptr;
  }
  static std::string ManyEvents() {
    std::string keys;
    // Keys at i / 100 seconds, from 0 to 0.99, each printed with six decimals. Every key after the
    // first gets a leading comma.
    for (int i = 0; i < 100; ++i) keys += (i ? "," : "") + std::string(R"({"name": "step", "time": )") + std::to_string(i / 100.0) + "}";
    return keys;
  }
  Animation* Find(const char* name) { return m_skeleton.Find(name); }
  // Bone index 1 is arm, the only bone the animations key.
  float Rotation() { return m_skeleton.skeleton->bones[1]->rotation; }
  bool Disposed(TrackEntry* e) { return std::find(m_disposed.begin(), m_disposed.end(), e) != m_disposed.end(); }
  std::vector<int32_t> Kinds() {
    std::vector<int32_t> kinds;
    for (const Notice& n : m_notices) kinds.push_back(n.kind);
    return kinds;
  }

  ReadSkeleton m_skeleton;
  AnimationStateData* m_mixes = nullptr;
  AnimationState* m_state = nullptr;
  std::vector<Notice> m_notices;
  std::vector<TrackEntry*> m_disposed;
};

TEST_F(SkeletonStateTest, AMixFadesInOverTheOldAnimationAndDisposesItWhenDone) {
  ASSERT_NE(m_skeleton.data, nullptr) << m_skeleton.error;
  // Mixes are directional: only a to b gets 0.2 s, and b to a stays at 0, as the next two checks
  // show.
  AnimationStateData_SetMixByName(m_mixes, "a", "b", 0.2f);
  EXPECT_EQ(AnimationStateData_GetMix(m_mixes, Find("a"), Find("b")), 0.2f);
  EXPECT_EQ(AnimationStateData_GetMix(m_mixes, Find("b"), Find("a")), 0.0f);
  TrackEntry* a = AnimationState_SetAnimation(m_state, 0, Find("a"), 1);
  // Replacing a on the same track makes a the source of b's mix.
  TrackEntry* b = AnimationState_SetAnimation(m_state, 0, Find("b"), 1);
  EXPECT_EQ(b->previous, a);
  AnimationState_Update(m_state, 0.1f);
  AnimationState_Apply(m_state, m_skeleton.skeleton);
  // After 0.1 s of a 0.2 s mix, alpha is 0.5: 90 + (0 − 90) × 0.5 = 45.
  EXPECT_FLOAT_EQ(Rotation(), 45.0f);  // a's 90 underneath, b's 0 at alpha 0.5
  EXPECT_FALSE(Disposed(a));
  AnimationState_Update(m_state, 0.1f);
  AnimationState_Apply(m_state, m_skeleton.skeleton);
  // Once the full 0.2 s has passed, the mix is over and a is disposed within this update and
  // apply.
  EXPECT_TRUE(Disposed(a));
  EXPECT_EQ(b->previous, nullptr);
  EXPECT_EQ(Rotation(), 0.0f);
}

TEST_F(SkeletonStateTest, ANewMixDuringTheFirstHalfKeepsTheOlderSourceAndDropsTheMiddle) {
  AnimationStateData_SetMixByName(m_mixes, "a", "b", 0.2f);
  AnimationStateData_SetMixByName(m_mixes, "b", "c", 0.2f);
  TrackEntry* a = AnimationState_SetAnimation(m_state, 0, Find("a"), 1);
  TrackEntry* b = AnimationState_SetAnimation(m_state, 0, Find("b"), 1);
  // 0.05 s is a quarter of b's 0.2 s mix, inside its first half.
  AnimationState_Update(m_state, 0.05f);
  TrackEntry* c = AnimationState_SetAnimation(m_state, 0, Find("c"), 1);
  EXPECT_EQ(c->previous, a);
  EXPECT_TRUE(Disposed(b));
  EXPECT_FALSE(Disposed(a));
  // In order: a starts, a ends when b replaces it, b starts, b ends when c replaces it, c starts.
  EXPECT_EQ(Kinds(), (std::vector<int32_t>{kTrackStart, kTrackEnd, kTrackStart, kTrackEnd, kTrackStart}));
}

TEST_F(SkeletonStateTest, ANonLoopingEntryEndsAndALoopingOneCountsItsLoops) {
  AnimationState_SetAnimation(m_state, 0, Find("a"), 0);
  // One second reaches a's end exactly.
  AnimationState_Update(m_state, 1);
  AnimationState_Apply(m_state, m_skeleton.skeleton);
  // The complete notice came in the apply; this further update removes the finished entry and
  // reports its end.
  AnimationState_Update(m_state, 0);
  EXPECT_EQ(AnimationState_GetCurrent(m_state, 0), nullptr);
  // The complete notice carries loop count 1; the start and end notices carry 0.
  EXPECT_EQ(m_notices, (std::vector<Notice>{{0, kTrackStart, 0}, {0, kTrackComplete, 1}, {0, kTrackEnd, 0}}));

  m_notices.clear();
  // Setting an entry on track 2 grows the track array to three entries and leaves track 1 empty.
  AnimationState_SetAnimation(m_state, 2, Find("a"), 1);
  AnimationState_Update(m_state, 0.9f);
  AnimationState_Apply(m_state, m_skeleton.skeleton);  // from -1 to 0.9: no loop yet
  AnimationState_Update(m_state, 1.2f);
  AnimationState_Apply(m_state, m_skeleton.skeleton);  // 0.9 to 2.1
  // The span from 0.9 to 2.1 crosses both 1 and 2, yet only one complete notice comes, carrying
  // loop count 2.
  EXPECT_EQ(m_notices, (std::vector<Notice>{{2, kTrackStart, 0}, {2, kTrackComplete, 2}}));
  EXPECT_EQ(m_state->tracksCount, 3);
  EXPECT_EQ(AnimationState_GetCurrent(m_state, 1), nullptr);
}

TEST_F(SkeletonStateTest, AQueuedEntryStartsItsMixBeforeThePreviousEnds) {
  AnimationStateData_SetMixByName(m_mixes, "b", "a", 0.5f);
  TrackEntry* b = AnimationState_SetAnimation(m_state, 0, Find("b"), 0);
  // Queued behind b with delay 0, the delay is worked out from b's length and the b-to-a mix.
  TrackEntry* a = AnimationState_AddAnimation(m_state, 0, Find("a"), 0, 0);
  EXPECT_EQ(a->delay, 1.5f);  // b's 2 s minus the 0.5 s mix
  AnimationState_Update(m_state, 1.25f);
  AnimationState_Apply(m_state, m_skeleton.skeleton);
  AnimationState_Update(m_state, 0.25f);
  // Time 1.5 has been reached, but the switch waits for the apply that moves b's last time
  // forward.
  EXPECT_EQ(AnimationState_GetCurrent(m_state, 0), b);  // b's last time is still 1.25
  AnimationState_Apply(m_state, m_skeleton.skeleton);
  AnimationState_Update(m_state, 0);
  EXPECT_EQ(AnimationState_GetCurrent(m_state, 0), a);
  // a mixes in over b, the entry it replaced.
  EXPECT_EQ(a->previous, b);
  // Added to an empty track it is current at once, without notifications.
  m_notices.clear();
  // On an empty track the given delay 3 stays as it is.
  EXPECT_EQ(AnimationState_AddAnimationByName(m_state, 4, "c", 0, 3)->delay, 3.0f);
  EXPECT_NE(AnimationState_GetCurrent(m_state, 4), nullptr);
  EXPECT_TRUE(m_notices.empty());
}

TEST_F(SkeletonStateTest, ClearingKeepsTheTrackArrayAndManyEventsAllArrive) {
  AnimationState_SetAnimation(m_state, 3, Find("a"), 1);
  // Kept so the check after the next set can show the array is reused.
  TrackEntry** tracks = m_state->tracks;
  AnimationState_ClearTracks(m_state);
  EXPECT_EQ(m_state->tracksCount, 0);
  // Track 3's entry starts, then ends when the tracks are cleared.
  EXPECT_EQ(Kinds(), (std::vector<int32_t>{kTrackStart, kTrackEnd}));
  AnimationState_SetAnimationByName(m_state, 0, "many", 0);
  EXPECT_EQ(m_state->tracks, tracks);
  m_notices.clear();
  // 0.995 s from the start covers every key, from 0 to 0.99.
  AnimationState_Update(m_state, 0.995f);
  AnimationState_Apply(m_state, m_skeleton.skeleton);  // 100 events in one application
  const std::vector<int32_t> kinds = Kinds();
  EXPECT_EQ(std::count(kinds.begin(), kinds.end(), kTrackEvent), 100);
  // The state's event buffer has grown to hold all 100 at once.
  EXPECT_GE(m_state->events.capacity, 100);
}

// A listener that sets another animation on its own track stops that track's work.
TEST_F(SkeletonStateTest, AListenerThatReplacesTheEntryStopsItsTrack) {
  // Static, so the captureless entry listener can reach the state and the next animation.
  static AnimationState* s_state;
  static Animation* s_next;
  s_state = m_state;
  s_next = Find("c");
  TrackEntry* entry = AnimationState_SetAnimation(m_state, 0, Find("many"), 0);
  entry->listener = [](AnimationState*, int32_t track, int32_t kind, Event*, int32_t) {
    // The first event, at time 0, replaces the entry on its own track.
    if (kind == kTrackEvent) AnimationState_SetAnimation(s_state, track, s_next, 0);
  };
  m_notices.clear();
  AnimationState_Update(m_state, 0.5f);
  AnimationState_Apply(m_state, m_skeleton.skeleton);
  // The first event replaced the entry: the state's listener saw only the end and c's start.
  EXPECT_EQ(Kinds(), (std::vector<int32_t>{kTrackEnd, kTrackStart}));
  // The replacement is current on track 0 after the apply.
  EXPECT_EQ(AnimationState_GetCurrent(m_state, 0)->animation, s_next);
}

}  // namespace
