// Skeleton bounds: for a posed skeleton, the world polygon of every bounding box attachment its
// slots show, and the rectangle around them all. Collision tests of skeleton instances ask
// whether a point lies in a polygon or a segment crosses a polygon's edge.
//
// Entry i of the box and polygon arrays belong together and follow the skeleton's slot order
// (setup order, not draw order). Polygons are reused between updates and only grow. Runtime
// records (Skeleton_Memory.h); the bounding boxes are borrowed from the skins. Main thread only.
#pragma once

#include <cstdint>

struct BoundingBoxAttachment;
struct Skeleton;

struct BoundsPolygon {
  float* vertices;  // owned: x, y pairs in room coordinates
  int32_t count;     // floats in use
  int32_t capacity;  // floats allocated
};

struct SkeletonBounds {
  int32_t count;  // polygons in use
  BoundingBoxAttachment** boundingBoxes;  // borrowed boxes, capacity entries
  BoundsPolygon** polygons;  // owned, null for entries never used
  float minX, minY, maxX, maxY;
  int32_t capacity;
};

// Zeroed; null when allocation fails.
SkeletonBounds* SkeletonBounds_Create();
// Disposes every polygon up to the capacity, both arrays and the record. Null does nothing.
void SkeletonBounds_Dispose(SkeletonBounds* self);
// Collects the polygon of every shown bounding box in slot order; with `updateAabb` set the
// rectangle grows around their vertices from min 2147483648 / max -2147483648 (so with no box it
// stays there, min above max). A polygon that cannot be allocated leaves its box out.
void SkeletonBounds_Update(SkeletonBounds* self, Skeleton* skeleton, int32_t updateAabb);
// The first box (slot order) whose polygon contains the point (even-odd rule); null when none.
BoundingBoxAttachment* SkeletonBounds_ContainsPoint(const SkeletonBounds* self, float x, float y);
// The first box whose polygon has an edge the segment crosses; null when none.
BoundingBoxAttachment* SkeletonBounds_IntersectsSegment(const SkeletonBounds* self, float x1, float y1, float x2,
                                                       float y2);
// 1 when the point lies in the rectangle, bounds included.
int32_t SkeletonBounds_AabbContainsPoint(const SkeletonBounds* self, float x, float y);
// 1 when the segment may cross the rectangle: not wholly beyond one side, and the line through it
// meets a side strictly inside.
int32_t SkeletonBounds_AabbIntersectsSegment(const SkeletonBounds* self, float x1, float y1, float x2, float y2);
// 1 when the two rectangles overlap (edges touching do not count).
int32_t SkeletonBounds_AabbIntersectsSkeleton(const SkeletonBounds* self, const SkeletonBounds* other);
// The polygon of the box among those in use; null when the box is not one of them.
BoundsPolygon* SkeletonBounds_GetPolygon(const SkeletonBounds* self, const BoundingBoxAttachment* box);

// A polygon with room for `capacity` floats; null when allocation fails.
BoundsPolygon* BoundsPolygon_Create(int32_t capacity);
void BoundsPolygon_Dispose(BoundsPolygon* self);
// 1 when the point is inside: a ray toward -x crosses an odd number of edges. An edge counts
// only when the lower of its ends' y < y <= the higher, so a horizontal edge never counts.
int32_t BoundsPolygon_ContainsPoint(const BoundsPolygon* self, float x, float y);
// 1 when the segment crosses one of the polygon's edges (ends included); parallel ones never do.
int32_t BoundsPolygon_IntersectsSegment(const BoundsPolygon* self, float x1, float y1, float x2, float y2);
