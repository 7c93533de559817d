// Vector sprites: the block reader, gradients, bitmap items, loading into a sprite and drawing
// with stencil clips and anti-aliased fringes.
#include "sprite/Sprite_Vector.h"

#include <zlib.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>

#include "base/BoundedReader.h"
#include "base/VCL.h"
#include "graphics/Graphics_Batch.h"
#include "graphics/Graphics_ImageFile.h"
#include "graphics/Graphics_RenderState.h"
#include "graphics/Graphics_State.h"
#include "graphics/Graphics_Texture.h"
#include "graphics/Graphics_Transform.h"
#include "graphics/Graphics_Window.h"
#include "graphics/JPEG_Main.h"
#include "graphics/PNG_Reader.h"
#include "graphics/device/D3D_Types.h"
#include "platform/Colour.h"
#include "platform/MemoryManager.h"
#include "platform/Numeric.h"
#include "sprite/Sprite_Class.h"
#include "sprite/Sprite_State.h"
#include "support/LoadSave.h"
#include "support/LoadBudget.h"

// ---- Reading the block ----------------------------------------------------------------------

namespace {

// Block coordinates are divided by twenty on reading: a value of 300 becomes 15 pixels.
constexpr float kTwipsToPixels = 0.05f;

// The block's cursor: every read is checked, and the first failure names its cause.
class BlockReader {
 public:
  // BoundedReader is built over a non-const pointer, but this class only calls its reading methods
  // on it.
  BlockReader(const uint8_t* block, uint64_t size) : m_r(const_cast<uint8_t*>(block), size) {}

  bool Ok() const { return m_why == nullptr; }
  const char* Why() const { return m_why; }
  // Only the first cause is kept, so later reads that also fail do not hide why the block was
  // refused. It always answers false, so a check can end with return r.Fail(...).
  bool Fail(const char* why) {
    if (m_why == nullptr) m_why = why;
    return false;
  }
  uint64_t Position() const { return m_r.Position(); }
  const uint8_t* Here() const { return m_r.Data() + m_r.Position(); }

  // On a short read the word is 0 and the failure is recorded. Callers may read several values and
  // test Ok() once afterwards, because the first cause stays recorded.
  int32_t Word() {
    int32_t v = 0;
    if (!m_r.I32(&v)) Fail("runs past its end");
    return v;
  }
  float Float() {
    float v = 0;
    if (!m_r.Read(&v)) Fail("runs past its end");
    return v;
  }
  // Four bytes in the order red, green, blue, alpha, packed as ARGB: bytes 0A 14 1E FF give
  // 0xFF0A141E.
  uint32_t Colour() {
    uint8_t rgba[4] = {};
    for (uint8_t& b : rgba) {
      if (!m_r.U8(&b)) Fail("runs past its end");
    }
    return static_cast<uint32_t>(rgba[3]) << 24 | static_cast<uint32_t>(rgba[0]) << 16 |
           static_cast<uint32_t>(rgba[1]) << 8 | rgba[2];
  }
  // A count of records of `recordBytes` each that must fit in what is left.
  int32_t Count(uint64_t recordBytes) {
    // recordBytes is the least size of one record, not its exact size. A negative count, or one
    // whose records could not fit in what is left, fails and answers 0, so a caller can resize by
    // the answer without allocating for a count the block cannot hold.
    const int32_t n = Word();
    if (!Ok()) return 0;
    if (n < 0 || !m_r.Fits(static_cast<uint64_t>(n), recordBytes)) {
      Fail("has a count past its end");
      return 0;
    }
    return n;
  }
  // True when `count` (not negative) records of `recordBytes` fit in what is left; else fails.
  bool Fits(int64_t count, uint64_t recordBytes) {
    // Does the same check as Count, for a count that was read together with other fields rather
    // than through Count.
    if (count >= 0 && m_r.Fits(static_cast<uint64_t>(count), recordBytes)) return true;
    return Fail("has a count past its end");
  }
  // `length` bytes, padded to a multiple of 4; null when they do not fit.
  const uint8_t* Bytes(uint64_t length) {
    // Rounds up so the cursor stays on a 4-byte boundary: a length of 5 takes 8 bytes, a length of
    // 8 takes 8. The padding must also lie inside the block.
    const uint64_t padded = (length + 3) & ~uint64_t(3);
    if (!m_r.Has(m_r.Position(), padded)) {
      Fail("has bytes past its end");
      return nullptr;
    }
    // The answer points into the caller's block, so it is valid only while that block is alive.
    const uint8_t* at = Here();
    m_r.Skip(padded);
    return at;
  }
  // `count` floats that must fit in what is left.
  void Floats(std::vector<float>& out, int64_t count) {
    if (!Ok()) return;
    // Each float takes 4 bytes, so a count above Remaining()/4 cannot fit. The check comes before
    // the resize, so a huge count allocates nothing.
    if (count > static_cast<int64_t>(m_r.Remaining() / 4)) {
      Fail("has a count past its end");
      return;
    }
    out.resize(static_cast<size_t>(count));
    for (float& f : out) f = Float();
  }
  // `count` indices (low 16 bits of each word), each below `bound`.
  void Indices(std::vector<uint16_t>& out, int64_t count, int64_t bound) {
    // Each index fills a whole 32-bit word, of which only the low 16 bits are kept: the word
    // 0x00010005 gives index 5. The bound is checked after truncation, so a bound of 65536 accepts
    // every index.
    if (!Ok()) return;
    if (count > static_cast<int64_t>(m_r.Remaining() / 4)) {
      Fail("has a count past its end");
      return;
    }
    out.resize(static_cast<size_t>(count));
    for (uint16_t& i : out) {
      i = static_cast<uint16_t>(Word() & 0xFFFF);
      if (i >= bound) Fail("names a vertex that does not exist");
    }
  }
  // Nine floats in file order. VectorMatrix uses six of them.
  void Matrix9(float m[9]) {
    for (int i = 0; i < 9; ++i) m[i] = Float();
  }

