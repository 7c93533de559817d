// Console objects and log files, the topmost message box, two small string helpers and the
// table of images built into the program.
#pragma once

#include <cstdint>
#include <string>

#include "base/Base_State.h"

// The console interface: one working operation, printf-style output.
class tagIConsole {
 public:
  virtual ~tagIConsole() = default;
  virtual void Output(const char* format, ...) __attribute__((format(printf, 2, 3))) = 0;
};

// A console that copies its messages to the debugger's log while the link is active and
// appends them to its log file when the command line asked for one.
class TConsole : public tagIConsole {
 public:
  explicit constexpr TConsole(uint8_t target) : target_(target) {}
  ~TConsole() override = default;
  void Output(const char* format, ...) override __attribute__((format(printf, 2, 3)));

  // Writes an already formatted message (cut to 4,095 bytes), as Output does after formatting.
  void Write(const char* text);

 private:
  uint8_t target_;  // 1: the -debugoutput file, 0: the -output file
};

extern tagIConsole* DebugConsole;   // the general log
extern tagIConsole* OutputConsole;  // what concerns the game's author

// While one is alive, what OutputConsole writes for the terminal goes to standard error instead of
// standard output (its log file and the tap are unchanged): the run-time error record, so that
// standard output holds what the game prints. Main thread only; scopes nest.
class ConsoleErrorScope {
 public:
  ConsoleErrorScope();
  ~ConsoleErrorScope();
  ConsoleErrorScope(const ConsoleErrorScope&) = delete;
  ConsoleErrorScope& operator=(const ConsoleErrorScope&) = delete;
};

// The log files are g_baseProcess.log (base/Base_State.h), filled in by the command-line parser.

// The largest formatted console message, terminator included.
constexpr int kConsoleBufferSize = 4096;

// A topmost box with the text and the main window's caption; answers the box's result.
int ShowMessage(const char* text);

// What ShowMessage does: the window layer installs it at start-up (Graphics_InstallMessageHooks
// in graphics/Graphics_Window.h). Without one the text is written on stderr and 1 (OK) is
// answered. Null restores that default.
using ShowMessageFn = int (*)(const char* text);
void VCL_SetShowMessage(ShowMessageFn fn);

// Sees every console message after formatting (the debugger link copies them to its log while
// it is active); installed at start-up (Debug_InstallConsoleTap in debug/Debug_Log.h). Null
// removes it.
using ConsoleTapFn = void (*)(const char* text);
void VCL_SetConsoleTap(ConsoleTapFn fn);
// The log files the consoles append to: the output console's (`debug` false) or the debug
// console's; a null file: none.
void VCL_SetLogFile(bool debug, const char* file);

namespace MemoryManager {
// Writes "Total memory used = N(0xHHHHHHHH) bytes" on DebugConsole.
void ReportTotal();
}  // namespace MemoryManager

// The 1-based byte position of the first `sub` in `text`; 0 when either is null or it is absent.
int32_t VCL_Pos(const char* sub, const char* text);

// A text owned by the memory manager (null when empty).
struct VCLString {
  char* text = nullptr;
  ~VCLString();
};
// Sets `holder` to `text` without its leading and trailing blanks (bytes 0x00 to 0x20).
void VCL_Trim(VCLString& holder, const char* text);
void VCL_Shutdown();

// The table of built-in files: a 32-bit count, then count pairs (size, offset from the table's
// start), then the data.
void EmbeddedFiles_SetTable(const void* table);
const void* EmbeddedFiles_GetData(int index);
uint32_t EmbeddedFiles_GetSize(int index);
// The program's own table, drawn at build time.
const void* EmbeddedFiles_ProgramTable();
