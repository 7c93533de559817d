/*
 * Collects the room-coordinate polygons of every slot whose current attachment is a bounding box,
 * plus their combined axis-aligned box, for hit tests. SkeletonBounds_Update rebuilds the parallel
 * arrays boundingBoxes and polygons, whose first `count` entries are valid, and reuses polygons
 * across updates, replacing one only when it is too small. The polygon queries walk those entries
 * in slot order and return the first box hit. The Aabb queries read the min and max that Update
 * computes only when updateAabb is set; otherwise those keep their reset values, an empty box with
 * min above max.
 */
#include "animation/Skeleton_Bounds.h"

#include <algorithm>
#include <cstring>

#include "animation/Skeleton_Attachment.h"
#include "animation/Skeleton_Memory.h"
#include "animation/Skeleton_Pose.h"

namespace {

// With these reset values the first vertex sets both the min and the max. Bounds with no vertices
// keep min 2^31 above max -2^31, so AabbContainsPoint is false.
constexpr float kIntLimit = 2147483648.0f;  // the int limits as floats

// Grows both arrays to the slot count, moving the polygons made so far; false when it fails.
bool Reserve(SkeletonBounds* self, int32_t slots) {
  // Capacity only grows; a skeleton with fewer slots keeps the larger arrays.
  if (self->capacity >= slots) return true;
  BoundingBoxAttachment** boxes = Skel_New<BoundingBoxAttachment*>(static_cast<size_t>(slots), __FILE__, __LINE__);
  BoundsPolygon** polygons = Skel_New<BoundsPolygon*>(static_cast<size_t>(slots), __FILE__, __LINE__);
  if (boxes == nullptr || polygons == nullptr) {
    Skel_Free(boxes);
    Skel_Free(polygons);
    return false;
  }
  // The boxes are not copied because Update resets count before calling and refills them. The
  // polygons are moved so their allocations can still be reused.
  if (self->capacity != 0) {
    std::memcpy(polygons, self->polygons, sizeof(BoundsPolygon*) * static_cast<size_t>(self->capacity));
  }
  Skel_Free(self->boundingBoxes);
  Skel_Free(self->polygons);
  self->boundingBoxes = boxes;
  self->polygons = polygons;
  self->capacity = slots;
  return true;
}

}  // namespace

SkeletonBounds* SkeletonBounds_Create() { return Skel_New<SkeletonBounds>(1, __FILE__, __LINE__); }

void SkeletonBounds_Dispose(SkeletonBounds* self) {
  if (self == nullptr) return;
  // All capacity slots are freed, including polygons past count that were kept for reuse.
  for (int32_t i = 0; i < self->capacity; ++i) BoundsPolygon_Dispose(self->polygons[i]);
  Skel_Free(self->polygons);
  Skel_Free(self->boundingBoxes);
  Skel_Free(self);
}

void SkeletonBounds_Update(SkeletonBounds* self, Skeleton* skeleton, int32_t updateAabb) {
  self->minX = self->minY = kIntLimit;
  self->maxX = self->maxY = -kIntLimit;
  self->count = 0;
  // If growing fails, count stays 0, so every polygon query finds nothing.
  if (!Reserve(self, skeleton->slotsCount)) return;
  for (int32_t i = 0; i < skeleton->slotsCount; ++i) {
    const Slot* slot = skeleton->slots[i];
    if (slot->attachment == nullptr || slot->attachment->kind != kAttachmentBoundingBox) continue;
    BoundingBoxAttachment* box = reinterpret_cast<BoundingBoxAttachment*>(slot->attachment);
    // A reference into the array, so a replacement polygon lands in the slot itself.
    BoundsPolygon*& polygon = self->polygons[self->count];
    // A polygon is reused when its capacity suffices, even if this box has fewer vertices; its
    // count is set below.
    if (polygon == nullptr || polygon->capacity < box->verticesCount) {
      BoundsPolygon_Dispose(polygon);
      polygon = BoundsPolygon_Create(box->verticesCount);
      // The old polygon is already freed and the slot left null. The box is skipped without
      // advancing count, so the next box tries the same slot.
      if (polygon == nullptr) continue;
    }
    polygon->count = box->verticesCount;
    BoundingBoxAttachment_ComputeWorldVertices(box, slot->bone, polygon->vertices);
    self->boundingBoxes[self->count] = box;
    if (updateAabb) {
      for (int32_t v = 0; v + 1 < polygon->count; v += 2) {
        const float x = polygon->vertices[v], y = polygon->vertices[v + 1];
        self->minX = std::min(self->minX, x);
        self->minY = std::min(self->minY, y);
        self->maxX = std::max(self->maxX, x);
        self->maxY = std::max(self->maxY, y);
      }
    }
    ++self->count;
  }
}

BoundingBoxAttachment* SkeletonBounds_ContainsPoint(const SkeletonBounds* self, float x, float y) {
  for (int32_t i = 0; i < self->count; ++i) {
    if (BoundsPolygon_ContainsPoint(self->polygons[i], x, y)) return self->boundingBoxes[i];
  }
  return nullptr;
}

BoundingBoxAttachment* SkeletonBounds_IntersectsSegment(const SkeletonBounds* self, float x1, float y1, float x2,
                                                       float y2) {
  for (int32_t i = 0; i < self->count; ++i) {
    if (BoundsPolygon_IntersectsSegment(self->polygons[i], x1, y1, x2, y2)) return self->boundingBoxes[i];
  }
  return nullptr;
}

