/*
 * Gives a background its image in one of two ways. A game-data entry points the record at a
 * texture-page entry. A run-time builder (a decoded file, raw pixels, a colour, a gradient or a
 * copy) gives it an owned bitmap and a texture made from that bitmap. Builders begin with Clear,
 * which releases the old bitmap and texture, and end with CreateTexture, which reads m_Bitmap and
 * m_Preload, so both must be set first. Each drawing call only chooses between the page entry and
 * the own texture, converting angles to radians.
 */
#include "background/Background_Class.h"

#include <cstring>
#include <memory>
#include <vector>

#include "base/BoundedReader.h"
#include "base/VCL.h"
#include "graphics/Graphics_Bitmap32.h"
#include "graphics/Graphics_HardwareTexture.h"
#include "graphics/Graphics_ImageFile.h"
#include "graphics/JPEG_Main.h"
#include "graphics/PNG_Reader.h"
#include "graphics/TBitmap.h"
#include "graphics/TPageEntry.h"
#include "platform/MemoryManager.h"
#include "platform/Numeric.h"
#include "support/LoadSave.h"

namespace {

// Five 32-bit words, in the order LoadFromChunk reads them: name offset, transparent, smooth,
// preload and page-entry offset.
constexpr uint64_t kEntrySize = 5 * 4;
// The opaque blue that stands in for an image larger than the largest texture (0xAARRGGBB).
constexpr uint32_t kOversizedBlue = 0xFF0000FFu;

// Degrees to radians as the drawers take them: the single-precision pi times the angle, over 180.
float Radians(float degrees) {
  // The product is formed in double and narrowed once, so 90 degrees gives the float nearest
  // 1.5707963.
  return num::ToFloat(3.1415927410125732 * static_cast<double>(degrees) / 180.0);
}

// Keeps a bitmap only when it holds an image.
CBitmap32* KeepValid(CBitmap32 bitmap) {
  // When the bitmap is invalid the caller stores null, and the record keeps no bitmap.
  return bitmap.IsValid() ? new CBitmap32(std::move(bitmap)) : nullptr;
}

}  // namespace

CBackground::~CBackground() { Clear(); }

void CBackground::Clear() {
  delete m_Bitmap;
  m_Bitmap = nullptr;
  m_Width = m_Height = 0;
  m_Transparent = m_Smooth = m_Preload = 0;
  // The page entry is only borrowed from the game image, so it is dropped here, not freed.
  m_TPageEntry = nullptr;
  FreeTexture();
}

bool CBackground::LoadFromChunk(const BoundedReader& chunk, uint32_t entryOffset, uint32_t* nameOffset) {
  // Clearing first means a failed read returns with an empty record rather than a half-filled one.
  Clear();
  // The five reads below are checked together through Ok() afterwards, not one by one.
  BoundedReader entry = chunk.At(entryOffset, kEntrySize);
  uint32_t name = 0, transparent = 0, smooth = 0, preload = 0, page = 0;
  entry.U32(&name);
  entry.U32(&transparent);
  entry.U32(&smooth);
  entry.U32(&preload);
  entry.U32(&page);
  // This reader is made even when page is 0, but its result is only looked at when page is
  // non-zero.
  BoundedReader pageEntry = chunk.At(page, sizeof(TPageEntry));
  if (!entry.Ok() || (page != 0 && !pageEntry.Ok())) return false;
  *nameOffset = name;
  m_Transparent = transparent != 0;
  m_Smooth = smooth != 0;
  m_Preload = preload != 0;
  if (page != 0) {
    // The pointer aims into the chunk's bytes, which may be unaligned, so fields are taken through
    // TPageEntry_Read rather than read directly.
    m_TPageEntry = reinterpret_cast<TPageEntry*>(pageEntry.Data());
    const TPageEntry e = TPageEntry_Read(m_TPageEntry);
    // The untrimmed full size is used, so a trimmed entry still reports its original dimensions.
    m_Width = e.fullWidth;
    m_Height = e.fullHeight;
  }
  return true;
}

TextureHandle CBackground::GetTPE() const {
  TextureHandle handle;
  if (m_TPageEntry != nullptr) {
    handle.kind = TextureHandleKind::kEntry;
    handle.entry = m_TPageEntry;
  } else if (m_Texture >= 0) {
    handle.kind = TextureHandleKind::kTexture;
    handle.id = m_Texture;
  }
  return handle;
}

// ---- Textures ----

