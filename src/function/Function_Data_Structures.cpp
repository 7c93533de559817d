#include "function/Function_Data_Structures.h"

#include <cstring>
#include <functional>

#include "base/ErrorSink.h"
#include "base/VCL.h"
#include "code/Code_Function.h"
#include "function/Function_Args.h"
#include "platform/Numeric.h"
#include "support/SecureSave.h"
#include "support/Support_Data_Structures.h"
#include "support/Support_State.h"

namespace {

constexpr char kNoStructure[] = "Data structure with index does not exist.";

// ---- Containers of each kind ----
//
// Structure indices are the argument rounded (IdOrNaN: another kind names nothing), except
// where a row truncates.

// The tables are read where they are (not through DsState()), so that a built-in reaching a
// container makes no call.
DsTable<CDS_List>& TableOf(const CDS_List*) { return g_support.dataStructures.lists; }
DsTable<CDS_Map>& TableOf(const CDS_Map*) { return g_support.dataStructures.maps; }
DsTable<CDS_Stack>& TableOf(const CDS_Stack*) { return g_support.dataStructures.stacks; }
DsTable<CDS_Queue>& TableOf(const CDS_Queue*) { return g_support.dataStructures.queues; }
DsTable<CDS_Priority>& TableOf(const CDS_Priority*) { return g_support.dataStructures.priorities; }
DsTable<CDS_Grid>& TableOf(const CDS_Grid*) { return g_support.dataStructures.grids; }
template <typename T>
DsTable<T>& TableFor() {
  return TableOf(static_cast<T*>(nullptr));
}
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

// The *_destroy of kinds that no mark names: an empty slot is reported as a bad index is.
template <typename T>
void DestroyOwned(int32_t index) {
  T* container = At<T>(index);
  if (container == nullptr) return;
  TableFor<T>().Detach(index);
  delete container;
}

template <typename T>
int32_t Create() {
  return TableFor<T>().Add(new T());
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
  if (stored->Kind() == VALUE_REAL) {  // a real owns nothing: its bits and plain kind
    result->real = stored->real;
    result->kind = VALUE_REAL;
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
    case DS_TYPE_STACK: return DsStack_Get(index) != nullptr;
    case DS_TYPE_QUEUE: return DsQueue_Get(index) != nullptr;
    case DS_TYPE_GRID: return DsGrid_Get(index) != nullptr;
    case DS_TYPE_PRIORITY: return DsPriority_Get(index) != nullptr;
    default: return false;
  }
}

// ---- ds_list ----

int32_t DsListCreate() { return DsList_Register(new CDS_List()); }

// The live list a real argument names (rounded, as RoundIdOrNaN reads it), or null.
inline CDS_List* LiveListOf(const ScriptValue& arg) {
  if (arg.Kind() != VALUE_REAL) return nullptr;
  return TableFor<CDS_List>().GetRounded(arg.real);
}

// A reals form's answer {real, true}. Its fields are set one by one: so the compiler writes the
// flag as the constant it is, rather than widening a flag that the ways out share with it.
inline BuiltinRealsAnswer RealsAnswered(double real) {
  BuiltinRealsAnswer answer;
  answer.real = real;
  answer.answered = true;
  return answer;
}

[[gnu::noinline]] void DsListAddGeneral(int32_t argc, ScriptValue* args) {
  if (argc < 2) {  // nothing to add
    ReportRuntimeError(kNoStructure, false);
    return;
  }
  if (CDS_List* list = At<CDS_List>(Arg<RoundIdOrNaN>(argc, args, 0))) {
    for (int32_t i = 1; i < argc; ++i) list->Add(&args[i]);
  }
}

// ds_list_add's direct form: one real appended to a live list with room.
bool DsListAddDirect(ScriptValue*, int32_t argc, const ScriptValue* args) {
  if (argc != 2) return false;
  CDS_List* list = LiveListOf(args[0]);
  return list != nullptr && list->AddInPlace(&args[1]);
}
// Its reals form: the one real appended to a live list with room.
BuiltinRealsAnswer DsListAddReals(const ScriptValue* args) {
  if (args[1].Kind() != VALUE_REAL) __builtin_unreachable();  // (the caller's promise: no test)
  CDS_List* list = TableFor<CDS_List>().GetRounded(args[0].real);
  if (list == nullptr || !list->AddInPlace(&args[1])) return {0.0, false};
  return RealsAnswered(0.0);
}
void DsListAdd(ScriptValue* result, CInstance*, CInstance*, int32_t argc, ScriptValue* args) {
  if (!DsListAddDirect(result, argc, args)) DsListAddGeneral(argc, args);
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
  ScriptValue* item = list->ItemToWrite(position);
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

// ds_map_find_value, ds_map_exists, ds_map_add and ds_map_replace: their direct forms answer for a
// real naming a live map and a key (and a value) given; any other call goes through the row's
// adapter, which reports what it always did.
CDS_Map* LiveMapOf(const ScriptValue& arg) {
  if (arg.Kind() != VALUE_REAL) return nullptr;
  return TableFor<CDS_Map>().Get(num::RoundInt32(arg.real));
}
bool DsMapFindValueDirect(ScriptValue* result, int32_t argc, const ScriptValue* args) {
  const CDS_Map* map = argc >= 2 ? LiveMapOf(args[0]) : nullptr;
  if (map == nullptr) return false;
  const DsMapEntry* entry = map->Find(&args[1]);
  SetResultPlain(result, entry ? &entry->value : nullptr);
  return true;
}
bool DsMapExistsDirect(ScriptValue* result, int32_t argc, const ScriptValue* args) {
  const CDS_Map* map = argc >= 2 ? LiveMapOf(args[0]) : nullptr;
  if (map == nullptr) return false;
  SetReal(result, map->Exists(&args[1]) ? 1.0 : 0.0);
  return true;
}
template <bool (CDS_Map::*Store)(const ScriptValue*, const ScriptValue*)>
bool DsMapStoreDirect(ScriptValue* result, int32_t argc, const ScriptValue* args) {
  CDS_Map* map = argc >= 3 ? LiveMapOf(args[0]) : nullptr;
  if (map == nullptr) return false;
  SetReal(result, (map->*Store)(&args[1], &args[2]) ? 1.0 : 0.0);
  return true;
}

// The key of FindFirst, FindLast, FindNext or FindPrevious; undefined for none.
template <auto Find>
struct MapKey {
  template <typename... A>
  void operator()(ScriptValue* result, int32_t index, A... a) const {
    if (CDS_Map* map = At<CDS_Map>(index)) SetResultKey(result, std::invoke(Find, *map, a...));
  }
};

// ---- Text forms ----

// A new memory-manager text handed to the result (which holds nothing yet).
void SetResultText(ScriptValue* result, char* text) {
  if (text == nullptr) {
    SetString(result, "");
    return;
  }
  result->str = text;
  result->kind = VALUE_STRING;
}

template <typename T, char* (*Write)(const T*)>
void WriteText(ScriptValue* result, int32_t index) {
  if (const T* container = At<T>(index)) SetResultText(result, Write(container));
}

bool IsNumber(const ScriptValue& v) {
  return v.Kind() == VALUE_REAL || v.Kind() == VALUE_INT32 || v.Kind() == VALUE_INT64;
}

// The arguments of a *_read: the structure and the text, each read with its kind-checked
// accessor (a wrong kind is the accessor's fatal error, and then nothing is read), and the legacy
// flag (exactly three arguments, the third above 0). False when nothing is to be read.
bool ReadArguments(int32_t argc, ScriptValue* args, int32_t* index, const char** text, bool* legacy) {
  if (argc < 2) return false;
  *index = GetArgumentInt(args, 0);
  if (!IsNumber(args[0])) return false;
  *text = GetArgumentString(args, 1);
  if (args[1].Kind() != VALUE_STRING) return false;
  *legacy = argc == 3 && GetArgumentInt(args, 2) > 0;
  return true;
}

template <typename T, bool (*Read)(T*, const char*, bool)>
void ReadText(ScriptValue*, CInstance*, CInstance*, int32_t argc, ScriptValue* args) {
  int32_t index = 0;
  const char* text = nullptr;
  bool legacy = false;
  if (!ReadArguments(argc, args, &index, &text, &legacy)) return;
  if (T* container = At<T>(index)) Read(container, text, legacy);
}

// ---- Results of the stack, queue and priority queue ----

// A copy of a stored value, or real 0 for none.
void SetResultOrZero(ScriptValue* result, const ScriptValue* stored) {
  if (stored != nullptr) CopyValue(result, stored); else SetReal(result, 0.0);
}

// The value `Method` answers: a copy, or real 0 when it answers none.
template <typename T, auto Method>
struct Take {
  void operator()(ScriptValue* result, int32_t index) const {
    if (T* container = At<T>(index)) SetResultOrZero(result, std::invoke(Method, *container));
  }
};

// The value `Method` answers: a copy, or undefined when it answers none.
template <typename T, auto Method>
struct Find {
  template <typename... A>
  void operator()(ScriptValue* result, int32_t index, A... a) const {
    if (T* container = At<T>(index)) SetResultPlain(result, std::invoke(Method, *container, a...));
  }
};

// ---- ds_stack ----

// The stack index is truncated here; with no value to push the call is reported.
void DsStackPush(ScriptValue*, CInstance*, CInstance*, int32_t argc, ScriptValue* args) {
  if (argc < 2) {
    ReportRuntimeError(kNoStructure, false);
    return;
  }
  if (CDS_Stack* stack = At<CDS_Stack>(Arg<TruncIdOrNaN>(argc, args, 0))) {
    for (int32_t i = 1; i < argc; ++i) stack->Push(&args[i]);
  }
}

// ---- ds_queue ----

// With no value to enqueue nothing happens, not even the index check.
void DsQueueEnqueue(ScriptValue*, CInstance*, CInstance*, int32_t argc, ScriptValue* args) {
  if (argc < 2) return;
  if (CDS_Queue* queue = At<CDS_Queue>(Arg<RoundIdOrNaN>(argc, args, 0))) {
    for (int32_t i = 1; i < argc; ++i) queue->Enqueue(&args[i]);
  }
}

// ---- ds_priority ----

// The removed value, or real 0 when the queue is empty.
template <bool (CDS_Priority::*Remove)(ScriptValue*)>
void PriorityDelete(ScriptValue* result, int32_t index) {
  CDS_Priority* queue = At<CDS_Priority>(index);
  if (queue == nullptr) return;
  ScriptValue removed{};
  if ((queue->*Remove)(&removed)) {
    *result = removed;
  } else {
    SetReal(result, 0.0);
  }
}

// ---- ds_grid ----

int32_t DsGridCreate(int32_t width, int32_t height) { return DsState().grids.Add(new CDS_Grid(width, height)); }

void DsGridResize(int32_t index, double width, double height) {
  CDS_Grid* grid = At<CDS_Grid>(index);
  if (grid == nullptr) return;
  if (!(width > 0) || !(height > 0)) {
    ReportRuntimeError("Error: Can not resize a grid with a dimension of 0\n", true);
    return;
  }
  grid->Resize(num::RoundInt32(width), num::RoundInt32(height));
}

// The cell (x, y) of a live grid for a single-cell write, or null after the console line that
// says it is outside the grid.
ScriptValue* CellToWrite(int32_t index, int32_t x, int32_t y) {
  CDS_Grid* grid = At<CDS_Grid>(index);
  if (grid == nullptr) return nullptr;
  if (!grid->InRange(x, y)) {
    OutputConsole->Output("Grid %d, index out of bounds writing [%d,%d] - size is [%d,%d]\n", index, x, y,
                          grid->Width(), grid->Height());
    return nullptr;
  }
  return &grid->Cell(x, y);
}

void DsGridSet(int32_t index, int32_t x, int32_t y, const ScriptValue* value) {
  if (ScriptValue* cell = CellToWrite(index, x, y)) DsGridCellOp(DS_GRID_SET, cell, value);
}

void DsGridSetPre(ScriptValue* result, int32_t index, int32_t x, int32_t y, const ScriptValue* value) {
  ScriptValue* cell = CellToWrite(index, x, y);
  if (cell == nullptr) return;
  CopyValue(result, value);
  DsGridCellOp(DS_GRID_SET, cell, value);
}

void DsGridSetPost(ScriptValue* result, int32_t index, int32_t x, int32_t y, const ScriptValue* value) {
  ScriptValue* cell = CellToWrite(index, x, y);
  if (cell == nullptr) return;
  CopyValue(result, cell);
  DsGridCellOp(DS_GRID_SET, cell, value);
}

template <DsGridOp Op>
void DsGridCell(int32_t index, int32_t x, int32_t y, const ScriptValue* value) {
  if (ScriptValue* cell = CellToWrite(index, x, y)) DsGridCellOp(Op, cell, value);
}

void DsGridGet(ScriptValue* result, int32_t index, int32_t x, int32_t y) {
  const CDS_Grid* grid = At<CDS_Grid>(index);
  if (grid == nullptr) return;
  if (grid->InRange(x, y)) CopyValue(result, &grid->Cell(x, y)); else SetReal(result, 0.0);
}

// The unchecked pair: no messages, but never a cell outside a live grid.
void DsGridSetFast(int32_t index, int32_t x, int32_t y, const ScriptValue* value) {
  CDS_Grid* grid = DsGrid_Get(index);
  if (grid != nullptr && grid->InRange(x, y)) DsGridCellOp(DS_GRID_SET, &grid->Cell(x, y), value);
}
void DsGridGetFast(ScriptValue* result, int32_t index, int32_t x, int32_t y) {
  const CDS_Grid* grid = DsGrid_Get(index);
  if (grid != nullptr && grid->InRange(x, y)) CopyValue(result, &grid->Cell(x, y));
}

template <DsGridOp Op>
void DsGridRegionOp(int32_t index, int32_t x1, int32_t y1, int32_t x2, int32_t y2, const ScriptValue* value) {
  CDS_Grid* grid = At<CDS_Grid>(index);
  if (grid == nullptr) return;
  const DsGridSpan span = grid->Region(x1, y1, x2, y2);
  if (value->kind == VALUE_REAL) {
    // A plain real: one tight pass over the real cells, then the other cells, if any, on their
    // own (each cell's result depends on that cell alone).
    const ScriptValue real = RealValue(value->real);
    const double d = real.real;
    int64_t others = 0;
    for (int32_t y = span.y0; y <= span.y1; ++y) {
      ScriptValue* row = &grid->Cell(0, y);
      for (int32_t x = span.x0; x <= span.x1; ++x) {
        ScriptValue& cell = row[x];
        const bool isReal = cell.kind == VALUE_REAL;
        others += !isReal;
        const double r = cell.real;
        const double next = Op == DS_GRID_SET ? d : (Op == DS_GRID_ADD ? r + d : r * d);
        if (isReal) cell.real = next;
      }
    }
    if (others > 0 && Op != DS_GRID_MULTIPLY) {
      DsGrid_VisitEach(*grid, span, [&real](int32_t, int32_t, ScriptValue& cell) {
        if (cell.kind != VALUE_REAL) DsGridCellOpGeneral(Op, &cell, &real);
      });
    }
    return;
  }
  ScriptValue v = DsCopyOf(value);
  DsGrid_VisitEach(*grid, span, [&](int32_t, int32_t, ScriptValue& cell) { DsGridCellOp(Op, &cell, &v); });
  ReleaseValue(&v);
}

template <DsGridOp Op>
void DsGridDiskOp(int32_t index, double xm, double ym, double r, const ScriptValue* value) {
  CDS_Grid* grid = At<CDS_Grid>(index);
  if (grid == nullptr) return;
  DsGrid_VisitDisk(*grid, xm, ym, r, [&](int32_t, int32_t, ScriptValue& cell) { DsGridCellOp(Op, &cell, value); });
}

template <DsGridOp Op>
void DsGridGridRegionOp(int32_t destination, int32_t source, int32_t x1, int32_t y1, int32_t x2, int32_t y2,
                        int32_t xpos, int32_t ypos) {
  CDS_Grid* to = At<CDS_Grid>(destination);
  if (to == nullptr) return;
  if (const CDS_Grid* from = At<CDS_Grid>(source)) DsGrid_ApplyGridRegion(Op, to, from, x1, y1, x2, y2, xpos, ypos);
}

// The cells a query covers: a region or a disk.
struct RegionArea {
  int32_t x1, y1, x2, y2;
  template <typename F>
  void Visit(const CDS_Grid& grid, F f) const {
    DsGrid_VisitInOrder(grid, grid.Region(x1, y1, x2, y2), f);
  }
};
struct DiskArea {
  double xm, ym, r;
  template <typename F>
  void Visit(const CDS_Grid& grid, F f) const {
    DsGrid_VisitDisk(grid, xm, ym, r, f);
  }
};

// Sum (or mean) of the plain reals of an area, in visiting order; 0 for none.
template <bool Mean, typename Area>
double AreaSum(const CDS_Grid& grid, const Area& area) {
  double sum = 0.0;
  int64_t count = 0;
  area.Visit(grid, [&](int32_t, int32_t, const ScriptValue& cell) {
    if (cell.kind == VALUE_REAL) {
      sum += cell.real;
      ++count;
    }
  });
  if (!Mean) return sum;
  return count > 0 ? sum / static_cast<double>(count) : 0.0;
}

// The greatest (sign 1) or least (-1) cell: the first cell is the candidate, and only cells of
// its whole kind word (reals or strings) can replace it. Null for an empty area.
template <typename Area>
const ScriptValue* AreaExtreme(const CDS_Grid& grid, const Area& area, int sign) {
  const ScriptValue* best = nullptr;
  area.Visit(grid, [&](int32_t, int32_t, const ScriptValue& cell) {
    if (best == nullptr) {
      best = &cell;
    } else if (cell.kind == best->kind) {
      if (cell.kind == VALUE_REAL) {
        if (sign > 0 ? cell.real > best->real : cell.real < best->real) best = &cell;
      } else if (cell.kind == VALUE_STRING) {
        const int c = std::strcmp(cell.str != nullptr ? cell.str : "", best->str != nullptr ? best->str : "");
        if (c * sign > 0) best = &cell;
      }
    }
  });
  return best;
}

// Where the first cell equal to the value (CompareDsValues) lies: false when there is none.
template <typename Area>
bool AreaFind(const CDS_Grid& grid, const Area& area, const ScriptValue* value, int32_t* fx, int32_t* fy) {
  bool found = false;
  area.Visit(grid, [&](int32_t x, int32_t y, const ScriptValue& cell) {
    if (!found && CompareDsValues(&cell, value) == 0) {
      found = true;
      *fx = x;
      *fy = y;
    }
  });
  return found;
}

template <bool Mean>
void DsGridSum(ScriptValue* result, int32_t index, int32_t x1, int32_t y1, int32_t x2, int32_t y2) {
  SetReal(result, 0.0);
  if (const CDS_Grid* grid = At<CDS_Grid>(index)) SetReal(result, AreaSum<Mean>(*grid, RegionArea{x1, y1, x2, y2}));
}
template <bool Mean>
void DsGridDiskSum(ScriptValue* result, int32_t index, double xm, double ym, double r) {
  SetReal(result, 0.0);
  if (const CDS_Grid* grid = At<CDS_Grid>(index)) SetReal(result, AreaSum<Mean>(*grid, DiskArea{xm, ym, r}));
}

template <int Sign>
void DsGridExtreme(ScriptValue* result, int32_t index, int32_t x1, int32_t y1, int32_t x2, int32_t y2) {
  const CDS_Grid* grid = At<CDS_Grid>(index);
  if (grid == nullptr) return;
  if (const ScriptValue* best = AreaExtreme(*grid, RegionArea{x1, y1, x2, y2}, Sign)) CopyValue(result, best);
}
template <int Sign>
void DsGridDiskExtreme(ScriptValue* result, int32_t index, double xm, double ym, double r) {
  const CDS_Grid* grid = At<CDS_Grid>(index);
  if (grid == nullptr) return;
  if (const ScriptValue* best = AreaExtreme(*grid, DiskArea{xm, ym, r}, Sign)) CopyValue(result, best);
}

// What a search answers: 0 exists, 1 the x, 2 the y.
template <int What, typename Area>
void AreaSearch(ScriptValue* result, int32_t index, const Area& area, const ScriptValue* value) {
  SetReal(result, What == 0 ? 0.0 : -1.0);
  const CDS_Grid* grid = At<CDS_Grid>(index);
  int32_t x = -1, y = -1;
  if (grid == nullptr || !AreaFind(*grid, area, value, &x, &y)) return;
  SetReal(result, What == 0 ? 1.0 : (What == 1 ? x : y));
}
template <int What>
void DsGridValue(ScriptValue* result, int32_t index, int32_t x1, int32_t y1, int32_t x2, int32_t y2,
                 const ScriptValue* value) {
  AreaSearch<What>(result, index, RegionArea{x1, y1, x2, y2}, value);
}
template <int What>
void DsGridValueDisk(ScriptValue* result, int32_t index, double xm, double ym, double r, const ScriptValue* value) {
  AreaSearch<What>(result, index, DiskArea{xm, ym, r}, value);
}

// Exactly three plain reals, or nothing at all: grid and column truncated, ascending above 0.5.
void DsGridSort(ScriptValue*, CInstance*, CInstance*, int32_t argc, ScriptValue* args) {
  if (argc != 3) return;
  for (int32_t i = 0; i < 3; ++i) {
    if (args[i].kind != VALUE_REAL) return;
  }
  if (CDS_Grid* grid = At<CDS_Grid>(num::TruncInt32(args[0].real))) {
    grid->SortRows(num::TruncInt32(args[1].real), args[2].real > 0.5);
  }
}

// A map that does not exist is not saved, and the answer stays 0.
double DsMapSecureSave(int32_t index, const char* name) {
  SecureSave_Save(index, name);
  return 0.0;
}

// ds_map_read: the map index is the first argument rounded; a third argument is kind-checked
// and not used.
void DsMapRead(ScriptValue*, CInstance*, CInstance*, int32_t argc, ScriptValue* args) {
  int32_t ignored = 0;
  const char* text = nullptr;
  bool legacy = false;
  if (!ReadArguments(argc, args, &ignored, &text, &legacy)) return;
  if (CDS_Map* map = At<CDS_Map>(Arg<RoundIdOrNaN>(argc, args, 0))) map->ReadText(text);
}

char* MapWrite(const CDS_Map* map) { return map->WriteText(); }

// Short names for the rules of the table below: a structure index (rounded, or truncated), a
// position in a list, a value.
using Ds = RoundIdOrNaN;
using Pos = RoundIdOrNaN;
using V = Value;
using List = CDS_List;

// SetResultPlain as a direct form's answer (out of line, so that the common answer needs no frame).
[[gnu::noinline]] bool AnswerPlain(ScriptValue* result, const ScriptValue* stored) {
  SetResultPlain(result, stored);
  return true;
}

// ds_list_size and ds_list_find_value: their direct forms answer for a real naming a live list
// (and a real position); any other call goes through the row's adapter, which reports what it
// always did.
bool DsListSizeDirect(ScriptValue* result, int32_t argc, const ScriptValue* args) {
  const CDS_List* list = argc >= 1 ? LiveListOf(args[0]) : nullptr;
  if (list == nullptr) return false;
  SetReal(result, list->Size());
  return true;
}
[[gnu::noinline]] void DsListSizeGeneral(ScriptValue* result, CInstance* self, CInstance* other, int32_t argc,
                                         ScriptValue* args) {
  builtin_detail::Adapter<Query<List, &List::Size>{}, Result, Ds>(result, self, other, argc, args);
}
void DsListSize(ScriptValue* result, CInstance* self, CInstance* other, int32_t argc, ScriptValue* args) {
  if (!DsListSizeDirect(result, argc, args)) DsListSizeGeneral(result, self, other, argc, args);
}
bool DsListFindValueDirect(ScriptValue* result, int32_t argc, const ScriptValue* args) {
  if (argc < 2 || args[1].Kind() != VALUE_REAL) return false;
  const CDS_List* list = LiveListOf(args[0]);
  if (list == nullptr) return false;
  // A negative position, or one at or past the end, names no item (one comparison answers both).
  const uint32_t position = static_cast<uint32_t>(num::RoundInt32(args[1].real));
  if (position >= static_cast<uint32_t>(list->Size())) [[unlikely]]
    return AnswerPlain(result, nullptr);
  const ScriptValue& item = list->Slot(static_cast<int32_t>(position));
  if (item.Kind() != VALUE_REAL) [[unlikely]]
    return AnswerPlain(result, &item);
  result->real = item.real;  // a real owns nothing: its bits and plain kind
  result->kind = VALUE_REAL;
  return true;
}
// Their reals forms: the same answers, for a real naming a live list and a real item found.
BuiltinRealsAnswer DsListSizeReals(const ScriptValue* args) {
  const CDS_List* list = TableFor<CDS_List>().GetRounded(args[0].real);
  if (list == nullptr) return {0.0, false};
  return RealsAnswered(static_cast<double>(list->Size()));
}
BuiltinRealsAnswer DsListFindValueReals(const ScriptValue* args) {
  const CDS_List* list = TableFor<CDS_List>().GetRounded(args[0].real);
  if (list == nullptr) return {0.0, false};
  const uint32_t position = static_cast<uint32_t>(num::RoundInt32(args[1].real));
  if (position >= static_cast<uint32_t>(list->Size())) [[unlikely]]
    return {0.0, false};
  const ScriptValue& item = list->Slot(static_cast<int32_t>(position));
  if (item.Kind() != VALUE_REAL) [[unlikely]]
    return {0.0, false};
  return RealsAnswered(item.real);
}
[[gnu::noinline]] void DsListFindValueGeneral(ScriptValue* result, CInstance* self, CInstance* other, int32_t argc,
                                              ScriptValue* args) {
  builtin_detail::Adapter<&DsListFindValue, Result, Ds, Pos>(result, self, other, argc, args);
}
void DsListFindValueCall(ScriptValue* result, CInstance* self, CInstance* other, int32_t argc, ScriptValue* args) {
  if (!DsListFindValueDirect(result, argc, args)) DsListFindValueGeneral(result, self, other, argc, args);
}
using Map = CDS_Map;
using Stack = CDS_Stack;
using Queue = CDS_Queue;
using Priority = CDS_Priority;
using Grid = CDS_Grid;
using NoOut = Fixed<nullptr>;
using XY = RoundIdOrNaN;  // a column or row
using Unrounded = IdOrNaN;  // a disk's centre or radius, unrounded

// The two implementations of ds_grid_set and ds_grid_get: checked, and the release mode's.
constexpr BuiltinSpec kGridSetChecked = Bind<"ds_grid_set", &DsGridSet, Ds, XY, XY, V>();
constexpr BuiltinSpec kGridGetChecked = Bind<"ds_grid_get", &DsGridGet, Result, Ds, XY, XY>();
constexpr BuiltinSpec kGridSetFast = Bind<"ds_grid_set", &DsGridSetFast, Ds, XY, XY, V>();
constexpr BuiltinSpec kGridGetFast = Bind<"ds_grid_get", &DsGridGetFast, Result, Ds, XY, XY>();

// In registration order, which fixes the call numbers.
constexpr BuiltinSpec kFunctions[] = {
    Bind<"ds_set_precision", &SetDsPrecision, IdOrNaN>(),
    Bind<"ds_exists", &DsExists, Ds, RoundIdOrNaN>(),

    Bind<"ds_stack_create", &Create<Stack>>(),
    Bind<"ds_stack_destroy", &DestroyOwned<Stack>, Ds>(),
    Bind<"ds_stack_clear", Edit<Stack, &Stack::Clear>{}, Ds>(),
    Bind<"ds_stack_copy", &Copy<Stack>, Ds, Ds>(),
    Bind<"ds_stack_size", Query<Stack, &Stack::Size>{}, Result, Ds>(),
    Bind<"ds_stack_empty", Query<Stack, &IsEmpty<Stack>>{}, Result, Ds>(),
    {"ds_stack_push", DsStackPush, -1},
    Bind<"ds_stack_pop", Take<Stack, &Stack::Pop>{}, Result, Ds>(),
    Bind<"ds_stack_top", Take<Stack, &Stack::Top>{}, Result, Ds>(),
    Bind<"ds_stack_write", &WriteText<Stack, &DsStack_WriteText>, Result, Ds>(),
    {"ds_stack_read", ReadText<Stack, &DsStack_ReadText>, 2},

    Bind<"ds_queue_create", &Create<Queue>>(),
    Bind<"ds_queue_destroy", &DestroyOwned<Queue>, Ds>(),
    Bind<"ds_queue_clear", Edit<Queue, &Queue::Clear>{}, Ds>(),
    Bind<"ds_queue_copy", &Copy<Queue>, Ds, Ds>(),
    Bind<"ds_queue_size", Query<Queue, &Queue::Size>{}, Result, Ds>(),
    Bind<"ds_queue_empty", Query<Queue, &IsEmpty<Queue>>{}, Result, Ds>(),
    {"ds_queue_enqueue", DsQueueEnqueue, -1},
    Bind<"ds_queue_dequeue", Take<Queue, &Queue::Dequeue>{}, Result, Ds>(),
    Bind<"ds_queue_head", Take<Queue, &Queue::Head>{}, Result, Ds>(),
    Bind<"ds_queue_tail", Take<Queue, &Queue::Tail>{}, Result, Ds>(),
    Bind<"ds_queue_write", &WriteText<Queue, &DsQueue_WriteText>, Result, Ds>(),
    {"ds_queue_read", ReadText<Queue, &DsQueue_ReadText>, 2},

    Bind<"ds_list_create", &DsListCreate>(),
    Bind<"ds_list_destroy", &Destroy<List>, Ds>(),
    Bind<"ds_list_clear", Edit<List, &List::Clear>{}, Ds>(),
    Bind<"ds_list_copy", &Copy<List>, Ds, Ds>(),
    {"ds_list_size", DsListSize, 1},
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
    {"ds_list_find_value", DsListFindValueCall, 2},
    Bind<"ds_list_mark_as_list", &MarkListItem<DS_MARK_LIST>, Result, Ds, Pos>(),
    Bind<"ds_list_mark_as_map", &MarkListItem<DS_MARK_MAP>, Result, Ds, Pos>(),
    Bind<"ds_list_sort", Edit<List, &List::Sort>{}, Ds, Flag>(),
    Bind<"ds_list_shuffle", Edit<List, &List::Shuffle>{}, Ds>(),
    Bind<"ds_list_write", &WriteText<List, &DsList_WriteText>, Result, Ds>(),
    {"ds_list_read", ReadText<List, &DsList_ReadText>, 2},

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
    Bind<"ds_map_write", &WriteText<Map, &MapWrite>, Result, Ds>(),
    {"ds_map_read", DsMapRead, 2},
    Bind<"ds_map_secure_save", &DsMapSecureSave, Ds, Text>(),
    Bind<"ds_map_secure_load", &SecureSave_Load, Text>(),

    Bind<"ds_priority_create", &Create<Priority>>(),
    Bind<"ds_priority_destroy", &DestroyOwned<Priority>, Ds>(),
    Bind<"ds_priority_clear", Edit<Priority, &Priority::Clear>{}, Ds>(),
    Bind<"ds_priority_copy", &Copy<Priority>, Ds, Ds>(),
    Bind<"ds_priority_size", Query<Priority, &Priority::Size>{}, Result, Ds>(),
    Bind<"ds_priority_empty", Query<Priority, &IsEmpty<Priority>>{}, Result, Ds>(),
    Bind<"ds_priority_add", Edit<Priority, &Priority::Add>{}, Ds, V, V>(),
    Bind<"ds_priority_change_priority", Edit<Priority, &Priority::ChangePriority>{}, Ds, V, V>(),
    Bind<"ds_priority_find_priority", Find<Priority, &Priority::FindPriority>{}, Result, Ds, V>(),
    Bind<"ds_priority_delete_value", Edit<Priority, &Priority::DeleteValue>{}, Ds, V>(),
    Bind<"ds_priority_delete_min", &PriorityDelete<&Priority::DeleteMin>, Result, Ds>(),
    Bind<"ds_priority_find_min", Find<Priority, &Priority::FindMin>{}, Result, Ds>(),
    Bind<"ds_priority_delete_max", &PriorityDelete<&Priority::DeleteMax>, Result, Ds>(),
    Bind<"ds_priority_find_max", Find<Priority, &Priority::FindMax>{}, Result, Ds>(),
    Bind<"ds_priority_write", &WriteText<Priority, &DsPriority_WriteText>, Result, Ds>(),
    {"ds_priority_read", ReadText<Priority, &DsPriority_ReadText>, 2},

    Bind<"ds_grid_create", &DsGridCreate, RoundIdOrNaN, RoundIdOrNaN>(),
    Bind<"ds_grid_destroy", &DestroyOwned<Grid>, Ds>(),
    Bind<"ds_grid_copy", &Copy<Grid>, Ds, Ds>(),
    Bind<"ds_grid_resize", &DsGridResize, Ds, IdOrNaN, IdOrNaN>(),
    Bind<"ds_grid_width", Query<Grid, &Grid::Width>{}, Result, Ds>(),
    Bind<"ds_grid_height", Query<Grid, &Grid::Height>{}, Result, Ds>(),
    Bind<"ds_grid_clear", Edit<Grid, &Grid::Fill>{}, Ds, V>(),
    kGridSetChecked,
    Bind<"ds_grid_set_pre", &DsGridSetPre, Result, Ds, XY, XY, V>(),
    Bind<"ds_grid_set_post", &DsGridSetPost, Result, Ds, XY, XY, V>(),
    Bind<"ds_grid_add", &DsGridCell<DS_GRID_ADD>, Ds, XY, XY, V>(),
    Bind<"ds_grid_multiply", &DsGridCell<DS_GRID_MULTIPLY>, Ds, XY, XY, V>(),
    kGridGetChecked,
    Bind<"ds_grid_set_region", &DsGridRegionOp<DS_GRID_SET>, Ds, XY, XY, XY, XY, V>(),
    Bind<"ds_grid_add_region", &DsGridRegionOp<DS_GRID_ADD>, Ds, XY, XY, XY, XY, V>(),
    Bind<"ds_grid_multiply_region", &DsGridRegionOp<DS_GRID_MULTIPLY>, Ds, XY, XY, XY, XY, V>(),
    Bind<"ds_grid_set_disk", &DsGridDiskOp<DS_GRID_SET>, Ds, Unrounded, Unrounded, Unrounded, V>(),
    Bind<"ds_grid_add_disk", &DsGridDiskOp<DS_GRID_ADD>, Ds, Unrounded, Unrounded, Unrounded, V>(),
    Bind<"ds_grid_multiply_disk", &DsGridDiskOp<DS_GRID_MULTIPLY>, Ds, Unrounded, Unrounded, Unrounded, V>(),
    Bind<"ds_grid_set_grid_region", &DsGridGridRegionOp<DS_GRID_SET>, Ds, Ds, XY, XY, XY, XY, XY, XY>(),
    Bind<"ds_grid_add_grid_region", &DsGridGridRegionOp<DS_GRID_ADD>, Ds, Ds, XY, XY, XY, XY, XY, XY>(),
    Bind<"ds_grid_multiply_grid_region", &DsGridGridRegionOp<DS_GRID_MULTIPLY>, Ds, Ds, XY, XY, XY, XY, XY, XY>(),
    Bind<"ds_grid_get_sum", &DsGridSum<false>, Result, Ds, XY, XY, XY, XY>(),
    Bind<"ds_grid_get_mean", &DsGridSum<true>, Result, Ds, XY, XY, XY, XY>(),
    Bind<"ds_grid_get_max", &DsGridExtreme<1>, Result, Ds, XY, XY, XY, XY>(),
    Bind<"ds_grid_get_min", &DsGridExtreme<-1>, Result, Ds, XY, XY, XY, XY>(),
    Bind<"ds_grid_get_disk_sum", &DsGridDiskSum<false>, Result, Ds, Unrounded, Unrounded, Unrounded>(),
    Bind<"ds_grid_get_disk_mean", &DsGridDiskSum<true>, Result, Ds, Unrounded, Unrounded, Unrounded>(),
    Bind<"ds_grid_get_disk_max", &DsGridDiskExtreme<1>, Result, Ds, Unrounded, Unrounded, Unrounded>(),
    Bind<"ds_grid_get_disk_min", &DsGridDiskExtreme<-1>, Result, Ds, Unrounded, Unrounded, Unrounded>(),
    Bind<"ds_grid_value_exists", &DsGridValue<0>, Result, Ds, XY, XY, XY, XY, V>(),
    Bind<"ds_grid_value_x", &DsGridValue<1>, Result, Ds, XY, XY, XY, XY, V>(),
    Bind<"ds_grid_value_y", &DsGridValue<2>, Result, Ds, XY, XY, XY, XY, V>(),
    Bind<"ds_grid_value_disk_exists", &DsGridValueDisk<0>, Result, Ds, Unrounded, Unrounded, Unrounded, V>(),
    Bind<"ds_grid_value_disk_x", &DsGridValueDisk<1>, Result, Ds, Unrounded, Unrounded, Unrounded, V>(),
    Bind<"ds_grid_value_disk_y", &DsGridValueDisk<2>, Result, Ds, Unrounded, Unrounded, Unrounded, V>(),
    Bind<"ds_grid_shuffle", Edit<Grid, &Grid::Shuffle>{}, Ds>(),
    {"ds_grid_sort", DsGridSort, 3},
    Bind<"ds_grid_write", &WriteText<Grid, &DsGrid_WriteText>, Result, Ds>(),
    {"ds_grid_read", ReadText<Grid, &DsGrid_ReadText>, 2},
};


}  // namespace

void RegisterDataStructureFunctions() {
  RegisterBuiltinTable(kFunctions);
  // A map's look-ups and stores, answered without a call's set-up where they can be.
  SetBuiltinDirect("ds_map_find_value", DsMapFindValueDirect);
  SetBuiltinDirect("ds_map_exists", DsMapExistsDirect);
  SetBuiltinDirect("ds_map_add", DsMapStoreDirect<&CDS_Map::Add>);
  SetBuiltinDirect("ds_map_replace", DsMapStoreDirect<&CDS_Map::Replace>);
  // Look a key up and copy the value found, or store copies of the key and value, or drop the
  // map's own entry; read a list's size or an item, or store copies of values in it: call steps
  // lend them a variable's text as the key or value and leave their arguments to them.
  for (const char* name : {"ds_map_find_value", "ds_map_add", "ds_map_replace", "ds_map_exists", "ds_map_delete",
                           "ds_list_size", "ds_list_add", "ds_list_insert", "ds_list_set", "ds_list_replace",
                           "ds_list_find_index", "ds_list_find_value"}) {
    MarkBuiltinReadsArguments(name);
  }
  // The lists' and maps' readers and writers touch their containers only (the secure save and
  // load, which reach files, are left out): call steps go on after them with the variables they
  // found.
  for (const BuiltinSpec& spec : kFunctions) {
    const bool listOrMap = std::strncmp(spec.name, "ds_list_", 8) == 0 || std::strncmp(spec.name, "ds_map_", 7) == 0;
    if (listOrMap && std::strncmp(spec.name, "ds_map_secure_", 14) != 0) MarkBuiltinKeepsRun(spec.name);
  }
  // The calls loops make most, answered without a call's set-up where they can be.
  SetBuiltinDirect("ds_list_add", DsListAddDirect);
  SetBuiltinDirect("ds_list_size", DsListSizeDirect);
  SetBuiltinDirect("ds_list_find_value", DsListFindValueDirect);
  SetBuiltinReals("ds_list_add", DsListAddReals, 2);
  SetBuiltinReals("ds_list_size", DsListSizeReals, 1);
  SetBuiltinReals("ds_list_find_value", DsListFindValueReals, 2);
}

void DsGrid_RegisterAccessors(bool checked) {
  ReplaceBuiltinFunction("ds_grid_set", (checked ? kGridSetChecked : kGridSetFast).func);
  ReplaceBuiltinFunction("ds_grid_get", (checked ? kGridGetChecked : kGridGetFast).func);
}
