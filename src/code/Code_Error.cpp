/*
 * Keeps the engine's error state and shows errors to the player. A compiler or tree-interpreter
 * error becomes one formatted text in g_code.errors.lastCodeError, and only the first one after
 * the flag was cleared is kept. FormatErrorForDialog lays a report out, stores it in the single
 * ErrorForm, and either hands it to an attached debugger or runs the modal loop in
 * ShowErrorDialog. The remaining functions read and write state held in g_code.errors, g_base and
 * g_Options, or install hooks supplied by other layers. Texts this module owns are MemoryManager
 * blocks, freed when replaced or when ErrorState is destroyed.
 */
#include "code/Code_Error.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "base/VCL.h"
#include "code/Code_Main.h"
#include "code/Code_State.h"
#include "code/VM_ErrConsole.h"
#include "code/VM_Exec.h"
#include "code/VM_LineInfo.h"
#include "option/Option_Main.h"
#include "os/MessageBox.h"
#include "os/OS_Messages.h"
#include "os/OS_Window.h"
#include "platform/MemoryManager.h"
#include "platform/Renew.h"
#include "platform/Thread.h"
#include "variable/Variable_Main.h"

namespace {

constexpr char kDialogRule[] = "___________________________________________";
// Checks the rule's length: 43 underscores plus the terminator.
static_assert(sizeof(kDialogRule) == 44, "43 underscores");

// Appends at most what fits into a fixed buffer, always terminated.
struct BoundedText {
  // Add always keeps room for the terminator. Once length + 1 reaches size, further pieces are
  // dropped, and a piece that does not fit is cut to the room left. For example, with size 8 and
  // length 5 the room is 2: adding "abc" writes "ab" and sets length to 7, and every later Add
  // returns at once.
  char* text;
  size_t size;    // bytes of the buffer
  size_t length;  // bytes written, terminator excluded

  void Add(const char* piece, size_t count) {
    if (length + 1 >= size) return;
    const size_t room = size - 1 - length;
    const size_t n = count < room ? count : room;
    std::memcpy(text + length, piece, n);
    length += n;
    text[length] = '\0';
  }
  void Add(const char* piece) { Add(piece, std::strlen(piece)); }
};

}  // namespace

// ---- Code errors ----

void Code_SetError(CCode* code, int32_t position, const char* message) {
  // Full screen is left even when this error is then dropped because an earlier one stands.
  if (g_codeProcess.leaveFullscreen != nullptr) g_codeProcess.leaveFullscreen();
  if (g_base.errorFlag.load()) return;  // the first error stands
  g_base.errorFlag.store(true);
  MemoryManager::Free(g_code.errors.lastCodeError);
  g_code.errors.lastCodeError = nullptr;

  const char* source = (code != nullptr && code->m_source != nullptr) ? code->m_source : "";
  const char* text = message ? message : "";
  const int64_t length = static_cast<int64_t>(std::strlen(source));
  int64_t at = position;
  // The offset is clamped to 0..length, so an out-of-range position still yields a line and a
  // column.
  if (at < 0) at = 0;
  if (at > length) at = length;

  int32_t line = 1;
  int32_t column = 0;
  int64_t lineStart = 0;
  for (int64_t i = 0; i < at; ++i) {
    if (source[i] == '\n') {
      ++line;
      column = 0;
      lineStart = i + 1;
    } else if (source[i] != '\r') {
      ++column;
    }
  }

  // A program quotes only the line holding the error, without its '\n'; any other kind quotes its
  // whole source text.
  if (code != nullptr && code->m_kind == CODE_PROGRAM) {
    const char* lineEnd = std::strchr(source + lineStart, '\n');
    const int64_t lineLength = lineEnd ? (lineEnd - (source + lineStart)) : (length - lineStart);
    g_code.errors.lastCodeError =
        MemoryManager::FormatText("Error in code at line %d:\n   %.*s\n\nat position %d: %s", line,
                                  static_cast<int>(lineLength), source + lineStart, column + 1, text);
  } else {
    g_code.errors.lastCodeError =
        MemoryManager::FormatText("Error in expression: %s\n position %d: %s", source, column + 1, text);
  }
}

