/*
 * Wraps library joints in numbered records and reads and writes their settings.
 * Physics_CreateJoint makes the library joint in a world, gives it the next id from
 * g_physicsProcess.lastJointId, stores the record's address in the joint's user data and files the
 * record in g_physics.joints, which owns it. Finding by id goes through the table; finding from a
 * library joint goes through the user data, and counts only when the table agrees. Deletion
 * removes any gear using a joint before the joint itself, and the per-body and per-world deletes
 * build on that. The CPhysicsWorld creators validate bodies and values, fill a library definition
 * and answer the new id or -1.
 */
#include "physics/Physics_Joint.h"

#include <cfloat>
#include <cmath>
#include <initializer_list>
#include <memory>
#include <vector>

#include "physics/Physics_Main.h"
#include "physics/Physics_State.h"
#include "physics/Physics_World.h"

namespace {

// pi as the single-precision value.
constexpr float kPiF = 3.14159274f;
// A spring's maximum length: as good as none.
constexpr float kSpringMaxLength = FLT_MAX;

bool AllFinite(std::initializer_list<float> values) {
  for (float v : values) {
    if (!std::isfinite(v)) return false;
  }
  return true;
}

// A maximum torque or force the library takes: finite and not negative.
bool ValidMaximum(float value) { return std::isfinite(value) && value >= 0.0f; }

// Whether the values may reach the library; reports `what` when not.
bool Accept(bool valid, const char* what) {
  // Reports through Physics_ErrorCallback and passes the answer on, so each check reads as one
  // early return.
  if (!valid) Physics_ErrorCallback(what);
  return valid;
}

// 1 / the world's update speed, 0 without a world or a speed.
float InverseStep(const CPhysicsWorld* world) {
  // The library scales an impulse by this for reaction and motor readings: at an update speed of
  // 60 it is 1/60, and with no world or a speed of 0 those readings come out 0.
  return world != nullptr && world->m_updateSpeed > 0 ? 1.0f / static_cast<float>(world->m_updateSpeed) : 0.0f;
}

// A sleeping body is not simulated, so a motor change would not show until something else woke it.
void WakeBoth(b2Joint* joint) {
  joint->GetBodyA()->SetAwake(true);
  joint->GetBodyB()->SetAwake(true);
}

// Sets a distance joint's length, minimum and maximum to `length` (rigid), or only its length
// with the minimum at the slop and the maximum unbounded (a spring). The library clamps the
// minimum to the maximum and the maximum to the minimum, so the bounds go the way that lets both.
void SetDistanceLength(b2DistanceJoint* joint, float length, bool spring) {
  // The minimum drops to the slop first, so the new maximum is not clamped up to an old minimum.
  // Rigid 5 to rigid 1: minimum slop, maximum 1, minimum 1; setting the maximum first would have
  // left it clamped at 5.
  joint->SetMinLength(b2_linearSlop);
  if (spring) {
    // A spring keeps only its rest length; the bounds are wide enough never to stop it.
    joint->SetMaxLength(kSpringMaxLength);
    joint->SetLength(length);
    return;
  }
  joint->SetMaxLength(length);
  joint->SetMinLength(length);
  joint->SetLength(length);
}

// Whether a gear joint uses the library joint.
bool GearUses(const b2Joint* gear, const b2Joint* joint) {
  // The type is checked before the cast, because only a gear has a joint1 and joint2.
  if (gear->GetType() != e_gearJoint) return false;
  const auto* g = static_cast<const b2GearJoint*>(gear);
  return const_cast<b2GearJoint*>(g)->GetJoint1() == joint || const_cast<b2GearJoint*>(g)->GetJoint2() == joint;
}

}  // namespace

// ---- The table ----

