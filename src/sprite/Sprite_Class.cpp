/*
 * Builds and keeps up CSprite frames from several sources: image files (JPEG, GIF, PNG, or a .json
 * skeleton), decoded pixels, bitmaps, other sprites (merge, copy, alpha), and the game data's
 * "SPRT" entries. A sprite draws either from game-data page entries, which point into the loaded
 * file and are not owned, or from owned CBitmap32 frames. Bitmap frames go through
 * RemakeFromBitmaps, which makes one texture per frame, then owned local page entries naming those
 * textures, then the box and the mask. Most builders start with Clear, which resets to an empty
 * bitmap sprite. Collision masks from the game data are unpacked once per bit block and shared
 * through g_sprite.sharedMasks.
 */
#include "sprite/Sprite_Class.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <strings.h>
#include <vector>

#include "animation/Skeleton_Class.h"
#include "base/ErrorSink.h"
#include "base/VCL.h"
#include "graphics/Graphics_HardwareTexture.h"
#include "graphics/Graphics_ImageFile.h"
#include "graphics/Graphics_Texture.h"
#include "graphics/JPEG_Main.h"
#include "graphics/PNG_Reader.h"
#include "graphics/TBitmap.h"
#include "graphics/TPageEntry.h"
#include "platform/MemoryManager.h"
#include "platform/Numeric.h"
#include "sprite/Sprite_State.h"
#include "sprite/Sprite_Vector.h"
#include "support/LoadBudget.h"
#include "support/LoadSave.h"

namespace {

// The "SPRT" entry's fields.
constexpr uint64_t kEntryWidth = 4;
constexpr uint64_t kEntryHeight = 8;
constexpr uint64_t kEntryBoxLeft = 12;
constexpr uint64_t kEntryBoxRight = 16;
constexpr uint64_t kEntryBoxBottom = 20;
constexpr uint64_t kEntryBoxTop = 24;
constexpr uint64_t kEntryTransparent = 28;
constexpr uint64_t kEntrySmooth = 32;
constexpr uint64_t kEntryPreload = 36;
constexpr uint64_t kEntryBoxMode = 40;
constexpr uint64_t kEntryPrecise = 44;
constexpr uint64_t kEntryOriginX = 48;
constexpr uint64_t kEntryOriginY = 52;
constexpr uint64_t kEntryFrameCount = 56;
// N 32-bit offsets follow, then the mask count word: for N = 3 the offsets fill 60..71 and the
// mask count sits at 60 + 12 = 72.
constexpr uint64_t kEntryFrames = 60;       // frame count N >= 0: N page-entry offsets, then the masks
constexpr uint64_t kEntryKind = 64;         // N = -1: the kind and its data
constexpr uint64_t kEntryKindData = 72;
// Five 4-byte words from kEntryKindData: 72 + 5 * 4 = 92, where the skeleton's own bytes begin.
constexpr uint64_t kEntrySkeletonData = 92;  // the skeleton's five words end here

int32_t Word(BoundedReader& entry, uint64_t at) {
  int32_t v = 0;
  entry.ReadAt(at, &v);
  return v;
}

// Any nonzero word reads as true, not only 1.
bool Flag(BoundedReader& entry, uint64_t at) { return Word(entry, at) != 0; }

// Keeps a bitmap only when it holds an image.
CBitmap32* KeepValid(CBitmap32 bitmap) { return bitmap.IsValid() ? new CBitmap32(std::move(bitmap)) : nullptr; }

// Null or too-short data never matches, so memcmp never reads past the buffer.
bool StartsWith(const uint8_t* bytes, uint64_t size, const char* magic, uint64_t length) {
  return bytes != nullptr && size >= length && std::memcmp(bytes, magic, length) == 0;
}

// The name ends in ".json", any case, after at least one more character.
bool IsSkeletonFile(const char* name) {
  // n > 5 needs a character before the suffix: "a.json" (6) matches, ".json" alone (5) does not.
  const size_t n = std::strlen(name);
  return n > 5 && strcasecmp(name + n - 5, ".json") == 0;
}

}  // namespace

// ---- Frames from images ----

