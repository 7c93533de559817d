// Fixture definitions: ids, and the polygon points as they are added.
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "physics/Physics_Fixture.h"
#include "run/Runtime_Reset.h"
#include "testlib/TestHelpers.h"

namespace {

using testsupport::ErrorRecorder;

// Each test here starts and ends with a reset, so the id counter is fresh for the checks and for
// later tests. After a reset the first definition made gets id 1 again, so an id kept from before
// the reset can name a new, unrelated definition.
TEST(PhysicsFixtureTest, AResetDestroysTheDefinitionsAndStartsTheIdsAgain) {
  Runtime_Reset();
  const int32_t first = Physics_CreateFixture()->m_id;
  const int32_t second = Physics_CreateFixture()->m_id;
  EXPECT_EQ(first, 1);
  Runtime_Reset();
  EXPECT_EQ(Physics_FindFixture(first), nullptr);
  EXPECT_EQ(Physics_FindFixture(second), nullptr);
  EXPECT_EQ(Physics_CreateFixture()->m_id, first);
  Runtime_Reset();
}

TEST(PhysicsFixtureTest, PolygonPointsAreCheckedAsTheyCome) {
  ErrorRecorder errors;
  CPhysicsFixture* fixture = Physics_CreateFixture();
  const int32_t id = fixture->m_id;
  EXPECT_EQ(Physics_FindFixture(id), fixture);
  // Deleted ids are not handed out again: after id + 1 is deleted, the next definition gets id +
  // 2.
  EXPECT_EQ(Physics_CreateFixture()->m_id, id + 1);  // ids only grow
  EXPECT_TRUE(Physics_DeleteFixture(id + 1));
  EXPECT_FALSE(Physics_DeleteFixture(id + 1));
  EXPECT_EQ(Physics_CreateFixture()->m_id, id + 2);
  Physics_DeleteFixture(id + 2);

  // AddPoint answers false while the definition has no polygon shape, before SetPolygonShape is
  // called.
  EXPECT_FALSE(fixture->AddPoint(0, 0));  // no polygon yet
  fixture->SetPolygonShape();
  // Anticlockwise on the screen: reported, and the point stays.
  EXPECT_TRUE(fixture->AddPoint(0, 0));
  EXPECT_TRUE(fixture->AddPoint(0, 1));
  // The check needs three points, so the first two pass. (0,0), (0,1), (1,1) turns anticlockwise
  // on a y-down screen, so the third answers false and records one non-fatal error naming the id.
  EXPECT_FALSE(fixture->AddPoint(1, 1));
  EXPECT_EQ(fixture->Points().size(), 3u);
  EXPECT_EQ(errors.errors(),
            (std::vector<ErrorRecorder::Error>{
                {"ERROR: The polygon shape for fixture " + std::to_string(id) + " is concave or ordered anti-clockwise",
                 false}}));
  // Clockwise points up to eight; the ninth is refused without being kept.
  fixture->SetPolygonShape();
  errors.Clear();
  // The count of 8 below shows SetPolygonShape emptied the three points kept above. Stepping by
  // pi/4 round the unit circle goes clockwise on a y-down screen, so all eight pass.
  for (int32_t i = 0; i < 8; ++i) {
    const double a = i * 3.14159265358979 / 4;
    EXPECT_TRUE(fixture->AddPoint(static_cast<float>(std::cos(a)), static_cast<float>(std::sin(a)))) << i;
  }
  EXPECT_FALSE(fixture->AddPoint(5, 5));
  EXPECT_EQ(fixture->Points().size(), 8u);
  EXPECT_TRUE(errors.errors().empty());
  // Switching to a circle drops the polygon points and changes the shape kind.
  fixture->SetCircleShape(2.0f);
  EXPECT_TRUE(fixture->Points().empty());
  EXPECT_EQ(fixture->Kind(), PHYSICS_SHAPE_CIRCLE);
  EXPECT_TRUE(Physics_DeleteFixture(id));
}

}  // namespace