void CBackground::CreateTexture() {
  // Freeing first keeps at most one own texture per record.
  FreeTexture();
  m_Texture = GR_Texture_CreateFromBitmap32(m_Bitmap);
  // Preloading is skipped when no texture was made.
  if (m_Preload != 0 && m_Texture >= 0) GR_Texture_Preload(m_Texture);
}

void CBackground::FreeTexture() {
  if (m_Texture >= 0) GR_Texture_Free(m_Texture);
  m_Texture = -1;
}

// ---- Drawing ----

void CBackground::Draw(float x, float y) const {
  if (m_TPageEntry != nullptr) {
    GR_Texture_DrawEntry(m_TPageEntry, x, y);
  } else {
    GR_Texture_Draw(m_Texture, x, y);
  }
}

void CBackground::DrawExt(float x, float y, float xscale, float yscale, float angle, uint32_t colour,
                          float alpha) const {
  const float radians = Radians(angle);
  if (m_TPageEntry != nullptr) {
    GR_Texture_DrawEntryExt(m_TPageEntry, 0, 0, x, y, xscale, yscale, radians, colour, alpha);
  } else {
    GR_Texture_DrawExt(m_Texture, 0, 0, x, y, xscale, yscale, radians, colour, alpha);
  }
}

void CBackground::DrawStretched(float x, float y, float w, float h, uint32_t colour, float alpha) const {
  // The negated comparisons also reject NaN sizes, and the record-size test keeps the divisions
  // finite. For example, w 64 on a 32-wide record gives xscale 2.
  if (!(w > 0) || !(h > 0) || m_Width <= 0 || m_Height <= 0) return;
  const float xscale = w / static_cast<float>(m_Width), yscale = h / static_cast<float>(m_Height);
  if (m_TPageEntry != nullptr) {
    GR_Texture_DrawEntryExt(m_TPageEntry, 0, 0, x, y, xscale, yscale, 0, colour, alpha);
  } else {
    GR_Texture_DrawExt(m_Texture, 0, 0, x, y, xscale, yscale, 0, colour, alpha);
  }
}

void CBackground::DrawPart(float left, float top, float width, float height, float x, float y, float xscale,
                           float yscale, uint32_t colour, float alpha) const {
  // Part drawing never rotates: 0 is passed as the angle.
  if (m_TPageEntry != nullptr) {
    GR_Texture_DrawEntryPart(m_TPageEntry, left, top, width, height, x, y, xscale, yscale, 0, colour, alpha);
  } else {
    GR_Texture_DrawPart(m_Texture, left, top, width, height, x, y, xscale, yscale, 0, colour, alpha);
  }
}

void CBackground::DrawGeneral(float left, float top, float width, float height, float x, float y, float xscale,
                              float yscale, float angle, uint32_t c1, uint32_t c2, uint32_t c3, uint32_t c4,
                              float alpha) const {
  const float radians = Radians(angle);
  if (m_TPageEntry != nullptr) {
    GR_Texture_DrawEntryGeneral(m_TPageEntry, left, top, width, height, x, y, xscale, yscale, radians, c1, c2, c3,
                                c4, alpha);
  } else {
    GR_Texture_DrawGeneral(m_Texture, left, top, width, height, x, y, xscale, yscale, radians, c1, c2, c3, c4,
                           alpha);
  }
}

void CBackground::DrawTiled(float x, float y, float xscale, float yscale, bool horizontal, bool vertical,
                            float areaLeft, float areaTop, float areaWidth, float areaHeight, uint32_t colour,
                            float alpha) const {
  if (m_TPageEntry != nullptr) {
    GR_Texture_DrawEntryTiled(m_TPageEntry, 0, 0, x, y, xscale, yscale, horizontal, vertical, areaLeft, areaTop,
                              areaWidth, areaHeight, colour, alpha);
  } else {
    GR_Texture_DrawTiled(m_Texture, 0, 0, x, y, xscale, yscale, horizontal, vertical, areaLeft, areaTop, areaWidth,
                         areaHeight, colour, alpha);
  }
}

// ---- Making the image ----