bool CSprite::LoadFromFile(const char* name, const SpriteLoadArgs& args) {
  if (name == nullptr) return false;
  // A .json name that does not give a valid skeleton falls through to the image readers with the
  // same name.
  if (IsSkeletonFile(name)) {
    CSkeletonSprite* skeleton = CSkeletonSprite::LoadFromFile(name);
    if (skeleton != nullptr && skeleton->IsValid()) {
      delete m_skeleton;
      m_skeleton = skeleton;
      // Skeleton sprites take INT32_MAX as their frame count, as LoadFromChunk also sets for them.
      m_numb = INT32_MAX;
      m_kind = SPRITE_SKELETON;
      return true;
    }
    delete skeleton;
  }
  // The save area is tried first, so a saved file of that name is read instead of the game file.
  int size = 0;
  // Only an image file within the readers' limits is read whole.
  void* file = LoadSave_SaveFileExists(name) ? LoadSave_ReadSaveFileChecked(name, Image_FileHeadAllowed, &size)
                                             : LoadSave_ReadGameFileChecked(name, Image_FileHeadAllowed, &size);
  if (file == nullptr) return false;
  const auto* bytes = static_cast<const uint8_t*>(file);
  const uint64_t length = static_cast<uint64_t>(size);
  // Only JPEG and GIF are picked by their leading bytes; PNG is the last try for anything else,
  // and its decoder decides whether the bytes are usable.
  bool loaded = StartsWith(bytes, length, "\xFF\xD8\xFF", 3) && LoadJPEG(bytes, length, args);
  if (!loaded) loaded = StartsWith(bytes, length, "GIF8", 4) && LoadGIF(bytes, length, args);
  if (!loaded) loaded = LoadPNG(bytes, length, args);
  MemoryManager::Free(file);
  return loaded;
}

bool CSprite::LoadPNG(const uint8_t* bytes, uint64_t size, const SpriteLoadArgs& args) {
  int32_t w = 0, h = 0;
  // The PNG pixels are not freed here: FreeDecodedPNG releases the decoder's result, and it runs
  // whether or not decoding succeeded.
  const uint32_t* pixels = bytes != nullptr ? DecodePNG(bytes, size, &w, &h, false) : nullptr;
  if (pixels != nullptr) CreateFromPixels(pixels, w, h, args);
  FreeDecodedPNG();
  return pixels != nullptr;
}

bool CSprite::LoadJPEG(const uint8_t* bytes, uint64_t size, const SpriteLoadArgs& args) {
  int32_t w = 0, h = 0;
  // JPEG and GIF pixels come back as a memory-manager block, freed once the strip has been cut
  // from them.
  uint32_t* pixels = bytes != nullptr ? DecodeJPEG(bytes, size, &w, &h) : nullptr;
  if (pixels == nullptr) return false;
  CreateFromPixels(pixels, w, h, args);
  MemoryManager::Free(pixels);
  return true;
}

bool CSprite::LoadGIF(const uint8_t* bytes, uint64_t size, const SpriteLoadArgs& args) {
  int32_t w = 0, h = 0;
  uint32_t* pixels = bytes != nullptr ? DecodeGIF(bytes, size, &w, &h) : nullptr;
  if (pixels == nullptr) return false;
  CreateFromPixels(pixels, w, h, args);
  MemoryManager::Free(pixels);
  return true;
}

// With keepAlpha the bitmap is made without background removal or smoothing, yet CutStrip still
// records removeBack and smooth as the sprite's flags.
bool CSprite::CreateFromPixels(const uint32_t* pixels, int32_t w, int32_t h, const SpriteLoadArgs& args) {
  // The strip straight from the pixels, as LoadStrip makes it from a loader of them.
  CutStrip(args.keepAlpha ? CBitmap32::CreateFromPixels(pixels, w, h, false, false, true)
                          : CBitmap32::CreateFromPixels(pixels, w, h, args.removeBack, args.smooth, false),
           args.removeBack, args.smooth, args.frames);
  // The origins and modes are set after CutStrip because its Clear resets them to the defaults.
  m_xOrigin = args.xOrigin;
  m_yOrigin = args.yOrigin;
  m_bboxMode = kBBoxAutomatic;
  m_preload = true;
  m_precise = args.precise;
  RemakeFromBitmaps();
  return true;
}

void CSprite::LoadStrip(const IBitmapLoader& loader, bool removeBack, bool smooth, int32_t frames, bool keepAlpha) {
  // The TBitmap is released before cutting. A null loader result leaves whole invalid, so CutStrip
  // logs and leaves a sprite with no bitmaps.
  std::unique_ptr<TBitmap> image = loader.CreateBitmap(0);
  CBitmap32 whole;
  if (image != nullptr) {
    whole = keepAlpha ? CBitmap32::CreateFromBitmapExt(image.get(), false, false, true)
                      : CBitmap32::CreateFromBitmapExt(image.get(), removeBack, smooth, false);
  }
  image.reset();
  CutStrip(whole, removeBack, smooth, frames);
}

// Clear comes first, so the flags below survive. m_numb takes the requested count before the
// validity check, so a failed image keeps that count with no bitmaps behind it.
void CSprite::CutStrip(const CBitmap32& whole, bool removeBack, bool smooth, int32_t frames) {
  Clear();
  m_transparent = removeBack;
  m_smooth = smooth;
  m_numb = frames;
  if (!whole.IsValid()) {
    DebugConsole->Output("CSprite::LoadStrip :: Unable to load sprite data\n");
    return;
  }
  // Every frame at least one pixel wide: no empty frames, and no more frames than columns.
  if (frames > whole.GetWidth()) frames = whole.GetWidth();
  if (frames < 1) frames = 1;
  m_numb = frames;
  // Integer division drops the leftover columns: width 100 cut into 3 frames gives 33-pixel frames
  // at x = 0, 33 and 66, and column 99 is never used.
  m_width = whole.GetWidth() / frames;
  m_height = whole.GetHeight();
  for (int32_t i = 0; i < frames; ++i) {
    // A region that yields no image becomes a null entry, so frame indices stay aligned with
    // bitmap indices.
    m_bitmaps.Push(KeepValid(CBitmap32::CreateRegion(whole, i * m_width, 0, m_width, m_height)));
  }
}

