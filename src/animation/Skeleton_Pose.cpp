/*
 * Builds and updates one instance's pose from the shared SkeletonData: a Bone per bone, a Slot per
 * slot and an IkConstraint per constraint, all pointing back into the data. Skeleton_Create then
 * sorts the bones into cache lists. Skeleton_UpdateWorldTransform walks those lists in order and
 * applies constraint k after list k, so the bones that constraint moves are computed again in list
 * k + 1. Each bone derives its world position, scale, rotation and 2×2 matrix from its parent's.
 * The flip flags and the process-wide y-down flag set the signs of the matrix rows. Slots take
 * attachments by slot index, first from the skeleton's skin and then from the data's default skin,
 * and their attachment times are measured against the skeleton time that Skeleton_Update advances.
 */
#include "animation/Skeleton_Pose.h"

#include <cmath>
#include <cstring>

#include "animation/Skeleton_Memory.h"

namespace {

// Degrees to radians (π / 180) and back, as single-precision factors.
constexpr float kDegRad = 0.017453292f;
constexpr float kRadDeg = 57.295776f;

// Brings an angle difference into -180..180 by one turn at most.
float WrapOnce(float degrees) {
  // Removes only one turn: 200 gives -160, but 600 gives 240.
  if (degrees > 180) return degrees - 360;
  if (degrees < -180) return degrees + 360;
  return degrees;
}

// The skeleton's second row sign: flip y differs from the y-down flag.
bool FlipsY(const Skeleton* skeleton) { return (skeleton->flipY != 0) != (g_animationProcess.yDown != 0); }

// A null array skips both the disposes and the free. Otherwise exactly `count` entries are
// disposed, so callers pass the count of records actually created.
template <typename T>
void DisposeAll(T** items, int32_t count, void (*dispose)(T*)) {
  if (items == nullptr) return;
  for (int32_t i = 0; i < count; ++i) dispose(items[i]);
  Skel_Free(items);
}

// Leaves the cache empty with a zero count, so a second call, as Skeleton_UpdateCache and
// Skeleton_Dispose may make, frees nothing twice.
void FreeCache(Skeleton* self) {
  for (int32_t i = 0; self->boneCache != nullptr && i < self->boneCacheCount; ++i) Skel_Free(self->boneCache[i]);
  Skel_Free(self->boneCache);
  Skel_Free(self->boneCacheCounts);
  self->boneCache = nullptr;
  self->boneCacheCounts = nullptr;
  self->boneCacheCount = 0;
}

// An exact byte comparison, and a null on either side never matches, unlike the case-folding
// NamesEqual of the JSON reader.
bool SameName(const char* a, const char* b) { return a != nullptr && b != nullptr && std::strcmp(a, b) == 0; }

}  // namespace

// ---- Skeleton ----

