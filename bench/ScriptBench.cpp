// The script engine benchmark. Each program is script text compiled at run time, then timed on
// the virtual machine (bytecode) and on the tree interpreter; bench/lua/ holds the same programs
// for Lua 5.4 (they run under LuaJIT too), and scripts/bench runs this and Lua in turn and prints
// the ratios. The first five are small reference loops; the others are written as game code is:
// instances of two objects (ball, node) in a room without a window, scripts with arguments,
// texts, containers and arrays. A program's setup (creating its instances) runs before the timer
// starts, in a fresh room that is emptied after the run.
//
// Usage: script_bench [--runs N] [--only NAME] [--engine vm|tree|both] [--words] [--disasm] [--profile] [--source TEXT]
// (--words: the machine runs its fast paths word by word, without decoded steps; --source: the
// programs picked run TEXT instead of their own code and their answer is not checked, e.g. a
// smaller size of a program for an instruction count; --profile: each run is followed by one with
// the call-tree profiler initialised in stream mode and enabled, printed as engine "vm+profiler",
// and the median of the ratios is printed; a median above 2 fails)
// Prints one line per program, engine and run:
//   <program> <engine> ms=<processor time of the run> result=<value> blocks=<blocks allocated>
// The time is this process's processor time (the clock Lua's os.clock reads), compilation not
// included. Exits with status 1 when a program gives the wrong answer or leaves memory-manager
// blocks behind.
#include <algorithm>
#include <ctime>
#include <cstdarg>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "base/VCL.h"
#include "code/Code_CodeGen.h"
#include "code/Code_Compile.h"
#include "code/Code_Constant.h"
#include "code/Code_Disasm.h"
#include "code/Code_Error.h"
#include "code/Code_Function.h"
#include "code/Code_Main.h"
#include "code/Script_Main.h"
#include "code/VM_Exec.h"
#include "code/VM_Variables.h"
#include "debug/Profiler.h"
#include "function/Function_Data_Structures.h"
#include "function/Function_Math.h"
#include "function/Function_Motion.h"
#include "object/Object_Class.h"
#include "object/Object_Lists.h"
#include "object/Object_Main.h"
#include "os/OS_Clock.h"
#include "platform/MemoryManager.h"
#include "room/Instance_Variables.h"
#include "room/Room_Class.h"
#include "room/Room_State.h"
#include "run/Run_Hooks.h"
#include "variable/Instance_Class.h"
#include "variable/ScriptValue.h"
#include "variable/Variable_Main.h"

