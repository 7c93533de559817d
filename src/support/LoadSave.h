// Where a game's files live. A game may read the files that came with it (the game folder, the
// directory of the game data file) and may write only into its own per-user save area. Every
// file access of game code goes through the two resolvers below; a name that lies outside the
// allowed places resolves to the empty path, and nothing opens under the empty path, unless the
// player picked that file in a file dialog.
//
// Paths are UTF-8 and use '/' as their separator. A name given by a game is made absolute
// lexically against the current directory ('\' counts as '/', "." and ".." are folded and
// repeated separators are folded). Reading and writing through the resolvers never leave the
// game folder or the save area: a symbolic link on the way is followed only when its target lies
// inside the same folder, and any other path fails as a missing or refused file does.
#pragma once

#include <cstddef>
#include <cstdint>

// The size of the path buffers the resolvers write into.
constexpr int kLoadSavePathSize = 2048;

// ---- Permitted paths ----
//
// Files the player picked in a dialog, and directories the game named as a temporary write
// location, may be used outside the game folder and the save area. Both lists only grow while
// the game runs; new entries go in front.
struct PermittedPath {
  PermittedPath* next;
  char* path;      // owned, made absolute like every other path a game gives
  uint8_t prefix;  // 1: a directory; every path below it is permitted
};

// Owns its lists: the destructor frees them.
struct PermittedPaths {
  // Files picked in an open-file dialog.
  PermittedPath* PermittedReadList = nullptr;
  // Files picked in a save-file dialog (prefix 0) and temporary write directories (prefix 1).
  PermittedPath* PermittedWriteList = nullptr;

  PermittedPaths() = default;
  ~PermittedPaths();
  PermittedPaths(const PermittedPaths&) = delete;
  PermittedPaths& operator=(const PermittedPaths&) = delete;
};

// Adds a file the player chose in an open-file dialog.
void LoadSave_PermitRead(const char* path);
// Adds a file the player chose in a save-file dialog (directory false), or a directory under
// which every path may be written (directory true).
void LoadSave_PermitWrite(const char* path, bool directory);

// ---- Resolvers ----
//
// Both write a NUL-terminated path into `out` (capacity bytes, at least 1), the empty text when
// the name is refused, null, or its result does not fit.

// Maps a name onto the game folder. A relative name (or one below the current directory) lands
// in the game folder; a name already in the game folder stays as it is. When the resulting file
// does not exist, the part below the game folder is looked up again ignoring letter case.
void LoadSave_ResolveGamePath(char* out, int capacity, const char* name);
// Maps a name into the save area. Prints "Error! not allowing save with filename '%s'\n" on the
// debug console for a refused name, and "Warning! Save location - redirected to: '%s'\n" when a
// name the player picked in a dialog is redirected into the save area.
void LoadSave_ResolveSavePath(char* out, int capacity, const char* name);

// True when the path lies in the directory `dir` or is that directory, both taken as they are
// (no resolving): "/games/g" holds "/games/g/file" but not "/games/gx/file".
bool LoadSave_InDirectory(const char* path, const char* dir);

// ---- Whole files ----

// Reads a file (no resolving) into a new zero-filled memory-manager block of its length (1 byte
// for an empty file), with no terminator added; *outSize (when outSize is not null) receives
// the length. Null when the file cannot be opened, is not a regular file (a directory, a pipe,
// a device) or is too large to hold; *outSize is then left alone. The caller frees the block with MemoryManager::Free.
void* LoadSave_ReadWholeFile(const char* path, int* outSize);
// True when the file (no resolving) can be opened for reading.
bool LoadSave_FileExists(const char* path);

// LoadSave_ReadWholeFile of the name mapped onto the game folder / into the save area.
void* LoadSave_ReadGameFile(const char* name, int* outSize);
void* LoadSave_ReadSaveFile(const char* name, int* outSize);
// Approves a file from its first bytes (`headLength` of them: kLoadSaveHeadBytes, or the whole
// of a shorter file) and its length, before the rest is read.
using LoadSave_HeadCheck = bool (*)(const uint8_t* head, uint64_t headLength, uint64_t fileLength);
constexpr uint64_t kLoadSaveHeadBytes = 64 * 1024;
// LoadSave_ReadGameFile / LoadSave_ReadSaveFile of a file that `accept` approves: null, having
// read no more than its head, when it does not.
void* LoadSave_ReadGameFileChecked(const char* name, LoadSave_HeadCheck accept, int* outSize);
void* LoadSave_ReadSaveFileChecked(const char* name, LoadSave_HeadCheck accept, int* outSize);
// Reads the file `name` that lies in the game file's own folder, whatever the current directory
// is, opened without leaving that folder (a link out of it is not followed). Null as above, or
// with no game folder.
void* LoadSave_ReadGameFolderFile(const char* name, int* outSize);
// Opens for reading a regular file at a path that LoadSave_ResolveGamePath gave, never through a
// link that leads out of the game folder; its descriptor (the caller closes it), or -1. Any
// thread.
int LoadSave_OpenGameFileRead(const char* path);
// LoadSave_FileExists of the name mapped onto the game folder / into the save area.
bool LoadSave_GameFileExists(const char* name);
bool LoadSave_SaveFileExists(const char* name);

