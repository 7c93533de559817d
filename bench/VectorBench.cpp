// The vector sprite benchmark: one vector frame of 20,000 triangles (1,000 squares with a solid
// fill, then 1,000 with a linear gradient, each with its four fringe edges, anti-aliasing on)
// drawn through CSprite::DrawVector and the vertex batch on the OpenGL device, against raw OpenGL
// drawing the same triangles from one buffer prepared once (two draw calls: the solid triangles
// over a white texel, the gradient ones over the gradient) in the same context and framebuffer.
// Every frame ends with a one-pixel read-back, so the times include the rendering itself. The two
// are timed in alternating rounds; the best round of each counts.
//
// Usage: vector_bench [--squares N] [--frames F] [--rounds R]   (N squares of each fill)
// Prints one line per side and the cost ratio:
//   vector triangles=<T> best_ms_per_frame=<ms>
//   raw    triangles=<T> best_ms_per_frame=<ms>
//   cost vector/raw=<ratio>
//   pixels that differ=<n> of <total>
// and exits with status 1 when the vector drawing costs more than 1.5 times the raw drawing or
// more than 1% of the pixels of the two pictures differ.
#include <epoxy/gl.h>

#include <SDL.h>

#include <algorithm>
#include <cstdlib>
#include <cstdint>
#include <cstdio>
#include <vector>

#include "BenchGL.h"
#include "graphics/Graphics_Batch.h"
#include "graphics/Graphics_D3D.h"
#include "graphics/Graphics_RenderState.h"
#include "graphics/Graphics_Window.h"
#include "sprite/Sprite_Class.h"
#include "sprite/Sprite_Vector.h"
#include "testlib/VectorBlockWriter.h"

namespace {

constexpr int32_t kSize = 512;      // the back buffer, square
constexpr float kSquare = 8.0f;     // pixels
constexpr int32_t kColumns = 64;    // squares a row

using testsupport::VectorBlockSpec;

// The square of `size` pixels at (x, y) of square slot `i` in pixels.
void Slot(int i, float* x, float* y) {
  *x = static_cast<float>(i % kColumns) * kSquare;
  *y = static_cast<float>(i / kColumns) * kSquare;
}

VectorBlockSpec Frame(int squares) {
  VectorBlockSpec block = testsupport::VectorSquareBlock(static_cast<int32_t>(kSquare) - 1, 0xFF30C060u);
  testsupport::VectorItemSpec gradient = block.items[0];
  gradient.id = 2;
  testsupport::VectorFillSpec& fill = gradient.subShapes[0].fills[0];
  fill.kind = 2;
  fill.stops = {{0, 0xFFFF0000u}, {255, 0xFF0000FFu}};
  fill.matrix[0] = 32768.0f / 140.0f;  // across the square
  fill.matrix[2] = -16384.0f;
  block.items.push_back(gradient);
  block.frames[0].objects.clear();
  for (int i = 0; i < 2 * squares; ++i) {
    testsupport::VectorObjectSpec o;
    o.item = i < squares ? 0 : 1;
    o.depth = i + 1;
    float x = 0, y = 0;
    Slot(i, &x, &y);
    o.matrix[2] = 20 * x;
    o.matrix[5] = 20 * y;
    block.frames[0].objects.push_back(o);
  }
  block.bounds[1] = block.bounds[3] = 20.0f * kSize;
  return block;
}

// ---- The raw side ----

struct RawGL {
  GLuint program = 0, vao = 0, vbo = 0, white = 0, gradient = 0;
  std::vector<benchgl::RawVertex> vertices;  // prepared once: the solid triangles, then the gradient ones
  size_t solid = 0;

