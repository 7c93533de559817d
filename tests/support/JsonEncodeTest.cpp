// json_encode's writer against json-c: the same map, list and array trees turned into a json-c
// tree and printed by json_object_to_json_string must give the very same text, over a table of
// tricky values and keys and over random trees.
#include <gtest/gtest.h>
#include <json-c/json.h>

#include <cfloat>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "platform/MemoryManager.h"
#include "platform/Numeric.h"
#include "support/JsonConv.h"
#include "support/Support_Data_Structures.h"
#include "testlib/RuntimeTest.h"
#include "testlib/TestHelpers.h"

namespace {

using testsupport::Str;

// The reference: the tree json_encode describes (JsonConv.h) built of json-c values, then
// printed by json-c with its default spaced layout.
class JsonCTree {
 public:
  // The printed text is copied before json_object_put, because json-c frees that string along with
  // the object.
  static std::string Text(int32_t mapIndex) {
    JsonCTree tree;
    json_object* object = tree.FromDsMap(DsMap_Get(mapIndex));
    std::string text = json_object_to_json_string(object);
    json_object_put(object);
    return text;
  }

 private:
  // A map refused by Enter becomes null in its parent. Each entry is added under its key's text,
  // and json-c keeps a single entry per key text, so keys that print alike merge into one.
  json_object* FromDsMap(const CDS_Map* map) {
    if (!Enter(map)) return nullptr;
    json_object* object = json_object_new_object();
    HashIterator<DsMapEntry> it;
    for (DsMapEntry* e = it.Begin(map->GetHash()); e; e = it.Next()) {
      json_object_object_add(object, KeyText(&e->key).c_str(), FromValue(&e->value));
    }
    m_path.pop_back();
    return object;
  }

  // Key text: a string as it is, with null read as empty; a real through num::TruncInt32 and
  // std::to_string; any other kind as ValueToString renders it, with its block freed here.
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

  // Refuses once the path already holds kJsonMaxDepth structures, or when the structure is already
  // on the path, meaning a map or list holds its own ancestor. Callers pop themselves after their
  // children, so the path is only the chain of open ancestors, and a structure met twice side by
  // side is written in full both times.
  bool Enter(const void* structure) {
    if (m_path.size() >= static_cast<size_t>(kJsonMaxDepth)) return false;
    for (const void* p : m_path) {
      if (p == structure) return false;
    }
    m_path.push_back(structure);
    return true;
  }

  json_object* FromDsList(const CDS_List* list) {
    if (!Enter(list)) return nullptr;
    json_object* array = json_object_new_array();
    for (int32_t i = 0; i < list->Size(); ++i) json_object_array_add(array, FromValue(list->GetItem(i)));
    m_path.pop_back();
    return array;
  }

  // All rows are flattened into one json array, row by row; rows of lengths 3, 0, 2 give 0, 1, 2,
  // 20, 21. A null array becomes an empty array without taking a place on the path.
  json_object* FromValueArray(const ValueArray* values) {
    if (values == nullptr) return json_object_new_array();
    if (!Enter(values)) return nullptr;
    json_object* array = json_object_new_array();
    for (int32_t r = 0; r < values->rowCount; ++r) {
      const ValueRow& row = values->rows[r];
      for (int32_t c = 0; c < row.length; ++c) json_object_array_add(array, FromValue(&row.elements[c]));
    }
    m_path.pop_back();
    return array;
  }

  json_object* FromValue(const ScriptValue* v) {
    // The mark bits are tested before the kind, so a value with both marks is taken as a map. An
    // index that names no map or list gives null.
    if (v->kind & DS_MARK_MAP) {
      const CDS_Map* map = DsMap_Get(num::TruncInt32(v->real));
      return map != nullptr ? FromDsMap(map) : nullptr;
    }
    if (v->kind & DS_MARK_LIST) {
      const CDS_List* list = DsList_Get(num::TruncInt32(v->real));
      return list != nullptr ? FromDsList(list) : nullptr;
    }
    switch (v->Kind()) {
      case VALUE_REAL: return json_object_new_double(v->real);
      case VALUE_STRING: return json_object_new_string(v->str != nullptr ? v->str : "");
      case VALUE_ARRAY: return FromValueArray(v->arr);
      // Undefined prints as an empty object, and the remaining kinds (int64, int32, pointer and
      // others) give null.
      case VALUE_UNDEFINED: return json_object_new_object();
      default: return nullptr;
    }
  }

