// Shaders on the devices: the register file and its copy into a program's block, the fake's log,
// and pixels drawn with a compiled pair on the OpenGL back end (headless, 32 x 32 back buffer,
// coordinates in pixels).
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "graphics/Graphics_D3D.h"
#include "graphics/Graphics_RenderState.h"
#include "graphics/Graphics_State.h"
#include "shader/Shader_Compile.h"
#include "testlib/GraphicsFixtures.h"

namespace {

TEST(ShaderRegistersTest, SettersWriteInsideTheirStageAndRefuseRangesPastIt) {
  D3DRegisterFile file;
  const float four[8] = {1, 2, 3, 4, 5, 6, 7, 8};
  const int32_t ints[4] = {7, 0, -2, 9};
  EXPECT_EQ(D3D_SetConstantsF(file, D3DShaderStage::kVertex, 254, four, 2), D3D_OK);
  EXPECT_EQ(file.vertex.f[255][3], 8.0f);
  EXPECT_EQ(D3D_SetConstantsF(file, D3DShaderStage::kVertex, 255, four, 2), D3DERR_INVALIDCALL);
  EXPECT_EQ(D3D_SetConstantsF(file, D3DShaderStage::kPixel, 223, four, 1), D3D_OK);
  EXPECT_EQ(D3D_SetConstantsF(file, D3DShaderStage::kPixel, 223, four, 2), D3DERR_INVALIDCALL);
  EXPECT_EQ(D3D_SetConstantsF(file, D3DShaderStage::kPixel, 0xFFFFFFFFu, four, 2), D3DERR_INVALIDCALL);
  EXPECT_EQ(D3D_SetConstantsF(file, D3DShaderStage::kPixel, 0, nullptr, 1), D3DERR_INVALIDCALL);
  EXPECT_EQ(D3D_SetConstantsI(file, D3DShaderStage::kPixel, 15, ints, 1), D3D_OK);
  EXPECT_EQ(file.pixel.i[15][2], -2);
  EXPECT_EQ(D3D_SetConstantsI(file, D3DShaderStage::kPixel, 15, ints, 2), D3DERR_INVALIDCALL);
  EXPECT_EQ(D3D_SetConstantsB(file, D3DShaderStage::kVertex, 12, ints, 4), D3D_OK);
  EXPECT_EQ(file.vertex.b[12], 1);
  EXPECT_EQ(file.vertex.b[13], 0);
  EXPECT_EQ(file.vertex.b[14], 1);  // any non-zero is true
  EXPECT_EQ(D3D_SetConstantsB(file, D3DShaderStage::kVertex, 13, ints, 4), D3DERR_INVALIDCALL);
  EXPECT_EQ(file.pixel.f[0][0], 0.0f);  // the refused writes left nothing
}

// The plan against a model of the registers: each constant's values where GLSL reads them.
TEST(ShaderRegistersTest, CopyPlanPlacesRegistersWhereTheBlockHoldsThem) {
  D3DShaderCode code;
  std::string messages;
  ASSERT_TRUE(Shader_Compile("float3 a;\nfloat b;\nfloat2 arr[3];\nfloat4x3 m;\nrow_major float4x3 r;\n"
                             "float4 main(float2 uv : TEXCOORD0) : COLOR0 {\n"
                             "  return float4(a, b) + float4(arr[int(uv.x)], 0, 0)\n"
                             "       + mul(m, float3(uv, 1)) + mul(r, float3(uv, 1)); }\n",
                             D3DShaderStage::kPixel, &code, &messages))
      << messages;
  ASSERT_EQ(code.constants.size(), 5u);
  // Registers in declaration order: a 0, b 1, arr 2..4, m 5..7 (three columns), r 8..11 (four rows).
  const uint32_t first[5] = {0, 1, 2, 5, 8}, count[5] = {1, 1, 3, 3, 4};
  for (int k = 0; k < 5; ++k) {
    EXPECT_EQ(code.constants[k].registerIndex, first[k]) << code.constants[k].name;
    EXPECT_EQ(code.constants[k].registerCount, count[k]) << code.constants[k].name;
  }
  EXPECT_EQ(code.constants[3].cls, D3DXPC_MATRIX_COLUMNS);
  EXPECT_EQ(code.constants[4].cls, D3DXPC_MATRIX_ROWS);
  EXPECT_EQ(code.constants[3].rows, 4u);
  EXPECT_EQ(code.constants[3].columns, 3u);

  D3DStageRegisters regs;
  for (int r = 0; r < 12; ++r)
    for (int c = 0; c < 4; ++c) regs.f[r][c] = float(r * 10 + c);
  std::vector<uint8_t> block(code.blockBytes, 0xFF);
  D3D_FillConstantBlock(code, regs, block.data());
  auto at = [&](uint32_t offset) {
    float f;
    std::memcpy(&f, block.data() + offset, 4);
    return f;
  };
  EXPECT_EQ(at(0), 0.0f);
  EXPECT_EQ(at(8), 2.0f);
  EXPECT_EQ(at(12), 10.0f);  // b packs after the float3 in the block, read from register 1
  EXPECT_EQ(at(16), 20.0f);  // arr[0].x
  EXPECT_EQ(at(36), 31.0f);  // arr[1].y at stride 16
  EXPECT_EQ(at(64), 50.0f);  // m: register 5 is its first column
  EXPECT_EQ(at(64 + 16 + 8), 62.0f);
}

using ShaderFakeTest = testsupport::FakeGraphicsTest;

TEST_F(ShaderFakeTest, FakeLogsShaderOperationsAndKeepsRegisters) {
  ASSERT_TRUE(GR_D3D_Init(nullptr, 64, 64, 0));
  IDirect3DDevice9* device = g_graphics.device.device;
  D3DShaderCode vs, ps;
  std::string messages;
  ASSERT_TRUE(Shader_Compile("float4 t; float4 main(float4 p : POSITION) : POSITION { return p * t; }",
                             D3DShaderStage::kVertex, &vs, &messages));
  ASSERT_TRUE(Shader_Compile("float4 main() : COLOR0 { return 1; }", D3DShaderStage::kPixel, &ps, &messages));
  FakeD3D().log.clear();
  IDirect3DVertexShader9* v = nullptr;
  IDirect3DPixelShader9* p = nullptr;
  EXPECT_EQ(device->CreateVertexShader(&ps, &v), D3DERR_INVALIDCALL);
  EXPECT_EQ(v, nullptr);
  ASSERT_EQ(device->CreateVertexShader(&vs, &v), D3D_OK);
  ASSERT_EQ(device->CreatePixelShader(&ps, &p), D3D_OK);
  device->SetVertexShader(v);
  device->SetPixelShader(p);
  const float f[4] = {1, 2, 3, 4};
  const int32_t b[1] = {5};
  EXPECT_EQ(device->SetVertexShaderConstantF(3, f, 1), D3D_OK);
  EXPECT_EQ(device->SetPixelShaderConstantB(2, b, 1), D3D_OK);
  EXPECT_EQ(device->SetPixelShaderConstantF(224, f, 1), D3DERR_INVALIDCALL);
  device->SetVertexShader(nullptr);
  device->SetPixelShader(nullptr);
  v->Release();
  p->Release();
  EXPECT_EQ(device->ShaderRegisters().vertex.f[3][2], 3.0f);
  EXPECT_EQ(device->ShaderRegisters().pixel.b[2], 1);
  EXPECT_EQ(FakeD3D().log,
            (std::vector<std::string>{"CreateVertexShader invalid", "CreateVertexShader 1", "CreatePixelShader 0",
                                      "SetVertexShader vs1", "SetPixelShader ps1", "SetVertexShaderConstantF 3 1",
                                      "SetPixelShaderConstantB 2 1", "SetPixelShaderConstantF 224 1",
                                      "SetVertexShader null", "SetPixelShader null"}));
}

constexpr int32_t kSize = 32;

class ShaderGLTest : public testsupport::HeadlessGLTest {
 protected:
  void SetUp() override {
    HeadlessGLTest::SetUp();
    device = StartClearedDevice(kSize);
    ASSERT_NE(device, nullptr);
  }
  void TearDown() override {
    device->SetVertexShader(nullptr);
    device->SetPixelShader(nullptr);
    device->SetStreamSource(0, nullptr, 0, 0);
    for (uint32_t stage = 0; stage < kD3DTextureStages; ++stage) device->SetTexture(stage, nullptr);
    for (IDirect3DTexture9* texture : m_textures) texture->Release();
    HeadlessGLTest::TearDown();
  }
  // Compiles and sets a pair.
  void UsePair(const char* vertex, const char* pixel, D3DShaderCode* pixelCode = nullptr) {
    D3DShaderCode vs, ps;
    std::string messages;
    ASSERT_TRUE(Shader_Compile(vertex, D3DShaderStage::kVertex, &vs, &messages)) << messages;
    ASSERT_TRUE(Shader_Compile(pixel, D3DShaderStage::kPixel, &ps, &messages)) << messages;
    IDirect3DVertexShader9* v = nullptr;
    IDirect3DPixelShader9* p = nullptr;
    ASSERT_EQ(device->CreateVertexShader(&vs, &v), D3D_OK) << vs.glsl;
    ASSERT_EQ(device->CreatePixelShader(&ps, &p), D3D_OK) << ps.glsl;
    device->SetVertexShader(v);
    device->SetPixelShader(p);
    v->Release();
    p->Release();
    if (pixelCode != nullptr) *pixelCode = ps;
  }
  // The pass-through vertex program of kPassVertex with pixels mapped to clip space, shifted
  // left and up by `shift` pixels.
  void UsePassVertex(const char* pixel, float shift = 0.0f, D3DShaderCode* pixelCode = nullptr) {
    UsePair(kPassVertex, pixel, pixelCode);
    const float columns[4][4] = {
        {1 / 16.0f, 0, 0, 0}, {0, -1 / 16.0f, 0, 0}, {0, 0, 1, 0}, {-1 - shift / 16, 1 + shift / 16, 0, 1}};
    ASSERT_EQ(device->SetVertexShaderConstantF(0, &columns[0][0], 4), D3D_OK);
  }
  static constexpr const char* kPassVertex = R"(
float4x4 M;
struct O { float4 p : POSITION; float4 c : COLOR0; float2 uv : TEXCOORD0; };
O main(float4 p : POSITION, float4 c : COLOR0, float2 uv : TEXCOORD0) {
  O o;
  o.p = mul(M, p);
  o.c = c;
  o.uv = uv;
  return o;
})";
  // xyz + colour + uv, positions in pixels.
  struct Vertex {
    float x, y, z;
    uint32_t c;
    float u, v;
  };
  HRESULT Draw(uint32_t type, uint32_t primitives, const std::vector<Vertex>& vertices) {
    const uint32_t bytes = static_cast<uint32_t>(vertices.size() * sizeof(Vertex));
    IDirect3DVertexBuffer9* buffer = nullptr;
    HRESULT result = device->CreateVertexBuffer(bytes, D3DUSAGE_WRITEONLY, 0, D3DPOOL_MANAGED, &buffer);
    if (D3D_Failed(result)) return result;
    void* data = nullptr;
    buffer->Lock(0, 0, &data, 0);
    std::memcpy(data, vertices.data(), bytes);
    buffer->Unlock();
    device->SetStreamSource(0, buffer, 0, sizeof(Vertex));
    device->SetFVF(D3DFVF_XYZ | D3DFVF_DIFFUSE | D3DFVF_TEX1);
    result = device->DrawPrimitive(type, 0, primitives);
    device->SetStreamSource(0, nullptr, 0, 0);
    buffer->Release();
    return result;
  }
  // A quad from (0, 0) to (16, 16), u across it, v 0.5.
  HRESULT DrawQuad(uint32_t colour) {
    return Draw(D3DPT_TRIANGLESTRIP, 2,
                {{0, 0, 0, colour, 0, 0.5f}, {16, 0, 0, colour, 1, 0.5f}, {0, 16, 0, colour, 0, 0.5f},
                 {16, 16, 0, colour, 1, 0.5f}});
  }
  // A one-row texture of `row` on `stage`.
  void BindRow(const std::vector<uint32_t>& row, uint32_t stage = 0) {
    IDirect3DTexture9* texture = nullptr;
    ASSERT_EQ(
        device->CreateTexture(static_cast<uint32_t>(row.size()), 1, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &texture),
        D3D_OK);
    m_textures.push_back(texture);
    D3DLOCKED_RECT locked;
    ASSERT_EQ(texture->LockRect(0, &locked, nullptr, 0), D3D_OK);
    std::memcpy(locked.pBits, row.data(), row.size() * 4);
    texture->UnlockRect(0);
    device->SetTexture(stage, texture);
  }
  uint32_t Pixel(int32_t x, int32_t y) {
    const std::vector<uint32_t> pixels = ReadBack(x, y, 1, 1);
    return pixels.empty() ? 0xDEADBEEF : pixels[0];
  }

