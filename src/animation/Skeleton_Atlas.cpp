#include "animation/Skeleton_Atlas.h"

#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "animation/Skeleton_Attachment.h"
#include "animation/Skeleton_Memory.h"

namespace {

const char* const kFormatNames[] = {"Alpha", "Intensity", "LuminanceAlpha", "RGB565", "RGBA4444", "RGB888", "RGBA8888"};
const char* const kFilterNames[] = {"Nearest", "Linear", "MipMap", "MipMapNearestNearest", "MipMapLinearNearest",
                                    "MipMapNearestLinear", "MipMapLinearLinear"};

// A run of bytes inside the atlas text: [begin, end).
struct Token {
  const char* begin = nullptr;
  const char* end = nullptr;
  size_t Length() const { return static_cast<size_t>(end - begin); }
};

bool IsSpace(char c) {
  const unsigned char u = static_cast<unsigned char>(c);
  return u == ' ' || (u >= '\t' && u <= '\r');
}

void Trim(Token& t) {
  while (t.begin < t.end && IsSpace(*t.begin)) ++t.begin;
  while (t.end > t.begin && IsSpace(t.end[-1])) --t.end;
}

// True when `name` begins with the token's bytes.
bool Equals(const Token& t, const char* name) {
  const size_t n = t.Length();
  return n == 0 || (std::strlen(name) >= n && std::memcmp(name, t.begin, n) == 0);
}

// The position of the name the token equals, tried from the last to the first; -1 when none.
template <size_t N>
int32_t IndexOf(const char* const (&names)[N], const Token& t) {
  for (size_t i = N; i-- > 0;) {
    if (Equals(t, names[i])) return static_cast<int32_t>(i);
  }
  return -1;
}

// A base-10 integer as strtol reads it from the token, held to the 32-bit range.
int32_t ToInt(const Token& t) {
  if (t.Length() == 0) return 0;  // also a tuple value no line has set yet
  const std::string text(t.begin, t.Length());
  const long value = std::strtol(text.c_str(), nullptr, 10);
  if (value > INT32_MAX) return INT32_MAX;
  if (value < INT32_MIN) return INT32_MIN;
  return static_cast<int32_t>(value);
}

// The atlas text's line reader: its own position, and the values of the last tuple line (kept
// between lines; a shorter tuple leaves the later values as they were).
struct AtlasReader {
  const char* position;
  const char* end;
  Token tuple[4];

  // The next line, trimmed; false at the end of the text.
  bool ReadLine(Token& line) {
    if (position >= end) return false;
    line.begin = position;
    const void* feed = std::memchr(position, '\n', static_cast<size_t>(end - position));
    line.end = feed != nullptr ? static_cast<const char*>(feed) : end;
    position = line.end < end ? line.end + 1 : end;
    Trim(line);
    return true;
  }

  // Moves the token's start past the first `c`; false when it holds none.
  static bool BeginPast(Token& t, char c) {
    const void* at = std::memchr(t.begin, c, t.Length());
    if (at == nullptr) return false;
    t.begin = static_cast<const char*>(at) + 1;
    return true;
  }

  // The value after the colon of the next line; false when there is no line or no colon.
  bool ReadValue(Token& value) {
    if (!ReadLine(value) || !BeginPast(value, ':')) return false;
    Trim(value);
    return true;
  }