  // The addresses of the maps, lists and arrays being converted, outermost first.
  std::vector<const void*> m_path;
};

class JsonEncodeTest : public testsupport::RuntimeTest {
 protected:
  static std::string Ours(int32_t mapIndex) {
    std::string text;
    // A failed encode is reported here, and whatever text was produced is still compared.
    EXPECT_TRUE(JsonConv_EncodeDsMap(mapIndex, &text));
    return text;
  }

  // Adds a copy of the key and value to the map (the value owned by the map from then on when it
  // is a mark), releasing the given records.
  static void Put(int32_t mapIndex, ScriptValue key, ScriptValue value) {
    DsMap_Get(mapIndex)->Add(&key, &value);
    ReleaseValue(&key);
    ReleaseValue(&value);
  }
  static void Push(CDS_List* list, ScriptValue value) {
    list->Add(&value);
    ReleaseValue(&value);
  }
  // A real that holds the index, with its kind replaced by the mark bits, so the value refers to a
  // map or list by index.
  static ScriptValue Marked(int32_t index, uint32_t mark) {
    ScriptValue v = RealValue(index);
    v.kind = mark;
    return v;
  }
  // Builds a value of any kind from raw bits, covering the kinds the other helpers do not make.
  static ScriptValue Kind(uint32_t kind, uint64_t bits) {
    ScriptValue v{};
    v.bits = bits;
    v.kind = kind;
    return v;
  }
  static ScriptValue Bytes(const std::string& text) {
    ScriptValue v{};
    SetString(&v, text.c_str());
    return v;
  }
  // A script array of the given row lengths, element (r, c) real r * 10 + c.
  static ScriptValue Rows(const std::vector<int32_t>& lengths) {
    ScriptValue v{};
    SetUndefined(&v);
    for (size_t r = 0; r < lengths.size(); ++r) {
      for (int32_t c = 0; c < lengths[r]; ++c) {
        int32_t index = 0;
        // EncodeArrayIndex turns row r and column c into the single index that SetValueElement
        // takes.
        EncodeArrayIndex(static_cast<int64_t>(r), c, &index);
        const ScriptValue element = RealValue(static_cast<double>(r * 10 + c));
        SetValueElement(&v, &element, index);
      }
    }
    return v;
  }
};

TEST_F(JsonEncodeTest, TrickyValuesAndKeysPrintAsJsonC) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const double inf = std::numeric_limits<double>::infinity();
  // Reals where printing is delicate: signed zeros, NaN and infinities, subnormal and extreme
  // magnitudes, values around 1e16 and 1e21 where json-c's layout changes, and ones whose shortest
  // digits differ from their exact value.
  const double reals[] = {0.0,      -0.0,     1.0,       -1.0,    0.1,     -0.1,   0.5,     100.0,    1e15,
                          1e16,     1e17,     1e20,      1e21,    -1e21,   1e-5,   1e-7,    2.5e-5,   5e-324,
                          DBL_MIN,  DBL_MAX,  -DBL_MAX,  nan,     -nan,    inf,    -inf,    1.0 / 3,  123456789.0,
                          12345678901234567.0, 9007199254740993.0, 4294967296.0, -2147483648.0, 0.30000000000000004,
                          // Around the edges of the exact-digit path: 2^-13, 2^-14, 2^-24, 2^56, 2^57, 10^17 - 16.
                          0.0001220703125, 6.103515625e-05, 5.9604644775390625e-08, 72057594037927936.0,
                          144115188075855872.0, 99999999999999984.0, 1e-4, -12.25, -0.0625, 1234.5678};
  // Control bytes, quotes and backslashes, a slash, UTF-8, bytes that are not valid UTF-8, and a
  // literal backslash-u sequence; each is used both as a value and as a key.
  const char* texts[] = {"", "plain", "a/b", "\b\f\n\r\t", "\x01\x02\x1e\x1f\x7f", "\"quoted\" \\back\\",
                         "caf\xc3\xa9", "\x80\xfe\xff", "</script>", "\\u0000"};