// Maps the name into the save area, creates the missing directories of that path and writes
// `size` bytes as the whole file. False when the name is refused, the file cannot be opened or
// not all the bytes could be written.
bool LoadSave_WriteSaveFile(const char* name, const void* data, int size);

// Writes all `size` bytes to the open file `fd`, going on after interruptions and short writes.
// False when the file system refuses a write; nothing to write (null data or size 0) is true.
bool LoadSave_WriteAll(int fd, const void* data, size_t size);

// Maps the name into the save area, creates the missing directories of that path and opens the
// file for writing, emptied (a new file gets mode 0666 less the umask). The file descriptor, or
// -1 when the name is refused or the file cannot be opened.
int LoadSave_CreateSaveFile(const char* name);

// ---- Reaching resolved paths ----
//
// Each takes a path the resolvers gave. Below the game folder or the save area (the more
// specific of the two when one lies in the other) nothing ever leaves that folder, whatever
// symbolic links lie on the way (os/OS_Paths.h, OS_OpenInside); a file the player picked in a
// dialog, outside both, is reached as it is.

// open(2) of the path with `flags` (O_CLOEXEC added); with O_CREAT the missing directories on
// the way are made. The file descriptor, or -1 with errno set (ENOENT for the empty path).
int LoadSave_OpenResolved(const char* path, int flags, int mode);
// Opens the directory holding the path's last component (O_RDONLY | O_DIRECTORY) and points
// *leaf (when leaf is not null) at that component inside `path`. -1 when the path is empty, ends
// with '/', or names the game folder or the save area itself (its directory lies outside it).
int LoadSave_OpenParent(const char* path, const char** leaf);
// Makes the directory and every missing one above it. Inside a place each level is made in the
// directory opened inside it; elsewhere it is File_CreateDirectoryTree. Answers whether the
// directory exists afterwards.
bool LoadSave_MakeDirectory(const char* path);
// LoadSave_MakeDirectory of the part before the path's last '/' (true when it has none).
bool LoadSave_MakeDirectoryForFile(const char* path);

// Writes `size` bytes to `path` as the whole file, with no resolving. On failure to open it
// prints "_WriteFile: " and the system's error text on standard error and answers false.
bool _WriteFile(const char* path, const void* data, int size);

// Called once by the game loader; does nothing.
void LoadSave_Nothing();

// ---- File handles ----
//
// The stdio-like handles of the file built-ins. A handle never keeps a file open: opening reads
// the whole file into a growable buffer, everything happens on that buffer, and closing a handle
// opened for writing saves the buffer into the save area in one go. The handle itself is
// declared in support/LoadSave_File.h.

struct LoadSaveFile;

// Mode letters, in any order, others ignored: 't' text (skip a leading UTF-8 byte-order mark),
// 'r' read, 'w' write (starts empty), 'a' read, write and append, '+' write. Reading looks in
// the game folder first, then in the save area. Null when only reading was asked and the file is
// in neither place.
LoadSaveFile* LoadSave_fopen(const char* name, const char* mode);
// A handle for reading over a copy of `size` bytes (no terminator added), position 0, with no
// name: closing it writes nothing.
LoadSaveFile* LoadSave_fopenMemory(const void* data, int size);
// Saves the contents of a handle opened for writing into the save area and frees the handle.
// A null handle does nothing.
void LoadSave_fclose(LoadSaveFile* file);
// Frees the handle without saving anything. A null handle does nothing.
void LoadSave_fdiscard(LoadSaveFile* file);
// The position.
int LoadSave_ftell(LoadSaveFile* file);
// Moves the position (origin 0 start, 1 current, 2 end; any other origin does nothing) and
// answers the new position.
int LoadSave_fseek(LoadSaveFile* file, int offset, int origin);
// True when the position is not below the size.
bool LoadSave_feof(LoadSaveFile* file);
// True at the end, or when the byte at the position is a carriage return or a line feed. The
// position does not move.
bool LoadSave_feoln(LoadSaveFile* file);
// The byte at the position, advancing by one; at the end the position still advances and the
// answer is 0xFF.
uint8_t LoadSave_fgetc(LoadSaveFile* file);
// Skips white space, then reads the longest decimal number there into *out; advances by the
// characters of the number and answers their count (0 and *out 0 when no number starts there).
int LoadSave_ReadReal(LoadSaveFile* file, double* out);
// Reads / writes size * count bytes at the position; answers the bytes moved.
int LoadSave_fread(void* destination, int size, int count, LoadSaveFile* file);
int LoadSave_fwrite(const void* source, int size, int count, LoadSaveFile* file);
// The size of the file's data.
int LoadSave_fsize(LoadSaveFile* file);
// The data from the position to the end, without moving: *available receives their count (0 at
// or past the end). Valid until the next write to the handle.
const uint8_t* LoadSave_Peek(LoadSaveFile* file, int* available);
// Writes the text with every line feed not directly after a carriage return written as CR LF;
// answers the bytes written (0 for an empty or null text).
int LoadSave_fputs(LoadSaveFile* file, const char* text);