CPhysicsJoint* Physics_CreateJoint(CPhysicsWorld* world, const b2JointDef& def, PhysicsJointKind kind, float frequency,
                                   float dampingRatio) {
  // No world, or a world inside its step (locked), makes nothing; the library does not create
  // joints while locked.
  if (world == nullptr || world->World()->IsLocked()) return nullptr;
  b2Joint* joint = world->World()->CreateJoint(&def);
  if (joint == nullptr) return nullptr;
  // The id is taken only once the library joint exists, so a refused creation uses none.
  const int32_t id = ++g_physicsProcess.lastJointId;
  auto record = std::make_unique<CPhysicsJoint>(world, joint, id, kind, frequency, dampingRatio);
  // The record's address goes into the joint's user data, which Physics_FindJointWrapper reads
  // back.
  joint->GetUserData().pointer = reinterpret_cast<uintptr_t>(record.get());
  // The raw pointer is taken before the move empties the unique pointer.
  CPhysicsJoint* made = record.get();
  g_physics.joints[id] = std::move(record);
  return made;
}

CPhysicsJoint* Physics_FindJoint(int32_t id) {
  auto found = g_physics.joints.find(id);
  return found != g_physics.joints.end() ? found->second.get() : nullptr;
}

CPhysicsJoint* Physics_FindJointWrapper(const b2Joint* joint) {
  if (joint == nullptr) return nullptr;
  // The record counts only when the table files that very pointer under its id and it points back
  // at this joint; anything else gives null.
  auto* record = reinterpret_cast<CPhysicsJoint*>(const_cast<b2Joint*>(joint)->GetUserData().pointer);
  // The user data is only trusted once the table confirms it.
  if (record == nullptr || Physics_FindJoint(record->m_id) != record || record->m_joint != joint) return nullptr;
  return record;
}

// The world parameter is not used; the joint's own body supplies the world.
bool Physics_DeleteJoint(CPhysicsWorld*, int32_t id) {
  CPhysicsJoint* record = Physics_FindJoint(id);
  if (record == nullptr) return false;
  b2Joint* joint = record->m_joint;
  // A gear reads the joints it uses at every step: it goes first. Gears sit on the bodies of
  // the joints they use, so the bodies' joint lists find every one.
  for (b2Body* body : {joint->GetBodyA(), joint->GetBodyB()}) {
    // The next edge is saved before any delete, and after a gear goes the walk restarts from the
    // head since its edges may be gone. Deleting the gear scans the gear's own bodies, but
    // CreateGearJoint only gears revolute and prismatic joints, so that scan finds no further
    // gear.
    for (b2JointEdge* edge = body->GetJointList(); edge != nullptr;) {
      b2Joint* other = edge->joint;
      edge = edge->next;
      if (other != joint && GearUses(other, joint)) {
        if (CPhysicsJoint* gear = Physics_FindJointWrapper(other)) {
          Physics_DeleteJoint(nullptr, gear->m_id);
          edge = body->GetJointList();  // the list changed: start again
        }
      }
    }
  }
  // The record is moved out so it outlives both the erase and DestroyJoint; it is destroyed when
  // the function returns, after the library joint.
  auto owned = std::move(g_physics.joints[id]);
  g_physics.joints.erase(id);
  joint->GetBodyA()->GetWorld()->DestroyJoint(joint);
  return true;
}

void Physics_DeleteBodyJoints(b2Body* body) {
  // Joints without a record are stepped past; after each delete the walk restarts from the head,
  // because the delete and any gears it takes along change the list.
  b2JointEdge* edge = body->GetJointList();
  while (edge != nullptr) {
    CPhysicsJoint* record = Physics_FindJointWrapper(edge->joint);
    if (record == nullptr) {
      edge = edge->next;
      continue;
    }
    Physics_DeleteJoint(record->m_world, record->m_id);
    edge = body->GetJointList();
  }
}

void Physics_DeleteWorldJoints(CPhysicsWorld* world) {
  // Ids are gathered first, since deleting while iterating the map would invalidate the loop.
  std::vector<int32_t> ids;
  for (const auto& [id, record] : g_physics.joints) {
    if (record->m_world == world) ids.push_back(id);
  }
  for (int32_t id : ids) Physics_DeleteJoint(world, id);  // a gear may have gone with its joint
}

