// The user vertex buffer benchmark: a buffer of 100,000 triangles (position and colour, 12 bytes a
// vertex) drawn every frame on the OpenGL device, once submitted through the vertex batch (copied
// into it each frame) and once frozen into a device buffer, against raw OpenGL drawing the same
// triangles from one buffer prepared once (a minimal untextured program) in the same context and
// framebuffer. Every frame ends with a one-pixel read-back, so the times include the rendering
// itself. The three are timed in alternating rounds; the best round of each counts.
//
// Usage: vertex_bench [--triangles N] [--frames F] [--rounds R]
// Prints one line per side and the cost ratios:
//   submitted triangles=<N> best_ms_per_frame=<ms>
//   frozen    triangles=<N> best_ms_per_frame=<ms>
//   raw       triangles=<N> best_ms_per_frame=<ms>
//   cost submitted/raw=<ratio> frozen/raw=<ratio>
// and exits with status 1 when the submitted buffer costs more than 1.5 times the raw drawing or
// the frozen one more than 1.1 times.
#include <epoxy/gl.h>

#include <SDL.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "BenchGL.h"
#include "graphics/Buffer_Vertex.h"
#include "graphics/Graphics_Batch.h"
#include "graphics/Graphics_D3D.h"
#include "graphics/Graphics_VertexFormat.h"

namespace {

constexpr int32_t kSize = 512;  // the back buffer, square

struct Options {
  int triangles = 100000;
  int frames = 30;
  int rounds = 7;
};

using Clock = std::chrono::steady_clock;

struct Vertex {
  float x, y;
  uint32_t colour;  // 0xAARRGGBB
};

// Small triangles spread over the back buffer, each of one colour.
std::vector<Vertex> Triangles(int count) {
  std::vector<Vertex> vertices;
  vertices.reserve(static_cast<size_t>(count) * 3);
  uint32_t seed = 12345;
  auto next = [&seed]() { return seed = seed * 1664525u + 1013904223u; };
  for (int i = 0; i < count; ++i) {
    const float x = static_cast<float>((next() >> 8) % (kSize - 8)),
                y = static_cast<float>((next() >> 8) % (kSize - 8));
    const uint32_t colour = 0xFF000000u | (next() >> 8);
    vertices.push_back({x, y, colour});
    vertices.push_back({x + 6.0f, y, colour});
    vertices.push_back({x, y + 6.0f, colour});
  }
  return vertices;
}

// ---- The engine side ----

// A user vertex buffer holding the vertices in a (position, colour) format, ended.
VertexBuffer* MakeBuffer(const std::vector<Vertex>& vertices) {
  VertexFormat_Begin();
  VertexFormat_AddToOpen(kVertexFloat2, kUsagePosition);
  VertexFormat_AddToOpen(kVertexColour, kUsageColour);
  const VertexFormat* format = VertexFormat_Get(VertexFormat_End());
  VertexBuffer* buffer = VertexBuffer_Get(VertexBuffer_Create(static_cast<int32_t>(vertices.size() * sizeof(Vertex))));
  VertexBuffer_Begin(buffer, format);
  for (const Vertex& v : vertices) {
    VertexBuffer_WriteElement(buffer, {kUsagePosition, kVertexFloat2}, &v.x, 8);
    VertexBuffer_WriteElement(buffer, {kUsageColour, kVertexColour}, &v.colour, 4);
  }
  VertexBuffer_End(buffer);
  return buffer;
}

double EngineFrames(VertexBuffer* buffer, int frames) {
  const Clock::time_point start = Clock::now();
  for (int f = 0; f < frames; ++f) {
    GR_Clear(0xFF202020);
    VertexBuffer_Submit(buffer, D3DPT_TRIANGLELIST, nullptr);
    GraphicsFlush();
    ResetVertexBuffersForFrame();
    benchgl::ReadPixel();
  }
  return std::chrono::duration<double, std::milli>(Clock::now() - start).count() / frames;
}

// ---- The raw side ----

struct RawGL {
  GLuint program = 0, vao = 0, vbo = 0;
  GLsizei count = 0;

