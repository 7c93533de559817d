// The string built-ins of the maths group: conversion, measuring, character and byte access,
// editing and searching.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include "BuiltinTestUtil.h"
#include "base/Utf8.h"
#include "code/Code_Function.h"
#include "function/Function_Math.h"
#include "platform/MemoryManager.h"
#include "platform/Numeric.h"
#include "testlib/TestHelpers.h"

namespace builtintest {
namespace {

using ::testing::HasSubstr;

const char* const kNone = nullptr;  // a string value with no text, as an argument or an answer

// One call: arguments, and the expected answer as a text (kNone: a string with no text) or a
// real; `error` is a part of the run-time error it must report ("" for none).
struct Case {
  const char* name;
  std::vector<ScriptValue> args;
  // Chooses which of text and real Expect compares; the other field is left unread.
  bool isText;
  const char* text;
  double real;
  const char* error = "";
};

// Builds a case expecting a string answer; real is unused and set to 0.
Case Text(const char* name, std::vector<ScriptValue> args, const char* text, const char* error = "") {
  return {name, std::move(args), true, text, 0.0, error};
}
// Builds a case expecting a real answer; text is set to null and unused.
Case Number(const char* name, std::vector<ScriptValue> args, double real, const char* error = "") {
  return {name, std::move(args), false, nullptr, real, error};
}

class StringBuiltinsTest : public BuiltinTest {
 protected:
  // Runs each case in turn: it writes the call as readable text for the failure messages, makes
  // the call, checks the answer's kind and then its text or real, and finally checks the run-time
  // error reported, requiring none when the case's error is empty and otherwise requiring that the
  // error contains it.
  void Expect(std::vector<Case> cases) {
    for (Case& c : cases) {
      std::string call = std::string(c.name) + "(";
      for (size_t i = 0; i < c.args.size(); ++i) {
        // ValueToString allocates the text, so it is freed through MemoryManager once appended;
        // string arguments are shown in single quotes.
        char* text = ValueToString(&c.args[i]);
        call += (i ? ", " : "") + std::string(c.args[i].Kind() == VALUE_STRING ? "'" : "") + text +
                (c.args[i].Kind() == VALUE_STRING ? "'" : "");
        MemoryManager::Free(text);
      }
      call += ")";
      // The arguments are moved into the call, so the call text has to be built from them before
      // this line.
      const Answer got = Call(c.name, std::move(c.args));
      if (c.isText) {
        EXPECT_EQ(got.kind, VALUE_STRING) << call;
        // A kNone case requires the answer to be a string with no text, which is a different thing
        // from an empty text "".
        EXPECT_EQ(got.noText, c.text == nullptr) << call;
        if (c.text != nullptr) {
          EXPECT_EQ(got.text, c.text) << call;
        }
      } else {
        EXPECT_EQ(got.kind, VALUE_REAL) << call;
        EXPECT_TRUE(SameReal(got.real, c.real)) << call << " = " << got.real << ", expected " << c.real;
      }
      // Taken after every call so one case's error can neither pass nor fail the next case.
      const std::string error = TakeError();
      if (*c.error == '\0') {
        EXPECT_EQ(error, "") << call;
      } else {
        EXPECT_THAT(error, HasSubstr(c.error)) << call;
      }
    }
  }
};

// ---- Conversion ----

TEST_F(StringBuiltinsTest, RealReadsTheNumberAtTheStartOfATextInTheCLocale) {
  // real reads a leading number in the C locale: leading whitespace is skipped and reading stops
  // at the first character that cannot continue the number. So "1,5" gives 1, "2e" and "2e+x" give
  // 2 because an exponent with no digits is not taken, and "0x1A", "inf" and "nan" give 0. Texts
  // with no number, no-text and undefined give 0.
  Expect({
      Number("real", {RealValue(7)}, 7),
      Number("real", {Int32(-4)}, -4),
      Number("real", {Int64(5000000000)}, 5e9),
      Number("real", {Str(" -3e2 ")}, -300),
      Number("real", {Str("")}, 0),
      Number("real", {NoText()}, 0),
      Number("real", {Undefined()}, 0),
      Number("real", {Str("  12.5kg")}, 12.5),
      Number("real", {Str("1,5")}, 1),
      Number("real",
             {Str("\xC3\xA9"
                  "3")},
             3),  // the é is dropped first
      Number("real", {Str("abc")}, 0),
      Number("real", {Str("\t+.5\n")}, 0.5),
      Number("real", {Str("5.")}, 5),
      Number("real", {Str("2e")}, 2),
      Number("real", {Str("2e+x")}, 2),
      Number("real", {Str("1E3")}, 1000),
      Number("real", {Str("0x1A")}, 0),  // no hexadecimal, no inf or nan words
      Number("real", {Str("inf")}, 0),
      Number("real", {Str("nan")}, 0),
      Number("real", {Str("-")}, 0),
  });
}

TEST_F(StringBuiltinsTest, StringGivesTheTextFormOfEveryKind) {
  // A zero-initialised value becomes a two-element array as SetValueElement fills indices 0 and 1
  // with 1 and 2.
  ScriptValue array{};
  for (int32_t i = 0; i < 2; ++i) {
    ScriptValue v = RealValue(i + 1);
    SetValueElement(&array, &v, i);
  }
  // Reals show two decimals unless they are whole (3 gives "3", -0.5 gives "-0.50"), NaN gives
  // "NaN", and an array gives its nested brace form.
  Expect({
      Text("string", {RealValue(3)}, "3"),
      Text("string", {RealValue(3.14159)}, "3.14"),
      Text("string", {RealValue(-0.5)}, "-0.50"),
      Text("string", {RealValue(std::numeric_limits<double>::quiet_NaN())}, "NaN"),
      Text("string", {Str("a\xC3\xA9")}, "a\xC3\xA9"),
      Text("string", {NoText()}, ""),
      Text("string", {Undefined()}, "undefined"),
      Text("string", {Int32(-7)}, "-7"),
      Text("string", {Int64(1)}, "1"),
      Text("string", {array}, "{ { 1,2 },  }"),
  });
}

TEST_F(StringBuiltinsTest, StringFormatPadsToTotalPlusDecimals) {
  // string_format(value, total, decimals) pads to a field of total plus decimals characters, both
  // counts truncated and decimals below 0 taken as 0. For example 1.5 with 3 and 2 gives a width
  // of 5, " 1.50"; with -7 and 2 the width is -5, so the text aligns left, "1.50 ". A string comes
  // back as it is, no-text stays no-text, and a field of 1e9 is refused as too long.
  Expect({
      Text("string_format", {RealValue(3.14159), RealValue(1), RealValue(3)}, "3.142"),
      Text("string_format", {RealValue(-2), RealValue(4), RealValue(0)}, "  -2"),
      Text("string_format", {RealValue(1.5), RealValue(3), RealValue(2)}, " 1.50"),
      Text("string_format", {RealValue(1.5), RealValue(-7), RealValue(2)}, "1.50 "),  // a negative field aligns left
      Text("string_format", {RealValue(2.5), RealValue(0), RealValue(0)}, "2"),       // printf's rounding
      Text("string_format", {RealValue(1.5), RealValue(3), RealValue(-2)}, "  2"),    // decimals below 0 count as 0
      Text("string_format", {RealValue(7), RealValue(3.9), RealValue(1.9)}, " 7.0"),  // both counts truncated
      Text("string_format", {Str("as is"), RealValue(9), RealValue(9)}, "as is"),
      Text("string_format", {NoText(), RealValue(9), RealValue(9)}, kNone),
      Text("string_format", {RealValue(1), RealValue(1e9), RealValue(0)}, kNone,
           "string_format: the result would be too long"),
  });
  // Storage grows with the result: 1e300 has 301 digits.
  const Answer big = Call("string_format", {RealValue(1e300), RealValue(0), RealValue(2)});
  // 301 digits, a point and 2 decimals make 304 characters.
  EXPECT_EQ(big.text.size(), 304u);
  EXPECT_EQ(big.text.substr(0, 4), "1000");
  // A width of 400 is 399 spaces before the single digit.
  EXPECT_EQ(Call("string_format", {RealValue(1), RealValue(400), RealValue(0)}).text, std::string(399, ' ') + "1");
}

TEST_F(StringBuiltinsTest, StringFormatOfANonNumberIsTheFatalArgumentError) {
  // The trap turns the process exit into a ProcessExited throw, so the test can check the fatal
  // message left on the console.
  testsupport::ProcessExitTrap trap;
  testsupport::MessageBoxRecorder boxes;
  EXPECT_THROW(Call("string_format", {RealValue(1), Str("3"), RealValue(2)}), testsupport::ProcessExited);
  EXPECT_THAT(m_console.Text(), HasSubstr("string_format argument 2 incorrect type expecting a Number"));
}

TEST_F(StringBuiltinsTest, CharactersAndTheirCodes) {
  // chr truncates its code and writes it as UTF-8, one to three bytes; 0 and NaN give an empty
  // text. ansi_char rounds ties to even and keeps the low 8 bits, so 321 = 256 + 65 gives "A". ord
  // decodes only the first character, so "été" gives 233, and it answers 0 for an empty text,
  // no-text or a real.
  Expect({
      Text("chr", {RealValue(65)}, "A"),
      Text("chr", {RealValue(65.9)}, "A"),
      Text("chr", {RealValue(233)}, "\xC3\xA9"),
      Text("chr", {RealValue(-1)}, "\x7F"),
      Text("chr", {RealValue(0)}, ""),
      Text("chr", {RealValue(2047)}, "\xDF\xBF"),
      Text("chr", {RealValue(2048)}, "\xE0\xA0\x80"),
      Text("chr", {RealValue(0x20AC)}, "\xE2\x82\xAC"),
      Text("chr", {RealValue(65601)}, "\xE0\x81\x81"),  // bits above 15 are dropped, three bytes kept
      Text("chr", {RealValue(std::numeric_limits<double>::quiet_NaN())}, ""),
      Text("ansi_char", {RealValue(200)}, "\xC8"),
      Text("ansi_char", {RealValue(65.5)}, "B"),  // rounded, ties to even
      Text("ansi_char", {RealValue(321)}, "A"),   // the low 8 bits
      Text("ansi_char", {RealValue(0)}, ""),
      Number("ord", {Str("\xC3\xA9t\xC3\xA9")}, 233),
      Number("ord", {Str("\xE2\x82\xAC")}, 0x20AC),
      Number("ord", {Str("")}, 0),
      Number("ord", {NoText()}, 0),
      Number("ord", {RealValue(65)}, 0),
  });
}

// ---- Measuring and searching ----

TEST_F(StringBuiltinsTest, LengthsCountCharactersOrBytes) {
  // string_length counts characters and string_byte_length bytes: "héllo" is 5 and 6.
  // string_pos(sub, text) answers the 1-based character position of the first match, or 0.
  // string_count counts overlapping matches: "aa" in "aaaa" is found at 1, 2 and 3, and "aba" in
  // "ababababa" at 1, 3, 5 and 7. An empty sub or a value that is not a string answers 0.
  Expect({
      Number("string_length", {Str("h\xC3\xA9llo")}, 5),
      Number("string_byte_length", {Str("h\xC3\xA9llo")}, 6),
      Number("string_length", {Str("")}, 0),
      Number("string_length", {NoText()}, 0),
      Number("string_byte_length", {NoText()}, 0),
      Number("string_length", {RealValue(12345)}, 0),
      Number("string_length", {Str("a\xE2")}, 2),  // a sequence cut by the end counts once
      Number("string_pos", {Str("ll"), Str("hello")}, 3),
      Number("string_pos", {Str(""), Str("hello")}, 0),
      Number("string_pos", {Str("hello"), Str("ll")}, 0),
      Number("string_pos", {Str("l"), Str("h\xC3\xA9llo")}, 3),  // counted in characters
      Number("string_pos", {Str("\xC3\xA9"), Str("h\xC3\xA9llo")}, 2),
      Number("string_pos", {NoText(), Str("abc")}, 0),
      Number("string_pos", {Str("c"), RealValue(1)}, 0),
      Number("string_count", {Str("b"), Str("abcabc")}, 2),
      Number("string_count", {Str("aa"), Str("aaaa")}, 3),  // overlapping ones count
      Number("string_count", {Str("aba"), Str("ababababa")}, 4),
      Number("string_count", {Str(""), Str("abc")}, 0),
      Number("string_count", {Str("a"), NoText()}, 0),
      Number("string_count", {Str("\xC3\xA9"), Str("\xC3\xA9t\xC3\xA9")}, 2),
  });
}

// A naive search would try about 2^19 starts against a 2^19-byte pattern. Counting the 2^19-byte
// run of 'a' in 2^20 'a' finds every start from 1 to 2^20 - 2^19 + 1, and replacing each 'a' with
// "bc" doubles the text to 2^21 bytes.
TEST_F(StringBuiltinsTest, SearchingLongTextsTakesLinearTime) {
  // Texts that make a naive search compare about 10^11 bytes; these finish at once.
  const std::string text(1 << 20, 'a');
  const std::string sub = std::string(1 << 19, 'a') + "b";
  EXPECT_EQ(CallReal("string_pos", {Str(sub.c_str()), Str(text.c_str())}), 0.0);
  EXPECT_EQ(CallReal("string_count", {Str(sub.c_str()), Str(text.c_str())}), 0.0);
  EXPECT_EQ(CallReal("string_count", {Str(sub.substr(0, 1 << 19).c_str()), Str(text.c_str())}),
            static_cast<double>((1 << 20) - (1 << 19) + 1));
  const Answer replaced = Call("string_replace_all", {Str(text.c_str()), Str("a"), Str("bc")});
  EXPECT_EQ(replaced.text.size(), 2u << 20);
}

// ---- Characters and bytes ----

// string_char_at and string_ord_at read a text only up to the character asked for (ASCII bytes
// counted eight at a time); their answers match the whole-text measure and copy of the UTF-8
// helpers for every text and position: ASCII texts shorter and longer than a load, characters of
// two and three bytes before, at and after load edges, sequences cut short by the end, lone
// continuation bytes, an overlong zero, and positions rounded halves to even, negative, past the
// end and out of range.
TEST_F(StringBuiltinsTest, CharacterAccessMatchesTheWholeTextMeasure) {
  // The texts put ASCII runs of 7, 8, 9 and more bytes before and around multi-byte characters,
  // and include cut sequences, lone continuation bytes, an overlong zero and bytes 0xFF and 0xFE.
  const std::vector<std::string> texts = {
      "", "a", "abcdefg", "abcdefgh", "abcdefghi", "the quick brown fox jumps", std::string(40, 'x'),
      "\xC3\xA9", "h\xC3\xA9llo", "abcdefg\xC3\xA9xyz", "abcdefgh\xE2\x82\xAC" "abcdefgh\xC3\xA9",
      "0123456789abcdef\xE2\x82\xAC!", "abc\xE2", "abcdefghij\xC3", "\x80\x80" "abc", "ab\xC0\x80" "cd",
      "abcdefghijklmn\xFF\xFEzz", "\xEF\xBF\xBF" "abcdefghijkl", std::string(33, 'y') + "\xC3\xA9",
      std::string(40, 'z') + "\xE2\x82\xAC" + std::string(6, 'z'), std::string(64, 'w') + "\xC3\xA9"};
  std::vector<double> positions = {-5, -0.5, 0, 0.5, 1.5, 2.5, 3.5, 1e10, -1e10,
                                   std::numeric_limits<double>::quiet_NaN(),
                                   std::numeric_limits<double>::infinity(),
                                   -std::numeric_limits<double>::infinity()};
  // Whole positions up to 68 reach past the end of the longest text, 64 bytes plus é.
  for (int p = 1; p <= 68; ++p) positions.push_back(p);
  std::vector<Case> cases;
  // Reserved up front so emplace_back never reallocates; the cases keep c_str() pointers into
  // these strings, and a reallocation could leave those pointers invalid.
  std::vector<std::string> expected;  // keeps the expected texts alive for the cases
  expected.reserve(texts.size() * positions.size());
  for (const std::string& text : texts) {
    const int32_t length = Utf8Length(text.c_str());
    for (double position : positions) {
      // The position is rounded to an int32, made 0-based and held at 0 or above; the subtraction
      // is done in 64 bits, so no int32 result can overflow it. For example 2.5 rounds to 2,
      // giving k = 1, and -0.5 rounds to 0, giving k = 0.
      const int64_t k = std::max<int64_t>(int64_t{num::RoundInt32(position)} - 1, 0);
      // At or past the end the char is a string with no text and the ord is -1.
      if (k >= length) {
        cases.push_back(Text("string_char_at", {Str(text.c_str()), RealValue(position)}, kNone));
        cases.push_back(Number("string_ord_at", {Str(text.c_str()), RealValue(position)}, -1));
        continue;
      }
      char* copy = nullptr;
      // The expected character is copied by the whole-text helper, and its code is decoded from
      // that copy before the copy is freed.
      Utf8CopyChars(&copy, text.c_str(), static_cast<int32_t>(k), 1);
      expected.emplace_back(copy);
      const char* at = copy;
      const double code = Utf8DecodeChar(&at);
      MemoryManager::Free(copy);
      cases.push_back(Text("string_char_at", {Str(text.c_str()), RealValue(position)}, expected.back().c_str()));
      cases.push_back(Number("string_ord_at", {Str(text.c_str()), RealValue(position)}, code));
    }
  }
  Expect(std::move(cases));
}

// The direct forms of string_length and string_char_at scan a text's ASCII bytes in whole aligned
// blocks: a text starting at each offset from a block boundary, with a two-byte character at each
// place in it (or none), measured and read at every position up to past its end, against the
// UTF-8 helpers.
TEST_F(StringBuiltinsTest, LengthAndCharacterAtAgreeWithTheHelpersAtEveryAlignment) {
  // The 16-byte alignment makes offset 0 to 15 put the text's start at every place in a block. 15
  // bytes of offset plus 40 letters, a two-byte é and the terminator fit in 96 bytes.
  alignas(16) char buffer[96];
  for (int offset = 0; offset < 16; ++offset) {
    // wide is the index of the letter the é goes before; a value that matches no j, -1 or 40,
    // gives a text with no é.
    for (int wide = -1; wide <= 40; ++wide) {
      std::string bytes;
      for (int j = 0; j < 40; ++j) {
        if (j == wide) bytes += "\xC3\xA9";
        bytes += static_cast<char>('a' + j % 26);
      }
      char* text = buffer + offset;
      std::memcpy(text, bytes.c_str(), bytes.size() + 1);
      ScriptValue args[2] = {RealValue(0), RealValue(0)};
      // The argument points straight into the buffer, which the value does not own, so it is never
      // freed.
      args[0].str = text;
      args[0].kind = VALUE_STRING;
      // Preset to -1 so a call that left the result untouched would fail the check below.
      ScriptValue length = RealValue(-1);
      ASSERT_TRUE(StringLengthDirect(&length, 1, args));
      const int32_t count = Utf8Length(text);
      EXPECT_EQ(length.real, count) << offset << " " << wide;
      for (int position = 0; position <= count + 2; ++position) {
        args[1] = RealValue(position);
        ScriptValue character = RealValue(0);
        ASSERT_TRUE(StringCharAtDirect(&character, 2, args));
        ASSERT_EQ(character.Kind(), VALUE_STRING);
        // Direct positions are whole numbers here, so the 0-based index is just position minus 1,
        // held at 0.
        const int32_t k = std::max(position - 1, 0);
        if (k >= count) {
          EXPECT_EQ(character.str, nullptr) << offset << " " << wide << " " << position;
          continue;
        }
        char* copy = nullptr;
        Utf8CopyChars(&copy, text, k, 1);
        ASSERT_NE(character.str, nullptr) << offset << " " << wide << " " << position;
        EXPECT_STREQ(character.str, copy) << offset << " " << wide << " " << position;
        MemoryManager::Free(copy);
        // The result began as a real, so each answer is a new text and is freed here along with
        // the helper's copy.
        MemoryManager::Free(character.str);
      }
    }
  }
}

// string_char_at's direct form handed the text of the variable its answer goes to: the character
// written over it where the block has the room (always for one byte over a text of one byte or
// more), else a new text, the handed one left as it was; no character leaves it too.
TEST_F(StringBuiltinsTest, CharacterAtWritesOverAGivenTextWhereItFits) {
  // The text argument is "a", "é", "€", "b" at positions 1 to 4. "x" can take a one-byte "a" in
  // place but not a two-byte é. "xyz" takes the three-byte € in place, and "é", two bytes, takes
  // "b". A position past the end, 9, gives no text.
  const struct {
    const char* given;
    double position;
    const char* character;  // null: none
    bool inPlace;           // it must be written over the given text (else it may be)
  } cases[] = {
      {"x", 2, "\xC3\xA9", false}, {"x", 1, "a", true},       {"xyz", 3, "\xE2\x82\xAC", true},
      {"", 1, "a", false},         {"x", 3, "\xE2\x82\xAC", false}, {"xyz", 9, nullptr, false},
      {"\xC3\xA9", 4, "b", true},
  };
  const ScriptValue text = Str("a\xC3\xA9\xE2\x82\xAC" "b");
  for (const auto& c : cases) {
    // An owned copy, so the direct form may write over it.
    char* given = MemoryManager::DuplicateText(c.given);
    ScriptValue result{};
    result.str = given;
    result.kind = VALUE_STRING;
    const ScriptValue args[2] = {text, RealValue(c.position)};
    ASSERT_TRUE(StringCharAtDirect(&result, 2, args)) << c.given << " " << c.position;
    ASSERT_EQ(result.Kind(), VALUE_STRING);
    if (c.character == nullptr) {
      EXPECT_EQ(result.str, nullptr) << c.given;
    } else {
      ASSERT_NE(result.str, nullptr);
      EXPECT_STREQ(result.str, c.character) << c.given << " " << c.position;
    }
    if (c.inPlace) {
      EXPECT_EQ(result.str, given) << c.given << " " << c.position;
    }
    // When the answer is a new text, the given one must be left untouched and both are freed; when
    // they are the same block, it is freed once, through given.
    if (result.str != given) {
      EXPECT_STREQ(given, c.given) << "the given text changed where the answer is another";
      MemoryManager::Free(result.str);
    }
    MemoryManager::Free(given);
  }
  // Str allocated the shared text argument, so it is freed once after all cases.
  MemoryManager::Free(text.str);
}

TEST_F(StringBuiltinsTest, StringCopyTakesCharactersFromAPosition) {
  // string_copy(text, position, count) rounds both numbers, ties to even, and holds the position
  // at 1 or above, so 0 and -4 read from the start. The count is cut at the end of the text, and a
  // count of -1 gives "". Position 6, just past "hello", gives "", but 7 also reports that the
  // index is out of bounds. Positions that are not reals, a missing argument, and a first argument
  // that is not a text give no text.
  Expect({
      Text("string_copy", {Str("hello"), RealValue(2), RealValue(3)}, "ell"),
      Text("string_copy", {Str("hello"), RealValue(0), RealValue(3)}, "hel"),
      Text("string_copy", {Str("hello"), RealValue(-4), RealValue(1)}, "h"),
      Text("string_copy", {Str("hello"), RealValue(2), RealValue(99)}, "ello"),
      Text("string_copy", {Str("hello"), RealValue(2), RealValue(-1)}, ""),
      Text("string_copy", {Str("hello"), RealValue(2.5), RealValue(1.5)}, "el"),  // ties to even: 2 and 2
      Text("string_copy", {Str("hello"), RealValue(6), RealValue(1)}, ""),
      Text("string_copy", {Str("hello"), RealValue(7), RealValue(2)}, "",
           "string_copy(hello, 7, 2): Index is out of bounds"),
      Text("string_copy", {Str("h\xC3\xA9llo"), RealValue(2), RealValue(2)}, "\xC3\xA9l"),
      Text("string_copy", {Str("hello"), Int32(2), RealValue(3)}, kNone),  // positions must be reals
      Text("string_copy", {Str("hello"), RealValue(2)}, kNone),
      Text("string_copy", {NoText(), RealValue(1), RealValue(1)}, kNone),
      Text("string_copy", {RealValue(5), RealValue(1), RealValue(1)}, kNone),
  });
}

TEST_F(StringBuiltinsTest, CharacterAndByteAccess) {
  // string_byte_at answers bytes as signed values, so é's bytes 0xC3 and 0xA9 read -61 and -87,
  // and it moves a position outside the text to the nearest end: 10 reads 'c' (99) and -3 reads
  // 'a' (97). string_set_byte_at keeps the low 8 bits, so 256 + 68 writes 'D', and a 0 byte ends
  // the text. Position 0 or 4 on "abc" reports an error and leaves the text as it was.
  Expect({
      Text("string_char_at", {Str("hello"), RealValue(1)}, "h"),
      Text("string_char_at", {Str("hello"), RealValue(0)}, "h"),
      Text("string_char_at", {Str("hello"), RealValue(5)}, "o"),
      Text("string_char_at", {Str("hello"), RealValue(9)}, kNone),
      Text("string_char_at", {Str("h\xC3\xA9llo"), RealValue(2)}, "\xC3\xA9"),
      Text("string_char_at", {Str(""), RealValue(1)}, kNone),
      Text("string_char_at", {Str("hello"), Str("1")}, kNone),
      Number("string_ord_at", {Str("h\xC3\xA9llo"), RealValue(2)}, 233),
      Number("string_ord_at", {Str("hello"), RealValue(9)}, -1),
      Number("string_ord_at", {NoText(), RealValue(1)}, -1),
      Number("string_byte_at", {Str("\xC3\xA9"), RealValue(1)}, -61),
      Number("string_byte_at", {Str("\xC3\xA9"), RealValue(2)}, -87),
      Number("string_byte_at", {Str("abc"), RealValue(10)}, 99),  // past the end: the last byte
      Number("string_byte_at", {Str("abc"), RealValue(-3)}, 97),
      Number("string_byte_at", {Str(""), RealValue(1)}, 0),
      Number("string_byte_at", {Str("abc")}, 0),
      Text("string_set_byte_at", {Str("abc"), RealValue(2), RealValue(66)}, "aBc"),
      Text("string_set_byte_at", {Str("abc"), RealValue(3), RealValue(256 + 68)}, "abD"),
      Text("string_set_byte_at", {Str("abc"), RealValue(2), RealValue(0)}, "a"),  // a 0 ends the text
      Text("string_set_byte_at", {Str("abc"), RealValue(4), RealValue(66)}, "abc",
           "string_set_byte_at : index beyond end of string"),
      Text("string_set_byte_at", {Str("abc"), RealValue(0), RealValue(66)}, "abc",
           "string_set_byte_at : index beyond end of string"),
      Text("string_set_byte_at", {Str("abc"), RealValue(1), Str("x")}, "abc"),
      Text("string_set_byte_at", {NoText(), RealValue(1), RealValue(66)}, kNone),
  });
}

// ---- Editing ----

TEST_F(StringBuiltinsTest, DeleteAndInsertClampPositions) {
  // string_delete leaves the text unchanged for position 0 or one past the end, and cuts an
  // overlong count at the end: from 4, 99 characters of "hello" leave "hel". string_insert(sub,
  // text, position) holds the position between 1 and length + 1, so 0, -5 and 40 insert at the
  // start or the end. Both count in characters, so deleting at position 2 of "héllo" removes the
  // whole é.
  Expect({
      Text("string_delete", {Str("hello"), RealValue(2), RealValue(3)}, "ho"),
      Text("string_delete", {Str("hello"), RealValue(4), RealValue(99)}, "hel"),
      Text("string_delete", {Str("hello"), RealValue(3), RealValue(0)}, "hello"),
      Text("string_delete", {Str("hello"), RealValue(3), RealValue(-2)}, "hello"),
      Text("string_delete", {Str("hello"), RealValue(0), RealValue(1)}, "hello"),
      Text("string_delete", {Str("hello"), RealValue(6), RealValue(1)}, "hello"),
      Text("string_delete", {Str("hello"), RealValue(1), RealValue(5)}, ""),
      Text("string_delete", {Str("h\xC3\xA9llo"), RealValue(2), RealValue(1)}, "hllo"),
      Text("string_delete", {NoText(), RealValue(1), RealValue(1)}, kNone),
      Text("string_insert", {Str("X"), Str("abc"), RealValue(1)}, "Xabc"),
      Text("string_insert", {Str("X"), Str("abc"), RealValue(4)}, "abcX"),
      Text("string_insert", {Str("X"), Str("abc"), RealValue(40)}, "abcX"),
      Text("string_insert", {Str("X"), Str("abc"), RealValue(0)}, "Xabc"),
      Text("string_insert", {Str("X"), Str("abc"), RealValue(-5)}, "Xabc"),
      Text("string_insert", {Str("\xC3\xA9"), Str("abc"), RealValue(2)},
           "a\xC3\xA9"
           "bc"),
      Text("string_insert", {Str("X"), Str("\xC3\xA9\xC3\xA9"), RealValue(2)}, "\xC3\xA9X\xC3\xA9"),
      Text("string_insert", {Str(""), Str("abc"), RealValue(2)}, "abc"),
      Text("string_insert", {Str("X"), Str(""), RealValue(2)}, "X"),
      Text("string_insert", {NoText(), Str("abc"), RealValue(2)}, kNone),
      Text("string_insert", {Str("X"), NoText(), RealValue(2)}, kNone),
  });
}

TEST_F(StringBuiltinsTest, CaseMappingCoversNonAsciiLetters) {
  // Mapping reaches Latin-1, Cyrillic and Greek letters and leaves other characters, such as €, as
  // they are; a value that is not a string gives no text.
  Expect({
      Text("string_upper", {Str("hello")}, "HELLO"),
      Text("string_lower", {Str("HeLLo 12!")}, "hello 12!"),
      Text("string_upper", {Str("h\xC3\xA9llo w\xC3\xB6rld")}, "H\xC3\x89LLO W\xC3\x96RLD"),
      Text("string_lower", {Str("\xC3\x80\xC3\x89\xC3\x8E")}, "\xC3\xA0\xC3\xA9\xC3\xAE"),
      Text("string_upper", {Str("\xD0\xB4\xCE\xB1")}, "\xD0\x94\xCE\x91"),  // Cyrillic and Greek
      Text("string_upper", {Str("\xE2\x82\xAC")}, "\xE2\x82\xAC"),          // not a letter
      Text("string_upper", {Str("")}, ""),
      Text("string_lower", {RealValue(1)}, kNone),
      Text("string_upper", {NoText()}, kNone),
  });
}

TEST_F(StringBuiltinsTest, RepeatAndFilters) {
  // string_repeat truncates its count: 2.5 repeats twice, while 0.5, -3 or an empty text give no
  // text. The filters keep only ASCII letters or digits, so é is dropped from "a-1 é_B", leaving
  // "aB". A wrong argument count, an empty text or a real gives no text.
  Expect({
      Text("string_repeat", {Str("ab"), RealValue(2)}, "abab"),
      Text("string_repeat", {Str("ab"), RealValue(2.5)}, "abab"),
      Text("string_repeat", {Str("ab"), RealValue(0.5)}, kNone),
      Text("string_repeat", {Str("ab"), RealValue(-3)}, kNone),
      Text("string_repeat", {Str(""), RealValue(3)}, kNone),
      Text("string_repeat", {Str("ab"), RealValue(1e9)}, kNone, "string_repeat: the result would be too long"),
      Text("string_digits", {Str("a1b2")}, "12"),
      Text("string_letters", {Str("123")}, ""),
      Text("string_letters", {Str("a-1 \xC3\xA9_B")}, "aB"),
      Text("string_lettersdigits", {Str("a-1 \xC3\xA9_B9")}, "a1B9"),
      Text("string_letters", {RealValue(1)}, kNone),
      Text("string_lettersdigits", {RealValue(1)}, kNone),
      Text("string_digits", {RealValue(1)}, kNone),
      Text("string_digits", {Str("1"), Str("2")}, kNone),
      Text("string_digits", {Str("")}, kNone),
  });
}

TEST_F(StringBuiltinsTest, ReplaceFirstAndAllOccurrences) {
  // string_replace changes the first match only; string_replace_all scans left to right past each
  // match and never searches the text it inserted, so "aa" in "aaa" is replaced once. An empty or
  // missing search text leaves the text as it is, a missing replacement deletes each match, and an
  // empty source gives no text.
  Expect({
      Text("string_replace", {Str("a-b-c"), Str("-"), Str("+")}, "a+b-c"),
      Text("string_replace_all", {Str("a-b-c"), Str("-"), Str("+")}, "a+b+c"),
      Text("string_replace_all", {Str("aaa"), Str("aa"), Str("b")}, "ba"),  // occurrences do not overlap
      Text("string_replace_all", {Str("aaa"), Str("a"), Str("aa")}, "aaaaaa"),  // replacements are not searched
      Text("string_replace_all", {Str("abc"), Str(""), Str("x")}, "abc"),
      Text("string_replace_all", {Str("abc"), NoText(), Str("x")}, "abc"),
      Text("string_replace_all", {Str("abcb"), Str("b"), NoText()}, "ac"),
      Text("string_replace", {Str("abc"), Str("x"), Str("y")}, "abc"),
      Text("string_replace", {Str("abc"), Str("c"), Str("")}, "ab"),
      Text("string_replace", {Str("h\xC3\xA9llo"), Str("l"), Str("L")}, "h\xC3\xA9Llo"),
      Text("string_replace_all", {Str("\xC3\xA9t\xC3\xA9"), Str("\xC3\xA9"), Str("e")}, "ete"),
      Text("string_replace", {Str(""), Str("a"), Str("b")}, kNone),
      Text("string_replace", {NoText(), Str("a"), Str("b")}, kNone),
  });
  // A result past the size the built-ins make is reported instead of built.
  const std::string big(1 << 16, 'a');
  // 2^16 matches, each replaced by 2^16 bytes, would come to 2^32 bytes, so the size check refuses
  // it before building anything.
  Expect({Text("string_replace_all", {Str(big.c_str()), Str("a"), Str(big.c_str())}, kNone,
               "string_replace_all: the result would be too long")});
}

// ---- Through script code ----

TEST_F(StringBuiltinsTest, ScriptsCallTheStringBuiltins) {
  struct ScriptCase {
    const char* source;
    const char* expected;
  };
  // Each script chains several string built-ins and number-to-text conversions: string_pos answers
  // 3, shown as "3", and real(" 12.5kg") * 2 is 25, shown as "25".
  const ScriptCase cases[] = {
      {"return string(3.14159) + chr(65) + string_upper(\"ok\")", "3.14AOK"},
      {"var s; s = \"hello\"; return string_copy(s, 2, 3) + string(string_pos(\"ll\", s))", "ell3"},
      {"return string_replace_all(string_repeat(\"ab\", 3), \"b\", \"-\") + string(real(\" 12.5kg\") * 2)",
       "a-a-a-25"},
      {"return string_format(1.5, 3, 2) + \"|\"", " 1.50|"},
  };
  for (const ScriptCase& c : cases) {
    const Answer a = RunScript(c.source);
    EXPECT_EQ(a.kind, VALUE_STRING) << c.source;
    EXPECT_EQ(a.text, c.expected) << c.source;
  }
}

}  // namespace
}  // namespace builtintest
