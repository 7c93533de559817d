/*
 * Implements the script's action_* built-ins as thin adapters. Each takes arguments already
 * converted by the Bind argument kinds in kActionBuiltins, applies the relative flag where it
 * matters, and calls into instances, rooms, sound, text, primitive drawing or particles. The
 * relative flag is shared state read through Object_ActionRelative on each use, so
 * action_set_relative changes how later actions read positions and values. The particle actions
 * keep one system plus slot-indexed types and emitters in g_function.actionParticles, each made on
 * first use. RegisterActionFunctions hands the table to RegisterBuiltinTable, whose order fixes
 * the call numbers.
 */
#include "function/Function_Action.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>

#include "background/Background_Class.h"
#include "background/Background_Main.h"
#include "base/Common.h"
#include "base/ErrorSink.h"
#include "base/VCL.h"
#include "code/Code_Error.h"
#include "code/Code_Function.h"
#include "code/Script_Main.h"
#include "extension/Support_DLL.h"
#include "font/Graphics_Text.h"
#include "function/Function_Args.h"
#include "function/Function_Interaction.h"
#include "function/Function_State.h"
#include "graphics/Graphics_Frame.h"
#include "graphics/Graphics_Primitive.h"
#include "graphics/Graphics_Window.h"
#include "io/IO_Main.h"
#include "io/IO_Splash.h"
#include "motion/Motion_Step.h"
#include "object/Event_State.h"
#include "object/Object_Class.h"
#include "object/Object_Main.h"
#include "option/Option_Main.h"
#include "os/MessageBox.h"
#include "os/OS_Clock.h"
#include "particle/Particle_Effect.h"
#include "particle/Particle_Emitter.h"
#include "particle/Particle_Main.h"
#include "particle/Particle_System.h"
#include "platform/Numeric.h"
#include "room/Event_Dispatch.h"
#include "room/Global_Variables.h"
#include "room/Instance_Query.h"
#include "room/Room_Class.h"
#include "room/Room_Command.h"
#include "room/Room_Draw.h"
#include "room/Room_Main.h"
#include "room/Room_Run.h"
#include "room/Room_SaveGame.h"
#include "room/Room_State.h"
#include "sound/Audio_Main.h"
#include "sound/CSound.h"
#include "sound/Sound_CD.h"
#include "sound/Sound_Main.h"
#include "sprite/Sprite_Class.h"
#include "sprite/Sprite_Main.h"
#include "support/Support_File.h"
#include "variable/Instance_Class.h"
#include "variable/ScriptValue.h"