 private:
  BoundedReader m_r;
  const char* m_why = nullptr;
};

// The kind word decides what follows. A bitmap fill names an item by id, and only the first
// `earlier` items are searched. The first item with that id wins, and its position, not its id, is
// stored in bitmapItem.
void ReadFillStyle(BlockReader& r, const std::vector<VectorItem>& items, size_t earlier, VectorFillStyle& style) {
  style.kind = r.Word();
  float m[9] = {};
  switch (style.kind) {
    case kVectorFillSolid:
      style.colour = r.Colour();
      break;
    case kVectorFillGradient: {
      style.gradientKind = r.Word();
      r.Matrix9(m);
      style.matrix = VectorMatrix(m);
      // Each stop is a ratio word plus a colour, 8 bytes in all.
      const int32_t stops = r.Count(8);
      if (!r.Ok()) return;
      style.stops.resize(static_cast<size_t>(stops));
      for (VectorGradientStop& s : style.stops) {
        s.ratio = r.Word();
        s.colour = r.Colour();
        // A ratio outside 0..255 marks the reader failed. The loop still reads the remaining
        // stops, but VectorData_Read then refuses the whole block.
        if (s.ratio < 0 || s.ratio > 255) r.Fail("has a gradient ratio outside 0..255");
      }
      break;
    }
    case kVectorFillBitmap: {
      style.bitmapFillKind = r.Word();
      const int32_t id = r.Word();
      r.Matrix9(m);
      style.matrix = VectorMatrix(m);
      for (size_t i = 0; i < earlier; ++i) {
        if (items[i].id == id) {
          style.bitmapItem = static_cast<int32_t>(i);
          break;
        }
      }
      if (r.Ok() && style.bitmapItem < 0) r.Fail("names a bitmap that does not exist");
      break;
    }
    default:
      break;  // an empty style
  }
}

// The number of count words depends on the version: 5 below version 5, 7 at version 5 and 9 from
// version 6. Counts that are not read stay 0, so their lists stay empty.
void ReadMesh(BlockReader& r, int32_t version, const VectorSubShape& sub, VectorMesh& mesh) {
  r.Word();  // not read
  mesh.fillStyle = r.Word();
  mesh.lineStyle = r.Word();
  int32_t counts[9] = {};  // fill vertices, pairs, fill triangles, line vertices, line triangles,
                           // fill edges, fill offsets, line edges, line offsets
  const int32_t n = version >= 6 ? 9 : version >= 5 ? 7 : 5;
  for (int32_t i = 0; i < n; ++i) {
    counts[i] = r.Word();
    if (counts[i] < 0) r.Fail("has a negative count");
  }
  // Style indices are checked only against the top of the range. A negative index is kept, and
  // DrawVectorObject skips it with its >= 0 tests.
  if (mesh.fillStyle >= static_cast<int64_t>(sub.fillStyles.size())) r.Fail("names a fill style that does not exist");
  if (mesh.lineStyle >= static_cast<int64_t>(sub.lineColours.size())) r.Fail("names a line style that does not exist");
  const int64_t fillVertices = counts[0], lineVertices = counts[3];
  // Each vertex is two floats, x then y, so 3 vertices read 6 floats.
  auto points = [&](std::vector<float>& out, int64_t count) { r.Floats(out, 2 * count); };
  points(mesh.fillVertices, fillVertices);
  // Pairs are checked only against 65536, which every 16-bit index passes.
  r.Indices(mesh.pairs, 2 * static_cast<int64_t>(counts[1]), 65536);
  // A triangle is three indices, each below the vertex count of its own part, fill or line.
  r.Indices(mesh.fillTriangles, 3 * static_cast<int64_t>(counts[2]), fillVertices);
  points(mesh.lineVertices, lineVertices);
  r.Indices(mesh.lineTriangles, 3 * static_cast<int64_t>(counts[4]), lineVertices);
  // A fringe edge is two vertex indices.
  r.Indices(mesh.fillEdges, 2 * static_cast<int64_t>(counts[5]), fillVertices);
  points(mesh.fillOffsets, counts[6]);
  r.Indices(mesh.lineEdges, 2 * static_cast<int64_t>(counts[7]), lineVertices);
  points(mesh.lineOffsets, counts[8]);
  if (!r.Ok()) return;
  // A fringe reads the offset of each edge's vertices.
  auto offsetsCover = [&](const std::vector<uint16_t>& edges, const std::vector<float>& offsets) {
    if (offsets.empty()) return true;
    for (uint16_t i : edges) {
      if (2 * static_cast<size_t>(i) + 1 >= offsets.size()) return false;
    }
    return true;
  };
  if (!offsetsCover(mesh.fillEdges, mesh.fillOffsets) || !offsetsCover(mesh.lineEdges, mesh.lineOffsets))
    r.Fail("names an edge offset that does not exist");
}

// A bitmap style looks only at the `earlier` items before the shape.
void ReadShape(BlockReader& r, int32_t version, const std::vector<VectorItem>& items, size_t earlier,
               VectorItem& item) {
  for (float& b : item.bounds) b = r.Float();
  // A sub-shape is at least its three counts.
  const int32_t subShapes = r.Count(12);
  if (!r.Ok()) return;
  item.subShapes.resize(static_cast<size_t>(subShapes));
  for (VectorSubShape& sub : item.subShapes) {
    const int32_t fills = r.Word();
    const int32_t lines = r.Word();
    const int32_t meshes = r.Word();
    if (!r.Ok()) return;
    // Each fill style, line colour and mesh takes at least 4 bytes.
    const int64_t records = static_cast<int64_t>(fills) + lines + meshes;
    if (fills < 0 || lines < 0 || meshes < 0 || records * 4 > static_cast<int64_t>(UINT32_MAX)) {
      r.Fail("has a count past its end");
      return;
    }
    // A copy of the reader checks that the records fit without moving the real cursor. The copy's
    // own failure is dropped, and the real reader records the cause instead.
    BlockReader probe = r;
    if (probe.Bytes(static_cast<uint64_t>(records) * 4) == nullptr) {
      r.Fail("has a count past its end");
      return;
    }
    // Fill styles and line colours are read before the meshes because ReadMesh checks its style
    // indices against the sizes of these two lists.
    sub.fillStyles.resize(static_cast<size_t>(fills));
    for (VectorFillStyle& style : sub.fillStyles) {
      ReadFillStyle(r, items, earlier, style);
      if (!r.Ok()) return;
    }
    sub.lineColours.resize(static_cast<size_t>(lines));
    // Each line colour is 4 bytes, packed as BlockReader::Colour packs it.
    for (uint32_t& c : sub.lineColours) c = r.Colour();
    sub.meshes.resize(static_cast<size_t>(meshes));
    for (VectorMesh& mesh : sub.meshes) {
      ReadMesh(r, version, sub, mesh);
      if (!r.Ok()) return;
    }
  }
}

// A bitmap item's parts, with the raw pixel formats checked against its size.
void ReadBitmap(BlockReader& r, VectorItem& item) {
  item.format = r.Word();
  item.width = r.Word();
  item.height = r.Word();
  const uint32_t lengths[3] = {static_cast<uint32_t>(r.Word()), static_cast<uint32_t>(r.Word()),
                               static_cast<uint32_t>(r.Word())};
  if (!r.Ok()) return;
  // The three parts lie back to back with no padding between them, and only the whole run is
  // padded. Example: lengths 5, 2 and 2 take 9 bytes, padded to 12.
  const uint64_t total = static_cast<uint64_t>(lengths[0]) + lengths[1] + lengths[2];
  const uint8_t* parts = r.Bytes(total);
  if (parts == nullptr) return;
  item.partA = parts;
  item.partB = parts + lengths[0];
  item.partC = parts + lengths[0] + lengths[1];
  item.lengthA = lengths[0];
  item.lengthB = lengths[1];
  item.lengthC = lengths[2];
  const int32_t f = item.format;
  // Only formats 5 to 9 hold raw pixels whose size is checked here. Other formats are left to the
  // decoders in LoadVectorBitmap.
  if (f < 5 || f > 9) return;
  if (!Image_SizeAllowed(item.width, item.height)) {
    r.Fail("has a bitmap of a size not allowed");
    return;
  }
  const uint64_t w = static_cast<uint64_t>(item.width), h = static_cast<uint64_t>(item.height);
  // Formats 5 and 8 use one byte per pixel, rows padded to a multiple of 4, and part C as a
  // palette of 4-byte entries. Example: a width of 5 gives a stride of 8, and a part C of 64 bytes
  // allows indices 0..15.
  if (f == 5 || f == 8) {
    const uint64_t stride = (w + 3) & ~uint64_t(3);
    // The check divides instead of multiplying the stride by the height, so it cannot overflow.
    if (item.lengthA / stride < h) {
      r.Fail("has a palette bitmap shorter than its size");
      return;
    }
    const uint32_t palette = item.lengthC / 4;
    for (uint64_t y = 0; y < h; ++y) {
      for (uint64_t x = 0; x < w; ++x) {
        if (item.partA[y * stride + x] >= palette) {
          r.Fail("names a palette entry that does not exist");
          return;
        }
      }
    }
  } else if (item.lengthA / 4 / w < h) {
    r.Fail("has a bitmap shorter than its size");
  }
}

// The timeline comes after all the items. It holds a header, then each frame with its bounds and
// its placed objects, then the mask blocks.
void ReadTimeline(BlockReader& r, VectorData& d) {
  r.Word();  // kept, not read
  d.frameCount = r.Count(20);
  d.left = r.Float() * kTwipsToPixels;
  d.right = r.Float() * kTwipsToPixels;
  d.top = r.Float() * kTwipsToPixels;
  d.bottom = r.Float() * kTwipsToPixels;
  d.maskCount = r.Word();
  d.maskWidth = r.Word();
  d.maskHeight = r.Word();
  if (!r.Ok()) return;
  d.frames.resize(static_cast<size_t>(d.frameCount));
  // All items are read before the timeline, so each object's item index is checked against the
  // final item count.
  const int64_t itemCount = static_cast<int64_t>(d.items.size());
  for (VectorFrame& frame : d.frames) {
    const int32_t objects = r.Word();
    frame.left = r.Float() * kTwipsToPixels;
    frame.right = r.Float() * kTwipsToPixels;
    frame.top = r.Float() * kTwipsToPixels;
    frame.bottom = r.Float() * kTwipsToPixels;
    // A frame's object count is read together with its bounds, so it goes through Fits rather than
    // Count.
    if (!r.Ok() || !r.Fits(objects, 100)) return;  // 25 words an object
    frame.objects.resize(static_cast<size_t>(objects));
    for (VectorObject& o : frame.objects) {
      o.kind = r.Word();
      o.item = r.Word();
      o.depth = r.Word();
      o.clipDepth = r.Word();
      for (int32_t& m : o.multiply) m = r.Word();
      for (int32_t& a : o.add) a = r.Word();
      for (float& b : o.bounds) b = r.Float() * kTwipsToPixels;
      float m[9] = {};
      r.Matrix9(m);
      o.matrix = VectorMatrix(m);
      // The outer add keeps the red, green and alpha adds and sets the blue add to 0. Fringe
      // colours are built with it.
      o.addOuter[0] = o.add[0];
      o.addOuter[1] = o.add[1];
      o.addOuter[2] = 0;
      o.addOuter[3] = o.add[3];
      if (!r.Ok()) return;
      // An object of kind 0 may name any item. DrawVectorObject draws nothing for kind 0.
      if (o.kind != 0 && (o.item < 0 || o.item >= itemCount)) {
        r.Fail("places an item that does not exist");
        return;
      }
    }
  }
  // Each mask is at least its length word, so the lists grow only as far as the block goes.
  for (int32_t i = 0; i < d.maskCount; ++i) {
    const int32_t length = r.Word();
    if (!r.Ok()) return;
    if (length < 0) {
      r.Fail("has a mask of negative length");
      return;
    }
    const uint8_t* bytes = r.Bytes(static_cast<uint64_t>(length));
    if (bytes == nullptr) return;
    d.maskBlocks.push_back(bytes);
    d.maskLengths.push_back(length);
  }
}

}  // namespace

