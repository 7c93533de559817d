// The call-tree profiler: timed regions opened and closed in strict nesting by the code that is
// measured (every built-in call and every run of compiled code the machine makes, and labelled
// phases of the frame). Each distinct path of regions from the root is one node of a tree that
// counts completed regions and microseconds (Timing_GetMicroseconds).
//
// One profiler in the process, in one of two modes chosen by Init:
// - debugger mode (Init with no file): off until the debugger link enables it; each poll takes the
//   data gathered since the previous poll as a block (SendToDebugger) and the profiler starts
//   afresh; a per-frame stream is recorded;
// - dump mode (Init with a file): on from the first frame; every `interval` seconds, and once more
//   at Finish, the totals since Init are written to the file as a text table.
// Never initialised, it stays off. Callers test the profiling-active byte,
// g_profilerFlag.active, before each Push and each Pop; only the profiler writes it. So a site
// costs one byte test while the profiler is off: the byte lies in a record of its own with static
// storage, apart from the runtime's as the rest of the profiler's state is, reached in place.
//
// The profiler owns its scope stack, node array, stream, file name and code-name lookups; all of
// it is freed by Shutdown. Main thread only, but for SendToDebugger, which the debugger's worker
// thread may call while a blocking dialog holds the main thread (then a profiled frame is in
// progress, and the block is the single word 0, or the profiler was paused).
#pragma once

#include <cstdint>

#include "debug/Debug_State.h"

class IBuffer;

// The profiling-active byte: set while a profiled frame runs, cleared by Init, by a frame not
// profiled and by Shutdown (which every runtime reset calls).
struct ProfilerFlag {
  bool active = false;
};
extern ProfilerFlag g_profilerFlag;

// Node kinds: a built-in call (id: its index in the built-in table), a run of compiled code (id:
// its code index), a labelled phase (id: ProfilerLabel).
constexpr int32_t kProfileKindBuiltin = 0;
constexpr int32_t kProfileKindCode = 1;
constexpr int32_t kProfileKindLabel = 6;

// Profiler section labels (kind 6). 18, 19, 22, 23 and 24 are named but opened by no site.
enum ProfilerLabel : int32_t {
  kProfileHandleCollision = 0,
  kProfileCollisionInstance = 1,
  kProfileComputeBoundingBox = 2,
  kProfilePreciseCollision = 3,
  kProfileHandleStep = 4,
  kProfileHandleInstanceMovement = 5,
  kProfilePhysicsWorldUpdate = 6,
  kProfileUpdateActiveLists = 7,
  kProfileHandleAlarm = 8,
  kProfileHandleMouse = 9,
  kProfileHandleOther = 10,
  kProfileParticleSystemUpdateAll = 11,
  kProfileDrawRoom = 12,
  kProfileDrawTheRoom = 13,
  kProfileGraphicsFlush = 14,
  kProfileSpriteDraw = 15,
  kProfileSpriteDrawSimple = 16,
  kProfileSoundTick = 17,
  kProfileRoomSpeedSync = 20,
  kProfileDoAStep = 21,
  kProfileStartFrame = 25,
  kProfileEndFrame = 26,
};
constexpr int32_t kProfileLabelCount = 27;
// The label's name ("HandleCollision" .. "End_Frame"); null outside 0 .. 26.
const char* Profiler_LabelName(int32_t label);

// One node of the call tree. Node 0 is the root (key 0, never opened).
struct ProfileNode {
  uint32_t key = 0;          // kind << 28 | id cut to 28 bits
  uint64_t calls = 0;        // completed regions
  uint64_t total = 0;        // microseconds inside, the time of Pushes that added nodes excluded
  int32_t firstChild = -1;   // -1: none; children stay in creation order
  int32_t nextSibling = -1;  // -1: none
  uint32_t frameTicks = 0;   // microseconds inside during the current frame (stream mode)
};

// One open region.
struct ProfileScope {
  int32_t kind = 0;
  int32_t id = 0;
  int32_t node = 0;
  uint64_t start = 0;  // clock less overhead when it opened
};

// Where a dump finds the names of built-ins and compiled code (installed by the machine's
// start-up; without it every such entry is "<?>"). Each answers null for an index it does not
// know.
struct ProfilerNameSource {
  const char* (*builtinName)(int32_t index);
  const char* (*codeName)(int32_t id);
};

