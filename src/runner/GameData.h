// The game data file: a "FORM" container of tagged chunks, read whole into a private, writable
// image and used in place (the loaders write texture ids, variable ids and call numbers into it).
// The first pass (GameData_ScanHeader) reads the header, the code and string tables and binds the
// variable references; the main pass (LoadGameData) resets the managers and hands every chunk to
// the reader of its tag, in file order.
//
// Nothing read from the file is trusted: every read goes through a BoundedReader, and a file
// that does not hold what it claims (a container size that does not match, a chunk or record
// outside the file, a count larger than its table, a text without its NUL, a chunk kind met twice,
// a reference chain that leaves the code) is refused with a line on DebugConsole saying why.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>

#include "base/BoundedReader.h"
#include "graphics/TPageEntry.h"
#include "support/GameHeader.h"

struct DebugCodeInfo;
struct GameCodeEntry;

// ---- Entry points ----------------------------------------------------------------------------

// Takes a copy of the file's bytes as the game image (whatever was loaded before is released
// first). False for an empty file or one too large to hold.
bool GameData_LoadImage(const uint8_t* bytes, size_t size);
// The first pass over the loaded image; runs once per image. False when the file is refused.
bool GameData_ScanHeader();
// What the first pass calls, after the header, to register the built-in functions: the start-up
// installs the group registration (run/Run_Hooks.h). Null: nothing is registered.
void GameData_SetBuiltinRegistrar(void (*registrar)());
// The main pass (after the first), after logging "LoadGameData()\n"; runs once per image. False
// when the file is refused or held a chunk of unknown kind (every other chunk is still read then).
bool LoadGameData();
// Releases the image and everything that points into it or was made from it, so that another
// file can be loaded in the same process.
void GameData_Free();
// Reads the file at `path` whole as the game image (a loaded image is released first; a debug
// companion loaded beside no image is kept). Only a regular file is read, and only when its FORM
// header agrees with its size. False, with the reason logged and no image, otherwise; then
// `cause` (when given) says why, as words that follow the file's name: "not found", "is a
// folder", "is empty", "is not a game data file (no FORM header)", "looks like a game folder's
// game.json; pack it first with tools/packer" (a name ending in ".json", or a '{' first), "is
// cut short: N of M bytes" (M from the FORM header), and a few rarer ones.
bool GameData_ReadFile(const char* path, std::string* cause = nullptr);

// ---- The image -------------------------------------------------------------------------------

// The loaded file is the record's GameImage (a memory-manager block with one NUL byte after its
// end) and GameImageSize its length.

// ---- The header ------------------------------------------------------------------------------

// GameHeader is the header chunk's payload inside the image (null before the first pass meets
// it), GameHeaderVersion the header's version (byte 1 of its first word).

// What the header gives the rest of the runtime: GameHeaderInfo (support/GameHeader.h).

// ---- Texture-page entries and textures -------------------------------------------------------

// One entry of the texture-page chunk: TPageEntry (graphics/TPageEntry.h).

// TextureIds holds one runtime texture id per entry of the texture chunk (null, and a
// count of 0, before it is read). Entries naming the same image bytes (by offset) hold the one
// texture made from them. The images' declared sizes are counted against the load budget
// (support/LoadBudget.h) before any is decoded; a file over it is refused.

// ---- The passes and the readers of this module -----------------------------------------------
// Each reader takes its chunk's payload as a reader whose window is the payload; a reader that
// answers false has logged why, and the pass refuses the file.

// The main pass itself (LoadGameData runs it): true when every chunk was read and known.
bool GameData_ProcessChunks();
// Applies the header in the main pass (game id, last instance and tile ids, window, room order).
bool GameData_LoadHeader(BoundedReader& header);
// Copies the room order, whose place in the header depends on the version.
bool GameData_LoadRoomOrder(BoundedReader& header, int32_t version);
// The word of the header holding the room order's count for a header version.
int32_t GameData_RoomOrderCountWord(int32_t version);
// Creates the textures and fixes up the remembered texture-page entries.
bool GameData_LoadTextures(BoundedReader& chunk);

