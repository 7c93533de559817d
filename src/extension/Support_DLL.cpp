#include "extension/Support_DLL.h"

#include <dlfcn.h>
#include <unistd.h>
#include <limits.h>
#include <stdlib.h>
#include <strings.h>
#include <sys/stat.h>

#include <chrono>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <thread>
#include <vector>
#include <string>
#include <utility>

#include "base/Common.h"
#include "base/VCL.h"
#include "code/Code_State.h"
#include "code/Extension_Main.h"
#include "extension/Extension_State.h"
#include "os/OS_Messages.h"
#include "os/OS_Paths.h"
#include "os/OS_Process.h"
#include "platform/MemoryManager.h"
#include "platform/Renew.h"
#include "platform/cARRAY_CLASS.h"
#include "support/LoadSave.h"
#include "support/Support_Data_Structures.h"
#include "support/Support_File.h"

// One defined function.
struct ExternalFunction {
  std::string path;       // the library as loaded (resolved)
  std::string givenPath;  // the library as the game named it
  void* module = nullptr;  // null after DLL_Free
  std::string name;
  void* address = nullptr;
  int32_t decorated = 0;  // found under "_<name>@<N>"
  int32_t argumentCount = 0;
  int32_t argumentKinds[kDLLMaxArguments] = {};  // non-zero: a string
  int32_t resultKind = VALUE_REAL;
};

namespace {

// ---- Finding and loading a library ----

bool EndsWithDll(const std::string& name) {
  if (name.size() < 4) return false;
  const char* tail = name.c_str() + name.size() - 4;
  return strcasecmp(tail, ".dll") == 0;
}

// The real path of `path` (links followed) when it lies in the real directory `dir`; "" when
// either cannot be resolved or it lies elsewhere.
std::string RealPathIn(const char* path, const char* dir) {
  char real[PATH_MAX], realDir[PATH_MAX];
  if (path == nullptr || dir == nullptr || realpath(path, real) == nullptr || realpath(dir, realDir) == nullptr) {
    return std::string();
  }
  return LoadSave_InDirectory(real, realDir) && std::strcmp(real, realDir) != 0 ? real : std::string();
}

// Whether the real path lies in a place the game can write to: its save area or its temporary
// folder (either may lie inside the game folder).
bool GameWritable(const std::string& real) {
  char* temp = File_GetTempDirectory();
  const bool inTemp = temp != nullptr && !RealPathIn(real.c_str(), temp).empty();
  MemoryManager::Free(temp);
  return inTemp || !RealPathIn(real.c_str(), GetSaveDirectory()).empty();
}

}  // namespace

std::string DLL_GameFolderFile(const char* name, const char* what) {
  const char* gameDirectory = GetGameDirectory();
  if (name == nullptr || name[0] == '\0' || gameDirectory == nullptr || !LoadSave_GameFileExists(name)) {
    return std::string();
  }
  char resolved[kLoadSavePathSize];
  LoadSave_ResolveGamePath(resolved, sizeof(resolved), name);
  const std::string real = resolved[0] != '\0' ? RealPathIn(resolved, gameDirectory) : std::string();
  struct stat st {};
  if (real.empty() || stat(real.c_str(), &st) != 0 || !S_ISREG(st.st_mode) || GameWritable(real)) {
    DebugConsole->Output("Refusing the %s %s: it does not lie in the game folder\n", what, name);
    return std::string();
  }
  return real;
}

