// The tile built-ins: the live tiles of the current room; without a room the functions act as on
// a room without tiles. Tile ids are rounded and looked up in the room; an id that is not there
// reports "Tile does not exist." and a getter then answers 0.
#include <cstdint>

#include "background/Background_Main.h"
#include "base/ErrorSink.h"
#include "function/Function_Args.h"
#include "function/Function_Graphics.h"
#include "platform/GrowArray.h"
#include "platform/Numeric.h"
#include "room/Room_Class.h"
#include "room/Room_State.h"
#include "variable/ScriptValue.h"

namespace {

// The tile of an id; null after the report.
RoomTile* TileOf(int32_t id) {
  // The room is read afresh on each call, so the tile found belongs to the room running at that
  // moment; without a room the index stays -1 and the id is reported like any unknown one.
  CRoom* room = g_room.run.current;
  const int32_t index = room != nullptr ? room->FindTile(id) : -1;
  if (index < 0) {
    ReportRuntimeError("Tile does not exist.", false);
    return nullptr;
  }
  return &room->m_Tiles[index];
}

template <auto Field>
double TileGet(int32_t id) {
  // Field is a pointer to a RoomTile member, integer or float, widened to double; a missing tile
  // answers 0 after the report, so an unknown id reads as position 0 rather than -1.
  const RoomTile* tile = TileOf(id);
  return tile != nullptr ? static_cast<double>(tile->*Field) : 0.0;
}

// Sets fields of the tile of an id, each from one value in order.
template <auto... Fields>
struct TileSet {
  template <typename... A>
  void operator()(int32_t id, A... a) const {
    // The fold assigns the converted arguments to the listed fields in order, so
    // tile_set_region(id, l, t, w, h) writes left, top, width, height; the pack of arguments must
    // be as long as the pack of fields, and nothing is written when the tile is missing.
    if (RoomTile* tile = TileOf(id)) ((tile->*Fields = a), ...);
  }
};

void TileSetVisible(int32_t id, bool visible) {
  // Stored as 1 or 0, so tile_get_visible answers exactly 1 or 0.
  if (RoomTile* tile = TileOf(id)) tile->visible = visible ? 1 : 0;
}

double TileAdd(int32_t background, int32_t left, int32_t top, int32_t width, int32_t height, float x, float y,
               float depth) {
  // The background is checked before the room, so a bad background is reported even without a
  // room, while a missing room alone answers -1 with no report.
  if (!Background_Exists(background)) {
    ReportRuntimeError("Background does not exist.", false);
    return -1.0;
  }
  CRoom* room = g_room.run.current;
  if (room == nullptr) return -1.0;
  RoomTile tile{};
  tile.background = background;
  tile.left = left;
  tile.top = top;
  tile.width = width;
  tile.height = height;
  tile.x = x;
  tile.y = y;
  tile.depth = depth;
  // A new tile starts at unit scale, white blend, full alpha and visible, the same state the
  // getters then report.
  tile.xscale = 1.0f;
  tile.yscale = 1.0f;
  tile.blend = 0xFFFFFF;
  tile.alpha = 1.0f;
  tile.visible = 1;
  const int32_t index = room->AddTile(tile);
  // The id is read back from the room's copy at the returned index, not from the local tile, whose
  // id this code leaves at zero.
  return room->m_Tiles[index].id;
}

bool TileExists(int32_t id) {
  CRoom* room = g_room.run.current;
  // Unlike TileOf, a missing tile or room is not reported here; it only answers false.
  return room != nullptr && room->FindTile(id) >= 0;
}

void TileDelete(int32_t id) {
  CRoom* room = g_room.run.current;
  const int32_t index = room != nullptr ? room->FindTile(id) : -1;
  if (index < 0) {
    ReportRuntimeError("Tile does not exist.", false);
    return;
  }
  room->DeleteTile(index);
}

int32_t TileGetCount() {
  const CRoom* room = g_room.run.current;
  return room != nullptr ? room->m_Tiles.Count() : 0;
}

void TileGetId(ScriptValue* result, CInstance*, CInstance*, int32_t argc, ScriptValue* args) {
  if (argc != 1 || args[0].Kind() != VALUE_REAL) {
    ReportRuntimeError("Incorrect argument type", false);
    return;
  }
  const CRoom* room = g_room.run.current;
  // The index is truncated, not rounded like tile ids: 2.9 reads tile 2, and -0.5 reads tile 0; an
  // index outside the room's tiles answers -1.
  const int32_t index = num::TruncInt32(args[0].real);
  const int32_t count = room != nullptr ? room->m_Tiles.Count() : 0;
  SetReal(result, index >= 0 && index < count ? room->m_Tiles[index].id : -1);
}

void TileGetIds(ScriptValue* result, CInstance*, CInstance*, int32_t argc, ScriptValue*) {
  const CRoom* room = g_room.run.current;
  // Without a room or tiles the result is left untouched and the argument count is not checked, so
  // a wrong count is reported only when tiles exist.
  if (room == nullptr || room->m_Tiles.Count() == 0) return;
  if (argc != 0) {
    ReportRuntimeError("Incorrect argument count", false);
    return;
  }
  GrowArray<double> ids;
  for (int32_t i = 0; i < room->m_Tiles.Count(); ++i) ids.Push(room->m_Tiles[i].id);
  // The ids are gathered in a temporary array that SetRealArray copies element by element, so it
  // can be freed right after.
  SetRealArray(result, ids.Data(), ids.Count());
  ids.Free();
}

void TileGetIdsAtDepth(ScriptValue* result, CInstance*, CInstance*, int32_t argc, ScriptValue* args) {
  const CRoom* room = g_room.run.current;
  if (room == nullptr || room->m_Tiles.Count() == 0) return;
  if (argc != 1 || args[0].Kind() != VALUE_REAL) {
    ReportRuntimeError("Incorrect arguments", false);
    return;
  }
  // Depths are compared exactly in single precision: an argument of 10.0 matches a tile at depth
  // 10, but 10.1 matches only a tile whose depth narrowed to the same float.
  const float depth = num::ToFloat(args[0].real);
  GrowArray<double> ids;
  for (int32_t i = 0; i < room->m_Tiles.Count(); ++i) {
    if (room->m_Tiles[i].depth == depth) ids.Push(room->m_Tiles[i].id);
  }
  // With no match the answer is an array holding a single 0, not an empty array.
  if (ids.Count() == 0) ids.Push(0.0);
  SetRealArray(result, ids.Data(), ids.Count());
  ids.Free();
}

// A layer operation of the current room; nothing without a room.
template <auto Op>
struct OnRoom {
  template <typename... A>
  void operator()(A... a) const {
    // Op is a CRoom member called with the converted arguments; without a room the call does
    // nothing and reports nothing.
    if (CRoom* room = g_room.run.current) (room->*Op)(a...);
  }
};

double TileLayerFind(float depth, float x, float y) {
  const CRoom* room = g_room.run.current;
  // The found index is turned into that tile's id; no room or no tile at that point answers -1.
  const int32_t index = room != nullptr ? room->FindTileAt(depth, x, y) : -1;
  return index >= 0 ? room->m_Tiles[index].id : -1;
}

// Short names for the rules of the table below.
using Id = RoundFromReal;
using S = Single;

// tile_add rounds its background and region from the full real, while tile_set_region and
// tile_set_background round from the single-precision value; the three id-list built-ins take
// their raw arguments and check them themselves.
const BuiltinSpec kTileBuiltins[] = {
    Bind<"tile_get_x", &TileGet<&RoomTile::x>, Id>(),
    Bind<"tile_get_y", &TileGet<&RoomTile::y>, Id>(),
    Bind<"tile_get_left", &TileGet<&RoomTile::left>, Id>(),
    Bind<"tile_get_top", &TileGet<&RoomTile::top>, Id>(),
    Bind<"tile_get_width", &TileGet<&RoomTile::width>, Id>(),
    Bind<"tile_get_height", &TileGet<&RoomTile::height>, Id>(),
    Bind<"tile_get_depth", &TileGet<&RoomTile::depth>, Id>(),
    Bind<"tile_get_visible", &TileGet<&RoomTile::visible>, Id>(),
    Bind<"tile_get_xscale", &TileGet<&RoomTile::xscale>, Id>(),
    Bind<"tile_get_yscale", &TileGet<&RoomTile::yscale>, Id>(),
    Bind<"tile_get_blend", &TileGet<&RoomTile::blend>, Id>(),
    Bind<"tile_get_alpha", &TileGet<&RoomTile::alpha>, Id>(),
    Bind<"tile_get_background", &TileGet<&RoomTile::background>, Id>(),
    Bind<"tile_set_position", TileSet<&RoomTile::x, &RoomTile::y>{}, Id, S, S>(),
    Bind<"tile_set_visible", &TileSetVisible, Id, FlagFromSingle>(),
    Bind<"tile_set_background", TileSet<&RoomTile::background>{}, Id, RoundFromSingle>(),
    Bind<"tile_set_region", TileSet<&RoomTile::left, &RoomTile::top, &RoomTile::width, &RoomTile::height>{}, Id,
         RoundFromSingle, RoundFromSingle, RoundFromSingle, RoundFromSingle>(),
    Bind<"tile_set_depth", TileSet<&RoomTile::depth>{}, Id, S>(),
    Bind<"tile_set_scale", TileSet<&RoomTile::xscale, &RoomTile::yscale>{}, Id, S, S>(),
    Bind<"tile_set_blend", TileSet<&RoomTile::blend>{}, Id, RoundFromReal>(),
    Bind<"tile_set_alpha", TileSet<&RoomTile::alpha>{}, Id, S>(),
    Bind<"tile_add", &TileAdd, RoundFromReal, RoundFromReal, RoundFromReal, RoundFromReal, RoundFromReal, S, S, S>(),
    Bind<"tile_exists", &TileExists, Id>(),
    Bind<"tile_delete", &TileDelete, Id>(),
    Bind<"tile_get_count", &TileGetCount>(),
    {"tile_get_id", TileGetId, 1},
    {"tile_get_ids", TileGetIds, 0},
    {"tile_get_ids_at_depth", TileGetIdsAtDepth, 1},
    Bind<"tile_layer_hide", OnRoom<&CRoom::HideTileLayer>{}, S>(),
    Bind<"tile_layer_show", OnRoom<&CRoom::ShowTileLayer>{}, S>(),
    Bind<"tile_layer_delete", OnRoom<&CRoom::DeleteTileLayer>{}, S>(),
    Bind<"tile_layer_shift", OnRoom<&CRoom::ShiftTileLayer>{}, S, S, S>(),
    Bind<"tile_layer_delete_at", OnRoom<&CRoom::DeleteTilesAt>{}, S, S, S>(),
    Bind<"tile_layer_depth", OnRoom<&CRoom::SetTileLayerDepth>{}, S, S>(),
    Bind<"tile_layer_find", &TileLayerFind, S, S, S>(),
};

}  // namespace

void RegisterTileFunctions() { RegisterBuiltinTable(kTileBuiltins); }
