// The skeletal runtime's process-wide part: the three allocation hooks every runtime record goes
// through, the y-down flag of bone world transforms, the last JSON parse error, and the host's
// page-texture callbacks of the atlas reader. All of it lives for the whole process: a game
// restart keeps it (nothing clears the y-down flag once a skeleton has been drawn). Written only
// by this folder's functions (Skeleton_Memory.h, Bone_SetYDown, the JSON parser,
// Atlas_SetTextureCallbacks). Main thread only: parses and poses never overlap.
#pragma once

#include <cstddef>
#include <cstdint>

struct AtlasPage;
class CInstance;

// Allocation with the caller's source file and line; when set it serves every allocation.
using SkelDebugMallocHook = void* (*)(size_t size, const char* file, int line);
// Plain allocation of `size` bytes; null when it fails.
using SkelMallocHook = void* (*)(size_t size);
// Release of a block from either allocation hook (null is allowed).
using SkelFreeHook = void (*)(void* block);
// The host's texture for an atlas page: sets the page's texture id, width and height from the
// page file at `path` (or from an image the host already holds).
using AtlasPageTextureHook = void (*)(AtlasPage* page, const char* path);
// The host's release of a page's texture.
using AtlasPageDisposeHook = void (*)(AtlasPage* page);

struct AnimationProcess {
  SkelDebugMallocHook debugMalloc = nullptr;  // unset at start
  SkelMallocHook allocate = nullptr;           // null: the C library's malloc
  SkelFreeHook release = nullptr;              // null: the C library's free
  int32_t yDown = 0;                           // Bone_SetYDown; 0 at start
  // Where the last failed JSON parse stopped, and the end of the text it parsed (the text is not
  // terminated); both null after a parse that did not fail on its syntax.
  const char* jsonError = nullptr;
  const char* jsonErrorEnd = nullptr;
  // The host's page-texture callbacks; null: a page gets no texture (id 0, size 0 × 0) and
  // nothing is released.
  AtlasPageTextureHook createTexture = nullptr;
  AtlasPageDisposeHook disposeTexture = nullptr;
  // The page image of the game-data skeleton being loaded (inside the game image), or null for
  // a skeleton loaded from files, and the size its atlas page is given.
  const uint8_t* pendingImage = nullptr;
  uint64_t pendingImageLength = 0;
  int32_t pendingPageWidth = 0;
  int32_t pendingPageHeight = 0;
  // The host's current room speed (null: 30) and Animation Update event (null: none).
  int32_t (*roomSpeed)() = nullptr;
  void (*animationUpdate)(CInstance* instance) = nullptr;
};
extern AnimationProcess& g_animationProcess;
