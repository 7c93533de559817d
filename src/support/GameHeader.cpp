/*
 * Gives the installed header of the loaded game, or a static header of defaults while none is
 * installed.
 */
#include "support/GameHeader.h"

#include "support/Support_State.h"

namespace {

const GameHeaderInfo kDefaultHeader;

}  // namespace

const GameHeaderInfo& GameHeader_Loaded() {
  return g_supportProcess.loadedHeader != nullptr ? *g_supportProcess.loadedHeader : kDefaultHeader;
}

void GameHeader_SetLoaded(const GameHeaderInfo* header) { g_supportProcess.loadedHeader = header; }
