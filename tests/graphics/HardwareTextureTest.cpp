// Hardware textures over the recording fake: sizes and formats, "RAW " blobs, uploads through
// both pools, binding and resolving, freeing, read-back, region copies and the screen readers.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "base/VCL.h"
#include "graphics/Debug_Overlay.h"
#include "debug/Debug_State.h"
#include "graphics/Graphics_Batch.h"
#include "graphics/Graphics_D3D.h"
#include "graphics/Graphics_HardwareTexture.h"
#include "graphics/Graphics_State.h"
#include "graphics/Graphics_Texture.h"
#include "graphics/TBitmap.h"
#include "platform/MemoryManager.h"
#include "testlib/GraphicsFixtures.h"
#include "testlib/ImageFixtures.h"

namespace {

// A "RAW " blob: header, then the pixel bytes as given.
std::vector<uint8_t> RawBlob(uint32_t width, uint32_t height, uint32_t kind, const std::vector<uint8_t>& pixels) {
  // The blob starts as 16 zero bytes and takes four 32-bit header words in host byte order: the
  // fixed first word, then width, height and kind. The pixel bytes are appended as given, so a
  // case can make their count disagree with width x height.
  std::vector<uint8_t> blob(16);
  const uint32_t header[4] = {0x20574152, width, height, kind};
  std::memcpy(blob.data(), header, 16);
  blob.insert(blob.end(), pixels.begin(), pixels.end());
  return blob;
}

// Copies count * 4 bytes into an aligned vector, so device memory or a returned block can be
// compared word by word. The caller must have that many bytes readable.
std::vector<uint32_t> Words(const void* bytes, size_t count) {
  std::vector<uint32_t> words(count);
  std::memcpy(words.data(), bytes, count * 4);
  return words;
}

// The same as Words for 16-bit values: it copies count * 2 bytes.
std::vector<uint16_t> Halves(const void* bytes, size_t count) {
  std::vector<uint16_t> halves(count);
  std::memcpy(halves.data(), bytes, count * 2);
  return halves;
}

// 3 x 2 pixels in the byte order R, G, B, A, and the words 0xAARRGGBB they stand for.
const std::vector<uint8_t> kRgba = {0x10, 0x20, 0x30, 0x40, 0x11, 0x21, 0x31, 0x41, 0x12, 0x22, 0x32, 0x42,
                                    0x13, 0x23, 0x33, 0x43, 0x14, 0x24, 0x34, 0x44, 0x15, 0x25, 0x35, 0x45};
// Each group of four bytes R, G, B, A becomes A in the top byte. For example, 10 20 30 40 gives
// 0x40102030.
const std::vector<uint32_t> kArgb = {0x40102030, 0x41112131, 0x42122232, 0x43132333, 0x44142434, 0x45152535};
// 3 x 2 16-bit pixels whose nibbles run B, G, R, A from the highest, and the A4R4G4B4 values.
const std::vector<uint8_t> kBgra4 = {0x21, 0x43, 0x65, 0x87, 0xA9, 0xCB, 0x10, 0x32, 0x54, 0x76, 0x98, 0xBA};
// The first pair 0x21, 0x43 reads little-endian as 0x4321. Its nibbles from the highest are B=4,
// G=3, R=2, A=1, which packed as A, R, G, B give 0x1234.
const std::vector<uint16_t> kArgb4 = {0x1234, 0x5678, 0x9ABC, 0x0123, 0x4567, 0x89AB};

// Each test runs on a device set up at 640 x 480, with no textures, an empty call log and an empty
// console. The back-buffer and screen-reader tests depend on that size.
class HardwareTextureTest : public testsupport::FakeGraphicsTest {
 protected:
  void SetUp() override {
    FakeGraphicsTest::SetUp();
    // Init runs once per test before anything is created. The 640 x 480 size is the back-buffer
    // and view-area size that the read tests cut against.
    ASSERT_TRUE(GR_D3D_Init(nullptr, 640, 480, 0));
    DropWhiteTexture();
    // The log is cleared after the white texture is dropped, so each test's log expectations see
    // only its own calls.
    FakeD3D().log.clear();
    console.Clear();
  }

  // The start-up's white texture is given back, so that every test starts with no texture and
  // names its textures from "tex1".
  static void DropWhiteTexture() {
    GR_Texture_FreeWhite();
    // Freeing alone does not restart the names; resetting the counter makes the next texture
    // "tex1" again.
    FakeD3D().textures = 0;
  }

  // Starts again on the extended device object, whose textures are in the default pool.
  void UseDefaultPool() {
    // The whole state and the device are reset before Init, because the window-manager flag must
    // be set before Init picks the pool. The assert then checks that Init chose the default pool.
    testsupport::ResetGraphicsState();
    FakeD3D_Reset();
    FakeD3D().windowManager = true;
    ASSERT_TRUE(GR_D3D_Init(nullptr, 640, 480, 0));
    ASSERT_EQ(g_graphics.device.resourcePool, D3DPOOL_DEFAULT);
    DropWhiteTexture();
    FakeD3D().log.clear();
  }

  // Passes format code 6, which the format table maps to A8R8G8B8. A local TextureInfo takes the
  // result when the caller does not want it.
  static HardwareTexture* FromBlob(const std::vector<uint8_t>& blob, TextureInfo* info = nullptr) {
    TextureInfo ignored;
    return CreateTextureFromBlob(blob.data(), blob.size(), info != nullptr ? info : &ignored, 6);
  }