Skeleton* Skeleton_Create(SkeletonData* data) {
  // A zeroed record, so its skin is null, its time is 0 and every count starts at 0.
  Skeleton* self = Skel_New<Skeleton>(1, __FILE__, __LINE__);
  if (self == nullptr) return nullptr;
  self->data = data;
  self->r = self->g = self->b = self->a = 1;
  // A negative count in the data is treated as zero.
  const size_t bones = static_cast<size_t>(data->bonesCount > 0 ? data->bonesCount : 0);
  const size_t slots = static_cast<size_t>(data->slotsCount > 0 ? data->slotsCount : 0);
  const size_t constraints = static_cast<size_t>(data->ikConstraintsCount > 0 ? data->ikConstraintsCount : 0);
  self->bones = Skel_New<Bone*>(bones, __FILE__, __LINE__);
  self->slots = Skel_New<Slot*>(slots, __FILE__, __LINE__);
  self->drawOrder = Skel_New<Slot*>(slots, __FILE__, __LINE__);
  self->ikConstraints = Skel_New<IkConstraint*>(constraints, __FILE__, __LINE__);
  // An empty array may come back null from the allocation hook.
  bool ok = (self->bones != nullptr || bones == 0) && (self->slots != nullptr || slots == 0) &&
            (self->drawOrder != nullptr || slots == 0) && (self->ikConstraints != nullptr || constraints == 0);
  // bonesCount grows only after each bone is made, so if creation fails part way, Skeleton_Dispose
  // releases exactly the bones that exist.
  for (size_t i = 0; ok && i < bones; ++i) {
    BoneData* boneData = data->bones[i];
    Bone* parent = nullptr;
    // Parents precede their children in the data.
    for (size_t j = 0; boneData->parent != nullptr && j < i; ++j) {
      if (data->bones[j] == boneData->parent) {
        parent = self->bones[j];
        break;
      }
    }
    self->bones[i] = Bone_Create(boneData, self, parent);
    if (self->bones[i] == nullptr) break;
    self->bonesCount = static_cast<int32_t>(i + 1);
  }
  ok = ok && static_cast<size_t>(self->bonesCount) == bones;
  // The root is bone 0, matching the data's order.
  self->root = self->bonesCount > 0 ? self->bones[0] : nullptr;
  for (size_t i = 0; ok && i < slots; ++i) {
    SlotData* slotData = data->slots[i];
    Bone* bone = nullptr;
    for (size_t j = 0; j < bones; ++j) {
      if (data->bones[j] == slotData->boneData) {
        bone = self->bones[j];
        break;
      }
    }
    // A slot whose bone is not one of the data's fails the creation.
    self->slots[i] = bone != nullptr ? Slot_Create(slotData, bone) : nullptr;
    if (self->slots[i] == nullptr) break;
    self->slotsCount = static_cast<int32_t>(i + 1);
    // The draw order starts as the setup order.
    self->drawOrder[i] = self->slots[i];
  }
  ok = ok && static_cast<size_t>(self->slotsCount) == slots;
  for (size_t i = 0; ok && i < constraints; ++i) {
    self->ikConstraints[i] = IkConstraint_Create(data->ikConstraints[i], self);
    if (self->ikConstraints[i] == nullptr) break;
    self->ikConstraintsCount = static_cast<int32_t>(i + 1);
  }
  ok = ok && static_cast<size_t>(self->ikConstraintsCount) == constraints;
  // Without the cache the instance cannot be updated, so a failed cache build fails the whole
  // creation.
  if (ok) Skeleton_UpdateCache(self);
  if (!ok || self->boneCache == nullptr) {
    Skeleton_Dispose(self);
    return nullptr;
  }
  return self;
}

// drawOrder only borrows the slots, so only its array is freed. The SkeletonData is borrowed and
// stays alive.
void Skeleton_Dispose(Skeleton* self) {
  if (self == nullptr) return;
  FreeCache(self);
  DisposeAll(self->bones, self->bonesCount, Bone_Dispose);
  DisposeAll(self->slots, self->slotsCount, Slot_Dispose);
  DisposeAll(self->ikConstraints, self->ikConstraintsCount, IkConstraint_Dispose);
  Skel_Free(self->drawOrder);
  Skel_Free(self);
}

