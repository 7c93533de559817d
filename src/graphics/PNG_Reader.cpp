/*
 * Decodes PNG bytes through libpng into 4-byte B, G, R, A pixels, and reads headers alone for size
 * queries and texture descriptors. Drive checks the signature, creates the libpng structures and
 * calls RunLibpng, which pulls bytes through ReadBytes from the state's position and, when rows
 * are wanted, fills the state's pixels. On failure Drive destroys the structures and frees the
 * rows. DecodePNG and DecodePNGInto keep one decoded state in g_graphics.keptPNG, which every
 * later call returns until FreeDecodedPNG deletes it. The size and texture functions use a stack
 * state that they free before returning.
 */
#include "graphics/PNG_Reader.h"

#include <png.h>

#include <algorithm>
#include <cstring>

#include "base/VCL.h"
#include "graphics/Graphics_ImageFile.h"
#include "graphics/Graphics_State.h"
#include "platform/MemoryManager.h"

namespace {

// Drive compares these bytes itself, then tells libpng through png_set_sig_bytes that they are
// consumed, so ReadBytes starts just after them.
constexpr uint64_t kSignatureSize = 8;

// libpng's errors come back to the step that set the jump; its warnings are dropped.
[[noreturn]] void OnPngError(png_structp png, png_const_charp) { png_longjmp(png, 1); }
void OnPngWarning(png_structp, png_const_charp) {}

// Copies what libpng asks for from the bytes after the signature; asking past the end is an
// error (a truncated file).
void ReadBytes(png_structp png, png_bytep out, size_t count) {
  auto* state = static_cast<PNGDecodeState*>(png_get_io_ptr(png));
  // Position never passes length, so the subtraction cannot wrap. For example, with length 100,
  // position 96 and count 8, 8 > 4 fails; png_error leaves through OnPngError to the setjmp in
  // RunLibpng.
  if (count > state->length - state->position) png_error(png, "read past the end of the data");
  std::memcpy(out, state->data + state->position, count);
  state->position += count;
}

// png_destroy_read_struct clears only the local copies, so the state's fields are reset below. The
// null check makes a second call do nothing.
void DestroyStructures(PNGDecodeState* state) {
  if (state->png != nullptr) {
    png_structp png = state->png;
    png_infop info = state->info, endInfo = state->endInfo;
    png_destroy_read_struct(&png, &info, &endInfo);
  }
  state->png = nullptr;
  state->info = state->endInfo = nullptr;
}

// Every image comes out as 8-bit B, G, R, A.
void RequestTransforms(png_structp png, png_infop info) {
  // The transforms combine to give 4 channels. A 16-bit grey image with tRNS is stripped to 8
  // bits, gets alpha from tRNS and is widened to RGB. A palette image without tRNS becomes RGB
  // with a 0xFF filler.
  const int colourType = png_get_color_type(png, info);
  const bool transparency = png_get_valid(png, info, PNG_INFO_tRNS) != 0;
  if (png_get_bit_depth(png, info) == 16) png_set_strip_16(png);
  if (colourType == PNG_COLOR_TYPE_PALETTE) png_set_palette_to_rgb(png);
  if (transparency) png_set_tRNS_to_alpha(png);
  if ((colourType & PNG_COLOR_MASK_COLOR) == 0) png_set_gray_to_rgb(png);
  if ((colourType & PNG_COLOR_MASK_ALPHA) == 0 && !transparency) png_set_filler(png, 0xFFFF, PNG_FILLER_AFTER);
  png_set_bgr(png);
  // This lets png_read_image run every interlace pass itself.
  png_set_interlace_handling(png);
}

// The libpng steps. Holds no object with a destructor, since libpng's errors leave through
// longjmp; everything it makes lives in the state.
bool RunLibpng(PNGDecodeState* state, bool readRows) {
  png_structp png = state->png;
  png_infop info = state->info;
  // Any libpng error in the steps below lands here as false. Everything allocated so far is
  // reachable from the state, so Drive can free it.
  if (setjmp(png_jmpbuf(png))) return false;
  png_set_read_fn(png, state, ReadBytes);
  png_set_sig_bytes(png, static_cast<int>(kSignatureSize));
  // png_read_info rejects a side beyond kImageMaxSide before any rows exist.
  png_set_user_limits(png, static_cast<png_uint_32>(kImageMaxSide), static_cast<png_uint_32>(kImageMaxSide));
  png_read_info(png, info);
  RequestTransforms(png, info);
  png_read_update_info(png, info);
  state->width = static_cast<int32_t>(png_get_image_width(png, info));
  state->height = static_cast<int32_t>(png_get_image_height(png, info));
  if (!readRows) return true;

  const uint64_t rowBytes = static_cast<uint64_t>(state->width) * 4;
  const uint64_t bytes = rowBytes * static_cast<uint64_t>(state->height);
  // After the transforms a row must be exactly width x 4 bytes (width 300 gives 1200); any other
  // layout is refused rather than overrunning the buffer.
  if (!Image_SizeAllowed(state->width, state->height) || png_get_rowbytes(png, info) != rowBytes) return false;
  if (state->pixels == nullptr) {
    state->ownsPixels = true;
    state->pixels = static_cast<uint8_t*>(MemoryManager::Alloc(static_cast<uint32_t>(bytes), __FILE__, __LINE__, false));
  } else if (!state->ownsPixels && state->capacity < bytes) {
    return false;
  }
  // The row pointers aim into the one pixel block, so png_read_image writes the image in place.
  // ReleaseRows frees them.
  state->rows = static_cast<uint8_t**>(
      MemoryManager::Alloc(static_cast<uint32_t>(sizeof(uint8_t*) * static_cast<uint64_t>(state->height)), __FILE__,
                           __LINE__, false));
  for (int32_t y = 0; y < state->height; ++y) state->rows[y] = state->pixels + rowBytes * static_cast<uint64_t>(y);
  png_read_image(png, state->rows);
  return true;
}

void ReleaseRows(PNGDecodeState* state) {
  MemoryManager::Free(state->rows);
  state->rows = nullptr;
  // A caller's buffer is left alone; only a block allocated in RunLibpng is freed.
  if (state->ownsPixels) {
    MemoryManager::Free(state->pixels);
    state->pixels = nullptr;
  }
}

// The two drivers: signature, structures, libpng, and the one failure path.
bool Drive(PNGDecodeState* state, bool readRows, const char* failure) {
  // The position is reset so that a state can be driven again from the start.
  state->position = 0;
  bool ok = state->data != nullptr && state->length >= kSignatureSize &&
            png_sig_cmp(state->data, 0, kSignatureSize) == 0;
  if (!ok) {
    DebugConsole->Output("Not a PNG");
  } else {
    state->position = kSignatureSize;
    state->png = png_create_read_struct(PNG_LIBPNG_VER_STRING, state, OnPngError, OnPngWarning);
    if (state->png != nullptr) {
      state->info = png_create_info_struct(state->png);
      state->endInfo = png_create_info_struct(state->png);
    }
    // If png_create_read_struct fails, info stays null and this path fails without calling libpng.
    ok = state->info != nullptr && state->endInfo != nullptr && RunLibpng(state, readRows);
  }
  if (!ok) {
    DestroyStructures(state);
    ReleaseRows(state);
    state->status = 1;
    DebugConsole->Output("%s", failure);
  }
  return ok;
}

// The factor DecodePNG reduces by: the texture scale with `reduce`, and 1 below 2.
bool Halves(bool reduce) { return reduce && g_graphics.textureScale >= 2; }

uint32_t* DecodeKept(const uint8_t* data, uint64_t length, int32_t* width, int32_t* height, uint8_t* buffer,
                     uint64_t capacity, bool reduce) {
  // While a state is kept, the new data is never looked at.
  if (g_graphics.keptPNG == nullptr) {
    auto* state = new PNGDecodeState;
    state->data = data;
    state->length = length;
    state->pixels = buffer;
    state->ownsPixels = buffer == nullptr;
    state->capacity = capacity;
    // A failed ReadPNG has already destroyed the structures and freed any owned pixels, so only
    // the state object is left to delete.
    if (!ReadPNG(state)) {
      delete state;
      if (width != nullptr) *width = -1;
      if (height != nullptr) *height = -1;
      return nullptr;
    }
    // Halving happens in place. For example, 5 x 3 becomes 2 x 1, and the block keeps its full
    // size. The libpng structures stay alive with the kept state.
    if (Halves(reduce) && state->width >= 2 && state->height >= 2) {
      HalfTextureRGBA(state->width / 2, state->height / 2, state->pixels, state->width, state->height, state->pixels);
      state->width /= 2;
      state->height /= 2;
    }
    g_graphics.keptPNG = state;
  }
  if (width != nullptr) *width = g_graphics.keptPNG->width;
  if (height != nullptr) *height = g_graphics.keptPNG->height;
  return reinterpret_cast<uint32_t*>(g_graphics.keptPNG->pixels);
}

template <int kBytes>
void HalfTexture(int32_t w2, int32_t h2, uint8_t* destination, int32_t w, int32_t h, const uint8_t* source) {
  if (w2 < 1 || h2 < 1 || w < 1 || h < 1 || destination == nullptr || source == nullptr) return;
  // These are 16.16 fixed-point steps. With w 5 and w2 2, sx is 163840; tx 1 gives x0 = 2 and x1 =
  // 3.
  const int64_t sx = static_cast<int64_t>(w) * 65536 / w2, sy = static_cast<int64_t>(h) * 65536 / h2;
  uint8_t* out = destination;
  for (int64_t ty = 0; ty < h2; ++ty) {
    const int64_t y0 = std::min<int64_t>(ty * sy >> 16, h - 1), y1 = std::min<int64_t>(y0 + 1, h - 1);
    for (int64_t tx = 0; tx < w2; ++tx, out += kBytes) {
      const int64_t x0 = std::min<int64_t>(tx * sx >> 16, w - 1), x1 = std::min<int64_t>(x0 + 1, w - 1);
      const uint8_t* p[4] = {source + (y0 * w + x0) * kBytes, source + (y0 * w + x1) * kBytes,
                             source + (y1 * w + x0) * kBytes, source + (y1 * w + x1) * kBytes};
      // The sum is at most 1020, which fits an int, and the integer division rounds down.
      for (int c = 0; c < kBytes; ++c) out[c] = static_cast<uint8_t>((p[0][c] + p[1][c] + p[2][c] + p[3][c]) / 4);
    }
  }
}

}  // namespace

