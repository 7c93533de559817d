// The running game's rooms and values: the live room array (one slot per room index holding the
// current room and the persistent rooms left earlier), the persistent instances carried from one
// room to the next, and the game values that starting a game resets. StartGame, StartRoom,
// EndRoom, GotoRoom and EndGame are the transitions between rooms, asked for through the
// room-change request that the frame loop acts on.
//
// Ownership: the live room array owns its rooms and through them their instances; the carried
// array owns its instance copies, which are in no list, no object list and not in the id map.
// A persistent room left earlier keeps its instances in its slot, out of their objects' lists and
// out of the id map, so no query and no event reaches them until the room is entered again.
// Main thread only.
#pragma once

#include <cstdint>
#include <string>

#include "platform/GrowArray.h"

class CInstance;
class CRoom;

// A member of the room folder's record (room/Room_State.h); Room_RunReset puts it back. It owns
// the live room array's rooms and the carried instances.
struct RoomRunState {
  RoomRunState() = default;
  // Deletes the live rooms (with their instances) and the carried instances.
  ~RoomRunState();
  RoomRunState(const RoomRunState&) = delete;
  RoomRunState& operator=(const RoomRunState&) = delete;

  CRoom* current = nullptr;  // the room being run; null before the first room and between games
  int32_t currentIndex = 0;  // `room`
  bool started = false;      // StartGame ran and EndGame has not yet
  GrowArray<CRoom*> rooms;
  GrowArray<CInstance*> carried{5, 10};  // 10 at first, then 5 at a time
  // The game values (StartGame resets all but health, and the cursor sprite of room/Room_Draw.h).
  int32_t score = 0;
  int32_t lives = -1;
  double health = 100.0;
  int32_t stepCounter = 0;
  int32_t transitionKind = 0;
  // The score, lives and health display settings (kept by StartGame).
  uint8_t showScore = 1;
  uint8_t captionSet = 0;  // show_score or action_set_caption was used (only saved and loaded)
  uint8_t showLives = 0;
  uint8_t showHealth = 0;
  std::string captionScore = "Score: ";
  std::string captionLives = "Lives: ";
  std::string captionHealth = "Health: ";
};

// Deletes the carried instances and frees their array.
void FreeCarriedInstances();
// Deletes every room of the live room array (with its instances) and the carried instances, and
// puts the record back to its defaults. A current room that is not in the array belongs to
// whoever made it: it is forgotten, not deleted.
void Room_RunReset();

// Deletes every room of the live room array (with its instances), leaving null slots; the
// current room becomes null when it was one of them.
void Room_DeleteLiveRooms();
// A stored room becomes the current one's: its instances join their objects' lists (unless
// deactivated) and the id map (both lists).
void Room_EnterStoredRoom(CRoom* room);

// The current room's speed in steps per second, a speed of 0 or below made 1 first; `noRoom`
// while no room runs.
int32_t Room_TickSpeed(int32_t noRoom);
// Counts one step run (the step counter the animations read).
void Room_CountStep();

// The room-change request the frame loop reads after each frame: kNewRoomNone when none, a room
// index to go to, or one of the codes below. While it is not kNewRoomNone events are held back
// (room/Event_Dispatch.h).
constexpr int32_t kNewRoomNone = -1;
constexpr int32_t kNewRoomEndGame = -100;  // ends the frame loop (the game ends)
constexpr int32_t kNewRoomRestart = -200;  // the game ends and starts again in the same process
constexpr int32_t kNewRoomQuit = -400;     // ends the frame loop (a fatal error: the game quits)

int32_t Run_GetNewRoom();
void Run_SetNewRoom(int32_t code);

// The built-in global async_load: the ds_map index of the asynchronous event being performed, -1
// outside such an event.
int32_t Run_GetAsyncLoad();
void Run_SetAsyncLoad(int32_t mapIndex);

// ---- Game and room start and end ----


// Starts the game: builds the per-event object lists, resets score (0), lives (-1), the cursor
// sprite, the step counter and the transition kind (health keeps its value), runs the library
// initialisation code and the extensions' initialisation (a failure stops the start here: no
// room), sets the window cursor from the show-cursor option, empties the live room array (sized
// to the room count) and the carried instances, then enters the first room of the room order.
// An empty room order starts no room: "The game has no room to start: its room order is empty."
// is shown and the game is asked to quit (kNewRoomQuit). Logs "StartGame()\n" and
// "StartGame() - DONE\n".
void StartGame();
// Enters room `index` (first: the first room of a started game): the new-room code becomes none;
// the room is the persistent copy stored in its slot, or a fresh copy of its definition with its
// instances; the carried instances join it (an instance of the same id takes their state); each
// new instance gets its create event and then its creation code, in definition order (a carried
// one gets neither, and the create events stop while a room change is pending); the game start
// event (first only), the room's creation code (fresh copies only) and the room start event
// follow, with marked instances removed after each. A negative index enters nothing.
void StartRoom(int32_t index, bool first);
// Leaves the current room: the room end event (and the game end event when `endingGame`) with
// no room change pending; the persistent instances go to the carried array (without a destroy
// event); a persistent room stays in its slot with its other instances set aside, any other
// room is deleted. Nothing without a current room.
void EndRoom(bool endingGame);
// EndRoom(false), then StartRoom(index, false).
void GotoRoom(int32_t index);
// Ends the game after the frame loop stopped, and before a restart: EndRoom(true), every room
// copy and carried instance deleted, the extensions finalised (and on success the default
// cursor shown). Nothing when no game was started.
void EndGame();