  // The triangles DrawVector makes of the frame: the fringe (two per edge), then the square's two.
  void Make(const CSprite& sprite) {
    const VectorData& d = *sprite.Vector();
    // The fringe width in twips as the sprite works it out: the level (1) over half a twip's
    // length on screen, 0.05 pixels of the back buffer times window / back buffer (the level
    // itself without a window).
    const float window = static_cast<float>(GR_Window_GetWidth());
    const float length = 0.05f * 2.0f / kSize * window;
    const float fringe = length > 0 ? 1.0f / (length * 0.5f) : 1.0f;
    for (const VectorObject& o : d.frames[0].objects) {
      const VectorItem& item = d.items[static_cast<size_t>(o.item)];
      const VectorMesh& mesh = item.subShapes[0].meshes[0];
      const VectorFillStyle& style = item.subShapes[0].fillStyles[0];
      const bool textured = style.kind == kVectorFillGradient;
      const float tx = o.matrix.At(3, 0), ty = o.matrix.At(3, 1);
      const uint32_t draw = 0xFFFFFFFFu, outerDraw = 0x00FFFFFFu;
      const uint32_t inner = textured ? VectorColour_Textured(draw, o.multiply, o.add)
                                      : VectorColour_Solid(style.colour, draw, o.multiply, o.add);
      const uint32_t outer = textured ? VectorColour_Textured(outerDraw, o.multiply, o.addOuter)
                                      : VectorColour_Solid(style.colour, outerDraw, o.multiply, o.addOuter);
      auto point = [&](uint16_t i, bool isOuter) {
        float x = mesh.fillVertices[2 * i], y = mesh.fillVertices[2 * i + 1];
        if (isOuter) {
          x += fringe * mesh.fillOffsets[2 * i];
          y += fringe * mesh.fillOffsets[2 * i + 1];
        }
        const float u = (x * style.matrix.At(0, 0) + style.matrix.At(3, 0)) / 32768.0f + 0.5f;
        return benchgl::RawVertex{(x + tx) * 0.05f, (y + ty) * 0.05f, 0, isOuter ? outer : inner, u, 0.5f};
      };
      std::vector<benchgl::RawVertex> own;
      for (size_t e = 0; e + 1 < mesh.fillEdges.size(); e += 2) {
        const uint16_t a = mesh.fillEdges[e], b = mesh.fillEdges[e + 1];
        own.insert(own.end(), {point(a, false), point(b, false), point(a, true), point(a, true), point(b, false),
                               point(b, true)});
      }
      for (uint16_t i : mesh.fillTriangles) own.push_back(point(i, false));
      vertices.insert(vertices.end(), own.begin(), own.end());
      if (!textured) solid = vertices.size();
    }
    program = benchgl::LinkProgram(benchgl::kVertex, benchgl::kFragment, {"a_position", "a_colour", "a_texcoord"});
    glGenVertexArrays(1, &vao);
    glGenBuffers(1, &vbo);
    glBindVertexArray(vao);
    glBindBuffer(GL_ARRAY_BUFFER, vbo);
    glEnableVertexAttribArray(0);
    glEnableVertexAttribArray(1);
    glEnableVertexAttribArray(2);
    const GLsizei stride = sizeof(benchgl::RawVertex);
    glVertexAttribPointer(0, 2, GL_FLOAT, GL_FALSE, stride, reinterpret_cast<const void*>(0));
    glVertexAttribPointer(1, GL_BGRA, GL_UNSIGNED_BYTE, GL_TRUE, stride, reinterpret_cast<const void*>(12));
    glVertexAttribPointer(2, 2, GL_FLOAT, GL_FALSE, stride, reinterpret_cast<const void*>(16));
    glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(vertices.size() * sizeof(benchgl::RawVertex)),
                 vertices.data(), GL_STATIC_DRAW);
    glBindVertexArray(0);
    const uint32_t whiteTexel = 0xFFFFFFFFu;
    std::vector<uint32_t> ramp;
    int32_t w = 0, h = 0;
    VectorGradient_Pixels(d.items[1].subShapes[0].fillStyles[0], &ramp, &w, &h);
    white = Texture(1, 1, &whiteTexel);
    gradient = Texture(w, h, ramp.data());
  }
  static GLuint Texture(int32_t w, int32_t h, const uint32_t* pixels) {
    GLuint t = 0;
    glGenTextures(1, &t);
    glBindTexture(GL_TEXTURE_2D, t);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, w, h, 0, GL_BGRA, GL_UNSIGNED_BYTE, pixels);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    return t;
  }
  void Frame() const {
    glClearColor(0x20 / 255.0f, 0x20 / 255.0f, 0x20 / 255.0f, 1.0f);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT | GL_STENCIL_BUFFER_BIT);
    glBindTexture(GL_TEXTURE_2D, white);
    glDrawArrays(GL_TRIANGLES, 0, static_cast<GLsizei>(solid));
    glBindTexture(GL_TEXTURE_2D, gradient);
    glDrawArrays(GL_TRIANGLES, static_cast<GLint>(solid), static_cast<GLsizei>(vertices.size() - solid));
  }
};

