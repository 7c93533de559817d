// Starting and ending the game, entering and leaving rooms: the order of the steps, persistent
// instances and rooms, a room change asked for during the create events, and a restart.
#include <algorithm>

#include "particle/Particle_Effect.h"
#include "particle/Particle_Main.h"
#include "particle/Particle_System.h"
#include "room/RoomFixture.h"
#include "room/Room_State.h"

namespace roomtest {
namespace {

using gamedatatest::GameDataTest;
using testsupport::ErrorRecorder;

// A file of three rooms in the order 0, 1, 2, each with the instances given (no CODE chunk:
// creation code is text, 0 is none).
GameDataBuilder Game(std::vector<RoomEntry> rooms) {
  GameDataBuilder g;
  GameHeader header;
  // The room order lists every given room by its index, so the first room given is the one
  // StartGame enters and room i is reached with GotoRoom(i).
  for (size_t i = 0; i < rooms.size(); ++i) header.roomOrder.push_back(static_cast<int32_t>(i));
  g.Gen8(header);
  for (RoomEntry& room : rooms) {
    if (!room.codeText) room.codeWord = 0;
    for (RoomInstanceEntry& instance : *room.instances) {
      if (!instance.codeText) instance.codeWord = 0;
    }
  }
  g.Room(rooms).Strg();
  return g;
}

// The x position is the id modulo 100, so 100001 starts at x 1 and 100002 at x 2; the code text,
// if any, becomes the instance's creation code.
RoomInstanceEntry Instance(int32_t object, int32_t id, std::optional<std::string> code = std::nullopt) {
  RoomInstanceEntry e;
  e.object = object;
  e.id = id;
  e.x = id % 100;
  e.codeText = std::move(code);
  return e;
}

RoomEntry Room(const std::string& name, std::vector<RoomInstanceEntry> instances, bool persistent = false,
               std::optional<std::string> code = std::nullopt) {
  RoomEntry r;
  r.name = name;
  r.instances = std::move(instances);
  r.persistent = persistent;
  r.codeText = std::move(code);
  return r;
}

using Lines = std::vector<std::string>;

TEST_F(RoomTest, TheGameStartsInItsFirstRoomWithEveryStepInOrder) {
  // The third instance names object -1, for which no object exists, so it is left out: its "never"
  // note does not run and the active list holds only the first two ids.
  GameDataBuilder g = Game({Room("first",
                                 {Instance(0, 100001, "note(\"code a\")"), Instance(1, 100002),
                                  Instance(-1, 100003, "note(\"never\")")},
                                 false, "note(\"room code\")")});
  LoadGame(g);
  // Objects are added after loading and in order, so the first gets index 0 and tag a and the
  // second index 1 and tag b, matching the objects the room's instances name.
  LoggingObject("a");
  LoggingObject("b");
  // Clearing the console here makes the counts below see only what StartGame writes.
  m_console.Clear();
  StartGame();
  // Each instance runs its create event and then its creation code before the next instance
  // starts, then every game start event runs, then the room's own code with no self (id 0), then
  // every room start event.
  EXPECT_EQ(Log(), (Lines{"a create:100001", "code a:100001", "b create:100002", "a game start:100001",
                          "b game start:100002", "room code:0", "a room start:100001", "b room start:100002"}));
  EXPECT_EQ(m_console.Count("StartGame()\n"), 1);
  EXPECT_EQ(m_console.Count("StartGame() - DONE\n"), 1);
  ASSERT_NE(g_room.run.current, nullptr);
  EXPECT_EQ(g_room.run.currentIndex, 0);
  EXPECT_EQ(Ids(g_room.run.current->m_Active), (std::vector<int32_t>{100001, 100002}));
  EXPECT_EQ(g_room.run.current->m_PendingCreateIds.Count(), 0);
  EXPECT_EQ(Instance_Find(100001)->i_createdone, 1);
  EXPECT_EQ(Run_GetNewRoom(), kNewRoomNone);

  Log().clear();
  EndGame();
  // Ending the game runs every room end event before any game end event, and then removes the room
  // and its instances.
  EXPECT_EQ(Log(), (Lines{"a room end:100001", "b room end:100002", "a game end:100001", "b game end:100002"}));
  EXPECT_EQ(g_room.run.current, nullptr);
  EXPECT_EQ(Instance_Find(100001), nullptr);
}

TEST_F(RoomTest, PersistentInstancesAreCarriedWithTheirVariablesAndNoSecondCreateEvent) {
  // Room 1 has an instance of the carried instance's id: it takes the carried state.
  GameDataBuilder g = Game({Room("a", {Instance(0, 100001), Instance(1, 100002)}),
                            Room("b", {Instance(1, 100003), Instance(1, 100001)})});
  LoadGame(g);
  LoggingObject("p", true);
  LoggingObject("q");
  StartGame();
  CInstance* carried = Instance_Find(100001);
  ASSERT_NE(carried, nullptr);
  carried->i_x = 77.0f;
  ScriptValue value{};
  SetReal(&value, 42.0);
  // A whole value is stored under variable slot 100000 so the check after the move shows that the
  // variables travel with the instance.
  carried->i_variables->Set(100000, kWholeValueIndex, &value);

  Log().clear();
  GotoRoom(1);
  // Room b's entry with id 100001 is not made again: the carried instance takes its place, so only
  // q's new instance runs a create event, and the carried instance comes after the room's own
  // instances both in room start order and in the active list.
  EXPECT_EQ(Log(), (Lines{"p room end:100001", "q room end:100002", "q create:100003", "q room start:100003",
                          "p room start:100001"}));
  CInstance* arrived = Instance_Find(100001);
  ASSERT_NE(arrived, nullptr);
  EXPECT_EQ(arrived->i_objindex, 0);
  EXPECT_FLOAT_EQ(arrived->i_x, 77.0f);
  ScriptValue read{};
  ASSERT_TRUE(arrived->i_variables->Get(100000, kWholeValueIndex, &read));
  EXPECT_EQ(read.real, 42.0);
  EXPECT_EQ(Ids(g_room.run.current->m_Active), (std::vector<int32_t>{100003, 100001}));  // not duplicated
  // After arrival the carried-over mark is cleared and the carried list is emptied.
  EXPECT_EQ(arrived->i_carriedover, 0);
  EXPECT_EQ(Instance_Find(100002), nullptr);  // room a was not persistent
  EXPECT_EQ(g_room.run.carried.Count(), 0);
  EndGame();
}

TEST_F(RoomTest, ARoomStartRemovesEveryEffectParticleButNoneOfAScriptsSystem) {
  GameDataBuilder g = Game({Room("a", {}), Room("b", {})});
  LoadGame(g);
  StartGame();
  const EffectRoom room{30, 640, 480};
  Effect_Create(true, kEffectFirework, 10, 10, 2, 0xFFFFFF, room);
  Effect_Create(false, kEffectSmoke, 10, 10, 1, 0xFFFFFF, room);
  // A system made by a script is not one of the effect systems, so entering a room leaves its 4
  // particles alone.
  const int32_t own = ParticleSystem_Create();
  ParticleSystem_CreateParticles(own, 0, 0, ParticleType_Create(), 4);
  const int32_t below = Effect_SystemId(true), above = Effect_SystemId(false);
  ASSERT_EQ(ParticleSystem_ParticleCount(below), 250);
  ASSERT_EQ(ParticleSystem_ParticleCount(above), 11);
  GotoRoom(1);
  // Entering room 1 empties both effect systems, below (true) and above (false), while the systems
  // themselves keep their ids.
  EXPECT_EQ(ParticleSystem_ParticleCount(below), 0);
  EXPECT_EQ(ParticleSystem_ParticleCount(above), 0);
  EXPECT_EQ(ParticleSystem_ParticleCount(own), 4);
  EXPECT_EQ(Effect_SystemId(true), below);  // the systems stay
  EXPECT_EQ(Effect_SystemId(false), above);
  EndGame();
}

TEST_F(RoomTest, AReturningPersistentRoomRestoresItsInstancesWithRoomStartOnly) {
  GameDataBuilder g = Game({Room("a", {Instance(0, 100001, "note(\"code\")")}, true, "note(\"room a\")"),
                            Room("b", {Instance(1, 100002)})});
  LoadGame(g);
  LoggingObject("x");
  LoggingObject("y");
  StartGame();
  CRoom* stored = g_room.run.current;
  Instance_Find(100001)->i_x = 5.0f;

  GotoRoom(1);
  // Leaving a persistent room keeps its CRoom in the table with its instances, but takes them out
  // of the id map and out of their object's instance list.
  EXPECT_EQ(Instance_Find(100001), nullptr);  // set aside: out of the id map
  EXPECT_TRUE(Object_Find(0)->m_Instances.First() == nullptr);
  EXPECT_EQ(g_room.run.rooms[0], stored);

  Log().clear();
  GotoRoom(0);
  // Returning to the stored room runs no create event, no creation code and no room code; its
  // instance only gets room start and keeps the x it had.
  EXPECT_EQ(Log(), (Lines{"y room end:100002", "x room start:100001"}));
  EXPECT_EQ(g_room.run.current, stored);
  ASSERT_NE(Instance_Find(100001), nullptr);
  EXPECT_FLOAT_EQ(Instance_Find(100001)->i_x, 5.0f);
  EXPECT_FALSE(Object_Find(0)->m_Instances.First() == nullptr);
  EndGame();
}

TEST_F(RoomTest, ARoomChangeInACreateEventSkipsLaterCreateEventsAndRoomStartButNotCreationCode) {
  GameDataBuilder g = Game({Room("a", {Instance(0, 100001), Instance(1, 100002, "note(\"code b\")"),
                                       Instance(2, 100003)}),
                            Room("b", {})});
  LoadGame(g);
  const int32_t changer = LoggingObject("a");
  // This create handler asks for room 1 while the first instance is being created.
  AddHandler(changer, EVENT_CREATE, 0, [](CInstance* self, CInstance*, ScriptValue*) {
    Log().push_back("a create:" + std::to_string(self->i_id));
    Run_SetNewRoom(1);
  });
  LoggingObject("b");
  LoggingObject("c", true);  // a persistent instance's create event still runs
  StartGame();
  // After the change is asked for, object 1's create event is skipped but instance 100002's
  // creation code still runs, object 2's persistent instance still gets its create event, and no
  // game start or room start event runs; the change stays pending after StartGame returns.
  EXPECT_EQ(Log(), (Lines{"a create:100001", "code b:100002", "c create:100003"}));
  EXPECT_EQ(Run_GetNewRoom(), 1);
  EndGame();
}

TEST_F(RoomTest, RestartRunsTheEndEventsDropsEveryRoomAndResetsScoreAndLivesButNotHealth) {
  GameDataBuilder g = Game({Room("a", {Instance(0, 100001)}, true), Room("b", {})});
  LoadGame(g);
  LoggingObject("x");
  StartGame();
  GotoRoom(1);
  GotoRoom(0);
  g_room.run.score = 5;
  g_room.run.lives = 3;
  g_room.run.health = 50.0;
  Log().clear();
  EndGame();
  // Ending from the returned persistent room runs its instance's end events and drops every room,
  // stored or not.
  EXPECT_EQ(Log(), (Lines{"x room end:100001", "x game end:100001"}));
  EXPECT_EQ(g_room.run.rooms.Count(), 0);
  EXPECT_EQ(g_room.run.current, nullptr);

  Log().clear();
  StartGame();
  EXPECT_EQ(g_room.run.score, 0);
  // A new start resets score to 0 and lives to -1 but leaves health at the 50 set before.
  EXPECT_EQ(g_room.run.lives, -1);
  EXPECT_EQ(g_room.run.health, 50.0);
  // The persistent room starts fresh: its instance is made again with its create event.
  EXPECT_EQ(Log(), (Lines{"x create:100001", "x game start:100001", "x room start:100001"}));
  EndGame();
}

TEST_F(RoomTest, AGameThatNeverSetThemHasLivesMinusOneAndHealth100) {
  EXPECT_EQ(g_room.run.lives, -1);
  EXPECT_EQ(g_room.run.health, 100.0);
}

TEST_F(RoomTest, AnEmptyRoomOrderStartsNoRoomAndAsksTheGameToQuit) {
  GameDataBuilder g;
  RoomEntry room;
  room.codeWord = 0;
  // The default header gives no room order, so the one room in the file is never entered; LoadGame
  // is not used, so no room code is prepared and no note built-in is registered.
  g.Gen8().Room({room}).Strg();
  ASSERT_TRUE(Load(g.Build()));
  ErrorRecorder errors;
  StartGame();
  EXPECT_EQ(g_room.run.current, nullptr);
  EXPECT_EQ(Run_GetNewRoom(), kNewRoomQuit);
  // The missing start room is reported as one error that is not fatal, and the game is asked to
  // quit.
  EXPECT_EQ(errors.errors(), (std::vector<ErrorRecorder::Error>{
                                 {"The game has no room to start: its room order is empty.", false}}));
  EndGame();
}

}  // namespace
}  // namespace roomtest
