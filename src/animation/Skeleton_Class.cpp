/*
 * Loads skeleton sprites, either from a game-data chunk holding scrambled JSON and atlas text
 * followed by a PNG page, or from a matching .atlas/.json file pair, and draws them posed at a
 * frame or a time. CSkeletonSprite owns the atlas, reader and skeleton data; each
 * CSkeletonInstance builds its own skeleton, animation state and bounds from that data, and keeps
 * the last frame it posed. Pose turns the step from the last frame to the new one into seconds at
 * room speed and advances the animation state by that much. It then writes position, flip, scale
 * and rotation onto the skeleton and root bone, refreshes world transforms, and rebuilds the
 * bounds that every collision test reads after posing. g_animationProcess is shared by all of
 * them: host hooks for room speed and per-instance animation updates, and the pending image that
 * the page-texture callback reads while an atlas is parsed.
 */
#include "animation/Skeleton_Class.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>

#include "animation/Animation_State.h"
#include "animation/Skeleton_Animation.h"
#include "animation/Skeleton_Atlas.h"
#include "animation/Skeleton_Attachment.h"
#include "animation/Skeleton_Bounds.h"
#include "animation/Skeleton_Data.h"
#include "animation/Skeleton_Memory.h"
#include "animation/Skeleton_Pose.h"
#include "animation/Skeleton_Reader.h"
#include "animation/Skeleton_Tracks.h"
#include "base/VCL.h"
#include "graphics/Graphics_Batch.h"
#include "graphics/Graphics_Primitive.h"
#include "graphics/Graphics_RenderState.h"
#include "graphics/Graphics_State.h"
#include "graphics/Graphics_Texture.h"
#include "graphics/PNG_Reader.h"
#include "graphics/TPageEntry.h"
#include "platform/Numeric.h"
#include "support/Support_Data_Structures.h"
#include "variable/Instance_Class.h"
#include "variable/ScriptValue.h"

namespace {

// Starting value of the rolling key in UnscrambleBytes.
constexpr uint8_t kScrambleKey = 73;
// Frames per second used by RoomSpeed when the host has installed no room-speed hook.
constexpr int32_t kDefaultRoomSpeed = 30;
// Primitive kind handed to AllocVerts by DrawTriangles: three unshared vertices per triangle.
constexpr int32_t kTriangleList = 4;
// Tracks a script may name: the animation state keeps an array as long as the highest track.
constexpr int32_t kMaxTracks = 1024;

// Reads the host hook on every call, so a room-speed change takes effect on the next frame
// conversion.
int32_t RoomSpeed() {
  return g_animationProcess.roomSpeed != nullptr ? g_animationProcess.roomSpeed() : kDefaultRoomSpeed;
}

// The frames of `duration` seconds at the current room speed.
int32_t FrameCount(float duration) {
  // Rounds half up for non-negative products: at 30 frames per second, 1.5 s gives 45.0 + 0.5,
  // truncated to 45, and 0.25 s gives 7.5 + 0.5 = 8.
  return num::TruncInt32(static_cast<double>(static_cast<float>(RoomSpeed()) * duration) + 0.5);
}

// The frame `time` seconds into an animation of `duration` seconds.
int32_t FrameAtTime(float time, float duration) {
  // Catches zero, negative and NaN durations alike, so the division below only runs with a
  // positive duration.
  if (!(duration > 0.0f)) return 0;
  const int32_t n = FrameCount(duration);
  // At 30 frames per second and 2 s, n is 60; time 0.5 gives 60 * 0.5 / 2 = 15, plus 0.5,
  // truncated to 15. A time past the duration gives a frame beyond n, which Pose wraps modulo n.
  return num::TruncInt32(static_cast<double>(static_cast<float>(n) * time / duration) + 0.5);
}

// Listener that Init installs on every animation state; it drops every event and notification.
void IgnoreNotification(AnimationState*, int32_t, int32_t, Event*, int32_t) {}

// A page size measured against the texture as made: a texture may be larger than its image
// (padded to a power of two), and texture coordinates are fractions of the texture.
int32_t ScaledToTexture(int32_t size, int32_t imageSize, int32_t textureId, bool horizontal) {
  // Example: a 100-pixel-wide image in a 128-wide texture has inverseWidth 1/128, so the scale is
  // 128 / 100 = 1.28 and a size of 100 becomes 128.
  const TextureEntry* texture = GR_Texture_GetEntry(textureId);
  // With no texture entry or a non-positive image size the size is returned unscaled, which also
  // avoids a division by zero below.
  if (texture == nullptr || imageSize <= 0) return size;
  const float inverse = horizontal ? texture->inverseWidth : texture->inverseHeight;
  if (!(inverse > 0.0f)) return size;
  const double scale = 1.0 / inverse / imageSize;
  return num::TruncInt32(size * scale + 0.5);
}

// The atlas page texture of a skeleton sprite: from the pending game-data image (the page keeps
// the payload's size) or from the page file (the page gets the decoded size).
void CreatePageTexture(AtlasPage* page, const char* path) {
  AnimationProcess& process = g_animationProcess;
  int32_t width = 0, height = 0;
  // LoadFromChunk sets the pending image for the length of its atlas parse; LoadFromFile clears
  // it, so the page file is read instead.
  if (process.pendingImage != nullptr) {
    uint32_t* pixels = DecodePNG(process.pendingImage, process.pendingImageLength, &width, &height, false);
    // A failed decode leaves the page's texture id and size as they were.
    if (pixels == nullptr) return;
    page->textureId = GR_Texture_Create(width, height, pixels, static_cast<uint64_t>(width) * height * 4);
    FreeDecodedPNG();
    // Here the page size comes from the chunk header rather than from the decoded image, but it is
    // still scaled by texture size over decoded size.
    page->width = ScaledToTexture(process.pendingPageWidth, width, page->textureId, true);
    page->height = ScaledToTexture(process.pendingPageHeight, height, page->textureId, false);
    return;
  }
  int32_t length = 0;
  // The path is the one the atlas parser passes for the page.
  char* bytes = Util_ReadFile(path, &length);
  if (bytes == nullptr) return;
  uint32_t* pixels =
      DecodePNG(reinterpret_cast<const uint8_t*>(bytes), static_cast<uint64_t>(length), &width, &height, false);
  // On a failed decode the page is left untouched, but the file bytes are still freed below.
  if (pixels != nullptr) {
    page->textureId = GR_Texture_Create(width, height, pixels, static_cast<uint64_t>(width) * height * 4);
    FreeDecodedPNG();
    page->width = ScaledToTexture(width, width, page->textureId, true);
    page->height = ScaledToTexture(height, height, page->textureId, false);
  }
  // Freed on both decode outcomes.
  Skel_Free(bytes);
}

// Runs `parse` with the skeleton sprites' page callbacks installed, then puts back the ones that
// were there.
template <typename F>
void WithPageTextures(F parse) {
  AnimationProcess& process = g_animationProcess;
  // The current hooks are saved so the callbacks that were installed before the parse can be put
  // back afterwards.
  const AtlasPageTextureHook create = process.createTexture;
  const AtlasPageDisposeHook dispose = process.disposeTexture;
  // During the parse pages get textures from CreatePageTexture, and no dispose hook is installed.
  Atlas_SetTextureCallbacks(CreatePageTexture, nullptr);
  parse();
  Atlas_SetTextureCallbacks(create, dispose);
}

// Truncates and keeps only the low 8 bits: 255.0 gives 255, but 256.0 gives 0, so channel products
// above 1 wrap around instead of clamping.
uint32_t ColourByte(double value) { return static_cast<uint32_t>(num::TruncInt32(value)) & 0xFFu; }

HardwareTexture* RegionTexture(const AtlasRegion* region) {
  // A region or page that is missing falls back to texture id 0.
  const int32_t id = region != nullptr && region->page != nullptr ? region->page->textureId : 0;
  return GR_Texture_GetHardware(id);
}

// Scratch for world vertices, reused by every mesh draw.
std::vector<float>& Scratch(int32_t count) {
  // One static buffer is shared by every caller and only grows; a later resize moves its data, so
  // a pointer from data() must be finished with before Scratch is called again.
  static std::vector<float> scratch;
  if (scratch.size() < static_cast<size_t>(count)) scratch.resize(static_cast<size_t>(count));
  return scratch;
}

// One vertex per triangle index: the world position and page coordinates of that vertex.
void DrawTriangles(const float* world, const float* uvs, int32_t floatCount, const int32_t* triangles,
                   int32_t trianglesCount, HardwareTexture* texture, uint32_t colour) {
  // No vertices are allocated when there are no triangle indices.
  if (trianglesCount <= 0) return;
  auto* out = static_cast<TexturedVertex*>(AllocVerts(kTriangleList, texture, kVertexSizeTextured, trianglesCount));
  const float z = g_graphics.renderStates.depth2D;
  for (int32_t i = 0; i < trianglesCount; ++i) {
    // An index that is negative or past the vertex data reads vertex 0 instead: with 8 floats,
    // indices 0 to 3 are valid and index 4 (9 < 8 fails) uses k = 0.
    const int32_t k = triangles[i] >= 0 && triangles[i] * 2 + 1 < floatCount ? triangles[i] * 2 : 0;
    // With fewer than two floats there is no vertex 0 either, so position and page coordinates are
    // all zero.
    const bool inside = floatCount >= 2;
    out[i] = {inside ? world[k] : 0.0f, inside ? world[k + 1] : 0.0f, z, colour,
              inside ? uvs[k] : 0.0f,   inside ? uvs[k + 1] : 0.0f};
  }
}

// The returned value holds a string; each caller releases it with ReleaseValue once it is done.
ScriptValue StringValue(const char* text) {
  ScriptValue value{};
  SetString(&value, text);
  return value;
}

void AppendText(CDS_List* list, const char* text) {
  // A null name is appended as an empty string, so the list keeps one entry per item.
  ScriptValue value = StringValue(text != nullptr ? text : "");
  list->Add(&value);
  // The local value is released after Add has taken the string into the list.
  ReleaseValue(&value);
}

// A map entry's value as a real (no kind test); false when the key is absent.
bool ReadEntry(const CDS_Map* map, const char* key, float* out) {
  // A temporary string key is built for the lookup and released before the entry is read.
  ScriptValue name = StringValue(key);
  const DsMapEntry* entry = map->Find(&name);
  ReleaseValue(&name);
  if (entry == nullptr) return false;
  *out = num::ToFloat(entry->value.real);
  return true;
}

// A root bone has no parent and reports an empty name.
const char* ParentName(const BoneData* data) { return data->parent != nullptr ? data->parent->name : ""; }

}  // namespace

