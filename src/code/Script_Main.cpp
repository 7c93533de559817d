/*
 * Keeps the game's script table in g_code.scripts: an array of owning CScript pointers and a name
 * table with one entry per slot, both indexed by script number. Script_LoadChunk fills both from
 * the chunk, Script_Prepare then compiles each filled slot, and every lookup goes through the
 * bounds-checked Script_Data. Each change to the table's shape calls VM_NoteScriptChange.
 * Script_Execute evaluates a script's code and, on failure, wraps the last code error in a call
 * frame, with WithCallFrame keeping deep chains short.
 */
#include "code/Script_Main.h"

#include <cstdio>
#include <cstring>
#include <string>

#include "base/BoundedReader.h"
#include "base/VCL.h"
#include "code/Code_Error.h"
#include "code/Code_Main.h"
#include "code/Code_State.h"
#include "code/Script_Class.h"
#include "code/VM_Exec.h"
#include "code/VM_State.h"
#include "code/VM_Variables.h"
#include "platform/GrowArray.h"
#include "platform/NameTable.h"

ScriptTableState::~ScriptTableState() {
  // The table owns its scripts; empty slots hold null, which delete ignores.
  for (int32_t i = 0; i < scripts.Count(); ++i) delete scripts[i];
}

void Script_Reset() { Script_FreeAll(); }

void Script_FreeAll() {
  // The pointers are deleted before the array is freed, because freeing the array alone would
  // leave the scripts allocated.
  for (int32_t i = 0; i < g_code.scripts.scripts.Count(); ++i) delete g_code.scripts.scripts[i];
  g_code.scripts.scripts.Free();
  g_code.scripts.names.FreeAll();
  VM_NoteScriptChange();
}

bool Script_LoadChunk(BoundedReader& chunk) {
  uint32_t count = 0;
  // Fits checks that count 4-byte entry offsets are present before anything is reset or sized, so
  // a damaged count cannot force a huge allocation. Counts above INT32_MAX are refused because
  // slots are int32 indexes.
  if (!chunk.U32(&count) || count > INT32_MAX || !chunk.Fits(count, 4)) {
    DebugConsole->Output("Game data: the script chunk holds fewer entries than its count %u\n", count);
    return false;
  }
  // The table is reset only after the header passes, so a refused chunk leaves the previous table
  // untouched.
  Script_Reset();
  g_code.scripts.scripts.SetCount(count);
  VM_NoteScriptChange();
  // A null name at the last index is set before any slot is filled, so that name indexes line up
  // with the script slots.
  g_code.scripts.names.Set(static_cast<int32_t>(count) - 1, nullptr);
  for (uint32_t i = 0; i < count; ++i) {
    uint32_t entry = 0;
    chunk.U32(&entry);
    // An offset of 0 leaves slot i null and its name null.
    if (entry == 0) continue;
    CScript* script = new CScript();
    // On a failed load only this script is deleted; the slots already filled stay in the table.
    if (!script->Load(chunk, entry)) {
      delete script;
      return false;
    }
    g_code.scripts.scripts[static_cast<int32_t>(i)] = script;
    g_code.scripts.names.Set(static_cast<int32_t>(i), script->m_name);
  }
  return true;
}

bool Script_Prepare() {
  for (int32_t i = 0; i < g_code.scripts.scripts.Count(); ++i) {
    CScript* script = g_code.scripts.scripts[i];
    // Empty slots are skipped, and compiling stops at the first script that fails.
    if (script == nullptr || script->Compile()) continue;
    const char* error = Code_GetLastError();
    const std::string text = std::string("COMPILATION ERROR in Script: ") + Script_GetName(i) + "\n" +
                             (error != nullptr ? error : "");
    ShowRuntimeError(text.c_str(), true);
    return false;
  }
  return true;
}

int32_t Script_Count() { return g_code.scripts.scripts.Count(); }

bool Script_Exists(int32_t index) { return Script_Data(index) != nullptr; }

