// The skeletal runtime's lowest layer: the allocation functions through which every runtime
// record (Skeleton_Json.h, Skeleton_Data.h, Skeleton_Pose.h, Skeleton_Atlas.h, ...) is created
// and released, and the whole-file reader of the atlas and skeleton readers.
//
// Runtime records are plain records on the C library heap (not the memory manager): each has a
// create and a dispose function, names are owned NUL-terminated copies, counts are i32 beside
// pointer arrays, and a record owns what it creates and borrows what it looks up. Main thread
// only.
#pragma once

#include <cstddef>
#include <cstdint>
#include <type_traits>

#include "animation/Animation_State.h"

// `size` bytes from the debug hook (with the caller's file and line) when one is set, else from
// the plain allocation function. Null when the allocation fails.
void* Skel_Malloc(size_t size, const char* file, int line);
// count × size bytes as Skel_Malloc gives them, zero-filled. Null, with nothing allocated or
// zeroed, when the allocation fails or count × size does not fit a size.
void* Skel_Calloc(size_t count, size_t size, const char* file, int line);
// Releases a block of either function through the release function; null does nothing.
void Skel_Free(void* block);

// Replace the debug hook (null unsets it), the plain allocation function and the release
// function (null restores the C library's malloc / free).
void Skel_SetDebugMalloc(SkelDebugMallocHook hook);
void Skel_SetMalloc(SkelMallocHook hook);
void Skel_SetFree(SkelFreeHook hook);

// `count` zeroed records of a plain type (Skel_Calloc); null when it fails.
template <typename T>
T* Skel_New(size_t count, const char* file, int line) {
  static_assert(std::is_trivial_v<T>, "runtime records are plain");
  return static_cast<T*>(Skel_Calloc(count, sizeof(T), file, line));
}

// An owned copy of `text` (Skel_Malloc); null for null text or a failed allocation.
char* Skel_CopyText(const char* text, const char* file, int line);
// An owned copy of `length` bytes of `text`, terminated; null when the allocation fails.
char* Skel_CopyBytes(const char* text, size_t length, const char* file, int line);

// Reads the file named `path` whole. The name is mapped into the save area and onto the game
// folder (support/LoadSave.h): the save area's file when it exists there, else the game
// folder's; a game never reads outside them. Answers a Skel_Malloc block holding the file's
// bytes followed by one terminating 0 byte, and stores the file's length (without that byte) in
// *length; null when the file cannot be read, *length then untouched. The caller frees the block
// with Skel_Free.
char* Util_ReadFile(const char* path, int32_t* length);