  // The values after the colon of the next line into `tuple`: their count (1 to 4), 0 when there
  // is no line or no colon (the tuple then stays as it was).
  int ReadTuple() {
    Token line;
    if (!ReadLine(line) || !BeginPast(line, ':')) return 0;
    int i = 0;
    for (; i < 3; ++i) {
      Token value{line.begin, line.end};
      if (!BeginPast(line, ',')) break;
      value.end = line.begin - 1;
      Trim(value);
      tuple[i] = value;
    }
    Token last{line.begin, line.end};
    Trim(last);
    tuple[i] = last;
    return i + 1;
  }
};

// An owned copy of four integers of the tuple; null when the allocation fails.
int32_t* CopyFour(const Token (&tuple)[4]) {
  int32_t* values = Skel_New<int32_t>(4, __FILE__, __LINE__);
  if (values != nullptr) {
    for (int i = 0; i < 4; ++i) values[i] = ToInt(tuple[i]);
  }
  return values;
}

// A texture coordinate: a pixel position over the page size (not 0).
float TexCoord(int64_t position, int32_t size) { return static_cast<float>(position) / static_cast<float>(size); }

// Reads the page lines after the page's name; false when a line is missing.
bool ReadPage(AtlasReader& reader, AtlasPage* page) {
  int n = reader.ReadTuple();
  if (n == 0) return false;
  if (n == 2) {  // the optional size
    page->width = ToInt(reader.tuple[0]);
    page->height = ToInt(reader.tuple[1]);
    if (reader.ReadTuple() == 0) return false;
  }
  page->format = IndexOf(kFormatNames, reader.tuple[0]);
  if (reader.ReadTuple() == 0) return false;
  page->minFilter = IndexOf(kFilterNames, reader.tuple[0]);
  page->magFilter = IndexOf(kFilterNames, reader.tuple[1]);
  Token repeat;
  if (!reader.ReadValue(repeat)) return false;
  page->uWrap = kAtlasWrapNone;
  page->vWrap = kAtlasWrapNone;
  if (!Equals(repeat, "none")) {
    page->uWrap = *repeat.begin == 'y' ? kAtlasClampToEdge : kAtlasRepeat;
    page->vWrap = *repeat.begin == 'x' ? kAtlasClampToEdge : kAtlasRepeat;
  }
  return true;
}

// Reads the region lines after the region's name; false when a line is missing or malformed.
bool ReadRegion(AtlasReader& reader, AtlasRegion* region) {
  Token rotate;
  if (!reader.ReadValue(rotate)) return false;
  region->rotate = Equals(rotate, "true") ? 1 : 0;
  if (reader.ReadTuple() != 2) return false;
  region->x = ToInt(reader.tuple[0]);
  region->y = ToInt(reader.tuple[1]);
  if (reader.ReadTuple() != 2) return false;
  region->width = ToInt(reader.tuple[0]);
  region->height = ToInt(reader.tuple[1]);
  const AtlasPage* page = region->page;
  const int64_t x = region->x, y = region->y;
  if (page->width == 0 || page->height == 0) {  // the page has no texture
    region->u = region->v = region->u2 = region->v2 = 0;
  } else {
    region->u = TexCoord(x, page->width);
    region->v = TexCoord(y, page->height);
    const int64_t across = region->rotate ? region->height : region->width;
    const int64_t down = region->rotate ? region->width : region->height;
    region->u2 = TexCoord(x + across, page->width);
    region->v2 = TexCoord(y + down, page->height);
  }
  int n = reader.ReadTuple();
  if (n == 0) return false;
  if (n == 4) {  // split, then perhaps pad
    region->splits = CopyFour(reader.tuple);
    if (region->splits == nullptr) return false;
    n = reader.ReadTuple();
    if (n == 0) return false;
    if (n == 4) {
      region->pads = CopyFour(reader.tuple);
      if (region->pads == nullptr) return false;
      if (reader.ReadTuple() == 0) return false;
    }
  }
  region->originalWidth = ToInt(reader.tuple[0]);
  region->originalHeight = ToInt(reader.tuple[1]);
  reader.ReadTuple();  // without a colon the offsets take the orig values still in the tuple
  region->offsetX = ToInt(reader.tuple[0]);
  region->offsetY = ToInt(reader.tuple[1]);
  Token index;
  if (!reader.ReadValue(index)) return false;
  region->index = ToInt(index);
  return true;
}

// ---- The atlas attachment loader ----

// The region and where its packed image lies, which every kind made from a region takes.
template <typename T>
void BindRegion(T* self, AtlasRegion* region) {
  self->region = region;
  self->regionOffsetX = region->offsetX;
  self->regionOffsetY = region->offsetY;
  self->regionWidth = region->width;
  self->regionHeight = region->height;
  self->regionOriginalWidth = region->originalWidth;
  self->regionOriginalHeight = region->originalHeight;
}

// A mesh kind bound to the region with its texture rectangle (the reader computes its uvs);
// null when the attachment could not be made.
template <typename T>
Attachment* BindMesh(T* self, AtlasRegion* region) {
  if (self == nullptr) return nullptr;
  BindRegion(self, region);
  self->regionU = region->u;
  self->regionV = region->v;
  self->regionU2 = region->u2;
  self->regionV2 = region->v2;
  self->regionRotate = region->rotate;
  return &self->super;
}

Attachment* AtlasCreateAttachment(AttachmentLoader* loader, Skin*, int32_t kind, const char* name, const char* path) {
  const Atlas* atlas = reinterpret_cast<AtlasAttachmentLoader*>(loader)->atlas;
  if (kind == kAttachmentBoundingBox) {
    BoundingBoxAttachment* box = BoundingBoxAttachment_Create(name);
    return box != nullptr ? &box->super : nullptr;
  }
  if (kind != kAttachmentRegion && kind != kAttachmentMesh && kind != kAttachmentSkinnedMesh) {
    AttachmentLoader_SetUnknownTypeError(loader, kind);
    return nullptr;
  }
  AtlasRegion* region = Atlas_FindRegion(atlas, path);
  if (region == nullptr) {
    AttachmentLoader_SetError(loader, "Region not found: ", path);
    return nullptr;
  }
  if (kind == kAttachmentRegion) {
    RegionAttachment* self = RegionAttachment_Create(name);
    if (self == nullptr) return nullptr;
    BindRegion(self, region);
    RegionAttachment_SetUVs(self, region->u, region->v, region->u2, region->v2, region->rotate);
    return &self->super;
  }
  if (kind == kAttachmentMesh) return BindMesh(MeshAttachment_Create(name), region);
  return BindMesh(SkinnedMeshAttachment_Create(name), region);
}

void AtlasDisposeLoader(AttachmentLoader*) {}  // the atlas is borrowed

constexpr AttachmentLoaderFunctions kAtlasLoaderFunctions{AtlasCreateAttachment, AtlasDisposeLoader};

}  // namespace