namespace {

// The names a library a game names is looked for under, in order: for a name ending in ".dll"
// (any case) the stem with ".so", then "lib" + the stem + ".so" in the same folder, then the
// name as given; any other name as given.
std::vector<std::string> LibraryCandidates(const std::string& given) {
  if (!EndsWithDll(given)) return {given};
  const std::string stem = given.substr(0, given.size() - 4);
  const size_t slash = stem.find_last_of('/');
  const std::string folder = slash == std::string::npos ? std::string() : stem.substr(0, slash + 1);
  const std::string base = slash == std::string::npos ? stem : stem.substr(slash + 1);
  return {stem + ".so", folder + "lib" + base + ".so", given};
}

// The loaded library of `path`: the handle of the last definition made for it, else a new load
// (null after a line on the debug console when dlopen refuses the file).
void* LoadModule(const std::string& path) {
  void* module = nullptr;
  for (int32_t i = 0; i < g_extension.definitions.GetLength(); ++i) {
    const ExternalFunction* f = g_extension.definitions.Get(i);
    if (f->path == path) module = f->module;
  }
  if (module != nullptr) return module;
  module = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (module == nullptr) {
    const char* why = dlerror();
    DebugConsole->Output("Cannot load the library %s: %s\n", path.c_str(), why ? why : "unknown error");
  }
  return module;
}

// The first candidate of `name` that lies in the game folder and loads: its real path in
// `resolved` and its module; null when none does.
void* FindAndLoad(const char* name, std::string* resolved) {
  bool found = false;
  for (const std::string& candidate : LibraryCandidates(name)) {
    *resolved = DLL_GameFolderFile(candidate.c_str(), "library");
    if (resolved->empty()) continue;
    found = true;
    if (void* module = LoadModule(*resolved)) return module;
  }
  if (!found) DebugConsole->Output("Cannot find the library %s in the game folder\n", name);
  return nullptr;
}

// ---- The callbacks a library receives ----

// Whether a callback may act: only on the main thread. A call from another thread is logged
// once (on standard error: the consoles belong to the main thread).
bool OnMainThread() {
  if (std::this_thread::get_id() == g_extensionProcess.mainThread) return true;
  if (!g_extensionProcess.offThreadLogged.exchange(true)) {
    std::fputs("A library called a runtime callback from another thread than the main one: ignored\n", stderr);
  }
  return false;
}

extern "C" {

void DLL_PostEventCallback(int32_t map, int32_t eventNumber) {
  if (OnMainThread() && g_extensionProcess.poster != nullptr) g_extensionProcess.poster(map, eventNumber);
}

// `count` triples of key text, real and string text follow: a triple with a string adds the
// string, else the real.
int32_t DLL_CreateDsMapCallback(int32_t count, ...) {
  if (!OnMainThread()) return -1;
  const int32_t map = CreateDsMap(nullptr, 0);
  va_list list;
  va_start(list, count);
  for (int32_t i = 0; i < count; ++i) {
    const char* key = va_arg(list, const char*);
    const double real = va_arg(list, double);
    const char* text = va_arg(list, const char*);
    if (key == nullptr) continue;
    if (text != nullptr) {
      DsMap_AddString(map, key, text);
    } else {
      DsMap_AddReal(map, key, real);
    }
  }
  va_end(list);
  return map;
}

void DLL_AddRealCallback(int32_t map, const char* key, double value) {
  if (OnMainThread() && key != nullptr) DsMap_AddReal(map, key, value);
}

void DLL_AddStringCallback(int32_t map, const char* key, const char* value) {
  if (OnMainThread() && key != nullptr) DsMap_AddString(map, key, value != nullptr ? value : "");
}

}  // extern "C"

using RegisterCallbacksFunction = void (*)(void*, void*, void*, void*);

void HandOverCallbacks(void* address) {
  reinterpret_cast<RegisterCallbacksFunction>(address)(
      reinterpret_cast<void*>(&DLL_PostEventCallback), reinterpret_cast<void*>(&DLL_CreateDsMapCallback),
      reinterpret_cast<void*>(&DLL_AddRealCallback), reinterpret_cast<void*>(&DLL_AddStringCallback));
}

// ---- Calling ----

// One argument as the function receives it.
union CallArgument {
  double real;
  const char* text;
};

template <typename P>
P Pass(const CallArgument& a);
template <>
double Pass<double>(const CallArgument& a) { return a.real; }
template <>
const char* Pass<const char*>(const CallArgument& a) { return a.text; }

template <typename R, typename... P, size_t... I>
R CallWith(void* address, const CallArgument* a, std::index_sequence<I...>) {
  return reinterpret_cast<R (*)(P...)>(address)(Pass<P>(a[I])...);
}

// Up to four arguments, each a real or a string: the shape is built argument by argument from
// the kinds.
template <typename R, typename... P>
R CallMixed(void* address, const CallArgument* a, const int32_t* kinds, int32_t count) {
  constexpr int32_t n = static_cast<int32_t>(sizeof...(P));
  if constexpr (n < kDLLMaxMixedArguments) {
    if (n < count) {
      return kinds[n] != 0 ? CallMixed<R, P..., const char*>(address, a, kinds, count)
                           : CallMixed<R, P..., double>(address, a, kinds, count);
    }
  }
  return CallWith<R, P...>(address, a, std::index_sequence_for<P...>{});
}

template <size_t>
using RealArgument = double;

template <typename R, size_t... I>
R CallReals(void* address, const CallArgument* a, std::index_sequence<I...>) {
  return reinterpret_cast<R (*)(RealArgument<I>...)>(address)(a[I].real...);
}

// Five to sixteen arguments, all reals.
template <typename R>
R CallManyReals(void* address, const CallArgument* a, int32_t count) {
  switch (count) {
    case 5: return CallReals<R>(address, a, std::make_index_sequence<5>{});
    case 6: return CallReals<R>(address, a, std::make_index_sequence<6>{});
    case 7: return CallReals<R>(address, a, std::make_index_sequence<7>{});
    case 8: return CallReals<R>(address, a, std::make_index_sequence<8>{});
    case 9: return CallReals<R>(address, a, std::make_index_sequence<9>{});
    case 10: return CallReals<R>(address, a, std::make_index_sequence<10>{});
    case 11: return CallReals<R>(address, a, std::make_index_sequence<11>{});
    case 12: return CallReals<R>(address, a, std::make_index_sequence<12>{});
    case 13: return CallReals<R>(address, a, std::make_index_sequence<13>{});
    case 14: return CallReals<R>(address, a, std::make_index_sequence<14>{});
    case 15: return CallReals<R>(address, a, std::make_index_sequence<15>{});
    default: return CallReals<R>(address, a, std::make_index_sequence<16>{});
  }
}

template <typename R>
R CallShape(const ExternalFunction& f, const CallArgument* a) {
  if (f.argumentCount <= kDLLMaxMixedArguments) return CallMixed<R>(f.address, a, f.argumentKinds, f.argumentCount);
  return CallManyReals<R>(f.address, a, f.argumentCount);
}

// A value as a parameter of the given kind.
CallArgument ArgumentFor(const ScriptValue& v, bool asString) {
  CallArgument a{};
  if (asString) {
    a.text = v.Kind() == VALUE_STRING && v.str != nullptr ? v.str : "";
    return a;
  }
  switch (v.Kind()) {
    case VALUE_REAL: a.real = v.real; break;
    case VALUE_INT32: a.real = static_cast<double>(v.i32); break;
    case VALUE_INT64: a.real = static_cast<double>(v.i64); break;
    case VALUE_PTR: std::memcpy(&a.real, &v.bits, sizeof(a.real)); break;
    default: a.real = 0.0; break;
  }
  return a;
}

// Closes `module` once and forgets it in every definition that holds it.
void UnloadModule(void* module) {
  for (int32_t j = 0; j < g_extension.definitions.GetLength(); ++j) {
    if (g_extension.definitions.Get(j)->module == module) g_extension.definitions.Get(j)->module = nullptr;
  }
  dlclose(module);
}

}  // namespace