// Always one frame. A null image gives a 0 by 0 size and a null bitmap. The steps that follow
// match RemakeFromBitmaps, with a console line before each.
void CSprite::CreateFromBitmap(IBitmap* image, bool precise, bool removeBack, bool smooth, bool preload,
                               int32_t xOrigin, int32_t yOrigin, bool keepAlpha) {
  Clear();
  m_numb = 1;
  m_width = image != nullptr ? image->GetWidth() : 0;
  m_height = image != nullptr ? image->GetHeight() : 0;
  m_transparent = removeBack;
  m_smooth = smooth;
  m_preload = preload;
  m_bboxMode = kBBoxAutomatic;
  m_precise = precise;
  m_xOrigin = xOrigin;
  m_yOrigin = yOrigin;
  m_bitmaps.Push(image != nullptr ? KeepValid(keepAlpha ? CBitmap32::CreateFromBitmapAlpha(image, removeBack, smooth)
                                                        : CBitmap32::CreateFromBitmap(image, removeBack, smooth))
                                  : nullptr);
  DebugConsole->Output("Init Texture\n");
  InitTexture();
  DebugConsole->Output("Init local TPE\n");
  InitLocalTPE();
  DebugConsole->Output("Compute Bounding Box\n");
  ComputeBoundingBox();
  DebugConsole->Output("Create Mask\n");
  CreateMask();
}

bool CSprite::FramesAreBitmaps() const {
  // True only for bitmap sprites not drawing from game pages that have a bitmap for every counted
  // frame.
  return m_kind == SPRITE_BITMAP && !HoldsGamePageEntries() && m_bitmaps.Count() >= m_numb;
}

bool CSprite::AddFrameFromBitmap(IBitmap* image, bool removeBack, bool smooth, bool keepAlpha) {
  if (!FramesAreBitmaps()) {
    DebugConsole->Output("Adding a frame needs a sprite whose frames are bitmaps: duplicate the sprite first\n");
    return false;
  }
  // The first frame of an empty sprite sets the size; every later frame is resized to it.
  if (m_numb <= 0 && image != nullptr) {
    m_width = image->GetWidth();
    m_height = image->GetHeight();
  }
  CBitmap32 frame = image == nullptr         ? CBitmap32()
                    : keepAlpha ? CBitmap32::CreateFromBitmapAlpha(image, removeBack, smooth)
                                : CBitmap32::CreateFromBitmap(image, removeBack, smooth);
  frame.Resize(m_width, m_height);
  // The old local entries are dropped before reshaping. SetCount trims any bitmaps beyond m_numb,
  // so the new frame lands at index m_numb.
  FreePageEntries();
  m_bitmaps.SetCount(std::max(m_numb, 0));
  m_bitmaps.Push(KeepValid(std::move(frame)));
  m_numb = m_bitmaps.Count();
  RemakeFromBitmaps();
  return true;
}

void CSprite::Merge(const CSprite& other) {
  if (&other == this) return;
  if (m_numb <= 0) {
    m_width = other.m_width;
    m_height = other.m_height;
  }
  if (m_bitmaps.Count() == 0) ReportRuntimeError("sprite_merge() requires the destination sprite to have been duplicated", false);
  if (other.m_bitmaps.Count() == 0) ReportRuntimeError("sprite_merge() requires the source sprite to have been duplicated", false);
  // Only frames held as bitmaps take more (a sprite drawing from the game data's pages does not).
  if (!FramesAreBitmaps() || (other.m_numb > 0 && other.m_bitmaps.Count() == 0)) return;
  m_bitmaps.SetCount(std::max(m_numb, 0));
  for (int32_t i = 0; i < other.m_bitmaps.Count(); ++i) {
    // A null source frame becomes an empty bitmap. Every copy is resized to the destination's
    // frame size.
    CBitmap32 copy = other.m_bitmaps[i] != nullptr ? CBitmap32::CreateCopy(*other.m_bitmaps[i]) : CBitmap32();
    copy.Resize(m_width, m_height);
    m_bitmaps.Push(KeepValid(std::move(copy)));
  }
  m_numb = m_bitmaps.Count();
  RemakeFromBitmaps();
}

