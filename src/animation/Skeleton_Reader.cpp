/*
 * Builds a SkeletonData from skeleton JSON text or a file. The text is parsed into a Json tree,
 * then bones, IK constraints, slots, skins with their attachments, events and finally animations
 * are read in that order, each step finding by name what earlier steps stored. Attachments are
 * made by the reader's AttachmentLoader and then filled from their JSON. Positions, lengths and
 * vertices are multiplied by the reader's scale; angles, scale factors and weights are not. Each
 * step reports a failure through the reader's error text and returns false, and a failure before
 * the animations disposes the half-built data, while a failed animation is only left out.
 */
#include "animation/Skeleton_Reader.h"

#include <cstdio>
#include <cstring>
#include <initializer_list>

#include "animation/Skeleton_Animation.h"
#include "animation/Skeleton_Atlas.h"
#include "animation/Skeleton_Attachment.h"
#include "animation/Skeleton_Data.h"
#include "animation/Skeleton_Json.h"
#include "animation/Skeleton_Memory.h"

namespace {

// Error texts are cut to 255 characters plus the terminator.
constexpr size_t kErrorBufferSize = 256;

// Counts the direct members of an object or array; a null node counts 0, so callers can pass a
// lookup result that may be missing.
int32_t ChildCount(const Json* node) {
  int32_t count = 0;
  for (const Json* c = node != nullptr ? node->child : nullptr; c != nullptr; c = c->next) ++count;
  return count;
}

// Fixed words (timeline kinds, "default") match exactly; a member of an array has no name.
bool NameIs(const Json* node, const char* word) { return node->name != nullptr && std::strcmp(node->name, word) == 0; }

// A missing member (null) is not an array, so this one test checks both that a required array
// exists and that it has the right kind.
bool IsArray(const Json* node) { return node != nullptr && node->kind == kJsonArray; }

// The numbers of an array (×scale) into a new array; false when the allocation fails.
bool ReadFloats(const Json* array, float scale, float** out, int32_t* count) {
  *count = ChildCount(array);
  *out = Skel_New<float>(static_cast<size_t>(*count), __FILE__, __LINE__);
  // A count of 0 may give a null array; that still counts as success, and the loop below then
  // writes nothing.
  if (*out == nullptr && *count != 0) return false;
  int32_t i = 0;
  for (const Json* c = array->child; c != nullptr; c = c->next) (*out)[i++] = c->valueFloat * scale;
  return true;
}

// Like ReadFloats for integers, with no scale applied.
bool ReadInts(const Json* array, int32_t** out, int32_t* count) {
  *count = ChildCount(array);
  *out = Skel_New<int32_t>(static_cast<size_t>(*count), __FILE__, __LINE__);
  if (*out == nullptr && *count != 0) return false;
  int32_t i = 0;
  for (const Json* c = array->child; c != nullptr; c = c->next) (*out)[i++] = c->valueInt;
  return true;
}

// -1 for any character that is not a hexadecimal digit, which ReadColor turns into a -1 channel.
int32_t HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// rrggbbaa into four channels of 0..1; a channel whose two characters are not both hexadecimal
// is -1, and a text of another length gives -1 for all four.
void ReadColor(const char* text, float* rgba) {
  // For example "ff000080" gives 1, 0, 0 and 128 / 255 ≈ 0.502, while a three-character text gives
  // -1 for every channel.
  const bool whole = std::strlen(text) == 8;
  for (int32_t c = 0; c < 4; ++c) {
    const int32_t high = whole ? HexDigit(text[c * 2]) : -1;
    const int32_t low = whole ? HexDigit(text[c * 2 + 1]) : -1;
    rgba[c] = high < 0 || low < 0 ? -1.0f : static_cast<float>(high * 16 + low) / 255.0f;
  }
}

// Without a "color" text the four targets keep their values; with one all four are overwritten, -1
// channels included.
void ReadColorInto(const Json* node, float* r, float* g, float* b, float* a) {
  const char* text = Json_GetString(const_cast<Json*>(node), "color", nullptr);
  if (text == nullptr) return;
  float rgba[4];
  ReadColor(text, rgba);
  *r = rgba[0];
  *g = rgba[1];
  *b = rgba[2];
  *a = rgba[3];
}

// The frame's "curve" shapes the interval from this frame to the next: "stepped", or an array of
// four numbers for a Bézier curve; anything else leaves it linear.
void ReadCurve(CurveTimeline* timeline, int32_t frameIndex, Json* frame) {
  // A frame with no "curve" member keeps the linear interval.
  const Json* curve = Json_GetItem(frame, "curve");
  if (curve == nullptr) return;
  if (curve->kind == kJsonString && std::strcmp(curve->valueString, "stepped") == 0) {
    CurveTimeline_SetStepped(timeline, frameIndex);
  } else if (curve->kind == kJsonArray && ChildCount(curve) >= 4) {
    const Json* c = curve->child;
    const float cx1 = c->valueFloat, cy1 = c->next->valueFloat;
    const float cx2 = c->next->next->valueFloat, cy2 = c->next->next->next->valueFloat;
    CurveTimeline_SetBezier(timeline, frameIndex, cx1, cy1, cx2, cy2);
  }
}

// Reading state shared by the steps: the reader, the data and the failure texts.
struct Reader {
  SkeletonJson* json;
  SkeletonData* data;