// Each point maps as (x, y) to (x m0 + y m1 + m2, x m3 + y m4 + m5), using row vectors with the
// translation in row 3. Entries 6 to 8 are dropped. Affine::Of reads back exactly these six
// entries.
Matrix VectorMatrix(const float m[9]) {
  Matrix out = MatrixIdentity();
  out.At(0, 0) = m[0];
  out.At(0, 1) = m[3];
  out.At(1, 0) = m[1];
  out.At(1, 1) = m[4];
  out.At(3, 0) = m[2];
  out.At(3, 1) = m[5];
  return out;
}

// *out is reset first, so on failure the caller holds an empty VectorData and *why names the first
// cause. A null block is read as size 0, so the first word fails.
bool VectorData_Read(const uint8_t* block, uint64_t size, VectorData* out, const char** why) {
  *out = VectorData();
  *why = nullptr;
  BlockReader r(block, block != nullptr ? size : 0);
  const uint32_t header = static_cast<uint32_t>(r.Word());
  uint32_t tables = header;
  // With the top bit set, a version word follows and the low 31 bits give the table length.
  // Example: 0x80000010 means a version word, then 16 bytes of tables. Without the bit, the
  // version keeps VectorData's default and the whole word is the length.
  if ((header & 0x80000000u) != 0) {
    out->version = r.Word();
    tables = header & 0x7FFFFFFFu;
  }
  if (r.Ok() && tables > 0) {
    // The tables are copied out of the block, so later decoding does not depend on it.
    const uint8_t* bytes = r.Bytes(tables);
    if (bytes != nullptr) out->jpegTables.assign(bytes, bytes + tables);
  }
  const int32_t items = r.Count(8);
  if (r.Ok()) out->items.resize(static_cast<size_t>(items));
  // An item of any other type reads only its type and id.
  for (size_t i = 0; r.Ok() && i < out->items.size(); ++i) {
    VectorItem& item = out->items[i];
    item.type = r.Word();
    item.id = r.Word();
    if (!r.Ok()) break;
    if (item.type == kVectorItemShape) {
      // Passing i means a bitmap fill in this shape can name only items that come before it.
      ReadShape(r, out->version, out->items, i, item);
    } else if (item.type == kVectorItemBitmap) {
      ReadBitmap(r, item);
    }
  }
  if (r.Ok()) ReadTimeline(r, *out);
  if (!r.Ok()) {
    *why = r.Why();
    *out = VectorData();
    return false;
  }
  return true;
}

// ---- Gradients ------------------------------------------------------------------------------

uint32_t VectorGradient_ColourAt(const VectorFillStyle& style, int32_t t) {
  // Below the first stop's ratio the answer is the first colour, and past the last stop it is the
  // last colour. In between, each byte is blended with the weight w out of 256. Example: stops at
  // 0 and 255 and t = 128 give w = 128, so a channel going from 0 to 255 gives 127. Two stops at
  // the same ratio give w = 0, which picks the earlier colour.
  t = std::clamp(t, 0, 255);
  const std::vector<VectorGradientStop>& stops = style.stops;
  if (stops.empty()) return 0;
  if (t < stops[0].ratio) return stops[0].colour;
  for (size_t i = 1; i < stops.size(); ++i) {
    if (t > stops[i].ratio) continue;
    const int32_t span = stops[i].ratio - stops[i - 1].ratio;
    const int32_t w = span == 0 ? 0 : (t - stops[i - 1].ratio) * 256 / span;
    uint32_t out = 0;
    for (int shift = 0; shift < 32; shift += 8) {
      const int32_t a = static_cast<int32_t>((stops[i].colour >> shift) & 0xFF);
      const int32_t b = static_cast<int32_t>((stops[i - 1].colour >> shift) & 0xFF);
      const int32_t c = ((a * w) >> 8) + ((b * (256 - w)) >> 8);
      out |= static_cast<uint32_t>(c & 0xFF) << shift;
    }
    return out;
  }
  return stops.back().colour;
}

