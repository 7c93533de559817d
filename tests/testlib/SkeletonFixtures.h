// Skeleton sprites for tests: a game-data skeleton payload (the two texts scrambled as the
// packer writes them, then the page image) and a sample skeleton with an atlas to load from it.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "animation/Skeleton_Class.h"

namespace testsupport {

// The inverse of UnscrambleBytes: each byte plus the key, the key starting at 73.
inline std::vector<uint8_t> ScrambleText(const std::string& text) {
  std::vector<uint8_t> out(text.size());
  uint8_t key = 73;
  for (size_t i = 0; i < text.size(); ++i) {
    out[i] = static_cast<uint8_t>(static_cast<uint8_t>(text[i]) + key);
    key = static_cast<uint8_t>(key * (key + 1));
  }
  return out;
}

// JSON text, atlas text and image back to back, as a kind-2 sprite entry holds them.
inline std::vector<uint8_t> SkeletonPayload(const std::string& json, const std::string& atlas,
                                            const std::vector<uint8_t>& image) {
  std::vector<uint8_t> payload = ScrambleText(json);
  const std::vector<uint8_t> a = ScrambleText(atlas);
  payload.insert(payload.end(), a.begin(), a.end());
  payload.insert(payload.end(), image.begin(), image.end());
  return payload;
}

// Bones root and arm (x 10); slots body (region "body" 16 x 8), hand (empty) and hit (a 100 x 100
// bounding box round the root); skin "blue" holds "body2" for body; animations walk (2 s) and
// wave (1 s) turn the arm.
inline const char kSampleSkeletonJson[] =
    R"({"bones": [{"name": "root"}, {"name": "arm", "parent": "root", "x": 10}],
 "slots": [{"name": "body", "bone": "root", "attachment": "body"}, {"name": "hand", "bone": "arm"},
           {"name": "hit", "bone": "root", "attachment": "hit"}],
 "skins": {"default": {"body": {"body": {"width": 16, "height": 8}},
                       "hit": {"hit": {"type": "boundingbox", "vertices": [-50, -50, 50, -50, 50, 50, -50, 50]}}},
           "blue": {"body": {"body2": {"path": "body", "width": 4, "height": 4}}}},
 "animations": {"walk": {"bones": {"arm": {"rotate": [{"time": 0, "angle": 0}, {"time": 2, "angle": 90}]}}},
                "wave": {"bones": {"arm": {"rotate": [{"time": 0, "angle": 0}, {"time": 1, "angle": 45}]}}}}})";
// One page "page.png" with region "body" at (16, 8), 16 x 8.
inline const char kSampleAtlas[] =
    "page.png\nsize: 64, 32\nformat: RGBA8888\nfilter: Linear, Linear\nrepeat: none\n"
    "body\n  rotate: false\n  xy: 16, 8\n  size: 16, 8\n  orig: 16, 8\n  offset: 0, 0\n  index: -1\n";

// The sample skeleton loaded as from the game data, page size 64 x 32.
inline CSkeletonSprite* LoadSampleSkeleton(const std::vector<uint8_t>& image = {}) {
  const std::string json = kSampleSkeletonJson, atlas = kSampleAtlas;
  const std::vector<uint8_t> payload = SkeletonPayload(json, atlas, image);
  return CSkeletonSprite::LoadFromChunk(payload.data(), static_cast<uint32_t>(json.size()),
                                        static_cast<uint32_t>(atlas.size()), static_cast<uint32_t>(image.size()), 64,
                                        32);
}

}  // namespace testsupport
