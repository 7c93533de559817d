/*
 * Lays out, measures and draws text in the current font. Every measuring or drawing operation
 * first selects the active font (GR_Text_SelectFont). Text_SplitLines then turns the UTF-8 text
 * into a TStringList of zero-terminated UTF-16 lines, measured in that font. The caller walks
 * those lines, shifting each one by the alignments in g_font.text, and hands it to the font's draw
 * call. The built-in font is made lazily over the debug overlay's font texture, and g_font.text
 * owns it until GR_Text_FreeBuiltinFont. Splitting must come after selection, because it measures
 * with g_font.text.activeFont.
 */
#include "font/Graphics_Text.h"

#include <cmath>

#include "base/Common.h"
#include "base/Utf8.h"
#include "font/Font_Class.h"
#include "font/Font_Main.h"
#include "font/Font_State.h"
#include "graphics/Debug_Overlay.h"
#include "graphics/Graphics_Primitive.h"
#include "graphics/Graphics_State.h"
#include "graphics/Graphics_Texture.h"
#include "platform/MemoryManager.h"

namespace {

// Any negative wrap width becomes this value, and splitting treats exactly this value as no
// wrapping, so a caller passing 10000000 also gets unwrapped lines.
constexpr int32_t kNoWrap = 10000000;
constexpr char16_t kCR = 13;
constexpr char16_t kLF = 10;
constexpr char16_t kSpace = 32;
constexpr uint32_t kTextBarColour = 0xFFFFFF00u;

// The built-in font over the overlay's font texture; its glyphs still measure when the texture
// cannot be made (it then draws nothing).
CFontTW* BuiltinFont() {
  // The font is made once and then reused: later calls return the same font until
  // GR_Text_FreeBuiltinFont deletes it and clears the pointer.
  TextState& t = g_font.text;
  if (t.builtinFont != nullptr) return t.builtinFont;
  HardwareTexture* sheet = DebugOverlay_FontTexture();
  // Without an overlay sheet the entry stays -1 and the font is still constructed with it, so
  // measuring works while drawing shows nothing.
  t.builtinTexture = sheet != nullptr ? GR_Texture_CreateFromHardware(256, 128, sheet) : -1;
  t.builtinFont = new CFontTW();
  t.builtinFont->ConstructBuiltIn(g_BuiltinFontGlyphs, kBuiltinFontFirst, kBuiltinFontLast, t.builtinTexture);
  return t.builtinFont;
}

int32_t Advance(const CFontTW* font, char16_t c) { return font != nullptr ? font->GetCharWidth(c) : 0; }

// The separation, or the active font's line height for one below 0.
int32_t LineSeparation(int32_t separation) {
  if (separation >= 0) return separation;
  return g_font.text.activeFont != nullptr ? g_font.text.activeFont->TextHeight() : 0;
}

int32_t LineWidth(const char16_t* line) {
  return g_font.text.activeFont != nullptr ? g_font.text.activeFont->TextWidth(line) : 0;
}

struct Corners {
  uint32_t c1, c2, c3, c4;
  float alpha;
};

void DrawLines(float x, float y, const char* text, int32_t separation, int32_t wrapWidth, const Corners* corners) {
  // Selection comes before splitting because Text_SplitLines measures with g_font.text.activeFont,
  // and the loop below draws with the same font.
  GR_Text_SelectFont();
  TStringList lines;
  Text_SplitLines(text, wrapWidth, &lines);
  const int32_t s = LineSeparation(separation);
  const int32_t count = lines.Count();
  // In 64 bits: a huge separation times the line count must not overflow.
  if (g_font.text.valign == 1) y -= static_cast<float>(static_cast<int64_t>(s) * count / 2);
  // Bottom alignment moves y up by the whole block, the separation times the lines: 15 and 3 give
  // 45, where middle alignment gives 45 / 2 = 22.
  if (g_font.text.valign == 2) y -= static_cast<float>(static_cast<int64_t>(s) * count);
  CFontTW* font = g_font.text.activeFont;
  const uint32_t colour = GR_GetColour() & 0xFFFFFFu;
  const float alpha = GR_GetAlpha();
  for (int32_t i = 0; i < count; ++i) {
    const char16_t* line = lines.Get(i);
    // An empty line draws nothing but still advances y by the separation, so blank lines keep
    // their space.
    if (line[0] != 0) {
      const int32_t width = LineWidth(line);
      const int32_t offset = g_font.text.halign == 1 ? -(width / 2) : g_font.text.halign == 2 ? -width : 0;
      const float lx = x + static_cast<float>(offset);
      if (corners != nullptr) {
        font->DrawColour(lx, y, line, corners->c1, corners->c2, corners->c3, corners->c4, corners->alpha);
      } else {
        font->Draw(lx, y, line, colour, alpha);
      }
    }
    y += static_cast<float>(s);
  }
}

void DrawLinesTransformed(float x, float y, const char* text, int32_t separation, int32_t wrapWidth, float xscale,
                          float yscale, float angle, const Corners* corners) {
  GR_Text_SelectFont();
  TStringList lines;
  Text_SplitLines(text, wrapWidth, &lines);
  const float s = static_cast<float>(LineSeparation(separation));
  const int32_t count = lines.Count();
  const float radians = angle * 3.1415927f / 180.0f;
  const float c = std::cos(radians);
  const float n = std::sin(radians);
  // Each line steps along the rotated downward direction: at angle 0 the step is (0, yscale x s),
  // and at 90 it is about (yscale x s, 0).
  const float stepX = n * yscale * s;
  const float stepY = c * yscale * s;
  const float lines_f = static_cast<float>(count);
  // Vertical alignment moves the start back along that same direction by half or all of the block,
  // in floating point rather than in integer halves.
  if (g_font.text.valign == 1) {
    x -= lines_f * stepX * 0.5f;
    y -= lines_f * stepY * 0.5f;
  } else if (g_font.text.valign == 2) {
    x -= lines_f * stepX;
    y -= lines_f * stepY;
  }
  CFontTW* font = g_font.text.activeFont;
  const uint32_t colour = GR_GetColour() & 0xFFFFFFu;
  const float alpha = GR_GetAlpha();
  for (int32_t i = 0; i < count; ++i) {
    const char16_t* line = lines.Get(i);
    if (line[0] != 0) {
      const float width = static_cast<float>(LineWidth(line));
      const float o = g_font.text.halign == 1   ? -(width * xscale * 0.5f)
                      : g_font.text.halign == 2 ? -(width * xscale)
                                                : 0.0f;
      const float lx = x + o * c;
      const float ly = y - o * n;
      if (corners != nullptr) {
        font->DrawTransformedColour(lx, ly, line, xscale, yscale, angle, corners->c1, corners->c2, corners->c3,
                                    corners->c4, corners->alpha);
      } else {
        font->DrawTransformed(lx, ly, line, xscale, yscale, angle, colour, alpha);
      }
    }
    x += stepX;
    y += stepY;
  }
}

}  // namespace

