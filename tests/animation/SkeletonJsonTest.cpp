// The skeletal runtime's JSON parser: the tree it builds, its lenient rules (case-blind lookups,
// single-precision numbers, ignored trailing text), its strings and escapes, and where it says a
// parse failed.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "animation/Skeleton_Json.h"

namespace {

// Parses a text given by length only (no terminator is read); the tree is released at the end.
struct Parsed {
  explicit Parsed(const std::string& text) : bytes(text.begin(), text.end()) {
    root = Json_Create(bytes.empty() ? "" : bytes.data(), bytes.size());
  }
  ~Parsed() { Json_Dispose(root); }
  // The error position as an offset into the text, -1 without one.
  long ErrorAt() const { return Json_GetError() != nullptr ? Json_GetError() - bytes.data() : -1; }
  std::vector<char> bytes;
  Json* root;
};

TEST(SkeletonJsonTest, BuildsTheTreeWithKindsSizesAndNames) {
  Parsed p(R"( {"a": [1, "two", null, true, false, {}], "b": {"c": -3}} )");
  ASSERT_NE(p.root, nullptr);
  EXPECT_EQ(p.root->kind, kJsonObject);
  EXPECT_EQ(p.root->size, 2);
  Json* a = Json_GetItem(p.root, "a");
  ASSERT_NE(a, nullptr);
  EXPECT_EQ(a->kind, kJsonArray);
  EXPECT_EQ(a->size, 6);
  std::vector<int32_t> kinds;
  for (Json* c = a->child; c != nullptr; c = c->next) {
    kinds.push_back(c->kind);
    EXPECT_EQ(c->name, nullptr);
  }
  EXPECT_EQ(kinds, (std::vector<int32_t>{kJsonNumber, kJsonString, kJsonNull, kJsonTrue, kJsonFalse, kJsonObject}));
  EXPECT_STREQ(a->child->next->valueString, "two");
  EXPECT_EQ(Json_GetInt(Json_GetItem(p.root, "b"), "c", 0), -3);
  EXPECT_STREQ(Json_GetItem(p.root, "b")->name, "b");
}

TEST(SkeletonJsonTest, LookupsIgnoreCaseTakeTheFirstMatchAndFallBackToDefaults) {
  Parsed p(R"({"A": 1, "a": 2, "s": "x", "n": 5, "t": true, "f": false})");
  ASSERT_NE(p.root, nullptr);
  EXPECT_EQ(Json_GetInt(p.root, "a", 0), 1);  // "A" first, duplicate kept behind it
  EXPECT_EQ(p.root->size, 6);
  EXPECT_EQ(Json_GetInt(p.root, "missing", 7), 7);
  EXPECT_FLOAT_EQ(Json_GetFloat(p.root, "missing", 1.5f), 1.5f);
  EXPECT_STREQ(Json_GetString(p.root, "missing", "dflt"), "dflt");
  EXPECT_STREQ(Json_GetString(p.root, "S", nullptr), "x");
  EXPECT_EQ(Json_GetString(p.root, "n", "dflt"), nullptr);  // a child that is no string
  EXPECT_EQ(Json_GetInt(p.root, "t", 9), 1);
  EXPECT_EQ(Json_GetFloat(p.root, "t", 9.0f), 0.0f);
  EXPECT_EQ(Json_GetInt(p.root, "f", 9), 0);
  EXPECT_EQ(Json_GetItem(nullptr, "a"), nullptr);
  // Case folding is ASCII only: bytes of 0x80 and above compare as they are.
  Parsed u("{\"\xC3\x89\": 1}");
  EXPECT_EQ(Json_GetItem(u.root, "\xC3\xA9"), nullptr);
  EXPECT_NE(Json_GetItem(u.root, "\xC3\x89"), nullptr);
}

TEST(SkeletonJsonTest, NumbersAreSinglePrecisionWithATruncatedInteger) {
  struct Case {
    const char* text;
    float f;
    int32_t i;
  } cases[] = {
      {"2.7", 2.7f, 2}, {"-2.7", -2.7f, -2}, {"1e3", 1000.0f, 1000}, {"0.1", 0.1f, 0},
      {"16777217", 16777216.0f, 16777216},  // rounded to single precision before truncating
      {"-0", -0.0f, 0},
      {"1e40", __builtin_inff(), INT32_MIN},  // out of range: the x86 answer
  };
  for (const Case& c : cases) {
    Parsed p(std::string("[") + c.text + "]");
    ASSERT_NE(p.root, nullptr) << c.text;
    EXPECT_EQ(p.root->child->valueFloat, c.f) << c.text;
    EXPECT_EQ(p.root->child->valueInt, c.i) << c.text;
  }
}

TEST(SkeletonJsonTest, StringEscapesBecomeBytes) {
  struct Case {
    const char* what;
    std::string json;
    std::string bytes;
  } cases[] = {
      {"control escapes", R"("a\tb\nc\r\b\f")", "a\tb\nc\r\b\f"},
      {"other escaped bytes stand for themselves", R"("\"\\\/\q")", "\"\\/q"},
      {"two-byte code point", R"("\u00E9")", "\xC3\xA9"},
      {"one-byte and three-byte code points", R"("\u0041\u20AC")", "A\xE2\x82\xAC"},
      {"surrogate pair", R"("\uD83D\uDE00")", "\xF0\x9F\x98\x80"},
      {"lone second half dropped", R"("a\uDE00b")", "ab"},
      {"first half without a second dropped", R"("a\uD83Db")", "ab"},
      {"first half with a bad second: both dropped", R"("a\uD83D\u0041b")", "ab"},
      {"code point 0 dropped", R"("a\u0000b")", "ab"},
      {"fewer than four digits at the end of the string", R"("\u41")", "A"},
      {"unterminated string ends with the text", "\"abc", "abc"},
      {"backslash as the last byte", "\"ab\\", "ab"},
  };
  for (const Case& c : cases) {
    Parsed p(c.json);
    ASSERT_NE(p.root, nullptr) << c.what;
    EXPECT_EQ(p.root->kind, kJsonString) << c.what;
    EXPECT_EQ(std::string(p.root->valueString), c.bytes) << c.what;
  }
}

