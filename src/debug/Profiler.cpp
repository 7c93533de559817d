/*
 * Times nested regions as a call tree. Push finds or adds the child of the current node under a
 * key made of a 4-bit kind and a 28-bit id and stacks a scope; Pop adds the elapsed microseconds
 * to that node. BeginFrame and EndFrame count a frame only while the profiler is initialised,
 * enabled and not paused. Init picks one of two modes: with a file, totals are dumped on an
 * interval and at Finish; without one, each frame's node times go into a word stream that
 * SendToDebugger hands over with the totals before Reset starts a fresh tree. Time spent growing
 * storage collects in overhead and is subtracted from every reading.
 */
#include "debug/Profiler.h"

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <unordered_map>
#include <vector>

#include "base/VCL.h"
#include "buffer/IBuffer.h"
#include "os/OS_Clock.h"
#include "os/OS_Paths.h"
#include "platform/GrowArray.h"
#include "platform/MemoryManager.h"
#include "support/LoadSave.h"
#include "support/Support_File.h"

// Cleared by Init, pause, disable, Shutdown and a BeginFrame that does not count; set only by a
// BeginFrame that counts.
ProfilerFlag g_profilerFlag;

namespace {

ProfilerState g_profiler;
// Borrowed from SetNameSource. While it is null, code and builtin entries print as "<?>".
const ProfilerNameSource* g_names = nullptr;

// Indexed by label id; the dump prints these names in brackets, such as "[HandleCollision]".
constexpr const char* kLabelNames[kProfileLabelCount] = {
    "HandleCollision", "Collision_Instance", "Compute_BoundingBox", "PreciseCollision", "HandleStep",
    "HandleInstanceMovement", "PhysicsWorldUpdate", "UpdateActiveLists", "HandleAlarm", "HandleMouse",
    "HandleOther", "ParticleSystem_UpdateAll", "DrawRoom", "DrawTheRoom", "GraphicsFlush", "SpriteDraw",
    "SpriteDrawSimple", "SoundTick", "ProcessMessages", "Mainloop_Process", "RoomSpeedSync", "DoAStep",
    "RoundTrip", "ProfileCode", "TickDebugger", "Start_Frame", "End_Frame"};

// The platform names by os_type; this runtime's os_type is 0.
constexpr const char* kPlatformNames[] = {"Win32", "MacOSX", "PSP", "iOS", "Android", "Symbian", "Linux",
                                          "WindowsPhone", "Tizen", "Windows8Native", "WiiU", "3DS", "PSVita",
                                          "BB10", "PS4", "XboxOne"};
constexpr int32_t kOsType = 0;

constexpr uint32_t kIdMask = 0x0FFFFFFF;

uint64_t Clock() { return static_cast<uint64_t>(Timing_GetMicroseconds()); }

// For example, kind 3 with id 5 gives 0x30000005, which ExternalCode turns into 300005. Ids wider
// than 28 bits lose their top bits.
uint32_t KeyOf(int32_t kind, int32_t id) {
  return (static_cast<uint32_t>(kind) & 0xF) << 28 | (static_cast<uint32_t>(id) & kIdMask);
}

// The external code of a node: kind x 100000 + id, as an unsigned 32-bit number.
uint32_t ExternalCode(uint32_t key) { return (key >> 28) * 100000u + (key & kIdMask); }

// Appends a node (no counts, no links) and answers its index; one entry always stays spare.
int32_t AddNode(uint32_t key) {
  ProfilerState& p = g_profiler;
  const int32_t index = p.nodeCount++;
  p.nodes[index] = ProfileNode{};
  p.nodes[index].key = key;
  // Reserving count + 2 keeps room beyond the new node. After the sixth node, room for 8 is
  // reserved, so the next AddNode writes nodes[6] before anything grows.
  Grow_Reserve(p.nodes, p.nodeCapacity, static_cast<int64_t>(p.nodeCount) + 2, kGrowDoubling, kProfileFirstNodes);
  return index;
}

// Only the root left, current, and no open region.
void StartTree() {
  ProfilerState& p = g_profiler;
  p.nodeCount = 0;
  p.scopeCount = 0;
  // The root is node 0 with key 0; Dump skips it by starting at index 1.
  AddNode(0);
  p.currentNode = 0;
}

int32_t FindOrAddChild(uint32_t key) {
  ProfilerState& p = g_profiler;
  int32_t last = -1;
  // Siblings are searched one by one, and a new child goes at the end of the list, so children
  // stay in the order first seen.
  for (int32_t child = p.nodes[p.currentNode].firstChild; child >= 0; child = p.nodes[child].nextSibling) {
    if (p.nodes[child].key == key) return child;
    last = child;
  }
  // The parent is kept as an index, because AddNode can grow and move the node array.
  const int32_t parent = p.currentNode;
  const int32_t added = AddNode(key);
  if (last < 0) {
    p.nodes[parent].firstChild = added;
  } else {
    p.nodes[last].nextSibling = added;
  }
  return added;
}

// Opens a region at the clock reading `now` taken on entry. A Push that had to add a node or grow
// the scope stack reads the clock again on its way out and counts the time between as its own
// (overhead), left out of every enclosing region and of the frame; a Push that only walked the
// tree takes no second reading, so its few instructions count inside the region it opens, as a
// Pop's own time counts inside the region it closes.
void PushAt(int32_t kind, int32_t id, uint64_t now) {
  ProfilerState& p = g_profiler;
  const int32_t nodes = p.nodeCount;
  const int32_t node = FindOrAddChild(KeyOf(kind, id));
  // A node count that changed means AddNode ran and may have grown the array, so the exit reading
  // below is taken.
  bool grew = p.nodeCount != nodes;
  p.currentNode = node;
  if (p.scopeCount >= p.scopeCapacity) {
    Grow_Reserve(p.scopes, p.scopeCapacity, static_cast<int64_t>(p.scopeCount) + 1, kProfileScopeStep,
                 kProfileScopeStep);
    grew = true;
  }
  ProfileScope& scope = p.scopes[p.scopeCount++];
  scope.kind = kind & 0xF;
  scope.id = static_cast<int32_t>(static_cast<uint32_t>(id) & kIdMask);
  scope.node = node;
  if (grew) {
    const uint64_t after = Clock();
    p.overhead += after - now;
    now = after;
  }
  // The start is kept in overhead-free time. A region starting at 1,000 with overhead 0, whose
  // nested Push adds 40 of overhead, pops at 1,500 as 1,500 - 40 - 1,000 = 460.
  scope.start = now - p.overhead;
}

// Closes the innermost region at the clock reading `now`; nothing when none is open.
void PopAt(uint64_t now) {
  ProfilerState& p = g_profiler;
  // A Pop with no open region is ignored.
  if (p.scopeCount <= 0) return;
  const ProfileScope& scope = p.scopes[--p.scopeCount];
  const uint64_t elapsed = now - p.overhead - scope.start;
  ProfileNode& node = p.nodes[scope.node];
  node.calls += 1;
  node.total += elapsed;
  // This per-frame figure is truncated to 32 bits and zeroed by StreamFrame.
  node.frameTicks += static_cast<uint32_t>(elapsed);
  // The current node goes back to the enclosing region's node, or to the root.
  p.currentNode = p.scopeCount > 0 ? p.scopes[p.scopeCount - 1].node : 0;
}

void FreeAll() {
  ProfilerState& p = g_profiler;
  MemoryManager::Free(p.scopes);
  MemoryManager::Free(p.nodes);
  MemoryManager::Free(p.stream);
  MemoryManager::Free(p.dumpFile);
  // Once the memory is freed, every field returns to its default, initialised included.
  p = ProfilerState{};
}

// Appends the frame's record to the stream; false when it would pass the cap (nothing written).
bool StreamFrame(uint64_t frameTime) {
  ProfilerState& p = g_profiler;
  const int32_t n = p.nodeCount;
  // A frame takes 3 header words, plus 3 per node only when the tree holds more than the root. Ten
  // nodes at a stream count of 100 need 100 + 3 + 30 = 133 words.
  const int64_t need = static_cast<int64_t>(p.streamCount) + 3 + (n > 1 ? 3 * static_cast<int64_t>(n) : 0);
  if (need > kProfileStreamMaxWords) {
    // A dropped frame still zeroes the ticks, so they do not carry into the next frame.
    for (int32_t i = 0; i < n; ++i) p.nodes[i].frameTicks = 0;
    return false;
  }
  Grow_Reserve(p.stream, p.streamCapacity, need, kGrowDoubling, kProfileStreamFirstWords);
  uint32_t* out = p.stream + p.streamCount;
  *out++ = static_cast<uint32_t>(frameTime);
  *out++ = static_cast<uint32_t>(p.lastStep);
  *out++ = static_cast<uint32_t>(n);
  if (n > 1) {
    // The link word packs the next sibling into the high 16 bits and the first child into the low
    // 16: sibling 3 with no child (-1) gives 0x0003FFFF.
    for (int32_t i = 0; i < n; ++i) {
      ProfileNode& node = p.nodes[i];
      *out++ = ExternalCode(node.key);
      *out++ = node.frameTicks;
      node.frameTicks = 0;
      *out++ = static_cast<uint32_t>(node.nextSibling) << 16 | (static_cast<uint32_t>(node.firstChild) & 0xFFFF);
    }
  }
  p.streamCount = static_cast<int32_t>(out - p.stream);
  return true;
}

// Every value passes through as a double, and the buffer stores it in the given type.
void WriteNumber(IBuffer* buffer, int type, double value) { buffer->Write(type, &value); }

// One line of the dump: formatted into at most 1022 characters, then a newline.
void DumpLine(std::FILE* file, const char* format, ...) __attribute__((format(printf, 2, 3)));
void DumpLine(std::FILE* file, const char* format, ...) {
  // The buffer holds 1,022 characters plus the terminator; anything longer is cut off.
  char line[1023];
  va_list args;
  va_start(args, format);
  std::vsnprintf(line, sizeof(line), format, args);
  va_end(args);
  std::fputs(line, file);
  std::fputc('\n', file);
}

// dividend / divisor x scale rounded to single precision; 0 when the divisor is 0 (no counted
// frame, or an entry with no completed call).
double Quotient(double dividend, double divisor, double scale = 1.0) {
  // For example, a total of 1,234 µs over 3 frames with scale 0.001 gives about 0.4113 ms per
  // frame.
  return divisor != 0.0 ? static_cast<double>(static_cast<float>(dividend / divisor * scale)) : 0.0;
}

// `scratch` backs the returned pointer for labels, so it must outlive the pointer's use. A label
// id outside the table, or any other kind, prints as "<?>".
const char* EntryName(uint32_t key, char* scratch, size_t size) {
  const int32_t kind = static_cast<int32_t>(key >> 28);
  const int32_t id = static_cast<int32_t>(key & kIdMask);
  const char* name = nullptr;
  if (kind == kProfileKindLabel && Profiler_LabelName(id) != nullptr) {
    std::snprintf(scratch, size, "[%s]", Profiler_LabelName(id));
    return scratch;
  }
  if (kind == kProfileKindCode && g_names != nullptr && g_names->codeName != nullptr) name = g_names->codeName(id);
  if (kind == kProfileKindBuiltin && g_names != nullptr && g_names->builtinName != nullptr) {
    name = g_names->builtinName(id);
  }
  return name != nullptr ? name : "<?>";
}

}  // namespace

