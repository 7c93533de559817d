// Vertex declarations on the OpenGL back end, headless, read back as pixels: what the
// fixed-function program reads from each element type, the defaults for what a declaration leaves
// out, the hand-over between declarations and FVF layouts, the refusals, and the attribute names
// and locations the declarations give their elements. Drawn in the start-up 2-D view of a 32 x 32
// back buffer, where coordinates are pixels.
#include <gtest/gtest.h>

#include <cstring>
#include <iterator>
#include <string>
#include <vector>

#include "graphics/Graphics_Batch.h"
#include "graphics/Graphics_D3D.h"
#include "graphics/Graphics_RenderState.h"
#include "graphics/Graphics_State.h"
#include "graphics/device/D3D_GLPipeline.h"
#include "testlib/GraphicsFixtures.h"

namespace {

constexpr int32_t kSize = 32;

D3DVERTEXELEMENT9 Element(uint16_t offset, uint8_t type, uint8_t usage, uint8_t index = 0) {
  return D3DVERTEXELEMENT9{0, offset, type, D3DDECLMETHOD_DEFAULT, usage, index};
}

// The bytes of vertices: each value a float, or (through Word) a 4-byte word.
struct Bytes {
  std::vector<uint8_t> data;
  Bytes& F(float f) { return Put(&f); }
  Bytes& Word(uint32_t w) { return Put(&w); }
  Bytes& Put(const void* p) {
    const auto* b = static_cast<const uint8_t*>(p);
    data.insert(data.end(), b, b + 4);
    return *this;
  }
};

class DeclarationGLTest : public testsupport::HeadlessGLTest {
 protected:
  void SetUp() override {
    HeadlessGLTest::SetUp();
    device = StartClearedDevice(kSize);
    ASSERT_NE(device, nullptr);
  }
  void TearDown() override {
    device->SetVertexDeclaration(nullptr);
    device->SetStreamSource(0, nullptr, 0, 0);
    device->SetTexture(0, nullptr);
    for (IDirect3DVertexDeclaration9* d : m_declarations) d->Release();
    if (m_texture != nullptr) m_texture->Release();
    HeadlessGLTest::TearDown();
  }

  IDirect3DVertexDeclaration9* Declare(std::vector<D3DVERTEXELEMENT9> elements) {
    elements.push_back(D3DDECL_END);
    IDirect3DVertexDeclaration9* declaration = nullptr;
    EXPECT_EQ(device->CreateVertexDeclaration(elements.data(), &declaration), D3D_OK);
    if (declaration != nullptr) m_declarations.push_back(declaration);
    return declaration;
  }

  // Draws a triangle strip of `count` primitives from the bytes at `stride`, laid out by the
  // declaration (or by `fvf` when it is not 0).
  HRESULT Draw(IDirect3DVertexDeclaration9* declaration, const Bytes& bytes, uint32_t stride, uint32_t count = 2,
               uint32_t fvf = 0) {
    IDirect3DVertexBuffer9* buffer = nullptr;
    HRESULT result = device->CreateVertexBuffer(static_cast<uint32_t>(bytes.data.size()), D3DUSAGE_WRITEONLY, 0,
                                                D3DPOOL_MANAGED, &buffer);
    if (D3D_Failed(result)) return result;
    void* data = nullptr;
    buffer->Lock(0, 0, &data, 0);
    std::memcpy(data, bytes.data.data(), bytes.data.size());
    buffer->Unlock();
    device->SetStreamSource(0, buffer, 0, stride);
    device->SetFVF(0);
    device->SetVertexDeclaration(declaration);
    if (fvf != 0) device->SetFVF(fvf);
    result = device->DrawPrimitive(D3DPT_TRIANGLESTRIP, 0, count);
    device->SetStreamSource(0, nullptr, 0, 0);
    buffer->Release();
    return result;
  }

  uint32_t Pixel(int32_t x, int32_t y) {
    const std::vector<uint32_t> pixels = ReadBack(x, y, 1, 1);
    return pixels.empty() ? 0xDEADBEEF : pixels[0];
  }

  // Binds a texture of a row of pixels (0xAARRGGBB) to stage 0.
  void BindRow(const std::vector<uint32_t>& row) {
    ASSERT_EQ(
        device->CreateTexture(static_cast<uint32_t>(row.size()), 1, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &m_texture),
        D3D_OK);
    D3DLOCKED_RECT locked;
    ASSERT_EQ(m_texture->LockRect(0, &locked, nullptr, 0), D3D_OK);
    std::memcpy(locked.pBits, row.data(), row.size() * 4);
    m_texture->UnlockRect(0);
    device->SetTexture(0, m_texture);
  }

  IDirect3DDevice9* device = nullptr;