// Both hooks live in the shared process state; RoomSpeed reads one and Pose calls the other.
void Skeleton_SetHostHooks(const SkeletonHostHooks& hooks) {
  g_animationProcess.roomSpeed = hooks.roomSpeed;
  g_animationProcess.animationUpdate = hooks.animationUpdate;
}

// Each output byte is the input byte minus the current key modulo 256, and after each byte the key
// becomes key * (key + 1) truncated to 8 bits. The key sequence therefore depends only on the
// position, and every call starts again from the same key.
void UnscrambleBytes(const uint8_t* in, uint8_t* out, size_t length) {
  uint8_t key = kScrambleKey;
  for (size_t i = 0; i < length; ++i) {
    out[i] = static_cast<uint8_t>(in[i] - key);
    key = static_cast<uint8_t>(key * (key + 1));
  }
}

// ---- CSkeletonSprite ----

CSkeletonSprite::~CSkeletonSprite() {
  // Data and reader go before the atlas they were built from; the texts buffer goes last.
  if (m_data != nullptr) SkeletonData_Dispose(m_data);
  if (m_reader != nullptr) SkeletonJson_Dispose(m_reader);
  if (m_atlas != nullptr) Atlas_Dispose(m_atlas);
  delete[] m_texts;
}

CSkeletonSprite* CSkeletonSprite::LoadFromChunk(const uint8_t* data, uint32_t jsonLength, uint32_t atlasLength,
                                                uint32_t imageLength, uint32_t pageWidth, uint32_t pageHeight) {
  // A sprite is returned even when loading fails, with the members that could not be built left
  // null.
  auto* sprite = new CSkeletonSprite();
  // Y-down bones are set before any parsing, so every skeleton read here uses that orientation.
  Bone_SetYDown(1);
  // A null chunk yields an empty sprite and leaves the pending image untouched.
  if (data == nullptr) return sprite;
  AnimationProcess& process = g_animationProcess;
  // The chunk holds JSON bytes, then atlas bytes, then image bytes, back to back.
  process.pendingImage = data + jsonLength + atlasLength;
  process.pendingImageLength = imageLength;
  process.pendingPageWidth = static_cast<int32_t>(pageWidth);
  process.pendingPageHeight = static_cast<int32_t>(pageHeight);
  // Summed as size_t, so two large uint32_t lengths cannot wrap before allocation.
  const size_t textLength = static_cast<size_t>(jsonLength) + atlasLength;
  // One extra byte for a terminator after the atlas text.
  sprite->m_texts = new uint8_t[textLength + 1];
  UnscrambleBytes(data, sprite->m_texts, jsonLength);
  // Unscrambled by a separate call, so the atlas part starts again from the initial key rather
  // than continuing the JSON's key sequence.
  UnscrambleBytes(data + jsonLength, sprite->m_texts + jsonLength, atlasLength);
  sprite->m_texts[textLength] = 0;
  const char* json = reinterpret_cast<const char*>(sprite->m_texts);
  // CreatePageTexture runs from inside this parse and reads the pending image set above.
  WithPageTextures([&] { sprite->m_atlas = ParseAtlas(json + jsonLength, atlasLength, "", 0); });
  // Cleared at once, so a later atlas parse cannot pick up this chunk's image.
  process.pendingImage = nullptr;
  if (sprite->m_atlas == nullptr) return sprite;
  sprite->m_reader = SkeletonJson_Create(sprite->m_atlas);
  // The JSON text is read with its explicit length; the terminator sits only after the atlas text.
  if (sprite->m_reader != nullptr) sprite->m_data = ReadSkeletonData(sprite->m_reader, json, jsonLength);
  return sprite;
}

