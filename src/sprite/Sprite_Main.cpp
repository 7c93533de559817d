/*
 * Keeps the global sprite table g_sprite: it fills it from a game-data chunk, creates sprites from
 * files or URLs, and duplicates, assigns or deletes slots. File loads finish inside the call. A
 * URL load adds or fills the slot at once, and Sprite_OnHttpLoaded fills it later by decoding the
 * downloaded JPEG, GIF or PNG; Sprite_FreeHttpRequest then frees the request record. Each path
 * that loads or copies into a record ends with Bind, so the record again holds its slot index and
 * name. Sprite_Init resets the state, and Sprite_FreeAll frees every record's textures before
 * doing the same.
 */
#include "sprite/Sprite_Main.h"

#include "base/BoundedReader.h"
#include <strings.h>

#include <cstring>

#include "base/VCL.h"
#include "networking/Networking_Http.h"
#include "platform/MemoryManager.h"
#include "platform/Renew.h"
#include "sprite/Sprite_Class.h"
#include "support/LoadSave.h"
#include "support/Support_Data_Structures.h"

SpriteState::SpriteState() = default;
// Frees the table's records and every shared mask buffer held in sharedMasks.
SpriteState::~SpriteState() {
  table.FreeAll();
  for (auto& [key, data] : sharedMasks) MemoryManager::Free(data);
}

namespace {

// The event code that Sprite_OnHttpLoaded returns with its result map.
constexpr int32_t kEventImageLoaded = 60;

bool IsUrl(const char* name) {
  return name != nullptr && (std::strncmp(name, "http://", 7) == 0 || std::strncmp(name, "https://", 8) == 0);
}

// Starts the download of `url` into slot `index`.
void StartDownload(const char* url, int32_t index, int32_t frames, bool precise, bool removeBack, bool smooth,
                   bool carried, int32_t xOrigin, int32_t yOrigin) {
  // The load options are packed into one word in the request; Sprite_OnHttpLoaded unpacks them.
  const uint32_t flags = (precise ? kSpriteLoadPrecise : 0u) | (removeBack ? kSpriteLoadRemoveBack : 0u) |
                         (smooth ? kSpriteLoadSmooth : 0u) | (carried ? kSpriteLoadCarried : 0u);
  auto* request = new SpriteHttpRequest{index, frames, xOrigin, yOrigin, flags};
  // If Http_Get fails, the request is deleted here; otherwise Sprite_FreeHttpRequest is passed as
  // its free callback.
  if (!Http_Get(url, -1, Sprite_OnHttpLoaded, Sprite_FreeHttpRequest, request)) delete request;
}

// The file is in the save area or in the game folder.
bool FileFound(const char* name) {
  return name != nullptr && (LoadSave_SaveFileExists(name) || LoadSave_GameFileExists(name));
}

// Loads the file into `sprite`: vector data for a ".qxs" name, else an image or a skeleton.
bool LoadFile(CSprite* sprite, const char* name, const SpriteLoadArgs& args) {
  const char* dot = std::strrchr(name, '.');
  // The dot must lie in the last path component and the match ignores case, so "a.QXS" is vector
  // data but "d.qxs/b" is not.
  if (dot != nullptr && std::strchr(dot, '/') == nullptr && strcasecmp(dot, ".qxs") == 0) {
    return sprite->LoadVectorFile(name, args.xOrigin, args.yOrigin);
  }
  return sprite->LoadFromFile(name, args);
}

// The record of slot `index` (in range), made empty first when the slot is empty; the slot's
// name is kept.
CSprite* FillSlot(int32_t index) {
  // Callers check that the index is in range before calling.
  CSprite* sprite = Sprite_Data(index);
  if (sprite == nullptr) {
    sprite = new CSprite();
    g_sprite.table.Set(index, sprite, nullptr);  // an empty slot has no name
  }
  return sprite;
}

// The record carries its slot again (loads and copies clear it).
void Bind(int32_t index) {
  // Callers call this only after the slot holds a record.
  CSprite* sprite = Sprite_Data(index);
  sprite->m_index = index;
  sprite->m_name = g_sprite.table.Name(index);
}

}  // namespace

// Also runs at the start of chunk loading and after any failed entry.
void Sprite_Init() { Renew(g_sprite); }