void CSprite::SetAlphaFromSprite(const CSprite& other) {
  if (other.m_numb <= 0) return;
  if (HoldsGamePageEntries()) {
    ReportRuntimeError("sprite_set_alpha_from_sprite() requires the destination sprite to have been duplicated", false);
    return;
  }
  if (other.HoldsGamePageEntries()) {
    ReportRuntimeError("sprite_set_alpha_from_sprite() requires the source sprite to have been duplicated", false);
    return;
  }
  // Source frames are used in a cycle: 5 destination frames with 2 source frames take alpha from
  // 0, 1, 0, 1, 0. Only textures and page entries are remade after this; the box and the mask are
  // not.
  for (int32_t i = 0; i < m_numb && i < m_bitmaps.Count(); ++i) {
    if (m_bitmaps[i] != nullptr) m_bitmaps[i]->SetAlphaFromBitmap(other.Bitmap(i % other.m_numb));
  }
  InitTexture();
  InitLocalTPE();
}

// Rebuilds owned bitmaps from the game pages by reading each frame's rectangle back from its
// texture and placing it at its offsets in a full-size, transparent frame.
bool CSprite::DuplicateBitmaps() {
  if (m_kind != SPRITE_BITMAP) return false;
  // Frames of the untrimmed size; nothing of 2 GB or more.
  if (m_width < 1 || m_height < 1 || static_cast<int64_t>(m_width) * m_height > INT32_MAX / 4) return false;
  FreeBitmaps();
  for (int32_t i = 0; i < m_numb; ++i) {
    // A false return after some frames leaves the bitmaps made so far in m_bitmaps.
    if (i >= m_pageEntries.Count() || m_pageEntries[i] == nullptr) return false;
    const TPageEntry e = TPageEntry_Read(m_pageEntries[i]);
    const TextureEntry* page = GR_Texture_GetEntry(e.texturePage);
    // The rectangle must lie wholly inside its texture page before any pixels are read back.
    if (page == nullptr || page->texture == nullptr || e.x < 0 || e.y < 0 || e.width < 1 || e.height < 1 ||
        e.x + e.width > page->width || e.y + e.height > page->height) {
      return false;
    }
    uint8_t* read = GraphicsReadTexturePixels(page->texture, e.x, e.y, e.width, e.height);
    if (read == nullptr) return false;
    std::vector<uint32_t> frame(static_cast<size_t>(m_width) * static_cast<size_t>(m_height), 0u);
    // The rectangle's rows at its offsets, cut to the frame.
    for (int32_t y = 0; y < e.height; ++y) {
      const int32_t ty = e.yOffset + y;
      if (ty < 0 || ty >= m_height) continue;
      for (int32_t x = 0; x < e.width; ++x) {
        const int32_t tx = e.xOffset + x;
        if (tx < 0 || tx >= m_width) continue;
        uint32_t p = 0;
        // The read block is rows of e.width pixels at 4 bytes each. With offsets 3 and 2, source
        // pixel (0, 0) lands at frame (3, 2); pixels that fall outside the frame are skipped.
        std::memcpy(&p, read + (static_cast<size_t>(y) * e.width + x) * 4, 4);
        frame[static_cast<size_t>(ty) * m_width + tx] = p;
      }
    }
    MemoryManager::Free(read);
    // The frame goes through a loader and a TBitmap so that CreateFromBitmapAlpha can keep its
    // alpha.
    std::unique_ptr<BitmapLoader> loader = BitmapLoader_CreateFromPixels(frame.data(), m_width, m_height);
    std::unique_ptr<TBitmap> image = loader != nullptr ? loader->CreateBitmap(0) : nullptr;
    m_bitmaps.Push(image != nullptr ? KeepValid(CBitmap32::CreateFromBitmapAlpha(image.get(), false, false)) : nullptr);
  }
  return true;
}

std::unique_ptr<TBitmap> CSprite::GetBitmap(int32_t frame) const {
  // Gives a new TBitmap for one frame. Unlike GetTPE, an out-of-range frame is not wrapped and
  // gives null.
  if (m_kind != SPRITE_BITMAP || frame < 0 || frame >= m_numb) return nullptr;
  const CBitmap32* bitmap = Bitmap(frame);
  return bitmap != nullptr ? bitmap->CreateTBitmap() : nullptr;
}


// Textures must come first, because InitLocalTPE stores each frame's texture id in its entry.
void CSprite::RemakeFromBitmaps() {
  InitTexture();
  InitLocalTPE();
  ComputeBoundingBox();
  CreateMask();
}

namespace {

}  // namespace

// Gives the distance from the origin to the farthest of the four corners, rounded up. For a 10 by
// 10 frame with origin (3, 4), the offsets are 3 or 7 and 4 or 6, so the largest is sqrt(49 + 36)
// = 9.22, giving 10.
int32_t Sprite_BoundingRadius(int32_t w, int32_t h, int32_t xo, int32_t yo) {
  const double dxs[2] = {static_cast<double>(xo), static_cast<double>(w) - xo};
  const double dys[2] = {static_cast<double>(yo), static_cast<double>(h) - yo};
  double radius = 0.0;
  for (double dx : dxs) {
    for (double dy : dys) {
      // The squared distance passes through a float, so very large frames lose precision before
      // the square root.
      const float sum = num::ToFloat(dx * dx + dy * dy);
      radius = std::max(radius, std::ceil(static_cast<double>(std::sqrt(sum))));
    }
  }
  return radius >= 2147483647.0 ? INT32_MAX : static_cast<int32_t>(radius);
}

