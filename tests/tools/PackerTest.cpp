// The game packer, run as a program on folders made here: images placed on texture pages,
// sprites and backgrounds as the runtime loads them, the same bytes from the same folder, bad
// folders refused naming the file and the field, and a packed sprite drawn on OpenGL.
#include <gtest/gtest.h>
#include <png.h>
#include <sys/wait.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include <ft2build.h>
#include FT_FREETYPE_H

#include "background/Background_Main.h"
#include "font/Font_Class.h"
#include "font/Font_Main.h"
#include "graphics/Graphics_Batch.h"
#include "graphics/Graphics_D3D.h"
#include "graphics/PNG_Writer.h"
#include "graphics/Graphics_Transform.h"
#include "object/Object_Class.h"
#include "option/Option_Main.h"
#include "room/Room_Class.h"
#include "room/Room_Main.h"
#include "runner/GameData.h"
#include "runner/GameDataTestUtil.h"
#include "sprite/Sprite_Class.h"
#include "sprite/Sprite_Main.h"
#include "testlib/GraphicsFixtures.h"
#include "testlib/TestHelpers.h"

namespace {

namespace fs = std::filesystem;

// RGBA pixels, rows top first; a pixel is 0xRRGGBBAA.
struct Picture {
  // Width and height in pixels; pixels holds width * height values, row by row.
  int32_t width = 0;
  int32_t height = 0;
  std::vector<uint32_t> pixels;
  // Row-major: (x, y) is at y * width + x, so (2, 1) of a 5-wide picture is pixel 7.
  uint32_t At(int32_t x, int32_t y) const {
    return pixels[static_cast<size_t>(y) * static_cast<size_t>(width) + static_cast<size_t>(x)];
  }
};

// Calls colour once per pixel, rows top first and each from left to right, the order At reads.
Picture Paint(int32_t width, int32_t height, const std::function<uint32_t(int32_t, int32_t)>& colour) {
  Picture p{width, height, {}};
  for (int32_t y = 0; y < height; ++y) {
    for (int32_t x = 0; x < width; ++x) p.pixels.push_back(colour(x, y));
  }
  return p;
}

// A pattern no two places of which (nor two pictures with different seeds) are likely to share.
Picture Pattern(int32_t width, int32_t height, uint32_t seed) {
  // ORing 0xFF sets the alpha byte, so every pattern pixel is opaque.
  return Paint(width, height, [seed](int32_t x, int32_t y) {
    return ((static_cast<uint32_t>(x) * 2654435761u) ^ (static_cast<uint32_t>(y) * 40503u) ^ (seed * 97u)) | 0xFFu;
  });
}

// Splits each 0xRRGGBBAA pixel into the bytes R, G, B, A, most significant first, for the
// runtime's PNG encoder.
std::vector<uint8_t> EncodePicture(const Picture& p) {
  std::vector<uint8_t> rgba;
  for (uint32_t pixel : p.pixels) {
    for (int shift = 24; shift >= 0; shift -= 8) rgba.push_back(static_cast<uint8_t>(pixel >> shift));
  }
  std::vector<uint8_t> png;
  const PngEncodeResult result = Graphics_EncodePNG(
      rgba.data(), p.width, p.height,
      [](void* context, const uint8_t* bytes, size_t length) {
        // The sink appends each run of bytes the encoder hands over and returns true so encoding
        // goes on.
        auto* out = static_cast<std::vector<uint8_t>*>(context);
        out->insert(out->end(), bytes, bytes + length);
        return true;
      },
      &png);
  // A failed encode records a test failure but still returns what was written.
  EXPECT_EQ(result, PngEncodeResult::Written);
  return png;
}

// Decodes with libpng's simplified API, asking for 8-bit RGBA and repacking each four bytes into
// 0xRRGGBBAA. On any libpng failure it returns an empty Picture of 0 x 0, which the later size
// checks report.
Picture DecodePicture(const uint8_t* bytes, size_t size) {
  png_image image;
  std::memset(&image, 0, sizeof image);
  image.version = PNG_IMAGE_VERSION;
  Picture p;
  if (png_image_begin_read_from_memory(&image, bytes, size) == 0) return p;
  image.format = PNG_FORMAT_RGBA;
  std::vector<uint8_t> rgba(PNG_IMAGE_SIZE(image));
  // A row stride of 0 asks libpng for tightly packed rows, the layout the loop below assumes.
  if (png_image_finish_read(&image, nullptr, rgba.data(), 0, nullptr) == 0) return p;
  p.width = static_cast<int32_t>(image.width);
  p.height = static_cast<int32_t>(image.height);
  for (size_t i = 0; i < rgba.size(); i += 4) {
    p.pixels.push_back(uint32_t{rgba[i]} << 24 | uint32_t{rgba[i + 1]} << 16 | uint32_t{rgba[i + 2]} << 8 |
                       rgba[i + 3]);
  }
  return p;
}

// status is -1 unless the packer exited normally; errors is its standard error; bytes stays empty
// when no output file exists.
struct PackResult {
  int status = -1;
  std::string errors;
  std::vector<uint8_t> bytes;
};

// A game folder in a temporary folder, and the packer run on it.
class GameFolder {
 public:
  // Opens in binary so PNG bytes are written unchanged; ASSERT_NE returns from this function on
  // failure, leaving the test failed.
  void Write(const std::string& name, const std::string& text) {
    FILE* f = std::fopen(m_dir.file(name).c_str(), "wb");
    ASSERT_NE(f, nullptr);
    std::fwrite(text.data(), 1, text.size(), f);
    std::fclose(f);
  }
  void Image(const std::string& name, const Picture& p) {
    const std::vector<uint8_t> png = EncodePicture(p);
    Write(name, std::string(png.begin(), png.end()));
  }
  std::string Path(const std::string& name) const { return m_dir.file(name); }
  std::string OutputPath(const std::string& name) const { return m_out.file(name); }

  // Packs the folder into `output` (a path inside it by default).
  PackResult Pack(const std::string& output = "") const {
    // By default the output goes to the separate output folder, so OutputFiles sees only what the
    // packer wrote there.
    const std::string out = output.empty() ? m_out.file("game.win") : output;
    const std::string errors = m_out.file("errors.txt");
    // Paths are wrapped in single quotes for the shell, and standard error goes to errors.txt
    // beside the output.
    const std::string command =
        std::string("'") + PACKER + "' '" + m_dir.path().string() + "' '" + out + "' 2>'" + errors + "'";
    const int status = std::system(command.c_str());
    PackResult result;
    // WIFEXITED tells a normal exit from a signal; only a normal exit gives a status the tests
    // compare.
    result.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    result.errors = testsupport::ReadFile(errors);
    // The output is read only if the packer left one, so a refused folder gives empty bytes.
    if (fs::exists(out)) {
      const std::string bytes = testsupport::ReadFile(out);
      result.bytes.assign(bytes.begin(), bytes.end());
    }
    return result;
  }
  // Every file the packer left beside its output.
  std::vector<std::string> OutputFiles() const {
    // errors.txt is left out because Pack itself creates it; the names come in directory order,
    // which is unspecified.
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(m_out.path())) {
      if (entry.path().filename() != "errors.txt") names.push_back(entry.path().filename().string());
    }
    return names;
  }

 private:
  // The game folder the packer reads, and a separate folder for its outputs and errors.txt.
  testsupport::TempDir m_dir;
  testsupport::TempDir m_out;
};

// The texture pages of a file: the page entries' rectangles and the decoded page images.
struct PagesOfFile {
  // Eleven 16-bit fields, 22 bytes, copied straight from the file, so their order must match a
  // page entry's layout.
  struct Entry {
    int16_t x, y, width, height, xOffset, yOffset, cropWidth, cropHeight, frameWidth, frameHeight, page;
  };
  std::vector<Entry> entries;
  std::vector<Picture> pages;
};

// Reads a host-order word at `at`; a read that would pass the end gives 0, so a short file yields
// zero counts instead of reading outside it.
uint32_t WordAt(const std::vector<uint8_t>& file, uint64_t at) {
  uint32_t v = 0;
  if (at + 4 <= file.size()) std::memcpy(&v, &file[at], 4);
  return v;
}

