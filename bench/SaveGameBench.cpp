// The saved-game benchmark: a room of 10,000 instances with four variables each, saved and loaded
// against the same values written and read one by one through the same buffer's typed writes and
// reads in the same run, as a ratio of the two medians of several runs made in turn:
//   save   game_save_buffer into a grow buffer                  the instances' values written one
//                                                                by one (limit 2)
//   load   game_load_buffer applied by the next step: every     the same values read back one by
//          instance of the room deleted and made again           one into an array (limit 5)
// Prints one line per case and exits non-zero when a ratio is above its limit or the two sides
// disagree. Run by BENCH=savegame bash scripts/bench.
#include <cstdio>
#include <string>
#include <vector>

#include "buffer/IBuffer.h"
#include "object/Object_Main.h"
#include "room/Room_Class.h"
#include "room/Room_Run.h"
#include "room/Room_SaveGame.h"
#include "room/Room_State.h"
#include "run/Run_Hooks.h"
#include "run/Runtime_Reset.h"
#include "variable/Instance_Class.h"
#include "variable/Variable_Main.h"

#include "BenchRatio.h"

namespace {

constexpr int kInstances = 10000;
constexpr int kFields = 64;  // the numeric values of a saved instance
const char* const kNames[4] = {"health", "power", "name", "team"};

// The type of each numeric value of a saved instance, in the order it is saved (the last is the
// variable count).
struct FieldTypes {
  int types[kFields] = {};
  FieldTypes() {
    int n = 0;
    const auto add = [&](int type, int count) {
      for (int i = 0; i < count; ++i) types[n++] = type;
    };
    add(BUFFER_S32, 4);   // id, deactivated, object, sprite
    add(BUFFER_F32, 6);   // image values
    add(BUFFER_U32, 1);   // blend
    add(BUFFER_S32, 1);   // mask
    add(BUFFER_F32, 1);   // depth
    add(BUFFER_S32, 1);   // precise
    add(BUFFER_F32, 13);  // positions and motion
    add(BUFFER_S32, 21);  // box, flags, alarms, marked, path index
    add(BUFFER_F32, 5);   // path values
    add(BUFFER_S32, 1);   // path end
    add(BUFFER_F32, 2);   // path start
    add(BUFFER_S32, 1);   // time line
    add(BUFFER_F32, 3);   // time-line values
    add(BUFFER_S32, 4);   // running, loop, was outside, the variable count
  }
};
const FieldTypes kFieldTypes;
const int* const kTypes = kFieldTypes.types;

bool g_ok = true;

void Report(const char* name, double ours, double reference, double limit, bool agree) {
  g_ok = Bench_Report(6, name, ours, reference, limit, agree) && g_ok;
}

// The saved values of an instance, in order.
void InstanceValues(const CInstance* i, double* v) {
  const double values[kFields] = {
      double(i->i_id), double(i->i_deactivated), double(i->i_objindex), double(i->i_spriteindex), i->i_imageindex,
      i->i_imagespeed, i->i_imagescalex, i->i_imagescaley, i->i_imageangle, i->i_imagealpha, double(i->i_imageblend),
      double(i->i_maskindex), i->i_depth, double(i->i_precise), i->i_x, i->i_y, i->i_xstart, i->i_ystart,
      i->i_xprevious, i->i_yprevious, i->i_direction, i->i_speed, i->i_friction, i->i_gravitydir, i->i_gravity,
      i->i_hspeed, i->i_vspeed, double(i->i_bbox[0]), double(i->i_bbox[2]), double(i->i_bbox[1]),
      double(i->i_bbox[3]), double(i->i_visible), double(i->i_solid), double(i->i_persistent),
      double(i->i_timer[0]), double(i->i_timer[1]), double(i->i_timer[2]), double(i->i_timer[3]),
      double(i->i_timer[4]), double(i->i_timer[5]), double(i->i_timer[6]), double(i->i_timer[7]),
      double(i->i_timer[8]), double(i->i_timer[9]), double(i->i_timer[10]), double(i->i_timer[11]),
      double(i->i_marked), double(i->i_pathindex), i->i_pathposition, i->i_pathpositionprevious, i->i_pathspeed,
      i->i_pathscale, i->i_pathorientation, double(i->i_pathend), i->i_pathxstart, i->i_pathystart,
      double(i->i_timelineindex), i->i_timelinepositionprevious, i->i_timelineposition, i->i_timelinespeed,
      double(i->i_timelinerunning), double(i->i_timelineloop), double(i->i_wasoutside), 0.0};
  for (int f = 0; f < kFields; ++f) v[f] = values[f];
}

// The room: slot 0 current, 10,000 instances at varied places and depths, each with a name and
// three numbers.
void MakeRoom(int32_t (&ids)[4]) {
  Room_SetLastInstanceId(100000);
  g_room.run.rooms.SetCount(1);
  CRoom* room = new CRoom();
  g_room.run.rooms[0] = room;
  g_room.run.currentIndex = 0;
  g_room.run.current = room;
  const int32_t object = Object_Add();
  for (int k = 0; k < 4; ++k) ids[k] = FindOrAddUserVariable(kNames[k]);
  for (int n = 0; n < kInstances; ++n) {
    CInstance* instance = room->AddInstance(float(n % 640), float(n / 640 * 4), object);
    for (int k = 0; k < 4; ++k) {
      ScriptValue value{};
      if (k == 2) {
        SetString(&value, ("unit " + std::to_string(n)).c_str());
      } else {
        value = RealValue(n * 0.5 + k);
      }
      instance->i_variables->Set(ids[k], kWholeValueIndex, &value);
      ReleaseValue(&value);
    }
  }
}

void WriteNumber(IBuffer* b, int type, double v) { b->Write(type, &v); }

// The reference: the instances' values and variables written one by one, in the order a save
// has them.
void WriteByHand(IBuffer* b, const int32_t (&ids)[4]) {
  b->Seek(0, 0);
  double v[kFields];
  for (CInstance* i = g_room.run.current->m_Active.first; i != nullptr; i = i->i_next) {
    InstanceValues(i, v);
    for (int f = 0; f < kFields - 1; ++f) WriteNumber(b, kTypes[f], v[f]);
    WriteNumber(b, BUFFER_S32, 4);
    for (int k = 0; k < 4; ++k) {
      const VariableNode* node = i->i_variables->Lookup(ids[k]);
      b->WriteString(kNames[k]);
      WriteNumber(b, BUFFER_S32, node->value.Kind());
      if (node->value.Kind() == VALUE_STRING) {
        b->WriteString(node->value.str);
      } else {
        WriteNumber(b, BUFFER_F64, node->value.real);
      }
    }
  }
}

// The reference read: the same values back one by one, numbers into an array and texts freed.
int64_t ReadByHand(IBuffer* b, std::vector<double>& into) {
  b->Seek(0, 0);
  into.clear();
  ScriptValue got{};
  for (int n = 0; n < kInstances; ++n) {
    for (int f = 0; f < kFields - 1; ++f) {
      b->Read(kTypes[f], &got);
      into.push_back(got.real);
    }
    b->Read(BUFFER_S32, &got);
    for (int k = 0; k < 4; ++k) {
      ReleaseValue(&got);
      b->Read(BUFFER_STRING, &got);
      ReleaseValue(&got);
      b->Read(BUFFER_S32, &got);
      const bool text = got.real == VALUE_STRING;
      b->Read(text ? BUFFER_STRING : BUFFER_F64, &got);
      if (!text) into.push_back(got.real);
      ReleaseValue(&got);
    }
  }
  return static_cast<int64_t>(into.size());
}

// Whether the loaded room holds the instances and variables it was saved with.
bool RoomIsWhole(const int32_t (&ids)[4]) {
  const CRoom* room = g_room.run.current;
  if (room == nullptr || room->m_Active.count != kInstances) return false;
  int n = 0;
  for (CInstance* i = room->m_Active.first; i != nullptr; i = i->i_next, ++n) {
    const VariableNode* team = i->i_variables->Lookup(ids[3]);
    if (i->i_id != 100001 + n || team == nullptr || team->value.real != n * 0.5 + 3) return false;
  }
  return Instance_Find(100000 + kInstances) != nullptr;
}

}  // namespace

