// The font folder's state: the font table and the text state, in one record. The runtime holds
// the one FontState, after the graphics record, so it goes first; font and the layers above reach
// it through g_font. Each member says in its own header what it holds (font/Font_Main.h,
// font/Graphics_Text.h), and only font/ writes it.
//
// The record owns the fonts, the FreeType library handle and the built-in font; the destructor
// gives back the built-in font's texture and deletes them (every font before the library). A
// font gives its texture back to the graphics record as it goes, which is still there. Main
// thread only.
#pragma once

#include "font/Font_Main.h"
#include "font/Graphics_Text.h"

struct FontState {
  // Both out of line, where a font is a complete type.
  FontState();
  ~FontState();
  FontState(const FontState&) = delete;
  FontState& operator=(const FontState&) = delete;

  FontTable fonts;
  TextState text;
};
extern FontState& g_font;
