/*
 * Connects the debug layer's link and its replies to the runner: networking, the virtual machine's
 * breakpoints, rooms, instances and graphics. Everything is passed in as hook tables, installed by
 * Run_InstallDebuggerHooks. The link hooks and the reply hooks all share one piece of state, the
 * server in `g_runDebugger`. Listen creates the server and, from then on, routes run-time errors
 * to HoldOnError. CloseServer clears the server, and the poll, wait and buffer hooks do nothing
 * while it is null. Run_WriteGameStructure writes the game's structure as tagged sections in a
 * fixed order: version, code, objects, scripts, names, rooms and timelines.
 */
#include "run/Run_Debugger.h"

#include <poll.h>

#include <cstring>

#include "buffer/IBuffer.h"
#include "code/Code_Error.h"
#include "code/Code_Function.h"
#include "code/Code_Main.h"
#include "code/GameData_Code.h"
#include "code/GameData_Strings.h"
#include "code/Script_Class.h"
#include "code/Script_Main.h"
#include "code/VM_Breakpoints.h"
#include "code/VM_Debug.h"
#include "code/VM_Exec.h"
#include "code/VM_LineInfo.h"
#include "code/VM_State.h"
#include "debug/Debug_GameData.h"
#include "debug/Debug_NetworkInterface.h"
#include "debug/Debug_State.h"
#include "debug/Profiler.h"
#include "graphics/Graphics_3D.h"
#include "graphics/Graphics_Batch.h"
#include "graphics/Graphics_HardwareTexture.h"
#include "graphics/Graphics_RenderState.h"
#include "graphics/Graphics_State.h"
#include "graphics/Graphics_Surface.h"
#include "graphics/Graphics_Texture.h"
#include "io/IO_Main.h"
#include "io/OS_GameWindow.h"
#include "networking/Networking_Manager.h"
#include "networking/qxServer.h"
#include "networking/qxSocket.h"
#include "object/Event_Class.h"
#include "object/Object_Class.h"
#include "physics/Physics_Object.h"
#include "platform/MemoryManager.h"
#include "room/Room_Class.h"
#include "room/Room_Main.h"
#include "room/Room_Run.h"
#include "room/Room_State.h"
#include "room/Room_View.h"
#include "sprite/Sprite_Class.h"
#include "sprite/Sprite_Main.h"
#include "timeline/TimeLine_Main.h"
#include "variable/Instance_Class.h"
#include "variable/Variable_Main.h"
#include "variable/Variable_State.h"

