// Linear and potential-field steps and the two path builders in a live room of 16 x 16 movers
// and solid walls.
#include <gtest/gtest.h>

#include <cmath>
#include <utility>
#include <vector>

#include "motion/Motion_State.h"
#include "motion/Motion_Step.h"
#include "path/Path_Class.h"
#include "room/WorldFixture.h"
#include "testlib/SpriteFixtures.h"

namespace {

using testsupport::AddObject;
using testsupport::AddTestSprite;
using testsupport::SolidMask;
using Points = std::vector<std::pair<float, float>>;

class StepTest : public WorldTest {
 protected:
  void SetUp() override {
    WorldTest::SetUp();
    Room();
    m_mover = AddObject();
    m_wall = AddObject();
    m_ghost = AddObject();
    Object_Find(m_wall)->m_Flags |= kObjectSolid;
    Object_Find(m_mover)->m_SpriteIndex = AddTestSprite(16, 16, {SolidMask(16, 16)});
    Object_Find(m_ghost)->m_SpriteIndex = Object_Find(m_mover)->m_SpriteIndex;
  }
  void TearDown() override {
    delete m_pathRecord;
    WorldTest::TearDown();
  }
  CInstance* Add(int32_t object, float x, float y) { return g_room.run.current->AddInstance(x, y, object); }
  // A solid wall of w x h at (x, y).
  CInstance* Wall(float x, float y, int32_t w, int32_t h) {
    CInstance* wall = Add(m_wall, x, y);
    wall->SetSpriteIndex(AddTestSprite(w, h, {SolidMask(w, h)}));
    return wall;
  }
  Points PointsOfPath() const {
    Points points;
    for (int32_t k = 0; k < m_path.GetCount(); ++k) points.emplace_back(m_path.GetPoint(k).x, m_path.GetPoint(k).y);
    return points;
  }

