/*
 * Keeps the game's background table: it is emptied and filled from the background chunk at load,
 * textures are made afterwards, and built-ins add, replace, copy and delete slots while the game
 * runs. A name that starts with an http(s) scheme starts a download instead of a file load. The
 * download's request record carries the slot index and a flag word. Background_OnHttpLoaded
 * decodes the arrived bytes into that slot, and Background_FreeHttpRequest frees the record. All
 * state lives in g_background.table, and a slot that becomes empty keeps its index.
 */
#include "background/Background_Main.h"

#include <cstring>

#include "base/BoundedReader.h"
#include "base/VCL.h"
#include "networking/Networking_Http.h"
#include "platform/Renew.h"
#include "support/LoadSave.h"
#include "support/Support_Data_Structures.h"

BackgroundState::BackgroundState() = default;
BackgroundState::~BackgroundState() = default;

namespace {

// Answered by Background_OnHttpLoaded as the event of a finished image download.
constexpr int32_t kEventImageLoaded = 60;

bool IsUrl(const char* name) {
  return name != nullptr && (std::strncmp(name, "http://", 7) == 0 || std::strncmp(name, "https://", 8) == 0);
}

// Packs the three load options into one word so the request record can carry them until the
// download completes.
uint32_t FlagWord(bool removeBack, bool smooth, bool preload) {
  return (removeBack ? kBackgroundRemoveBack : 0u) | (smooth ? kBackgroundSmooth : 0u) |
         (preload ? kBackgroundPreload : 0u);
}

// Starts the download of `url` into slot `index`.
void StartDownload(const char* url, int32_t index, uint32_t flags) {
  auto* request = new BackgroundHttpRequest{index, flags};
  // If Http_Get refuses, the record is deleted here; once the request is accepted, its cleanup
  // Background_FreeHttpRequest frees it. The slot made for it stays either way.
  if (!Http_Get(url, -1, Background_OnHttpLoaded, Background_FreeHttpRequest, request)) delete request;
}

// The file is in the save area or in the game folder.
bool FileFound(const char* name) {
  return name != nullptr && (LoadSave_SaveFileExists(name) || LoadSave_GameFileExists(name));
}

// The record of slot `index` (in range), made empty and nameless first when the slot is empty.
CBackground* FillSlot(int32_t index) {
  CBackground* background = Background_Data(index);
  // An empty slot gets a fresh record with a null name; both callers check the index range first.
  if (background == nullptr) {
    background = new CBackground();
    g_background.table.Set(index, background, nullptr);
  }
  return background;
}

}  // namespace

void Background_Init() { Renew(g_background); }

bool Background_LoadChunk(BoundedReader& chunk) {
  Background_Init();
  uint32_t count = 0;
  // The INT32_MAX test guards the cast to the table size below; Fits checks that the offset table
  // fits after the count, e.g. count 3 needs 12 bytes left.
  if (!chunk.U32(&count) || count > INT32_MAX || !chunk.Fits(count, 4)) {
    DebugConsole->Output("Game data: the background chunk holds fewer entries than its count %u\n", count);
    return false;
  }
  ResourceTable<CBackground>& table = g_background.table;
  table.Reset(static_cast<int32_t>(count));
  for (uint32_t i = 0; i < count; ++i) {
    uint32_t offset = 0;
    // Entry i's offset sits after the 4-byte count; 64-bit arithmetic avoids overflow, and Fits
    // above already proved the read lies inside, so its result is not tested.
    chunk.ReadAt(4 + 4ull * i, &offset);
    if (offset == 0) continue;  // an empty slot
    auto* background = new CBackground();
    uint32_t nameOffset = 0;
    const char* name = nullptr;
    if (!background->LoadFromChunk(chunk, offset, &nameOffset) || !chunk.TextAt(nameOffset, &name)) {
      DebugConsole->Output("Game data: background %u, its name or its texture-page entry lies outside the file\n", i);
      delete background;
      // Empties the half-filled table so a failed load leaves no partial state.
      Background_Init();
      return false;
    }
    table.Set(static_cast<int32_t>(i), background, name);
  }
  return true;
}

void Background_InitTextures() {
  g_background.table.ForEach([](int32_t, CBackground* background) { background->CreateTexture(); });
}