  // The back buffer's words (0xAARRGGBB, rows 640 apart), each set to a value of its own.
  static uint32_t* PaintBackBuffer() {
    IDirect3DSurface9* backBuffer = nullptr;
    EXPECT_EQ(g_graphics.device.device->GetBackBuffer(0, 0, D3DBACKBUFFER_TYPE_MONO, &backBuffer), D3D_OK);
    uint32_t* words = reinterpret_cast<uint32_t*>(FakeD3D_SurfaceBytes(backBuffer));
    // 640 * 480 = 307200 fits in the low 24 bits, so every word is distinct and keeps alpha 0xFF.
    for (uint32_t i = 0; i < 640 * 480; ++i) words[i] = 0xFF000000u | i;
    backBuffer->Release();
    return words;
  }
};

TEST_F(HardwareTextureTest, PlainTexturesTakeThePowerOfTwoSizeAndRenderTargetsTheExactOne) {
  struct Case {
    int32_t width, height;
    uint32_t flags;
    int32_t samples;
    int32_t realWidth, realHeight;
    std::vector<std::string> device;
  };
  // Plain textures round each side up to a power of two: 300 becomes 512 and 200 becomes 256, 2049
  // becomes 4096 and 9 becomes 16. Sides above the maximum are held at 4096, and zero or negative
  // sides become 1. Flag 1 keeps the exact size and adds a render target and a depth surface. The
  // last number of a CreateTexture line is the pool: 1 for plain textures, 0 for render targets.
  const Case cases[] = {
      {300, 200, 0, 0, 512, 256, {"CreateTexture 512 256 1 0x0 21 1", "GetSurfaceLevel tex1 0"}},
      {3000, 5000, 0, 0, 4096, 4096, {"CreateTexture 4096 4096 1 0x0 21 1", "GetSurfaceLevel tex1 0"}},
      {2049, 9, 0, 0, 4096, 16, {"CreateTexture 4096 16 1 0x0 21 1", "GetSurfaceLevel tex1 0"}},
      {1, 1, 0, 0, 1, 1, {"CreateTexture 1 1 1 0x0 21 1", "GetSurfaceLevel tex1 0"}},
      {0, -5, 0, 0, 1, 1, {"CreateTexture 1 1 1 0x0 21 1", "GetSurfaceLevel tex1 0"}},
      {300, 200, 1, 0, 300, 200,
       {"CreateTexture 300 200 1 0x1 21 0", "CreateRenderTarget 300 200 21 0 0",
        "CreateDepthStencilSurface 300 200 75 0"}},
      // Render targets take the multisample setting, the depth surface too.
      {300, 200, 1, 4, 300, 200,
       {"CreateTexture 300 200 1 0x1 21 0", "CreateRenderTarget 300 200 21 4 0",
        "CreateDepthStencilSurface 300 200 75 4"}},
  };
  // The 4096 cap in the cases above is this maximum.
  EXPECT_EQ(GetMaxTextureSize(), 4096);
  for (const Case& c : cases) {
    FakeD3D().log.clear();
    // Counters and log restart per case, so each case's objects are named tex1, rt1 and so on, and
    // the log holds only this creation.
    FakeD3D().textures = FakeD3D().renderTargets = FakeD3D().depthSurfaces = 0;
    // Set on every case, including 0, so the previous case's multisample value does not carry over
    // into the next creation.
    GraphicsSetMultisample(c.samples);
    HardwareTexture* t = CreateTexture(c.width, c.height, 1, c.flags, kTextureFormatARGB);
    ASSERT_NE(t, nullptr) << c.width << "x" << c.height;
    EXPECT_EQ(FakeD3D().log, c.device) << c.width << "x" << c.height;
    EXPECT_EQ(HardwareTexture_Width(t), c.realWidth);
    EXPECT_EQ(HardwareTexture_Height(t), c.realHeight);
    EXPECT_EQ(t->surface->Width(), static_cast<uint32_t>(c.realWidth));
    EXPECT_EQ(t->surface->Height(), static_cast<uint32_t>(c.realHeight));
    EXPECT_EQ(t->format, kTextureFormatARGB);
    // A null pointer also passes this check, so render targets, which keep no pixel copy, satisfy
    // it too.
    EXPECT_EQ(reinterpret_cast<uintptr_t>(t->pixelCopy) % 16, 0u);
    // A render target is drawn into and read back from the device: it keeps no pixel copy.
    if (c.flags & 1) {
      EXPECT_EQ(t->flags, kTextureDefaultPool);
      ASSERT_NE(t->depthSurface, nullptr);
      EXPECT_EQ(t->pixelCopy, nullptr);
    } else {
      EXPECT_EQ(t->flags, kTextureManagedPool);
      EXPECT_EQ(t->depthSurface, nullptr);
      EXPECT_NE(t->pixelCopy, nullptr);
    }
    // A new texture is linked at the head of the list, and freeing it unlinks it again.
    EXPECT_EQ(g_graphics.hardwareTextures.list, t);
    FreeHardwareTexture(t);
    EXPECT_EQ(g_graphics.hardwareTextures.list, nullptr);
  }
}

TEST_F(HardwareTextureTest, FormatCodesNameTheirDeviceFormats) {
  const uint32_t expected[] = {0xFFFFFFFFu,     D3DFMT_DXT1, D3DFMT_DXT2, D3DFMT_DXT3, D3DFMT_DXT4, D3DFMT_DXT5,
                               D3DFMT_A8R8G8B8, D3DFMT_D32,  D3DFMT_D24S8, D3DFMT_R16F, D3DFMT_R32F, D3DFMT_A4R4G4B4};
  // Codes 0 to 11 index the table. Code 0 gives 0xFFFFFFFF, and code 11 gives A4R4G4B4, the format
  // of the 16-bit raw kind.
  for (int32_t code = 0; code < 12; ++code) EXPECT_EQ(TextureFormatOfCode(code), expected[code]) << code;
  // A value outside 0 to 11 that already equals a device format comes back unchanged; the next
  // line confirms it is DXT1's value.
  EXPECT_EQ(TextureFormatOfCode(0x31545844), 0x31545844u);
  EXPECT_EQ(D3DFMT_DXT1, 0x31545844u);
}

TEST_F(HardwareTextureTest, AFailedCreationLogsTheErrorAndKeepsNothing) {
  struct Case {
    const char* failing;
    uint32_t flags;
    int32_t code;
    std::string line;
  };
  // A failure in any of the three device calls gives the same console line, with the result code
  // in lower-case hex and no prefix. Format code 9 fails without any armed failure, with a
  // different code.
  const Case cases[] = {
      {"CreateTexture", 0, 6, "CreateTexture failed - 8876017c\n"},
      {"CreateTexture", 1, 6, "CreateTexture failed - 8876017c\n"},
      {"CreateRenderTarget", 1, 6, "CreateTexture failed - 8876017c\n"},
      {"CreateDepthStencilSurface", 1, 6, "CreateTexture failed - 8876017c\n"},
      {nullptr, 0, 9, "CreateTexture failed - 8876086c\n"},  // a format the device does not make
  };
  for (const Case& c : cases) {
    // The block count is compared after the call, so a failed creation must give back whatever
    // memory it took, such as the pixel copy.
    const int32_t blocks = MemoryManager::g_memory.BlockCount;
    console.Clear();
    // The armed result is returned by the named device call instead of success.
    if (c.failing != nullptr) FakeD3D().Fail(c.failing, D3DERR_OUTOFVIDEOMEMORY);
    EXPECT_EQ(CreateTexture(64, 64, 1, c.flags, c.code), nullptr) << (c.failing ? c.failing : "format");
    EXPECT_EQ(console.Lines(), std::vector<std::string>{c.line});
    EXPECT_EQ(g_graphics.hardwareTextures.list, nullptr);
    EXPECT_EQ(MemoryManager::g_memory.BlockCount, blocks);
  }
  // A render target larger than a texture can record asks nothing of the device.
  FakeD3D().log.clear();
  // Render targets are refused before any device call when a side is too large (8193) or zero. A
  // plain texture would instead round a zero side up to 1.
  EXPECT_EQ(CreateTexture(8193, 16, 1, 1, 6), nullptr);
  EXPECT_EQ(CreateTexture(16, 0, 1, 1, 6), nullptr);
  EXPECT_TRUE(FakeD3D().log.empty());
}

TEST_F(HardwareTextureTest, RawBlobsOfBothKindsBecomeDevicePixelsAndTheGameBytesStayAsTheyAre) {
  struct Case {
    uint32_t kind;
    const std::vector<uint8_t>& pixels;
    TextureInfo info;
  };
  // Kind 0 is 32-bit with format code 6; kind 1 is 16-bit with format code 11. The info reports
  // the blob's own 3 x 2 and its format twice, with -1 in the sixth field, while the texture
  // itself is 4 wide.
  const Case cases[] = {{0, kRgba, {3, 2, 32, 0, 6, -1, 6}}, {1, kBgra4, {3, 2, 16, 0, 11, -1, 11}}};
  for (const Case& c : cases) {
    const std::vector<uint8_t> blob = RawBlob(3, 2, c.kind, c.pixels);
    const std::vector<uint8_t> original = blob;
    TextureInfo info;
    HardwareTexture* first = FromBlob(blob, &info);
    ASSERT_NE(first, nullptr);
    // The blob is unchanged, so the RGBA-to-ARGB and nibble conversion is written elsewhere, not
    // in place.
    EXPECT_EQ(blob, original) << "kind " << c.kind;
    EXPECT_EQ(std::memcmp(&info, &c.info, sizeof info), 0) << "kind " << c.kind;
    EXPECT_EQ(first->format, c.info.format);
    EXPECT_EQ(HardwareTexture_Width(first), 4);
    // A second texture from the same bytes is the same.
    HardwareTexture* second = FromBlob(blob);
    ASSERT_NE(second, nullptr);
    for (HardwareTexture* t : {first, second}) {
      // Both the device texture and the pixel copy hold the converted pixels. The padding column
      // is left zero in both.
      const uint8_t* device = FakeD3D_TextureBytes(t->texture);
      if (c.kind == 0) {
        // Rows of the 4-wide texture are 16 bytes apart; the fourth column stays 0.
        const std::vector<uint32_t> expected = {kArgb[0], kArgb[1], kArgb[2], 0, kArgb[3], kArgb[4], kArgb[5], 0};
        EXPECT_EQ(Words(device, 8), expected);
        EXPECT_EQ(Words(t->pixelCopy, 8), expected);
      } else {
        // 16-bit rows land one by one at the texture's width.
        const std::vector<uint16_t> expected = {kArgb4[0], kArgb4[1], kArgb4[2], 0, kArgb4[3], kArgb4[4], kArgb4[5], 0};
        EXPECT_EQ(Halves(device, 8), expected);
        EXPECT_EQ(Halves(t->pixelCopy, 8), expected);
      }
    }
    FreeHardwareTexture(first);
    FreeHardwareTexture(second);
  }
}

TEST_F(HardwareTextureTest, RawBlobsThatDoNotFitTheirBytesOrHaveAnotherKindGiveNoTexture) {
  struct Case {
    const char* why;
    uint32_t width, height, kind;
    size_t pixelBytes;
    bool made;
  };
  // The pixel bytes must cover width x height x bytes per pixel: 3 x 2 x 4 = 24 and 3 x 2 x 2 =
  // 12, so 23 and 11 fail. 0x10000 squared is 2^32, which wraps to 0 in 32 bits. (2^32 - 1)
  // squared times 4 wraps 64 bits. Either product taken unchecked would let 64 bytes pass. Kinds
  // other than 0 and 1 are refused. A zero width needs no bytes, so a texture is still made.
  const Case cases[] = {
      {"32-bit pixels exactly", 3, 2, 0, 24, true},
      {"one byte short", 3, 2, 0, 23, false},
      {"16-bit pixels exactly", 3, 2, 1, 12, true},
      {"16-bit, one byte short", 3, 2, 1, 11, false},
      {"width x height wraps 32 bits", 0x10000, 0x10000, 0, 64, false},
      {"width x height x 4 wraps 64 bits", 0xFFFFFFFF, 0xFFFFFFFF, 0, 64, false},
      {"kind 2", 3, 2, 2, 24, false},
      {"kind -1", 3, 2, 0xFFFFFFFF, 24, false},
      {"no pixels", 0, 5, 0, 0, true},
  };
  for (const Case& c : cases) {
    FakeD3D().log.clear();
    const std::vector<uint8_t> blob = RawBlob(c.width, c.height, c.kind, std::vector<uint8_t>(c.pixelBytes, 0x7F));
    HardwareTexture* t = FromBlob(blob);
    EXPECT_EQ(t != nullptr, c.made) << c.why;
    if (!c.made) {
      // A refused blob is rejected before any texture is asked of the device.
      EXPECT_EQ(FakeD3D().Count("CreateTexture"), 0) << c.why;
    }
    // Also run when t is null, which FreeHardwareTexture accepts.
    FreeHardwareTexture(t);
  }
  // A header cut short.
  const std::vector<uint8_t> blob = RawBlob(1, 1, 0, {1, 2, 3, 4});
  TextureInfo info;
  // 15 bytes is one short of the 16-byte header. The result is null and nothing is linked, even
  // though the bytes begin with the header word.
  EXPECT_EQ(CreateTextureFromBlob(blob.data(), 15, &info, 6), nullptr);
  EXPECT_EQ(g_graphics.hardwareTextures.list, nullptr);
}

TEST_F(HardwareTextureTest, UploadsAreCutToTheTextureAndKeepTheSourceRowStride) {
  // 5000 x 2 pixels into a 4096 x 2 texture: row 1 starts with source pixel 5000.
  std::vector<uint32_t> pixels(5000 * 2);
  for (uint32_t i = 0; i < pixels.size(); ++i) pixels[i] = i;
  TextureInfo info;
  // The 5000-wide request is held at the 4096 maximum, and the info reports 4096 rather than 5000.
  HardwareTexture* wide = CreateTextureFromPixels(pixels.data(), 5000, 2, &info);
  ASSERT_NE(wide, nullptr);
  const TextureInfo expected = {4096, 2, 32, 0, 6, -1, 6};
  EXPECT_EQ(std::memcmp(&info, &expected, sizeof info), 0);
  // Each row copies the first 4096 pixels but advances the source by 5000. Row 1 therefore starts
  // at 5000 and ends at 5000 + 4095 = 9095.
  const std::vector<uint32_t> device = Words(FakeD3D_TextureBytes(wide->texture), 4096 * 2);
  EXPECT_EQ(device[0], 0u);
  EXPECT_EQ(device[4095], 4095u);
  EXPECT_EQ(device[4096], 5000u);
  EXPECT_EQ(device[8191], 9095u);

  // A smaller upload leaves the rest of the texture as it was; 16-bit rows go one by one.
  HardwareTexture* small = CreateTexture(4, 2, 1, 0, kTextureFormatARGB4444);
  ASSERT_NE(small, nullptr);
  const uint16_t halves[] = {1, 2, 3, 4, 5, 6};
  // The arguments are texture, level, width, height and pixels. Source rows are 3 values apart and
  // destination rows 4, so column 3 keeps its zero.
  ASSERT_TRUE(UploadPixels(small, 0, 3, 2, halves));
  EXPECT_EQ(Halves(FakeD3D_TextureBytes(small->texture), 8), (std::vector<uint16_t>{1, 2, 3, 0, 4, 5, 6, 0}));
  // A 1 x 1 upload of the value 6 replaces only the top-left pixel.
  ASSERT_TRUE(UploadPixels(small, 0, 1, 1, halves + 5));
  EXPECT_EQ(Halves(FakeD3D_TextureBytes(small->texture), 8), (std::vector<uint16_t>{6, 2, 3, 0, 4, 5, 6, 0}));
  EXPECT_FALSE(UploadPixels(small, 1, 1, 1, halves));  // textures have one level
  EXPECT_FALSE(UploadPixels(nullptr, 0, 1, 1, halves));
  FreeHardwareTexture(wide);
  FreeHardwareTexture(small);
}

TEST_F(HardwareTextureTest, DefaultPoolTexturesAreFilledThroughASystemMemoryTexture) {
  UseDefaultPool();
  struct Case {
    uint32_t kind;
    const std::vector<uint8_t>& pixels;
    uint32_t format;
  };
  // Each kind is checked in its own device format, through the same staging path.
  const Case cases[] = {{0, kRgba, D3DFMT_A8R8G8B8}, {1, kBgra4, D3DFMT_A4R4G4B4}};
  for (const Case& c : cases) {
    FakeD3D().log.clear();
    // The counter restarts so the default-pool texture is tex1 and the staging texture is tex2.
    FakeD3D().textures = 0;
    HardwareTexture* t = FromBlob(RawBlob(3, 2, c.kind, c.pixels));
    ASSERT_NE(t, nullptr);
    EXPECT_EQ(t->flags, kTextureDefaultPool);
    const std::string format = std::to_string(c.format);
    // The first texture is made in pool 0 and only it has a surface taken. A pool-2 staging
    // texture of the same size and format is then created, locked, filled and unlocked, and
    // UpdateTexture copies tex2 into tex1.
    EXPECT_EQ(FakeD3D().log,
              (std::vector<std::string>{"CreateTexture 4 2 1 0x0 " + format + " 0", "GetSurfaceLevel tex1 0",
                                        "CreateTexture 4 2 1 0x0 " + format + " 2", "LockRect tex2", "UnlockRect tex2",
                                        "UpdateTexture tex2 tex1"}));
    if (c.kind == 0) {
      EXPECT_EQ(Words(FakeD3D_TextureBytes(t->texture), 3), (std::vector<uint32_t>{kArgb[0], kArgb[1], kArgb[2]}));
    } else {
      EXPECT_EQ(Halves(FakeD3D_TextureBytes(t->texture), 3), (std::vector<uint16_t>{kArgb4[0], kArgb4[1], kArgb4[2]}));
    }
    FreeHardwareTexture(t);
  }
  // Without the system-memory texture the upload fails, with a line.
  HardwareTexture* t = CreateTexture(4, 4, 1, 0, kTextureFormatARGB);
  ASSERT_NE(t, nullptr);
  console.Clear();
  // The armed failure hits the staging texture's creation, since the default-pool texture already
  // exists.
  FakeD3D().Fail("CreateTexture", D3DERR_OUTOFVIDEOMEMORY);
  const uint32_t pixel = 0xFF00FF00;
  EXPECT_FALSE(UploadPixels(t, 0, 1, 1, &pixel));
  EXPECT_EQ(console.Lines(), std::vector<std::string>{"Failed CreateTexture on SystemMem"});
  // A region update writes the whole pixel copy the same way.
  FakeD3D().log.clear();
  // The earlier failed upload still left its pixel in the pixel copy. This region update sends the
  // whole copy through UpdateTexture, so word 0 arrives even though the region (x 1, y 1, 2 x 2)
  // does not cover it.
  EXPECT_TRUE(UpdateTextureRegion(t, 1, 1, 2, 2));
  EXPECT_EQ(FakeD3D().Count("UpdateTexture"), 1);
  EXPECT_EQ(Words(FakeD3D_TextureBytes(t->texture), 1)[0], pixel);
  FreeHardwareTexture(t);
}

TEST_F(HardwareTextureTest, ARegionUpdateWritesOnlyTheCutRectangleOfThePixelCopy) {
  HardwareTexture* t = CreateTexture(4, 4, 1, 0, kTextureFormatARGB);
  ASSERT_NE(t, nullptr);
  // Pixel-copy words are set to their own index, 0 to 15, so each device word shows which source
  // word reached it.
  for (uint32_t i = 0; i < 16; ++i) std::memcpy(t->pixelCopy + i * 4, &i, 4);
  // The arguments are x, y, width and height. x -1 with width 3 ends before column 2, so it gives
  // columns 0 and 1. y 2 with height 5 is cut at row 4, so it gives rows 2 and 3. Indexes 8, 9, 12
  // and 13 arrive, and every other device word stays 0.
  EXPECT_TRUE(UpdateTextureRegion(t, -1, 2, 3, 5));  // columns 0..1, rows 2..3
  EXPECT_EQ(Words(FakeD3D_TextureBytes(t->texture), 16),
            (std::vector<uint32_t>{0, 0, 0, 0, 0, 0, 0, 0, 8, 9, 0, 0, 12, 13, 0, 0}));
  FakeD3D().log.clear();
  // x 4 is the texture's width, so nothing is left. The call still returns true and touches no
  // device object.
  EXPECT_TRUE(UpdateTextureRegion(t, 4, 0, 2, 2));  // empty once cut
  EXPECT_TRUE(FakeD3D().log.empty());
  EXPECT_FALSE(UpdateTextureRegion(nullptr, 0, 0, 1, 1));
  FreeHardwareTexture(t);
}

TEST_F(HardwareTextureTest, BindingARenderedTextureResolvesItFirstAndCountsRealChanges) {
  HardwareTexture* target = CreateTexture(300, 200, 1, 1, kTextureFormatARGB);
  HardwareTexture* plain = CreateTexture(8, 8, 1, 0, kTextureFormatARGB);
  ASSERT_NE(target, nullptr);
  ASSERT_NE(plain, nullptr);
  ASSERT_TRUE(PushRenderTarget());
  // Binding as a render target marks the texture rendered.
  ASSERT_TRUE(BindRenderTarget(0, target));
  EXPECT_EQ(target->flags & kTextureRendered, kTextureRendered);
  ASSERT_TRUE(PopRenderTarget());
  FakeD3D().log.clear();
  g_graphics.overlay.textureSwitches = 0;
  SetTextureStage(0, target);
  // A rendered texture is resolved before binding. Its level-0 surface is taken, the whole 300 x
  // 200 of rt1 is stretched into it with filter 2, and the flag is cleared.
  EXPECT_EQ(FakeD3D().log, (std::vector<std::string>{"GetSurfaceLevel tex1 0",
                                                     "StretchRect rt1 0,0,300,200 tex1.0 0,0,300,200 2",
                                                     "SetTexture 0 tex1"}));
  EXPECT_EQ(target->flags & kTextureRendered, 0u);
  EXPECT_EQ(g_graphics.overlay.textureSwitches, 1);
  FakeD3D().log.clear();
  // No resolve is done because the flag is already clear. The switch count stays 1 because the
  // count follows changes of the last bound texture, not of the stage.
  SetTextureStage(1, target);  // resolved already, and the same texture
  EXPECT_EQ(FakeD3D().log, std::vector<std::string>{"SetTexture 1 tex1"});
  EXPECT_EQ(g_graphics.overlay.textureSwitches, 1);
  SetTextureStage(0, plain);
  EXPECT_EQ(g_graphics.overlay.textureSwitches, 2);
  FakeD3D().log.clear();
  // Stages 9 and -1 are ignored entirely and reach no device call.
  SetTextureStage(9, plain);
  SetTextureStage(-1, plain);
  EXPECT_TRUE(FakeD3D().log.empty());
  SetTextureStage(0, nullptr);
  EXPECT_EQ(FakeD3D().log, std::vector<std::string>{"SetTexture 0 null"});
  FreeHardwareTexture(target);
  FreeHardwareTexture(plain);
}

TEST_F(HardwareTextureTest, FreeingATextureClearsEveryReferenceToIt) {
  HardwareTexture* target = CreateTexture(16, 16, 1, 1, kTextureFormatARGB);
  HardwareTexture* other = CreateTexture(16, 16, 1, 0, kTextureFormatARGB);
  ASSERT_NE(target, nullptr);
  ASSERT_TRUE(PushRenderTarget());
  ASSERT_TRUE(BindRenderTarget(0, target));
  // The second push stores the currently bound target into level 1, which the free below must
  // clear.
  ASSERT_TRUE(PushRenderTarget());  // level 1 saves the target
  SetTextureStage(0, target);
  g_graphics.vertexBatch.texture = target;
  // other was created after target, so it is at the head of the list.
  EXPECT_EQ(g_graphics.hardwareTextures.list, other);
  FreeHardwareTexture(target);
  EXPECT_EQ(g_graphics.renderTargets.bound[0], nullptr);
  EXPECT_EQ(g_graphics.renderTargets.levels[1].textures[0], nullptr);
  EXPECT_EQ(g_graphics.vertexBatch.texture, nullptr);
  EXPECT_EQ(g_graphics.hardwareTextures.lastBound, nullptr);
  EXPECT_EQ(g_graphics.hardwareTextures.list, other);
  // target was behind other, so after the free other is the only entry left.
  EXPECT_EQ(other->next, nullptr);
  // Popping restores level 1, which the free cleared, so slot 0 ends as null rather than pointing
  // at freed memory.
  PopAllRenderTargets();
  EXPECT_EQ(g_graphics.renderTargets.bound[0], nullptr);
  FreeHardwareTexture(other);
  FreeHardwareTexture(nullptr);
  EXPECT_EQ(g_graphics.hardwareTextures.list, nullptr);
}

TEST_F(HardwareTextureTest, ReadSurfacePixelsGoesThroughATargetOfSidesRoundedTo8AndReturnsTheExactRegion) {
  const uint32_t* screen = PaintBackBuffer();
  int32_t width = 5, height = 3;
  // The arguments are area width, area height, x and y, with width and height passed in and out.
  // The 5 x 3 request is read through a lockable render target whose sides round up to 8, here 8 x
  // 8. The copy uses left, top, right, bottom rectangles: 2,1,7,4 of the back buffer into 0,0,5,3.
  uint8_t* block = ReadSurfacePixels(640, 480, 2, 1, &width, &height);
  ASSERT_NE(block, nullptr);
  EXPECT_EQ(FakeD3D().Lines("CreateRenderTarget"), std::vector<std::string>{"CreateRenderTarget 8 8 21 0 1"});
  EXPECT_EQ(FakeD3D().Lines("StretchRect"), std::vector<std::string>{"StretchRect backbuffer 2,1,7,4 rt1 0,0,5,3 2"});
  EXPECT_EQ(width, 5);
  EXPECT_EQ(height, 3);
  // The block holds exactly the region, rows packed 5 words apart, not the 8 x 8 target.
  EXPECT_EQ(MemoryManager::GetSize(block), 5 * 3 * 4);
  const std::vector<uint32_t> words = Words(block, 15);
  for (int r = 0; r < 3; ++r)
    for (int c = 0; c < 5; ++c) EXPECT_EQ(words[r * 5 + c], screen[(1 + r) * 640 + 2 + c]) << r << "," << c;
  MemoryManager::Free(block);
}

TEST_F(HardwareTextureTest, ReadSurfacePixelsCutsTheRegionToTheAreaAndTheTarget) {
  const uint32_t* screen = PaintBackBuffer();
  struct Case {
    int32_t areaWidth, areaHeight, x, y, width, height;
    int32_t readWidth, readHeight;  // 0: no block
    uint32_t first;                 // the first pixel read
  };
  // Negative corners become 0 without shrinking the size. 638,479 has only 2 x 1 left inside 640 x
  // 480. A 1000-wide area is still cut at the back buffer's 640, and a 100-wide area cuts at 100.
  // A start at the edge, or a zero width, gives no block.
  const Case cases[] = {
      {640, 480, -3, -2, 5, 3, 5, 3, screen[0]},           // negative corners count as 0
      {640, 480, 638, 479, 5, 3, 2, 1, screen[479 * 640 + 638]},
      {1000, 1000, 638, 0, 5, 3, 2, 3, screen[638]},       // cut to the back buffer too
      {100, 100, 98, 0, 5, 3, 2, 3, screen[98]},           // cut to the area
      {640, 480, 640, 0, 5, 3, 0, 0, 0},
      {640, 480, 0, 0, 0, 3, 0, 0, 0},
  };
  for (const Case& c : cases) {
    int32_t width = c.width, height = c.height;
    uint8_t* block = ReadSurfacePixels(c.areaWidth, c.areaHeight, c.x, c.y, &width, &height);
    if (c.readWidth == 0) {
      EXPECT_EQ(block, nullptr) << c.x << "," << c.y;
      continue;
    }
    ASSERT_NE(block, nullptr) << c.x << "," << c.y;
    EXPECT_EQ(width, c.readWidth);
    EXPECT_EQ(height, c.readHeight);
    EXPECT_EQ(Words(block, 1)[0], c.first);
    MemoryManager::Free(block);
  }
  // Without the display mode nothing is read.
  FakeD3D().Fail("GetAdapterDisplayMode", D3DERR_NOTAVAILABLE);
  int32_t width = 1, height = 1;
  EXPECT_EQ(ReadSurfacePixels(640, 480, 0, 0, &width, &height), nullptr);
}

TEST_F(HardwareTextureTest, ReadSurfacePixelsReadsTheTextureBoundAsTarget) {
  HardwareTexture* target = CreateTexture(16, 16, 1, 1, kTextureFormatARGB);
  ASSERT_NE(target, nullptr);
  uint32_t* words = reinterpret_cast<uint32_t*>(FakeD3D_SurfaceBytes(target->surface));
  words[3 * 16 + 2] = 0x80FF8040;
  ASSERT_TRUE(PushRenderTarget());
  ASSERT_TRUE(BindRenderTarget(0, target));
  FakeD3D().log.clear();
  int32_t width = 20, height = 20;
  // With a texture bound as target, rt1 is read instead of the back buffer. 20 x 20 from 2,3 is
  // cut to 16 - 2 = 14 by 16 - 3 = 13.
  uint8_t* block = ReadSurfacePixels(640, 480, 2, 3, &width, &height);
  ASSERT_NE(block, nullptr);
  EXPECT_EQ(width, 14);
  EXPECT_EQ(height, 13);
  EXPECT_EQ(FakeD3D().Lines("StretchRect"), std::vector<std::string>{"StretchRect rt1 2,3,16,16 rt2 0,0,14,13 2"});
  // The pixel set at row 3, column 2 comes first, since the region starts there.
  EXPECT_EQ(Words(block, 1)[0], 0x80FF8040u);
  MemoryManager::Free(block);
  PopAllRenderTargets();
  FreeHardwareTexture(target);
}

TEST_F(HardwareTextureTest, ReadTexturePixelsKeepsTheRequestedSizeWithTheRegionTopLeft) {
  HardwareTexture* t = FromBlob(RawBlob(3, 2, 0, kRgba));
  ASSERT_NE(t, nullptr);
  // The block always has the requested 6 x 3 size, rows 6 words apart. The cut region sits
  // top-left and the rest is zero. Row 0 gives kArgb[2] and the zero padding column, and row 1
  // gives kArgb[5] and 0.
  uint8_t* block = ReadTexturePixels(t, 2, 0, 6, 3);  // columns 2..3 of the 4-wide texture
  ASSERT_NE(block, nullptr);
  EXPECT_EQ(MemoryManager::GetSize(block), 6 * 3 * 4);
  EXPECT_EQ(Words(block, 18),
            (std::vector<uint32_t>{kArgb[2], 0, 0, 0, 0, 0, kArgb[5], 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}));
  MemoryManager::Free(block);

  // 16-bit pixels come back widened to 32 bits.
  HardwareTexture* t16 = FromBlob(RawBlob(3, 2, 1, kBgra4));
  ASSERT_NE(t16, nullptr);
  // x -5 counts as 0 without shrinking the width, so the first two pixels are read. Each 4-bit
  // channel is repeated into 8 bits: 0x1234 becomes 0x11223344.
  block = GraphicsReadTexturePixels(t16, -5, 0, 2, 1);
  ASSERT_NE(block, nullptr);
  EXPECT_EQ(Words(block, 2), (std::vector<uint32_t>{0x11223344, 0x55667788}));
  MemoryManager::Free(block);

  struct Case {
    int32_t x, y, width, height;
  };
  // Refused requests: zero or negative size, width over 8192, or a start at the texture's width 4
  // or height 2.
  const Case refused[] = {{0, 0, 0, 1}, {0, 0, 1, -1}, {0, 0, 8193, 1}, {4, 0, 1, 1}, {0, 2, 1, 1}};
  for (const Case& c : refused) EXPECT_EQ(ReadTexturePixels(t, c.x, c.y, c.width, c.height), nullptr) << c.x;
  EXPECT_EQ(ReadTexturePixels(nullptr, 0, 0, 1, 1), nullptr);
  // Texture reads also need the display mode.
  FakeD3D().Fail("GetAdapterDisplayMode", D3DERR_NOTAVAILABLE);
  EXPECT_EQ(ReadTexturePixels(t, 0, 0, 1, 1), nullptr);
  FreeHardwareTexture(t);
  FreeHardwareTexture(t16);
}

TEST_F(HardwareTextureTest, ReadTexturePixelsOfARenderTargetCopiesItsSurfaceIntoALockableTarget) {
  HardwareTexture* target = CreateTexture(16, 8, 1, 1, kTextureFormatARGB);
  ASSERT_NE(target, nullptr);
  uint32_t* words = reinterpret_cast<uint32_t*>(FakeD3D_SurfaceBytes(target->surface));
  for (uint32_t i = 0; i < 16 * 8; ++i) words[i] = 0xFF000000u | i;
  FakeD3D().log.clear();
  // A render target is read by copying its surface into a lockable target of the requested 4 x 3.
  // Only the 2 x 2 left at 14,6 of a 16 x 8 surface is copied. Its words are 6 * 16 + 14 = 0x6E,
  // 0x6F, 0x7E and 0x7F, placed with a stride of 4.
  uint8_t* block = ReadTexturePixels(target, 14, 6, 4, 3);
  ASSERT_NE(block, nullptr);
  EXPECT_EQ(FakeD3D().Lines("CreateRenderTarget"), std::vector<std::string>{"CreateRenderTarget 4 3 21 0 1"});
  EXPECT_EQ(FakeD3D().Lines("StretchRect"), std::vector<std::string>{"StretchRect rt1 14,6,16,8 rt2 0,0,2,2 2"});
  EXPECT_EQ(Words(block, 12), (std::vector<uint32_t>{0xFF00006E, 0xFF00006F, 0, 0, 0xFF00007E, 0xFF00007F, 0, 0, 0,
                                                     0, 0, 0}));
  MemoryManager::Free(block);
  // If the copy between surfaces fails, no block is returned.
  FakeD3D().Fail("StretchRect", D3DERR_INVALIDCALL);
  EXPECT_EQ(ReadTexturePixels(target, 0, 0, 4, 3), nullptr);
  FreeHardwareTexture(target);
}

TEST_F(HardwareTextureTest, CopyTextureRegionShiftsNegativeCornersAndCutsToBothTextures) {
  HardwareTexture* source = CreateTexture(16, 8, 1, 1, kTextureFormatARGB);       // rt1
  HardwareTexture* destination = CreateTexture(32, 8, 1, 1, kTextureFormatARGB);  // rt2
  ASSERT_NE(source, nullptr);
  ASSERT_NE(destination, nullptr);
  struct Case {
    int32_t dx, dy, sx, sy, width, height;
    const char* copy;  // null: nothing copied
  };
  // The arguments are destination x,y, source, source x,y, width and height. A negative corner on
  // either side moves both corners by the same amount and shrinks the size. In the first case,
  // source x -4 makes the destination x 14 and the width 16. The region is then cut to both
  // textures: destination 30 with width 8 has only 2 left in 32, and height 8 at destination y 2
  // keeps 6 rows. With source x 16 at the source's edge, a zero width, or -4 with width 4, nothing
  // is left to copy.
  const Case cases[] = {
      {10, 0, -4, 0, 20, 5, "StretchRect rt1 0,0,16,5 rt2 14,0,30,5 2"},  // source x -4: 4 further right, 4 less wide
      {-3, 2, 0, 0, 8, 8, "StretchRect rt1 3,0,8,6 rt2 0,2,5,8 2"},
      {30, 0, 0, 0, 8, 8, "StretchRect rt1 0,0,2,8 rt2 30,0,32,8 2"},
      {0, -2, 1, -3, 4, 8, "StretchRect rt1 1,0,5,5 rt2 0,1,4,6 2"},
      {0, 0, 16, 0, 4, 4, nullptr},
      {0, 0, 0, 0, 0, 4, nullptr},
      {0, 0, -4, 0, 4, 4, nullptr},
  };
  for (const Case& c : cases) {
    FakeD3D().log.clear();
    // The flags are reset per case, so the rendered check shows what this copy did.
    destination->flags = kTextureDefaultPool;
    CopyTextureRegion(destination, c.dx, c.dy, source, c.sx, c.sy, c.width, c.height);
    if (c.copy == nullptr) {
      EXPECT_TRUE(FakeD3D().log.empty()) << c.dx << "," << c.sx;
      continue;
    }
    EXPECT_EQ(FakeD3D().log, std::vector<std::string>{c.copy});
    // The destination is marked rendered, so binding it next resolves it first.
    EXPECT_EQ(destination->flags & kTextureRendered, kTextureRendered);
  }
  FreeHardwareTexture(source);
  FreeHardwareTexture(destination);
}

TEST_F(HardwareTextureTest, TheScreenReadersTakeTheViewAreaOrTheDisplayAndSwapRedAndBlue) {
  uint32_t* screen = PaintBackBuffer();
  screen[4 * 640 + 3] = 0x11223344;
  // A single screen pixel comes back with red and blue swapped: 0x11223344 becomes 0x11443322.
  // Off-screen pixels give 0.
  EXPECT_EQ(GR_GetScreenPixel(3, 4), 0x11443322u);
  EXPECT_EQ(GR_GetScreenPixel(640, 4), 0u);

  // The view area is 640 x 480 since start-up.
  std::unique_ptr<TBitmap> bitmap = GR_CreateTBitmapFromScreen(630, 475, 20, 20);
  ASSERT_NE(bitmap, nullptr);
  EXPECT_EQ(bitmap->GetWidth(), 10);
  EXPECT_EQ(bitmap->GetHeight(), 5);
  EXPECT_EQ(bitmap->GetFormat(), kBitmapFormat32);
  int32_t stride = 0;
  uint8_t* row = nullptr;
  // Row 4 is the bitmap's last row, screen row 479. Unlike the single-pixel reader, its words
  // match the screen words unswapped.
  bitmap->Lock(4, &row, &stride);
  EXPECT_EQ(Words(row, 10)[9], screen[479 * 640 + 639]);
  // Replacing the unique_ptr frees the previous bitmap. Negative corners count as 0, so the first
  // pixel is screen[0].
  bitmap = GR_CreateTBitmapFromScreen(-5, -5, 2, 2);
  ASSERT_NE(bitmap, nullptr);
  bitmap->Lock(0, &row, &stride);
  EXPECT_EQ(Words(row, 1)[0], screen[0]);
  // A start at the edge, or a zero width, gives no bitmap.
  EXPECT_EQ(GR_CreateTBitmapFromScreen(640, 0, 5, 5), nullptr);
  EXPECT_EQ(GR_CreateTBitmapFromScreen(0, 0, 0, 5), nullptr);
}

TEST_F(HardwareTextureTest, BytesThatAreNoImageKeepARecordThatWrapsNoTexture) {
  const std::vector<uint8_t> bytes = {'n', 'o', 't', ' ', 'a', 'n', ' ', 'i', 'm', 'a', 'g', 'e'};
  TextureInfo info;
  // Bytes that are neither a raw blob nor a known image still give a linked record, with no
  // texture or pixel copy, width 0 and the requested format.
  HardwareTexture* t = CreateTextureFromBlob(bytes.data(), bytes.size(), &info, 6);
  ASSERT_NE(t, nullptr);
  EXPECT_EQ(t->texture, nullptr);
  EXPECT_EQ(t->pixelCopy, nullptr);
  EXPECT_EQ(info.width, 0);
  EXPECT_EQ(info.format, 6);
  EXPECT_EQ(g_graphics.hardwareTextures.list, t);
  FakeD3D().log.clear();
  // Binding such a record binds null on the device.
  SetTextureStage(0, t);
  EXPECT_EQ(FakeD3D().log, std::vector<std::string>{"SetTexture 0 null"});
  const uint32_t pixel = 0;
  EXPECT_FALSE(UploadPixels(t, 0, 1, 1, &pixel));
  EXPECT_FALSE(UpdateTextureRegion(t, 0, 0, 1, 1));
  EXPECT_EQ(ReadTexturePixels(t, 0, 0, 1, 1), nullptr);
  FreeHardwareTexture(t);
  // Even a null pointer with no bytes gives a record rather than null.
  EXPECT_NE(CreateTextureFromBlob(nullptr, 0, &info, 6), nullptr);
}

// rows holds the raw sample bytes of every row, packed, in the given PNG colour type.
testsupport::PngImage Png(uint32_t width, uint32_t height, int colourType, std::vector<uint8_t> rows) {
  testsupport::PngImage png;
  png.width = width;
  png.height = height;
  png.colourType = colourType;
  png.rows = std::move(rows);
  return png;
}

TEST_F(HardwareTextureTest, ImageFilesBecomeTexturesOfTheirOwnSizeWithTheirKindInTheInfo) {
  using testsupport::MakeBMP;
  using testsupport::MakeDDS;
  using testsupport::MakeJPEG;
  using testsupport::MakePNG;
  std::vector<uint8_t> dxt5(16, 0);
  dxt5[0] = dxt5[1] = 0x80;  // alpha 0x80
  dxt5[8] = 0x1F;            // blue
  dxt5[10] = 0x1F;
  struct Case {
    const char* name;
    std::vector<uint8_t> file;
    int32_t width, height, mipLevels, kind;
    std::vector<uint32_t> row;  // 0xAARRGGBB
  };
  // PNG colour type 6 gives RGBA samples, so 1, 2, 3, 4 becomes 0x04010203. The grey JPEG sample
  // 0x7F becomes opaque grey. 24-bit BMP bytes are stored blue first, so 1, 2, 3 becomes
  // 0xFF030201. The DDS file declares 4 mip levels. The last number is the kind that the info
  // reports: 3, 1, 0 and 4.
  const Case cases[] = {
      {"PNG", MakePNG(Png(3, 1, 6, {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12})), 3, 1, 1, 3,
       {0x04010203, 0x08050607, 0x0C090A0B}},
      {"JPEG", MakeJPEG(1, 1, 1, {0x7F}), 1, 1, 1, 1, {0xFF7F7F7F}},
      {"BMP", MakeBMP(2, 1, 24, {}, {1, 2, 3, 4, 5, 6}), 2, 1, 1, 0, {0xFF030201, 0xFF060504}},
      {"DDS", MakeDDS(1, 1, "DXT5", dxt5, 4), 1, 1, 4, 4, {0x800000FF}},
  };
  for (const Case& c : cases) {
    FakeD3D().log.clear();
    FakeD3D().textures = 0;
    const std::vector<uint8_t> original = c.file;
    TextureInfo info;
    HardwareTexture* t = CreateTextureFromBlob(c.file.data(), c.file.size(), &info, 6);
    ASSERT_NE(t, nullptr) << c.name;
    ASSERT_NE(t->texture, nullptr) << c.name;
    EXPECT_EQ(c.file, original);
    // Image files report 32 bits, their declared mip levels, format 6 and 3 in the sixth field,
    // where raw blobs have -1.
    const TextureInfo expected = {c.width, c.height, 32, c.mipLevels, 6, 3, c.kind};
    EXPECT_EQ(std::memcmp(&info, &expected, sizeof info), 0) << c.name;
    // Image textures keep the image's own size, not a power of two, in a single-level managed
    // texture, even for the 4-level DDS.
    EXPECT_EQ(FakeD3D().log.at(0), "CreateTexture " + std::to_string(c.width) + " " + std::to_string(c.height) +
                                        " 1 0x0 21 1")
        << c.name;
    EXPECT_EQ(HardwareTexture_Width(t), c.width);
    EXPECT_EQ(HardwareTexture_Height(t), c.height);
    EXPECT_EQ(t->format, 6);
    EXPECT_EQ(t->flags, kTextureManagedPool);
    EXPECT_EQ(t->pixelCopy, nullptr);
    ASSERT_NE(t->surface, nullptr);
    EXPECT_EQ(Words(FakeD3D_TextureBytes(t->texture), c.row.size()), c.row) << c.name;
    // Read back through the same operations as every texture.
    uint8_t* block = ReadTexturePixels(t, 0, 0, static_cast<int32_t>(c.row.size()), 1);
    EXPECT_EQ(Words(block, c.row.size()), c.row) << c.name;
    MemoryManager::Free(block);
    FreeHardwareTexture(t);
  }
}

TEST_F(HardwareTextureTest, AnImageThatCannotBeMadeKeepsARecordThatWrapsNothingAndLeavesNothingBehind) {
  const std::vector<uint8_t> png = testsupport::MakePNG(Png(2, 1, 0, {0x40, 0x80}));
  std::vector<uint8_t> damaged = png;
  damaged.resize(40);
  struct Case {
    const char* why;
    std::vector<uint8_t> file;
    const char* failing;  // a device operation made to fail
  };
  // Each failure still returns a record, but with no texture or surface, zeroed sizes, and format
  // 6 with -1 and kind 6. 4097 is one over the 4096 maximum.
  const Case cases[] = {
      {"truncated PNG", damaged, nullptr},
      {"wider than the device makes", testsupport::MakePNG(Png(4097, 1, 0, std::vector<uint8_t>(4097, 0x40))), nullptr},
      {"the device refuses the texture", png, "CreateTexture"},
      {"the texture cannot be filled", png, "LockRect"},
  };
  for (const Case& c : cases) {
    const int32_t blocks = MemoryManager::g_memory.BlockCount;
    if (c.failing != nullptr) FakeD3D().Fail(c.failing, D3DERR_INVALIDCALL);
    TextureInfo info;
    HardwareTexture* t = CreateTextureFromBlob(c.file.data(), c.file.size(), &info, 6);
    ASSERT_NE(t, nullptr) << c.why;
    EXPECT_EQ(t->texture, nullptr) << c.why;
    EXPECT_EQ(t->surface, nullptr) << c.why;
    const TextureInfo expected = {0, 0, 0, 0, 6, -1, 6};
    EXPECT_EQ(std::memcmp(&info, &expected, sizeof info), 0) << c.why;
    FakeD3D().log.clear();
    SetTextureStage(0, t);  // binds nothing
    EXPECT_EQ(FakeD3D().log, std::vector<std::string>{"SetTexture 0 null"});
    FreeHardwareTexture(t);
    // The block count matches after freeing, so nothing the failed attempt allocated remains.
    EXPECT_EQ(MemoryManager::g_memory.BlockCount, blocks) << c.why;
  }
  // In the default pool an image goes up through a system-memory texture; without one, nothing is kept.
  UseDefaultPool();
  TextureInfo info;
  HardwareTexture* t = CreateTextureFromBlob(png.data(), png.size(), &info, 6);
  ASSERT_NE(t, nullptr);
  // In the default pool, the decoded image is staged in tex2 and copied into tex1. The grey
  // samples 0x40 and 0x80 arrive as 0xFF404040 and 0xFF808080.
  EXPECT_EQ(FakeD3D().Count("UpdateTexture tex2 tex1"), 1);
  EXPECT_EQ(Words(FakeD3D_TextureBytes(t->texture), 2), (std::vector<uint32_t>{0xFF404040, 0xFF808080}));
  EXPECT_EQ(t->flags, kTextureDefaultPool);
  FreeHardwareTexture(t);
  // Armed results are taken in order per call. The default-pool texture's creation succeeds and
  // the staging texture's fails, and the record is left holding no texture.
  FakeD3D().Fail("CreateTexture", D3D_OK);
  FakeD3D().Fail("CreateTexture", D3DERR_OUTOFVIDEOMEMORY);
  t = CreateTextureFromBlob(png.data(), png.size(), &info, 6);
  ASSERT_NE(t, nullptr);
  EXPECT_EQ(t->texture, nullptr);
  FreeHardwareTexture(t);
}

TEST_F(HardwareTextureTest, AnEmbeddedFileIndexWithoutEntryGivesNoTexture) {
  EmbeddedFiles_SetTable(EmbeddedFiles_ProgramTable());
  // Indexes with no entry in the program table, including a negative one, give null and link
  // nothing.
  EXPECT_EQ(EmbeddedFiles_CreateTexture(17), nullptr);
  EXPECT_EQ(EmbeddedFiles_CreateTexture(-1), nullptr);
  EXPECT_EQ(g_graphics.hardwareTextures.list, nullptr);
}

}  // namespace