// Answers null for any id outside 0..kProfileLabelCount-1.
const char* Profiler_LabelName(int32_t label) {
  return label >= 0 && label < kProfileLabelCount ? kLabelNames[label] : nullptr;
}

void CProfiler::Init(const char* file, int32_t interval) {
  // Any earlier tree, stream and file name are dropped, so a second Init, such as the one in
  // Debug_BeginWaiting, starts fresh.
  FreeAll();
  ProfilerState& p = g_profiler;
  p.initialised = true;
  p.dumpMode = file != nullptr;
  p.streamMode = file == nullptr;
  p.dumpInterval = interval;
  Grow_Reserve(p.scopes, p.scopeCapacity, kProfileScopeStep, kProfileScopeStep, kProfileScopeStep);
  Grow_Reserve(p.nodes, p.nodeCapacity, kProfileFirstNodes, kGrowDoubling, kProfileFirstNodes);
  StartTree();
  g_profilerFlag.active = false;
  // Stream mode leaves enabled as FreeAll reset it. Dump mode turns enabled on here.
  if (p.streamMode) {
    Grow_Reserve(p.stream, p.streamCapacity, kProfileStreamFirstWords, kGrowDoubling, kProfileStreamFirstWords);
  } else {
    p.enabled = true;
    char* dir = File_ExtractDir(file);
    // A bare file name with no directory part is resolved into the save area; a path with a
    // directory is used as given.
    const bool bare = dir == nullptr || dir[0] == '\0';
    MemoryManager::Free(dir);
    if (bare) {
      char resolved[1024] = {};
      LoadSave_ResolveSavePath(resolved, sizeof(resolved), file);
      p.dumpFile = MemoryManager::DuplicateText(resolved);
    } else {
      p.dumpFile = MemoryManager::DuplicateText(file);
    }
  }
}

