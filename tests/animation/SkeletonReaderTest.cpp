// The skeleton JSON reader: keys, defaults and the order of reading, skins and the four
// attachment kinds, animations and their timelines, and every way a document is refused.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "SkeletonFixture.h"
#include "animation/Skeleton_Bounds.h"
#include "animation/Skeleton_Tracks.h"

namespace {

using skeleton_test::ReadSkeleton;

// Bones root and arm, slots a, b, c, d on root, an IK constraint "reach", event "step", and
// whatever `rest` adds (members after these, starting with a comma).
std::string Doc(const std::string& rest) {
  // Slots a, b, c and d get indices 0 to 3; `rest` is pasted just before the final brace, inside
  // the top-level object.
  return R"({"skeleton": {"hash": "h1", "spine": "2.1", "width": 10},
    "bones": [{"name": "root"}, {"name": "arm", "parent": "root", "x": 3, "SCALEX": 2, "length": 5}],
    "ik": [{"name": "reach", "bones": ["arm"], "target": "root", "bendPositive": false}],
    "slots": [{"name": "a", "bone": "root", "color": "ff000080"}, {"name": "b", "bone": "root", "color": "ffffff"},
              {"name": "c", "bone": "root", "attachment": "img"}, {"name": "d", "bone": "arm"}],
    "events": {"step": {"int": 3, "float": 1.5, "string": "s"}})" +
         rest + "}";
}

