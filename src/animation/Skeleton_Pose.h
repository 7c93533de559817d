// A skeleton's pose: one posable copy of a SkeletonData (Skeleton_Data.h) with bones holding
// local and world transforms, slots holding colour, attachment and deformed vertices, the draw
// order, IK constraints and the current skin. Animations write the local values;
// Skeleton_UpdateWorldTransform turns them into world transforms in an order that lets inverse
// kinematics see up-to-date parents; attachments then give world vertices for drawing and
// bounds. Each skeleton instance owns one Skeleton.
//
// Runtime records (Skeleton_Memory.h). Geometry is single precision with 0.017453292 degrees to
// radians and 57.295776 radians to degrees. The y-down flag (Bone_SetYDown) is process-wide:
// when it differs from a skeleton's flip y, the root's world y and the second row of every world
// matrix are negated, turning the data's y-up coordinates into the room's y-down ones. Main
// thread only.
#pragma once

#include <cstdint>

#include "animation/Skeleton_Data.h"

struct Attachment;
struct Skeleton;

struct Bone {
  BoneData* data;
  Skeleton* skeleton;
  Bone* parent;  // null for the root
  float x, y;
  float rotation;
  float rotationIK;  // the rotation the world transform uses
  float scaleX, scaleY;
  // The 2 × 2 world matrix (rotation and scale with the flips folded in) and world position.
  float m00, m01, worldX;
  float m10, m11, worldY;
  float worldRotation;
  float worldScaleX, worldScaleY;
};

struct Slot {
  SlotData* data;
  Bone* bone;
  float r, g, b, a;
  Attachment* attachment;  // borrowed from a skin or the instance's own attachments, or null
  int32_t attachmentVerticesCapacity;
  int32_t attachmentVerticesCount;  // deformed vertices in use (0: the attachment's own)
  float* attachmentVertices;        // owned
  float attachmentTime;             // the skeleton's time minus the time the attachment has shown
};

struct IkConstraint {
  IkConstraintData* data;
  int32_t bonesCount;
  Bone** bones;  // owned array, parent first
  Bone* target;
  int32_t bendDirection;  // +1 or -1
  float mix;              // 0 to 1
};

struct Skeleton {
  SkeletonData* data;  // borrowed
  int32_t bonesCount;
  Bone** bones;  // owned; bone i is the data's bone i
  Bone* root;    // bone 0, or null without bones
  int32_t slotsCount;
  Slot** slots;       // owned; setup order
  Slot** drawOrder;   // owned array of slotsCount slots: the order in which they are drawn
  int32_t ikConstraintsCount;
  IkConstraint** ikConstraints;  // owned; data order
  Skin* skin;                    // current skin, or null
  float r, g, b, a;              // tint, 1 when created
  float time;                    // advanced only by Skeleton_Update
  int32_t flipX, flipY;
  float x, y;  // added to every world vertex
  // The order of world transform updates: ikConstraintsCount + 1 lists of bones.
  int32_t boneCacheCount;
  int32_t* boneCacheCounts;
  Bone*** boneCache;
};

// A skeleton in setup pose over `data` (borrowed; it must outlive the skeleton): a bone per bone
// data, a slot per slot data set to setup (the default skin supplies setup attachments), the
// draw order in slot order, an IK constraint per constraint data, the update lists. It has no
// world transforms until the first Skeleton_UpdateWorldTransform. Null when an allocation
// fails.
Skeleton* Skeleton_Create(SkeletonData* data);
// Frees the update lists, bones, slots (with their deformed vertices), IK constraints, the draw
// order and the record. Null does nothing.
void Skeleton_Dispose(Skeleton* self);

// Rebuilds the update lists. For each bone B in bone order, walking C from B up to the root, the
// first C that lies on the chain of constraint k (from its last bone up to its first, lowest k
// first) puts B in lists k and k + 1; a bone that meets no chain goes in list 0.
void Skeleton_UpdateCache(Skeleton* self);
// Every bone's IK rotation becomes its rotation; then for each list i: its bones'
// Bone_UpdateWorldTransform in order and, for i below the constraint count, constraint i solved.
void Skeleton_UpdateWorldTransform(Skeleton* self);

void Skeleton_SetToSetupPose(Skeleton* self);
// Every bone to setup; every IK constraint's bend direction and mix from its data.
void Skeleton_SetBonesToSetupPose(Skeleton* self);
// The draw order to the slots' setup order; every slot to setup (Slot_SetToSetupPose).
void Skeleton_SetSlotsToSetupPose(Skeleton* self);

