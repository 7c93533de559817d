// The particle benchmark, in two halves.
//
// The update: ParticleSystem_UpdateAll on one system of 100,000 live particles (a stream of 1,000
// a step living 100 steps, gravity, three colours, three alphas) against a plain loop doing the
// same ageing, motion, colour and alpha arithmetic over an array of the same records (a particle
// that reaches its lifetime starts again, so the array keeps its size), as a ratio of the two
// medians of several runs made in turn. Before timing, the survivors of one update must match the
// plain loop's particles bit for bit. Limit 1.5.
//
// The drawing: 100,000 live disk-shape particles of one type in one system (2 x 2 pixels, so that
// the software rasteriser's share of a frame stays small; each circling on the spot) on the
// OpenGL device, headless. A frame of ours is ParticleSystem_UpdateAll and the room's drawing of
// the system (ParticleSystem_DrawAtDepth) with the clear, the frame end and glFinish; the
// reference, timed right after it in the same frame, is raw OpenGL drawing the same 100,000
// textured quads (the same shape pixels, the particles' new positions, colours and alphas, the
// same blending) written into one array, streamed into one buffer and drawn with one shader,
// through glFinish. Medians of the frames; the two images must be the same. Limit 2.
//
// Prints one line a half and exits non-zero when a ratio is over its limit or a half disagrees.
// Run by BENCH=particles bash scripts/bench.
#include <epoxy/gl.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <functional>
#include <utility>
#include <vector>

#include "BenchGL.h"
#include "base/Common.h"
#include "base/VCL.h"
#include "graphics/Graphics_D3D.h"
#include "graphics/Graphics_Frame.h"
#include "graphics/Graphics_HardwareTexture.h"
#include "graphics/Graphics_Transform.h"
#include "particle/Particle_Draw.h"
#include "particle/Particle_Emitter.h"
#include "particle/Particle_Main.h"
#include "particle/Particle_State.h"
#include "particle/Particle_System.h"
#include "particle/Particle_Update.h"
#include "platform/Colour.h"
#include "platform/MemoryManager.h"
#include "run/Run_Hooks.h"

#include "BenchRatio.h"