CSkeletonSprite* CSkeletonSprite::LoadFromFile(const char* path) {
  auto* sprite = new CSkeletonSprite();
  if (path == nullptr) return sprite;
  // Example: "dir/sub/hero.png" has its separator at 7 and its dot at 12, giving name "hero" and
  // folder "dir/sub/". In "a.b/hero" the only dot lies before the name, so the name runs to the
  // end.
  const std::string text = path;
  const size_t separator = text.find_last_of("\\/");
  const size_t start = separator == std::string::npos ? 0 : separator + 1;
  const size_t dot = text.find_last_of('.');
  const size_t end = dot != std::string::npos && dot >= start ? dot : text.size();
  // Cleared so the page callback decodes the page file instead of an old chunk image.
  g_animationProcess.pendingImage = nullptr;
  // The result of LoadFiles is dropped; failure shows only as null members.
  sprite->LoadFiles(text.substr(start, end - start).c_str(), text.substr(0, start).c_str());
  return sprite;
}

bool CSkeletonSprite::LoadFiles(const char* name, const char* folder) {
  Bone_SetYDown(1);
  // The folder keeps its trailing separator, so base + ".atlas" and base + ".json" sit beside each
  // other.
  const std::string base = std::string(folder) + name;
  WithPageTextures([&] { m_atlas = Atlas_CreateFromFile((base + ".atlas").c_str(), 0); });
  if (m_atlas == nullptr) return false;
  // Diagnostic output about the first region and page only.
  if (m_atlas->regions != nullptr && m_atlas->pages != nullptr) {
    const AtlasRegion* region = m_atlas->regions;
    const AtlasPage* page = m_atlas->pages;
    DebugConsole->Output("First region name: %s, x: %d, y: %d\n", region->name != nullptr ? region->name : "",
                         region->x, region->y);
    DebugConsole->Output("First page name: %s, size: %d, %d\n", page->name != nullptr ? page->name : "", page->width,
                         page->height);
  }
  m_reader = SkeletonJson_Create(m_atlas);
  if (m_reader == nullptr) return false;
  m_data = ReadSkeletonFile(m_reader, (base + ".json").c_str());
  if (m_data == nullptr) {
    // Prints the reader's own error text when the JSON could not be read.
    DebugConsole->Output("Error: %s\n", m_reader->error != nullptr ? m_reader->error : "");
    return false;
  }
  if (m_data->defaultSkin != nullptr && m_data->defaultSkin->name != nullptr) {
    DebugConsole->Output("Default skin name: %s\n", m_data->defaultSkin->name);
  }
  return true;
}

void CSkeletonSprite::ListAnimations(CDS_List* list) const {
  if (list == nullptr || m_data == nullptr) return;
  // Names are appended in the data's order.
  for (int32_t i = 0; i < m_data->animationsCount; ++i) AppendText(list, m_data->animations[i]->name);
}

void CSkeletonSprite::ListSkins(CDS_List* list) const {
  if (list == nullptr || m_data == nullptr) return;
  for (int32_t i = 0; i < m_data->skinsCount; ++i) AppendText(list, m_data->skins[i]->name);
}

void CSkeletonSprite::ListSlots(CDS_List* list) const {
  if (list == nullptr || m_data == nullptr) return;
  for (int32_t i = 0; i < m_data->slotsCount; ++i) {
    const SlotData* slot = m_data->slots[i];
    // Slots with no setup attachment report "(none)" rather than an empty string.
    const char* attachment = slot->attachmentName != nullptr ? slot->attachmentName : "(none)";
    // The list receives the new map's index as a real, not the map itself.
    const int32_t map = CreateDsMap({{"name", 0.0, slot->name != nullptr ? slot->name : ""},
                                     {"bone", 0.0, slot->boneData->name != nullptr ? slot->boneData->name : ""},
                                     {"attachment", 0.0, attachment}});
    const ScriptValue index = RealValue(map);
    list->Add(&index);
  }
}

void CSkeletonSprite::DrawSkeleton(const Skeleton* skeleton, uint32_t colour, float alpha) {
  if (skeleton == nullptr) return;
  // The red channel is read from the low byte of colour, then green, then blue.
  const double cr = static_cast<double>(colour & 0xFFu) / 255.0;
  const double cg = static_cast<double>((colour >> 8) & 0xFFu) / 255.0;
  const double cb = static_cast<double>((colour >> 16) & 0xFFu) / 255.0;
  // Slots are walked in draw order, so later slots are drawn over earlier ones.
  for (int32_t i = 0; i < skeleton->slotsCount; ++i) {
    const Slot* slot = skeleton->drawOrder[i];
    const Attachment* attachment = slot->attachment;
    if (attachment == nullptr) continue;
    // Packed with alpha in the top byte and blue in the low byte, the reverse of the input
    // colour's channel order. Example: slot and skeleton colours of 1, colour 0x0000FF and alpha 1
    // give 0xFFFF0000.
    const uint32_t vertexColour = ColourByte(static_cast<double>(slot->a) * skeleton->a * alpha * 255.0) << 24 |
                                  ColourByte(static_cast<double>(slot->r) * skeleton->r * cr * 255.0) << 16 |
                                  ColourByte(static_cast<double>(slot->g) * skeleton->g * cg * 255.0) << 8 |
                                  ColourByte(static_cast<double>(slot->b) * skeleton->b * cb * 255.0);
    switch (attachment->kind) {
      case kAttachmentRegion: {
        const auto* region = reinterpret_cast<const RegionAttachment*>(attachment);
        float world[8];
        RegionAttachment_ComputeWorldVertices(region, slot->bone, world);
        // Two triangles over the four corners held in the eight world floats.
        static constexpr int32_t kCorners[6] = {1, 2, 3, 3, 0, 1};  // corners 2, 3, 4, 4, 1, 2
        DrawTriangles(world, region->uvs, 8, kCorners, 6, RegionTexture(region->region), vertexColour);
        break;
      }
      case kAttachmentMesh: {
        const auto* mesh = reinterpret_cast<const MeshAttachment*>(attachment);
        // The scratch buffer is sized in floats, the same count as the mesh's vertex data.
        std::vector<float>& world = Scratch(mesh->verticesCount);
        MeshAttachment_ComputeWorldVertices(mesh, slot, world.data());
        DrawTriangles(world.data(), mesh->uvs, mesh->verticesCount, mesh->triangles, mesh->trianglesCount,
                      RegionTexture(mesh->region), vertexColour);
        break;
      }
      case kAttachmentSkinnedMesh: {
        const auto* mesh = reinterpret_cast<const SkinnedMeshAttachment*>(attachment);
        // The float count of the uvs is used both as the size of the world buffer and as the
        // vertex data length.
        std::vector<float>& world = Scratch(mesh->uvsCount);
        SkinnedMeshAttachment_ComputeWorldVertices(mesh, slot, world.data());
        DrawTriangles(world.data(), mesh->uvs, mesh->uvsCount, mesh->triangles, mesh->trianglesCount,
                      RegionTexture(mesh->region), vertexColour);
        break;
      }
      default: break;  // bounding boxes are drawn only by DrawBounds
    }
  }
}

