#include "support/JsonConv.h"

#include <json-c/json.h>

#include <charconv>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "platform/MemoryManager.h"
#include "platform/Numeric.h"
#include "support/Support_Data_Structures.h"

namespace {

// ---- json-c to script values ----

int32_t ObjectToDsMap(json_object* object);
int32_t ArrayToDsList(json_object* array);

// A string value that borrows json-c's text: only ever handed to a container, which copies it.
ScriptValue Borrowed(const char* text) {
  ScriptValue v{};
  v.str = const_cast<char*>(text);
  v.kind = VALUE_STRING;
  return v;
}

ScriptValue Marked(int32_t index, uint32_t mark) {
  ScriptValue v = RealValue(index);
  v.kind = mark;
  return v;
}

// The script value of a json-c value that is not null (json-c's null is the null pointer).
ScriptValue ScalarToValue(json_object* value) {
  switch (json_object_get_type(value)) {
    case json_type_object: return Marked(ObjectToDsMap(value), DS_MARK_MAP);
    case json_type_array: return Marked(ArrayToDsList(value), DS_MARK_LIST);
    case json_type_string: return Borrowed(json_object_get_string(value));
    case json_type_double: return RealValue(json_object_get_double(value));
    case json_type_int: return RealValue(json_object_get_int(value));
    case json_type_boolean: return RealValue(json_object_get_boolean(value) ? 1.0 : 0.0);
    case json_type_null: break;
  }
  return RealValue(0.0);
}

void FillDsMap(json_object* object, CDS_Map* map) {
  json_object_object_foreach(object, key, member) {
    if (member == nullptr) continue;
    const ScriptValue k = Borrowed(key);
    const ScriptValue v = ScalarToValue(member);
    map->Add(&k, &v);
  }
}

int32_t ObjectToDsMap(json_object* object) {
  const int32_t index = AllocDsMapSlot();
  FillDsMap(object, DsMap_Get(index));
  return index;
}

int32_t ArrayToDsList(json_object* array) {
  CDS_List* list = new CDS_List();
  const int32_t index = DsList_Register(list);
  const size_t length = json_object_array_length(array);
  for (size_t i = 0; i < length; ++i) {
    json_object* item = json_object_array_get_idx(array, i);
    const ScriptValue v = item != nullptr ? ScalarToValue(item) : RealValue(0.0);
    list->Add(&v);
  }
  return index;
}

// ---- Script values to JSON text ----

// What json-c writes for each byte inside a string: 0 as it is, 1 as \u00xx, otherwise the
// letter after the backslash.
struct EscapeTable {
  char code[256] = {};
  constexpr EscapeTable() {
    for (int c = 0; c < 0x20; ++c) code[c] = 1;
    code[static_cast<int>('\b')] = 'b';
    code[static_cast<int>('\n')] = 'n';
    code[static_cast<int>('\r')] = 'r';
    code[static_cast<int>('\t')] = 't';
    code[static_cast<int>('\f')] = 'f';
    code[static_cast<int>('"')] = '"';
    code[static_cast<int>('\\')] = '\\';
    code[static_cast<int>('/')] = '/';
  }
};
constexpr EscapeTable kEscape;

// "%.17g" of a finite real whose exact decimal value has at most 17 significant digits and which
// that format shows without an exponent (0, or 1e-4 <= |x| < 1e17): integers and short binary
// fractions such as 12.25, written from the exact value without the general formatter. The end of
// the text written into `out` (at least 40 bytes), or null for any other real.
char* ExactText(double x, char* out) {
  const double magnitude = std::fabs(x);
  if (!(magnitude < 1e17) || (magnitude != 0 && magnitude < 1e-4)) return nullptr;
  // magnitude = n / 2^j exactly, so its decimal value is n * 5^j / 10^j.
  constexpr uint64_t kLimit = 100000000000000000ull;  // 10^17
  double scaled = magnitude;
  int j = 0;
  uint64_t five = 1, ten = 1;
  while (scaled != std::floor(scaled)) {
    if (++j > 24) return nullptr;
    scaled *= 2;
    five *= 5;
    ten *= 10;
  }
  if (scaled >= 1e17) return nullptr;
  const uint64_t n = static_cast<uint64_t>(scaled);
  if (n > (kLimit - 1) / five) return nullptr;
  const uint64_t digits = n * five;
  char* p = out;
  if (std::signbit(x)) *p++ = '-';
  p = std::to_chars(p, out + 40, digits / ten).ptr;
  uint64_t fraction = digits % ten;
  if (fraction != 0) {
    // j digits, leading zeros kept, trailing zeros dropped.
    int length = j;
    while (fraction % 10 == 0) {
      fraction /= 10;
      --length;
    }
    *p++ = '.';
    char* last = p + length;
    for (char* q = last; q > p;) {
      *--q = static_cast<char>('0' + fraction % 10);
      fraction /= 10;
    }
    p = last;
  }
  return p;
}

// Writes the text json-c 0.16 prints for the equal json-c tree with its spaced layout, straight
// into the output: { "k": v, "k2": v2 } and { }, [ 1.0, 2.0 ] and [ ], reals as "%.17g" with ".0"
// added when that shows neither a point nor an exponent, NaN, Infinity and -Infinity bare, and
// strings escaped as json-c escapes them. The maps and lists being written, outermost first: one
// met again is written as null.
class Encoder {
 public:
  explicit Encoder(std::string* out) : m_out(*out) {}