  IDirect3DDevice9* device = nullptr;

 private:
  std::vector<IDirect3DTexture9*> m_textures;
};

// Each channel within 1 of the expected.
bool Near(uint32_t got, uint32_t want) {
  for (int shift = 0; shift < 32; shift += 8) {
    const int a = int((got >> shift) & 0xFF), b = int((want >> shift) & 0xFF);
    if (a - b > 1 || b - a > 1) return false;
  }
  return true;
}

TEST_F(ShaderGLTest, BaseTextureTimesColourTimesTintThroughTheFifthMatrix) {
  UsePair(R"(
float4x4 tw_Matrices[5];
struct VS_OUT { float4 pos : POSITION; float4 col : COLOR0; float2 uv : TEXCOORD0; };
VS_OUT main(float4 pos : POSITION, float4 col : COLOR0, float2 uv : TEXCOORD0) {
  VS_OUT o;
  o.pos = mul(tw_Matrices[4], pos);
  o.col = col;
  o.uv = uv;
  return o;
})",
          R"(
sampler2D tw_BaseTexture;
float4 tint;
float4 main(float4 col : COLOR0, float2 uv : TEXCOORD0) : COLOR0 { return tex2D(tw_BaseTexture, uv) * col * tint; })");
  // Pixels to clip space, column by column (registers 16..19 are tw_Matrices[4]).
  const float columns[4][4] = {{1 / 16.0f, 0, 0, 0}, {0, -1 / 16.0f, 0, 0}, {0, 0, 1, 0}, {-1, 1, 0, 1}};
  ASSERT_EQ(device->SetVertexShaderConstantF(16, &columns[0][0], 4), D3D_OK);
  const float tint[4] = {0.5f, 1, 1, 1};
  ASSERT_EQ(device->SetPixelShaderConstantF(0, tint, 1), D3D_OK);
  BindRow({0xFFFFFFFF, 0xFFFFFFFF, 0xFF00FF00, 0xFF00FF00});
  ASSERT_EQ(DrawQuad(0xFFFFFF00), D3D_OK);
  EXPECT_PRED2(Near, Pixel(4, 8), 0xFF80FF00u);   // white x yellow x tint
  EXPECT_PRED2(Near, Pixel(12, 8), 0xFF00FF00u);  // green x yellow
  EXPECT_EQ(Pixel(0, 0), Pixel(4, 8));            // coverage starts at the first pixel
  EXPECT_EQ(Pixel(15, 15), Pixel(12, 8));
  EXPECT_EQ(Pixel(16, 8), 0xFF000000u);  // and ends at the quad's edge
  EXPECT_EQ(Pixel(8, 16), 0xFF000000u);
}

}  // namespace

