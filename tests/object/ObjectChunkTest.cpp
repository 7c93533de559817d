// The object chunk in every header version, the event tables it fills, and the files it refuses.
#include <gtest/gtest.h>

#include "code/Code_Main.h"
#include "code/GameData_Code.h"
#include "object/Event_Class.h"
#include "object/Object_Class.h"
#include "object/Object_Main.h"
#include "room/Room_Run.h"
#include "runner/GameDataTestUtil.h"

#include <functional>

namespace gamedatatest {
namespace {

using testsupport::CodeEntry;
using testsupport::CodeWriter;
using testsupport::GameDataBuilder;
using testsupport::GameHeader;
using testsupport::ObjectEntry;

// A game with bytecode (two code entries) and the given objects, under a header of `version`.
GameDataBuilder Game(int version, const std::vector<ObjectEntry>& objects) {
  // This produces two code entries, so code indices 0 and 1 resolve and index 2 is past the code
  // chunk.
  GameDataBuilder g;
  GameHeader header;
  header.version = static_cast<uint8_t>(version);
  g.Gen8(header);
  g.Code({{"player_step", CodeWriter{0x9E000000u}}, {"player_draw", CodeWriter{0x9E000000u}}});
  g.Objt(objects);
  g.Strg();
  return g;
}

ObjectEntry Player() {
  ObjectEntry o;
  o.name = "player";
  // The test expects sprite index 3, with bit 31 reported separately by Object_SpriteFlagBits.
  o.spriteWord = static_cast<int32_t>(0x80000003u);  // bit 31 set, bits 28..30 clear: sprite 3
  o.solid = true;
  o.visible = false;
  o.persistent = true;
  o.depth = -7;
  o.parent = 2;
  o.mask = 4;
  o.physics = true;
  o.shape = 2;
  o.density = 0.75f;
  o.group = -3;
  o.friction = 0.5f;
  o.awake = false;
  o.kinematic = true;
  o.points = {{1.5f, 2.5f}, {-3.0f, 4.0f}};
  // Handler records are keyed by event number; the second value is the code index used, 0 for step
  // and 1 for alarm 7.
  o.events[EVENT_STEP] = {{0, {std::nullopt, 0}}};
  o.events[EVENT_ALARM] = {{7, {std::nullopt, 1}}};
  return o;
}

// Version 5 has no physics block, so every physics field stays zero. Versions 6 to 8 read the
// block but take friction 0.2, awake true and kinematic false as defaults instead of the written
// 0.5, false and true. From version 9 the written values are kept.
TEST_F(GameDataTest, ObjectEntriesAreReadForEveryHeaderVersion) {
  struct Case {
    int version;
    bool physics;        // the physics block is there
    float friction;      // as read, or the default of versions 6 to 8
    bool awake;
    bool kinematic;
  };
  const Case cases[] = {{5, false, 0.0f, false, false},
                        {6, true, 0.2f, true, false},
                        {8, true, 0.2f, true, false},
                        {9, true, 0.5f, false, true},
                        {14, true, 0.5f, false, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.version);
    ObjectEntry wall;
    wall.name = "wall";
    ObjectEntry empty;
    empty.present = false;
    // The absent entry sits at index 1, so "wall" must still land at index 2.
    ASSERT_TRUE(Load(Game(c.version, {Player(), empty, wall}).Build()));
    EXPECT_EQ(Object_Count(), 3);
    const CObject* player = Object_Find(0);
    ASSERT_NE(player, nullptr);
    EXPECT_STREQ(player->m_Name, "player");
    EXPECT_EQ(player->m_SpriteIndex, 3);
    EXPECT_EQ(Object_SpriteFlagBits(), 0x80000000u);
    // Visible is false for the player, so only the solid and persistent bits are set.
    EXPECT_EQ(player->m_Flags, kObjectSolid | kObjectPersistent);
    EXPECT_EQ(player->m_Depth, -7);
    EXPECT_EQ(player->m_ParentIndex, 2);
    // The parent index is resolved to the object record, here the wall loaded after it.
    EXPECT_EQ(player->GetParent(), Object_Find(2));
    EXPECT_EQ(player->m_MaskIndex, 4);
    EXPECT_EQ(player->m_PhysicsEnabled, c.physics);
    EXPECT_EQ(player->m_PhysicsShape, c.physics ? 2 : 0);
    EXPECT_EQ(player->m_PhysicsDensity, c.physics ? 0.75f : 0.0f);
    EXPECT_EQ(player->m_PhysicsGroup, c.physics ? -3 : 0);
    EXPECT_EQ(player->m_PhysicsFriction, c.friction);
    EXPECT_EQ(player->m_PhysicsAwake, c.awake);
    EXPECT_EQ(player->m_PhysicsKinematic, c.kinematic);
    ASSERT_EQ(player->m_PhysicsPoints.size(), c.physics ? 2u : 0u);
    if (c.physics) {
      EXPECT_EQ(player->m_PhysicsPoints[1].x, -3.0f);
      EXPECT_EQ(player->m_PhysicsPoints[1].y, 4.0f);
    }
    // Event 7 in an empty row makes a row of 8 slots, 0 to 6 empty; with bytecode the handler
    // has an empty text and the code of its index.
    ASSERT_EQ(player->EventCount(EVENT_ALARM), 8);
    for (int32_t n = 0; n < 7; ++n) EXPECT_EQ(player->m_Events[EVENT_ALARM].events[n], nullptr);
    const CEvent* alarm = player->GetEvent(EVENT_ALARM, 7);
    ASSERT_NE(alarm, nullptr);
    EXPECT_STREQ(alarm->m_text, "");
    ASSERT_NE(alarm->m_code, nullptr);
    EXPECT_EQ(alarm->m_code->m_codeIndex, 1);
    // An empty slot leaves its index without a record; later ones load.
    EXPECT_FALSE(Object_Exists(1));
    EXPECT_STREQ(Object_GetName(1), "<undefined>");
    EXPECT_EQ(Object_FindByName("wall"), 2);
    // An entry left at its defaults comes out visible only, with no sprite.
    EXPECT_EQ(Object_Find(2)->m_Flags, kObjectVisible);
    EXPECT_EQ(Object_Find(2)->m_SpriteIndex, -1);
    // Freeing between versions makes each iteration load into an empty table.
    GameData_Free();
  }
}

// An all-ones word is taken as "no sprite" and is not split into an index and flag bits, so the
// flag bits read 0.
TEST_F(GameDataTest, ASpriteWordOfMinusOneLeavesTheFlagBitsAlone) {
  ObjectEntry o;
  o.spriteWord = -1;
  ASSERT_TRUE(Load(Game(14, {o}).Build()));
  EXPECT_EQ(Object_Find(0)->m_SpriteIndex, -1);
  EXPECT_EQ(Object_SpriteFlagBits(), 0u);
}

// The loop 0 -> 1 -> 2 -> 0 is cut at 2, whose link would close it. So 1 reaches 2 but not 0's
// step handler, 0 still has 2 as an ancestor, and lookups on 3 end without walking.
TEST_F(GameDataTest, ParentLoopsInTheFileEndTheChain) {
  // 0 -> 1 -> 2 -> 0 and 3 names itself: every chain ends, cut where the loop closes.
  std::vector<ObjectEntry> objects(4);
  objects[0].parent = 1;
  objects[1].parent = 2;
  objects[2].parent = 0;
  objects[3].parent = 3;
  objects[0].events[EVENT_STEP] = {{0, {std::nullopt, 0}}};
  ASSERT_TRUE(Load(Game(14, objects).Build()));
  EXPECT_EQ(Object_Find(0)->GetParent(), Object_Find(1));
  EXPECT_EQ(Object_Find(1)->GetParent(), Object_Find(2));
  EXPECT_EQ(Object_Find(2)->GetParent(), nullptr);
  EXPECT_EQ(Object_Find(3)->GetParent(), nullptr);
  EXPECT_EQ(Object_Find(2)->m_ParentIndex, 0);  // the index stays as the file gave it
  EXPECT_FALSE(Object_Find(1)->HasEvent(EVENT_STEP, 0));
  EXPECT_TRUE(Object_Find(0)->HasAncestor(2));
  EXPECT_FALSE(Object_Find(3)->HasAncestor(3));
  EXPECT_EQ(Object_Find(3)->FindHandler(EVENT_COLLISION, 0), nullptr);
}

// Each case changes one field of the first of two entries. The load must fail and print a "Game
// data: " message.
TEST_F(GameDataTest, BrokenObjectChunksAreRefused) {
  struct Case {
    const char* why;
    std::function<void(ObjectEntry&)> change;
  };
  const Case cases[] = {
      {"13 event kinds", [](ObjectEntry& o) { o.kindCount = 13; }},
      {"a negative event number", [](ObjectEntry& o) { o.events[EVENT_STEP] = {{-1, {}}}; }},
      {"a step number past the bound", [](ObjectEntry& o) { o.events[EVENT_STEP] = {{256, {}}}; }},
      {"a collision with no such object", [](ObjectEntry& o) { o.events[EVENT_COLLISION] = {{2, {}}}; }},
      {"a huge collision number", [](ObjectEntry& o) { o.events[EVENT_COLLISION] = {{0x7FFFFFFF, {}}}; }},
      {"a code index past the code chunk", [](ObjectEntry& o) { o.events[EVENT_DRAW] = {{0, {std::nullopt, 2}}}; }},
      {"more points than the file holds", [](ObjectEntry& o) { o.pointCount = 0x10000000; }},
      {"a negative point count", [](ObjectEntry& o) { o.pointCount = -5; }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    // The second entry makes collision number 1 valid, so number 2 is the first with no object.
    ObjectEntry o, other;
    c.change(o);
    // Clearing first makes the search below see only this case's output.
    m_console.Clear();
    EXPECT_FALSE(Load(Game(14, {o, other}).Build()));
    EXPECT_NE(m_console.Text().find("Game data: "), std::string::npos) << m_console.Text();
    GameData_Free();
  }
  // References that leave the file: the entry, an event list, an event record, an action.
  ObjectEntry o;
  o.events[EVENT_CREATE] = {{0, {std::nullopt, 0}}};
  const GameDataBuilder g = Game(14, {o});
  // Each listed site in the OBJT chunk gets an offset pointing outside the image, and each one
  // must make the load fail.
  for (int32_t site : {0, 1, 12, 13, 14}) {
    SCOPED_TRACE(site);
    EXPECT_FALSE(Load(g.Build({testsupport::corrupt::OffsetOutsideImage("OBJT", site)})));
    GameData_Free();
  }
}

}  // namespace
}  // namespace gamedatatest

namespace gamedatatest {
namespace {

// Without a code chunk, handlers carry their source text and compile during Object_Prepare. A
// record with no action yields no handler at all.
TEST_F(GameDataTest, HandlersOfATextGameCompileUnderTheirEventsName) {
  testsupport::GameDataBuilder g;
  g.Gen8();
  ObjectEntry player;
  player.name = "player";
  player.events[EVENT_KEYPRESS] = {{32, {std::string("x = 1")}}};
  player.events[EVENT_CREATE] = {{0, {std::nullopt, 0, false}}};  // no action: no handler
  ObjectEntry broken;
  broken.name = "broken";
  broken.events[EVENT_STEP] = {{0, {std::string("x = (")}}};
  g.Objt({player, broken});
  g.Strg();
  ASSERT_TRUE(Load(g.Build()));
  const CEvent* press = Object_Find(0)->GetEvent(EVENT_KEYPRESS, 32);
  ASSERT_NE(press, nullptr);
  EXPECT_STREQ(press->m_text, "x = 1");
  EXPECT_EQ(Object_Find(0)->GetEvent(EVENT_CREATE, 0), nullptr);

  testsupport::MessageBoxRecorder boxes;
  m_console.Clear();
  // The broken step text fails to compile, so preparing returns false after listing both objects.
  // The error text names a compilation error.
  EXPECT_FALSE(Object_Prepare());
  EXPECT_EQ(m_console.Lines(), (std::vector<std::string>{"Preparing 2 objects:\n", "\tObjects 0: player\n",
                                                         "\tObjects 1: broken\n"}));
  // The compiled code is named from the object, the event's short name with its space as an
  // underscore, and the handler number.
  EXPECT_STREQ(press->m_code->m_name, "Object.player.press_<Space>.0");
  ASSERT_NE(Error_GetLast(), nullptr);
  EXPECT_NE(std::string(Error_GetLast()).find("COMPILATION ERROR in code action\n"), std::string::npos)
      << Error_GetLast();
  Run_SetNewRoom(-1);
}

}  // namespace
}  // namespace gamedatatest
