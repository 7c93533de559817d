/*
 * Fills and edits the one path table in `g_path`; Init, Reset and FreeAll each simply renew it.
 * Path_LoadChunk starts from an empty table and checks the count and the offset table. For each
 * non-zero offset, it opens a reader from that offset to the end of the file, reads the name, and
 * loads the path with CPath::Load. Any failure empties the table again. The other calls pass
 * through to the table, and Duplicate and Assign copy a path with CPath::Assign.
 */
#include "path/Path_Main.h"

#include "base/BoundedReader.h"
#include "base/ErrorSink.h"
#include "base/VCL.h"
#include "platform/Renew.h"

PathState::PathState() = default;
PathState::~PathState() = default;

void Path_Init() { Renew(g_path); }

void Path_Reset() { Renew(g_path); }

void Path_FreeAll() { Renew(g_path); }

bool Path_LoadChunk(BoundedReader& chunk) {
  Path_Reset();
  uint32_t count = 0;
  // Indices are int32, hence the INT32_MAX limit. Fits checks that `count` 4-byte offsets follow
  // the count.
  if (!chunk.U32(&count) || count > INT32_MAX || !chunk.Fits(count, 4)) {
    DebugConsole->Output("Game data: the path chunk holds fewer entries than its count %u\n", count);
    return false;
  }
  ResourceTable<CPath>& table = g_path.table;
  // All `count` slots exist, empty, before any entry is read, so the indices match the offsets'
  // positions.
  table.Reset(static_cast<int32_t>(count));
  for (uint32_t i = 0; i < count; ++i) {
    uint32_t offset = 0;
    // The offset table starts right after the count, at byte 4; Fits has already covered this
    // read.
    chunk.ReadAt(4 + 4ull * i, &offset);
    if (offset == 0) continue;  // an empty slot
    const int32_t index = static_cast<int32_t>(i);
    // The entry runs from its offset to the end of the file.
    BoundedReader entry = chunk.At(offset, offset <= chunk.ImageSize() ? chunk.ImageSize() - offset : 0);
    uint32_t nameOffset = 0;
    const char* name = nullptr;
    if (!entry.Ok() || !entry.ReadAt(0, &nameOffset) || !entry.TextAt(nameOffset, &name)) {
      DebugConsole->Output("Game data: path %d or its name lies outside the file\n", index);
      Path_Reset();
      return false;
    }
    // A path that fails to load is deleted here before the table is emptied, so only paths that
    // loaded reach Set.
    CPath* path = new CPath();
    if (!path->Load(entry)) {
      DebugConsole->Output("Game data: the points of path %d do not lie inside the file\n", index);
      delete path;
      Path_Reset();
      return false;
    }
    table.Set(index, path, name);
  }
  return true;
}

int32_t Path_Count() { return g_path.table.Count(); }

bool Path_Exists(int32_t index) { return g_path.table.Exists(index); }

CPath* Path_Data(int32_t index) { return g_path.table.Data(index); }

const char* Path_GetName(int32_t index) { return g_path.table.Name(index); }

int32_t Path_FindByName(const char* name) { return g_path.table.FindByName(name); }

int32_t Path_Add() { return g_path.table.Append(new CPath()); }

int32_t Path_Duplicate(int32_t index) {
  const CPath* source = Path_Data(index);
  if (source == nullptr) return -1;
  CPath* copy = new CPath();
  copy->Assign(*source);
  return g_path.table.Append(copy);
}

bool Path_Assign(int32_t target, int32_t source) {
  const CPath* from = Path_Data(source);
  // A source without a path, or a target out of range, fails silently before the same-index
  // report.
  if (from == nullptr || target < 0 || target >= Path_Count()) return false;
  if (target == source) {
    ReportRuntimeError("ERROR: Can not assign a path to itself!", false);
    return false;
  }
  CPath* to = Path_Data(target);
  if (to == nullptr) {
    // An empty slot keeps its name: none, since deleting a path frees its name.
    to = new CPath();
    g_path.table.Set(target, to, nullptr);
  }
  to->Assign(*from);
  return true;
}

bool Path_Delete(int32_t index) { return g_path.table.Delete(index); }
