/*
 * Keeps the loaded game's code tables in the shared g_code.gameCode record. The CODE chunk entries
 * and the debug companion table are copied into memory-manager blocks, while the data they point
 * at stays borrowed. The image pointer lets texts be read by offset. Each setter first clears its
 * own earlier table, so setting twice replaces it; clearing the code also clears the companion,
 * but clearing the companion leaves the code. Lookups check presence flags and index bounds and
 * answer null or false instead of reading outside a table.
 */
#include "code/GameData_Code.h"

#include <cstring>

#include "code/Code_State.h"
#include "platform/MemoryManager.h"

// Frees the three memory-manager blocks the record may still hold; the image is borrowed and is
// not freed.
GameCodeState::~GameCodeState() {
  MemoryManager::Free(codeEntries);
  MemoryManager::Free(codeRanges);
  MemoryManager::Free(debugEntries);
}

namespace {

// Answers an entry only while a companion is loaded and the index lies in 0 .. debugCount - 1; a
// companion set with count 0 has a null table and answers null.
const DebugCodeInfo* DebugEntry(int32_t index) {
  const GameCodeState& g = g_code.gameCode;
  if (!g.debugPresent || index < 0 || index >= g.debugCount || g.debugEntries == nullptr) return nullptr;
  return &g.debugEntries[index];
}

// A memory-manager copy of `count` records (null for none).
template <typename T>
T* CopyOf(const T* records, int32_t count) {
  // A null array or a count of 0 or less copies nothing, so an empty table is stored as a null
  // block.
  if (records == nullptr || count <= 0) return nullptr;
  T* copy = MemoryManager::AllocArray<T>(static_cast<uint32_t>(count), __FILE__, __LINE__);
  std::memcpy(static_cast<void*>(copy), records, sizeof(T) * static_cast<size_t>(count));
  return copy;
}

}  // namespace

void GameData_FreeCodeTables() {
  GameCodeState& g = g_code.gameCode;
  MemoryManager::Free(g.codeEntries);
  MemoryManager::Free(g.codeRanges);
  g.codeEntries = nullptr;
  g.codeCount = 0;
  g.codePresent = false;
  g.codeRanges = nullptr;
  g.codeRangeCount = 0;
  g.codeBytes = 0;
}

void GameData_SetCodeImage(const uint8_t* image, int64_t size) {
  g_code.gameCode.image = image;
  // Without an image the size is forced to 0, so GameData_TextAt then rejects every offset.
  g_code.gameCode.imageSize = image != nullptr ? size : 0;
}

void GameData_SetCodeChunk(const GameCodeEntry* entries, int32_t count) {
  GameData_FreeCodeTables();
  GameCodeState& g = g_code.gameCode;
  g.codeCount = (entries != nullptr && count > 0) ? count : 0;
  g.codeEntries = CopyOf(entries, g.codeCount);
  // Presence follows the caller's pointer, not the count: a non-null array with count 0 leaves a
  // present chunk with no entries.
  g.codePresent = entries != nullptr;
}

void GameData_ClearCode() {
  GameData_FreeCodeTables();
  GameData_ClearDebugCompanion();
}

bool CodeChunkPresent() { return g_code.gameCode.codePresent; }

int32_t CodeEntryCount() { return g_code.gameCode.codeCount; }

const GameCodeEntry* GameData_GetCodeEntry(int32_t index) {
  if (index < 0 || index >= g_code.gameCode.codeCount) return nullptr;
  return &g_code.gameCode.codeEntries[index];
}

void GameData_SetDebugCompanion(const DebugCodeInfo* entries, int32_t count, bool hasDebugInfoChunk) {
  GameData_ClearDebugCompanion();
  GameCodeState& g = g_code.gameCode;
  g.debugCount = (entries != nullptr && count > 0) ? count : 0;
  g.debugEntries = CopyOf(entries, g.debugCount);
  g.debugPresent = entries != nullptr;
  // Line info counts only while a companion is loaded, so a null table also clears this flag.
  g.debugInfoChunk = g.debugPresent && hasDebugInfoChunk;
}

void GameData_ClearDebugCompanion() {
  GameCodeState& g = g_code.gameCode;
  MemoryManager::Free(g.debugEntries);
  g.debugEntries = nullptr;
  g.debugCount = 0;
  g.debugPresent = false;
  g.debugInfoChunk = false;
}

bool DebugCompanionPresent() { return g_code.gameCode.debugPresent; }

bool DebugInfoChunkPresent() { return g_code.gameCode.debugPresent && g_code.gameCode.debugInfoChunk; }

const char* GameData_DebugSource(int32_t index) {
  const DebugCodeInfo* entry = DebugEntry(index);
  return entry ? entry->source : nullptr;
}

bool GameData_DebugLineInfo(int32_t index, const uint32_t** words, int32_t* sizeBytes) {
  *words = nullptr;
  *sizeBytes = 0;
  if (!g_code.gameCode.debugInfoChunk) return false;
  const DebugCodeInfo* entry = DebugEntry(index);
  if (entry == nullptr || entry->lineInfo == nullptr || entry->lineInfoAvail < 4) return false;
  // The record's first word counts the words after it; never let it reach past the chunk.
  uint32_t count;
  std::memcpy(&count, entry->lineInfo, sizeof(count));
  // Example: lineInfoAvail 20 leaves (20 - 4) / 4 = 4 words after the count word; a stored count
  // of 10 is cut to 4, answering 16 bytes. The cap keeps bounded * 4 within int32.
  int64_t available = (entry->lineInfoAvail - 4) / 4;
  if (available > INT32_MAX / 4) available = INT32_MAX / 4;
  const int64_t bounded = static_cast<int64_t>(count) < available ? static_cast<int64_t>(count) : available;
  *words = entry->lineInfo + 1;
  *sizeBytes = static_cast<int32_t>(bounded * 4);
  return true;
}

const char* GameData_TextAt(int64_t offset) {
  const uint8_t* image = g_code.gameCode.image;
  const int64_t size = g_code.gameCode.imageSize;
  if (image == nullptr || offset < 0 || offset >= size) return nullptr;
  // The NUL is searched for only up to the image's end; with no NUL there the answer is null, not
  // a text running past the image.
  const void* end = std::memchr(image + offset, 0, static_cast<size_t>(size - offset));
  if (end == nullptr) return nullptr;
  return reinterpret_cast<const char*>(image + offset);
}
