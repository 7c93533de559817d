// Writes a fuzz harness's seed corpus into a folder.
//   load     valid game data files made by the test game-data builder (every header version,
//            both option layouts, code with its reference chains, strings, texture pages and
//            textures, sprites of every kind, the chunks of later subsystems, rooms written before
//            the backgrounds they stretch) and a few corrupted variants of them
//   compile  script texts like the compiler tests', as programs and as expressions
//   debug    a game with code entries and its debug companion (line tables, sources with line
//            markers, instance names), and a companion whose line table lies outside its chunk
//   image    the decoder tests' images (PNG of every colour type, JPEG, GIF, BMP, DDS and the
//            32-bit bitmap's stream forms, vector sprite blocks), each behind the byte that picks its reader
//   audio    WAV images, an image read as the sound, group and audio chunks, group files, Ogg and
//            MP3 streams, the legacy player's chunks and media-layer commands,
//            each behind the byte that picks its reader
//   zip      zip archives written with libzip: files in folders, an empty entry, a directory
//            entry, stored and deflated entries, and names that lead outside the target
//   net      frames split into pieces, two frames together, raw bytes and a login block, for each
//            place the bytes may go
// The format harness writes its own seeds (FUZZ_WRITE_SEEDS).
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include <zip.h>
#include <zlib.h>

#include "testlib/GameDataBuilder.h"
#include "testlib/ImageFixtures.h"
#include "testlib/VectorBlockWriter.h"

using namespace testsupport;