CSprite::CSprite() { Clear(); }

// Clear empties the arrays; the Free calls then release their storage.
CSprite::~CSprite() {
  Clear();
  m_masks.Free();
  m_bitmaps.Free();
  m_textures.Free();
  m_pageEntries.Free();
}

// Only owned entries (those made by InitLocalTPE) are removed from the texture table and deleted.
// Game-data entries point into the loaded file and are only dropped.
void CSprite::FreePageEntries() {
  if (m_ownsPageEntries) {
    for (int32_t i = 0; i < m_pageEntries.Count(); ++i) {
      GR_Texture_ForgetEntry(m_pageEntries[i]);
      delete m_pageEntries[i];
    }
  }
  m_ownsPageEntries = false;
  m_pageEntries.Clear();
}

void CSprite::FreeBitmaps() {
  for (int32_t i = 0; i < m_bitmaps.Count(); ++i) delete m_bitmaps[i];
  m_bitmaps.Clear();
}

// Frees the vector data, skeleton, page entries, bitmaps and textures, then resets the fields to a
// bitmap sprite with no frames, a 1 by 1 size, transparency on and an automatic box.
void CSprite::Clear() {
  FreeVectorData();
  m_vectorFromData = false;
  m_vectorBlock = ChunkPayload();
  delete m_skeleton;
  m_skeleton = nullptr;
  FreePageEntries();
  FreeBitmaps();
  FreeTextures();
  m_textures.Clear();
  m_numb = 0;
  m_bbox = {0, 0, 0, 0};
  m_width = 1;
  m_height = 1;
  m_transparent = true;
  m_smooth = false;
  m_preload = true;
  m_bboxMode = kBBoxAutomatic;
  m_precise = true;
  m_xOrigin = 0;
  m_yOrigin = 0;
  FreeMasks();
  m_name = nullptr;
  m_index = 0;
  m_kind = SPRITE_BITMAP;
}

void CSprite::FreeTextures() {
  for (int32_t i = 0; i < m_textures.Count(); ++i) {
    // Each id at or above 0 is freed and then marked -1, so a second call frees nothing. The count
    // is kept.
    if (m_textures[i] >= 0) GR_Texture_Free(m_textures[i]);
    m_textures[i] = -1;
  }
}

void CSprite::InitTexture() {
  FreeTextures();
  // Sprites drawing from game pages have no textures of their own.
  if (HoldsGamePageEntries()) return;
  m_textures.SetCount(std::max(m_numb, 0));
  for (int32_t i = 0; i < m_textures.Count(); ++i) {
    const CBitmap32* bitmap = Bitmap(i);
    // A frame without a bitmap gets -1. Any texture that was made is preloaded when m_preload is
    // set.
    m_textures[i] = bitmap != nullptr ? GR_Texture_CreateFromBitmap32(bitmap) : -1;
    if (m_preload && m_textures[i] >= 0) GR_Texture_Preload(m_textures[i]);
  }
}

// Makes one owned entry per bitmap that covers the whole bitmap, marked with that frame's texture
// id (cut to 16 bits) or -1. Sprites on game pages keep their entries.
void CSprite::InitLocalTPE() {
  if (HoldsGamePageEntries()) return;
  FreePageEntries();
  m_pageEntries.SetCount(m_bitmaps.Count());
  for (int32_t i = 0; i < m_bitmaps.Count(); ++i) {
    const CBitmap32* bitmap = m_bitmaps[i];
    const int16_t w = static_cast<int16_t>(bitmap != nullptr ? bitmap->GetWidth() : 0);
    const int16_t h = static_cast<int16_t>(bitmap != nullptr ? bitmap->GetHeight() : 0);
    TPageEntry entry = {0, 0, w, h, 0, 0, w, h, w, h, 0};
    entry.texturePage = static_cast<int16_t>(i < m_textures.Count() ? m_textures[i] : -1);
    m_pageEntries[i] = new TPageEntry(entry);
  }
  m_ownsPageEntries = true;
}