namespace {

// The same pixel-to-clip mapping through mul(M, v), mul(v, M) and row_major: the registers
// follow each matrix's layout, so each case draws the same 16 x 16 quad.
TEST_F(ShaderGLTest, MatrixRegistersFollowTheProductAndTheLayout) {
  const char* pixel = "float4 main(float4 col : COLOR0) : COLOR0 { return col; }";
  const struct {
    const char* what;
    const char* vertex;
    float registers[4][4];
  } cases[] = {
      {"mul(M, v), column_major: registers are columns",
       "float4x4 M;\nfloat4 main(float4 p : POSITION, inout float4 c : COLOR0) : POSITION { return mul(M, p); }",
       {{1 / 16.0f, 0, 0, 0}, {0, -1 / 16.0f, 0, 0}, {0, 0, 1, 0}, {-1, 1, 0, 1}}},
      {"mul(v, M), column_major: the transpose",
       "float4x4 M;\nfloat4 main(float4 p : POSITION, inout float4 c : COLOR0) : POSITION { return mul(p, M); }",
       {{1 / 16.0f, 0, 0, -1}, {0, -1 / 16.0f, 0, 1}, {0, 0, 1, 0}, {0, 0, 0, 1}}},
      {"mul(v, M), row_major: registers are rows",
       "row_major float4x4 M;\nfloat4 main(float4 p : POSITION, inout float4 c : COLOR0) : POSITION { return mul(p, M); }",
       {{1 / 16.0f, 0, 0, 0}, {0, -1 / 16.0f, 0, 0}, {0, 0, 1, 0}, {-1, 1, 0, 1}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    GraphicsClear(0xFF000000, 1.0f, 0, 7);
    UsePair(c.vertex, pixel);
    ASSERT_EQ(device->SetVertexShaderConstantF(0, &c.registers[0][0], 4), D3D_OK);
    ASSERT_EQ(DrawQuad(0xFF20C040), D3D_OK);
    EXPECT_EQ(Pixel(0, 0), 0xFF20C040u);
    EXPECT_EQ(Pixel(15, 15), 0xFF20C040u);
    EXPECT_EQ(Pixel(16, 8), 0xFF000000u);
    EXPECT_EQ(Pixel(8, 16), 0xFF000000u);
  }
}

}  // namespace

namespace {

// The pixel program reads a subset of the varyings, in another order and other widths: each
// varying is a vec4 on both sides, a shorter output padded with 0 and a w of 1.
TEST_F(ShaderGLTest, PixelProgramReadsASubsetOfVaryingsInAnotherOrderAndWidth) {
  UsePair(R"(
float4x4 M;
struct O {
  float4 p : POSITION; float2 uv : TEXCOORD0; float k : TEXCOORD1; float4 c : COLOR0; float3 n : TEXCOORD2;
};
O main(float4 p : POSITION, float4 c : COLOR0, float2 uv : TEXCOORD0) {
  O o;
  o.p = mul(M, p);
  o.uv = uv;
  o.k = 0.75;
  o.c = c;
  o.n = float3(1, 1, 1);
  return o;
})",
          R"(
float4 main(float4 k : TEXCOORD1, float3 c : COLOR0) : COLOR0 { return float4(c.b, k.x, k.y + k.w * 0.5, 1); })");
  const float columns[4][4] = {{1 / 16.0f, 0, 0, 0}, {0, -1 / 16.0f, 0, 0}, {0, 0, 1, 0}, {-1, 1, 0, 1}};
  ASSERT_EQ(device->SetVertexShaderConstantF(0, &columns[0][0], 4), D3D_OK);
  ASSERT_EQ(DrawQuad(0xFF20C040), D3D_OK);
  EXPECT_PRED2(Near, Pixel(8, 8), 0xFF40BF80u);  // colour's blue, k's x, then its padding 0 and 1
}

// VPOS is the pixel's integer position (top row 0); VFACE's sign tells a clockwise (front)
// triangle from a counter-clockwise one.
TEST_F(ShaderGLTest, VposGivesIntegerPixelsAndVfaceTheWinding) {
  UsePassVertex("float4 main(float2 at : VPOS) : COLOR0 { return float4(at.x / 255, at.y / 255, frac(at.x), 1); }");
  ASSERT_EQ(DrawQuad(0xFFFFFFFF), D3D_OK);
  EXPECT_EQ(Pixel(0, 0), 0xFF000000u);
  EXPECT_EQ(Pixel(3, 5), 0xFF030500u);
  EXPECT_EQ(Pixel(15, 14), 0xFF0F0E00u);

  device->SetRenderState(D3DRS_CULLMODE, D3DCULL_NONE);
  UsePassVertex("float4 main(float face : VFACE) : COLOR0 { return face > 0 ? float4(0, 1, 0, 1) : float4(1, 0, 0, 1); }");
  const uint32_t white = 0xFFFFFFFF;
  ASSERT_EQ(Draw(D3DPT_TRIANGLELIST, 2,
                 {{0, 0, 0, white, 0, 0}, {8, 0, 0, white, 0, 0}, {0, 8, 0, white, 0, 0},  // clockwise on screen
                  {16, 0, 0, white, 0, 0}, {16, 8, 0, white, 0, 0}, {24, 0, 0, white, 0, 0}}),
            D3D_OK);
  EXPECT_EQ(Pixel(2, 2), 0xFF00FF00u);
  EXPECT_EQ(Pixel(18, 2), 0xFFFF0000u);
}

// With the projection shifted by half a pixel (as games set it), a 1:1 quad with linear
// filtering samples each texel at its centre: alternating black and white stay unblended.
TEST_F(ShaderGLTest, HalfPixelProjectionSamplesTexelCentresWithLinearFiltering) {
  UsePassVertex("sampler2D s; float4 main(float2 uv : TEXCOORD0) : COLOR0 { return tex2D(s, uv); }", 0.5f);
  std::vector<uint32_t> row;
  for (int k = 0; k < 16; ++k) row.push_back(k % 2 == 0 ? 0xFFFFFFFF : 0xFF000000);
  BindRow(row);
  device->SetSamplerState(0, D3DSAMP_MINFILTER, D3DTEXF_LINEAR);
  device->SetSamplerState(0, D3DSAMP_MAGFILTER, D3DTEXF_LINEAR);
  ASSERT_EQ(DrawQuad(0xFFFFFFFF), D3D_OK);
  for (int x = 0; x < 16; ++x) EXPECT_EQ(Pixel(x, 4), row[x]) << "pixel " << x;
}

// Explicit and automatic sampler registers reach their texture units.
TEST_F(ShaderGLTest, SamplerRegistersReachTheirUnits) {
  D3DShaderCode ps;
  UsePassVertex(R"(
sampler2D a : register(s2);
sampler2D b;
float4 main(float2 uv : TEXCOORD0) : COLOR0 { return float4(tex2D(a, uv).r, tex2D(b, uv).g, 0, 1); })",
                0.0f, &ps);
  uint32_t automatic = 0;
  for (const D3DShaderConstant& c : ps.constants)
    if (c.name == "b") automatic = c.registerIndex;
  ASSERT_NE(automatic, 2u);  // each reads only its own unit's channel
  BindRow({0xFF800000}, 2);
  BindRow({0xFF004000}, automatic);
  ASSERT_EQ(DrawQuad(0xFFFFFFFF), D3D_OK);
  EXPECT_EQ(Pixel(8, 8), 0xFF804000u);
}

// Pixel constants against the registers: a float4x3 (three column registers), an array read at a
// per-pixel index, int and bool values from their own sets.
TEST_F(ShaderGLTest, PixelConstantsReadTheirRegisters) {
  UsePassVertex(R"(
float4x3 m;
float4 stripes[4];
float4 main(float2 uv : TEXCOORD0) : COLOR0 {
  return float4(stripes[int(uv.x * 4)].r, 0, mul(m, float3(1, 2, 0)).z, 1);
})");
  // m: columns 0 to 2 in registers 0 to 2 (column 2 is weighted 0), stripes in 3 to 6.
  const float registers[7][4] = {{9, 9, 0.25f, 9}, {9, 9, 0.125f, 9}, {1, 1, 1, 1},       {0.2f, 1, 1, 1},
                                 {0.4f, 1, 1, 1},  {0.6f, 1, 1, 1},   {0.8f, 1, 1, 1}};
  ASSERT_EQ(device->SetPixelShaderConstantF(0, &registers[0][0], 7), D3D_OK);
  ASSERT_EQ(DrawQuad(0xFFFFFFFF), D3D_OK);
  const uint32_t want[4] = {0xFF330080, 0xFF660080, 0xFF990080, 0xFFCC0080};
  for (int stripe = 0; stripe < 4; ++stripe) {
    EXPECT_PRED2(Near, Pixel(stripe * 4 + 1, 8), want[stripe]) << "stripe " << stripe;
    EXPECT_PRED2(Near, Pixel(stripe * 4 + 3, 8), want[stripe]) << "stripe " << stripe;
  }

  GraphicsClear(0xFF000000, 1.0f, 0, 7);
  UsePassVertex(R"(
int2 n;
int k[2];
bool on;
float4 main() : COLOR0 { return on ? float4(n.x, n.y, k[1], 255) / 255 : float4(0, 0, 1, 1); })");
  const int32_t ints[3][4] = {{64, 128, 1, 1}, {1, 1, 1, 1}, {32, 1, 1, 1}};  // n, k[0], k[1]
  const int32_t yes = 1, no = 0;
  ASSERT_EQ(device->SetPixelShaderConstantI(0, &ints[0][0], 3), D3D_OK);
  ASSERT_EQ(device->SetPixelShaderConstantB(0, &yes, 1), D3D_OK);
  ASSERT_EQ(DrawQuad(0xFFFFFFFF), D3D_OK);
  EXPECT_EQ(Pixel(4, 4), 0xFF408020u);
  ASSERT_EQ(device->SetPixelShaderConstantB(0, &no, 1), D3D_OK);
  ASSERT_EQ(DrawQuad(0xFFFFFFFF), D3D_OK);
  EXPECT_EQ(Pixel(4, 4), 0xFF0000FFu);
}

}  // namespace