// Kind 0 is a 256 x 1 strip with one texel per ratio. Kind 1 is 64 x 64, and each texel's ratio
// grows with its distance from (31, 31): texel (62, 31) lies 31 away and gets t = 255. Corners lie
// farther away and clamp to the last stop. Any other kind answers false.
bool VectorGradient_Pixels(const VectorFillStyle& style, std::vector<uint32_t>* pixels, int32_t* width,
                           int32_t* height) {
  if (style.gradientKind == 0) {
    *width = 256;
    *height = 1;
    pixels->resize(256);
    for (int32_t t = 0; t < 256; ++t) (*pixels)[static_cast<size_t>(t)] = VectorGradient_ColourAt(style, t);
    return true;
  }
  if (style.gradientKind == 1) {
    *width = *height = 64;
    pixels->resize(64 * 64);
    for (int32_t y = 0; y < 64; ++y) {
      for (int32_t x = 0; x < 64; ++x) {
        const float d = std::sqrt(static_cast<float>((x - 31) * (x - 31) + (y - 31) * (y - 31)));
        const int32_t t = num::TruncInt32(d / 31.0f * 255.0f);
        (*pixels)[static_cast<size_t>(y * 64 + x)] = VectorGradient_ColourAt(style, t);
      }
    }
    return true;
  }
  return false;
}

// Answers -1 when the gradient kind has no pixels. Otherwise it answers the new texture id, at 4
// bytes per texel.
int32_t VectorGradient_CreateTexture(const VectorFillStyle& style) {
  std::vector<uint32_t> pixels;
  int32_t w = 0, h = 0;
  if (!VectorGradient_Pixels(style, &pixels, &w, &h)) return -1;
  return GR_Texture_Create(w, h, pixels.data(), pixels.size() * 4);
}

// ---- Bitmap items ---------------------------------------------------------------------------

namespace {

// The JPEG of part A, after the shared tables when given. Tables stored as a whole stream of
// their own (ending with an end-of-image marker) and an image starting with its start-of-image
// marker are joined without those two markers, so the decoder reads one stream.
uint32_t* DecodeJoinedJPEG(const std::vector<uint8_t>& tables, const uint8_t* a, uint32_t lengthA, int32_t* w,
                           int32_t* h) {
  if (tables.empty()) return DecodeJPEG(a, lengthA, w, h);
  std::vector<uint8_t> joined(tables);
  size_t skip = 0;
  // Example: tables ending FF D9 and part A starting FF D8 lose both markers, giving the tables
  // minus their last 2 bytes followed by part A from its third byte.
  if (joined.size() >= 2 && joined[joined.size() - 2] == 0xFF && joined.back() == 0xD9 && lengthA >= 2 &&
      a[0] == 0xFF && a[1] == 0xD8) {
    joined.resize(joined.size() - 2);
    skip = 2;
  }
  joined.insert(joined.end(), a + skip, a + lengthA);
  return DecodeJPEG(joined.data(), joined.size(), w, h);
}

// Part B inflated over the alpha bytes of the first `count` pixels.
void InflateAlpha(const uint8_t* b, uint32_t lengthB, uint32_t* pixels, uint64_t count) {
  // Inflates up to count bytes, one per pixel. It stops at the end of the stream, on an error or
  // when the buffer is full. Only the bytes produced are written, so a short stream leaves the
  // later pixels with their decoded alpha.
  if (count == 0 || lengthB == 0) return;
  std::vector<uint8_t> alpha(static_cast<size_t>(count));
  z_stream z{};
  // If zlib cannot start, every pixel keeps its decoded alpha.
  if (inflateInit(&z) != Z_OK) return;
  z.next_in = const_cast<Bytef*>(b);
  z.avail_in = lengthB;
  z.next_out = alpha.data();
  z.avail_out = static_cast<uInt>(count);
  int status = Z_OK;
  while (status == Z_OK && z.avail_out > 0) status = inflate(&z, Z_NO_FLUSH);
  const uint64_t got = count - z.avail_out;
  inflateEnd(&z);
  // Only the top byte changes: pixel 0x00112233 with alpha 0x80 becomes 0x80112233.
  for (uint64_t k = 0; k < got; ++k) pixels[k] = (pixels[k] & 0x00FFFFFFu) | static_cast<uint32_t>(alpha[k]) << 24;
}

// Packs four bytes in the order red, green, blue, alpha as ARGB, the same way BlockReader::Colour
// does.
uint32_t Rgba(const uint8_t* p) {
  return static_cast<uint32_t>(p[3]) << 24 | static_cast<uint32_t>(p[0]) << 16 | static_cast<uint32_t>(p[1]) << 8 |
         p[2];
}

}  // namespace

// Chooses a decoder by format. Format 0 joins the shared tables, 1 and 2 decode part A alone, and
// 2 also takes its alpha from part B. Format 3 is PNG, 4 is GIF, 5 and 8 use a palette, and 6, 7
// and 9 are raw 4-byte pixels. Any other format makes no texture. The texture size comes from the
// decoder for formats 0 to 4 and from the item's own size for 5 to 9.
void CSprite::LoadVectorBitmap(VectorItem& item, const std::vector<uint8_t>& jpegTables) {
  int32_t w = 0, h = 0;
  uint32_t* decoded = nullptr;  // a memory-manager block
  std::vector<uint32_t> raw;
  switch (item.format) {
    case 0:
      decoded = DecodeJoinedJPEG(jpegTables, item.partA, item.lengthA, &w, &h);
      break;
    case 1:
    case 2:
      decoded = DecodeJPEG(item.partA, item.lengthA, &w, &h);
      if (decoded != nullptr && item.format == 2) {
        // Alpha covers the smaller of the item's stated size and the decoded size, so part B is
        // never written past the decoded pixels. A negative stated size counts as 0.
        const uint64_t own = static_cast<uint64_t>(std::max(item.width, 0)) * static_cast<uint64_t>(std::max(item.height, 0));
        InflateAlpha(item.partB, item.lengthB, decoded, std::min(own, static_cast<uint64_t>(w) * static_cast<uint64_t>(h)));
      }
      break;
    case 3: {
      const uint32_t* png = DecodePNG(item.partA, item.lengthA, &w, &h, false);
      // The PNG pixels are copied into raw before FreeDecodedPNG is called.
      if (png != nullptr) raw.assign(png, png + static_cast<size_t>(w) * static_cast<size_t>(h));
      FreeDecodedPNG();
      break;
    }
    case 4:
      decoded = DecodeGIF(item.partA, item.lengthA, &w, &h);
      break;
    case 5:
    case 8: {
      // Checked by the reader: the rows fit part A and every index names a palette entry.
      w = item.width;
      h = item.height;
      const size_t stride = (static_cast<size_t>(w) + 3) & ~size_t(3);
      raw.resize(static_cast<size_t>(w) * static_cast<size_t>(h));
      for (size_t y = 0; y < static_cast<size_t>(h); ++y) {
        for (size_t x = 0; x < static_cast<size_t>(w); ++x) {
          // Each palette byte picks a 4-byte entry in part C, packed as ARGB.
          raw[y * w + x] = Rgba(item.partC + 4 * static_cast<size_t>(item.partA[y * stride + x]));
        }
      }
      break;
    }
    case 6:
    case 7:
    case 9:
      w = item.width;
      h = item.height;
      raw.resize(static_cast<size_t>(w) * static_cast<size_t>(h));
      for (size_t k = 0; k < raw.size(); ++k) raw[k] = Rgba(item.partA + 4 * k);
      break;
    default:
      return;
  }
  // A decoded block is used in preference to raw. When there is neither, no texture is made and
  // the item's texture fields are left as they were.
  const uint32_t* pixels = decoded != nullptr ? decoded : raw.empty() ? nullptr : raw.data();
  if (pixels != nullptr) {
    item.texture = GR_Texture_Create(w, h, pixels, static_cast<uint64_t>(w) * static_cast<uint64_t>(h) * 4);
    item.hardware = GR_Texture_GetHardware(item.texture);
    item.textureWidth = w;
    item.textureHeight = h;
  }
  // The decoder's block is freed only after the texture has been created from it.
  if (decoded != nullptr) MemoryManager::Free(decoded);
}

