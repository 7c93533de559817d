// The vector data of a vector sprite: a dictionary of pre-triangulated shapes and bitmaps and a
// timeline whose frames place shapes with a transform, a colour transform, a depth and an
// optional clip depth. Shape coordinates, matrices and fringe offsets are in twips (1/20 pixel);
// the bounds of the timeline, frames and objects are kept in pixels.
//
// VectorData_Read is the one reader of a vector data block (the payload of a kind-1 "SPRT" entry,
// or the bytes of a ".qxs" file). It checks every count, length and index against the block and
// against the tables they name before anything is allocated, and refuses a bad block whole; what
// it keeps is copied, so the block may go once it has answered. It makes no textures: the sprite
// (CSprite::LoadVector, Sprite_Vector.cpp) makes the gradient and bitmap textures of an accepted
// block and frees them again (CSprite::FreeVectorData). The sprite owns its VectorData.
// Main thread only.
#pragma once

#include <cstdint>
#include <vector>

#include "platform/Maths.h"

struct HardwareTexture;

// Item types and fill-style kinds of the block.
constexpr int32_t kVectorItemShape = 1;
constexpr int32_t kVectorItemBitmap = 2;
constexpr int32_t kVectorFillSolid = 1;
constexpr int32_t kVectorFillGradient = 2;
constexpr int32_t kVectorFillBitmap = 3;
// Vertices transformed per fill or line of a mesh; later ones are not drawn.
constexpr int32_t kVectorMaxVertices = 65536;

struct VectorGradientStop {
  int32_t ratio;    // 0..255
  uint32_t colour;  // 0xAARRGGBB
};

struct VectorFillStyle {
  int32_t kind = 0;              // kVectorFill*, any other value draws nothing
  uint32_t colour = 0;           // solid: 0xAARRGGBB
  int32_t gradientKind = 0;      // 0 linear, 1 radial, others make no texture
  int32_t bitmapFillKind = 0;    // 0 and 2 repeat, others clamp
  int32_t bitmapItem = -1;       // position of the first earlier item with the bitmap id, or -1
  Matrix matrix = {};            // twips to gradient space or to bitmap pixels (4 x 4 form)
  std::vector<VectorGradientStop> stops;
  int32_t texture = -1;          // a gradient's texture id
  HardwareTexture* hardware = nullptr;
};

// Indices are the low 16 bits of their words; each names a vertex of its list (checked).
struct VectorMesh {
  int32_t fillStyle = -1;  // index into the sub-shape's fill styles, negative for none
  int32_t lineStyle = -1;  // index into the sub-shape's line colours, negative for none
  std::vector<float> fillVertices;  // x, y pairs
  std::vector<uint16_t> pairs;      // kept, not used
  std::vector<uint16_t> fillTriangles;
  std::vector<float> lineVertices;
  std::vector<uint16_t> lineTriangles;
  std::vector<uint16_t> fillEdges;   // i0, i1 pairs
  std::vector<float> fillOffsets;    // x, y per vertex
  std::vector<uint16_t> lineEdges;
  std::vector<float> lineOffsets;
};

struct VectorSubShape {
  std::vector<VectorFillStyle> fillStyles;
  std::vector<uint32_t> lineColours;  // 0xAARRGGBB
  std::vector<VectorMesh> meshes;
};

struct VectorItem {
  int32_t type = 0;  // kVectorItemShape, kVectorItemBitmap, others have no body
  int32_t id = 0;
  float bounds[4] = {};  // a shape's bounds as read, not used
  std::vector<VectorSubShape> subShapes;
  // A bitmap: the format, the size the block gives, and the texture made from it (-1 none) with
  // the texture's size.
  int32_t format = 0;
  int32_t width = 0;
  int32_t height = 0;
  int32_t texture = -1;
  HardwareTexture* hardware = nullptr;
  int32_t textureWidth = 0;
  int32_t textureHeight = 0;
  // Parts A, B and C of a bitmap; only while the block is being loaded (they point into it).
  const uint8_t* partA = nullptr;
  const uint8_t* partB = nullptr;
  const uint8_t* partC = nullptr;
  uint32_t lengthA = 0, lengthB = 0, lengthC = 0;
};

struct VectorObject {
  int32_t kind = 0;       // 0 places nothing drawable
  int32_t item = 0;       // position in the item list (checked for objects that place a shape)
  int32_t depth = 0;
  int32_t clipDepth = 0;  // above 0: a clipping shape for the objects up to that depth
  int32_t multiply[4] = {256, 256, 256, 256};  // red, green, blue, alpha
  int32_t add[4] = {};
  int32_t addOuter[4] = {};  // the additions of fringes' outer edges (blue 0)
  float bounds[4] = {};      // pixels, not used
  Matrix matrix = {};        // the shape's twips to the sprite's twips (4 x 4 form)
};

struct VectorFrame {
  float left = 0, right = 0, top = 0, bottom = 0;  // pixels
  std::vector<VectorObject> objects;
};

struct VectorData {
  int32_t version = 4;
  std::vector<uint8_t> jpegTables;
  std::vector<VectorItem> items;
  int32_t frameCount = 0;
  float left = 0, right = 0, top = 0, bottom = 0;  // the timeline's bounds, pixels
  std::vector<VectorFrame> frames;
  int32_t maskCount = 0;
  int32_t maskWidth = 0;
  int32_t maskHeight = 0;
  // The run-length blocks of the masks; only while the block is being loaded.
  std::vector<const uint8_t*> maskBlocks;
  std::vector<int32_t> maskLengths;
};

// Reads the `size` bytes at `block` into `out` (which is reset first). False with `*why` set to a
// short phrase ("runs past its end", "names a vertex that does not exist", ...) when any count,
// length or index lies outside the block or names something that does not exist; `out` then
// holds nothing that needs freeing. Makes no textures.
bool VectorData_Read(const uint8_t* block, uint64_t size, VectorData* out, const char** why);

// The colour of a gradient at t (held to 0..255): 0 without stops, the first colour below the
// first ratio, the blend of the two stops around t, the last colour past the last stop.
uint32_t VectorGradient_ColourAt(const VectorFillStyle& style, int32_t t);
// The pixels of a gradient style's texture (below) into `pixels`, with its size; false for a kind
// that makes none.
bool VectorGradient_Pixels(const VectorFillStyle& style, std::vector<uint32_t>* pixels, int32_t* width,
                           int32_t* height);
// The texture of a gradient style: 256 x 1 for a linear one (pixel t the colour at t), 64 x 64
// for a radial one (pixel (x, y) the colour at the distance from (31, 31) over 31 x 255); -1
// for another kind.
int32_t VectorGradient_CreateTexture(const VectorFillStyle& style);

// Colour transforms of an object (multipliers and additions per red, green, blue, alpha), colours
// 0xAARRGGBB. A solid fill or line: each channel of the style colour times the draw colour's
// (>> 8), times the multiplier (>> 8, keeping the sign: a negative multiplier gives 0), plus the
// addition, held to 0..255. A gradient or bitmap fill: the draw colour's channel times the
// multiplier as an unsigned 32-bit product (>> 8: a negative multiplier gives 255), plus the
// addition, held to 0..255.
uint32_t VectorColour_Solid(uint32_t style, uint32_t draw, const int32_t multiply[4], const int32_t add[4]);
uint32_t VectorColour_Textured(uint32_t draw, const int32_t multiply[4], const int32_t add[4]);

// The 4 x 4 form of a 3 x 3 block matrix m0..m8 (m6..m8 ignored).
Matrix VectorMatrix(const float m[9]);
