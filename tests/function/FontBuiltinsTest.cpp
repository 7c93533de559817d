// The font built-ins: their place in the resource group, the queries, adding, replacing and
// deleting fonts, and the errors of misuse.
#include <gtest/gtest.h>

#include "BuiltinTestUtil.h"
#include "code/Code_Function.h"
#include "font/Font_Class.h"
#include "font/Font_Main.h"
#include "font/Font_State.h"
#include "function/Function_Resource.h"
#include "sprite/Sprite_Class.h"
#include "sprite/Sprite_Main.h"

namespace builtintest {
namespace {

// Fixture: registers the resource built-ins, points DebugConsole at the fixture's m_console so
// console lines can be counted, and makes one empty sprite whose sizes the sprite-font tests build
// on.
class FontBuiltinsTest : public BuiltinTest {
 protected:
  void SetUp() override {
    BuiltinTest::SetUp();
    // Registration comes after the base SetUp so that FindFunctionIndex and Call can find the font
    // names.
    RegisterResourceFunctions();
    // The previous console is kept so TearDown can restore it; otherwise DebugConsole would still
    // point at this fixture's member after the fixture is gone.
    m_savedDebug = DebugConsole;
    DebugConsole = &m_console;
    // A sprite of 10 frames, each 6 wide.
    m_sprite = Sprite_AddEmpty();
    CSprite* s = Sprite_Data(m_sprite);
    s->m_width = 6;
    s->m_height = 9;
    // m_numb is the frame count: 10 frames give font_add_sprite its ten characters 'A' to 'J'. The
    // width of 6 plus a last argument of 1 gives the width of 7 checked for 'J'.
    s->m_numb = 10;
  }
  void TearDown() override {
    DebugConsole = m_savedDebug;
    BuiltinTest::TearDown();
  }
  static ScriptValue R(double v) { return RealValue(v); }