TEST(SkeletonReaderTest, ReadsSetupKeysDefaultsAndSkins) {
  ReadSkeleton s(Doc(R"(, "skins": {
      "DEFAULT": {"a": {"img": {}}},
      "default": {"c": {"img": {"x": 1}}, "nowhere": {"ghost": {}},
                  "d": {"box": {"type": "boundingbox", "vertices": [0, 0, 1, 0, 1, 1]},
                        "m": {"type": "mesh", "vertices": [0, 0, 10, 0, 0, 10], "uvs": [0, 0, 1, 0, 0, 1],
                              "triangles": [0, 1, 2], "hull": 3},
                        "sm": {"type": "skinnedmesh", "uvs": [0, 0, 1, 1],
                               "vertices": [1, 0, 2, 3, 1, 2, 0, 5, 6, 0.25, 1, 7, 8, 0.75],
                               "triangles": [0, 1, 0]},
                        "skipped": {"path": "skip"}}}})"));
  // The reader's error text is shown if reading failed.
  ASSERT_NE(s.data, nullptr) << s.error;
  EXPECT_STREQ(s.data->hash, "h1");
  EXPECT_STREQ(s.data->version, "2.1");
  EXPECT_EQ(s.data->width, 10.0f);
  const BoneData* arm = s.data->bones[1];
  EXPECT_EQ(arm->parent, s.data->bones[0]);
  EXPECT_EQ(arm->scaleX, 2.0f);  // keys ignore case
  EXPECT_EQ(arm->scaleY, 1.0f);
  EXPECT_EQ(arm->length, 5.0f);
  const IkConstraintData* ik = s.data->ikConstraints[0];
  // "bendPositive": false turns into bend direction -1; the mix was not given, so it is 1.
  EXPECT_EQ(ik->bendDirection, -1);
  EXPECT_EQ(ik->mix, 1.0f);
  EXPECT_EQ(ik->target, s.data->bones[0]);
  // Colours: 8 characters per channel / 255; another length gives -1 for every channel.
  EXPECT_FLOAT_EQ(s.data->slots[0]->a, 128.0f / 255.0f);
  // "ffffff" has only six characters, so every channel is -1.
  EXPECT_EQ(s.data->slots[1]->r, -1.0f);
  EXPECT_EQ(s.data->slots[1]->a, -1.0f);
  EXPECT_STREQ(s.data->slots[2]->attachmentName, "img");
  EXPECT_EQ(s.data->events[0]->intValue, 3);
  EXPECT_STREQ(s.data->events[0]->stringValue, "s");
  // Skins: only "default" exactly is the default skin; entries for no slot are kept at -1.
  ASSERT_EQ(s.data->skinsCount, 2);
  // "DEFAULT" is read first as skins[0] but is not the default; only the lower-case name is.
  EXPECT_EQ(s.data->defaultSkin, s.data->skins[1]);
  Skin* skin = s.data->defaultSkin;
  // The "nowhere" slot does not exist, yet its entry is kept under slot index -1.
  EXPECT_NE(Skin_GetAttachment(skin, -1, "ghost"), nullptr);
  auto* region = reinterpret_cast<RegionAttachment*>(Skin_GetAttachment(skin, 2, "img"));
  ASSERT_NE(region, nullptr);
  // No size was given in the document, so the region has width and height 32.
  EXPECT_EQ(region->width, 32.0f);
  EXPECT_EQ(region->height, 32.0f);
  EXPECT_EQ(region->x, 1.0f);
  // With no "path" the attachment name is used as the path.
  EXPECT_STREQ(region->path, "img");
  // Slot c names "img" as its setup attachment, so the posed skeleton shows the default skin's
  // entry.
  EXPECT_EQ(s.skeleton->slots[2]->attachment, &region->super);
  auto* box = reinterpret_cast<BoundingBoxAttachment*>(Skin_GetAttachment(skin, 3, "box"));
  ASSERT_NE(box, nullptr);
  // Six floats, three (x, y) points.
  EXPECT_EQ(box->verticesCount, 6);
  auto* mesh = reinterpret_cast<MeshAttachment*>(Skin_GetAttachment(skin, 3, "m"));
  ASSERT_NE(mesh, nullptr);
  EXPECT_EQ(mesh->verticesCount, 6);
  EXPECT_EQ(mesh->trianglesCount, 3);
  EXPECT_EQ(mesh->hullLength, 3);
  EXPECT_EQ(mesh->width, 32.0f);
  // The skinned mesh decodes into per-vertex bone counts and indices, and x, y, weight triples.
  auto* skinned = reinterpret_cast<SkinnedMeshAttachment*>(Skin_GetAttachment(skin, 3, "sm"));
  ASSERT_NE(skinned, nullptr);
  // Worked: [1, 0, 2, 3, 1] is one bone, index 0, at (2, 3) weight 1; [2, 0, 5, 6, 0.25, 1, 7, 8,
  // 0.75] is two bones; the counts and indices go to bones, the triples to weights.
  EXPECT_EQ(std::vector<int32_t>(skinned->bones, skinned->bones + skinned->bonesCount),
            (std::vector<int32_t>{1, 0, 2, 0, 1}));
  EXPECT_EQ(std::vector<float>(skinned->weights, skinned->weights + skinned->weightsCount),
            (std::vector<float>{2, 3, 1, 5, 6, 0.25f, 7, 8, 0.75f}));
  EXPECT_EQ(Skin_GetAttachment(skin, 3, "skipped"), nullptr);  // the loader skipped it
}