// ---- TStringList ----

void TStringList::Clear() {
  m_lines.Free();
  m_text.Free();
}

const char16_t* TStringList::Get(int32_t n) const {
  // Lines are offsets into m_text, so the returned pointer holds only until the list is cleared or
  // its text is regrown.
  if (n < 0 || n >= m_lines.Count()) return nullptr;
  return m_text.Data() + m_lines[n];
}

// ---- Splitting ----

void Text_SplitLines(const char* text, int32_t wrapWidth, TStringList* list) {
  // This returns before Clear, so a null text keeps whatever lines the list already holds.
  if (text == nullptr) return;
  if (wrapWidth < 0) wrapWidth = kNoWrap;
  const bool wrap = wrapWidth != kNoWrap;
  const int64_t w = wrapWidth;
  list->Clear();

  // The conversion rewrites its text: it works on a copy of the caller's.
  char* copy = MemoryManager::DuplicateText(text);
  const int32_t converted = ConvertHashToNewline(copy);
  GrowArray<char16_t>& buffer = list->Text();
  // The copy loop stops after converted units, so with converted + 1 units the terminator B[n]
  // always fits.
  buffer.SetCount(static_cast<int64_t>(converted) + 1);
  char16_t* B = buffer.Data();
  const char* in = copy;
  int32_t n = 0;
  while (n < converted && *in != '\0') B[n++] = static_cast<char16_t>(Utf8DecodeChar(&in));
  // The terminator lets the wrap code read B[i] at i == n without going past the text.
  B[n] = 0;
  MemoryManager::Free(copy);

  const CFontTW* font = g_font.text.activeFont;
  int32_t d = 0;
  // d is the start of the current line and e its end; B[e] becomes 0 and the next line starts
  // after it, so the break character itself never belongs to a line.
  while (d < n) {
    int32_t e = d;
    // Without wrapping, both CR and LF end a line, so a CR LF pair yields an empty line between
    // its neighbours.
    if (!wrap) {
      while (e < n && B[e] != kCR && B[e] != kLF) ++e;
    } else {
      int32_t i = d;
      while (i < n && B[i] == kSpace) ++i;  // leading spaces stay in the line, unmeasured
      int64_t sum = 0;
      // With 10-pixel glyphs, width 50 and "ab cdef gh", the sum reaches 50 at 'e', inside a word.
      // The break backs off to the space after "ab", which becomes the first line; the same steps
      // then give "cdef" and "gh".
      while (i < n && sum < w) {
        if (B[i] == kCR) break;
        sum += Advance(font, B[i]);
        ++i;
      }
      // With width 45 the same text overflows at 'e' (50 > 45), and i steps back to 'd' before the
      // word check.
      if (sum > w) --i;  // the character that overflowed goes to the next line
      // A carriage return within reach ends the line right there, keeping any spaces before it.
      if (B[i] == kCR) {
        e = i;
      } else {
        if (i == d) break;  // the first character is wider than the width: no more lines
        // At i == n the text ran out within the width, so the rest stays one line without backing
        // off.
        if (i < n && B[i] != kSpace) {
          // The break falls inside a word: back to the space before it.
          while (i > d && B[i] != kSpace) --i;
        }
        // Spaces just before the break are left out of the line by ending it at the first of them.
        if (i > d) {
          while (i > d && B[i - 1] == kSpace) --i;
        } else {
          // A word wider than the width makes a line of its own.
          while (B[i] != kSpace && B[i] != 0) ++i;
        }
        // This happens when the line starts at a space and backing off returned to it; skipping
        // one space retries from the next character.
        if (i == d) {
          ++d;  // drops one leading space
          continue;
        }
        e = i;
      }
    }
    B[e] = 0;
    list->Add(d);
    d = e + 1;
  }
}

