/*
 * Recognises image files by their leading signature bytes, reads the size a header declares
 * without decoding it, and turns PNG, JPEG, BMP and DDS bytes into R, G, B, A pixel blocks from
 * the memory manager. Graphics_DecodeImageFile picks one decoder by signature. The PNG and JPEG
 * paths convert their decoders' 32-bit words in place, while BMP and DDS fill a new block only
 * after Image_SizeAllowed has passed. Image_FileHeadAllowed joins the file-length cap, the
 * signature check and Image_DeclaredSize, so a file can be refused from its first bytes before it
 * is read whole.
 */
#include "graphics/Graphics_ImageFile.h"

#include <cstring>

#include "graphics/Graphics_DDS.h"
#include "graphics/JPEG_Main.h"
#include "graphics/PNG_Reader.h"
#include "graphics/TBitmap.h"
#include "platform/MemoryManager.h"

namespace {

// The length test comes first, so memcmp never reads past a buffer shorter than the signature;
// such a buffer is simply not of that kind.
bool StartsWith(const uint8_t* data, uint64_t length, const void* magic, size_t size) {
  return length >= size && std::memcmp(data, magic, size) == 0;
}

// 0xAARRGGBB words in place into bytes R, G, B, A; with `opaque` the alpha becomes 255.
void WordsToRgba(uint32_t* words, uint64_t count, bool opaque) {
  // On a little-endian layout the word 0x80112233 sits as bytes 33 22 11 80. Swapping bytes 0 and
  // 2 gives 11 22 33 80, that is R 0x11, G 0x22, B 0x33, A 0x80, and `opaque` turns the last byte
  // into FF.
  auto* bytes = reinterpret_cast<uint8_t*>(words);
  for (uint64_t i = 0; i < count; ++i) {
    uint8_t* p = bytes + 4 * i;
    const uint8_t blue = p[0];
    p[0] = p[2];
    p[2] = blue;
    if (opaque) p[3] = 255;
  }
}

uint8_t* DecodePng(const uint8_t* data, uint64_t length, int32_t* width, int32_t* height) {
  // A decoding of its own, apart from the image DecodePNG keeps.
  PNGDecodeState state;
  state.data = data;
  state.length = length;
  if (!ReadPNG(&state)) return nullptr;
  // The pixel pointer is taken out of the state and cleared before FreePNGDecoder, leaving the
  // returned block to the caller.
  uint8_t* pixels = state.pixels;
  state.pixels = nullptr;
  *width = state.width;
  *height = state.height;
  FreePNGDecoder(&state);
  WordsToRgba(reinterpret_cast<uint32_t*>(pixels), static_cast<uint64_t>(*width) * *height, false);
  return pixels;
}

uint8_t* DecodeJpeg(const uint8_t* data, uint64_t length, int32_t* width, int32_t* height) {
  uint32_t* words = DecodeJPEG(data, length, width, height);
  // Only a successful decode is converted, with every pixel made opaque; a null result passes
  // straight through.
  if (words != nullptr) WordsToRgba(words, static_cast<uint64_t>(*width) * *height, true);
  return reinterpret_cast<uint8_t*>(words);
}

uint8_t* DecodeBmp(const uint8_t* data, uint64_t length, int32_t* width, int32_t* height) {
  TBitmap bitmap;
  if (!bitmap.LoadBMP(data, length)) return nullptr;
  const int32_t format = bitmap.GetFormat();
  const int64_t w = bitmap.GetWidth(), h = bitmap.GetHeight();
  // The size check comes before the allocation, so w * h * 4 is at most 2^28 bytes and fits the
  // uint32_t it is cast to.
  if ((format != kBitmapFormat24 && format != kBitmapFormat32) || !Image_SizeAllowed(w, h)) return nullptr;
  const int64_t bytesPerPixel = format == kBitmapFormat24 ? 3 : 4;
  auto* out = static_cast<uint8_t*>(MemoryManager::Alloc(static_cast<uint32_t>(w * h * 4), __FILE__, __LINE__, false));
  const uint8_t* in = bitmap.GetPixels();
  for (int64_t i = 0; i < w * h; ++i) {
    const uint8_t* p = in + i * bytesPerPixel;  // B, G, R
    out[4 * i] = p[2];
    out[4 * i + 1] = p[1];
    out[4 * i + 2] = p[0];
    out[4 * i + 3] = 255;
  }
  *width = static_cast<int32_t>(w);
  *height = static_cast<int32_t>(h);
  return out;
}

uint8_t* DecodeDds(const uint8_t* data, uint64_t length, int32_t* width, int32_t* height, int32_t* mipLevels) {
  DdsImage image;
  if (!DDS_ReadHeader(data, length, &image) || !Image_SizeAllowed(image.width, image.height)) return nullptr;
  auto* out = static_cast<uint8_t*>(
      MemoryManager::Alloc(static_cast<uint32_t>(uint64_t(image.width) * image.height * 4), __FILE__, __LINE__, false));
  DDS_DecodeImage(image, out);
  *width = static_cast<int32_t>(image.width);
  *height = static_cast<int32_t>(image.height);
  *mipLevels = image.mipLevels > INT32_MAX ? INT32_MAX : static_cast<int32_t>(image.mipLevels);
  return out;
}

// Fixed-width readers; their callers check the length first. Example: bytes 01 02 give 258 from
// Big16 and 513 from Little16.
uint32_t Big16(const uint8_t* p) { return uint32_t(p[0]) << 8 | p[1]; }
uint32_t Big32(const uint8_t* p) { return Big16(p) << 16 | Big16(p + 2); }
uint32_t Little16(const uint8_t* p) { return uint32_t(p[1]) << 8 | p[0]; }
uint32_t Little32(const uint8_t* p) { return Little16(p + 2) << 16 | Little16(p); }

const uint8_t kPngSignature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
const uint8_t kJpegSignature[3] = {0xFF, 0xD8, 0xFF};

// The first frame header of a JPEG (SOF0-SOF15 but DHT, JPG and DAC), its segments walked from
// byte 2; false when the bytes end first or a scan starts.
bool JpegDeclaredSize(const uint8_t* data, uint64_t length, int64_t* width, int64_t* height) {
  uint64_t at = 2;
  while (at + 4 <= length) {
    if (data[at] != 0xFF) return false;
    const uint8_t marker = data[at + 1];
    if (marker == 0xFF) {  // fill byte
      ++at;
      continue;
    }
    // Start-of-image, restart (D0-D7) and TEM markers carry no length field, so only their two
    // marker bytes are skipped.
    if (marker == 0xD8 || (marker >= 0xD0 && marker <= 0xD7) || marker == 0x01) {
      at += 2;
      continue;
    }
    if (marker == 0xDA || marker == 0xD9) return false;
    const uint64_t segment = Big16(data + at + 2);
    // A frame header holds its length (2 bytes), sample precision (1), height (2) and width (2),
    // so height is at at + 5, width at at + 7, and at + 9 bytes are needed.
    if (marker >= 0xC0 && marker <= 0xCF && marker != 0xC4 && marker != 0xC8 && marker != 0xCC) {
      if (at + 9 > length) return false;
      *height = Big16(data + at + 5);
      *width = Big16(data + at + 7);
      return true;
    }
    if (segment < 2) return false;
    // Example: an APP0 segment at offset 2 with length 16 moves the walk to 2 + 2 + 16 = 20.
    at += 2 + segment;
  }
  return false;
}

}  // namespace