bool Sprite_LoadChunk(BoundedReader& chunk) {
  Sprite_Init();
  uint32_t count = 0;
  // Rejects a count above INT32_MAX, or one whose table of 4-byte offsets does not fit the chunk.
  if (!chunk.U32(&count) || count > INT32_MAX || !chunk.Fits(count, 4)) {
    DebugConsole->Output("Game data: the sprite chunk holds fewer entries than its count %u\n", count);
    return false;
  }
  ResourceTable<CSprite>& table = g_sprite.table;
  table.Reset(static_cast<int32_t>(count));
  for (uint32_t i = 0; i < count; ++i) {
    uint32_t offset = 0;
    // Offset i sits after the 4-byte count. The offsets are measured from the position
    // chunk.Offset() reports, so the chunk's own offset is subtracted below.
    chunk.ReadAt(4 + 4ull * i, &offset);
    if (offset == 0) continue;  // an empty slot
    const int32_t index = static_cast<int32_t>(i);
    // The entry runs from its offset to the end of the chunk.
    const char* name = nullptr;
    uint32_t nameOffset = 0;
    // The first test runs before the unsigned subtraction, so an offset before the chunk cannot
    // wrap into range.
    const bool inside = offset >= chunk.Offset() && offset - chunk.Offset() < chunk.Size();
    BoundedReader entry = inside ? chunk.Sub(offset - chunk.Offset(), chunk.Size() - (offset - chunk.Offset()))
                                 : chunk.Sub(chunk.Size(), 0);
    // Any bad entry aborts the whole load and resets the table, so no partly filled table remains.
    if (!inside || !entry.ReadAt(0, &nameOffset) || !entry.TextAt(nameOffset, &name)) {
      DebugConsole->Output("Game data: sprite %d or its name lies outside the sprite chunk\n", index);
      Sprite_Init();
      return false;
    }
    CSprite* sprite = new CSprite();
    if (!sprite->LoadFromChunk(entry, index)) {
      delete sprite;
      Sprite_Init();
      return false;
    }
    // The table holds the name, and the record keeps the pointer that Set returns.
    sprite->m_name = table.Set(index, sprite, name);
    sprite->m_index = index;
  }
  return true;
}

void Sprite_InitTextures() {
  // Creates each loaded record's textures and local page entries.
  g_sprite.table.ForEach([](int32_t, CSprite* sprite) {
    sprite->InitTexture();
    sprite->InitLocalTPE();
  });
}

void Sprite_FreeAll() {
  // Textures are freed record by record before the whole state is reset.
  g_sprite.table.ForEach([](int32_t, CSprite* sprite) { sprite->FreeTextures(); });
  Renew(g_sprite);
}

bool Sprite_Exists(int32_t index) { return g_sprite.table.Exists(index); }

CSprite* Sprite_Data(int32_t index) { return g_sprite.table.Data(index); }

const char* Sprite_GetName(int32_t index) { return g_sprite.table.Name(index); }

int32_t Sprite_FindByName(const char* name) { return g_sprite.table.FindByName(name); }

// Appends at the end and binds the new record to its index and name at once.
int32_t Sprite_AddEmpty() {
  CSprite* sprite = new CSprite();
  const int32_t index = g_sprite.table.Append(sprite);
  sprite->m_index = index;
  sprite->m_name = g_sprite.table.Name(index);
  return index;
}

int32_t Sprite_Count() { return g_sprite.table.Count(); }

int32_t Sprite_Add(const char* name, int32_t frames, bool precise, bool removeBack, bool smooth, bool carried,
                   int32_t xOrigin, int32_t yOrigin) {
  if (name == nullptr) return -1;
  // A URL returns its new index at once; the slot stays empty until the data decodes, and it
  // remains even if the download fails.
  if (IsUrl(name)) {
    const int32_t index = Sprite_AddEmpty();
    StartDownload(name, index, frames, precise, removeBack, smooth, carried, xOrigin, yOrigin);
    return index;
  }
  if (!FileFound(name)) return -1;
  const int32_t index = Sprite_AddEmpty();
  // The last field is set to the inverse of removeBack.
  const SpriteLoadArgs args{frames, precise, removeBack, smooth, carried, xOrigin, yOrigin, !removeBack};
  if (!LoadFile(Sprite_Data(index), name, args)) {
    // On failure the slot just appended is removed and its record deleted, so Count is unchanged.
    delete g_sprite.table.DropLast();
    return -1;
  }
  Bind(index);
  return index;
}