// Both chunks start with a count and then that many file offsets. A TPAG offset points at a page
// entry, which is copied whole. A TXTR offset points at a record whose second word is the offset
// of the PNG, decoded with the rest of the file as its size. Entries and pages are appended in
// chunk order.
PagesOfFile ReadPages(const std::vector<uint8_t>& file) {
  PagesOfFile out;
  for (const gamedatatest::ChunkPlace& chunk : gamedatatest::ChunkPlaces(file)) {
    if (chunk.tag != "TPAG" && chunk.tag != "TXTR") continue;
    const uint32_t count = WordAt(file, chunk.offset);
    for (uint32_t i = 0; i < count; ++i) {
      const uint32_t at = WordAt(file, chunk.offset + 4 + 4ull * i);
      // An entry that would run past the file is skipped, so entries may be fewer than the chunk's
      // count.
      if (chunk.tag == "TPAG" && at + sizeof(PagesOfFile::Entry) <= file.size()) {
        PagesOfFile::Entry e;
        std::memcpy(&e, &file[at], sizeof e);
        out.entries.push_back(e);
      } else if (chunk.tag == "TXTR") {
        const uint32_t data = WordAt(file, at + 4);
        // A PNG offset past the end gives an empty Picture in its place, which keeps page indices
        // in step.
        out.pages.push_back(data < file.size() ? DecodePicture(&file[data], file.size() - data) : Picture{});
      }
    }
  }
  return out;
}

// Each picture lies whole, pixel for pixel, where its page entry (in the same order) says.
void ExpectPicturesOnPages(const PagesOfFile& file, const std::vector<Picture>& pictures) {
  // Pictures and entries pair by index, so their counts must match first.
  ASSERT_EQ(file.entries.size(), pictures.size());
  for (size_t i = 0; i < pictures.size(); ++i) {
    const PagesOfFile::Entry& e = file.entries[i];
    const Picture& p = pictures[i];
    SCOPED_TRACE("image " + std::to_string(i));
    EXPECT_EQ(e.width, p.width);
    EXPECT_EQ(e.height, p.height);
    // Crop and frame sizes equal to the picture and zero offsets mean the packer kept every pixel,
    // transparent ones too.
    EXPECT_EQ(e.cropWidth, p.width);
    EXPECT_EQ(e.cropHeight, p.height);
    EXPECT_EQ(e.frameWidth, p.width);
    EXPECT_EQ(e.frameHeight, p.height);
    EXPECT_EQ(e.xOffset, 0);
    EXPECT_EQ(e.yOffset, 0);
    ASSERT_GE(e.page, 0);
    ASSERT_LT(static_cast<size_t>(e.page), file.pages.size());
    const Picture& page = file.pages[static_cast<size_t>(e.page)];
    // The rectangle must lie inside its page before any pixel is read, so the reads below stay
    // inside the page.
    ASSERT_TRUE(e.x >= 0 && e.y >= 0 && e.x + p.width <= page.width && e.y + p.height <= page.height)
        << "at " << e.x << "," << e.y << " on a page of " << page.width << " x " << page.height;
    // Mismatches are counted, so a misplaced picture gives one failure per image rather than one
    // per pixel.
    int32_t wrong = 0;
    for (int32_t y = 0; y < p.height; ++y) {
      for (int32_t x = 0; x < p.width; ++x) wrong += page.At(e.x + x, e.y + y) != p.At(x, y);
    }
    EXPECT_EQ(wrong, 0);
  }
}

// Reuses GameDataTest so Load can read a packed file into the runtime.
class PackerTest : public gamedatatest::GameDataTest {};

TEST_F(PackerTest, ImagesBecomeSpritesAndBackgroundsThatTheRunnerLoads) {
  GameFolder folder;
  // Frame 0: x 1..3, y 2..4 solid (alpha 1 counts), the rest transparent green; frame 1: only
  // (7, 6), half transparent. The box of both spans (1, 2) to (7, 6).
  const Picture frame0 = Paint(
      8, 8, [](int32_t x, int32_t y) { return (x >= 1 && x < 4 && y >= 2 && y < 5) ? 0xFF000001u : 0x00FF0000u; });
  const Picture frame1 = Paint(8, 8, [](int32_t x, int32_t y) { return (x == 7 && y == 6) ? 0x0000FF80u : 0u; });
  const Picture wall = Pattern(5, 3, 1);
  const Picture sky = Pattern(20, 10, 2);
  folder.Image("f0.png", frame0);
  folder.Image("f1.png", frame1);
  folder.Image("wall.png", wall);
  folder.Image("sky.png", sky);
  // A fully transparent picture, used twice for the sprite whose frames have nothing solid.
  const Picture clear = Paint(8, 8, [](int32_t, int32_t) { return 0u; });
  folder.Image("clear.png", clear);
  folder.Write("create.script", "x = 1;\n");
  folder.Write("game.json", R"({
    "name": "packed",
    "sprites": [
      {"name": "ship", "frames": ["f0.png", "f1.png"], "xorigin": 4, "yorigin": 3, "precise": true,
       "smooth": true, "preload": false},
      {"name": "wall", "frames": ["wall.png"], "bbox_mode": "manual", "bbox": [1, 0, 3, 2]},
      {"name": "full_box", "frames": ["f1.png"], "bbox_mode": "full"},
      {"name": "opaque", "frames": ["f1.png"], "transparent": false},
      {"name": "empty_frames", "frames": ["clear.png", "clear.png"], "precise": true},
      {"name": "opaque_manual", "frames": ["f1.png"], "transparent": false, "bbox_mode": "manual", "bbox": [1, 1, 2, 3]}
    ],
    "backgrounds": [{"name": "sky", "file": "sky.png", "smooth": true}],
    "objects": [{"name": "player", "sprite": "ship", "mask": "wall",
                 "events": {"create": "create.script", "collision_rock": "create.script"}},
                {"name": "rock"}],
    "rooms": [{"name": "room_a", "backgrounds": [{}, {"background": "sky", "x": 3, "foreground": true, "vtiled": false}],
               "instances": [{"object": "player", "x": 10, "y": 20}]}]
  })");
  const PackResult packed = folder.Pack();
  ASSERT_EQ(packed.status, 0) << packed.errors;
  // A clean run prints nothing. The nine page entries checked next are ship's two frames, wall, f1
  // for full_box and for opaque, clear twice, f1 for opaque_manual, then sky: an image named by
  // several sprites gets an entry for each use.
  EXPECT_EQ(packed.errors, "");
  // Page entries in manifest order: sprite frames, then backgrounds.
  ExpectPicturesOnPages(ReadPages(packed.bytes), {frame0, frame1, wall, frame1, frame1, clear, clear, frame1, sky});

  ASSERT_TRUE(Load(packed.bytes));
  const CSprite* ship = Sprite_Data(Sprite_FindByName("ship"));
  ASSERT_NE(ship, nullptr);
  EXPECT_EQ(ship->m_numb, 2);
  EXPECT_EQ(ship->m_width, 8);
  EXPECT_EQ(ship->m_height, 8);
  EXPECT_EQ(ship->m_xOrigin, 4);
  EXPECT_EQ(ship->m_yOrigin, 3);
  EXPECT_TRUE(ship->m_precise);
  EXPECT_TRUE(ship->m_transparent);
  EXPECT_TRUE(ship->m_smooth);
  EXPECT_FALSE(ship->m_preload);
  // Mode 0 is the automatic box, the one ship gets with no bbox_mode given, as the table below
  // also shows for opaque and empty_frames.
  EXPECT_EQ(ship->m_bboxMode, 0);
  // The union of both frames' pixels with alpha above 0.
  EXPECT_EQ(ship->m_bbox.left, 1);
  EXPECT_EQ(ship->m_bbox.top, 2);
  EXPECT_EQ(ship->m_bbox.right, 7);
  EXPECT_EQ(ship->m_bbox.bottom, 6);
  // One mask per frame, solid where alpha is above 0.
  ASSERT_TRUE(ship->m_maskValid);
  ASSERT_EQ(ship->m_masks.Count(), 2);
  EXPECT_TRUE(ship->m_maskPerFrame);
  for (int32_t f = 0; f < 2; ++f) {
    const Picture& frame = f == 0 ? frame0 : frame1;
    for (int32_t y = 0; y < 8; ++y) {
      for (int32_t x = 0; x < 8; ++x) {
        // Frame 0's pixels of alpha 1 count as solid and its transparent green, alpha 0, does not;
        // frame 1's half-transparent pixel at (7, 6) is solid.
        EXPECT_EQ(ship->m_masks[f].data[y * 8 + x], (frame.At(x, y) & 0xFF) != 0 ? 1 : 0) << f << ": " << x << "," << y;
      }
    }
  }

  struct BoxCase {
    const char* name;
    int32_t mode, left, top, right, bottom;
    const char* why;
  };
  // Modes are 0 automatic, 1 full and 2 manual. For frames with nothing solid the automatic box is
  // inverted, so left 7 lies beyond right 0.
  const BoxCase boxes[] = {
      {"wall", 2, 1, 0, 3, 2, "manual: the box as given"},
      {"full_box", 1, 0, 0, 7, 7, "full: the whole frame whatever the pixels"},
      {"opaque", 0, 0, 0, 7, 7, "not transparent: the whole frame"},
      {"empty_frames", 0, 7, 7, 0, 0, "automatic over fully transparent frames: width - 1, height - 1, 0, 0"},
      {"opaque_manual", 2, 1, 1, 2, 3, "manual, even when not transparent: the box as given"},
  };
  for (const BoxCase& c : boxes) {
    SCOPED_TRACE(c.why);
    const CSprite* s = Sprite_Data(Sprite_FindByName(c.name));
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(s->m_bboxMode, c.mode);
    EXPECT_EQ(s->m_bbox.left, c.left);
    EXPECT_EQ(s->m_bbox.top, c.top);
    EXPECT_EQ(s->m_bbox.right, c.right);
    EXPECT_EQ(s->m_bbox.bottom, c.bottom);
  }
  // Imprecise sprites have no masks; a precise one with nothing solid has masks of nothing.
  EXPECT_FALSE(Sprite_Data(Sprite_FindByName("wall"))->m_maskValid);
  const CSprite* empty = Sprite_Data(Sprite_FindByName("empty_frames"));
  ASSERT_TRUE(empty->m_maskValid);
  ASSERT_EQ(empty->m_masks.Count(), 2);
  for (int32_t f = 0; f < 2; ++f) {
    for (int32_t i = 0; i < 64; ++i) EXPECT_EQ(empty->m_masks[f].data[i], 0);
  }

  // The only background, so index 0.
  const int32_t sky_index = Background_FindByName("sky");
  ASSERT_EQ(sky_index, 0);
  const CBackground* background = Background_Data(sky_index);
  ASSERT_NE(background, nullptr);
  EXPECT_EQ(background->m_Width, 20);
  EXPECT_EQ(background->m_Height, 10);
  EXPECT_EQ(background->m_Smooth, 1);
  EXPECT_EQ(background->m_Transparent, 0);

  // Objects take manifest order, so player is 0; its sprite ship is sprite 0 and its mask wall is
  // sprite 1.
  const CObject* ship_object = Object_Find(0);
  ASSERT_NE(ship_object, nullptr);
  EXPECT_EQ(ship_object->m_SpriteIndex, 0);
  EXPECT_EQ(ship_object->m_MaskIndex, 1);
  // A collision event is numbered by the other object.
  ASSERT_EQ(ship_object->m_Events[4].count, 2);
  EXPECT_EQ(ship_object->m_Events[4].events[0], nullptr);
  EXPECT_NE(ship_object->m_Events[4].events[1], nullptr);

  const CRoom* room = Room_Data(0);
  ASSERT_NE(room, nullptr);
  // Slot 0 was given {} and stays unset (-1). Slot 1 names sky and is tiled horizontally, which
  // nothing turned off, while vtiled was set false. Slot 2 was not listed.
  EXPECT_EQ(room->m_Backgrounds[0].index, -1);
  EXPECT_EQ(room->m_Backgrounds[1].index, 0);
  EXPECT_EQ(room->m_Backgrounds[1].visible, 1);
  EXPECT_EQ(room->m_Backgrounds[1].foreground, 1);
  EXPECT_EQ(room->m_Backgrounds[1].x, 3.0f);
  EXPECT_EQ(room->m_Backgrounds[1].htiled, 1);
  EXPECT_EQ(room->m_Backgrounds[1].vtiled, 0);
  EXPECT_EQ(room->m_Backgrounds[2].index, -1);
}