ExtensionLibraryState::ExtensionLibraryState() = default;
ExtensionLibraryState::~ExtensionLibraryState() {
  for (int32_t i = 0; i < definitions.GetLength(); ++i) {
    void* module = definitions.Get(i)->module;
    if (module == nullptr) continue;
    // Each library once, however many definitions hold it.
    for (int32_t j = i; j < definitions.GetLength(); ++j) {
      if (definitions.Get(j)->module == module) definitions.Get(j)->module = nullptr;
    }
    dlclose(module);
  }
}

int32_t DLL_Define(const char* path, const char* name, int32_t, int32_t argumentCount, const int32_t* stringFlags,
                   int32_t resultIsString) {
  if (path == nullptr || name == nullptr || argumentCount < 0 || argumentCount > kDLLMaxArguments) return -1;
  bool anyString = false;
  for (int32_t i = 0; i < argumentCount && stringFlags != nullptr; ++i) anyString |= stringFlags[i] != 0;
  if (argumentCount > kDLLMaxMixedArguments && anyString) return -1;

  std::string resolved;
  void* module = FindAndLoad(path, &resolved);
  if (module == nullptr) return -1;

  auto* f = new ExternalFunction;
  f->path = resolved;
  f->givenPath = path;
  f->module = module;
  f->name = name;
  f->address = dlsym(module, name);
  if (f->address == nullptr) {
    int32_t bytes = 0;
    for (int32_t i = 0; i < argumentCount; ++i) bytes += stringFlags != nullptr && stringFlags[i] != 0 ? 4 : 8;
    const std::string decorated = "_" + f->name + "@" + std::to_string(bytes);
    f->address = dlsym(module, decorated.c_str());
    f->decorated = 1;
  }
  if (f->address == nullptr) {
    // The library stays loaded, as other definitions may come to use it.
    delete f;
    return -1;
  }
  f->argumentCount = argumentCount;
  for (int32_t i = 0; i < argumentCount; ++i) f->argumentKinds[i] = stringFlags != nullptr ? stringFlags[i] : 0;
  f->resultKind = resultIsString != 0 ? VALUE_STRING : VALUE_REAL;

  const int32_t index = g_extension.definitions.GetLength();
  g_extension.definitions.SetLength(index + 1);
  g_extension.definitions[index] = f;
  if (f->name.find("RegisterCallbacks") != std::string::npos) HandOverCallbacks(f->address);
  return index;
}

