/*
 * Creates the four attachment kinds and computes their geometry, always in room coordinates. Each
 * record begins with the Attachment head; CreateKind allocates it, copies the name and stores the
 * kind and a constant per-kind function table, whose dispose frees the kind's own blocks and then
 * ends in DisposeHead. Region attachments cache bone-space corners: RegionAttachment_UpdateOffset
 * must run after x, y, scale, rotation, size or region fields change, and ComputeWorldVertices
 * only transforms that cache. Mesh uvs likewise depend on regionU..regionV2 and regionRotate being
 * set before UpdateUVs.
 */
#include "animation/Skeleton_Attachment.h"

#include <cmath>
#include <initializer_list>

#include "animation/Skeleton_Memory.h"
#include "animation/Skeleton_Pose.h"

namespace {

// π / 180 as a float, turning the rotation in degrees into radians.
constexpr float kDegRad = 0.017453292f;

// Every kind's dispose ends here after freeing its own blocks, because the head sits at the start
// of the record and freeing it frees the whole record.
void DisposeHead(Attachment* attachment) {
  Skel_Free(attachment->name);
  Skel_Free(attachment);
}

void DisposeRegion(Attachment* attachment) {
  Skel_Free(reinterpret_cast<RegionAttachment*>(attachment)->path);
  DisposeHead(attachment);
}

void DisposeBoundingBox(Attachment* attachment) {
  Skel_Free(reinterpret_cast<BoundingBoxAttachment*>(attachment)->vertices);
  DisposeHead(attachment);
}

void DisposeMesh(Attachment* attachment) {
  MeshAttachment* self = reinterpret_cast<MeshAttachment*>(attachment);
  // The path and every array the mesh owns are freed in turn, before the head.
  for (void* block : {static_cast<void*>(self->path), static_cast<void*>(self->vertices),
                      static_cast<void*>(self->regionUVs), static_cast<void*>(self->uvs),
                      static_cast<void*>(self->triangles), static_cast<void*>(self->edges)}) {
    Skel_Free(block);
  }
  DisposeHead(attachment);
}

void DisposeSkinnedMesh(Attachment* attachment) {
  SkinnedMeshAttachment* self = reinterpret_cast<SkinnedMeshAttachment*>(attachment);
  for (void* block : {static_cast<void*>(self->path), static_cast<void*>(self->bones),
                      static_cast<void*>(self->weights), static_cast<void*>(self->regionUVs),
                      static_cast<void*>(self->uvs), static_cast<void*>(self->triangles),
                      static_cast<void*>(self->edges)}) {
    Skel_Free(block);
  }
  DisposeHead(attachment);
}

// One shared constant table per kind; Attachment_Dispose dispatches through the pointer stored in
// the head.
constexpr AttachmentFunctions kRegionFunctions{DisposeRegion};
constexpr AttachmentFunctions kBoundingBoxFunctions{DisposeBoundingBox};
constexpr AttachmentFunctions kMeshFunctions{DisposeMesh};
constexpr AttachmentFunctions kSkinnedMeshFunctions{DisposeSkinnedMesh};

// A zeroed record of kind T with its head set; null when an allocation fails.
template <typename T>
T* CreateKind(const char* name, AttachmentKind kind, const AttachmentFunctions* functions) {
  T* self = Skel_New<T>(1, __FILE__, __LINE__);
  if (self == nullptr) return nullptr;
  self->super.name = Skel_CopyText(name, __FILE__, __LINE__);
  // A null name is not treated as a failure; only a failed copy of a real name undoes the record.
  if (name != nullptr && self->super.name == nullptr) {
    Skel_Free(self);
    return nullptr;
  }
  self->super.kind = kind;
  self->super.functions = functions;
  return self;
}

// The colour every textured kind starts with.
template <typename T>
void SetWhite(T* self) {
  self->r = self->g = self->b = self->a = 1;
}

// Room coordinates of a bone-space point: the bone's matrix, its world position and the
// skeleton's position.
void Transform(const Bone* bone, float x, float y, float* out) {
  // The skeleton's position is added to the bone's world position. For example, skeleton x 100,
  // bone worldX 10, an identity matrix and point x 2 give 112.
  const float worldX = bone->skeleton->x + bone->worldX;
  const float worldY = bone->skeleton->y + bone->worldY;
  out[0] = x * bone->m00 + y * bone->m01 + worldX;
  out[1] = x * bone->m10 + y * bone->m11 + worldY;
}

// The uvs of a mesh kind: `count` floats of region uvs mapped into the region's rectangle.
template <typename T>
void UpdateUVs(T* self, int32_t count) {
  // A negative count is treated as 0, which installs an empty array and frees the old one.
  if (count < 0) count = 0;
  float* uvs = Skel_New<float>(static_cast<size_t>(count), __FILE__, __LINE__);
  // Only a failed allocation of a non-empty array returns early, leaving the old uvs in place.
  if (uvs == nullptr && count != 0) return;
  const float width = self->regionU2 - self->regionU;
  const float height = self->regionV2 - self->regionV;
  const float* region = self->regionUVs;
  // The loop stops at the last full pair, so an odd count leaves the final float unfilled; null
  // region uvs leave the whole new array unfilled.
  for (int32_t i = 0; region != nullptr && i + 1 < count; i += 2) {
    // A rotated region swaps the axes, and v runs from the top down. With a region of u 0..0.5 and
    // v 0..0.25, the mesh point (1, 0) maps to (0, 0) when rotated and to (0.5, 0) when not.
    if (self->regionRotate) {
      uvs[i] = self->regionU + region[i + 1] * width;
      uvs[i + 1] = self->regionV + height - region[i] * height;
    } else {
      uvs[i] = self->regionU + region[i] * width;
      uvs[i + 1] = self->regionV + region[i + 1] * height;
    }
  }
  // The old array is freed only once its replacement exists.
  Skel_Free(self->uvs);
  self->uvs = uvs;
}

}  // namespace