namespace {

struct Program {
  const char* name;
  const char* source;  // the code that is timed
  double expected;     // its result
  const char* setup = nullptr;  // run first, untimed, in the same room
};

// Scripts every program may call.
const std::vector<std::pair<const char*, const char*>> kScripts = {
    {"fib", "if (argument0 < 2) return argument0; return fib(argument0 - 1) + fib(argument0 - 2)"},
    {"keep_within", "if (argument0 < argument1) return argument1; if (argument0 > argument2) return argument2; return argument0"},
    {"blend", "return argument0 + (argument1 - argument0) * argument2"},
    {"approach",
     "if (argument0 < argument1) return min(argument0 + argument2, argument1);"
     "return max(argument0 - argument2, argument1)"},
    // Sorts the caller's array `data` from index argument0 to argument1.
    {"quicksort",
     "var lo, hi, i, j, p, t; lo = argument0; hi = argument1;"
     "if (lo >= hi) exit;"
     "p = data[(lo + hi) div 2]; i = lo; j = hi;"
     "while (i <= j) {"
     "  while (data[i] < p) i += 1;"
     "  while (data[j] > p) j -= 1;"
     "  if (i <= j) { t = data[i]; data[i] = data[j]; data[j] = t; i += 1; j -= 1 }"
     "}"
     "if (lo < j) quicksort(lo, j);"
     "if (i < hi) quicksort(i, hi)"},
};

// The same programs are in bench/lua/*.lua, written as a Lua programmer would write them; keep
// them in step. A column of a two-index array stops at 31,999, so the 1e7 elements of "arrays"
// are 500 rows of 20,000.
const std::vector<Program> kPrograms = {
    {"fib", "var r; r = 0; repeat (3) { r = fib(30) } return r", 832040},
    {"loops",
     "var i, j, s; s = 0;"
     "for (i = 0; i < 10000; i += 1) { for (j = 0; j < 3000; j += 1) { s += (i * j) mod 7 } }"
     "return s",
     77126141},
    {"strings", "var s, i; s = \"\"; for (i = 0; i < 100000; i += 1) { s += \"x\" } return string_length(s)", 100000},
    {"arrays",
     "var a, i, j, n, s; n = 0;"
     "for (i = 0; i < 500; i += 1) { for (j = 0; j < 20000; j += 1) { n += 1; a[i, j] = n } }"
     "s = 0;"
     "for (i = 0; i < 500; i += 1) { for (j = 0; j < 20000; j += 1) { s += a[i, j] } }"
     "return s",
     50000005000000},
    {"globals", "var i; global.counter = 0; for (i = 0; i < 30000000; i += 1) { global.counter += 1 } return global.counter",
     30000000},

    // Game-shaped code.
    {"floats",
     "var i, px, py, vx, vy, hits, d, s; px = 0.5; py = 0.25; vx = 1.25; vy = 0.75; hits = 0; s = 0; i = 0;"
     "while (i < 4000000 && hits >= 0) {"
     "  px += vx; py += vy;"
     "  if (px > 100 || px < 0) { vx = -vx; hits += 1 }"
     "  if (py > 80 || py < 0) { vy = -vy; hits += 1 }"
     "  d = px * 0.5 - py * 0.25;"
     "  if (d > 10 && d < 20 || d < -5) s += d;"
     "  i += 1"
     "}"
     "return hits + s + px + py",
     6813192.25},
    {"with",
     "var t, n; n = 0;"
     "for (t = 0; t < 2000; t += 1) {"
     "  with (ball) {"
     "    x += vx; y += vy;"
     "    if (x < 0 || x > 640) { vx = -vx; bounces += 1 }"
     "    if (y < 0 || y > 480) { vy = -vy; bounces += 1 }"
     "  }"
     "}"
     "with (ball) n += bounces * 1000000 + x * 1000 + y;"
     "return n",
     10609838032,
     "var i, b;"
     "for (i = 0; i < 1000; i += 1) {"
     "  b = instance_create((i mod 40) * 16, (i div 40) * 19, ball);"
     "  b.vx = (i mod 7) - 3; b.vy = (i mod 5) - 2; b.bounces = 0"
     "}"},
    {"dotted",
     "var i, p, s; s = 0; total = 0; p = global.first;"
     "for (i = 0; i < 2000000; i += 1) { s += p.value; p.value = (p.value + 7) mod 1000; p = p.next }"
     "repeat (1000) { with (node) { other.total += self.value; value = (value * 3 + 1) mod 1000 } }"
     "return s + total",
     1498500000,
     "var i, n, prev;"
     "for (i = 0; i < 1000; i += 1) {"
     "  n = instance_create(0, 0, node); n.value = (i * 37) mod 1000; n.next = noone;"
     "  if (i == 0) { global.first = n } else { prev.next = n }"
     "  prev = n"
     "}"
     "prev.next = global.first"},
    {"calls",
     "var i, s, v; s = 0; v = 0;"
     "for (i = 0; i < 1000000; i += 1) {"
     "  v = approach(v, i mod 100, 0.5);"
     "  s = keep_within(s + blend(0, v, 0.25), -1000, 1000);"
     "  if (s >= 1000) s = 0"
     "}"
     "return s + v",
     647.125},
    {"quicksort",
     "var n, i, seed, s; n = 20000; s = 0; seed = 12345;"
     "repeat (15) {"
     "  for (i = 0; i < n; i += 1) { seed = (seed * 16807) mod 2147483647; data[i] = seed mod 100000 }"
     "  quicksort(0, n - 1);"
     "  for (i = 1; i < n; i += 1) { if (data[i - 1] > data[i]) s -= 1000000 }"
     "  s += data[0] + data[n div 2] + data[n - 1]"
     "}"
     "return s",
     2249165},
    {"switch",
     "var i, s, k, names; names[0] = \"idle\"; names[1] = \"walk\"; names[2] = \"run\"; names[3] = \"jump\";"
     "names[4] = \"fall\"; s = 0;"
     "for (i = 0; i < 4000000; i += 1) {"
     "  switch (i mod 7) {"
     "    case 0: s += 1; break;"
     "    case 1: case 2: s += 3; break;"
     "    case 3: s -= 2; break;"
     "    case 5: s += i mod 3; break;"
     "    default: s += 0.5"
     "  }"
     "  k = names[i mod 5];"
     "  switch (k) {"
     "    case \"idle\": s += 1; break;"
     "    case \"walk\": s += 2; break;"
     "    case \"run\": s += 4; break;"
     "    case \"jump\": s -= 1; break;"
     "    default: s -= 3"
     "  }"
     "}"
     "return s",
     6400001},
    {"repeat",
     "var n, s, c, k; s = 0; n = 0;"
     "repeat (150000) {"
     "  n += 1; k = n; c = 0;"
     "  do { if (k mod 2 == 0) { k = k div 2 } else { k = 3 * k + 1 } c += 1 } until (k <= 1 || c >= 60);"
     "  s += c"
     "}"
     "return s",
     8627731},
    {"text",
     "var i, n, t, best; n = 0; best = \"\";"
     "for (i = 0; i < 300000; i += 1) {"
     "  t = \"item\" + string(i mod 1000) + \":\" + string(i * 0.5);"
     "  if (t > best) best = t;"
     "  if (t == \"item7:3.50\") n += 1000;"
     "  n += string_length(t)"
     "}"
     "return n + string_length(best)",
     4395794},
    {"chars",
     "var text, i, n, c, w; text = \"the quick brown fox jumps over the lazy dog 0123456789 THE END\"; n = 0;"
     "repeat (20000) {"
     "  for (i = 1; i <= string_length(text); i += 1) { c = string_char_at(text, i); if (c == \"o\" || c == \"e\") n += 1 }"
     "  w = string_copy(text, 5, 11); n += string_pos(\"brown\", w) + string_pos(\"z\", text) + string_pos(\"cat\", text)"
     "}"
     "return n",
     1040000},
    {"maps",
     "var m, i, s, k; m = ds_map_create(); s = 0;"
     "for (i = 0; i < 20000; i += 1) ds_map_add(m, \"key\" + string(i), i);"
     "repeat (15) {"
     "  for (i = 0; i < 20000; i += 1) {"
     "    k = \"key\" + string((i * 7) mod 20000);"
     "    s += ds_map_find_value(m, k);"
     "    ds_map_replace(m, k, ds_map_find_value(m, k) + 1)"
     "  }"
     "}"
     "ds_map_destroy(m);"
     "return s",
     3001950000},
    {"lists",
     "var l, i, s; s = 0;"
     "repeat (40) {"
     "  l = ds_list_create();"
     "  for (i = 0; i < 50000; i += 1) ds_list_add(l, i * 3);"
     "  for (i = 0; i < ds_list_size(l); i += 1) s += ds_list_find_value(l, i);"
     "  ds_list_destroy(l)"
     "}"
     "return s",
     149997000000},
    {"grid",
     "var g, i, j, s, t;"
     "for (i = 0; i < 200; i += 1) { for (j = 0; j < 200; j += 1) g[i, j] = (i * 31 + j * 17) mod 10 }"
     "s = 0;"
     "repeat (40) {"
     "  for (i = 1; i < 199; i += 1) {"
     "    for (j = 1; j < 199; j += 1) {"
     "      t = g[i - 1, j] + g[i + 1, j] + g[i, j - 1] + g[i, j + 1];"
     "      if (t > 18) s += 1;"
     "      g[i, j] = (t + g[i, j]) mod 10"
     "    }"
     "  }"
     "}"
     "return s * 1000 + g[100, 100]",
     695052000},
};

// ---- The world the programs run in ----

// A fresh current room; instance ids start after the two standalone instances' ids.
void OpenRoom() {
  Room_SetLastInstanceId(200000);
  g_room.run.current = new CRoom();
}

// Deletes the room with its instances and empties the objects' instance lists.
void CloseRoom() {
  delete g_room.run.current;
  g_room.run.current = nullptr;
  Instances_Reset();
  ObjectLists_Free();
}

// Memory-manager blocks in use, less the variable nodes kept for reuse.
int64_t BlocksInUse() { return MemoryManager::g_memory.BlockCount.load() - VariableNodeFreeCount(); }

// ---- Running ----

class Console : public tagIConsole {
 public:
  void Output(const char* format, ...) override __attribute__((format(printf, 2, 3))) {
    va_list args;
    va_start(args, format);
    std::vfprintf(stdout, format, args);
    va_end(args);
  }
};

struct Options {
  int runs = 1;
  const char* only = nullptr;
  bool vm = true;
  bool tree = true;
  bool disasm = false;
  const char* source = nullptr;  // the code to run in place of each program's own
  bool profile = false;          // each run again with the profiler on
};

// --profile: the most the median run may take with the profiler on, against the run before it
// with the profiler off.
constexpr double kProfiledLimit = 2.0;

// One engine's view of a compiled program.
struct Compiled {
  std::vector<std::unique_ptr<CCode>> scripts;
  std::unique_ptr<CCode> main;
  std::unique_ptr<CCode> setup;  // null when the program has none
};

bool CompileAll(const Program& program, const char* source, Compiled* out) {
  std::vector<int32_t> indices;
  for (const auto& script : kScripts) indices.push_back(Script_Add(script.first));
  for (size_t i = 0; i < kScripts.size(); ++i) {
    auto code = std::make_unique<CCode>(kScripts[i].second, false);
    if (!code->Compile(kScripts[i].first)) {
      std::fprintf(stderr, "%s: %s\n", kScripts[i].first, Code_GetLastError() ? Code_GetLastError() : "");
      return false;
    }
    Script_SetCode(indices[i], code.get());
    out->scripts.push_back(std::move(code));
  }
  out->main = std::make_unique<CCode>(source, false);
  if (!out->main->Compile(program.name)) {
    std::fprintf(stderr, "%s: %s\n", program.name, Code_GetLastError() ? Code_GetLastError() : "");
    return false;
  }
  if (program.setup != nullptr) {
    out->setup = std::make_unique<CCode>(program.setup, false);
    if (!out->setup->Compile(program.name)) {
      std::fprintf(stderr, "%s setup: %s\n", program.name, Code_GetLastError() ? Code_GetLastError() : "");
      return false;
    }
  }
  return true;
}

// The processor time this process has used, in milliseconds.
double ProcessMilliseconds() {
  timespec now{};
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
  return static_cast<double>(now.tv_sec) * 1e3 + static_cast<double>(now.tv_nsec) / 1e6;
}

// One timed run of the program in a fresh room, with the profiler in stream mode and enabled
// over the run when `profiled` (one frame). The answer, the processor time and the blocks
// allocated come back, and the blocks the run left in use.
bool RunOnce(const Compiled& compiled, CInstance* self, CInstance* other, bool profiled, double* answer, double* elapsed,
             int64_t* blocks, int64_t* left) {
  InitGlobalVariables();
  ScriptValue result{};
  const int64_t blocksBefore = BlocksInUse();
  OpenRoom();
  bool ran = true;
  if (compiled.setup != nullptr) {
    ScriptValue ignored{};
    ran = Code_Execute(self, other, compiled.setup.get(), &ignored);
    ReleaseValue(&ignored);
  }
  if (profiled) {
    CProfiler::Init(nullptr, 0);
    CProfiler::SetEnabled(true);
    CProfiler::BeginFrame();
  }
  const int64_t allocsBefore = MemoryManager::g_memory.AllocCount.load();
  const double start = ProcessMilliseconds();
  ran = ran && Code_Execute(self, other, compiled.main.get(), &result);
  *elapsed = ProcessMilliseconds() - start;
  *blocks = MemoryManager::g_memory.AllocCount.load() - allocsBefore;
  if (profiled) {
    CProfiler::EndFrame();
    CProfiler::Shutdown();
  }
  *answer = result.Kind() == VALUE_REAL ? result.real : std::nan("");
  ReleaseValue(&result);
  CloseRoom();
  InitGlobalVariables();  // the globals the run made go with it
  // The locals pool and the variables of the standalone instances keep what they took on the
  // first run.
  *left = BlocksInUse() - blocksBefore;
  return ran;
}

// Runs the program `runs` times on one engine; false when it answered wrongly or leaked.
bool Measure(const Program& program, bool onVM, const Options& options, CInstance* self, CInstance* other) {
  g_VM.UseVM = onVM;
  Compiled compiled;
  if (!CompileAll(program, options.source != nullptr ? options.source : program.source, &compiled)) return false;
  if (options.disasm && onVM) {
    Console console;
    std::printf("--- %s\n", program.name);
    DisassembleCode(compiled.main->m_code, &console);
    for (const auto& script : compiled.scripts) {
      std::printf("--- script %s\n", script->m_name);
      DisassembleCode(script->m_code, &console);
    }
  }

  bool ok = true;
  std::vector<double> ratios;  // --profile: the time with the profiler on over the time with it off
  bool wrong = false;
  for (int run = 0; run < options.runs && !wrong; ++run) {
    double offMs = 0;
    for (bool profiled : {false, true}) {
      if (profiled && !options.profile) break;
      double answer = -1, elapsed = 0;
      int64_t blocks = 0, left = 0;
      const bool ran = RunOnce(compiled, self, other, profiled, &answer, &elapsed, &blocks, &left);
      if (!ran || (answer != program.expected && options.source == nullptr)) {
        std::fprintf(stderr, "%s on the %s: answered %.17g, expected %.17g%s%s\n", program.name,
                     onVM ? "machine" : "tree interpreter", answer, program.expected, ran ? "" : " (failed) ",
                     Code_GetLastError() ? Code_GetLastError() : "");
        ok = false;
        wrong = true;
        break;
      }
      if (run > 0 && left != 0) {
        std::fprintf(stderr, "%s: %lld blocks left behind\n", program.name, static_cast<long long>(left));
        ok = false;
      }
      std::printf("%s %s%s ms=%.3f result=%.17g blocks=%lld\n", program.name, onVM ? "vm" : "tree",
                  profiled ? "+profiler" : "", elapsed, answer, static_cast<long long>(blocks));
      std::fflush(stdout);
      if (profiled) ratios.push_back(offMs > 0 ? elapsed / offMs : 1.0);
      offMs = elapsed;
    }
  }
  if (!ratios.empty()) {
    std::sort(ratios.begin(), ratios.end());
    const double median = ratios[ratios.size() / 2];
    std::printf("%s %s profiler/off median=%.3f\n", program.name, onVM ? "vm" : "tree", median);
    if (median > kProfiledLimit) {
      std::fprintf(stderr, "%s: with the profiler on it takes %.2f times as long (limit %.1f)\n", program.name, median,
                   kProfiledLimit);
      ok = false;
    }
  }
  Script_FreeAll();
  return ok;
}

}  // namespace