namespace {

// Declared elements past the fixed four reach the vertex program's inputs of their usage and
// index, whichever locations each declaration gives them.
TEST_F(ShaderGLTest, DeclaredElementsReachTheInputsOfTheirUsage) {
  UsePair(R"(
float4x4 M;
float4 main(float4 p : POSITION, float2 a : TEXCOORD1, float2 b : TANGENT0, out float4 c : COLOR0) : POSITION {
  c = float4(a, b);
  return mul(M, p);
})",
          "float4 main(float4 c : COLOR0) : COLOR0 { return c; }");
  const float columns[4][4] = {{1 / 16.0f, 0, 0, 0}, {0, -1 / 16.0f, 0, 0}, {0, 0, 1, 0}, {-1, 1, 0, 1}};
  ASSERT_EQ(device->SetVertexShaderConstantF(0, &columns[0][0], 4), D3D_OK);
  // Each vertex: position, then the two extra elements in the order the declaration names.
  struct V {
    float x, y, z, first[2], second[2];
  };
  auto element = [](uint16_t offset, uint8_t type, uint8_t usage, uint8_t index) {
    return D3DVERTEXELEMENT9{0, offset, type, D3DDECLMETHOD_DEFAULT, usage, index};
  };
  const struct {
    const char* what;
    uint8_t firstUsage, firstIndex, secondUsage, secondIndex;
    float first[2], second[2];
  } cases[] = {
      {"texcoord 1 then tangent 0", D3DDECLUSAGE_TEXCOORD, 1, D3DDECLUSAGE_TANGENT, 0, {0.25f, 0.5f}, {0.75f, 1}},
      {"tangent 0 then texcoord 1", D3DDECLUSAGE_TANGENT, 0, D3DDECLUSAGE_TEXCOORD, 1, {0.75f, 1}, {0.25f, 0.5f}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    GraphicsClear(0xFF000000, 1.0f, 0, 7);
    const D3DVERTEXELEMENT9 elements[] = {element(0, D3DDECLTYPE_FLOAT3, D3DDECLUSAGE_POSITION, 0),
                                          element(12, D3DDECLTYPE_FLOAT2, c.firstUsage, c.firstIndex),
                                          element(20, D3DDECLTYPE_FLOAT2, c.secondUsage, c.secondIndex),
                                          D3DDECL_END};
    IDirect3DVertexDeclaration9* declaration = nullptr;
    ASSERT_EQ(device->CreateVertexDeclaration(elements, &declaration), D3D_OK);
    std::vector<V> quad;
    const float corners[4][2] = {{0, 0}, {16, 0}, {0, 16}, {16, 16}};
    for (const auto& at : corners) quad.push_back({at[0], at[1], 0, {c.first[0], c.first[1]}, {c.second[0], c.second[1]}});
    IDirect3DVertexBuffer9* buffer = nullptr;
    ASSERT_EQ(device->CreateVertexBuffer(sizeof(V) * 4, D3DUSAGE_WRITEONLY, 0, D3DPOOL_MANAGED, &buffer), D3D_OK);
    void* data = nullptr;
    buffer->Lock(0, 0, &data, 0);
    std::memcpy(data, quad.data(), sizeof(V) * 4);
    buffer->Unlock();
    device->SetVertexDeclaration(declaration);
    device->SetStreamSource(0, buffer, 0, sizeof(V));
    EXPECT_EQ(device->DrawPrimitive(D3DPT_TRIANGLESTRIP, 0, 2), D3D_OK);
    device->SetStreamSource(0, nullptr, 0, 0);
    device->SetVertexDeclaration(nullptr);
    buffer->Release();
    declaration->Release();
    EXPECT_PRED2(Near, Pixel(8, 8), 0xFF4080BFu);  // a = (0.25, 0.5) as red and green, b's 0.75 as blue
  }
}

}  // namespace

