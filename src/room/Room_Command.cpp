/*
 * Runs the instance, room-change, move, screen-capture and activation commands against the current
 * room held in g_room.run.current. Instance commands create, copy, change or destroy records at
 * once and run create and destroy events through PerformInstanceEvent. Destroying only sets
 * i_destroydone and i_marked, and the record stays linked. Room and game requests only store a
 * pending target through Run_SetNewRoom, and a failed room request stores the quit request over
 * it. Activation commands flip i_deactivated and queue the instance in activationChange, so the
 * walks visit both lists, where an already flipped instance may still sit.
 */
#include "room/Room_Command.h"

#include <cinttypes>
#include <cstdio>

#include "base/ErrorSink.h"
#include "graphics/Graphics_D3D.h"
#include "graphics/Graphics_HardwareTexture.h"
#include "graphics/Graphics_State.h"
#include "graphics/Graphics_Support.h"
#include "object/Object_Class.h"
#include "platform/MemoryManager.h"
#include "platform/Numeric.h"
#include "room/Event_Dispatch.h"
#include "room/Room_Class.h"
#include "room/Room_Main.h"
#include "room/Room_Run.h"
#include "room/Room_State.h"
#include "sprite/Sprite_Class.h"
#include "sprite/Sprite_Main.h"
#include "variable/Instance_Class.h"

namespace {

// Event types passed to PerformInstanceEvent, always with event number 0.
constexpr int32_t kEventCreate = 0;
constexpr int32_t kEventDestroy = 1;

// Builds "prefix<number>" with Command_NumberMessage; `fatal` picks the fatal or non-fatal report.
void ReportNumber(const char* prefix, int32_t number, bool fatal) {
  ReportRuntimeError(Command_NumberMessage(prefix, number).c_str(), fatal);
}

// A fatal room request error: reported, and the game is asked to quit.
void RoomRequestFailed(const char* message) {
  ReportRuntimeError(message, true);
  // Runs after any Run_SetNewRoom made by the caller, so the quit request replaces that pending
  // room.
  Run_SetNewRoom(kNewRoomQuit);
}

// ---- Activation ----

void SetDeactivated(CInstance* instance, bool deactivated) {
  // Only the flag changes here; the activationChange entry is what later moves the instance
  // between m_Active and m_Deactivated.
  instance->i_deactivated = deactivated ? 1 : 0;
  g_room.instances.book.activationChange.Add(instance);
}

// Every instance of both lists of the current room (changes are deferred, so either list may hold
// instances of either state); the next one is taken before the visit.
template <typename Visit>
void WalkBothLists(Visit visit) {
  // With no current room, nothing is visited.
  if (g_room.run.current == nullptr) return;
  for (ActiveList* list : {&g_room.run.current->m_Active, &g_room.run.current->m_Deactivated}) {
    for (CInstance* instance = list->first; instance != nullptr;) {
      CInstance* const next = instance->i_next;
      visit(instance);
      instance = next;
    }
  }
}

// Matches by exact object index, or through i_object when that object has `objectIndex` as an
// ancestor; an instance with no object data matches only by index.
bool IsOfObject(const CInstance* instance, int32_t objectIndex) {
  return instance->i_objindex == objectIndex ||
         (instance->i_object != nullptr && instance->i_object->HasAncestor(objectIndex));
}

// Sets every not destroyed instance whose flag is `!deactivated` and that `select` accepts to
// `deactivated`.
template <typename Select>
void ChangeMatching(bool deactivated, Select select) {
  WalkBothLists([&](CInstance* instance) {
    // Skips destroyed instances and those already in the wanted state. For example, when
    // deactivating, an instance with i_deactivated 1 is not queued again.
    if (instance->i_marked != 0 || (instance->i_deactivated != 0) == deactivated) return;
    if (select(instance)) SetDeactivated(instance, deactivated);
  });
}

void ChangeTarget(CInstance* self, CInstance* other, int32_t target, bool deactivated) {
  // Only deactivation checks that the object exists; activation walks the instances for any index.
  const bool objectChecked = deactivated;
  switch (target) {
    case -1:
    case -2: {
      CInstance* instance = target == -1 ? self : other;
      // The instance is queued here even when it is already in the wanted state, unlike the id and
      // object cases.
      if (instance != nullptr && instance->i_marked == 0) SetDeactivated(instance, deactivated);
      return;
    }
    case -3: ChangeMatching(deactivated, [](CInstance*) { return true; }); return;
    default: break;
  }
  // Values from 100000 up are taken as instance ids; an id Instance_Find does not know changes
  // nothing.
  if (target >= 100000) {
    CInstance* instance = Instance_Find(target);
    if (instance != nullptr && instance->i_marked == 0 && (instance->i_deactivated != 0) != deactivated) {
      SetDeactivated(instance, deactivated);
    }
    return;
  }
  if (objectChecked && !Object_Exists(target)) return;
  ChangeMatching(deactivated, [target](CInstance* instance) { return IsOfObject(instance, target); });
}

// Whether the instance lies wholly outside the region: by its bounding box when it has a sprite
// or a mask sprite, else by its position.
bool OutsideRegion(CInstance* instance, float left, float top, float right, float bottom) {
  if (Sprite_Exists(instance->i_spriteindex) || Sprite_Exists(instance->i_maskindex)) {
    Instance_UpdateBoundingBox(instance);
    const int32_t* box = instance->i_bbox;
    // Box order is left, top, right, bottom. Example: a region spanning x 0..100 and a box
    // spanning x 120..140 give box[0] 120 > right 100, so the instance is outside.
    return left > box[2] || box[0] > right || top > box[3] || box[1] > bottom;
  }
  // Edges count as inside: an instance at x equal to `right` is not outside.
  return left > instance->i_x || instance->i_x > right || top > instance->i_y || instance->i_y > bottom;
}

void ChangeRegion(float left, float top, float width, float height, bool inside, bool deactivated) {
  // A negative width or height gives right < left or bottom < top, so every position-tested
  // instance counts as outside.
  const float right = left + width;
  const float bottom = top + height;
  ChangeMatching(deactivated,
                 [&](CInstance* instance) { return OutsideRegion(instance, left, top, right, bottom) != inside; });
}

// One coordinate of the margin wrap.
float WrapMargin(float v, float size, float m) {
  // Both tests run in order, the second on the result of the first. Example: size 640 and margin
  // 32 turn -40 into 640 - 40 + 64 = 664, and 700 into 700 - 640 - 64 = -4.
  if (v < -m) v = size + v + 2 * m;
  if (v > size + m) v = v - size - 2 * m;
  return v;
}

}  // namespace