int main(int argc, char** argv) {
  Run_InstallHooks();
  Timing_Init();
  Options options;
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--runs") == 0 && i + 1 < argc) {
      options.runs = std::max(1, std::atoi(argv[++i]));
    } else if (std::strcmp(argv[i], "--only") == 0 && i + 1 < argc) {
      options.only = argv[++i];
    } else if (std::strcmp(argv[i], "--engine") == 0 && i + 1 < argc) {
      const char* engine = argv[++i];
      options.vm = std::strcmp(engine, "tree") != 0;
      options.tree = std::strcmp(engine, "vm") != 0;
    } else if (std::strcmp(argv[i], "--words") == 0) {
      g_VM.decodedSteps = false;
    } else if (std::strcmp(argv[i], "--disasm") == 0) {
      options.disasm = true;
    } else if (std::strcmp(argv[i], "--profile") == 0) {
      options.profile = true;
    } else if (std::strcmp(argv[i], "--source") == 0 && i + 1 < argc) {
      options.source = argv[++i];
    } else {
      std::fprintf(stderr, "usage: %s [--runs N] [--only NAME] [--engine vm|tree|both] [--words] [--disasm] [--profile] [--source TEXT]\n", argv[0]);
      return 2;
    }
  }

  InitGlobalVariables();
  RegisterBuiltinConstants();
  RegisterMathFunctions();
  RegisterDataStructureFunctions();
  RegisterMotionFunctions();
  InitBuiltinVariables();
  Code_SetGeneratorHook(&CodeGen_GenerateForEntry);

  // The objects the game-shaped programs make instances of.
  Object_Find(Object_Add())->SetName("ball");
  Object_Find(Object_Add())->SetName("node");

  CInstance self(0, 0, 100001, -1, false);
  CInstance other(0, 0, 100002, -1, false);
  bool ok = true;
  for (const Program& program : kPrograms) {
    if (options.only != nullptr && std::strcmp(options.only, program.name) != 0) continue;
    if (options.vm) ok = Measure(program, true, options, &self, &other) && ok;
    if (options.tree) ok = Measure(program, false, options, &self, &other) && ok;
  }

  Object_FreeAll();
  FreeArgumentSlots();
  VMFreeLocalsPool();
  FreeBuiltinFunctions();
  FreeConstants();
  FreeVariables();
  Compiler_FreeScratch();
  return ok ? 0 : 1;
}