int32_t Physics_JointCount() { return static_cast<int32_t>(g_physics.joints.size()); }

// ---- Values ----

void CPhysicsJoint::EnableMotor(bool on) {
  // Only revolute, prismatic and wheel joints have a motor; other kinds are left as they are.
  switch (m_kind) {
    case PhysicsJointKind::kRevolute:
      WakeBoth(m_joint);
      static_cast<b2RevoluteJoint*>(m_joint)->EnableMotor(on);
      break;
    case PhysicsJointKind::kPrismatic:
      WakeBoth(m_joint);
      static_cast<b2PrismaticJoint*>(m_joint)->EnableMotor(on);
      break;
    case PhysicsJointKind::kWheel:
      WakeBoth(m_joint);
      static_cast<b2WheelJoint*>(m_joint)->EnableMotor(on);
      break;
    default: break;
  }
}

// Turns the stored frequency and damping ratio into library stiffness and damping using the two
// bodies' masses; a frequency of 0 gives no stiffness. Distance and wheel joints use the linear
// form, weld the angular; other kinds are untouched.
void CPhysicsJoint::ApplySpring() {
  float stiffness = 0.0f;
  float damping = 0.0f;
  b2Body* a = m_joint->GetBodyA();
  b2Body* b = m_joint->GetBodyB();
  switch (m_kind) {
    case PhysicsJointKind::kDistance: {
      auto* joint = static_cast<b2DistanceJoint*>(m_joint);
      b2LinearStiffness(stiffness, damping, m_frequency, m_dampingRatio, a, b);
      // The current length is kept: a frequency above 0 makes the distance joint a spring, 0 makes
      // it rigid at that length.
      SetDistanceLength(joint, joint->GetLength(), m_frequency > 0.0f);
      joint->SetStiffness(stiffness);
      joint->SetDamping(damping);
      break;
    }
    case PhysicsJointKind::kWheel:
      b2LinearStiffness(stiffness, damping, m_frequency, m_dampingRatio, a, b);
      static_cast<b2WheelJoint*>(m_joint)->SetStiffness(stiffness);
      static_cast<b2WheelJoint*>(m_joint)->SetDamping(damping);
      break;
    case PhysicsJointKind::kWeld:
      b2AngularStiffness(stiffness, damping, m_frequency, m_dampingRatio, a, b);
      static_cast<b2WeldJoint*>(m_joint)->SetStiffness(stiffness);
      static_cast<b2WeldJoint*>(m_joint)->SetDamping(damping);
      break;
    default: break;
  }
}

