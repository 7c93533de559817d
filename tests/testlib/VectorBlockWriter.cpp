/*
 * Serialises a VectorBlockSpec to bytes. Out collects the output: words least significant byte
 * first, colours as red, green, blue, alpha, raw byte runs, and zero padding to a word boundary.
 * WriteVectorBlock writes the header and JPEG tables, then each item, then the timeline's bounds,
 * its frames and its masks. Shapes go through WriteFill and WriteMesh, and bitmaps are written as
 * three byte runs. The version chosen in the header decides how many counts and lists each mesh
 * carries. VectorSquareBlock fills in a one-frame spec for a solid square.
 */
#include "testlib/VectorBlockWriter.h"

#include <cstring>

namespace testsupport {

namespace {

class Out {
 public:
  std::vector<uint8_t> bytes;
  // Least significant byte first whatever the host: 0x01020304 is written 04 03 02 01.
  void Word(uint32_t v) {
    for (int i = 0; i < 4; ++i) bytes.push_back(static_cast<uint8_t>(v >> (8 * i)));
  }
  void Int(int32_t v) { Word(static_cast<uint32_t>(v)); }
  void Float(float f) {
    uint32_t v = 0;
    std::memcpy(&v, &f, 4);
    Word(v);
  }
  // 0x80FF0000 (alpha 0x80, red 0xFF) is written FF 00 00 80.
  void Colour(uint32_t argb) {
    bytes.push_back(static_cast<uint8_t>(argb >> 16));
    bytes.push_back(static_cast<uint8_t>(argb >> 8));
    bytes.push_back(static_cast<uint8_t>(argb));
    bytes.push_back(static_cast<uint8_t>(argb >> 24));
  }
  void Raw(const std::vector<uint8_t>& b) { bytes.insert(bytes.end(), b.begin(), b.end()); }
  // Pads the whole output, not just the last field, to a multiple of four, so the words after any
  // byte run stay aligned.
  void Pad() {
    while (bytes.size() % 4 != 0) bytes.push_back(0);
  }
  void Floats(const std::vector<float>& v) {
    for (float f : v) Float(f);
  }
  void Words(const std::vector<uint32_t>& v) {
    for (uint32_t w : v) Word(w);
  }
};

// A kind other than 1, 2 or 3 writes the kind word alone.
void WriteFill(Out& o, const VectorFillSpec& f) {
  o.Int(f.kind);
  if (f.kind == 1) {
    o.Colour(f.colour);
  } else if (f.kind == 2) {
    o.Int(f.gradientKind);
    for (float m : f.matrix) o.Float(m);
    o.Int(static_cast<int32_t>(f.stops.size()));
    for (const auto& s : f.stops) {
      o.Int(s.first);
      o.Colour(s.second);
    }
  } else if (f.kind == 3) {
    o.Int(f.bitmapFillKind);
    o.Int(f.bitmapId);
    for (float m : f.matrix) o.Float(m);
  }
}

void WriteMesh(Out& o, int32_t version, const VectorMeshSpec& m) {
  o.Int(0);
  o.Int(m.fillStyle);
  o.Int(m.lineStyle);
  // Each count is a list's size divided by the values per element, rounded down; the lists are
  // written whole, so a list of odd length gives a count that disagrees with its data.
  std::vector<int32_t> counts = {
      static_cast<int32_t>(m.fillVertices.size() / 2), static_cast<int32_t>(m.pairs.size() / 2),
      static_cast<int32_t>(m.fillTriangles.size() / 3), static_cast<int32_t>(m.lineVertices.size() / 2),
      static_cast<int32_t>(m.lineTriangles.size() / 3), static_cast<int32_t>(m.fillEdges.size() / 2),
      static_cast<int32_t>(m.fillOffsets.size() / 2), static_cast<int32_t>(m.lineEdges.size() / 2),
      static_cast<int32_t>(m.lineOffsets.size() / 2)};
  // An override replaces every count; if it is shorter than the version's number of counts, fewer
  // count words are written.
  if (!m.countsOverride.empty()) counts = m.countsOverride;
  // Version 6 and later write 9 counts, version 5 writes 7 and anything else 5, matching which
  // lists are written below.
  const size_t n = version >= 6 ? 9 : version >= 5 ? 7 : 5;
  for (size_t i = 0; i < n && i < counts.size(); ++i) o.Int(counts[i]);
  o.Floats(m.fillVertices);
  o.Words(m.pairs);
  o.Words(m.fillTriangles);
  o.Floats(m.lineVertices);
  o.Words(m.lineTriangles);
  if (version >= 5) {
    o.Words(m.fillEdges);
    o.Floats(m.fillOffsets);
  }
  if (version >= 6) {
    o.Words(m.lineEdges);
    o.Floats(m.lineOffsets);
  }
}

}  // namespace

std::vector<uint8_t> WriteVectorBlock(const VectorBlockSpec& spec) {
  Out o;
  const uint32_t tables = static_cast<uint32_t>(spec.jpegTables.size());
  // With a version word, the high bit of the first word marks it and the low bits hold the tables'
  // length; without one the block is laid out as version 4, and spec.version is neither written
  // nor used.
  if (spec.versionWord) {
    o.Word(0x80000000u | tables);
    o.Int(spec.version);
  } else {
    o.Word(tables);
  }
  const int32_t version = spec.versionWord ? spec.version : 4;
  o.Raw(spec.jpegTables);
  o.Pad();
  o.Int(static_cast<int32_t>(spec.items.size()));
  for (const VectorItemSpec& item : spec.items) {
    o.Int(item.type);
    o.Int(item.id);
    // Type 1 writes a shape and type 2 a bitmap; other types write only their type and id.
    if (item.type == 1) {
      for (float b : item.bounds) o.Float(b);
      o.Int(static_cast<int32_t>(item.subShapes.size()));
      for (const VectorSubShapeSpec& sub : item.subShapes) {
        o.Int(static_cast<int32_t>(sub.fills.size()));
        o.Int(static_cast<int32_t>(sub.lineColours.size()));
        o.Int(static_cast<int32_t>(sub.meshes.size()));
        for (const VectorFillSpec& f : sub.fills) WriteFill(o, f);
        for (uint32_t c : sub.lineColours) o.Colour(c);
        for (const VectorMeshSpec& m : sub.meshes) WriteMesh(o, version, m);
      }
    } else if (item.type == 2) {
      o.Int(item.format);
      o.Int(item.width);
      o.Int(item.height);
      o.Int(static_cast<int32_t>(item.partA.size()));
      o.Int(static_cast<int32_t>(item.partB.size()));
      o.Int(static_cast<int32_t>(item.partC.size()));
      o.Raw(item.partA);
      o.Raw(item.partB);
      o.Raw(item.partC);
      o.Pad();
    }
  }
  // A zero word closes the items before the timeline's frame count.
  o.Int(0);
  o.Int(static_cast<int32_t>(spec.frames.size()));
  for (float b : spec.bounds) o.Float(b);
  o.Int(static_cast<int32_t>(spec.masks.size()));
  o.Int(spec.maskWidth);
  o.Int(spec.maskHeight);
  for (const VectorFrameSpec& f : spec.frames) {
    o.Int(static_cast<int32_t>(f.objects.size()));
    for (float b : f.bounds) o.Float(b);
    for (const VectorObjectSpec& ob : f.objects) {
      o.Int(ob.kind);
      o.Int(ob.item);
      o.Int(ob.depth);
      o.Int(ob.clipDepth);
      for (int32_t m : ob.multiply) o.Int(m);
      for (int32_t a : ob.add) o.Int(a);
      for (float b : ob.bounds) o.Float(b);
      for (float m : ob.matrix) o.Float(m);
    }
  }
  for (const std::vector<uint8_t>& m : spec.masks) {
    o.Int(static_cast<int32_t>(m.size()));
    o.Raw(m);
    o.Pad();
  }
  return o.bytes;
}

VectorBlockSpec VectorSquareBlock(int32_t size, uint32_t colour) {
  // 20 twips to the pixel: size 4 gives 80.
  const float s = 20.0f * static_cast<float>(size);
  VectorMeshSpec mesh;
  // Corners (0,0), (s,0), (s,s), (0,s); triangles 0-1-2 and 0-2-3 cover the square, the edges run
  // round its rim, and each corner's offset points outward.
  mesh.fillVertices = {0, 0, s, 0, s, s, 0, s};
  mesh.fillTriangles = {0, 1, 2, 0, 2, 3};
  mesh.fillEdges = {0, 1, 1, 2, 2, 3, 3, 0};
  mesh.fillOffsets = {-1, -1, 1, -1, 1, 1, -1, 1};
  VectorFillSpec fill;
  fill.colour = colour;
  VectorItemSpec shape;
  shape.id = 1;
  shape.subShapes = {{{fill}, {}, {mesh}}};
  VectorBlockSpec block;
  block.items = {shape};
  block.bounds[0] = 0;
  block.bounds[1] = s;
  block.bounds[2] = 0;
  block.bounds[3] = s;
  VectorFrameSpec frame;
  // Bounds are left, right, top, bottom, so the frame spans 0 to s both ways; its one object keeps
  // every default.
  frame.bounds[1] = frame.bounds[3] = s;
  frame.objects = {VectorObjectSpec()};
  block.frames = {frame};
  return block;
}

}  // namespace testsupport