TEST_F(PackerTest, ATrueTypeFileBecomesAPageFontOfItsRenderedGlyphs) {
  GameFolder folder;
  // Copies DejaVu Sans from the system font folder, so the test needs that font installed.
  fs::copy_file("/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf", folder.Path("DejaVuSans.ttf"));
  folder.Write("game.json", R"({"fonts": [{"name": "main_font", "file": "DejaVuSans.ttf", "size": 16, "bold": true,
                                   "first": 48, "last": 90}],
                                "rooms": [{"name": "r"}]})");
  const PackResult packed = folder.Pack();
  ASSERT_EQ(packed.status, 0) << packed.errors;
  const PagesOfFile pages = ReadPages(packed.bytes);
  // All the font's glyphs share one page entry.
  ASSERT_EQ(pages.entries.size(), 1u);
  ASSERT_TRUE(Load(packed.bytes));
  CFontTW* font = Font_Data(Font_FindByName("main_font"));
  ASSERT_NE(font, nullptr);
  EXPECT_STREQ(font->GetFontName(), "DejaVu Sans");
  EXPECT_EQ(font->GetSize(), 16);
  EXPECT_TRUE(font->GetBold());
  EXPECT_EQ(font->GetFirst(), 48);
  EXPECT_EQ(font->GetLast(), 90);
  // '0' to 'Z' (all mapped) and the space; the character table is the identity.
  EXPECT_EQ(font->GlyphCount(), 90 - 48 + 1 + 1);
  EXPECT_EQ(Font_CharTableCode(200, 0), 200);

  // The metrics are FreeType's, and each rectangle on the page holds the glyph's ink: white,
  // the coverage as alpha.
  FT_Library library = nullptr;
  FT_Face face = nullptr;
  ASSERT_EQ(FT_Init_FreeType(&library), 0);
  ASSERT_EQ(FT_New_Face(library, folder.Path("DejaVuSans.ttf").c_str(), 0, &face), 0);
  // 16 * 64 is 16 points in FreeType's 26.6 fixed point, and resolution 0 means 72 dpi, so 16
  // pixels, the size the manifest gives.
  FT_Set_Char_Size(face, 0, 16 * 64, 0, 0);
  const PagesOfFile::Entry& e = pages.entries[0];
  const Picture& page = pages.pages[static_cast<size_t>(e.page)];
  for (const char16_t c : {u'A', u'Q', u'7'}) {
    SCOPED_TRACE(static_cast<char>(c));
    ASSERT_EQ(FT_Load_Char(face, c, FT_LOAD_RENDER), 0);
    const FontGlyph g = FontGlyph_Read(font->FindGlyph(c));
    // Advances are 26.6 values rounded up to whole pixels: 700 gives (700 + 63) >> 6 = 11.
    EXPECT_EQ(g.advance, (face->glyph->advance.x + 63) >> 6);
    EXPECT_EQ(g.offset, face->glyph->bitmap_left);
    EXPECT_EQ(g.width, static_cast<int16_t>(face->glyph->bitmap.width));
    // The rectangle runs from the rounded-up ascender down to the bitmap's bottom: an ascender of
    // 15, a bitmap top of 12 and 12 rows give 15.
    EXPECT_EQ(g.height, ((face->size->metrics.ascender + 63) >> 6) - face->glyph->bitmap_top +
                            static_cast<int32_t>(face->glyph->bitmap.rows));
    int32_t ink = 0;
    for (int32_t y = 0; y < g.height; ++y) {
      for (int32_t x = 0; x < g.width; ++x) {
        // Glyph rectangles are relative to the font's page entry, so both origins are added.
        const uint32_t pixel = page.At(e.x + g.x + x, e.y + g.y + y);
        // Every pixel in the rectangle must be white, with coverage only in the alpha byte; pixels
        // above half coverage count as ink.
        EXPECT_EQ(pixel >> 8, 0xFFFFFFu);
        ink += (pixel & 0xFF) > 128;
      }
    }
    EXPECT_GT(ink, 10);
  }
  FT_Done_Face(face);
  FT_Done_FreeType(library);
  // The space has no ink, hence a zero-width rectangle, but it still has a positive advance.
  EXPECT_EQ(FontGlyph_Read(font->FindGlyph(u' ')).width, 0);
  EXPECT_GT(font->GetCharWidth(u' '), 0);
}

