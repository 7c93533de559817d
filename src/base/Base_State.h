// The base layer's records. BaseState is the runtime's (the random generator, the error flags):
// a member of the runtime record, reached through g_base and renewed by every reset.
// BaseProcess is the process's own (what start-up installs, the log files the command line
// names, the table of built-in files): never reset.
#pragma once

#include <atomic>
#include <string>

#include "base/Common.h"

struct BaseState {
  // The generator behind every random built-in (base/Common.h), seeded with 0.
  RandomState random = RandomStateFromSeed(0);
  // Set while errors are suppressed (the debugger evaluating a watch expression): a fatal error
  // then only raises the error flag and returns to its caller, and no console line is written.
  std::atomic<bool> errorSuppressed{false};
  // The code-error flag: raised by a recorded code error and by a fatal error met while errors
  // are suppressed; code execution and compilation clear it when they start.
  std::atomic<bool> errorFlag{false};
};
extern BaseState& g_base;

// What the error-reporting module supplies (ErrorSink_SetReporter in base/ErrorSink.h). Both
// entries must be set.
struct ErrorReporter {
  void (*report)(const char* message, bool fatal);  // behind ReportRuntimeError
  void (*show)(const char* text, bool fatal);       // behind ShowRuntimeError
};

// Log files, filled in by the command-line parser.
struct LogSettings {
  bool debugOutputWanted = false;
  std::string debugOutputFile;
  bool outputWanted = false;
  std::string outputFile;
};

struct BaseProcess {
  // The installed error reporter; null entries: the console-only default.
  ErrorReporter reporter{nullptr, nullptr};
  // What ShowMessage does and the console tap (base/VCL.h); null: the default, no tap.
  std::atomic<int (*)(const char* text)> showMessage{nullptr};
  std::atomic<void (*)(const char* text)> consoleTap{nullptr};
  // The table of files built into the program (EmbeddedFiles_SetTable).
  const unsigned char* embeddedTable = nullptr;
  LogSettings log;
  // Open ConsoleErrorScope objects (base/VCL.h): while above 0 OutputConsole's terminal copy goes
  // to standard error.
  int32_t errorScopes = 0;
};
extern BaseProcess& g_baseProcess;
