#include "support/GameHeader.h"

#include "support/Support_State.h"

namespace {

const GameHeaderInfo kDefaultHeader;

}  // namespace

const GameHeaderInfo& GameHeader_Loaded() {
  return g_support.loadedHeader != nullptr ? *g_support.loadedHeader : kDefaultHeader;
}

void GameHeader_SetLoaded(const GameHeaderInfo* header) { g_support.loadedHeader = header; }