TEST_F(PackerTest, AGlyphSheetBecomesAPageFontOfItsCellsNarrowedToTheirInk) {
  GameFolder folder;
  // Cells of 6 x 8 pixels, three a row: 'A' ink in columns 1..3, 'B' in 0..5, the space empty,
  // '!' in column 2 only (second row).
  folder.Image("font.png", Paint(18, 16, [](int32_t x, int32_t y) -> uint32_t {
    const int32_t cell = y / 8 * 3 + x / 6, col = x % 6;
    const bool ink = (cell == 0 && col >= 1 && col <= 3) || cell == 1 || (cell == 3 && col == 2);
    return ink && y % 8 >= 2 ? 0xFFFFFFFFu : 0u;
  }));
  folder.Write("game.json", R"({"fonts": [{"name": "sheet_font", "sheet": "font.png", "chars": "AB !",
                                   "cell": [6, 8], "spacing": 2, "size": 9}],
                                "rooms": [{"name": "r"}]})");
  const PackResult packed = folder.Pack();
  ASSERT_EQ(packed.status, 0) << packed.errors;
  ASSERT_TRUE(Load(packed.bytes));
  CFontTW* font = Font_Data(Font_FindByName("sheet_font"));
  ASSERT_NE(font, nullptr);
  EXPECT_EQ(font->GetSize(), 9);
  // first and last come from the listed characters: the space is 32 and 'B' is 66.
  EXPECT_EQ(font->GetFirst(), 32);
  EXPECT_EQ(font->GetLast(), 66);
  EXPECT_EQ(font->GlyphCount(), 4);
  struct GlyphCase {
    char16_t c;
    int16_t x, y, width, advance;
  };
  // Each glyph is narrowed to its ink columns, and its advance is the width plus the spacing of 2.
  // 'A' at x 1 is 3 wide and advances 5, and 'B' at x 6 is 6 wide and advances 8. '!' at column 2
  // of the second row's first cell sits at (2, 8), 1 wide, advancing 3. The empty space cell keeps
  // x 12, width 3 and advance 5.
  for (const GlyphCase& c : {GlyphCase{u'A', 1, 0, 3, 5}, GlyphCase{u'B', 6, 0, 6, 8}, GlyphCase{u' ', 12, 0, 3, 5},
                             GlyphCase{u'!', 2, 8, 1, 3}}) {
    SCOPED_TRACE(static_cast<char>(c.c));
    const FontGlyph g = FontGlyph_Read(font->FindGlyph(c.c));
    EXPECT_EQ(g.x, c.x);
    EXPECT_EQ(g.y, c.y);
    EXPECT_EQ(g.width, c.width);
    EXPECT_EQ(g.height, 8);
    EXPECT_EQ(g.advance, c.advance);
    EXPECT_EQ(g.offset, 0);
  }
}

TEST_F(PackerTest, RoomsCarryTheirColourViewsAndTiles) {
  GameFolder folder;
  folder.Image("tiles.png", Pattern(32, 32, 5));
  // The second view gives only visible false, so its other fields show the defaults checked below.
  folder.Write("game.json", R"({"backgrounds": [{"name": "tiles", "file": "tiles.png"}],
    "objects": [{"name": "player"}],
    "rooms": [{"name": "r", "width": 1000, "colour": 255, "show_colour": false, "views_enabled": true,
               "views": [{"xview": 10, "yview": 20, "wview": 320, "hview": 240, "wport": 640, "hport": 480,
                          "object": "player", "hborder": 100, "vborder": 80},
                         {"visible": false}],
               "tiles": [{"background": "tiles", "x": 48, "y": 64, "left": 16, "top": 0, "depth": -5},
                         {"background": "tiles", "x": 64, "y": 64, "width": 8, "height": 4, "xscale": 2}]}]})");
  const PackResult packed = folder.Pack();
  ASSERT_EQ(packed.status, 0) << packed.errors;
  ASSERT_TRUE(Load(packed.bytes));
  const CRoom* room = Room_Data(0);
  ASSERT_NE(room, nullptr);
  EXPECT_EQ(room->m_Colour, 255);
  EXPECT_EQ(room->m_ShowColour, 0);
  EXPECT_EQ(room->m_ViewsEnabled, 1);
  const RoomView& view = room->m_Views[0];
  EXPECT_EQ(view.visible, 1);
  EXPECT_EQ(view.xview, 10.0f);
  EXPECT_EQ(view.yview, 20.0f);
  EXPECT_EQ(view.wview, 320.0f);
  EXPECT_EQ(view.hview, 240.0f);
  EXPECT_EQ(view.wport, 640);
  EXPECT_EQ(view.hport, 480);
  EXPECT_EQ(view.hborder, 100);
  EXPECT_EQ(view.vborder, 80);
  // The followed object is stored by index; player is object 0.
  EXPECT_EQ(view.object, 0);
  EXPECT_EQ(room->m_Views[1].visible, 0);
  EXPECT_EQ(room->m_Views[1].wport, 640);  // a port is as large as its view unless given
  ASSERT_NE(room->Definition(), nullptr);
  ASSERT_EQ(room->Definition()->tiles.Count(), 2);
  const RoomTileDef& first = room->Definition()->tiles[0];
  EXPECT_EQ(first.x, 48);
  EXPECT_EQ(first.left, 16);
  // The first tile gives no width or height; with left 16 on the 32-wide background its width
  // loads as 16.
  EXPECT_EQ(first.width, 16);
  EXPECT_EQ(first.depth, -5);
  EXPECT_EQ(first.background, 0);
  const RoomTileDef& second = room->Definition()->tiles[1];
  EXPECT_EQ(second.width, 8);
  EXPECT_EQ(second.height, 4);
  EXPECT_EQ(second.xscale, 2.0f);
  // A tile given no depth loads with depth 1000000, and tile ids follow list order.
  EXPECT_EQ(second.depth, 1000000);
  EXPECT_EQ(second.id, first.id + 1);
}

TEST_F(PackerTest, ImagesTooLargeToShareAPageGetPagesOfTheirOwn) {
  GameFolder folder;
  // Two 800 x 800 images cannot share a 1024 x 1024 page; the 1100-wide one is larger than a
  // shared page; the small one goes beside the second big one.
  const std::vector<Picture> pictures = {Pattern(800, 800, 1), Pattern(1100, 30, 2), Pattern(10, 10, 3),
                                         Pattern(800, 800, 4)};
  folder.Image("a.png", pictures[0]);
  folder.Image("b.png", pictures[1]);
  folder.Image("c.png", pictures[2]);
  folder.Image("d.png", pictures[3]);
  folder.Write("game.json", R"({"backgrounds": [{"name": "a", "file": "a.png"}, {"name": "b", "file": "b.png"},
                                                {"name": "c", "file": "c.png"}, {"name": "d", "file": "d.png"}],
                                "rooms": [{"name": "r"}]})");
  const PackResult packed = folder.Pack();
  ASSERT_EQ(packed.status, 0) << packed.errors;
  const PagesOfFile pages = ReadPages(packed.bytes);
  ExpectPicturesOnPages(pages, pictures);
  ASSERT_EQ(pages.pages.size(), 3u);
  // a fills page 0, and b, wider than a shared page, gets page 2. d takes page 1, and c, though
  // listed before d, goes beside it at x 801, after d's 800 columns and one clear column. Page 1
  // is only as large as what it holds: 800 + 1 + 10 = 811 wide, 800 high.
  EXPECT_EQ(pages.entries[0].page, 0);
  EXPECT_EQ(pages.entries[3].page, 1);
  EXPECT_EQ(pages.entries[1].page, 2);
  EXPECT_EQ(pages.entries[2].page, 1);
  EXPECT_EQ(pages.entries[2].x, 801);  // one transparent pixel between images
  EXPECT_EQ(pages.pages[1].width, 811);
  EXPECT_EQ(pages.pages[1].height, 800);
  // Column 800 is the gap between d and c, fully transparent.
  EXPECT_EQ(pages.pages[1].At(800, 0), 0u);
}

TEST_F(PackerTest, TheSameFolderGivesTheSameBytes) {
  // Packs the same folder twice into two different files and compares every byte.
  GameFolder folder;
  for (int i = 0; i < 6; ++i)
    folder.Image("f" + std::to_string(i) + ".png", Pattern(3 + i, 9 - i, static_cast<uint32_t>(i)));
  folder.Write("step.script", "y += 1;\n");
  folder.Write("game.json", R"({"sprites": [{"name": "s1", "frames": ["f1.png"], "precise": true},
                                            {"name": "s0", "frames": ["f0.png"]}],
                                "backgrounds": [{"name": "b5", "file": "f5.png"}, {"name": "b2", "file": "f2.png"}],
                                "objects": [{"name": "o", "sprite": "s0", "events": {"step": "step.script", "create": "step.script"}}],
                                "rooms": [{"name": "r", "instances": [{"object": "o"}, {"object": "o", "x": 4}]}]})");
  const PackResult first = folder.Pack();
  const PackResult second = folder.Pack(folder.Path("again.win"));
  ASSERT_EQ(first.status, 0) << first.errors;
  ASSERT_EQ(second.status, 0) << second.errors;
  // An empty first result would let the comparison pass with nothing packed.
  EXPECT_FALSE(first.bytes.empty());
  EXPECT_TRUE(first.bytes == second.bytes);
}