  void Map(const CDS_Map* map) {
    if (!Enter(map)) {
      m_out += "null";
      return;
    }
    HashIterator<DsMapEntry> it;
    bool plainKeys = true;
    for (DsMapEntry* e = it.Begin(map->GetHash()); e && plainKeys; e = it.Next()) {
      plainKeys = e->key.Kind() == VALUE_STRING && e->key.str != nullptr;
    }
    m_out += '{';
    bool first = true;
    if (plainKeys) {
      // Distinct texts (the map's keys are distinct strings): each entry in iteration order.
      for (DsMapEntry* e = it.Begin(map->GetHash()); e; e = it.Next()) {
        Member(&first, e->key.str);
        Value(&e->value);
      }
    } else {
      // Keys of other kinds may share a text: the text keeps its first position with the value
      // of its last entry, as json-c's object does when a key is added again.
      std::vector<std::pair<std::string, const ScriptValue*>> members;
      std::unordered_map<std::string, size_t> position;
      for (DsMapEntry* e = it.Begin(map->GetHash()); e; e = it.Next()) {
        std::string key = KeyText(&e->key);
        const auto [found, added] = position.try_emplace(key, members.size());
        if (added) {
          members.emplace_back(std::move(key), &e->value);
        } else {
          members[found->second].second = &e->value;
        }
      }
      for (const auto& [key, value] : members) {
        Member(&first, key.c_str());
        Value(value);
      }
    }
    m_out += " }";
    m_path.pop_back();
  }

 private:
  static std::string KeyText(const ScriptValue* key) {
    switch (key->Kind()) {
      case VALUE_STRING: return key->str != nullptr ? key->str : "";
      case VALUE_REAL: return std::to_string(num::TruncInt32(key->real));
      default: {
        char* text = ValueToString(key);
        std::string s = text != nullptr ? text : "";
        MemoryManager::Free(text);
        return s;
      }
    }
  }

  // False when the structure is already being written or the path is too deep; otherwise it is
  // pushed.
  bool Enter(const void* structure) {
    if (m_path.size() >= static_cast<size_t>(kJsonMaxDepth)) return false;
    for (const void* p : m_path) {
      if (p == structure) return false;
    }
    m_path.push_back(structure);
    return true;
  }

  // The separator before an object member or array item, then (for a member) the key.
  void Item(bool* first) {
    m_out += *first ? " " : ", ";
    *first = false;
  }
  void Member(bool* first, const char* key) {
    Item(first);
    String(key);
    m_out += ": ";
  }

  void List(const CDS_List* list) {
    if (!Enter(list)) {
      m_out += "null";
      return;
    }
    m_out += '[';
    bool first = true;
    for (int32_t i = 0; i < list->Size(); ++i) {
      Item(&first);
      Value(list->GetItem(i));
    }
    m_out += " ]";
    m_path.pop_back();
  }

  void Array(const ValueArray* values) {
    if (values == nullptr) {
      m_out += "[ ]";
      return;
    }
    if (!Enter(values)) {
      m_out += "null";
      return;
    }
    m_out += '[';
    bool first = true;
    for (int32_t r = 0; r < values->rowCount; ++r) {
      const ValueRow& row = values->rows[r];
      for (int32_t c = 0; c < row.length; ++c) {
        Item(&first);
        Value(&row.elements[c]);
      }
    }
    m_out += " ]";
    m_path.pop_back();
  }

  void Value(const ScriptValue* v) {
    if (v->kind & DS_MARK_MAP) {
      const CDS_Map* map = DsMap_Get(num::TruncInt32(v->real));
      if (map != nullptr) Map(map); else m_out += "null";
      return;
    }
    if (v->kind & DS_MARK_LIST) {
      const CDS_List* list = DsList_Get(num::TruncInt32(v->real));
      if (list != nullptr) List(list); else m_out += "null";
      return;
    }
    switch (v->Kind()) {
      case VALUE_REAL: Real(v->real); break;
      case VALUE_STRING: String(v->str != nullptr ? v->str : ""); break;
      case VALUE_ARRAY: Array(v->arr); break;
      case VALUE_UNDEFINED: m_out += "{ }"; break;
      default: m_out += "null"; break;
    }
  }