// Fields a kind lacks read 0. current scales the reaction values, while the joint's own world
// scales motor torque and force.
float CPhysicsJoint::GetValue(int32_t field, const CPhysicsWorld* current) const {
  const PhysicsJointKind kind = m_kind;
  // Each cast only where the kind says it holds.
  const auto revolute = [this] { return static_cast<b2RevoluteJoint*>(m_joint); };
  const auto prismatic = [this] { return static_cast<b2PrismaticJoint*>(m_joint); };
  const auto wheel = [this] { return static_cast<b2WheelJoint*>(m_joint); };
  const bool isRevolute = kind == PhysicsJointKind::kRevolute;
  const bool isPrismatic = kind == PhysicsJointKind::kPrismatic;
  const bool isWheel = kind == PhysicsJointKind::kWheel;
  // Only distance, wheel and weld joints keep a frequency and damping ratio.
  const bool hasSpring = kind == PhysicsJointKind::kDistance || isWheel || kind == PhysicsJointKind::kWeld;
  switch (field) {
    case kJointAnchor1X: return m_joint->GetAnchorA().x;
    case kJointAnchor1Y: return m_joint->GetAnchorA().y;
    case kJointAnchor2X: return m_joint->GetAnchorB().x;
    case kJointAnchor2Y: return m_joint->GetAnchorB().y;
    case kJointReactionForceX: return m_joint->GetReactionForce(InverseStep(current)).x;
    case kJointReactionForceY: return m_joint->GetReactionForce(InverseStep(current)).y;
    case kJointReactionTorque: return m_joint->GetReactionTorque(InverseStep(current));
    case kJointMotorSpeed:
      if (isRevolute) return revolute()->GetMotorSpeed();
      if (isPrismatic) return prismatic()->GetMotorSpeed();
      if (isWheel) return wheel()->GetMotorSpeed();
      return 0.0f;
    case kJointAngle:
      // The revolute angle comes back in radians as the library gives it; only the limits are
      // turned into degrees.
      if (isRevolute) return revolute()->GetJointAngle();
      if (kind == PhysicsJointKind::kWeld) return static_cast<b2WeldJoint*>(m_joint)->GetReferenceAngle();
      return 0.0f;
    case kJointMotorTorque:
      if (isRevolute) return revolute()->GetMotorTorque(InverseStep(m_world));
      if (isWheel) return wheel()->GetMotorTorque(InverseStep(m_world));
      return 0.0f;
    case kJointMaxMotorTorque:
      if (isRevolute) return revolute()->GetMaxMotorTorque();
      if (isWheel) return wheel()->GetMaxMotorTorque();
      return 0.0f;
    case kJointTranslation:
      if (isPrismatic) return prismatic()->GetJointTranslation();
      if (isWheel) return wheel()->GetJointTranslation();
      return 0.0f;
    case kJointSpeed:
      if (isPrismatic) return prismatic()->GetJointSpeed();
      if (isWheel) return wheel()->GetJointLinearSpeed();
      return 0.0f;
    case kJointMotorForce: return isPrismatic ? prismatic()->GetMotorForce(InverseStep(m_world)) : 0.0f;
    case kJointMaxMotorForce: return isPrismatic ? prismatic()->GetMaxMotorForce() : 0.0f;
    case kJointLength1:
      if (kind == PhysicsJointKind::kDistance) return static_cast<b2DistanceJoint*>(m_joint)->GetLength();
      if (kind == PhysicsJointKind::kPulley) return static_cast<b2PulleyJoint*>(m_joint)->GetCurrentLengthA();
      return 0.0f;
    case kJointLength2:
      return kind == PhysicsJointKind::kPulley ? static_cast<b2PulleyJoint*>(m_joint)->GetCurrentLengthB() : 0.0f;
    case kJointDampingRatio: return hasSpring ? m_dampingRatio : 0.0f;
    case kJointFrequency: return hasSpring ? m_frequency : 0.0f;
    // A library limit of 1.5707964 radians reads as 90.
    case kJointLowerLimit: return isRevolute ? revolute()->GetLowerLimit() * 180.0f / kPiF : 0.0f;
    case kJointUpperLimit: return isRevolute ? revolute()->GetUpperLimit() * 180.0f / kPiF : 0.0f;
    case kJointLimitEnabled: return isRevolute && revolute()->IsLimitEnabled() ? 1.0f : 0.0f;
    case kJointRopeLength:
      // A rope is a distance joint whose maximum is its length.
      return kind == PhysicsJointKind::kRope ? static_cast<b2DistanceJoint*>(m_joint)->GetMaxLength() : 0.0f;
    case kJointMaxTorque:
      return kind == PhysicsJointKind::kFriction ? static_cast<b2FrictionJoint*>(m_joint)->GetMaxTorque() : 0.0f;
    case kJointMaxForce:
      return kind == PhysicsJointKind::kFriction ? static_cast<b2FrictionJoint*>(m_joint)->GetMaxForce() : 0.0f;
    default: return 0.0f;
  }
}

