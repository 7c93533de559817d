/*
 * Keeps the debugger's copy of the console log. The console tap appends each message while the
 * link flag is set, every access goes through the log's mutex, and Debug_TakeLog hands over the
 * text and leaves the buffer empty.
 */
#include "debug/Debug_Log.h"

#include <atomic>
#include <cstring>
#include <mutex>

#include "base/VCL.h"
#include "debug/Debug_State.h"


void Debug_SetLinkActive(bool active) { g_Debug.log.linkActive.store(active); }
bool Debug_IsLinkActive() { return g_Debug.log.linkActive.load(); }

void Debug_CaptureLog(const char* text) {
  if (text == nullptr) return;
  std::lock_guard<std::mutex> lock(g_Debug.log.mutex);
  // The buffer counts as made by the first capture even when that text is dropped, so
  // Debug_LogCapacity then answers 32,768.
  g_Debug.log.made = true;
  const size_t length = std::strlen(text);
  // The size test is a subtraction so it cannot overflow. With 32,760 bytes held, a 7-byte text is
  // dropped whole (7 > 6), while a 6-byte text is appended and fills the log to exactly 32,766.
  if (length > kDebugLogLimit - g_Debug.log.text.size()) return;
  g_Debug.log.text.append(text, length);
}

int64_t Debug_LogCapacity() {
  std::lock_guard<std::mutex> lock(g_Debug.log.mutex);
  return g_Debug.log.made ? kDebugLogCapacity : 0;
}

void Debug_InstallConsoleTap() {
  VCL_SetConsoleTap([](const char* text) {
    if (Debug_IsLinkActive()) Debug_CaptureLog(text);
  });
}

std::string Debug_TakeLog() {
  std::lock_guard<std::mutex> lock(g_Debug.log.mutex);
  std::string out;
  out.swap(g_Debug.log.text);
  return out;
}