namespace {

// One shader alone: the other stage is the device's fixed processing. A lone vertex program's
// colour and coordinates go through the fixed texture stage (texel x diffuse); a lone pixel
// program reads the fixed transform's colour and coordinates.
TEST_F(ShaderGLTest, ALoneShaderDrawsWithTheFixedProcessingOfTheOtherStage) {
  D3DShaderCode code;
  std::string messages;
  IDirect3DVertexShader9* v = nullptr;
  ASSERT_TRUE(Shader_Compile(kPassVertex, D3DShaderStage::kVertex, &code, &messages)) << messages;
  ASSERT_EQ(device->CreateVertexShader(&code, &v), D3D_OK);
  device->SetVertexShader(v);
  v->Release();
  const float columns[4][4] = {{1 / 16.0f, 0, 0, 0}, {0, -1 / 16.0f, 0, 0}, {0, 0, 1, 0}, {-1, 1, 0, 1}};
  ASSERT_EQ(device->SetVertexShaderConstantF(0, &columns[0][0], 4), D3D_OK);
  BindRow({0xFFFFFFFF, 0xFF00FF00});
  ASSERT_EQ(DrawQuad(0xFFFFFF00), D3D_OK);
  EXPECT_EQ(Pixel(4, 8), 0xFFFFFF00u);   // white texel x yellow
  EXPECT_EQ(Pixel(12, 8), 0xFF00FF00u);  // green texel x yellow
  EXPECT_EQ(Pixel(16, 8), 0xFF000000u);  // the program's transform, not the fixed one
  device->SetVertexShader(nullptr);

  GraphicsClear(0xFF000000, 1.0f, 0, 7);
  IDirect3DPixelShader9* p = nullptr;
  ASSERT_TRUE(Shader_Compile("float4 main(float4 c : COLOR0, float2 uv : TEXCOORD0, float4 t1 : TEXCOORD1) : COLOR0 "
                             "{ return float4(c.g, uv.x, t1.w, 1); }",
                             D3DShaderStage::kPixel, &code, &messages))
      << messages;
  ASSERT_EQ(device->CreatePixelShader(&code, &p), D3D_OK);
  device->SetPixelShader(p);
  p->Release();
  D3DMATRIX identity = {}, projection = {};
  identity.m[0] = identity.m[5] = identity.m[10] = identity.m[15] = 1;
  projection.m[0] = 1 / 16.0f, projection.m[5] = -1 / 16.0f, projection.m[10] = 1;
  projection.m[12] = -1, projection.m[13] = 1, projection.m[15] = 1;
  device->SetTransform(D3DTS_WORLD, &identity);
  device->SetTransform(D3DTS_VIEW, &identity);
  device->SetTransform(D3DTS_PROJECTION, &projection);
  ASSERT_EQ(DrawQuad(0xFF20C040), D3D_OK);
  EXPECT_PRED2(Near, Pixel(8, 8), 0xFFC080FFu);  // colour's green, u at the middle, the coordinates' w
  EXPECT_EQ(Pixel(16, 8), 0xFF000000u);
}

}  // namespace
