/*
 * Implements the tree-interpreter test fixture: SetUp registers constants, global and built-in
 * variables and two test functions, points the room runner at the fixture's room and swaps the
 * console for a recording one, and TearDown undoes these. RunFor strips an error mark, compiles,
 * runs through Code_Execute and turns the result, the console lines and the recorded error into an
 * Outcome. AddScripts and the two variable readers let tests set up callable scripts and inspect
 * what a run left.
 */
#include "TreeExecSupport.h"

#include "room/Instance_Variables.h"
#include "room/Room_State.h"

#include <cmath>
#include <cstdlib>
#include <limits>
#include <string>
#include <utility>

namespace treetest {

namespace {

// Joins the text forms of all arguments with single spaces and writes one line; each text from
// ValueToString is freed after use, and the result is left untouched.
void Print(ScriptValue*, CInstance*, CInstance*, int32_t argc, ScriptValue* args) {
  std::string line;
  for (int32_t i = 0; i < argc; ++i) {
    if (i > 0) line += ' ';
    char* text = ValueToString(&args[i]);
    line += text;
    MemoryManager::Free(text);
  }
  OutputConsole->Output("%s\n", line.c_str());
}

void Nan(ScriptValue* result, CInstance*, CInstance*, int32_t, ScriptValue*) {
  SetReal(result, std::numeric_limits<double>::quiet_NaN());
}

// Answers self's instance id, or -4 when there is no self; the old value in out is released before
// it is overwritten.
bool GetId(CInstance* self, int32_t, ScriptValue* out) {
  ReleaseValue(out);
  SetReal(out, self != nullptr ? self->i_id : -4);
  return true;
}
bool GetSeven(CInstance*, int32_t, ScriptValue* out) {
  ReleaseValue(out);
  SetReal(out, 7);
  return true;
}

}  // namespace

void TreeExecTest::SetUp() {
  RuntimeTest::SetUp();
  g_VM.UseVM = false;
  Error_SetDialogSwitch(false);
  InitGlobalVariables();
  RegisterBuiltinConstants();
  RegisterBuiltinFunction("print", Print, -1);
  RegisterBuiltinFunction("nan", Nan, 0);
  RegisterGlobalVariables();
  RegisterBuiltinVariable("id", GetId, nullptr);
  RegisterBuiltinVariable("ro", GetSeven, nullptr);
  // Instances added to the room then get ids from 100001 upward.
  Room_SetLastInstanceId(100000);
  g_room.run.current = &m_room;
  m_savedConsole = OutputConsole;
  OutputConsole = &m_console;
}

void TreeExecTest::TearDown() {
  OutputConsole = m_savedConsole;
  for (CCode* code : m_scripts) delete code;
  m_scripts.clear();
  Script_FreeAll();
  g_room.run.current = nullptr;
  m_room.DeleteActiveInstances();
  m_room.DeleteDeactivatedInstances();
  RuntimeTest::TearDown();
}

Outcome TreeExecTest::Run(const std::string& source) { return RunFor(source, &m_self, &m_other); }

Outcome TreeExecTest::RunFor(const std::string& marked, CInstance* self, CInstance* other) {
  Outcome outcome;
  std::string source;
  ErrorMark(marked, &source);
  CCode code(source.c_str(), false);
  if (!code.Compile("test")) {
    ADD_FAILURE() << "does not compile: " << source << "\n" << (Code_GetLastError() ? Code_GetLastError() : "");
    return outcome;
  }
  m_console.Clear();
  ScriptValue result{};
  // The result starts at -12345, so a run that never assigns one reports that number as its value.
  SetReal(&result, -12345.0);
  outcome.ok = Code_Execute(self, other, &code, &result);
  outcome.value = Describe(result);
  outcome.nullText = result.Kind() == VALUE_STRING && result.str == nullptr;
  ReleaseValue(&result);
  outcome.console = m_console.Text();
  if (!outcome.ok && Code_GetLastError() != nullptr) {
    outcome.errorText = Code_GetLastError();
    const std::string marker = "at position ";
    const size_t at = outcome.errorText.rfind(marker);
    if (at != std::string::npos) {
      const size_t colon = outcome.errorText.find(": ", at);
      // The offset is the number after the last "at position " minus one, so "at position 5" gives
      // 4; the message is whatever follows the next ": ".
      outcome.errorOffset = std::atoi(outcome.errorText.c_str() + at + marker.size()) - 1;
      if (colon != std::string::npos) outcome.error = outcome.errorText.substr(colon + 2);
    }
  }
  // The error flag is cleared on every path past compilation, so the next run starts without it.
  Code_ClearErrorFlag();
  return outcome;
}

void TreeExecTest::AddScripts(const std::vector<std::pair<std::string, std::string>>& scripts) {
  std::vector<int32_t> indices;
  for (const auto& script : scripts) indices.push_back(Script_Add(script.first.c_str()));
  for (size_t i = 0; i < scripts.size(); ++i) {
    // A deque keeps earlier texts at fixed addresses as more are added, so each compiled entry's
    // borrowed pointer stays valid.
    m_sources.push_back(scripts[i].second);
    CCode* code = new CCode(m_sources.back().c_str(), false);
    m_scripts.push_back(code);
    // ASSERT_TRUE returns from AddScripts on failure, leaving the remaining scripts without code.
    ASSERT_TRUE(code->Compile(scripts[i].first.c_str()))
        << scripts[i].first << ": " << (Code_GetLastError() ? Code_GetLastError() : "");
    Script_SetCode(indices[i], code);
  }
}

std::string TreeExecTest::InstanceVariable(CInstance* instance, const char* name, int32_t index) {
  ScriptValue value{};
  const bool read = GetInstanceVariable(instance, GetVariableId(name), index, &value);
  const std::string text = read ? Describe(value) : "<none>";
  ReleaseValue(&value);
  return text;
}

std::string TreeExecTest::GlobalVariable(const char* name) {
  ScriptValue value{};
  const bool read = GetGlobalVariable(GetVariableId(name), kWholeValueIndex, &value);
  const std::string text = read ? Describe(value) : "<none>";
  ReleaseValue(&value);
  return text;
}

}  // namespace treetest
