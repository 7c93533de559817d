/*
 * Routes every runtime allocation through the process-wide hooks in g_animationProcess. The debug
 * hook takes precedence over the plain allocation function, which falls back to malloc, and
 * Skel_Free uses the release hook or free. Zeroed records, text copies and the file reader are all
 * built on Skel_Malloc, so a hook set once sees every one of them. Skel_Free always uses the
 * current release function, whichever function made the block.
 */
#include "animation/Skeleton_Memory.h"

#include <cstdlib>
#include <cstring>

#include "platform/MemoryManager.h"
#include "support/LoadSave.h"

void* Skel_Malloc(size_t size, const char* file, int line) {
  const AnimationProcess& p = g_animationProcess;
  if (p.debugMalloc != nullptr) return p.debugMalloc(size, file, line);
  return p.allocate != nullptr ? p.allocate(size) : std::malloc(size);
}

void* Skel_Calloc(size_t count, size_t size, const char* file, int line) {
  // Refuses a product that would wrap, such as count 2 with size SIZE_MAX / 2 + 1, before anything
  // is allocated.
  if (size != 0 && count > SIZE_MAX / size) return nullptr;
  void* block = Skel_Malloc(count * size, file, line);
  if (block != nullptr) std::memset(block, 0, count * size);
  return block;
}

void Skel_Free(void* block) {
  const AnimationProcess& p = g_animationProcess;
  if (p.release != nullptr) {
    p.release(block);
  } else {
    std::free(block);
  }
}

void Skel_SetDebugMalloc(SkelDebugMallocHook hook) { g_animationProcess.debugMalloc = hook; }
void Skel_SetMalloc(SkelMallocHook hook) { g_animationProcess.allocate = hook; }
void Skel_SetFree(SkelFreeHook hook) { g_animationProcess.release = hook; }

char* Skel_CopyBytes(const char* text, size_t length, const char* file, int line) {
  // Here length + 1 would wrap to 0.
  if (length == SIZE_MAX) return nullptr;
  char* copy = static_cast<char*>(Skel_Malloc(length + 1, file, line));
  if (copy == nullptr) return nullptr;
  if (length != 0) std::memcpy(copy, text, length);
  copy[length] = '\0';
  return copy;
}

char* Skel_CopyText(const char* text, const char* file, int line) {
  if (text == nullptr) return nullptr;
  return Skel_CopyBytes(text, std::strlen(text), file, line);
}

char* Util_ReadFile(const char* path, int32_t* length) {
  if (path == nullptr) return nullptr;
  int size = 0;
  // When the save area has the file, its copy is the one read.
  void* bytes = LoadSave_SaveFileExists(path) ? LoadSave_ReadSaveFile(path, &size) : LoadSave_ReadGameFile(path, &size);
  if (bytes == nullptr) return nullptr;
  // The bytes are moved into a Skel_Malloc block so that the caller frees them with Skel_Free. The
  // loader's buffer goes back to the memory manager right after, whether or not the copy
  // succeeded.
  char* text = Skel_CopyBytes(static_cast<const char*>(bytes), static_cast<size_t>(size), __FILE__, __LINE__);
  MemoryManager::Free(bytes);
  if (text == nullptr) return nullptr;
  // *length is written only on success.
  if (length != nullptr) *length = size;
  return text;
}
