/*
 * Run_InstallHooks connects the lower layers to the run layer in one pass: error reporting,
 * message boxes, the debugger, the instance lists, event posting, the debug overlay, physics,
 * skeletons, GUI space, the Tuvo services, high scores and Alt+F4. Most hooks are captureless
 * lambdas or free functions that read g_room.run.current, g_runner or the command-line options at
 * each call, not at install time, so they follow later room changes. Asynchronous sources post
 * their maps through Async_PostEvent and run at the next pump. Network, physics and skeleton
 * events are performed at once.
 */
#include "run/Run_Hooks.h"

#include "animation/Skeleton_Class.h"
#include "background/Background_Main.h"
#include "code/Code_Constant.h"
#include "code/Code_Error.h"
#include "code/Script_Main.h"
#include "debug/Debug_Log.h"
#include "extension/Support_DLL.h"
#include "font/Font_Main.h"
#include "function/Function_Interaction.h"
#include "function/Function_Resource.h"
#include "function/Function_Tuvo.h"
#include "function/Function_TuvoServices.h"
#include "graphics/Debug_Overlay.h"
#include "graphics/Graphics_Dialog.h"
#include "graphics/Graphics_Window.h"
#include "io/Gamepad_Class.h"
#include "io/IO_Main.h"
#include "io/OS_GameWindow.h"
#include "networking/Networking_Manager.h"
#include "object/Event_Names.h"
#include "object/Object_Class.h"
#include "object/Object_Main.h"
#include "os/MessageBox.h"
#include "path/Path_Main.h"
#include "physics/Physics_Main.h"
#include "room/Event_Dispatch.h"
#include "room/Room_Class.h"
#include "room/Room_Command.h"
#include "room/Room_Main.h"
#include "room/Room_Run.h"
#include "room/Room_State.h"
#include "room/Room_View.h"
#include "run/Run_Builtins.h"
#include "run/Run_CommandLine.h"
#include "run/Run_Debugger.h"
#include "run/Run_ErrorReport.h"
#include "run/Run_Frame.h"
#include "run/Run_Global.h"
#include "run/Run_Main.h"
#include "run/Run_Score.h"
#include "run/Run_Startup.h"
#include "runner/GameData.h"
#include "runner/Runner_Main.h"
#include "runner/Runner_State.h"
#include "shader/Shader_Main.h"
#include "sound/Audio_Debug.h"
#include "sound/Audio_Group.h"
#include "sound/Audio_Main.h"
#include "sound/Sound_Main.h"
#include "sprite/Sprite_Main.h"
#include "steam/Steam_Init.h"
#include "timeline/TimeLine_Main.h"
#include "variable/Instance_Select.h"

namespace {

// The asynchronous system event (other event 75) and the networking event (68).
constexpr int32_t kEventSystem = 75;
constexpr int32_t kEventNetworking = 68;

// The networking event on every instance listed for it; a data event runs even while a room
// change is pending.
void PerformNetworkEvent(bool data) {
  // One dispatch stamp is taken before the walk, so instances created by an event during the walk
  // are passed over.
  Event_WalkObjectList(EVENT_OTHER, kEventNetworking, Instance_TakeDispatchStamp(), [data](CInstance* instance) {
    if (data) {
      PerformEvent(instance, instance, instance->i_objindex, EVENT_OTHER, kEventNetworking);
    } else {
      PerformInstanceEvent(instance, instance, EVENT_OTHER, kEventNetworking);
    }
  });
}

// The debug overlay's pointer: device 0's position and button-1 release, and the size taps are
// scaled to (view 0's port when the room shows views and view 0 is visible, else the room).
void OverlayPointer(DebugOverlayPointer* pointer) {
  pointer->mouseX = IO_GetRawMouseX(0);
  pointer->mouseY = IO_GetRawMouseY(0);
  pointer->tapped = IO_DeviceButtonReleased(1, 0);
  const CRoom* room = g_room.run.current;
  // With no current room, the reference size fields are left as the caller set them.
  if (room == nullptr) return;
  const RoomView& view = room->m_Views[0];
  // Example: views enabled and view 0 visible with a 640x360 port in a 1920x1080 room gives
  // 640x360. With views disabled or view 0 hidden, it gives 1920x1080.
  const bool port = room->m_ViewsEnabled != 0 && view.visible != 0;
  pointer->referenceWidth = port ? view.wport : room->m_Width;
  pointer->referenceHeight = port ? view.hport : room->m_Height;
}

}  // namespace