// Builds ikConstraintsCount + 1 lists, each with room for every bone. A bone goes to list 0 when
// neither it nor any ancestor lies in a constraint's chain. Otherwise it goes to lists k and k +
// 1, where k is the first constraint found in the chain of its nearest such ancestor or itself.
// Example: root 0, upper 1, lower 2 and hand 3 (under lower), with one constraint on upper→lower,
// gives the lists [root, upper, lower, hand] and [upper, lower, hand]. Bones keep array order
// within each list, so parents come first.
void Skeleton_UpdateCache(Skeleton* self) {
  FreeCache(self);
  const int32_t lists = self->ikConstraintsCount + 1;
  const size_t bones = static_cast<size_t>(self->bonesCount);
  self->boneCacheCounts = Skel_New<int32_t>(static_cast<size_t>(lists), __FILE__, __LINE__);
  self->boneCache = Skel_New<Bone**>(static_cast<size_t>(lists), __FILE__, __LINE__);
  bool ok = self->boneCacheCounts != nullptr && self->boneCache != nullptr;
  for (int32_t i = 0; ok && i < lists; ++i) {
    self->boneCache[i] = Skel_New<Bone*>(bones, __FILE__, __LINE__);
    ok = self->boneCache[i] != nullptr || bones == 0;
  }
  if (!ok) {
    // A partial build records how many lists may hold blocks, so that FreeCache releases the
    // blocks that were allocated. The lists were zeroed, so the rest are null.
    self->boneCacheCount = self->boneCache != nullptr ? lists : 0;
    FreeCache(self);
    return;
  }
  self->boneCacheCount = lists;
  for (int32_t b = 0; b < self->bonesCount; ++b) {
    Bone* bone = self->bones[b];
    int32_t list = -1;
    // Climbs from the bone toward the root. At each ancestor every constraint is tried in order,
    // and the first match decides.
    for (const Bone* current = bone; current != nullptr && list < 0; current = current->parent) {
      for (int32_t k = 0; k < self->ikConstraintsCount && list < 0; ++k) {
        const IkConstraint* constraint = self->ikConstraints[k];
        if (constraint->bonesCount <= 0) continue;
        const Bone* first = constraint->bones[0];
        // From the chain's last bone up to its first, inclusive (the root ends a broken chain).
        for (const Bone* chain = constraint->bones[constraint->bonesCount - 1]; chain != nullptr;
             chain = chain->parent) {
          if (chain == current) {
            list = k;
            break;
          }
          if (chain == first) break;
        }
      }
    }
    if (list < 0) {
      // Each bone is added at most once per list and each list holds bonesCount entries, so the
      // counts stay within the blocks.
      self->boneCache[0][self->boneCacheCounts[0]++] = bone;
    } else {
      self->boneCache[list][self->boneCacheCounts[list]++] = bone;
      self->boneCache[list + 1][self->boneCacheCounts[list + 1]++] = bone;
    }
  }
}

// Every rotationIK is first reset to the animated rotation, so constraint results from the last
// update do not carry over. After list i, constraint i writes new rotationIK values, and the next
// list recomputes the world transforms from them. The last list has no constraint after it.
void Skeleton_UpdateWorldTransform(Skeleton* self) {
  for (int32_t i = 0; i < self->bonesCount; ++i) self->bones[i]->rotationIK = self->bones[i]->rotation;
  for (int32_t i = 0; i < self->boneCacheCount; ++i) {
    for (int32_t j = 0; j < self->boneCacheCounts[i]; ++j) Bone_UpdateWorldTransform(self->boneCache[i][j]);
    if (i < self->ikConstraintsCount) IkConstraint_Apply(self->ikConstraints[i]);
  }
}

void Skeleton_SetToSetupPose(Skeleton* self) {
  Skeleton_SetBonesToSetupPose(self);
  Skeleton_SetSlotsToSetupPose(self);
}

// Also restores each constraint's bend direction and mix from its data. World transforms stay as
// they were until the next update.
void Skeleton_SetBonesToSetupPose(Skeleton* self) {
  for (int32_t i = 0; i < self->bonesCount; ++i) Bone_SetToSetupPose(self->bones[i]);
  for (int32_t i = 0; i < self->ikConstraintsCount; ++i) {
    IkConstraint* constraint = self->ikConstraints[i];
    constraint->bendDirection = constraint->data->bendDirection;
    constraint->mix = constraint->data->mix;
  }
}

// Attachments are looked up through the current skin, so a skin set before this call decides the
// setup attachments.
void Skeleton_SetSlotsToSetupPose(Skeleton* self) {
  for (int32_t i = 0; i < self->slotsCount; ++i) {
    self->drawOrder[i] = self->slots[i];
    Slot_SetToSetupPose(self->slots[i]);
  }
}

Bone* Skeleton_FindBone(const Skeleton* self, const char* name) {
  const int32_t i = Skeleton_FindBoneIndex(self, name);
  return i >= 0 ? self->bones[i] : nullptr;
}

// A linear scan that returns the first match, and -1 for a null name.
int32_t Skeleton_FindBoneIndex(const Skeleton* self, const char* name) {
  for (int32_t i = 0; i < self->bonesCount; ++i) {
    if (SameName(self->bones[i]->data->name, name)) return i;
  }
  return -1;
}

Slot* Skeleton_FindSlot(const Skeleton* self, const char* name) {
  const int32_t i = Skeleton_FindSlotIndex(self, name);
  return i >= 0 ? self->slots[i] : nullptr;
}

int32_t Skeleton_FindSlotIndex(const Skeleton* self, const char* name) {
  for (int32_t i = 0; i < self->slotsCount; ++i) {
    if (SameName(self->slots[i]->data->name, name)) return i;
  }
  return -1;
}

