/*
 * Keeps the global font table and the FreeType library in g_font. It loads page fonts from the
 * game data's font chunk and adds or replaces TrueType and sprite fonts at run time.
 * Font_LoadChunk starts with Font_Init, which creates the library when needed and empties the
 * table. Any bad entry empties the table again, so no half-loaded set remains. The character table
 * and page glyphs stay as pointers into the chunk data. Shutdown frees textures, then fonts, then
 * the library their faces came from.
 */
#include "font/Font_Main.h"

#include <ft2build.h>
#include FT_FREETYPE_H

#include <string>

#include "base/BoundedReader.h"
#include "base/Utf8.h"
#include "base/VCL.h"
#include "font/Font_Class.h"
#include "font/Font_State.h"
#include "platform/MemoryManager.h"
#include "sprite/Sprite_Class.h"
#include "sprite/Sprite_Main.h"

namespace {

// Two bytes per code; the character table fills the end of the chunk.
constexpr uint64_t kCharTableBytes = 2ull * kFontCharTableSize;

// Puts `font` into slot `index` in place of the font there, which is deleted; the slot keeps
// its name.
void ReplaceKeepingName(int32_t index, CFontTW* font) {
  const char* name = g_font.fonts.table.Name(index);
  if (name == nullptr || !g_font.fonts.table.Exists(index)) {
    g_font.fonts.table.Set(index, font, nullptr);
    return;
  }
  // The name is copied first because name points at the slot's own text, which Set is about to
  // replace.
  const std::string kept = name;
  g_font.fonts.table.Set(index, font, kept.c_str());
}

bool InRange(int32_t index) { return index >= 0 && index < g_font.fonts.table.Count(); }

// The UTF-8 text of consecutive codes first + i (or the character table's codes at those
// positions), one per frame of the sprite; a memory-manager block.
char* SpriteCharacters(int32_t sprite, int32_t first, bool fromTable) {
  const CSprite* s = Sprite_Data(sprite);
  // A missing sprite or a negative frame count gives an empty text, so the font gets no glyphs.
  const int64_t frames = s != nullptr ? std::max<int64_t>(s->m_numb, 0) : 0;
  // At most 65,536 distinct characters can become glyphs.
  const int64_t count = std::min<int64_t>(frames, 65536);
  // Each 16-bit code takes at most three UTF-8 bytes.
  char* text = MemoryManager::NewText(static_cast<size_t>(count) * 3);
  char* out = text;
  for (int64_t i = 0; i < count; ++i) {
    const int64_t position = static_cast<int64_t>(first) + i;
    // The code wraps at 16 bits: first 65535 with i 1 gives code 0. The table lookup uses the
    // unwrapped position and falls back to this code outside the table.
    const uint16_t code = static_cast<uint16_t>(position);
    Utf8EncodeChar(&out, fromTable ? Font_CharTableCode(position, code) : code);
  }
  *out = '\0';
  return text;
}

}  // namespace

FT_LibraryRec_* Font_Library() {
  // Created on first use. A failure is logged and returns null, and the next call tries again.
  if (g_font.fonts.library == nullptr) {
    FT_Library library = nullptr;
    const FT_Error e = FT_Init_FreeType(&library);
    if (e != 0) {
      DebugConsole->Output("Error while initialising FreeType %d\n", e);
      return nullptr;
    }
    g_font.fonts.library = library;
  }
  return g_font.fonts.library;
}

void Font_Init() {
  Font_Library();
  g_font.fonts.table.FreeAll();
  g_font.fonts.charTable = nullptr;
}

bool Font_LoadChunk(BoundedReader& chunk) {
  Font_Init();
  uint32_t count = 0;
  // Layout: a count, count 32-bit image offsets, and the character table at the end. Fits is
  // checked first, so the subtraction cannot wrap. For example, count 3 needs 12 bytes of offsets
  // plus kCharTableBytes remaining.
  if (!chunk.U32(&count) || count > INT32_MAX || !chunk.Fits(count, 4) ||
      chunk.Remaining() - 4ull * count < kCharTableBytes) {
    DebugConsole->Output("Game data: the font chunk of %llu bytes is too short for %u fonts and its character table\n",
                         static_cast<unsigned long long>(chunk.Size()), count);
    return false;
  }
  ResourceTable<CFontTW>& table = g_font.fonts.table;
  table.Reset(static_cast<int32_t>(count));
  // Font offsets and name offsets are positions in the whole image, not in the chunk.
  const BoundedReader image = chunk.At(0, chunk.ImageSize());
  for (uint32_t i = 0; i < count; ++i) {
    uint32_t offset = 0;
    chunk.ReadAt(4 + 4ull * i, &offset);
    if (offset == 0) continue;  // an empty slot
    const int32_t index = static_cast<int32_t>(i);
    uint32_t nameOffset = 0;
    const char* name = nullptr;
    BoundedReader entry = image.At(offset, 4);
    // The first word of a font entry is the image offset of its name.
    if (!entry.ReadAt(0, &nameOffset) || !image.TextAt(nameOffset, &name)) {
      DebugConsole->Output("Game data: font %d or its name lies outside the file\n", index);
      Font_Init();
      return false;
    }
    CFontTW* font = new CFontTW();
    if (!font->LoadFromChunk(image, offset, index)) {
      delete font;
      Font_Init();
      return false;
    }
    table.Set(index, font, name);
  }
  // The character table is kept as a pointer into the chunk, not copied.
  g_font.fonts.charTable = chunk.Data() + (chunk.Size() - kCharTableBytes);
  return true;
}