std::string Command_NumberMessage(const char* prefix, int32_t number) {
  // 16 bytes hold the longest int32, "-2147483648", and its terminator; a null prefix counts as
  // empty.
  char digits[16];
  std::snprintf(digits, sizeof digits, "%" PRId32, number);
  return std::string(prefix != nullptr ? prefix : "") + digits;
}

// ---- Instances ----

CInstance* Command_CreateInstance(int32_t objectIndex, float x, float y) {
  // Having no current room reports the same non-existing-object message.
  if (!Object_Exists(objectIndex) || g_room.run.current == nullptr) {
    ReportNumber("Creating instance for non-existing object: ", objectIndex, false);
    return nullptr;
  }
  // The create event runs with the new instance as both self and other.
  CInstance* instance = g_room.run.current->AddInstance(x, y, objectIndex);
  PerformInstanceEvent(instance, instance, kEventCreate, 0);
  return instance;
}

void Command_DestroyInstance(CInstance* instance) {
  if (instance == nullptr || instance->i_destroydone != 0) return;
  // Set before the event, so a destroy request made again during its own destroy event returns at
  // the check above.
  instance->i_destroydone = 1;
  PerformInstanceEvent(instance, instance, kEventDestroy, 0);
  // Marked only after the event, so while its destroy event runs the instance still passes the
  // i_marked checks.
  instance->i_marked = 1;
}

void Command_ChangeInstance(CInstance* instance, int32_t objectIndex, bool perform) {
  if (!Object_Exists(objectIndex)) {
    ReportNumber("Asking to change into non-existing object: ", objectIndex, false);
    return;
  }
  // Existence is checked first, so a bad object is reported even for a null instance.
  if (instance == nullptr || objectIndex == instance->i_objindex) return;
  // A destroy event that already ran is not repeated, but the create event below still runs.
  if (perform && instance->i_destroydone == 0) PerformInstanceEvent(instance, instance, kEventDestroy, 0);
  instance->ChangeObject(objectIndex);
  if (perform) PerformInstanceEvent(instance, instance, kEventCreate, 0);
}