void CSprite::CopyFrom(const CSprite& other) {
  // Only bitmap sprites are copied, and copying onto itself does nothing.
  if (other.m_kind != SPRITE_BITMAP || &other == this) return;
  Clear();
  m_width = other.m_width;
  m_height = other.m_height;
  m_bbox = other.m_bbox;
  m_transparent = other.m_transparent;
  m_smooth = other.m_smooth;
  m_preload = other.m_preload;
  m_bboxMode = other.m_bboxMode;
  m_precise = other.m_precise;
  m_xOrigin = other.m_xOrigin;
  m_yOrigin = other.m_yOrigin;
  m_numb = other.m_numb;
  m_radius = other.m_radius;
  // Game-data entries are shared by pointer. After Clear, m_ownsPageEntries is false, so this copy
  // never deletes them.
  if (other.HoldsGamePageEntries()) {
    m_pageEntries.SetCount(other.m_pageEntries.Count());
    for (int32_t i = 0; i < other.m_pageEntries.Count(); ++i) m_pageEntries[i] = other.m_pageEntries[i];
  }
  for (int32_t i = 0; i < other.m_bitmaps.Count(); ++i) {
    const CBitmap32* bitmap = other.m_bitmaps[i];
    m_bitmaps.Push(bitmap != nullptr ? new CBitmap32(CBitmap32::CreateCopy(*bitmap)) : nullptr);
  }
  // The box, the radius and the counts are copied as they are. The textures, the local entries
  // (only when the source had none from the game) and the mask are made anew.
  InitTexture();
  if (!other.HoldsGamePageEntries()) InitLocalTPE();
  CreateMask();
}

bool CSprite::LoadFromChunk(BoundedReader& entry, int32_t index) {
  Clear();
  // Each refusal logs the reason and clears, so a failed load leaves an empty sprite.
  auto refuse = [&](const char* why) {
    DebugConsole->Output("Game data: sprite %d %s\n", index, why);
    Clear();
    return false;
  };
  // Checks that the fixed fields up to the frame count, bytes 0 to 59, are all in range before any
  // of them is read.
  if (!entry.Has(0, kEntryFrames)) return refuse("runs past the end of the sprite chunk");
  m_width = Word(entry, kEntryWidth);
  m_height = Word(entry, kEntryHeight);
  m_bbox.left = Word(entry, kEntryBoxLeft);
  m_bbox.right = Word(entry, kEntryBoxRight);
  m_bbox.bottom = Word(entry, kEntryBoxBottom);
  m_bbox.top = Word(entry, kEntryBoxTop);
  m_transparent = Flag(entry, kEntryTransparent);
  m_smooth = Flag(entry, kEntrySmooth);
  m_preload = Flag(entry, kEntryPreload);
  m_bboxMode = Word(entry, kEntryBoxMode);
  m_precise = Flag(entry, kEntryPrecise);
  m_xOrigin = Word(entry, kEntryOriginX);
  m_yOrigin = Word(entry, kEntryOriginY);
  const int32_t frames = Word(entry, kEntryFrameCount);

  if (frames == -1) {
    if (!entry.Has(0, kEntryKindData)) return refuse("runs past the end of the sprite chunk");
    const int32_t kind = Word(entry, kEntryKind);
    if (kind == SPRITE_VECTOR) {
      m_kind = SPRITE_VECTOR;
      m_vectorFromData = true;
      // A vector sprite keeps everything from byte 72 to the end of the entry as its data.
      m_vectorBlock = entry.Sub(kEntryKindData, entry.Size() - kEntryKindData).Payload();
      if (!LoadVector(m_vectorBlock.data, m_vectorBlock.size, m_xOrigin, m_yOrigin)) {
        return refuse("has vector data that cannot be read");
      }
    } else if (kind == SPRITE_SKELETON) {
      if (!entry.Has(0, kEntrySkeletonData)) return refuse("runs past the end of the sprite chunk");
      uint32_t words[5];
      for (uint64_t i = 0; i < 5; ++i) entry.ReadAt(kEntryKindData + 4 * i, &words[i]);
      // The first three words give the lengths of the parts after byte 92. They are summed as
      // 64-bit values so three large words cannot wrap.
      const uint64_t length = static_cast<uint64_t>(words[0]) + words[1] + words[2];
      if (!entry.Has(kEntrySkeletonData, length)) return refuse("has skeleton data past the end of the sprite chunk");
      m_kind = SPRITE_SKELETON;
      m_skeleton =
          CSkeletonSprite::LoadFromChunk(entry.Data() + kEntrySkeletonData, words[0], words[1], words[2], words[3], words[4]);
      m_numb = INT32_MAX;
    } else if (kind != SPRITE_BITMAP) {
      return refuse("is of no known kind");
    }
  } else if (frames >= 0) {
    const uint64_t count = static_cast<uint64_t>(frames);
    // The offsets plus the mask count word: 2 frames need 4 * 2 + 4 = 12 bytes from byte 60.
    if (!entry.Has(kEntryFrames, 4 * count + 4)) return refuse("has more frames than the sprite chunk holds");
    m_pageEntries.SetCount(frames);
    for (int32_t i = 0; i < frames; ++i) {
      uint32_t offset = 0;
      entry.ReadAt(kEntryFrames + 4ull * i, &offset);
      // A zero offset leaves that frame's entry null.
      if (offset == 0) continue;
      BoundedReader page = entry.At(offset, sizeof(TPageEntry));
      if (!page.Ok()) return refuse("has a texture-page entry outside the file");
      // The entry points straight into the loaded data. It is not owned, so FreePageEntries never
      // deletes it.
      m_pageEntries[i] = reinterpret_cast<TPageEntry*>(page.Data());
    }
    m_numb = frames;
    // The box holds frame pixels only (its overlap with the frame): a box past the frame would
    // have the collision tests walk pixels that are not there. A box whose edges all lie in the
    // frame is kept as stored (an inverted one, such as the automatic box of fully transparent
    // frames, is empty). Otherwise an overlap without pixels (an inverted box reaching outside,
    // one beside the frame, a frame of no size) is the empty box 0, 0, -1, -1.
    const auto inside = [](int32_t v, int32_t size) { return v >= 0 && v < size; };
    if (!(inside(m_bbox.left, m_width) && inside(m_bbox.right, m_width) && inside(m_bbox.top, m_height) &&
          inside(m_bbox.bottom, m_height))) {
      // Clipping example: a 32 by 16 frame with box left -2, top 0, right 40, bottom 10 keeps 0,
      // 0, 31, 10.
      m_bbox = {std::max(m_bbox.left, 0), std::max(m_bbox.top, 0), std::min(m_bbox.right, std::max(m_width, 0) - 1),
                std::min(m_bbox.bottom, std::max(m_height, 0) - 1)};
      if (BoxIsEmpty()) m_bbox = {0, 0, -1, -1};
    }
    // The masks start right after the last frame offset.
    if (!LoadMasks(entry, kEntryFrames + 4 * count, index)) {
      Clear();
      return false;
    }
  }
  // A frame count below -1 gives a sprite without frames. A vector sprite has its radius from
  // its data.
  if (m_kind != SPRITE_VECTOR) m_radius = Sprite_BoundingRadius(m_width, m_height, m_xOrigin, m_yOrigin);
  return true;
}

