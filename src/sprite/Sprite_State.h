// The sprite folder's state: the one table of the game's sprites (sprite/Sprite_Main.h says how
// it is filled and emptied). The record owns the sprites and their names; Renew empties it.
#pragma once

#include "platform/ResourceTable.h"

class CSprite;

struct SpriteState {
  SpriteState();
  // Deletes every sprite (each frees its own textures) and name.
  ~SpriteState();
  SpriteState(const SpriteState&) = delete;
  SpriteState& operator=(const SpriteState&) = delete;

  ResourceTable<CSprite> table{"__newsprite"};
};
extern SpriteState& g_sprite;
