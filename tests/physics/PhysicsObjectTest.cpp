// The body of an instance (moving, turning and setting velocities) and the contact the world
// dispatches (its points and normals), over a world of the test's own.
#include <gtest/gtest.h>

#include <cmath>

#include "physics/Physics_World.h"
#include "testlib/RuntimeTest.h"
#include "variable/Instance_Class.h"

namespace {

// Each test gets a world of scale 0.1 and three instances. Contact points come back divided by
// that scale, so 2 m reads as 20 pixels.
class PhysicsObjectTest : public testsupport::RuntimeTest {
 protected:
  void SetUp() override {
    RuntimeTest::SetUp();
    m_world = new CPhysicsWorld(0.1f, 30);
    m_a = new CInstance(0.0f, 0.0f, 100001, -1, false);
    m_b = new CInstance(0.0f, 0.0f, 100002, -1, false);
    m_c = new CInstance(0.0f, 0.0f, 100003, -1, false);
  }
  void TearDown() override {
    delete m_world;  // takes the bodies from the instances
    delete m_a;
    delete m_b;
    delete m_c;
    RuntimeTest::TearDown();
  }
  // A 1 m box body at (x, y) metres for the instance.
  b2Body* Body(CInstance* instance, b2BodyType type, float x, float y) {
    b2BodyDef def;
    def.type = type;
    def.position.Set(x, y);
    // The instance pointer stored in the body's user data is what ties this body to its instance.
    def.userData.pointer = reinterpret_cast<uintptr_t>(instance);
    b2Body* body = m_world->World()->CreateBody(&def);
    b2PolygonShape box;
    box.SetAsBox(0.5f, 0.5f);
    // Half extents of 0.5 make a 1 m square, and density 1 then gives a mass of 1 kg, which the
    // finite-value test checks.
    body->CreateFixture(&box, 1.0f);
    // The physics object is replaced on each call, so each test builds one body per instance.
    instance->i_physicsobject = new CPhysicsObject(body, -1, 0.0f, 0.0f);
    return body;
  }