// ---- State ----

void GR_Text_SetFont(int32_t font) {
  // Only an existing font keeps its index; anything else switches to the built-in font, which is
  // made here so it exists before the next draw.
  if (Font_Exists(font)) {
    g_font.text.currentFont = font;
    return;
  }
  BuiltinFont();
  g_font.text.currentFont = -1;
}

void GR_Text_SetHAlign(int32_t align) { g_font.text.halign = align == 1 || align == 2 ? align : 0; }

void GR_Text_SetVAlign(int32_t align) { g_font.text.valign = align == 1 || align == 2 ? align : 0; }

void GR_Text_SelectFont() {
  // The font is chosen again on every operation, so a current font deleted between calls falls
  // back to the built-in font.
  CFontTW* font = Font_Exists(g_font.text.currentFont) ? Font_Data(g_font.text.currentFont) : nullptr;
  g_font.text.activeFont = font != nullptr ? font : BuiltinFont();
}

void GR_Text_FreeBuiltinFont() {
  TextState& t = g_font.text;
  delete t.builtinFont;
  t.builtinFont = nullptr;
  // The entry holds the overlay's font texture: freeing it frees that texture, which the overlay
  // then forgets.
  if (t.builtinTexture >= 0 && GR_Texture_GetHardware(t.builtinTexture) != nullptr &&
      GR_Texture_GetHardware(t.builtinTexture) == g_graphics.overlay.fontTexture) {
    GR_Texture_Free(t.builtinTexture);
  }
  t.builtinTexture = -1;
  DebugOverlay_ForgetFontTexture();
}

void GR_Text_Init() {
  // Freeing first matters, because the reset below clears builtinFont without deleting it.
  GR_Text_FreeBuiltinFont();
  g_font.text = TextState{};
  GR_SetColour(0);
  GR_SetAlpha(1.0f);
}

// ---- Measuring ----

int32_t GR_Text_Width(const char* text, int32_t, int32_t wrapWidth) {
  if (text == nullptr) return 0;
  GR_Text_SelectFont();
  TStringList lines;
  Text_SplitLines(text, wrapWidth, &lines);
  int32_t widest = 0;
  for (int32_t i = 0; i < lines.Count(); ++i) {
    // Each line is measured on its own; a text that splits into no lines measures 0.
    const int32_t width = LineWidth(lines.Get(i));
    if (width > widest) widest = width;
  }
  return widest;
}

int32_t GR_Text_Height(const char* text, int32_t separation, int32_t wrapWidth) {
  if (text == nullptr) return 0;
  GR_Text_SelectFont();
  TStringList lines;
  Text_SplitLines(text, wrapWidth, &lines);
  if (lines.Count() == 0) return 0;
  const int64_t s = LineSeparation(separation);
  // activeFont is never null here, since selection falls back to the built-in font. Height 16,
  // separation 20 and 3 lines give 16 + 2 x 20 = 56, while separation -1 gives 16 + 2 x 16 = 48.
  const int64_t height = g_font.text.activeFont->TextHeight() + s * (lines.Count() - 1);
  return static_cast<int32_t>(height);
}

// ---- Drawing ----

void GR_Text_Draw(float x, float y, const char* text, int32_t separation, int32_t wrapWidth) {
  // The TimingBar lives for the whole draw; the colour variants below draw without one.
  const TimingBar bar(kTextBarColour, "Text");
  DrawLines(x, y, text, separation, wrapWidth, nullptr);
}

void GR_Text_DrawTransformed(float x, float y, const char* text, int32_t separation, int32_t wrapWidth, float xscale,
                             float yscale, float angle) {
  const TimingBar bar(kTextBarColour, "Text");
  DrawLinesTransformed(x, y, text, separation, wrapWidth, xscale, yscale, angle, nullptr);
}

void GR_Text_DrawColour(float x, float y, const char* text, int32_t separation, int32_t wrapWidth, uint32_t c1,
                        uint32_t c2, uint32_t c3, uint32_t c4, float alpha) {
  const Corners corners{c1, c2, c3, c4, alpha};
  DrawLines(x, y, text, separation, wrapWidth, &corners);
}

void GR_Text_DrawTransformedColour(float x, float y, const char* text, int32_t separation, int32_t wrapWidth,
                                   float xscale, float yscale, float angle, uint32_t c1, uint32_t c2, uint32_t c3,
                                   uint32_t c4, float alpha) {
  const Corners corners{c1, c2, c3, c4, alpha};
  DrawLinesTransformed(x, y, text, separation, wrapWidth, xscale, yscale, angle, &corners);
}