TEST(SkeletonJsonTest, TrailingTextIsIgnoredAndTheEndIsNeverPassed) {
  Parsed p(R"({"a": 1} this is not JSON {)");
  ASSERT_NE(p.root, nullptr);
  EXPECT_EQ(Json_GetInt(p.root, "a", 0), 1);
  EXPECT_EQ(Json_GetError(), nullptr);
  // The text is cut inside a word or a number: only the bytes given are read.
  const char text[] = "[true, 12345]";
  Json* cut = Json_Create(text, 8);  // "[true, 1"
  EXPECT_EQ(cut, nullptr);
  EXPECT_EQ(Json_GetError(), text + 8);
  EXPECT_EQ(Json_GetErrorLength(), 0u);
  Json* word = Json_Create("tru", 3);
  EXPECT_EQ(word, nullptr);
  Json* number = Json_Create("12345", 2);
  ASSERT_NE(number, nullptr);
  EXPECT_EQ(number->valueInt, 12);
  Json_Dispose(number);
  EXPECT_EQ(Json_Create(nullptr, 4), nullptr);
  // A 0 byte ends the text as its length does.
  Parsed nul(std::string("[\"ab\0cd\"]", 8));
  EXPECT_EQ(nul.root, nullptr);
  EXPECT_EQ(nul.ErrorAt(), 4);
  EXPECT_EQ(Json_GetErrorLength(), 0u);
  Parsed string(std::string("\"ab\0cd\"", 7));
  ASSERT_NE(string.root, nullptr);
  EXPECT_STREQ(string.root->valueString, "ab");
}

TEST(SkeletonJsonTest, FailuresSayWhereTheParseStopped) {
  struct Case {
    const char* what;
    std::string json;
    long at;
  } cases[] = {
      {"missing colon", R"({"a" 1})", 5},
      {"missing closing brace", R"({"a": 1 "b": 2})", 8},
      {"missing closing bracket", "[1, 2 3]", 6},
      {"member name that is no string", "{a: 1}", 1},
      {"unknown word", "[nul]", 1},
      {"nothing at all", "   ", 3},
      {"a minus sign alone", "-", 0},
      {"too deep", std::string(kSkeletonJsonMaxDepth + 1, '['), kSkeletonJsonMaxDepth},
  };
  for (const Case& c : cases) {
    Parsed p(c.json);
    EXPECT_EQ(p.root, nullptr) << c.what;
    EXPECT_EQ(p.ErrorAt(), c.at) << c.what;
    EXPECT_EQ(Json_GetErrorLength(), c.json.size() - static_cast<size_t>(c.at)) << c.what;
  }
  // A later good parse clears the position.
  Parsed good("{}");
  EXPECT_EQ(Json_GetError(), nullptr);
  // Nesting up to the limit is fine.
  Parsed deep(std::string(kSkeletonJsonMaxDepth, '[') + std::string(kSkeletonJsonMaxDepth, ']'));
  EXPECT_NE(deep.root, nullptr);
}

}  // namespace