void CSkeletonSprite::DrawBounds(const SkeletonBounds* bounds) {
  if (bounds == nullptr) return;
  // The rectangle is drawn first, then every polygon in use.
  GR_DrawLine(bounds->minX, bounds->minY, bounds->minX, bounds->maxY);
  GR_DrawLine(bounds->minX, bounds->maxY, bounds->maxX, bounds->maxY);
  GR_DrawLine(bounds->maxX, bounds->maxY, bounds->maxX, bounds->minY);
  GR_DrawLine(bounds->maxX, bounds->minY, bounds->minX, bounds->minY);
  for (int32_t p = 0; p < bounds->count; ++p) {
    const BoundsPolygon* polygon = bounds->polygons[p];
    // An odd leftover float is ignored; with no points the loop is skipped, so the modulo below
    // never divides by zero.
    const int32_t points = polygon->count / 2;
    for (int32_t k = 0; k < points; ++k) {
      // Wraps the last point back to the first, closing the outline.
      const int32_t next = (k + 1) % points;
      GR_DrawLine(polygon->vertices[2 * k], polygon->vertices[2 * k + 1], polygon->vertices[2 * next],
                  polygon->vertices[2 * next + 1]);
    }
  }
}

void CSkeletonSprite::Draw(const char* animation, const char* skin, int32_t frame, float x, float y, float xscale,
                           float yscale, float angle, uint32_t colour, float alpha) const {
  if (!IsValid()) return;
  Bone_SetYDown(1);
  // A fresh instance is built and disposed on each call, so no pose carries over; its last frame
  // is 0, so the frame is measured from the animation's start.
  CSkeletonInstance temporary(this);
  // A null animation name selects the first animation.
  temporary.SetAnimation(animation);
  temporary.SetSkin(skin);
  // No host instance is passed, so the host's animation-update hook does not run.
  temporary.Update({frame, x, y, xscale, yscale, angle}, nullptr);
  DrawSkeleton(temporary.GetSkeleton(), colour, alpha);
}

void CSkeletonSprite::DrawTime(const char* animation, const char* skin, float time, float x, float y, float xscale,
                               float yscale, float angle, uint32_t colour, float alpha) const {
  if (!IsValid()) return;
  Bone_SetYDown(1);
  CSkeletonInstance temporary(this);
  temporary.SetAnimation(animation);
  temporary.SetSkin(skin);
  // The time is converted to a frame against the chosen animation's duration.
  temporary.UpdateByTime(time, x, y, xscale, yscale, angle);
  DrawSkeleton(temporary.GetSkeleton(), colour, alpha);
}

void CSkeletonSprite::DrawCollision(const char* animation, int32_t frame, float x, float y, float xscale, float yscale,
                                    float angle) const {
  if (!IsValid()) return;
  Bone_SetYDown(1);
  CSkeletonInstance temporary(this);
  temporary.SetAnimation(animation);
  // No skin is set, so the bounds come from the default skin that Init selected.
  temporary.Update({frame, x, y, xscale, yscale, angle}, nullptr);
  DrawBounds(temporary.GetBounds());
}

void CSkeletonSprite::DrawForInstance(int32_t frame, float x, float y, float xscale, float yscale, float angle,
                                      uint32_t colour, float alpha) const {
  if (!IsValid()) return;
  // The instance whose draw event is running, if any.
  CInstance* instance = Instance_GetDrawing();
  CSkeletonInstance* skeleton = instance != nullptr ? instance->GetSkeleton() : nullptr;
  // Only the instance's own skeleton of this sprite: a draw event may draw other skeleton sprites.
  if (skeleton == nullptr || skeleton->GetSkeleton() == nullptr || skeleton->GetSkeleton()->data != m_data) {
    // The fallback draws a fresh skeleton with the first animation and the default skin.
    Draw(nullptr, nullptr, frame, x, y, xscale, yscale, angle, colour, alpha);
    return;
  }
  Bone_SetYDown(1);
  // Passing the instance runs the host's animation-update hook during the pose.
  skeleton->Update({frame, x, y, xscale, yscale, angle}, instance);
  DrawSkeleton(skeleton->GetSkeleton(), colour, alpha);
  // The collision outline is drawn only when the instance asked for it.
  if (skeleton->m_drawCollision) DrawBounds(skeleton->GetBounds());
}

// ---- CSkeletonInstance ----

CSkeletonInstance::CSkeletonInstance(const CSkeletonSprite* sprite) {
  // A null sprite leaves every member null; the methods below check for that.
  if (sprite != nullptr) Init(sprite->m_data);
}

CSkeletonInstance::~CSkeletonInstance() { Release(); }

// The state goes before its state data, and the skin attachments before the skeleton. Every member
// is reset afterwards, so Init can run again on the same object, as CopyFrom does; m_drawCollision
// and the base scales are not reset.
void CSkeletonInstance::Release() {
  if (m_state != nullptr) AnimationState_Dispose(m_state);
  if (m_stateData != nullptr) AnimationStateData_Dispose(m_stateData);
  if (m_bounds != nullptr) SkeletonBounds_Dispose(m_bounds);
  if (m_skeleton != nullptr) Skeleton_Dispose(m_skeleton);
  // The two vectors run in parallel: attachment i was made from atlas i.
  for (size_t i = 0; i < m_customAttachments.size(); ++i) {
    Atlas_Dispose(m_customAtlases[i]);
    Attachment_Dispose(m_customAttachments[i]);
  }
  m_customAttachments.clear();
  m_customAtlases.clear();
  m_state = nullptr;
  m_stateData = nullptr;
  m_bounds = nullptr;
  m_skeleton = nullptr;
  m_current = nullptr;
  m_data = nullptr;
  m_posed = false;
  m_lastFrame = 0;
}

// Each step returns on failure and leaves later members null; Pose then does nothing because it
// needs skeleton, state and bounds.
void CSkeletonInstance::Init(SkeletonData* data) {
  m_data = data;
  if (data == nullptr) return;
  m_skeleton = Skeleton_Create(data);
  if (m_skeleton == nullptr) return;
  if (m_skeleton->root != nullptr) {
    // The root's setup scale is kept so Pose can multiply each pose's scale by it.
    m_baseScaleX = m_skeleton->root->scaleX;
    m_baseScaleY = m_skeleton->root->scaleY;
  }
  m_stateData = AnimationStateData_Create(data);
  if (m_stateData == nullptr) return;
  m_state = AnimationState_Create(m_stateData);
  if (m_state == nullptr) return;
  m_state->userData = this;
  m_state->listener = IgnoreNotification;
  // Track 0 starts on the first animation, which also sets the duration used for frame conversion.
  if (data->animationsCount > 0) SetTrack0(SkeletonData_FindAnimation(data, data->animations[0]->name));
  if (data->defaultSkin != nullptr) Skeleton_SetSkinByName(m_skeleton, data->defaultSkin->name);
  // Slots are reset after the skin is set, so they show that skin's setup attachments.
  Skeleton_SetSlotsToSetupPose(m_skeleton);
  // Bounds are created last; until they exist, Pose returns early.
  m_bounds = SkeletonBounds_Create();
}

void CSkeletonInstance::SetTrack0(Animation* animation) {
  if (animation == nullptr || m_state == nullptr) return;
  // m_current supplies the duration for frame conversion; resetting the last frame makes the next
  // pose measure from the animation's start.
  m_current = animation;
  m_lastFrame = 0;
  // Set on track 0 with loop set to 1, replacing whatever that track played.
  AnimationState_SetAnimation(m_state, 0, animation, 1);
}