void Atlas_SetTextureCallbacks(AtlasPageTextureHook create, AtlasPageDisposeHook dispose) {
  g_animationProcess.createTexture = create;
  g_animationProcess.disposeTexture = dispose;
}

void AtlasPage_CreateTexture(AtlasPage* page, const char* path) {
  if (g_animationProcess.createTexture != nullptr) g_animationProcess.createTexture(page, path);
}

void AtlasPage_DisposeTexture(AtlasPage* page) {
  if (g_animationProcess.disposeTexture != nullptr) g_animationProcess.disposeTexture(page);
}

AtlasPage* AtlasPage_Create(Atlas* atlas, const char* name) {
  AtlasPage* page = Skel_New<AtlasPage>(1, __FILE__, __LINE__);
  if (page == nullptr) return nullptr;
  page->atlas = atlas;
  page->name = Skel_CopyText(name, __FILE__, __LINE__);
  if (name != nullptr && page->name == nullptr) {
    Skel_Free(page);
    return nullptr;
  }
  return page;
}

AtlasRegion* AtlasRegion_Create() { return Skel_New<AtlasRegion>(1, __FILE__, __LINE__); }

Atlas* ParseAtlas(const char* text, size_t length, const char* folder, int32_t userValue) {
  if (text == nullptr) return nullptr;
  Atlas* atlas = Skel_New<Atlas>(1, __FILE__, __LINE__);
  if (atlas == nullptr) return nullptr;
  atlas->userValue = userValue;
  if (folder == nullptr) folder = "";
  const size_t folderLength = std::strlen(folder);
  const bool separator = folderLength > 0 && folder[folderLength - 1] != '/' && folder[folderLength - 1] != '\\';

  AtlasReader reader{text, text + length, {}};
  AtlasPage* page = nullptr;
  AtlasPage* lastPage = nullptr;
  AtlasRegion* lastRegion = nullptr;
  Token line;
  bool ok = true;
  while (ok && reader.ReadLine(line)) {
    if (line.Length() == 0) {
      page = nullptr;
      continue;
    }
    const std::string name(line.begin, line.Length());
    if (page == nullptr) {
      page = AtlasPage_Create(atlas, name.c_str());
      if (page == nullptr) {
        ok = false;
        break;
      }
      (lastPage != nullptr ? lastPage->next : atlas->pages) = page;
      lastPage = page;
      if (!ReadPage(reader, page)) {
        ok = false;
        break;
      }
      const std::string path = std::string(folder) + (separator ? "/" : "") + name;
      AtlasPage_CreateTexture(page, path.c_str());
      continue;
    }
    AtlasRegion* region = AtlasRegion_Create();
    if (region == nullptr) {
      ok = false;
      break;
    }
    (lastRegion != nullptr ? lastRegion->next : atlas->regions) = region;
    lastRegion = region;
    region->page = page;
    region->name = Skel_CopyText(name.c_str(), __FILE__, __LINE__);
    ok = region->name != nullptr && ReadRegion(reader, region);
  }
  if (!ok) {
    Atlas_Dispose(atlas);
    return nullptr;
  }
  return atlas;
}

