/*
 * Two TConsole objects sit behind DebugConsole and OutputConsole: Output formats into a 4,096-byte
 * buffer and Write hands the result to the tap, then appends it to that console's log file, and
 * the output console also writes it on the terminal. The message box and tap hooks and the log
 * settings live in g_baseProcess, so the window layer and debugger can install them at start-up.
 * The file also holds the byte search, the trimming of a holder's text and the reader of the
 * built-in file table.
 */
#include "base/VCL.h"

#include <atomic>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <string>

#include "platform/MemoryManager.h"

namespace {
TConsole g_debugConsole(1);
TConsole g_outputConsole(0);

int DefaultShowMessage(const char* text) {
  std::fprintf(stderr, "%s\n", text ? text : "");
  return 1;
}

// Appends `text` to `path`, writing each line feed as carriage return + line feed.
void AppendToLog(const std::string& path, const char* text) {
  FILE* f = std::fopen(path.c_str(), "ab");
  if (f == nullptr) return;  // skipped silently for this message
  std::string out;
  out.reserve(std::strlen(text) + 16);
  // Each line feed gets a carriage return before it: "a\nb" is written as "a\r\nb".
  for (const char* p = text; *p; ++p) {
    if (*p == '\n') out.push_back('\r');
    out.push_back(*p);
  }
  std::fwrite(out.data(), 1, out.size(), f);
  std::fclose(f);
}
}  // namespace

tagIConsole* DebugConsole = &g_debugConsole;
tagIConsole* OutputConsole = &g_outputConsole;

void TConsole::Output(const char* format, ...) {
  if (format == nullptr) return;
  char buffer[kConsoleBufferSize];
  va_list args;
  va_start(args, format);
  std::vsnprintf(buffer, sizeof(buffer), format, args);
  va_end(args);
  Write(buffer);
}

void TConsole::Write(const char* text) {
  if (text == nullptr) return;
  char buffer[kConsoleBufferSize];
  // The copy cuts the text to 4,095 bytes, so the tap, the log file and the terminal all see the
  // same message.
  std::snprintf(buffer, sizeof(buffer), "%s", text);
  if (ConsoleTapFn tap = g_baseProcess.consoleTap.load()) tap(buffer);
  // Each console appends only to its own log file; the debug console never reaches the terminal.
  if (target_ == 1 && g_baseProcess.log.debugOutputWanted) {
    AppendToLog(g_baseProcess.log.debugOutputFile, buffer);
  } else if (target_ == 0 && g_baseProcess.log.outputWanted) {
    AppendToLog(g_baseProcess.log.outputFile, buffer);
  }
  // What concerns the game's author also reaches standard output (its errors standard error),
  // where a terminal or a test harness running the game reads it.
  if (target_ == 0) {
    // Any live ConsoleErrorScope, however deeply nested, sends the text to standard error.
    FILE* terminal = g_baseProcess.errorScopes > 0 ? stderr : stdout;
    std::fputs(buffer, terminal);
    std::fflush(terminal);
  }
}

ConsoleErrorScope::ConsoleErrorScope() { ++g_baseProcess.errorScopes; }

ConsoleErrorScope::~ConsoleErrorScope() { --g_baseProcess.errorScopes; }

int ShowMessage(const char* text) {
  const ShowMessageFn show = g_baseProcess.showMessage.load();
  return show != nullptr ? show(text) : DefaultShowMessage(text);
}

void VCL_SetShowMessage(ShowMessageFn fn) { g_baseProcess.showMessage.store(fn); }

void VCL_SetConsoleTap(ConsoleTapFn fn) { g_baseProcess.consoleTap.store(fn); }

void VCL_SetLogFile(bool debug, const char* file) {
  bool& wanted = debug ? g_baseProcess.log.debugOutputWanted : g_baseProcess.log.outputWanted;
  std::string& name = debug ? g_baseProcess.log.debugOutputFile : g_baseProcess.log.outputFile;
  // A null file clears both the wish and the name, so no log is written.
  wanted = file != nullptr;
  name = file != nullptr ? file : "";
}

void MemoryManager::ReportTotal() {
  int32_t total = MemoryManager::g_memory.TotalBytes.load();
  // The total prints as a signed decimal and as the hex of its 32-bit pattern: -1 gives
  // "-1(0xffffffff)".
  DebugConsole->Output("Total memory used = %d(0x%08lx) bytes\n", total,
                       static_cast<unsigned long>(static_cast<uint32_t>(total)));
}

int32_t VCL_Pos(const char* sub, const char* text) {
  if (sub == nullptr || text == nullptr) return 0;
  const char* found = std::strstr(text, sub);
  // The offset is made 1-based: "lo" in "hello" lies at offset 3 and answers 4; an empty sub
  // answers 1.
  return found ? static_cast<int32_t>(found - text) + 1 : 0;
}

VCLString::~VCLString() { MemoryManager::Free(text); }

void VCL_Trim(VCLString& holder, const char* text) {
  if (text == nullptr) {
    MemoryManager::Free(holder.text);
    holder.text = nullptr;
    return;
  }
  // Compared unsigned, so control characters and NUL are blanks but bytes from 0x80 are kept.
  auto blank = [](char c) { return static_cast<unsigned char>(c) <= 0x20; };
  const char* begin = text;
  const char* end = text + std::strlen(text);
  while (begin < end && blank(*begin)) ++begin;
  while (end > begin && blank(end[-1])) --end;
  size_t len = static_cast<size_t>(end - begin);
  // The holder's block is reused when it holds the trimmed text and its terminator: a 10-byte
  // block takes 9 bytes, 10 need a new one.
  if (holder.text != nullptr && static_cast<size_t>(MemoryManager::GetSize(holder.text)) >= len + 1) {
    std::memmove(holder.text, begin, len);  // the text may lie in the holder's own block
    holder.text[len] = '\0';
    return;
  }
  // Duplicated before the old block is freed, since the text may lie in that block.
  char* copy = MemoryManager::DuplicateText(begin, len);
  MemoryManager::Free(holder.text);
  holder.text = copy;
}

void VCL_Shutdown() {}

namespace {
uint32_t ReadWord(const unsigned char* p) {
  uint32_t v;
  std::memcpy(&v, p, sizeof(v));
  return v;
}
}  // namespace

void EmbeddedFiles_SetTable(const void* table) {
  // Only the pointer is kept; the table must stay in place while it is read.
  g_baseProcess.embeddedTable = static_cast<const unsigned char*>(table);
}

const void* EmbeddedFiles_GetData(int index) {
  if (g_baseProcess.embeddedTable == nullptr || index < 0) return nullptr;
  // Entry i is two words at byte 4 + 8 * i, the size and then the offset: index 2 reads its size
  // at byte 20 and its offset at byte 24.
  if (static_cast<uint32_t>(index) >= ReadWord(g_baseProcess.embeddedTable)) return nullptr;
  return g_baseProcess.embeddedTable + ReadWord(g_baseProcess.embeddedTable + 4 + 8 * index + 4);
}

uint32_t EmbeddedFiles_GetSize(int index) {
  if (g_baseProcess.embeddedTable == nullptr || index < 0) return 0;
  if (static_cast<uint32_t>(index) >= ReadWord(g_baseProcess.embeddedTable)) return 0;
  return ReadWord(g_baseProcess.embeddedTable + 4 + 8 * index);
}