TEST(SkeletonReaderTest, ReadsTimelinesWithTheirDefaultsAndDrawOrder) {
  ReadSkeleton s(Doc(R"(, "animations": {"walk": {
      "bones": {"arm": {"scale": [{"time": 0, "y": 2}], "rotate": [{"time": 0.5, "angle": 9, "curve": "stepped"},
                                                                     {"time": 2, "angle": 1}]}},
      "ik": {"reach": [{"time": 1}]},
      "draworder": [{"time": 0.25, "offsets": [{"slot": "a", "offset": 2}]}, {"time": 0.5}],
      "events": [{"time": 0.1, "name": "step", "int": 7}]}})"));
  ASSERT_NE(s.data, nullptr) << s.error;
  ASSERT_EQ(s.data->animationsCount, 1);
  const Animation* walk = s.data->animations[0];
  // The duration is the latest key time in any timeline, here the rotate key at 2.
  EXPECT_EQ(walk->duration, 2.0f);
  // Expected in this order: scale and rotate for the arm, then IK, draw order and events.
  ASSERT_EQ(walk->timelinesCount, 5);
  auto* scale = reinterpret_cast<ScaleTimeline*>(walk->timelines[0]);
  EXPECT_EQ(scale->super.super.kind, kTimelineScale);
  // Frames are stored as time, x, y per key.
  EXPECT_EQ(scale->frames[1], 0.0f);  // a scale key without "x" has x 0
  EXPECT_EQ(scale->frames[2], 2.0f);
  auto* rotate = reinterpret_cast<RotateTimeline*>(walk->timelines[1]);
  // The first key's curve is marked stepped.
  EXPECT_EQ(rotate->super.curves[0], static_cast<float>(kCurveStepped));
  auto* ik = reinterpret_cast<IkConstraintTimeline*>(walk->timelines[2]);
  EXPECT_EQ(ik->frames[1], 0.0f);  // a key without "mix" has mix 0
  EXPECT_EQ(ik->frames[2], 1.0f);
  auto* order = reinterpret_cast<DrawOrderTimeline*>(walk->timelines[3]);
  // Slot a moved by 2 from index 0 to index 2, the others keep their relative order: b, c, a, d as
  // indices 1, 2, 0, 3.
  EXPECT_EQ(std::vector<int32_t>(order->drawOrders[0], order->drawOrders[0] + 4), (std::vector<int32_t>{1, 2, 0, 3}));
  // A key with no offsets stores no order, meaning the setup order.
  EXPECT_EQ(order->drawOrders[1], nullptr);
  auto* events = reinterpret_cast<EventTimeline*>(walk->timelines[4]);
  EXPECT_EQ(events->events[0]->intValue, 7);
  // Float and string come from the event's definition unless the key overrides them, as it does
  // the int.
  EXPECT_EQ(events->events[0]->floatValue, 1.5f);  // the event's own value by default
  EXPECT_STREQ(events->events[0]->stringValue, "s");
}

// A setup error gives no data; an animation's error drops that animation only.
struct Refusal {
  // The label shown in the trace for the case.
  const char* what;
  // The exact error text expected from the reader.
  const char* error;
  // Whether the data survives: false for errors in the setup part, true when only one animation
  // fails.
  bool dataKept;
};

