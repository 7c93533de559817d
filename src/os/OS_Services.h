// The platform's side of the game services: what the window reports to them, and the machine's
// identifier. Main thread only.
#pragma once

#include <string>

// The services' state: g_os.services (os/OS_State.h), renewed by every reset.
struct OSServiceState {
  // Set when the game window lost the activation to another program; the services' step update
  // takes it.
  bool pauseRequested = false;
  // The file GetMachineId reads; empty: kMachineIdFile. Tests point it at a file of their own.
  std::string machineIdFile;
};

// The system's machine identifier file, and the identifier given when it cannot be read.
constexpr char kMachineIdFile[] = "/etc/machine-id";
constexpr char kMachineIdUnknown[] = "NOT SUPPORTED";

// Marks a pause event: the game window was deactivated in favour of another program.
void OS_RaisePauseEvent();

// The machine's identifier: the first line of the machine identifier file, with white space
// trimmed from both ends (at most 1,023 bytes are read). kMachineIdUnknown when the file cannot
// be read or the trimmed text is empty.
std::string GetMachineId();
// Makes GetMachineId read `path` (empty: the system's file) until the next reset.
void OS_SetMachineIdFile(const char* path);
