// Texture-page entries: where an image lies on its texture page, as the game data file lays them
// out (the loader, runner/GameData.h, keeps them in the loaded image).
#pragma once

#include <cstdint>
#include <cstring>

// One entry of the texture-page chunk, as laid out in the image (read it through memcpy).
struct TPageEntry {
  int16_t x, y;                  // the image on its texture page
  int16_t width, height;
  int16_t xOffset, yOffset;      // where it is drawn inside its full, untrimmed frame
  int16_t cropWidth, cropHeight;  // drawn size (0 is drawn as 1)
  int16_t fullWidth, fullHeight;  // the full, untrimmed image
  int16_t texturePage;           // in the file the texture's index, after loading its id
};
static_assert(sizeof(TPageEntry) == 22, "texture-page entries are 22 bytes");
// Entries lie at any alignment in the image: they are read and written whole through these.
inline TPageEntry TPageEntry_Read(const TPageEntry* at) {
  TPageEntry entry;
  std::memcpy(&entry, at, sizeof entry);
  return entry;
}
inline void TPageEntry_Write(TPageEntry* at, const TPageEntry& entry) { std::memcpy(at, &entry, sizeof entry); }
