// Sprites: the one table of the game's sprites, one slot per sprite index (platform/ResourceTable.h).
// The table is emptied before the game data is read, filled from the sprite chunk ("SPRT"),
// grown by run-time additions and torn down at shutdown. Slots are never reused: a sprite added
// at run time appends a slot named "__newsprite<index>". Main thread only.
#pragma once

#include <cstdint>

#include "sprite/Sprite_State.h"

class BoundedReader;
class CSprite;
class HTTP_REQ_CONTEXT;

// The flag word of a download's request.
constexpr uint32_t kSpriteLoadPrecise = 1;
constexpr uint32_t kSpriteLoadRemoveBack = 2;
constexpr uint32_t kSpriteLoadSmooth = 4;
constexpr uint32_t kSpriteLoadCarried = 8;

// The request record of a download: the slot it fills, the frame count, the origin and the flag
// word. Made per request, freed by the request's cleanup.
struct SpriteHttpRequest {
  int32_t index;
  int32_t frames;
  int32_t xOrigin;
  int32_t yOrigin;
  uint32_t flags;
};

// Deletes every record and name: the table is empty (before the chunk walk).
void Sprite_Init();
// Reads the sprite chunk: a count and one entry offset per slot (0 leaves the slot empty), each
// entry read by CSprite::LoadFromChunk with its name copied into the slot. False, after a line on
// DebugConsole, when the count, an entry or its name does not lie inside the chunk or the file,
// or an entry is refused; the table is then empty.
bool Sprite_LoadChunk(BoundedReader& chunk);
// Makes the own textures and page entries of every sprite, once the graphics device exists.
void Sprite_InitTextures();
// At shutdown: every sprite's own textures, then every record and name.
void Sprite_FreeAll();

// True when 0 <= index < count and the slot holds a record.
bool Sprite_Exists(int32_t index);
// The record of slot `index`, or null.
CSprite* Sprite_Data(int32_t index);
// The slot's name; "<undefined>" for an index that names no sprite (null for a filled slot
// without a name).
const char* Sprite_GetName(int32_t index);
// The index of the first filled slot whose name equals `name` byte for byte (case matters), or
// -1 when none does (also for a null name).
int32_t Sprite_FindByName(const char* name);
// Appends a slot with a new empty record named "__newsprite<index>"; answers the index.
int32_t Sprite_AddEmpty();
// The number of slots, empty ones included.
int32_t Sprite_Count();

// A sprite from a file or an http(s) URL (`carried` travels with the request and is not used).
// A URL appends a slot with an empty record (0 frames) at once, starts its download (Http_Get,
// completion Sprite_OnHttpLoaded) and answers the index. A file name is looked up in the save
// area, then in the game folder; a ".qxs" file is read as vector data, anything else as an image
// or skeleton (CSprite::LoadFromFile, keeping the image's alpha unless the background is
// removed). Answers the new index, or -1 with no slot left behind (null name, a file in neither
// place, one that does not load): the next addition takes the same index.
int32_t Sprite_Add(const char* name, int32_t frames, bool precise, bool removeBack, bool smooth, bool carried,
                   int32_t xOrigin, int32_t yOrigin);
// Loads a file or URL into slot `index` (an empty slot in range gets a new record and keeps its
// name). False for an index out of range and for a file in neither place; a URL starts the
// download into the slot and answers false at once; otherwise the load's answer.
bool Sprite_Replace(int32_t index, const char* name, int32_t frames, bool precise, bool removeBack, bool smooth,
                    bool carried, int32_t xOrigin, int32_t yOrigin);
// The completion of a download: makes a map of "filename" (the URL), "id" (the slot),
// "http_status" and "status" (0 when bytes arrived, else -1), stores its index in *outMap and
// answers 60, the image-loaded event. With status 200, bytes and the slot still filled, the bytes
// are decoded into the slot's record by their first bytes (JPEG, GIF, PNG); bytes that do not
// decode log "Failed to decode data in Sprite_Add %s\n" with the URL.
int32_t Sprite_OnHttpLoaded(HTTP_REQ_CONTEXT* request, void* userData, int32_t* outMap);
// The cleanup of a download: frees its SpriteHttpRequest.
void Sprite_FreeHttpRequest(HTTP_REQ_CONTEXT* request);
// False for an index that names no sprite; else the record (with its textures) and the name go
// and the slot stays empty; true.
bool Sprite_Delete(int32_t index);
// A new slot holding a copy of sprite `index` (CSprite::CopyFrom); a sprite of the game data is
// read back from its pages so that the copy owns its bitmaps and textures (it then has no masks).
// -1 when `index` names no sprite.
int32_t Sprite_Duplicate(int32_t index);
// Makes `destination` (an index in range; an empty slot gets a new record) a copy of `source`
// (which must name a sprite). False otherwise, nothing changed.
bool Sprite_Assign(int32_t destination, int32_t source);
