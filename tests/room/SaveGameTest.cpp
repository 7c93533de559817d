// Saved games on a live room: the bytes of a small save, a save applied back over changed rooms,
// instances and globals, the queue and its warnings, loads at the next frame step, and damaged
// saves that fail a section without harm.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "buffer/Buffer_Typed.h"
#include "buffer/IBuffer.h"
#include "io/IO_Main.h"
#include "object/Event_Names.h"
#include "object/Object_Class.h"
#include "object/Object_Lists.h"
#include "os/OS_Paths.h"
#include "room/Room_Class.h"
#include "room/Room_Run.h"
#include "room/Room_SaveGame.h"
#include "room/Room_State.h"
#include "run/Run_Frame.h"
#include "testlib/RuntimeTest.h"
#include "testlib/TestHelpers.h"
#include "variable/Instance_Class.h"
#include "variable/Variable_Main.h"
#include "variable/Variable_State.h"

using namespace testsupport;

namespace {

// Little-endian bytes written by hand, to hold a save against.
struct Bytes {
  std::string b;
  void Put(uint64_t v, int n) {
    for (int i = 0; i < n; ++i) b.push_back(static_cast<char>((v >> (8 * i)) & 0xFF));
  }
  Bytes& s32(int64_t v) {
    Put(static_cast<uint32_t>(v), 4);
    return *this;
  }
  Bytes& f32(float v) {
    uint32_t u;
    std::memcpy(&u, &v, 4);
    Put(u, 4);
    return *this;
  }
  Bytes& f64(double v) {
    uint64_t u;
    std::memcpy(&u, &v, 8);
    Put(u, 8);
    return *this;
  }
  Bytes& str(const char* text) {
    if (text == nullptr) {
      b += std::string("\x04\0", 2);
    } else {
      b += text;
      b.push_back('\0');
    }
    return *this;
  }
};

// The bytes of a buffer from its start up to its position.
std::string Written(int32_t index) {
  IBuffer* buffer = GetBuffer(index);
  return std::string(reinterpret_cast<const char*>(buffer->GetData()), static_cast<size_t>(buffer->m_Position));
}

// A grow buffer of alignment 1 holding `bytes`, its position at 0.
int32_t BufferOf(const std::string& bytes) {
  const int32_t index = CreateBuffer(static_cast<int>(bytes.size()), BUFFER_GROW, 1);
  GetBuffer(index)->LoadFromMemory(bytes.data(), static_cast<int>(bytes.size()), 0, static_cast<int>(bytes.size()), 0);
  return index;
}

std::vector<std::string> g_seen;

// A live game in a temporary folder: room slot 0 is current, slot 1 stays empty unless a test
// stores a room there; objects "thing"; user variable "coins"; the save area under data/.
class SaveGameTest : public RuntimeTest {
 protected:
  void SetUp() override {
    RuntimeTest::SetUp();
    g_seen.clear();
    std::filesystem::create_directories(m_dir.path() / "game");
    m_home.emplace("HOME", m_dir.path().c_str());
    m_data.emplace("XDG_DATA_HOME", (m_dir.path() / "data").c_str());
    SetGameFilePath((m_dir.path() / "game" / "data.win").c_str());
    SetSaveAreaGameInfo("save", 0);
    m_savedConsole = DebugConsole;
    DebugConsole = &m_console;
    Run_SetNewRoom(kNewRoomNone);
    m_object = AddObject(-1, "thing");
    m_coins = FindOrAddUserVariable("coins");
    Room_SetLastInstanceId(100000);
    Room_SetLastTileId(10000000);
    g_room.run.rooms.SetCount(2);
    g_room.run.rooms[0] = new CRoom();
    g_room.run.currentIndex = 0;
    g_room.run.current = g_room.run.rooms[0];
  }
  void TearDown() override {
    DebugConsole = m_savedConsole;
    RuntimeTest::TearDown();
    m_data.reset();
    m_home.reset();
  }