namespace {

// This is the particle actions' shared record: one system index plus per-slot type and emitter
// indices, where a negative index means not made yet.
ActionParticles& Slots() { return g_function.actionParticles; }

using I = RoundFromReal;
using S = Single;

// The flag is read on every call rather than cached, so an earlier action_set_relative in the same
// event changes how later actions read their arguments.
bool Relative() { return Object_ActionRelative(); }

// A position argument: an offset from self while the relative flag is set.
double AtX(const CInstance* self, double x) { return Relative() && self != nullptr ? x + self->i_x : x; }
// Without an instance the offsets are skipped, so a null self reads positions as absolute even
// with the flag set.
double AtY(const CInstance* self, double y) { return Relative() && self != nullptr ? y + self->i_y : y; }
// A value argument: added to the current value while the relative flag is set.
double Adjusted(double current, double value) { return Relative() ? current + value : value; }

// Every complaint in this file goes through here with false as the second argument; the callers
// return right after it without acting.
void Report(const char* message) { ReportRuntimeError(message, false); }

// ---- Motion ----

void SetRelative(bool on) { Object_SetActionRelative(on); }

// Keypad order from the bottom left; index 4 stops.
constexpr double kKeypadDirection[9] = {225, 270, 315, 180, 0, 0, 135, 90, 45};

void Move(CInstance* self, const char* directions, double speed) {
  // directions is a mask of '0' and '1' characters in keypad order. Any length other than 9 is
  // reported, while a mask without a '1' does nothing.
  if (directions == nullptr || std::strlen(directions) != 9) {
    Report("Wrong argument to action_move().");
    return;
  }
  if (self == nullptr || std::strchr(directions, '1') == nullptr) return;
  // Speed is set first, even when the pick below then stops the instance.
  self->SetSpeed(Adjusted(self->i_speed, speed));
  // The draw repeats until it lands on a '1', so each allowed direction is equally likely; the
  // check for a '1' above guarantees the loop ends. "000001000" can only give index 5, direction
  // 0.
  int32_t index = RandomInt(9);
  while (directions[index] != '1') index = RandomInt(9);
  // The centre key stops the instance with direction 0 and speed 0, overriding the speed just set.
  if (index == 4) {
    self->SetDirection(0);
    self->SetSpeed(0);
  } else {
    self->SetDirection(kKeypadDirection[index]);
  }
}

void SetMotion(CInstance* self, double direction, double speed) {
  if (self == nullptr) return;
  // When relative, direction and speed go to AddMotion together instead of each value being
  // adjusted separately.
  if (Relative()) {
    self->AddMotion(direction, speed);
  } else {
    self->SetDirection(direction);
    self->SetSpeed(speed);
  }
}

void SetHSpeed(CInstance* self, double v) {
  if (self != nullptr) self->SetHSpeed(Adjusted(self->i_hspeed, v));
}
void SetVSpeed(CInstance* self, double v) {
  if (self != nullptr) self->SetVSpeed(Adjusted(self->i_vspeed, v));
}
void SetGravity(CInstance* self, double direction, double amount) {
  if (self == nullptr) return;
  // Direction and amount are adjusted separately and then narrowed to float; a relative 90 on 270
  // gives 360, which is not wrapped here.
  self->i_gravitydir = num::ToFloat(Adjusted(self->i_gravitydir, direction));
  self->i_gravity = num::ToFloat(Adjusted(self->i_gravity, amount));
}
void SetFriction(CInstance* self, double v) {
  if (self != nullptr) self->i_friction = num::ToFloat(Adjusted(self->i_friction, v));
}
void MovePoint(CInstance* self, double x, double y, double speed) {
  // Only the target follows the relative flag; the speed is used as given.
  if (self != nullptr) Command_MoveTowardsPoint(self, num::ToFloat(AtX(self, x)), num::ToFloat(AtY(self, y)), num::ToFloat(speed));
}
void MoveTo(CInstance* self, double x, double y) {
  if (self != nullptr) self->SetPosition(AtX(self, x), AtY(self, y));
}
void MoveStart(CInstance* self) {
  // The stored start position is used; the relative flag plays no part.
  if (self != nullptr) self->SetPosition(self->i_xstart, self->i_ystart);
}
// The try count passed is 99, and self is passed on even when it is null.
void MoveRandom(CInstance* self, int32_t hsnap, int32_t vsnap) { Command_MoveRandomTries(self, hsnap, vsnap, 99); }
void Wrap(CInstance* self, int32_t how) {
  // how 0 wraps horizontally, 1 vertically and 2 both; any other value passes false for both.
  if (self != nullptr) Command_MoveWrap(self, how == 0 || how == 2, how == 1 || how == 2);
}
void ReverseX(CInstance* self) {
  if (self != nullptr) self->SetHSpeed(-self->i_hspeed);
}
void ReverseY(CInstance* self) {
  if (self != nullptr) self->SetVSpeed(-self->i_vspeed);
}
void MoveContact(CInstance* self, double direction, double maximum, bool all) {
  if (self != nullptr) Command_MoveContact(self, direction, maximum, all);
}
void Bounce(CInstance* self, bool precise, double against) {
  // The second flag is true only when against is exactly 1.
  if (self != nullptr) Command_MoveBounce(self, precise, against == 1.0);
}
void PathStart(CInstance* self, int32_t path, double speed, int32_t endAction, bool absolute) {
  // The action's absolute flag reaches Instance_PathStart inverted, and the speed ignores the
  // relative flag.
  if (self != nullptr) Instance_PathStart(self, path, speed, 1.0, 0.0, !absolute, endAction);
}
void PathEnd(CInstance* self) {
  // The path is ended by starting path -1 with speed 0.
  if (self != nullptr) Instance_PathStart(self, -1, 0.0, 1.0, 0.0, false, 0);
}
void PathPosition(CInstance* self, double v) {
  if (self != nullptr) self->SetPathPosition(Adjusted(self->i_pathposition, v));
}
void PathSpeed(CInstance* self, double v) {
  if (self != nullptr) self->SetPathSpeed(Adjusted(self->i_pathspeed, v));
}
// One body serves both step functions: the target follows the relative flag, and kMotionAnyObject
// is always passed.
template <auto Step>
void StepTowards(CInstance* self, double x, double y, float step, bool all) {
  if (self != nullptr) Step(self, num::ToFloat(AtX(self, x)), num::ToFloat(AtY(self, y)), step, kMotionAnyObject, all);
}

// ---- Instances and sprites ----

double KillObject(CInstance* self) {
  Command_DestroyInstance(self);
  return 0.0;
}

// A new instance of the object at (x, y) (relative offsets); a motion is set before its create
// event.
void CreateAt(CInstance* self, int32_t object, double x, double y, bool moving, double speed, double direction) {
  // A missing room is handled like a missing object: it is reported and nothing is made.
  if (!Object_Exists(object) || g_room.run.current == nullptr) {
    Report(Command_NumberMessage("Creating instance for non-existing object: ", object).c_str());
    return;
  }
  CInstance* made = g_room.run.current->AddInstance(num::ToFloat(AtX(self, x)), num::ToFloat(AtY(self, y)), object);
  // The motion is set before the create event runs, so the event sees it; i_createdone is set only
  // after the event.
  if (moving) {
    made->SetSpeed(speed);
    made->SetDirection(direction);
  }
  PerformInstanceEvent(made, made, EVENT_CREATE, 0);
  made->i_createdone = 1;
}
void CreateObject(CInstance* self, int32_t object, double x, double y) { CreateAt(self, object, x, y, false, 0, 0); }
void CreateMoving(CInstance* self, int32_t object, double x, double y, double speed, double direction) {
  CreateAt(self, object, x, y, true, speed, direction);
}
void CreateRandom(CInstance* self, int32_t o1, int32_t o2, int32_t o3, int32_t o4, double x, double y) {
  const int32_t objects[4] = {o1, o2, o3, o4};
  bool any = false;
  for (int32_t o : objects) any = any || Object_Exists(o);
  if (!any) return;
  // The loop ends only because the check above found at least one existing object. A repeated
  // argument weighs more: with 3, 3, 5 and one missing object, object 3 comes twice as often as 5.
  int32_t pick = objects[RandomInt(4)];
  while (!Object_Exists(pick)) pick = objects[RandomInt(4)];
  CreateObject(self, pick, x, y);
}
void ChangeObject(CInstance* self, int32_t object, bool perform) {
  if (self != nullptr) Command_ChangeInstance(self, object, perform);
}
void KillPosition(CInstance* self, double x, double y) {
  // Only the position depends on self, so this works without an instance.
  Command_PositionDestroy(num::ToFloat(AtX(self, x)), num::ToFloat(AtY(self, y)));
}
void SetSprite(CInstance* self, int32_t sprite, double scale) {
  if (self == nullptr) return;
  Command_SetSprite(self, sprite);
  // A scale of 0 or less keeps the current scales.
  if (scale > 0) {
    self->SetImageXScale(scale);
    self->SetImageYScale(scale);
  }
}
void SpriteSet(CInstance* self, int32_t sprite, double image, double speed) {
  if (self == nullptr) return;
  Command_SetSprite(self, sprite);
  // A negative image keeps the current frame; the image speed is always set.
  if (image >= 0) self->i_imageindex = num::ToFloat(image);
  self->i_imagespeed = num::ToFloat(speed);
}
void SpriteTransform(CInstance* self, double xscale, double yscale, double angle, double mirror) {
  if (self == nullptr) return;
  self->SetImageXScale(xscale);
  self->SetImageYScale(yscale);
  self->SetImageAngle(angle);
  // Flips come after the scales are set, so mirror 1 with xscale 2 leaves -2. Mirror 3 flips both,
  // and any other code flips neither.
  if (mirror == 1 || mirror == 3) self->SetImageXScale(-self->i_imagescalex);
  if (mirror == 2 || mirror == 3) self->SetImageYScale(-self->i_imagescaley);
}
void SpriteColour(CInstance* self, uint32_t colour, double alpha) {
  if (self == nullptr) return;
  // The colour's bits are stored unchanged as an int32.
  self->i_imageblend = static_cast<int32_t>(colour);
  self->i_imagealpha = num::ToFloat(alpha);
}

// ---- Rooms, alarms, time lines and the game ----

bool IfPreviousRoom() { return g_room.run.currentIndex != Room_First(); }
bool IfNextRoom() { return g_room.run.currentIndex != Room_Last(); }

void SetAlarm(CInstance* self, int32_t steps, int32_t alarm) {
  if (self == nullptr) return;
  const int32_t now = self->GetAlarm(alarm);
  // Relative adds only to a running alarm (0 or more), wrapping on 32-bit overflow; an alarm below
  // 0 gets the steps as given. An alarm at 10 with relative 5 gives 15; at -1 it gives 5.
  self->SetAlarm(alarm, Relative() && now >= 0 ? num::WrapAdd32(now, steps) : steps);
}

void ActionSleep(double milliseconds, bool redraw) {
  // A redraw ends the current frame and starts the next, so the drawn room is on screen during the
  // sleep and a frame is still open afterwards.
  if (redraw) {
    DrawRoom();
    GR_D3D_Finish_Frame(true);
    GR_D3D_Start_Frame();
  }
  Timing_Sleep(num::RoundInt64(milliseconds * 1000));
}

void SetTimeline(CInstance* self, int32_t timeline, int32_t position) {
  if (self == nullptr) return;
  self->i_timelineindex = timeline;
  self->i_timelineposition = static_cast<float>(position);
  // Setting a time line also starts it, unlike action_timeline_set.
  self->i_timelinerunning = 1;
}
void SetTimelinePosition(CInstance* self, int32_t position) {
  if (self != nullptr)
    self->i_timelineposition = static_cast<float>(Relative() ? num::RoundInt32(self->i_timelineposition) + static_cast<double>(position) : position);
}
void SetTimelineSpeed(CInstance* self, double speed) {
  if (self != nullptr) self->i_timelinespeed = num::ToFloat(Adjusted(self->i_timelinespeed, speed));
}
void TimelineSet(CInstance* self, int32_t timeline, int32_t position, int32_t start, int32_t loop) {
  if (self == nullptr) return;
  self->i_timelineindex = timeline;
  self->i_timelineposition = static_cast<float>(position);
  // Start code 0 means running and any other code leaves the time line stopped; only loop code 1
  // sets looping.
  self->i_timelinerunning = start == 0;
  self->i_timelineloop = loop == 1;
}
template <bool kRunning>
void TimelineRun(CInstance* self) {
  // One body serves start (true) and pause (false); the position is kept either way.
  if (self != nullptr) self->i_timelinerunning = kRunning;
}
void TimelineStop(CInstance* self) {
  if (self == nullptr) return;
  // Stopping also rewinds the position to 0, unlike pausing.
  self->i_timelineposition = 0;
  self->i_timelinerunning = 0;
}
void SaveGame(const char* name) {
  if (name != nullptr) SaveGameToFile(name);
}
void LoadGame(const char* name) {
  if (name != nullptr) LoadGameFromFile(name);
}

// ---- Questions and code ----

double If(double v) { return v; }
bool IfEmpty(CInstance* self, double x, double y, int32_t objects) {
  if (self == nullptr) return false;
  x = AtX(self, x);
  y = AtY(self, y);
  // A nonzero objects argument selects Command_PlaceEmpty and zero selects Command_PlaceFree; a
  // null self answers false.
  return objects != 0 ? Command_PlaceEmpty(self, x, y) : Command_PlaceFree(self, x, y);
}
// This is a plain negation, so a null self counts as a collision.
bool IfCollision(CInstance* self, double x, double y, int32_t objects) { return !IfEmpty(self, x, y, objects); }
bool IfNumber(int32_t object, double number, int32_t operation) {
  // Operation 1 asks less than, 2 greater than, and any other value exact equality of reals.
  const double n = Command_InstanceNumber(object);
  if (operation == 1) return n < number;
  if (operation == 2) return n > number;
  return n == number;
}
bool IfObject(CInstance* self, int32_t object, double x, double y) {
  return self != nullptr && Command_PlaceMeeting(self, object, AtX(self, x), AtY(self, y));
}
bool IfQuestion(const char* text) {
  // A std::string copy keeps the caller's text untouched; the conversion rewrites it in place, and
  // c_str stops at the new end.
  std::string shown = text != nullptr ? text : "";
  ConvertHashToNewline(shown.data());
  const bool yes = ShowQuestionDialog("", shown.c_str());
  // IO_Clear runs after the dialog closes and before the answer is returned; Message and ShowVideo
  // do the same.
  IO_Clear();
  return yes;
}
bool IfDice(double sides) {
  // One side or fewer always answers true.
  if (sides <= 1) return true;
  return RandomInt(num::RoundInt32(sides * 1000)) < 1001;
}
bool IfMouse(int32_t button) {
  // Buttons 1 to 3 count while held or released; any other value answers true only while none of
  // the three is held.
  if (button >= 1 && button <= 3) return IO_DeviceButtonDown(button, 0) || IO_DeviceButtonReleased(button, 0);
  return !IO_DeviceButtonDown(1, 0) && !IO_DeviceButtonDown(2, 0) && !IO_DeviceButtonDown(3, 0);
}
bool IfAligned(CInstance* self, int32_t hsnap, int32_t vsnap) { return Command_PlaceSnapped(self, hsnap, vsnap); }

// Two values of the same kind compared: texts byte by byte, others as reals.
void IfVariable(ScriptValue* result, CInstance*, CInstance*, int32_t argc, ScriptValue* args) {
  // The result is 0 before any check, so every early return answers false.
  SetReal(result, 0.0);
  const ScriptValue* a = Arg<Value>(argc, args, 0);
  const ScriptValue* b = Arg<Value>(argc, args, 1);
  const bool textA = a->Kind() == VALUE_STRING, textB = b->Kind() == VALUE_STRING;
  if (textA != textB) {
    Report("Cannot compare arguments.");
    return;
  }
  double order = 0;
  if (textA) {
    // A null text compares as empty, and the strcmp result is reduced to -1, 0 or 1.
    const int c = std::strcmp(a->str != nullptr ? a->str : "", b->str != nullptr ? b->str : "");
    order = c < 0 ? -1 : c > 0 ? 1 : 0;
  } else {
    order = Arg<Real>(argc, args, 0) - Arg<Real>(argc, args, 1);
  }
  bool answer = false;
  // Codes are 1 less, 2 greater, 3 at most, 4 at least, and anything else equal. Reals 2 and 5
  // with code 3 give order -3, which answers true.
  switch (Arg<I>(argc, args, 2)) {
    case 1: answer = order < 0; break;
    case 2: answer = order > 0; break;
    case 3: answer = order <= 0; break;
    case 4: answer = order >= 0; break;
    default: answer = order == 0; break;
  }
  SetReal(result, answer ? 1.0 : 0.0);
}

void ExecuteScript(ScriptValue* result, CInstance* self, CInstance* other, int32_t argc, ScriptValue* args) {
  ScriptValue copies[5] = {};
  // Arguments 1 to 5 are copied, so the script always gets exactly five values; the copies are
  // released after the call, whether it succeeds or not.
  for (int32_t i = 0; i < 5; ++i) CopyValue(&copies[i], Arg<Value>(argc, args, i + 1));
  if (!Script_Execute(Arg<I>(argc, args, 0), self, other, 5, result, copies)) {
    const char* error = Code_GetLastError();
    // A failed call whose last error is empty reports nothing.
    if (error != nullptr && error[0] != '\0') ReportRuntimeError(error, false);
  }
  for (ScriptValue& v : copies) ReleaseValue(&v);
}

void Inherited(CInstance* self, CInstance* other) {
  // The running event's object is looked up; without it or its parent nothing runs. Otherwise the
  // same event type and number run as defined on the parent, for the same self and other.
  const CObject* object = Object_Find(Event_GetObject());
  if (object == nullptr || object->GetParent() == nullptr) return;
  PerformObjectEvent(self, other, object->m_ParentIndex, Event_GetType(), Event_GetNumber());
}

// ---- Sound, messages and the window ----

bool NewAudio() { return g_Options.UseNewAudio; }

void PlaySound(int32_t sound, bool loop) {
  // The option decides on every call which sound system handles the action; the new one takes the
  // index directly and reports no missing sound here.
  if (NewAudio()) {
    Audio_PlaySimpleSound(sound, 1.0f, loop ? 1 : 0);
    return;
  }
  CSound* s = Sound_Data(sound);
  if (s == nullptr) {
    Report("Trying to play non-existing sound.");
    return;
  }
  // The old system addresses a sound by its file name and hardware slot.
  const int32_t slot = s->GetHardwareSlot();
  Sound_Play(s->m_fileName, slot, loop);
}
void EndSound(int32_t sound) {
  if (NewAudio()) {
    Audio_StopSound(sound);
    return;
  }
  CSound* s = Sound_Data(sound);
  if (s == nullptr) {
    Report("Trying to stop non-existing sound.");
    return;
  }
  const int32_t slot = s->GetHardwareSlot();
  Sound_Stop(s->m_fileName, slot);
}
bool IfSound(int32_t sound) {
  if (NewAudio()) return Audio_IsPlaying(sound);
  CSound* s = Sound_Data(sound);
  if (s == nullptr) return false;
  const int32_t slot = s->GetHardwareSlot();
  return Sound_IsPlaying(s->m_fileName, slot);
}

void Message(ScriptValue* result, CInstance*, CInstance*, int32_t argc, ScriptValue* args) {
  const ScriptValue* v = Arg<Value>(argc, args, 0);
  std::string text;
  // In a text, "#" becomes a line break, and the resize drops the bytes the shortening conversion
  // leaves after the terminator. Any other value is printed with %e, so 12 shows as 1.200000e+01.
  if (v->Kind() == VALUE_STRING) {
    text = v->str != nullptr ? v->str : "";
    ConvertHashToNewline(text.data());
    text.resize(std::strlen(text.c_str()));
  } else {
    char number[64];
    std::snprintf(number, sizeof number, "%e", Arg<Real>(argc, args, 0));
    text = number;
  }
  ShowMessage(text.c_str());
  IO_Clear();
  // The answer is always 1, given after the message closes and input is cleared.
  SetReal(result, 1.0);
}
// The splash settings take the window mode; the video is asked for, which shows nothing.
void ShowVideo(const char* file, double windowMode, double loop) {
  // Fullscreen and main are always set opposite to each other; a loop above 0 passes 1.0, anything
  // else 0.0.
  Splash_SetFullscreen(windowMode > 0);
  Splash_SetMain(!(windowMode > 0));
  Splash_ShowVideo(file, loop > 0 ? 1.0 : 0.0);
  IO_Clear();
}
void Webpage(const char* address) {
  // A null address is reported the same way as a failed shell call.
  if (address == nullptr || !ExecuteShell(address, nullptr, nullptr)) Report("Failed to open the webpage.");
}
void SetCursor(int32_t sprite, bool show) {
  // The sprite and the show flag are stored first; the window then gets cursor 0 when shown and -1
  // when hidden.
  Global_SetCursorSprite(sprite);
  Option_SetShowCursor(show);
  GR_Window_SetCursor(show ? 0 : -1);
}
void Fullscreen(int32_t how) {
  // 1 is windowed, 2 is fullscreen, and anything else toggles the current mode.
  if (how == 1) {
    GR_Window_SetFullscreen(false);
  } else if (how == 2) {
    GR_Window_SetFullscreen(true);
  } else {
    GR_Window_SetFullscreen(!GR_Window_GetFullscreen());
  }
}

// ---- Replacing resources ----

template <bool (*Exists)(int32_t)>
bool ReplaceCheck(int32_t index, const char* file) {
  // The index is checked before the file, so a bad index reports only the resource message.
  if (!Exists(index)) {
    Report("Trying to replace non-existing resource.");
    return false;
  }
  if (file == nullptr || !File_Exists(file)) {
    Report("File does not exist.");
    return false;
  }
  return true;
}
void ReplaceSprite(int32_t sprite, const char* file, int32_t images) {
  if (!ReplaceCheck<Sprite_Exists>(sprite, file)) return;
  // The old sprite's settings are read before the replacement and passed on unchanged; s is not
  // null because existence was checked.
  const CSprite* s = Sprite_Data(sprite);
  Sprite_Replace(sprite, file, images, s->m_precise, s->m_transparent, s->m_smooth, s->m_preload, s->m_xOrigin,
                 s->m_yOrigin);
}
void ReplaceSound(int32_t sound, const char* file) {
  if (!ReplaceCheck<Sound_Exists>(sound, file)) return;
  const CSound* s = Sound_Data(sound);
  Sound_Replace(sound, file, s->m_kind, s->m_preload);
}
void ReplaceBackground(int32_t background, const char* file) {
  if (!ReplaceCheck<Background_Exists>(background, file)) return;
  const CBackground* b = Background_Data(background);
  Background_Replace(background, file, b->GetTransparent(), b->GetSmooth(), b->GetPreload());
}

// ---- Score, lives and health ----

bool Compare(double value, double against, int32_t operation) {
  if (operation == 1) return value < against;
  if (operation == 2) return value > against;
  return value == against;
}
// The adjusted score is rounded: 10 plus a relative 2.6 gives 12.6, stored as 13.
void SetScore(double v) { Global_SetScore(num::RoundInt32(Adjusted(g_room.run.score, v))); }
bool IfScore(double v, int32_t op) { return Compare(g_room.run.score, v, op); }
bool IfLife(double v, int32_t op) { return Compare(g_room.run.lives, v, op); }
bool IfHealth(double v, int32_t op) { return Compare(g_room.run.health, v, op); }
void SetLife(double v) { Global_SetLives(num::RoundInt32(Adjusted(g_room.run.lives, v))); }
// Health is stored as a real and is not rounded like score and lives.
void SetHealth(double v) { Global_SetHealth(Adjusted(g_room.run.health, v)); }

void DrawCaptioned(CInstance* self, double x, double y, const char* caption, int32_t value) {
  char text[1024];
  // The caption runs straight into the decimal value, so "Score: " and 40 give "Score: 40";
  // snprintf cuts longer texts at 1023 bytes.
  std::snprintf(text, sizeof text, "%s%d", caption != nullptr ? caption : "", value);
  // Passing -1 and -1 draws with the font's line height and without wrapping.
  GR_Text_Draw(num::ToFloat(AtX(self, x)), num::ToFloat(AtY(self, y)), text, -1, -1);
}
void DrawScore(CInstance* self, double x, double y, const char* caption) {
  DrawCaptioned(self, x, y, caption, g_room.run.score);
}
void DrawLife(CInstance* self, double x, double y, const char* caption) {
  DrawCaptioned(self, x, y, caption, g_room.run.lives);
}
void DrawLifeImages(CInstance* self, double x, double y, int32_t sprite) {
  const CSprite* s = Sprite_Data(sprite);
  if (s == nullptr) return;
  const double left = AtX(self, x), top = AtY(self, y);
  // One frame-0 image is drawn per life, each a sprite width further right: width 16 and 3 lives
  // at x 10 draw at 10, 26 and 42. Zero or fewer lives draw nothing.
  for (int32_t i = 0; i < g_room.run.lives; ++i)
    SpriteDraw(*s, 0, num::ToFloat(left + static_cast<double>(i) * s->m_width), num::ToFloat(top), 1, 1, 0, 0xFFFFFF,
               1);
}

// The colours of the health bar's codes.
constexpr uint32_t kBarColours[] = {0,        8421504,  12632256, 16777215, 128,      32768,
                                    32896,    8388608,  8388736,  8421376,  255,      65280,
                                    65535,    16711680, 16711935, 16776960};  // black .. aqua
uint32_t BackColour(double code) {
  const int32_t c = num::RoundInt32(code);
  // A rounded code c from 2 to 16 picks entry c - 1, and anything else gives 0; 2.4 rounds to 2
  // and picks entry 1.
  return c >= 2 && c <= 16 ? kBarColours[c - 1] : 0;
}
void DrawHealth(CInstance* self, double x1, double y1, double x2, double y2, double back, double bar) {
  uint32_t low = 0, mid = 0, high = 0;
  const int32_t code = num::RoundInt32(bar);
  // Codes 0 and 1 give three-colour bars, and 2 to 17 give one flat colour from entry code - 2;
  // other codes leave all three at 0.
  if (code == 0) {
    low = 255, mid = 65535, high = 65280;
  } else if (code == 1) {
    low = 0, mid = 8421504, high = 16777215;
  } else if (code >= 2 && code <= 17) {
    low = mid = high = kBarColours[code - 2];
  }
  // Each corner follows the relative flag separately. The health comes from the room's run state,
  // and a back of 0.5 or more turns on the first flag passed.
  GR_DrawHealthbar(num::ToFloat(AtX(self, x1)), num::ToFloat(AtY(self, y1)), num::ToFloat(AtX(self, x2)),
                   num::ToFloat(AtY(self, y2)), num::ToFloat(g_room.run.health), BackColour(back), low, mid, high, 0,
                   back >= 0.5, true);
}
void SetCaption(double showScore, const char* score, double showLives, const char* lives, double showHealth,
                const char* health) {
  // Each show flag is true only for exactly 1.
  Global_SetCaptions(showScore == 1, score, showLives == 1, lives, showHealth == 1, health);
}
// The high-score table in the 200 by 200 box at the centre of the current room.
void HighscoreShow() {
  const HighscoreHooks& table = Interaction_HighscoreHooks();
  if (table.draw == nullptr || g_room.run.current == nullptr) return;
  // The box uses integer halves of the room size: a 640 by 480 room gives 220,140 to 420,340.
  const int32_t cx = g_room.run.current->m_Width / 2, cy = g_room.run.current->m_Height / 2;
  table.draw(cx - 100.0, cy - 100.0, cx + 100.0, cy + 100.0);
}
void HighscoreClear() {
  // Nothing happens when no clear hook is set.
  if (Interaction_HighscoreHooks().clear != nullptr) Interaction_HighscoreHooks().clear();
}

// ---- Drawing ----

void DrawText(CInstance* self, const char* text, double x, double y) {
  // A null text draws as an empty text.
  GR_Text_Draw(num::ToFloat(AtX(self, x)), num::ToFloat(AtY(self, y)), text != nullptr ? text : "", -1, -1);
}
void DrawVariable(CInstance* self, const ScriptValue* value, double x, double y) {
  // ValueToString allocates the text, which is freed after the draw.
  char* text = ValueToString(value);
  DrawText(self, text, x, y);
  MemoryManager::Free(text);
}
void DrawSprite(CInstance* self, int32_t sprite, double x, double y, double image) {
  const CSprite* s = Sprite_Data(sprite);
  if (s == nullptr) {
    Report("Trying to draw a non-existing sprite.");
    return;
  }
  // A negative image uses self's current frame, or 0 without self; the index is floored, so 2.7
  // draws frame 2.
  if (image < 0) image = self != nullptr ? self->i_imageindex : 0;
  SpriteDraw(*s, num::TruncInt32(std::floor(image)), num::ToFloat(AtX(self, x)), num::ToFloat(AtY(self, y)), 1, 1, 0,
             0xFFFFFF, 1);
}
void DrawBackground(CInstance* self, int32_t background, double x, double y, bool tiled) {
  const CBackground* b = Background_Data(background);
  if (b == nullptr) {
    Report("Trying to draw a non-existing background.");
    return;
  }
  const CRoom* room = g_room.run.current;
  // The room size bounds the tiling; without a room the area is 0 by 0.
  const float w = room != nullptr ? static_cast<float>(room->m_Width) : 0.0f;
  const float h = room != nullptr ? static_cast<float>(room->m_Height) : 0.0f;
  b->DrawTiled(num::ToFloat(AtX(self, x)), num::ToFloat(AtY(self, y)), 1, 1, tiled, tiled, 0, 0, w, h, 0xFFFFFF, 1);
}
void DrawTextTransformed(CInstance* self, const char* text, double x, double y, float xs, float ys, float angle) {
  GR_Text_DrawTransformed(num::ToFloat(AtX(self, x)), num::ToFloat(AtY(self, y)), text != nullptr ? text : "", -1,
                          -1, xs, ys, angle);
}
// A box's corners, offset from self while the relative flag is set.
struct Box {
  float x1, y1, x2, y2;
};
Box BoxAt(const CInstance* self, double x1, double y1, double x2, double y2) {
  // Each corner is offset on its own, so a relative box keeps its size.
  return {num::ToFloat(AtX(self, x1)), num::ToFloat(AtY(self, y1)), num::ToFloat(AtX(self, x2)),
          num::ToFloat(AtY(self, y2))};
}
void DrawRectangle(CInstance* self, double x1, double y1, double x2, double y2, bool outline) {
  const Box b = BoxAt(self, x1, y1, x2, y2);
  GR_DrawRectangle(b.x1, b.y1, b.x2, b.y2, outline);
}
void GradientHorizontal(CInstance* self, double x1, double y1, double x2, double y2, uint32_t c1, uint32_t c2) {
  const Box b = BoxAt(self, x1, y1, x2, y2);
  // c1 goes to the first and fourth corners and c2 to the second and third; the vertical gradient
  // puts c1 on the first two and c2 on the last two.
  GR_DrawRectangleColour(b.x1, b.y1, b.x2, b.y2, c1, c2, c2, c1, false);
}
void GradientVertical(CInstance* self, double x1, double y1, double x2, double y2, uint32_t c1, uint32_t c2) {
  const Box b = BoxAt(self, x1, y1, x2, y2);
  GR_DrawRectangleColour(b.x1, b.y1, b.x2, b.y2, c1, c1, c2, c2, false);
}
void DrawEllipse(CInstance* self, double x1, double y1, double x2, double y2, bool outline) {
  const Box b = BoxAt(self, x1, y1, x2, y2);
  GR_DrawEllipse(b.x1, b.y1, b.x2, b.y2, outline);
}
void EllipseGradient(CInstance* self, double x1, double y1, double x2, double y2, uint32_t centre, uint32_t edge) {
  const Box b = BoxAt(self, x1, y1, x2, y2);
  GR_DrawEllipseColour(b.x1, b.y1, b.x2, b.y2, centre, edge, false);
}
void DrawLine(CInstance* self, double x1, double y1, double x2, double y2) {
  const Box b = BoxAt(self, x1, y1, x2, y2);
  GR_DrawLine(b.x1, b.y1, b.x2, b.y2);
}
void DrawArrow(CInstance* self, double x1, double y1, double x2, double y2, float size) {
  const Box b = BoxAt(self, x1, y1, x2, y2);
  GR_DrawArrow(b.x1, b.y1, b.x2, b.y2, size);
}
void SetFont(int32_t font, int32_t align) {
  // align sets only the horizontal alignment; a font that does not exist selects the built-in
  // font.
  GR_Text_SetFont(font);
  GR_Text_SetHAlign(align);
}

// ---- Particles ----

int32_t ActionSystem() {
  // The system is made on first use by any particle action.
  if (Slots().system < 0) Slots().system = ParticleSystem_Create();
  return Slots().system;
}
bool InSlots(int32_t index) { return index >= 0 && index < kActionParticleSlots; }
// The type behind an index, made when it is not yet; -1 for an index outside 0..15.
int32_t TypeAt(int32_t index) {
  // The system is made even when the index is out of range.
  ActionSystem();
  if (!InSlots(index)) return -1;
  int32_t& type = Slots().types[index];
  if (type < 0) type = ParticleType_Create();
  return type;
}

void PartSystemCreate(int32_t depth) {
  // An existing system is cleared and reused rather than destroyed.
  if (Slots().system < 0) {
    Slots().system = ParticleSystem_Create();
  } else {
    ParticleSystem_Clear(Slots().system);
  }
  ParticleSystem_Depth(Slots().system, static_cast<float>(depth));
  const int32_t system = Slots().system;
  // Every type and emitter slot is reset while the system index is kept, so later actions make
  // fresh types and emitters.
  Slots() = ActionParticles{};
  Slots().system = system;
}
void PartSystemDestroy() {
  // Only the system index is reset here; the type and emitter slots keep their values.
  if (Slots().system >= 0) ParticleSystem_Destroy(Slots().system);
  Slots().system = -1;
}
void PartSystemClear() {
  if (Slots().system >= 0) ParticleSystem_ClearParticles(Slots().system);
}
void PartTypeCreateOld(int32_t index, int32_t shape, float sizeMin, float sizeMax, int32_t c1, int32_t c2) {
  const int32_t t = TypeAt(index);
  if (t < 0) return;
  ParticleType_Shape(t, shape);
  // Both sizes are set without growth, with c1 and c2 as the two colours.
  ParticleType_Size(t, sizeMin, sizeMax, 0, 0);
  ParticleType_Colour2(t, c1, c2);
}
void PartTypeCreate(int32_t index, int32_t shape, int32_t sprite, float sizeMin, float sizeMax, float increment) {
  const int32_t t = TypeAt(index);
  if (t < 0) return;
  ParticleType_Shape(t, shape);
  ParticleType_Sprite(t, sprite, true, false, false);
  ParticleType_Size(t, sizeMin, sizeMax, increment, 0);
}
void PartTypeColour(int32_t index, int32_t kind, int32_t c1, int32_t c2, float a1, float a2) {
  const int32_t t = TypeAt(index);
  if (t < 0) return;
  // Kind 0 mixes the two colours and any other kind goes through ParticleType_Colour2; the alphas
  // are always set.
  if (kind == 0) {
    ParticleType_ColourMix(t, c1, c2);
  } else {
    ParticleType_Colour2(t, c1, c2);
  }
  ParticleType_Alpha2(t, a1, a2);
}
void PartTypeLife(int32_t index, int32_t min, int32_t max) {
  const int32_t t = TypeAt(index);
  if (t >= 0) ParticleType_Life(t, min, max);
}
void PartTypeSpeed(int32_t index, float min, float max, float dirMin, float dirMax, float friction) {
  const int32_t t = TypeAt(index);
  if (t < 0) return;
  // Friction becomes a negative speed increment: friction 0.1 gives an increment of -0.1.
  ParticleType_Speed(t, min, max, -friction, 0);
  ParticleType_Direction(t, dirMin, dirMax, 0, 0);
}
void PartTypeGravity(int32_t index, float amount, float direction) {
  const int32_t t = TypeAt(index);
  if (t >= 0) ParticleType_Gravity(t, amount, direction);
}
void PartTypeSecondary(int32_t index, int32_t stepType, int32_t stepNumber, int32_t deathType, int32_t deathNumber) {
  const int32_t t = TypeAt(index);
  if (t < 0) return;
  // A step or death slot out of range passes -1; a slot in range passes its stored index, even
  // when no type was made there yet.
  ParticleType_Step(t, stepNumber, InSlots(stepType) ? Slots().types[stepType] : -1);
  ParticleType_Death(t, deathNumber, InSlots(deathType) ? Slots().types[deathType] : -1);
}
void PartEmitCreate(int32_t index, int32_t shape, float xMin, float xMax, float yMin, float yMax) {
  const int32_t system = ActionSystem();
  if (!InSlots(index)) return;
  int32_t& emitter = Slots().emitters[index];
  // The emitter is made once per slot, while its region is set again on every call.
  if (emitter < 0) emitter = ParticleEmitter_Create(system);
  ParticleEmitter_Region(system, emitter, xMin, xMax, yMin, yMax, shape, 0);
}
void PartEmitDestroy(int32_t index) {
  const int32_t system = ActionSystem();
  // The slot keeps its index after the emitter is destroyed.
  if (InSlots(index) && Slots().emitters[index] >= 0)
    ParticleEmitter_Destroy(system, Slots().emitters[index]);
}
template <void (*Emit)(int32_t, int32_t, int32_t, int32_t)>
void PartEmit(int32_t index, int32_t typeIndex, int32_t number) {
  const int32_t system = ActionSystem();
  if (!InSlots(index)) return;
  // Burst and stream share this body. An emitter not yet made is reported, and a type slot out of
  // range passes -1.
  if (Slots().emitters[index] < 0) {
    Report("The particle emitter must first be created.");
    return;
  }
  Emit(system, Slots().emitters[index], InSlots(typeIndex) ? Slots().types[typeIndex] : -1,
       number);
}
void ActionEffect(CInstance* self, int32_t kind, double x, double y, int32_t size, int32_t colour, bool above) {
  const CRoom* room = g_room.run.current;
  // Without a room the effect gets a default EffectRoom.
  const EffectRoom where = room != nullptr ? EffectRoom{room->m_Speed, room->m_Width, room->m_Height} : EffectRoom{};
  // Passing !above makes the first argument true when the effect goes below.
  Effect_Create(!above, kind, num::ToFloat(AtX(self, x)), num::ToFloat(AtY(self, y)), size, colour, where);
}

// In registration order, which fixes the call numbers.
const BuiltinSpec kActionBuiltins[] = {
    // Motion
    Bind<"action_set_relative", &SetRelative, Flag>(),
    Bind<"action_move", &Move, Self, Text, Real>(),
    Bind<"action_set_motion", &SetMotion, Self, Real, Real>(),
    Bind<"action_set_hspeed", &SetHSpeed, Self, Real>(),
    Bind<"action_set_vspeed", &SetVSpeed, Self, Real>(),
    Bind<"action_set_gravity", &SetGravity, Self, Real, Real>(),
    Bind<"action_set_friction", &SetFriction, Self, Real>(),
    Bind<"action_move_point", &MovePoint, Self, Real, Real, Real>(),
    Bind<"action_move_to", &MoveTo, Self, Real, Real>(),
    Bind<"action_move_start", &MoveStart, Self>(),
    Bind<"action_move_random", &MoveRandom, Self, I, I>(),
    Bind<"action_snap", &Command_MoveSnap, Self, S, S>(),
    Bind<"action_wrap", &Wrap, Self, I>(),
    Bind<"action_reverse_xdir", &ReverseX, Self>(),
    Bind<"action_reverse_ydir", &ReverseY, Self>(),
    Bind<"action_move_contact", &MoveContact, Self, Real, Real, Flag>(),
    Bind<"action_bounce", &Bounce, Self, Flag, Real>(),
    Bind<"action_path", &PathStart, Self, I, Real, I, Flag>(),
    Bind<"action_path_end", &PathEnd, Self>(),
    Bind<"action_path_position", &PathPosition, Self, Real>(),
    Bind<"action_path_speed", &PathSpeed, Self, Real>(),
    Bind<"action_linear_step", &StepTowards<&LinearStep>, Self, Real, Real, S, Flag>(),
    Bind<"action_potential_step", &StepTowards<&PotentialStep>, Self, Real, Real, S, Flag>(),
    // Instances and sprites
    Bind<"action_kill_object", &KillObject, Self>(),
    Bind<"action_create_object", &CreateObject, Self, I, Real, Real>(),
    Bind<"action_create_object_motion", &CreateMoving, Self, I, Real, Real, Real, Real>(),
    Bind<"action_create_object_random", &CreateRandom, Self, I, I, I, I, Real, Real>(),
    Bind<"action_change_object", &ChangeObject, Self, I, Flag>(),
    Bind<"action_kill_position", &KillPosition, Self, Real, Real>(),
    Bind<"action_set_sprite", &SetSprite, Self, I, Real>(),
    Bind<"action_sprite_set", &SpriteSet, Self, I, Real, Real>(),
    Bind<"action_sprite_transform", &SpriteTransform, Self, Real, Real, Real, Real>(),
    Bind<"action_sprite_color", &SpriteColour, Self, ColourFromReal, Real>(),
    Bind<"action_sprite_colour", &SpriteColour, Self, ColourFromReal, Real>(),
    // Rooms, alarms, time lines and the game
    BindCount<"action_previous_room", &Command_PreviousRoom>(1),
    BindCount<"action_next_room", &Command_NextRoom>(1),
    BindCount<"action_current_room", &Command_RestartRoom>(1),
    BindCount<"action_another_room", &Command_GotoRoom, I>(2),
    Bind<"action_if_previous_room", &IfPreviousRoom>(),
    Bind<"action_if_next_room", &IfNextRoom>(),
    Bind<"action_set_alarm", &SetAlarm, Self, I, I>(),
    Bind<"action_sleep", &ActionSleep, Real, Flag>(),
    Bind<"action_set_timeline", &SetTimeline, Self, I, I>(),
    Bind<"action_set_timeline_position", &SetTimelinePosition, Self, I>(),
    Bind<"action_set_timeline_speed", &SetTimelineSpeed, Self, Real>(),
    Bind<"action_timeline_set", &TimelineSet, Self, I, I, I, I>(),
    Bind<"action_timeline_start", &TimelineRun<true>, Self>(),
    Bind<"action_timeline_pause", &TimelineRun<false>, Self>(),
    Bind<"action_timeline_stop", &TimelineStop, Self>(),
    Bind<"action_end_game", &Command_EndGame>(),
    Bind<"action_restart_game", &Command_RestartGame>(),
    Bind<"action_save_game", &SaveGame, Text>(),
    Bind<"action_load_game", &LoadGame, Text>(),
    // Questions and code
    Bind<"action_if", &If, Real>(),
    Bind<"action_if_empty", &IfEmpty, Self, Real, Real, I>(),
    Bind<"action_if_collision", &IfCollision, Self, Real, Real, I>(),
    Bind<"action_if_number", &IfNumber, I, Real, I>(),
    Bind<"action_if_object", &IfObject, Self, I, Real, Real>(),
    Bind<"action_if_question", &IfQuestion, Text>(),
    Bind<"action_if_dice", &IfDice, Real>(),
    Bind<"action_if_mouse", &IfMouse, I>(),
    Bind<"action_if_aligned", &IfAligned, Self, I, I>(),
    {"action_if_variable", IfVariable, 3},
    {"action_execute_script", ExecuteScript, 6},
    Bind<"action_inherited", &Inherited, Self, Other>(),
    BindCount<"action_path_old", &Ignore>(3),
    BindCount<"action_draw_font", &Ignore>(1),
    BindCount<"action_draw_font_old", &Ignore>(6),
    BindCount<"action_fill_color", &Ignore>(1),
    BindCount<"action_fill_colour", &Ignore>(1),
    BindCount<"action_line_color", &Ignore>(1),
    BindCount<"action_line_colour", &Ignore>(1),
    BindCount<"action_highscore", &Ignore>(0),
    // Sound, messages and the window
    Bind<"action_sound", &PlaySound, I, Flag>(),
    Bind<"action_end_sound", &EndSound, I>(),
    Bind<"action_if_sound", &IfSound, I>(),
    {"action_message", Message, 1},
    Bind<"action_show_info", &IO_Clear>(),
    Bind<"action_show_video", &ShowVideo, Text, Real, Real>(),
    Bind<"action_webpage", &Webpage, Text>(),
    Bind<"action_set_cursor", &SetCursor, I, Flag>(),
    Bind<"action_snapshot", &Command_SaveScreen, Text>(),
    Bind<"action_fullscreen", &Fullscreen, I>(),
    Bind<"action_cd_play", &CD_Play, I, I>(),
    Bind<"action_cd_stop", &CD_Stop>(),
    Bind<"action_cd_pause", &CD_Pause>(),
    Bind<"action_cd_resume", &CD_Resume>(),
    Bind<"action_cd_present", &CD_IsPresent>(),
    Bind<"action_cd_playing", &CD_IsPlaying>(),
    // Replacing resources
    Bind<"action_replace_sprite", &ReplaceSprite, I, Text, I>(),
    Bind<"action_replace_sound", &ReplaceSound, I, Text>(),
    Bind<"action_replace_background", &ReplaceBackground, I, Text>(),
    // Score, lives and health
    Bind<"action_set_score", &SetScore, Real>(),
    Bind<"action_if_score", &IfScore, Real, I>(),
    Bind<"action_if_life", &IfLife, Real, I>(),
    Bind<"action_if_health", &IfHealth, Real, I>(),
    Bind<"action_draw_score", &DrawScore, Self, Real, Real, Text>(),
    Bind<"action_draw_life", &DrawLife, Self, Real, Real, Text>(),
    Bind<"action_draw_life_images", &DrawLifeImages, Self, Real, Real, I>(),
    Bind<"action_set_life", &SetLife, Real>(),
    Bind<"action_set_health", &SetHealth, Real>(),
    Bind<"action_draw_health", &DrawHealth, Self, Real, Real, Real, Real, Real, Real>(),
    Bind<"action_set_caption", &SetCaption, Real, Text, Real, Text, Real, Text>(),
    BindCount<"action_highscore_show", &HighscoreShow>(11),
    Bind<"action_highscore_clear", &HighscoreClear>(),
    // Drawing
    Bind<"action_draw_variable", &DrawVariable, Self, Value, Real, Real>(),
    Bind<"action_draw_sprite", &DrawSprite, Self, I, Real, Real, Real>(),
    Bind<"action_draw_background", &DrawBackground, Self, I, Real, Real, Flag>(),
    Bind<"action_draw_text", &DrawText, Self, Text, Real, Real>(),
    Bind<"action_draw_text_transformed", &DrawTextTransformed, Self, Text, Real, Real, S, S, S>(),
    Bind<"action_draw_rectangle", &DrawRectangle, Self, Real, Real, Real, Real, Flag>(),
    Bind<"action_draw_gradient_hor", &GradientHorizontal, Self, Real, Real, Real, Real, ColourFromReal,
         ColourFromReal>(),
    Bind<"action_draw_gradient_vert", &GradientVertical, Self, Real, Real, Real, Real, ColourFromReal,
         ColourFromReal>(),
    Bind<"action_draw_ellipse", &DrawEllipse, Self, Real, Real, Real, Real, Flag>(),
    Bind<"action_draw_ellipse_gradient", &EllipseGradient, Self, Real, Real, Real, Real, ColourFromReal,
         ColourFromReal>(),
    Bind<"action_draw_line", &DrawLine, Self, Real, Real, Real, Real>(),
    Bind<"action_draw_arrow", &DrawArrow, Self, Real, Real, Real, Real, S>(),
    Bind<"action_color", &GR_SetColour, ColourFromReal>(),
    Bind<"action_colour", &GR_SetColour, ColourFromReal>(),
    Bind<"action_font", &SetFont, I, I>(),
    // Particles
    Bind<"action_partsyst_create", &PartSystemCreate, I>(),
    Bind<"action_partsyst_destroy", &PartSystemDestroy>(),
    Bind<"action_partsyst_clear", &PartSystemClear>(),
    Bind<"action_parttype_create_old", &PartTypeCreateOld, I, I, S, S, I, I>(),
    Bind<"action_parttype_create", &PartTypeCreate, I, I, I, S, S, S>(),
    Bind<"action_parttype_color", &PartTypeColour, I, I, I, I, S, S>(),
    Bind<"action_parttype_colour", &PartTypeColour, I, I, I, I, S, S>(),
    Bind<"action_parttype_life", &PartTypeLife, I, I, I>(),
    Bind<"action_parttype_speed", &PartTypeSpeed, I, S, S, S, S, S>(),
    Bind<"action_parttype_gravity", &PartTypeGravity, I, S, S>(),
    Bind<"action_parttype_secondary", &PartTypeSecondary, I, I, I, I, I>(),
    Bind<"action_partemit_create", &PartEmitCreate, I, I, S, S, S, S>(),
    Bind<"action_partemit_destroy", &PartEmitDestroy, I>(),
    Bind<"action_partemit_burst", &PartEmit<&ParticleEmitter_Burst>, I, I, I>(),
    Bind<"action_partemit_stream", &PartEmit<&ParticleEmitter_Stream>, I, I, I>(),
    Bind<"action_effect", &ActionEffect, Self, I, Real, Real, I, I, Flag>(),
};

}  // namespace

// The table is registered in its own order, and call numbers follow that order, so entries must be
// appended rather than inserted or reordered.
void RegisterActionFunctions() { RegisterBuiltinTable(kActionBuiltins); }