void CBackground::CreateFromBitmap(IBitmap* image, bool removeBack, bool smooth, bool preload, bool keepAlpha) {
  // The flags are stored before the null check, so a null image leaves an empty record carrying
  // these flags and no texture.
  Clear();
  m_Transparent = removeBack;
  m_Smooth = smooth;
  m_Preload = preload;
  if (image == nullptr) return;
  m_Width = image->GetWidth();
  m_Height = image->GetHeight();
  const int32_t maxSize = GetMaxTextureSize();
  std::unique_ptr<TBitmap> blue;
  // For example, a 5000 x 100 image with a limit of 4096 is replaced by a 4096 x 100 blue image.
  if (m_Width > maxSize || m_Height > maxSize) {
    DebugConsole->Output("Error creating background: image width or height exceeds maximum texture size of %d\n",
                         maxSize);
    if (m_Width > maxSize) m_Width = maxSize;
    if (m_Height > maxSize) m_Height = maxSize;
    // A negative size counts as 0, so the pixel count cannot wrap.
    const std::vector<uint32_t> pixels(static_cast<size_t>(m_Width > 0 ? m_Width : 0) *
                                           static_cast<size_t>(m_Height > 0 ? m_Height : 0),
                                       kOversizedBlue);
    std::unique_ptr<BitmapLoader> loader = BitmapLoader_CreateFromPixels(pixels.data(), m_Width, m_Height);
    // blue owns the replacement image and lives in function scope so that it outlasts the
    // CreateFromBitmapExt call below.
    if (loader != nullptr) blue = loader->CreateBitmap(0);
    // If the loader failed, image becomes null and the record keeps the clamped size but gets no
    // bitmap.
    image = blue.get();
  }
  if (image != nullptr) m_Bitmap = KeepValid(CBitmap32::CreateFromBitmapExt(image, removeBack, smooth, keepAlpha));
  CreateTexture();
}

void CBackground::CreateColour(int32_t w, int32_t h, uint32_t colour, bool preload) {
  Clear();
  m_Width = w;
  m_Height = h;
  m_Preload = preload;
  // w and h are stored as given even when no valid bitmap results.
  m_Bitmap = KeepValid(CBitmap32::CreateFilled(w, h, colour));
  CreateTexture();
}

void CBackground::CreateGradient(int32_t w, int32_t h, uint32_t colour1, uint32_t colour2, int32_t kind,
                                 bool preload) {
  Clear();
  m_Width = w;
  m_Height = h;
  m_Preload = preload;
  m_Bitmap = KeepValid(CBitmap32::CreateGradient(w, h, colour1, colour2, kind));
  CreateTexture();
}

bool CBackground::CreateFromPixels(const uint32_t* pixels, int32_t w, int32_t h, bool removeBack, bool smooth,
                                   bool preload, bool keepAlpha) {
  // A failed loader yields a null image, which CreateFromBitmap turns into an empty record; the
  // result is true either way.
  std::unique_ptr<BitmapLoader> loader = BitmapLoader_CreateFromPixels(pixels, w, h);
  std::unique_ptr<TBitmap> image = loader != nullptr ? loader->CreateBitmap(0) : nullptr;
  CreateFromBitmap(image.get(), removeBack, smooth, preload, keepAlpha);
  return true;
}

bool CBackground::DecodeImage(const uint8_t* bytes, uint64_t size, bool removeBack, bool smooth, bool preload,
                              bool keepAlpha) {
  if (bytes == nullptr) return false;
  int32_t w = 0, h = 0;
  if (size >= 3 && bytes[0] == 0xFF && bytes[1] == 0xD8 && bytes[2] == 0xFF) {
    // The JPEG and GIF buffers are freed through MemoryManager once CreateFromPixels has returned.
    uint32_t* pixels = DecodeJPEG(bytes, size, &w, &h);
    if (pixels != nullptr) {
      CreateFromPixels(pixels, w, h, removeBack, smooth, preload, keepAlpha);
      MemoryManager::Free(pixels);
      return true;
    }
  }
  // A JPEG signature that fails to decode falls through to these checks, which cannot match the
  // same leading bytes, so the result is false.
  if (size >= 4 && std::memcmp(bytes, "GIF8", 4) == 0) {
    uint32_t* pixels = DecodeGIF(bytes, size, &w, &h);
    if (pixels != nullptr) {
      CreateFromPixels(pixels, w, h, removeBack, smooth, preload, keepAlpha);
      MemoryManager::Free(pixels);
      return true;
    }
  }
  if (size >= 4 && std::memcmp(bytes, "\x89PNG", 4) == 0) {
    const uint32_t* pixels = DecodePNG(bytes, size, &w, &h, false);
    if (pixels != nullptr) CreateFromPixels(pixels, w, h, removeBack, smooth, preload, keepAlpha);
    // FreeDecodedPNG is called whether or not decoding worked, and only after the pixels have been
    // used.
    FreeDecodedPNG();
    if (pixels != nullptr) return true;
  }
  return false;
}

