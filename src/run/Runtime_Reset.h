// One reset for the whole runtime: every subsystem's state record back to what a fresh process
// holds, with everything the records own released. The restart loop runs it at the end of every
// pass, so the next pass starts clean; every test fixture runs it before and after each test.
// Main thread only, never while code runs.
#pragma once

enum class RuntimeResetScope {
  // Everything, as a fresh process has it.
  kProcess,
  // Everything but what a pass of the restart loop hands to the next one: the restart loop's
  // command line and first-pass flag, the game switch's exit-back state and the save directory it
  // chose, what the command line set and its parse does not reset again (the strings of
  // g_CommandLineOptions, the log files, -trace, -noerrors, ExternalCallsDisabled), the comparison
  // epsilon (it keeps its value until the process ends), the store client's start-up-failed flag
  // and post id counter, and the quit signal.
  kPass,
};

// Not reset in either scope, being the process's own rather than the runtime's: the process
// records outside the runtime record (the memory manager's counters and hooks, the base layer's
// error reporter, message hooks and log settings, the os layer's service selections — clock,
// pump, message-box responder, display, process and window services — the device backend, the
// hooks start-up installs once in code/, io/ and graphics/, the restart loop's record with the
// command-line tokens and the game switch), the consoles, the executable path, the variable
// lists' epochs, the map serials and where the loaded game's header is. Everything else is a
// member of the runtime record (run/Runtime.h), renewed here as a whole: each record releases
// what it owns as it goes, in the reverse of the member order. The virtual machine's record,
// apart from it, is renewed just before (VM_Reset). The rooms of a running game (the live room
// array, with their instances) and the carried instances are deleted, as are the room table, the
// object table and the event being run; a current room made outside the live room array belongs
// to whoever made it. The temporary folder is deleted from the disk, the gamepads are closed,
// quit requests still queued are dropped and the graphics device is released.
void Runtime_Reset(RuntimeResetScope scope = RuntimeResetScope::kProcess);
