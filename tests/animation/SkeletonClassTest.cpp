// Skeleton sprites and instances: loading from the game data and from files, frame-driven
// posing, names, bone maps, copies, drawing through the vertex batch and collision.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "animation/Animation_State.h"
#include "animation/Skeleton_Atlas.h"
#include "animation/Skeleton_Attachment.h"
#include "animation/Skeleton_Bounds.h"
#include "animation/Skeleton_Class.h"
#include "animation/Skeleton_Data.h"
#include "animation/Skeleton_Pose.h"
#include "animation/Skeleton_Tracks.h"
#include "base/VCL.h"
#include "graphics/Graphics_Batch.h"
#include "graphics/Graphics_Texture.h"
#include "os/OS_Paths.h"
#include "support/Support_Data_Structures.h"
#include "testlib/GraphicsFixtures.h"
#include "testlib/ResourceFixtures.h"
#include "testlib/SkeletonFixtures.h"
#include "testlib/TestHelpers.h"
#include "variable/ScriptValue.h"

namespace {

using testsupport::LoadSampleSkeleton;
using testsupport::OpenBatch;

// Room speed reported by the host hook. The frame cases imply the frame count n is twice this
// value (120 at 60, 30 at 15), and a frame step becomes seconds by dividing by it.
int32_t g_speed = 60;
// Counts calls to the animationUpdate hook. The hooks are captureless lambdas, so whatever they
// report has to live in globals like this one.
int32_t g_events = 0;

// Fake graphics with a 640 × 480 display, host hooks reading the globals above, and the sample
// skeleton sprite loaded over a 4 × 4 all-white page.
class SkeletonClassTest : public testsupport::FakeGraphicsTest {
 protected:
  void SetUp() override {
    FakeGraphicsTest::SetUp();
    ASSERT_TRUE(testsupport::OpenTestDisplay(640, 480));
    // Empties whatever opening the display queued, so a test's first OpenBatch holds only that
    // test's vertices.
    GraphicsFlush();
    // The globals outlive each test, so they are reset here before the hooks that read them are
    // installed.
    g_speed = 60;
    g_events = 0;
    SkeletonHostHooks hooks;
    hooks.roomSpeed = [] { return g_speed; };
    hooks.animationUpdate = [](CInstance*) { ++g_events; };
    Skeleton_SetHostHooks(hooks);
    m_sprite = LoadSampleSkeleton(testsupport::PngOf(4, 4, std::vector<uint32_t>(16, 0xFFFFFFFFu)));
    ASSERT_TRUE(m_sprite->IsValid());
  }
  // The sprite goes first, while the hooks and the fake graphics it was loaded with still exist.
  void TearDown() override {
    delete m_sprite;
    Skeleton_SetHostHooks({});
    Bone_SetYDown(0);  // the flag is process-wide; other tests start without it
    FakeGraphicsTest::TearDown();
  }
  // Tests compare differences of this time rather than absolute values, because the first Update
  // already places the track at some time.
  float Track0Time(const CSkeletonInstance& s) const { return s.GetState()->tracks[0]->time; }

