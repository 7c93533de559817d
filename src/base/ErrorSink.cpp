/*
 * Hands run-time errors to the installed reporter, or to ConsoleOnly when none is set; while
 * errors are suppressed a fatal error only raises the error flag.
 */
#include "base/ErrorSink.h"

#include <cstdarg>
#include <cstdio>

#include "base/VCL.h"
#include "platform/MemoryManager.h"

namespace {

// The fallback for both report and show; the scope sends the line to standard error, and nothing
// is written while errors are suppressed.
void ConsoleOnly(const char* text, bool) {
  const ConsoleErrorScope toStandardError;
  if (!g_base.errorSuppressed.load()) OutputConsole->Output("ERROR!!! :: %s\n", text ? text : "");
}

}  // namespace

bool ErrorSink_HoldBack(bool fatal) {
  if (!fatal || !g_base.errorSuppressed.load()) return false;
  g_base.errorFlag.store(true);
  return true;
}

void ErrorSink_SetReporter(const ErrorReporter* reporter) {
  g_baseProcess.reporter = reporter != nullptr ? *reporter : ErrorReporter{nullptr, nullptr};
}

void ReportRuntimeError(const char* message, bool fatal) {
  if (ErrorSink_HoldBack(fatal)) return;
  (g_baseProcess.reporter.report != nullptr ? g_baseProcess.reporter.report : &ConsoleOnly)(message, fatal);
}

void ShowRuntimeError(const char* text, bool fatal) {
  if (ErrorSink_HoldBack(fatal)) return;
  (g_baseProcess.reporter.show != nullptr ? g_baseProcess.reporter.show : &ConsoleOnly)(text, fatal);
}

void FatalError(const char* format, ...) {
  char message[kConsoleBufferSize];
  va_list args;
  va_start(args, format);
  if (format != nullptr) {
    std::vsnprintf(message, sizeof(message), format, args);
  } else {
    message[0] = '\0';
  }
  va_end(args);
  // Checked here because ReportRuntimeError would hold the message back but return, and the
  // process would still end below.
  if (g_base.errorSuppressed.load()) {
    g_base.errorFlag.store(true);
    return;
  }
  ReportRuntimeError(message, true);
  ExitProcessWith(kFatalExitStatus);
}