bool ReadPNGInfo(PNGDecodeState* state) { return Drive(state, false, "ReadPNG :: a PNG error occured"); }

bool ReadPNG(PNGDecodeState* state) { return Drive(state, true, "ReadPNG :: a PNG error occured"); }

// The state object itself is neither deleted nor reset beyond its pointers.
void FreePNGDecoder(PNGDecodeState* state) {
  if (state == nullptr) return;
  DestroyStructures(state);
  ReleaseRows(state);
}

uint32_t* DecodePNG(const uint8_t* data, uint64_t length, int32_t* width, int32_t* height, bool reduce) {
  return DecodeKept(data, length, width, height, nullptr, 0, reduce);
}

uint32_t* DecodePNGInto(const uint8_t* data, uint64_t length, int32_t* width, int32_t* height, uint8_t* buffer,
                        uint64_t capacity, bool reduce) {
  if (buffer == nullptr) {
    if (width != nullptr) *width = -1;
    if (height != nullptr) *height = -1;
    return nullptr;
  }
  return DecodeKept(data, length, width, height, buffer, capacity, reduce);
}

void FreeDecodedPNG() {
  if (g_graphics.keptPNG == nullptr) return;
  // The owned pixels are freed first, while the state still points at them.
  FreePNGDecoder(g_graphics.keptPNG);
  delete g_graphics.keptPNG;
  g_graphics.keptPNG = nullptr;
}