namespace {

// Written in place of the index and address when a room's creation code is not in the debugger's
// code list.
constexpr uint32_t kNoCreationCode = 0xFFFFFFFFu;
// For each object, handlers are sent for event kinds 0 to 10 only.
constexpr int32_t kEventKindsSent = 11;
// Button 1 of pointer device 0 is the button the pick hook reads.
constexpr int32_t kPickButton = 1;

// The debugger's server, made by the link's start and closed with it.
struct RunDebuggerState {
  qxServer* server = nullptr;
};
RunDebuggerState g_runDebugger;

// A run-time error while a debugger is connected (the error dialog's place, code/Code_Error.h):
// the debugger gets the dialog's text with its next paused-state reply and holds the game where
// the error happened, which is where a step from there starts. The break words are out of the
// code and the profiler is paused meanwhile, as at a breakpoint. Once the debugger lets the game
// go on, the text is cleared and the error counts as ignored.
void HoldOnError() {
  // The stop ends a step in progress (which would otherwise release the hold at once); outside
  // the machine it is nowhere.
  const VMExecContext* context = g_VM.current;
  // Outside the machine, the stop is noted with no source, line -1 and depth 0. Line also stays -1
  // when the running code has no source or no line entry is found for it.
  const char* source = nullptr;
  int32_t line = -1, depth = 0;
  if (context != nullptr) {
    VMLineEntry entry;
    const VMFrameInfo running = VM_RunningCode(context);
    if (running.source != nullptr && FindLineEntry(running.lineInfo, context->pc + 4, &entry)) {
      line = FindSourceLine(&entry, running.source);
    }
    source = running.source;
    depth = context->callDepth;
  }
  Debug_NoteStop(source, line, depth);
  // The error text is set before the pause loop so that the paused-state reply can carry it. It is
  // cleared only after the loop returns.
  Debug_SetLastError(Error_GetDebuggerPendingText());
  CProfiler::SetPaused(true);
  VMRestoreBreakpoints();
  // The game holds here until the debugger lets it go on. The breakpoints are then applied again
  // before the profiler resumes.
  Debug_PauseLoop();
  VMApplyBreakpoints();
  CProfiler::SetPaused(false);
  Debug_SetLastError(nullptr);
}

bool Listen(int32_t port, bool anyAddress) {
  // Unless `anyAddress` is set, the server listens on loopback only. If Start fails, the server is
  // deleted, `g_runDebugger.server` stays null and the error hooks are not installed.
  auto* server = new qxServer(false);
  server->m_loopback = !anyAddress;
  if (server->Start(kNetTcp, port, 1, true) != 0) {
    Network_DeleteServer(server);
    return false;
  }
  g_runDebugger.server = server;
  // From now on a run-time error goes to the debugger once one is connected.
  Error_SetDebuggerHooks(Debug_IsConnected, HoldOnError);
  return true;
}

void CloseServer() {
  qxServer* server = g_runDebugger.server;
  if (server == nullptr) return;
  // The shared pointer is cleared first, so the poll, wait and buffer hooks see no server while it
  // is being torn down.
  g_runDebugger.server = nullptr;
  // The debugger's connection has no network slot: it goes with the server.
  for (int32_t place = 0; place < SocketSet::kCapacity; ++place) {
    qxSocket* socket = server->m_master.At(place);
    // The listener is skipped here because it goes with the server itself. Only sockets that
    // RemoveClient accepts are shut down and deleted.
    if (socket == nullptr || socket == server->m_listener || !server->RemoveClient(socket)) continue;
    socket->Shutdown();
    Network_DeleteSocket(socket);
  }
  Network_DeleteServer(server);
}

bool WaitForRequest(int32_t ms) {
  qxServer* server = g_runDebugger.server;
  if (server == nullptr) return false;
  pollfd handles[SocketSet::kCapacity];
  nfds_t count = 0;
  for (int32_t place = 0; place < SocketSet::kCapacity; ++place) {
    const qxSocket* socket = server->m_master.At(place);
    // The listener is among the master set's sockets, so a new connection also ends the wait, not
    // only a request on an existing one.
    if (socket != nullptr && !socket->IsClosed()) handles[count++] = pollfd{socket->m_handle, POLLIN, 0};
  }
  if (count == 0) return false;
  // The result of poll is not read: true means a wait happened, whether or not anything arrived. A
  // negative `ms` makes poll wait without a time limit.
  poll(handles, count, ms);
  return true;
}

int32_t CreatePingSocket() {
  Winsock_Init();
  const int32_t slot = AllocNetworkSlot();
  // If no network slot is free, nothing is created and the hook answers -1.
  if (slot < 0) return -1;
  auto* socket = new qxSocket(kNetUdp);
  socket->m_slot = slot;
  socket->CreateForType();
  Network_SetSlotSocket(slot, socket, false);
  return slot;
}

int32_t SendPing(int32_t slot, const char* host, int32_t port, const uint8_t* bytes, int32_t length) {
  qxSocket* socket = Network_SlotSocket(slot);
  // An empty slot answers -1 without sending.
  return socket != nullptr ? socket->SendUdp(host, port, bytes, length, true) : -1;
}

int32_t InstanceAtMouse() {
  CRoom* room = g_room.run.current;
  if (room == nullptr) return -1;
  int32_t x = 0, y = 0;
  // The raw client position of device 0 is mapped through the room's views, so the point is in
  // room coordinates.
  GR_Window_MapMouse(IO_GetRawMouseX(0), IO_GetRawMouseY(0), &x, &y);
  // The active list is scanned from its head, and the first live instance whose collision holds
  // the point wins; the answer is -1 if none does.
  for (CInstance* instance = room->m_Active.first; instance != nullptr; instance = instance->i_next) {
    if (instance->IsLive() && instance->CollidePoint(x, y, true)) return instance->i_id;
  }
  return -1;
}

// ---- The game structure ----


// A code entry of the debugger's code list as index and address; false for code not in it.
bool CodeRef(const CCode* code, int32_t* index, uint64_t* address) {
  *index = Code_DebugIndex(code);
  // A negative index means the code is not in the debugger's code list. In that case the address
  // is not written.
  if (*index < 0) return false;
  *address = VMCodeAddress(*index, 0);
  return true;
}

void WriteCodes(IBuffer* reply) {
  // Each entry is written as its index, its name and its code words as one block, in list order.
  Debug_WriteU32(reply, DebugTag("CODE"));
  const int32_t count = Code_DebugCount();
  Debug_WriteU32(reply, static_cast<uint32_t>(count));
  for (int32_t i = 0; i < count; ++i) {
    const char* name = nullptr;
    uint32_t* words = nullptr;
    int32_t size = 0;
    Code_DebugEntry(i, &name, &words, &size);
    Debug_WriteU32(reply, static_cast<uint32_t>(i));
    Debug_WriteString(reply, name);
    Debug_WriteBlock(reply, words, size);
  }
}

void WriteObjects(IBuffer* reply) {
  Debug_WriteU32(reply, DebugTag("OBJ_"));
  // Object_ForEach gives no count up front, so a placeholder is written now and filled once the
  // objects have been walked.
  const int32_t countAt = Debug_WritePlaceholder(reply);
  uint32_t count = 0;
  Object_ForEach([reply, &count](CObject* object) {
    ++count;
    Debug_WriteU32(reply, static_cast<uint32_t>(object->m_Index));
    Debug_WriteU32(reply, static_cast<uint32_t>(object->m_Flags));
    Debug_WriteU32(reply, static_cast<uint32_t>(object->m_SpriteIndex));
    Debug_WriteU32(reply, static_cast<uint32_t>(object->m_MaskIndex));
    Debug_WriteU32(reply, static_cast<uint32_t>(object->m_Depth));
    Debug_WriteU32(reply, static_cast<uint32_t>(object->m_ParentIndex));
    Debug_WriteString(reply, object->m_Name);
    for (int32_t kind = 0; kind < kEventKindsSent; ++kind) {
      // Each event kind gets its own placeholder for a handler count. Events that are missing or
      // whose code is not in the code list are skipped and not counted.
      const int32_t handlersAt = Debug_WritePlaceholder(reply);
      uint32_t handlers = 0;
      for (int32_t number = 0; number < object->EventCount(kind); ++number) {
        CEvent* event = object->EventSlot(kind, number);
        int32_t index = -1;
        uint64_t address = 0;
        if (event == nullptr || !CodeRef(event->m_code, &index, &address)) continue;
        ++handlers;
        // The number written is the event's number within its kind, not the position among the
        // handlers that were sent.
        Debug_WriteU32(reply, static_cast<uint32_t>(number));
        Debug_WriteU32(reply, static_cast<uint32_t>(index));
        Debug_WriteU64(reply, address);
        Debug_WriteString(reply, event->m_code->m_name);
      }
      Debug_FillPlaceholder(reply, handlersAt, handlers);
    }
  });
  Debug_FillPlaceholder(reply, countAt, count);
}

void WriteScripts(IBuffer* reply) {
  Debug_WriteU32(reply, DebugTag("SCRT"));
  const int32_t countAt = Debug_WritePlaceholder(reply);
  uint32_t count = 0;
  // Scripts whose code is not in the code list are left out, so the count written can be below
  // Script_Count.
  for (int32_t i = 0; i < Script_Count(); ++i) {
    int32_t index = -1;
    uint64_t address = 0;
    if (!CodeRef(Script_GetCode(i), &index, &address)) continue;
    ++count;
    Debug_WriteU32(reply, static_cast<uint32_t>(index));
    Debug_WriteU64(reply, address);
    Debug_WriteString(reply, Script_GetName(i));
  }
  Debug_FillPlaceholder(reply, countAt, count);
}

void WriteNames(IBuffer* reply) {
  Debug_WriteU32(reply, DebugTag("FUNC"));
  int32_t functions = 0;
  while (GetBuiltinFunctionInfo(functions, nullptr, nullptr, nullptr)) ++functions;
  Debug_WriteU32(reply, static_cast<uint32_t>(functions));
  for (int32_t i = 0; i < functions; ++i) {
    const char* name = nullptr;
    GetBuiltinFunctionInfo(i, &name, nullptr, nullptr);
    Debug_WriteString(reply, name);
  }
  const int32_t builtinsAt = Debug_WritePlaceholder(reply);
  uint32_t builtins = 0;
  for (int32_t i = 0; i < kUserVariableBase; ++i) {
    const char* name = BuiltinVariableName(i);
    // The first index that answers the unknown-variable name ends the list of built-in variables,
    // even if it comes before kUserVariableBase.
    if (std::strcmp(name, "<unknown built-in variable>") == 0) break;
    Debug_WriteString(reply, name);
    ++builtins;
  }
  Debug_FillPlaceholder(reply, builtinsAt, builtins);
  const int32_t users = UserVariableCount();
  Debug_WriteU32(reply, static_cast<uint32_t>(users));
  for (int32_t i = 0; i < users; ++i) {
    const char* name = UserVariableName(kUserVariableBase + i);
    // Each user variable is sent with its variable id as well as its name.
    Debug_WriteU32(reply, static_cast<uint32_t>(GetVariableId(name)));
    Debug_WriteString(reply, name);
  }
  // The string table, named by no address (0), then its texts in index order: the game's entries,
  // then those of code compiled while the game runs. An entry without a text is "<null>".
  Debug_WriteU64(reply, 0);
  const int32_t strings = StringTable_Count() + Strings_RuntimeCount();
  Debug_WriteU32(reply, static_cast<uint32_t>(strings));
  for (int32_t i = 0; i < strings; ++i) {
    const char* text = nullptr;
    StringTable_Get(i, &text);
    Debug_WriteString(reply, text);
  }
}

void WriteRooms(IBuffer* reply) {
  // For each room, the section holds its name, then either its creation code's index and address
  // or the marker alone, then a counted list of its instances' creation codes.
  Debug_WriteU32(reply, DebugTag("CCOD"));
  const int32_t rooms = Room_Count();
  Debug_WriteU32(reply, static_cast<uint32_t>(rooms));
  for (int32_t r = 0; r < rooms; ++r) {
    CRoom* room = Room_Data(r);
    Debug_WriteString(reply, Room_GetName(r));
    int32_t index = -1;
    uint64_t address = 0;
    if (room != nullptr && CodeRef(room->m_CreationCode, &index, &address)) {
      Debug_WriteU32(reply, static_cast<uint32_t>(index));
      Debug_WriteU64(reply, address);
    } else {
      Debug_WriteU32(reply, kNoCreationCode);
    }
    const int32_t countAt = Debug_WritePlaceholder(reply);
    uint32_t count = 0;
    // A missing room or definition gives an instance count of 0.
    const RoomDefinition* definition = room != nullptr ? room->Definition() : nullptr;
    for (int32_t i = 0; definition != nullptr && i < definition->instances.Count(); ++i) {
      const RoomInstanceDef& def = definition->instances[i];
      // Instances with a negative id, or whose code is not in the code list, are skipped.
      if (def.id < 0 || !CodeRef(Code_Get(def.codeIndex), &index, &address)) continue;
      ++count;
      Debug_WriteU32(reply, static_cast<uint32_t>(index));
      Debug_WriteU64(reply, address);
      // Each instance entry carries a null name; the instance is identified by the id that
      // follows.
      Debug_WriteString(reply, nullptr);
      Debug_WriteU32(reply, static_cast<uint32_t>(def.id));
    }
    Debug_FillPlaceholder(reply, countAt, count);
  }
}

void WriteTimelines(IBuffer* reply) {
  Debug_WriteU32(reply, DebugTag("TMLN"));
  const int32_t count = TimeLine_Count();
  Debug_WriteU32(reply, static_cast<uint32_t>(count));
  for (int32_t t = 0; t < count; ++t) {
    CTimeLine* timeline = TimeLine_Data(t);
    Debug_WriteString(reply, TimeLine_GetName(t));
    // A missing timeline is sent with 0 moments, so the loop below never touches it.
    const int32_t moments = timeline != nullptr ? timeline->GetCount() : 0;
    Debug_WriteU32(reply, static_cast<uint32_t>(moments));
    for (int32_t m = 0; m < moments; ++m) {
      const TimeLineAction action = timeline->GetEvent(m);
      CEvent* event = TimeLine_ActionEvent(action);
      // A moment's event code is preferred; when the moment has no event, the script the action
      // names is used instead.
      const CCode* code = event != nullptr ? event->m_code : Script_GetCode(TimeLine_ActionScript(action));
      int32_t index = -1;
      uint64_t address = 0;
      // The result is not checked. Code that is not in the list is sent as index 0xFFFFFFFF with
      // address 0.
      CodeRef(code, &index, &address);
      Debug_WriteU32(reply, static_cast<uint32_t>(timeline->GetTime(m)));
      Debug_WriteU32(reply, static_cast<uint32_t>(index));
      Debug_WriteU64(reply, address);
    }
  }
}

// ---- The read replies' upper half ----

// Radians to the degrees the debugger shows, in the factor its records use.
constexpr float kDegreesPerRadian = static_cast<float>(180.0 / 3.1415927410125732);

// A built-in variable of the instance read through its getter as a single; 0 when the variable
// is missing or its getter fails.
float BuiltinReal(CInstance* instance, const char* name) {
  const int32_t index = FindBuiltinVariable(name);
  if (index < 0 || g_variable.builtins[index].getter == nullptr) return 0.0f;
  ScriptValue value = RealValue(0);
  // Non-real results and failed getters both give 0. The value is released on every path once the
  // getter has run.
  const bool ok = g_variable.builtins[index].getter(instance, kWholeValueIndex, &value);
  const float real = ok && value.Kind() == VALUE_REAL ? static_cast<float>(value.real) : 0.0f;
  ReleaseValue(&value);
  return real;
}

void InstanceExtras(CInstance* in, DebugInstanceExtras* out) {
  // When the instance has no sprite, the four sprite fields keep whatever they held before.
  if (const CSprite* sprite = Sprite_Data(in->i_spriteindex)) {
    out->spriteWidth = static_cast<float>(sprite->m_width) * in->i_imagescalex;
    out->spriteHeight = static_cast<float>(sprite->m_height) * in->i_imagescaley;
    out->spriteXOffset = static_cast<float>(sprite->m_xOrigin) * in->i_imagescalex;
    out->spriteYOffset = static_cast<float>(sprite->m_yOrigin) * in->i_imagescaley;
  }
  const b2Body* body = in->i_physicsobject != nullptr ? in->i_physicsobject->m_body : nullptr;
  // When the instance has no physics body, every physics field is left as it was.
  if (body == nullptr) return;
  out->bodyActive = body->IsEnabled() ? 1 : 0;
  out->bodyFixedRotation = body->IsFixedRotation() ? 1 : 0;
  out->bodyAngle = body->GetAngle() * kDegreesPerRadian;
  out->linearVelocityX = BuiltinReal(in, "phy_linear_velocity_x");
  out->linearVelocityY = BuiltinReal(in, "phy_linear_velocity_y");
  out->speedX = BuiltinReal(in, "phy_speed_x");
  out->speedY = BuiltinReal(in, "phy_speed_y");
  out->positionX = BuiltinReal(in, "phy_position_x");
  out->positionY = BuiltinReal(in, "phy_position_y");
  out->angularVelocity = body->GetAngularVelocity() * kDegreesPerRadian;
  out->bullet = body->IsBullet() ? 1 : 0;
  out->centreX = BuiltinReal(in, "phy_com_x");
  out->centreY = BuiltinReal(in, "phy_com_y");
  out->dynamic = body->GetType() == b2_dynamicBody ? 1 : 0;
  out->kinematic = body->GetType() == b2_kinematicBody ? 1 : 0;
  const b2Vec2 centre = body->GetLocalCenter();
  // The body's own inertia is taken about its centre of mass and moved to the body origin with the
  // parallel-axis term. For example, mass 2 with the centre at (3, 4) adds 2 × 25 = 50.
  out->inertia = body->GetMass() * (centre.x * centre.x + centre.y * centre.y) + body->GetInertia();
  out->mass = body->GetMass();
  // Asleep is sent as the inverse of IsAwake.
  out->asleep = body->IsAwake() ? 0 : 1;
}

void WriteGraphicsState(IBuffer* reply) {
  RenderStateCache::WriteStates(reply);
  Debug_WriteU32(reply, g_graphics.primitives.drawColour);
  Debug_WriteU32(reply, g_graphics.primitives.drawAlpha);
  Debug_WriteU32(reply, GR_3D_GetMode() ? 1 : 0);
}

bool WritePixels(IBuffer* reply, int32_t id, bool isTexture) {
  // A surface id is first resolved to its texture; the surface id sent is -1 when a texture was
  // asked for directly.
  int32_t textureId = id, surfaceId = -1;
  if (!isTexture) {
    const Surface* surface = GR_Surface_Get(id);
    if (surface == nullptr) return false;
    textureId = surface->textureId;
    surfaceId = surface->id;
  }
  HardwareTexture* texture = GR_Texture_GetHardware(textureId);
  if (texture == nullptr) return false;
  // Pending batched drawing is flushed first, so the pixels read include everything drawn so far.
  GraphicsFlush();
  const int32_t width = HardwareTexture_Width(texture), height = HardwareTexture_Height(texture);
  // Words 0xAARRGGBB, rows top first: blue, green, red, alpha in memory.
  uint8_t* pixels = ReadTexturePixels(texture, 0, 0, width, height);
  if (pixels == nullptr) return false;
  // The byte count is computed in 64 bits so the multiplication cannot overflow. For example, 1024
  // × 1024 gives 4194304 bytes.
  const int64_t bytes = int64_t{width} * height * 4;
  Debug_WriteS32(reply, textureId);
  Debug_WriteS32(reply, surfaceId);
  Debug_WriteU32(reply, static_cast<uint32_t>(width));
  Debug_WriteU32(reply, static_cast<uint32_t>(height));
  Debug_WriteU32(reply, static_cast<uint32_t>(bytes));
  reply->WriteBytes(pixels, 1, static_cast<int32_t>(bytes));
  // The read-back copy is freed once it has been written into the reply.
  MemoryManager::Free(pixels);
  return true;
}

void InstallReplyHooks() {
  DebugReplyHooks hooks;
  hooks.writeInstance = VMDebug_WriteInstance;
  hooks.evaluateWatch = VMDebug_EvaluateWatch;
  hooks.writeRunningState = WriteRunningStateForDebugger;
  hooks.writePausedState = VMDebug_WritePausedState;
  hooks.writeValue = [](IBuffer* reply, const ScriptValue* value) { WriteValueForDebugger(value, reply); };
  hooks.writeContents = GetDSContents;
  hooks.setEntry = SetDSEntry;
  hooks.writePixels = WritePixels;
  hooks.instanceExtras = InstanceExtras;
  hooks.writeGraphicsState = WriteGraphicsState;
  hooks.textureCount = [] { return g_graphics.textures.entries.Count(); };
  hooks.applicationSurface = [] { return g_graphics.surfaces.applicationSurfaceId; };
  hooks.surfaceIds = [](std::vector<int32_t>* out) {
    // Surface ids are pushed in the table's iteration order, after whatever `out` already holds.
    for (const auto& entry : g_graphics.surfaces.table) out->push_back(entry.first);
  };
  Debug_SetReplyHooks(&hooks);
}

}  // namespace

