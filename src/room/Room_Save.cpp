// The saved records of rooms, their backgrounds, views and tiles, and of instances (declared in
// room/Room_Class.h and variable/Instance_Class.h).
#include <initializer_list>
#include <memory>

#include "base/ErrorSink.h"
#include "buffer/Buffer_Typed.h"
#include "platform/MemoryManager.h"
#include "platform/Numeric.h"
#include "room/Room_Class.h"
#include "variable/Instance_Class.h"
#include "variable/Variable_Main.h"

// ---- Backgrounds, views, tiles ----

void RoomBackground::Save(BufferWriter& out) const {
  // Flags, indices and blend are written as s32 and the rest as f32. Load reads the same thirteen
  // values in this exact order, so any added field must go at the same place on both sides.
  out.S32(visible);
  out.S32(foreground);
  out.S32(index);
  out.F32(x);
  out.F32(y);
  out.S32(htiled);
  out.S32(vtiled);
  out.F32(hspeed);
  out.F32(vspeed);
  out.F32(xscale);
  out.F32(yscale);
  out.S32(blend);
  out.F32(alpha);
}

// The values Save wrote as s32 for visible, foreground, htiled and vtiled come back through Flag;
// every other field uses the matching S32 or F32 read.
void RoomBackground::Load(BufferReader& in) {
  visible = in.Flag();
  foreground = in.Flag();
  index = in.S32();
  x = in.F32();
  y = in.F32();
  htiled = in.Flag();
  vtiled = in.Flag();
  hspeed = in.F32();
  vspeed = in.F32();
  xscale = in.F32();
  yscale = in.F32();
  blend = in.S32();
  alpha = in.F32();
}

void RoomView::Save(BufferWriter& out) const {
  out.S32(visible);
  // Position and size pass through num::TruncInt32 and go out as s32. Load turns each s32 back
  // into a float, so any fraction that conversion drops is not restored.
  for (float value : {xview, yview, wview, hview}) out.S32(num::TruncInt32(value));
  for (int32_t value : {xport, yport, wport, hport}) out.S32(value);
  out.F32(angle);
  for (int32_t value : {hborder, vborder, hspeed, vspeed, object, surfaceId}) out.S32(value);
}

void RoomView::Load(BufferReader& in) {
  visible = in.Flag();
  for (float* value : {&xview, &yview, &wview, &hview}) *value = static_cast<float>(in.S32());
  for (int32_t* value : {&xport, &yport, &wport, &hport}) *value = in.S32();
  angle = in.F32();
  for (int32_t* value : {&hborder, &vborder, &hspeed, &vspeed, &object}) *value = in.S32();
  in.S32();  // the surface id of the view that was saved: this view keeps its own
}

void RoomTile::Save(BufferWriter& out) const {
  out.F32(x);
  out.F32(y);
  for (int32_t value : {background, left, top, width, height}) out.S32(value);
  out.F32(depth);
  // CRoom::LoadState passes each loaded tile through AddTile, then writes this saved id back over
  // the id AddTile chose.
  out.S32(id);
  out.F32(xscale);
  out.F32(yscale);
  out.S32(blend);
  out.F32(alpha);
  out.S32(visible);
}

void RoomTile::Load(BufferReader& in) {
  x = in.F32();
  y = in.F32();
  for (int32_t* value : {&background, &left, &top, &width, &height}) *value = in.S32();
  depth = in.F32();
  id = in.S32();
  xscale = in.F32();
  yscale = in.F32();
  blend = in.S32();
  alpha = in.F32();
  visible = in.Flag();
}

// ---- Instances ----