  static CRoom* Current() { return g_room.run.current; }
  CInstance* Add(float x, float y) { return Current()->AddInstance(x, y, m_object); }
  void SetCoins(CVariableList* list, double v) {
    const ScriptValue value = RealValue(v);
    list->Set(m_coins, kWholeValueIndex, &value);
  }
  double Coins(CVariableList* list) {
    ScriptValue out{};
    list->Get(m_coins, kWholeValueIndex, &out);
    return out.real;
  }
  // Saves into a new grow buffer of alignment 1 and leaves its position at 0; answers its index.
  static int32_t SaveToBuffer() {
    const int32_t index = CreateBuffer(64, BUFFER_GROW, 1);
    EXPECT_TRUE(SaveGameToBuffer(index));
    GetBuffer(index)->Seek(0, 0);
    return index;
  }
  static bool Apply(int32_t index) {
    EXPECT_TRUE(QueueLoadGameFromBuffer(index));
    return ApplyQueuedGameLoad();
  }
  // The room scene the load tests use: a live and a deactivated instance with variables, a tile,
  // a view with fractional values, an empty caption, and a stored room holding an instance.
  void MakeScene() {
    CInstance* live = Add(5, 6);
    SetCoins(live->i_variables, 7);
    CInstance* asleep = Add(8, 9);
    asleep->i_deactivated = 1;
    Current()->UpdateDeactivated();
    Current()->SetCaption("");
    Current()->m_Views[0].xview = 10.7f;
    Current()->m_Views[0].yview = -3.2f;
    RoomTile tile{};
    tile.width = 16;
    Current()->AddTile(tile);
    CRoom* stored = new CRoom();
    CInstance* keeper = new CInstance(1, 2, 100050, m_object, false);
    stored->m_Active.Insert(keeper);
    g_room.run.rooms[1] = stored;
    SetGlobalVariable(m_coins, kWholeValueIndex, &kThree);
    g_room.run.score = 12;
  }