  // Always returns false, so a step can report and fail with one `return r.Fail(...)`; the reader
  // keeps only the latest text.
  bool Fail(const char* message, const char* detail) {
    SkeletonJson_SetError(json, message, detail);
    return false;
  }
};

// ---- Attachments ----

// Mesh vertices (floats, pairs), region uvs and triangles checked against each other.
bool MeshShapeValid(int32_t verticesCount, int32_t uvsCount, const int32_t* triangles, int32_t trianglesCount) {
  // Vertices are x, y float pairs, so uvs need at least one float per vertex float and triangles
  // must be whole triples of vertex indices. Example: 8 vertex floats are 4 vertices, so every
  // triangle index must be 0 to 3.
  if (verticesCount % 2 != 0 || uvsCount < verticesCount || trianglesCount % 3 != 0) return false;
  for (int32_t i = 0; i < trianglesCount; ++i) {
    if (triangles[i] < 0 || triangles[i] >= verticesCount / 2) return false;
  }
  return true;
}

// The weighted vertices of a skinned mesh, in two passes: the first sizes the bones and weights
// arrays (and checks every bone count against the list and every bone index against the bones),
// the second fills them.
bool ReadSkinnedVertices(Reader& r, const Json* list, SkinnedMeshAttachment* mesh, int32_t* vertexCount) {
  const float scale = r.json->scale;
  int64_t bonesCount = 0, weightsCount = 0;
  *vertexCount = 0;
  // Each vertex is a bone count n followed by n groups of four numbers: bone index, x, y, weight.
  // Example: [2, 0, 1, 2, 0.5, 3, 4, 5, 0.5] is one vertex with 2 bones, giving bones entries 2,
  // 0, 3 and weights 1, 2, 0.5, 4, 5, 0.5 with the x and y values scaled.
  for (const Json* c = list->child; c != nullptr;) {
    const int32_t n = c->valueInt;
    if (n < 0) return false;
    c = c->next;
    // The 64-bit count keeps n × 4 from overflowing; a list that ends inside a group fails here,
    // before anything is allocated.
    for (int64_t k = 0; k < int64_t{n} * 4; ++k, c = c->next) {
      if (c == nullptr) return false;
      // Only the first number of each group, the bone index, is range-checked, against the
      // skeleton's bones.
      if (k % 4 == 0 && (c->valueInt < 0 || c->valueInt >= r.data->bonesCount)) return false;
    }
    bonesCount += n + 1;
    weightsCount += int64_t{n} * 3;
    ++*vertexCount;
    // Totals above INT32_MAX would not fit the int32 counts stored below.
    if (bonesCount > INT32_MAX || weightsCount > INT32_MAX) return false;
  }
  mesh->bones = Skel_New<int32_t>(static_cast<size_t>(bonesCount), __FILE__, __LINE__);
  mesh->weights = Skel_New<float>(static_cast<size_t>(weightsCount), __FILE__, __LINE__);
  if ((mesh->bones == nullptr && bonesCount != 0) || (mesh->weights == nullptr && weightsCount != 0)) return false;
  mesh->bonesCount = static_cast<int32_t>(bonesCount);
  mesh->weightsCount = static_cast<int32_t>(weightsCount);
  int32_t b = 0, w = 0;
  // The second pass walks the same list the first pass has already proven complete, so it needs no
  // null or range checks.
  for (const Json* c = list->child; c != nullptr;) {
    const int32_t n = c->valueInt;
    mesh->bones[b++] = n;
    c = c->next;
    for (int32_t k = 0; k < n; ++k) {
      mesh->bones[b++] = c->valueInt;
      // Only x and y are scaled; the weight on the next lines but one stays as read.
      mesh->weights[w++] = c->next->valueFloat * scale;
      mesh->weights[w++] = c->next->next->valueFloat * scale;
      mesh->weights[w++] = c->next->next->next->valueFloat;
      c = c->next->next->next->next;
    }
  }
  return true;
}

// The path replaces whatever the loader set. Defaults are position 0, scale 1, rotation 0 and a 32
// × 32 size before scaling; RegionAttachment_UpdateOffset runs after every field, colour included,
// is set.
bool FillRegion(Reader& r, Json* map, RegionAttachment* region, const char* path) {
  const float scale = r.json->scale;
  Skel_Free(region->path);
  region->path = Skel_CopyText(path, __FILE__, __LINE__);
  region->x = Json_GetFloat(map, "x", 0) * scale;
  region->y = Json_GetFloat(map, "y", 0) * scale;
  region->scaleX = Json_GetFloat(map, "scaleX", 1);
  region->scaleY = Json_GetFloat(map, "scaleY", 1);
  region->rotation = Json_GetFloat(map, "rotation", 0);
  region->width = Json_GetFloat(map, "width", 32) * scale;
  region->height = Json_GetFloat(map, "height", 32) * scale;
  ReadColorInto(map, &region->r, &region->g, &region->b, &region->a);
  RegionAttachment_UpdateOffset(region);
  return true;
}

// Needs a "vertices" array of whole x, y pairs, stored scaled; anything else fails with the
// attachment's name.
bool FillBoundingBox(Reader& r, Json* map, BoundingBoxAttachment* box, const char* name) {
  const Json* vertices = Json_GetItem(map, "vertices");
  if (!IsArray(vertices) || !ReadFloats(vertices, r.json->scale, &box->vertices, &box->verticesCount) ||
      box->verticesCount % 2 != 0) {
    return r.Fail("Invalid bounding box: ", name);
  }
  return true;
}

// Colour, hull, edges, width and height: the members both mesh kinds share.
template <typename T>
bool FillMeshCommon(Reader& r, Json* map, T* mesh) {
  // "hull" defaults to 0; "edges" is optional, but when present it must be read or the mesh fails.
  ReadColorInto(map, &mesh->r, &mesh->g, &mesh->b, &mesh->a);
  mesh->hullLength = Json_GetInt(map, "hull", 0);
  const Json* edges = Json_GetItem(map, "edges");
  if (IsArray(edges) && !ReadInts(edges, &mesh->edges, &mesh->edgesCount)) return false;
  mesh->width = Json_GetFloat(map, "width", 32) * r.json->scale;
  mesh->height = Json_GetFloat(map, "height", 32) * r.json->scale;
  return true;
}

// A plain mesh: vertices (scaled), triangles and uvs are all required arrays, and
// MeshAttachment_UpdateUVs runs only after every check has passed. The checks stop at the first
// failure, leaving later arrays unread; ReadAttachment then disposes the attachment.
bool FillMesh(Reader& r, Json* map, MeshAttachment* mesh, const char* name, const char* path) {
  const Json* vertices = Json_GetItem(map, "vertices");
  const Json* triangles = Json_GetItem(map, "triangles");
  const Json* uvs = Json_GetItem(map, "uvs");
  int32_t uvsCount = 0;
  Skel_Free(mesh->path);
  mesh->path = Skel_CopyText(path, __FILE__, __LINE__);
  if (!IsArray(vertices) || !IsArray(triangles) || !IsArray(uvs) ||
      !ReadFloats(vertices, r.json->scale, &mesh->vertices, &mesh->verticesCount) ||
      !ReadInts(triangles, &mesh->triangles, &mesh->trianglesCount) ||
      !ReadFloats(uvs, 1, &mesh->regionUVs, &uvsCount) ||
      !MeshShapeValid(mesh->verticesCount, uvsCount, mesh->triangles, mesh->trianglesCount) ||
      !FillMeshCommon(r, map, mesh)) {
    return r.Fail("Invalid mesh: ", name);
  }
  MeshAttachment_UpdateUVs(mesh);
  return true;
}

// Uvs are read first, then the weighted vertices, and there must be exactly two uv floats per
// weighted vertex. MeshShapeValid gets the uv count in both places, so triangle indices are
// checked against that vertex count; e.g. 3 weighted vertices need 6 uv floats and indices 0 to 2.
bool FillSkinnedMesh(Reader& r, Json* map, SkinnedMeshAttachment* mesh, const char* name, const char* path) {
  const Json* vertices = Json_GetItem(map, "vertices");
  const Json* triangles = Json_GetItem(map, "triangles");
  const Json* uvs = Json_GetItem(map, "uvs");
  int32_t vertexCount = 0;
  Skel_Free(mesh->path);
  mesh->path = Skel_CopyText(path, __FILE__, __LINE__);
  if (!IsArray(vertices) || !IsArray(triangles) || !IsArray(uvs) ||
      !ReadFloats(uvs, 1, &mesh->regionUVs, &mesh->uvsCount) ||
      !ReadSkinnedVertices(r, vertices, mesh, &vertexCount) ||
      !ReadInts(triangles, &mesh->triangles, &mesh->trianglesCount) ||
      mesh->uvsCount != int64_t{vertexCount} * 2 ||
      !MeshShapeValid(mesh->uvsCount, mesh->uvsCount, mesh->triangles, mesh->trianglesCount) ||
      !FillMeshCommon(r, map, mesh)) {
    return r.Fail("Invalid mesh: ", name);
  }
  SkinnedMeshAttachment_UpdateUVs(mesh);
  return true;
}

// One attachment entry of a skin; false with the error set when reading must stop.
bool ReadAttachment(Reader& r, Skin* skin, int32_t slotIndex, Json* map) {
  // The entry name is the key the attachment is stored under in the skin; "name" (defaulting to
  // it) goes to the loader, and "path" (defaulting to the name) goes to the loader and into the
  // attachment.
  const char* entryName = map->name;
  const char* name = Json_GetString(map, "name", entryName);
  const char* path = Json_GetString(map, "path", name);
  const char* typeText = Json_GetString(map, "type", "region");
  // The position in this list is the kind number passed to the loader and compared with the
  // attachment it returns; the switch below compares it with the kAttachment constants, with
  // skinnedmesh (3) in its default case.
  static constexpr const char* kTypes[] = {"region", "boundingbox", "mesh", "skinnedmesh"};
  int32_t kind = -1;
  for (int32_t k = 0; k < 4; ++k) {
    // A null type matches nothing and is reported as unknown.
    if (typeText != nullptr && std::strcmp(typeText, kTypes[k]) == 0) kind = k;
  }
  if (kind < 0) return r.Fail("Unknown attachment type: ", typeText);
  AttachmentLoader* loader = r.json->attachmentLoader;
  Attachment* attachment = AttachmentLoader_NewAttachment(loader, skin, kind, name, path);
  if (attachment == nullptr) {
    // With no attachment, the loader's error1 tells a failure (reported with error2) apart from a
    // deliberate skip.
    if (loader->error1 != nullptr) return r.Fail(loader->error1, loader->error2);
    return true;  // the loader chose to skip it
  }
  // An attachment of another kind cannot be filled by the matching Fill function, so it is
  // disposed and reported as an unknown type.
  if (attachment->kind != kind) {
    Attachment_Dispose(attachment);
    return r.Fail("Unknown attachment type: ", typeText);
  }
  bool ok = true;
  switch (kind) {
    case kAttachmentRegion:
      ok = FillRegion(r, map, reinterpret_cast<RegionAttachment*>(attachment), path);
      break;
    case kAttachmentBoundingBox:
      ok = FillBoundingBox(r, map, reinterpret_cast<BoundingBoxAttachment*>(attachment), name);
      break;
    case kAttachmentMesh:
      ok = FillMesh(r, map, reinterpret_cast<MeshAttachment*>(attachment), name, path);
      break;
    default:
      ok = FillSkinnedMesh(r, map, reinterpret_cast<SkinnedMeshAttachment*>(attachment), name, path);
      break;
  }
  if (!ok) {
    Attachment_Dispose(attachment);
    return false;
  }
  // Added only after filling succeeds; a failed attachment is disposed above and never reaches the
  // skin.
  Skin_AddAttachment(skin, slotIndex, entryName, attachment);
  return true;
}

// ---- Setup ----

// A zeroed pointer array for `count` records; false when the allocation fails.
template <typename T>
bool NewArray(Reader& r, T**& items, int32_t count, const char* what) {
  // A count of 0 succeeds even with a null array.
  items = Skel_New<T*>(static_cast<size_t>(count), __FILE__, __LINE__);
  // False only through Fail, with an "Out of memory: " text naming `what`.
  return items != nullptr || count == 0 || r.Fail("Out of memory: ", what);
}

// Bones are appended in file order, and each parent is looked up in the data as read so far, so a
// parent has to be listed before its children. Positions and length are scaled; rotation, scale
// factors and the inherit flags (default 1) are not.
bool ReadBones(Reader& r, Json* bones) {
  const float scale = r.json->scale;
  if (!NewArray(r, r.data->bones, ChildCount(bones), "bones")) return false;
  for (Json* map = bones->child; map != nullptr; map = map->next) {
    BoneData* parent = nullptr;
    const char* parentName = Json_GetString(map, "parent", nullptr);
    if (parentName != nullptr) {
      parent = SkeletonData_FindBone(r.data, parentName);
      if (parent == nullptr) return r.Fail("Parent bone not found: ", parentName);
    }
    BoneData* bone = BoneData_Create(Json_GetString(map, "name", nullptr), parent);
    if (bone == nullptr) return r.Fail("Out of memory: ", "bone");
    bone->length = Json_GetFloat(map, "length", 0) * scale;
    bone->x = Json_GetFloat(map, "x", 0) * scale;
    bone->y = Json_GetFloat(map, "y", 0) * scale;
    bone->rotation = Json_GetFloat(map, "rotation", 0);
    bone->scaleX = Json_GetFloat(map, "scaleX", 1);
    bone->scaleY = Json_GetFloat(map, "scaleY", 1);
    bone->inheritScale = Json_GetInt(map, "inheritScale", 1);
    bone->inheritRotation = Json_GetInt(map, "inheritRotation", 1);
    r.data->bones[r.data->bonesCount++] = bone;
  }
  return true;
}

bool ReadIkConstraints(Reader& r, Json* ik) {
  if (!NewArray(r, r.data->ikConstraints, ChildCount(ik), "ik")) return false;
  for (Json* map = ik->child; map != nullptr; map = map->next) {
    const char* name = Json_GetString(map, "name", nullptr);
    IkConstraintData* constraint = IkConstraintData_Create(name);
    if (constraint == nullptr) return r.Fail("Out of memory: ", name);
    // Stored before its bones are read, so a later failure leaves it in the data, which
    // ReadSkeletonData disposes as a whole.
    r.data->ikConstraints[r.data->ikConstraintsCount++] = constraint;
    Json* bones = Json_GetItem(map, "bones");
    if (!IsArray(bones)) return r.Fail("Invalid IK constraint: ", name);
    if (!NewArray(r, constraint->bones, ChildCount(bones), name)) return false;
    for (Json* b = bones->child; b != nullptr; b = b->next) {
      BoneData* bone = SkeletonData_FindBone(r.data, b->valueString);
      // Bone names come from the array's string values; any name not among the bones fails the
      // whole read.
      if (bone == nullptr) return r.Fail("IK bone not found: ", b->valueString);
      constraint->bones[constraint->bonesCount++] = bone;
    }
    const char* target = Json_GetString(map, "target", nullptr);
    constraint->target = SkeletonData_FindBone(r.data, target);
    if (constraint->target == nullptr) return r.Fail("Target bone not found: ", target);
    // A nonzero "bendPositive" (default 1) gives +1, zero gives -1.
    constraint->bendDirection = Json_GetInt(map, "bendPositive", 1) ? 1 : -1;
    constraint->mix = Json_GetFloat(map, "mix", 1);
  }
  return true;
}

bool ReadSlots(Reader& r, Json* slots) {
  if (!NewArray(r, r.data->slots, ChildCount(slots), "slots")) return false;
  for (Json* map = slots->child; map != nullptr; map = map->next) {
    const char* boneName = Json_GetString(map, "bone", nullptr);
    // A slot must name a bone; a missing or unknown name fails.
    BoneData* bone = SkeletonData_FindBone(r.data, boneName);
    if (bone == nullptr) return r.Fail("Slot bone not found: ", boneName);
    SlotData* slot = SlotData_Create(Json_GetString(map, "name", nullptr), bone);
    if (slot == nullptr) return r.Fail("Out of memory: ", "slot");
    // Stored at once, like the constraints, so the data owns it before its colour and attachment
    // name are set.
    r.data->slots[r.data->slotsCount++] = slot;
    ReadColorInto(map, &slot->r, &slot->g, &slot->b, &slot->a);
    const Json* attachment = Json_GetItem(map, "attachment");
    // The setup attachment name is taken as given; it is not checked against any skin here.
    if (attachment != nullptr) SlotData_SetAttachmentName(slot, attachment->valueString);
    slot->additiveBlending = Json_GetInt(map, "additive", 0);
  }
  return true;
}

// Skins are read after the slots so slot names can be turned into indices; the skin named
// "default" also becomes the data's default skin.
bool ReadSkins(Reader& r, Json* skins) {
  if (!NewArray(r, r.data->skins, ChildCount(skins), "skins")) return false;
  for (Json* skinMap = skins->child; skinMap != nullptr; skinMap = skinMap->next) {
    Skin* skin = Skin_Create(skinMap->name);
    if (skin == nullptr) return r.Fail("Out of memory: ", skinMap->name);
    r.data->skins[r.data->skinsCount++] = skin;
    if (NameIs(skinMap, "default")) r.data->defaultSkin = skin;
    for (Json* slotMap = skinMap->child; slotMap != nullptr; slotMap = slotMap->next) {
      // -1 for no such slot: kept, never shown.
      const int32_t slotIndex = SkeletonData_FindSlotIndex(r.data, slotMap->name);
      for (Json* map = slotMap->child; map != nullptr; map = map->next) {
        if (!ReadAttachment(r, skin, slotIndex, map)) return false;
      }
    }
  }
  return true;
}

// Event defaults are int 0, float 0 and no string; a given string is copied into the event data.
bool ReadEvents(Reader& r, Json* events) {
  if (!NewArray(r, r.data->events, ChildCount(events), "events")) return false;
  for (Json* map = events->child; map != nullptr; map = map->next) {
    EventData* event = EventData_Create(map->name);
    if (event == nullptr) return r.Fail("Out of memory: ", map->name);
    r.data->events[r.data->eventsCount++] = event;
    event->intValue = Json_GetInt(map, "int", 0);
    event->floatValue = Json_GetFloat(map, "float", 0);
    const char* text = Json_GetString(map, "string", nullptr);
    if (text != nullptr) event->stringValue = Skel_CopyText(text, __FILE__, __LINE__);
  }
  return true;
}

// ---- Animations ----

// An animation being read: its timelines go in at most the counted number.
struct AnimationReader {
  Reader& r;
  Animation* animation;
  // The size of the animation's timelines array, from CountTimelines.
  int32_t capacity;

