// The skeleton built-ins through the registry: results with and without a skeleton, the
// argument checks and their messages, and drawing and listing by sprite.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "BuiltinTestUtil.h"
#include "animation/Animation_State.h"
#include "animation/Skeleton_Class.h"
#include "animation/Skeleton_Pose.h"
#include "function/Function_Graphics.h"
#include "graphics/Graphics_Batch.h"
#include "graphics/device/D3D_Fake.h"
#include "sprite/Sprite_Class.h"
#include "sprite/Sprite_Main.h"
#include "support/Support_Data_Structures.h"
#include "testlib/GraphicsFixtures.h"
#include "testlib/SkeletonFixtures.h"

namespace builtintest {
namespace {

using testsupport::OpenBatch;

// Two sprites: a one-frame bitmap sprite, and a skeleton sprite holding the sample skeleton that
// the instance and by-sprite built-ins act on.
class SkeletonBuiltinsTest : public BuiltinTest {
 protected:
  void SetUp() override {
    BuiltinTest::SetUp();
    RegisterGraphicsFunctions();
    ASSERT_TRUE(testsupport::InstallTestGraphics(FakeD3D_Backend(), 640, 480));
    // Flushes so the batch starts empty and `OpenBatch` shows only what the test drew.
    GraphicsFlush();
    m_bitmap = Sprite_AddEmpty();
    Sprite_Data(m_bitmap)->m_numb = 1;
    m_skeleton = Sprite_AddEmpty();
    CSprite* sprite = Sprite_Data(m_skeleton);
    sprite->m_kind = SPRITE_SKELETON;
    sprite->m_numb = INT32_MAX;
    sprite->m_skeleton = testsupport::LoadSampleSkeleton();
  }
  void TearDown() override {
    BuiltinTest::TearDown();
    // Puts the bone Y setting back to 0 so no test's setting carries over into the next.
    Bone_SetYDown(0);
    testsupport::RemoveTestGraphics();
  }
  // Instance built-ins act on the caller's sprite, so this gives `m_self` the skeleton.
  void GiveSkeleton() { m_self.SetSpriteIndex(m_skeleton); }