// A field the kind lacks is ignored without a report; a refused value is reported through Accept
// and leaves the joint unchanged.
void CPhysicsJoint::SetValue(int32_t field, float value) {
  const PhysicsJointKind kind = m_kind;
  const auto revolute = [this] { return static_cast<b2RevoluteJoint*>(m_joint); };
  const bool isRevolute = kind == PhysicsJointKind::kRevolute;
  const bool isWheel = kind == PhysicsJointKind::kWheel;
  const bool hasSpring = kind == PhysicsJointKind::kDistance || isWheel || kind == PhysicsJointKind::kWeld;
  switch (field) {
    case kJointMotorSpeed:
      if (!(isRevolute || isWheel || kind == PhysicsJointKind::kPrismatic)) return;
      // Any finite speed is taken, negative ones too; the bodies are woken so the new speed acts
      // at once.
      if (!Accept(std::isfinite(value), "physics_joint_set_value: the motor speed is not a number")) return;
      WakeBoth(m_joint);
      if (isRevolute) revolute()->SetMotorSpeed(value);
      if (isWheel) static_cast<b2WheelJoint*>(m_joint)->SetMotorSpeed(value);
      if (kind == PhysicsJointKind::kPrismatic) static_cast<b2PrismaticJoint*>(m_joint)->SetMotorSpeed(value);
      return;
    case kJointMaxMotorTorque:
      if (!(isRevolute || isWheel)) return;
      if (!Accept(ValidMaximum(value), "physics_joint_set_value: the motor torque is negative or not a number")) return;
      if (isRevolute) revolute()->SetMaxMotorTorque(value);
      if (isWheel) static_cast<b2WheelJoint*>(m_joint)->SetMaxMotorTorque(value);
      return;
    case kJointMaxMotorForce:
      if (kind != PhysicsJointKind::kPrismatic) return;
      if (!Accept(ValidMaximum(value), "physics_joint_set_value: the motor force is negative or not a number")) return;
      static_cast<b2PrismaticJoint*>(m_joint)->SetMaxMotorForce(value);
      return;
    case kJointLength1:
      if (kind != PhysicsJointKind::kDistance) return;
      if (!Accept(std::isfinite(value), "physics_joint_set_value: the length is not a number")) return;
      // The new length keeps the joint's current mode: a spring while the frequency is above 0,
      // rigid otherwise.
      SetDistanceLength(static_cast<b2DistanceJoint*>(m_joint), value, m_frequency > 0.0f);
      return;
    case kJointDampingRatio:
    case kJointFrequency:
      if (!hasSpring) return;
      if (!Accept(std::isfinite(value), "physics_joint_set_value: the spring value is not a number")) return;
      (field == kJointFrequency ? m_frequency : m_dampingRatio) = value;
      ApplySpring();
      return;
    case kJointLowerLimit:
    case kJointUpperLimit: {
      if (!isRevolute) return;
      // Degrees in, radians to the library, and the other limit is kept. With the upper limit at
      // 45 degrees, a lower limit of 60 would pass it and is refused.
      const float radians = value * kPiF / 180.0f;
      const float lower = field == kJointLowerLimit ? radians : revolute()->GetLowerLimit();
      const float upper = field == kJointUpperLimit ? radians : revolute()->GetUpperLimit();
      if (!Accept(AllFinite({lower, upper}) && lower <= upper,
                  "physics_joint_set_value: the lower limit would pass the upper")) {
        return;
      }
      revolute()->SetLimits(lower, upper);
      return;
    }
    case kJointLimitEnabled:
      // Above 0.5 turns the limit on, so 1 enables and 0 or 0.4 disable.
      if (isRevolute) revolute()->EnableLimit(value > 0.5f);
      return;
    case kJointRopeLength: {
      if (kind != PhysicsJointKind::kRope) return;
      if (!Accept(std::isfinite(value), "physics_joint_set_value: the length is not a number")) return;
      auto* rope = static_cast<b2DistanceJoint*>(m_joint);
      // The library keeps the maximum at or above the minimum, here the slop, so a negative value
      // gives a rope of the slop; the length follows the maximum as read back, not the raw value.
      rope->SetMaxLength(value);
      rope->SetLength(rope->GetMaxLength());
      return;
    }
    case kJointMaxTorque:
    case kJointMaxForce: {
      if (kind != PhysicsJointKind::kFriction) return;
      if (!Accept(ValidMaximum(value), "physics_joint_set_value: the friction is negative or not a number")) return;
      auto* friction = static_cast<b2FrictionJoint*>(m_joint);
      if (field == kJointMaxTorque) {
        friction->SetMaxTorque(value);
      } else {
        friction->SetMaxForce(value);
      }
      return;
    }
    default: return;
  }
}

