// The skeletal runtime's allocation hooks and its whole-file reader.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "animation/Skeleton_Atlas.h"
#include "animation/Skeleton_Json.h"
#include "animation/Skeleton_Memory.h"
#include "animation/Skeleton_Pose.h"
#include "os/OS_Paths.h"
#include "testlib/RuntimeTest.h"
#include "testlib/TestHelpers.h"

namespace {

// Every call the hooks saw, by kind.
struct HookLog {
  // Sizes seen by the debug and plain allocation hooks, the line numbers passed to the debug hook,
  // and the number of frees.
  std::vector<size_t> debugSizes, plainSizes;
  std::vector<int> lines;
  int frees = 0;
};
// Reached through a global because the hooks are captureless lambdas.
HookLog* g_log = nullptr;

// Restores the C library's functions when it goes.
struct HookScope {
  HookScope() { g_log = &log; }
  ~HookScope() {
    // Null hooks put the C library's functions back.
    Skel_SetDebugMalloc(nullptr);
    Skel_SetMalloc(nullptr);
    Skel_SetFree(nullptr);
    g_log = nullptr;
  }
  HookLog log;
};

TEST(SkeletonMemoryTest, AllocationsGoThroughTheHooks) {
  HookScope scope;
  Skel_SetMalloc([](size_t size) {
    g_log->plainSizes.push_back(size);
    return std::malloc(size);
  });
  Skel_SetFree([](void* block) {
    ++g_log->frees;
    std::free(block);
  });
  // The file and line go unused here, because no debug hook is set yet.
  void* a = Skel_Malloc(12, "file", 1);
  ASSERT_NE(a, nullptr);
  Skel_Free(a);
  EXPECT_EQ(scope.log.plainSizes, std::vector<size_t>{12});
  EXPECT_EQ(scope.log.frees, 1);

  // A debug hook takes over every allocation, with the caller's file and line.
  Skel_SetDebugMalloc([](size_t size, const char*, int line) {
    g_log->debugSizes.push_back(size);
    g_log->lines.push_back(line);
    return std::malloc(size);
  });
  auto* zeroed = static_cast<uint8_t*>(Skel_Calloc(3, 5, "file", 42));
  ASSERT_NE(zeroed, nullptr);
  for (int i = 0; i < 15; ++i) EXPECT_EQ(zeroed[i], 0);
  Skel_Free(zeroed);
  EXPECT_EQ(scope.log.debugSizes, std::vector<size_t>{15});
  EXPECT_EQ(scope.log.lines, std::vector<int>{42});
  // The plain hook still holds only its first 12, so the debug hook stood in for it.
  EXPECT_EQ(scope.log.plainSizes.size(), 1u);
}

TEST(SkeletonMemoryTest, CallocRefusesASizeThatOverflowsAndZeroesNothingOnFailure) {
  HookScope scope;
  Skel_SetMalloc([](size_t size) -> void* {
    g_log->plainSizes.push_back(size);
    return nullptr;
  });
  EXPECT_EQ(Skel_Calloc(SIZE_MAX / 2 + 2, 2, "file", 1), nullptr);  // wraps to 2 bytes unchecked
  EXPECT_TRUE(scope.log.plainSizes.empty());                            // never asked
  EXPECT_EQ(Skel_Calloc(4, 4, "file", 1), nullptr);                     // failed: nothing written
  // Only the 4 × 4 = 16 byte request reached the hook.
  EXPECT_EQ(scope.log.plainSizes, std::vector<size_t>{16});
  // CopyText answers null when its allocation fails, and also when given null.
  EXPECT_EQ(Skel_CopyText("abc", "file", 1), nullptr);
  EXPECT_EQ(Skel_CopyText(nullptr, "file", 1), nullptr);
}

// Fails the allocation numbered `g_failAt` (counting from 0) and every one after it.
int g_allocations = 0;
// Starts at −1 so a count never meets it until a test sets it.
int g_failAt = -1;

TEST(SkeletonMemoryTest, AFailedAllocationAnywhereLeavesNothingBehind) {
  HookScope scope;
  const std::string json = R"({"bones": [{"name": "root", "x": 1}, {"name": "\u00e9"}], "s": "text"})";
  const std::string atlas =
      "p.png\nformat: RGBA8888\nfilter: Linear, Linear\nrepeat: none\n"
      "r\nrotate: false\nxy: 0, 0\nsize: 1, 1\nsplit: 1, 2, 3, 4\norig: 1, 1\noffset: 0, 0\nindex: 0\n";
  // The skeleton data is built before the failing hook is installed, so its own allocations always
  // succeed.
  SkeletonData* data = SkeletonData_Create();
  data->bonesCount = 2;
  data->bones = Skel_New<BoneData*>(2, __FILE__, __LINE__);
  data->bones[0] = BoneData_Create("root", nullptr);
  data->bones[1] = BoneData_Create("arm", data->bones[0]);
  data->slotsCount = 1;
  data->slots = Skel_New<SlotData*>(1, __FILE__, __LINE__);
  data->slots[0] = SlotData_Create("s", data->bones[1]);
  data->ikConstraintsCount = 1;
  data->ikConstraints = Skel_New<IkConstraintData*>(1, __FILE__, __LINE__);
  data->ikConstraints[0] = IkConstraintData_Create("ik");
  // Counts every allocation and fails from number g_failAt onward.
  Skel_SetMalloc([](size_t size) -> void* { return g_allocations++ >= g_failAt ? nullptr : std::malloc(size); });
  // Each pass fails one allocation later than the last, until a pass completes with nothing
  // failing.
  for (int failAt = 0;; ++failAt) {
    g_allocations = 0;
    g_failAt = failAt;
    Json* tree = Json_Create(json.data(), json.size());
    Atlas* pages = ParseAtlas(atlas.data(), atlas.size(), "", 0);
    Skeleton* skeleton = Skeleton_Create(data);
    const bool all = tree != nullptr && pages != nullptr && skeleton != nullptr;
    Json_Dispose(tree);
    Atlas_Dispose(pages);
    Skeleton_Dispose(skeleton);
    if (all) break;  // every allocation succeeded: each failure point before it was tried
    // A bound, so a pass that never completes stops the test instead of looping forever.
    ASSERT_LT(failAt, 200);
  }
  // The normal allocator is restored before the data built above is released.
  Skel_SetMalloc(nullptr);
  SkeletonData_Dispose(data);
}

// A game in a temporary folder: its data file in game/, its save area in data/runner/save/.
class SkeletonFileTest : public testsupport::RuntimeTest {
 protected:
  void SetUp() override {
    RuntimeTest::SetUp();
    std::filesystem::create_directories(m_dir.path() / "game" / "art");
    // The save area the runner reads first, under the overridden XDG_DATA_HOME.
    std::filesystem::create_directories(m_dir.path() / "data" / "runner" / "save");
    m_home.emplace("HOME", m_dir.path().c_str());
    m_data.emplace("XDG_DATA_HOME", (m_dir.path() / "data").c_str());
    SetGameFilePath((m_dir.path() / "game" / "data.win").c_str());
    SetSaveAreaGameInfo("save", 0);
  }
  void TearDown() override {
    RuntimeTest::TearDown();
    m_data.reset();
    m_home.reset();
  }
  void Put(const std::filesystem::path& path, const std::string& bytes) {
    std::ofstream out(path, std::ios::binary);
    out << bytes;
  }
  // The file read through Util_ReadFile, "<null>" when it cannot be read.
  std::string Read(const char* name, int32_t* length) {
    // The buffer is allocated through the runtime's hooks, so it is released with Skel_Free.
    char* text = Util_ReadFile(name, length);
    if (text == nullptr) return "<null>";
    EXPECT_EQ(text[*length], '\0');  // one terminating byte beyond the length
    std::string bytes(text, static_cast<size_t>(*length));
    Skel_Free(text);
    return bytes;
  }