TEST_F(PackerTest, ABadFolderIsRefusedNamingTheFileAndTheFieldAndLeavesNoGameFile) {
  struct Case {
    const char* manifest;
    const char* message;  // what the packer prints after "packer: game.json: "
  };
  const Case cases[] = {
      {R"({"sprite": []})", "unknown field \"sprite\""},
      {R"({"sprites": [{"name": "blob", "frames": ["a.png"], "orgin": 1}]})",
       "\"sprites\"[0] (blob): unknown field \"orgin\""},
      {R"({"rooms": [{"name": "r", "backgrounds": [{"backgorund": "x"}]}]})",
       "\"rooms\"[0] (r): \"backgrounds\"[0]: unknown field \"backgorund\""},
      {R"({"sprites": [{"name": "blob", "frames": ["a.png", "missing.png"]}]})",
       "sprite blob: \"frames\": cannot read "},
      {R"({"sprites": [{"name": "blob", "frames": ["a.png", "wide.png"]}]})",
       "sprite blob: \"frames\": wide.png is 9 x 8 pixels, the first frame 8 x 8"},
      {R"({"sprites": [{"name": "blob", "frames": []}]})", "sprite blob: \"frames\" must name at least one image"},
      {R"({"sprites": [{"name": "blob"}]})", "sprite blob: \"frames\" is missing"},
      {R"({"backgrounds": [{"name": "backdrop", "file": "cut.png"}]})",
       "background backdrop: \"file\": cut.png cannot be decoded as a PNG image"},
      {R"({"backgrounds": [{"name": "backdrop", "file": "create.script"}]})",
       "background backdrop: \"file\": create.script cannot be decoded as a PNG image"},
      {R"({"backgrounds": [{"name": "backdrop", "file": "huge.png"}]})",
       "background backdrop: \"file\": huge.png is 4097 x 1 pixels; no side may be above 4096"},
      {R"({"sprites": [{"name": "blob", "frames": ["a.png"], "bbox_mode": "manual"}]})",
       "sprite blob: \"bbox\" is missing (\"bbox_mode\" is \"manual\")"},
      {R"({"sprites": [{"name": "blob", "frames": ["a.png"], "bbox_mode": "manual", "bbox": [1, 2]}]})",
       "sprite blob: \"bbox\" must be a list of four whole numbers: left, top, right, bottom"},
      {R"({"sprites": [{"name": "blob", "frames": ["a.png"], "bbox_mode": "tight"}]})",
       "sprite blob: \"bbox_mode\" must be \"automatic\", \"full\" or \"manual\""},
      {R"({"sprites": [{"name": "blob", "frames": ["a.png"]}, {"name": "blob", "frames": ["a.png"]}]})",
       "sprite blob is defined twice"},
      {R"({"objects": [{"name": "thing", "sprite": "missing_image"}]})", "object thing: \"sprite\": missing_image is no sprite"},
      {R"({"objects": [{"name": "thing", "events": {"create": "gone.script"}}]})",
       "object thing: event create: cannot read "},
      {R"({"objects": [{"name": "thing", "events": {"collision_ghost": "create.script"}}]})",
       "object thing: event collision_ghost: ghost is no object"},
      {R"({"objects": [{"name": "o"}], "rooms": [{"name": "r", "instances": [{"object": "o", "angle": "up"}]}]})",
       "room r: an instance: \"angle\" must be a number"},
      {R"({"rooms": [{"name": "r", "backgrounds": [{}, {}, {}, {}, {}, {}, {}, {}, {}]}]})",
       "room r: \"backgrounds\" lists more than 8 slots"},
      {R"({"fonts": [{"name": "letters", "file": "create.script"}]})",
       "font letters: \"file\": create.script is not a TrueType font with a Unicode character map"},
      {R"({"fonts": [{"name": "letters", "file": "create.script", "first": 90, "last": 48}]})",
       "font letters: \"first\" and \"last\" must be characters 0 to 65535, first not above last"},
      {R"({"fonts": [{"name": "letters", "sheet": "a.png", "chars": "ABCDE", "cell": [4, 4]}]})",
       "font letters: \"chars\": a.png has cells for 4 characters, not 5"},
      {R"({"fonts": [{"name": "letters", "sheet": "a.png", "chars": "AA", "cell": [4, 4]}]})",
       "font letters: \"chars\": A is listed twice"},
      {R"({"fonts": [{"name": "letters", "sheet": "a.png", "chars": "A", "cell": [9, 4]}]})",
       "font letters: \"cell\": 9 x 4 does not fit in a.png"},
      {R"({"fonts": [{"name": "letters", "sheet": "cut.png", "chars": "A", "cell": [4, 4]}]})",
       "font letters: \"sheet\": cut.png cannot be decoded as a PNG image"},
      {R"({"fonts": [{"name": "letters", "sheet": "a.png", "file": "a.png", "chars": "A", "cell": [4, 4]}]})",
       "font letters: give either \"file\" or \"sheet\", not both"},
      {R"({"backgrounds": [{"name": "b", "file": "a.png"}], "rooms": [{"name": "r", "tiles": [{"background": "b", "widht": 3}]}]})",
       "\"rooms\"[0] (r): \"tiles\"[0]: unknown field \"widht\""},
      {R"({"rooms": [{"name": "r", "tiles": [{"background": "none"}]}]})",
       "room r: tile 0: \"background\": none is no background"},
      {R"({"rooms": [{"name": "r", "views": [{"object": "nobody"}]}]})",
       "room r: view 0: \"object\": nobody is no object"},
      {R"({"rooms": [{"name": "r", "views": [{"wport": 0}]}]})",
       "room r: view 0: a view and its port must be at least one pixel wide and high"},
      {R"({"sounds": [{"name": "beep", "file": "a.png"}]})", "sound beep: \"file\": a.png is not a WAV file"},
      {R"({"sounds": [{"name": "beep", "file": "cut.wav"}]})", "sound beep: \"file\": cut.wav is not a WAV file"},
      {R"({"sounds": [{"name": "beep", "file": "beep.wav", "kind": "ogg"}]})",
       "sound beep: \"file\": oggenc could not encode "},
      {R"({"sounds": [{"name": "beep", "file": "a.png", "kind": "ogg_streamed"}]})",
       "sound beep: \"file\": a.png is not an Ogg Vorbis or WAV file"},
      {R"({"sounds": [{"name": "beep", "file": "beep.wav", "kind": "flac"}]})",
       "sound beep: \"kind\" must be \"wav\", \"ogg\", \"ogg_decoded\", \"ogg_streamed\", \"mp3\" or \"midi\""},
      {R"({"sounds": [{"name": "beep", "file": "gone.wav"}]})", "sound beep: \"file\": cannot read "},
      {R"({"sounds": [{"name": "beep", "file": "beep.wav", "gain": -0.5}]})", "sound beep: \"gain\" must be 0 to 1000"},
      {R"({"sounds": [{"name": "beep", "file": "beep.wav", "group": "music"}]})",
       "sound beep: \"group\": music is no audio group"},
      {R"({"audio_groups": ["main"], "sounds": [{"name": "beep", "file": "beep.wav", "group": 1}]})",
       "sound beep: \"group\" must be a text"},
      {R"({"sounds": [{"name": "beep", "file": "beep.wav"}, {"name": "beep", "file": "beep.wav"}]})",
       "sound beep is defined twice"},
      {R"({"audio_groups": ["main", "main"]})", "audio group main is defined twice"},
      {R"({"audio_groups": [0]})", "every entry of \"audio_groups\" must be a name"},
      {R"({"sounds": [{"name": "beep", "file": "beep.wav", "volume": 1}]})",
       "\"sounds\"[0] (beep): unknown field \"volume\""},
      {R"({"options": {"new_audio": 1}})", "\"options\": \"new_audio\" must be true or false"},
  };
  // Each case overwrites game.json in this one folder, and the same image, script and sound files
  // serve every case.
  GameFolder folder;
  // a.png is 8 x 8, wide.png 9 x 8 for the frame size mismatch, and huge.png 4097 x 1 for the side
  // limit.
  folder.Image("a.png", Pattern(8, 8, 1));
  folder.Image("wide.png", Pattern(9, 8, 2));
  folder.Image("huge.png", Pattern(4097, 1, 3));
  const std::vector<uint8_t> png = EncodePicture(Pattern(8, 8, 4));
  // The first half of a valid PNG, for the cannot-be-decoded cases.
  folder.Write("cut.png", std::string(png.begin(), png.begin() + static_cast<std::ptrdiff_t>(png.size() / 2)));
  folder.Write("create.script", "x = 1;\n");
  // beep.wav is a 12-byte RIFF WAVE header and nothing more; cut.wav is only "RIFF", which the
  // packer refuses as not a WAV file.
  folder.Write("beep.wav", std::string("RIFF\x04\0\0\0WAVE", 12));
  folder.Write("cut.wav", "RIFF");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.manifest);
    folder.Write("game.json", c.manifest);
    const PackResult result = folder.Pack();
    EXPECT_EQ(result.status, 1);
    // rfind from position 0 is a prefix test, so messages ending in "cannot read " may go on with
    // the path.
    EXPECT_EQ(result.errors.rfind(std::string("packer: game.json: ") + c.message, 0), 0u) << result.errors;
    // Exactly one newline, so each refused folder prints one message.
    EXPECT_EQ(std::count(result.errors.begin(), result.errors.end(), '\n'), 1) << result.errors;
    // A refused folder leaves nothing in the output folder but errors.txt.
    EXPECT_TRUE(folder.OutputFiles().empty());
  }
  // An output that cannot be written is an error too.
  folder.Write("game.json", R"({"rooms": [{"name": "r"}]})");
  // A folder that does not exist under the game folder makes the output path unwritable; only the
  // "cannot write " part is checked.
  const PackResult unwritable = folder.Pack(folder.Path("no/such/folder/game.win"));
  EXPECT_EQ(unwritable.status, 1);
  EXPECT_NE(unwritable.errors.find("cannot write "), std::string::npos) << unwritable.errors;
}