IkConstraint* Skeleton_FindIkConstraint(const Skeleton* self, const char* name) {
  for (int32_t i = 0; i < self->ikConstraintsCount; ++i) {
    if (SameName(self->ikConstraints[i]->data->name, name)) return self->ikConstraints[i];
  }
  return nullptr;
}

// With a previous skin, only slots that show one of the old skin's attachments switch, each to the
// new skin's attachment under the same name. With no previous skin, each slot that has a setup
// attachment name takes the new skin's attachment when there is one. Slots with no match keep what
// they show. A null skin only clears the pointer, so attachments stay.
void Skeleton_SetSkin(Skeleton* self, Skin* skin) {
  if (skin != nullptr) {
    if (self->skin != nullptr) {
      Skin_AttachAll(skin, self, self->skin);
    } else {
      for (int32_t i = 0; i < self->slotsCount; ++i) {
        Slot* slot = self->slots[i];
        const char* name = slot->data->attachmentName;
        if (name == nullptr) continue;
        Attachment* attachment = Skin_GetAttachment(skin, i, name);
        if (attachment != nullptr) Slot_SetAttachment(slot, attachment);
      }
    }
  }
  self->skin = skin;
}

// Answers 1 on success, including clearing the skin for a null name, and 0 when no skin has that
// name. In that case nothing changes.
int32_t Skeleton_SetSkinByName(Skeleton* self, const char* skinName) {
  if (skinName == nullptr) {
    Skeleton_SetSkin(self, nullptr);
    return 1;
  }
  Skin* skin = SkeletonData_FindSkin(self->data, skinName);
  if (skin == nullptr) return 0;
  Skeleton_SetSkin(self, skin);
  return 1;
}

// Slot index -1, which a failed name lookup gives, answers null. The skeleton's skin takes
// precedence, and the default skin is the fallback.
Attachment* Skeleton_GetAttachmentForSlotIndex(const Skeleton* self, int32_t slotIndex, const char* attachmentName) {
  if (slotIndex == -1) return nullptr;
  if (self->skin != nullptr) {
    Attachment* attachment = Skin_GetAttachment(self->skin, slotIndex, attachmentName);
    if (attachment != nullptr) return attachment;
  }
  if (self->data->defaultSkin != nullptr) return Skin_GetAttachment(self->data->defaultSkin, slotIndex, attachmentName);
  return nullptr;
}

Attachment* Skeleton_GetAttachmentForSlotName(const Skeleton* self, const char* slotName, const char* attachmentName) {
  // Uses the data's slot index, which matches the skeleton's because the slots were created in
  // data order.
  return Skeleton_GetAttachmentForSlotIndex(self, SkeletonData_FindSlotIndex(self->data, slotName), attachmentName);
}

// Only the first slot with that name is used. Answers 0, leaving the slot unchanged, when no slot
// matches or the attachment is not found. A null attachment name clears the slot and answers 1.
int32_t Skeleton_SetAttachment(Skeleton* self, const char* slotName, const char* attachmentName) {
  for (int32_t i = 0; i < self->slotsCount; ++i) {
    Slot* slot = self->slots[i];
    if (!SameName(slot->data->name, slotName)) continue;
    if (attachmentName == nullptr) {
      Slot_SetAttachment(slot, nullptr);
      return 1;
    }
    Attachment* attachment = Skeleton_GetAttachmentForSlotIndex(self, i, attachmentName);
    if (attachment == nullptr) return 0;
    Slot_SetAttachment(slot, attachment);
    return 1;
  }
  return 0;
}

// Only advances the clock that attachment times are measured against.
void Skeleton_Update(Skeleton* self, float delta) { self->time += delta; }

// ---- Bone ----

Bone* Bone_Create(BoneData* data, Skeleton* skeleton, Bone* parent) {
  // Starts in the setup pose. World values and the matrix stay zero until the first world update.
  Bone* self = Skel_New<Bone>(1, __FILE__, __LINE__);
  if (self == nullptr) return nullptr;
  self->data = data;
  self->skeleton = skeleton;
  self->parent = parent;
  Bone_SetToSetupPose(self);
  return self;
}

