// The sprite-file benchmark: sprite_add of a 2,048 x 256 PNG strip of 8 frames (then
// sprite_delete), against reading the same file, decoding it with the runtime's PNG decoder and
// uploading the 8 frame textures (then freeing them), in the same run, as a ratio of the medians
// of several runs made in turn. Both sides must end with 8 frames of 256 x 256. Exits non-zero
// when the ratio is above 2 or the sides disagree. Run by BENCH=sprite_add bash scripts/bench.
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "BenchGL.h"
#include "BenchBuiltins.h"
#include "BenchRatio.h"
#include "code/Code_Function.h"
#include "code/VM_State.h"
#include "function/Function_Resource.h"
#include "graphics/Graphics_Texture.h"
#include "graphics/PNG_Reader.h"
#include "os/OS_Paths.h"
#include "run/Run_Hooks.h"
#include "sprite/Sprite_Class.h"
#include "sprite/Sprite_Main.h"
#include "variable/ScriptValue.h"

namespace {

constexpr int32_t kFrames = 8;
constexpr int32_t kFrameSide = 256;

// sprite_add ("strip.png", 8, 0, 0, 0, 0), then sprite_delete; answers whether the sprite had 8
// frames of 256 x 256 with a texture each.
bool AddAndDelete() {
  static const BuiltinFunction add = Bench_Builtin("sprite_add"), remove = Bench_Builtin("sprite_delete");
  ScriptValue args[6] = {};
  args[0].str = const_cast<char*>("strip.png");
  args[0].kind = VALUE_STRING;
  args[1] = RealValue(kFrames);
  for (int i = 2; i < 6; ++i) args[i] = RealValue(0);
  ScriptValue index{};
  add(&index, nullptr, nullptr, 6, args);
  const CSprite* sprite = Sprite_Data(static_cast<int32_t>(index.real));
  const bool ok = sprite != nullptr && sprite->m_numb == kFrames && sprite->m_width == kFrameSide &&
                  sprite->m_height == kFrameSide && sprite->GetTPE(kFrames - 1).texture >= 0;
  benchgl::ReadPixel();  // every upload has reached the device
  ScriptValue ignored{};
  remove(&ignored, nullptr, nullptr, 1, &index);
  return ok;
}

// The file read whole, decoded, and each frame's pixels uploaded as a texture; then freed.
bool DecodeAndUpload(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  const std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  int32_t w = 0, h = 0;
  const uint32_t* pixels = DecodePNG(bytes.data(), bytes.size(), &w, &h, false);
  bool ok = pixels != nullptr && w == kFrames * kFrameSide && h == kFrameSide;
  int32_t textures[kFrames];
  std::vector<uint32_t> frame(static_cast<size_t>(kFrameSide) * kFrameSide);
  for (int32_t f = 0; f < kFrames && ok; ++f) {
    for (int32_t y = 0; y < kFrameSide; ++y) {
      std::copy_n(pixels + static_cast<size_t>(y) * w + static_cast<size_t>(f) * kFrameSide, kFrameSide,
                  frame.begin() + static_cast<ptrdiff_t>(y) * kFrameSide);
    }
    textures[f] = GR_Texture_Create(kFrameSide, kFrameSide, frame.data(), frame.size() * 4);
    ok = textures[f] >= 0;
  }
  FreeDecodedPNG();
  benchgl::ReadPixel();
  for (int32_t f = 0; f < kFrames && ok; ++f) GR_Texture_Free(textures[f]);
  return ok;
}

}  // namespace

int main(int argc, char** argv) {
  Run_InstallHooks();
  const int runs = Bench_Runs(argc, argv, 9);
  if (runs < 0) return 2;
  if (!benchgl::StartDevice("sprite_add_bench", 64)) return 2;
  namespace fs = std::filesystem;
  const fs::path root = Bench_GameFolder("sprite_add_bench", "SpriteAddBench");
  const std::string path = (root / "game" / "strip.png").string();
  fs::copy_file(fs::path(BENCH_SOURCE_DIR) / "sprite_add" / "strip.png", path);
  fs::current_path(root / "game");
  RegisterResourceFunctions();

  std::vector<double> ours, reference;
  bool agree = true;
  for (int i = 0; i < runs; ++i) {
    ours.push_back(Bench_TimeMs([&] { agree = AddAndDelete() && agree; }));
    reference.push_back(Bench_TimeMs([&] { agree = DecodeAndUpload(path) && agree; }));
  }
  const bool ok = Bench_Report(10, "sprite_add", Bench_Median(ours), Bench_Median(reference), 2.0, agree);
  std::printf("(medians of %d runs each, %d frames of %d x %d)\n", runs, kFrames, kFrameSide, kFrameSide);
  Sprite_FreeAll();
  fs::current_path(root.parent_path());
  fs::remove_all(root);
  return ok ? 0 : 1;
}
