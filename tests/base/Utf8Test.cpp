#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "base/Utf8.h"
#include "platform/MemoryManager.h"

namespace {

TEST(Utf8, DecodeSizesAndValues) {
  struct { const char* bytes; uint16_t ch; int advance; } cases[] = {
      {"A", 0x41, 1},
      {"\xC3\xA9", 0xE9, 2},
      {"\xE2\x82\xAC", 0x20AC, 3},
      {"\x85\x81", 0x141, 2},          // a stray continuation byte is read as a lead
      {"\xF0\x9F\x98\x80", 0x7D8, 3},      // four-byte forms keep their first three bytes
      {"\xC3", 0xC0, 1},                        // cut short by the terminator
      {"\xE2\x82", 0x2080, 2},
  };
  for (auto c : cases) {
    const char* p = c.bytes;
    uint16_t ch = Utf8DecodeChar(&p);
    EXPECT_EQ(ch, c.ch) << std::string(c.bytes);
    EXPECT_EQ(p - c.bytes, c.advance) << std::string(c.bytes);
  }
}

TEST(Utf8, EncodeSizes) {
  struct { uint32_t ch; const char* bytes; } cases[] = {
      {0x41, "A"}, {0x7F, "\x7F"}, {0x80, "\xC2\x80"}, {0xE9, "\xC3\xA9"},
      {0x7FF, "\xDF\xBF"}, {0x800, "\xE0\xA0\x80"}, {0x20AC, "\xE2\x82\xAC"}, {0x120AC, "\xE2\x82\xAC"},
  };
  for (auto c : cases) {
    char buf[8] = {};
    char* out = buf;
    Utf8EncodeChar(&out, c.ch);
    EXPECT_EQ(std::string(buf, out), std::string(c.bytes)) << c.ch;
    EXPECT_EQ(Utf8CharSize(c.ch), static_cast<int>(std::string(c.bytes).size())) << c.ch;
  }
}

TEST(Utf8, LengthAndComparison) {
  EXPECT_EQ(Utf8Length(""), 0);
  EXPECT_EQ(Utf8Length("h\xC3\xA9llo"), 5);
  EXPECT_EQ(Utf8Length("ab\xE2"), 3);  // a cut sequence at the end is counted once, nothing read past
  struct { const char* a; const char* b; int n; int32_t result; } cases[] = {
      {"abc", "abd", -1, -1}, {"ab", "abc", -1, -99}, {"abc", "abc", -1, 0}, {"abc", "ab", -1, 99},
      {"abcx", "abcy", 3, 0}, {"abcx", "abcy", 4, -1}, {"\xC3\xA9", "e", -1, 0xE9 - 'e'}, {"a", "b", 0, 0},
  };
  for (auto c : cases) {
    int32_t r = c.n < 0 ? Utf8Compare(c.a, c.b) : Utf8CompareN(c.a, c.b, c.n);
    EXPECT_EQ(r, c.result) << c.a << " vs " << c.b << " n=" << c.n;
  }
}

// A text starting at every offset from a 16-byte boundary, its first multi-byte character (or
// its end) at every place across several blocks of 16 bytes: counted as its characters.
TEST(Utf8, LengthAtEveryAlignmentAndEnd) {
  alignas(16) char buffer[128];
  for (int offset = 0; offset < 16; ++offset) {
    for (int ascii = 0; ascii <= 70; ++ascii) {
      for (const bool wide : {false, true}) {
        char* text = buffer + offset;
        std::memset(text, 'a', static_cast<size_t>(ascii));
        int end = ascii;
        if (wide) {
          text[end++] = '\xC3';
          text[end++] = '\xA9';
          text[end++] = 'z';
        }
        text[end] = '\0';
        EXPECT_EQ(Utf8Length(text), ascii + (wide ? 2 : 0)) << offset << " " << ascii << " " << wide;
      }
    }
  }
}

// Texts all of one-byte characters are measured, searched and cut by their bytes; one
// multi-byte character anywhere (here past a long run of ASCII, where a check of many bytes at
// once must still see it) makes every position count characters again.
TEST(Utf8, AsciiRunsAndOneMultiByteCharacter) {
  const std::string run(70, 'a');
  const std::string late = run + "\xC3\xA9z";  // 72 characters, 73 bytes
  EXPECT_EQ(Utf8Length(run.c_str()), 70);
  EXPECT_EQ(Utf8Length(late.c_str()), 72);
  struct { const char* sub; const char* text; int32_t position; } finds[] = {
      {"z", late.c_str(), 71},  {"\xC3\xA9", late.c_str(), 70}, {"aaz", late.c_str(), -1},
      {"\xC3\xA9", "abc", -1}, {"c", "abc", 2},                   {"abcd", "abc", -1},
      {"b", "\xE2\x82\xAC" "b", 1},
  };
  for (auto f : finds) EXPECT_EQ(Utf8FindText(f.sub, f.text), f.position) << f.sub << " in " << f.text;
  struct { const char* text; int32_t start; int32_t count; const char* copy; } copies[] = {
      {late.c_str(), 69, 3, "a\xC3\xA9z"}, {late.c_str(), 71, 5, "z"}, {late.c_str(), 72, 1, ""},
      {"abc\xC3\xA9", 1, 9, "bc\xC3\xA9"},  {"abc", 1, 1, "b"},          {"", 0, 1, ""},
  };
  for (auto c : copies) {
    char* out = nullptr;
    Utf8CopyChars(&out, c.text, c.start, c.count);
    EXPECT_STREQ(out, c.copy) << c.text << " " << c.start << " " << c.count;
    MemoryManager::Free(out);
  }
}

// Length and character starts read the ASCII run of a text in aligned blocks: wherever the text
// begins within a block and wherever its first other byte (a lead, a stray continuation byte, an
// invalid byte or the terminator) falls, the answers are those of decoding character by character.
TEST(Utf8, BlockScansAgreeWithDecoding) {
  const auto decodedLength = [](const char* text) {
    int32_t n = 0;
    while (*text != '\0') Utf8DecodeChar(&text), ++n;
    return n;
  };
  const auto decodedStart = [](const char* text, int64_t index) -> const char* {
    for (; index > 0 && *text != '\0'; --index) Utf8DecodeChar(&text);
    return *text != '\0' ? text : nullptr;
  };
  const std::string others[] = {"", "\xC3\xA9", "\x80", "\xFF", "\xE2\x82"};
  alignas(64) char buffer[160];
  for (size_t offset = 0; offset < 32; offset += 3) {
    for (size_t at = 0; at < 70; ++at) {
      for (const std::string& other : others) {
        const std::string text = std::string(at, 'q') + other + "tail";
        std::memcpy(buffer + offset, text.c_str(), text.size() + 1);
        const char* t = buffer + offset;
        ASSERT_EQ(Utf8Length(t), decodedLength(t)) << offset << " " << at;
        for (int64_t index = 0; index <= static_cast<int64_t>(text.size()) + 1; ++index) {
          ASSERT_EQ(Utf8CharStart(t, index), decodedStart(t, index)) << offset << " " << at << " " << index;
        }
      }
    }
  }
  EXPECT_EQ(Utf8CharStart("abc", -1), nullptr);
  EXPECT_EQ(Utf8CharStart(nullptr, 0), nullptr);
}

TEST(Utf8, CodePointsOfFullUnicode) {
  struct Case {
    const char* text;
    uint32_t cp;
    int consumed;
    const char* why;
  };
  const Case cases[] = {
      {"A", 0x41, 1, "ASCII"},
      {"\xC3\xA9", 0xE9, 2, "two bytes"},
      {"\xE2\x82\xAC", 0x20AC, 3, "three bytes"},
      {"\xF0\x9F\x98\x80", 0x1F600, 4, "four bytes"},
      {"\xC0\x80", 0xFFFD, 1, "overlong"},
      {"\xED\xA0\x80", 0xFFFD, 1, "a surrogate"},
      {"\xF4\x90\x80\x80", 0xFFFD, 1, "past U+10FFFF"},
      {"\xF0\x9F", 0xFFFD, 1, "cut short by the NUL"},
      {"\x80", 0xFFFD, 1, "a lone continuation byte"},
      {"", 0, 0, "the NUL"},
  };
  for (const Case& c : cases) {
    const char* p = c.text;
    EXPECT_EQ(Utf8DecodeCodePoint(&p), c.cp) << c.why;
    EXPECT_EQ(p - c.text, c.consumed) << c.why;
  }
}

}  // namespace