bool Image_DeclaredSize(const uint8_t* data, uint64_t length, int64_t* width, int64_t* height) {
  if (data == nullptr) return false;
  if (StartsWith(data, length, kPngSignature, sizeof(kPngSignature))) {
    // The header chunk comes first: length, "IHDR", width, height (big-endian).
    if (length < 24 || std::memcmp(data + 12, "IHDR", 4) != 0) return false;
    *width = Big32(data + 16);
    *height = Big32(data + 20);
    return true;
  }
  // "GIF8" is followed by "7a" or "9a", then the logical screen width and height as little-endian
  // 16-bit values at offsets 6 and 8.
  if (StartsWith(data, length, "GIF8", 4)) {
    if (length < 10) return false;
    *width = Little16(data + 6);
    *height = Little16(data + 8);
    return true;
  }
  if (StartsWith(data, length, "BM", 2)) {
    if (length < 26) return false;
    // Both BMP sizes are signed 32-bit fields at offsets 18 and 22, so they are cast to int32_t
    // before widening. A height field of 0xFFFFFF00 reads as -256 and is reported as 256.
    const int64_t h = static_cast<int32_t>(Little32(data + 22));
    *width = static_cast<int32_t>(Little32(data + 18));
    *height = h < 0 ? -h : h;  // a negative height stores the rows top first
    return true;
  }
  if (StartsWith(data, length, "DDS ", 4)) {
    if (length < 20) return false;
    *height = Little32(data + 12);
    *width = Little32(data + 16);
    return true;
  }
  if (StartsWith(data, length, kJpegSignature, sizeof(kJpegSignature))) return JpegDeclaredSize(data, length, width, height);
  return false;
}