namespace {

// A 1x1 RGBA image.
const std::vector<uint8_t> kTinyPng = {
    0x89, 0x50, 0x4E, 0x47, 0x0D, 0x0A, 0x1A, 0x0A, 0x00, 0x00, 0x00, 0x0D, 0x49, 0x48, 0x44, 0x52,
    0x00, 0x00, 0x00, 0x01, 0x00, 0x00, 0x00, 0x01, 0x08, 0x06, 0x00, 0x00, 0x00, 0x1F, 0x15, 0xC4,
    0x89, 0x00, 0x00, 0x00, 0x0A, 0x49, 0x44, 0x41, 0x54, 0x78, 0x9C, 0x63, 0x00, 0x01, 0x00, 0x00,
    0x05, 0x00, 0x01, 0x0D, 0x0A, 0x2D, 0xB4, 0x00, 0x00, 0x00, 0x00, 0x49, 0x45, 0x4E, 0x44, 0xAE,
    0x42, 0x60, 0x82};

// An empty common resource table, for the chunks whose readers come later.
std::vector<uint8_t> EmptyTable() { return {0, 0, 0, 0}; }

// Two objects, the second a child of the first, with handlers of several kinds (a collision
// with each other among them): with source text when `text` is given, else naming code entries
// 0 and 2.
std::vector<ObjectEntry> Objects(const std::optional<std::string>& text) {
  ObjectEntry parent;
  parent.name = "enemy";
  parent.physics = true;
  parent.points = {{0, 0}, {8, 0}, {8, 8}};
  parent.events[0] = {{0, {text, 0}}};
  parent.events[3] = {{0, {text, 2}}, {2, {text, 0}}};
  parent.events[4] = {{1, {text, 2}}};
  ObjectEntry child;
  child.name = "enemy_small";
  child.parent = 0;
  child.spriteWord = static_cast<int32_t>(0x80000002u);
  child.events[9] = {{200, {text, 0}}};
  child.events[4] = {{0, {text, 2}}};
  return {parent, child};
}

// Sprites of every kind: bitmap frames with masks (one per frame and one for all), a frame
// without a page entry, an empty slot, a vector block and a skeleton.
std::vector<SpriteEntry> Sprites() {
  SpriteEntry player;
  player.name = "ship";
  player.width = 9;
  player.height = 3;
  player.right = 8, player.bottom = 2;
  player.precise = 1;
  player.xOrigin = 4, player.yOrigin = 1;
  player.frames = {0, 1, -1};
  player.masks = {std::vector<uint8_t>(27, 1)};
  SpriteEntry wall;
  wall.name = "wall";
  wall.width = 2;
  wall.height = 2;
  wall.frames = {2, 2};
  wall.masks = {{1, 0, 0, 1}, {0, 1, 1, 0}};
  SpriteEntry empty;
  empty.present = false;
  SpriteEntry vector;
  vector.name = "shape";
  vector.kind = 1;
  vector.vectorBlock = {0, 0, 0, 0, 0, 0, 0, 0};
  SpriteEntry bones;
  bones.name = "bones";
  bones.kind = 2;
  bones.json = "{\"skeleton\":{}}";
  bones.atlas = "page.png";
  bones.image = kTinyPng;
  bones.pageWidth = 1;
  bones.pageHeight = 1;
  return {player, wall, empty, vector, bones};
}

// A game without bytecode: scripts, a time line and objects as source text.
void TextGame(GameDataBuilder& g) {
  g.Gen8();
  g.Scpt({{"player_hit", std::string("return argument0 * 2")}, {"empty", std::nullopt, 0}});
  g.Tmln({{"intro", {{30, {std::string("x = 3")}}, {10, {std::string("x = 1")}}}}});
  g.Objt(Objects(std::string("x = player_hit(1)")));
  g.Strg();
}

// A room with a visible background, one view, an instance with creation code and one without,
// and a tile.
RoomEntry Rooms() {
  RoomEntry room;
  room.name = "start";
  room.caption = "Start";
  room.flags = 1;
  (*room.backgrounds)[0] = RoomBackgroundEntry{true, false, 0, 4, 8, true, false, 1, 0, false};
  (*room.views)[0].visible = true;
  room.instances = std::vector<RoomInstanceEntry>{{10, 20, 0, 100001, std::nullopt, 0},
                                                  {30, 40, 0, 100002, std::nullopt, -1}};
  room.tiles = std::vector<RoomTileEntry>{{0, 0, 0, 0, 0, 16, 16, 1000, 10000001}};
  room.physics = true;
  return room;
}

// Paths: a straight closed one, a smooth open one, an empty slot and one without points.
std::vector<PathEntry> Paths() {
  PathEntry square;
  square.name = "square";
  square.points = {{0, 0, 100}, {32, 0, 50}, {32, 32, 100}, {0, 32, 100}};
  PathEntry curve;
  curve.name = "curve";
  curve.kind = 1;
  curve.closed = 0;
  curve.precision = 8;
  curve.points = {{0, 0, 100}, {64, 0, 100}, {64, 64, 100}};
  PathEntry empty;
  empty.present = false;
  PathEntry none;
  none.name = "no_points";
  return {square, curve, empty, none};
}

// Shaders: one with attributes and the newest extension block, an empty slot and one of the oldest
// layout. They carry no program texts, so loading them compiles nothing.
std::vector<ShaderEntry> Shaders() {
  ShaderEntry tint;
  tint.name = "tint";
  tint.attributes = {"in_Position", "in_Colour"};
  tint.extension = true;
  ShaderEntry empty;
  empty.present = false;
  ShaderEntry plain;
  plain.name = "plain";
  return {tint, empty, plain};
}

// A whole game: every chunk kind, in the order a file places them.
void FullGame(GameDataBuilder& g, bool newOptions, bool stringsLast) {
  GameHeader h;
  h.roomOrder = {0};
  g.Gen8(h);
  GameOptions o;
  o.constants = {{"VersionMajor", "1"}, {"VersionMinor", "7b"}, {"c_level", "3"}};
  if (newOptions) {
    g.OptnNew(o);
  } else {
    g.OptnOld(o);
  }
  ExtensionFunctionEntry tool;
  tool.name = "tool_add";
  tool.externalName = "tool_add";
  tool.argumentKinds = {2, 1};
  ExtensionFileEntry tools{"tools.dll", "tool_add", "tool_add", 4, {tool}};
  g.Extn({{"Tools", "Tools", "", {tools}}});
  for (const char* tag : {"SOND", "AGRP"}) g.Raw(tag, EmptyTable());
  g.Sprt(Sprites());
  g.Bgnd({BackgroundEntry{"back", false, true, false, 0}});
  g.Path(Paths());
  g.Scpt({{"player_hit", std::nullopt, 0}, {"empty", std::nullopt, 1}});
  g.Shdr(Shaders());
  FontEntry font;
  font.name = "main_font";
  font.tpag = 0;
  font.glyphs = {{66, 4, 0, 4, 8, 5, 0}, {65, 0, 0, 4, 8, 5, -1}};  // stored out of order
  FontEntry gap;
  gap.present = false;
  g.Font({font, gap}, {65, 66, 67});
  g.Tmln({{"intro", {{20, {std::nullopt, 2}}, {10, {std::nullopt, 0}}}}});
  g.Objt(Objects(std::nullopt));
  g.Room({Rooms()});
  g.Raw("DAFL");
  g.Tpag({{0, 0, 1, 1, 0, 0, 1, 1, 1, 1, 0}, {0, 0, 1, 1, 0, 0, 1, 1, 1, 1, 1}, {0, 0, 1, 1, 0, 0, 1, 1, 1, 1, -1}});
  g.Code({{"main", CodeWriter{}
                                  .VarRef(0xC0500000, "score", 1)
                                  .Word(0x84000001)
                                  .VarRef(0x45500000, "x", 0)
                                  .FuncRef(0xD9020000, "script_execute")
                                  .Word(0x9C000000)},
          CodeEntry::Empty(),
          {"step_code", CodeWriter{}.VarRef(0xC0500000, "score", 7).Word(0x9C000000)}});
  g.Vari().Func();
  if (!stringsLast) g.Strg({"Hello"});
  g.Txtr({{1, kTinyPng}, {0, {}}});
  g.Raw("AUDO", EmptyTable());
  if (stringsLast) g.Strg({"Hello"});
}

int written = 0;

bool Write(const std::string& dir, const std::string& name, const std::vector<uint8_t>& bytes) {
  const std::string path = dir + "/" + name;
  FILE* f = std::fopen(path.c_str(), "wb");
  if (f == nullptr) {
    std::fprintf(stderr, "make_fuzz_seeds: cannot write %s\n", path.c_str());
    return false;
  }
  const bool ok = std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
  if (ok) ++written;
  return std::fclose(f) == 0 && ok;
}

// A compile seed: the mode byte, then the text.
std::vector<uint8_t> Text(uint8_t mode, const std::string& text) {
  std::vector<uint8_t> bytes{mode};
  bytes.insert(bytes.end(), text.begin(), text.end());
  return bytes;
}

void LoadSeeds(const std::string& dir, bool& ok) {
  GameDataBuilder full;
  FullGame(full, true, false);
  ok &= Write(dir, "full-new-options", full.Build());
  GameDataBuilder old;
  FullGame(old, false, false);
  ok &= Write(dir, "full-old-options", old.Build());

  for (int version : {7, 8, 9, 10, 11, 12, 13, 14, 15}) {
    GameHeader h;
    h.version = static_cast<uint8_t>(version);
    h.roomOrder = {1, 0, 2};
    GameDataBuilder g;
    g.Gen8(h).OptnOld().Strg();
    ok &= Write(dir, "header-v" + std::to_string(version), g.Build());
  }

  GameDataBuilder text;
  TextGame(text);
  ok &= Write(dir, "text-game", text.Build());

  GameDataBuilder unknown;
  unknown.Gen8().Raw("ABCD", {1, 2, 3, 4}).Strg();
  ok &= Write(dir, "unknown-chunk", unknown.Build());

  const std::vector<std::pair<std::string, Corruption>> variants = {
      {"form-size", corrupt::FormSizeOffByOne()},
      {"chunk-past-end", corrupt::ChunkPastEnd("TPAG")},
      {"code-count", corrupt::CountTooLarge("CODE")},
      {"code-length", corrupt::CountTooLarge("CODE", -1, 1)},
      {"tpag-count", corrupt::CountTooLarge("TPAG")},
      {"code-offset", corrupt::OffsetOutsideImage("CODE")},
      {"vari-13", corrupt::PayloadSize("VARI", 13)},
      {"chain", corrupt::ChainLeavesCodeEntry("score")},
      {"option-constants", corrupt::OptionConstantCount(0x7FFFFFFF)},
      {"duplicate-header", corrupt::DuplicateChunk("GEN8")},
      {"object-event-list", corrupt::OffsetOutsideImage("OBJT", 12)},
      {"timeline-moment", corrupt::OffsetOutsideImage("TMLN", 2)},
      {"script-count", corrupt::CountTooLarge("SCPT")},
      {"sprite-count", corrupt::CountTooLarge("SPRT")},
      {"sprite-entry", corrupt::OffsetOutsideImage("SPRT", 0)},
      {"sprite-page-entry", corrupt::OffsetOutsideImage("SPRT", 5)},
      {"sprite-frame-count", corrupt::CountTooLarge("SPRT", -1, 1)},
      {"sprite-mask-count", corrupt::CountTooLarge("SPRT", -1, 2)},
      {"sprite-skeleton-length", corrupt::CountTooLarge("SPRT", -1, 5)},
      {"room-count", corrupt::CountTooLarge("ROOM")},
      {"room-entry", corrupt::OffsetOutsideImage("ROOM", 0)},
      {"room-list", corrupt::OffsetOutsideImage("ROOM", 4)},
      {"room-item", corrupt::OffsetOutsideImage("ROOM", 8)},
      {"background-entry", corrupt::OffsetOutsideImage("BGND", 0)},
      {"background-count", corrupt::CountTooLarge("BGND")},
      {"background-name", corrupt::OffsetOutsideImage("BGND", 1)},
      {"background-page-entry", corrupt::OffsetOutsideImage("BGND", 2)},
      {"path-count", corrupt::CountTooLarge("PATH")},
      {"path-point-count", corrupt::CountTooLarge("PATH", 0x10000000, 1)},
      {"path-negative-point-count", corrupt::CountTooLarge("PATH", 0xFFFFFFFFu, 2)},
      {"font-100", corrupt::PayloadSize("FONT", 100)},
      {"font-entry", corrupt::OffsetOutsideImage("FONT", 0)},
      {"font-glyph", corrupt::OffsetOutsideImage("FONT", 4)},
      {"font-glyph-count", corrupt::CountTooLarge("FONT", -1, 1)},
  };
  for (const auto& [name, corruption] : variants) ok &= Write(dir, "bad-" + name, full.Build({corruption}));

  // A room stretching a background, written before the background chunk: the loader reads the
  // backgrounds ahead of the rooms, and a broken background chunk refuses the file there.
  RoomEntry stretched;
  stretched.name = "stretched";
  stretched.codeWord = 0;
  (*stretched.backgrounds)[0] = RoomBackgroundEntry{true, false, 0, 0, 0, true, true, 0, 0, true};
  stretched.tiles = std::vector<RoomTileEntry>{{0, 0, 0, 0, 0, 16, 16, 1000, 10000001}};
  GameDataBuilder roomFirst;
  roomFirst.Gen8().Room({stretched}).Bgnd({BackgroundEntry{"back", true, false, true, 0}});
  roomFirst.Tpag({{0, 0, 1, 1, 0, 0, 1, 1, 64, 32, 0}}).Txtr({{0, kTinyPng}}).Strg();
  ok &= Write(dir, "room-before-backgrounds", roomFirst.Build());
  ok &= Write(dir, "bad-room-before-background-page-entry", roomFirst.Build({corrupt::OffsetOutsideImage("BGND", 2)}));
  ok &= Write(dir, "bad-room-before-background-count", roomFirst.Build({corrupt::CountTooLarge("BGND")}));
  // A path of precision -1 (held to 0 when loaded) and one of precision 99, smooth and closed.
  GameDataBuilder precision;
  PathEntry below, above;
  below.name = "below";
  below.kind = 1;
  below.precision = -1;
  below.points = {{0, 0, 100}, {300, 0, 100}, {300, 300, 100}};
  above = below;
  above.name = "above";
  above.precision = 99;
  precision.Gen8().Path({below, above}).Strg();
  ok &= Write(dir, "path-precision", precision.Build());
  // Shared entries: texture entries naming one image, sprite slots naming one entry with its
  // masks, and a sprite whose stored box runs from one extreme to the other.
  GameDataBuilder shared;
  std::vector<TextureEntry> textures(8);
  textures[0] = {0, kTinyPng};
  for (size_t i = 1; i < textures.size(); ++i) textures[i].imageOf = 0;
  SpriteEntry masked;
  masked.name = "masked";
  masked.width = 9;
  masked.height = 3;
  masked.precise = 1;
  masked.frames = {0, 0};
  masked.masks = {std::vector<uint8_t>(27, 1), std::vector<uint8_t>(27, 0)};
  SpriteEntry extremes = masked;
  extremes.name = "extremes";
  extremes.left = extremes.top = INT32_MAX;
  extremes.right = extremes.bottom = INT32_MIN;
  std::vector<SpriteEntry> sprites(6);
  sprites[0] = masked;
  sprites[1] = extremes;
  for (size_t i = 2; i < sprites.size(); ++i) sprites[i].sameAs = static_cast<int32_t>(i % 2);
  shared.Gen8().Sprt(sprites).Tpag({{0, 0, 1, 1, 0, 0, 1, 1, 9, 3, 5}}).Txtr(textures).Strg();
  ok &= Write(dir, "shared-entries", shared.Build());
  GameDataBuilder last;
  FullGame(last, true, true);
  ok &= Write(dir, "bad-unterminated", last.Build({corrupt::NameWithoutTerminator("Hello")}));
}

// Script texts as the compiler tests write them: every statement kind, every operator, folding,
// calls, arrays, with, switch, locals and globals, and a few errors. The first byte of a seed is
// the harness's mode (1: expression).
void CompileSeeds(const std::string& dir, bool& ok) {
  const char* programs[] = {
      "globalvar g; g = \"hi\"; if (g == 2.5) g = f(1) else exit; scr(g)",
      "var i, s; s = 0; for (i = 0; i < 10; i += 1) { if (i mod 2 == 0) continue; s += i } return s",
      "repeat (3) { x = x + 1 } while (x < 10) x *= 2; do { x -= 1 } until (x <= 0)",
      "switch (a) { case 1: b = 2; break; case \"s\": b = 3; default: b = 4 }",
      "with (all) { hp -= 1; if (hp <= 0) other.score += 1 }",
      "a[1, 2] = 3; a[0] = \"x\"; b = a[1, 2] * 2; global.c = -a[1, 2]",
      "x = 1 + 2 * 3 - 4 / 5 div 6 mod 7 | 8 & 9 ^ 10 << 1 >> 2; y = !x && x || x ^^ ~x",
      "s = 3 * \"ab\" + \"cd\"; t = 'single'; u = $FF + 0.5",
      "if (0) { x = 1000000000 * \"0123456789\" }",
      "var v; v = g(1, 2); self.w = v; noone.x = 1; exit",
      "{ x = 1; { y = 2; } } ;;; return (x + y)",
      "#line step_code 12\nx = 1\n#line helper 3\ny = \"a\" + 1",
      "a = f(f(f(f(f(1)))), 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16)",
      "x = ((((((((((1))))))))))",
      "case 1: x = 1",
      "x = 'unterminated",
  };
  const char* expressions[] = {
      "2*3+1", "'ab' + 'cd'", "7 div 0.5", "1 << 33", "a + 1 + 2", "-'a'", "'s'.x", "f(1, 2) + scr(3)",
      "x[1 + 1, 2]", "!0.4 == not 1",
  };
  int n = 0;
  for (const char* text : programs) {
    ok &= Write(dir, "program-" + std::to_string(n++), Text(0, text));
  }
  for (const char* text : expressions) {
    ok &= Write(dir, "expression-" + std::to_string(n++), Text(1, text));
  }
  ok &= Write(dir, "words", Text(2, std::string("\x00\x00\x06\xc0\x00\x00\x00\x00\x01\x00\x0f\xc0", 12)));
}

// The game and companion of the loader tests: two code entries, the first with a line table,
// the second with its source text (with a line marker), and an instance name.
std::vector<uint8_t> DebugCompanion(bool lineInsideChunk) {
  GameDataBuilder d;
  d.Chunk("DBGI", [&](ByteWriter& w) {
    w.U32(2).Offset(lineInsideChunk ? "lines0" : "text0").Offset("lines1");
    w.Label("lines0").U32(2).U32(0).U32(0).U32(4).U32(7);
    w.Label("lines1").U32(2).U32(0).U32(3).U32(8).U32(20);
  });
  d.Chunk("SCPT", [](ByteWriter& w) { w.U32(2).Offset("record0").Offset("record1"); });
  d.Chunk("INST", [](ByteWriter& w) { w.U32(1).U32(0); });
  d.Chunk("DATA", [](ByteWriter& w) {
    w.Label("record0").Offset("text0").Label("record1").Offset("text1");
    w.Label("text0").Raw("x = 1;\ny = 2;", 13).Zeros(1);
    w.Label("text1").Raw("#line obj 7\na = 1\nb = 2", 23).Zeros(1);
  });
  return d.Build();
}

void DebugSeeds(const std::string& dir, bool& ok) {
  GameDataBuilder game;
  game.Gen8().Code({{"a", CodeWriter{0x9D000000u}.Word(0x9D000000u)}, {"b", CodeWriter{0x9D000000u}.Word(0x9D000000u).Word(0x9D000000u)}}).Strg();
  const std::vector<uint8_t> gameBytes = game.Build();
  for (bool inside : {true, false}) {
    std::vector<uint8_t> seed(4);
    const uint32_t size = static_cast<uint32_t>(gameBytes.size());
    for (int i = 0; i < 4; ++i) seed[i] = static_cast<uint8_t>(size >> (8 * i));
    seed.insert(seed.end(), gameBytes.begin(), gameBytes.end());
    const std::vector<uint8_t> companion = DebugCompanion(inside);
    seed.insert(seed.end(), companion.begin(), companion.end());
    ok &= Write(dir, inside ? "game-and-companion" : "companion-line-table-outside", seed);
  }
}

// ---- Images ----

// The image harness's readers, by their selector byte.
enum ImageReader : uint8_t { kPng = 0, kJpeg = 1, kGif = 2, kBmp = 3, kDds = 4, kImageFile = 5, kBitmap32 = 6, kVector = 7 };

std::vector<uint8_t> Picked(uint8_t reader, const std::vector<uint8_t>& file) {
  std::vector<uint8_t> seed{reader};
  seed.insert(seed.end(), file.begin(), file.end());
  return seed;
}

void PutWord(std::vector<uint8_t>& b, uint32_t v) {
  for (int i = 0; i < 4; ++i) b.push_back(static_cast<uint8_t>(v >> (8 * i)));
}

PngImage Png(uint32_t w, uint32_t h, int colourType, int depth, std::vector<uint8_t> rows,
             std::vector<uint8_t> palette = {}, std::vector<uint8_t> transparency = {}, bool interlaced = false) {
  PngImage p;
  p.width = w;
  p.height = h;
  p.colourType = colourType;
  p.bitDepth = depth;
  p.rows = std::move(rows);
  p.palette = std::move(palette);
  p.transparency = std::move(transparency);
  p.interlaced = interlaced;
  return p;
}

// A small picture with some variety in it: n bytes.
std::vector<uint8_t> Ramp(size_t n, int step = 7) {
  std::vector<uint8_t> b(n);
  for (size_t i = 0; i < n; ++i) b[i] = static_cast<uint8_t>(i * step + (i / 5) * 3);
  return b;
}

void ImageSeeds(const std::string& dir, bool& ok) {
  const std::vector<uint8_t> twoColours = {0x10, 0x20, 0x30, 0xA0, 0xB0, 0xC0};
  const std::vector<std::pair<std::string, PngImage>> pngs = {
      {"grey", Png(2, 1, 0, 8, {0x40, 0x80})},
      {"palette", Png(2, 1, 3, 8, {0, 1}, twoColours)},
      {"palette-trns", Png(2, 1, 3, 8, {0, 1}, twoColours, {0x80})},
      {"palette-4bit", Png(2, 1, 3, 4, {0x01}, twoColours)},
      {"grey-1bit", Png(9, 2, 0, 1, {0x80, 0x00, 0x55, 0x80})},
      {"grey-alpha", Png(2, 1, 4, 8, {0x40, 0x7F, 0x80, 0x00})},
      {"rgb-trns", Png(2, 1, 2, 8, {1, 2, 3, 4, 5, 6}, {}, {0, 4, 0, 5, 0, 6})},
      {"rgba", Png(8, 8, 6, 8, Ramp(256))},
      {"rgb16", Png(3, 2, 2, 16, Ramp(36))},
      {"rgba16-interlaced", Png(9, 9, 6, 16, Ramp(9 * 9 * 8), {}, {}, true)},
  };
  for (const auto& [name, image] : pngs) {
    const std::vector<uint8_t> file = MakePNG(image);
    ok &= Write(dir, "png-" + name, Picked(kPng, file));
    ok &= Write(dir, "file-png-" + name, Picked(kImageFile, file));
  }

  const std::vector<uint8_t> grey = Ramp(16 * 16, 13);
  const std::vector<std::pair<std::string, std::vector<uint8_t>>> jpegs = {
      {"grey", MakeJPEG(16, 16, 1, grey)},
      {"grey-progressive", MakeJPEG(16, 16, 1, grey, true)},
      {"rgb", MakeJPEG(9, 7, 3, Ramp(9 * 7 * 3))},
      {"cmyk", MakeJPEG(8, 8, 4, Ramp(8 * 8 * 4))},
  };
  for (const auto& [name, file] : jpegs) {
    ok &= Write(dir, "jpeg-" + name, Picked(kJpeg, file));
    ok &= Write(dir, "file-jpeg-" + name, Picked(kImageFile, file));
  }

  std::vector<uint8_t> eight;
  for (int i = 0; i < 8; ++i) eight.insert(eight.end(), {uint8_t(i * 10), uint8_t(i * 20), uint8_t(i * 30)});
  GifFrame first;
  first.width = 3;
  first.height = 2;
  first.indices = {5, 1, 5, 2, 5, 0};
  first.controls = {{1, 0, 0, 5}};
  GifFrame local;
  local.left = 1;
  local.top = 1;
  local.width = 2;
  local.height = 4;
  local.interlaced = true;
  local.colours = {255, 0, 0, 0, 255, 0, 0, 0, 255};
  local.indices = {0, 1, 2, 0, 1, 2, 0, 1};
  ok &= Write(dir, "gif-control", Picked(kGif, MakeGIF({3, 2, eight, {first}})));
  ok &= Write(dir, "gif-local-interlaced", Picked(kGif, MakeGIF({4, 6, {}, {local}})));
  ok &= Write(dir, "gif-two-frames", Picked(kGif, MakeGIF({4, 6, eight, {first, local}})));

  std::vector<uint8_t> palette(256 * 4, 0);
  palette[4] = 0x10, palette[5] = 0x20, palette[6] = 0x30;
  const std::vector<std::pair<std::string, std::vector<uint8_t>>> bmps = {
      {"8bit", MakeBMP(4, 2, 8, palette, std::vector<uint8_t>(8, 1))},
      {"24bit", MakeBMP(4, 3, 24, {}, Ramp(36))},
      {"32bit", MakeBMP(1, 3, 32, {}, Ramp(12))},
  };
  for (const auto& [name, file] : bmps) {
    ok &= Write(dir, "bmp-" + name, Picked(kBmp, file));
    ok &= Write(dir, "file-bmp-" + name, Picked(kImageFile, file));
  }

  const std::vector<std::pair<std::string, std::vector<uint8_t>>> dds = {
      {"dxt1", MakeDDS(8, 4, "DXT1", Ramp(16))},
      {"dxt3", MakeDDS(4, 4, "DXT3", Ramp(16))},
      {"dxt5-levels", MakeDDS(5, 3, "DXT5", Ramp(32), 3)},
      {"pixels", MakeDDSPixels(2, 2, {0xFF0000, 0xFF00, 0xFF, 0xFF000000}, Ramp(16))},
      {"pixels-565", MakeDDSPixels(2, 1, {0x7C00, 0x3E0, 0x1F, 0}, Ramp(8))},
  };
  for (const auto& [name, file] : dds) {
    ok &= Write(dir, "dds-" + name, Picked(kDds, file));
    ok &= Write(dir, "file-dds-" + name, Picked(kImageFile, file));
  }

  // The 32-bit bitmap's stream forms: 540 (compressed pixels) and 800 (raw).
  const std::vector<uint8_t> pixels = Ramp(3 * 2 * 4);
  std::vector<uint8_t> packed(compressBound(pixels.size()));
  uLongf packedSize = packed.size();
  compress(packed.data(), &packedSize, pixels.data(), pixels.size());
  std::vector<uint8_t> v540;
  for (uint32_t v : {540u, 1u, 3u, 2u, static_cast<uint32_t>(packedSize)}) PutWord(v540, v);
  v540.insert(v540.end(), packed.begin(), packed.begin() + static_cast<long>(packedSize));
  std::vector<uint8_t> v800;
  for (uint32_t v : {800u, 3u, 2u, static_cast<uint32_t>(pixels.size())}) PutWord(v800, v);
  v800.insert(v800.end(), pixels.begin(), pixels.end());
  ok &= Write(dir, "bitmap32-540", Picked(kBitmap32, v540));
  ok &= Write(dir, "bitmap32-800", Picked(kBitmap32, v800));

  // Vector blocks: the tests' square at versions 4, 5 and 6, with a gradient, a bitmap item and
  // masks.
  for (int32_t version : {4, 5, 6}) {
    testsupport::VectorBlockSpec square = testsupport::VectorSquareBlock(4, 0xFF00FF00u);
    square.version = version;
    square.versionWord = version != 4;
    ok &= Write(dir, "vector-v" + std::to_string(version), Picked(kVector, testsupport::WriteVectorBlock(square)));
  }
  testsupport::VectorBlockSpec rich = testsupport::VectorSquareBlock(4, 0xFF00FF00u);
  testsupport::VectorItemSpec bitmap;
  bitmap.type = 2;
  bitmap.id = 5;
  bitmap.format = 5;
  bitmap.width = 2;
  bitmap.height = 2;
  bitmap.partA = {0, 1, 0, 0, 1, 0, 0, 0};
  bitmap.partC = {255, 0, 0, 255, 0, 0, 255, 255};
  rich.items.insert(rich.items.begin(), bitmap);
  testsupport::VectorItemSpec gradient = rich.items[1];
  gradient.id = 2;
  gradient.subShapes[0].fills[0].kind = 2;
  gradient.subShapes[0].fills[0].stops = {{0, 0xFFFF0000u}, {255, 0xFF0000FFu}};
  testsupport::VectorItemSpec filled = rich.items[1];
  filled.id = 3;
  filled.subShapes[0].fills[0].kind = 3;
  filled.subShapes[0].fills[0].bitmapId = 5;
  rich.items.push_back(gradient);
  rich.items.push_back(filled);
  rich.frames[0].objects[0].item = 1;
  rich.frames[0].objects[0].clipDepth = 3;
  for (int32_t item : {2, 3}) {
    testsupport::VectorObjectSpec o;
    o.item = item;
    o.depth = item;
    rich.frames[0].objects.push_back(o);
  }
  rich.maskWidth = 4;
  rich.maskHeight = 4;
  rich.masks = {{0x8F}};
  ok &= Write(dir, "vector-rich", Picked(kVector, testsupport::WriteVectorBlock(rich)));
}

// ---- Audio ----

// A 16-bit PCM WAV image of a short ramp.
std::vector<uint8_t> SeedWav(uint16_t channels, uint32_t frames) {
  std::vector<uint8_t> b;
  auto tag = [&](const char* t) { b.insert(b.end(), t, t + 4); };
  const uint32_t bytes = frames * channels * 2;
  tag("RIFF");
  PutWord(b, 36 + bytes);
  tag("WAVE");
  tag("fmt ");
  PutWord(b, 16);
  PutWord(b, 1u | (uint32_t{channels} << 16));
  PutWord(b, 22050);
  PutWord(b, 22050u * channels * 2);
  PutWord(b, uint32_t(channels * 2) | (16u << 16));
  tag("data");
  PutWord(b, bytes);
  for (uint32_t i = 0; i < frames * channels; ++i) b.push_back(uint8_t(i * 7)), b.push_back(uint8_t(i));
  return b;
}

// An audio block (count, offsets from `base`, each entry a length word and its bytes).
std::vector<uint8_t> SeedBlock(uint32_t base, const std::vector<std::vector<uint8_t>>& entries) {
  std::vector<uint8_t> b;
  PutWord(b, static_cast<uint32_t>(entries.size()));
  uint32_t at = base + 4 + 4 * static_cast<uint32_t>(entries.size());
  for (const auto& e : entries) {
    PutWord(b, at);
    at += 4 + static_cast<uint32_t>(e.size());
  }
  for (const auto& e : entries) {
    PutWord(b, static_cast<uint32_t>(e.size()));
    b.insert(b.end(), e.begin(), e.end());
  }
  return b;
}

// A twentieth of a second of a stereo tone encoded as Ogg Vorbis by oggenc (fixed serial, lowest
// quality); empty when oggenc fails.
std::vector<uint8_t> SeedOgg(const std::string& dir) {
  const std::string raw = dir + "/.tone.raw", ogg = dir + "/.tone.ogg";
  std::vector<uint8_t> samples;
  for (int i = 0; i < 2205; ++i) {
    const auto s = static_cast<int16_t>(8000 * std::sin(2 * M_PI * 440.0 * i / 44100.0));
    for (int c = 0; c < 2; ++c) samples.push_back(uint8_t(s)), samples.push_back(uint8_t(s >> 8));
  }
  std::ofstream(raw, std::ios::binary).write(reinterpret_cast<const char*>(samples.data()),
                                             static_cast<std::streamsize>(samples.size()));
  const std::string command = "oggenc -Q -s 1 -q -1 -r -B 16 -C 2 -R 44100 -o '" + ogg + "' '" + raw + "'";
  std::vector<uint8_t> bytes;
  if (std::system(command.c_str()) == 0) {
    std::ifstream in(ogg, std::ios::binary);
    bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }
  std::remove(raw.c_str());
  std::remove(ogg.c_str());
  return bytes;
}

// A twentieth of a second of a stereo tone encoded as MP3 by lame; empty when lame fails.
std::vector<uint8_t> SeedMp3(const std::string& dir) {
  const std::string raw = dir + "/.tone.raw", mp3 = dir + "/.tone.mp3";
  std::vector<uint8_t> samples;
  for (int i = 0; i < 2205; ++i) {
    const auto s = static_cast<int16_t>(8000 * std::sin(2 * M_PI * 330.0 * i / 44100.0));
    for (int c = 0; c < 2; ++c) samples.push_back(uint8_t(s)), samples.push_back(uint8_t(s >> 8));
  }
  std::ofstream(raw, std::ios::binary).write(reinterpret_cast<const char*>(samples.data()),
                                             static_cast<std::streamsize>(samples.size()));
  const std::string command = "lame --quiet -r -s 44.1 --bitwidth 16 --signed --little-endian -m j -b 32 '" + raw +
                              "' '" + mp3 + "'";
  std::vector<uint8_t> bytes;
  if (std::system(command.c_str()) == 0) {
    std::ifstream in(mp3, std::ios::binary);
    bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }
  std::remove(raw.c_str());
  std::remove(mp3.c_str());
  return bytes;
}

// The audio harness: WAV images (0), one image read as the sound, group and audio chunks (1),
// group files (2), Ogg Vorbis streams decoded whole (3) and played (4), an image read as the
// legacy player's chunks (5) and media-layer commands with an MP3 file (6).
void AudioSeeds(const std::string& dir, bool& ok) {
  const std::vector<uint8_t> mp3 = SeedMp3(dir);
  if (mp3.empty()) {
    std::fprintf(stderr, "make_fuzz_seeds: lame could not make the MP3 seeds\n");
    ok = false;
  } else {
    for (const auto& [name, command] : std::vector<std::pair<std::string, std::string>>{
             {"mci-open", "open \"a b.mp3\" type mpegvideo alias G"}, {"mci-cd", "status cdaudio mode"}}) {
      std::vector<uint8_t> input(command.begin(), command.end());
      input.push_back('\n');
      input.insert(input.end(), mp3.begin(), mp3.end());
      ok &= Write(dir, name, Picked(6, input));
    }
  }
  const std::vector<uint8_t> ogg = SeedOgg(dir);
  if (ogg.empty()) {
    std::fprintf(stderr, "make_fuzz_seeds: oggenc could not make the Ogg seeds (vorbis-tools)\n");
    ok = false;
  } else {
    ok &= Write(dir, "ogg-whole", Picked(3, ogg));
    ok &= Write(dir, "ogg-played", Picked(4, ogg));
  }
  const std::vector<uint8_t> mono = SeedWav(1, 64), stereo = SeedWav(2, 32);
  ok &= Write(dir, "wav-mono", Picked(0, mono));
  ok &= Write(dir, "wav-stereo", Picked(0, stereo));
  std::vector<uint8_t> listed(mono.begin(), mono.begin() + 12);
  for (char c : std::string("LIST\3\0\0\0abc\0")) listed.push_back(uint8_t(c));
  listed.insert(listed.end(), mono.begin() + 12, mono.end());
  ok &= Write(dir, "wav-list", Picked(0, listed));

  // One sound (name "s" at 44) whose entry lies at 8; the first word is the count of all three
  // tables, so the block's offsets are read as sound entries too.
  std::vector<uint8_t> chunks;
  PutWord(chunks, 1);
  PutWord(chunks, 8);
  for (uint32_t w : {44u, 101u, 0u, 0u, 0u, 0x3F800000u, 0u, 0u, 0u, 0x73u}) PutWord(chunks, w);
  const std::vector<uint8_t> block = SeedBlock(static_cast<uint32_t>(chunks.size()), {mono});
  chunks.insert(chunks.end(), block.begin(), block.end());
  ok &= Write(dir, "chunks", Picked(1, chunks));

  // The same for the legacy player: one preloaded sound whose entry lies at 8, audio entry 0.
  std::vector<uint8_t> legacy;
  PutWord(legacy, 1);
  PutWord(legacy, 8);
  for (uint32_t w : {44u, 0u, 0u, 0u, 0u, 0x3F800000u, 0u, 1u, 0u, 0x73u}) PutWord(legacy, w);
  const std::vector<uint8_t> legacyBlock = SeedBlock(static_cast<uint32_t>(legacy.size()), {mono});
  legacy.insert(legacy.end(), legacyBlock.begin(), legacyBlock.end());
  ok &= Write(dir, "legacy-chunks", Picked(5, legacy));

  for (const auto& [name, entries] : std::vector<std::pair<std::string, std::vector<std::vector<uint8_t>>>>{
           {"group-two", {mono, stereo}}, {"group-one", {stereo}}}) {
    std::vector<uint8_t> file;
    for (uint32_t w : {0x4D524F46u, 0u, 0x4F445541u}) PutWord(file, w);  // "FORM", 0, "AUDO"
    const std::vector<uint8_t> payload = SeedBlock(16, entries);
    PutWord(file, static_cast<uint32_t>(payload.size()));
    file.insert(file.end(), payload.begin(), payload.end());
    ok &= Write(dir, name, Picked(2, file));
  }
}

// One archive of these entries (a name ending in '/' is a directory), written by libzip; `store`
// keeps the entries uncompressed.
bool WriteZip(const std::string& path, const std::vector<std::pair<std::string, std::string>>& entries, bool store) {
  int error = 0;
  zip_t* archive = zip_open(path.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &error);
  if (archive == nullptr) return false;
  for (const auto& [name, data] : entries) {
    if (!name.empty() && name.back() == '/') {
      zip_dir_add(archive, name.c_str(), ZIP_FL_ENC_UTF_8);
      continue;
    }
    zip_source_t* source = zip_source_buffer(archive, data.empty() ? nullptr : data.data(), data.size(), 0);
    const zip_int64_t index = zip_file_add(archive, name.c_str(), source, ZIP_FL_ENC_UTF_8 | ZIP_FL_OVERWRITE);
    if (index < 0) {
      zip_source_free(source);
      continue;
    }
    if (store) zip_set_file_compression(archive, static_cast<zip_uint64_t>(index), ZIP_CM_STORE, 0);
  }
  const bool ok = zip_close(archive) == 0;
  if (ok) ++written;
  return ok;
}

void ZipSeeds(const std::string& dir, bool& ok) {
  const std::string text(300, 'z');
  ok &= WriteZip(dir + "/plain.zip", {{"a.txt", "hello"}, {"docs/", ""}, {"docs/b.txt", text}, {"empty", ""}}, false);
  ok &= WriteZip(dir + "/stored.zip", {{"x/y/z.bin", std::string("\0\1\2\3", 4)}, {"top", "t"}}, true);
  ok &= WriteZip(dir + "/outside.zip", {{"../up.txt", "u"}, {"/abs.txt", "a"}, {"a/../../b", "b"}, {"ok", "k"}}, false);
}

// The socket harness: for each place the bytes may go (its first byte), a frame split inside its
// payload, two frames in one piece, raw bytes and a login block; each piece a 16-bit length and
// its bytes.
void NetSeeds(const std::string& dir, bool& ok) {
  const auto frame = [](const std::string& payload) {
    std::vector<uint8_t> b;
    for (uint32_t w : {0xDEADC0DEu, 12u, static_cast<uint32_t>(payload.size())}) PutWord(b, w);
    b.insert(b.end(), payload.begin(), payload.end());
    return b;
  };
  const auto pieces = [](uint8_t place, const std::vector<std::vector<uint8_t>>& parts) {
    std::vector<uint8_t> b{place};
    for (const auto& part : parts) {
      b.push_back(static_cast<uint8_t>(part.size()));
      b.push_back(static_cast<uint8_t>(part.size() >> 8));
      b.insert(b.end(), part.begin(), part.end());
    }
    return b;
  };
  const std::vector<uint8_t> one = frame("a packet"), two = frame("another");
  std::vector<uint8_t> both = one;
  both.insert(both.end(), two.begin(), two.end());
  std::vector<uint8_t> login;
  for (uint32_t w : {0xCAFEBABEu, 0xDEADB00Bu, 16u, 0u}) PutWord(login, w);
  for (uint8_t place = 0; place < 5; ++place) {
    const std::string tag = "net-" + std::to_string(place);
    ok &= Write(dir, tag + "-split",
                pieces(place, {{one.begin(), one.begin() + 14}, {one.begin() + 14, one.end() - 2}, {one.end() - 2, one.end()}}));
    ok &= Write(dir, tag + "-two", pieces(place, {both}));
    ok &= Write(dir, tag + "-raw", pieces(place, {{'r', 'a', 'w'}, {'b', 'y', 't', 'e', 's'}}));
    ok &= Write(dir, tag + "-login", pieces(place, {login, one}));
  }
}

void HttpSeeds(const std::string& dir, bool& ok) {
  const char* texts[] = {
      "http://example.test/path?q=1",
      "https://ann:secret@[::1]:8443/a b/\x01\xc3\xa9#frag",
      "HTTP://host:80",
      "http://host:65536/",
      "HTTP/1.1 200 OK\r\nContent-Length: 5\r\nX-Twice: a\r\nX-Twice: b\r\n\r\n",
      "A: 1\nB: two: parts\rNoSpace:x\r\n: empty key\r\n",
  };
  int n = 0;
  for (const char* text : texts) {
    const std::string s(text);
    ok &= Write(dir, "http-" + std::to_string(n++), std::vector<uint8_t>(s.begin(), s.end()));
  }
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: make_fuzz_seeds load|compile|debug|image|audio|zip|net|http FOLDER\n");
    return 2;
  }
  const std::string which = argv[1];
  const std::string dir = argv[2];
  bool ok = true;
  if (which == "load") {
    LoadSeeds(dir, ok);
  } else if (which == "compile") {
    CompileSeeds(dir, ok);
  } else if (which == "debug") {
    DebugSeeds(dir, ok);
  } else if (which == "image") {
    ImageSeeds(dir, ok);
  } else if (which == "audio") {
    AudioSeeds(dir, ok);
  } else if (which == "zip") {
    ZipSeeds(dir, ok);
  } else if (which == "net") {
    NetSeeds(dir, ok);
  } else if (which == "http") {
    HttpSeeds(dir, ok);
  } else {
    std::fprintf(stderr, "make_fuzz_seeds: no seeds for %s\n", which.c_str());
    return 2;
  }
  std::printf("make_fuzz_seeds: %d files in %s\n", written, dir.c_str());
  return ok ? 0 : 1;
}