// ---- The sprite's vector data ---------------------------------------------------------------

bool CSprite::LoadVector(const uint8_t* block, uint64_t size, int32_t xOrigin, int32_t yOrigin) {
  if (block == nullptr) return false;
  // The block is read into a fresh VectorData first. On a read failure or a refused budget, the
  // sprite keeps its old vector data unchanged.
  auto data = std::make_unique<VectorData>();
  const char* why = nullptr;
  if (!VectorData_Read(block, size, data.get(), &why)) {
    DebugConsole->Output("Vector sprite data %s\n", why);
    return false;
  }
  const VectorData& d = *data;
  // The masks the sprite will make are counted before anything changes.
  const bool precise = m_vectorFromData ? m_precise : d.maskCount > 0;
  // Example: 3 masks of 64 x 32 ask the load budget for 6144 bytes. If LoadBudget_Take refuses,
  // nothing in the sprite has changed yet.
  if (precise && d.maskCount > 0 && d.maskWidth > 0 && d.maskHeight > 0) {
    const uint64_t bytes = static_cast<uint64_t>(d.maskCount) * static_cast<uint64_t>(d.maskWidth) *
                           static_cast<uint64_t>(d.maskHeight);
    if (!LoadBudget_Take(bytes, "collision masks")) return false;
  }
  // Only now are the old textures and data freed, and the sprite takes ownership of the new data
  // from the unique_ptr.
  FreeVectorData();
  m_vector = data.release();
  VectorData& v = *m_vector;
  m_vectorItemCount = static_cast<int32_t>(v.items.size());
  // Each bitmap item gets its device texture, and each gradient fill gets its own texture, with
  // hardware pointers stored for FillTexture to use when drawing.
  for (VectorItem& item : v.items) {
    if (item.type == kVectorItemBitmap) LoadVectorBitmap(item, v.jpegTables);
    for (VectorSubShape& sub : item.subShapes) {
      for (VectorFillStyle& style : sub.fillStyles) {
        if (style.kind != kVectorFillGradient) continue;
        style.texture = VectorGradient_CreateTexture(style);
        style.hardware = GR_Texture_GetHardware(style.texture);
      }
    }
  }
  // With masks, the sprite's size is the mask size, and the masks are built now, while maskBlocks
  // still point into the caller's block. Without masks, the size is the timeline's right and
  // bottom edges, truncated.
  if (v.maskCount > 0) {
    if (!m_vectorFromData) m_precise = true;
    m_width = v.maskWidth;
    m_height = v.maskHeight;
    LoadVectorMasks(v.maskBlocks.data(), v.maskLengths.data(), v.maskCount);
  } else {
    m_width = num::TruncInt32(v.right);
    m_height = num::TruncInt32(v.bottom);
    if (!m_vectorFromData) m_precise = false;
  }
  const BoundingBox timelineBox = {num::TruncInt32(v.left), num::TruncInt32(v.top), num::TruncInt32(v.right),
                                   num::TruncInt32(v.bottom)};
  // A sprite not from the game data takes the timeline box, automatic bounding mode, preload and
  // the given origin. One from the game data keeps its own box and origin unless it is precise.
  if (!m_vectorFromData) {
    m_bboxMode = kBBoxAutomatic;
    m_preload = true;
    m_bbox = timelineBox;
    m_xOrigin = xOrigin;
    m_yOrigin = yOrigin;
  } else if (m_precise) {
    m_bbox = timelineBox;
    m_xOrigin = xOrigin;
    m_yOrigin = yOrigin;
  }
  m_numb = v.frameCount;
  m_transparent = true;
  // The bounding radius: to the box's corners, in single precision, truncated.
  float radius = 0;
  // Example: a box from (0, 0) to (30, 40) with origin (0, 0) has its farthest corner at (30, 40),
  // 50 away, so m_radius is 50.
  for (int32_t cx : {m_bbox.left, m_bbox.right}) {
    for (int32_t cy : {m_bbox.top, m_bbox.bottom}) {
      const float dx = static_cast<float>(static_cast<int64_t>(cx) - m_xOrigin);
      const float dy = static_cast<float>(static_cast<int64_t>(cy) - m_yOrigin);
      radius = std::max(radius, std::sqrt(dx * dx + dy * dy));
    }
  }
  m_radius = num::TruncInt32(radius);
  // Nothing kept points into the block.
  v.maskBlocks.clear();
  v.maskLengths.clear();
  for (VectorItem& item : v.items) item.partA = item.partB = item.partC = nullptr;
  return true;
}

bool CSprite::LoadVectorFile(const char* name, int32_t xOrigin, int32_t yOrigin) {
  if (name == nullptr) return false;
  int size = 0;
  // The save area is checked first and wins over the game folder for the same name.
  void* file = LoadSave_SaveFileExists(name) ? LoadSave_ReadSaveFile(name, &size) : LoadSave_ReadGameFile(name, &size);
  if (file == nullptr) return false;
  // A negative size is read as 0. The buffer is freed after the call, whether or not it loaded,
  // and LoadVector keeps no pointer into it.
  const bool loaded = LoadVector(static_cast<const uint8_t*>(file), static_cast<uint64_t>(std::max(size, 0)), xOrigin,
                                 yOrigin);
  MemoryManager::Free(file);
  // Only a successful load marks the sprite as a vector sprite.
  if (loaded) m_kind = SPRITE_VECTOR;
  return loaded;
}

// Frees every bitmap texture and gradient texture whose id is not negative, then the data. With no
// data it only clears the item count, so calling it twice does nothing more.
void CSprite::FreeVectorData() {
  if (m_vector != nullptr) {
    for (VectorItem& item : m_vector->items) {
      if (item.texture >= 0) GR_Texture_Free(item.texture);
      for (VectorSubShape& sub : item.subShapes) {
        for (VectorFillStyle& style : sub.fillStyles) {
          if (style.texture >= 0) GR_Texture_Free(style.texture);
        }
      }
    }
    delete m_vector;
    m_vector = nullptr;
  }
  m_vectorItemCount = 0;
}

// ---- Drawing --------------------------------------------------------------------------------

namespace {

uint8_t Clamp255(int64_t v) { return static_cast<uint8_t>(std::clamp<int64_t>(v, 0, 255)); }

int32_t Channel(uint32_t argb, int32_t i) {  // i: 0 red, 1 green, 2 blue, 3 alpha
  static constexpr int kShift[4] = {16, 8, 0, 24};
  return static_cast<int32_t>((argb >> kShift[i]) & 0xFF);
}

uint32_t Pack(const uint8_t c[4]) {
  return static_cast<uint32_t>(c[3]) << 24 | static_cast<uint32_t>(c[0]) << 16 | static_cast<uint32_t>(c[1]) << 8 | c[2];
}

// A solid fill's or a line's colour: the style colour times the draw colour, then the object's
// transform; the product keeps its sign, so a negative multiplier gives 0.
}  // namespace