bool GetPNGSize(const uint8_t* data, uint64_t length, int32_t* width, int32_t* height, bool reduce) {
  PNGDecodeState state;
  state.data = data;
  state.length = length;
  const bool ok = ReadPNGInfo(&state);
  // This is the same condition DecodeKept halves under, so both report the same size.
  const bool halve = ok && Halves(reduce) && state.width >= 2 && state.height >= 2;
  if (width != nullptr) *width = !ok ? -1 : halve ? state.width / 2 : state.width;
  if (height != nullptr) *height = !ok ? -1 : halve ? state.height / 2 : state.height;
  FreePNGDecoder(&state);
  return ok;
}

bool getTextureInfo(TextureHeader* texture) {
  if (texture == nullptr) return false;
  PNGDecodeState state;
  state.data = texture->data;
  state.length = texture->dataLength;
  bool ok = Drive(&state, false, "getTextureInfo :: a PNG error occured");
  FreePNGDecoder(&state);
  // Limiting sides to 1..8192 keeps width - 1 and height - 1 within 13 bits each.
  if (ok && (state.width < 1 || state.width > 8192 || state.height < 1 || state.height > 8192)) {
    DebugConsole->Output("getTextureInfo :: a PNG error occured");
    ok = false;
  }
  if (!ok) return false;
  // For example, 256 x 128 packs 255 | 127 << 13. The mask clears bits 0-25 and keeps the top six.
  texture->packedSize = (texture->packedSize & ~0x3FFFFFFu) | static_cast<uint32_t>(state.width - 1) |
                        static_cast<uint32_t>(state.height - 1) << 13;
  texture->format = 6;
  return true;
}

int32_t DecodePNGToTexture(TextureHeader* texture) {
  if (texture == nullptr) return -1;
  PNGDecodeState state;
  state.data = texture->data;
  state.length = texture->dataLength;
  // The pixels are freed straight away, so this only checks that the whole file decodes.
  const bool ok = Drive(&state, true, "a PNG error occured");
  FreePNGDecoder(&state);
  if (!ok) return -1;
  texture->format = 6;
  return 0;
}

void HalfTextureRGBA(int32_t w2, int32_t h2, uint8_t* destination, int32_t w, int32_t h, const uint8_t* source) {
  HalfTexture<4>(w2, h2, destination, w, h, source);
}

void HalfTextureRGB(int32_t w2, int32_t h2, uint8_t* destination, int32_t w, int32_t h, const uint8_t* source) {
  // Pointers are printed cut down to unsigned.
  DebugConsole->Output("HalfTextureRGB( %d, %d, 0x%X, %d,%d, 0x%X\n", w2, h2,
                       static_cast<unsigned>(reinterpret_cast<uintptr_t>(destination)), w, h,
                       static_cast<unsigned>(reinterpret_cast<uintptr_t>(source)));
  HalfTexture<3>(w2, h2, destination, w, h, source);
}
