// The path built-ins: queries, creation, copies, edits and deletion of paths (path/Path_Main.h).
//
// A path index, point index or other whole number is the argument rounded to the nearest
// integer, halves to even; a flag is set from 0.5 up; coordinates, speeds, scales, angles and
// positions are narrowed to single precision. Setters and edits of an index without a path do
// nothing; misuse is reported as a non-fatal run-time error.
#include <cstdint>
#include <functional>

#include "base/ErrorSink.h"
#include "function/Function_Args.h"
#include "function/Function_Resource.h"
#include "path/Path_Main.h"
#include "platform/Numeric.h"
#include "variable/ScriptValue.h"

namespace {

// A query of path `index`: its answer, or -1 when the index has no path.
template <auto Query>
struct PathQuery {
  template <typename... A>
  double operator()(int32_t index, A... a) const {
    const CPath* path = Path_Data(index);
    return path != nullptr ? static_cast<double>(std::invoke(Query, *path, a...)) : -1.0;
  }
};

// An edit of path `index`; nothing when it has no path.
template <auto Edit>
struct PathEdit {
  template <typename... A>
  void operator()(int32_t index, A... a) const {
    if (CPath* path = Path_Data(index)) std::invoke(Edit, *path, a...);
  }
};

// Control point n: out of range it is (0, 0) with speed 1.
template <auto Field>
float PointField(const CPath& path, int32_t n) {
  return path.GetPoint(n).*Field;
}

double PathDuplicate(int32_t index) {
  if (!Path_Exists(index)) {
    ReportRuntimeError("Trying to duplicate non-existing path.", false);
    return 0;
  }
  return Path_Duplicate(index);
}

void PathAssign(int32_t target, int32_t source) {
  if (!Path_Assign(target, source)) ReportRuntimeError("Error assigning a path.", false);
}

void PathAppend(int32_t target, int32_t source) {
  CPath* to = Path_Data(target);
  if (to == nullptr) {
    ReportRuntimeError("Appending to non-existing path.", false);
    return;
  }
  const CPath* from = Path_Data(source);
  if (from == nullptr) {
    ReportRuntimeError("Appending a non-existing path.", false);
    return;
  }
  to->Append(*from);
}

bool PathDelete(int32_t index) {
  if (!Path_Exists(index)) {
    ReportRuntimeError("Trying to delete non-existing path.", false);
    return false;
  }
  return Path_Delete(index);
}

// Short names for the rules of the table below.
using I = RoundFromReal;
using S = Single;

const BuiltinSpec kPathBuiltins[] = {
    Bind<"path_exists", &Path_Exists, I>(),
    Bind<"path_get_name", &Path_GetName, I>(),
    Bind<"path_name", &Path_GetName, I>(),
    Bind<"path_get_length", PathQuery<&CPath::GetLength>{}, I>(),
    Bind<"path_get_kind", PathQuery<&CPath::GetKind>{}, I>(),
    Bind<"path_get_closed", PathQuery<&CPath::GetClosed>{}, I>(),
    Bind<"path_get_precision", PathQuery<&CPath::GetPrecision>{}, I>(),
    Bind<"path_get_number", PathQuery<&CPath::GetCount>{}, I>(),
    Bind<"path_get_point_x", PathQuery<&PointField<&PathPoint::x>>{}, I, I>(),
    Bind<"path_get_point_y", PathQuery<&PointField<&PathPoint::y>>{}, I, I>(),
    Bind<"path_get_point_speed", PathQuery<&PointField<&PathPoint::speed>>{}, I, I>(),
    Bind<"path_get_x", PathQuery<&CPath::GetX>{}, I, S>(),
    Bind<"path_get_y", PathQuery<&CPath::GetY>{}, I, S>(),
    Bind<"path_get_speed", PathQuery<&CPath::GetSpeed>{}, I, S>(),
    Bind<"path_set_kind", PathEdit<&CPath::SetKind>{}, I, I>(),
    Bind<"path_set_closed", PathEdit<&CPath::SetClosed>{}, I, Flag>(),
    Bind<"path_set_precision", PathEdit<&CPath::SetPrecision>{}, I, I>(),
    Bind<"path_add", &Path_Add>(),
    Bind<"path_duplicate", &PathDuplicate, I>(),
    Bind<"path_assign", &PathAssign, I, I>(),
    Bind<"path_append", &PathAppend, I, I>(),
    Bind<"path_delete", &PathDelete, I>(),
    Bind<"path_add_point", PathEdit<&CPath::AddPoint>{}, I, S, S, S>(),
    Bind<"path_insert_point", PathEdit<&CPath::InsertPoint>{}, I, I, S, S, S>(),
    Bind<"path_change_point", PathEdit<&CPath::ChangePoint>{}, I, I, S, S, S>(),
    Bind<"path_delete_point", PathEdit<&CPath::DeletePoint>{}, I, I>(),
    Bind<"path_clear_points", PathEdit<&CPath::Clear>{}, I>(),
    Bind<"path_reverse", PathEdit<&CPath::Reverse>{}, I>(),
    Bind<"path_mirror", PathEdit<&CPath::Mirror>{}, I>(),
    Bind<"path_flip", PathEdit<&CPath::Flip>{}, I>(),
    Bind<"path_rotate", PathEdit<&CPath::Rotate>{}, I, S>(),
    Bind<"path_rescale", PathEdit<&CPath::Rescale>{}, I, S, S>(),
    Bind<"path_shift", PathEdit<&CPath::Shift>{}, I, S, S>(),
};

}  // namespace

void RegisterPathFunctions() { RegisterBuiltinTable(kPathBuiltins); }
