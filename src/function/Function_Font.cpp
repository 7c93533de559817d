// The font built-ins: the font table's queries, TrueType and sprite fonts added and replaced,
// fonts deleted. Index arguments are rounded to the nearest integer (ties to even), flags are
// set from 0.5; misuse is reported as a non-fatal error and leaves the result as it came in.
#include "base/ErrorSink.h"
#include "code/Code_Function.h"
#include "font/Font_Class.h"
#include "font/Font_Main.h"
#include "function/Function_Args.h"
#include "function/Function_Resource.h"
#include "platform/Numeric.h"
#include "sprite/Sprite_Main.h"

namespace {

constexpr char kNoSprite[] = "Trying to create font from non-existing sprite.";
constexpr char kReplaceMissing[] = "Trying to replace non-existing font.";
constexpr char kReplaceNoSprite[] = "Trying to replace font from non-existing sprite.";
constexpr char kDeleteMissing[] = "Trying to delete non-existing font.";

const char* FontFontName(int32_t index) {
  const CFontTW* font = Font_Data(index);
  return font != nullptr ? font->GetFontName() : nullptr;
}

// The font_get_* queries of one field: -1 for a font that does not exist.
template <int32_t (*Field)(const CFontTW&)>
double FontField(int32_t index) {
  const CFontTW* font = Font_Data(index);
  return font != nullptr ? Field(*font) : -1.0;
}
int32_t SizeOf(const CFontTW& f) { return f.GetSize(); }
int32_t BoldOf(const CFontTW& f) { return f.GetBold() ? 1 : 0; }
int32_t ItalicOf(const CFontTW& f) { return f.GetItalic() ? 1 : 0; }
int32_t FirstOf(const CFontTW& f) { return f.GetFirst(); }
int32_t LastOf(const CFontTW& f) { return f.GetLast(); }

// A change of an existing font, answering 1; the result stays as it came in after the report
// when the font does not exist.
template <auto Change>
struct ChangeFont {
  template <typename... A>
  void operator()(ScriptValue* result, int32_t index, A... a) const {
    if (!Font_Exists(index)) {
      ReportRuntimeError(kReplaceMissing, false);
      return;
    }
    Change(index, a...);
    SetReal(result, 1.0);
  }
};

// A font made from an existing sprite; the result stays as it came in after the report when the
// sprite does not exist.
template <auto Add>
struct AddFromSprite {
  template <typename... A>
  void operator()(ScriptValue* result, int32_t sprite, A... a) const {
    if (!Sprite_Exists(sprite)) {
      ReportRuntimeError(kNoSprite, false);
      return;
    }
    SetReal(result, Add(sprite, a...));
  }
};

// The sprite replacements check the font first, then the sprite.
template <auto Replace>
struct ReplaceFromSprite {
  template <typename... A>
  void operator()(ScriptValue* result, int32_t index, int32_t sprite, A... a) const {
    if (!Font_Exists(index)) {
      ReportRuntimeError(kReplaceMissing, false);
      return;
    }
    if (!Sprite_Exists(sprite)) {
      ReportRuntimeError(kReplaceNoSprite, false);
      return;
    }
    Replace(index, sprite, a...);
    SetReal(result, 1.0);
  }
};

void FontDelete(ScriptValue* result, int32_t index) {
  if (!Font_Exists(index)) {
    ReportRuntimeError(kDeleteMissing, false);
    return;
  }
  Font_Delete(index);
  SetReal(result, 1.0);
}

// Short names for the rules of the table below.
using I = RoundIdOrNaN;

// In registration order, which fixes the call numbers.
constexpr BuiltinSpec kFunctions[] = {
    Bind<"font_name", &Font_GetName, I>(),
    Bind<"font_exists", &Font_Exists, I>(),
    Bind<"font_get_name", &Font_GetName, I>(),
    Bind<"font_get_fontname", &FontFontName, I>(),
    Bind<"font_get_size", &FontField<SizeOf>, I>(),
    Bind<"font_get_bold", &FontField<BoldOf>, I>(),
    Bind<"font_get_italic", &FontField<ItalicOf>, I>(),
    Bind<"font_get_first", &FontField<FirstOf>, I>(),
    Bind<"font_get_last", &FontField<LastOf>, I>(),
    Bind<"font_add", &Font_Add, Text, I, Flag, Flag, I, I>(),
    Bind<"font_replace", ChangeFont<&Font_Replace>{}, Result, I, Text, I, Flag, Flag, I, I>(),
    Bind<"font_add_sprite", AddFromSprite<&Font_AddSprite>{}, Result, I, I, Flag, I>(),
    Bind<"font_add_sprite_ext", AddFromSprite<&Font_AddSpriteExt>{}, Result, I, Text, Flag, I>(),
    Bind<"font_replace_sprite", ReplaceFromSprite<&Font_ReplaceSprite>{}, Result, I, I, I, Flag, I>(),
    Bind<"font_replace_sprite_ext", ReplaceFromSprite<&Font_ReplaceSpriteExt>{}, Result, I, I, Text, Flag, I>(),
    Bind<"font_delete", &FontDelete, Result, I>(),
};

}  // namespace

void RegisterFontFunctions() { RegisterBuiltinTable(kFunctions); }
