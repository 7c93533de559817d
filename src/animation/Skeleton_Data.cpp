/*
 * Builds, looks up and disposes the records of shared skeleton data: bones, slots, skins, events,
 * animations and IK constraints. Records made through CreateNamed own a copy of their name, and
 * each dispose function frees that copy with the record. SkeletonData_Dispose hands every array's
 * records to their own dispose function before freeing the array. Lookups compare names exactly
 * and answer the first match, or null or -1. A skin keeps its attachments in a singly linked list,
 * newest first, and owns them.
 */
#include "animation/Skeleton_Data.h"

#include <cstring>

#include "animation/Skeleton_Animation.h"
#include "animation/Skeleton_Attachment.h"
#include "animation/Skeleton_Memory.h"
#include "animation/Skeleton_Pose.h"

namespace {

// A null on either side never matches, so a null name finds nothing, not even a record whose own
// name is null.
bool SameName(const char* a, const char* b) { return a != nullptr && b != nullptr && std::strcmp(a, b) == 0; }

// The index of the first of `count` records whose name is `name`; -1 when none.
template <typename T>
int32_t FindIndex(T* const* items, int32_t count, const char* name) {
  // With duplicate names the lowest index wins; every lookup here is a linear scan.
  for (int32_t i = 0; i < count; ++i) {
    if (SameName(items[i]->name, name)) return i;
  }
  return -1;
}

template <typename T>
T* FindNamed(T* const* items, int32_t count, const char* name) {
  const int32_t i = FindIndex(items, count, name);
  return i >= 0 ? items[i] : nullptr;
}

// A record of a plain type with a copy of `name`; null when an allocation fails.
template <typename T>
T* CreateNamed(const char* name) {
  T* record = Skel_New<T>(1, __FILE__, __LINE__);
  if (record == nullptr) return nullptr;
  record->name = Skel_CopyText(name, __FILE__, __LINE__);
  // When `name` is null the record is kept whatever the copy gave; only a null copy of a non-null
  // name counts as a failed allocation and frees the record.
  if (name != nullptr && record->name == nullptr) {
    Skel_Free(record);
    return nullptr;
  }
  return record;
}

// Disposes every record of the array, then frees the array.
template <typename T>
void DisposeAll(T** items, int32_t count, void (*dispose)(T*)) {
  // A null array is skipped whatever `count` says; each dispose function used here returns at once
  // on a null record.
  if (items == nullptr) return;
  for (int32_t i = 0; i < count; ++i) dispose(items[i]);
  Skel_Free(items);
}

}  // namespace

SkeletonData* SkeletonData_Create() { return Skel_New<SkeletonData>(1, __FILE__, __LINE__); }

void SkeletonData_Dispose(SkeletonData* data) {
  if (data == nullptr) return;
  DisposeAll(data->bones, data->bonesCount, BoneData_Dispose);
  DisposeAll(data->slots, data->slotsCount, SlotData_Dispose);
  DisposeAll(data->skins, data->skinsCount, Skin_Dispose);
  DisposeAll(data->events, data->eventsCount, EventData_Dispose);
  DisposeAll(data->animations, data->animationsCount, Animation_Dispose);
  DisposeAll(data->ikConstraints, data->ikConstraintsCount, IkConstraintData_Dispose);
  Skel_Free(data->version);
  Skel_Free(data->hash);
  Skel_Free(data);
}

BoneData* SkeletonData_FindBone(const SkeletonData* data, const char* name) {
  return FindNamed(data->bones, data->bonesCount, name);
}
int32_t SkeletonData_FindBoneIndex(const SkeletonData* data, const char* name) {
  return FindIndex(data->bones, data->bonesCount, name);
}
SlotData* SkeletonData_FindSlot(const SkeletonData* data, const char* name) {
  return FindNamed(data->slots, data->slotsCount, name);
}
int32_t SkeletonData_FindSlotIndex(const SkeletonData* data, const char* name) {
  return FindIndex(data->slots, data->slotsCount, name);
}
Skin* SkeletonData_FindSkin(const SkeletonData* data, const char* name) {
  return FindNamed(data->skins, data->skinsCount, name);
}
EventData* SkeletonData_FindEvent(const SkeletonData* data, const char* name) {
  return FindNamed(data->events, data->eventsCount, name);
}
Animation* SkeletonData_FindAnimation(const SkeletonData* data, const char* name) {
  return FindNamed(data->animations, data->animationsCount, name);
}
IkConstraintData* SkeletonData_FindIkConstraint(const SkeletonData* data, const char* name) {
  return FindNamed(data->ikConstraints, data->ikConstraintsCount, name);
}

BoneData* BoneData_Create(const char* name, BoneData* parent) {
  BoneData* data = CreateNamed<BoneData>(name);
  if (data == nullptr) return nullptr;
  data->parent = parent;
  // Unit scale and inherited scale and rotation are set here; other fields keep what Skel_New
  // gave.
  data->scaleX = 1;
  data->scaleY = 1;
  data->inheritScale = 1;
  data->inheritRotation = 1;
  return data;
}