namespace {

constexpr int kUpdatesPerRun = 20;
constexpr int32_t kDrawSize = 512;      // the back buffer, square
constexpr int32_t kShape = 1;           // the disk
constexpr float kDrawnSize = 0.03125f;  // 2 x 2 pixels
constexpr float kRadians = 3.14159265358979f / 180.0f;
constexpr float kDegrees = 180.0f / 3.14159265358979f;

// One step of every particle, written as a plain loop for the one type they share.
void PlainStep(std::vector<Particle>& particles, const ParticleType& t) {
  const float gr = t.gravityDirection * kRadians;
  const float gx = std::cos(gr) * t.gravityAmount;
  const float gy = -std::sin(gr) * t.gravityAmount;
  for (Particle& p : particles) {
    p.age += 1;
    if (p.age >= p.lifetime) p.age = 0;  // starts again: the array keeps its size
    p.xPrevious = p.x;
    p.yPrevious = p.y;
    p.speed += t.speedIncrement;
    if (p.speed < 0.0f) p.speed = 0.0f;
    p.direction += t.directionIncrement;
    p.angle += t.angleIncrement;
    const float r = p.direction * kRadians;
    const float vx = std::cos(r) * p.speed + gx;
    const float vy = -std::sin(r) * p.speed + gy;
    float direction = p.direction;
    if (vx != 0.0f) {
      const float a = std::atan2(vy, vx) * kDegrees;
      direction = a <= 0.0f ? -a : 360.0f - a;
    } else if (vy != 0.0f) {
      direction = vy > 0.0f ? 270.0f : 90.0f;
    }
    p.direction = direction - std::floor(direction / 360.0f) * 360.0f;
    p.speed = std::sqrt(vx * vx + vy * vy);
    const float m = p.direction * kRadians;
    p.x = p.x + std::cos(m) * p.speed + 0.0f;
    p.y = p.y - std::sin(m) * p.speed + 0.0f;
    p.size += t.sizeIncrement;
    if (p.size < 0.0f) p.size = 0.0f;
    const float f = 2.0f * static_cast<float>(p.age) / static_cast<float>(p.lifetime);
    if (p.age > 0) {
      const uint32_t c1 = static_cast<uint32_t>(t.colour[0]);
      const uint32_t c2 = static_cast<uint32_t>(t.colour[1]);
      const uint32_t c3 = static_cast<uint32_t>(t.colour[2]);
      p.colour = static_cast<int32_t>(f > 2.0f   ? MergeColour(c2, c3, 1.0f)
                                      : f < 1.0f ? MergeColour(c1, c2, f)
                                                 : MergeColour(c2, c3, f - 1.0f));
    }
    p.alpha = f < 1.0f ? (1.0f - f) * t.alpha1 + f * t.alpha2 : (2.0f - f) * t.alpha2 + (f - 1.0f) * t.alpha3;
  }
  // Keeps the stores: the compiler may not drop a loop whose result is looked at later.
  asm volatile("" : : "r"(particles.data()) : "memory");
}

bool Same(const Particle& a, const Particle& b) {
  return a.age == b.age && std::memcmp(&a.x, &b.x, sizeof(float) * 7) == 0 && a.colour == b.colour &&
         std::memcmp(&a.alpha, &b.alpha, sizeof(float) * 2) == 0;
}

// The update half; answers whether it passes.
bool UpdateHalf(int runs) {
  SeedRandom(1);
  const int32_t type = ParticleType_Create();
  ParticleType_Life(type, 100, 100);
  ParticleType_Speed(type, 1, 3, 0, 0);
  ParticleType_Direction(type, 0, 360, 0, 0);
  ParticleType_Gravity(type, 0.1f, 270);
  ParticleType_Colour3(type, 0x0000FF, 0x00FF00, 0xFF0000);
  ParticleType_Alpha3(type, 1, 0.5f, 0);
  const int32_t system = ParticleSystem_Create();
  const int32_t emitter = ParticleEmitter_Create(system);
  ParticleEmitter_Region(system, emitter, 0, 800, 0, 600, kParticleRectangle, 0);
  ParticleEmitter_Stream(system, emitter, type, 1000);
  for (int i = 0; i < 100; ++i) ParticleSystem_UpdateAll();
  GrowArray<Particle>& live = ParticleSystem_Find(system)->particles;
  std::printf("%d live particles\n", live.Count());

  // The survivors of one update against the plain loop's particles.
  std::vector<Particle> plain(live.Data(), live.Data() + live.Count());
  const ParticleType& record = Particle_TypeOf(type);
  PlainStep(plain, record);
  ParticleSystem_UpdateAll();
  bool agree = live.Count() == static_cast<int32_t>(plain.size());
  size_t k = 0;
  for (const Particle& p : plain) {
    if (p.age == 0) continue;  // died in the update
    agree = agree && Same(p, live[static_cast<int32_t>(k++)]);
  }

  std::vector<double> ours, reference;
  for (int r = 0; r < runs; ++r) {
    ours.push_back(Bench_TimeMs([] {
      for (int i = 0; i < kUpdatesPerRun; ++i) ParticleSystem_UpdateAll();
    }));
    reference.push_back(Bench_TimeMs([&] {
      for (int i = 0; i < kUpdatesPerRun; ++i) PlainStep(plain, record);
    }));
  }
  const bool pass = Bench_Report(7, "update", Bench_Median(ours), Bench_Median(reference), 1.5, agree);
  std::printf("(medians of %d runs of %d updates each)\n", runs, kUpdatesPerRun);
  return pass;
}

// The raw side's vertices of the system's particles, as a shape particle is drawn: centred on its
// position truncated to whole pixels, 64 * size pixels square, the whole texture, its colour and
// alpha.
void RawFill(benchgl::RawGL& raw, const ParticleSystem& system) {
  const int32_t count = system.particles.Count();
  raw.vertices.resize(static_cast<size_t>(count) * 6);
  benchgl::RawVertex* v = raw.vertices.data();
  for (int32_t i = 0; i < count; ++i, v += 6) {
    const Particle& p = system.particles[i];
    const float h = 32.0f * p.size;
    const float cx = std::trunc(p.x + system.x), cy = std::trunc(p.y + system.y);
    const uint32_t c = Colour_ToARGB(static_cast<uint32_t>(p.colour), p.alpha);
    v[0] = benchgl::RawVertex{cx - h, cy - h, 0, c, 0, 0};
    v[1] = benchgl::RawVertex{cx + h, cy - h, 0, c, 1, 0};
    v[2] = benchgl::RawVertex{cx + h, cy + h, 0, c, 1, 1};
    v[3] = v[2];
    v[4] = benchgl::RawVertex{cx - h, cy + h, 0, c, 0, 1};
    v[5] = v[0];
  }
}

// One frame of ours: the update and the room's drawing of the system, through glFinish.
void OursFrame(float depth) {
  GR_D3D_Start_Frame();
  ParticleSystem_UpdateAll();
  GR_Clear(0xFF202020);
  ParticleSystem_DrawAtDepth(depth);
  GR_D3D_Finish_Frame(false);
  glFinish();
}

// One frame of the reference: the same quads in one buffer, one shader, through glFinish.
void RawFrame(benchgl::RawGL& raw, const ParticleSystem& system) {
  GR_D3D_Start_Frame();
  benchgl::SavedState saved;
  saved.Save();
  raw.Bind();
  RawFill(raw, system);
  raw.Clear();
  glBindBuffer(GL_ARRAY_BUFFER, raw.vbo);
  const GLsizeiptr bytes = static_cast<GLsizeiptr>(raw.vertices.size() * sizeof(benchgl::RawVertex));
  glBufferData(GL_ARRAY_BUFFER, bytes, nullptr, GL_STREAM_DRAW);
  glBufferSubData(GL_ARRAY_BUFFER, 0, bytes, raw.vertices.data());
  glDrawArrays(GL_TRIANGLES, 0, static_cast<GLsizei>(raw.vertices.size()));
  glFinish();
  saved.Restore();
  GR_D3D_Finish_Frame(false);
}

// The drawing half; answers whether it passes (2 when there is no device).
int DrawHalf(int frames) {
  Particle_DestroyAll();
  if (!benchgl::StartDevice("particle_bench", kDrawSize)) return 2;
  EmbeddedFiles_SetTable(EmbeddedFiles_ProgramTable());
  Particle_InitShapes();
  HardwareTexture* shape = g_particle.shapeTextures[kShape];
  uint8_t* pixels = shape != nullptr ? ReadTexturePixels(shape, 0, 0, 64, 64) : nullptr;
  if (pixels == nullptr) {
    std::fprintf(stderr, "particle_bench: no shape texture\n");
    return 2;
  }
  std::vector<uint32_t> shapePixels(64 * 64);
  std::memcpy(shapePixels.data(), pixels, shapePixels.size() * 4);
  MemoryManager::Free(pixels);

  // 100,000 particles over the back buffer, each going round a circle of about 23 pixels.
  SeedRandom(2);
  const int32_t type = ParticleType_Create();
  ParticleType_Shape(type, kShape);
  ParticleType_Size(type, kDrawnSize, kDrawnSize, 0, 0);
  ParticleType_Life(type, 1000000, 1000000);
  ParticleType_Speed(type, 1, 1, 0, 0);
  ParticleType_Direction(type, 0, 360, 5, 0);
  ParticleType_Colour1(type, 0x40C0FF);
  ParticleType_Alpha1(type, 0.75f);
  const int32_t system = ParticleSystem_Create();
  const int32_t emitter = ParticleEmitter_Create(system);
  ParticleEmitter_Region(system, emitter, 16, kDrawSize - 16, 16, kDrawSize - 16, kParticleRectangle, 0);
  ParticleEmitter_Burst(system, emitter, type, 100000);
  const ParticleSystem& records = *ParticleSystem_Find(system);
  const float depth = records.depth;

  benchgl::RawGL raw;
  raw.page = 64;
  raw.backBuffer = kDrawSize;
  raw.Make(shapePixels, false);

  // The two must draw the same image.
  OursFrame(depth);
  const std::vector<uint32_t> oursPixels = benchgl::ReadAll(kDrawSize);
  RawFrame(raw, records);
  const bool same = oursPixels == benchgl::ReadAll(kDrawSize);

  std::vector<double> ours, reference;
  for (int f = 0; f < frames + 5; ++f) {
    const double oursMs = Bench_TimeMs([depth] { OursFrame(depth); });
    const double rawMs = Bench_TimeMs([&] { RawFrame(raw, records); });
    if (f >= 5) {  // the first frames warm the caches
      ours.push_back(oursMs);
      reference.push_back(rawMs);
    }
  }
  const bool pass = Bench_Report(7, "drawing", Bench_Median(ours), Bench_Median(reference), 2.0, same);
  std::printf("(medians of %d frames of %d particles; ours updates and draws, raw draws)\n", frames,
              records.particles.Count());
  Particle_Shutdown();
  GR_D3D_Finish();
  SDL_Quit();
  return pass ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
  Run_InstallHooks();
  const int runs = Bench_Runs(argc, argv, 9);
  if (runs < 0) return 2;
  const bool update = UpdateHalf(runs);
  const int drawing = DrawHalf(std::max(runs, 9) * 5);
  if (drawing == 2) return 2;
  return update && drawing == 0 ? 0 : 1;
}
