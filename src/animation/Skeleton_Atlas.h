// Texture atlases and attachment loaders. An atlas text describes one or more page images, each
// holding many packed regions; Atlas reads it into pages and regions and asks the host for a
// texture per page (Atlas_SetTextureCallbacks). Attachment loaders create the attachments of a
// skeleton (Skeleton_Attachment.h); the atlas loader binds region and mesh attachments to the
// atlas region named by their path.
//
// The atlas text: lines end at a line feed and are trimmed of white space at both ends; an empty
// line ends the current page; the first line after it (or at the start) names a page, followed
// by its lines (an optional size "w, h", then format, filter "min, mag" and repeat), then its
// regions: a name line, then rotate, xy, size, an optional split and (only after a split) pad
// of four values, orig, offset and index. Lines are known by their position, not their keys.
// Values follow the line's colon; tuple values are separated by commas (up to four, commas after
// the third belong to the fourth). A token equals a name when the name begins with it.
//
// Runtime records (Skeleton_Memory.h). An atlas must outlive the attachments made from it; its
// disposal does not release page textures unless the host's callback does. Main thread only.
#pragma once

#include <cstddef>
#include <cstdint>

#include "animation/Animation_State.h"

struct Attachment;
struct Skin;
struct AtlasRegion;

// Enumerations are stored as the position of the matching name, -1 when none matches.
// Formats: 0 "Alpha", 1 "Intensity", 2 "LuminanceAlpha", 3 "RGB565", 4 "RGBA4444", 5 "RGB888",
// 6 "RGBA8888". Filters: 0 "Nearest", 1 "Linear", 2 "MipMap", 3 "MipMapNearestNearest",
// 4 "MipMapLinearNearest", 5 "MipMapNearestLinear", 6 "MipMapLinearLinear". Wraps: 0 as
// created ("none"), 1 clamp to edge, 2 repeat. Kept, not used by the host's textures.
enum AtlasWrap : int32_t { kAtlasWrapNone = 0, kAtlasClampToEdge = 1, kAtlasRepeat = 2 };

struct Atlas;

struct AtlasPage {
  Atlas* atlas;  // owner
  char* name;    // owned: the page's file name
  int32_t format;
  int32_t minFilter, magFilter;
  int32_t uWrap, vWrap;
  int32_t textureId;  // set by the host's callback; 0 until then
  int32_t width, height;  // set by the host's callback; the divisors of the regions' uvs
  AtlasPage* next;
};

struct AtlasRegion {
  char* name;
  int32_t x, y, width, height;  // pixels on the page
  float u, v, u2, v2;           // texture coordinates (0 on a page without a size)
  int32_t offsetX, offsetY;     // of the packed image inside the orig rectangle
  int32_t originalWidth, originalHeight;
  int32_t index;
  int32_t rotate;   // stored turned by 90 degrees on the page
  int32_t* splits;  // 4 values, owned, or null
  int32_t* pads;    // 4 values, owned, or null
  AtlasPage* page;
  AtlasRegion* next;
};

struct Atlas {
  AtlasPage* pages;      // file order
  AtlasRegion* regions;  // file order
  int32_t userValue;     // given at creation
};

// Installs the host's page-texture callbacks (null: pages get no texture, nothing is released).
void Atlas_SetTextureCallbacks(AtlasPageTextureHook create, AtlasPageDisposeHook dispose);
// The host's texture for a page whose file is `path`, through the installed callback.
void AtlasPage_CreateTexture(AtlasPage* page, const char* path);
// The host's release of a page's texture, through the installed callback.
void AtlasPage_DisposeTexture(AtlasPage* page);

// Reads `length` bytes of atlas text (no terminator needed, never read past). Page paths are
// `folder` + "/" (unless the folder is empty or ends in "/" or "\") + the page name; each page
// gets AtlasPage_CreateTexture with its path as it is read. Null when any line the format needs
// is missing or malformed (the atlas read so far is released) or an allocation fails.
Atlas* ParseAtlas(const char* text, size_t length, const char* folder, int32_t userValue);
// Reads the atlas file `path` whole (Util_ReadFile: save area, then game folder); its folder is
// the path up to its last "/" or "\" (a leading only separator is kept). Null when the file
// cannot be read or does not parse.
Atlas* Atlas_CreateFromFile(const char* path, int32_t userValue);
// Releases every page (after AtlasPage_DisposeTexture) and region, and the atlas. Null does
// nothing.
void Atlas_Dispose(Atlas* atlas);
// The first region named `name` (byte for byte); null when none.
AtlasRegion* Atlas_FindRegion(const Atlas* atlas, const char* name);
// A zeroed page with a copy of the name / a zeroed region; null when an allocation fails.
AtlasPage* AtlasPage_Create(Atlas* atlas, const char* name);
AtlasRegion* AtlasRegion_Create();

// ---- Attachment loaders ----

struct AttachmentLoader;

struct AttachmentLoaderFunctions {
  // The attachment of `kind` (AttachmentKind) named `name` for the atlas path `path`; null, with
  // or without an error set on the loader.
  Attachment* (*createAttachment)(AttachmentLoader* loader, Skin* skin, int32_t kind, const char* name,
                                  const char* path);
  // Releases what the loader kind owns beyond the head (the error texts are freed by the head).
  void (*dispose)(AttachmentLoader* loader);
};

struct AttachmentLoader {
  char* error1;  // owned message, or null
  char* error2;  // owned detail, or null
  const AttachmentLoaderFunctions* functions;
};

struct AtlasAttachmentLoader {
  AttachmentLoader super;
  Atlas* atlas;  // borrowed
};

// A loader that binds region, mesh and skinned mesh attachments to the atlas's regions by path
// ("Region not found: " with the path when there is none) and makes bounding boxes; any other
// kind fails with "Unknown attachment type: " and the kind number. Null when the allocation fails.
AtlasAttachmentLoader* AtlasAttachmentLoader_Create(Atlas* atlas);
// Clears the loader's error texts, then asks its create function.
Attachment* AttachmentLoader_NewAttachment(AttachmentLoader* loader, Skin* skin, int32_t kind, const char* name,
                                           const char* path);
// Releases the loader: its kind's dispose, the error texts and the record. Null does nothing.
void AttachmentLoader_Dispose(AttachmentLoader* loader);
// Replaces the error texts with copies of `message` and `detail`.
void AttachmentLoader_SetError(AttachmentLoader* loader, const char* message, const char* detail);
// Message "Unknown attachment type: ", detail the kind written with "%d".
void AttachmentLoader_SetUnknownTypeError(AttachmentLoader* loader, int32_t kind);
