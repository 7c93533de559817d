#include "function/Function_Data_Structures.h"

#include <functional>

#include "base/ErrorSink.h"
#include "code/Code_Function.h"
#include "function/Function_Args.h"
#include "platform/Numeric.h"
#include "support/Support_Data_Structures.h"

namespace {

constexpr char kNoStructure[] = "Data structure with index does not exist.";

// ---- Containers of each kind ----
//
// Structure indices are the argument rounded (IdOrNaN: another kind names nothing), except
// where a row truncates.

const DsTable<CDS_List>& TableOf(const CDS_List*) { return DsState().lists; }
const DsTable<CDS_Map>& TableOf(const CDS_Map*) { return DsState().maps; }
void DestroyIndex(const CDS_List*, int32_t index) { DsList_DestroyIndex(index); }
void DestroyIndex(const CDS_Map*, int32_t index) { DsMap_DestroyIndex(index); }

// The container an index names, or null after reporting that it does not exist.
template <typename T>
T* At(int32_t index) {
  T* container = TableOf(static_cast<T*>(nullptr)).Get(index);
  if (container == nullptr) ReportRuntimeError(kNoStructure, false);
  return container;
}

// *_destroy: an index outside the table is reported, an empty slot ignored.
template <typename T>
void Destroy(int32_t index) {
  if (index < 0 || index >= TableOf(static_cast<T*>(nullptr)).Count()) {
    ReportRuntimeError(kNoStructure, false);
    return;
  }
  DestroyIndex(static_cast<T*>(nullptr), index);
}

template <typename T>
void Copy(int32_t destination, int32_t source) {
  T* to = At<T>(destination);
  if (to == nullptr) return;
  if (T* from = At<T>(source)) to->Copy(from);
}

template <typename T>
bool IsEmpty(const T& container) {
  return container.Size() == 0;
}

// `Method` of an existing container, its answer dropped.
template <typename T, auto Method>
struct Edit {
  template <typename... A>
  void operator()(int32_t index, A... a) const {
    if (T* container = At<T>(index)) std::invoke(Method, *container, a...);
  }
};

// `Method`'s answer for an existing container; the result stays as it came in for none.
template <typename T, auto Method>
struct Query {
  template <typename... A>
  void operator()(ScriptValue* result, int32_t index, A... a) const {
    if (T* container = At<T>(index)) SetResult(result, std::invoke(Method, *container, a...));
  }
};

// ---- Results ----

// A copy of a stored value with its marks removed, or undefined for none.
void SetResultPlain(ScriptValue* result, const ScriptValue* stored) {
  if (stored == nullptr) {
    SetUndefined(result);
    return;
  }
  CopyValue(result, stored);
  result->kind &= kValueKindMask;
}
void SetResultKey(ScriptValue* result, const DsMapEntry* entry) {
  if (entry != nullptr) CopyValue(result, &entry->key); else SetUndefined(result);
}

// ---- ds_exists ----

bool DsExists(int32_t index, int32_t kind) {
  switch (kind) {
    case DS_TYPE_MAP: return DsMap_Get(index) != nullptr;
    case DS_TYPE_LIST: return DsList_Get(index) != nullptr;
    default: return false;  // stacks, queues, grids and priority queues: none exists
  }
}

// ---- ds_list ----

int32_t DsListCreate() { return DsList_Register(new CDS_List()); }

void DsListAdd(ScriptValue*, CInstance*, CInstance*, int32_t argc, ScriptValue* args) {
  if (argc < 2) {  // nothing to add
    ReportRuntimeError(kNoStructure, false);
    return;
  }
  if (CDS_List* list = At<CDS_List>(Arg<RoundIdOrNaN>(argc, args, 0))) {
    for (int32_t i = 1; i < argc; ++i) list->Add(&args[i]);
  }
}

void DsListSetPre(ScriptValue* result, int32_t index, int32_t position, const ScriptValue* value) {
  CDS_List* list = At<CDS_List>(index);
  if (list == nullptr) return;
  list->Set(position, value);
  CopyValue(result, value);
}

void DsListFindValue(ScriptValue* result, int32_t index, int32_t position) {
  if (CDS_List* list = At<CDS_List>(index)) SetResultPlain(result, list->GetItem(position));
}

// Marks the item at a position as naming a structure; outside the list nothing is written and
// the result is undefined.
template <uint32_t Mark>
void MarkListItem(ScriptValue* result, int32_t index, int32_t position) {
  CDS_List* list = At<CDS_List>(index);
  if (list == nullptr) return;
  ScriptValue* item = list->GetItem(position);
  if (item != nullptr) item->kind |= Mark;
  SetResultPlain(result, item);
}

// ---- ds_map ----

void DsMapCreate(ScriptValue* result, CInstance*, CInstance*, int32_t argc, ScriptValue* args) {
  // Called internally with a bucket count (truncated); scripts get the default map.
  CDS_Map* map = argc >= 1 ? new CDS_Map(Arg<TruncIdOrNaN>(argc, args, 0)) : new CDS_Map();
  SetReal(result, DsMap_Register(map));
}

// The adders and replacers answer 0 also for a bad index.
template <bool (CDS_Map::*Store)(const ScriptValue*, const ScriptValue*)>
bool MapStore(int32_t index, const ScriptValue* key, const ScriptValue* value) {
  CDS_Map* map = At<CDS_Map>(index);
  return map != nullptr && (map->*Store)(key, value);
}

void DsMapSetPre(ScriptValue* result, int32_t index, const ScriptValue* key, const ScriptValue* value) {
  CopyValue(result, value);  // the result even when the map does not exist
  if (CDS_Map* map = At<CDS_Map>(index)) map->Set(key, value);
}

// The value argument of the *_list and *_map adders: a plain real whose truncation names a live
// structure of that kind, stored with the mark that makes the map own it. False after reporting.
bool NestedValue(const ScriptValue* value, uint32_t mark, ScriptValue* marked) {
  const bool isMap = mark == DS_MARK_MAP;
  if (value->kind == VALUE_REAL) {
    const int32_t index = num::TruncInt32(value->real);
    if (isMap ? DsMap_Get(index) != nullptr : DsList_Get(index) != nullptr) {
      *marked = *value;
      marked->kind = mark;
      return true;
    }
  }
  ReportRuntimeError(isMap ? "Invalid map index for value" : "Invalid list index for value", false);
  return false;
}

// Answers 0 also for a bad index or value.
template <bool (CDS_Map::*Store)(const ScriptValue*, const ScriptValue*), uint32_t Mark>
bool StoreNested(int32_t index, const ScriptValue* key, const ScriptValue* value) {
  CDS_Map* map = At<CDS_Map>(index);
  ScriptValue marked{};
  if (map == nullptr || !NestedValue(value, Mark, &marked)) return false;
  return (map->*Store)(key, &marked);
}

void DsMapFindValue(ScriptValue* result, int32_t index, const ScriptValue* key) {
  CDS_Map* map = At<CDS_Map>(index);
  if (map == nullptr) return;
  const DsMapEntry* entry = map->Find(key);
  SetResultPlain(result, entry ? &entry->value : nullptr);
}

// The key of FindFirst, FindLast, FindNext or FindPrevious; undefined for none.
template <auto Find>
struct MapKey {
  template <typename... A>
  void operator()(ScriptValue* result, int32_t index, A... a) const {
    if (CDS_Map* map = At<CDS_Map>(index)) SetResultKey(result, std::invoke(Find, *map, a...));
  }
};

// Short names for the rules of the table below: a structure index (rounded, or truncated), a
// position in a list, a value.
using Ds = RoundIdOrNaN;
using Pos = RoundIdOrNaN;
using V = Value;
using List = CDS_List;
using Map = CDS_Map;
using NoOut = Fixed<nullptr>;

// In registration order, which fixes the call numbers.
constexpr BuiltinSpec kFunctions[] = {
    Bind<"ds_set_precision", &SetDsPrecision, IdOrNaN>(),
    Bind<"ds_exists", &DsExists, Ds, RoundIdOrNaN>(),

    Bind<"ds_list_create", &DsListCreate>(),
    Bind<"ds_list_destroy", &Destroy<List>, Ds>(),
    Bind<"ds_list_clear", Edit<List, &List::Clear>{}, Ds>(),
    Bind<"ds_list_copy", &Copy<List>, Ds, Ds>(),
    Bind<"ds_list_size", Query<List, &List::Size>{}, Result, Ds>(),
    Bind<"ds_list_empty", Query<List, &IsEmpty<List>>{}, Result, Ds>(),
    {"ds_list_add", DsListAdd, -1},
    Bind<"ds_list_insert", Edit<List, &List::Insert>{}, Ds, Pos, V>(),
    Bind<"ds_list_set", Edit<List, &List::Set>{}, Ds, Pos, V, NoOut>(),
    Bind<"ds_list_set_pre", &DsListSetPre, Result, Ds, Pos, V>(),
    Bind<"ds_list_set_post", Edit<List, &List::Set>{}, Ds, Pos, V, Result>(),
    Bind<"ds_list_replace", Edit<List, &List::Replace>{}, Ds, Pos, V>(),
    Bind<"ds_list_delete", Edit<List, &List::Delete>{}, Ds, Pos>(),
    // The list index is truncated toward zero here.
    Bind<"ds_list_find_index", Query<List, &List::FindIndex>{}, Result, TruncIdOrNaN, V>(),
    Bind<"ds_list_find_value", &DsListFindValue, Result, Ds, Pos>(),
    Bind<"ds_list_mark_as_list", &MarkListItem<DS_MARK_LIST>, Result, Ds, Pos>(),
    Bind<"ds_list_mark_as_map", &MarkListItem<DS_MARK_MAP>, Result, Ds, Pos>(),
    Bind<"ds_list_sort", Edit<List, &List::Sort>{}, Ds, Flag>(),
    Bind<"ds_list_shuffle", Edit<List, &List::Shuffle>{}, Ds>(),

    {"ds_map_create", DsMapCreate, 0},
    Bind<"ds_map_destroy", &Destroy<Map>, Ds>(),
    Bind<"ds_map_clear", Edit<Map, &Map::Clear>{}, Ds>(),
    Bind<"ds_map_copy", &Copy<Map>, Ds, Ds>(),
    Bind<"ds_map_size", Query<Map, &Map::Size>{}, Result, Ds>(),
    Bind<"ds_map_empty", Query<Map, &IsEmpty<Map>>{}, Result, Ds>(),
    Bind<"ds_map_add", &MapStore<&Map::Add>, Ds, V, V>(),
    Bind<"ds_map_set", Edit<Map, &Map::Set>{}, Ds, V, V, NoOut>(),
    Bind<"ds_map_set_pre", &DsMapSetPre, Result, Ds, V, V>(),
    Bind<"ds_map_set_post", Edit<Map, &Map::Set>{}, Ds, V, V, Result>(),
    Bind<"ds_map_add_list", &StoreNested<&Map::Add, DS_MARK_LIST>, Ds, V, V>(),
    Bind<"ds_map_add_map", &StoreNested<&Map::Add, DS_MARK_MAP>, Ds, V, V>(),
    Bind<"ds_map_replace", &MapStore<&Map::Replace>, Ds, V, V>(),
    Bind<"ds_map_replace_list", &StoreNested<&Map::Replace, DS_MARK_LIST>, Ds, V, V>(),
    Bind<"ds_map_replace_map", &StoreNested<&Map::Replace, DS_MARK_MAP>, Ds, V, V>(),
    Bind<"ds_map_delete", Edit<Map, &Map::Delete>{}, Ds, V>(),
    Bind<"ds_map_exists", Query<Map, &Map::Exists>{}, Result, Ds, V>(),
    Bind<"ds_map_find_value", &DsMapFindValue, Result, Ds, V>(),
    Bind<"ds_map_find_first", MapKey<&Map::FindFirst>{}, Result, Ds>(),
    Bind<"ds_map_find_last", MapKey<&Map::FindLast>{}, Result, Ds>(),
    Bind<"ds_map_find_next", MapKey<&Map::FindNext>{}, Result, Ds, V>(),
    Bind<"ds_map_find_previous", MapKey<&Map::FindPrevious>{}, Result, Ds, V>(),
};

}  // namespace

void RegisterDataStructureFunctions() {
  RegisterBuiltinTable(kFunctions);
}