void Bone_Dispose(Bone* self) { Skel_Free(self); }

// Also resets rotationIK. The world transform is not recomputed here.
void Bone_SetToSetupPose(Bone* self) {
  const BoneData* data = self->data;
  self->x = data->x;
  self->y = data->y;
  self->rotation = data->rotation;
  self->rotationIK = data->rotation;
  self->scaleX = data->scaleX;
  self->scaleY = data->scaleY;
}

// The parent's world values must already be current, which the cache's parent-first order
// provides. Rotation comes from rotationIK, not rotation. Example: a parent at world (10, 0) with
// an identity matrix and a child at local (5, 2) gives world (15, 2).
void Bone_UpdateWorldTransform(Bone* self) {
  const Skeleton* skeleton = self->skeleton;
  const bool flipY = FlipsY(skeleton);
  if (const Bone* parent = self->parent) {
    self->worldX = self->x * parent->m00 + self->y * parent->m01 + parent->worldX;
    self->worldY = self->x * parent->m10 + self->y * parent->m11 + parent->worldY;
    if (self->data->inheritScale) {
      self->worldScaleX = parent->worldScaleX * self->scaleX;
      self->worldScaleY = parent->worldScaleY * self->scaleY;
    } else {
      self->worldScaleX = self->scaleX;
      self->worldScaleY = self->scaleY;
    }
    self->worldRotation = self->data->inheritRotation ? parent->worldRotation + self->rotationIK : self->rotationIK;
  } else {
    // A root has no matrix above it, so the flips negate its position directly.
    self->worldX = skeleton->flipX ? -self->x : self->x;
    self->worldY = flipY ? -self->y : self->y;
    self->worldScaleX = self->scaleX;
    self->worldScaleY = self->scaleY;
    self->worldRotation = self->rotationIK;
  }
  const float radians = self->worldRotation * kDegRad;
  const float c = std::cos(radians);
  const float s = std::sin(radians);
  // Flip x negates the first row and flip y the second. Example: rotation 90, scales 1 and no
  // flips give m00 0, m01 -1, m10 1, m11 0, so local +x maps to world +y.
  if (skeleton->flipX) {
    self->m00 = -c * self->worldScaleX;
    self->m01 = s * self->worldScaleY;
  } else {
    self->m00 = c * self->worldScaleX;
    self->m01 = -s * self->worldScaleY;
  }
  if (flipY) {
    self->m10 = -s * self->worldScaleX;
    self->m11 = -c * self->worldScaleY;
  } else {
    self->m10 = s * self->worldScaleX;
    self->m11 = c * self->worldScaleY;
  }
}

void Bone_WorldToLocal(const Bone* self, float worldX, float worldY, float* localX, float* localY) {
  // The inverse of the world matrix. It equals the form that takes m00 for x and m11 for y (both
  // negated when exactly one axis is flipped) whenever the two world scales are equal, and stays
  // the inverse when they are not.
  const float dx = worldX - self->worldX;
  const float dy = worldY - self->worldY;
  // Example: the 90° bone above at world (10, 0) has determinant 1, and world (10, 5) gives local
  // (5, 0).
  const float inverse = 1 / (self->m00 * self->m11 - self->m01 * self->m10);
  *localX = dx * self->m11 * inverse - dy * self->m01 * inverse;
  *localY = dy * self->m00 * inverse - dx * self->m10 * inverse;
}

// The same affine map that places a child bone at its world position.
void Bone_LocalToWorld(const Bone* self, float localX, float localY, float* worldX, float* worldY) {
  *worldX = localX * self->m00 + localY * self->m01 + self->worldX;
  *worldY = localX * self->m10 + localY * self->m11 + self->worldY;
}

// Process-wide: it changes the row signs of every skeleton at its next world update, combined with
// each skeleton's own flip y.
void Bone_SetYDown(int32_t yDown) { g_animationProcess.yDown = yDown; }

// ---- Slot ----

Slot* Slot_Create(SlotData* data, Bone* bone) {
  // During Skeleton_Create the skeleton's skin is still null, so the setup attachment can only
  // come from the default skin.
  Slot* self = Skel_New<Slot>(1, __FILE__, __LINE__);
  if (self == nullptr) return nullptr;
  self->data = data;
  self->bone = bone;
  Slot_SetToSetupPose(self);
  return self;
}

