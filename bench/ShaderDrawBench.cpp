// The shader drawing benchmark: N sprites of 8 x 8 pixels a frame through SpriteDraw on the OpenGL
// device, once with a game shader in force whose tint uniform is set every frame (as a draw event
// would: shader_set, shader_set_uniform_f, the sprites, shader_reset), once with no shader, in the
// same context and run. The shader comes from a shader chunk through Shader_LoadChunk. Every frame
// ends with a one-pixel read-back, so the times include the rendering. The two are timed in
// alternating rounds; the best round of each counts.
//
// Usage: shader_draw_bench [--sprites N] [--frames F] [--rounds R]
// Prints:
//   shader    sprites=<N> best_ms_per_frame=<ms>
//   no_shader sprites=<N> best_ms_per_frame=<ms>
//   ratio shader/no_shader=<time ratio> compiled=<0|1>
// and exits with status 1 when the shader frames take more than 1.2 times the plain ones.
#include <SDL.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <vector>

#include "BenchGL.h"
#include "base/BoundedReader.h"
#include "graphics/Graphics_Texture.h"
#include "graphics/TPageEntry.h"
#include "shader/Shader_Main.h"
#include "sprite/Sprite_Class.h"
#include "testlib/GameDataBuilder.h"

namespace {

constexpr int32_t kSize = 512;
constexpr int32_t kPage = 64;
constexpr int32_t kSprite = 8;

const char kVertexProgram[] =
    "float4x4 tw_Matrices[5];\n"
    "struct VOut { float4 pos : POSITION; float4 col : COLOR0; float2 uv : TEXCOORD0; };\n"
    "VOut main(float4 pos : POSITION, float4 col : COLOR0, float2 uv : TEXCOORD0) {\n"
    "  VOut o; o.pos = mul(pos, tw_Matrices[4]); o.col = col; o.uv = uv; return o; }\n";
const char kPixelProgram[] =
    "sampler2D tw_BaseTexture : register(s0);\n"
    "float4 tint;\n"
    "float4 main(float4 col : COLOR0, float2 uv : TEXCOORD0) : COLOR0 {\n"
    "  return tex2D(tw_BaseTexture, uv) * col * tint; }\n";

double Frames(const CSprite& sprite, const std::vector<int32_t>& xy, int frames, ShaderRecord* shader,
              int32_t tint) {
  const int count = static_cast<int>(xy.size() / 2);
  return benchgl::EngineFrames(frames, [&](int f) {
    if (shader != nullptr) {
      Shader_Select(shader);
      Shader_ApplyPending();
      const float value[4] = {1.0f, 0.5f + 0.5f * static_cast<float>(f % 2), 1.0f, 1.0f};
      Shader_SetUniformF(tint, value, 4);
    }
    for (int i = 0; i < count; ++i) {
      SpriteDraw(sprite, 0, static_cast<float>(xy[2 * i]), static_cast<float>(xy[2 * i + 1]), 1.0f, 1.0f, 0.0f,
                 0xFFFFFF, 1.0f);
    }
    if (shader != nullptr) {
      GraphicsFlush();
      Shader_Select(nullptr);
      Shader_ApplyPending();
    }
  });
}

}  // namespace

int main(int argc, char** argv) {
  benchgl::FrameOptions options{10000};
  if (!benchgl::ParseFrameOptions(argc, argv, "shader_draw_bench", "sprites", &options)) return 2;
  if (!benchgl::StartDevice("shader_draw_bench", kSize)) return 2;

  testsupport::GameDataBuilder builder;
  testsupport::ShaderEntry entry;
  entry.name = "tint";
  entry.vertex = kVertexProgram;
  entry.pixel = kPixelProgram;
  builder.Shdr({entry}).Strg();
  std::vector<uint8_t> image = builder.Build();
  const size_t at = testsupport::FindChunk(image, "SHDR");
  uint32_t length = 0;
  std::memcpy(&length, image.data() + at + 4, 4);
  BoundedReader chunk = BoundedReader(image.data(), image.size()).At(at + 8, length);
  Shader_LoadChunk(chunk);
  ShaderRecord* shader = Shader_Get(0);
  const bool compiled = shader != nullptr && !shader->hasError;
  if (!compiled) {
    std::fprintf(stderr, "shader_draw_bench: the shader did not compile: %s\n",
                 shader != nullptr ? shader->errorText.c_str() : "no shader");
    return 2;
  }
  const int32_t tint = GetShaderUniform(shader, "tint");

  std::vector<uint32_t> page(static_cast<size_t>(kPage) * kPage);
  for (size_t i = 0; i < page.size(); ++i) page[i] = 0xFF000000u | static_cast<uint32_t>(i * 2654435761u >> 8);
  const int32_t pageId = GR_Texture_Create(kPage, kPage, page.data(), page.size() * 4);
  benchgl::PageSprite one(pageId, kSprite);
  CSprite& sprite = one.sprite;

  const std::vector<int32_t> xy = benchgl::Positions(options.count, kSize - kSprite);
  Frames(sprite, xy, 3, shader, tint);
  Frames(sprite, xy, 3, nullptr, tint);
  double bestShader = 1e30, bestPlain = 1e30;
  for (int r = 0; r < options.rounds; ++r) {
    bestShader = std::min(bestShader, Frames(sprite, xy, options.frames, shader, tint));
    bestPlain = std::min(bestPlain, Frames(sprite, xy, options.frames, nullptr, tint));
  }
  const double ratio = bestShader / bestPlain;
  std::printf("shader    sprites=%d best_ms_per_frame=%.3f\n", options.count, bestShader);
  std::printf("no_shader sprites=%d best_ms_per_frame=%.3f\n", options.count, bestPlain);
  std::printf("ratio shader/no_shader=%.3f compiled=%d\n", ratio, compiled ? 1 : 0);

  Shader_FreeAll();
  GR_D3D_Finish();
  SDL_Quit();
  return ratio <= 1.2 ? 0 : 1;
}
