// A fixture for tests of instances and events: a fresh runtime (RuntimeTest) and an empty world
// (no room, instances, object lists or sprites, no event running, no room change pending, error
// dialogs off) before each test, emptied again afterwards with a check that no memory-manager
// block was left behind.
#pragma once

#include <gtest/gtest.h>

#include <vector>

#include "code/Code_Error.h"
#include "code/Script_Main.h"
#include "object/Event_State.h"
#include "object/Object_Class.h"
#include "object/Object_Lists.h"
#include "object/Object_Main.h"
#include "platform/MemoryManager.h"
#include "room/Room_Class.h"
#include "room/Room_Run.h"
#include "room/Room_State.h"
#include "sprite/Sprite_Class.h"
#include "sprite/Sprite_Main.h"
#include "testlib/RuntimeTest.h"
#include "testlib/TestHelpers.h"
#include "timeline/TimeLine_Main.h"
#include "variable/Instance_Class.h"
#include "variable/Variable_Main.h"

class WorldTest : public testsupport::RuntimeTest {
 protected:
  void SetUp() override {
    RuntimeTest::SetUp();
    Run_SetNewRoom(kNewRoomNone);
    Error_SetDialogSwitch(false);
    m_blocks = Blocks();
  }
  void TearDown() override {
    DeleteRoom();  // the fixture made it
    RuntimeTest::TearDown();
    EXPECT_EQ(Blocks(), m_blocks) << "memory-manager blocks leaked";
  }

  // A current room (deleted with the world).
  CRoom* Room() {
    if (g_room.run.current == nullptr) {
      Room_SetLastInstanceId(100000);
      g_room.run.current = new CRoom();
    }
    return g_room.run.current;
  }
  // A sprite of `frames` frames; answers its index.
  static int32_t AddSprite(int32_t frames) {
    const int32_t index = Sprite_AddEmpty();
    Sprite_Data(index)->m_numb = frames;
    return index;
  }
  // The ids of a room list from first to last.
  static std::vector<int32_t> Ids(const ActiveList& list) {
    std::vector<int32_t> ids;
    for (CInstance* i = list.first; i != nullptr; i = i->i_next) ids.push_back(i->i_id);
    return ids;
  }

 private:
  // Memory-manager blocks in use, less the variable nodes kept for reuse.
  static int64_t Blocks() { return MemoryManager::g_memory.BlockCount.load() - VariableNodeFreeCount(); }
  // A current room made outside the live room array is its maker's, not Runtime_Reset's.
  static void DeleteRoom() {
    delete g_room.run.current;
    g_room.run.current = nullptr;
  }
  int64_t m_blocks = 0;
};