void CInstance::Save(BufferWriter& out) {
  // A pending bounding box is recomputed first, so the four sides written below follow the
  // instance's current state.
  if (i_bboxdirty != 0) Compute_BoundingBox(this);
  out.S32(i_id);
  out.S32(i_deactivated);
  out.S32(i_objindex);
  out.S32(i_spriteindex);
  for (float value : {i_imageindex, i_imagespeed, i_imagescalex, i_imagescaley, i_imageangle, i_imagealpha}) {
    out.F32(value);
  }
  // The blend colour goes out as u32, and Load casts that u32 back to int32_t.
  out.U32(static_cast<uint32_t>(i_imageblend));
  out.S32(i_maskindex);
  out.F32(i_depth);
  out.S32(i_precise);
  for (float value : {i_x, i_y, i_xstart, i_ystart, i_xprevious, i_yprevious, i_direction, i_speed, i_friction,
                      i_gravitydir, i_gravity, i_hspeed, i_vspeed}) {
    out.F32(value);
  }
  // i_bbox holds left, top, right, bottom; the record has left, right, top, bottom.
  for (int32_t side : {i_bbox[0], i_bbox[2], i_bbox[1], i_bbox[3]}) out.S32(side);
  out.S32(i_visible);
  out.S32(i_solid);
  out.S32(i_persistent);
  // Every entry of i_timer is written, so the record length follows that array's size, which Load
  // walks in the same way.
  for (int32_t timer : i_timer) out.S32(timer);
  out.S32(i_marked);
  out.S32(i_pathindex);
  for (float value : {i_pathposition, i_pathpositionprevious, i_pathspeed, i_pathscale, i_pathorientation}) {
    out.F32(value);
  }
  out.S32(i_pathend);
  out.F32(i_pathxstart);
  out.F32(i_pathystart);
  out.S32(i_timelineindex);
  for (float value : {i_timelinepositionprevious, i_timelineposition, i_timelinespeed}) out.F32(value);
  out.S32(i_timelinerunning);
  out.S32(i_timelineloop);
  out.S32(i_wasoutside);
  // The variable list is written last and straight into the underlying buffer; Load reads it back
  // through in.Nested.
  i_variables->Save(out.Buffer());
}

bool CInstance::Load(BufferReader& in) {
  i_id = in.S32();
  i_deactivated = in.Flag();
  const int32_t objectIndex = in.S32();
  // A failed read of the first three words stops here, before SetObject gets an object index that
  // was never read.
  if (!in.Ok()) return false;
  SetObject(objectIndex, false);
  i_spriteindex = in.S32();
  for (float* value : {&i_imageindex, &i_imagespeed, &i_imagescalex, &i_imagescaley, &i_imageangle, &i_imagealpha}) {
    *value = in.F32();
  }
  i_imageblend = static_cast<int32_t>(in.U32());
  i_maskindex = in.S32();
  i_depth = in.F32();
  i_precise = in.Flag();
  for (float* value : {&i_x, &i_y, &i_xstart, &i_ystart, &i_xprevious, &i_yprevious, &i_direction, &i_speed,
                       &i_friction, &i_gravitydir, &i_gravity, &i_hspeed, &i_vspeed}) {
    *value = in.F32();
  }
  // The sides are read in the saved left, right, top, bottom order into i_bbox indices 0, 2, 1, 3,
  // which restores left, top, right, bottom.
  for (int32_t* side : {&i_bbox[0], &i_bbox[2], &i_bbox[1], &i_bbox[3]}) *side = in.S32();
  i_visible = in.Flag();
  i_solid = in.Flag();
  i_persistent = in.Flag();
  for (int32_t& timer : i_timer) timer = in.S32();
  i_marked = in.Flag();
  i_pathindex = in.S32();
  for (float* value : {&i_pathposition, &i_pathpositionprevious, &i_pathspeed, &i_pathscale, &i_pathorientation}) {
    *value = in.F32();
  }
  i_pathend = in.S32();
  i_pathxstart = in.F32();
  i_pathystart = in.F32();
  i_timelineindex = in.S32();
  for (float* value : {&i_timelinepositionprevious, &i_timelineposition, &i_timelinespeed}) *value = in.F32();
  i_timelinerunning = in.Flag();
  i_timelineloop = in.Flag();
  i_wasoutside = in.Flag();
  CVariableList* variables = i_variables;
  // The list pointer is copied into the lambda, and the answer of variables->Load is handed to
  // in.Nested.
  return in.Nested([variables](IBuffer* buffer) { return variables->Load(buffer); });
}

// ---- Rooms ----