void Background_FreeAll() { Renew(g_background); }

bool Background_Exists(int32_t index) { return g_background.table.Exists(index); }

CBackground* Background_Data(int32_t index) { return g_background.table.Data(index); }

const char* Background_GetName(int32_t index) { return g_background.table.Name(index); }

int32_t Background_FindByName(const char* name) { return g_background.table.FindByName(name); }

int32_t Background_AddEmpty() { return g_background.table.Append(new CBackground()); }

int32_t Background_Add(const char* name, bool removeBack, bool smooth, bool preload) {
  if (IsUrl(name)) {
    // The slot is appended before the download so its index can be answered at once; it stays an
    // empty record until the bytes arrive.
    const int32_t index = Background_AddEmpty();
    StartDownload(name, index, FlagWord(removeBack, smooth, preload));
    return index;
  }
  if (!FileFound(name)) return -1;
  const int32_t index = Background_AddEmpty();
  Background_Data(index)->LoadFromFile(name, removeBack, smooth, preload, !removeBack);
  return index;
}

bool Background_Replace(int32_t index, const char* name, bool removeBack, bool smooth, bool preload) {
  if (index < 0 || index >= g_background.table.Count()) return false;
  if (IsUrl(name)) {
    FillSlot(index);
    StartDownload(name, index, FlagWord(removeBack, smooth, preload));
    // Answers false even though the download has started; success is known only from the
    // completion event.
    return false;
  }
  if (!FileFound(name)) return false;
  // A decoded image replaces the page entry too; bytes that do not decode leave the record as
  // it was but for its own texture.
  FillSlot(index)->LoadFromFile(name, removeBack, smooth, preload, !removeBack);
  return true;
}

int32_t Background_OnHttpLoaded(HTTP_REQ_CONTEXT* request, void* userData, int32_t* outMap) {
  const auto* load = static_cast<const BackgroundHttpRequest*>(userData);
  // Without a request record the index is -1, so no record is found and nothing is decoded, but
  // the map is still made.
  const int32_t index = load != nullptr ? load->index : -1;
  const bool arrived = request->m_data != nullptr && request->m_bytesReceived > 0;
  *outMap = CreateDsMap({{"filename", 0.0, request->m_url != nullptr ? request->m_url : ""},
                         {"id", static_cast<double>(index), nullptr},
                         {"http_status", static_cast<double>(request->m_httpStatus.load()), nullptr},
                         {"status", arrived ? 0.0 : -1.0, nullptr}});
  CBackground* background = Background_Data(index);
  // The slot may have been deleted during the download; then the bytes are dropped.
  if (request->m_httpStatus == 200 && arrived && background != nullptr) {
    const bool removeBack = (load->flags & kBackgroundRemoveBack) != 0;
    if (!background->DecodeImage(request->m_data, static_cast<uint64_t>(request->m_bytesReceived), removeBack,
                                 (load->flags & kBackgroundSmooth) != 0, (load->flags & kBackgroundPreload) != 0,
                                 !removeBack)) {
      DebugConsole->Output("Failed to decode data in Sprite_Add %s\n", request->m_url);
    }
  }
  return kEventImageLoaded;
}

void Background_FreeHttpRequest(HTTP_REQ_CONTEXT* request) {
  delete static_cast<BackgroundHttpRequest*>(request->m_userData);
  // Cleared so the request no longer points at the freed record.
  request->m_userData = nullptr;
}

bool Background_Delete(int32_t index) { return g_background.table.Delete(index); }

int32_t Background_Duplicate(int32_t index) {
  const CBackground* source = Background_Data(index);
  if (source == nullptr) return -1;
  const int32_t copy = Background_AddEmpty();
  CBackground* background = Background_Data(copy);
  background->Assign(*source);
  // After Assign copies the fields, the copy gets its own pixels, so deleting either background
  // leaves the other intact.
  background->DuplicateBitmap();
  return copy;
}

bool Background_Assign(int32_t destination, int32_t source) {
  const CBackground* from = Background_Data(source);
  if (from == nullptr || destination < 0 || destination >= g_background.table.Count()) return false;
  // No bitmap duplication here, so a game-data source's page entry is shared with the destination.
  FillSlot(destination)->Assign(*from);
  return true;
}