void BoneData_Dispose(BoneData* data) {
  if (data == nullptr) return;
  Skel_Free(data->name);
  Skel_Free(data);
}

SlotData* SlotData_Create(const char* name, BoneData* boneData) {
  SlotData* data = CreateNamed<SlotData>(name);
  if (data == nullptr) return nullptr;
  data->boneData = boneData;
  // Slot colour starts as opaque white (each channel 1).
  data->r = data->g = data->b = data->a = 1;
  return data;
}

void SlotData_Dispose(SlotData* data) {
  if (data == nullptr) return;
  Skel_Free(data->name);
  Skel_Free(data->attachmentName);
  Skel_Free(data);
}

void SlotData_SetAttachmentName(SlotData* data, const char* name) {
  // The previous copy is freed before the new one is made, so the slot never holds two copies.
  Skel_Free(data->attachmentName);
  data->attachmentName = Skel_CopyText(name, __FILE__, __LINE__);
}

EventData* EventData_Create(const char* name) { return CreateNamed<EventData>(name); }

void EventData_Dispose(EventData* data) {
  if (data == nullptr) return;
  Skel_Free(data->name);
  Skel_Free(data->stringValue);
  Skel_Free(data);
}

Event* Event_Create(EventData* data) {
  // The event borrows `data`: Event_Dispose frees only the event's own string, never the event
  // data.
  Event* event = Skel_New<Event>(1, __FILE__, __LINE__);
  if (event != nullptr) event->data = data;
  return event;
}

void Event_Dispose(Event* event) {
  if (event == nullptr) return;
  Skel_Free(event->stringValue);
  Skel_Free(event);
}

IkConstraintData* IkConstraintData_Create(const char* name) {
  IkConstraintData* data = CreateNamed<IkConstraintData>(name);
  if (data == nullptr) return nullptr;
  // A new IK constraint bends in direction 1 and applies at full mix (1).
  data->bendDirection = 1;
  data->mix = 1;
  return data;
}

void IkConstraintData_Dispose(IkConstraintData* data) {
  if (data == nullptr) return;
  Skel_Free(data->name);
  Skel_Free(data->bones);
  Skel_Free(data);
}

Skin* Skin_Create(const char* name) { return CreateNamed<Skin>(name); }

void Skin_Dispose(Skin* skin) {
  if (skin == nullptr) return;
  for (SkinEntry* entry = skin->entries; entry != nullptr;) {
    SkinEntry* next = entry->next;
    Attachment_Dispose(entry->attachment);
    Skel_Free(entry->name);
    Skel_Free(entry);
    entry = next;
  }
  Skel_Free(skin->name);
  Skel_Free(skin);
}

void Skin_AddAttachment(Skin* skin, int32_t slotIndex, const char* name, Attachment* attachment) {
  SkinEntry* entry = CreateNamed<SkinEntry>(name);
  // The skin takes ownership of `attachment` either way: when the entry cannot be made, the
  // attachment is disposed here rather than leaked.
  if (entry == nullptr) {
    Attachment_Dispose(attachment);
    return;
  }
  entry->slotIndex = slotIndex;
  entry->attachment = attachment;
  // Entries are prepended, so the newest comes first. Skin_GetAttachment therefore answers the
  // latest of duplicate (slot, name) entries.
  entry->next = skin->entries;
  skin->entries = entry;
}

Attachment* Skin_GetAttachment(const Skin* skin, int32_t slotIndex, const char* name) {
  for (const SkinEntry* entry = skin->entries; entry != nullptr; entry = entry->next) {
    if (entry->slotIndex == slotIndex && SameName(entry->name, name)) return entry->attachment;
  }
  return nullptr;
}

// Answers the slot's n-th attachment name, counting from 0 and newest first. For example, if "a",
// "b" and "c" were added to slot 2 in that order, n = 0 gives "c", n = 2 gives "a" and n = 3 gives
// null.
const char* Skin_GetAttachmentName(const Skin* skin, int32_t slotIndex, int32_t n) {
  for (const SkinEntry* entry = skin->entries; entry != nullptr; entry = entry->next) {
    if (entry->slotIndex != slotIndex) continue;
    if (n == 0) return entry->name;
    --n;
  }
  return nullptr;
}

void Skin_AttachAll(const Skin* skin, Skeleton* skeleton, const Skin* oldSkin) {
  // For each slot still showing an attachment of `oldSkin`, switches it to `skin`'s attachment of
  // the same slot and name. Slot indices outside the skeleton, slots showing some other
  // attachment, and names `skin` lacks leave the slot as it is.
  for (const SkinEntry* entry = oldSkin->entries; entry != nullptr; entry = entry->next) {
    if (entry->slotIndex < 0 || entry->slotIndex >= skeleton->slotsCount) continue;
    Slot* slot = skeleton->slots[entry->slotIndex];
    if (slot->attachment != entry->attachment) continue;
    Attachment* attachment = Skin_GetAttachment(skin, entry->slotIndex, entry->name);
    if (attachment != nullptr) Slot_SetAttachment(slot, attachment);
  }
}