int main(int argc, char** argv) {
  Run_InstallHooks();
  const int runs = Bench_Runs(argc, argv, 9);
  if (runs < 0) return 2;
  Runtime_Reset();
  InitGlobalVariables();
  int32_t ids[4];
  MakeRoom(ids);

  const int save = CreateBuffer(1 << 20, BUFFER_GROW, 1);
  const int byHand = CreateBuffer(1 << 20, BUFFER_GROW, 1);
  IBuffer* saved = GetBuffer(save);
  const auto [saveMs, writeMs] = Bench_MedianMs(
      runs,
      [&] {
        saved->Seek(0, 0);
        SaveGameToBuffer(save);
      },
      [&] { WriteByHand(GetBuffer(byHand), ids); });
  Report("save", saveMs, writeMs, 2.0, saved->m_Position > GetBuffer(byHand)->m_Position);

  std::vector<double> values;
  int64_t read = 0;
  const auto [loadMs, readMs] = Bench_MedianMs(
      runs,
      [&] {
        saved->Seek(0, 0);
        QueueLoadGameFromBuffer(save);
        ApplyQueuedGameLoad();
      },
      [&] { read = ReadByHand(GetBuffer(byHand), values); });
  Report("load", loadMs, readMs, 5.0, RoomIsWhole(ids) && read == int64_t{kInstances} * (kFields - 1 + 3));
  std::printf("(medians of %d runs each, %d instances of 4 variables)\n", runs, kInstances);
  Runtime_Reset();
  return g_ok ? 0 : 1;
}