bool Image_FileHeadAllowed(const uint8_t* head, uint64_t headLength, uint64_t fileLength) {
  if (head == nullptr || fileLength > kImageMaxFileBytes) return false;
  const bool known = StartsWith(head, headLength, kPngSignature, sizeof(kPngSignature)) ||
                     StartsWith(head, headLength, kJpegSignature, sizeof(kJpegSignature)) ||
                     StartsWith(head, headLength, "GIF8", 4) || StartsWith(head, headLength, "BM", 2) ||
                     StartsWith(head, headLength, "DDS ", 4);
  if (!known) return false;
  int64_t w = 0, h = 0;
  if (Image_DeclaredSize(head, headLength, &w, &h)) return Image_SizeAllowed(w, h);
  // Only a JPEG may declare its size past the head; every other kind has it in its first bytes.
  return StartsWith(head, headLength, kJpegSignature, sizeof(kJpegSignature));
}

// Each side is at most 65,535 before the product is taken, so it cannot overflow. Example: 65,535
// x 1,024 = 67,107,840 lies within 2^26 = 67,108,864, while 65,535 x 1,025 does not.
bool Image_SizeAllowed(int64_t width, int64_t height) {
  return width >= 1 && height >= 1 && width <= kImageMaxSide && height <= kImageMaxSide &&
         width * height <= kImageMaxPixels;
}

uint8_t* Graphics_DecodeImageFile(const uint8_t* data, uint64_t length, ImageFileInfo* info) {
  if (data == nullptr) return nullptr;
  // The result is built in a local record and copied to info only when decoding succeeded, so info
  // stays untouched on failure.
  ImageFileInfo out;
  uint8_t* pixels = nullptr;
  if (StartsWith(data, length, kPngSignature, sizeof(kPngSignature))) {
    out.format = ImageFileFormat::PNG;
    pixels = DecodePng(data, length, &out.width, &out.height);
  } else if (StartsWith(data, length, kJpegSignature, sizeof(kJpegSignature))) {
    out.format = ImageFileFormat::JPEG;
    pixels = DecodeJpeg(data, length, &out.width, &out.height);
  } else if (StartsWith(data, length, "BM", 2)) {
    out.format = ImageFileFormat::BMP;
    pixels = DecodeBmp(data, length, &out.width, &out.height);
  } else if (StartsWith(data, length, "DDS ", 4)) {
    out.format = ImageFileFormat::DDS;
    pixels = DecodeDds(data, length, &out.width, &out.height, &out.mipLevels);
  }
  // A GIF, or any other signature, matches no branch, so pixels stays null and null is returned.
  if (pixels != nullptr && info != nullptr) *info = out;
  return pixels;
}