double RawFrames(const RawGL& raw, int frames) {
  benchgl::SavedState saved;
  saved.Save();
  glUseProgram(raw.program);
  glUniform2f(glGetUniformLocation(raw.program, "u_scale"), 2.0f / kSize, 2.0f / kSize);
  glUniform1i(glGetUniformLocation(raw.program, "u_texture"), 0);
  glBindVertexArray(raw.vao);
  glActiveTexture(GL_TEXTURE0);
  glBindSampler(0, 0);
  glEnable(GL_BLEND);
  glBlendFuncSeparate(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA, GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
  glDisable(GL_DEPTH_TEST);
  glDisable(GL_CULL_FACE);
  glDisable(GL_STENCIL_TEST);
  glDisable(GL_SCISSOR_TEST);
  glViewport(0, 0, kSize, kSize);
  using Clock = std::chrono::steady_clock;
  const Clock::time_point start = Clock::now();
  for (int f = 0; f < frames; ++f) {
    raw.Frame();
    benchgl::ReadPixel();
  }
  const double ms = std::chrono::duration<double, std::milli>(Clock::now() - start).count() / frames;
  saved.Restore();
  return ms;
}

}  // namespace

int main(int argc, char** argv) {
  benchgl::FrameOptions options{1000};
  if (!benchgl::ParseFrameOptions(argc, argv, "vector_bench", "squares", &options)) return 2;
  if (!benchgl::StartDevice("vector_bench", kSize)) return 2;

  const std::vector<uint8_t> block = testsupport::WriteVectorBlock(Frame(options.count));
  CSprite sprite;
  if (!sprite.LoadVector(block.data(), block.size(), 0, 0)) {
    std::fprintf(stderr, "vector_bench: the frame does not load\n");
    return 2;
  }
  sprite.m_kind = SPRITE_VECTOR;
  GR_SetVectorAntiAlias(true);
  RawGL raw;
  raw.Make(sprite);
  const size_t triangles = raw.vertices.size() / 3;

  auto engine = [&](int frames) {
    return benchgl::EngineFrames(frames, [&](int) { sprite.DrawVector(0, 0, 0, 0, 0, 1, 1, 0, 0xFFFFFF, 1); });
  };
  // Both sides draw the same picture (within rounding of the blend and the texel lookup).
  engine(1);
  const std::vector<uint32_t> ours = benchgl::ReadAll(kSize);
  RawFrames(raw, 1);
  const std::vector<uint32_t> theirs = benchgl::ReadAll(kSize);
  size_t differ = 0;
  for (size_t i = 0; i < ours.size(); ++i) {
    for (int shift = 0; shift < 24; shift += 8) {
      const int a = static_cast<int>((ours[i] >> shift) & 0xFF), b = static_cast<int>((theirs[i] >> shift) & 0xFF);
      if (std::abs(a - b) > 8) {
        if (differ < 12 && std::getenv("VECTOR_BENCH_SHOW") != nullptr)
          std::printf("pixel %zu,%zu ours %08x raw %08x\n", i % kSize, i / kSize, ours[i], theirs[i]);
        ++differ;
        break;
      }
    }
  }
  engine(3);  // warm-up
  RawFrames(raw, 3);
  double bestEngine = 1e30, bestRaw = 1e30;
  for (int r = 0; r < options.rounds; ++r) {
    bestEngine = std::min(bestEngine, engine(options.frames));
    bestRaw = std::min(bestRaw, RawFrames(raw, options.frames));
  }
  const double cost = bestEngine / bestRaw;
  std::printf("vector triangles=%zu best_ms_per_frame=%.3f\n", triangles, bestEngine);
  std::printf("raw    triangles=%zu best_ms_per_frame=%.3f\n", triangles, bestRaw);
  std::printf("cost vector/raw=%.3f\n", cost);
  std::printf("pixels that differ=%zu of %zu\n", differ, ours.size());

  sprite.Clear();
  GR_D3D_Finish();
  SDL_Quit();
  // A few pixels on fringe edges may round differently; a different picture fails.
  return cost <= 1.5 && differ <= ours.size() / 100 ? 0 : 1;
}