namespace {

void SaveList(BufferWriter& out, const ActiveList& list) {
  // The count goes first, then one record per instance walked from list.first along i_next.
  // LoadList reads the count back and expects that many records.
  out.S32(list.count);
  for (CInstance* instance = list.first; instance != nullptr; instance = instance->i_next) instance->Save(out);
}

// Reads `count` instances (the count already checked) and adds each to the list with `add`.
template <typename Add>
bool LoadList(BufferReader& in, Add add) {
  const int32_t count = in.Count(kSavedInstanceBytes);
  // The loop also stops once the reader has failed, and the final in.Ok() turns that failure into
  // false.
  for (int32_t i = 0; i < count && in.Ok(); ++i) {
    // Made without an object, so that binding the saved one has no object list to leave.
    auto instance = std::make_unique<CInstance>(0.0f, 0.0f, 0, -1, false);
    // On failure the unique_ptr still owns the half-read instance and frees it on return.
    // Ownership passes to the list only after a complete read.
    if (!instance->Load(in)) return false;
    add(instance.release());
  }
  return in.Ok();
}

}  // namespace

void CRoom::SaveState(BufferWriter& out) {
  // A room with physics enabled reports a runtime error through ShowRuntimeError before anything
  // is written.
  if (m_PhysicsEnabled != 0) ShowRuntimeError("ERROR: game_save unavailable for rooms using physics", true);
  out.String(m_Caption);
  out.S32(m_Width);
  out.S32(m_Height);
  out.S32(m_Speed);
  out.S32(m_Persistent);
  out.U32(static_cast<uint32_t>(m_Colour));
  out.S32(m_ShowColour);
  out.String(m_CreationCodeText);
  // No count is written for backgrounds or views: LoadState walks its own m_Backgrounds and
  // m_Views arrays, so both sides depend on the same array sizes.
  for (const RoomBackground& background : m_Backgrounds) background.Save(out);
  out.S32(m_ViewsEnabled);
  for (const RoomView& view : m_Views) view.Save(out);
  out.S32(m_Tiles.Count());
  for (int32_t i = 0; i < m_Tiles.Count(); ++i) m_Tiles[i].Save(out);
  // Active instances are written before deactivated ones, which is the order LoadState reads them
  // back in.
  SaveList(out, m_Active);
  SaveList(out, m_Deactivated);
}

bool CRoom::LoadState(BufferReader& in) {
  // The old caption is cleared through SetCaption, and the old creation code is freed below,
  // before each is replaced by a newly read string.
  SetCaption(nullptr);
  m_Caption = in.String();
  m_Width = in.S32();
  m_Height = in.S32();
  m_Speed = in.S32();
  m_Persistent = in.Flag();
  m_Colour = static_cast<int32_t>(in.U32());
  m_ShowColour = in.Flag();
  MemoryManager::Free(m_CreationCodeText);
  m_CreationCodeText = in.String();
  for (RoomBackground& background : m_Backgrounds) background.Load(in);
  m_ViewsEnabled = in.Flag();
  for (RoomView& view : m_Views) view.Load(in);

  const int32_t tileCount = in.Count(kSavedTileBytes);
  m_Tiles.Reserve(tileCount);
  // Tiles are read only while the reader is good. A failure part way leaves the earlier tiles
  // added and becomes false right after the loop.
  for (int32_t i = 0; i < tileCount && in.Ok(); ++i) {
    RoomTile tile{};
    tile.Load(in);
    // AddTile gives the next tile id: the saved one is put back and the counter undone.
    const int32_t index = AddTile(tile);
    m_Tiles[index].id = tile.id;
    // Example: with the last tile id at 40, AddTile hands out 41. The saved id then replaces 41,
    // and the counter is set back to 40.
    Room_SetLastTileId(num::WrapAdd32(Room_GetLastTileId(), -1));
  }
  if (!in.Ok()) return false;
  // Active instances go in through m_Active.Insert and deactivated ones through
  // m_Deactivated.Append. Each list reads its own count first.
  if (!LoadList(in, [this](CInstance* instance) { m_Active.Insert(instance); })) return false;
  return LoadList(in, [this](CInstance* instance) { m_Deactivated.Append(instance); });
}