bool Code_GetErrorFlag() { return g_base.errorFlag.load(); }

void Code_SetErrorFlag(bool set) { g_base.errorFlag.store(set); }

// Called before every run of code: the flag is only written when it is set, so the usual call is
// a plain read rather than a locked exchange.
void Code_ClearErrorFlag() {
  if (g_base.errorFlag.load(std::memory_order_relaxed)) g_base.errorFlag.store(false);
}

const char* Code_GetLastError() { return g_code.errors.lastCodeError; }

void Code_SetLastError(const char* text) {
  // The copy is made before the free because `text` may be the current lastCodeError itself.
  char* copy = text != nullptr ? MemoryManager::DuplicateText(text) : nullptr;
  MemoryManager::Free(g_code.errors.lastCodeError);
  g_code.errors.lastCodeError = copy;
}

// ---- The error dialog ----

char* Error_ComposeDialogText(const char* text) {
  const char* source = text ? text : "";
  const size_t length = std::strlen(source);
  // The size allows every byte to double, as a lone '\n' becomes "\r\n", plus room for the header.
  // Anything beyond that is cut off by BoundedText.
  const size_t size = 2 * length + 256;
  BoundedText out{static_cast<char*>(MemoryManager::Alloc(static_cast<uint32_t>(size), __FILE__, __LINE__, true)),
                  size, 0};
  out.Add("\r\n");
  out.Add(kDialogRule);
  out.Add("\r\n");
  const char* lineStart = source;
  const char* p = source;
  while (*p != '\0') {
    if (*p == '\r' || *p == '\n') {
      out.Add(lineStart, static_cast<size_t>(p - lineStart));
      out.Add("\r\n");
      ++p;
      // Any pair of break characters counts as one break, so "\r\n", "\n\r" and also "\n\n" each
      // produce a single "\r\n".
      if (*p == '\r' || *p == '\n') ++p;  // the second character of the same break
      lineStart = p;
    } else if (*p == '\t') {
      out.Add(lineStart, static_cast<size_t>(p - lineStart));
      // A tab becomes seven spaces.
      out.Add("       ");
      ++p;
      lineStart = p;
    } else {
      ++p;
    }
  }
  out.Add(lineStart, static_cast<size_t>(p - lineStart));  // the last line, without a break
  return out.text;
}

void ErrorForm_Create() {
  // The form is a function-local static, so every call reaches the same object for the whole
  // process; the pointer is set again whenever it is null.
  static ErrorForm form;
  if (g_code.errors.form == nullptr) g_code.errors.form = &form;
}

bool FormatErrorForDialog(const char* text, bool allowIgnore) {
  if (g_codeProcess.leaveFullscreen != nullptr) g_codeProcess.leaveFullscreen();
  char* composed = Error_ComposeDialogText(text);
  ErrorForm_Create();
  g_code.errors.form->m_text = composed;
  g_code.errors.form->m_allowIgnore = allowIgnore ? 1 : 0;

  bool abort = false;
  // On the debugger path `abort` stays false, so the game carries on once the pause hook returns.
  if (g_code.errors.debugConnected != nullptr && g_code.errors.debugConnected()) {
    // The debugger shows the error and holds the game until it lets it go on: ignored.
    g_code.errors.debugPendingText = composed;
    if (g_code.errors.debugPauseLoop != nullptr) g_code.errors.debugPauseLoop();
    g_code.errors.debugPendingText = nullptr;
  } else {
    abort = ShowErrorDialog() == 1;
  }
  // The form's pointer is cleared before the buffer is freed, so the form never holds a freed
  // text.
  g_code.errors.form->m_text = nullptr;
  MemoryManager::Free(composed);
  return abort;
}

