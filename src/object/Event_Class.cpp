/*
 * Loads, compiles and runs the code of one event handler. LoadFromData follows an event entry to
 * its action record and takes either a CODE chunk entry or code made from the record's text.
 * Compile then builds a name from the current event state and reports failures, and Execute runs
 * the code with argument_relative saved and restored. A handler is meant to go through these in
 * that order: load, compile during preparation, then execute.
 */
#include "object/Event_Class.h"

#include <cstdio>

#include "base/BoundedReader.h"
#include "base/VCL.h"
#include "code/Code_Error.h"
#include "code/Code_Main.h"
#include "code/GameData_Code.h"
#include "object/Event_Names.h"
#include "object/Event_State.h"
#include "object/Object_Class.h"
#include "object/Object_State.h"

namespace {

// Where an event entry and its action record keep what the handler needs.
constexpr uint64_t kEntryActionWord = 2;
// Word 8 is byte 32 of the record and word 15 is byte 60; the record is 16 words, 64 bytes, so
// both words lie inside the block that is bounds-checked below.
constexpr uint64_t kActionCodeIndexWord = 8;
constexpr uint64_t kActionTextWord = 15;
constexpr uint64_t kActionRecordSize = 16 * 4;

}  // namespace

CEvent::~CEvent() { delete m_code; }

bool CEvent::LoadFromData(const BoundedReader& image, uint64_t entry) {
  // A reload first drops the previous code and text, so a failed load leaves the handler not
  // present rather than holding stale code.
  delete m_code;
  m_code = nullptr;
  m_text = nullptr;
  // Three words (12 bytes) are enough to reach the action offset at byte 8 of the entry.
  BoundedReader record = image.At(entry, (kEntryActionWord + 1) * 4);
  uint32_t action = 0;
  if (!record.ReadAt(kEntryActionWord * 4, &action)) {
    DebugConsole->Output("Game data: an event entry at offset %llu lies outside the file\n",
                         static_cast<unsigned long long>(entry));
    return false;
  }
  // No action: both m_code and m_text stay null, so IsPresent answers false.
  if (action == 0) return true;
  BoundedReader actionRecord = image.At(action, kActionRecordSize);
  if (!actionRecord.Ok()) {
    DebugConsole->Output("Game data: the action record at offset %u lies outside the file\n", action);
    return false;
  }
  if (CodeChunkPresent()) {
    int32_t codeIndex = 0;
    actionRecord.ReadAt(kActionCodeIndexWord * 4, &codeIndex);
    if (codeIndex < 0 || codeIndex >= CodeEntryCount()) {
      DebugConsole->Output("Game data: an action names code entry %d, which the code chunk does not hold\n",
                           codeIndex);
      return false;
    }
    // The empty text marks the handler present although its code comes from the CODE chunk.
    m_text = "";
    m_code = CCode::CCodeFromIndex(codeIndex, false);
    return true;
  }
  uint32_t textOffset = 0;
  actionRecord.ReadAt(kActionTextWord * 4, &textOffset);
  const char* text = nullptr;
  if (!image.TextAt(textOffset, &text)) {
    DebugConsole->Output("Game data: the code text of the action at offset %u lies outside the file\n", action);
    return false;
  }
  m_text = text;
  // A null text (offset 0) still gets a code entry, made from "".
  m_code = new CCode(text != nullptr ? text : "", false);
  return true;
}

bool CEvent::Compile() {
  // Handlers without code (no action) count as compiled.
  if (CodeChunkPresent() || m_code == nullptr) return true;
  char name[1024];
  // The event name is formatted into a shared buffer, so take it before the object's name.
  const char* eventName = GetEventName(Event_GetType(), Event_GetNumber());
  std::snprintf(name, sizeof(name), "Object.%s.%s.%d", Object_GetName(Event_GetObject()), eventName,
                Event_GetAction());
  if (m_code->Compile(name)) return true;
  char message[2048];
  const char* error = Code_GetLastError();
  std::snprintf(message, sizeof(message), "COMPILATION ERROR in code action\n%s", error != nullptr ? error : "");
  // The true argument makes the compilation error fatal.
  ReportRuntimeError(message, true);
  return false;
}

void CEvent::Execute(CInstance* self, CInstance* other) {
  const bool relative = g_object.actionRelative;
  // Cleared so a relative flag set by the caller does not apply inside this handler's code.
  g_object.actionRelative = false;
  ScriptValue result{};
  Code_ExecuteAndReport(self, other, m_code, &result);
  ReleaseValue(&result);
  g_object.actionRelative = relative;
}