// ---- The creators ----

namespace {

// The two bodies of a new joint, woken, when the library may join them in `world`: two
// different bodies of that world, every value finite. Reports and answers false otherwise.
bool JoinableBodies(b2World* world, CPhysicsObject* a, CPhysicsObject* b, std::initializer_list<float> values) {
  // Missing records or bodies fail without a report; every later check reports. The bodies are
  // woken only after all checks pass, so the new joint acts on the next step.
  if (a == nullptr || b == nullptr || a->m_body == nullptr || b->m_body == nullptr) return false;
  if (!Accept(a->m_body != b->m_body, "A joint needs two different bodies")) return false;
  if (!Accept(a->m_body->GetWorld() == world && b->m_body->GetWorld() == world,
              "A joint needs two bodies of the current world")) {
    return false;
  }
  if (!Accept(AllFinite(values), "A joint value is not a number")) return false;
  a->m_body->SetAwake(true);
  b->m_body->SetAwake(true);
  return true;
}

// The id of the new record, -1 when none was made.
int32_t IdOf(const CPhysicsJoint* joint) { return joint != nullptr ? joint->m_id : -1; }

}  // namespace

int32_t CPhysicsWorld::CreateDistanceJoint(CPhysicsObject* a, CPhysicsObject* b, b2Vec2 anchorA, b2Vec2 anchorB,
                                           bool collide) {
  if (!JoinableBodies(m_world, a, b, {anchorA.x, anchorA.y, anchorB.x, anchorB.y})) return -1;
  b2DistanceJointDef def;
  // Initialize takes the rest length from the distance between the world anchors; stiffness and
  // damping of 0 keep it rigid.
  def.Initialize(a->m_body, b->m_body, anchorA, anchorB);
  def.stiffness = 0.0f;
  def.damping = 0.0f;
  def.collideConnected = collide;
  return IdOf(Physics_CreateJoint(this, def, PhysicsJointKind::kDistance));
}

int32_t CPhysicsWorld::CreateRopeJoint(CPhysicsObject* a, CPhysicsObject* b, b2Vec2 anchorA, b2Vec2 anchorB,
                                       float maxLength, bool collide) {
  if (!JoinableBodies(m_world, a, b, {anchorA.x, anchorA.y, anchorB.x, anchorB.y, maxLength})) return -1;
  b2DistanceJointDef def;
  // The world anchors are turned into each body's local frame; the minimum sits at the slop, and a
  // maximum of 0 becomes the slop too.
  def.bodyA = a->m_body;
  def.bodyB = b->m_body;
  def.localAnchorA = a->m_body->GetLocalPoint(anchorA);
  def.localAnchorB = b->m_body->GetLocalPoint(anchorB);
  def.minLength = b2_linearSlop;
  def.maxLength = b2Max(maxLength, b2_linearSlop);
  def.length = def.maxLength;
  def.stiffness = 0.0f;
  def.damping = 0.0f;
  def.collideConnected = collide;
  return IdOf(Physics_CreateJoint(this, def, PhysicsJointKind::kRope));
}

int32_t CPhysicsWorld::CreateRevoluteJoint(CPhysicsObject* a, CPhysicsObject* b, b2Vec2 anchor, float lower,
                                           float upper, bool limit, float maxMotorTorque, float motorSpeed, bool motor,
                                           bool collide) {
  if (!JoinableBodies(m_world, a, b, {anchor.x, anchor.y, lower, upper, maxMotorTorque, motorSpeed})) return -1;
  // The angles go to the library unconverted, which reads them as radians.
  if (!Accept(lower <= upper, "physics_joint_revolute_create: the lower angle is above the upper")) return -1;
  if (!Accept(maxMotorTorque >= 0.0f, "physics_joint_revolute_create: the motor torque is negative")) return -1;
  b2RevoluteJointDef def;
  def.Initialize(a->m_body, b->m_body, anchor);
  def.lowerAngle = lower;
  def.upperAngle = upper;
  def.enableLimit = limit;
  def.maxMotorTorque = maxMotorTorque;
  def.motorSpeed = motorSpeed;
  def.enableMotor = motor;
  def.collideConnected = collide;
  return IdOf(Physics_CreateJoint(this, def, PhysicsJointKind::kRevolute));
}

