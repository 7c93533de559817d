// The instance commands on a live room: events of destroy and change, copies, deactivation and
// activation through the activation-change queue, region tests, snapping and wrapping.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "room/Instance_Query.h"
#include "room/Room_Command.h"
#include "room/Room_State.h"
#include "room/WorldFixture.h"
#include "run/Run_Frame.h"
#include "testlib/SpriteFixtures.h"

namespace {

using testsupport::AddHandler;
using testsupport::AddObject;
using testsupport::AddTestSprite;
using testsupport::ErrorRecorder;
using testsupport::SolidMask;

// Each event handler appends "create N" or "destroy N" here, where N is the running instance's
// object index. The handlers are captureless lambdas, so they can only log through a global. SetUp
// clears it before each test.
std::vector<std::string> g_ran;

class InstanceCommandTest : public WorldTest {
 protected:
  // Builds a fresh room and two objects, each with logging create and destroy handlers. The
  // expected strings below assume that m_object gets index 0 and m_other gets index 1, because
  // they are added first and in that order.
  void SetUp() override {
    WorldTest::SetUp();
    g_ran.clear();
    Room();
    m_object = AddObject();
    m_other = AddObject();
    for (int32_t object : {m_object, m_other}) {
      AddHandler(object, EVENT_CREATE, 0, [](CInstance* self, CInstance*, ScriptValue*) {
        g_ran.push_back("create " + std::to_string(self->i_objindex));
      });
      AddHandler(object, EVENT_DESTROY, 0, [](CInstance* self, CInstance*, ScriptValue*) {
        g_ran.push_back("destroy " + std::to_string(self->i_objindex));
      });
    }
  }

  // An instance of `object` with a 16 x 16 sprite (origin 0, 0) at (x, y).
  CInstance* Boxed(int32_t object, float x, float y) {
    // The sprite is made once, on first use, and shared by every boxed instance. Its 16 x 16 solid
    // mask makes an instance at x cover x to x + 15.
    if (m_sprite < 0) m_sprite = AddTestSprite(16, 16, {SolidMask(16, 16)});
    CInstance* instance = g_room.run.current->AddInstance(x, y, object);
    instance->SetSpriteIndex(m_sprite);
    return instance;
  }