// Example: style red 200 and draw red 128 give a tint of 100. A multiplier of 256 and an add of 10
// give 110. A multiplier of -256 gives -100 + 10, which clamps to 0.
uint32_t VectorColour_Solid(uint32_t style, uint32_t draw, const int32_t mult[4], const int32_t add[4]) {
  uint8_t c[4];
  for (int i = 0; i < 4; ++i) {
    const int64_t tinted = (static_cast<int64_t>(Channel(style, i)) * Channel(draw, i)) >> 8;
    c[i] = Clamp255(((static_cast<int64_t>(mult[i]) * tinted) >> 8) + add[i]);
  }
  return Pack(c);
}

// A textured fill's colour: the draw colour through the object's transform, the product shifted
// as an unsigned 32-bit value (a negative multiplier gives 255).
uint32_t VectorColour_Textured(uint32_t draw, const int32_t mult[4], const int32_t add[4]) {
  uint8_t c[4];
  for (int i = 0; i < 4; ++i) {
    const uint32_t product = static_cast<uint32_t>(Channel(draw, i)) * static_cast<uint32_t>(mult[i]);
    c[i] = Clamp255(static_cast<int64_t>(product >> 8) + add[i]);
  }
  return Pack(c);
}

namespace {

// x' = x a + y c + e, y' = x b + y d + f.
struct Affine {
  // The defaults are the identity mapping.
  float a = 1, b = 0, c = 0, d = 1, e = 0, f = 0;
  static Affine Of(const Matrix& m) { return {m.At(0, 0), m.At(0, 1), m.At(1, 0), m.At(1, 1), m.At(3, 0), m.At(3, 1)}; }
  float X(float x, float y) const { return x * a + y * c + e; }
  float Y(float x, float y) const { return x * b + y * d + f; }
};

// Reserves triangle-list vertices in runs that the batch can hold.
class TriangleWriter {
 public:
  // The triangle count given must match the number of calls to Next. Each run asks AllocVerts for
  // at most 8192 triangles: 20000 triangles come as runs of 8192, 8192 and 3616.
  TriangleWriter(HardwareTexture* texture, int32_t vertexSize, int64_t triangles)
      : m_texture(texture), m_size(vertexSize), m_left(triangles) {}
  // The three vertices of the next triangle.
  uint8_t* Next() {
    if (m_inRun == 0) {
      m_inRun = static_cast<int32_t>(std::min<int64_t>(m_left, kRun));
      // The vertices of one run are written back to back, 3 x m_size bytes per triangle.
      m_at = static_cast<uint8_t*>(AllocVerts(D3DPT_TRIANGLELIST, m_texture, m_size, 3 * m_inRun));
      m_left -= m_inRun;
    }
    uint8_t* at = m_at;
    m_at += 3 * m_size;
    --m_inRun;
    return at;
  }

 private:
  static constexpr int64_t kRun = 8192;
  HardwareTexture* m_texture;
  int32_t m_size;
  int64_t m_left;
  int32_t m_inRun = 0;
  uint8_t* m_at = nullptr;
};

// One fill or line of a mesh: its vertices, triangles, fringe edges and offsets.
struct MeshPart {
  // These are references, not copies, so a MeshPart must not outlive the mesh it was built from.
  const std::vector<float>& vertices;
  const std::vector<uint16_t>& triangles;
  const std::vector<uint16_t>& edges;
  const std::vector<float>& offsets;
};

// Draws a mesh part: fringe first, then triangles. `uv` is null for untextured parts.
int32_t DrawMeshPart(const MeshPart& part, const Affine& m, float fringe, bool antiAlias, float z, uint32_t inner,
                     uint32_t outer, HardwareTexture* texture, const Affine* uv, float* pos, float* out) {
  // Only the first kVectorMaxVertices points are transformed into pos, which limits the writes
  // into the scratch buffer.
  const size_t points = std::min<size_t>(part.vertices.size() / 2, kVectorMaxVertices);
  for (size_t i = 0; i < points; ++i) {
    const float x = part.vertices[2 * i], y = part.vertices[2 * i + 1];
    pos[2 * i] = m.X(x, y);
    pos[2 * i + 1] = m.Y(x, y);
  }
  // A fringe needs anti-aliasing on and both offsets and edges present. The outer points are the
  // vertices pushed out by fringe x offset before the transform, so the fringe's width is given in
  // shape units.
  const bool withFringe = antiAlias && !part.offsets.empty() && !part.edges.empty();
  const size_t offsetPoints = std::min(points, part.offsets.size() / 2);
  if (withFringe) {
    for (size_t i = 0; i < offsetPoints; ++i) {
      const float x = part.vertices[2 * i] + fringe * part.offsets[2 * i];
      const float y = part.vertices[2 * i + 1] + fringe * part.offsets[2 * i + 1];
      out[2 * i] = m.X(x, y);
      out[2 * i + 1] = m.Y(x, y);
    }
  }
  const int64_t fringeTriangles = withFringe ? static_cast<int64_t>(part.edges.size()) : 0;  // 2 per edge
  const int64_t triangles = static_cast<int64_t>(part.triangles.size() / 3);
  const int32_t size = uv != nullptr ? kVertexSizeTextured : kVertexSizeColour;
  TriangleWriter writer(texture, size, fringeTriangles + triangles);
  // One vertex: inner i or outer i.
  auto put = [&](uint8_t* at, uint16_t i, bool isOuter) {
    const float* p = isOuter ? out : pos;
    if (uv == nullptr) {
      const ColouredVertex v{p[2 * i], p[2 * i + 1], z, isOuter ? outer : inner};
      std::memcpy(at, &v, sizeof v);
      return;
    }
    float x = part.vertices[2 * i], y = part.vertices[2 * i + 1];
    if (isOuter) {
      x += fringe * part.offsets[2 * i];
      y += fringe * part.offsets[2 * i + 1];
    }
    const TexturedVertex v{p[2 * i], p[2 * i + 1], z, isOuter ? outer : inner, uv->X(x, y), uv->Y(x, y)};
    std::memcpy(at, &v, sizeof v);
  };
  if (withFringe) {
    // Edge (i0, i1) gives the triangles (i0, i1, outer i0) and (outer i0, i1, outer i1), which
    // together cover the strip between the edge and its pushed-out copy. The inner points carry
    // the inner colour and the outer points the outer colour.
    for (size_t e = 0; e + 1 < part.edges.size(); e += 2) {
      const uint16_t i0 = part.edges[e], i1 = part.edges[e + 1];
      uint8_t* t = writer.Next();
      put(t, i0, false);
      put(t + size, i1, false);
      put(t + 2 * size, i0, true);
      t = writer.Next();
      put(t, i0, true);
      put(t + size, i1, false);
      put(t + 2 * size, i1, true);
    }
  }
  // Fill or line triangles are drawn after the fringes, in the same allocation runs.
  for (size_t k = 0; k + 2 < part.triangles.size(); k += 3) {
    uint8_t* t = writer.Next();
    put(t, part.triangles[k], false);
    put(t + size, part.triangles[k + 1], false);
    put(t + 2 * size, part.triangles[k + 2], false);
  }
  return static_cast<int32_t>(fringeTriangles + triangles);
}

// The texture of a gradient or bitmap fill with the mapping of untransformed vertices to its
// coordinates and its address mode (0 repeat, 1 clamp); no texture for other fills, for a
// gradient without one and for a bitmap item without a device texture.
struct Textured {
  HardwareTexture* texture = nullptr;
  Affine uv;
  uint32_t addressMode = 1;
};

// Gradient coordinates come from the style matrix times gradientUnit. DrawVector's unit maps
// -16384..16384 to 0..1. Bitmap coordinates are the style matrix scaled by the texture's inverse
// size, so with a unit matrix a 64-wide texture spans 64 shape units. Bitmap kinds 0 and 2 repeat,
// and every other kind clamps.
Textured FillTexture(const VectorData& data, const VectorFillStyle& style, const Matrix& gradientUnit) {
  Textured t;
  if (style.kind == kVectorFillGradient && style.hardware != nullptr) {
    Matrix g;
    MatrixMultiply(g, style.matrix, gradientUnit);
    t.texture = style.hardware;
    t.uv = Affine::Of(g);
  } else if (style.kind == kVectorFillBitmap && style.bitmapItem >= 0) {
    const VectorItem& bitmap = data.items[static_cast<size_t>(style.bitmapItem)];
    const TextureEntry* entry = GR_Texture_GetEntry(bitmap.texture);
    if (bitmap.hardware == nullptr || entry == nullptr) return t;
    const Affine m = Affine::Of(style.matrix);
    const float iw = entry->inverseWidth, ih = entry->inverseHeight;
    t.texture = bitmap.hardware;
    t.uv = {m.a * iw, m.b * ih, m.c * iw, m.d * ih, m.e * iw, m.f * ih};
    t.addressMode = style.bitmapFillKind == 0 || style.bitmapFillKind == 2 ? 0 : 1;
  }
  return t;
}

// The graphics layer's world x view x projection and the window size, for fringe widths.
void ReadScreen(VectorScratch& scratch) {
  // Uses row-vector order: world, then view, then projection.
  Matrix w, v, p, wv;
  GetTransformMatrix(kMatrixWorld, w);
  GetTransformMatrix(kMatrixView, v);
  GetTransformMatrix(kMatrixProjection, p);
  MatrixMultiply(wv, w, v);
  MatrixMultiply(scratch.worldViewProjection, wv, p);
  scratch.windowWidth = static_cast<float>(GR_Window_GetWidth());
  scratch.windowHeight = static_cast<float>(GR_Window_GetHeight());
  scratch.screenKnown = true;
}

}  // namespace