int32_t ShowErrorDialog() {
  // Let the window settle before the modal box takes over.
  Thread::Sleep(100);
  PumpMessages();
  Thread::Sleep(100);
  PumpMessages();
  ErrorForm_Create();
  const bool allowIgnore = g_code.errors.form->m_allowIgnore == 1;
  // Copy puts the report on the clipboard and Clear empties the box; either shows it again. A
  // box nobody sees is not written out: the error's record on the console says the same.
  MessageBoxAnswer answer = MessageBoxAnswer::Abort;
  for (;;) {
    const char* text = g_code.errors.form->m_text;
    answer = OS_ShowMessageBox("Code Error", text != nullptr ? text : " ",
                               allowIgnore ? MessageBoxKind::ErrorReport : MessageBoxKind::ErrorReportFatal, true,
                               MessageBoxEcho::kSilent);
    if (answer == MessageBoxAnswer::Copy) {
      if (text != nullptr) OS_Window().setClipboardText(text);
    } else if (answer == MessageBoxAnswer::Clear) {
      g_code.errors.form->m_text = nullptr;
    } else {
      break;
    }
  }
  // Without Ignore the one button is Abort.
  return answer == MessageBoxAnswer::Ignore ? 0 : 1;
}

// ---- Process-wide error state ----

const char* Error_GetLast() { return g_code.errors.errorLast; }

void Error_SetLast(const char* text) {
  char* copy = text ? MemoryManager::DuplicateText(text) : nullptr;  // copied first: the text may be error_last itself
  MemoryManager::Free(g_code.errors.errorLast);
  g_code.errors.errorLast = copy;
}

bool Error_GetOccurred() { return g_code.errors.errorOccurred; }
void Error_SetOccurred(bool occurred) { g_code.errors.errorOccurred = occurred; }
bool Error_IsEnding() { return g_code.errors.ending; }
bool Error_GetDialogSwitch() { return g_code.errors.dialogSwitch; }
void Error_SetDialogSwitch(bool on) { g_code.errors.dialogSwitch = on; }
bool Error_GetAllErrorsFatal() { return g_Options.allErrorsAbort; }
void Error_SetAllErrorsFatal(bool on) { Option_SetAllErrorsAbort(on); }

void Error_SetShaderInfo(const char* shaderName, bool fragmentStage) {
  g_code.errors.shaderName = shaderName;
  g_code.errors.shaderFragment = fragmentStage;
}

void Error_ResetState() {
  // These flags live in g_base, outside g_code.errors, so they are reset separately.
  // g_codeProcess.leaveFullscreen also lies outside g_code.errors and keeps its value.
  g_base.errorFlag.store(false);
  g_base.errorSuppressed.store(false);
  Renew(g_code.errors);
  Option_SetAllErrorsAbort(false);
}

// Frees only the two owned texts; the form, the shader name and the debugger's pending text are
// borrowed.
ErrorState::~ErrorState() {
  MemoryManager::Free(lastCodeError);
  MemoryManager::Free(errorLast);
}

void Error_ClearEnding() { g_code.errors.ending = false; }

void Error_SetDebuggerHooks(ErrorDebugConnectedHook connected, ErrorDebugPauseHook pauseLoop) {
  g_code.errors.debugConnected = connected;
  g_code.errors.debugPauseLoop = pauseLoop;
}

const char* Error_GetDebuggerPendingText() { return g_code.errors.debugPendingText; }

void Error_SetIOClearHook(ErrorVoidHook hook) { g_code.errors.ioClear = hook; }

void Error_ClearInput() {
  if (g_code.errors.ioClear != nullptr) g_code.errors.ioClear();
}

void Error_SetEnding() { g_code.errors.ending = true; }

const char* Error_GetShaderName() { return g_code.errors.shaderName; }
bool Error_GetShaderFragment() { return g_code.errors.shaderFragment; }

void Error_SetLeaveFullscreenHook(ErrorVoidHook hook) { g_codeProcess.leaveFullscreen = hook; }
