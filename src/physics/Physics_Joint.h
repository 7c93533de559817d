// Joints between the bodies of two instances, named by a joint id. One table for the whole run
// files a CPhysicsJoint record per id; ids come from one counter that is never reset, so an id
// is never given twice. The library world owns the library joints; the table owns the records.
// A joint always leaves the table before the library destroys it (by physics_joint_delete, with
// its body, with its world), and a gear joint goes before either joint it uses. The creators of
// the nine kinds are CPhysicsWorld's (Physics_World.h). Every value is checked before it reaches
// the library, whose failed assertions end the process. Main thread only.
#pragma once

#include <box2d/box2d.h>

#include <cstdint>

class CPhysicsWorld;

// The kinds of joints scripts see, by the library's type numbers. A rope is a library distance
// joint kept apart by the record.
enum class PhysicsJointKind : int32_t {
  kRevolute = 1,
  kPrismatic = 2,
  kDistance = 3,
  kPulley = 4,
  kGear = 6,
  kWheel = 7,
  kWeld = 8,
  kFriction = 9,
  kRope = 10,
};

// The values of physics_joint_get_value / physics_joint_set_value by field number (0..24).
enum PhysicsJointField : int32_t {
  kJointAnchor1X = 0,
  kJointAnchor1Y = 1,
  kJointAnchor2X = 2,
  kJointAnchor2Y = 3,
  kJointReactionForceX = 4,
  kJointReactionForceY = 5,
  kJointReactionTorque = 6,
  kJointMotorSpeed = 7,
  kJointAngle = 8,
  kJointMotorTorque = 9,
  kJointMaxMotorTorque = 10,
  kJointTranslation = 11,
  kJointSpeed = 12,
  kJointMotorForce = 13,
  kJointMaxMotorForce = 14,
  kJointLength1 = 15,
  kJointLength2 = 16,
  kJointDampingRatio = 17,
  kJointFrequency = 18,
  kJointLowerLimit = 19,
  kJointUpperLimit = 20,
  kJointLimitEnabled = 21,
  kJointRopeLength = 22,
  kJointMaxTorque = 23,
  kJointMaxForce = 24,
};

class CPhysicsJoint {
 public:
  CPhysicsJoint(CPhysicsWorld* world, b2Joint* joint, int32_t id, PhysicsJointKind kind, float frequency,
                float dampingRatio)
      : m_world(world), m_joint(joint), m_id(id), m_kind(kind), m_frequency(frequency), m_dampingRatio(dampingRatio) {}

  // Revolute, prismatic and wheel joints: both bodies are woken and the motor switched on or off.
  // Other kinds: nothing.
  void EnableMotor(bool on);
  // The field's value (metres, radians, newtons, except field 19 and 20 in degrees); 0 for a
  // field the kind lacks or outside 0..24. Reaction force and torque are queried with
  // 1 / (update speed of `current`, the current room's world; 0 without one), motor torque and
  // force with 1 / (update speed of the joint's own world).
  float GetValue(int32_t field, const CPhysicsWorld* current) const;
  // Sets the field; nothing for a field the kind lacks or cannot set, or outside 0..24. A value the
  // library would abort on (not finite; a negative maximum torque or force; limits whose lower
  // end passes the upper) changes nothing and is reported through Physics_ErrorCallback.
  void SetValue(int32_t field, float value);

  CPhysicsWorld* m_world;  // the world it was made in
  b2Joint* m_joint;        // the library joint (its user data points back to this record)
  int32_t m_id;
  PhysicsJointKind m_kind;
  // Distance, wheel and weld springs: what scripts set. The library is handed the stiffness and
  // damping these give with the joint's bodies.
  float m_frequency;
  float m_dampingRatio;

 private:
  // Hands the library the spring of m_frequency and m_dampingRatio.
  void ApplySpring();
};

// The library makes the joint in the world; the record takes the next id and is filed under it.
// Null when the world is locked inside a step.
CPhysicsJoint* Physics_CreateJoint(CPhysicsWorld* world, const b2JointDef& def, PhysicsJointKind kind,
                                   float frequency = 0.0f, float dampingRatio = 0.0f);
// The record of the id, null when none is filed.
CPhysicsJoint* Physics_FindJoint(int32_t id);
// The record of a library joint, null when none is filed.
CPhysicsJoint* Physics_FindJointWrapper(const b2Joint* joint);
// False when the id is not filed. Otherwise every gear joint using the joint is deleted first,
// then the record is unfiled, the library destroys the joint in the world that holds it and the
// record is freed. `world` is the caller's world (the current room's); a joint of another world
// is still destroyed in its own.
bool Physics_DeleteJoint(CPhysicsWorld* world, int32_t id);
// Deletes every filed joint attached to the body (and the gears using them).
void Physics_DeleteBodyJoints(b2Body* body);
// Deletes every filed joint of the world (gears first).
void Physics_DeleteWorldJoints(CPhysicsWorld* world);
// The number of filed joints.
int32_t Physics_JointCount();
