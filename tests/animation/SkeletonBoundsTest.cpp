// Skeleton bounds: the polygons of shown bounding boxes in slot order, the rectangle around
// them, and the point, segment and rectangle tests.
#include <gtest/gtest.h>

#include <string>

#include "SkeletonFixture.h"
#include "animation/Skeleton_Bounds.h"

namespace {

using skeleton_test::ReadSkeleton;

// `slots` slots on the root, named s0, s1, ...; the ones listed in `boxes` show a 10 × 10 square
// box at (0, 0) to (10, 10) moved right by 20 × the slot number; slot 0 shows a region.
std::string Doc(int slots, const std::string& boxes) {
  std::string slotList, skin = R"("s0": {"img": {}})";
  for (int i = 0; i < slots; ++i) {
    const std::string name = "s" + std::to_string(i);
    const bool box = boxes.find(std::to_string(i)) != std::string::npos;
    slotList += std::string(i ? "," : "") + R"({"name": ")" + name + R"(", "bone": "root", "attachment": ")" +
                (box ? "box" : "img") + R"("})";
    if (box) {
      const std::string x0 = std::to_string(20 * i), x1 = std::to_string(20 * i + 10);
      skin += ", \"" + name + R"(": {"box": {"type": "boundingbox", "vertices": [)" + x0 + ", 0, " + x1 + ", 0, " +
              x1 + ", 10, " + x0 + ", 10]}}";
    }
  }
  return R"({"bones": [{"name": "root"}], "slots": [)" + slotList + R"(], "skins": {"default": {)" + skin + "}}}";
}

struct Bounds {
  Bounds() : bounds(SkeletonBounds_Create()) {}
  ~Bounds() { SkeletonBounds_Dispose(bounds); }
  SkeletonBounds* bounds;
};

TEST(SkeletonBoundsTest, NoBoxGivesNothingAndTheRectangleAtTheLimits) {
  ReadSkeleton s(Doc(2, ""));
  ASSERT_NE(s.data, nullptr) << s.error;
  Bounds b;
  SkeletonBounds_Update(b.bounds, s.skeleton, 1);
  EXPECT_EQ(b.bounds->count, 0);
  EXPECT_EQ(b.bounds->minX, 2147483648.0f);
  EXPECT_EQ(b.bounds->maxY, -2147483648.0f);
  EXPECT_EQ(SkeletonBounds_ContainsPoint(b.bounds, 0, 0), nullptr);
  EXPECT_EQ(SkeletonBounds_IntersectsSegment(b.bounds, -1e6f, -1e6f, 1e6f, 1e6f), nullptr);
  EXPECT_EQ(SkeletonBounds_AabbContainsPoint(b.bounds, 0, 0), 0);
}

TEST(SkeletonBoundsTest, BoxesFollowSlotOrderAndTheRectangleSurroundsThem) {
  ReadSkeleton s(Doc(4, "13"));
  ASSERT_NE(s.data, nullptr) << s.error;
  s.skeleton->x = 100;  // world polygons include the skeleton's position
  Bounds b;
  SkeletonBounds_Update(b.bounds, s.skeleton, 1);
  ASSERT_EQ(b.bounds->count, 2);
  const auto* first = reinterpret_cast<BoundingBoxAttachment*>(s.skeleton->slots[1]->attachment);
  EXPECT_EQ(b.bounds->boundingBoxes[0], first);  // the middle slot's box is number 0
  EXPECT_EQ(b.bounds->minX, 120.0f);
  EXPECT_EQ(b.bounds->maxX, 170.0f);
  EXPECT_EQ(b.bounds->maxY, 10.0f);
  EXPECT_EQ(SkeletonBounds_ContainsPoint(b.bounds, 125, 5), first);
  EXPECT_EQ(SkeletonBounds_ContainsPoint(b.bounds, 145, 5), nullptr);  // between the boxes
  EXPECT_EQ(SkeletonBounds_GetPolygon(b.bounds, first), b.bounds->polygons[0]);
  // A segment wholly inside crosses no edge; one through an edge does.
  EXPECT_EQ(SkeletonBounds_IntersectsSegment(b.bounds, 122, 2, 128, 8), nullptr);
  EXPECT_EQ(SkeletonBounds_IntersectsSegment(b.bounds, 110, 5, 125, 5), first);
  EXPECT_EQ(SkeletonBounds_IntersectsSegment(b.bounds, 110, 5, 115, 5), nullptr);
  EXPECT_EQ(SkeletonBounds_AabbContainsPoint(b.bounds, 145, 5), 1);
  EXPECT_EQ(SkeletonBounds_AabbIntersectsSegment(b.bounds, 100, 5, 200, 5), 1);
  EXPECT_EQ(SkeletonBounds_AabbIntersectsSegment(b.bounds, 100, 20, 200, 30), 0);  // wholly above
  Bounds other;
  other.bounds->minX = 169, other.bounds->maxX = 300, other.bounds->minY = 0, other.bounds->maxY = 1;
  EXPECT_EQ(SkeletonBounds_AabbIntersectsSkeleton(b.bounds, other.bounds), 1);
  other.bounds->minX = 170;  // touching edges do not count
  EXPECT_EQ(SkeletonBounds_AabbIntersectsSkeleton(b.bounds, other.bounds), 0);
}

TEST(SkeletonBoundsTest, APointOnAHorizontalEdgeCountsOnlyByTheEdgesAboveIt) {
  float square[] = {0, 0, 10, 0, 10, 10, 0, 10};
  const BoundsPolygon polygon{square, 8, 8};
  // Lower y < y <= higher y: the bottom edge's points are outside, the top edge's inside.
  EXPECT_EQ(BoundsPolygon_ContainsPoint(&polygon, 5, 0), 0);
  EXPECT_EQ(BoundsPolygon_ContainsPoint(&polygon, 5, 10), 1);
  EXPECT_EQ(BoundsPolygon_ContainsPoint(&polygon, 5, 5), 1);
  EXPECT_EQ(BoundsPolygon_ContainsPoint(&polygon, 15, 5), 0);
  EXPECT_EQ(BoundsPolygon_IntersectsSegment(&polygon, 0, 5, 10, 5), 1);  // ends on the edges count
  EXPECT_EQ(BoundsPolygon_IntersectsSegment(&polygon, 2, 0, 8, 0), 0);  // along an edge: parallel
}

TEST(SkeletonBoundsTest, ALargerSkeletonKeepsThePolygonsMadeBefore) {
  ReadSkeleton small(Doc(2, "1"));
  ReadSkeleton large(Doc(5, "14"));
  ASSERT_NE(large.data, nullptr) << large.error;
  Bounds b;
  SkeletonBounds_Update(b.bounds, small.skeleton, 0);
  BoundsPolygon* made = b.bounds->polygons[0];
  EXPECT_EQ(b.bounds->capacity, 2);
  SkeletonBounds_Update(b.bounds, large.skeleton, 0);
  EXPECT_EQ(b.bounds->capacity, 5);
  EXPECT_EQ(b.bounds->polygons[0], made);  // moved and reused, as it holds 8 floats
  EXPECT_EQ(b.bounds->count, 2);
  EXPECT_EQ(b.bounds->minX, 2147483648.0f);  // the rectangle was not asked for
  EXPECT_EQ(b.bounds->polygons[1]->vertices[0], 80.0f);
}

}  // namespace
