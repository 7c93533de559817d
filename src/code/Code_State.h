// The state of the script engines beside the machine's own record (code/VM_State.h): one record,
// reached through g_code, holding the code entry table, the constants, the compiler's scratch,
// the tree interpreter's entry points and call depth, the error reporting, the extension table,
// the loaded game's code and string tables, the script table and the line look-up's text.
//
// Each part frees what it owns when it goes away, so the record goes in one piece with the
// runtime record. A few parts are also put back on their own by their owners' resets
// (Script_FreeAll, Error_ResetState, GameData_ClearCode, StringTable_Clear).
//
// What start-up installs once for the whole process (the leave-full-screen hook, the resource
// finder) and the consoles' scratch text are not the runtime's: they are in g_codeProcess, which
// no reset touches. Main thread only.
#pragma once

#include <cstdint>

#include "code/Code_CodeGen.h"
#include "code/Code_Error.h"
#include "code/Code_Exec.h"
#include "code/Code_Main.h"
#include "code/Code_Stop.h"
#include "code/Code_TreeExec.h"
#include "code/Extension_Main.h"
#include "code/GameData_Code.h"
#include "code/VM_ErrConsole.h"
#include "platform/GrowArray.h"
#include "platform/NameTable.h"
#include "variable/ScriptValue.h"

class CScript;

// The code entries: the bytecode generator, the data-code list (entries made from a code index,
// linked through m_next) and the game code table, which owns its entries.
struct CodeEntryState {
  CodeGeneratorHook generator = &CodeGen_GenerateForEntry;
  CCode* dataCodeList = nullptr;
  int32_t dataCodeCount = 0;
  GrowArray<CCode*> table;
  // Entries compiled from text, by profiler id less kTextCodeProfileBase (null once destroyed).
  GrowArray<CCode*> textCode;
  // A game without a code chunk compiles its code at start: the entries that got bytecode, in
  // the order they were compiled, are its debug code list (Code_DebugIndex); a destroyed entry
  // leaves a null place. Not owned.
  GrowArray<CCode*> compiled;

  CodeEntryState() = default;
  CodeEntryState(const CodeEntryState&) = delete;
  CodeEntryState& operator=(const CodeEntryState&) = delete;
  ~CodeEntryState();
};

// The constants: the names (null for an entry without one) and, at the same positions, the
// values, which the table releases; and the number of the next constant expression compiled.
struct ConstantTable {
  NameTable names;
  GrowArray<ScriptValue> values;
  int32_t expressionCounter = 0;

  ConstantTable() = default;
  ConstantTable(const ConstantTable&) = delete;
  ConstantTable& operator=(const ConstantTable&) = delete;
  ~ConstantTable();
};

// The text being tokenized (the source and three spaces, a MemoryManager block), grown when a
// longer text comes and never shrunk, and the read position in it.
struct ScannerState {
  char* text = nullptr;
  uint32_t capacity = 0;
  int32_t length = 0;
  int32_t readPos = 0;

  ScannerState() = default;
  ScannerState(const ScannerState&) = delete;
  ScannerState& operator=(const ScannerState&) = delete;
  ~ScannerState();
};

// The tree interpreter's entry points (Code_SetTreeInterpreter).
struct TreeHooks {
  TreeRunHook execProgram = TreeRunProgram;
  TreeRunHook evalExpression = TreeRunExpression;
};

// The tree interpreter's script calls in progress, one inside the other, and the native frame of
// the outermost one. The counter is raised and lowered around each call, so it is 0 whenever no
// code runs: no reset has anything to undo here.
struct TreeCallState {
  int32_t depth = 0;
  uintptr_t outermostFrame = 0;
  uint32_t turns = 0;  // loop turns and script calls counted for the message pump (CountTurn)
};

// The error reporting's state; the two texts are MemoryManager blocks the record frees.
struct ErrorState {
  ErrorForm* form = nullptr;      // the one ErrorForm, made at start-up
  char* lastCodeError = nullptr;  // MemoryManager block
  char* errorLast = nullptr;      // MemoryManager block: the value of error_last
  bool errorOccurred = false;
  bool ending = false;
  bool dialogSwitch = true;

  const char* shaderName = nullptr;
  bool shaderFragment = false;

  ErrorDebugConnectedHook debugConnected = nullptr;
  ErrorDebugPauseHook debugPauseLoop = nullptr;
  const char* debugPendingText = nullptr;
  ErrorVoidHook ioClear = nullptr;

  ErrorState() = default;
  ErrorState(const ErrorState&) = delete;
  ErrorState& operator=(const ErrorState&) = delete;
  ~ErrorState();
};

// The installed string table (borrowed) and the runtime part: owned copies of the texts, hashed
// so that an equal text added before is found.
struct StringTableState {
  const uint8_t* data = nullptr;
  uint64_t dataSize = 0;
  const uint32_t* entries = nullptr;
  int32_t count = 0;
  NameTable runtimeTexts;
  uint64_t generation = 1;  // StringTable_Generation
};

// The script table: per index the script (null for an empty slot) and its name (null for an
// empty slot). The table owns its scripts, so a table that goes away (at exit too) takes them
// with it.
struct ScriptTableState {
  GrowArray<CScript*> scripts{64};
  NameTable names;

  ScriptTableState() = default;
  ScriptTableState(const ScriptTableState&) = delete;
  ScriptTableState& operator=(const ScriptTableState&) = delete;
  ~ScriptTableState();
};

// The parts go in reverse order: the scripts, then the extension functions (their compiled code
// leaves the code entries' lists), then the code entries, then what the compiler and the code
// read.
struct CodeState {
  ErrorState errors;
  GameCodeState gameCode;
  StringTableState strings;
  ConstantTable constants;
  ScannerState scanner;
  // The ids named by var statements so far in a compiler walk (room for 10,000 at first,
  // doubling), and a mark per id, so that finding one does not walk the list.
  GrowArray<int32_t> localIds{kGrowDoubling, 10000};
  GrowArray<uint8_t> localMarks;
  TreeHooks tree;
  TreeCallState treeCalls;
  ScriptStopState stop;
  CodeEntryState entries;
  ExtensionState extension;
  ScriptTableState scripts;
  // The text the line look-up answers.
  char lineText[256] = {};
};
extern CodeState& g_code;

// The process's own part of the script engines, kept by every reset.
struct CodeProcessState {
  // Leaves full screen before an error is recorded or shown (Error_SetLeaveFullscreenHook).
  ErrorVoidHook leaveFullscreen = nullptr;
  // Finds a resource by name (Code_SetResourceFinder).
  int32_t (*resourceFinder)(const char* name) = nullptr;
  // One scratch text shared by every collecting console, the consoles being the process's.
  char consoleScratch[TErrStreamConsole::kScratchSize] = {};
};
extern CodeProcessState& g_codeProcess;