TEST_F(PackerTest, CodeThatDoesNotCompileAManifestThatDoesNotParseAndAGameWithoutRoomsAreRefused) {
  struct Case {
    const char* manifest;
    const char* file;      // a source file beside game.json ("" for none)
    const char* source;    //   and its text
    const char* message;   // the one line the packer prints; none: the folder packs
    const char* why;
  };
  // An object whose step event is the script file that each case writes.
  const char* const objects = R"("objects": [{"name": "player", "events": {"step": "player_step.script"}}])";
  const std::string withPlayer = std::string(R"({"scripts": [{"name": "add", "file": "add.script"}], )") + objects +
                                 R"(, "rooms": [{"name": "r"}]})";
  // Messages give file:line:column with 1-based columns: in "x = add(1, * 2);" the '*' is the 12th
  // character. In the é case the column counts each é as one character, so the second opening
  // quote is character 16, though it is byte 18.
  const Case cases[] = {
      {withPlayer.c_str(), "player_step.script", "x = add(1, * 2);",
       "packer: player_step.script:1:12: Unexpected symbol in expression.",
       "an event: the compiler's place and message"},
      {withPlayer.c_str(), "player_step.script", "x = 1;\r\ny = 2;\n  z = (3;",
       "packer: player_step.script:3:9: Symbol ) expected.", "lines counted over CR LF and LF"},
      {withPlayer.c_str(), "player_step.script", "x = subtract(1, 2);",
       "packer: player_step.script:1:5: Unknown function or script: subtract", "a call to nothing"},
      {withPlayer.c_str(), "player_step.script", "x = add(player, r) + random(4) + c_red; instance_destroy();",
       nullptr, "scripts, resources, built-in functions and constants are known"},
      {R"({"scripts": [{"name": "add", "file": "add.script"}], "rooms": [{"name": "r", "code": "add.script"}]})",
       "add.script", "return argument0 +;", "packer: add.script:1:19: Unexpected symbol in expression.",
       "a script that is also a room's creation code: reported once"},
      {R"({"objects": [{"name": "o"}], "rooms": [{"name": "r", "instances": [{"object": "o", "code": "i.script"}]}]})",
       "i.script", "if x {", "packer: i.script:1:7: Symbol  } expected.", "an instance's creation code"},
      {R"({"rooms": []})", "", "", "packer: a game needs at least one room", "an empty room list"},
      {R"({"name": "roomless"})", "", "", "packer: a game needs at least one room", "no room list"},
      {"{\n  \"rooms\": [\n    {\"name\": \"a\"}\n    {\"name\": \"b\"}\n  ]\n}", "", "",
       "packer: game.json:4:5: array value separator ',' expected", "the line and column of a JSON error"},
      {"{\"name\": \"\xC3\xA9t\xC3\xA9\" \"rooms\": []}", "", "",
       "packer: game.json:1:16: object value separator ',' expected", "a column counts characters, not bytes"},
      {"{\"rooms\": [", "", "", "packer: game.json:1:12: unexpected end of data", "a manifest cut short"},
      {"{\"rooms\": [{\"name\": \"r\"}]}\n}", "", "", "packer: game.json:2:1: text after the end of the manifest",
       "text after the manifest"},
      {"\xEF\xBB\xBF{\"rooms\": [{\"name\": \"r\"}]}", "", "", nullptr, "a byte-order mark is skipped"},
      {"\xEF\xBB\xBF{\"rooms\" [", "", "", "packer: game.json:1:10: object property name separator ':' expected",
       "a column after a byte-order mark"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    GameFolder folder;
    folder.Write("game.json", c.manifest);
    folder.Write("add.script", "return argument0 + argument1;");
    // An empty file name means the case writes no source file.
    if (c.file[0] != '\0') folder.Write(c.file, c.source);
    const PackResult result = folder.Pack();
    // A null message means the folder must pack cleanly.
    if (c.message == nullptr) {
      EXPECT_EQ(result.status, 0) << result.errors;
      EXPECT_EQ(result.errors, "");
      EXPECT_FALSE(result.bytes.empty());
      continue;
    }
    EXPECT_EQ(result.status, 1);
    // Here the whole of standard error is compared, newline included.
    EXPECT_EQ(result.errors, std::string(c.message) + "\n");
    EXPECT_TRUE(folder.OutputFiles().empty());
  }
}

TEST_F(PackerTest, TheGameOptionsReachTheHeaderFlagsAndTheOptionsChunk) {
  struct Case {
    const char* options;  // the manifest's "options", or none
    uint32_t bits;        // the header's option bits
    bool fullScreen, showCursor, altEnter, freeze, errorsAbort, unsetErrors;
    int32_t windowColour;
    const char* why;
  };
  const Case cases[] = {
      {nullptr, 0x22, false, true, true, false, false, false, 0xFFFFFF, "the defaults: vsync and the cursor on"},
      {"{}", 0x22, false, true, true, false, false, false, 0xFFFFFF, "an empty object: the defaults"},
      {R"({"full_screen": true})", 0x23, true, true, true, false, false, false, 0xFFFFFF,
       "full screen in the header and the options chunk"},
      {R"({"vsync": false, "show_cursor": false})", 0x0, false, false, true, false, false, false, 0xFFFFFF,
       "vsync and the cursor off"},
      {R"({"interpolate": true, "keep_aspect": true, "resizable": true, "borderless": true})", 0x407A, false, true,
       true, false, false, false, 0xFFFFFF, "the window's flags"},
      {R"({"window_colour": 255, "alt_enter_full_screen": false, "freeze_when_inactive": true,
           "every_error_aborts": true, "unset_variable_errors": true})",
       0x22, false, true, false, true, true, true, 255, "the options chunk's own options"},
  };
  // Each case packs a folder with the given "options" object, or none, loads it, and checks both
  // the header's option bits and the options the loader fills in.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    GameFolder folder;
    // When given, the options field goes before rooms, followed by its comma.
    const std::string options = c.options != nullptr ? std::string(R"("options": )") + c.options + ", " : "";
    folder.Write("game.json", "{" + options + R"("rooms": [{"name": "r"}]})");
    const PackResult packed = folder.Pack();
    ASSERT_EQ(packed.status, 0) << packed.errors;
    ASSERT_TRUE(Load(packed.bytes));
    EXPECT_EQ(g_runner.gameData.headerInfo.optionBits, c.bits);
    EXPECT_EQ(g_Options.fullScreen, c.fullScreen);
    EXPECT_EQ(g_Options.showCursor, c.showCursor);
    EXPECT_EQ(g_Options.altEnterFullScreen, c.altEnter);
    EXPECT_EQ(g_Options.freezeWhenInactive, c.freeze);
    EXPECT_EQ(g_Options.allErrorsAbort, c.errorsAbort);
    EXPECT_EQ(g_Options.uninitialisedVariables, c.unsetErrors);
    EXPECT_EQ(g_Options.windowColour, c.windowColour);
    // Freed after each case so the next load starts from nothing.
    GameData_Free();
  }

  struct Refusal {
    const char* options;
    const char* message;  // what the packer prints after "packer: game.json: "
  };
  const Refusal refusals[] = {
      {"true", "\"options\" must be an object"},
      {R"({"keep_aspect": 1})", "\"options\": \"keep_aspect\" must be true or false"},
      {R"({"window_colour": 16777216})",
       "\"options\": \"window_colour\" must be a colour 0 to 16777215 (blue, green, red bytes)"},
      {R"({"letterbox": true})", "\"options\": unknown field \"letterbox\""},
  };
  for (const Refusal& r : refusals) {
    SCOPED_TRACE(r.options);
    GameFolder folder;
    folder.Write("game.json", std::string(R"({"options": )") + r.options + R"(, "rooms": [{"name": "r"}]})");
    const PackResult result = folder.Pack();
    EXPECT_EQ(result.status, 1);
    // A refusal prints "packer: game.json: " and the message, and nothing else.
    EXPECT_EQ(result.errors, std::string("packer: game.json: ") + r.message + "\n");
    EXPECT_TRUE(folder.OutputFiles().empty());
  }
}

