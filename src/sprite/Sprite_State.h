// The sprite folder's state: the one table of the game's sprites (sprite/Sprite_Main.h says how
// it is filled and emptied). The record owns the sprites and their names; Renew empties it.
#pragma once

#include <cstdint>
#include <map>
#include <tuple>
#include <vector>

#include "platform/Maths.h"
#include "platform/ResourceTable.h"

class CSprite;
struct VectorObject;

// What every vector-sprite draw reuses, so that drawing allocates nothing once they have grown:
// three buffers of 65,536 points (fill positions, fringe outer points, line positions), the
// list of active clipping objects, and, while a frame with fringes is drawn, what it read of the
// screen once for all its objects (the graphics layer's world x view x projection and the window
// size).
struct VectorScratch {
  std::vector<float> fill, outer, line;
  std::vector<const VectorObject*> clips;
  bool screenKnown = false;
  Matrix worldViewProjection = {};
  float windowWidth = 0, windowHeight = 0;
  // Gives the three buffers their 65,536 points.
  void Reserve() {
    if (fill.empty()) {
      fill.resize(2 * 65536);
      outer.resize(2 * 65536);
      line.resize(2 * 65536);
      clips.reserve(16);
    }
  }
};

struct SpriteState {
  SpriteState();
  // Deletes every sprite (each frees its own textures) and name, then the shared masks.
  ~SpriteState();
  SpriteState(const SpriteState&) = delete;
  SpriteState& operator=(const SpriteState&) = delete;

  // The collision masks expanded from the game data, one per mask bits in the game image and
  // frame size (key: the bits' address, width, height), each a memory-manager block of width x
  // height bytes that every sprite entry naming those bits uses. Declared before the table, so
  // the sprites go first.
  std::map<std::tuple<const uint8_t*, int32_t, int32_t>, uint8_t*> sharedMasks;
  ResourceTable<CSprite> table{"__newsprite"};
  VectorScratch vectorScratch;
};
extern SpriteState& g_sprite;
