// The debugger's copy of the console log.
#pragma once

#include <cstdint>
#include <string>

// Set once the debugger server is listening; while it is, every console message is captured.
void Debug_SetLinkActive(bool active);
bool Debug_IsLinkActive();

// Appends text to the 32 KB log buffer (made by the first capture) unless the log would then
// pass 32,766 bytes: such a text is dropped whole.
void Debug_CaptureLog(const char* text);
// The log buffer's capacity: 32,768 bytes once made, else 0.
int64_t Debug_LogCapacity();

// Installs the console tap (base/VCL.h) that captures every console message while the link is
// active. Called once at start-up.
void Debug_InstallConsoleTap();

// Takes the captured text and empties the buffer.
std::string Debug_TakeLog();

constexpr size_t kDebugLogLimit = 32766;
constexpr int64_t kDebugLogCapacity = 32768;
