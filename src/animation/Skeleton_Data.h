// The shared, read-only setup side of a skeleton: SkeletonData with its bones, slots, skins,
// events, animations and IK constraints, and the skin table that maps (slot index, name) to
// attachments. One SkeletonData is built per skeleton sprite by the skeleton JSON reader and
// shared by every instance; the pose records (Skeleton_Pose.h) point into it.
//
// Runtime records (Skeleton_Memory.h): created zeroed through the allocation hooks, each with a
// create and a dispose function; names are owned copies; a record owns what it creates and
// borrows what it looks up. Lookups by name compare byte for byte, scan in array order and
// answer the first match; every lookup answers null (or -1) for a null name. Floats are single
// precision, angles in degrees. Main thread only.
#pragma once

#include <cstdint>

struct Animation;
struct Attachment;
struct Skeleton;

struct BoneData {
  char* name;
  BoneData* parent;  // null for the root
  float length;
  float x, y;
  float rotation;
  float scaleX, scaleY;   // 1 when created
  int32_t inheritScale;   // 1 when created
  int32_t inheritRotation;  // 1 when created
};

struct SlotData {
  char* name;
  BoneData* boneData;
  char* attachmentName;  // the attachment shown in the setup pose, or null
  float r, g, b, a;      // 1 when created
  int32_t additiveBlending;  // kept, not used by drawing
};

struct EventData {
  char* name;
  int32_t intValue;
  float floatValue;
  char* stringValue;  // owned, or null
};

// One key of an event timeline.
struct Event {
  EventData* data;
  int32_t intValue;
  float floatValue;
  char* stringValue;  // owned copy, or null
};

struct IkConstraintData {
  char* name;
  int32_t bonesCount;  // 1 or 2 are solved
  BoneData** bones;    // owned array (Skel_Malloc), parent first; the bones are borrowed
  BoneData* target;
  int32_t bendDirection;  // +1 or -1; 1 when created
  float mix;              // 1 when created
};

struct SkinEntry {
  int32_t slotIndex;
  char* name;              // owned
  Attachment* attachment;  // owned
  SkinEntry* next;
};

// A table of attachments by (slot index, name). New entries go to the front, so for one pair
// the entry added last is found first.
struct Skin {
  char* name;
  SkinEntry* entries;
};

struct SkeletonData {
  char* version;  // owned, or null
  char* hash;     // owned, or null
  float width, height;
  int32_t bonesCount;
  BoneData** bones;  // every bone after its parent; bone 0 is the root
  int32_t slotsCount;
  SlotData** slots;  // setup draw order
  int32_t skinsCount;
  Skin** skins;      // file order
  Skin* defaultSkin;  // also in skins, or null
  int32_t eventsCount;
  EventData** events;
  int32_t animationsCount;
  Animation** animations;
  int32_t ikConstraintsCount;
  IkConstraintData** ikConstraints;  // the order of solving
};

// An empty record; null when the allocation fails (so for every create below).
SkeletonData* SkeletonData_Create();
// Disposes bones, slots, skins (with their attachments), events, animations and IK constraints,
// then frees the arrays and the record. Null does nothing (so for every dispose below).
void SkeletonData_Dispose(SkeletonData* data);
BoneData* SkeletonData_FindBone(const SkeletonData* data, const char* name);
int32_t SkeletonData_FindBoneIndex(const SkeletonData* data, const char* name);  // -1: none
SlotData* SkeletonData_FindSlot(const SkeletonData* data, const char* name);
int32_t SkeletonData_FindSlotIndex(const SkeletonData* data, const char* name);  // -1: none
Skin* SkeletonData_FindSkin(const SkeletonData* data, const char* name);
EventData* SkeletonData_FindEvent(const SkeletonData* data, const char* name);
Animation* SkeletonData_FindAnimation(const SkeletonData* data, const char* name);
IkConstraintData* SkeletonData_FindIkConstraint(const SkeletonData* data, const char* name);

// A bone with a copy of the name, the parent borrowed, scales 1, both inherit flags 1.
BoneData* BoneData_Create(const char* name, BoneData* parent);
void BoneData_Dispose(BoneData* data);

// A slot on `boneData` (borrowed), colour 1, 1, 1, 1, no setup attachment.
SlotData* SlotData_Create(const char* name, BoneData* boneData);
void SlotData_Dispose(SlotData* data);
// Replaces the setup attachment name with a copy of `name`, or clears it for null.
void SlotData_SetAttachmentName(SlotData* data, const char* name);

// Records with a copy of the name (the event's data borrowed); values zero.
EventData* EventData_Create(const char* name);
void EventData_Dispose(EventData* data);
Event* Event_Create(EventData* data);
void Event_Dispose(Event* event);

// A constraint with a copy of the name, no bones, bend direction 1, mix 1.
IkConstraintData* IkConstraintData_Create(const char* name);
void IkConstraintData_Dispose(IkConstraintData* data);

Skin* Skin_Create(const char* name);
// Releases every entry's attachment (through its kind's dispose), the names and the skin.
void Skin_Dispose(Skin* skin);
// A new entry at the front; the skin now owns the attachment. A failed allocation disposes the
// attachment, so it is never lost.
void Skin_AddAttachment(Skin* skin, int32_t slotIndex, const char* name, Attachment* attachment);
// The first entry with that slot index and name; null when none.
Attachment* Skin_GetAttachment(const Skin* skin, int32_t slotIndex, const char* name);
// The name of the n-th entry (counting from 0, list order) with that slot index; null when none.
const char* Skin_GetAttachmentName(const Skin* skin, int32_t slotIndex, int32_t n);
// For each entry of `oldSkin`: when the skeleton's slot of the entry's index shows that very
// attachment, the slot gets `skin`'s attachment for (index, entry name) when it has one.
void Skin_AttachAll(const Skin* skin, Skeleton* skeleton, const Skin* oldSkin);