  int32_t m_bitmap = -1, m_skeleton = -1;
};

// Without a skeleton the setters and lookups answer -1, the getters give empty text or 0, and none
// of them raises an error.
TEST_F(SkeletonBuiltinsTest, WithoutASkeletonNothingChanges) {
  EXPECT_EQ(CallReal("skeleton_animation_set", {Str("walk")}), -1);
  EXPECT_EQ(CallReal("skeleton_skin_set", {Str("blue")}), -1);
  EXPECT_EQ(CallReal("skeleton_bone_state_get", {Str("arm"), Int32(0)}), -1);
  EXPECT_EQ(CallReal("skeleton_attachment_create",
                     {Str("a"), Int32(0), Int32(0), Int32(0), Int32(0), Int32(1), Int32(1), Int32(0)}),
            -1);
  EXPECT_EQ(Call("skeleton_animation_get", {}).text, "");
  EXPECT_EQ(CallReal("skeleton_animation_get_duration", {Str("walk")}), 0);
  EXPECT_EQ(TakeError(), "");
}

TEST_F(SkeletonBuiltinsTest, InstanceFunctionsActOnTheCallersSkeleton) {
  GiveSkeleton();
  m_self.i_imageindex = 7.5f;
  // Setting an animation resets the image index from 7.5 to 0.
  EXPECT_EQ(CallReal("skeleton_animation_set", {Str("wave")}), 1);
  EXPECT_EQ(m_self.i_imageindex, 0.0f);
  EXPECT_EQ(Call("skeleton_animation_get", {}).text, "wave");
  // Track 3 has no animation, so the call returns no text at all.
  EXPECT_TRUE(Call("skeleton_animation_get_ext", {Int32(3)}).noText);
  EXPECT_EQ(CallReal("skeleton_animation_get_duration", {Str("walk")}), 2);
  EXPECT_EQ(CallReal("skeleton_skin_set", {Str("blue")}), 1);
  // Both call forms of the functions registered with other counts than they use.
  EXPECT_EQ(Call("skeleton_skin_get", {}).text, "blue");
  EXPECT_EQ(Call("skeleton_skin_get", {Int32(0), Int32(0)}).text, "blue");
  EXPECT_EQ(CallReal("skeleton_attachment_set", {Str("hand"), Str("body2")}), 1);
  EXPECT_EQ(Call("skeleton_attachment_get", {Str("hand")}).text, "");  // body2 is for body only
  EXPECT_EQ(CallReal("skeleton_attachment_set", {Str("body"), Str("body2")}), 1);
  EXPECT_EQ(Call("skeleton_attachment_get", {Str("body"), Int32(0)}).text, "body2");
  EXPECT_EQ(CallReal("skeleton_collision_draw_set", {Int32(1)}), 1);
  EXPECT_TRUE(m_self.GetSkeleton()->m_drawCollision);
  const int32_t map = CreateDsMap({});
  // The call answers 1 for a bone the skeleton has and 0 for one it lacks.
  EXPECT_EQ(CallReal("skeleton_bone_data_get", {Str("arm"), Int32(map)}), 1);
  EXPECT_EQ(CallReal("skeleton_bone_data_get", {Str("tail"), Int32(map)}), 0);
  DsMap_Destroy(map);
  EXPECT_EQ(TakeError(), "");
}

// Each misuse returns -1 and reports its message on a line of its own.
TEST_F(SkeletonBuiltinsTest, MisuseIsReportedWithTheFunctionsOwnMessages) {
  GiveSkeleton();
  struct Case {
    const char* name;
    std::vector<ScriptValue> args;
    const char* message;
  };
  std::vector<Case> cases;
  cases.push_back({"skeleton_animation_set", {Int32(1)}, "skeleton_animation_set: Illegal argument type"});
  cases.push_back(
      {"skeleton_animation_set_ext", {Str("walk"), Str("1")}, "skeleton_animation_set_ext: Illegal argument type"});
  cases.push_back({"skeleton_animation_mix", {Str("walk")}, "skeleton_animation_mix: Illegal argument count"});
  cases.push_back({"skeleton_skin_set", {Int32(0)}, "skeleton_skin_set: Illegal argument type"});
  cases.push_back({"skeleton_attachment_set", {Int32(0), Str("a")}, "skeleton_attachment_set: Illegal argument type"});
  cases.push_back({"skeleton_attachment_create", {Str("a")}, "skeleton_attachment_create: Illegal argument count"});
  cases.push_back({"skeleton_collision_draw_set", {Str("1")}, "skeleton_collision_draw_set: Illegal argument type"});
  cases.push_back({"skeleton_bone_data_get", {Str("arm")}, "skeleton_bone_data_get: Illegal argument count"});
  cases.push_back({"draw_skeleton", {Int32(m_skeleton)}, "draw_skeleton: Illegal argument count"});
  cases.push_back({"draw_skeleton_collision", {Int32(m_skeleton)}, "draw_skeleton_collision: Illegal argument count"});
  // The error names `skeleton_slot_map`, not the function called.
  cases.push_back({"skeleton_slot_data", {Int32(m_bitmap), Int32(0)}, "skeleton_slot_map: Sprite is not a Skeleton"});
  cases.push_back(
      {"skeleton_skin_list", {Int32(m_skeleton), Int32(4321)}, "Data structure with index does not exist."});
  cases.push_back({"skeleton_animation_list", {Int32(m_skeleton)}, "skeleton_animation_list: Illegal argument count"});
  for (Case& c : cases) {
    const std::string name = c.name;
    EXPECT_EQ(CallReal(c.name, std::move(c.args)), -1) << name;
    // Surrounding newlines make sure the message stands as a whole line of the report.
    EXPECT_NE(TakeError().find(std::string("\n") + c.message + "\n"), std::string::npos) << name;
  }
}

// Drawing or listing by sprite returns -1 whether it worked or not. The batch and the list show
// the effect.
TEST_F(SkeletonBuiltinsTest, DrawingAndListingBySprite) {
  auto drawArgs = [](int32_t sprite) {
    return std::vector<ScriptValue>{Int32(sprite), Str("walk"), Str("default"), Int32(0),        Int32(100), Int32(100),
                                    Int32(1),      Int32(1),    Int32(0),       Int32(0xFFFFFF), Int32(1)};
  };
  // A bitmap sprite draws nothing.
  EXPECT_EQ(CallReal("draw_skeleton", drawArgs(m_bitmap)), -1);
  EXPECT_TRUE(OpenBatch().empty());
  EXPECT_EQ(CallReal("draw_skeleton", drawArgs(m_skeleton)), -1);
  // The sample skeleton puts six vertices in the open batch.
  EXPECT_EQ(OpenBatch().size(), 6u);
  auto* animations = new CDS_List();
  const int32_t index = DsList_Register(animations);
  // The animation names are appended to the registered list: two of them, with "wave" second.
  EXPECT_EQ(CallReal("skeleton_animation_list", {Int32(m_skeleton), Int32(index)}), -1);
  ASSERT_EQ(animations->Size(), 2);
  EXPECT_STREQ(animations->Slot(1).str, "wave");
  EXPECT_EQ(TakeError(), "");
}

}  // namespace
}  // namespace builtintest
