#include "physics/Physics_Object.h"

#include "physics/Physics_World.h"

namespace {

// pi as the single-precision value.
constexpr float kPiF = 3.14159274f;

}  // namespace

bool PhysicsFilter_ShouldCollide(const PhysicsFixtureFilter& a, const PhysicsFixtureFilter& b) {
  if (a.groupIndex == b.groupIndex && a.groupIndex != 0) return a.groupIndex > 0;
  return (a.maskBits & b.categoryBits) != 0 && (a.categoryBits & b.maskBits) != 0;
}

CPhysicsObject::CPhysicsObject(b2Body* body, int32_t category, float offsetX, float offsetY, CPhysicsWorld* world)
    : m_body(body),
      m_offsetX(offsetX),
      m_offsetY(offsetY),
      m_previousX(body != nullptr ? body->GetPosition().x : 0.0f),
      m_previousY(body != nullptr ? body->GetPosition().y : 0.0f),
      m_category(category),
      m_world(world) {}

CPhysicsObject::~CPhysicsObject() {
  // The body is destroyed in its own world: an instance of a room that is not the current one
  // never reaches into another room's world.
  if (m_body == nullptr) return;
  if (m_world != nullptr) {
    for (b2Fixture* fixture = m_body->GetFixtureList(); fixture != nullptr; fixture = fixture->GetNext()) {
      m_world->ForgetFixture(fixture);
    }
  }
  m_body->GetWorld()->DestroyBody(m_body);
}

int32_t CPhysicsObject::AddFixture(b2Fixture* fixture, int16_t groupIndex) {
  const int32_t index = m_nextIndex++;
  m_fixtures[index] = fixture;
  PhysicsFixtureFilter& filter = m_filters[index];
  filter.groupIndex = groupIndex;
  if (fixture != nullptr) fixture->GetUserData().pointer = reinterpret_cast<uintptr_t>(&filter);
  return index;
}

void CPhysicsObject::SetPosition(float x, float y) {
  if (m_body == nullptr) return;
  m_body->SetTransform(b2Vec2(x, y), m_body->GetAngle());
  m_body->SetAwake(true);
}

void CPhysicsObject::SetRotation(float degrees) {
  if (m_body == nullptr) return;
  m_body->SetTransform(m_body->GetPosition(), degrees * kPiF / 180.0f);
  m_body->SetAwake(true);
}

void CPhysicsObject::SetLinearVelocity(float x, float y) {
  if (m_body == nullptr) return;
  const b2Vec2 velocity(x, y);
  const bool moving = b2Dot(velocity, velocity) != 0.0f;
  if (moving && m_body->GetType() == b2_staticBody) m_body->SetType(b2_kinematicBody);
  if (m_body->GetType() != b2_staticBody) m_body->SetLinearVelocity(velocity);
  m_body->SetAwake(true);
}

void CPhysicsObject::SetAngularVelocity(float degrees) {
  if (m_body == nullptr) return;
  if (m_body->GetType() != b2_staticBody) m_body->SetAngularVelocity(degrees * kPiF / 180.0f);
  m_body->SetAwake(true);
}