  void Make(const std::vector<Vertex>& vertices) {
    program =
        benchgl::LinkProgram(benchgl::kUntexturedVertex, benchgl::kUntexturedFragment, {"a_position", "a_colour"});
    glGenVertexArrays(1, &vao);
    glGenBuffers(1, &vbo);
    glBindVertexArray(vao);
    glBindBuffer(GL_ARRAY_BUFFER, vbo);
    glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(vertices.size() * sizeof(Vertex)), vertices.data(),
                 GL_STATIC_DRAW);
    glEnableVertexAttribArray(0);
    glEnableVertexAttribArray(1);
    glVertexAttribPointer(0, 2, GL_FLOAT, GL_FALSE, sizeof(Vertex), reinterpret_cast<const void*>(0));
    glVertexAttribPointer(1, GL_BGRA, GL_UNSIGNED_BYTE, GL_TRUE, sizeof(Vertex), reinterpret_cast<const void*>(8));
    glBindVertexArray(0);
    count = static_cast<GLsizei>(vertices.size());
  }

  void Frame() const {
    glClearColor(0x20 / 255.0f, 0x20 / 255.0f, 0x20 / 255.0f, 1.0f);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT | GL_STENCIL_BUFFER_BIT);
    glDrawArrays(GL_TRIANGLES, 0, count);
  }
};

double RawFrames(const RawGL& raw, int frames) {
  return benchgl::RawFrames(
      frames, [&] { benchgl::UseUntextured(raw.program, raw.vao, kSize); }, [&] { raw.Frame(); });
}

bool ParseOptions(int argc, char** argv, Options* o) {
  for (int i = 1; i < argc; ++i) {
    const bool more = i + 1 < argc;
    if (std::strcmp(argv[i], "--triangles") == 0 && more) {
      o->triangles = std::atoi(argv[++i]);
    } else if (std::strcmp(argv[i], "--frames") == 0 && more) {
      o->frames = std::atoi(argv[++i]);
    } else if (std::strcmp(argv[i], "--rounds") == 0 && more) {
      o->rounds = std::atoi(argv[++i]);
    } else {
      std::fprintf(stderr, "usage: vertex_bench [--triangles N] [--frames F] [--rounds R]\n");
      return false;
    }
  }
  return o->triangles > 0 && o->triangles <= 1000000 && o->frames > 0 && o->rounds > 0;
}

}  // namespace

int main(int argc, char** argv) {
  Options options;
  if (!ParseOptions(argc, argv, &options)) return 2;
  if (!benchgl::StartDevice("vertex_bench", kSize)) return 2;

  const std::vector<Vertex> vertices = Triangles(options.triangles);
  VertexBuffer* submitted = MakeBuffer(vertices);
  VertexBuffer* frozen = MakeBuffer(vertices);
  if (!VertexBuffer_Freeze(frozen) || frozen->device == nullptr) {
    std::fprintf(stderr, "vertex_bench: the buffer could not be frozen\n");
    return 2;
  }
  RawGL raw;
  raw.Make(vertices);

  EngineFrames(submitted, 3);  // warm-up
  EngineFrames(frozen, 3);
  RawFrames(raw, 3);
  double bestSubmitted = 1e30, bestFrozen = 1e30, bestRaw = 1e30;
  for (int r = 0; r < options.rounds; ++r) {
    bestSubmitted = std::min(bestSubmitted, EngineFrames(submitted, options.frames));
    bestFrozen = std::min(bestFrozen, EngineFrames(frozen, options.frames));
    bestRaw = std::min(bestRaw, RawFrames(raw, options.frames));
  }
  const double submittedCost = bestSubmitted / bestRaw, frozenCost = bestFrozen / bestRaw;
  std::printf("submitted triangles=%d best_ms_per_frame=%.3f\n", options.triangles, bestSubmitted);
  std::printf("frozen    triangles=%d best_ms_per_frame=%.3f\n", options.triangles, bestFrozen);
  std::printf("raw       triangles=%d best_ms_per_frame=%.3f\n", options.triangles, bestRaw);
  std::printf("cost submitted/raw=%.3f frozen/raw=%.3f\n", submittedCost, frozenCost);

  GR_D3D_Finish();
  SDL_Quit();
  return submittedCost <= 1.5 && frozenCost <= 1.1 ? 0 : 1;
}