CSkeletonInstance* CSkeletonInstance::CopyFrom(const CSkeletonInstance& source) {
  // Everything is discarded and rebuilt from the same skeleton data, so nothing is shared with the
  // source.
  Release();
  Init(source.m_data);
  m_drawCollision = source.m_drawCollision;
  if (m_skeleton == nullptr || m_state == nullptr || source.m_skeleton == nullptr) return this;
  if (source.m_state != nullptr && source.m_state->tracksCount > 0) {
    // The source's track 0 animation is found again by name in this data.
    SetTrack0(SkeletonData_FindAnimation(m_data, source.GetAnimationName(0)));
  }
  if (const Skin* skin = source.m_skeleton->skin) {
    const char* name = skin->name;
    // An unnamed skin falls back to the default skin's name.
    if (name == nullptr && m_data->defaultSkin != nullptr) name = m_data->defaultSkin->name;
    if (name != nullptr) Skeleton_SetSkinByName(m_skeleton, name);
  }
  Skeleton_SetSlotsToSetupPose(m_skeleton);
  // Custom attachments are rebuilt before the slot loop below, because SetAttachment can only find
  // them by name once they exist here.
  for (size_t i = 0; i < source.m_customAttachments.size(); ++i) {
    CopyAttachment(source.m_customAttachments[i], source.m_customAtlases[i]);
  }
  // Each slot copies the source's current attachment by name; a name found in no skin and among no
  // custom attachments leaves the slot as it is.
  for (int32_t i = 0; i < m_data->slotsCount; ++i) {
    const char* slotName = m_data->slots[i]->name;
    const Slot* slot = Skeleton_FindSlot(source.m_skeleton, slotName);
    if (slot != nullptr && slot->attachment != nullptr) SetAttachment(slotName, slot->attachment->name);
  }
  if (source.m_stateData != nullptr) {
    // Every mix duration is copied by animation name.
    for (const MixFromEntry* from = source.m_stateData->entries; from != nullptr; from = from->next) {
      for (const MixToEntry* to = from->toEntries; to != nullptr; to = to->next) {
        AnimationStateData_SetMixByName(m_stateData, from->animation->name, to->animation->name, to->duration);
      }
    }
  }
  // Posing from last frame 0 to the source's last frame advances the new state by that many frames
  // modulo the loop length.
  const Bone* root = source.m_skeleton->root;
  if (root != nullptr) {
    Pose({source.m_lastFrame, source.m_skeleton->x, source.m_skeleton->y, root->scaleX, root->scaleY, root->rotation},
         nullptr, true);
  }
  return this;
}

// Update poses without forcing: an unchanged pose with no host instance does nothing.
void CSkeletonInstance::Update(const SkeletonPose& pose, CInstance* instance) { Pose(pose, instance, false); }

void CSkeletonInstance::UpdateByTime(float time, float x, float y, float xscale, float yscale, float angle) {
  // The time is converted against the duration of the track 0 animation.
  Update({FrameAtTime(time, CurrentDuration()), x, y, xscale, yscale, angle}, nullptr);
}

void CSkeletonInstance::Pose(const SkeletonPose& pose, CInstance* instance, bool force) {
  // Needs the skeleton, state, bounds and root bone; any of them missing makes posing a no-op.
  if (m_skeleton == nullptr || m_state == nullptr || m_bounds == nullptr || m_skeleton->root == nullptr) return;
  Bone* root = m_skeleton->root;
  // Scales are stored as magnitudes; their signs become flipX and flipY below.
  const float sx = std::fabs(pose.xscale * m_baseScaleX);
  const float sy = std::fabs(m_baseScaleY * pose.yscale);
  // Written as equality tests so that a NaN counts as a change.
  const bool same = m_posed && pose.frame == m_lastFrame && pose.x == m_skeleton->x && pose.y == m_skeleton->y &&
                    sx == root->scaleX && sy == root->scaleY && pose.angle == root->rotation;
  // An unchanged, unforced pose with no host instance needs no work at all.
  if (same && !force && instance == nullptr) return;
  // With an unchanged pose and a host instance, the animation is not advanced, but the host hook,
  // world transform and bounds still run.
  if (!same || force) {
    const float duration = CurrentDuration();
    // Frames per loop of the current animation; zero or less skips advancing, for instance when
    // there is no current animation.
    const int32_t n = FrameCount(duration);
    if (n > 0) {
      // The difference taken forward into 0..n-1, whatever the signs of the two frames.
      const int64_t d = ((static_cast<int64_t>(pose.frame % n) - m_lastFrame % n) % n + n) % n;
      // Example: n = 60 and a duration of 2 s; going from frame 58 to frame 2 gives (2 - 58) % 60
      // = -56, then +60 = 4, so dt = 4 / 60 * 2 = 0.133 s. Going back from frame 10 to 5 gives d =
      // 55, nearly a whole loop forward.
      const float dt = (static_cast<float>(d) / static_cast<float>(n)) * duration;
      // The state only ever moves forward by relative time, so the result depends on the previous
      // frame as well as the new one.
      AnimationState_Update(m_state, dt);
      AnimationState_Apply(m_state, m_skeleton);
    }
    // Stored unwrapped; the modulo above copes with any value.
    m_lastFrame = pose.frame;
    m_skeleton->x = pose.x;
    m_skeleton->y = pose.y;
    // A negative product of pose scale and base scale flips that axis.
    m_skeleton->flipX = pose.xscale * m_baseScaleX < 0.0f ? 1 : 0;
    m_skeleton->flipY = m_baseScaleY * pose.yscale < 0.0f ? 1 : 0;
    root->scaleX = sx;
    root->scaleY = sy;
    root->rotation = pose.angle;
    m_posed = true;
  }
  // The host hook runs after the root is written and before world transforms, so bone changes it
  // makes show up in the bounds.
  if (instance != nullptr && g_animationProcess.animationUpdate != nullptr)
    g_animationProcess.animationUpdate(instance);
  // World transforms must come before the bounds update, which reads world vertices.
  Skeleton_UpdateWorldTransform(m_skeleton);
  // Rebuilds the polygons and the rectangle from the new pose.
  SkeletonBounds_Update(m_bounds, m_skeleton, 1);
}

void CSkeletonInstance::SetAnimation(const char* name) {
  if (m_data == nullptr) return;
  if (name == nullptr) {
    // A null name restarts track 0 on the first animation.
    if (m_data->animationsCount > 0) SetTrack0(m_data->animations[0]);
    return;
  }
  SetTrack0(SkeletonData_FindAnimation(m_data, name));
}

void CSkeletonInstance::SetAnimationTrack(const char* name, int32_t track) {
  // Tracks are capped because the state keeps an array as long as the highest track used.
  if (track < 0 || track >= kMaxTracks || m_data == nullptr || m_state == nullptr) return;
  // Track 0 goes through SetTrack0, so frame conversion follows it; other tracks never change
  // m_current or m_lastFrame.
  if (track == 0) {
    SetAnimation(name);
    return;
  }
  Animation* animation = name != nullptr ? SkeletonData_FindAnimation(m_data, name) : nullptr;
  // Unknown names leave the track as it is.
  if (animation != nullptr) AnimationState_SetAnimation(m_state, track, animation, 1);
}

