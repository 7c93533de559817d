// The 3-D model benchmark: a model of 20,000 triangles drawn 50 times a frame through
// Model_Draw, so from its recording's device buffer after the first draw, on the OpenGL device,
// against raw OpenGL drawing the same triangles from one buffer prepared once (50 draw calls a
// frame, each with its own translation, a minimal untextured program taking the same matrices) in
// the same context and framebuffer. Every frame ends with a one-pixel read-back, so the times
// include the rendering itself. The two are timed in alternating rounds; the best round of each
// counts.
//
// Usage: model_bench [--triangles N] [--draws D] [--frames F] [--rounds R]
// Prints one line per side and the cost ratio:
//   model triangles=<N> draws=<D> best_ms_per_frame=<ms>
//   raw   triangles=<N> draws=<D> best_ms_per_frame=<ms>
//   cost model/raw=<ratio>
// and exits with status 1 when the model costs more than 1.2 times the raw drawing.
#include <epoxy/gl.h>

#include <SDL.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "graphics/Graphics_3D.h"
#include "graphics/Graphics_Batch.h"
#include "graphics/Graphics_D3D.h"
#include "graphics/Graphics_Model.h"
#include "graphics/Graphics_Primitive.h"
#include "graphics/Graphics_Transform.h"
#include "graphics/device/D3D_GL.h"
#include "BenchGL.h"

namespace {

constexpr int32_t kSize = 256;  // the back buffer, square

struct Options {
  int triangles = 20000;
  int draws = 50;
  int frames = 20;
  int rounds = 7;
};

using Clock = std::chrono::steady_clock;

// Small triangles scattered over the screen, a vertex colour each.
std::vector<Vertex3D> Triangles(int count) {
  std::vector<Vertex3D> v(static_cast<size_t>(count) * 3);
  uint32_t seed = 2024;
  const auto next = [&seed] {
    seed = seed * 1664525u + 1013904223u;
    return seed >> 8;
  };
  for (int t = 0; t < count; ++t) {
    const float x = static_cast<float>(next() % (kSize - 16)), y = static_cast<float>(next() % (kSize - 16));
    const uint32_t colour = 0xFF000000u | (next() & 0xFFFFFEu);
    Vertex3D* tri = &v[static_cast<size_t>(t) * 3];
    tri[0] = Vertex3D{x, y, 0, 0, 0, 0, colour, 0, 0};
    tri[1] = Vertex3D{x + 6, y, 0, 0, 0, 0, colour, 0, 0};
    tri[2] = Vertex3D{x, y + 6, 0, 0, 0, 0, colour, 0, 0};
  }
  return v;
}

// The model: one triangle list of every vertex, each with its own colour.
int32_t MakeModel(const std::vector<Vertex3D>& v) {
  const int32_t id = Model_Create();
  ModelCommand c{};
  c.code = kModelBegin;
  c.words[0].f = D3DPT_TRIANGLELIST;
  Model_AddCommand(id, c);
  for (const Vertex3D& p : v) {
    c = ModelCommand{};
    c.code = kModelVertexColour;
    c.words[0].f = p.x, c.words[1].f = p.y, c.words[2].f = p.z;
    // Back from the vertex colour to a script colour (0xBBGGRR) and alpha 1.
    c.words[3].i = static_cast<int32_t>((p.colour >> 16 & 0xFF) | (p.colour & 0xFF00) | (p.colour & 0xFF) << 16);
    c.words[4].f = 1.0f;
    Model_AddCommand(id, c);
  }
  c = ModelCommand{};
  c.code = kModelEnd;
  Model_AddCommand(id, c);
  return id;
}

// The draw offsets of one frame.
float OffsetX(int i) { return static_cast<float>(i % 7) - 3.0f; }
float OffsetY(int i) { return static_cast<float>(i % 5) - 2.0f; }

// ---- The engine side ----

double EngineFrames(int32_t model, int draws, int frames) {
  const Clock::time_point start = Clock::now();
  for (int f = 0; f < frames; ++f) {
    GR_Clear(0xFF202020);
    for (int i = 0; i < draws; ++i) Model_Draw(model, OffsetX(i), OffsetY(i), 0, -1);
    GraphicsFlush();
    ResetVertexBuffersForFrame();
    benchgl::ReadPixel();
  }
  return std::chrono::duration<double, std::milli>(Clock::now() - start).count() / frames;
}

// ---- The raw side ----

const char kVertex[] = R"(#version 330 core
in vec3 a_position;
in vec4 a_colour;
uniform mat4 u_matrix;  // world x view x projection, row vectors
uniform vec3 u_offset;
out vec4 v_colour;
void main() {
  v_colour = a_colour;
  gl_Position = vec4(a_position + u_offset, 1.0) * u_matrix;
}
)";
const char kFragment[] = R"(#version 330 core
in vec4 v_colour;
out vec4 o_colour;
void main() { o_colour = v_colour; }
)";