void DLL_Call(int32_t index, int32_t argumentCount, const ScriptValue* args, ScriptValue* result) {
  SetReal(result, 0.0);
  const ExternalFunction* f = g_extension.definitions.Get(index);
  if (f == nullptr || argumentCount != f->argumentCount || f->module == nullptr || f->address == nullptr) return;
  CallArgument a[kDLLMaxArguments] = {};
  for (int32_t i = 0; i < argumentCount; ++i) a[i] = ArgumentFor(args[i], f->argumentKinds[i] != 0);
  if (g_code.extension.ExternalCallsOff) return;

  if (f->resultKind == VALUE_STRING) {
    const char* text = CallShape<const char*>(*f, a);
    result->kind = VALUE_STRING;
    result->str = nullptr;
    SetString(result, text);
  } else {
    result->real = CallShape<double>(*f, a);
  }
}


void DLL_Free(const char* path) {
  if (path == nullptr) return;
  for (int32_t i = 0; i < g_extension.definitions.GetLength(); ++i) {
    const ExternalFunction* f = g_extension.definitions.Get(i);
    if (f->module != nullptr && (f->path == path || f->givenPath == path)) UnloadModule(f->module);
  }
}

void DLL_SetEventPoster(void (*poster)(int32_t map, int32_t eventNumber)) {
  g_extensionProcess.poster = poster;
  g_extensionProcess.mainThread = std::this_thread::get_id();
}

int32_t DLL_DefinitionCount() { return g_extension.definitions.GetLength(); }

void DLL_FreeAll() { Renew(g_extension); }

// ---- Starting programs ----

namespace {

// Starts the tokens of `line`, the first replaced by `path`. The process id, or -1.
int64_t SpawnLine(const std::string& path, const std::string& line, const char* directory) {
  std::vector<std::string> tokens;
  std::string token;
  int64_t position = 0;
  while (SplitCommandToken(line.c_str(), &position, &token)) tokens.push_back(token);
  if (tokens.empty()) return -1;
  tokens[0] = path;
  std::vector<const char*> argv;
  for (const std::string& t : tokens) argv.push_back(t.c_str());
  argv.push_back(nullptr);
  return OS_Process().spawn(argv.data(), directory);
}

// The program named by the first token of "<program> <arguments>" when it lies in the game
// folder, started; the process id, or -1.
int64_t StartProgram(const char* program, const char* arguments, const char* directory) {
  std::string line = program;
  line += ' ';
  if (arguments != nullptr) line += arguments;
  std::string first;
  int64_t position = 0;
  if (!SplitCommandToken(line.c_str(), &position, &first)) return -1;
  const std::string path = DLL_GameFolderFile(first.c_str(), "program");
  return path.empty() ? -1 : SpawnLine(path, line, directory);
}

bool IsWebAddress(const char* file) {
  return strncasecmp(file, "http://", 7) == 0 || strncasecmp(file, "https://", 8) == 0;
}

// The opener on the program search path; empty when there is none.
std::string FindOpener() {
  const char* search = std::getenv("PATH");
  std::string paths = search != nullptr ? search : "/usr/bin:/bin";
  size_t start = 0;
  while (start <= paths.size()) {
    size_t end = paths.find(':', start);
    if (end == std::string::npos) end = paths.size();
    const std::string candidate = paths.substr(start, end - start) + "/xdg-open";
    if (end > start && candidate[0] == '/' && access(candidate.c_str(), X_OK) == 0) return candidate;
    start = end + 1;
  }
  return std::string();
}

}  // namespace

bool ExecuteProgram(const char* program, const char* arguments, const char* directory, bool wait) {
  if (program == nullptr) return false;
  const int64_t pid = StartProgram(program, arguments, directory);
  if (pid < 0) return false;
  if (!wait) {
    OS_Process().release(pid);
    return true;
  }
  while (!OS_Process().ended(pid)) {
    PumpMessages();
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  return true;
}

bool ExecuteShell(const char* file, const char* parameters, const char* directory) {
  if (file == nullptr) return false;
  int64_t pid = -1;
  if (IsWebAddress(file)) {
    const std::string opener = FindOpener();
    const char* argv[] = {opener.c_str(), file, nullptr};
    if (!opener.empty()) pid = OS_Process().spawn(argv, directory);
  } else {
    pid = StartProgram(file, parameters, directory);
  }
  if (pid < 0) return false;
  OS_Process().release(pid);
  return true;
}
