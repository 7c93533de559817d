#include "animation/Skeleton_Json.h"

#include <cstdlib>
#include <cstring>
#include <string>

#include "animation/Skeleton_Memory.h"
#include "platform/Numeric.h"

namespace {

// One parse: the end of the text (never read), and whether an allocation failed.
struct JsonReader {
  const char* end;
  bool outOfMemory = false;

  // Records the error position and answers null for the caller to return.
  const char* Fail(const char* at) {
    g_animationProcess.jsonError = at;
    g_animationProcess.jsonErrorEnd = end;
    return nullptr;
  }

  const char* Skip(const char* p) const {
    while (p < end && static_cast<unsigned char>(*p) >= 1 && static_cast<unsigned char>(*p) <= 32) ++p;
    return p;
  }

  // True when the bytes at p start with `word`.
  bool StartsWith(const char* p, const char* word) const {
    const size_t n = std::strlen(word);
    return static_cast<size_t>(end - p) >= n && std::memcmp(p, word, n) == 0;
  }

  Json* NewNode() {
    Json* node = Skel_New<Json>(1, __FILE__, __LINE__);
    if (node == nullptr) outOfMemory = true;
    return node;
  }

  const char* ParseValue(Json* item, const char* p, int32_t depth);
  const char* ParseNumber(Json* item, const char* p);
  const char* ParseString(Json* item, const char* p);
  const char* ParseArray(Json* item, const char* p, int32_t depth);
  const char* ParseObject(Json* item, const char* p, int32_t depth);
};

int HexValue(unsigned char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// The hexadecimal digits at the start of the (at most) four bytes from p up to `stop`: the
// value of the leading digits, 0 when there are none.
uint32_t ReadHex4(const char* p, const char* stop) {
  uint32_t value = 0;
  for (int i = 0; i < 4 && p + i < stop; ++i) {
    const int digit = HexValue(static_cast<unsigned char>(p[i]));
    if (digit < 0) break;
    value = value * 16 + static_cast<uint32_t>(digit);
  }
  return value;
}

// The bytes strtod may take from p: signs, digits, letters (exponents, hexadecimal forms,
// "inf", "nan"), points, underscores and parentheses ("nan(...)").
bool IsNumberByte(unsigned char c) {
  return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '+' || c == '-' ||
         c == '.' || c == '_' || c == '(' || c == ')';
}

const char* JsonReader::ParseNumber(Json* item, const char* p) {
  const char* q = p;
  while (q < end && IsNumberByte(static_cast<unsigned char>(*q))) ++q;
  // strtod needs a terminated text: a copy of the bytes it may take.
  char small[64];
  std::string large;
  const size_t n = static_cast<size_t>(q - p);
  const char* copy = small;
  if (n < sizeof(small)) {
    std::memcpy(small, p, n);
    small[n] = '\0';
  } else {
    large.assign(p, n);
    copy = large.c_str();
  }
  char* stop = nullptr;
  const double value = std::strtod(copy, &stop);
  if (stop == copy) return Fail(p);
  item->valueFloat = num::ToFloat(value);
  item->valueInt = num::TruncInt32(static_cast<double>(item->valueFloat));
  item->kind = kJsonNumber;
  return p + (stop - copy);
}

// The length of the UTF-8 form of `code`.
int Utf8Length(uint32_t code) { return code < 0x80 ? 1 : code < 0x800 ? 2 : code < 0x10000 ? 3 : 4; }

// Appends the UTF-8 form of `code` (below 0x110000) at out.
char* PutUtf8(char* out, uint32_t code) {
  if (code < 0x80) {
    *out++ = static_cast<char>(code);
  } else if (code < 0x800) {
    *out++ = static_cast<char>(0xC0 | (code >> 6));
    *out++ = static_cast<char>(0x80 | (code & 0x3F));
  } else if (code < 0x10000) {
    *out++ = static_cast<char>(0xE0 | (code >> 12));
    *out++ = static_cast<char>(0x80 | ((code >> 6) & 0x3F));
    *out++ = static_cast<char>(0x80 | (code & 0x3F));
  } else {
    *out++ = static_cast<char>(0xF0 | (code >> 18));
    *out++ = static_cast<char>(0x80 | ((code >> 12) & 0x3F));
    *out++ = static_cast<char>(0x80 | ((code >> 6) & 0x3F));
    *out++ = static_cast<char>(0x80 | (code & 0x3F));
  }
  return out;
}

const char* JsonReader::ParseString(Json* item, const char* p) {
  if (p >= end || *p != '"') return Fail(p);
  // First pass: the characters up to the closing quote or the end of the text, an escape (the
  // backslash and the byte after it) counting as one. Every escape writes at most as many bytes
  // as the characters it was counted as, so the copy fits.
  const char* start = p + 1;
  const char* q = start;
  size_t count = 0;
  while (q < end && *q != '"') {
    if (*q == '\\' && q + 1 < end) ++q;
    ++q;
    ++count;
  }
  const char* stop = q;  // the closing quote, or the end of the text
  char* text = static_cast<char*>(Skel_Malloc(count + 1, __FILE__, __LINE__));
  if (text == nullptr) {
    outOfMemory = true;
    return nullptr;
  }
  char* out = text;
  char* const limit = text + count;  // a guard only: the first pass's count holds every byte
  for (q = start; q < stop && out < limit;) {
    if (*q != '\\') {
      *out++ = *q++;
      continue;
    }
    ++q;
    if (q >= stop) break;  // a backslash as the last byte of the text
    const char c = *q++;
    switch (c) {
      case 'b': *out++ = '\b'; break;
      case 'f': *out++ = '\f'; break;
      case 'n': *out++ = '\n'; break;
      case 'r': *out++ = '\r'; break;
      case 't': *out++ = '\t'; break;
      case 'u': {
        // Four bytes of digits follow (fewer at the end of the string); they are used up
        // whether or not the code point is kept.
        uint32_t code = ReadHex4(q, stop);
        q = stop - q > 4 ? q + 4 : stop;
        if (code == 0 || (code >= 0xDC00 && code <= 0xDFFF)) break;  // dropped
        if (code >= 0xD800 && code <= 0xDBFF) {
          // A first half needs a second one in a \u escape right after it.
          if (stop - q < 2 || q[0] != '\\' || q[1] != 'u') break;
          const uint32_t second = ReadHex4(q + 2, stop);
          q = stop - q > 6 ? q + 6 : stop;
          if (second < 0xDC00 || second > 0xDFFF) break;
          code = 0x10000 + (((code & 0x3FF) << 10) | (second & 0x3FF));
        }
        if (limit - out >= Utf8Length(code)) out = PutUtf8(out, code);
        break;
      }
      default:
        *out++ = c;
        break;
    }
  }
  *out = '\0';
  item->valueString = text;
  item->kind = kJsonString;
  return stop < end ? stop + 1 : stop;
}

const char* JsonReader::ParseArray(Json* item, const char* p, int32_t depth) {
  if (depth >= kSkeletonJsonMaxDepth) return Fail(p);
  item->kind = kJsonArray;
  p = Skip(p + 1);
  if (p < end && *p == ']') return p + 1;
  Json* child = NewNode();
  if (child == nullptr) return nullptr;
  item->child = child;
  item->size = 1;
  p = ParseValue(child, Skip(p), depth + 1);
  if (p == nullptr) return nullptr;
  p = Skip(p);
  while (p < end && *p == ',') {
    Json* next = NewNode();
    if (next == nullptr) return nullptr;
    child->next = next;
    child = next;
    ++item->size;
    p = ParseValue(child, Skip(p + 1), depth + 1);
    if (p == nullptr) return nullptr;
    p = Skip(p);
  }
  if (p < end && *p == ']') return p + 1;
  return Fail(p);
}

const char* JsonReader::ParseObject(Json* item, const char* p, int32_t depth) {
  if (depth >= kSkeletonJsonMaxDepth) return Fail(p);
  item->kind = kJsonObject;
  p = Skip(p + 1);
  if (p < end && *p == '}') return p + 1;
  Json* child = nullptr;
  for (;;) {
    Json* member = NewNode();
    if (member == nullptr) return nullptr;
    if (child == nullptr) {
      item->child = member;
    } else {
      child->next = member;
    }
    child = member;
    ++item->size;
    p = ParseString(child, Skip(p));
    if (p == nullptr) return nullptr;
    child->name = child->valueString;
    child->valueString = nullptr;
    p = Skip(p);
    if (p >= end || *p != ':') return Fail(p);
    p = ParseValue(child, Skip(p + 1), depth + 1);
    if (p == nullptr) return nullptr;
    p = Skip(p);
    if (p >= end || *p != ',') break;
    p = p + 1;
  }
  if (p < end && *p == '}') return p + 1;
  return Fail(p);
}

const char* JsonReader::ParseValue(Json* item, const char* p, int32_t depth) {
  if (p >= end) return Fail(p);
  const char c = *p;
  if (c == '"') return ParseString(item, p);
  if (c == '-' || (c >= '0' && c <= '9')) return ParseNumber(item, p);
  if (c == '[') return ParseArray(item, p, depth);
  if (c == '{') return ParseObject(item, p, depth);
  if (StartsWith(p, "false")) {
    item->kind = kJsonFalse;
    return p + 5;
  }
  if (StartsWith(p, "null")) {
    item->kind = kJsonNull;
    return p + 4;
  }
  if (StartsWith(p, "true")) {
    item->kind = kJsonTrue;
    item->valueInt = 1;
    return p + 4;
  }
  return Fail(p);
}

unsigned char FoldCase(unsigned char c) { return c >= 'A' && c <= 'Z' ? static_cast<unsigned char>(c + 32) : c; }

bool NamesEqual(const char* a, const char* b) {
  if (a == nullptr || b == nullptr) return a == b;
  for (;; ++a, ++b) {
    const unsigned char x = FoldCase(static_cast<unsigned char>(*a));
    if (x != FoldCase(static_cast<unsigned char>(*b))) return false;
    if (x == 0) return true;
  }
}

}  // namespace

Json* Json_Create(const char* text, size_t length) {
  g_animationProcess.jsonError = nullptr;
  g_animationProcess.jsonErrorEnd = nullptr;
  if (text == nullptr) return nullptr;
  // The text ends at its length, or at a 0 byte before it.
  const void* nul = std::memchr(text, 0, length);
  JsonReader reader{nul != nullptr ? static_cast<const char*>(nul) : text + length};
  Json* root = reader.NewNode();
  if (root == nullptr) return nullptr;
  if (reader.ParseValue(root, reader.Skip(text), 0) == nullptr) {
    Json_Dispose(root);
    return nullptr;
  }
  return root;
}

void Json_Dispose(Json* node) {
  while (node != nullptr) {
    Json* next = node->next;
    Json_Dispose(node->child);
    Skel_Free(node->valueString);
    Skel_Free(node->name);
    Skel_Free(node);
    node = next;
  }
}

Json* Json_GetItem(Json* node, const char* key) {
  if (node == nullptr) return nullptr;
  for (Json* c = node->child; c != nullptr; c = c->next) {
    if (NamesEqual(c->name, key)) return c;
  }
  return nullptr;
}

const char* Json_GetString(Json* node, const char* key, const char* defaultValue) {
  Json* item = Json_GetItem(node, key);
  return item != nullptr ? item->valueString : defaultValue;
}

float Json_GetFloat(Json* node, const char* key, float defaultValue) {
  Json* item = Json_GetItem(node, key);
  return item != nullptr ? item->valueFloat : defaultValue;
}

int32_t Json_GetInt(Json* node, const char* key, int32_t defaultValue) {
  Json* item = Json_GetItem(node, key);
  return item != nullptr ? item->valueInt : defaultValue;
}

const char* Json_GetError() { return g_animationProcess.jsonError; }

size_t Json_GetErrorLength() {
  const AnimationProcess& p = g_animationProcess;
  return p.jsonError != nullptr ? static_cast<size_t>(p.jsonErrorEnd - p.jsonError) : 0;
}