CScript* Script_Data(int32_t index) {
  if (index < 0 || index >= g_code.scripts.scripts.Count()) return nullptr;
  return g_code.scripts.scripts[index];
}

const char* Script_GetName(int32_t index) {
  // A filled slot whose name is null also answers "<undefined>".
  if (Script_Data(index) == nullptr || g_code.scripts.names.Name(index) == nullptr) return "<undefined>";
  return g_code.scripts.names.Name(index);
}

// Only filled slots hold a name.
int32_t Script_FindByName(const char* name) { return g_code.scripts.names.FindFirst(name); }

CCode* Script_GetCode(int32_t index) {
  const CScript* script = Script_Data(index);
  return script != nullptr ? script->GetCode() : nullptr;
}

int32_t Script_Add(const char* name) {
  CScript* script = new CScript();
  // The new script number comes from the name table, and the Push below makes the matching slot in
  // the script table.
  const int32_t index = g_code.scripts.names.Add(name != nullptr ? name : "");
  script->m_name = g_code.scripts.names.Name(index);
  g_code.scripts.scripts.Push(script);
  VM_NoteScriptChange();
  return index;
}

bool Script_SetCode(int32_t index, CCode* code) {
  CScript* script = Script_Data(index);
  if (script == nullptr) return false;
  script->SetBorrowedCode(code);
  return true;
}

namespace {

// A chain keeps at most this many "In script" lines.
constexpr int kShownCallFrames = 20;
constexpr char kCallFrame[] = "In script ";
// The length without the terminating NUL, so compare matches exactly the 10 visible characters.
constexpr size_t kCallFrameLength = sizeof(kCallFrame) - 1;

// The error of a failed call: "In script <name>:\n" before the callee's error. Of a deeper chain
// only the outermost kShownCallFrames frames are kept; the others are counted in a line
// "... N more" between them and the cause.
std::string WithCallFrame(const char* name, const std::string& error) {
  std::string text = std::string(kCallFrame) + (name != nullptr ? name : "") + ":\n";
  size_t at = 0, innermostShown = 0;
  int frames = 0;
  // This counts the "In script ...\n" lines that lead the callee's error. innermostShown ends at
  // the start of the last one counted.
  while (error.compare(at, kCallFrameLength, kCallFrame) == 0) {
    const size_t end = error.find('\n', at);
    if (end == std::string::npos) break;
    innermostShown = at;
    ++frames;
    at = end + 1;
  }
  // With 19 frames, the new one makes 20 and everything is kept.
  if (frames < kShownCallFrames) return text + error;
  // The frame the new one pushes out joins the count of those already left out.
  int64_t more = 1;
  long long counted = 0;
  int length = 0;
  // For 20 frames followed by "... 3 more\n", counted is 3 and more becomes 4. length stays 0
  // unless scanning reached %n.
  if (std::sscanf(error.c_str() + at, "... %lld more\n%n", &counted, &length) == 1 && length > 0) {
    more += counted;
    at += static_cast<size_t>(length);
  }
  // substr(0, innermostShown) drops the innermost counted frame. The new frame plus the 19 kept
  // ones gives 20 again, then "... 4 more", then the cause.
  return text + error.substr(0, innermostShown) + "... " + std::to_string(more) + " more\n" + error.substr(at);
}

}  // namespace

bool Script_Execute(int32_t index, CInstance* self, CInstance* other, int32_t count, ScriptValue* result,
                    const ScriptValue* arguments) {
  const CScript* script = Script_Data(index);
  if (script == nullptr) return false;
  CCode* code = script->GetCode();
  // Empty code answers true without touching *result.
  if (code == nullptr || (code->m_code != nullptr && code->m_code->m_size <= 0)) return true;

  const bool ok = Code_EvaluateWithArguments(self, other, code, count, arguments, result);
  if (!ok) {
    const char* error = Code_GetLastError();
    const std::string text = WithCallFrame(Script_GetName(index), error != nullptr ? error : "");
    Code_SetLastError(text.c_str());
  }
  return ok;
}
