/*
 * Implements the resource-test fixture: SetUp opens a 64 x 64 headless display, makes a game
 * folder under the temporary root, enters it and points the game path and save area there, and
 * TearDown returns to the earlier directory. Built-ins are called by looking up their index and
 * invoking the function-table entry directly, the result turned into a number or text. Also builds
 * PNG and raw texture bytes from 0xAARRGGBB pixels and checks the order of registered built-ins.
 */
#include "testlib/ResourceFixtures.h"

#include <cmath>
#include <cstring>
#include <fstream>

#include "code/Code_Error.h"
#include "code/Code_Function.h"
#include "code/VM_State.h"
#include "function/Function_Resource.h"
#include "graphics/Graphics_D3D.h"
#include "graphics/Graphics_Transform.h"
#include "os/OS_Paths.h"
#include "os/OS_Messages.h"
#include "runner/GameData.h"

namespace testsupport {

namespace fs = std::filesystem;

void ResourceTest::SetUp() {
  HeadlessGLTest::SetUp();
  ASSERT_TRUE(OpenTestDisplay(64, 64));
  fs::create_directories(m_root + "/game");
  // The old directory is saved before entering the sandbox so TearDown can return to it; relative
  // file names in tests then resolve inside the game folder.
  m_oldCwd = fs::current_path();
  fs::current_path(m_root + "/game");
  SetGameFilePath((m_root + "/game/data.win").c_str());
  SetSaveAreaGameInfo("Project", 0);
  // The same dialog-off, running state that TakeError restores after each error.
  Error_SetDialogSwitch(false);
  Run_SetRunning(true);
  RegisterResourceFunctions();
}

void ResourceTest::TearDown() {
  fs::current_path(m_oldCwd);
  HeadlessGLTest::TearDown();
}

namespace {

ScriptValue CallRaw(const char* name, std::vector<ScriptValue>& args) {
  ScriptValue result{};
  int32_t number = -1;
  // Indices at or above kScriptCallBase are not built-ins, so they are refused like unknown names;
  // the test gets a failure and an empty result.
  if (!FindFunctionIndex(name, &number) || number >= kScriptCallBase) {
    ADD_FAILURE() << "no built-in " << name;
    return result;
  }
  g_VM.CurrentBuiltinName = g_VM.functions[number].name;
  g_VM.functions[number].func(&result, nullptr, nullptr, static_cast<int32_t>(args.size()),
                              args.empty() ? nullptr : args.data());
  // The arguments are released after the call, so Call and CallText pass their own by-value
  // vectors.
  for (ScriptValue& v : args) ReleaseValue(&v);
  return result;
}

}  // namespace

double ResourceTest::Call(const char* name, std::vector<ScriptValue> args) {
  ScriptValue result = CallRaw(name, args);
  // A non-real result gives NaN, which compares unequal to every number, so an expected real
  // fails.
  const double answer = result.Kind() == VALUE_REAL ? result.real : std::nan("");
  ReleaseValue(&result);
  return answer;
}

std::string ResourceTest::CallText(const char* name, std::vector<ScriptValue> args) {
  ScriptValue result = CallRaw(name, args);
  std::string answer = result.Kind() != VALUE_STRING ? "<not a string>" : result.str != nullptr ? result.str : "<no text>";
  ReleaseValue(&result);
  return answer;
}

std::string ResourceTest::TakeError() {
  std::string text = Error_GetLast() != nullptr ? Error_GetLast() : "";
  // The report frames the message with where the code stood: keep the message line.
  const size_t start = text.find("\n\n\n");
  // Keeps the text between the first triple newline and the next newline: "at X\n\n\nbad
  // index\nmore" gives "bad index"; text without a triple newline is kept whole.
  if (start != std::string::npos) text = text.substr(start + 3, text.find('\n', start + 3) - start - 3);
  // Resetting the error state and the running flag lets the next built-in call proceed as after
  // SetUp.
  Error_ResetState();
  Error_SetDialogSwitch(false);
  Run_SetRunning(true);
  return text;
}

bool ResourceTest::LoadGame(const std::vector<uint8_t>& file) {
  m_game = file;
  // m_game lives as long as the fixture, so the pointer handed to GameData_LoadImage stays valid
  // after this returns; each pass runs only if the one before succeeded.
  return GameData_LoadImage(m_game.data(), m_game.size()) && GameData_ScanHeader() && LoadGameData();
}

namespace {

void WriteBytes(const std::string& path, const Bytes& bytes) {
  // Parent folders are made first so names with subfolders work.
  fs::create_directories(fs::path(path).parent_path());
  std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()),
                                              static_cast<std::streamsize>(bytes.size()));
}

}  // namespace

void ResourceTest::WriteGameFile(const std::string& name, const Bytes& bytes) const {
  WriteBytes(m_root + "/game/" + name, bytes);
}

void ResourceTest::WriteSaveFile(const std::string& name, const Bytes& bytes) const {
  WriteBytes(SaveDir() + name, bytes);
}

Bytes PngOf(int32_t w, int32_t h, const std::vector<uint32_t>& argb) {
  PngImage image;
  image.width = static_cast<uint32_t>(w);
  image.height = static_cast<uint32_t>(h);
  image.colourType = 6;
  for (int32_t y = 0; y < h; ++y) {
    for (int32_t x = 0; x < w; ++x) {
      const uint32_t p = argb[static_cast<size_t>(y * w + x)];
      // Each word becomes bytes R, G, B, A: 0x80FF0000 gives 255, 0, 0, 128, matching colour type
      // 6; pixels are read row by row, so argb must hold at least w * h words.
      const uint8_t rgba[4] = {static_cast<uint8_t>(p >> 16), static_cast<uint8_t>(p >> 8), static_cast<uint8_t>(p),
                               static_cast<uint8_t>(p >> 24)};
      image.rows.insert(image.rows.end(), rgba, rgba + 4);
    }
  }
  return MakePNG(image);
}

Bytes RawTexture(int32_t w, int32_t h, const std::vector<uint32_t>& argb) {
  Bytes raw(16);
  // A 16-byte header of four 32-bit words copied in host byte order (a tag, width, height, zero),
  // then the pixels as in PngOf; the pixel count is not checked against w * h.
  const uint32_t header[4] = {0x20574152, static_cast<uint32_t>(w), static_cast<uint32_t>(h), 0};
  std::memcpy(raw.data(), header, 16);
  for (uint32_t p : argb) {
    const uint8_t rgba[4] = {static_cast<uint8_t>(p >> 16), static_cast<uint8_t>(p >> 8), static_cast<uint8_t>(p),
                             static_cast<uint8_t>(p >> 24)};
    raw.insert(raw.end(), rgba, rgba + 4);
  }
  return raw;
}

void ExpectBuiltinsInOrder(const char* firstName, const std::vector<std::pair<const char*, int32_t>>& family) {
  int32_t first = -1;
  ASSERT_TRUE(FindFunctionIndex(firstName, &first)) << firstName;
  // The family is checked at consecutive indices from firstName's; ASSERT stops at the first index
  // with no info.
  for (int32_t i = 0; i < static_cast<int32_t>(family.size()); ++i) {
    const char* name = nullptr;
    int32_t argCount = 0;
    ASSERT_TRUE(GetBuiltinFunctionInfo(first + i, &name, nullptr, &argCount));
    EXPECT_STREQ(name, family[i].first);
    EXPECT_EQ(argCount, family[i].second) << name;
  }
}

}  // namespace testsupport