// Answers the number of triangles drawn. Kind 0, an item index out of range or an item that is not
// a shape draws nothing. Each mesh draws its fill, then its line. A gradient or bitmap fill
// without a texture is skipped, and the sampler address mode is set before each textured fill.
int32_t CSprite::DrawVectorObject(const VectorObject& object, const Matrix& world, const Matrix& gradientUnit,
                                  uint32_t colour, uint32_t outerColour, bool antiAlias) const {
  if (m_vector == nullptr || object.kind == 0 || object.item < 0 ||
      object.item >= static_cast<int32_t>(m_vector->items.size()))
    return 0;
  const VectorItem& item = m_vector->items[static_cast<size_t>(object.item)];
  if (item.type != kVectorItemShape) return 0;
  Matrix full;
  // The object's own matrix is applied first, then the sprite's world matrix.
  MatrixMultiply(full, object.matrix, world);
  const Affine m = Affine::Of(full);
  const float z = g_graphics.renderStates.depth2D;
  float fringe = 0;
  VectorScratch& scratch = g_sprite.vectorScratch;
  if (antiAlias) {
    // The fringe width in shape units: the level over half of one shape unit's length on screen.
    const float level = g_graphics.renderStates.vectorAntiAliasLevel;
    // A frame's draw reads the screen once (VectorScratch::screenKnown); a lone object reads it now.
    const bool known = scratch.screenKnown;
    if (!known) ReadScreen(scratch);
    Matrix all;
    MatrixMultiply(all, full, scratch.worldViewProjection);
    const float width = scratch.windowWidth, height = scratch.windowHeight;
    float sx[3], sy[3];
    // Projects the shape origin and the ends of the unit x and y vectors to the window. The longer
    // of the two resulting lengths gives how much of the screen one shape unit covers.
    const float px[3] = {0, 1, 0}, py[3] = {0, 0, 1};
    for (int i = 0; i < 3; ++i) {
      float h[4];
      for (int c = 0; c < 4; ++c) {
        h[c] = px[i] * all.At(0, c) + py[i] * all.At(1, c) + z * all.At(2, c) + all.At(3, c);
      }
      sx[i] = h[0] / h[3] * width;
      sy[i] = h[1] / h[3] * height;
    }
    float length = 0;
    for (int i = 1; i < 3; ++i) {
      length = std::max(length, std::sqrt((sx[i] - sx[0]) * (sx[i] - sx[0]) + (sy[i] - sy[0]) * (sy[i] - sy[0])));
    }
    // Example: level 1 with one unit spanning 0.1 on screen gives a fringe of 20 shape units. A
    // zero or non-finite length falls back to the level itself.
    fringe = length == 0 || !std::isfinite(length) ? level : level / (length * 0.5f);
    // The flag is put back as it was found. A lone call leaves it false, so the next lone call
    // reads the screen again, while inside DrawVector it stays true.
    scratch.screenKnown = known;
  }
  scratch.Reserve();
  int32_t triangles = 0;
  for (const VectorSubShape& sub : item.subShapes) {
    for (const VectorMesh& mesh : sub.meshes) {
      // A negative style index skips the part, since loading checks only the top of the range.
      if (mesh.fillStyle >= 0 && !mesh.fillTriangles.empty()) {
        const VectorFillStyle& style = sub.fillStyles[static_cast<size_t>(mesh.fillStyle)];
        const MeshPart part{mesh.fillVertices, mesh.fillTriangles, mesh.fillEdges, mesh.fillOffsets};
        const Textured fill = FillTexture(*m_vector, style, gradientUnit);
        if (style.kind == kVectorFillSolid) {
          triangles += DrawMeshPart(part, m, fringe, antiAlias, z,
                                    VectorColour_Solid(style.colour, colour, object.multiply, object.add),
                                    VectorColour_Solid(style.colour, outerColour, object.multiply, object.addOuter),
                                    nullptr, nullptr, scratch.fill.data(), scratch.outer.data());
        } else if (fill.texture != nullptr) {
          RenderStateCache::SetSamplerState(0, kSamplerAddressU, fill.addressMode);
          RenderStateCache::SetSamplerState(0, kSamplerAddressV, fill.addressMode);
          triangles += DrawMeshPart(part, m, fringe, antiAlias, z, VectorColour_Textured(colour, object.multiply, object.add),
                                    VectorColour_Textured(outerColour, object.multiply, object.addOuter), fill.texture,
                                    &fill.uv, scratch.fill.data(), scratch.outer.data());
        }
      }
      if (mesh.lineStyle >= 0 && !mesh.lineTriangles.empty()) {
        const uint32_t line = sub.lineColours[static_cast<size_t>(mesh.lineStyle)];
        const MeshPart part{mesh.lineVertices, mesh.lineTriangles, mesh.lineEdges, mesh.lineOffsets};
        // Line points go to scratch.line, and outer points reuse scratch.outer. The fill has
        // already written all its vertices into the batch by the time the line uses the buffer.
        triangles += DrawMeshPart(part, m, fringe, antiAlias, z, VectorColour_Solid(line, colour, object.multiply, object.add),
                                  VectorColour_Solid(line, outerColour, object.multiply, object.addOuter), nullptr, nullptr,
                                  scratch.line.data(), scratch.outer.data());
      }
    }
  }
  return triangles;
}