  CSkeletonSprite* m_sprite = nullptr;
};

TEST(SkeletonScrambleTest, EachByteLosesTheKeyAndTheKeyStepsAsKTimesKPlusOne) {
  const uint8_t in[3] = {73 + 'a', 26 + 'b', 0};  // 73 × 74 mod 256 = 26; then 26 × 27 mod 256 = 190
  uint8_t out[3];
  // Each output byte is the input byte minus a running key that starts at 73 and then becomes k ×
  // (k + 1) mod 256.
  UnscrambleBytes(in, out, 3);
  EXPECT_EQ(out[0], 'a');
  EXPECT_EQ(out[1], 'b');
  // The third input byte is 0 and the key has reached 190, so the result wraps to 0 − 190 mod 256,
  // which is 66.
  EXPECT_EQ(out[2], static_cast<uint8_t>(0 - 190));
}

TEST_F(SkeletonClassTest, AGameDataPayloadLoadsTwiceWithItsImageUntouchedAndThePayloadPageSize) {
  // An odd JSON length: the atlas's first byte still loses 73 (its key restarts).
  const std::string json =
      std::string(testsupport::kSampleSkeletonJson) + (sizeof testsupport::kSampleSkeletonJson % 2 == 1 ? " " : "");
  // With an even length the atlas would start on the same key parity anyway, so the restart of the
  // key would go untested.
  ASSERT_EQ(json.size() % 2, 1u);
  const std::string atlas = testsupport::kSampleAtlas;
  const std::vector<uint8_t> png = testsupport::PngOf(4, 4, std::vector<uint32_t>(16, 0xFF00FF00u));
  const std::vector<uint8_t> payload = testsupport::SkeletonPayload(json, atlas, png);
  // A copy taken before loading, so the check at the end shows that unscrambling writes elsewhere
  // and never into the caller's bytes.
  const std::vector<uint8_t> before = payload;
  // Cleared first, so the check after loading proves the load itself sets the flag.
  g_animationProcess.yDown = 0;
  for (int load = 0; load < 2; ++load) {  // a restart loads the same image again
    // The three lengths split the payload into JSON, atlas and PNG parts. The last two arguments
    // give the page size used for UVs.
    CSkeletonSprite* sprite =
        CSkeletonSprite::LoadFromChunk(payload.data(), static_cast<uint32_t>(json.size()),
                                       static_cast<uint32_t>(atlas.size()), static_cast<uint32_t>(png.size()), 64, 32);
    ASSERT_TRUE(sprite->IsValid()) << load;
    EXPECT_EQ(g_animationProcess.yDown, 1);  // set at load, before any draw
    const AtlasPage* page = sprite->m_atlas->pages;
    EXPECT_EQ(page->width, 64);  // the payload's size, not the 4 x 4 image's
    EXPECT_NE(page->textureId, 0);
    const AtlasRegion* region = sprite->m_atlas->regions;
    // UVs are computed against the 64 × 32 payload size: the body region sits at x 16, as the
    // file-load log shows, so u = 16 / 64 = 0.25.
    EXPECT_FLOAT_EQ(region->u, 0.25f);
    EXPECT_FLOAT_EQ(region->v2, 0.5f);
    delete sprite;
  }
  // Two loads from the same buffer left every byte as it was.
  EXPECT_EQ(payload, before);
}

TEST_F(SkeletonClassTest, ListsAnimationsSkinsAndSlotsWithNoneForAnEmptySlot) {
  CDS_List list;
  m_sprite->ListAnimations(&list);
  m_sprite->ListSkins(&list);
  m_sprite->ListSlots(&list);
  // Adds nothing. Seven entries means 2 animations, 2 skins and 3 slots, all from the first three
  // calls.
  m_sprite->ListSlots(nullptr);
  ASSERT_EQ(list.Size(), 7);
  const char* names[4] = {"walk", "wave", "default", "blue"};
  for (int32_t i = 0; i < 4; ++i) EXPECT_STREQ(list.Slot(i).str, names[i]) << i;
  // Slot entries are ds_map ids stored as reals. Entry 5 is the second slot's map, which has no
  // attachment.
  const int32_t hand = static_cast<int32_t>(list.Slot(5).real);
  const ScriptValue key = testsupport::Str("attachment");
  const DsMapEntry* entry = DsMap_Get(hand)->Find(&key);
  ASSERT_NE(entry, nullptr);
  EXPECT_STREQ(entry->value.str, "(none)");
  // The three slot maps belong to the caller and are destroyed here.
  for (int32_t i = 4; i < 7; ++i) DsMap_Destroy(static_cast<int32_t>(list.Slot(i).real));
}

TEST_F(SkeletonClassTest, FramesAdvanceForwardModuloTheFrameCount) {
  struct Case {
    int32_t speed, from, to;
    float seconds;
  } cases[] = {
      {60, 10, 13, 0.05f},             // n = 120
      {60, 118, 2, 4.0f / 120 * 2},    // wraps forward
      {60, 13, 10, 117.0f / 120 * 2},  // going back is going forward n - 3
      {15, 0, -1, 29.0f / 30 * 2},     // n = 30, remainders keep their sign
      {15, -29, 29, 28.0f / 30 * 2},   // frames of both signs: 28, not 58
      {60, 5, 125, 0.0f},              // a whole turn: re-posed with no time
  };
  // A fresh instance for each case, so each case's time difference starts from its own first
  // frame.
  for (const Case& c : cases) {
    g_speed = c.speed;
    CSkeletonInstance s(m_sprite);
    // A pose is frame, x, y, x scale, y scale and angle.
    s.Update({c.from, 0, 0, 1, 1, 0}, nullptr);
    const float t0 = Track0Time(s);
    s.Update({c.to, 0, 0, 1, 1, 0}, nullptr);
    // The advance is (to − from) mod n, made non-negative, divided by the room speed. For example,
    // −29 → 29 at speed 15 gives 58 mod 30 = 28, so 28 / 15 seconds. Likewise 0 → −1 gives −1 + 30
    // = 29, so 29 / 15.
    EXPECT_NEAR(Track0Time(s) - t0, c.seconds, 1e-5f) << c.from << " -> " << c.to;
    // The frame is stored as given, not reduced, so 125 and −1 stay as they are.
    EXPECT_EQ(s.m_lastFrame, c.to);
  }
}

TEST_F(SkeletonClassTest, PlacementFlipsAndTheAnimationUpdateEvent) {
  CSkeletonInstance s(m_sprite);
  auto* self = reinterpret_cast<CInstance*>(&s);  // only handed to the hook, never read
  // An x scale of −2 becomes flipX with a positive root scale of 2.
  s.Update({0, 5, 6, -2, 1, 30}, self);
  const Skeleton* sk = s.GetSkeleton();
  EXPECT_EQ(sk->flipX, 1);
  EXPECT_EQ(sk->flipY, 0);
  EXPECT_EQ(sk->root->scaleX, 2.0f);
  EXPECT_EQ(sk->root->rotation, 30.0f);
  EXPECT_EQ(sk->x, 5.0f);
  // The first Update with an instance fires the hook once.
  EXPECT_EQ(g_events, 1);
  s.Update({0, 5, 6, -2, 1, 30}, nullptr);  // unchanged, no instance: nothing
  s.Update({0, 5, 6, -2, 1, 30}, self);     // unchanged with an instance: the event again
  EXPECT_EQ(g_events, 2);
}

TEST_F(SkeletonClassTest, NamesSkinsAttachmentsAndDurations) {
  CSkeletonInstance s(m_sprite);
  EXPECT_STREQ(s.GetAnimationName(0), "walk");
  // An empty track names no animation and answers an empty string rather than null.
  EXPECT_STREQ(s.GetAnimationName(1), "");
  EXPECT_STREQ(s.GetSkinName(), "default");
  EXPECT_STREQ(s.GetAttachmentName("body"), "body");
  s.SetAttachment("body", "body2");  // only in skin blue
  EXPECT_STREQ(s.GetAttachmentName("body"), "body2");
  // An attachment name the slot cannot find leaves the current attachment in place.
  s.SetAttachment("body", "nothing");
  EXPECT_STREQ(s.GetAttachmentName("body"), "body2");
  // Null empties the slot, so its attachment name becomes "".
  s.SetAttachment("body", nullptr);
  EXPECT_STREQ(s.GetAttachmentName("body"), "");
  s.SetSkin("blue");
  EXPECT_STREQ(s.GetSkinName(), "blue");
  // An unknown skin name keeps the current skin.
  s.SetSkin("missing");
  EXPECT_STREQ(s.GetSkinName(), "blue");
  s.SetAnimationTrack("wave", 2);
  EXPECT_STREQ(s.GetAnimationName(2), "wave");
  EXPECT_STREQ(s.GetAnimationName(0), "walk");  // track 2 leaves the current animation
  s.ClearTrack(2);
  EXPECT_STREQ(s.GetAnimationName(2), "");
  EXPECT_EQ(s.GetAnimationDuration("wave"), 1.0f);
  // A missing animation answers 0, and the check below shows the warning is logged exactly once.
  EXPECT_EQ(s.GetAnimationDuration("run"), 0.0f);
  EXPECT_EQ(console.Count("WARNING: Could not find animation \"run\"\n"), 1) << console.Text();
}

TEST_F(SkeletonClassTest, BoneMapsKeepPresentKeysAndWriteTheBone) {
  CSkeletonInstance s(m_sprite);
  const int32_t map = CreateDsMap({{"x", 99.0, nullptr}});
  // Keys already in the map are left alone. Only absent keys are added, so x keeps 99 while y and
  // parent come from the arm.
  EXPECT_TRUE(s.GetBoneData("arm", map));
  // The root's parent "" is not written, because the arm's call already added the parent key.
  EXPECT_TRUE(s.GetBoneData("root", map));
  CDS_Map* m = DsMap_Get(map);
  const ScriptValue x = testsupport::Str("x"), y = testsupport::Str("y"), parent = testsupport::Str("parent");
  EXPECT_EQ(m->Find(&x)->value.real, 99.0);
  EXPECT_EQ(m->Find(&y)->value.real, 0.0);
  EXPECT_STREQ(m->Find(&parent)->value.str, "root");  // the arm's: the root's parent is ""
  const int32_t empty = CreateDsMap({});
  // Into an empty map every key is written, including the root's empty parent.
  EXPECT_TRUE(s.GetBoneState("root", empty));
  EXPECT_STREQ(DsMap_Get(empty)->Find(&parent)->value.str, "");
  // The map's x of 99 is written into the arm bone.
  EXPECT_TRUE(s.SetBoneState("arm", map));
  EXPECT_EQ(Skeleton_FindBone(s.GetSkeleton(), "arm")->x, 99.0f);
  // An unknown bone answers false. On the next line, an id with no map behind it also answers
  // false.
  EXPECT_FALSE(s.GetBoneData("tail", map));
  EXPECT_FALSE(s.GetBoneData("arm", 12345));
  DsMap_Destroy(map);
  DsMap_Destroy(empty);
}

TEST_F(SkeletonClassTest, ACopyCarriesTrackSkinAttachmentsAndMixes) {
  CSkeletonInstance s(m_sprite);
  s.SetAnimation("wave");
  s.SetSkin("blue");
  s.CreateAttachment("patch", "sheet", 0, 8, 8, 0, 0, 1, 1, 1, 2, 1, 1, 0);
  s.SetAttachment("hand", "patch");
  s.SetMix("walk", "wave", 0.25f);
  s.m_drawCollision = true;
  s.Update({7, 3, 4, 1, 1, 0}, nullptr);
  // Starts with no sprite, so everything checked below comes from CopyFrom.
  CSkeletonInstance copy(nullptr);
  copy.CopyFrom(s);
  EXPECT_STREQ(copy.GetAnimationName(0), "wave");
  EXPECT_STREQ(copy.GetSkinName(), "blue");
  EXPECT_STREQ(copy.GetAttachmentName("hand"), "patch");
  EXPECT_NE(Skeleton_FindSlot(copy.GetSkeleton(), "hand")->attachment,
            Skeleton_FindSlot(s.GetSkeleton(), "hand")->attachment);  // its own copy
  EXPECT_TRUE(copy.m_drawCollision);
  // The x of 3 comes from the pose passed to the last Update before copying.
  EXPECT_EQ(copy.GetSkeleton()->x, 3.0f);
  const AnimationStateData* mixes = copy.GetState()->data;
  EXPECT_EQ(AnimationStateData_GetMix(mixes, SkeletonData_FindAnimation(m_sprite->m_data, "walk"),
                                      SkeletonData_FindAnimation(m_sprite->m_data, "wave")),
            0.25f);
}

TEST_F(SkeletonClassTest, DrawingColoursCornersAndBounds) {
  CSkeletonInstance s(m_sprite);
  s.Update({0, 100, 100, 1, 1, 0}, nullptr);
  Slot* body = Skeleton_FindSlot(s.GetSkeleton(), "body");
  // Half alpha on the slot ends up as 0x7F in the vertex colour's top byte.
  body->a = 0.5f;
  // The colour is taken with red in the low byte. The vertex holds it with red in the third byte,
  // 0x7FFF0000.
  CSkeletonSprite::DrawSkeleton(s.GetSkeleton(), 0x0000FF, 1.0f);  // red
  const std::vector<TexturedVertex> v = OpenBatch();
  ASSERT_EQ(v.size(), 6u);  // the region only: the bounding box is not drawn
  EXPECT_EQ(v[0].colour, 0x7FFF0000u);
  float world[8];
  const auto* region = reinterpret_cast<const RegionAttachment*>(body->attachment);
  RegionAttachment_ComputeWorldVertices(region, body->bone, world);
  // Two triangles over the quad's corners (1-based): 2, 3, 4, then 4, 1, 2.
  const int corners[6] = {2, 3, 4, 4, 1, 2};
  for (int i = 0; i < 6; ++i) {
    // Corner c's coordinates are at 2 × (c − 1) and 2 × (c − 1) + 1 in the eight world floats.
    EXPECT_EQ(v[i].x, world[2 * (corners[i] - 1)]) << i;
    EXPECT_EQ(v[i].y, world[2 * (corners[i] - 1) + 1]) << i;
    EXPECT_EQ(v[i].u, region->uvs[2 * (corners[i] - 1)]) << i;
  }
  // Flushed between draws, so each OpenBatch holds the vertices of one draw only.
  GraphicsFlush();
  // An unknown skin draws the default skin.
  m_sprite->Draw(nullptr, "missing", 0, 100, 100, 1, 1, 0, 0xFFFFFF, 1);
  const std::vector<TexturedVertex> unknown = OpenBatch();
  GraphicsFlush();
  m_sprite->Draw(nullptr, nullptr, 0, 100, 100, 1, 1, 0, 0xFFFFFF, 1);
  const std::vector<TexturedVertex> plain = OpenBatch();
  ASSERT_EQ(unknown.size(), 6u);
  ASSERT_EQ(plain.size(), 6u);
  // The unknown skin drew the same positions as the default skin.
  for (int i = 0; i < 6; ++i) EXPECT_EQ(unknown[i].x, plain[i].x) << i;
}

TEST_F(SkeletonClassTest, CollisionNeedsAPoseAndSeesOnlyEdgesForShapes) {
  CSkeletonInstance s(m_sprite);
  BoundingBox box{};
  const SkeletonPose pose{0, 200, 200, 1, 1, 0};
  EXPECT_FALSE(s.GetBoundingBox(box, pose));  // never posed
  // A collision query poses the instance itself, which is why the bounding box can be read
  // afterwards.
  EXPECT_TRUE(s.CollidePoint(pose, 210, 190));
  ASSERT_TRUE(s.GetBoundingBox(box, pose));
  EXPECT_EQ(box.left, 150);
  EXPECT_EQ(box.bottom, 250);
  EXPECT_FALSE(s.CollidePoint(pose, 260, 200));
  EXPECT_FALSE(s.CollideRect(pose, 190, 190, 210, 210));  // wholly inside
  // The box spans x 150 to 250, so this rectangle crosses its right edge.
  EXPECT_TRUE(s.CollideRect(pose, 240, 190, 260, 210));
  EXPECT_TRUE(s.CollideLine(pose, 100, 200, 300, 200));
  EXPECT_TRUE(s.CollideEllipse(pose, 240, 190, 260, 210));
  EXPECT_FALSE(s.CollideEllipse(pose, 300, 300, 320, 320));
  CSkeletonInstance other(m_sprite);
  // The other skeleton is posed at x 260, so its box overlaps this one, which ends at 250. At x
  // 400 on the next check, the two no longer overlap.
  EXPECT_TRUE(s.CollideSkeleton(pose, other, {0, 260, 200, 1, 1, 0}));
  EXPECT_FALSE(s.CollideSkeleton(pose, other, {0, 400, 200, 1, 1, 0}));
}

// A game in a temporary folder with the sample skeleton's files under art/.
class SkeletonFileLoadTest : public SkeletonClassTest {
 protected:
  void SetUp() override {
    SkeletonClassTest::SetUp();
    // The sample files are written under game/art, beside the game's data file set below.
    std::filesystem::create_directories(m_dir.path() / "game" / "art");
    // HOME and XDG_DATA_HOME point into the temporary folder, so the save area lands there too.
    m_home.emplace("HOME", m_dir.path().c_str());
    m_data.emplace("XDG_DATA_HOME", (m_dir.path() / "data").c_str());
    SetGameFilePath((m_dir.path() / "game" / "data.win").c_str());
    SetSaveAreaGameInfo("save", 0);
  }
  void TearDown() override {
    // The base teardown runs while the environment overrides are still in place, and they are
    // undone after it.
    SkeletonClassTest::TearDown();
    m_data.reset();
    m_home.reset();
  }
  void Put(const std::string& name, const std::string& bytes) {
    std::ofstream out(m_dir.path() / "game" / "art" / name, std::ios::binary);
    out << bytes;
  }
  // The console's lines without the save area's one-time notice.
  std::vector<std::string> Lines() const {
    std::vector<std::string> lines;
    for (const std::string& line : console.Lines()) {
      // rfind with position 0 can only match at the start, so this drops just the lines that begin
      // with SavePrePend.
      if (line.rfind("SavePrePend", 0) != 0) lines.push_back(line);
    }
    return lines;
  }
  testsupport::TempDir m_dir;
  std::optional<testsupport::EnvOverride> m_home, m_data;
};

TEST_F(SkeletonFileLoadTest, LoadsBesideTheJsonFileAndLogsWhatItRead) {
  Put("hero.dark.json", testsupport::kSampleSkeletonJson);
  Put("hero.dark.atlas", testsupport::kSampleAtlas);
  const std::vector<uint8_t> png = testsupport::PngOf(8, 4, std::vector<uint32_t>(32, 0xFFFFFFFFu));
  Put("page.png", std::string(png.begin(), png.end()));
  console.Clear();
  // A backslash in the name still finds the file under art.
  CSkeletonSprite* sprite = CSkeletonSprite::LoadFromFile("art\\hero.dark.json");
  ASSERT_TRUE(sprite->IsValid());
  EXPECT_EQ(sprite->m_atlas->pages->width, 8);  // a page file gives its own size
  delete sprite;
  EXPECT_EQ(Lines(),
            (std::vector<std::string>{"First region name: body, x: 16, y: 8\n",
                                      "First page name: page.png, size: 8, 4\n", "Default skin name: default\n"}));

  console.Clear();
  Put("plain.atlas", "page.png\nsize: 64, 32\nformat: RGBA8888\nfilter: Linear, Linear\nrepeat: none\n");
  Put("plain.json", R"({"bones": [{"name": "root"}]})");
  sprite = CSkeletonSprite::LoadFromFile("art/plain.json");
  // The atlas has a page but no regions, and the console shows no lines were logged.
  EXPECT_TRUE(sprite->IsValid());  // no regions: no first-region lines
  delete sprite;
  EXPECT_EQ(Lines(), std::vector<std::string>{});

  Put("broken.atlas", testsupport::kSampleAtlas);
  Put("broken.json", "{");
  sprite = CSkeletonSprite::LoadFromFile("art/broken.json");
  EXPECT_FALSE(sprite->IsValid());
  delete sprite;
  ASSERT_FALSE(Lines().empty());
  // The failed JSON leaves its report as the last console line, starting with "Error: ".
  EXPECT_EQ(Lines().back().rfind("Error: ", 0), 0u) << console.Text();
}

}  // namespace