void Run_WriteGameStructure(IBuffer* reply) {
  Debug_WriteU32(reply, DebugTag("VER_"));
  // Version 4, followed by the operating-system type, and then the sections in the order the
  // reader expects.
  Debug_WriteU32(reply, 4);
  Debug_WriteU32(reply, 0);  // os_type of this platform
  WriteCodes(reply);
  WriteObjects(reply);
  WriteScripts(reply);
  WriteNames(reply);
  WriteRooms(reply);
  WriteTimelines(reply);
}

void Run_InstallDebuggerHooks() {
  DebugLinkHooks hooks;
  hooks.listen = Listen;
  // Does nothing while no server exists.
  hooks.poll = [] {
    if (g_runDebugger.server != nullptr) g_runDebugger.server->Poll();
  };
  hooks.closeServer = CloseServer;
  hooks.send = [](void* connection, const uint8_t* bytes, int32_t length) {
    // The connection handed to the send hook is the qxSocket of the debugger's client.
    return static_cast<qxSocket*>(connection)->Send(bytes, length);
  };
  hooks.serverBufferBytes = [] {
    // Reports the capacity of the receive buffer, not the bytes actually waiting; 0 without a
    // server.
    return g_runDebugger.server != nullptr ? static_cast<int64_t>(g_runDebugger.server->m_receive.capacity()) : 0;
  };
  hooks.waitForRequest = WaitForRequest;
  hooks.createPingSocket = CreatePingSocket;
  hooks.sendPing = SendPing;
  hooks.destroyPingSocket = DestroyNetworkSlot;
  hooks.addBreakpoint = VMAddBreakpoint;
  hooks.removeBreakpoint = VMRemoveBreakpoint;
  hooks.clearBreakpoints = VMLiftAndClearBreakpoints;
  hooks.liftBreakpoints = VMRestoreBreakpoints;
  hooks.applyBreakpoints = VMApplyBreakpoints;
  // Starts the game's first room, passing true to StartRoom.
  hooks.enterFirstRoom = [] { StartRoom(Room_First(), true); };
  // The restart goes through the run loop's new-room request and does not happen inside the hook.
  hooks.restartGame = [] { Run_SetNewRoom(kNewRoomRestart); };
  hooks.instanceAtMouse = InstanceAtMouse;
  hooks.pickButtonDown = [] { return IO_DeviceButtonDown(kPickButton, 0); };
  hooks.frameRate = [] { return static_cast<double>(g_graphics.overlay.rate); };
  hooks.bringToFront = BringGameWindowToFront;
  hooks.writeGameStructure = Run_WriteGameStructure;
  Debug_SetLinkHooks(&hooks);
  // The reply hooks are installed after the link hooks, in the same call.
  InstallReplyHooks();
}