struct RawGL {
  GLuint program = 0, vao = 0, vbo = 0;
  GLint matrix = -1, offset = -1;
  GLsizei vertices = 0;

  void Make(const std::vector<Vertex3D>& v) {
    program = benchgl::LinkProgram(kVertex, kFragment, {"a_position", "a_colour"});
    matrix = glGetUniformLocation(program, "u_matrix");
    offset = glGetUniformLocation(program, "u_offset");
    glGenVertexArrays(1, &vao);
    glGenBuffers(1, &vbo);
    glBindVertexArray(vao);
    glBindBuffer(GL_ARRAY_BUFFER, vbo);
    glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(v.size() * sizeof(Vertex3D)), v.data(), GL_STATIC_DRAW);
    glEnableVertexAttribArray(0);
    glEnableVertexAttribArray(1);
    glVertexAttribPointer(0, 3, GL_FLOAT, GL_FALSE, sizeof(Vertex3D), reinterpret_cast<const void*>(0));
    glVertexAttribPointer(1, GL_BGRA, GL_UNSIGNED_BYTE, GL_TRUE, sizeof(Vertex3D), reinterpret_cast<const void*>(24));
    glBindVertexArray(0);
    vertices = static_cast<GLsizei>(v.size());
  }

  // One frame: each draw with its own translation.
  void Frame(int draws) {
    glClearColor(0x20 / 255.0f, 0x20 / 255.0f, 0x20 / 255.0f, 1.0f);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT | GL_STENCIL_BUFFER_BIT);
    for (int i = 0; i < draws; ++i) {
      glUniform3f(offset, OffsetX(i), OffsetY(i), 0.0f);
      glDrawArrays(GL_TRIANGLES, 0, vertices);
    }
  }
};

double RawFrames(RawGL& raw, int draws, int frames) {
  const auto bind = [&] {
    Matrix m;
    GetTransformMatrix(kMatrixWorldViewProjection, m);
    glUseProgram(raw.program);
    // GL takes columns; the row-vector matrix goes in as it is and the shader multiplies on the left.
    glUniformMatrix4fv(raw.matrix, 1, GL_TRUE, m.m);
    glBindVertexArray(raw.vao);
    glEnable(GL_BLEND);
    glBlendFuncSeparate(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA, GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    glDisable(GL_DEPTH_TEST);
    glDisable(GL_CULL_FACE);
    glDisable(GL_STENCIL_TEST);
    glDisable(GL_SCISSOR_TEST);
    glViewport(0, 0, kSize, kSize);
  };
  return benchgl::RawFrames(frames, bind, [&] { raw.Frame(draws); });
}

bool ParseOptions(int argc, char** argv, Options* o) {
  for (int i = 1; i < argc; ++i) {
    const bool more = i + 1 < argc;
    if (std::strcmp(argv[i], "--triangles") == 0 && more) {
      o->triangles = std::atoi(argv[++i]);
    } else if (std::strcmp(argv[i], "--draws") == 0 && more) {
      o->draws = std::atoi(argv[++i]);
    } else if (std::strcmp(argv[i], "--frames") == 0 && more) {
      o->frames = std::atoi(argv[++i]);
    } else if (std::strcmp(argv[i], "--rounds") == 0 && more) {
      o->rounds = std::atoi(argv[++i]);
    } else {
      std::fprintf(stderr, "usage: model_bench [--triangles N] [--draws D] [--frames F] [--rounds R]\n");
      return false;
    }
  }
  return o->triangles > 0 && o->draws > 0 && o->frames > 0 && o->rounds > 0;
}

}  // namespace

int main(int argc, char** argv) {
  Options options;
  if (!ParseOptions(argc, argv, &options)) return 2;
  if (!benchgl::StartDevice("model_bench", kSize)) return 2;

  const std::vector<Vertex3D> triangles = Triangles(options.triangles);
  const int32_t model = MakeModel(triangles);
  RawGL raw;
  raw.Make(triangles);

  EngineFrames(model, options.draws, 3);  // warm-up; the first draw records the model
  RawFrames(raw, options.draws, 3);
  double bestEngine = 1e30, bestRaw = 1e30;
  for (int r = 0; r < options.rounds; ++r) {
    bestEngine = std::min(bestEngine, EngineFrames(model, options.draws, options.frames));
    bestRaw = std::min(bestRaw, RawFrames(raw, options.draws, options.frames));
  }
  const double cost = bestEngine / bestRaw;
  std::printf("model triangles=%d draws=%d best_ms_per_frame=%.3f\n", options.triangles, options.draws, bestEngine);
  std::printf("raw   triangles=%d draws=%d best_ms_per_frame=%.3f\n", options.triangles, options.draws, bestRaw);
  std::printf("cost model/raw=%.3f\n", cost);

  Model_Destroy(model);
  GR_D3D_Finish();
  SDL_Quit();
  return cost <= 1.2 ? 0 : 1;
}