void Run_InstallHooks() {
  Code_InstallErrorReporter();
  Error_SetLeaveFullscreenHook(GraphicsLeaveFullscreen);
  OS_InstallMessageNotices();
  GR_Window_InstallShowMessage();
  GR_Dialog_InstallPainter();
  Debug_InstallConsoleTap();
  Run_InstallDebuggerHooks();
  GameData_SetBuiltinRegistrar(RegisterBuiltinGroups);
  Code_SetResourceFinder([](const char* name) { return Resource_FindByName(name); });
  // Both sources resolve at call time. With no current room, the active list is null. An object
  // index Object_Find cannot resolve also gives null.
  const InstanceListSource instanceLists{
      [] { return g_room.run.current != nullptr ? g_room.run.current->m_Active.first : nullptr; },
      [](int32_t objectIndex) -> const SLinkedList<CInstance>* {
        CObject* object = Object_Find(objectIndex);
        return object != nullptr ? &object->m_InstancesRecursive : nullptr;
      }};
  Instance_SetListSource(&instanceLists);
  GameHeader_SetLoaded(&g_runner.gameData.headerInfo);
  // A gamepad's mouse-event number is dispatched straight over the object lists. Its system map is
  // queued as event 75, which the pump performs.
  const GamepadEventHooks gamepadEvents{[](int32_t number) { Event_DispatchObjectList(EVENT_MOUSE, number); },
                                        [](int32_t map) { Async_PostEvent(map, kEventSystem); }};
  Gamepad_SetEventHooks(&gamepadEvents);
  // These posters pass their own event numbers. The pump performs a posted record only when its
  // number is one the pump performs.
  AudioGroup_SetEventPoster(Async_PostEvent);
  Steam_SetEventPoster(Async_PostEvent);
  DLL_SetEventPoster(Async_PostEvent);
  TuvoServices_SetEventPoster(Async_PostEvent);
  // The network layer gets the async_load setter, the event performer and the networkDebug option,
  // read at each call.
  const NetworkEventHooks networkEvents{Run_SetAsyncLoad, PerformNetworkEvent,
                                        [] { return g_CommandLineOptions.networkDebug; }};
  Network_SetEventHooks(&networkEvents);
  // Without a room, audio sees a speed of 0, while the skeleton hook below falls back to
  // kRoomDefaultSpeed.
  Audio_SetRoomSpeedSource([] { return g_room.run.current != nullptr ? g_room.run.current->m_Speed : 0; });
  Audio_SetRecordingPoster(Async_PostEventWithBuffer);
  DebugOverlay_SetAudioViews(Audio_DrawSourceDebug, Audio_DrawSyncGroupDebug);
  DebugOverlay_SetSources(OverlayPointer,
                          [](DebugOverlayMenuInfo* info) { info->objectBarFlag = Object_SpriteFlagBits() != 0; });
  // Physics events are performed immediately through PerformInstanceEvent, not queued for the
  // pump.
  Physics_SetEventHook(PerformInstanceEvent);
  Shader_InstallGraphicsHooks();
  SkeletonHostHooks skeletonHooks;
  skeletonHooks.roomSpeed = [] {
    return g_room.run.current != nullptr ? g_room.run.current->m_Speed : kRoomDefaultSpeed;
  };
  skeletonHooks.animationUpdate = [](CInstance* instance) {
    // The animation-update event runs with the instance as both self and other.
    PerformInstanceEvent(instance, instance, EVENT_OTHER, kOtherAnimationUpdate);
  };
  Skeleton_SetHostHooks(skeletonHooks);
  // The GUI transform and size are recomputed at every call, so later GUI size changes are seen.
  IO_SetGuiSpaceSource([] {
    return GuiSpace{GUI_ComputeTransform().inverse, static_cast<float>(GUI_GetWidth()),
                    static_cast<float>(GUI_GetHeight())};
  });
  TuvoHostHooks tuvo;
  tuvo.launchArguments = [] { return static_cast<const char*>(g_CommandLineOptions.launchArguments); };
  // Reports a restart on every pass of the restart loop after the first.
  tuvo.restarted = [] { return !Runner_IsFirstPass(); };
  tuvo.runningGame = Runner_FirstGameName;
  tuvo.requestSwitch = Run_RequestGameSwitch;
  tuvo.orientations = [](bool* landscape, bool* portrait, bool* landscapeFlipped, bool* portraitFlipped) {
    *landscape = g_runner.load.orientLandscape;
    *portrait = g_runner.load.orientPortrait;
    *landscapeFlipped = g_runner.load.orientLandscapeFlipped;
    *portraitFlipped = g_runner.load.orientPortraitFlipped;
  };
  Tuvo_SetHostHooks(tuvo);
  const HighscoreHooks highscores{kHighscoreBuiltins, kHighscoreBuiltinCount, ClearHighscores, DrawHighscores};
  Interaction_SetHighscoreHooks(&highscores);
  // Alt+F4 requests the game's end only after a switch made with exit-back.
  GameWindow_SetAltF4Hook([] {
    if (Run_SwitchedWithExitBack()) RequestGameEnd();
  });
}