// The profiler's state (read by tests and the debugger link; written only by CProfiler).
struct ProfilerState {
  uint64_t overhead = 0;  // microseconds spent in Pushes that added a node or grew the stack, this frame
  ProfileScope* scopes = nullptr;
  int32_t scopeCount = 0;
  int32_t scopeCapacity = 0;
  ProfileNode* nodes = nullptr;
  int32_t nodeCount = 0;
  int32_t nodeCapacity = 0;
  bool initialised = false;
  bool enabled = false;
  bool paused = false;
  bool inFrame = false;
  bool streamMode = false;
  bool dumpMode = false;
  char* dumpFile = nullptr;  // the resolved dump file name (own copy)
  uint64_t lastDumpTime = 0;  // 0: none yet
  int32_t dumpInterval = 0;   // seconds; 0 or less: only the final dump
  int32_t frameCount = 0;     // counted frames since Init or the last Reset
  uint64_t frameStart = 0;    // 0 when the previous frame was not profiled
  uint64_t frameTotal = 0;
  uint64_t periodTotal = 0;   // start-to-start intervals of consecutive profiled frames
  uint64_t stepStart = 0;
  uint64_t stepTotal = 0;
  uint64_t lastStep = 0;
  int32_t currentNode = 0;
  uint32_t* stream = nullptr;  // stream mode only
  int32_t streamCapacity = 0;  // words
  int32_t streamCount = 0;
  uint64_t publishedOverhead = 0;  // the previous frame's overhead, for the frame pacing
};

// The first stream capacity, and the cap past which a frame is not counted (words).
constexpr int32_t kProfileStreamFirstWords = 32768;
constexpr int64_t kProfileStreamMaxWords = 16 * 1024 * 1024;
// First capacities of the node array and the scope stack, and the scope stack's step.
constexpr int32_t kProfileFirstNodes = 128;
constexpr int32_t kProfileScopeStep = 10;

class CProfiler {
 public:
  // Starts the profiler afresh (freeing what an earlier Init left): debugger mode with a null
  // file, else dump mode with `interval` seconds between dumps. A file name without a directory
  // part goes into the save area; one with any directory part is used as it is. Leaves the
  // profiling-active byte clear: the next BeginFrame decides.
  static void Init(const char* file, int32_t interval);
  // Opens a region (kind cut to 4 bits, id to 28) under the current node, creating the node on
  // the first visit of its path. One clock reading opens the region; a Push that added a node or
  // grew the scope stack reads the clock again and counts the time between as the profiler's own
  // (overhead), left out of every region and of the frame and step times. Callers test
  // g_profilerFlag.active first.
  static void Push(int32_t kind, int32_t id);
  // Closes the innermost region at one clock reading, counting one call and its time; nothing
  // when none is open.
  static void Pop();
  // The frame loop's marks: BeginFrame at the start of every pass decides whether the frame is
  // profiled (enabled and not paused); EndFrame after it counts it. BeginStep and EndStep bracket
  // the game step (callers test the active byte) inside the region "DoAStep".
  static void BeginFrame();
  static void EndFrame();
  static void BeginStep();
  static void EndStep();
  // Store the flag; SetEnabled(false) and SetPaused(true) clear the active byte at once, so the
  // regions open stay open (their Pops are skipped) and this frame is not counted.
  static void SetEnabled(bool enabled);
  static void SetPaused(bool paused);
  // Appends the profiler block to a debugger reply at the buffer's position (little-endian):
  // s32 F (0 alone when no frame was counted or a frame is in progress: nothing else is written
  // and nothing reset), f32 frame, step and period totals in ms, s32 node count N, N 20-byte node
  // records when N > 1, u32 stream flag, then the stream's raw words. After a block with data,
  // Reset and an empty stream.
  static void SendToDebugger(IBuffer* buffer);
  // Forgets the gathered data: counts and totals 0, only the root left and current. The stream
  // is not touched.
  static void Reset();
  // Writes the text table of the totals to the dump file (replacing it); a file that does not
  // open is reported on the debug console and the next dump tries again.
  static void Dump();
  // At the game's end: the final dump, in dump mode.
  static void Finish();
  // Frees everything; the profiler is off until the next Init.
  static void Shutdown();
  // The profiler's own time of the previous profiled frame (published by BeginFrame), which the
  // frame pacing subtracts while profiling is active.
  static uint64_t FrameOverhead();
  // Where dumps find names (borrowed; null: none).
  static void SetNameSource(const ProfilerNameSource* source);
  static const ProfilerState& State();
};

// Opens a profiler section (kind 6, the label) for its lifetime while profiling is on; leaving
// the scope, by return or by exception, closes it again.
class ProfilerScope {
 public:
  explicit ProfilerScope(int32_t label) : m_open(g_profilerFlag.active) {
    if (m_open) CProfiler::Push(kProfileKindLabel, label);
  }
  ~ProfilerScope() {
    if (m_open && g_profilerFlag.active) CProfiler::Pop();
  }
  ProfilerScope(const ProfilerScope&) = delete;
  ProfilerScope& operator=(const ProfilerScope&) = delete;

 private:
  bool m_open;
};
