// The error sink: the one place through which values, variables, buffers, options, instances
// and the loaders raise errors without knowing who reports them.
//
// The sink holds the error flags and the fatal-error routine. How a run-time error is reported
// (the event and object, the line, the script call stack, the dialog, error_last) is the
// business of the error-reporting module, which installs its reporter here at start-up
// (Code_InstallErrorReporter in run/Run_ErrorReport.h). Before a reporter is installed an error is
// written as "ERROR!!! :: <text>" on OutputConsole (standard error on the terminal, as every
// error record: ConsoleErrorScope in base/VCL.h).
//
// Main thread only, except the two flags, which are atomic.
#pragma once

#include "base/Base_State.h"

// The error flags are g_base.errorSuppressed and g_base.errorFlag (base/Base_State.h).

// The exit status of every fatal error: a fatal run-time error, a fatal error of the machine
// and running out of memory end the process alike.
constexpr int kFatalExitStatus = -1;

// A fatal error outside a code context: the message (formatted into the console's 4,096-byte
// buffer) is reported as a fatal run-time error, then the process ends with kFatalExitStatus.
// While errors are suppressed it only sets the error flag and returns.
void FatalError(const char* format, ...) __attribute__((format(printf, 1, 2)));

// Builds the report of a run-time error (where the running code stands, the script call stack)
// and shows it. `message` is a finished text (no formatting is applied to it). While errors are
// suppressed a fatal error only raises the error flag.
void ReportRuntimeError(const char* message, bool fatal);

// Shows and records a finished text. A fatal error, or Abort in the dialog, ends the game (the
// process is ended by the caller that needs it). While errors are suppressed a fatal error (one
// made fatal by the all-errors-fatal option too) only raises the error flag.
void ShowRuntimeError(const char* text, bool fatal);

// While errors are suppressed a fatal error only raises the error flag: true when `fatal` was
// held back so, and nothing is to be shown or recorded; the game goes on.
bool ErrorSink_HoldBack(bool fatal);

// Installs the reporter (copied); null restores the console-only default.
void ErrorSink_SetReporter(const ErrorReporter* reporter);