  const int32_t top = AllocDsMapSlot();
  // Keys r0, r1, … name the reals by their table position, so the spot checks below can look for
  // r1 as -0.0 and r24 as -Infinity.
  for (size_t i = 0; i < std::size(reals); ++i) Put(top, Str(("r" + std::to_string(i)).c_str()), RealValue(reals[i]));
  for (size_t i = 0; i < std::size(texts); ++i) {
    Put(top, Str(("s" + std::to_string(i)).c_str()), Str(texts[i]));
    Put(top, Str(texts[i]), RealValue(static_cast<double>(i)));
  }
  // Keys that are no strings, some giving the same text: the first position, the last value.
  for (double key : {2.7, -2.7, 2.2, 1e10, -1e10, nan, -0.5}) Put(top, RealValue(key), RealValue(key));
  Put(top, Str("2"), Str("string two"));
  Put(top, Kind(VALUE_INT64, 77), Str("int64 key"));
  Put(top, Kind(VALUE_INT32, 5), Str("int32 key"));
  Put(top, Kind(VALUE_UNDEFINED, 0), Str("undefined key"));
  Put(top, Kind(VALUE_PTR, 0x1234), Str("pointer key"));
  Put(top, Rows({2}), Str("array key"));
  // A second array with the same content checks that key merging also holds for array keys.
  Put(top, Rows({2}), Str("same array text"));
  Put(top, Kind(VALUE_STRING, 0), Str("no-text key"));
  // Values of every kind.
  Put(top, Str("undefined"), Kind(VALUE_UNDEFINED, 0));
  Put(top, Str("int64"), Kind(VALUE_INT64, 5));
  Put(top, Str("int32"), Kind(VALUE_INT32, 5));
  Put(top, Str("pointer"), Kind(VALUE_PTR, 0x1234));
  Put(top, Str("no text"), Kind(VALUE_STRING, 0));
  Put(top, Str("no array"), Kind(VALUE_ARRAY, 0));
  Put(top, Str("rows"), Rows({3, 0, 2}));
  Put(top, Str("empty rows"), Rows({0}));
  Put(top, Str("dead map"), Marked(9999, DS_MARK_MAP));
  Put(top, Str("dead list"), Marked(9999, DS_MARK_LIST));
  Put(top, Str("negative mark"), Marked(-1, DS_MARK_MAP));
  Put(top, Str("both marks"), Marked(top, DS_MARK_MAP | DS_MARK_LIST));
  // The map holding itself is already on the path, so this value prints null.
  Put(top, Str("self"), Marked(top, DS_MARK_MAP));
  const int32_t empty = AllocDsMapSlot();
  Put(top, Str("empty map"), Marked(empty, DS_MARK_MAP));
  CDS_List* emptyList = new CDS_List();
  Put(top, Str("empty list"), Marked(DsList_Register(emptyList), DS_MARK_LIST));
  CDS_List* list = new CDS_List();
  const int32_t listIndex = DsList_Register(list);
  Push(list, RealValue(1));
  Push(list, Str("two"));
  // Inside the list, the top map and the list itself are both ancestors, giving the two nulls in
  // the spot check below; Rows({1, 1}) gives elements 0 and 10.
  Push(list, Marked(top, DS_MARK_MAP));
  Push(list, Marked(listIndex, DS_MARK_LIST));
  Push(list, Kind(VALUE_UNDEFINED, 0));
  Push(list, Rows({1, 1}));
  Put(top, Str("list"), Marked(listIndex, DS_MARK_LIST));

