// What the game data file's header chunk tells the runtime (read by the loader, runner/GameData.h).
#pragma once

#include <cstdint>

// What the header gives the rest of the runtime. A header too short to reach a field's word
// leaves that field at its default.
struct GameHeaderInfo {
  uint8_t debugFlags = 0;          // bit 0: built without debugging
  const char* gameName = nullptr;  // points into the image
  char* configName = nullptr;      // memory-manager copies (null when the file has none)
  char* projectName = nullptr;
  char* displayName = nullptr;     // from version 10
  int32_t gameId = 0;
  int32_t lastTileId = 0;
  int32_t windowWidth = 800;       // from version 8
  int32_t windowHeight = 480;
  uint32_t optionBits = 2;         // taken as a whole from version 8
  uint64_t platformOptions = ~0ull;  // from version 12, else every bit set
  uint32_t steamAppId = 0;         // from version 13
  int32_t debuggerPort = 6502;     // from version 14
  int32_t appSurfaceWidth = 800;   // the window size
  int32_t appSurfaceHeight = 480;
};

// The header of the loaded game. The loader keeps it (runner/GameData.h); start-up installs where
// (Run_InstallHooks). Without one installed, or after null, a header of defaults answers.
const GameHeaderInfo& GameHeader_Loaded();
void GameHeader_SetLoaded(const GameHeaderInfo* header);

// Header option bits.
constexpr uint32_t kHeaderFullScreen = 0x1;
constexpr uint32_t kHeaderShowCursor = 0x20;
constexpr uint32_t kHeaderResizable = 0x40;
constexpr uint32_t kHeaderNoExternalCalls = 0x1000;
constexpr uint32_t kHeaderRoamingSaves = 0x2000;
constexpr uint32_t kHeaderBorderless = 0x4000;