// Draws one frame with stencil clipping. A clipping object increments the stencil where it covers,
// writing no colour or depth. Later objects draw only where the stencil equals the number of
// active clips. A clip is drawn again with decrement when an object deeper than its clip depth
// arrives, and any clips left are removed the same way at the end. The stencil, write and sampler
// states it changes are saved first and restored at the end.
void CSprite::DrawVector(int32_t frame, float xOrigin, float yOrigin, float x, float y, float xscale, float yscale,
                         float angle, uint32_t colour, float alpha) const {
  if (m_vector == nullptr || m_vector->items.empty() || m_vector->frames.empty()) return;
  const int32_t count = static_cast<int32_t>(m_vector->frames.size());
  // The frame wraps into range, negatives included: frame -1 of 4 draws frame 3.
  int32_t f = frame % count;
  if (f < 0) f += count;
  const VectorFrame& vf = m_vector->frames[static_cast<size_t>(f)];

  const uint32_t draw = Colour_ToARGB(colour, alpha);
  // The outer colour is the draw colour with alpha 0; the object's outer add is applied to it
  // afterwards.
  const uint32_t outer = draw & 0x00FFFFFFu;
  // Translate by -20 x origin, scale by 0.05 x scale, turn, translate to (x, y).
  Matrix t1 = MatrixIdentity(), s = MatrixIdentity(), r, t2 = MatrixIdentity(), a, b, world;
  // The origin is given in pixels and multiplied by 20 into shape units, and the 0.05 scale brings
  // shape units back to pixels. Example: origin (10, 5) moves the shape by (-200, -100) units,
  // which is (-10, -5) pixels after scaling.
  t1.At(3, 0) = -20.0f * xOrigin;
  t1.At(3, 1) = -20.0f * yOrigin;
  s.At(0, 0) = 0.05f * xscale;
  s.At(1, 1) = 0.05f * yscale;
  MatrixRotationZ(r, angle);
  t2.At(3, 0) = x;
  t2.At(3, 1) = y;
  MatrixMultiply(a, t1, s);
  MatrixMultiply(b, a, r);
  MatrixMultiply(world, b, t2);
  Matrix unit = MatrixIdentity();
  unit.At(0, 0) = unit.At(1, 1) = 1.0f / 32768.0f;
  unit.At(3, 0) = unit.At(3, 1) = 0.5f;

  const uint32_t savedU = RenderStateCache::GetSamplerState(0, kSamplerAddressU);
  const uint32_t savedV = RenderStateCache::GetSamplerState(0, kSamplerAddressV);
  const int32_t kSaved[] = {kRS_StencilRef, kRS_StencilEnable, kRS_StencilFunc, kRS_StencilPass, kRS_ColourWrite,
                            kRS_DepthWrite};
  uint32_t saved[6];
  for (int i = 0; i < 6; ++i) saved[i] = RenderStateCache::GetRenderState(kSaved[i]);
  const uint32_t colourWrite = saved[4], depthWrite = saved[5];
  auto writesOff = [] {
    RenderStateCache::SetRenderState(kRS_ColourWrite, 0);
    RenderStateCache::SetRenderState(kRS_DepthWrite, 0);
  };
  auto writesBack = [&] {
    RenderStateCache::SetRenderState(kRS_ColourWrite, colourWrite);
    RenderStateCache::SetRenderState(kRS_DepthWrite, depthWrite);
  };
  const bool antiAlias = g_graphics.renderStates.vectorAntiAlias;
  VectorScratch& scratch = g_sprite.vectorScratch;
  // The screen is read once for the whole frame. Every object reuses it through screenKnown, which
  // is cleared at the end.
  if (antiAlias) ReadScreen(scratch);
  std::vector<const VectorObject*>& clips = scratch.clips;
  clips.clear();
  for (const VectorObject& o : vf.objects) {
    // Clipping objects whose depth range ends below this object are taken out of the stencil.
    for (size_t i = 0; i < clips.size();) {
      if (clips[i]->clipDepth >= o.depth) {
        ++i;
        continue;
      }
      RenderStateCache::SetRenderState(kRS_StencilPass, D3DSTENCILOP_DECR);
      RenderStateCache::SetRenderState(kRS_StencilFunc, D3DCMP_ALWAYS);
      writesOff();
      DrawVectorObject(*clips[i], world, unit, draw, outer, false);
      // The reference becomes the count of clips that remain. It is set before the erase, hence
      // size - 1.
      RenderStateCache::SetRenderState(kRS_StencilRef, static_cast<uint32_t>(clips.size() - 1));
      RenderStateCache::SetRenderState(kRS_StencilFunc, D3DCMP_EQUAL);
      RenderStateCache::SetRenderState(kRS_StencilPass, D3DSTENCILOP_KEEP);
      writesBack();
      clips.erase(clips.begin() + static_cast<std::ptrdiff_t>(i));
    }
    // A clip depth above 0 marks a clipping object. It is drawn without anti-aliasing because it
    // writes only the stencil.
    const bool clipping = o.clipDepth > 0;
    if (clipping) {
      clips.push_back(&o);
      RenderStateCache::SetRenderState(kRS_StencilEnable, 1);
      RenderStateCache::SetRenderState(kRS_StencilFunc, D3DCMP_ALWAYS);
      RenderStateCache::SetRenderState(kRS_StencilPass, D3DSTENCILOP_INCR);
      writesOff();
    }
    // The stencil test is turned off only when no clip is active; otherwise the current test or
    // increment state stays on.
    if (clips.empty()) RenderStateCache::SetRenderState(kRS_StencilEnable, 0);
    DrawVectorObject(o, world, unit, draw, outer, antiAlias && !clipping);
    if (clipping) {
      // After the push, the reference is the number of active clips: with two nested clips, later
      // objects draw only where the stencil is 2.
      RenderStateCache::SetRenderState(kRS_StencilRef, static_cast<uint32_t>(clips.size()));
      RenderStateCache::SetRenderState(kRS_StencilFunc, D3DCMP_EQUAL);
      RenderStateCache::SetRenderState(kRS_StencilPass, D3DSTENCILOP_KEEP);
      writesBack();
    }
  }
  // Clips still active at the end of the frame are taken out of the stencil in the order they were
  // pushed.
  for (const VectorObject* clip : clips) {
    RenderStateCache::SetRenderState(kRS_StencilPass, D3DSTENCILOP_DECR);
    RenderStateCache::SetRenderState(kRS_StencilFunc, D3DCMP_ALWAYS);
    writesOff();
    DrawVectorObject(*clip, world, unit, draw, outer, false);
  }
  clips.clear();
  scratch.screenKnown = false;
  // Restores the six saved render states, then the two sampler address modes.
  for (int i = 0; i < 6; ++i) RenderStateCache::SetRenderState(kSaved[i], saved[i]);
  RenderStateCache::SetSamplerState(0, kSamplerAddressU, savedU);
  RenderStateCache::SetSamplerState(0, kSamplerAddressV, savedV);
}
