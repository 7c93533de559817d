// The extension folder's state: the game's extension packages (extension/Extension_Class.h) and
// the external functions defined so far (extension/Support_DLL.h), each with the library it was
// found in. The record owns the packages, the definitions and the loaded libraries: renewing it
// deletes the packages, unloads every library and forgets every definition.
#pragma once

#include <atomic>
#include <cstdint>
#include <thread>

#include "extension/Extension_Class.h"
#include "platform/cARRAY_CLASS.h"

struct ExternalFunction;

struct ExtensionLibraryState {
  ExtensionLibraryState();
  // Unloads every library still loaded, then deletes every definition.
  ~ExtensionLibraryState();
  ExtensionLibraryState(const ExtensionLibraryState&) = delete;
  ExtensionLibraryState& operator=(const ExtensionLibraryState&) = delete;

  // Definitions are never removed while the record lives: an index stays valid until then.
  cARRAY_CLASS<ExternalFunction> definitions;
  // One slot per entry of the extension chunk; an empty slot is null.
  cARRAY_CLASS<CExtensionPackage> packages;
};
extern ExtensionLibraryState& g_extension;

// What lasts for the whole process: the asynchronous-event poster that start-up installs
// (DLL_SetEventPoster) with the thread that installed it, the main thread, whose calls alone the
// callbacks handed to libraries serve; and whether a call from another thread was logged.
struct ExtensionProcess {
  void (*poster)(int32_t map, int32_t eventNumber) = nullptr;
  std::thread::id mainThread;
  std::atomic<bool> offThreadLogged{false};
};
extern ExtensionProcess& g_extensionProcess;