void Attachment_Dispose(Attachment* attachment) {
  // The kind's dispose frees the record itself, so the pointer is dangling afterwards.
  if (attachment != nullptr) attachment->functions->dispose(attachment);
}

RegionAttachment* RegionAttachment_Create(const char* name) {
  RegionAttachment* self = CreateKind<RegionAttachment>(name, kAttachmentRegion, &kRegionFunctions);
  if (self == nullptr) return nullptr;
  // Scales start at 1 because UpdateOffset multiplies by them; 0 would collapse the quad to a
  // point.
  self->scaleX = 1;
  self->scaleY = 1;
  SetWhite(self);
  return self;
}

MeshAttachment* MeshAttachment_Create(const char* name) {
  MeshAttachment* self = CreateKind<MeshAttachment>(name, kAttachmentMesh, &kMeshFunctions);
  if (self != nullptr) SetWhite(self);
  return self;
}

SkinnedMeshAttachment* SkinnedMeshAttachment_Create(const char* name) {
  SkinnedMeshAttachment* self =
      CreateKind<SkinnedMeshAttachment>(name, kAttachmentSkinnedMesh, &kSkinnedMeshFunctions);
  if (self != nullptr) SetWhite(self);
  return self;
}

BoundingBoxAttachment* BoundingBoxAttachment_Create(const char* name) {
  // Bounding boxes have no colour or scale, so the record stays zero beyond its head.
  return CreateKind<BoundingBoxAttachment>(name, kAttachmentBoundingBox, &kBoundingBoxFunctions);
}

void RegionAttachment_SetUVs(RegionAttachment* self, float u, float v, float u2, float v2, int32_t rotate) {
  // The eight values are written into the record's fixed array in the same corner order as offset.
  float* uvs = self->uvs;
  if (rotate) {
    // This is the unrotated list shifted by one corner: corner 1 takes corner 4's coordinates,
    // corner 2 takes corner 1's, and so on.
    const float corners[8] = {u2, v2, u, v2, u, v, u2, v};
    for (int i = 0; i < 8; ++i) uvs[i] = corners[i];
  } else {
    const float corners[8] = {u, v2, u, v, u2, v, u2, v2};
    for (int i = 0; i < 8; ++i) uvs[i] = corners[i];
  }
}

