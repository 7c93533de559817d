// The background folder's state: the one table of the game's backgrounds
// (background/Background_Main.h says how it is filled and emptied). The record owns the
// backgrounds and their names; Renew empties it.
#pragma once

#include "platform/ResourceTable.h"

class CBackground;

struct BackgroundState {
  BackgroundState();
  // Deletes every background (each frees its own texture) and name.
  ~BackgroundState();
  BackgroundState(const BackgroundState&) = delete;
  BackgroundState& operator=(const BackgroundState&) = delete;

  ResourceTable<CBackground> table{"__newbackground"};
};
extern BackgroundState& g_background;
