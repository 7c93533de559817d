// The room built-ins: they change the stored definition of a room (room/Room_Main.h), which takes
// effect when the room next starts fresh; the room that runs is a copy and keeps what it has.
//
// A room index or other whole number is the argument rounded to the nearest integer, halves to
// even (room_instance_add truncates its room and object); a value beyond 32 bits or NaN gives the
// most negative integer, which names no room. A flag is set from 0.5 up. A room that does not
// exist makes each built-in do nothing; misuse is reported as a non-fatal run-time error.
#include <cstdint>

#include "background/Background_Main.h"
#include "base/ErrorSink.h"
#include "code/Code_Function.h"
#include "function/Function_Args.h"
#include "function/Function_Resource.h"
#include "room/Room_Class.h"
#include "room/Room_Main.h"
#include "variable/ScriptValue.h"

namespace {

// An edit of room `index`; nothing when it names no room.
template <auto Edit>
struct RoomEdit {
  template <typename... A>
  void operator()(int32_t index, A... a) const {
    if (CRoom* room = Room_Data(index)) Edit(*room, a...);
  }
};

void SetWidth(CRoom& r, int32_t v) { r.m_Width = v; }
void SetHeight(CRoom& r, int32_t v) { r.m_Height = v; }
void SetCaption(CRoom& r, const char* text) { r.SetCaption(text); }
void SetPersistent(CRoom& r, bool on) { r.m_Persistent = on ? 1 : 0; }
void SetCode(CRoom& r, const char* text) { r.SetCode(text); }
void SetViewsEnabled(CRoom& r, bool on) { r.m_ViewsEnabled = on ? 1 : 0; }
void ClearInstances(CRoom& r) { r.ClearInstanceDefs(); }
void ClearTiles(CRoom& r) { r.ClearTileDefs(); }

void SetBackgroundColour(CRoom& r, uint32_t colour, bool show) {
  r.m_Colour = static_cast<int32_t>(colour);
  r.m_ShowColour = show ? 1 : 0;
}

// Background slot `slot` (0 to 7, else nothing); its blend keeps its value.
void SetBackground(ScriptValue*, CInstance*, CInstance*, int32_t argc, ScriptValue* args) {
  const BuiltinArgs a{argc, args};
  CRoom* room = Room_Data(a.Get<RoundFromReal>(0));
  const int32_t slot = a.Get<RoundFromReal>(1);
  if (room == nullptr || slot < 0 || slot >= kRoomBackgroundCount) return;
  RoomBackground& b = room->m_Backgrounds[slot];
  b.visible = a.Get<Flag>(2) ? 1 : 0;
  b.foreground = a.Get<Flag>(3) ? 1 : 0;
  b.index = a.Get<RoundFromReal>(4);
  b.x = a.Get<Single>(5);
  b.y = a.Get<Single>(6);
  b.htiled = a.Get<Flag>(7) ? 1 : 0;
  b.vtiled = a.Get<Flag>(8) ? 1 : 0;
  b.hspeed = a.Get<Single>(9);
  b.vspeed = a.Get<Single>(10);
  b.xscale = 1.0f;
  b.yscale = 1.0f;
  b.alpha = a.Get<Single>(11);
}

// View `slot` (0 to 7, else nothing); its angle and surface keep their values.
void SetView(ScriptValue*, CInstance*, CInstance*, int32_t argc, ScriptValue* args) {
  const BuiltinArgs a{argc, args};
  CRoom* room = Room_Data(a.Get<RoundFromReal>(0));
  const int32_t slot = a.Get<RoundFromReal>(1);
  if (room == nullptr || slot < 0 || slot >= kRoomViewCount) return;
  RoomView& v = room->m_Views[slot];
  v.visible = a.Get<Flag>(2) ? 1 : 0;
  v.xview = static_cast<float>(a.Get<RoundFromReal>(3));
  v.yview = static_cast<float>(a.Get<RoundFromReal>(4));
  v.wview = static_cast<float>(a.Get<RoundFromReal>(5));
  v.hview = static_cast<float>(a.Get<RoundFromReal>(6));
  v.xport = a.Get<RoundFromReal>(7);
  v.yport = a.Get<RoundFromReal>(8);
  v.wport = a.Get<RoundFromReal>(9);
  v.hport = a.Get<RoundFromReal>(10);
  v.hborder = a.Get<RoundFromReal>(11);
  v.vborder = a.Get<RoundFromReal>(12);
  v.hspeed = a.Get<RoundFromReal>(13);
  v.vspeed = a.Get<RoundFromReal>(14);
  v.object = a.Get<RoundFromReal>(15);
}

double RoomDuplicate(int32_t index) {
  if (!Room_Exists(index)) {
    ReportRuntimeError("Trying to duplicate non-existing room.", false);
    return 0;
  }
  return Room_Duplicate(index);
}

void RoomAssign(int32_t destination, int32_t source) {
  if (!Room_Assign(destination, source)) ReportRuntimeError("Error assigning a room.", false);
}

// The new definition's id, or -1 when the room does not exist.
double RoomInstanceAdd(int32_t index, float x, float y, int32_t object) {
  CRoom* room = Room_Data(index);
  return room != nullptr ? room->AddInstanceDef(x, y, object) : -1;
}

// A tile definition of background `back` in room `index`: its id, or -1 when the background (first)
// or the room does not exist.
double AddTile(const BuiltinArgs& a, float xscale, float yscale, uint32_t colour) {
  const int32_t back = a.Get<RoundFromReal>(1);
  if (!Background_Exists(back)) {
    ReportRuntimeError("Background does not exist.", false);
    return -1;
  }
  CRoom* room = Room_Data(a.Get<RoundFromReal>(0));
  if (room == nullptr) return -1;
  return room->AddTileDef(back, a.Get<RoundFromReal>(2), a.Get<RoundFromReal>(3), a.Get<RoundFromReal>(4),
                          a.Get<RoundFromReal>(5), a.Get<RoundFromReal>(6), a.Get<RoundFromReal>(7),
                          a.Get<RoundFromReal>(8), xscale, yscale, colour);
}

void RoomTileAdd(ScriptValue* result, CInstance*, CInstance*, int32_t argc, ScriptValue* args) {
  SetReal(result, AddTile({argc, args}, 1.0f, 1.0f, 0xFFFFFFFFu));
}

// The blend's alpha byte is the alpha clamped to 0..1 (NaN as 0) times 255, truncated; the colour
// below it is white.
uint32_t TileBlend(double alpha) {
  const double a = !(alpha > 0.0) ? 0.0 : alpha > 1.0 ? 1.0 : alpha;
  return (static_cast<uint32_t>(a * 255.0) << 24) | 0xFFFFFFu;
}

void RoomTileAddExt(ScriptValue* result, CInstance*, CInstance*, int32_t argc, ScriptValue* args) {
  const BuiltinArgs a{argc, args};
  SetReal(result, AddTile(a, a.Get<Single>(9), a.Get<Single>(10), TileBlend(a.Get<Real>(11))));
}

// Short names for the rules of the table below.
using I = RoundFromReal;

// In registration order, which fixes the call numbers.
constexpr BuiltinSpec kFunctions[] = {
    Bind<"room_name", &Room_GetName, I>(),
    Bind<"room_exists", &Room_Exists, I>(),
    Bind<"room_get_name", &Room_GetName, I>(),
    Bind<"room_set_width", RoomEdit<SetWidth>{}, I, I>(),
    Bind<"room_set_height", RoomEdit<SetHeight>{}, I, I>(),
    Bind<"room_set_caption", RoomEdit<SetCaption>{}, I, Text>(),
    Bind<"room_set_persistent", RoomEdit<SetPersistent>{}, I, Flag>(),
    Bind<"room_set_code", RoomEdit<SetCode>{}, I, Text>(),
    Bind<"room_set_background_color", RoomEdit<SetBackgroundColour>{}, I, ColourFromReal, Flag>(),
    Bind<"room_set_background_colour", RoomEdit<SetBackgroundColour>{}, I, ColourFromReal, Flag>(),
    {"room_set_background", SetBackground, 12},
    {"room_set_view", SetView, 16},
    Bind<"room_set_view_enabled", RoomEdit<SetViewsEnabled>{}, I, Flag>(),
    Bind<"room_add", &Room_Add>(),
    Bind<"room_duplicate", &RoomDuplicate, I>(),
    Bind<"room_assign", &RoomAssign, I, I>(),
    Bind<"room_instance_add", &RoomInstanceAdd, TruncFromReal, Single, Single, TruncFromReal>(),
    Bind<"room_instance_clear", RoomEdit<ClearInstances>{}, I>(),
    {"room_tile_add", RoomTileAdd, 9},
    {"room_tile_add_ext", RoomTileAddExt, 12},
    Bind<"room_tile_clear", RoomEdit<ClearTiles>{}, I>(),
};

}  // namespace

void RegisterRoomFunctions() { RegisterBuiltinTable(kFunctions); }