  // Appends a finished timeline; its last key time may raise the duration.
  void Add(Timeline* timeline, float lastTime) {
    // Beyond the capacity a timeline is freed instead of stored, so the timelines array is never
    // overrun.
    if (animation->timelinesCount >= capacity) {
      Timeline_Dispose(timeline);
      return;
    }
    animation->timelines[animation->timelinesCount++] = timeline;
    // The duration ends as the latest last-key time of any timeline, when that beats the
    // animation's starting duration.
    if (lastTime > animation->duration) animation->duration = lastTime;
  }
  bool OutOfMemory() { return r.Fail("Out of memory: ", animation->name); }
};

// Keys are stored as `step` floats each, key time first, so the last key's time is at floatCount −
// step; with no keys the answer is 0. Example: a rotate timeline of 3 keys holds 6 floats, and
// frames[4] is the last time.
float LastTime(const float* frames, int32_t floatCount, int32_t step) {
  return floatCount >= step ? frames[floatCount - step] : 0;
}

bool ReadSlotTimelines(AnimationReader& a, Json* slots) {
  for (Json* slotMap = slots->child; slotMap != nullptr; slotMap = slotMap->next) {
    const int32_t slotIndex = SkeletonData_FindSlotIndex(a.r.data, slotMap->name);
    // An unknown slot fails the whole animation.
    if (slotIndex == -1) return a.r.Fail("Slot not found: ", slotMap->name);
    for (Json* timelineMap = slotMap->child; timelineMap != nullptr; timelineMap = timelineMap->next) {
      const int32_t framesCount = ChildCount(timelineMap);
      // Only "color" and "attachment" are slot timelines; any other name fails.
      if (NameIs(timelineMap, "color")) {
        ColorTimeline* timeline = ColorTimeline_Create(framesCount);
        if (timeline == nullptr) return a.OutOfMemory();
        timeline->slotIndex = slotIndex;
        int32_t i = 0;
        for (Json* frame = timelineMap->child; frame != nullptr; frame = frame->next, ++i) {
          const char* text = Json_GetString(frame, "color", nullptr);
          // A missing "color" fails; a malformed one is stored with -1 channels.
          if (text == nullptr) {
            Timeline_Dispose(&timeline->super.super);
            return a.r.Fail("Invalid color timeline: ", slotMap->name);
          }
          float rgba[4];
          ReadColor(text, rgba);
          ColorTimeline_SetFrame(timeline, i, Json_GetFloat(frame, "time", 0), rgba[0], rgba[1], rgba[2], rgba[3]);
          ReadCurve(&timeline->super, i, frame);
        }
        // 5 floats per key: time and r, g, b, a.
        a.Add(&timeline->super.super, LastTime(timeline->frames, timeline->framesCount, 5));
      } else if (NameIs(timelineMap, "attachment")) {
        AttachmentTimeline* timeline = AttachmentTimeline_Create(framesCount);
        if (timeline == nullptr) return a.OutOfMemory();
        timeline->slotIndex = slotIndex;
        int32_t i = 0;
        for (Json* frame = timelineMap->child; frame != nullptr; frame = frame->next, ++i) {
          // Each key must have "name"; its string value is stored as the attachment to show.
          const Json* name = Json_GetItem(frame, "name");
          if (name == nullptr) {
            Timeline_Dispose(&timeline->super);
            return a.r.Fail("Invalid attachment timeline: ", slotMap->name);
          }
          AttachmentTimeline_SetFrame(timeline, i, Json_GetFloat(frame, "time", 0), name->valueString);
        }
        // One float per key here: only the times.
        a.Add(&timeline->super, LastTime(timeline->frames, timeline->framesCount, 1));
      } else {
        return a.r.Fail("Invalid timeline type for a slot: ", timelineMap->name);
      }
    }
  }
  return true;
}

bool ReadBoneTimelines(AnimationReader& a, Json* bones) {
  const float scale = a.r.json->scale;
  for (Json* boneMap = bones->child; boneMap != nullptr; boneMap = boneMap->next) {
    const int32_t boneIndex = SkeletonData_FindBoneIndex(a.r.data, boneMap->name);
    if (boneIndex == -1) return a.r.Fail("Bone not found: ", boneMap->name);
    for (Json* timelineMap = boneMap->child; timelineMap != nullptr; timelineMap = timelineMap->next) {
      const int32_t framesCount = ChildCount(timelineMap);
      // Rotate keys hold a time and an angle; angles are not scaled.
      if (NameIs(timelineMap, "rotate")) {
        RotateTimeline* timeline = RotateTimeline_Create(framesCount);
        if (timeline == nullptr) return a.OutOfMemory();
        timeline->boneIndex = boneIndex;
        int32_t i = 0;
        for (Json* frame = timelineMap->child; frame != nullptr; frame = frame->next, ++i) {
          RotateTimeline_SetFrame(timeline, i, Json_GetFloat(frame, "time", 0), Json_GetFloat(frame, "angle", 0));
          ReadCurve(&timeline->super, i, frame);
        }
        a.Add(&timeline->super.super, LastTime(timeline->frames, timeline->framesCount, 2));
      } else if (NameIs(timelineMap, "translate") || NameIs(timelineMap, "scale")) {
        const bool isScale = NameIs(timelineMap, "scale");
        // Scale timelines share the translate layout and setter (time, x, y), so one loop reads
        // both; only translate values take the reader's scale.
        TranslateTimeline* timeline = isScale ? ScaleTimeline_Create(framesCount) : TranslateTimeline_Create(framesCount);
        if (timeline == nullptr) return a.OutOfMemory();
        timeline->boneIndex = boneIndex;
        const float frameScale = isScale ? 1 : scale;
        int32_t i = 0;
        for (Json* frame = timelineMap->child; frame != nullptr; frame = frame->next, ++i) {
          TranslateTimeline_SetFrame(timeline, i, Json_GetFloat(frame, "time", 0),
                                     Json_GetFloat(frame, "x", 0) * frameScale,
                                     Json_GetFloat(frame, "y", 0) * frameScale);
          ReadCurve(&timeline->super, i, frame);
        }
        // 3 floats per key: time, x, y.
        a.Add(&timeline->super.super, LastTime(timeline->frames, timeline->framesCount, 3));
      } else {
        return a.r.Fail("Invalid timeline type for a bone: ", timelineMap->name);
      }
    }
  }
  return true;
}

bool ReadIkTimelines(AnimationReader& a, Json* ik) {
  for (Json* ikMap = ik->child; ikMap != nullptr; ikMap = ikMap->next) {
    int32_t index = -1;
    // The constraint is found by name with a linear search, the first match winning; a null name
    // on either side never matches.
    for (int32_t i = 0; i < a.r.data->ikConstraintsCount && index < 0; ++i) {
      if (a.r.data->ikConstraints[i]->name != nullptr && ikMap->name != nullptr &&
          std::strcmp(a.r.data->ikConstraints[i]->name, ikMap->name) == 0) {
        index = i;
      }
    }
    if (index < 0) return a.r.Fail("IK constraint not found: ", ikMap->name);
    IkConstraintTimeline* timeline = IkConstraintTimeline_Create(ChildCount(ikMap));
    if (timeline == nullptr) return a.OutOfMemory();
    timeline->ikConstraintIndex = index;
    int32_t i = 0;
    for (Json* frame = ikMap->child; frame != nullptr; frame = frame->next, ++i) {
      // Mix defaults to 0 per key, while bendPositive defaults to +1.
      IkConstraintTimeline_SetFrame(timeline, i, Json_GetFloat(frame, "time", 0), Json_GetFloat(frame, "mix", 0),
                                    Json_GetInt(frame, "bendPositive", 1) ? 1 : -1);
      ReadCurve(&timeline->super, i, frame);
    }
    // 3 floats per key: time, mix and bend direction.
    a.Add(&timeline->super.super, LastTime(timeline->frames, timeline->framesCount, 3));
  }
  return true;
}

// One deform key into `scratch` (vertexCount floats); false when "offset" and "vertices" run
// outside the attachment's vertices.
bool ReadFfdFrame(AnimationReader& a, Json* frame, const Attachment* attachment, float* scratch, int32_t vertexCount) {
  // Only plain meshes add their own vertices below; skinned meshes and other kinds keep the key as
  // offsets.
  const MeshAttachment* mesh =
      attachment->kind == kAttachmentMesh ? reinterpret_cast<const MeshAttachment*>(attachment) : nullptr;
  // Zeroing first makes every float outside the key's span 0, which for a plain mesh means its
  // setup vertex after the addition below.
  for (int32_t v = 0; v < vertexCount; ++v) scratch[v] = 0;
  const Json* vertices = Json_GetItem(frame, "vertices");
  if (vertices != nullptr) {
    const int64_t start = Json_GetInt(frame, "offset", 0);
    // 64-bit so a large offset plus count cannot wrap. Example: with 8 vertex floats, offset 6
    // with 2 values fills scratch[6] and scratch[7]; offset 7 with 2 values fails.
    if (start < 0 || start + ChildCount(vertices) > vertexCount) return false;
    int64_t v = start;
    for (const Json* c = vertices->child; c != nullptr; c = c->next) scratch[v++] = c->valueFloat * a.r.json->scale;
  }
  if (mesh != nullptr) {
    // For a plain mesh the key holds absolute positions: setup vertex plus the offset read.
    for (int32_t v = 0; v < vertexCount; ++v) scratch[v] += mesh->vertices[v];
  }
  return true;
}

bool ReadFfdTimelines(AnimationReader& a, Json* ffd) {
  for (Json* skinMap = ffd->child; skinMap != nullptr; skinMap = skinMap->next) {
    // An ffd block is keyed by skin name, then slot name, then the attachment's entry name in that
    // skin; any of them missing fails.
    Skin* skin = SkeletonData_FindSkin(a.r.data, skinMap->name);
    if (skin == nullptr) return a.r.Fail("Skin not found: ", skinMap->name);
    for (Json* slotMap = skinMap->child; slotMap != nullptr; slotMap = slotMap->next) {
      const int32_t slotIndex = SkeletonData_FindSlotIndex(a.r.data, slotMap->name);
      if (slotIndex == -1) return a.r.Fail("Slot not found: ", slotMap->name);
      for (Json* timelineMap = slotMap->child; timelineMap != nullptr; timelineMap = timelineMap->next) {
        Attachment* attachment = Skin_GetAttachment(skin, slotIndex, timelineMap->name);
        if (attachment == nullptr) return a.r.Fail("Attachment not found: ", timelineMap->name);
        int32_t vertexCount = 0;
        if (attachment->kind == kAttachmentMesh) {
          vertexCount = reinterpret_cast<MeshAttachment*>(attachment)->verticesCount;
        } else if (attachment->kind == kAttachmentSkinnedMesh) {
          // Each weight triple (x, y, weight) deforms two floats. Example: 2 vertices with 2 bones
          // each have 12 weights, so 12 / 3 × 2 = 8 floats.
          vertexCount = reinterpret_cast<SkinnedMeshAttachment*>(attachment)->weightsCount / 3 * 2;
        }
        // Other attachment kinds get 0 floats, so their keys can only carry an empty "vertices"
        // list.
        FfdTimeline* timeline = FfdTimeline_Create(ChildCount(timelineMap), vertexCount);
        // One scratch buffer is refilled for every key and freed after the last one or on failure.
        float* scratch = Skel_New<float>(static_cast<size_t>(vertexCount), __FILE__, __LINE__);
        // Either allocation failing frees both; a 0-float scratch may be null without counting as
        // a failure.
        if (timeline == nullptr || (scratch == nullptr && vertexCount != 0)) {
          Timeline_Dispose(timeline != nullptr ? &timeline->super.super : nullptr);
          Skel_Free(scratch);
          return a.OutOfMemory();
        }
        timeline->slotIndex = slotIndex;
        timeline->attachment = attachment;
        int32_t i = 0;
        for (Json* frame = timelineMap->child; frame != nullptr; frame = frame->next, ++i) {
          if (!ReadFfdFrame(a, frame, attachment, scratch, vertexCount)) {
            Timeline_Dispose(&timeline->super.super);
            Skel_Free(scratch);
            return a.r.Fail("Invalid ffd vertices: ", timelineMap->name);
          }
          FfdTimeline_SetFrame(timeline, i, Json_GetFloat(frame, "time", 0), scratch);
          ReadCurve(&timeline->super, i, frame);
        }
        Skel_Free(scratch);
        a.Add(&timeline->super.super, LastTime(timeline->frames, timeline->framesCount, 1));
      }
    }
  }
  return true;
}

// The order of one draw order key from its offsets: each listed slot moves by its offset, the
// others keep their relative setup order in the places left. The slots must be listed in setup
// order, and each must land inside the slots on a place no other took.
bool ReadDrawOrder(AnimationReader& a, Json* offsets, int32_t* order, int32_t* unchanged) {
  const int32_t slotsCount = a.r.data->slotsCount;
  // -1 marks a place no listed slot has taken yet.
  for (int32_t i = 0; i < slotsCount; ++i) order[i] = -1;
  int32_t originalIndex = 0, unchangedIndex = 0;
  for (Json* offsetMap = offsets->child; offsetMap != nullptr; offsetMap = offsetMap->next) {
    const char* slotName = Json_GetString(offsetMap, "slot", nullptr);
    const int32_t slotIndex = SkeletonData_FindSlotIndex(a.r.data, slotName);
    if (slotIndex == -1) return a.r.Fail("Slot not found: ", slotName);
    // Listed slots must come in rising setup order, or the slots between them could not be
    // gathered in order.
    if (slotIndex < originalIndex) return a.r.Fail("Invalid draw order: ", slotName);
    while (originalIndex != slotIndex) unchanged[unchangedIndex++] = originalIndex++;
    const int64_t place = int64_t{originalIndex} + Json_GetInt(offsetMap, "offset", 0);
    // Example with 4 slots and one entry, slot 1 with offset +2: slot 0 goes to unchanged, slot 1
    // lands at place 3, then slots 2 and 3 join unchanged.
    if (place < 0 || place >= slotsCount || order[place] != -1) return a.r.Fail("Invalid draw order: ", slotName);
    order[place] = originalIndex++;
  }
  while (originalIndex < slotsCount) unchanged[unchangedIndex++] = originalIndex++;
  // Free places are filled from the end with unchanged slots taken from the back, so they keep
  // their relative order; the example ends as order [0, 2, 3, 1], slot 1 drawn last.
  for (int32_t i = slotsCount - 1; i >= 0; --i) {
    if (order[i] == -1 && unchangedIndex > 0) order[i] = unchanged[--unchangedIndex];
  }
  return true;
}

bool ReadDrawOrderTimeline(AnimationReader& a, Json* drawOrder) {
  const int32_t slotsCount = a.r.data->slotsCount;
  DrawOrderTimeline* timeline = DrawOrderTimeline_Create(ChildCount(drawOrder), slotsCount);
  // One buffer of 2 × slotsCount ints: the first half is the key's order, the second the unchanged
  // slots ReadDrawOrder collects.
  int32_t* order = Skel_New<int32_t>(static_cast<size_t>(slotsCount) * 2, __FILE__, __LINE__);
  bool ok = timeline != nullptr && (order != nullptr || slotsCount == 0);
  // OutOfMemory sets the error; with ok false the loop does not run and the cleanup below handles
  // both buffers.
  if (!ok) a.OutOfMemory();
  int32_t i = 0;
  for (Json* frame = drawOrder->child; ok && frame != nullptr; frame = frame->next, ++i) {
    Json* offsets = Json_GetItem(frame, "offsets");
    ok = offsets == nullptr || ReadDrawOrder(a, offsets, order, order + slotsCount);
    // A key without "offsets" is given a null order.
    if (ok) DrawOrderTimeline_SetFrame(timeline, i, Json_GetFloat(frame, "time", 0), offsets != nullptr ? order : nullptr);
  }
  Skel_Free(order);
  if (!ok) {
    Timeline_Dispose(timeline != nullptr ? &timeline->super : nullptr);
    return false;
  }
  // One float per key: only the times.
  a.Add(&timeline->super, LastTime(timeline->frames, timeline->framesCount, 1));
  return true;
}

bool ReadEventTimeline(AnimationReader& a, Json* events) {
  EventTimeline* timeline = EventTimeline_Create(ChildCount(events));
  if (timeline == nullptr) return a.OutOfMemory();
  int32_t i = 0;
  for (Json* frame = events->child; frame != nullptr; frame = frame->next, ++i) {
    const char* name = Json_GetString(frame, "name", nullptr);
    // Each key must name an event the data already holds.
    EventData* eventData = SkeletonData_FindEvent(a.r.data, name);
    if (eventData == nullptr) {
      Timeline_Dispose(&timeline->super);
      return a.r.Fail("Event not found: ", name);
    }
    Event* event = Event_Create(eventData);
    if (event == nullptr) {
      Timeline_Dispose(&timeline->super);
      return a.OutOfMemory();
    }
    // A key's int, float and string default to its event data's values; the string is copied for
    // each event.
    event->intValue = Json_GetInt(frame, "int", eventData->intValue);
    event->floatValue = Json_GetFloat(frame, "float", eventData->floatValue);
    event->stringValue = Skel_CopyText(Json_GetString(frame, "string", eventData->stringValue), __FILE__, __LINE__);
    EventTimeline_SetFrame(timeline, i, Json_GetFloat(frame, "time", 0), event);
  }
  a.Add(&timeline->super, LastTime(timeline->frames, timeline->framesCount, 1));
  return true;
}

// The number of timelines an animation object makes.
int32_t CountTimelines(Json* root) {
  int64_t count = 0;
  for (const char* key : {"bones", "slots"}) {
    const Json* group = Json_GetItem(root, key);
    for (const Json* c = group != nullptr ? group->child : nullptr; c != nullptr; c = c->next) count += ChildCount(c);
  }
  count += ChildCount(Json_GetItem(root, "ik"));
  const Json* ffd = Json_GetItem(root, "ffd");
  for (const Json* skin = ffd != nullptr ? ffd->child : nullptr; skin != nullptr; skin = skin->next) {
    for (const Json* slot = skin->child; slot != nullptr; slot = slot->next) count += ChildCount(slot);
  }
  if (Json_GetItem(root, "draworder") != nullptr) ++count;
  if (Json_GetItem(root, "events") != nullptr) ++count;
  return count > INT32_MAX ? INT32_MAX : static_cast<int32_t>(count);
}

}  // namespace