  void Real(double x) {
    if (std::isnan(x)) {
      m_out += "NaN";
      return;
    }
    if (std::isinf(x)) {
      m_out += x > 0 ? "Infinity" : "-Infinity";
      return;
    }
    // "%.17g" in the C locale; 17 significant digits, a sign, a point and an exponent fit.
    char text[40];
    char* end = ExactText(x, text);
    if (end == nullptr) end = std::to_chars(text, text + sizeof(text), x, std::chars_format::general, 17).ptr;
    m_out.append(text, end);
    if (std::memchr(text, '.', static_cast<size_t>(end - text)) == nullptr &&
        std::memchr(text, 'e', static_cast<size_t>(end - text)) == nullptr) {
      m_out += ".0";
    }
  }

  void String(const char* text) {
    m_out += '"';
    const char* run = text;
    for (const char* p = text; *p != '\0'; ++p) {
      const char code = kEscape.code[static_cast<unsigned char>(*p)];
      if (code == 0) continue;
      m_out.append(run, p);
      run = p + 1;
      if (code == 1) {
        static constexpr char kHex[] = "0123456789abcdef";
        const unsigned char c = static_cast<unsigned char>(*p);
        const char escaped[6] = {'\\', 'u', '0', '0', kHex[c >> 4], kHex[c & 0xf]};
        m_out.append(escaped, sizeof(escaped));
      } else {
        const char escaped[2] = {'\\', code};
        m_out.append(escaped, sizeof(escaped));
      }
    }
    m_out.append(run);
    m_out += '"';
  }

  std::string& m_out;
  std::vector<const void*> m_path;
};

// The first position from `from` in steps of `step` whose character is not white space, after at
// most `count` steps; `count` steps on when all are white space.
int64_t SkipSpaces(const char* text, int64_t from, int64_t step, int64_t count) {
  int64_t p = from;
  for (int64_t n = 0; n < count && std::isspace(static_cast<unsigned char>(text[p])); ++n) p += step;
  return p;
}

std::string Wrapped(const char* text, bool asString) {
  std::string s = asString ? "{ \"default\" : \"" : "{ \"default\" : ";
  s += text;
  s += asString ? "\" }" : " }";
  return s;
}

// The parsed value as a new map (its members); -1 when it is no object.
int32_t ParsedToDsMap(json_object* parsed) {
  if (parsed == nullptr) return -1;
  const int32_t index = json_object_get_type(parsed) == json_type_object ? ObjectToDsMap(parsed) : -1;
  json_object_put(parsed);
  return index;
}

}  // namespace

std::string JsonConv_RealText(double x) {
  // "%.2f" of the largest reals runs to 312 characters.
  char number[400];
  std::snprintf(number, sizeof(number), "%.2f", x);
  return Wrapped(number, true);
}

int32_t JsonConv_Decode(const char* text) {
  if (text == nullptr) text = "";
  const int64_t length = static_cast<int64_t>(std::strlen(text));
  const int64_t first = SkipSpaces(text, 0, 1, length);
  const int64_t last = length > 0 ? SkipSpaces(text, length - 1, -1, length) : -1;
  std::string wrapped;
  const char* parse = text;
  if (first < length && last >= 0 && first < last && text[first] == '{' && text[last] == '}') {
    // an object already
  } else {
    const bool array = first < length && last >= 0 && first < last && text[first] == '[' && text[last] == ']';
    wrapped = Wrapped(text, !array);
    parse = wrapped.c_str();
  }
  json_object* parsed = json_tokener_parse(parse);
  if (parsed == nullptr) parsed = json_tokener_parse(Wrapped(text, true).c_str());
  return ParsedToDsMap(parsed);
}

int32_t JsonConv_DecodeToDsMap(const char* text, int32_t mapIndex) {
  json_object* parsed = json_tokener_parse(text != nullptr ? text : "");
  if (mapIndex < 0) return ParsedToDsMap(parsed);
  CDS_Map* map = DsMap_Get(mapIndex);
  if (map != nullptr && parsed != nullptr && json_object_get_type(parsed) == json_type_object) FillDsMap(parsed, map);
  json_object_put(parsed);
  return -1;
}

bool JsonConv_EncodeDsMap(int32_t mapIndex, std::string* out) {
  const CDS_Map* map = DsMap_Get(mapIndex);
  if (map == nullptr) return false;
  out->clear();
  Encoder(out).Map(map);
  return true;
}
