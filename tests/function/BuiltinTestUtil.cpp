/*
 * Builds script values for arguments, turns a result into an Answer, and sets up the fixtures that
 * call built-ins. BuiltinTest::SetUp prepares the runtime and points OutputConsole at a recording
 * console. Call finds a built-in by name, calls its function pointer with the fixture's two
 * instances, releases the arguments and reads the result; RunScript compiles and executes source
 * instead. TakeError empties the error state and sets the same two switches SetUp set.
 * GameFolderTest adds its own working directory and save area, redirects DebugConsole, and undoes
 * both in reverse order in TearDown.
 */
#include "BuiltinTestUtil.h"

#include <fstream>

#include "base/VCL.h"
#include "code/Code_CodeGen.h"
#include "code/Code_Compile.h"
#include "code/Code_Error.h"
#include "code/Code_Function.h"
#include "code/Code_Main.h"
#include "code/VM_Variables.h"
#include "function/Function_Math.h"
#include "platform/MemoryManager.h"
#include "os/OS_Messages.h"
#include "os/OS_Paths.h"
#include "variable/Variable_Main.h"

namespace builtintest {

ScriptValue Share(const ScriptValue& v) {
  ScriptValue copy{};
  CopyValue(&copy, &v);
  return copy;
}

ScriptValue Int32(int32_t i) {
  ScriptValue v{};
  v.i32 = i;
  v.kind = VALUE_INT32;
  return v;
}

ScriptValue Int64(int64_t i) {
  ScriptValue v{};
  v.i64 = i;
  v.kind = VALUE_INT64;
  return v;
}

ScriptValue Undefined() {
  ScriptValue v{};
  SetUndefined(&v);
  return v;
}

ScriptValue NoText() { return Str(nullptr); }

// Only the field that matches the kind is copied; for any other kind, real stays 0 and text stays
// empty. noText tells a null string apart from an empty one.
Answer Read(const ScriptValue& result) {
  Answer answer;
  answer.kind = result.Kind();
  if (answer.kind == VALUE_REAL) answer.real = result.real;
  if (answer.kind == VALUE_STRING) {
    answer.noText = result.str == nullptr;
    if (result.str != nullptr) answer.text = result.str;
  }
  return answer;
}

void BuiltinTest::SetUp() {
  RuntimeTest::SetUp();
  Error_SetDialogSwitch(false);
  Run_SetRunning(true);
  RegisterMathFunctions();
  InitGlobalVariables();
  // The old console is saved before it is replaced, so TearDown can put it back.
  m_savedConsole = OutputConsole;
  OutputConsole = &m_console;
}

void BuiltinTest::TearDown() {
  OutputConsole = m_savedConsole;
  RuntimeTest::TearDown();
}

// The arguments come by value, so this vector owns them and releases them after the call. An
// unknown name records a test failure and answers the default Answer (a real 0).
Answer BuiltinTest::Call(const char* name, std::vector<ScriptValue> args, ScriptValue* raw) {
  int32_t number = -1;
  Answer answer;
  if (!FindFunctionIndex(name, &number)) {
    ADD_FAILURE() << "no built-in " << name;
    return answer;
  }
  ScriptValue result{};
  // The name is set before the function runs, so any code that reads it during the call sees this
  // built-in.
  g_VM.CurrentBuiltinName = g_VM.functions[number].name;
  // An empty vector passes nullptr instead of the data pointer of an empty vector.
  g_VM.functions[number].func(&result, &m_self, &m_other, static_cast<int32_t>(args.size()),
                                  args.empty() ? nullptr : args.data());
  for (ScriptValue& v : args) ReleaseValue(&v);
  answer = Read(result);
  // When raw is given, the result is not released here and the caller takes it over; the Answer
  // has already been read from it.
  if (raw != nullptr) {
    *raw = result;
  } else {
    ReleaseValue(&result);
  }
  return answer;
}

double BuiltinTest::CallReal(const char* name, std::vector<ScriptValue> args) {
  const Answer answer = Call(name, std::move(args));
  EXPECT_EQ(answer.kind, VALUE_REAL) << name;
  return answer.real;
}

std::string BuiltinTest::TakeError(bool* fatal) {
  const std::string text = Error_GetLast() != nullptr ? Error_GetLast() : "";
  // fatal is read before Error_ResetState, because the reset clears it.
  if (fatal != nullptr) *fatal = Error_IsEnding();
  Error_ResetState();
  Error_SetDialogSwitch(false);
  Run_SetRunning(true);
  return text;
}

Answer BuiltinTest::RunScript(const std::string& source) {
  Answer answer;
  // Both switches are set before the CCode is built and compiled. A compile failure records the
  // compiler's last error and answers the default Answer.
  g_VM.UseVM = true;
  Code_SetGeneratorHook(CodeGen_GenerateForEntry);
  CCode code(source.c_str(), false);
  if (!code.Compile("test")) {
    ADD_FAILURE() << "does not compile: " << source << "\n" << (Code_GetLastError() ? Code_GetLastError() : "");
    return answer;
  }
  ScriptValue result{};
  Code_Execute(&m_self, &m_other, &code, &result);
  answer = Read(result);
  ReleaseValue(&result);
  return answer;
}

}  // namespace builtintest

namespace builtintest {

GameFolderTest::GameFolderTest(const char* saveFolder) : m_saveFolder(saveFolder) {}

void GameFolderTest::SetUp() {
  BuiltinTest::SetUp();
  // The folder is created before the process moves into it, and the old current path is saved
  // first so TearDown can return to it.
  std::filesystem::create_directories(m_game);
  m_oldCwd = std::filesystem::current_path();
  std::filesystem::current_path(m_game);
  // m_game ends in a slash, so this names <root>/game/data.win.
  SetGameFilePath((m_game + "data.win").c_str());
  SetSaveAreaGameInfo(m_saveFolder.c_str(), 0);
  m_oldDebug = DebugConsole;
  DebugConsole = &m_debug;
}

void GameFolderTest::TearDown() {
  DebugConsole = m_oldDebug;
  std::filesystem::current_path(m_oldCwd);
  BuiltinTest::TearDown();
}

// Takes the line that follows the first triple newline. For "head\n\n\nIllegal matrix\nmore",
// start is 4, the text begins at 7 and the next newline is at 21, so 21-4-3 = 14 characters give
// "Illegal matrix". A report with no triple newline, including an empty one, comes back whole.
std::string GameFolderTest::Message(bool* fatal) {
  const std::string report = TakeError(fatal);
  const size_t start = report.find("\n\n\n");
  if (start == std::string::npos) return report;
  const size_t end = report.find('\n', start + 3);
  return report.substr(start + 3, end == std::string::npos ? std::string::npos : end - start - 3);
}

void GameFolderTest::Write(const std::string& path, const std::string& bytes) {
  std::filesystem::create_directories(std::filesystem::path(path).parent_path());
  // The stream is binary, so \r\n pairs and zero bytes are written unchanged.
  std::ofstream(path, std::ios::binary) << bytes;
}

}  // namespace builtintest