// The reader starts at scale 1 with the caller's loader; ownsLoader is set only by
// SkeletonJson_Create, which decides whether SkeletonJson_Dispose frees the loader.
SkeletonJson* SkeletonJson_CreateWithLoader(AttachmentLoader* loader) {
  SkeletonJson* self = Skel_New<SkeletonJson>(1, __FILE__, __LINE__);
  if (self == nullptr) return nullptr;
  self->scale = 1;
  self->attachmentLoader = loader;
  return self;
}

// The atlas loader made here belongs to the reader and is disposed with it; if the reader cannot
// be made the loader is disposed at once.
SkeletonJson* SkeletonJson_Create(Atlas* atlas) {
  AtlasAttachmentLoader* loader = AtlasAttachmentLoader_Create(atlas);
  if (loader == nullptr) return nullptr;
  SkeletonJson* self = SkeletonJson_CreateWithLoader(&loader->super);
  if (self == nullptr) {
    AttachmentLoader_Dispose(&loader->super);
    return nullptr;
  }
  self->ownsLoader = 1;
  return self;
}

// Frees an owned loader, the last error text and the reader; null does nothing.
void SkeletonJson_Dispose(SkeletonJson* self) {
  if (self == nullptr) return;
  if (self->ownsLoader) AttachmentLoader_Dispose(self->attachmentLoader);
  Skel_Free(self->error);
  Skel_Free(self);
}