// The text a word of the file points at (offset 0: none).
std::string TextAt(const std::vector<uint8_t>& file, uint32_t at) {
  if (at == 0 || at >= file.size()) return "<none>";
  return std::string(reinterpret_cast<const char*>(&file[at]), strnlen(reinterpret_cast<const char*>(&file[at]), file.size() - at));
}

// The entries of an audio block (a count, offsets from the start of `file`, each entry a length
// and its bytes) whose payload starts at `block`.
std::vector<std::string> AudioBlockEntries(const std::vector<uint8_t>& file, uint32_t block) {
  std::vector<std::string> entries;
  const uint32_t count = WordAt(file, block);
  // At most 64 entries are read whatever the count says. An entry that is unaligned or runs past
  // the file becomes a marker string, so the comparison fails with a readable value.
  for (uint32_t i = 0; i < count && i < 64; ++i) {
    const uint32_t at = WordAt(file, block + 4 + 4ull * i);
    const uint32_t length = WordAt(file, at);
    if (at % 4 != 0 || at + 4ull + length > file.size()) {
      entries.push_back("<entry " + std::to_string(i) + " outside the file or unaligned>");
      continue;
    }
    entries.emplace_back(reinterpret_cast<const char*>(&file[at + 4]), length);
  }
  return entries;
}

TEST_F(PackerTest, SoundsAndAudioGroupsBecomeTheSoundChunksWithAGroupFileBesideTheGameForEachGroupAboveZero) {
  GameFolder folder;
  // Files of three lengths, so each pad to a whole word shows; only their first bytes are looked at.
  const std::string coin = std::string("RIFF\x25\0\0\0WAVEfmt ", 16) + "coin!";
  const std::string jump = std::string("RIFF\x26\0\0\0WAVEfmt ", 16) + "jump!!";
  const std::string tune = "OggS tune";
  const std::string wind = "OggS wind, decoded";
  folder.Write("coin.wav", coin);
  folder.Write("jump.wav", jump);
  folder.Write("tune.ogg", tune);
  folder.Write("wind.ogg", wind);
  folder.Write("game.json", R"({
    "options": {"new_audio": true},
    "audio_groups": ["main", "level1", "level2"],
    "sounds": [
      {"name": "coin", "file": "coin.wav", "gain": 0.5},
      {"name": "jump", "file": "jump.wav", "group": "level1"},
      {"name": "tune", "file": "tune.ogg", "kind": "ogg", "group": "main"},
      {"name": "wind", "file": "wind.ogg", "kind": "ogg_decoded", "gain": 2, "group": "level1"}
    ],
    "rooms": [{"name": "r"}]
  })");
  const PackResult packed = folder.Pack();
  ASSERT_EQ(packed.status, 0) << packed.errors;
  std::vector<std::string> files = folder.OutputFiles();
  std::sort(files.begin(), files.end());
  // Sorted because directory order is unspecified. Groups 1 and 2 each get a file, 2 even with no
  // sounds, while group 0's sounds stay in the game file.
  EXPECT_EQ(files, (std::vector<std::string>{"audiogroup1.dat", "audiogroup2.dat", "game.win"}));

  std::map<std::string, gamedatatest::ChunkPlace> chunks;
  std::vector<std::string> order;
  for (const gamedatatest::ChunkPlace& chunk : gamedatatest::ChunkPlaces(packed.bytes)) {
    chunks.emplace(chunk.tag, chunk);
    order.push_back(chunk.tag);
  }
  ASSERT_TRUE(chunks.count("SOND") && chunks.count("AGRP") && chunks.count("AUDO"));
  // The index of a tag in chunk order; a missing tag gives the number of chunks.
  const auto place = [&order](const char* tag) { return std::find(order.begin(), order.end(), tag) - order.begin(); };
  EXPECT_LT(place("SOND"), place("AUDO")) << "the sounds are known when their data is read";
  EXPECT_LT(place("AGRP"), place("AUDO")) << "the groups are known when the data is read";

  struct SoundWords {
    const char* name;
    int32_t kind;
    const char* extension;
    const char* file;
    float gain;
    int32_t group, entry;
  };
  // A sound record holds these fields at these byte offsets: 0 name, 4 kind, 8 extension, 12 file
  // name, 16 effects, 20 gain as a float, 24 pan, 28 group, and 32 the entry's index in its
  // group's audio block. coin and tune are entries 0 and 1 of group 0, and jump and wind entries 0
  // and 1 of group 1. A gain left out loads as 1.
  const SoundWords expected[] = {
      {"coin", 0, ".wav", "coin.wav", 0.5f, 0, 0},
      {"jump", 0, ".wav", "jump.wav", 1.0f, 1, 0},
      {"tune", 102, ".ogg", "tune.ogg", 1.0f, 0, 1},
      {"wind", 103, ".ogg", "wind.ogg", 2.0f, 1, 1},
  };
  const std::vector<uint8_t>& file = packed.bytes;
  const uint32_t sond = chunks["SOND"].offset;
  ASSERT_EQ(WordAt(file, sond), 4u);
  for (uint32_t i = 0; i < 4; ++i) {
    const SoundWords& e = expected[i];
    SCOPED_TRACE(e.name);
    const uint32_t at = WordAt(file, sond + 4 + 4 * i);
    float gain = 0;
    // The gain is copied as raw float bits, the way the file stores it.
    std::memcpy(&gain, &file[at + 20], 4);
    EXPECT_EQ(TextAt(file, WordAt(file, at)), e.name);
    EXPECT_EQ(static_cast<int32_t>(WordAt(file, at + 4)), e.kind);
    EXPECT_EQ(TextAt(file, WordAt(file, at + 8)), e.extension);
    EXPECT_EQ(TextAt(file, WordAt(file, at + 12)), e.file);
    EXPECT_EQ(WordAt(file, at + 16), 0u) << "no effects";
    EXPECT_EQ(gain, e.gain);
    EXPECT_EQ(WordAt(file, at + 24), 0u) << "pan 0.0";
    EXPECT_EQ(static_cast<int32_t>(WordAt(file, at + 28)), e.group);
    EXPECT_EQ(static_cast<int32_t>(WordAt(file, at + 32)), e.entry);
  }
  const uint32_t agrp = chunks["AGRP"].offset;
  ASSERT_EQ(WordAt(file, agrp), 3u);
  std::vector<std::string> groupNames;
  // Each group offset points at a record whose first word points at the name, hence two lookups.
  for (uint32_t i = 0; i < 3; ++i) groupNames.push_back(TextAt(file, WordAt(file, WordAt(file, agrp + 4 + 4 * i))));
  EXPECT_EQ(groupNames, (std::vector<std::string>{"main", "level1", "level2"}));
  // The game's own block holds only group 0's sounds, in manifest order.
  EXPECT_EQ(AudioBlockEntries(file, chunks["AUDO"].offset), (std::vector<std::string>{coin, tune}));

  // A group file: a container whose third word is "AUDO" and fourth the block's length, the block
  // from byte 16 with its offsets counted from the start of the group file.
  const std::string one = testsupport::ReadFile(folder.OutputPath("audiogroup1.dat"));
  const std::vector<uint8_t> group1(one.begin(), one.end());
  ASSERT_GE(group1.size(), 16u);
  EXPECT_EQ(std::string(group1.begin() + 8, group1.begin() + 12), "AUDO");
  // The length word counts the bytes after the 16-byte head.
  EXPECT_EQ(WordAt(group1, 12), group1.size() - 16);
  EXPECT_EQ(AudioBlockEntries(group1, 16), (std::vector<std::string>{jump, wind}));
  const std::string two = testsupport::ReadFile(folder.OutputPath("audiogroup2.dat"));
  const std::vector<uint8_t> group2(two.begin(), two.end());
  // 16 bytes of head plus a count word of 0.
  ASSERT_EQ(group2.size(), 20u) << "a group without sounds: an empty block";
  EXPECT_EQ(WordAt(group2, 12), 4u);
  EXPECT_EQ(WordAt(group2, 16), 0u);

  ASSERT_TRUE(Load(packed.bytes));
  EXPECT_TRUE(g_Options.UseNewAudio);
  GameData_Free();

  // Without "audio_groups": no group table, every sound in the game file, no group files.
  GameFolder plain;
  plain.Write("coin.wav", coin);
  plain.Write("tune.ogg", tune);
  plain.Write("game.json", R"({"sounds": [{"name": "tune", "file": "tune.ogg", "kind": "ogg"},
                                          {"name": "coin", "file": "coin.wav"}], "rooms": [{"name": "r"}]})");
  const PackResult single = plain.Pack();
  ASSERT_EQ(single.status, 0) << single.errors;
  EXPECT_EQ(plain.OutputFiles(), std::vector<std::string>{"game.win"});
  std::map<std::string, gamedatatest::ChunkPlace> singleChunks;
  for (const gamedatatest::ChunkPlace& chunk : gamedatatest::ChunkPlaces(single.bytes)) singleChunks.emplace(chunk.tag, chunk);
  EXPECT_EQ(singleChunks.count("AGRP"), 0u);
  // The chunk holds a count and then offsets, so +8 holds the second sound, coin.
  const uint32_t second = WordAt(single.bytes, singleChunks["SOND"].offset + 8);
  EXPECT_EQ(WordAt(single.bytes, second + 28), 1u) << "the legacy layout: preloaded";
  EXPECT_EQ(WordAt(single.bytes, second + 32), 1u);
  // Without groups every sound is in the game's block, in manifest order: tune then coin.
  EXPECT_EQ(AudioBlockEntries(single.bytes, singleChunks["AUDO"].offset), (std::vector<std::string>{tune, coin}));
  ASSERT_TRUE(Load(single.bytes));
  EXPECT_FALSE(g_Options.UseNewAudio) << "the legacy sound player unless the option is on";
  GameData_Free();

  // Music for the legacy player: the WAV encoded by lame beside the game as NAME.mp3; the game
  // names NAME.mid, and its audio entry holds no data (offset 0).
  GameFolder music;
  music.Write("theme.wav", coin);
  music.Write("game.json", R"({"sounds": [{"name": "theme", "file": "theme.wav", "kind": "midi"}],
                               "rooms": [{"name": "r"}]})");
  const PackResult midi = music.Pack();
  ASSERT_EQ(midi.status, 0) << midi.errors;
  EXPECT_EQ(music.OutputFiles(), (std::vector<std::string>{"game.win", "theme.mp3"}));
  const std::string mp3 = testsupport::ReadFile(music.OutputPath("theme.mp3"));
  // An MP3 starts either with an ID3 tag or with a frame's 0xFF sync byte.
  EXPECT_TRUE(mp3.rfind("ID3", 0) == 0 || (mp3.size() > 1 && static_cast<uint8_t>(mp3[0]) == 0xFF));
  std::map<std::string, gamedatatest::ChunkPlace> midiChunks;
  for (const gamedatatest::ChunkPlace& chunk : gamedatatest::ChunkPlaces(midi.bytes)) midiChunks.emplace(chunk.tag, chunk);
  // +4 holds the first and only sound entry.
  const uint32_t entry = WordAt(midi.bytes, midiChunks["SOND"].offset + 4);
  EXPECT_EQ(WordAt(midi.bytes, entry + 4), 1u);  // background music
  EXPECT_EQ(TextAt(midi.bytes, WordAt(midi.bytes, entry + 8)), ".mid");
  EXPECT_EQ(TextAt(midi.bytes, WordAt(midi.bytes, entry + 12)), "theme.mid");
  EXPECT_EQ(WordAt(midi.bytes, entry + 32), 0u);
  EXPECT_EQ(WordAt(midi.bytes, midiChunks["AUDO"].offset), 1u);
  // The block holds one entry whose offset is 0, meaning no data.
  EXPECT_EQ(WordAt(midi.bytes, midiChunks["AUDO"].offset + 4), 0u);
}

