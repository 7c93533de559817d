#include "support/GameHeader.h"

namespace {

const GameHeaderInfo kDefaultHeader;
const GameHeaderInfo* g_LoadedHeader = &kDefaultHeader;

}  // namespace

const GameHeaderInfo& GameHeader_Loaded() { return *g_LoadedHeader; }

void GameHeader_SetLoaded(const GameHeaderInfo* header) {
  g_LoadedHeader = header != nullptr ? header : &kDefaultHeader;
}