// Joins message and detail (a null counts as empty), cut to 255 characters, and replaces the
// previous text.
void SkeletonJson_SetError(SkeletonJson* self, const char* message, const char* detail) {
  char text[kErrorBufferSize];
  std::snprintf(text, sizeof text, "%s%s", message != nullptr ? message : "", detail != nullptr ? detail : "");
  Skel_Free(self->error);
  self->error = Skel_CopyText(text, __FILE__, __LINE__);
}

// Reads one animation object, named by its JSON key, and appends it to data->animations, whose
// room ReadSkeletonData sized from the number of animations. Timeline groups are read slots,
// bones, IK, ffd, draw order, events, stopping at the first failure; 1 on success, 0 with the
// error set and nothing appended.
int32_t ReadAnimation(SkeletonJson* self, Json* root, SkeletonData* data) {
  Reader r{self, data};
  const int32_t capacity = CountTimelines(root);
  Animation* animation = Animation_Create(root->name, capacity);
  if (animation == nullptr) {
    r.Fail("Out of memory: ", root->name);
    return 0;
  }
  AnimationReader a{r, animation, capacity};
  Json* slots = Json_GetItem(root, "slots");
  Json* bones = Json_GetItem(root, "bones");
  Json* ik = Json_GetItem(root, "ik");
  Json* ffd = Json_GetItem(root, "ffd");
  Json* drawOrder = Json_GetItem(root, "draworder");
  Json* events = Json_GetItem(root, "events");
  const bool ok = (slots == nullptr || ReadSlotTimelines(a, slots)) && (bones == nullptr || ReadBoneTimelines(a, bones)) &&
                  (ik == nullptr || ReadIkTimelines(a, ik)) && (ffd == nullptr || ReadFfdTimelines(a, ffd)) &&
                  (drawOrder == nullptr || ReadDrawOrderTimeline(a, drawOrder)) &&
                  (events == nullptr || ReadEventTimeline(a, events));
  if (!ok) {
    Animation_Dispose(animation);
    return 0;
  }
  data->animations[data->animationsCount++] = animation;
  return 1;
}