  static constexpr ScriptValue kThree = {{.real = 3.0}, 0, VALUE_REAL};
  TempDir m_dir;
  std::optional<EnvOverride> m_home, m_data;
  RecordingConsole m_console;
  tagIConsole* m_savedConsole = nullptr;
  int32_t m_object = -1;
  int32_t m_coins = -1;
};

TEST_F(SaveGameTest, ASmallSaveHasItsSectionsPackedInOrder) {
  CInstance* instance = Add(5, 6);
  instance->i_spriteindex = -1;
  instance->i_maskindex = -1;
  instance->i_depth = 0;
  instance->i_visible = 1;
  instance->i_solid = 0;
  instance->i_persistent = 0;
  instance->i_bboxdirty = 0;
  instance->i_bbox[0] = 1;  // left, top, right, bottom
  instance->i_bbox[1] = 2;
  instance->i_bbox[2] = 3;
  instance->i_bbox[3] = 4;
  SetCoins(instance->i_variables, 7);
  Current()->m_Views[0].xview = 10.7f;
  Current()->m_Views[0].yview = -3.2f;
  RoomTile tile{10, 20, 3, 0, 0, 16, 16, 5.0f, 0, 1.0f, 1.0f, 0xFFFFFF, 1.0f, 1};
  Current()->AddTile(tile);
  g_room.run.score = 12;

  Bytes e;
  // Section 1.
  e.s32(851).s32(0).s32(0).s32(-1).s32(0).s32(12).s32(1).s32(0).str("Score: ").s32(-1).s32(0).str("Lives: ");
  e.f64(100).s32(0).str("Health: ").s32(-1).s32(0).s32(1);
  // Section 2: no globals, the declared table.
  e.s32(0).s32(g_variable.declaredGlobals.GetLength());
  for (int32_t i = 0; i < g_variable.declaredGlobals.GetLength(); ++i) e.s32(0);
  // Section 3: two slots, the counters, the current room in slot 0.
  e.s32(2).s32(100001).s32(10000001).s32(1);
  e.str(nullptr).s32(640).s32(480).s32(30).s32(0).s32(0xC0C0C0).s32(1).str(nullptr);
  for (int b = 0; b < 8; ++b) {
    e.s32(0).s32(0).s32(-1).f32(0).f32(0).s32(1).s32(1).f32(0).f32(0).f32(1).f32(1).s32(0xFFFFFF).f32(1);
  }
  e.s32(0);
  for (int v = 0; v < 8; ++v) {
    e.s32(0).s32(v == 0 ? 10 : 0).s32(v == 0 ? -3 : 0).s32(640).s32(480).s32(0).s32(0).s32(640).s32(480).f32(0);
    e.s32(32).s32(32).s32(-1).s32(-1).s32(-1).s32(Current()->m_Views[v].surfaceId);
  }
  e.s32(1).f32(10).f32(20).s32(3).s32(0).s32(0).s32(16).s32(16).f32(5).s32(10000001).f32(1).f32(1).s32(0xFFFFFF);
  e.f32(1).s32(1);
  e.s32(1).s32(100001).s32(0).s32(m_object).s32(-1).f32(0).f32(1).f32(1).f32(1).f32(0).f32(1).s32(0xFFFFFF);
  e.s32(-1).f32(0).s32(0);
  for (float v : {5, 6, 5, 6, 5, 6, 0, 0, 0, 270, 0, 0, 0}) e.f32(v);
  e.s32(1).s32(3).s32(2).s32(4);  // the box: left, right, top, bottom
  e.s32(1).s32(0).s32(0);
  for (int a = 0; a < 12; ++a) e.s32(-1);
  e.s32(0).s32(-1).f32(0).f32(0).f32(0).f32(1).f32(0).s32(0).f32(0).f32(0).s32(-1).f32(0).f32(0).f32(1);
  e.s32(0).s32(0).s32(0);
  e.s32(1).str("coins").s32(VALUE_REAL).f64(7);
  e.s32(0);  // no deactivated instance
  e.s32(0);  // slot 1 empty
  // Section 4: the marker and an empty table.
  e.s32(851).s32(0);

  const int32_t buffer = CreateBuffer(8, BUFFER_GROW, 1);
  ASSERT_TRUE(SaveGameToBuffer(buffer));
  EXPECT_EQ(Written(buffer), e.b);
}

TEST_F(SaveGameTest, ALoadBringsBackRoomsInstancesAndVariables) {
  MakeScene();
  const int32_t asleepId = 100002;
  const int32_t save = SaveToBuffer();

  CInstance* live = Instance_Find(100001);
  live->i_x = 99;
  SetCoins(live->i_variables, 0);
  Add(0, 0);  // 100003, not in the save
  SetGlobalVariable(m_coins, kWholeValueIndex, &kThree);
  SetCoins(Variable_GlobalList(), 1);
  g_room.run.score = 0;
  Room_SetLastTileId(5);
  CRoom* before = Current();

  ASSERT_TRUE(Apply(save));
  ASSERT_NE(Current(), nullptr);
  EXPECT_NE(Current(), before);
  EXPECT_EQ(g_room.run.score, 12);
  EXPECT_EQ(Coins(Variable_GlobalList()), 3.0);
  EXPECT_EQ(Room_GetLastInstanceId(), 100002);
  EXPECT_EQ(Room_GetLastTileId(), 10000001);

  // Only the current room's instances are in the id map; the deactivated one in no object list.
  CInstance* back = Instance_Find(100001);
  ASSERT_NE(back, nullptr);
  EXPECT_EQ(back->i_x, 5.0f);
  EXPECT_EQ(Coins(back->i_variables), 7.0);
  EXPECT_NE(Instance_Find(asleepId), nullptr);
  EXPECT_EQ(Instance_Find(100003), nullptr);
  EXPECT_EQ(Instance_Find(100050), nullptr);
  EXPECT_EQ(Current()->m_Active.count, 1);
  EXPECT_EQ(Current()->m_Deactivated.count, 1);
  EXPECT_EQ(Object_Find(m_object)->m_Instances.Count(), 1);
  EXPECT_EQ(Object_Find(m_object)->m_Instances.First()->item, back);
  ASSERT_NE(g_room.run.rooms[1], nullptr);
  EXPECT_EQ(g_room.run.rooms[1]->m_Active.first->i_id, 100050);

  // Captions: empty stays empty, null stays null; views come back whole; tiles keep their ids.
  ASSERT_NE(Current()->m_Caption, nullptr);
  EXPECT_STREQ(Current()->m_Caption, "");
  EXPECT_EQ(g_room.run.rooms[1]->m_Caption, nullptr);
  EXPECT_EQ(Current()->m_Views[0].xview, 10.0f);
  EXPECT_EQ(Current()->m_Views[0].yview, -3.0f);
  ASSERT_EQ(Current()->m_Tiles.Count(), 1);
  EXPECT_EQ(Current()->m_Tiles[0].id, 10000001);
  EXPECT_EQ(Current()->m_Tiles[0].width, 16);
}

TEST_F(SaveGameTest, ALoadTakesEffectAtTheStartOfTheNextStep) {
  AddHandler(m_object, EVENT_STEP, 1, [](CInstance* self, CInstance*, ScriptValue*) {
    g_seen.push_back("begin " + std::to_string(static_cast<int>(self->i_x)));
  });
  AddHandler(m_object, EVENT_STEP, 0, [](CInstance* self, CInstance*, ScriptValue*) {
    if (g_seen.size() > 1) return;
    SaveGameToFile("slot.sav");
    LoadGameFromFile("slot.sav");
    LoadGameFromFile("slot.sav");  // refused: a file load is queued
    self->i_x = 50;
  });
  AddHandler(m_object, EVENT_STEP, 2, [](CInstance* self, CInstance*, ScriptValue*) {
    g_seen.push_back("end " + std::to_string(static_cast<int>(self->i_x)));
  });
  Add(5, 0);
  ObjectLists_Build();
  RunFrameStep();
  RunFrameStep();
  // The rest of the saving step ran on the old state; the next step starts from the saved one.
  EXPECT_EQ(g_seen, (std::vector<std::string>{"begin 5", "end 50", "begin 5", "end 5"}));
  EXPECT_EQ(m_console.Count("WARNING: Load game being ignored due to load game already queued\n"), 1);
  // The file's buffer is gone once applied, and the refused one at once.
  for (int32_t i = 0; i < GetBufferTableLength(); ++i) EXPECT_EQ(GetBuffer(i), nullptr) << i;
  EXPECT_EQ(g_room.savedGame.fileLoadIndex, -1);
}

TEST_F(SaveGameTest, ATableOfAnotherSizeReplacesEveryOldRoom) {
  Add(1, 1);
  g_room.run.rooms.SetCount(1);
  const int32_t save = SaveToBuffer();
  // Three slots now, the last a stored room with an instance: all of them go (LeakSanitizer would
  // report a room left behind).
  g_room.run.rooms.SetCount(3);
  CRoom* stored = new CRoom();
  stored->m_Active.Insert(new CInstance(0, 0, 100060, m_object, false));
  g_room.run.rooms[2] = stored;
  ASSERT_TRUE(Apply(save));
  EXPECT_EQ(g_room.run.rooms.Count(), 1);
  EXPECT_EQ(Current(), g_room.run.rooms[0]);
  EXPECT_NE(Instance_Find(100001), nullptr);
}

TEST_F(SaveGameTest, TheQueueWarnsAndKeepsOneBuffer) {
  Add(1, 1);
  const int32_t first = SaveToBuffer();
  const int32_t second = SaveToBuffer();
  EXPECT_FALSE(QueueLoadGameFromBuffer(77));
  EXPECT_TRUE(QueueLoadGameFromBuffer(first));
  EXPECT_TRUE(QueueLoadGameFromBuffer(second));  // replaces the first
  EXPECT_EQ(g_room.savedGame.queuedIndex, second);
  LoadGameFromFile("missing.sav");
  EXPECT_EQ(m_console.Count("WARNING: No buffer available for 77\n"), 1);
  // The file is in neither place: the path stays empty.
  EXPECT_EQ(m_console.Count("WARNING: Game load failed,  not found\n"), 1);
  // A queued buffer deleted before the step is not read, and the caller's buffer stays.
  DeleteBuffer(second);
  EXPECT_FALSE(ApplyQueuedGameLoad());
  EXPECT_NE(GetBuffer(first), nullptr);
  EXPECT_EQ(g_room.savedGame.queuedIndex, -1);
  EXPECT_FALSE(ApplyQueuedGameLoad());
}

TEST_F(SaveGameTest, DamagedSavesFailTheirSectionWithoutHarm) {
  MakeScene();
  const int32_t save = CreateBuffer(64, BUFFER_GROW, 1);
  SaveGameToBuffer(save);
  const std::string bytes = Written(save);
  Bytes roomsHead;
  roomsHead.s32(2).s32(Room_GetLastInstanceId()).s32(Room_GetLastTileId());
  const size_t rooms = bytes.find(roomsHead.b);
  ASSERT_NE(rooms, std::string::npos);

  struct Case {
    const char* what;
    std::string bytes;
    bool runStateApplied;  // section 1 took effect (score 12 again)
    bool roomsReplaced;    // section 3 took effect
  };
  std::string badMarker = bytes;
  badMarker[0] = 0x52;  // 850
  std::string hugeSlots = bytes;
  hugeSlots.replace(rooms, 4, Bytes().s32(0x7FFFFFFF).b);
  std::string badKeys = bytes;
  badKeys.replace(bytes.size() - 8, 4, Bytes().s32(852).b);
  std::string manyKeys = bytes;
  manyKeys.replace(bytes.size() - 4, 4, Bytes().s32(129).b);
  manyKeys += std::string(128 * 44, '\0');  // one record short
  const Case cases[] = {
      {"section 1 does not start with 851", badMarker, false, false},
      {"a slot count the bytes cannot hold", hugeSlots, true, false},
      {"a room record cut short", bytes.substr(0, bytes.size() - 40), true, false},
      {"the virtual keys' marker is wrong", badKeys, true, true},
      {"more virtual keys than the records that follow", manyKeys, true, true},
  };
  for (const Case& c : cases) {
    g_room.run.score = 0;
    CRoom* before = Current();
    CInstance* live = Instance_Find(100001);
    EXPECT_FALSE(Apply(BufferOf(c.bytes))) << c.what;
    EXPECT_EQ(g_room.run.score, c.runStateApplied ? 12 : 0) << c.what;
    EXPECT_EQ(Current() != before, c.roomsReplaced) << c.what;
    if (!c.roomsReplaced) {
      EXPECT_EQ(Instance_Find(100001), live) << c.what;
      EXPECT_EQ(Current()->m_Active.count, 1) << c.what;
      EXPECT_EQ(Object_Find(m_object)->m_Instances.Count(), 1) << c.what;
    }
  }
  // After all that the good save still loads whole.
  EXPECT_TRUE(Apply(BufferOf(bytes)));
}

TEST_F(SaveGameTest, VirtualKeysRoundTripWithinTheTable) {
  IO_Init();
  const int32_t save = CreateBuffer(8, BUFFER_GROW, 1);
  SaveVirtualKeys(GetBuffer(save));
  EXPECT_EQ(Written(save).size(), 8u + 128u * 44u);
  Bytes two;
  two.s32(851).s32(2);
  for (int k = 0; k < 2; ++k) {
    two.b += std::string("\x03\0", 2) + std::string(1, static_cast<char>(k)) + std::string(1, '\0');
    for (int w = 0; w < 10; ++w) two.s32(k * 100 + w);
  }
  const int32_t buffer = BufferOf(two.b);
  BufferReader in(GetBuffer(buffer));
  ASSERT_TRUE(LoadVirtualKeys(in));
  EXPECT_EQ(IO_VirtualKeys().count, 2);
  EXPECT_EQ(IO_VirtualKeys().keys[1].flags, 3);
  EXPECT_EQ(IO_VirtualKeys().keys[1].index, 1);
  EXPECT_EQ(IO_VirtualKeys().keys[1].left, 100);
  EXPECT_EQ(IO_VirtualKeys().keys[1].button, 109);
}

TEST_F(SaveGameTest, ABlockOfMoreKeysThanTheTableIsReadWholeAndTheFirst128Kept) {
  IO_Init();
  Bytes block;
  block.s32(851).s32(130);
  for (int k = 0; k < 130; ++k) {
    block.b += std::string("\x01\0", 2) + std::string(1, static_cast<char>(k)) + std::string(1, '\0');
    for (int w = 0; w < 10; ++w) block.s32(k);
  }
  block.s32(4242);  // what follows the block
  const int32_t buffer = BufferOf(block.b);
  BufferReader in(GetBuffer(buffer));
  ASSERT_TRUE(LoadVirtualKeys(in));
  EXPECT_EQ(IO_VirtualKeys().count, 128);
  EXPECT_EQ(IO_VirtualKeys().keys[127].left, 127);
  EXPECT_EQ(in.S32(), 4242);
  // A block cut short still changes nothing.
  Bytes cut;
  cut.s32(851).s32(1).s32(0);
  const int32_t cutBuffer = BufferOf(cut.b);
  BufferReader cutIn(GetBuffer(cutBuffer));
  EXPECT_FALSE(LoadVirtualKeys(cutIn));
  EXPECT_EQ(IO_VirtualKeys().count, 128);
}

TEST_F(SaveGameTest, APhysicsRoomIsReportedAndStillWritten) {
  Add(3, 4);
  Current()->m_PhysicsEnabled = 1;
  ErrorRecorder errors;
  const int32_t save = SaveToBuffer();
  EXPECT_EQ(errors.errors(),
            (std::vector<ErrorRecorder::Error>{{"ERROR: game_save unavailable for rooms using physics", true}}));
  Run_SetNewRoom(kNewRoomNone);
  ASSERT_TRUE(Apply(save));
  ASSERT_NE(Instance_Find(100001), nullptr);
  EXPECT_EQ(Current()->m_PhysicsEnabled, 0);  // a loaded room has no physics world
}

TEST_F(SaveGameTest, ASaveIntoABufferFollowsItsPositionAndAlignment) {
  Add(3, 4);
  const int32_t aligned = CreateBuffer(4, BUFFER_GROW, 4);
  IBuffer* buffer = GetBuffer(aligned);
  buffer->Seek(0, 1);
  ASSERT_TRUE(SaveGameToBuffer(aligned));
  ScriptValue first{};
  buffer->Peek(4, BUFFER_S32, &first);
  EXPECT_EQ(first.real, 851.0);
  EXPECT_FALSE(SaveGameToBuffer(aligned + 5));
  buffer->Seek(0, 1);
  Instance_Find(100001)->i_x = 40;
  ASSERT_TRUE(Apply(aligned));
  EXPECT_EQ(Instance_Find(100001)->i_x, 3.0f);
}

}  // namespace
