// The run-time error report: builds the report of a run-time error (the event and object, or the
// time line moment or shader, the line, the script call stack) and shows and records it. It is
// installed into the error sink (base/ErrorSink.h), through which the lower layers raise errors.
// Main thread only.
#pragma once

// Installs this module's reporter in the error sink: ReportRuntimeError then builds the full
// report and ShowRuntimeError shows it (code/Code_Error.h describes both). Called once at
// start-up (run/Run_Hooks.h), before anything can raise an error.
void Code_InstallErrorReporter();