  CPhysicsWorld* m_world = nullptr;
  CInstance* m_a = nullptr;
  CInstance* m_b = nullptr;
  CInstance* m_c = nullptr;
};

TEST_F(PhysicsObjectTest, MovingAndTurningKeepTheOtherAndWakeTheBody) {
  b2Body* body = Body(m_a, b2_dynamicBody, 1.0f, 2.0f);
  CPhysicsObject* object = m_a->i_physicsobject;
  // Rotation is taken in degrees, so 90 becomes pi/2 radians, and the position is kept.
  object->SetRotation(90.0f);
  EXPECT_FLOAT_EQ(body->GetAngle(), 3.14159274f / 2.0f);
  EXPECT_EQ(body->GetPosition(), b2Vec2(1.0f, 2.0f));
  // The body is put to sleep first so the checks show that the setter wakes it again.
  body->SetAwake(false);
  object->SetPosition(4.0f, 5.0f);
  EXPECT_EQ(body->GetPosition(), b2Vec2(4.0f, 5.0f));
  EXPECT_FLOAT_EQ(body->GetAngle(), 3.14159274f / 2.0f);
  EXPECT_TRUE(body->IsAwake());
  body->SetAwake(false);
  // Angular velocity is also in degrees, so 180 a second becomes pi radians a second.
  object->SetAngularVelocity(180.0f);
  EXPECT_FLOAT_EQ(body->GetAngularVelocity(), 3.14159274f);
  EXPECT_TRUE(body->IsAwake());
}

TEST_F(PhysicsObjectTest, ValuesThatAreNotFiniteChangeNothing) {
  b2Body* body = Body(m_a, b2_dynamicBody, 1.0f, 2.0f);
  CPhysicsObject* object = m_a->i_physicsobject;
  // Every setter here gets a NaN or infinite argument, and the step that follows shows none of
  // them moved, turned or reweighed the body.
  object->SetPosition(NAN, 3.0f);
  object->SetRotation(INFINITY);
  object->SetLinearVelocity(1.0f, NAN);
  object->SetAngularVelocity(-INFINITY);
  object->ApplyForce(0.0f, 0.0f, INFINITY, 0.0f);
  object->ApplyTorque(NAN);
  object->SetMassProperties(NAN, 0.0f, 0.0f, 1.0f);
  m_world->World()->Step(1.0f / 60.0f, 8, 3);
  EXPECT_EQ(body->GetPosition().x, 1.0f);
  EXPECT_EQ(body->GetAngle(), 0.0f);
  EXPECT_EQ(body->GetLinearVelocity().x, 0.0f);
  EXPECT_EQ(body->GetAngularVelocity(), 0.0f);
  EXPECT_FLOAT_EQ(body->GetMass(), 1.0f);
}

TEST_F(PhysicsObjectTest, AStaticBodyGivenAVelocityBecomesKinematic) {
  b2Body* body = Body(m_a, b2_staticBody, 0.0f, 0.0f);
  CPhysicsObject* object = m_a->i_physicsobject;
  // A zero velocity leaves a static body static; only a nonzero one switches it to kinematic.
  object->SetLinearVelocity(0.0f, 0.0f);
  EXPECT_EQ(body->GetType(), b2_staticBody);
  object->SetAngularVelocity(90.0f);  // a static body does not turn
  EXPECT_EQ(body->GetAngularVelocity(), 0.0f);
  object->SetLinearVelocity(2.0f, -1.0f);
  EXPECT_EQ(body->GetType(), b2_kinematicBody);
  EXPECT_EQ(body->GetLinearVelocity(), b2Vec2(2.0f, -1.0f));
  EXPECT_TRUE(body->IsAwake());
}

TEST_F(PhysicsObjectTest, TheDispatchedContactAnswersItsPointsAndNormalsToItsTwoInstances) {
  // The boxes are 1 m wide with centres 0.8 m apart, so a and b overlap by 0.2 m and one step
  // makes them touch. c, at 50 m, stays out of the contact list.
  b2Body* a = Body(m_a, b2_dynamicBody, 0.0f, 0.0f);
  Body(m_b, b2_dynamicBody, 0.8f, 0.0f);
  Body(m_c, b2_dynamicBody, 50.0f, 0.0f);
  m_world->World()->Step(1.0f / 30.0f, 8, 3);
  b2Contact* contact = m_world->World()->GetContactList();
  ASSERT_NE(contact, nullptr);
  ASSERT_TRUE(contact->IsTouching());

  // The record is filled by hand from the live contact, the way a dispatch would see it.
  PhysicsContactRecord record;
  record.fixtureA = contact->GetFixtureA();
  record.fixtureB = contact->GetFixtureB();
  record.manifoldCount = 1;
  record.manifolds[0] = *contact->GetManifold();
  contact->GetWorldManifold(&record.worldManifolds[0]);
  const int32_t first = record.manifolds[0].pointCount;
  ASSERT_GT(first, 0);
  // A second manifold of the same pair with one point of its own.
  record.manifoldCount = 2;
  // The copied manifold is cut to one point and given a world point and normal of its own, so its
  // values differ from the first manifold's.
  record.manifolds[1] = record.manifolds[0];
  record.manifolds[1].pointCount = 1;
  record.worldManifolds[1].normal.Set(0.0f, 1.0f);
  record.worldManifolds[1].points[0].Set(2.0f, 3.0f);

  EXPECT_EQ(m_world->GetCollisionPointCount(m_a), 0);  // nothing dispatched yet
  m_world->SetCurrentContact(&record);
  // Points of both manifolds are counted in order: a real manifold of 2 points plus the extra one
  // gives 3, for each of the pair.
  EXPECT_EQ(m_world->GetCollisionPointCount(m_a), first + 1);
  EXPECT_EQ(m_world->GetCollisionPointCount(m_b), first + 1);
  EXPECT_EQ(m_world->GetCollisionPointCount(m_c), 0);

  float x = -1.0f;
  float y = -1.0f;
  ASSERT_TRUE(m_world->GetCollisionPoint(m_a, 0, &x, &y));
  // A point's metres are divided by the scale: (2, 3) m reads as (20, 30) pixels.
  const float toPixels = 1.0f / 0.1f;
  EXPECT_EQ(x, record.worldManifolds[0].points[0].x * toPixels);
  EXPECT_EQ(y, record.worldManifolds[0].points[0].y * toPixels);
  ASSERT_TRUE(m_world->GetCollisionNormal(m_b, 0, &x, &y));
  EXPECT_EQ(x, record.worldManifolds[0].normal.x);  // from A's body towards B's, for both
  // Index first is the first point of the second manifold.
  ASSERT_TRUE(m_world->GetCollisionPoint(m_b, first, &x, &y));
  EXPECT_EQ(x, 2.0f * toPixels);
  EXPECT_EQ(y, 3.0f * toPixels);
  // Normals are returned unscaled.
  ASSERT_TRUE(m_world->GetCollisionNormal(m_a, first, &x, &y));
  EXPECT_EQ(x, 0.0f);
  EXPECT_EQ(y, 1.0f);

  x = -1.0f;
  // The cases are one past the last index, a negative index, and an instance outside the contact.
  for (const auto& [instance, n] : {std::pair{m_a, first + 1}, {m_a, -1}, {m_c, 0}}) {
    EXPECT_FALSE(m_world->GetCollisionPoint(instance, n, &x, &y)) << n;
    EXPECT_FALSE(m_world->GetCollisionNormal(instance, n, &x, &y)) << n;
  }
  EXPECT_EQ(x, -1.0f);  // untouched by a failure

  // A fixture forgotten (its pointer cleared) leaves the other side's instance in the contact.
  record.fixtureA = a == record.fixtureA->GetBody() ? nullptr : record.fixtureA;
  EXPECT_EQ(m_world->GetCollisionPointCount(m_a) + m_world->GetCollisionPointCount(m_b), first + 1);
  // Clearing the current contact makes every count read 0 again.
  m_world->SetCurrentContact(nullptr);
  EXPECT_EQ(m_world->GetCollisionPointCount(m_b), 0);
}

}  // namespace