// Push and Pop do not check whether profiling is active.
void CProfiler::Push(int32_t kind, int32_t id) { PushAt(kind, id, Clock()); }

void CProfiler::Pop() { PopAt(Clock()); }

void CProfiler::BeginFrame() {
  ProfilerState& p = g_profiler;
  if (!p.initialised || !p.enabled || p.paused) {
    g_profilerFlag.active = false;
    // A frameStart of 0 marks a gap, so the time across a skipped frame is not added to
    // periodTotal.
    p.frameStart = 0;
    return;
  }
  g_profilerFlag.active = true;
  p.inFrame = true;
  // The previous frame's overhead is published for FrameOverhead before it is reset.
  p.publishedOverhead = p.overhead;
  p.overhead = 0;
  // Regions left open by the previous frame are dropped.
  p.scopeCount = 0;
  p.currentNode = 0;
  const uint64_t now = Clock();
  // The period runs from frame start to frame start: starts at 10,000 and 26,700 add 16,700.
  if (p.frameStart != 0) p.periodTotal += now - p.frameStart;
  p.frameStart = now;
}

void CProfiler::EndFrame() {
  ProfilerState& p = g_profiler;
  // inFrame is cleared even for a frame that did not count, so SendToDebugger can report again.
  p.inFrame = false;
  if (!g_profilerFlag.active) return;
  const uint64_t now = Clock();
  const uint64_t frameTime = now - p.overhead - p.frameStart;
  if (p.streamMode && !StreamFrame(frameTime)) return;  // past the stream's cap: not counted
  ++p.frameCount;
  p.frameTotal += frameTime;
  if (p.dumpMode && p.dumpInterval > 0) {
    if (p.lastDumpTime == 0) {
      p.lastDumpTime = now;
    } else if (now - p.lastDumpTime > static_cast<uint64_t>(p.dumpInterval) * 1000000u) {
      Dump();
      p.lastDumpTime = now;
    }
  }
}