  testsupport::TempDir m_dir;
  std::optional<testsupport::EnvOverride> m_home, m_data;
};

TEST_F(SkeletonFileTest, ReadsFromTheSaveAreaFirstThenTheGameFolderAndNowhereElse) {
  // The file holds a 0 byte, so its length, not a terminator, decides how much is read.
  Put(m_dir.path() / "game" / "art" / "hero.atlas", std::string("page\0x", 6));
  Put(m_dir.path() / "game" / "both.txt", "game");
  Put(m_dir.path() / "data" / "runner" / "save" / "both.txt", "saved");
  Put(m_dir.path() / "game" / "empty.txt", "");
  Put(m_dir.path() / "outside.txt", "secret");
  int32_t length = -1;
  EXPECT_EQ(Read("art/hero.atlas", &length), std::string("page\0x", 6));
  EXPECT_EQ(length, 6);
  EXPECT_EQ(Read("art\\hero.atlas", &length), std::string("page\0x", 6));
  // The same name exists in both places, and the save area's copy wins.
  EXPECT_EQ(Read("both.txt", &length), "saved");
  EXPECT_EQ(Read("empty.txt", &length), "");
  EXPECT_EQ(length, 0);
  length = 77;
  EXPECT_EQ(Read("missing.txt", &length), "<null>");
  // A path that climbs out of the game folder is not read, and neither is an absolute path to the
  // same file on the next line.
  EXPECT_EQ(Read("../outside.txt", &length), "<null>");
  EXPECT_EQ(Read((m_dir.path() / "outside.txt").c_str(), &length), "<null>");
  EXPECT_EQ(Read("art", &length), "<null>");  // a folder
  EXPECT_EQ(length, 77);                      // untouched when nothing is read
  EXPECT_EQ(Util_ReadFile(nullptr, &length), nullptr);
}

TEST_F(SkeletonFileTest, AnAtlasFileNamesItsPagesInItsOwnFolder) {
  // Static so the captureless callback can reach it.
  static std::vector<std::string> paths;
  paths.clear();
  Atlas_SetTextureCallbacks([](AtlasPage*, const char* path) { paths.emplace_back(path); }, nullptr);
  Put(m_dir.path() / "game" / "art" / "hero.atlas", "hero.png\nformat: RGBA8888\nfilter: Linear, Linear\nrepeat: none");
  for (const char* name : {"art/hero.atlas", "art\\hero.atlas"}) {
    Atlas* atlas = Atlas_CreateFromFile(name, 5);
    ASSERT_NE(atlas, nullptr) << name;
    // The value passed to Atlas_CreateFromFile is stored on the atlas.
    EXPECT_EQ(atlas->userValue, 5);
    Atlas_Dispose(atlas);
  }
  // Page paths are joined to the atlas's folder with a forward slash, even when the atlas was
  // named with a backslash.
  EXPECT_EQ(paths, (std::vector<std::string>{"art/hero.png", "art/hero.png"}));
  // A missing atlas file gives null.
  EXPECT_EQ(Atlas_CreateFromFile("art/missing.atlas", 0), nullptr);
  Put(m_dir.path() / "game" / "top.atlas", "top.png\nformat: RGBA8888\nfilter: Linear, Linear\nrepeat: none");
  Atlas_Dispose(Atlas_CreateFromFile("top.atlas", 0));
  EXPECT_EQ(paths.back(), "top.png");  // no folder
  Atlas_SetTextureCallbacks(nullptr, nullptr);
}

}  // namespace