void CSkeletonInstance::ClearTrack(int32_t track) {
  // Only tracks that exist in the state are cleared.
  if (m_state != nullptr && track >= 0 && track < m_state->tracksCount) AnimationState_ClearTrack(m_state, track);
}

void CSkeletonInstance::SetMix(const char* from, const char* to, float duration) {
  if (m_stateData == nullptr || from == nullptr || to == nullptr) return;
  // Both animations must exist in this skeleton's data, or no mix is set.
  if (SkeletonData_FindAnimation(m_data, from) == nullptr || SkeletonData_FindAnimation(m_data, to) == nullptr) return;
  AnimationStateData_SetMixByName(m_stateData, from, to, duration);
}

void CSkeletonInstance::SetSkin(const char* name) {
  if (m_skeleton == nullptr) return;
  // A null name selects the default skin when there is one.
  if (name == nullptr && m_data->defaultSkin != nullptr) name = m_data->defaultSkin->name;
  if (name != nullptr) Skeleton_SetSkinByName(m_skeleton, name);
  // Slots return to setup attachments after every skin change, dropping earlier SetAttachment
  // choices.
  Skeleton_SetSlotsToSetupPose(m_skeleton);
}

void CSkeletonInstance::SetAttachment(const char* slotName, const char* attachmentName) {
  if (m_skeleton == nullptr || slotName == nullptr) return;
  Slot* slot = Skeleton_FindSlot(m_skeleton, slotName);
  if (slot == nullptr) return;
  // A null attachment name empties the slot.
  if (attachmentName == nullptr) {
    Slot_SetAttachment(slot, nullptr);
    return;
  }
  const int32_t index = Skeleton_FindSlotIndex(m_skeleton, slotName);
  // Skins are searched in data order and the first match for this slot wins; custom attachments
  // are tried only when no skin has the name.
  for (int32_t i = 0; i < m_data->skinsCount; ++i) {
    if (Attachment* attachment = Skin_GetAttachment(m_data->skins[i], index, attachmentName)) {
      Slot_SetAttachment(slot, attachment);
      return;
    }
  }
  // Custom attachments match by name alone, whatever slot they are put in.
  for (Attachment* attachment : m_customAttachments) {
    if (attachment->name != nullptr && std::strcmp(attachment->name, attachmentName) == 0) {
      Slot_SetAttachment(slot, attachment);
      return;
    }
  }
}

const char* CSkeletonInstance::GetAnimationName(int32_t track) const {
  // Tracks that are out of range or empty report an empty name.
  if (m_state == nullptr || track < 0 || track >= m_state->tracksCount) return "";
  const TrackEntry* entry = m_state->tracks[track];
  if (entry == nullptr || entry->animation == nullptr || entry->animation->name == nullptr) return "";
  return entry->animation->name;
}

const char* CSkeletonInstance::GetSkinName() const {
  if (m_skeleton == nullptr || m_skeleton->skin == nullptr || m_skeleton->skin->name == nullptr) return "";
  return m_skeleton->skin->name;
}

const char* CSkeletonInstance::GetAttachmentName(const char* slotName) const {
  if (m_skeleton == nullptr || slotName == nullptr) return "";
  const Slot* slot = Skeleton_FindSlot(m_skeleton, slotName);
  if (slot == nullptr || slot->attachment == nullptr || slot->attachment->name == nullptr) return "";
  return slot->attachment->name;
}

// A missing animation, or a null name, warns on the console and reports 0.
float CSkeletonInstance::GetAnimationDuration(const char* name) const {
  const Animation* animation =
      m_data != nullptr && name != nullptr ? SkeletonData_FindAnimation(m_data, name) : nullptr;
  if (animation == nullptr) {
    DebugConsole->Output("WARNING: Could not find animation \"%s\"\n", name != nullptr ? name : "");
    return 0.0f;
  }
  return animation->duration;
}

float CSkeletonInstance::CurrentDuration() const { return m_current != nullptr ? m_current->duration : 0.0f; }

// Writes into the map with the given index; false when that map or the bone is missing.
bool CSkeletonInstance::GetBoneData(const char* boneName, int32_t index) const {
  CDS_Map* map = DsMap_Get(index);
  const Bone* bone = m_skeleton != nullptr && boneName != nullptr ? Skeleton_FindBone(m_skeleton, boneName) : nullptr;
  if (map == nullptr || bone == nullptr) return false;
  const BoneData* data = bone->data;
  // These are setup values from the bone data, not the current pose.
  map->AddStringKey("length", data->length, nullptr);
  map->AddStringKey("x", data->x, nullptr);
  map->AddStringKey("y", data->y, nullptr);
  map->AddStringKey("angle", data->rotation, nullptr);
  map->AddStringKey("xscale", data->scaleX, nullptr);
  map->AddStringKey("yscale", data->scaleY, nullptr);
  // The parent is stored as a string, with 0 as its real part.
  map->AddStringKey("parent", 0.0, ParentName(data));
  return true;
}

bool CSkeletonInstance::SetBoneData(const char* boneName, int32_t index) {
  const CDS_Map* map = DsMap_Get(index);
  Bone* bone = m_skeleton != nullptr && boneName != nullptr ? Skeleton_FindBone(m_skeleton, boneName) : nullptr;
  if (map == nullptr || bone == nullptr) return false;
  // Edits the bone data itself, so the change reaches every instance built from the same skeleton
  // data.
  BoneData* data = bone->data;
  // Keys absent from the map leave their fields unchanged.
  ReadEntry(map, "length", &data->length);
  ReadEntry(map, "x", &data->x);
  ReadEntry(map, "y", &data->y);
  ReadEntry(map, "angle", &data->rotation);
  ReadEntry(map, "xscale", &data->scaleX);
  ReadEntry(map, "yscale", &data->scaleY);
  return true;
}

bool CSkeletonInstance::GetBoneState(const char* boneName, int32_t index) const {
  CDS_Map* map = DsMap_Get(index);
  const Bone* bone = m_skeleton != nullptr && boneName != nullptr ? Skeleton_FindBone(m_skeleton, boneName) : nullptr;
  if (map == nullptr || bone == nullptr) return false;
  // Local values first, then the world values from the last world-transform update.
  map->AddStringKey("x", bone->x, nullptr);
  map->AddStringKey("y", bone->y, nullptr);
  map->AddStringKey("angle", bone->rotation, nullptr);
  map->AddStringKey("xscale", bone->scaleX, nullptr);
  map->AddStringKey("yscale", bone->scaleY, nullptr);
  map->AddStringKey("worldX", bone->worldX, nullptr);
  map->AddStringKey("worldY", bone->worldY, nullptr);
  map->AddStringKey("worldAngle", bone->worldRotation, nullptr);
  map->AddStringKey("worldScaleX", bone->worldScaleX, nullptr);
  map->AddStringKey("worldScaleY", bone->worldScaleY, nullptr);
  map->AddStringKey("parent", 0.0, ParentName(bone->data));
  return true;
}

