// The extension folder's state: the external functions defined so far (extension/Support_DLL.h),
// each with the library it was found in. The record owns the definitions and the loaded
// libraries: renewing it unloads every library and forgets every definition.
#pragma once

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
};
extern ExtensionLibraryState& g_extension;