// The slot owns its attachment vertex buffer. The attachment itself is borrowed from a skin.
void Slot_Dispose(Slot* self) {
  if (self == nullptr) return;
  Skel_Free(self->attachmentVertices);
  Skel_Free(self);
}

void Slot_SetToSetupPose(Slot* self) {
  const SlotData* data = self->data;
  self->r = data->r;
  self->g = data->g;
  self->b = data->b;
  self->a = data->a;
  Attachment* attachment = nullptr;
  if (data->attachmentName != nullptr) {
    const Skeleton* skeleton = self->bone->skeleton;
    const SkeletonData* skeletonData = skeleton->data;
    // The slot index is found by identity among the data's slots. A SlotData that is not among
    // them gets no attachment.
    for (int32_t i = 0; i < skeletonData->slotsCount; ++i) {
      if (skeletonData->slots[i] == data) {
        attachment = Skeleton_GetAttachmentForSlotIndex(skeleton, i, data->attachmentName);
        break;
      }
    }
  }
  Slot_SetAttachment(self, attachment);
}

// The vertex count is cleared while the buffer is kept. The time is stamped so that the
// attachment's time restarts at 0.
void Slot_SetAttachment(Slot* self, Attachment* attachment) {
  self->attachment = attachment;
  self->attachmentVerticesCount = 0;
  self->attachmentTime = self->bone->skeleton->time;
}

// Stores the skeleton time at which the attachment would have been set. Example: at skeleton time
// 10, setting 3 stores 7, so Slot_GetAttachmentTime answers 3 and then grows with Skeleton_Update.
void Slot_SetAttachmentTime(Slot* self, float time) { self->attachmentTime = self->bone->skeleton->time - time; }

float Slot_GetAttachmentTime(const Slot* self) { return self->bone->skeleton->time - self->attachmentTime; }

// ---- IK constraints ----

IkConstraint* IkConstraint_Create(IkConstraintData* data, const Skeleton* skeleton) {
  // Bones and target are resolved by name among the skeleton's bones, so they must exist already,
  // as they do in Skeleton_Create. A name that is not found leaves a null entry.
  IkConstraint* self = Skel_New<IkConstraint>(1, __FILE__, __LINE__);
  if (self == nullptr) return nullptr;
  self->data = data;
  self->bendDirection = data->bendDirection;
  self->mix = data->mix;
  // A negative bone count is treated as zero.
  const int32_t count = data->bonesCount > 0 ? data->bonesCount : 0;
  self->bones = Skel_New<Bone*>(static_cast<size_t>(count), __FILE__, __LINE__);
  if (self->bones == nullptr && count != 0) {
    Skel_Free(self);
    return nullptr;
  }
  self->bonesCount = count;
  for (int32_t i = 0; i < count; ++i) {
    self->bones[i] = data->bones[i] != nullptr ? Skeleton_FindBone(skeleton, data->bones[i]->name) : nullptr;
  }
  self->target = data->target != nullptr ? Skeleton_FindBone(skeleton, data->target->name) : nullptr;
  return self;
}

void IkConstraint_Dispose(IkConstraint* self) {
  if (self == nullptr) return;
  Skel_Free(self->bones);
  Skel_Free(self);
}

// Does nothing with no target or with any unresolved bone. Counts other than 1 or 2 do nothing
// either. Only rotationIK changes, and the next cache list turns it into world values.
void IkConstraint_Apply(IkConstraint* self) {
  const Bone* target = self->target;
  if (target == nullptr) return;
  for (int32_t i = 0; i < self->bonesCount; ++i) {
    if (self->bones[i] == nullptr) return;
  }
  if (self->bonesCount == 1) {
    IkConstraint_Apply1(self->bones[0], target->worldX, target->worldY, self->mix);
  } else if (self->bonesCount == 2) {
    IkConstraint_Apply2(self->bones[0], self->bones[1], target->worldX, target->worldY, self->bendDirection,
                        self->mix);
  }
}

