// The script, time-line and object built-ins: existence and name queries, running a script by
// index, adding and deleting time lines and objects, editing moments, and reading and changing an
// object's defaults and parent.
//
// Whole-number arguments are rounded to the nearest integer (halves to even) unless a row says
// truncated; a flag is set from 0.5 up. Misuse is reported as a non-fatal run-time error and
// leaves the tables as they were. The object setters change the defaults of new instances only.
#include <cstdint>

#include "base/ErrorSink.h"
#include "base/VCL.h"
#include "code/Code_Error.h"
#include "code/Code_Function.h"
#include "code/Script_Class.h"
#include "code/Script_Main.h"
#include "function/Function_Args.h"
#include "function/Function_Resource.h"
#include "object/Event_Class.h"
#include "object/Object_Class.h"
#include "object/Object_Lists.h"
#include "object/Object_Main.h"
#include "platform/Numeric.h"
#include "timeline/TimeLine_Main.h"
#include "variable/ScriptValue.h"

namespace {

// script_execute passes at most this many arguments after the script index.
constexpr int32_t kScriptExecuteArguments = 15;

// ---- Scripts ----

// The index read with the registry's integer reader (a wrong kind is its type error).
void ScriptExists(ScriptValue* result, CInstance*, CInstance*, int32_t argc, ScriptValue* args) {
  SetReal(result, argc > 0 && Script_Exists(GetArgumentInt(args, 0)) ? 1.0 : 0.0);
}

// The script's source text; a string without text when the index has no script.
void ScriptGetText(ScriptValue* result, int32_t index) {
  CScript* script = Script_Data(index);
  if (script == nullptr) {
    SetBuiltinDefault(result, BuiltinDefault::NoText);
    return;
  }
  SetString(result, script->GetText());
}

// Runs the script of argument 0 with up to 15 further arguments, copied; Script_Execute saves the
// argument slots and argument_count, sets them for the script and puts them back.
void ScriptExecute(ScriptValue* result, CInstance* self, CInstance* other, int32_t argc, ScriptValue* args) {
  const int64_t kind = ArgKindWord(argc, args, 0) & 0xFFFFFF;
  const bool number = argc > 0 && (kind == VALUE_REAL || kind == VALUE_INT32 || kind == VALUE_INT64);
  const int32_t index = Arg<RoundFromReal>(argc, args, 0);
  if (!number || !Script_Exists(index)) {
    ReportRuntimeError("Trying to execute non-existing script.", false);
    return;
  }
  const int32_t count = argc - 1 < kScriptExecuteArguments ? argc - 1 : kScriptExecuteArguments;
  ScriptValue copies[kScriptExecuteArguments] = {};
  for (int32_t i = 0; i < count; ++i) CopyValue(&copies[i], &args[i + 1]);
  ScriptValue answer{};
  if (!Script_Execute(index, self, other, count, &answer, copies)) {
    const char* error = Code_GetLastError();
    ReportRuntimeError(error != nullptr ? error : "", false);
  }
  ReleaseValue(result);
  *result = answer;  // moved: the text or the array reference goes with it
  for (int32_t i = 0; i < count; ++i) ReleaseValue(&copies[i]);
}

// ---- Time lines ----

double TimeLineDelete(int32_t index) {
  if (!TimeLine_Delete(index)) {
    ReportRuntimeError("Trying to delete non-existing timeline.", false);
    return 0;
  }
  return 1;
}

// An edit of time line `index`; nothing when it has none.
template <auto Edit>
struct TimeLineEdit {
  template <typename... A>
  void operator()(int32_t index, A... a) const {
    if (CTimeLine* line = TimeLine_Data(index)) (line->*Edit)(a...);
  }
};

// A query of time line `index`; the result stays as it came in when the index has none.
template <int32_t (*Query)(const CTimeLine&)>
void TimeLineQuery(ScriptValue* result, int32_t index) {
  if (const CTimeLine* line = TimeLine_Data(index)) SetReal(result, Query(*line));
}
int32_t MomentCount(const CTimeLine& line) { return line.GetCount(); }
int32_t LastMoment(const CTimeLine& line) { return line.GetTime(line.GetCount() - 1); }

void TimeLineMomentAdd() { DebugConsole->Output("timeline_moment_add :: deprecated function\n"); }

// ---- Objects ----

double ObjectDelete(int32_t index) {
  if (!Object_Delete(index)) {
    ReportRuntimeError("Trying to delete non-existing object.", false);
    return 0;
  }
  return 1;
}

void ObjectEventAdd() { DebugConsole->Output("object_event_add :: deprecated function\n"); }

// Clears the object's own handler of (kind, number); GetEvent reports a bad kind or number. An
// object that only inherits the handler is left alone, lists and all.
void ObjectEventClear(int32_t index, int32_t kind, int32_t number) {
  const CObject* object = Object_Find(index);
  if (object == nullptr) return;
  CEvent* event = object->GetEvent(kind, number);
  if (event == nullptr) return;
  event->Clear();
  ObjectLists_Build();
}

// A default of object `index`; -1 when there is no such object.
template <int32_t (*Field)(const CObject&)>
double ObjectField(int32_t index) {
  const CObject* object = Object_Find(index);
  return object != nullptr ? Field(*object) : -1.0;
}
template <int32_t Bit>
int32_t FlagOf(const CObject& o) {
  return (o.m_Flags & Bit) != 0 ? 1 : 0;
}
int32_t SpriteOf(const CObject& o) { return o.m_SpriteIndex; }
int32_t DepthOf(const CObject& o) { return o.m_Depth; }
int32_t MaskOf(const CObject& o) { return o.m_MaskIndex; }
int32_t ParentOf(const CObject& o) { return o.m_ParentIndex; }
int32_t PhysicsOf(const CObject& o) { return o.m_PhysicsEnabled ? 1 : 0; }

// A change of a default of object `index`; nothing when there is no such object.
template <auto Set, typename T>
void ObjectSet(int32_t index, T value) {
  if (CObject* object = Object_Find(index)) Set(*object, value);
}
template <int32_t Bit>
void SetFlag(CObject& o, bool on) {
  o.m_Flags = on ? (o.m_Flags | Bit) : (o.m_Flags & ~Bit);
}
void SetSprite(CObject& o, int32_t v) { o.m_SpriteIndex = v; }
void SetDepth(CObject& o, int32_t v) { o.m_Depth = v; }
void SetMask(CObject& o, int32_t v) { o.m_MaskIndex = v; }

// 1 when walking the parent indices up from `index` meets `ancestor` (the index -1 included), 0
// when the walk reaches an index without an object first, -1 when `index` names no object. The
// walk takes at most as many steps as HasAncestor's, so parent indices that loop answer 0.
double ObjectIsAncestor(int32_t index, int32_t ancestor) {
  const CObject* object = Object_Find(index);
  if (object == nullptr) return -1;
  for (int64_t steps = static_cast<int64_t>(Object_Count()) + 1; object != nullptr && steps > 0; --steps) {
    if (object->m_ParentIndex == ancestor) return 1;
    object = Object_Find(object->m_ParentIndex);
  }
  return 0;
}

void ObjectSetParent(int32_t index, int32_t parent) {
  CObject* object = Object_Find(index);
  if (object == nullptr) return;
  if (parent >= 0) {
    const CObject* record = Object_Find(parent);
    if (record == nullptr) {
      ReportRuntimeError("Setting a non-existing parent.", false);
      return;
    }
    if (record == object || record->HasAncestor(index)) {
      ReportRuntimeError("Creating a cycle in the parent relation.", false);
      return;
    }
  } else {
    parent = -1;
  }
  Object_SetParent(index, parent);
  ObjectLists_Build();
}

// Short names for the rules of the tables below.
using I = RoundFromReal;
using T = TruncFromReal;

// In registration order, which fixes the call numbers.
constexpr BuiltinSpec kScriptFunctions[] = {
    {"script_exists", ScriptExists, 1},
    Bind<"script_get_name", &Script_GetName, I>(),
    Bind<"script_name", &Script_GetName, I>(),
    Bind<"script_get_text", &ScriptGetText, Result, I>(),
    {"script_execute", ScriptExecute, -1},
};

constexpr BuiltinSpec kTimeLineFunctions[] = {
    Bind<"timeline_exists", &TimeLine_Exists, I>(),
    Bind<"timeline_get_name", &TimeLine_GetName, I>(),
    Bind<"timeline_name", &TimeLine_GetName, I>(),
    Bind<"timeline_add", &TimeLine_Add>(),
    Bind<"timeline_delete", &TimeLineDelete, I>(),
    Bind<"timeline_moment_clear", TimeLineEdit<&CTimeLine::ClearMoment>{}, I, I>(),
    Bind<"timeline_clear", TimeLineEdit<&CTimeLine::Clear>{}, I>(),
    Bind<"timeline_size", &TimeLineQuery<MomentCount>, Result, I>(),
    Bind<"timeline_max_moment", &TimeLineQuery<LastMoment>, Result, I>(),
    BindCount<"timeline_moment_add", &TimeLineMomentAdd>(3),
    Bind<"timeline_moment_add_script", TimeLineEdit<&CTimeLine::AddScriptMoment>{}, I, I, I>(),
};

constexpr BuiltinSpec kObjectFunctions[] = {
    Bind<"object_exists", &Object_Exists, I>(),
    Bind<"object_get_name", &Object_GetName, I>(),
    Bind<"object_name", &Object_GetName, I>(),
    Bind<"object_add", &Object_Add>(),
    Bind<"object_delete", &ObjectDelete, I>(),
    BindCount<"object_event_add", &ObjectEventAdd>(4),
    Bind<"object_event_clear", &ObjectEventClear, I, I, I>(),
    Bind<"object_get_sprite", &ObjectField<SpriteOf>, I>(),
    Bind<"object_get_solid", &ObjectField<FlagOf<kObjectSolid>>, I>(),
    Bind<"object_get_visible", &ObjectField<FlagOf<kObjectVisible>>, I>(),
    Bind<"object_get_depth", &ObjectField<DepthOf>, I>(),
    Bind<"object_get_persistent", &ObjectField<FlagOf<kObjectPersistent>>, I>(),
    Bind<"object_get_mask", &ObjectField<MaskOf>, I>(),
    Bind<"object_get_parent", &ObjectField<ParentOf>, I>(),
    Bind<"object_get_physics", &ObjectField<PhysicsOf>, I>(),
    Bind<"object_is_ancestor", &ObjectIsAncestor, I, I>(),
    Bind<"object_set_sprite", &ObjectSet<SetSprite, int32_t>, I, I>(),
    Bind<"object_set_solid", &ObjectSet<SetFlag<kObjectSolid>, bool>, I, Flag>(),
    Bind<"object_set_visible", &ObjectSet<SetFlag<kObjectVisible>, bool>, I, Flag>(),
    Bind<"object_set_depth", &ObjectSet<SetDepth, int32_t>, I, T>(),
    Bind<"object_set_persistent", &ObjectSet<SetFlag<kObjectPersistent>, bool>, I, Flag>(),
    Bind<"object_set_mask", &ObjectSet<SetMask, int32_t>, I, I>(),
    Bind<"object_set_parent", &ObjectSetParent, T, T>(),
};

}  // namespace

void RegisterScriptFunctions() { RegisterBuiltinTable(kScriptFunctions); }
void RegisterTimeLineFunctions() { RegisterBuiltinTable(kTimeLineFunctions); }
void RegisterObjectFunctions() { RegisterBuiltinTable(kObjectFunctions); }
