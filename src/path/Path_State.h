// The path folder's state: the one table of the game's paths (path/Path_Main.h says how it is
// filled and emptied). The record owns the paths and their names; Renew empties it.
#pragma once

#include "platform/ResourceTable.h"

class CPath;

struct PathState {
  PathState();
  // Deletes every path and name.
  ~PathState();
  PathState(const PathState&) = delete;
  PathState& operator=(const PathState&) = delete;

  ResourceTable<CPath> table{"__newpath"};
};
extern PathState& g_path;