bool CSkeletonInstance::SetBoneState(const char* boneName, int32_t index) {
  const CDS_Map* map = DsMap_Get(index);
  Bone* bone = m_skeleton != nullptr && boneName != nullptr ? Skeleton_FindBone(m_skeleton, boneName) : nullptr;
  if (map == nullptr || bone == nullptr) return false;
  // Only local values are written; world values follow at the next pose, and for the root bone
  // Pose overwrites scale and rotation.
  ReadEntry(map, "x", &bone->x);
  ReadEntry(map, "y", &bone->y);
  ReadEntry(map, "angle", &bone->rotation);
  ReadEntry(map, "xscale", &bone->scaleX);
  ReadEntry(map, "yscale", &bone->scaleY);
  return true;
}

void CSkeletonInstance::CreateAttachmentFromSprite(const char* name, const char* sprite, const TPageEntry* at,
                                                   int32_t width, int32_t height, float x, float y, float xscale,
                                                   float yscale, float rotation) {
  const TextureEntry* texture = nullptr;
  TPageEntry entry{};
  if (at != nullptr) {
    entry = TPageEntry_Read(at);
    // The page's texture entry; an invalid page leaves texture null and reports an error below.
    texture = GR_Texture_GetEntry(entry.texturePage);
  }
  if (sprite == nullptr) sprite = "";
  if (texture == nullptr) {
    OutputConsole->Output("ERROR: Sprite '%s' is not valid for use as an attachment\n", sprite);
    return;
  }
  // Page coordinates are pixel positions times the inverse texture size: x 64 and width 32 on a
  // 256-wide texture give u 0.25 and u2 0.375.
  const float rw = texture->inverseWidth, rh = texture->inverseHeight;
  CreateAttachment(name, sprite, entry.texturePage, width, height, entry.x * rw, entry.y * rh,
                   (entry.x + entry.width) * rw, (entry.y + entry.height) * rh, x, y, xscale, yscale, rotation);
}

void CSkeletonInstance::CreateAttachment(const char* name, const char* pageName, int32_t textureId, int32_t width,
                                         int32_t height, float u, float v, float u2, float v2, float x, float y,
                                         float xscale, float yscale, float rotation) {
  if (name == nullptr) return;
  // Each custom attachment gets its own atlas with one page and one region.
  Atlas* atlas = Skel_New<Atlas>(1, __FILE__, __LINE__);
  if (atlas == nullptr) return;
  AtlasPage* page = AtlasPage_Create(atlas, pageName);
  AtlasRegion* region = AtlasRegion_Create();
  atlas->pages = page;
  atlas->regions = region;
  if (page == nullptr || region == nullptr) {
    Atlas_Dispose(atlas);
    return;
  }
  // The id is narrowed to int16_t.
  page->textureId = static_cast<int16_t>(textureId);
  // The page takes the full texture size when the texture entry exists.
  if (const TextureEntry* texture = GR_Texture_GetEntry(textureId)) {
    page->width = texture->width;
    page->height = texture->height;
  }
  region->name = Skel_CopyText(name, __FILE__, __LINE__);
  region->u = u;
  region->v = v;
  region->u2 = u2;
  region->v2 = v2;
  region->width = width;
  region->height = height;
  // Original size equal to size: the region is treated as untrimmed.
  region->originalWidth = width;
  region->originalHeight = height;
  region->page = page;
  AtlasAttachmentLoader* loader = AtlasAttachmentLoader_Create(atlas);
  // The loader builds a region attachment named after the region in this one-region atlas.
  Attachment* attachment = loader != nullptr
                               ? AttachmentLoader_NewAttachment(&loader->super, nullptr, kAttachmentRegion, name, name)
                               : nullptr;
  // The loader is disposed at once; the attachment outlives it.
  AttachmentLoader_Dispose(loader != nullptr ? &loader->super : nullptr);
  // A failed name copy or loader result disposes whatever was made and adds nothing.
  if (region->name == nullptr || attachment == nullptr) {
    if (attachment != nullptr) Attachment_Dispose(attachment);
    Atlas_Dispose(atlas);
    return;
  }
  auto* regionAttachment = reinterpret_cast<RegionAttachment*>(attachment);
  regionAttachment->width = static_cast<float>(region->width);
  regionAttachment->height = static_cast<float>(region->height);
  regionAttachment->scaleX = xscale;
  regionAttachment->scaleY = yscale;
  regionAttachment->x = x;
  regionAttachment->y = y;
  regionAttachment->rotation = rotation;
  // The offset is recomputed after size, scale, position and rotation are set, because it depends
  // on all of them.
  RegionAttachment_UpdateOffset(regionAttachment);
  // The instance takes ownership; Release disposes the attachment and its atlas.
  AddCustomAttachment(attachment, atlas);
}

void CSkeletonInstance::AddCustomAttachment(Attachment* attachment, Atlas* atlas) {
  m_customAttachments.push_back(attachment);
  m_customAtlases.push_back(atlas);
}

void CSkeletonInstance::CopyAttachment(const Attachment* attachment, const Atlas* atlas) {
  // Only region attachments that have an atlas region are copied; others are skipped.
  if (attachment->kind != kAttachmentRegion || atlas == nullptr || atlas->regions == nullptr) return;
  const auto* source = reinterpret_cast<const RegionAttachment*>(attachment);
  const AtlasRegion* region = atlas->regions;
  const AtlasPage* page = region->page;
  // Rebuilt from the region's page coordinates and the source attachment's own placement.
  CreateAttachment(region->name, page != nullptr ? page->name : "", page != nullptr ? page->textureId : 0,
                   region->width, region->height, region->u, region->v, region->u2, region->v2, source->x, source->y,
                   source->scaleX, source->scaleY, source->rotation);
}

// ---- Collision ----

bool CSkeletonInstance::GetBoundingBox(BoundingBox& box, const SkeletonPose& pose) {
  // The count is checked before posing, so the bounds of the previous pose decide; an instance
  // never posed returns false.
  if (m_bounds == nullptr || m_bounds->count == 0) return false;
  Update(pose, nullptr);
  // Rounds half up for positive values (10.4 gives 10, 10.5 gives 11); a negative value truncates
  // toward zero, so -3.7 + 0.5 gives -3.
  box.left = num::TruncInt32(static_cast<double>(m_bounds->minX + 0.5f));
  box.top = num::TruncInt32(static_cast<double>(m_bounds->minY + 0.5f));
  box.right = num::TruncInt32(static_cast<double>(m_bounds->maxX + 0.5f));
  box.bottom = num::TruncInt32(static_cast<double>(m_bounds->maxY + 0.5f));
  return true;
}

bool CSkeletonInstance::CollidePoint(const SkeletonPose& pose, float x, float y) {
  Update(pose, nullptr);
  // Any polygon containing the point counts.
  return m_bounds != nullptr && SkeletonBounds_ContainsPoint(m_bounds, x, y) != nullptr;
}

bool CSkeletonInstance::CollideLine(const SkeletonPose& pose, float x1, float y1, float x2, float y2) {
  Update(pose, nullptr);
  return m_bounds != nullptr && SkeletonBounds_IntersectsSegment(m_bounds, x1, y1, x2, y2) != nullptr;
}

bool CSkeletonInstance::CollideRect(const SkeletonPose& pose, float x1, float y1, float x2, float y2) {
  Update(pose, nullptr);
  if (m_bounds == nullptr) return false;
  // The diagonal and then the four edges; only crossings count, and containment without any
  // crossing is not tested here.
  const float segments[5][4] = {
      {x1, y1, x2, y2}, {x1, y1, x2, y1}, {x2, y1, x2, y2}, {x2, y2, x1, y2}, {x1, y2, x1, y1}};
  for (const auto& s : segments) {
    if (SkeletonBounds_IntersectsSegment(m_bounds, s[0], s[1], s[2], s[3]) != nullptr) return true;
  }
  return false;
}

