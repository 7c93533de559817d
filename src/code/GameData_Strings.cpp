#include "code/GameData_Strings.h"

#include <cstring>

#include "code/Code_State.h"
#include "platform/NameTable.h"
#include "platform/Renew.h"

namespace {
// Releases the runtime part and forgets the installed table.
void FreeAll() { Renew(g_code.strings); }
}  // namespace

void StringTable_Set(const uint8_t* data, uint64_t dataSize, const uint32_t* entries, int32_t count) {
  // Runtime indexes count from the game's entries: a new table makes them meaningless.
  const uint64_t generation = g_code.strings.generation + 1;
  FreeAll();
  g_code.strings.generation = generation;
  g_code.strings.data = data;
  g_code.strings.dataSize = data != nullptr ? dataSize : 0;
  g_code.strings.entries = entries;
  g_code.strings.count = entries != nullptr && count > 0 ? count : 0;
}

void StringTable_Clear() { StringTable_Set(nullptr, 0, nullptr, 0); }

int32_t StringTable_Count() { return g_code.strings.count; }

uint64_t StringTable_Generation() { return g_code.strings.generation; }

bool StringTable_Get(int32_t index, const char** text) {
  if (index < 0) return false;
  if (index >= g_code.strings.count) {
    const int64_t n = static_cast<int64_t>(index) - g_code.strings.count;
    if (n >= g_code.strings.runtimeTexts.Count()) return false;
    *text = g_code.strings.runtimeTexts.Name(static_cast<int32_t>(n));
    return true;
  }
  uint32_t offset;
  std::memcpy(&offset, &g_code.strings.entries[index], sizeof(offset));
  if (offset == 0) {
    *text = nullptr;
    return true;
  }
  // The text starts after the length word and must end with a NUL inside the data.
  const uint64_t start = static_cast<uint64_t>(offset) + 4;
  if (start >= g_code.strings.dataSize) return false;
  const void* nul = std::memchr(g_code.strings.data + start, 0, static_cast<size_t>(g_code.strings.dataSize - start));
  if (nul == nullptr) return false;
  *text = reinterpret_cast<const char*>(g_code.strings.data + start);
  return true;
}

int32_t Strings_AddRuntime(const char* text) {
  if (text == nullptr) text = "";
  const int32_t found = g_code.strings.runtimeTexts.FindFirst(text);
  if (found >= 0) return g_code.strings.count + found;
  // Every index must stay within 32 bits.
  if (static_cast<int64_t>(g_code.strings.count) + g_code.strings.runtimeTexts.Count() >= INT32_MAX ||
      g_code.strings.runtimeTexts.Count() >= (1 << 28)) {
    return -1;
  }
  return g_code.strings.count + g_code.strings.runtimeTexts.Add(text);
}

int32_t Strings_RuntimeCount() { return g_code.strings.runtimeTexts.Count(); }