// Aims the bone's world position at the target and subtracts the parent's world rotation when
// rotation is inherited, which gives a local angle. Then it blends from the animated rotation by
// alpha. Example: a target straight above, parent at 30, rotation 20 and alpha 0.5 give a wanted
// angle of 60 and a rotationIK of 40.
void IkConstraint_Apply1(Bone* bone, float targetX, float targetY, float alpha) {
  const float parentRotation =
      (bone->data->inheritRotation && bone->parent != nullptr) ? bone->parent->worldRotation : 0;
  const float rotation = bone->rotation;
  const float wanted = std::atan2(targetY - bone->worldY, targetX - bone->worldX) * kRadDeg - parentRotation;
  bone->rotationIK = rotation + (wanted - rotation) * alpha;
}

void IkConstraint_Apply2(Bone* parent, Bone* child, float targetX, float targetY, int32_t bendDirection,
                         float alpha) {
  const float childRotation = child->rotation;
  const float parentRotation = parent->rotation;
  // Alpha 0 leaves both bones at their animated rotations.
  if (alpha == 0) {
    child->rotationIK = childRotation;
    parent->rotationIK = parentRotation;
    return;
  }
  // The target in the space the parent's local position lives in.
  float tx, ty;
  // The target goes into the grandparent's local space, relative to the parent's position and
  // scaled by the grandparent's world scale. A root parent uses world coordinates directly.
  if (const Bone* grand = parent->parent) {
    float px, py;
    Bone_WorldToLocal(grand, targetX, targetY, &px, &py);
    tx = (px - parent->x) * grand->worldScaleX;
    ty = (py - parent->y) * grand->worldScaleY;
  } else {
    tx = targetX - parent->x;
    ty = targetY - parent->y;
  }
  // The child's position in the parent's space.
  float childX = child->x, childY = child->y;
  // A child under some other bone is placed through its own parent's world transform and then
  // brought into the parent's space.
  if (child->parent != parent && child->parent != nullptr) {
    float worldX, worldY;
    Bone_LocalToWorld(child->parent, child->x, child->y, &worldX, &worldY);
    Bone_WorldToLocal(parent, worldX, worldY, &childX, &childY);
  }
  childX *= parent->worldScaleX;
  childY *= parent->worldScaleY;
  const float offset = std::atan2(childY, childX);
  const float len1 = std::sqrt(childX * childX + childY * childY);
  const float len2 = child->data->length * child->worldScaleX;
  const float denominator = 2 * len1 * len2;
  // A zero-length side leaves no triangle, so only the child turns toward the target, and the
  // parent keeps its reset rotationIK.
  if (denominator < 0.0001f) {
    child->rotationIK =
        childRotation + (std::atan2(ty, tx) * kRadDeg - parentRotation - childRotation) * alpha;
    return;
  }
  // The law of cosines for the bend at the child. Example: len1 3, len2 4 and a target at (5, 0)
  // give (25 − 9 − 16) / 24 = 0, a bend of 90° times bendDirection. A target out of reach clamps
  // the value to 1 (straight) or -1 (folded).
  float cosine = (tx * tx + ty * ty - len1 * len1 - len2 * len2) / denominator;
  if (cosine < -1) cosine = -1;
  if (cosine > 1) cosine = 1;
  const float childAngle = std::acos(cosine) * static_cast<float>(bendDirection);
  const float adjacent = len1 + len2 * cosine;
  const float opposite = len2 * std::sin(childAngle);
  // The target's direction minus the angle the bent child adds. In the example, atan2(−20, 15) ≈
  // −53.13°: the parent then ends 3 along it at (1.8, −2.4), and the child at 36.87° reaches (5,
  // 0).
  const float parentAngle = std::atan2(ty * adjacent - tx * opposite, tx * adjacent + ty * opposite);
  // WrapOnce keeps the change the short way round before it is blended.
  float rotation = WrapOnce((parentAngle - offset) * kRadDeg - parentRotation);
  parent->rotationIK = parentRotation + rotation * alpha;
  rotation = WrapOnce((childAngle + offset) * kRadDeg - childRotation);
  const float childParentRotation = child->parent != nullptr ? child->parent->worldRotation : 0;
  // The parent's worldRotation still holds its value from the last world update here, because only
  // rotationIK has changed. The result is made relative to the child's own parent.
  child->rotationIK = childRotation + (rotation + parent->worldRotation - childParentRotation) * alpha;
}