void Command_SetSprite(CInstance* instance, int32_t sprite) {
  if (!Sprite_Exists(sprite)) {
    ReportNumber("Setting instance to non-existing sprite: ", sprite, false);
    return;
  }
  if (instance != nullptr) instance->SetSpriteIndex(sprite);
}

CInstance* Command_CopyInstance(CInstance* self, bool perform) {
  if (self == nullptr || g_room.run.current == nullptr) return nullptr;
  CInstance* copy = g_room.run.current->AddInstance(self->i_x, self->i_y, self->i_objindex);
  const int32_t id = copy->i_id;
  // The id AddInstance assigned is put back after Copy, so the copy keeps its own id and not
  // self's.
  copy->Copy(self, true);
  copy->i_id = id;
  // The copy now carries self's depth, so it is queued for the deferred depth change.
  g_room.instances.book.depthChange.Add(copy);
  if (perform) PerformInstanceEvent(copy, copy, kEventCreate, 0);
  return copy;
}

void Command_PositionDestroy(float x, float y) {
  if (g_room.run.current == nullptr) return;
  // Only the active list is walked. The next link is read first because the destroy event runs in
  // the middle of the walk.
  for (CInstance* instance = g_room.run.current->m_Active.first; instance != nullptr;) {
    CInstance* const next = instance->i_next;
    if (instance->IsLive() && instance->i_destroydone == 0 && instance->CollidePoint(x, y, true)) {
      Command_DestroyInstance(instance);
    }
    instance = next;
  }
}

void Command_PositionChange(float x, float y, int32_t objectIndex, bool perform) {
  if (!Object_Exists(objectIndex)) {
    ReportNumber("Asking to change into non-existing object: ", objectIndex, false);
    return;
  }
  if (g_room.run.current == nullptr) return;
  // Instances already destroyed are not skipped here; Command_ChangeInstance then runs only their
  // create event when `perform` is set.
  for (CInstance* instance = g_room.run.current->m_Active.first; instance != nullptr;) {
    CInstance* const next = instance->i_next;
    if (instance->IsLive() && instance->CollidePoint(x, y, true))
      Command_ChangeInstance(instance, objectIndex, perform);
    instance = next;
  }
}

// ---- Room and game requests ----

void Command_GotoRoom(int32_t room) {
  // The room is requested before the existence check; a missing room then has the request replaced
  // by quit.
  Run_SetNewRoom(room);
  // The transition kind is reset even when the room turns out not to exist.
  g_room.run.transitionKind = 0;
  if (!Room_Exists(room)) RoomRequestFailed(Command_NumberMessage("Unexisting room number: ", room).c_str());
}

// Reuses Command_GotoRoom, so a restart also resets the transition kind.
void Command_RestartRoom() { Command_GotoRoom(g_room.run.currentIndex); }

void Command_PreviousRoom() {
  // In the first room the request becomes quit, replacing any earlier request of the step.
  if (g_room.run.currentIndex == Room_First()) {
    RoomRequestFailed("Moving to previous room before the first room.");
    return;
  }
  Command_GotoRoom(Room_Previous(g_room.run.currentIndex));
}

void Command_NextRoom() {
  if (g_room.run.currentIndex == Room_Last()) {
    RoomRequestFailed("Moving to next room after the last room.");
    return;
  }
  Command_GotoRoom(Room_Next(g_room.run.currentIndex));
}

// Unlike the room requests, the transition kind is left as it is.
void Command_EndGame() { Run_SetNewRoom(kNewRoomEndGame); }

void RequestGameEnd() { Command_EndGame(); }

void Command_RestartGame() { Run_SetNewRoom(kNewRoomRestart); }

// ---- Moves ----

void Command_MoveSnap(CInstance* instance, float hsnap, float vsnap) {
  if (instance == nullptr) return;
  float x = instance->i_x;
  float y = instance->i_y;
  // Rounds in double, then converts back. Example: x 37 with hsnap 16 gives 2.3125, rounded to 2,
  // so x becomes 32. x 24 gives 1.5, which goes to 2, so x becomes 32; x 8 gives 0.5, which goes
  // to 0, so x becomes 0.
  if (hsnap > 0) x = num::ToFloat(num::RoundHalfEven(static_cast<double>(x) / hsnap) * hsnap);
  if (vsnap > 0) y = num::ToFloat(num::RoundHalfEven(static_cast<double>(y) / vsnap) * vsnap);
  instance->SetPosition(x, y);
}