  tagIConsole* m_savedDebug = nullptr;
  // Stays -1 until SetUp stores the index returned by Sprite_AddEmpty.
  int32_t m_sprite = -1;
};

// The 16 font built-ins must hold consecutive indexes starting at font_name, after
// font_set_cache_size, each with its listed argument count.
TEST_F(FontBuiltinsTest, TheFamilyIsRegisteredInItsOrderAfterTheCacheSizeBuiltIn) {
  int32_t cache = -1, name = -1, remove = -1;
  ASSERT_TRUE(FindFunctionIndex("font_set_cache_size", &cache));
  ASSERT_TRUE(FindFunctionIndex("font_name", &name));
  ASSERT_TRUE(FindFunctionIndex("font_delete", &remove));
  EXPECT_LT(cache, name);
  // font_delete is the 16th name, so with consecutive indexes it sits 15 past font_name.
  EXPECT_EQ(remove, name + 15);
  const char* names[] = {"font_name",          "font_exists",        "font_get_name",
                         "font_get_fontname",  "font_get_size",      "font_get_bold",
                         "font_get_italic",    "font_get_first",     "font_get_last",
                         "font_add",           "font_replace",       "font_add_sprite",
                         "font_add_sprite_ext", "font_replace_sprite", "font_replace_sprite_ext",
                         "font_delete"};
  // counts[i] pairs with names[i]. For example, font_replace takes one more argument than font_add
  // (7 against 6), and each sprite replace form takes one more than its add form (5 against 4).
  const int32_t counts[] = {1, 1, 1, 1, 1, 1, 1, 1, 1, 6, 7, 4, 4, 5, 5, 1};
  for (int32_t i = 0; i < 16; ++i) {
    const char* text = nullptr;
    int32_t argCount = 0;
    // Only the name and the argument count are read, so the third out-parameter is passed as
    // nullptr.
    ASSERT_TRUE(GetBuiltinFunctionInfo(name + i, &text, nullptr, &argCount));
    EXPECT_STREQ(text, names[i]);
    EXPECT_EQ(argCount, counts[i]) << names[i];
  }
  int32_t argCount = 0;
  GetBuiltinFunctionInfo(cache, nullptr, nullptr, &argCount);
  EXPECT_EQ(argCount, 2);
  // font_set_cache_size takes its 2 arguments and answers 0.
  EXPECT_EQ(CallReal("font_set_cache_size", {R(0), R(100)}), 0);
}

TEST_F(FontBuiltinsTest, SpriteFontsAnswerTheirQueries) {
  // This is the first font, so it lands in slot 0.
  const double index = CallReal("font_add_sprite_ext", {R(m_sprite), Str("ABC"), R(1), R(0)});
  EXPECT_EQ(index, 0);
  // An index of 0.4 names slot 0, so the index is reduced to an integer before the lookup.
  EXPECT_EQ(CallReal("font_exists", {R(0.4)}), 1);
  EXPECT_EQ(CallReal("font_exists", {R(1)}), 0);
  EXPECT_EQ(Call("font_get_name", {R(0)}).text, "__newfont0");
  // An unused slot has the name "<undefined>" rather than no text.
  EXPECT_EQ(Call("font_name", {R(7)}).text, "<undefined>");
  EXPECT_TRUE(Call("font_get_fontname", {R(0)}).noText);   // sprite fonts have no font name
  EXPECT_TRUE(Call("font_get_fontname", {R(5)}).noText);
  // A sprite font has no point size or weight of its own, so it reports 12 and not bold.
  EXPECT_EQ(CallReal("font_get_size", {R(0)}), 12);
  EXPECT_EQ(CallReal("font_get_bold", {R(0)}), 0);
  EXPECT_EQ(CallReal("font_get_first", {R(0)}), 32);
  // The last character is first + glyph count (A, B, C and the appended space), not 'C'.
  EXPECT_EQ(CallReal("font_get_last", {R(0)}), 36);
  // Slot 3 holds no font, so every numeric query answers -1. font_get_fontname answers no text
  // instead.
  for (const char* query : {"font_get_size", "font_get_bold", "font_get_italic", "font_get_first", "font_get_last"}) {
    EXPECT_EQ(CallReal(query, {R(3)}), -1) << query;
  }
  // font_add_sprite with first 65 and no font chunk: the frames stand for 'A' to 'J'.
  EXPECT_EQ(CallReal("font_add_sprite", {R(m_sprite), R(65), R(0), R(1)}), 1);
  // The 10 frames give 11 glyphs: one more than the frames, just as the ext form's three
  // characters gave four.
  EXPECT_EQ(Font_Data(1)->GlyphCount(), 11);
  EXPECT_EQ(Font_Data(1)->GetCharWidth(u'J'), 7);
  // No call in this test reported an error.
  EXPECT_EQ(TakeError(), "");
}

TEST_F(FontBuiltinsTest, TrueTypeFontsThatCannotBeFoundMeasureNothing) {
  // The arguments bold 0.5, italic 0.49, first -3 and last 300 read back below as bold 1, italic
  // 0, first 0 and last 255. So 0.5 counts as true, 0.49 as false, and the range is clamped to
  // 0..255.
  const double index = CallReal("font_add", {Str("missing.ttf"), R(16), R(0.5), R(0.49), R(-3), R(300)});
  ASSERT_EQ(index, 0);
  // The file that could not be found is logged once to the debug console, which SetUp redirected.
  EXPECT_EQ(m_console.Count("FreeType :: unable to find font file missing.ttf\n"), 1);
  EXPECT_EQ(Call("font_get_fontname", {R(0)}).text, "missing.ttf");
  EXPECT_EQ(CallReal("font_get_size", {R(0)}), 16);
  EXPECT_EQ(CallReal("font_get_bold", {R(0)}), 1);
  EXPECT_EQ(CallReal("font_get_italic", {R(0)}), 0);
  EXPECT_EQ(CallReal("font_get_first", {R(0)}), 0);
  EXPECT_EQ(CallReal("font_get_last", {R(0)}), 255);
  // No face was loaded, so any text measures a width of 0.
  EXPECT_EQ(Font_Data(0)->TextWidth(u"any text"), 0);
  // Replaced in place, keeping the slot's name.
  EXPECT_EQ(CallReal("font_replace", {R(0), Str("other.ttf"), R(10), R(0), R(1), R(32), R(127)}), 1);
  EXPECT_EQ(Call("font_get_fontname", {R(0)}).text, "other.ttf");
  EXPECT_EQ(CallReal("font_get_italic", {R(0)}), 1);
  EXPECT_EQ(Call("font_get_name", {R(0)}).text, "__newfont0");
  EXPECT_EQ(TakeError(), "");
}

TEST_F(FontBuiltinsTest, MisuseIsReportedAndLeavesTheResultAlone) {
  // During the cases below, only slot 0 holds a font. Slot 4 holds none, and sprite 9 and -1 do
  // not exist.
  CallReal("font_add_sprite_ext", {R(m_sprite), Str("AB"), R(0), R(0)});
  struct Case {
    const char* name;
    std::vector<ScriptValue> args;
    const char* error;
  };
  std::vector<Case> cases;
  cases.push_back({"font_add_sprite", {R(9), R(32), R(0), R(0)}, "Trying to create font from non-existing sprite."});
  cases.push_back({"font_add_sprite_ext", {R(-1), Str("A"), R(0), R(0)}, "Trying to create font from non-existing sprite."});
  cases.push_back({"font_replace", {R(4), Str("a.ttf"), R(12), R(0), R(0), R(32), R(127)}, "Trying to replace non-existing font."});
  cases.push_back({"font_replace_sprite", {R(4), R(m_sprite), R(32), R(0), R(0)}, "Trying to replace non-existing font."});
  cases.push_back({"font_replace_sprite", {R(0), R(9), R(32), R(0), R(0)}, "Trying to replace font from non-existing sprite."});
  cases.push_back({"font_replace_sprite_ext", {R(0), R(9), Str("A"), R(0), R(0)}, "Trying to replace font from non-existing sprite."});
  cases.push_back({"font_delete", {R(4)}, "Trying to delete non-existing font."});
  for (Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Answer answer = Call(c.name, std::move(c.args));
    EXPECT_EQ(answer.kind, VALUE_REAL);
    EXPECT_EQ(answer.real, 0);
    // fatal starts as true, so EXPECT_FALSE proves that TakeError wrote it.
    bool fatal = true;
    EXPECT_NE(TakeError(&fatal).find(c.error), std::string::npos);
    EXPECT_FALSE(fatal);
  }
  // None of the failed calls added a font.
  EXPECT_EQ(g_font.fonts.table.Count(), 1);
  // Deleted once: the slot stays taken, a second delete is misuse.
  EXPECT_EQ(CallReal("font_delete", {R(0)}), 1);
  EXPECT_EQ(CallReal("font_exists", {R(0)}), 0);
  EXPECT_EQ(CallReal("font_delete", {R(0)}), 0);
  EXPECT_NE(TakeError().find("Trying to delete non-existing font."), std::string::npos);
  // The new font takes slot 1: the deleted slot 0 is not reused.
  EXPECT_EQ(CallReal("font_add_sprite_ext", {R(m_sprite), Str("A"), R(0), R(0)}), 1);
}

}  // namespace
}  // namespace builtintest