int32_t SkeletonBounds_AabbContainsPoint(const SkeletonBounds* self, float x, float y) {
  // The edges count as inside.
  return x >= self->minX && x <= self->maxX && y >= self->minY && y <= self->maxY;
}

int32_t SkeletonBounds_AabbIntersectsSegment(const SkeletonBounds* self, float x1, float y1, float x2, float y2) {
  const float minX = self->minX, minY = self->minY, maxX = self->maxX, maxY = self->maxY;
  // Rejected when both ends lie on or beyond the same edge of the box.
  if ((x1 <= minX && x2 <= minX) || (y1 <= minY && y2 <= minY) || (x1 >= maxX && x2 >= maxX) ||
      (y1 >= maxY && y2 >= maxY)) {
    return 0;
  }
  // The line through the segment is tested against the four box edges x = minX, x = maxX, y = minY
  // and y = maxY, with crossings counted only strictly inside. Example: for a box 0..10 on both
  // axes and a segment (-5, 5) to (5, 5), m is 0 and y at minX is 5, so the result is 1.
  const float m = (y2 - y1) / (x2 - x1);
  float y = m * (minX - x1) + y1;
  if (y > minY && y < maxY) return 1;
  y = m * (maxX - x1) + y1;
  if (y > minY && y < maxY) return 1;
  float x = (minY - y1) / m + x1;
  if (x > minX && x < maxX) return 1;
  x = (maxY - y1) / m + x1;
  if (x > minX && x < maxX) return 1;
  return 0;
}

int32_t SkeletonBounds_AabbIntersectsSkeleton(const SkeletonBounds* self, const SkeletonBounds* other) {
  // Strict comparisons: boxes that only touch do not intersect.
  return self->minX < other->maxX && self->maxX > other->minX && self->minY < other->maxY && self->maxY > other->minY;
}

BoundsPolygon* SkeletonBounds_GetPolygon(const SkeletonBounds* self, const BoundingBoxAttachment* box) {
  for (int32_t i = 0; i < self->count; ++i) {
    // Matched by pointer, not by name.
    if (self->boundingBoxes[i] == box) return self->polygons[i];
  }
  return nullptr;
}

BoundsPolygon* BoundsPolygon_Create(int32_t capacity) {
  BoundsPolygon* self = Skel_New<BoundsPolygon>(1, __FILE__, __LINE__);
  if (self == nullptr) return nullptr;
  // A negative capacity is treated as 0.
  self->capacity = capacity > 0 ? capacity : 0;
  self->vertices = Skel_New<float>(static_cast<size_t>(self->capacity), __FILE__, __LINE__);
  if (self->vertices == nullptr && self->capacity != 0) {
    Skel_Free(self);
    return nullptr;
  }
  return self;
}

void BoundsPolygon_Dispose(BoundsPolygon* self) {
  if (self == nullptr) return;
  Skel_Free(self->vertices);
  Skel_Free(self);
}

int32_t BoundsPolygon_ContainsPoint(const BoundsPolygon* self, float x, float y) {
  const float* v = self->vertices;
  // A trailing odd float is ignored.
  const int32_t n = self->count - self->count % 2;
  if (n == 0) return 0;
  // The first edge runs from the last vertex to the first, closing the polygon.
  int32_t prev = n - 2;
  bool inside = false;
  for (int32_t i = 0; i < n; i += 2) {
    const float vy = v[i + 1], prevY = v[prev + 1];
    // Half-open test on y, so an edge whose end lies exactly at height y is counted once, not
    // twice.
    if ((vy < y && prevY >= y) || (prevY < y && vy >= y)) {
      const float vx = v[i];
      // The x where the edge crosses height y; each crossing left of the point flips the state
      // (even-odd rule). Example: in the square 0..10, the point (5, 5) is crossed by the edges x
      // = 0 and x = 10, only the first lies left of 5, so the point is inside.
      if (vx + (y - vy) / (prevY - vy) * (v[prev] - vx) < x) inside = !inside;
    }
    prev = i;
  }
  return inside ? 1 : 0;
}

int32_t BoundsPolygon_IntersectsSegment(const BoundsPolygon* self, float x1, float y1, float x2, float y2) {
  const float* v = self->vertices;
  const int32_t n = self->count - self->count % 2;
  if (n == 0) return 0;
  // The segment's direction and cross term, used with each edge's own to intersect the two lines.
  const float width12 = x1 - x2, height12 = y1 - y2;
  const float det1 = x1 * y2 - y1 * x2;
  float x3 = v[n - 2], y3 = v[n - 1];
  for (int32_t i = 0; i < n; i += 2) {
    const float x4 = v[i], y4 = v[i + 1];
    const float det2 = x3 * y4 - y3 * x4;
    const float width34 = x3 - x4, height34 = y3 - y4;
    const float det3 = width12 * height34 - height12 * width34;
    // Parallel or collinear edges (det3 0) never count, even when they overlap the segment.
    if (det3 != 0) {
      const float x = (det1 * width34 - width12 * det2) / det3;
      // The lines' intersection must lie within both the edge's and the segment's x and y ranges,
      // inclusive, so touching an end point counts.
      if (((x >= x3 && x <= x4) || (x >= x4 && x <= x3)) && ((x >= x1 && x <= x2) || (x >= x2 && x <= x1))) {
        const float y = (det1 * height34 - height12 * det2) / det3;
        if (((y >= y3 && y <= y4) || (y >= y4 && y <= y3)) && ((y >= y1 && y <= y2) || (y >= y2 && y <= y1))) {
          return 1;
        }
      }
    }
    x3 = x4;
    y3 = y4;
  }
  return 0;
}
