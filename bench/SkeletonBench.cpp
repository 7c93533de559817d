// The skeleton benchmark: N instances of a 50-bone skeleton (one 8 x 8 region per bone, one atlas
// page) animated and drawn each frame through CSkeletonInstance::Update and DrawSkeleton on the
// OpenGL device, against raw OpenGL drawing as many quads from one vertex buffer prepared before
// the timing, in the same context. Every frame ends with a one-pixel read-back, so the times
// include the rendering. The two are timed in alternating rounds; the best round of each counts.
//
// Usage: skeleton_bench [--instances N] [--frames F] [--rounds R]
// Prints:
//   skeletons instances=<N> quads=<Q> best_ms_per_frame=<ms>
//   raw       quads=<Q> best_ms_per_frame=<ms>
//   ratio skeletons/raw=<time ratio>
// and exits with status 1 when the skeletons take more than 1.5 times the raw time.
#include <epoxy/gl.h>

#include <SDL.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "BenchGL.h"
#include "animation/Skeleton_Class.h"
#include "animation/Skeleton_Pose.h"
#include "graphics/Graphics_Batch.h"
#include "graphics/Graphics_D3D.h"
#include "graphics/Graphics_Texture.h"
#include "graphics/Graphics_Transform.h"
#include "graphics/PNG_Writer.h"

namespace {

constexpr int32_t kSize = 512;
constexpr int32_t kPage = 256;
constexpr int32_t kBones = 50;


// Root plus 49 bones on a 7 x 7 grid, each showing region "q"; "spin" turns the root once in 2 s.
std::string SampleText() {
  std::string bones = R"({"name": "root"})", slots, skin;
  for (int i = 1; i < kBones; ++i) {
    const std::string n = "b" + std::to_string(i);
    bones += R"(, {"name": ")" + n + R"(", "parent": "root", "x": )" + std::to_string((i - 1) % 7 * 10 - 30) +
             R"(, "y": )" + std::to_string((i - 1) / 7 * 10 - 30) + "}";
  }
  for (int i = 0; i < kBones; ++i) {
    const std::string n = i == 0 ? "root" : "b" + std::to_string(i);
    slots += std::string(i > 0 ? ", " : "") + R"({"name": "s)" + std::to_string(i) + R"(", "bone": ")" + n +
             R"(", "attachment": "q"})";
    skin += std::string(i > 0 ? ", " : "") + R"("s)" + std::to_string(i) + R"(": {"q": {"width": 8, "height": 8}})";
  }
  return R"({"bones": [)" + bones + R"(], "slots": [)" + slots + R"(], "skins": {"default": {)" + skin +
         R"(}}, "animations": {"spin": {"bones": {"root": {"rotate": [{"time": 0, "angle": 0}, {"time": 1, "angle": 180},
         {"time": 2, "angle": 360}]}}}}})";
}

std::vector<uint8_t> Scramble(const std::string& text) {
  std::vector<uint8_t> out(text.size());
  uint8_t key = 73;
  for (size_t i = 0; i < text.size(); ++i) {
    out[i] = static_cast<uint8_t>(static_cast<uint8_t>(text[i]) + key);
    key = static_cast<uint8_t>(key * (key + 1));
  }
  return out;
}

bool CollectPng(void* context, const uint8_t* bytes, size_t length) {
  auto* out = static_cast<std::vector<uint8_t>*>(context);
  out->insert(out->end(), bytes, bytes + length);
  return true;
}

std::vector<int32_t> Positions(int count, int32_t margin) {
  std::vector<int32_t> xy(static_cast<size_t>(count) * 2);
  uint32_t seed = 12345;
  for (int32_t& v : xy) {
    seed = seed * 1664525u + 1013904223u;
    v = margin + static_cast<int32_t>((seed >> 8) % static_cast<uint32_t>(kSize - 2 * margin));
  }
  return xy;
}

double SkeletonFrames(std::vector<std::unique_ptr<CSkeletonInstance>>& instances, const std::vector<int32_t>& xy,
                      int frames) {
  return benchgl::EngineFrames(frames, [&](int f) {
    for (size_t i = 0; i < instances.size(); ++i) {
      instances[i]->Update({f, static_cast<float>(xy[2 * i]), static_cast<float>(xy[2 * i + 1]), 1, 1, 0}, nullptr);
      CSkeletonSprite::DrawSkeleton(instances[i]->GetSkeleton(), 0xFFFFFF, 1.0f);
    }
  });
}

}  // namespace

int main(int argc, char** argv) {
  benchgl::FrameOptions options{200};
  if (!benchgl::ParseFrameOptions(argc, argv, "skeleton_bench", "instances", &options)) return 2;
  if (!benchgl::StartDevice("skeleton_bench", kSize)) return 2;

  std::vector<uint32_t> page(static_cast<size_t>(kPage) * kPage, 0xFFFFFFFFu);
  std::vector<uint8_t> png;
  if (Graphics_EncodePNG(reinterpret_cast<const uint8_t*>(page.data()), kPage, kPage, CollectPng, &png) !=
      PngEncodeResult::Written) {
    return 2;
  }
  const std::string json = SampleText();
  const std::string atlas =
      "page.png\nsize: 256, 256\nformat: RGBA8888\nfilter: Nearest, Nearest\nrepeat: none\n"
      "q\n  rotate: false\n  xy: 0, 0\n  size: 8, 8\n  orig: 8, 8\n  offset: 0, 0\n  index: -1\n";
  std::vector<uint8_t> payload = Scramble(json);
  const std::vector<uint8_t> a = Scramble(atlas);
  payload.insert(payload.end(), a.begin(), a.end());
  payload.insert(payload.end(), png.begin(), png.end());
  std::unique_ptr<CSkeletonSprite> sprite(CSkeletonSprite::LoadFromChunk(
      payload.data(), static_cast<uint32_t>(json.size()), static_cast<uint32_t>(atlas.size()),
      static_cast<uint32_t>(png.size()), kPage, kPage));
  if (!sprite->IsValid()) {
    std::fprintf(stderr, "skeleton_bench: the skeleton did not load\n");
    return 2;
  }
  std::vector<std::unique_ptr<CSkeletonInstance>> instances;
  for (int i = 0; i < options.count; ++i) instances.push_back(std::make_unique<CSkeletonInstance>(sprite.get()));
  const std::vector<int32_t> xy = Positions(options.count, 48);
  const int quads = options.count * kBones;
  benchgl::RawGL raw;
  raw.Make(page, false);
  raw.Prepare(Positions(quads, 0));

  SkeletonFrames(instances, xy, 3);
  benchgl::RawPreparedFrames(raw, 3);
  double bestSkeletons = 1e30, bestRaw = 1e30;
  for (int r = 0; r < options.rounds; ++r) {
    bestSkeletons = std::min(bestSkeletons, SkeletonFrames(instances, xy, options.frames));
    bestRaw = std::min(bestRaw, benchgl::RawPreparedFrames(raw, options.frames));
  }
  const double ratio = bestSkeletons / bestRaw;
  std::printf("skeletons instances=%d quads=%d best_ms_per_frame=%.3f\n", options.count, quads, bestSkeletons);
  std::printf("raw       quads=%d best_ms_per_frame=%.3f\n", quads, bestRaw);
  std::printf("ratio skeletons/raw=%.3f\n", ratio);

  instances.clear();
  sprite.reset();
  GR_D3D_Finish();
  SDL_Quit();
  return ratio <= 1.5 ? 0 : 1;
}