TEST(SkeletonReaderTest, RefusesInconsistentDocumentsWithTheirReason) {
  // Opens the default skin at slot d; each case closes the rest of the braces itself.
  const std::string skin = R"(, "skins": {"default": {"d": )";
  // Adds a valid mesh "m" on slot d of three vertices for the ffd cases, then opens the failing
  // animation "bad".
  const std::string anim = R"(, "skins": {"default": {"d": {"m": {"type": "mesh", "vertices": [0, 0, 1, 0, 0, 1],
      "uvs": [0, 0, 1, 0, 0, 1], "triangles": [0, 1, 2]}}}}, "animations": {"bad": )";
  // Closes "bad" and adds a valid animation "good" after it, proving reading goes on past a failed
  // animation.
  const std::string later = R"(, "good": {}})";
  // Worked bounds: a triangle index 3 is past three vertices; a skinned bone index 2 is past root
  // and arm; an ffd offset 4 with 3 values ends at 7, past the mesh's 6 floats; slot c at index 2
  // moved by 2 lands at 4, outside four slots; a moved by 1 and b by 0 both land at index 1.
  const std::vector<std::pair<std::string, Refusal>> cases = {
      {R"({"bones": [{"name": "child", "parent": "late"}, {"name": "late"}]})",
       {"a parent after its child", "Parent bone not found: late", false}},
      {R"({"slots": []})", {"no bones", "Missing skeleton member: bones", false}},
      {R"({"bones": [{"name": "root"}], "ik": [{"name": "k", "target": "root"}]})",
       {"an IK constraint without bones", "Invalid IK constraint: k", false}},
      {R"({"bones": [{"name": "root"}], "ik": [{"name": "k", "bones": ["x"], "target": "root"}]})",
       {"an IK bone", "IK bone not found: x", false}},
      {R"({"bones": [{"name": "root"}], "ik": [{"name": "k", "bones": ["root"]}]})",
       {"an IK constraint without target", "Target bone not found: ", false}},
      {R"({"bones": [{"name": "root"}], "slots": [{"name": "s", "bone": "none"}]})",
       {"a slot's bone", "Slot bone not found: none", false}},
      {skin + R"({"x": {"type": "Region"}}}}})", {"a type in another case", "Unknown attachment type: Region", false}},
      {skin + R"({"x": {"path": "missing"}}}}})", {"the loader's error", "Region not found: missing", false}},
      {skin + R"({"b": {"type": "boundingbox"}}}}})", {"a box without vertices", "Invalid bounding box: b", false}},
      {skin + R"({"b": {"type": "boundingbox", "vertices": [1, 2, 3]}}}}})",
       {"a box with an odd count", "Invalid bounding box: b", false}},
      {skin + R"({"m": {"type": "mesh", "vertices": [0, 0, 1, 0, 0, 1], "triangles": [0, 1, 2]}}}}})",
       {"a mesh without uvs", "Invalid mesh: m", false}},
      {skin + R"({"m": {"type": "mesh", "vertices": [0, 0, 1, 0, 0, 1], "uvs": [0, 0, 1, 0],
          "triangles": [0, 1, 2]}}}}})", {"uvs shorter than vertices", "Invalid mesh: m", false}},
      {skin + R"({"m": {"type": "mesh", "vertices": [0, 0, 1, 0, 0, 1], "uvs": [0, 0, 1, 0, 0, 1],
          "triangles": [0, 1, 3]}}}}})", {"a triangle beyond the vertices", "Invalid mesh: m", false}},
      {skin + R"({"m": {"type": "skinnedmesh", "uvs": [0, 0], "vertices": [1, 2, 0, 0, 1],
          "triangles": []}}}}})", {"a bone index beyond the bones", "Invalid mesh: m", false}},
      {skin + R"({"m": {"type": "skinnedmesh", "uvs": [0, 0], "vertices": [2, 0, 0, 0, 1],
          "triangles": []}}}}})", {"a bone count past the list", "Invalid mesh: m", false}},
      {skin + R"({"m": {"type": "skinnedmesh", "uvs": [0, 0, 1, 1], "vertices": [1, 0, 0, 0, 1],
          "triangles": []}}}}})", {"uvs for more vertices than weighted", "Invalid mesh: m", false}},
      {anim + R"({"bones": {"ghost": {"rotate": []}}})" + later,
       {"a missing bone", "Bone not found: ghost", true}},
      {anim + R"({"bones": {"arm": {"ROTATE": []}}})" + later,
       {"a timeline kind in another case", "Invalid timeline type for a bone: ROTATE", true}},
      {anim + R"({"slots": {"a": {"tint": []}}})" + later,
       {"a slot timeline kind", "Invalid timeline type for a slot: tint", true}},
      {anim + R"({"slots": {"a": {"color": [{"time": 0}]}}})" + later,
       {"a colour key without colour", "Invalid color timeline: a", true}},
      {anim + R"({"slots": {"a": {"attachment": [{"time": 0}]}}})" + later,
       {"an attachment key without name", "Invalid attachment timeline: a", true}},
      {anim + R"({"ik": {"nothing": [{"time": 0}]}})" + later,
       {"an IK timeline naming no constraint", "IK constraint not found: nothing", true}},
      {anim + R"({"ffd": {"other": {}}})" + later, {"an ffd skin that is no skin", "Skin not found: other", true}},
      {anim + R"({"ffd": {"default": {"d": {"x": []}}}})" + later,
       {"an ffd attachment", "Attachment not found: x", true}},
      {anim + R"({"ffd": {"default": {"d": {"m": [{"offset": 4, "vertices": [1, 2, 3]}]}}}})" + later,
       {"ffd vertices past the count", "Invalid ffd vertices: m", true}},
      {anim + R"({"ffd": {"default": {"d": {"m": [{"offset": -1, "vertices": [1]}]}}}})" + later,
       {"a negative ffd offset", "Invalid ffd vertices: m", true}},
      {anim + R"({"draworder": [{"offsets": [{"slot": "c", "offset": 2}]}]})" + later,
       {"an offset outside the slots", "Invalid draw order: c", true}},
      {anim + R"({"draworder": [{"offsets": [{"slot": "a", "offset": 1}, {"slot": "b", "offset": 0}]}]})" + later,
       {"two slots in one place", "Invalid draw order: b", true}},
      {anim + R"({"draworder": [{"offsets": [{"slot": "c", "offset": 0}, {"slot": "a", "offset": 0}]}]})" + later,
       {"offsets out of slot order", "Invalid draw order: a", true}},
      {anim + R"({"draworder": [{"offsets": [{"slot": "z"}]}]})" + later,
       {"a draw order slot", "Slot not found: z", true}},
      {anim + R"({"events": [{"name": "boom"}]})" + later, {"an event", "Event not found: boom", true}},
  };
  for (const auto& [json, c] : cases) {
    SCOPED_TRACE(c.what);
    // Cases starting with a comma are pasted into the base document; the others are whole
    // documents.
    ReadSkeleton s(json[0] == ',' ? Doc(json) : json);
    EXPECT_EQ(s.error, c.error);
    EXPECT_EQ(s.data != nullptr, c.dataKept);
    if (s.data != nullptr) {  // the failed animation is left out, the later one read
      EXPECT_EQ(s.Find("bad"), nullptr);
      EXPECT_NE(s.Find("good"), nullptr);
    }
  }
}