  int32_t m_mover = -1, m_wall = -1, m_ghost = -1;
  CPath* m_pathRecord = new CPath();  // deleted before the fixture counts blocks
  CPath& m_path = *m_pathRecord;
};

TEST(MotionDirectionTest, DirectionsAndDifferences) {
  const double directions[][5] = {{0, 0, 10, 0, 0},  {0, 0, 0, 10, 270},   {0, 0, 0, -10, 90},
                                  {0, 0, 0, 0, 0},   {0, 0, -10, 0, 180}, {0, 0, 10, -10, 45},
                                  {0, 0, 10, 10, 315}};
  for (const auto& d : directions) EXPECT_DOUBLE_EQ(Motion_PointDirection(d[0], d[1], d[2], d[3]), d[4]) << d[2] << d[3];
  const double differences[][3] = {{350, 10, 20}, {0, 360, 0}, {-30, 30, 60}, {725, 0, 5}, {180, 0, 180}, {90, -90, 180}};
  for (const auto& d : differences) EXPECT_DOUBLE_EQ(Motion_AngleDifference(d[0], d[1]), d[2]) << d[0] << " " << d[1];
  // Huge values reduce at once; NaN answers NaN.
  const double huge = Motion_AngleDifference(1e30, 0);
  EXPECT_TRUE(huge >= 0 && huge <= 180);
  EXPECT_TRUE(std::isnan(Motion_AngleDifference(NAN, 0)));
}

TEST_F(StepTest, FreeTestsFollowTheObjectAndCheckAll) {
  CInstance* mover = Add(m_mover, 0, 0);
  Add(m_ghost, 40, 0);  // not solid
  Wall(0, 40, 16, 16);
  const struct {
    float x, y;
    int32_t object;
    bool checkAll, free;
    const char* why;
  } cases[] = {
      {40, 0, kMotionAnyObject, false, true, "a non-solid instance leaves the place free"},
      {40, 0, kMotionAnyObject, true, false, "check all counts every instance"},
      {40, 0, 2, true, false, "the object named"},
      {0, 40, 2, true, true, "another object than the one named"},
      {0, 40, kMotionAnyObject, false, false, "a solid instance"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(Motion_IsFree(mover, c.x, c.y, c.object == 2 ? m_ghost : c.object, c.checkAll), c.free) << c.why;
  }
  EXPECT_EQ(mover->i_x, 0.0f);  // the tests put it back
}

TEST_F(StepTest, LinearStepMovesOneStepOrAnswersReachedWithinOne) {
  CInstance* mover = Add(m_mover, 0, 0);
  EXPECT_FALSE(LinearStep(mover, 100, 0, 10, kMotionAnyObject, false));
  EXPECT_EQ(mover->i_x, 10.0f);
  EXPECT_EQ(mover->i_direction, 0.0f);
  Wall(40, 0, 16, 16);
  EXPECT_TRUE(LinearStep(mover, 20, 0, 10, kMotionAnyObject, false));  // free: moves onto it
  EXPECT_EQ(mover->i_x, 20.0f);
  // The goal 5 away and blocked (25..40 meets the wall): reached, yet nothing moves.
  mover->SetDirection(90);
  EXPECT_TRUE(LinearStep(mover, 25, 0, 10, kMotionAnyObject, false));
  EXPECT_EQ(mover->i_x, 20.0f);
  EXPECT_EQ(mover->i_direction, 90.0f);
  // Far and blocked: nothing moves and the goal is not reached.
  EXPECT_FALSE(LinearStep(mover, 200, 0, 20, kMotionAnyObject, false));
  EXPECT_EQ(mover->i_x, 20.0f);
  EXPECT_TRUE(LinearStep(mover, 20, 0, 1, kMotionAnyObject, false));  // standing on it
}

TEST_F(StepTest, PotentialStepTriesDirectionsWithinTheMaximumRotationThenTurns) {
  CInstance* mover = Add(m_mover, 0, 0);
  Wall(40, -100, 16, 300);
  // Facing the wall: every direction within 30 degrees of 0 has its look-ahead point in it.
  EXPECT_FALSE(PotentialStep(mover, 200, 0, 10, kMotionAnyObject, false));
  EXPECT_EQ(mover->i_x, 0.0f);
  EXPECT_EQ(mover->i_direction, 30.0f);
  // Now at 30: 0..30 fail, -10 and below are too far from 30, and 40 (g + 40) is the first free.
  EXPECT_FALSE(PotentialStep(mover, 200, 0, 10, kMotionAnyObject, false));
  EXPECT_EQ(mover->i_direction, 40.0f);
  EXPECT_FLOAT_EQ(mover->i_x, 7.660444f);
  EXPECT_FLOAT_EQ(mover->i_y, -6.427876f);
  // Without turning on the spot a stuck step leaves the direction.
  PotentialSettings(0.5, 0, 0, false);
  EXPECT_EQ(g_motion.potential.maxRotation, 1.0f);
  EXPECT_EQ(g_motion.potential.rotationStep, 1.0f);
  EXPECT_EQ(g_motion.potential.lookAhead, 1.0f);
  EXPECT_FALSE(g_motion.potential.rotateOnSpot);
  mover->SetPosition(20, 0);
  mover->SetDirection(0);
  EXPECT_FALSE(PotentialStep(mover, 200, 0, 10, kMotionAnyObject, false));  // 30..45 meets the wall
  EXPECT_EQ(mover->i_direction, 0.0f);
  EXPECT_EQ(mover->i_x, 20.0f);
  // Within one step of a blocked goal: reached, no move.
  EXPECT_TRUE(PotentialStep(mover, 28, 0, 10, kMotionAnyObject, false));
  EXPECT_EQ(mover->i_x, 20.0f);
}

TEST_F(StepTest, LinearPathRecordsEachStepAndPutsTheInstanceBack) {
  CInstance* mover = Add(m_mover, 0, 0);
  mover->SetDirection(90);
  ASSERT_TRUE(LinearPath(mover, &m_path, 35, 0, 10, kMotionAnyObject, false));
  EXPECT_EQ(PointsOfPath(), (Points{{0, 0}, {10, 0}, {20, 0}, {30, 0}, {35, 0}}));
  EXPECT_EQ(m_path.GetKind(), kPathStraight);
  EXPECT_FALSE(m_path.GetClosed());
  EXPECT_EQ(m_path.GetLength(), 35.0f);
  // Blocked half-way: fails, the instance back where it was.
  Wall(30, 0, 16, 16);
  EXPECT_FALSE(LinearPath(mover, &m_path, 100, 0, 10, kMotionAnyObject, false));
  EXPECT_EQ(PointsOfPath(), (Points{{0, 0}, {10, 0}}));
  EXPECT_EQ(mover->i_x, 0.0f);
  EXPECT_EQ(mover->i_direction, 90.0f);
  // No step size, or a path that would pass the most points.
  EXPECT_FALSE(LinearPath(mover, &m_path, -100, 0, 0, kMotionAnyObject, false));
  EXPECT_FALSE(LinearPath(mover, &m_path, -100, 0, NAN, kMotionAnyObject, false));
  EXPECT_FALSE(LinearPath(mover, &m_path, -1e6f, 0, 1, kMotionAnyObject, false));
  EXPECT_LE(m_path.GetCount(), kMotionPathMostPoints);
  EXPECT_EQ(mover->i_x, 0.0f);
}

TEST_F(StepTest, PotentialPathFailsOnFactorLengthAndStuckSteps) {
  CInstance* mover = Add(m_mover, 0, 0);
  mover->SetDirection(45);
  m_path.AddPoint(7, 7, 100);
  EXPECT_FALSE(PotentialPath(mover, &m_path, 100, 0, 10, 0.9f, kMotionAnyObject, false));
  EXPECT_EQ(PointsOfPath(), (Points{{7, 7}}));  // nothing built
  // A free line: reached along the straight line even with factor 1.
  mover->SetDirection(0);
  ASSERT_TRUE(PotentialPath(mover, &m_path, 35, 0, 10, 1, kMotionAnyObject, false));
  EXPECT_EQ(m_path.GetLength(), 35.0f);
  // A detour round a wall is longer than the straight distance.
  Wall(40, -20, 16, 56);
  EXPECT_FALSE(PotentialPath(mover, &m_path, 100, 0, 10, 1, kMotionAnyObject, false));
  EXPECT_TRUE(PotentialPath(mover, &m_path, 100, 0, 10, 3, kMotionAnyObject, false));
  EXPECT_EQ(mover->i_x, 0.0f);
  EXPECT_EQ(mover->i_direction, 0.0f);
}

TEST_F(StepTest, PotentialPathInsideAWallFailsAfter101StuckSteps) {
  Wall(0, 0, 300, 300);
  CInstance* mover = Add(m_mover, 100, 100);
  mover->SetDirection(10);
  EXPECT_FALSE(PotentialPath(mover, &m_path, 150, 100, 10, 2, kMotionAnyObject, false));
  EXPECT_EQ(m_path.GetCount(), 102);  // the start and 101 steps that turned on the spot
  EXPECT_EQ(mover->i_x, 100.0f);
  EXPECT_EQ(mover->i_y, 100.0f);
  EXPECT_EQ(mover->i_direction, 10.0f);
}

}  // namespace