Atlas* Atlas_CreateFromFile(const char* path, int32_t userValue) {
  if (path == nullptr) return nullptr;
  const char* slash = std::strrchr(path, '/');
  const char* backslash = std::strrchr(path, '\\');
  const char* last = slash == nullptr ? backslash : (backslash == nullptr || slash > backslash ? slash : backslash);
  size_t folderLength = last != nullptr ? static_cast<size_t>(last - path) : 0;
  if (last == path) folderLength = 1;  // a leading only separator is kept
  int32_t length = 0;
  char* text = Util_ReadFile(path, &length);
  if (text == nullptr) return nullptr;
  const std::string folder(path, folderLength);
  Atlas* atlas = ParseAtlas(text, static_cast<size_t>(length), folder.c_str(), userValue);
  Skel_Free(text);
  return atlas;
}

void Atlas_Dispose(Atlas* atlas) {
  if (atlas == nullptr) return;
  for (AtlasPage* page = atlas->pages; page != nullptr;) {
    AtlasPage* next = page->next;
    AtlasPage_DisposeTexture(page);
    Skel_Free(page->name);
    Skel_Free(page);
    page = next;
  }
  for (AtlasRegion* region = atlas->regions; region != nullptr;) {
    AtlasRegion* next = region->next;
    Skel_Free(region->name);
    Skel_Free(region->splits);
    Skel_Free(region->pads);
    Skel_Free(region);
    region = next;
  }
  Skel_Free(atlas);
}

AtlasRegion* Atlas_FindRegion(const Atlas* atlas, const char* name) {
  if (name == nullptr) return nullptr;
  for (AtlasRegion* region = atlas->regions; region != nullptr; region = region->next) {
    if (std::strcmp(region->name, name) == 0) return region;
  }
  return nullptr;
}

AtlasAttachmentLoader* AtlasAttachmentLoader_Create(Atlas* atlas) {
  AtlasAttachmentLoader* self = Skel_New<AtlasAttachmentLoader>(1, __FILE__, __LINE__);
  if (self == nullptr) return nullptr;
  self->super.functions = &kAtlasLoaderFunctions;
  self->atlas = atlas;
  return self;
}

Attachment* AttachmentLoader_NewAttachment(AttachmentLoader* loader, Skin* skin, int32_t kind, const char* name,
                                           const char* path) {
  AttachmentLoader_SetError(loader, nullptr, nullptr);
  return loader->functions->createAttachment(loader, skin, kind, name, path);
}

void AttachmentLoader_Dispose(AttachmentLoader* loader) {
  if (loader == nullptr) return;
  loader->functions->dispose(loader);
  Skel_Free(loader->error1);
  Skel_Free(loader->error2);
  Skel_Free(loader);
}

void AttachmentLoader_SetError(AttachmentLoader* loader, const char* message, const char* detail) {
  Skel_Free(loader->error1);
  Skel_Free(loader->error2);
  loader->error1 = Skel_CopyText(message, __FILE__, __LINE__);
  loader->error2 = Skel_CopyText(detail, __FILE__, __LINE__);
}

void AttachmentLoader_SetUnknownTypeError(AttachmentLoader* loader, int32_t kind) {
  char detail[16];
  std::snprintf(detail, sizeof(detail), "%d", kind);
  AttachmentLoader_SetError(loader, "Unknown attachment type: ", detail);
}
