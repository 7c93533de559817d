// A game shader from a shader chunk drawing on the OpenGL back end (headless, 32 x 32 back buffer,
// pixels read back): the batch's texture goes to the shader's base-texture sampler, the tint
// uniform reaches the pixels, the drawn clear works with the shader in force, and shader_reset's
// path gives the plain drawing back.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "base/BoundedReader.h"
#include "graphics/Graphics_Batch.h"
#include "graphics/Graphics_State.h"
#include "graphics/Graphics_Texture.h"
#include "graphics/Graphics_Transform.h"
#include "shader/Shader_Main.h"
#include "testlib/GameDataBuilder.h"
#include "testlib/GraphicsFixtures.h"

namespace {

const char* const kVertex =
    "float4x4 tw_Matrices[5];\n"
    "struct VOut { float4 pos : POSITION; float4 col : COLOR0; float2 uv : TEXCOORD0; };\n"
    "VOut main(float4 pos : POSITION, float4 col : COLOR0, float2 uv : TEXCOORD0) {\n"
    "  VOut o; o.pos = mul(pos, tw_Matrices[4]); o.col = col; o.uv = uv; return o; }\n";
// The base texture on the second sampler.
const char* const kPixel =
    "sampler2D tw_BaseTexture : register(s1);\n"
    "float4 tint;\n"
    "float4 main(float4 col : COLOR0, float2 uv : TEXCOORD0) : COLOR0 {\n"
    "  return tex2D(tw_BaseTexture, uv) * col * tint; }\n";

class ShaderMainGLTest : public testsupport::HeadlessGLTest {
 protected:
  void SetUp() override {
    HeadlessGLTest::SetUp();
    ASSERT_TRUE(testsupport::OpenTestDisplay(32, 32));
    testsupport::GameDataBuilder builder;
    testsupport::ShaderEntry entry;
    entry.name = "tinted";
    entry.vertex = kVertex;
    entry.pixel = kPixel;
    builder.Shdr({entry}).Strg();
    m_image = builder.Build();
    const size_t at = testsupport::FindChunk(m_image, "SHDR");
    uint32_t length = 0;
    std::memcpy(&length, m_image.data() + at + 4, 4);
    BoundedReader chunk = BoundedReader(m_image.data(), m_image.size()).At(at + 8, length);
    Shader_LoadChunk(chunk);
    ASSERT_EQ(Shader_Count(), 1);
    ASSERT_FALSE(Shader_Get(0)->hasError) << Shader_Get(0)->errorText;
  }
  void TearDown() override {
    Shader_FreeAll();
    HeadlessGLTest::TearDown();
  }
  uint32_t Pixel(int32_t x, int32_t y) {
    GraphicsFlush();
    const std::vector<uint32_t> pixels = ReadBack(x, y, 1, 1);
    return pixels.empty() ? 0xDEADBEEF : pixels[0];
  }
  // Each channel within 1 of the expected.
  static bool Near(uint32_t got, uint32_t want) {
    for (int shift = 0; shift < 32; shift += 8) {
      const int a = int((got >> shift) & 0xFF), b = int((want >> shift) & 0xFF);
      if (a - b > 1 || b - a > 1) return false;
    }
    return true;
  }

  std::vector<uint8_t> m_image;
};

TEST_F(ShaderMainGLTest, TheBatchTextureReachesTheBaseSamplerAndTheTintThePixels) {
  std::vector<uint32_t> green(16, 0xFF00FF00u);
  const int32_t texture = GR_Texture_Create(4, 4, green.data(), green.size() * 4);
  ASSERT_GE(texture, 0);
  GR_Clear(0xFF000000u);

  Shader_Select(Shader_Get(0));
  Shader_Apply();
  EXPECT_EQ(g_graphics.vertexBatch.baseTextureStage, 1);
  const float tint[4] = {1.0f, 0.5f, 1.0f, 1.0f};
  ASSERT_TRUE(Shader_SetUniformF(GetShaderUniform(Shader_Current(), "tint"), tint, 4));
  ASSERT_TRUE(GR_Texture_Draw(texture, 4, 4));
  EXPECT_TRUE(Near(Pixel(5, 5), 0xFF008000u)) << std::hex << Pixel(5, 5);
  EXPECT_EQ(Pixel(10, 10), 0xFF000000u);

  // The drawn clear switches the shader off for its quads and back on afterwards.
  g_graphics.device.clearByQuads = true;
  GR_Clear(0xFF0000FFu);
  EXPECT_EQ(Pixel(5, 5), 0xFFFF0000u);
  EXPECT_EQ(Shader_Current(), Shader_Get(0));
  EXPECT_EQ(g_graphics.vertexBatch.baseTextureStage, 1);
  ASSERT_TRUE(GR_Texture_Draw(texture, 4, 4));
  EXPECT_TRUE(Near(Pixel(5, 5), 0xFF008000u)) << std::hex << Pixel(5, 5);

  // No shader: the texture on stage 0 as it is.
  Shader_Select(nullptr);
  Shader_Apply();
  EXPECT_EQ(g_graphics.vertexBatch.baseTextureStage, 0);
  ASSERT_TRUE(GR_Texture_Draw(texture, 4, 4));
  EXPECT_EQ(Pixel(5, 5), 0xFF00FF00u);
}

}  // namespace