  // The spot checks below look in the reference text, so they pin json-c's own layout rather than
  // ours.
  const std::string expected = JsonCTree::Text(top);
  EXPECT_EQ(Ours(top), expected);
  // Spot checks of json-c's layout, so that the reference itself is pinned.
  for (const char* part : {"\"r1\": -0.0,", "\"r21\": NaN,", "\"r24\": -Infinity,", "\"r12\": 1e+21,",
                           "\"r9\": 10000000000000000.0,", "\"s4\": \"\\u0001\\u0002\\u001e\\u001f\x7f\",",
                           "\"s2\": \"a\\/b\",", "\"empty map\": { },", "\"rows\": [ 0.0, 1.0, 2.0, 20.0, 21.0 ],",
                           "\"list\": [ 1.0, \"two\", null, null, { }, [ 0.0, 10.0 ] ],"}) {
    EXPECT_NE(expected.find(part), std::string::npos) << part;
  }
  // The whole text opens with a brace, a space and a quoted key, and closes with a space and a
  // brace.
  EXPECT_EQ(expected.rfind("{ \"", 0), 0u);
  EXPECT_EQ(expected.substr(expected.size() - 2), " }");
  // An empty map prints a space between its braces.
  EXPECT_EQ(Ours(empty), "{ }");
}

TEST_F(JsonEncodeTest, NestingPastTheLimitIsNull) {
  // A chain of lists, each holding the next, from a map: the innermost ones are null.
  const int32_t top = AllocDsMapSlot();
  ScriptValue next = RealValue(7);
  // Each new list holds the value built so far, starting from the real 7, so the top map ends up
  // holding a chain kJsonMaxDepth + 5 lists deep. The map takes one place on the path, so the
  // lists past the limit become null, their parent prints [ null ], and 7.0 never appears.
  for (int i = 0; i < kJsonMaxDepth + 5; ++i) {
    CDS_List* list = new CDS_List();
    list->Add(&next);
    // The list keeps its own copy, so the record is released before it is reused for the next
    // mark.
    ReleaseValue(&next);
    next = Marked(DsList_Register(list), DS_MARK_LIST);
  }
  Put(top, Str("deep"), next);
  const std::string text = Ours(top);
  EXPECT_EQ(text, JsonCTree::Text(top));
  EXPECT_NE(text.find("[ null ]"), std::string::npos);
  EXPECT_EQ(text.find("7.0"), std::string::npos);
}

// Random trees: maps, lists and script arrays of random depth holding random reals (any bit
// pattern), texts of any bytes, keys of several kinds, and marks back up the tree.
class RandomTree {
 public:
  explicit RandomTree(uint32_t seed) : m_random(seed) {}

  // The map is recorded in m_maps before it is filled, so its own values can point back to it.
  // Past depth 3 it gets at most 2 entries, otherwise up to 8.
  int32_t Map(int depth) {
    const int32_t index = AllocDsMapSlot();
    m_maps.push_back(index);
    const int count = Below(depth > 3 ? 3 : 9);
    for (int i = 0; i < count; ++i) {
      ScriptValue key = Key();
      ScriptValue value = Value(depth + 1);
      DsMap_Get(index)->Add(&key, &value);
      ReleaseValue(&key);
      ReleaseValue(&value);
    }
    return index;
  }

 private:
  // Gives a number from 0 to n - 1, so n must be positive.
  int Below(int n) { return static_cast<int>(m_random() % static_cast<uint32_t>(n)); }

  std::string Bytes() {
    std::string s;
    const int length = Below(12);
    // Up to 11 bytes, each from 1 to 255, never 0, so the text survives as a C string.
    for (int i = 0; i < length; ++i) s += static_cast<char>(1 + Below(255));
    return s;
  }