  // -1 means not created yet; m_sprite stays -1 until the first Boxed call.
  int32_t m_object = -1;
  int32_t m_other = -1;
  int32_t m_sprite = -1;
};

TEST_F(InstanceCommandTest, DestroyAndChangeRunTheirEventsOnce) {
  CInstance* a = g_room.run.current->AddInstance(0, 0, m_object);
  // The second destroy of the same instance must not run the destroy event again; the first
  // destroy leaves i_marked at 1.
  Command_DestroyInstance(a);
  Command_DestroyInstance(a);
  EXPECT_EQ(g_ran, std::vector<std::string>{"destroy 0"});
  EXPECT_EQ(a->i_marked, 1);

  // Into its own object: no events. With events after a destroy: only the create event.
  g_ran.clear();
  CInstance* b = g_room.run.current->AddInstance(0, 0, m_object);
  // Changing an instance into the object it already has runs no event, even with events requested.
  Command_ChangeInstance(b, m_object, true);
  EXPECT_TRUE(g_ran.empty());
  // a is already destroyed, so its change runs only the new object's create event ("create 1") and
  // no second destroy.
  Command_ChangeInstance(a, m_other, true);
  EXPECT_EQ(g_ran, std::vector<std::string>{"create 1"});
  g_ran.clear();
  // A live instance gets the old object's destroy event first, then the new one's create, yet
  // i_destroydone stays 0.
  Command_ChangeInstance(b, m_other, true);
  EXPECT_EQ(g_ran, (std::vector<std::string>{"destroy 0", "create 1"}));
  EXPECT_EQ(b->i_destroydone, 0);

  ErrorRecorder errors;
  // Neither an unknown object nor an unknown sprite aborts; each records one error with the flag
  // false, and b keeps its object index.
  Command_ChangeInstance(b, 77, true);
  Command_SetSprite(b, 5);
  EXPECT_EQ(errors.errors(),
            (std::vector<ErrorRecorder::Error>{{"Asking to change into non-existing object: 77", false},
                                               {"Setting instance to non-existing sprite: 5", false}}));
  EXPECT_EQ(b->i_objindex, m_other);
}

TEST_F(InstanceCommandTest, CopyTakesANewIdAndEverythingElse) {
  CInstance* a = g_room.run.current->AddInstance(5, 6, m_object);
  a->SetHSpeed(3);
  // The copy takes a new id that Instance_Find resolves, copies position and speed, and is queued
  // for a depth change. It runs its object's create event, here "create 0".
  CInstance* copy = Command_CopyInstance(a, true);
  ASSERT_NE(copy, nullptr);
  EXPECT_NE(copy->i_id, a->i_id);
  EXPECT_EQ(Instance_Find(copy->i_id), copy);
  EXPECT_EQ(copy->i_x, 5.0f);
  EXPECT_EQ(copy->i_hspeed, 3.0f);
  EXPECT_TRUE(g_room.instances.book.depthChange.Contains(copy));
  EXPECT_EQ(g_ran, std::vector<std::string>{"create 0"});
  // The copy reaches the active list only through the update, after a.
  UpdateActiveLists();
  EXPECT_EQ(Ids(g_room.run.current->m_Active), (std::vector<int32_t>{a->i_id, copy->i_id}));
}

TEST_F(InstanceCommandTest, DeactivationWaitsForTheActiveListsUpdate) {
  CInstance* a = g_room.run.current->AddInstance(0, 0, m_object);
  CInstance* b = g_room.run.current->AddInstance(0, 0, m_other);
  // The true argument keeps the calling instance a active while every other instance is flagged.
  Command_DeactivateAll(a, true);
  EXPECT_EQ(a->i_deactivated, 0);
  EXPECT_EQ(b->i_deactivated, 1);
  EXPECT_EQ(Command_InstanceNumber(kSelectAll), 1);  // the flag counts at once
  EXPECT_EQ(g_room.run.current->m_Active.count, 2);  // the lists change only after the update
  UpdateActiveLists();
  EXPECT_EQ(Ids(g_room.run.current->m_Active), std::vector<int32_t>{a->i_id});
  EXPECT_EQ(Ids(g_room.run.current->m_Deactivated), std::vector<int32_t>{b->i_id});

  // Activated this step: not yet back in its object's list, yet it exists.
  Command_ActivateObject(a, nullptr, m_other);
  EXPECT_TRUE(Command_InstanceExists(a, nullptr, m_other));
  EXPECT_EQ(Command_InstanceNumber(m_other), 0);
  UpdateActiveLists();
  EXPECT_EQ(Command_InstanceNumber(m_other), 1);

  // -1 and -2 with no such instance (other outside a collision) do nothing.
  Command_DeactivateObject(a, nullptr, -2);
  Command_DeactivateObject(nullptr, nullptr, -1);
  Command_ActivateObject(nullptr, nullptr, -2);
  EXPECT_EQ(g_room.instances.book.activationChange.Count(), 0);
  Command_DeactivateObject(a, nullptr, -1);
  EXPECT_EQ(a->i_deactivated, 1);

  // A destroyed instance is never moved to the deactivated list.
  Command_ActivateAll();
  // b is marked destroyed, so deactivating it by id or by object leaves its flag at 0.
  b->i_marked = 1;
  Command_DeactivateObject(nullptr, nullptr, b->i_id);
  Command_DeactivateObject(nullptr, nullptr, m_other);
  EXPECT_EQ(b->i_deactivated, 0);
}

TEST_F(InstanceCommandTest, DeactivationByObjectReachesDescendantsOnly) {
  // child has m_object as its parent. Deactivating the parent's object reaches both parent and kid
  // but not stranger. Activating child alone brings back only kid.
  const int32_t child = AddObject(m_object);
  CInstance* parent = g_room.run.current->AddInstance(0, 0, m_object);
  CInstance* kid = g_room.run.current->AddInstance(0, 0, child);
  CInstance* stranger = g_room.run.current->AddInstance(0, 0, m_other);
  Command_DeactivateObject(nullptr, nullptr, m_object);
  EXPECT_EQ(parent->i_deactivated + kid->i_deactivated, 2);
  EXPECT_EQ(stranger->i_deactivated, 0);
  Command_DeactivateObject(nullptr, nullptr, 99);  // no such object
  Command_ActivateObject(nullptr, nullptr, child);
  EXPECT_EQ(kid->i_deactivated, 0);
  EXPECT_EQ(parent->i_deactivated, 1);
}

TEST_F(InstanceCommandTest, RegionInsideCatchesTouchingBoxesAndOutsideTheRest) {
  CInstance* touching = Boxed(m_object, 110, 0);  // box 110..125: left edge on the region's right
  CInstance* apart = Boxed(m_object, 111, 0);
  CInstance* point = g_room.run.current->AddInstance(50, 50, m_other);  // no sprite: its position counts
  // The region starts at x 10 and is 100 wide, so its right edge is 110. A box starting at 110
  // touches it and counts; a box starting at 111 does not. The sixth argument selects inside, and
  // the seventh spares the caller.
  Command_DeactivateRegion(nullptr, 10, 0, 100, 100, true, false);
  EXPECT_EQ(touching->i_deactivated, 1);
  EXPECT_EQ(apart->i_deactivated, 0);
  EXPECT_EQ(point->i_deactivated, 1);

  Command_ActivateAll();
  // With inside false, touching and point are inside and stay active, while apart is outside but
  // is the caller, so it is spared.
  Command_DeactivateRegion(apart, 10, 0, 100, 100, false, true);  // outside; the caller stays
  EXPECT_EQ(touching->i_deactivated, 0);
  EXPECT_EQ(point->i_deactivated, 0);
  EXPECT_EQ(apart->i_deactivated, 0);
  Command_DeactivateRegion(nullptr, 10, 0, 100, 100, false, false);
  EXPECT_EQ(apart->i_deactivated, 1);
  // A 1 x 1 region at (111, 0) touches apart's box, so activation reaches it.
  Command_ActivateRegion(111, 0, 1, 1, true);
  EXPECT_EQ(apart->i_deactivated, 0);
}

TEST_F(InstanceCommandTest, SnapAndWrapMoveToTheirPlaces) {
  CInstance* a = g_room.run.current->AddInstance(0, 0, m_object);
  struct Case {
    float x, y, hsnap, vsnap, wantX, wantY;
  };
  // 47 / 32 = 1.47 goes to 32. Halves go to the even multiple: 16 / 32 = 0.5 gives 0, and 48 / 32
  // = 1.5 gives 64. A grid of 0 or -1 leaves the position unchanged.
  for (const Case& c : {Case{47, 16, 32, 32, 32, 0}, Case{48, 48, 32, 32, 64, 64}, Case{47, 16, 0, -1, 47, 16}}) {
    a->SetPosition(c.x, c.y);
    Command_MoveSnap(a, c.hsnap, c.vsnap);
    EXPECT_EQ(a->i_x, c.wantX) << c.x;
    EXPECT_EQ(a->i_y, c.wantY) << c.y;
  }
  // The room is 640 wide and the margin is 0. -1 becomes 639 and 641 becomes 1 (the width is added
  // or taken away), while 640, on the edge itself, stays.
  for (const auto& [x, want] : std::vector<std::pair<float, float>>{{-1, 639}, {641, 1}, {640, 640}}) {
    a->SetPosition(x, 0);
    Command_MoveWrapMargin(a, true, false, 0);
    EXPECT_EQ(a->i_x, want) << x;
  }
  // The action wrap looks at the motion and the sprite width.
  CInstance* b = Boxed(m_object, -2, 0);
  b->SetHSpeed(-1);
  // At x -2, moving left, b wraps to -2 + 640 + 16 = 654, counting the room width and the sprite
  // width. Moving right from 654, it wraps back by 656 to -2.
  Command_MoveWrap(b, true, false);
  EXPECT_EQ(b->i_x, 654.0f);
  Command_MoveWrap(b, true, false);  // moving left inside the room: stays
  EXPECT_EQ(b->i_x, 654.0f);
  b->SetHSpeed(1);
  Command_MoveWrap(b, true, false);
  EXPECT_EQ(b->i_x, -2.0f);
}

TEST_F(InstanceCommandTest, PositionCommandsActOnCoveringInstances) {
  CInstance* a = Boxed(m_object, 0, 0);
  CInstance* b = Boxed(m_object, 100, 0);
  // Only instances whose box covers (5, 5) change, so a (0..15) does and b (100..115) does not.
  // The false argument means no events run.
  Command_PositionChange(5, 5, m_other, false);
  EXPECT_EQ(a->i_objindex, m_other);
  EXPECT_EQ(b->i_objindex, m_object);
  Command_PositionDestroy(105, 5);
  // A second destroy at the same point finds b already marked, and the log shows a single destroy
  // event.
  Command_PositionDestroy(105, 5);
  EXPECT_EQ(b->i_marked, 1);
  EXPECT_EQ(a->i_marked, 0);
  EXPECT_EQ(g_ran, std::vector<std::string>{"destroy 0"});
}

TEST_F(InstanceCommandTest, NumberMessageWritesSignedDecimals) {
  // INT_MIN is written as -2147483647 - 1 because the literal 2147483648 does not fit in an int;
  // the full magnitude must still be printed.
  EXPECT_EQ(Command_NumberMessage("n: ", -2147483647 - 1), "n: -2147483648");
  EXPECT_EQ(Command_NumberMessage("Unexisting room number: ", 99), "Unexisting room number: 99");
}

}  // namespace