// The step's start and the region "DoAStep" share one clock reading, as do the region's end and
// the step's.
void CProfiler::BeginStep() {
  ProfilerState& p = g_profiler;
  const uint64_t now = Clock();
  // stepStart is kept in overhead-free time, like scope starts; lastStep stays 0 until EndStep.
  p.stepStart = now - p.overhead;
  p.lastStep = 0;
  PushAt(kProfileKindLabel, kProfileDoAStep, now);
}

void CProfiler::EndStep() {
  ProfilerState& p = g_profiler;
  const uint64_t now = Clock();
  PopAt(now);
  // Overhead added during the step is left out: a step from 2,000 to 2,900 with 50 of overhead
  // counts 850.
  const uint64_t stepTime = now - p.overhead - p.stepStart;
  p.stepTotal += stepTime;
  p.lastStep = stepTime;
}

void CProfiler::SetEnabled(bool enabled) {
  // Disabling drops active at once, so the frame now running is not counted; enabling takes effect
  // at the next BeginFrame.
  g_profiler.enabled = enabled;
  if (!enabled) g_profilerFlag.active = false;
}

void CProfiler::SetPaused(bool paused) {
  g_profiler.paused = paused;
  if (paused) g_profilerFlag.active = false;
}

void CProfiler::SendToDebugger(IBuffer* buffer) {
  ProfilerState& p = g_profiler;
  if (buffer == nullptr) return;
  // Writes a single s32 0 when the profiler is not initialised, no frame was counted, or a frame
  // is open. The totals are then kept for the next call.
  if (!p.initialised || p.frameCount == 0 || p.inFrame) {
    WriteNumber(buffer, BUFFER_S32, 0.0);
    return;
  }
  WriteNumber(buffer, BUFFER_S32, p.frameCount);
  // Microseconds become milliseconds: 16,700 µs is sent as 16.7.
  WriteNumber(buffer, BUFFER_F32, static_cast<double>(p.frameTotal) / 1000.0);
  WriteNumber(buffer, BUFFER_F32, static_cast<double>(p.stepTotal) / 1000.0);
  WriteNumber(buffer, BUFFER_F32, static_cast<double>(p.periodTotal) / 1000.0);
  WriteNumber(buffer, BUFFER_S32, p.nodeCount);
  if (p.nodeCount > 1) {
    for (int32_t i = 0; i < p.nodeCount; ++i) {
      const ProfileNode& node = p.nodes[i];
      WriteNumber(buffer, BUFFER_U32, ExternalCode(node.key));
      // Calls and totals are cut to 32 bits.
      WriteNumber(buffer, BUFFER_U32, static_cast<uint32_t>(node.calls));
      WriteNumber(buffer, BUFFER_U32, static_cast<uint32_t>(node.total));
      WriteNumber(buffer, BUFFER_S32, node.firstChild);
      WriteNumber(buffer, BUFFER_S32, node.nextSibling);
    }
  }
  WriteNumber(buffer, BUFFER_U32, p.streamMode ? 1.0 : 0.0);
  if (p.streamMode) {
    const int bytes = p.streamCount * 4;
    if (bytes > 0) {
      // The stream's raw words are copied at the buffer's position, and the buffer is sought to
      // the end of the copy only when the copy succeeds.
      const int end = CopyMemoryToBuffer(buffer, p.stream, bytes, 0, bytes, buffer->m_Position,
                                         buffer->m_Type == BUFFER_GROW, false, false);
      if (end >= 0) buffer->Seek(0, end);
    }
    // The stream is emptied whether or not the copy succeeded.
    p.streamCount = 0;
  }
  // The tree starts over, so the node indices just sent hold only for this report.
  Reset();
}