  // The four kinds of real are: any 64-bit pattern (NaN and infinities included), an int32 divided
  // by 2^0 to 2^19, an unsigned 32-bit value scaled by 2^-70 to 2^69, or a whole number from -1000
  // to 999.
  double Real() {
    switch (Below(4)) {
      case 0: {
        uint64_t bits = (static_cast<uint64_t>(m_random()) << 32) | m_random();
        double d;
        std::memcpy(&d, &bits, sizeof(d));
        return d;
      }
      case 1: return static_cast<double>(static_cast<int32_t>(m_random())) / (1 << Below(20));
      case 2: return std::ldexp(static_cast<double>(m_random()), Below(140) - 70);
      default: return static_cast<double>(Below(2000) - 1000);
    }
  }

  ScriptValue Key() {
    ScriptValue key{};
    // A random real; a small real with one decimal such as 3.7; a digit text from 0 to 4 that can
    // print like a real key; or random bytes (three draws in six).
    switch (Below(6)) {
      case 0: SetReal(&key, Real()); break;
      case 1: SetReal(&key, Below(5) + Below(10) / 10.0); break;
      case 2: SetString(&key, std::to_string(Below(5)).c_str()); break;
      default: SetString(&key, Bytes().c_str()); break;
    }
    return key;
  }

  // A real, a text, the empty text or a kind json writes as null or { }.
  ScriptValue Scalar() {
    ScriptValue v{};
    switch (Below(6)) {
      case 0: case 1: SetReal(&v, Real()); break;
      case 2: case 3: SetString(&v, Bytes().c_str()); break;
      case 4: v.kind = static_cast<uint32_t>(VALUE_INT64 + Below(4)); break;  // int64, int32, undefined, pointer
      default: SetString(&v, ""); break;
    }
    return v;
  }

  ScriptValue Value(int depth) {
    ScriptValue v{};
    // Past depth 4 only cases 0 to 3 are drawn, and none of them creates a new map or list, so
    // every tree is finite.
    switch (Below(depth > 4 ? 4 : 8)) {
      case 0: case 1: return Scalar();
      case 2: {
        // A map made before: an ancestor is written as null, any other one again in full.
        v = RealValue(m_maps[static_cast<size_t>(Below(static_cast<int>(m_maps.size())))]);
        v.kind = DS_MARK_MAP;
        break;
      }
      case 3: {
        SetUndefined(&v);
        // Up to 2 rows of up to 3 scalars each.
        const int rows = Below(3);
        for (int r = 0; r < rows; ++r) {
          const int length = Below(4);
          for (int c = 0; c < length; ++c) {
            ScriptValue element = Scalar();
            int32_t index = 0;
            EncodeArrayIndex(r, c, &index);
            SetValueElement(&v, &element, index);
            ReleaseValue(&element);
          }
        }
        break;
      }
      case 4: case 5: {
        // The fresh map joins m_maps, so values drawn later may mark it again and print it in
        // full.
        v = RealValue(Map(depth));
        v.kind = DS_MARK_MAP;
        break;
      }
      default: {
        // A registered list of up to 5 values, one level deeper.
        CDS_List* list = new CDS_List();
        const int32_t index = DsList_Register(list);
        const int count = Below(6);
        for (int i = 0; i < count; ++i) {
          ScriptValue item = Value(depth + 1);
          list->Add(&item);
          ReleaseValue(&item);
        }
        v = RealValue(index);
        v.kind = DS_MARK_LIST;
        break;
      }
    }
    return v;
  }

  std::mt19937 m_random;
  std::vector<int32_t> m_maps;
};

TEST_F(JsonEncodeTest, RandomTreesPrintAsJsonC) {
  // Fixed seeds 1 to 400 give the same trees on every run. A mismatch names the seed and stops the
  // test, and each top map is destroyed before the next seed.
  for (uint32_t seed = 1; seed <= 400; ++seed) {
    const int32_t top = RandomTree(seed).Map(0);
    ASSERT_EQ(Ours(top), JsonCTree::Text(top)) << "seed " << seed;
    DsMap_Destroy(top);
  }
}

}  // namespace