TEST(SkeletonReaderTest, QuotesParseErrorsAndCutsLongErrors) {
  // The text ends without a terminator; the quote stops at its end.
  const std::string text = R"({"bones": [ x] trailing)";
  // Cuts off " trailing", nine characters, so the text ends right after "x]".
  ReadSkeleton broken(text.substr(0, text.size() - 9));
  EXPECT_EQ(broken.data, nullptr);
  // The quote runs from the first unreadable character to the end of the text.
  EXPECT_EQ(broken.error, "Invalid skeleton JSON: x]");
  const std::string longName(400, 'n');
  ReadSkeleton s(R"({"bones": [{"name": "a", "parent": ")" + longName + R"("}]})");
  // The whole message is cut to 255 characters, the prefix included.
  EXPECT_EQ(s.error, "Parent bone not found: " + longName.substr(0, 255 - std::strlen("Parent bone not found: ")));
  ReadSkeleton file("{}");
  // A file that cannot be read gives no data and leaves its name in the reader's error.
  EXPECT_EQ(ReadSkeletonFile(file.reader, "no/such.json"), nullptr);
  EXPECT_STREQ(file.reader->error, "Unable to read skeleton file: no/such.json");
}

}  // namespace

namespace {

// Counts allocations in one round; shared with the malloc hook, which cannot capture locals.
int g_allocations = 0;
// Number of the first allocation to fail; reset at the start of each round.
int g_failAt = -1;

// Reading, posing, playing and bounding with the allocation numbered failAt (and every one after
// it) failing, for every failAt until nothing fails: no crash, no leak (LeakSanitizer).
TEST(SkeletonReaderTest, AFailedAllocationAnywhereLeavesNothingBehind) {
  const std::string json = Doc(R"(, "skins": {"default": {
      "c": {"img": {"color": "ff00ff00"}},
      "d": {"m": {"type": "mesh", "vertices": [0, 0, 1, 0, 0, 1], "uvs": [0, 0, 1, 0, 0, 1], "triangles": [0, 1, 2],
                  "edges": [0, 1]},
            "sm": {"type": "skinnedmesh", "uvs": [0, 0], "vertices": [1, 0, 2, 3, 1], "triangles": [0, 0, 0]},
            "box": {"type": "boundingbox", "vertices": [0, 0, 1, 0, 1, 1]}}}},
    "animations": {"all": {
      "slots": {"a": {"color": [{"time": 0, "color": "00000000"}, {"time": 1, "color": "ffffffff"}],
                      "attachment": [{"time": 0.5, "name": "x"}]}},
      "bones": {"arm": {"rotate": [{"time": 0, "curve": [0.1, 0.2, 0.3, 0.4]}, {"time": 1, "angle": 3}],
                        "translate": [{"time": 0}], "scale": [{"time": 0}]}},
      "ik": {"reach": [{"time": 0}]},
      "ffd": {"default": {"d": {"m": [{"time": 0, "vertices": [1]}], "sm": [{"time": 0}]}}},
      "draworder": [{"time": 0, "offsets": [{"slot": "b", "offset": 1}]}],
      "events": [{"time": 0, "name": "step"}]}})");
  // Allocations are numbered from 0, and each one numbered failAt or later returns nullptr, so
  // failAt 0 fails them all.
  Skel_SetMalloc([](size_t size) -> void* { return g_allocations++ >= g_failAt ? nullptr : std::malloc(size); });
  for (int failAt = 0;; ++failAt) {
    g_allocations = 0;
    g_failAt = failAt;
    // Both error fields start as nullptr and are freed once the round is over.
    AttachmentLoader loader{nullptr, nullptr, &skeleton_test::kPlainLoader};
    SkeletonJson* reader = SkeletonJson_CreateWithLoader(&loader);
    // Each stage is skipped when the one before it failed.
    SkeletonData* data = reader != nullptr ? ReadSkeletonData(reader, json.data(), json.size()) : nullptr;
    Skeleton* skeleton = data != nullptr ? Skeleton_Create(data) : nullptr;
    AnimationStateData* mixes = AnimationStateData_Create(data);
    AnimationState* state = mixes != nullptr ? AnimationState_Create(mixes) : nullptr;
    SkeletonBounds* bounds = SkeletonBounds_Create();
    // True only when every object exists and the one animation was not dropped.
    const bool whole = skeleton != nullptr && state != nullptr && bounds != nullptr && data->animationsCount == 1;
    if (skeleton != nullptr && state != nullptr && bounds != nullptr) {
      // Exercises skins, mixes, two tracks, applying and bounds, each of which may allocate.
      Skeleton_SetAttachment(skeleton, "d", "m");
      AnimationStateData_SetMixByName(mixes, "all", "all", 0.5f);
      for (int32_t i = 0; i < data->animationsCount; ++i) {
        AnimationState_SetAnimation(state, 0, data->animations[i], 1);
        AnimationState_AddAnimation(state, 1, data->animations[i], 0, 0);
      }
      for (int step = 0; step < 3; ++step) {
        AnimationState_Update(state, 0.4f);
        AnimationState_Apply(state, skeleton);
        Skeleton_UpdateWorldTransform(skeleton);
        SkeletonBounds_Update(bounds, skeleton, 1);
      }
    }
    // Released in reverse order of creation; any of these may be nullptr when its creation failed
    // or was skipped.
    SkeletonBounds_Dispose(bounds);
    AnimationState_Dispose(state);
    AnimationStateData_Dispose(mixes);
    Skeleton_Dispose(skeleton);
    SkeletonData_Dispose(data);
    SkeletonJson_Dispose(reader);
    Skel_Free(loader.error1);
    Skel_Free(loader.error2);
    // Fewer allocations than failAt means the failing number was never reached, so nothing failed
    // and the search is over.
    if (whole && g_allocations < failAt) break;  // every allocation succeeded
    // Bounds the search so a round that keeps failing ends the test.
    ASSERT_LT(failAt, 2000);
  }
  // Goes back to the plain allocator for later tests.
  Skel_SetMalloc(nullptr);
}

}  // namespace