// ---- Pixels ----

class PackedSpritePixelTest : public testsupport::HeadlessGLTest {};

TEST_F(PackedSpritePixelTest, APackedSpriteDrawsTurnedAndScaledAboutItsOrigin) {
  // Frame 1 of the sprite: 4 x 4 opaque texels, each its own colour, origin (1, 1). A wider
  // image and frame 0 share the page, so the frame lies away from the page's corner.
  const Picture texels = Paint(4, 4, [](int32_t x, int32_t y) {
    // Each texel has its own colour: red grows with x, green with y, and blue is x * 16 + y + 1.
    return static_cast<uint32_t>(60 * x + 5) << 24 | static_cast<uint32_t>(60 * y + 7) << 16 |
           static_cast<uint32_t>(x * 16 + y + 1) << 8 | 0xFFu;
  });
  GameFolder folder;
  folder.Image("plain.png", Paint(4, 4, [](int32_t, int32_t) { return 0x808080FFu; }));
  folder.Image("texels.png", texels);
  folder.Image("wide.png", Pattern(30, 6, 9));
  folder.Write("game.json", R"({"sprites": [{"name": "tile", "frames": ["plain.png", "texels.png"],
                                             "xorigin": 1, "yorigin": 1}],
                                "backgrounds": [{"name": "wide", "file": "wide.png"}],
                                "rooms": [{"name": "r"}]})");
  const PackResult packed = folder.Pack();
  ASSERT_EQ(packed.status, 0) << packed.errors;
  const PagesOfFile pages = ReadPages(packed.bytes);
  ASSERT_EQ(pages.entries.size(), 3u);
  // The frame must not sit at the page's origin, so drawing from the page's (0, 0) would show.
  EXPECT_NE(pages.entries[1].x + pages.entries[1].y, 0);

  // Starts a 64 x 64 headless device, then loads the packed bytes and the game data into the
  // runtime.
  ASSERT_TRUE(GR_D3D_Init(nullptr, 64, 64, 0));
  ASSERT_TRUE(GameData_LoadImage(packed.bytes.data(), packed.bytes.size()));
  ASSERT_TRUE(GameData_ScanHeader());
  ASSERT_TRUE(LoadGameData());
  GR_SetViewport(0, 0, 64, 64);
  GR_SetViewArea(0, 0, 64, 64, 0);
  // Opaque black, so any pixel the sprite misses reads 0xFF000000.
  GR_Clear(0xFF000000);
  const CSprite* sprite = Sprite_Data(Sprite_FindByName("tile"));
  ASSERT_NE(sprite, nullptr);
  // Scaled by 2 and turned by 90 degrees counter-clockwise about the origin texel (1, 1) at
  // (32, 32): texel (c, r) covers the 2 x 2 pixels whose left is 32 + 2 (r - 1) and whose top is
  // 32 - 2 (c - 1) - 2.
  SpriteDraw(*sprite, 1, 32, 32, 2, 2, 90, 0xFFFFFF, 1);
  GraphicsFlush();
  const std::vector<uint32_t> pixels = ReadBack(0, 0, 64, 64);
  ASSERT_EQ(pixels.size(), 64u * 64u);
  for (int r = 0; r < 4; ++r) {
    for (int c = 0; c < 4; ++c) {
      const uint32_t rgba = texels.At(c, r);
      // ReadBack gives 0xAARRGGBB, so the alpha byte moves to the top: texel (0, 0), 0x050701FF,
      // becomes 0xFF050701.
      const uint32_t argb = (rgba & 0xFFu) << 24 | rgba >> 8;
      // Texel (0, 0) lands at left 30, top 32, the origin texel (1, 1) at left 32, top 30, and
      // texel (3, 0) at left 30, top 26. The whole 8 x 8 square spans x 30 to 37 and y 26 to 33.
      const int left = 32 + 2 * (r - 1), top = 32 - 2 * (c - 1) - 2;
      for (int dy = 0; dy < 2; ++dy) {
        for (int dx = 0; dx < 2; ++dx) {
          EXPECT_EQ(pixels[static_cast<size_t>((top + dy) * 64 + left + dx)], argb)
              << "texel " << c << "," << r << " pixel " << left + dx << "," << top + dy;
        }
      }
    }
  }
  // Nothing outside the 8 x 8 square it covers.
  EXPECT_EQ(pixels[static_cast<size_t>(31 * 64 + 29)], 0xFF000000u);
  // (29, 31) lies just left of the square and (36, 35) just below it.
  EXPECT_EQ(pixels[static_cast<size_t>(35 * 64 + 36)], 0xFF000000u);
}

}  // namespace