void Font_InitTextures() {
  g_font.fonts.table.ForEach([](int32_t, CFontTW* font) { font->CreateTexture(); });
}

void Font_FreeTextures() {
  g_font.fonts.table.ForEach([](int32_t, CFontTW* font) { font->FreeTexture(); });
}

FontState::FontState() = default;

FontState::~FontState() {
  // The built-in font's texture goes back to the graphics record, which is still there.
  GR_Text_FreeBuiltinFont();
  // Every font and its face before the library the faces came from.
  fonts.table.FreeAll();
  if (fonts.library != nullptr) FT_Done_FreeType(fonts.library);
}

void Font_Shutdown() {
  // Textures go first, then the fonts, then the library. The library pointer is cleared so
  // Font_Library can create a new one.
  Font_FreeTextures();
  g_font.fonts.table.FreeAll();
  g_font.fonts.charTable = nullptr;
  if (g_font.fonts.library != nullptr) FT_Done_FreeType(g_font.fonts.library);
  g_font.fonts.library = nullptr;
}

bool Font_Exists(int32_t index) { return g_font.fonts.table.Exists(index); }

CFontTW* Font_Data(int32_t index) { return g_font.fonts.table.Data(index); }

const char* Font_GetName(int32_t index) { return g_font.fonts.table.Name(index); }

int32_t Font_FindByName(const char* name) { return g_font.fonts.table.FindByName(name); }

uint16_t Font_CharTableCode(int64_t position, uint16_t fallback) {
  // Without a table, or outside it, the caller's fallback is returned. The code is read with
  // memcpy because the chunk gives no alignment.
  if (g_font.fonts.charTable == nullptr || position < 0 || position >= kFontCharTableSize) return fallback;
  uint16_t code = 0;
  std::memcpy(&code, g_font.fonts.charTable + 2 * position, 2);
  return code;
}

// The font is appended even when its file cannot be used; it then draws nothing. The result is the
// new index.
int32_t Font_Add(const char* fileName, int32_t size, bool bold, bool italic, int32_t first, int32_t last) {
  CFontTW* font = new CFontTW();
  font->ConstructTrueType(fileName, size, bold, italic, first, last);
  return g_font.fonts.table.Append(font);
}

int32_t Font_AddSprite(int32_t sprite, int32_t first, bool proportional, int32_t separation) {
  // Adding maps positions through the character table, while replacing uses the raw codes first +
  // i.
  char* characters = SpriteCharacters(sprite, first, true);
  const int32_t index = Font_AddSpriteExt(sprite, characters, proportional, separation);
  MemoryManager::Free(characters);
  return index;
}

int32_t Font_AddSpriteExt(int32_t sprite, const char* characters, bool proportional, int32_t separation) {
  CFontTW* font = new CFontTW();
  font->ConstructSprite(sprite, characters, proportional, separation);
  return g_font.fonts.table.Append(font);
}

bool Font_Replace(int32_t index, const char* fileName, int32_t size, bool bold, bool italic, int32_t first,
                  int32_t last) {
  // The index is checked before a font is built, so an out-of-range call allocates nothing. An
  // empty slot in range receives the font with no name.
  if (!InRange(index)) return false;
  CFontTW* font = new CFontTW();
  font->ConstructTrueType(fileName, size, bold, italic, first, last);
  ReplaceKeepingName(index, font);
  return true;
}

bool Font_ReplaceSprite(int32_t index, int32_t sprite, int32_t first, bool proportional, int32_t separation) {
  if (!InRange(index)) return false;
  char* characters = SpriteCharacters(sprite, first, false);
  const bool replaced = Font_ReplaceSpriteExt(index, sprite, characters, proportional, separation);
  MemoryManager::Free(characters);
  return replaced;
}

bool Font_ReplaceSpriteExt(int32_t index, int32_t sprite, const char* characters, bool proportional,
                           int32_t separation) {
  if (!InRange(index)) return false;
  CFontTW* font = new CFontTW();
  font->ConstructSprite(sprite, characters, proportional, separation);
  ReplaceKeepingName(index, font);
  return true;
}

bool Font_Delete(int32_t index) { return g_font.fonts.table.Delete(index); }