// By the data's name; null / -1 when none.
Bone* Skeleton_FindBone(const Skeleton* self, const char* name);
int32_t Skeleton_FindBoneIndex(const Skeleton* self, const char* name);
Slot* Skeleton_FindSlot(const Skeleton* self, const char* name);
int32_t Skeleton_FindSlotIndex(const Skeleton* self, const char* name);
IkConstraint* Skeleton_FindIkConstraint(const Skeleton* self, const char* name);

// Changes the skin. With a current skin, slots showing an attachment of it get the new skin's
// attachment of the same entry name when it has one; without, every slot whose data names a
// setup attachment gets the new skin's attachment of that name when it has one. The current
// skin becomes `skin`, also when it is null (then no attachment changes).
void Skeleton_SetSkin(Skeleton* self, Skin* skin);
// Null name: the skin becomes none, attachments stay, 1. A name that is no skin of the data: 0,
// nothing changes. Else Skeleton_SetSkin with that skin and 1.
int32_t Skeleton_SetSkinByName(Skeleton* self, const char* skinName);
// Index -1: null; else the current skin's attachment for (index, name), else the default
// skin's, else null.
Attachment* Skeleton_GetAttachmentForSlotIndex(const Skeleton* self, int32_t slotIndex, const char* attachmentName);
// The slot index from the data's slot of that name, then as above.
Attachment* Skeleton_GetAttachmentForSlotName(const Skeleton* self, const char* slotName, const char* attachmentName);
// On the first slot of that name: with a name, the attachment looked up as above is set (0 when
// there is none); with null the slot is cleared. 1 when set or cleared, 0 when no such slot.
int32_t Skeleton_SetAttachment(Skeleton* self, const char* slotName, const char* attachmentName);
// time += delta.
void Skeleton_Update(Skeleton* self, float delta);

// A bone over `data` in setup pose, with its skeleton and parent (borrowed).
Bone* Bone_Create(BoneData* data, Skeleton* skeleton, Bone* parent);
void Bone_Dispose(Bone* self);
// x, y, rotation, IK rotation, scale x, scale y from the data.
void Bone_SetToSetupPose(Bone* self);
// The world transform from the local values and the parent's world transform (or the
// skeleton's flips and the y-down flag for the root). The skeleton's x, y are not part of it.
void Bone_UpdateWorldTransform(Bone* self);
// A world position taken into the bone's space, into *localX, *localY.
void Bone_WorldToLocal(const Bone* self, float worldX, float worldY, float* localX, float* localY);
// A position in the bone's space taken into the world, into *worldX, *worldY.
void Bone_LocalToWorld(const Bone* self, float localX, float localY, float* worldX, float* worldY);
// Sets the process-wide y-down flag (0 at start; nothing clears it).
void Bone_SetYDown(int32_t yDown);

// A slot over `data` on `bone` (borrowed), set to setup pose.
Slot* Slot_Create(SlotData* data, Bone* bone);
// Frees the deformed vertices and the record.
void Slot_Dispose(Slot* self);
// Colour from the data; the setup attachment (when the data names one) looked up for the slot's
// index in the skeleton data (Skeleton_GetAttachmentForSlotIndex), else none.
void Slot_SetToSetupPose(Slot* self);
// Sets the attachment (or none), drops the deformed vertices (count 0) and starts the
// attachment's time at the skeleton's current time.
void Slot_SetAttachment(Slot* self, Attachment* attachment);
// Stores / answers the time the attachment has shown, against the skeleton's time.
void Slot_SetAttachmentTime(Slot* self, float time);
float Slot_GetAttachmentTime(const Slot* self);

// A constraint over `data` on the skeleton's bones of the same names, with the data's bend
// direction and mix; null when an allocation fails.
IkConstraint* IkConstraint_Create(IkConstraintData* data, const Skeleton* skeleton);
void IkConstraint_Dispose(IkConstraint* self);
// Solves the constraint: one bone (IkConstraint_Apply1) or two (IkConstraint_Apply2) toward the
// target's world position with the mix; other counts, or a missing bone, do nothing.
void IkConstraint_Apply(IkConstraint* self);
// Turns the bone toward (targetX, targetY) by `alpha` of the way (the difference not wrapped).
void IkConstraint_Apply1(Bone* bone, float targetX, float targetY, float alpha);
// Turns a two-bone chain so the child's end reaches toward (targetX, targetY), bending to the
// side `bendDirection` gives; alpha 0 restores both IK rotations to the plain rotations. With a
// degenerate chain (2 × the two lengths below 0.0001) only the child turns.
void IkConstraint_Apply2(Bone* parent, Bone* child, float targetX, float targetY, int32_t bendDirection,
                         float alpha);
