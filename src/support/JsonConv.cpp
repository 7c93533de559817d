#include "support/JsonConv.h"

#include <json-c/json.h>

#include <cctype>
#include <cstdio>
#include <cstring>
#include <vector>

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

// ---- Script values to json-c ----

// The maps and lists being written, outermost first: one met again is written as null.
class Encoder {
 public:
  // Null when the map is already being written or the path is too deep.
  json_object* FromDsMap(const CDS_Map* map) {
    if (!Enter(map)) return nullptr;
    json_object* object = json_object_new_object();
    HashIterator<DsMapEntry> it;
    for (DsMapEntry* e = it.Begin(map->GetHash()); e; e = it.Next()) {
      const std::string key = KeyText(&e->key);
      json_object_object_add(object, key.c_str(), FromValue(&e->value));
    }
    m_path.pop_back();
    return object;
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

  json_object* FromDsList(const CDS_List* list) {
    if (!Enter(list)) return nullptr;
    json_object* array = json_object_new_array_ext(list->Size());
    for (int32_t i = 0; i < list->Size(); ++i) json_object_array_add(array, FromValue(list->GetItem(i)));
    m_path.pop_back();
    return array;
  }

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
      case VALUE_UNDEFINED: return json_object_new_object();
      default: return nullptr;
    }
  }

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
  json_object* object = Encoder().FromDsMap(map);
  const char* text = json_object_to_json_string(object);
  out->assign(text != nullptr ? text : "");
  json_object_put(object);
  return true;
}
