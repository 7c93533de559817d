/*
 * Checks a call's argument count against an inclusive range and reports a non-fatal error when it
 * is outside.
 */
#include "function/Function_Args.h"

#include <string>

#include "base/ErrorSink.h"
#include "code/VM_State.h"

bool ArgCountIn(int32_t argc, int32_t least, int32_t most) {
  if (argc >= least && argc <= most) return true;
  // With no current built-in name, the message is just ": Illegal argument count".
  std::string message = g_VM.CurrentBuiltinName != nullptr ? g_VM.CurrentBuiltinName : "";
  ReportRuntimeError((message + ": Illegal argument count").c_str(), false);
  return false;
}