void CProfiler::Reset() {
  ProfilerState& p = g_profiler;
  // Overhead and the stream are not touched here.
  if (!p.initialised) return;
  p.frameCount = 0;
  p.frameTotal = 0;
  p.stepTotal = 0;
  p.periodTotal = 0;
  StartTree();
}

void CProfiler::Dump() {
  ProfilerState& p = g_profiler;
  if (!p.initialised || p.dumpFile == nullptr) return;
  // Mode "w" replaces the file at each dump.
  std::FILE* file = std::fopen(p.dumpFile, "w");
  DebugConsole->Output("Dumping profile data to %s\n", p.dumpFile);
  if (file == nullptr) {
    DebugConsole->Output("...FAILED to open file\n");
    return;
  }
  // Nodes with the same kind and id, reached along different paths, are one entry.
  struct Entry {
    uint32_t key;
    uint64_t calls;
    uint64_t total;
  };
  std::vector<Entry> entries;
  std::unordered_map<uint32_t, size_t> byKey;
  // Nodes with the same key are merged: the same builtin under two parents, with 3 and 4 calls,
  // becomes one entry with 7 calls.
  for (int32_t i = 1; i < p.nodeCount; ++i) {
    const ProfileNode& node = p.nodes[i];
    auto [at, added] = byKey.try_emplace(node.key, entries.size());
    if (added) {
      entries.push_back({node.key, node.calls, node.total});
    } else {
      entries[at->second].calls += node.calls;
      entries[at->second].total += node.total;
    }
  }
  // Sorted by total in descending order; the stable sort keeps ties in the order they were first
  // seen.
  std::stable_sort(entries.begin(), entries.end(), [](const Entry& a, const Entry& b) { return a.total > b.total; });

  const double frames = p.frameCount;
  const char* game = GetGameFilePath();
  // The format's own newline plus DumpLine's leaves a blank line after the header.
  DumpLine(file, "%s (%s)\n", game != nullptr ? game : "", kOsType < 16 ? kPlatformNames[kOsType] : "?");
  DumpLine(file, "%-30s %d", "Frame Count:", p.frameCount);
  // The millisecond total is truncated, not rounded.
  DumpLine(file, "%-30s %d", "Frame total ms:", static_cast<int32_t>(p.frameTotal / 1000));
  DumpLine(file, "%-30s %.2f", "Average frame time(ms):", Quotient(static_cast<double>(p.frameTotal) / 1000.0, frames));
  DumpLine(file, "%-30s %.2f", "Average step time(ms):", Quotient(static_cast<double>(p.stepTotal) / 1000.0, frames));
  DumpLine(file, "%s", "");
  DumpLine(file, "%-50s %-12s %-12s %s", "CALL", "MS/FRAME", "MS/CALL", "CALLS/FRAME");
  char scratch[64];
  for (const Entry& e : entries) {
    const double total = static_cast<double>(e.total), calls = static_cast<double>(e.calls);
    DumpLine(file, "%-50s %-12.3f %-12.3f %.3f", EntryName(e.key, scratch, sizeof(scratch)),
             Quotient(total, frames, 0.001), Quotient(total, calls, 0.001), Quotient(calls, frames));
  }
  std::fclose(file);
}

void CProfiler::Finish() {
  const ProfilerState& p = g_profiler;
  // The final dump happens only in dump mode.
  if (p.initialised && p.dumpMode && p.dumpFile != nullptr) Dump();
}

void CProfiler::Shutdown() {
  // The flag is cleared even when the profiler was never initialised.
  g_profilerFlag.active = false;
  if (!g_profiler.initialised) return;
  FreeAll();
}

// This is the overhead of the last frame that BeginFrame closed.
uint64_t CProfiler::FrameOverhead() { return g_profiler.publishedOverhead; }

// The pointer is kept as given and not copied; null clears it.
void CProfiler::SetNameSource(const ProfilerNameSource* source) { g_names = source; }

const ProfilerState& CProfiler::State() { return g_profiler; }