// The code chunk: keeps the entries (name, instructions, length) for CCode::CCodeFromIndex.
bool Code_Load(BoundedReader& chunk);
// Binds every variable reference of the variable chunk (first pass).
bool VARI_Load(BoundedReader& chunk);
// Binds every function reference of the function chunk (main pass).
bool GameData_BindFunctions(BoundedReader& chunk);
// GameData_FreeCodeTables, which releases the code entries and ranges, is in code/GameData_Code.h.

// Instruction stepping, with positions relative to the entry's first instruction: the position
// of the instruction after the one at `position` (4 bytes on, plus the operand when opcode bit
// 0x40 is set); a position outside the entry answers the entry's length.
int32_t GameData_NextInstruction(const GameCodeEntry* entry, int32_t position);
// The position at which stepping from 0 first reaches or passes the entry's length.
int32_t GameData_CodeEntrySize(const GameCodeEntry* entry);

// Checks the container: "FORM", a size word equal to the length minus 8, every chunk inside the
// file and no chunk kind twice (the header kinds count as one). Logs why and answers false.
bool GameData_CheckContainer(const BoundedReader& image, const char* what = "game data file");

// Walks the chunks of a checked container in file order.
class ChunkWalker {
 public:
  explicit ChunkWalker(const BoundedReader& image) : m_image(image) {}
  // The next chunk: 1 with its tag and a reader over its payload, 0 at the end, -1 (logged)
  // when a chunk does not lie inside the file.
  int Next(uint32_t* tag, BoundedReader* payload);

 private:
  BoundedReader m_image;
  uint64_t m_position = 8;
};

// ---- The debug companion file ----------------------------------------------------------------

// Takes a copy of the debug companion file (load it after the game image).
bool GameData_LoadDebugImage(const uint8_t* bytes, size_t size);
// Walks the debug companion and hands its tables to the code table. False (nothing kept) when
// the file is refused.
bool DebugFile_ProcessChunks();
// Releases the debug image and its tables.
void GameData_FreeDebug();

// ---- The loaded game's state -----------------------------------------------------------------

// Where the image stands in its two passes; each runs once per image.
enum class GameDataPass { kNone, kScanFailed, kScanned, kLoadFailed, kLoaded };

// The loaded game: the image and what the passes read from it (a member of the runner folder's
// record, runner/Runner_State.h). GameData_Free releases what the managers made from it and
// renews the record, whose destructor frees the images, the texture ids and the header's texts.
// Nothing here keeps a second copy of another field: the
// code and debug tables are their own record (g_code.gameCode, code/GameData_Code.h).
struct GameDataState {
  GameDataState() = default;
  ~GameDataState();
  GameDataState(const GameDataState&) = delete;
  GameDataState& operator=(const GameDataState&) = delete;

  uint8_t* GameImage = nullptr;  // the loaded file, see above
  int64_t GameImageSize = 0;
  GameDataPass pass = GameDataPass::kNone;

  const uint8_t* GameHeader = nullptr;
  int32_t GameHeaderVersion = 0;
  GameHeaderInfo headerInfo;

  int32_t* TextureIds = nullptr;  // memory-manager block of TextureIdCount ids
  int32_t TextureIdCount = 0;
  // The texture-page chunk, remembered for the texture fix-up.
  BoundedReader texturePages;
  bool texturePagesPresent = false;

  // The debug companion file: its image and the instance names sent to the debugger (a count and
  // the table after it, in the debug image); its per-code table is in g_code.gameCode.
  uint8_t* DebugImage = nullptr;
  int64_t DebugImageSize = 0;
  int32_t DebugInstanceNameCount = 0;
  const uint8_t* DebugInstanceNames = nullptr;
};