bool Sprite_Replace(int32_t index, const char* name, int32_t frames, bool precise, bool removeBack, bool smooth,
                    bool carried, int32_t xOrigin, int32_t yOrigin) {
  // An in-range slot may be empty; FillSlot gives it a record.
  if (index < 0 || index >= g_sprite.table.Count()) return false;
  if (IsUrl(name)) {
    FillSlot(index);
    Bind(index);
    StartDownload(name, index, frames, precise, removeBack, smooth, carried, xOrigin, yOrigin);
    // Returns false even though the download has started. The slot keeps its record, or gets an
    // empty one, until the data decodes.
    return false;
  }
  if (!FileFound(name)) return false;
  const SpriteLoadArgs args{frames, precise, removeBack, smooth, carried, xOrigin, yOrigin, !removeBack};
  // The record is bound even when the load fails.
  const bool loaded = LoadFile(FillSlot(index), name, args);
  Bind(index);
  return loaded;
}

int32_t Sprite_OnHttpLoaded(HTTP_REQ_CONTEXT* request, void* userData, int32_t* outMap) {
  const auto* load = static_cast<const SpriteHttpRequest*>(userData);
  const int32_t index = load != nullptr ? load->index : -1;
  // The map is built for every completion. Its status is 0 when any bytes arrived and -1
  // otherwise, and its id is -1 without user data.
  const bool arrived = request->m_data != nullptr && request->m_bytesReceived > 0;
  *outMap = CreateDsMap({{"filename", 0.0, request->m_url != nullptr ? request->m_url : ""},
                         {"id", static_cast<double>(index), nullptr},
                         {"http_status", static_cast<double>(request->m_httpStatus.load()), nullptr},
                         {"status", arrived ? 0.0 : -1.0, nullptr}});
  CSprite* sprite = Sprite_Data(index);
  // Loads only on HTTP 200 with data and a slot that still holds a record.
  if (request->m_httpStatus == 200 && arrived && sprite != nullptr) {
    const bool removeBack = (load->flags & kSpriteLoadRemoveBack) != 0;
    const SpriteLoadArgs args{load->frames, (load->flags & kSpriteLoadPrecise) != 0, removeBack,
                              (load->flags & kSpriteLoadSmooth) != 0, (load->flags & kSpriteLoadCarried) != 0,
                              load->xOrigin, load->yOrigin, !removeBack};
    const auto* bytes = static_cast<const uint8_t*>(request->m_data);
    const uint64_t size = static_cast<uint64_t>(request->m_bytesReceived);
    // The format is chosen by its leading bytes, and a decoder runs only when its signature
    // matches. Data of any other format, or that its decoder rejects, is only logged.
    const bool decoded =
        (size >= 3 && std::memcmp(bytes, "\xFF\xD8\xFF", 3) == 0 && sprite->LoadJPEG(bytes, size, args)) ||
        (size >= 4 && std::memcmp(bytes, "GIF8", 4) == 0 && sprite->LoadGIF(bytes, size, args)) ||
        (size >= 4 && std::memcmp(bytes, "\x89PNG", 4) == 0 && sprite->LoadPNG(bytes, size, args));
    if (decoded) {
      Bind(index);
    } else {
      DebugConsole->Output("Failed to decode data in Sprite_Add %s\n", request->m_url);
    }
  }
  return kEventImageLoaded;
}

void Sprite_FreeHttpRequest(HTTP_REQ_CONTEXT* request) {
  // Clears m_userData after deleting, so a second call deletes nullptr.
  delete static_cast<SpriteHttpRequest*>(request->m_userData);
  request->m_userData = nullptr;
}

bool Sprite_Delete(int32_t index) { return g_sprite.table.Delete(index); }

int32_t Sprite_Duplicate(int32_t index) {
  const CSprite* source = Sprite_Data(index);
  if (source == nullptr) return -1;
  const int32_t copy = Sprite_AddEmpty();
  CSprite* sprite = Sprite_Data(copy);
  sprite->CopyFrom(*source);
  // Otherwise the copy keeps what CopyFrom gave it.
  if (sprite->m_bitmaps.Count() == 0 && sprite->DuplicateBitmaps()) {
    // The copy draws from its own textures now; the game data's entries are no longer shared.
    sprite->DropSharedPageEntries();
    sprite->InitTexture();
    sprite->InitLocalTPE();
  }
  Bind(copy);
  return copy;
}

bool Sprite_Assign(int32_t destination, int32_t source) {
  const CSprite* from = Sprite_Data(source);
  // The source must hold a record; the destination must be in range but may be empty.
  if (from == nullptr || destination < 0 || destination >= g_sprite.table.Count()) return false;
  CSprite* to = FillSlot(destination);
  to->CopyFrom(*from);
  Bind(destination);
  return true;
}