void Command_MoveWrap(CInstance* instance, bool horizontal, bool vertical) {
  if (instance == nullptr || g_room.run.current == nullptr) return;
  // Without a sprite both stay 0, so the wrap uses the room size alone.
  float w = 0.0f, h = 0.0f;
  if (const CSprite* sprite = Sprite_Data(instance->i_spriteindex)) {
    // The scaled image size; a negative scale makes it negative.
    w = static_cast<float>(sprite->m_width) * instance->i_imagescalex;
    h = static_cast<float>(sprite->m_height) * instance->i_imagescaley;
  }
  const float W = static_cast<float>(g_room.run.current->m_Width);
  const float H = static_cast<float>(g_room.run.current->m_Height);
  float x = instance->i_x;
  float y = instance->i_y;
  if (horizontal) {
    // Only an instance moving toward the edge it has passed wraps. Example: W 640 and w 32 turn x
    // -5 (moving left) into 667, and x 640 (moving right) into -32.
    if (instance->i_hspeed < 0 && x < 0) x = W + x + w;
    if (instance->i_hspeed > 0 && x >= W) x = x - W - w;
  }
  if (vertical) {
    if (instance->i_vspeed < 0 && y < 0) y = H + y + h;
    if (instance->i_vspeed > 0 && y >= H) y = y - H - h;
  }
  instance->SetPosition(x, y);
}

void Command_MoveWrapMargin(CInstance* instance, bool horizontal, bool vertical, float margin) {
  if (instance == nullptr || g_room.run.current == nullptr) return;
  float x = instance->i_x;
  float y = instance->i_y;
  // Speed and sprite size play no part; only the position, room size and margin do.
  if (horizontal) x = WrapMargin(x, static_cast<float>(g_room.run.current->m_Width), margin);
  if (vertical) y = WrapMargin(y, static_cast<float>(g_room.run.current->m_Height), margin);
  instance->SetPosition(x, y);
}

void Command_MoveTowardsPoint(CInstance* instance, float x, float y, float speed) {
  if (instance == nullptr) return;
  // The offset to the target is set as the velocity first, so the speed set last acts on a motion
  // aimed at the point.
  instance->SetHSpeed(x - instance->i_x);
  instance->SetVSpeed(y - instance->i_y);
  instance->SetSpeed(speed);
}

// ---- Screen ----

void Command_SaveScreen(const char* name) {
  if (name == nullptr || name[0] == '\0') {
    ReportRuntimeError("Trying to save screen to empty image file name.", false);
    return;
  }
  int32_t width = g_graphics.device.clientWidth;
  int32_t height = g_graphics.device.clientHeight;
  // The requested size goes in, and width and height come back as the size actually read.
  uint8_t* pixels = ReadSurfacePixels(width, height, 0, 0, &width, &height);
  // A failed read returns without any error report.
  if (pixels == nullptr) return;
  // Red and blue are swapped before the PNG is written.
  SwapRedBlue(pixels, width, height);
  write_png_file(name, pixels, width, height);
  // The buffer from ReadSurfacePixels is freed with MemoryManager.
  MemoryManager::Free(pixels);
}

// ---- Deactivation and activation ----

void Command_DeactivateAll(CInstance* self, bool notMe) {
  ChangeMatching(true, [](CInstance*) { return true; });
  // The walk has already flagged and queued self; setting it back leaves its final flag 0, so self
  // stays active when the queue is processed.
  if (notMe && self != nullptr && self->i_marked == 0) SetDeactivated(self, false);
}

void Command_DeactivateObject(CInstance* self, CInstance* other, int32_t target) {
  ChangeTarget(self, other, target, true);
}

void Command_ActivateAll() {
  ChangeMatching(false, [](CInstance*) { return true; });
}

void Command_ActivateObject(CInstance* self, CInstance* other, int32_t target) {
  ChangeTarget(self, other, target, false);
}

void Command_DeactivateRegion(CInstance* self, float left, float top, float width, float height, bool inside,
                              bool notMe) {
  ChangeRegion(left, top, width, height, inside, true);
  // Only a caller the region actually deactivated is set back.
  if (notMe && self != nullptr && self->i_marked == 0 && self->i_deactivated != 0) SetDeactivated(self, false);
}

void Command_ActivateRegion(float left, float top, float width, float height, bool inside) {
  ChangeRegion(left, top, width, height, inside, false);
}