int32_t CPhysicsWorld::CreatePrismaticJoint(CPhysicsObject* a, CPhysicsObject* b, b2Vec2 anchor, b2Vec2 axis,
                                            float lower, float upper, bool limit, float maxMotorForce, float motorSpeed,
                                            bool motor, bool collide) {
  if (!JoinableBodies(m_world, a, b, {anchor.x, anchor.y, axis.x, axis.y, lower, upper, maxMotorForce, motorSpeed})) {
    return -1;
  }
  // The library's Initialize normalises the axis, so a zero or overflowing length is refused
  // first.
  if (!Accept(axis.LengthSquared() > 0.0f && std::isfinite(axis.LengthSquared()),
              "physics_joint_prismatic_create: the axis has no direction")) {
    return -1;
  }
  if (!Accept(lower <= upper, "physics_joint_prismatic_create: the lower translation is above the upper")) return -1;
  if (!Accept(maxMotorForce >= 0.0f, "physics_joint_prismatic_create: the motor force is negative")) return -1;
  b2PrismaticJointDef def;
  def.Initialize(a->m_body, b->m_body, anchor, axis);
  def.lowerTranslation = lower;
  def.upperTranslation = upper;
  def.enableLimit = limit;
  def.maxMotorForce = maxMotorForce;
  def.motorSpeed = motorSpeed;
  def.enableMotor = motor;
  def.collideConnected = collide;
  return IdOf(Physics_CreateJoint(this, def, PhysicsJointKind::kPrismatic));
}

int32_t CPhysicsWorld::CreatePulleyJoint(CPhysicsObject* a, CPhysicsObject* b, b2Vec2 groundA, b2Vec2 groundB,
                                         b2Vec2 localA, b2Vec2 localB, float ratio, bool collide) {
  if (!JoinableBodies(m_world, a, b,
                      {groundA.x, groundA.y, groundB.x, groundB.y, localA.x, localA.y, localB.x, localB.y, ratio})) {
    return -1;
  }
  // Ratios at or below the library's epsilon are refused, zero and negative ones included.
  if (!Accept(ratio > b2_epsilon, "physics_joint_pulley_create: the ratio is not above 0")) return -1;
  b2PulleyJointDef def;
  // Initialize takes world anchors, so the body-local points are turned into world points first.
  def.Initialize(a->m_body, b->m_body, groundA, groundB, a->m_body->GetWorldPoint(localA),
                 b->m_body->GetWorldPoint(localB), ratio);
  def.collideConnected = collide;
  return IdOf(Physics_CreateJoint(this, def, PhysicsJointKind::kPulley));
}

int32_t CPhysicsWorld::CreateWheelJoint(CPhysicsObject* a, CPhysicsObject* b, b2Vec2 anchor, b2Vec2 axis, bool motor,
                                        float maxMotorTorque, float motorSpeed, float frequency, float dampingRatio,
                                        bool collide) {
  if (!JoinableBodies(m_world, a, b,
                      {anchor.x, anchor.y, axis.x, axis.y, maxMotorTorque, motorSpeed, frequency, dampingRatio})) {
    return -1;
  }
  if (!Accept(axis.LengthSquared() > 0.0f && std::isfinite(axis.LengthSquared()),
              "physics_joint_wheel_create: the axis has no direction")) {
    return -1;
  }
  if (!Accept(maxMotorTorque >= 0.0f, "physics_joint_wheel_create: the motor torque is negative")) return -1;
  b2WheelJointDef def;
  def.Initialize(a->m_body, b->m_body, anchor, axis);
  def.enableMotor = motor;
  def.maxMotorTorque = maxMotorTorque;
  def.motorSpeed = motorSpeed;
  // Stiffness and damping come from frequency and damping ratio with the bodies' masses; the
  // record keeps the pair for GetValue and later ApplySpring calls.
  b2LinearStiffness(def.stiffness, def.damping, frequency, dampingRatio, a->m_body, b->m_body);
  def.collideConnected = collide;
  return IdOf(Physics_CreateJoint(this, def, PhysicsJointKind::kWheel, frequency, dampingRatio));
}