// Each mask is one bit per pixel, high bit first, with rows padded to whole bytes. A width of 10
// needs 2 bytes per row, so a height of 3 gives 6 bytes per mask.
bool CSprite::LoadMasks(BoundedReader& entry, uint64_t at, int32_t index) {
  const int32_t count = Word(entry, at);
  at += 4;
  // No masks, or a frame of no size, loads nothing and still succeeds.
  if (count <= 0 || m_width <= 0 || m_height <= 0) return true;
  const uint64_t rowBytes = (static_cast<uint64_t>(m_width) + 7) / 8;
  const uint64_t maskBytes = rowBytes * static_cast<uint64_t>(m_height);
  // Dividing the bytes left by the mask size avoids overflowing count * maskBytes.
  if (!entry.Has(at, 0) || static_cast<uint64_t>(count) > (entry.Size() - at) / maskBytes) {
    DebugConsole->Output("Game data: sprite %d has masks past the end of the sprite chunk\n", index);
    return false;
  }
  const uint64_t pixels = static_cast<uint64_t>(m_width) * static_cast<uint64_t>(m_height);
  // The pixel count must fit in an int32 because SpriteMask stores it as one and Alloc takes a
  // uint32.
  if (pixels > static_cast<uint64_t>(INT32_MAX)) {
    DebugConsole->Output("Game data: sprite %d has masks too large to hold\n", index);
    return false;
  }
  m_maskPerFrame = count == m_numb;
  m_masks.SetCount(count);
  m_maskValid = true;  // so that a refusal below frees the masks made so far
  const uint8_t* bits = entry.Data() + at;
  for (int32_t m = 0; m < count; ++m) {
    const uint8_t* first = bits + static_cast<uint64_t>(m) * maskBytes;
    // Masks are keyed by the address of their bits and their size, so the same block is unpacked
    // only once. operator[] inserts a null entry, which is why a budget failure below erases it.
    uint8_t*& shared = g_sprite.sharedMasks[{first, m_width, m_height}];
    if (shared == nullptr) {
      if (!LoadBudget_Take(pixels, "collision masks")) {
        g_sprite.sharedMasks.erase({first, m_width, m_height});
        DebugConsole->Output("Game data: sprite %d has masks beyond the load budget\n", index);
        return false;
      }
      shared = static_cast<uint8_t*>(MemoryManager::Alloc(static_cast<uint32_t>(pixels), __FILE__, __LINE__));
      uint8_t* out = shared;
      for (int32_t y = 0; y < m_height; ++y) {
        const uint8_t* row = first + static_cast<uint64_t>(y) * rowBytes;
        // Each output byte is 0 or 1. For x = 10 the bit comes from row byte 1, bit 7 - 2 = 5.
        for (int32_t x = 0; x < m_width; ++x) *out++ = (row[x >> 3] >> (7 - (x & 7))) & 1;
      }
    }
    m_masks[m] = SpriteMask{static_cast<int32_t>(pixels), shared, true};
  }
  return true;
}