 private:
  std::vector<IDirect3DVertexDeclaration9*> m_declarations;
  IDirect3DTexture9* m_texture = nullptr;
};

TEST_F(DeclarationGLTest, PositionColourAndTexcoordAreReadFromTheirOffsets) {
  // FLOAT2 position, then texcoord, then colour: the order of the elements is the declaration's.
  IDirect3DVertexDeclaration9* d = Declare({Element(0, D3DDECLTYPE_FLOAT2, D3DDECLUSAGE_POSITION),
                                            Element(8, D3DDECLTYPE_FLOAT2, D3DDECLUSAGE_TEXCOORD),
                                            Element(16, D3DDECLTYPE_D3DCOLOR, D3DDECLUSAGE_COLOR)});
  BindRow({0xFFFF0000, 0xFFFF0000, 0xFF0000FF, 0xFF0000FF});
  Bytes b;
  const float corners[4][2] = {{0, 0}, {16, 0}, {0, 16}, {16, 16}};
  for (const auto& c : corners) b.F(c[0]).F(c[1]).F(c[0] / 16).F(0.5f).Word(0xFFFFFF00);  // yellow
  ASSERT_EQ(Draw(d, b, 20), D3D_OK);
  EXPECT_EQ(Pixel(4, 8), 0xFFFF0000u);   // red x yellow
  EXPECT_EQ(Pixel(12, 8), 0xFF000000u);  // blue x yellow
  EXPECT_EQ(Pixel(20, 8), 0xFF000000u);  // outside
}

TEST_F(DeclarationGLTest, WhatADeclarationLeavesOutReadsWhiteAndZero) {
  struct Case {
    const char* what;
    std::vector<D3DVERTEXELEMENT9> elements;
    uint32_t stride;
    uint32_t expected;
  };
  // Each draws a 16 x 16 square of vertices x, y, 0.0, 0.0, 1.0, 1.0 (floats), 0x01010001.
  const Case cases[] = {
      {"no colour, no texcoord: white", {Element(0, D3DDECLTYPE_FLOAT2, D3DDECLUSAGE_POSITION)}, 28, 0xFFFFFFFFu},
      {"UBYTE4 bytes (1, 0, 1, 1) are not normalised",
       {Element(0, D3DDECLTYPE_FLOAT2, D3DDECLUSAGE_POSITION), Element(24, D3DDECLTYPE_UBYTE4, D3DDECLUSAGE_COLOR)},
       28,
       0xFFFF00FFu},
      {"FLOAT4 colour",
       {Element(0, D3DDECLTYPE_FLOAT2, D3DDECLUSAGE_POSITION), Element(8, D3DDECLTYPE_FLOAT4, D3DDECLUSAGE_COLOR)},
       28,
       0xFF0000FFu},
      {"a second colour is not the colour the program reads",
       {Element(0, D3DDECLTYPE_FLOAT2, D3DDECLUSAGE_POSITION), Element(8, D3DDECLTYPE_FLOAT4, D3DDECLUSAGE_COLOR, 1)},
       28,
       0xFFFFFFFFu},
  };
  for (const Case& c : cases) {
    GraphicsClear(0xFF000000, 1.0f, 0, 7);
    IDirect3DVertexDeclaration9* d = Declare(c.elements);
    Bytes b;
    const float corners[4][2] = {{0, 0}, {16, 0}, {0, 16}, {16, 16}};
    for (const auto& xy : corners) b.F(xy[0]).F(xy[1]).F(0).F(0).F(1).F(1).Word(0x01010001);
    ASSERT_EQ(Draw(d, b, c.stride), D3D_OK) << c.what;
    EXPECT_EQ(Pixel(8, 8), c.expected) << c.what;
  }
}

TEST_F(DeclarationGLTest, AnFVFSetAfterADeclarationTakesOverAndBack) {
  IDirect3DVertexDeclaration9* d = Declare({Element(0, D3DDECLTYPE_FLOAT3, D3DDECLUSAGE_POSITION)});
  Bytes b;
  const float corners[4][2] = {{0, 0}, {16, 0}, {0, 16}, {16, 16}};
  for (const auto& xy : corners) b.F(xy[0]).F(xy[1]).F(0).Word(0xFF00FF00);
  ASSERT_EQ(Draw(d, b, 16, 2, D3DFVF_XYZ | D3DFVF_DIFFUSE), D3D_OK);
  EXPECT_EQ(Pixel(8, 8), 0xFF00FF00u);  // the FVF reads the colour
  ASSERT_EQ(Draw(d, b, 16), D3D_OK);
  EXPECT_EQ(Pixel(8, 8), 0xFFFFFFFFu);  // the declaration has none
}

TEST_F(DeclarationGLTest, DeclarationsAndDrawsTheDeviceCannotLayOutAreRefused) {
  struct Case {
    const char* what;
    D3DVERTEXELEMENT9 element;
  };
  const Case refused[] = {
      {"stream 1", {1, 0, D3DDECLTYPE_FLOAT2, 0, D3DDECLUSAGE_POSITION, 0}},
      {"an unknown type", {0, 0, 9, 0, D3DDECLUSAGE_POSITION, 0}},
      {"another method", {0, 0, D3DDECLTYPE_FLOAT2, 1, D3DDECLUSAGE_POSITION, 0}},
      {"an unknown usage", {0, 0, D3DDECLTYPE_FLOAT2, 0, 14, 0}},
  };
  for (const Case& c : refused) {
    const D3DVERTEXELEMENT9 elements[] = {c.element, D3DDECL_END};
    IDirect3DVertexDeclaration9* d = nullptr;
    EXPECT_EQ(device->CreateVertexDeclaration(elements, &d), D3DERR_INVALIDCALL) << c.what;
    EXPECT_EQ(d, nullptr) << c.what;
  }
  std::vector<D3DVERTEXELEMENT9> endless(kD3DMaxDeclarationEntries, Element(0, D3DDECLTYPE_FLOAT1, 0));
  IDirect3DVertexDeclaration9* d = nullptr;
  EXPECT_EQ(device->CreateVertexDeclaration(endless.data(), &d), D3DERR_INVALIDCALL);
  // 64 elements and the end are accepted.
  endless.back() = D3DDECL_END;
  ASSERT_EQ(device->CreateVertexDeclaration(endless.data(), &d), D3D_OK);
  d->Release();

  // A stride below the declaration's vertex (an element ending at byte 24), an empty declaration.
  IDirect3DVertexDeclaration9* wide = Declare(
      {Element(0, D3DDECLTYPE_FLOAT2, D3DDECLUSAGE_POSITION), Element(20, D3DDECLTYPE_D3DCOLOR, D3DDECLUSAGE_COLOR)});
  Bytes b;
  for (int i = 0; i < 24; ++i) b.F(0);
  EXPECT_EQ(Draw(wide, b, 20), D3DERR_INVALIDCALL);
  EXPECT_EQ(Draw(wide, b, 24), D3D_OK);
  EXPECT_EQ(Draw(Declare({}), b, 24), D3DERR_INVALIDCALL);
}

TEST(GLDeclaredLayout, ElementsGetLocationsAndNamesByUsageAndIndex) {
  const D3DVERTEXELEMENT9 elements[] = {
      Element(0, D3DDECLTYPE_FLOAT2, D3DDECLUSAGE_TEXCOORD, 1),
      Element(8, D3DDECLTYPE_FLOAT3, D3DDECLUSAGE_POSITION),
      Element(20, D3DDECLTYPE_D3DCOLOR, D3DDECLUSAGE_COLOR),
      Element(24, D3DDECLTYPE_UBYTE4, D3DDECLUSAGE_BLENDWEIGHT),
      Element(28, D3DDECLTYPE_FLOAT3, D3DDECLUSAGE_NORMAL),
      Element(40, D3DDECLTYPE_FLOAT2, D3DDECLUSAGE_TEXCOORD),
      Element(48, D3DDECLTYPE_FLOAT1, D3DDECLUSAGE_COLOR),  // a second colour 0 takes the next location
      D3DDECL_END,
  };
  GLDeclaredLayout layout;
  ASSERT_TRUE(GLPipeline::BuildDeclaredLayout(elements, &layout));
  EXPECT_EQ(layout.vertexBytes, 52u);
  EXPECT_TRUE(layout.normal && layout.colour && layout.texcoord);
  const struct {
    GLuint location;
    const char* name;
    GLint components;
    GLenum type;
    GLboolean normalised;
  } expected[] = {
      {4, "a_TEXCOORD1", 2, GL_FLOAT, GL_FALSE},
      {0, "a_POSITION0", 3, GL_FLOAT, GL_FALSE},
      {2, "a_COLOR0", GL_BGRA, GL_UNSIGNED_BYTE, GL_TRUE},
      {5, "a_BLENDWEIGHT0", 4, GL_UNSIGNED_BYTE, GL_FALSE},
      {1, "a_NORMAL0", 3, GL_FLOAT, GL_FALSE},
      {3, "a_TEXCOORD0", 2, GL_FLOAT, GL_FALSE},
      {6, "a_COLOR0", 1, GL_FLOAT, GL_FALSE},
  };
  ASSERT_EQ(layout.count, std::size(expected));
  for (uint32_t i = 0; i < layout.count; ++i) {
    const GLDeclaredLayout::Attribute& a = layout.attributes[i];
    EXPECT_EQ(a.location, expected[i].location) << i;
    EXPECT_STREQ(a.name, expected[i].name) << i;
    EXPECT_EQ(a.components, expected[i].components) << i;
    EXPECT_EQ(a.type, expected[i].type) << i;
    EXPECT_EQ(a.normalised, expected[i].normalised) << i;
    EXPECT_EQ(a.offset, elements[i].Offset) << i;
  }
  // Past location 15 elements are left out; without colour and texcoord the program uses defaults.
  std::vector<D3DVERTEXELEMENT9> many(20, Element(0, D3DDECLTYPE_FLOAT1, D3DDECLUSAGE_FOG));
  many.push_back(D3DDECL_END);
  ASSERT_TRUE(GLPipeline::BuildDeclaredLayout(many.data(), &layout));
  EXPECT_EQ(layout.count, 12u);
  EXPECT_FALSE(layout.colour || layout.texcoord || layout.normal);
}

}  // namespace