int32_t CPhysicsWorld::CreateGearJoint(CPhysicsObject* a, CPhysicsObject* b, CPhysicsJoint* joint1,
                                       CPhysicsJoint* joint2, float ratio) {
  // Missing joints, or joints other than revolute and prismatic, give -1 without a report.
  if (joint1 == nullptr || joint2 == nullptr) return -1;
  const auto gearable = [](const CPhysicsJoint* j) {
    return j->m_kind == PhysicsJointKind::kRevolute || j->m_kind == PhysicsJointKind::kPrismatic;
  };
  if (!gearable(joint1) || !gearable(joint2)) return -1;
  if (!JoinableBodies(m_world, a, b, {ratio})) return -1;
  // Each geared joint's world is read from its body A.
  if (!Accept(joint1->m_joint->GetBodyA()->GetWorld() == m_world && joint2->m_joint->GetBodyA()->GetWorld() == m_world,
              "physics_joint_gear_create: the joints are not of the current world")) {
    return -1;
  }
  b2GearJointDef def;
  def.bodyA = a->m_body;
  def.bodyB = b->m_body;
  def.joint1 = joint1->m_joint;
  def.joint2 = joint2->m_joint;
  def.ratio = ratio;
  // The gear's own bodies never collide through it.
  def.collideConnected = false;
  return IdOf(Physics_CreateJoint(this, def, PhysicsJointKind::kGear));
}

int32_t CPhysicsWorld::CreateWeldJoint(CPhysicsObject* a, CPhysicsObject* b, b2Vec2 anchor, float referenceAngle,
                                       float frequency, float dampingRatio, bool collide) {
  if (!JoinableBodies(m_world, a, b, {anchor.x, anchor.y, referenceAngle, frequency, dampingRatio})) return -1;
  b2WeldJointDef def;
  def.Initialize(a->m_body, b->m_body, anchor);
  // The reference angle goes to the library as given, read there as radians.
  def.referenceAngle = referenceAngle;
  b2AngularStiffness(def.stiffness, def.damping, frequency, dampingRatio, a->m_body, b->m_body);
  def.collideConnected = collide;
  return IdOf(Physics_CreateJoint(this, def, PhysicsJointKind::kWeld, frequency, dampingRatio));
}

int32_t CPhysicsWorld::CreateFrictionJoint(CPhysicsObject* a, CPhysicsObject* b, b2Vec2 anchor, float maxForce,
                                           float maxTorque, bool collide) {
  if (!JoinableBodies(m_world, a, b, {anchor.x, anchor.y, maxForce, maxTorque})) return -1;
  // Zero is allowed and gives a joint that resists nothing.
  if (!Accept(maxForce >= 0.0f && maxTorque >= 0.0f,
              "physics_joint_friction_create: the force or torque is negative")) {
    return -1;
  }
  b2FrictionJointDef def;
  def.Initialize(a->m_body, b->m_body, anchor);
  def.maxForce = maxForce;
  def.maxTorque = maxTorque;
  def.collideConnected = collide;
  return IdOf(Physics_CreateJoint(this, def, PhysicsJointKind::kFriction));
}

// Physics_DeleteJoint ignores the world passed on, so any filed id can be deleted here, whichever
// world its joint is in.
bool CPhysicsWorld::DeleteJoint(int32_t id) { return Physics_DeleteJoint(this, id); }