void CSprite::ComputeBoundingBox() {
  // The radius is recomputed in every mode, including the manual one.
  m_radius = Sprite_BoundingRadius(m_width, m_height, m_xOrigin, m_yOrigin);
  if (m_bboxMode == kBBoxManual) return;
  // Full-image mode, or a sprite with transparency off, takes the whole frame; a sprite with no
  // frames takes 0, 0, 0, 0.
  if (m_bboxMode == kBBoxFullImage || !m_transparent) m_bbox = {0, 0, m_width - 1, m_height - 1};
  if (m_numb == 0) m_bbox = {0, 0, 0, 0};
  // A vector sprite with vector data takes its timeline's bounds; without it keeps its box.
  if (m_kind == SPRITE_VECTOR) {
    if (m_vector != nullptr) {
      m_bbox = {num::TruncInt32(m_vector->left), num::TruncInt32(m_vector->top), num::TruncInt32(m_vector->right),
                num::TruncInt32(m_vector->bottom)};
    }
    return;
  }
  // In automatic mode the box is that of the frame bitmaps' pixels; a sprite without bitmaps (one
  // of the game data, a skeleton) keeps the box it has.
  if (m_bboxMode == kBBoxAutomatic && m_transparent && m_numb > 0 && m_bitmaps.Count() > 0) {
    // The union starts inverted (left w-1, right 0), so one bitmap whose only pixel is at (5, 5)
    // gives 5, 5, 5, 5. If every bitmap is null, the inverted start is what remains.
    BoundingBox box = {m_width - 1, m_height - 1, 0, 0};
    for (int32_t i = 0; i < m_bitmaps.Count(); ++i) {
      if (m_bitmaps[i] == nullptr) continue;
      const BoundingBox b = m_bitmaps[i]->GetBoundingBox();
      box.left = std::min(box.left, b.left);
      box.top = std::min(box.top, b.top);
      box.right = std::max(box.right, b.right);
      box.bottom = std::max(box.bottom, b.bottom);
    }
    m_bbox = box;
  }
}

void CSprite::SetBBoxMode(int32_t mode) {
  // Values outside kBBoxAutomatic..kBBoxManual are ignored, and so is the current mode. Switching
  // to manual keeps the present box, because ComputeBoundingBox returns before changing it.
  if (mode < kBBoxAutomatic || mode > kBBoxManual || mode == m_bboxMode) return;
  m_bboxMode = mode;
  ComputeBoundingBox();
}

void CSprite::SetBBox(int32_t left, int32_t top, int32_t right, int32_t bottom) {
  // Outside manual mode the call changes nothing.
  if (m_bboxMode == kBBoxManual) m_bbox = {left, top, right, bottom};
}

int32_t CSprite::WrapFrame(int32_t frame) const {
  if (m_numb <= 0) return 0;
  // Wraps in both directions: with 4 frames, -1 gives 3 and 9 gives 1.
  int32_t f = frame % m_numb;
  if (f < 0) f += m_numb;
  return f;
}

SpriteTextureHandle CSprite::GetTPE(int32_t frame) const {
  SpriteTextureHandle handle;
  // Vector sprites and sprites with no frames get the empty handle.
  if (m_kind == SPRITE_VECTOR || m_numb <= 0) return handle;
  const int32_t f = WrapFrame(frame);
  if (HoldsGamePageEntries()) {
    if (f < m_pageEntries.Count() && m_pageEntries[f] != nullptr) {
      handle.kind = SpriteTextureHandle::kPageEntry;
      handle.entry = m_pageEntries[f];
    }
  } else if (f < m_textures.Count() && m_textures[f] >= 0) {
    handle.kind = SpriteTextureHandle::kTexture;
    handle.texture = m_textures[f];
  }
  return handle;
}

BoundingBox CSprite::GetFrameBounds(int32_t frame) const {
  // No wrapping here: out-of-range frames give 0, 0, 0, 0.
  if (frame < 0 || frame >= m_numb) return {0, 0, 0, 0};
  // Any page entries, from the game data or made locally, give the entry's rectangle at its
  // offsets: xOffset 3 and width 10 give left 3 and right 13.
  if (m_pageEntries.Count() > 0) {
    if (frame >= m_pageEntries.Count() || m_pageEntries[frame] == nullptr) return {0, 0, 0, 0};
    const TPageEntry e = TPageEntry_Read(m_pageEntries[frame]);
    return {e.xOffset, e.yOffset, e.xOffset + e.width, e.yOffset + e.height};
  }
  if (m_kind == SPRITE_VECTOR) {
    if (m_vector == nullptr || frame >= static_cast<int32_t>(m_vector->frames.size())) return {0, 0, 0, 0};
    const VectorFrame& f = m_vector->frames[static_cast<size_t>(frame)];
    return {num::TruncInt32(f.left), num::TruncInt32(f.top), num::TruncInt32(f.right), num::TruncInt32(f.bottom)};
  }
  const CBitmap32* bitmap = Bitmap(frame);
  return bitmap != nullptr ? bitmap->GetBoundingBox() : BoundingBox{0, 0, 0, 0};
}