void RegionAttachment_UpdateOffset(RegionAttachment* self) {
  // Bone-space units per pixel of the orig image, times the scale. For example, width 100 with
  // orig width 200 and scale 1 gives 0.5.
  const float regionScaleX = self->width / static_cast<float>(self->regionOriginalWidth) * self->scaleX;
  const float regionScaleY = self->height / static_cast<float>(self->regionOriginalHeight) * self->scaleY;
  // This is the lower-left edge of the orig rectangle centred on the origin, moved by the packed
  // image's offset. Continuing the example with offsetX 20 and regionWidth 160: localX = -50 + 10
  // = -40 and localX2 = -40 + 80 = 40.
  const float localX = -self->width * 0.5f * self->scaleX + static_cast<float>(self->regionOffsetX) * regionScaleX;
  const float localY = -self->height * 0.5f * self->scaleY + static_cast<float>(self->regionOffsetY) * regionScaleY;
  const float localX2 = localX + static_cast<float>(self->regionWidth) * regionScaleX;
  const float localY2 = localY + static_cast<float>(self->regionHeight) * regionScaleY;
  // Each corner is rotated about the origin, then moved by (x, y). The corners go (localX,
  // localY), (localX, localY2), (localX2, localY2), (localX2, localY).
  const float radians = self->rotation * kDegRad;
  const float c = std::cos(radians);
  const float s = std::sin(radians);
  float* o = self->offset;
  o[0] = localX * c - localY * s + self->x;
  o[1] = localY * c + localX * s + self->y;
  o[2] = localX * c - localY2 * s + self->x;
  o[3] = localY2 * c + localX * s + self->y;
  o[4] = localX2 * c - localY2 * s + self->x;
  o[5] = localY2 * c + localX2 * s + self->y;
  o[6] = localX2 * c - localY * s + self->x;
  o[7] = localY * c + localX2 * s + self->y;
}

void RegionAttachment_ComputeWorldVertices(const RegionAttachment* self, const Bone* bone, float* out) {
  // This reads only the cached offsets, so it reflects the last RegionAttachment_UpdateOffset.
  for (int i = 0; i < 8; i += 2) Transform(bone, self->offset[i], self->offset[i + 1], out + i);
}

void MeshAttachment_UpdateUVs(MeshAttachment* self) { UpdateUVs(self, self->verticesCount); }
void SkinnedMeshAttachment_UpdateUVs(SkinnedMeshAttachment* self) { UpdateUVs(self, self->uvsCount); }

void MeshAttachment_ComputeWorldVertices(const MeshAttachment* self, const Slot* slot, float* out) {
  // The deformed vertices are used only when their count matches exactly. A slot with no
  // deformation (count 0) falls back to the setup vertices.
  const float* vertices =
      slot->attachmentVerticesCount == self->verticesCount ? slot->attachmentVertices : self->vertices;
  // Null vertices write nothing into `out`.
  for (int32_t i = 0; vertices != nullptr && i + 1 < self->verticesCount; i += 2) {
    Transform(slot->bone, vertices[i], vertices[i + 1], out + i);
  }
}

void SkinnedMeshAttachment_ComputeWorldVertices(const SkinnedMeshAttachment* self, const Slot* slot, float* out) {
  const Skeleton* skeleton = slot->bone->skeleton;
  const int32_t deformCount = slot->attachmentVerticesCount;
  int32_t b = 0, w = 0, f = 0;  // into bones, weights (three per entry), deformed offsets (two)
  // Each vertex reads its bone count n from the bones array and then n entries; the walk ends once
  // the bones array is used up.
  for (int32_t v = 0; v + 1 < self->uvsCount && b < self->bonesCount; v += 2) {
    const int32_t n = self->bones[b++];
    float worldX = 0, worldY = 0;
    // Each entry consumes one bone index and three weights, and advances the deformed offsets by
    // one pair. The offsets therefore follow (vertex, bone) entries, not vertices.
    for (int32_t k = 0; k < n && b < self->bonesCount && w + 2 < self->weightsCount; ++k, w += 3, f += 2) {
      const int32_t index = self->bones[b++];
      float vx = self->weights[w], vy = self->weights[w + 1];
      const float weight = self->weights[w + 2];
      if (deformCount != 0) {
        if (f < deformCount) vx += slot->attachmentVertices[f];
        if (f + 1 < deformCount) vy += slot->attachmentVertices[f + 1];
      }
      // A bad index is skipped only after its counters have advanced, so the following entries
      // stay aligned.
      if (index < 0 || index >= skeleton->bonesCount) continue;
      const Bone* bone = skeleton->bones[index];
      worldX += (vx * bone->m00 + vy * bone->m01 + bone->worldX) * weight;
      worldY += (vx * bone->m10 + vy * bone->m11 + bone->worldY) * weight;
    }
    // The skeleton's position is added once, after the weighted sum.
    out[v] = worldX + skeleton->x;
    out[v + 1] = worldY + skeleton->y;
  }
}

void BoundingBoxAttachment_ComputeWorldVertices(const BoundingBoxAttachment* self, const Bone* bone, float* out) {
  // Null vertices or a count below 2 write nothing.
  for (int32_t i = 0; self->vertices != nullptr && i + 1 < self->verticesCount; i += 2) {
    Transform(bone, self->vertices[i], self->vertices[i + 1], out + i);
  }
}
