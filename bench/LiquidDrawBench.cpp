// The liquid-particle drawing benchmark: a world of 10,000 particles drawn each frame by
// CPhysicsWorld::DrawParticles (what physics_particle_draw runs) through the vertex batch on the
// OpenGL device, against raw OpenGL drawing the same textured quads in the same context and
// framebuffer (the vertices written and streamed into one buffer each frame, a minimal textured
// program, one draw call). Every frame ends with a one-pixel read-back, so the times include the
// rendering. The two sides are timed in alternating rounds; the medians of the rounds count.
//
// Usage: liquid_draw_bench [--particles N] [--frames F] [--rounds R]
// Prints one line per side and the ratio:
//   particles n=<N> median_ms_per_frame=<ms>
//   raw       n=<N> median_ms_per_frame=<ms>
//   ratio particles/raw=<time ratio> limit=1.50 pixels_equal=<0|1>
// and exits with status 1 when the ratio is above 1.5 or the pictures differ.
#include <epoxy/gl.h>

#include <SDL.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "BenchGL.h"
#include "BenchRatio.h"
#include "graphics/Graphics_Batch.h"
#include "graphics/Graphics_D3D.h"
#include "graphics/Graphics_Texture.h"
#include "graphics/TPageEntry.h"
#include "physics/Physics_World.h"

namespace {

using benchgl::RawGL;

constexpr int32_t kSize = 512;  // the back buffer, square
constexpr int32_t kPage = 256;  // the texture page, square
constexpr int32_t kQuad = 8;    // the particle's frame
constexpr float kScale = 0.5f;  // metres a pixel: positions stay whole pixels


// The same pseudo-random whole-pixel positions for both sides.
double ParticleFrames(CPhysicsWorld& world, const PhysicsParticleLook& look, int frames) {
  return benchgl::EngineFrames(frames, [&](int) { world.DrawParticles(0, 0, look); });
}

double RawFrames(RawGL& raw, const std::vector<int32_t>& xy, int frames) {
  return benchgl::RawFrames(frames, [&] { raw.Bind(); }, [&] { raw.Frame(xy); });
}

}  // namespace

int main(int argc, char** argv) {
  benchgl::FrameOptions options{10000};
  if (!benchgl::ParseFrameOptions(argc, argv, "liquid_draw_bench", "particles", &options)) return 2;
  if (!benchgl::StartDevice("liquid_draw_bench", kSize)) return 2;
  GR_SetTextureRepeat(false);

  // A page of opaque texels of their own; the particle's frame is its top-left 8 x 8 image.
  std::vector<uint32_t> page(static_cast<size_t>(kPage) * kPage);
  for (int32_t y = 0; y < kPage; ++y)
    for (int32_t x = 0; x < kPage; ++x)
      page[static_cast<size_t>(y) * kPage + x] = 0xFF000000u | static_cast<uint32_t>(x * 37 % 256) << 16 |
                                                 static_cast<uint32_t>(y * 53 % 256) << 8 |
                                                 static_cast<uint32_t>((x ^ y) & 0xFF);
  const int32_t pageId = GR_Texture_Create(kPage, kPage, page.data(), page.size() * 4);
  TPageEntry entry{};
  entry.width = entry.height = entry.cropWidth = entry.cropHeight = entry.fullWidth = entry.fullHeight = kQuad;
  entry.texturePage = static_cast<int16_t>(pageId);
  PhysicsParticleLook look;
  look.frame = &entry;

  // White opaque water particles at the positions, in a world without gravity (never stepped).
  const std::vector<int32_t> xy = benchgl::Positions(options.count, kSize - kQuad);
  CPhysicsWorld world(kScale, 60);
  for (int i = 0; i < options.count; ++i) {
    const b2Vec2 at(static_cast<float>(xy[2 * i]) * kScale, static_cast<float>(xy[2 * i + 1]) * kScale);
    world.CreateParticle(0, at, b2Vec2(0.0f, 0.0f), 0xFFFFFF, 1.0f, 0);
  }
  RawGL raw;
  raw.Make(page, false);

  // Warm-up, and the two pictures compared.
  ParticleFrames(world, look, 3);
  const std::vector<uint32_t> particlePixels = benchgl::ReadAll(kSize);
  RawFrames(raw, xy, 3);
  const std::vector<uint32_t> rawPixels = benchgl::ReadAll(kSize);
  const bool same = particlePixels == rawPixels;

  std::vector<double> ours, reference;
  for (int r = 0; r < options.rounds; ++r) {
    ours.push_back(ParticleFrames(world, look, options.frames));
    reference.push_back(RawFrames(raw, xy, options.frames));
  }
  const double particlesMs = Bench_Median(ours), rawMs = Bench_Median(reference);
  const double ratio = particlesMs / rawMs;
  std::printf("particles n=%d median_ms_per_frame=%.3f\n", options.count, particlesMs);
  std::printf("raw       n=%d median_ms_per_frame=%.3f\n", options.count, rawMs);
  std::printf("ratio particles/raw=%.3f limit=1.50 pixels_equal=%d\n", ratio, same ? 1 : 0);

  GR_D3D_Finish();
  SDL_Quit();
  return ratio <= 1.5 && same ? 0 : 1;
}
