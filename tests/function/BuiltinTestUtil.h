// The fixture of the built-in tests: a fresh registry holding the maths group, calls by name with
// argument arrays as the virtual machine makes them, what a call reported, and short scripts
// compiled and run on the virtual machine.
#pragma once

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "testlib/RuntimeTest.h"
#include "testlib/TestHelpers.h"
#include "variable/Instance_Class.h"
#include "variable/ScriptValue.h"

namespace builtintest {

using testsupport::Str;

// What a call answered.
struct Answer {
  ValueKind kind = VALUE_REAL;
  double real = 0.0;      // kind 0
  std::string text;       // kind 1 (empty for no text)
  bool noText = false;    // kind 1 with no text at all
};

// The same double, NaN included (-0 and 0 count as the same, as scripts see them).
inline bool SameReal(double a, double b) {
  if (std::isnan(a) || std::isnan(b)) return std::isnan(a) && std::isnan(b);
  return a == b;
}

// A new counted reference to what `v` holds (an array argument shares the caller's array).
ScriptValue Share(const ScriptValue& v);
ScriptValue Int32(int32_t i);
ScriptValue Int64(int64_t i);
ScriptValue Undefined();
ScriptValue NoText();
Answer Read(const ScriptValue& result);

class BuiltinTest : public testsupport::RuntimeTest {
 protected:
  void SetUp() override;
  void TearDown() override;

  // Calls the built-in registered under `name` with these arguments (released afterwards) and
  // answers its result. `raw` receives the result value itself when given (the caller releases it).
  Answer Call(const char* name, std::vector<ScriptValue> args, ScriptValue* raw = nullptr);
  double CallReal(const char* name, std::vector<ScriptValue> args);

  // The run-time error reported since the last call of this (empty when none) and whether it
  // ended the game; both are cleared, so the next call starts afresh.
  std::string TakeError(bool* fatal = nullptr);

  // Compiles a program and runs it on the virtual machine; answers its return value.
  Answer RunScript(const std::string& source);

  testsupport::RecordingConsole m_console;
  tagIConsole* m_savedConsole = nullptr;
  CInstance m_self{0, 0, 100001, -1, false};
  CInstance m_other{0, 0, 100002, -1, false};
};

// A built-in test whose game lives in a folder of its own: <root>/game/ is the current directory
// and holds the game file data.win, the save area is <root>/data/runner/<save folder>/, and HOME
// and TMPDIR lie inside <root>. The debug console is recorded in m_debug; everything is put back
// at the end.
class GameFolderTest : public BuiltinTest {
 protected:
  explicit GameFolderTest(const char* saveFolder);
  void SetUp() override;
  void TearDown() override;

  // The message line of the run-time error reported since the last call (empty when none), and
  // whether it ended the game.
  std::string Message(bool* fatal = nullptr);
  // Writes the bytes as the whole file, making its folders first.
  static void Write(const std::string& path, const std::string& bytes);

  testsupport::TempDir m_dir;
  std::string m_root = std::filesystem::canonical(m_dir.path()).string();
  std::string m_game = m_root + "/game/";
  std::string m_saveFolder;
  std::string m_save = m_root + "/data/runner/" + m_saveFolder + "/";
  testsupport::EnvOverride m_data{"XDG_DATA_HOME", (m_root + "/data").c_str()};
  testsupport::EnvOverride m_home{"HOME", (m_root + "/home").c_str()};
  testsupport::EnvOverride m_tmp{"TMPDIR", m_root.c_str()};
  std::filesystem::path m_oldCwd;
  testsupport::RecordingConsole m_debug;
  tagIConsole* m_oldDebug = nullptr;
};

}  // namespace builtintest
