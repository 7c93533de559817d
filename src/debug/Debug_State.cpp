/*
 * Installs and reads the borrowed watch-string table. A zero or negative count, or null texts,
 * leave a count of 0, so every read answers false and leaves *text alone.
 */
#include "debug/Debug_State.h"

void Debug_SetWatchStrings(const char* const* texts, int32_t count) {
  g_Debug.watchStrings = count > 0 ? texts : nullptr;
  g_Debug.watchStringCount = count > 0 && texts != nullptr ? count : 0;
}

bool Debug_GetWatchString(int32_t index, const char** text) {
  if (index < 0 || index >= g_Debug.watchStringCount) return false;
  *text = g_Debug.watchStrings[index];
  return true;
}