bool CSkeletonInstance::CollideEllipse(const SkeletonPose& pose, int32_t left, int32_t top, int32_t right,
                                       int32_t bottom) {
  Update(pose, nullptr);
  if (m_bounds == nullptr || m_skeleton == nullptr) return false;
  const SkeletonBounds& b = *m_bounds;
  // Only pixels in the overlap of the bounds rectangle and the ellipse's box are scanned, one unit
  // apart.
  const int32_t i0 = num::TruncInt32(std::max(b.minX, static_cast<float>(left)));
  const int32_t i1 = num::TruncInt32(std::min(b.maxX, static_cast<float>(right)));
  const int32_t j0 = num::TruncInt32(std::max(b.minY, static_cast<float>(top)));
  const int32_t j1 = num::TruncInt32(std::min(b.maxY, static_cast<float>(bottom)));
  // Summed in 64 bits so large coordinates cannot overflow, then halved by integer division: left
  // 10 and right 21 give centre 15 and radius 5.
  const auto cx = static_cast<float>((static_cast<int64_t>(left) + right) / 2);
  const auto cy = static_cast<float>((static_cast<int64_t>(top) + bottom) / 2);
  const auto rx = static_cast<float>((static_cast<int64_t>(right) - left) / 2);
  const auto ry = static_cast<float>((static_cast<int64_t>(bottom) - top) / 2);
  const float bw = b.maxX - b.minX, bh = b.maxY - b.minY;
  // Offset of the skeleton's position from the rectangle's min corner.
  const float ox = m_skeleton->x - b.minX, oy = m_skeleton->y - b.minY;
  // Plain means unit scale and an angle under 0.0001 degrees, which allows a shift-only mapping.
  const bool plain = pose.xscale == 1.0f && pose.yscale == 1.0f && std::fabs(pose.angle) < 0.0001f;
  // Degrees to radians, negated to undo the instance's rotation.
  const float a = -pose.angle * 3.1415927f / 180.0f;
  const float s = std::sin(a), c = std::cos(a);
  for (int64_t i = i0; i <= i1; ++i) {
    for (int64_t j = j0; j <= j1; ++j) {
      const float fi = static_cast<float>(i), fj = static_cast<float>(j);
      const float ex = (fi - cx) / rx, ey = (fj - cy) / ry;
      // Points outside the ellipse are skipped; a zero radius gives infinity or NaN here, so such
      // points fail the test and are skipped too.
      if (!(ex * ex + ey * ey <= 1.0f)) continue;
      float px, py;
      if (plain) {
        // Plain case: the pixel is shifted into the rectangle's local space by the rounded
        // instance offset.
        px = fi - static_cast<float>(num::TruncInt32(pose.x - ox - 0.5f));
        py = fj - static_cast<float>(num::TruncInt32(pose.y - oy - 0.5f));
      } else {
        // Otherwise the point is rotated back about the instance position, divided by its scale
        // and shifted by the offset, then floored.
        px = std::floor((c * (fi - pose.x) + s * (fj - pose.y)) / pose.xscale + ox);
        py = std::floor((c * (fj - pose.y) - s * (fi - pose.x)) / pose.yscale + oy);
      }
      // The local test keeps points inside the rectangle's width and height; the polygon test then
      // uses world coordinates.
      if (px >= 0.0f && px < bw && py >= 0.0f && py < bh && SkeletonBounds_ContainsPoint(m_bounds, fi, fj) != nullptr) {
        return true;
      }
    }
  }
  return false;
}

bool CSkeletonInstance::CollideSkeleton(const SkeletonPose& pose, CSkeletonInstance& other,
                                        const SkeletonPose& otherPose) {
  // Both skeletons are posed before their polygons are compared.
  Update(pose, nullptr);
  other.Update(otherPose, nullptr);
  if (m_bounds == nullptr || other.m_bounds == nullptr) return false;
  // Every edge of the other's polygons is tested against this skeleton's polygons; containment
  // without any crossing is not found.
  for (int32_t p = 0; p < other.m_bounds->count; ++p) {
    const BoundsPolygon* polygon = other.m_bounds->polygons[p];
    const int32_t points = polygon->count / 2;
    const float* v = polygon->vertices;
    for (int32_t k = 0; k < points; ++k) {
      // Closes each polygon from its last point back to the first.
      const int32_t next = (k + 1) % points;
      if (SkeletonBounds_IntersectsSegment(m_bounds, v[2 * k], v[2 * k + 1], v[2 * next], v[2 * next + 1]) != nullptr) {
        return true;
      }
    }
  }
  return false;
}

bool CSkeletonInstance::CollideMask(const SkeletonPose& pose, const SkeletonMaskImage& image, const BoundingBox& box,
                                    const SkeletonPose& otherPose) {
  Update(pose, nullptr);
  if (m_bounds == nullptr) return false;
  const SkeletonBounds& b = *m_bounds;
  // Only pixels in the overlap of this skeleton's bounds and the given box are scanned.
  const int32_t i0 = num::TruncInt32(std::max(b.minX, static_cast<float>(box.left)));
  const int32_t i1 = num::TruncInt32(std::min(b.maxX, static_cast<float>(box.right)));
  const int32_t j0 = num::TruncInt32(std::max(b.minY, static_cast<float>(box.top)));
  const int32_t j1 = num::TruncInt32(std::min(b.maxY, static_cast<float>(box.bottom)));
  // Negated degrees to radians, undoing the other object's rotation.
  const float a = -otherPose.angle * 0.017453292f;
  const float s = std::sin(a), c = std::cos(a);
  const int64_t width = image.width, height = image.height;
  for (int64_t i = i0; i <= i1; ++i) {
    for (int64_t j = j0; j <= j1; ++j) {
      const float fi = static_cast<float>(i), fj = static_cast<float>(j);
      // World pixel to image pixel: rotate back about the other pose's position, divide by its
      // scale, add the image origin, then truncate toward zero, so -0.5 maps to pixel 0.
      const int64_t px = num::TruncInt32((c * (fi - otherPose.x) + s * (fj - otherPose.y)) * (1.0f / otherPose.xscale) +
                                         static_cast<float>(image.xOrigin));
      const int64_t py = num::TruncInt32((c * (fj - otherPose.y) - s * (fi - otherPose.x)) * (1.0f / otherPose.yscale) +
                                         static_cast<float>(image.yOrigin));
      // Points that fall outside the image never collide.
      if (px < 0 || px >= width || py < 0 || py >= height) continue;
      // With no mask, every pixel inside the image counts as solid.
      if (image.mask != nullptr) {
        // Row-major index into the mask.
        const int64_t at = py * width + px;
        // Indices past the mask size, or zero bytes, count as empty.
        if (at >= image.maskSize || image.mask[at] == 0) continue;
      }
      // The first solid pixel that also lies in a polygon ends the scan.
      if (SkeletonBounds_ContainsPoint(m_bounds, fi, fj) != nullptr) return true;
    }
  }
  return false;
}
