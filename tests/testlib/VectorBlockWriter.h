// Writes vector data blocks (the payload of a kind-1 sprite entry and of ".qxs" files) from a
// plain description, for tests, the fuzz seeds and the image generator. Colours are given as
// 0xAARRGGBB and written as the four bytes red, green, blue, alpha; indices, counts and bounds are
// written as given, so a test can describe a damaged block as easily as a sound one. Depends on
// nothing of the runtime.
#pragma once

#include <cstdint>
#include <vector>

namespace testsupport {

struct VectorFillSpec {
  int32_t kind = 1;                // 1 solid, 2 gradient, 3 bitmap, others empty
  uint32_t colour = 0xFFFFFFFFu;   // solid
  int32_t gradientKind = 0;        // gradient
  std::vector<std::pair<int32_t, uint32_t>> stops;  // gradient: (ratio, colour)
  int32_t bitmapFillKind = 0;      // bitmap
  int32_t bitmapId = 0;            // bitmap
  float matrix[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};  // gradient and bitmap
};

struct VectorMeshSpec {
  int32_t fillStyle = 0;
  int32_t lineStyle = -1;
  std::vector<float> fillVertices;  // x, y twips
  std::vector<uint32_t> pairs;      // 2 per pair
  std::vector<uint32_t> fillTriangles;  // 3 per triangle
  std::vector<float> lineVertices;
  std::vector<uint32_t> lineTriangles;
  std::vector<uint32_t> fillEdges;  // 2 per edge (version 5 and later)
  std::vector<float> fillOffsets;   // x, y per vertex (version 5 and later)
  std::vector<uint32_t> lineEdges;  // version 6
  std::vector<float> lineOffsets;   // version 6
  // When set, written in place of the list sizes (fill vertices, pairs, fill triangles, line
  // vertices, line triangles, fill edges, fill offsets, line edges, line offsets).
  std::vector<int32_t> countsOverride;
};

struct VectorSubShapeSpec {
  std::vector<VectorFillSpec> fills;
  std::vector<uint32_t> lineColours;
  std::vector<VectorMeshSpec> meshes;
};

struct VectorItemSpec {
  int32_t type = 1;  // 1 shape, 2 bitmap
  int32_t id = 0;
  float bounds[4] = {};
  std::vector<VectorSubShapeSpec> subShapes;  // shape
  int32_t format = 9;                          // bitmap
  int32_t width = 0;
  int32_t height = 0;
  std::vector<uint8_t> partA, partB, partC;
};

struct VectorObjectSpec {
  int32_t kind = 1;
  int32_t item = 0;
  int32_t depth = 1;
  int32_t clipDepth = 0;
  int32_t multiply[4] = {256, 256, 256, 256};
  int32_t add[4] = {};
  float bounds[4] = {};
  float matrix[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};
};

struct VectorFrameSpec {
  float bounds[4] = {};  // left, right, top, bottom twips
  std::vector<VectorObjectSpec> objects;
};

struct VectorBlockSpec {
  int32_t version = 6;
  bool versionWord = true;  // false: the version-4 header of the tables' length alone
  std::vector<uint8_t> jpegTables;
  std::vector<VectorItemSpec> items;
  float bounds[4] = {};  // the timeline's left, right, top, bottom twips
  std::vector<VectorFrameSpec> frames;
  int32_t maskWidth = 0;
  int32_t maskHeight = 0;
  std::vector<std::vector<uint8_t>> masks;  // run-length blocks
};

std::vector<uint8_t> WriteVectorBlock(const VectorBlockSpec& spec);

// A block of one frame placing one solid square of `size` pixels at the sprite's (0, 0), with the
// timeline's bounds around it; the square's fill edges and offsets are given (fringes).
VectorBlockSpec VectorSquareBlock(int32_t size, uint32_t colour);

}  // namespace testsupport