bool CBackground::LoadFromData(const char* name, const uint8_t* bytes, uint64_t size, bool removeBack, bool smooth,
                               bool preload, bool keepAlpha) {
  if (DecodeImage(bytes, size, removeBack, smooth, preload, keepAlpha)) return true;
  DebugConsole->Output("Failed to decode background data in %s\n", name != nullptr ? name : "");
  return false;
}

bool CBackground::LoadFromFile(const char* name, bool removeBack, bool smooth, bool preload, bool keepAlpha) {
  int size = 0;
  // Only an image file within the readers' limits is read whole.
  void* bytes = LoadSave_SaveFileExists(name) ? LoadSave_ReadSaveFileChecked(name, Image_FileHeadAllowed, &size)
                                              : LoadSave_ReadGameFileChecked(name, Image_FileHeadAllowed, &size);
  // The texture is freed before decoding, so a failed decode leaves the record's other fields in
  // place with no own texture.
  FreeTexture();
  if (bytes != nullptr) {
    LoadFromData(name, static_cast<const uint8_t*>(bytes), static_cast<uint64_t>(size), removeBack, smooth, preload,
                 keepAlpha);
  } else if (LoadSave_SaveFileExists(name) || LoadSave_GameFileExists(name)) {  // refused from its first bytes
    DebugConsole->Output("Failed to decode background data in %s\n", name != nullptr ? name : "");
  }
  MemoryManager::Free(bytes);
  // The result is true even for a missing or undecodable file, so callers cannot detect failure
  // from it.
  return true;
}

// ---- Copies ----

void CBackground::Assign(const CBackground& source) {
  // Without this check, Clear would delete the source's own bitmap before it was copied.
  if (&source == this) return;
  Clear();
  m_Width = source.m_Width;
  m_Height = source.m_Height;
  m_Transparent = source.m_Transparent;
  m_Smooth = source.m_Smooth;
  m_Preload = source.m_Preload;
  // The page entry is shared, not owned, so both records may point at the same entry.
  m_TPageEntry = source.m_TPageEntry;
  if (source.m_Bitmap != nullptr) m_Bitmap = KeepValid(CBitmap32::CreateCopy(*source.m_Bitmap));
  CreateTexture();
}

bool CBackground::DuplicateBitmap() {
  // Only a page-backed record that has no pixels of its own qualifies.
  if (m_Bitmap != nullptr || m_TPageEntry == nullptr) return false;
  const TPageEntry e = TPageEntry_Read(m_TPageEntry);
  const TextureEntry* page = GR_Texture_GetEntry(e.texturePage);
  // The rectangle must lie wholly on the page's image.
  if (page == nullptr || page->texture == nullptr || e.x < 0 || e.y < 0 || e.width < 1 || e.height < 1 ||
      e.x + e.width > page->width || e.y + e.height > page->height) {
    return false;
  }
  uint8_t* pixels = GraphicsReadTexturePixels(page->texture, e.x, e.y, e.width, e.height);
  if (pixels == nullptr) return false;
  std::unique_ptr<BitmapLoader> loader =
      BitmapLoader_CreateFromPixels(reinterpret_cast<const uint32_t*>(pixels), e.width, e.height);
  // The raw pixels are freed as soon as the loader exists; the bitmap is then made from the
  // loader.
  MemoryManager::Free(pixels);
  std::unique_ptr<TBitmap> image = loader != nullptr ? loader->CreateBitmap(0) : nullptr;
  if (image == nullptr) return false;
  m_Bitmap = KeepValid(CBitmap32::CreateFromBitmapAlpha(image.get(), false, false));
  // Every early return above leaves the page entry in place, so the record can still draw from the
  // page.
  m_TPageEntry = nullptr;
  CreateTexture();
  return true;
}

void CBackground::SetAlphaFromBackground(const CBackground& other) {
  if (m_Bitmap == nullptr || other.m_Bitmap == nullptr) {
    DebugConsole->Output("Both bitmaps need to be duplicated first\n");
    return;
  }
  // Only this record's bitmap is changed; the other one is only read.
  m_Bitmap->SetAlphaFromBitmap(other.m_Bitmap);
  // The texture is rebuilt so that drawing shows the new alpha.
  CreateTexture();
}