// The error is cleared first, so after a successful read it is null unless an animation or the
// animations array failed.
SkeletonData* ReadSkeletonData(SkeletonJson* self, const char* text, size_t length) {
  Skel_Free(self->error);
  self->error = nullptr;
  Json* root = Json_Create(text, length);
  if (root == nullptr) {
    const char* at = Json_GetError();
    char detail[kErrorBufferSize] = {};
    if (at != nullptr) {
      // The parser's error text is copied up to 255 characters into a zeroed buffer, so it stays
      // terminated.
      const size_t n = Json_GetErrorLength() < sizeof detail - 1 ? Json_GetErrorLength() : sizeof detail - 1;
      std::memcpy(detail, at, n);
    }
    SkeletonJson_SetError(self, at != nullptr ? "Invalid skeleton JSON: " : "Out of memory: ",
                          at != nullptr ? detail : "skeleton JSON");
    return nullptr;
  }
  SkeletonData* data = SkeletonData_Create();
  Reader r{self, data};
  bool ok = data != nullptr || r.Fail("Out of memory: ", "skeleton");
  Json* skeleton = Json_GetItem(root, "skeleton");
  // The "skeleton" header is optional; hash and version are copied texts, and width and height are
  // not scaled.
  if (ok && skeleton != nullptr) {
    data->hash = Skel_CopyText(Json_GetString(skeleton, "hash", nullptr), __FILE__, __LINE__);
    data->version = Skel_CopyText(Json_GetString(skeleton, "spine", nullptr), __FILE__, __LINE__);
    data->width = Json_GetFloat(skeleton, "width", 0);
    data->height = Json_GetFloat(skeleton, "height", 0);
  }
  Json* bones = Json_GetItem(root, "bones");
  // "bones" is the one required member; the others are read only when present.
  if (ok && !IsArray(bones)) ok = r.Fail("Missing skeleton member: ", "bones");
  // The order matters: IK constraints and slots find bones by name, skins find slots, and
  // animations need all of them.
  ok = ok && ReadBones(r, bones);
  Json* ik = Json_GetItem(root, "ik");
  ok = ok && (ik == nullptr || ReadIkConstraints(r, ik));
  Json* slots = Json_GetItem(root, "slots");
  ok = ok && (slots == nullptr || ReadSlots(r, slots));
  Json* skins = Json_GetItem(root, "skins");
  ok = ok && (skins == nullptr || ReadSkins(r, skins));
  Json* events = Json_GetItem(root, "events");
  ok = ok && (events == nullptr || ReadEvents(r, events));
  // Any failure before the animations disposes the whole data together with the tree.
  if (!ok) {
    SkeletonData_Dispose(data);
    Json_Dispose(root);
    return nullptr;
  }
  Json* animations = Json_GetItem(root, "animations");
  // Animations are read last, one by one; a failing one is left out and reading goes on with the
  // next, so the returned data can hold fewer animations than the file lists.
  if (animations != nullptr && NewArray(r, data->animations, ChildCount(animations), "animations")) {
    for (Json* map = animations->child; map != nullptr; map = map->next) ReadAnimation(self, map, data);
  }
  Json_Dispose(root);
  return data;
}

// Reads the whole file and parses it; the file text is freed once ReadSkeletonData returns, and an
// unreadable file sets an error naming the path.
SkeletonData* ReadSkeletonFile(SkeletonJson* self, const char* path) {
  int32_t length = 0;
  char* text = Util_ReadFile(path, &length);
  if (text == nullptr) {
    SkeletonJson_SetError(self, "Unable to read skeleton file: ", path);
    return nullptr;
  }
  SkeletonData* data = ReadSkeletonData(self, text, static_cast<size_t>(length));
  Skel_Free(text);
  return data;
}
