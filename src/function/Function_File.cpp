// The file built-ins (function/Function_File.h). Each is one row of the registration tables at
// the end; handles, modes and byte values are rounded to the nearest integer, halves to even.
#include "function/Function_File.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "base/ErrorSink.h"
#include "base/VCL.h"
#include "code/Code_Function.h"
#include "function/Function_Args.h"
#include "function/Function_State.h"
#include "platform/MemoryManager.h"
#include "platform/Renew.h"
#include "support/LoadSave.h"
#include "support/Support_File.h"
#include "support/Support_Zip.h"

namespace {

// The length limit handed to the save-area and game-folder path resolvers below.
constexpr int kPathSize = 1024;
// The most characters one legacy read returns; its buffer has one more byte for the terminator.
constexpr int kLegacyLineSize = 1024;
// 0x37 is 1 + 2 + 4 + 16 + 32; AttributesOf clears any bit outside these.
constexpr uint32_t kAttributeMask = 0x37;
// Attribute bits reported by the search and by file_attributes; a regular file always counts as
// archive.
constexpr uint32_t kReadOnly = 1, kHidden = 2, kDirectory = 16, kArchive = 32;

// Every handle family below keeps its state in these shared tables, so each open and close must
// leave them consistent.
FileTables& Files() { return g_function.files; }

// Each misuse message in this file, such as an unopened handle or too many files, goes through
// this one call.
void Report(const char* message) { ReportRuntimeError(message, false); }

// Hands a memory-manager text to the result.
void SetOwnedText(ScriptValue* result, char* text) {
  // The result takes the pointer itself, with no copy, so the text must be a memory-manager
  // allocation that nothing else frees.
  result->str = text;
  result->kind = VALUE_STRING;
}
void SetText(ScriptValue* result, const std::string& text) {
  // The string's bytes are copied into a memory-manager allocation, which the result then owns.
  SetOwnedText(result, MemoryManager::DuplicateText(text.data(), text.size()));
}

// Callers treat an empty result as a name that could not be resolved.
std::string SavePath(const char* name) {
  char path[kLoadSavePathSize];
  LoadSave_ResolveSavePath(path, kPathSize, name);
  return path;
}
std::string GamePath(const char* name) {
  char path[kLoadSavePathSize];
  LoadSave_ResolveGamePath(path, kPathSize, name);
  return path;
}
// The path of the file that reading finds: the save area's, else the game folder's; empty when
// it is in neither.
std::string ExistingPath(const char* name) {
  // The save area is checked first, so a saved copy hides the game folder's file of the same name.
  if (LoadSave_SaveFileExists(name)) return SavePath(name);
  if (LoadSave_GameFileExists(name)) return GamePath(name);
  return std::string();
}

// Opens a resolved path for reading when it is a regular file; -1 otherwise.
int OpenRegular(const std::string& path) {
  // O_NONBLOCK keeps the open from waiting on a pipe or device before the regular-file check
  // rejects it; LegacyOpen clears the flag again. A negative fd falls through and is returned as
  // it is.
  const int fd = LoadSave_OpenResolved(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY, 0);
  struct stat st;
  if (fd >= 0 && (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode))) {
    close(fd);
    return -1;
  }
  return fd;
}

// Clearing the pointer lets the same slot be freed again later without freeing the old text twice.
void FreeName(FileSlot& slot) {
  MemoryManager::Free(slot.name);
  slot.name = nullptr;
}

// The lowest free handle of a table, or -1 after the error.
template <typename Used>
int32_t FreeHandle(Used used) {
  // Handles start at 1, because slot 0 of the text table is the legacy file's. With handles 1 and
  // 3 in use the result is 2; with all slots in use it is -1.
  for (int32_t h = 1; h < kFileSlots; ++h) {
    if (!used(h)) return h;
  }
  Report("Cannot open another file (maximum exceeded).");
  return -1;
}

// ---- The legacy single file (text slot 0) ----
//
// The stream is binary underneath; its text mode is ours: a line feed is written as CR LF, and
// CR LF reads as one line feed.

void LegacyClose() {
  // This works on an already closed legacy file too: the null stream is skipped and the name is
  // simply cleared.
  FileTables& t = Files();
  FreeName(t.text[0]);
  if (t.legacy != nullptr) std::fclose(t.legacy);
  t.legacy = nullptr;
  t.textState[0] = kTextFree;
}

void LegacyOpen(const char* name, int fd, const char* mode, TextFileState state) {
  FileTables& t = Files();
  // A failed open leaves the slot free as LegacyClose left it, so later reads report that no file
  // is open.
  if (fd < 0) return;
  // Clears the O_NONBLOCK that OpenRegular set, so the stdio reads below wait for data in the
  // normal way.
  fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK);
  t.legacy = fdopen(fd, mode);
  // The stream did not take the descriptor, so it is closed here.
  if (t.legacy == nullptr) {
    close(fd);
    return;
  }
  // The name and state are set only after the stream exists, so a free state and a null stream
  // always go together.
  t.text[0].name = MemoryManager::DuplicateText(name);
  t.textState[0] = state;
}

void F_FileOpenRead(const char* name) {
  // Any earlier legacy file is closed first, even when the name is null or the open then fails.
  LegacyClose();
  if (name == nullptr) return;
  const std::string path = ExistingPath(name);
  if (!path.empty()) LegacyOpen(name, OpenRegular(path), "rb", kTextRead);
}

void F_FileOpenWrite(const char* name) {
  LegacyClose();
  // The save-area file is created for writing; reading may have come from the game folder.
  if (name != nullptr) LegacyOpen(name, LoadSave_CreateSaveFile(name), "wb", kTextWrite);
}

void F_FileOpenAppend(const char* name) {
  LegacyClose();
  if (name == nullptr) return;
  const std::string path = SavePath(name);
  if (path.empty()) return;
  // Missing directories on the way are made first; 0666 is the mode given when the file is
  // created.
  LoadSave_MakeDirectoryForFile(path.c_str());
  LegacyOpen(name, LoadSave_OpenResolved(path.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_NOCTTY, 0666), "ab",
             kTextWrite);
}

void F_FileClose() {
  if (Files().textState[0] != kTextFree) LegacyClose();
}

// The stream when it is open for `state`, else null after the message.
FILE* Legacy(TextFileState state, const char* message) {
  const FileTables& t = Files();
  // Both the state and the stream must match; a read on a write file reports the message.
  if (t.textState[0] == state && t.legacy != nullptr) return t.legacy;
  Report(message);
  return nullptr;
}
FILE* LegacyReader() { return Legacy(kTextRead, "File not opened for reading."); }
FILE* LegacyWriter() { return Legacy(kTextWrite, "File not opened for writing."); }

// CR LF becomes one line feed; a lone CR is returned as it is, and the byte after it is pushed
// back. "a\r\nb" gives a, LF, b; "a\rb" gives a, CR, b.
int LegacyGetc(FILE* f) {
  const int c = std::getc(f);
  if (c != '\r') return c;
  const int next = std::getc(f);
  if (next == '\n') return '\n';
  if (next != EOF) std::ungetc(next, f);
  return c;
}

double F_FileEof() {
  // feof is set only after a read has reached the end, so this reads 0 until a read has failed
  // there.
  FILE* f = Legacy(kTextRead, "File is not opened for reading.");
  return f != nullptr && std::feof(f) ? 1.0 : 0.0;
}

// Reads at most 1,024 characters into a buffer that keeps its terminator; a line feed ends the
// read, kept when `keepEnd`, and so does a carriage return when not.
void LegacyRead(ScriptValue* result, bool keepEnd) {
  char line[kLegacyLineSize + 1];
  int n = 0;
  if (FILE* f = LegacyReader()) {
    // A line longer than 1,024 characters is split; the rest stays in the stream for the next
    // read.
    while (n < kLegacyLineSize) {
      const int c = LegacyGetc(f);
      if (c == EOF) break;
      if (keepEnd) {
        line[n++] = static_cast<char>(c);
        if (c == '\n') break;
      } else {
        // A CR LF end arrives from LegacyGetc as one line feed, so it is consumed entirely; a lone
        // CR is consumed too.
        if (c == '\n' || c == '\r') break;
        line[n++] = static_cast<char>(c);
      }
    }
  }
  // With no open reader n stays 0, so the result is an empty string.
  line[n] = '\0';
  SetString(result, line);
}
void F_FileReadString(ScriptValue* result) { LegacyRead(result, false); }
void F_FileReadln(ScriptValue* result) { LegacyRead(result, true); }

double F_FileReadReal() {
  FILE* f = LegacyReader();
  double value = 0.0;
  // fscanf skips leading white space, the CR of a line end included; a failed conversion returns
  // 0.
  if (f == nullptr || std::fscanf(f, "%lf", &value) != 1) return 0.0;
  return value;
}

// Each line feed gets a CR before it: "a\nb" is written as a, CR, LF, b.
void LegacyWrite(FILE* f, const char* text) {
  for (const char* p = text; *p != '\0'; ++p) {
    if (*p == '\n') std::fputc('\r', f);
    std::fputc(*p, f);
  }
}
void F_FileWriteString(const char* text) {
  if (FILE* f = LegacyWriter()) LegacyWrite(f, text);
}
void F_FileWriteReal(double x) {
  // A fixed width of ten with four decimals: 3.5 is written as "    3.5000".
  if (FILE* f = LegacyWriter()) std::fprintf(f, "%10.4f", x);
}
void F_FileWriteln() {
  if (FILE* f = LegacyWriter()) LegacyWrite(f, "\n");
}

// ---- Files and directories ----

double F_FileExists(const char* name) {
  // True when either area has the file, matching where reading looks.
  return name != nullptr && (LoadSave_SaveFileExists(name) || LoadSave_GameFileExists(name)) ? 1.0 : 0.0;
}

double F_FileDelete(const char* name) {
  // Only a save-area file can be deleted; a file that exists only in the game folder gives 0.
  if (name == nullptr || !LoadSave_SaveFileExists(name)) return 0.0;
  const std::string path = SavePath(name);
  const char* leaf = nullptr;
  // The parent directory is opened and the entry is removed relative to it by its last name part.
  const int dir = LoadSave_OpenParent(path.c_str(), &leaf);
  if (dir < 0) return 0.0;
  const bool ok = unlinkat(dir, leaf, 0) == 0;
  close(dir);
  return ok ? 1.0 : 0.0;
}

double F_FileRename(const char* from, const char* to) {
  // The source must be in the save area; the target is always resolved there too.
  if (from == nullptr || to == nullptr || !LoadSave_SaveFileExists(from)) return 0.0;
  const std::string source = SavePath(from), target = SavePath(to);
  const char *sourceLeaf = nullptr, *targetLeaf = nullptr;
  const int sourceDir = LoadSave_OpenParent(source.c_str(), &sourceLeaf);
  // The target's parent is opened only after the source's opened, so a failure closes just what
  // did open.
  const int targetDir = sourceDir >= 0 ? LoadSave_OpenParent(target.c_str(), &targetLeaf) : -1;
  const bool ok = targetDir >= 0 && renameat(sourceDir, sourceLeaf, targetDir, targetLeaf) == 0;
  if (sourceDir >= 0) close(sourceDir);
  if (targetDir >= 0) close(targetDir);
  return ok ? 1.0 : 0.0;
}

// Copies the open file `source` into `target` in pieces.
bool CopyFd(int source, int target) {
  uint8_t piece[64 * 1024];
  for (;;) {
    const ssize_t n = read(source, piece, sizeof(piece));
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return false;
    if (n == 0) return true;
    if (!LoadSave_WriteAll(target, piece, static_cast<size_t>(n))) return false;
  }
}

double F_FileCopy(const char* from, const char* to) {
  // Unlike the other calls here, success is 0 and failure is -1.
  if (from == nullptr || to == nullptr) return -1.0;
  const std::string source = ExistingPath(from);
  const std::string target = SavePath(to);
  // -1 when the file is in neither area or is not a regular file.
  int in = source.empty() ? -1 : OpenRegular(source);
  int size = 0;
  void* block = nullptr;
  if (in < 0) {
    // The whole file is then read into memory through the loader's game-file read instead.
    block = LoadSave_ReadGameFile(from, &size);
    if (block == nullptr) {
      DebugConsole->Output("Unable to open source file %s\n", from);
      return -1.0;
    }
  }
  LoadSave_MakeDirectoryForFile(target.c_str());
  // An unresolvable target leaves out at -1, so the copy fails with the message below.
  const int out = target.empty() ? -1 : LoadSave_OpenResolved(target.c_str(), O_WRONLY | O_CREAT | O_NOCTTY, 0666);
  bool ok = out >= 0;
  if (!ok) DebugConsole->Output("Unable to open destination file %s\n", to);
  struct stat a, b;
  // A file copied onto itself stays as it is; emptying the target first would lose it.
  const bool same = ok && in >= 0 && fstat(in, &a) == 0 && fstat(out, &b) == 0 && a.st_dev == b.st_dev &&
                    a.st_ino == b.st_ino;
  if (ok && !same) {
    // The target is opened without O_TRUNC and emptied only here, after the same-file check, so a
    // copy onto itself keeps its data.
    ok = ftruncate(out, 0) == 0 &&
         (in >= 0 ? CopyFd(in, out) : LoadSave_WriteAll(out, static_cast<const uint8_t*>(block), static_cast<size_t>(size)));
  }
  if (in >= 0) close(in);
  if (out >= 0) close(out);
  // The memory block is freed only after both descriptors are closed.
  MemoryManager::Free(block);
  return ok ? 0.0 : -1.0;
}

bool IsDirectory(const std::string& path) {
  // Opening with O_DIRECTORY succeeds only for a directory, so an open descriptor proves one.
  if (path.empty()) return false;
  const int fd = LoadSave_OpenResolved(path.c_str(), O_RDONLY | O_DIRECTORY, 0);
  if (fd < 0) return false;
  close(fd);
  return true;
}

double F_DirectoryExists(const char* name) {
  if (name == nullptr) return 0.0;
  // True when either the save area or the game folder has the directory.
  return IsDirectory(SavePath(name)) || IsDirectory(GamePath(name)) ? 1.0 : 0.0;
}

void F_DirectoryCreate(const char* name) {
  // A null name leaves the path empty, and nothing is made.
  const std::string path = name != nullptr ? SavePath(name) : std::string();
  if (!path.empty()) LoadSave_MakeDirectory(path.c_str());
}

void F_DirectoryDestroy(const char* name) {
  std::string path = name != nullptr ? SavePath(name) : std::string();
  while (path.size() > 1 && path.back() == '/') path.pop_back();
  const char* leaf = nullptr;
  const int dir = LoadSave_OpenParent(path.c_str(), &leaf);
  if (dir < 0) return;
  // The whole tree under that name is removed, relative to its opened parent.
  File_DeleteDirectoryTreeAt(dir, leaf);
  close(dir);
}

// ---- The file search ----

uint32_t AttributesOf(const char* name, const struct stat& st) {
  // Read-only means the owner's write bit is clear, hidden means the name starts with a dot; a
  // symbolic link is neither directory nor archive.
  uint32_t bits = 0;
  if (S_ISDIR(st.st_mode)) bits |= kDirectory;
  if ((st.st_mode & S_IWUSR) == 0) bits |= kReadOnly;
  if (name[0] == '.') bits |= kHidden;
  if (S_ISREG(st.st_mode)) bits |= kArchive;
  return bits & kAttributeMask;
}

bool Passes(uint32_t bits, uint32_t wanted) {
  // A directory passes only when the filter asks for directories. Any other entry passes when the
  // filter has no other bit, or shares one with it: filter 0 lets every file through, filter 1
  // only read-only files.
  if (bits & kDirectory) return (wanted & kDirectory) != 0;
  return (wanted & ~kDirectory) == 0 || (bits & wanted) != 0;
}

void AddFound(FileFindList& list, const std::string& name) {
  // The dot entries are skipped; a name already listed, such as one found in both areas, is kept
  // once.
  if (name == "." || name == "..") return;
  if (std::find(list.names.begin(), list.names.end(), name) == list.names.end()) list.names.push_back(name);
}

// Adds the entries of the mask's directory that match its last part and pass the filter, in
// byte order of their names.
void FindMatches(FileFindList& list, const std::string& mask, uint32_t wanted) {
  const char* pattern = nullptr;
  // The mask is split into an opened directory and its last part, which becomes the pattern.
  const int fd = LoadSave_OpenParent(mask.c_str(), &pattern);
  if (fd < 0) return;
  // The stream takes over the descriptor, so closedir closes it; only on failure is it closed
  // here.
  DIR* dir = fdopendir(fd);
  if (dir == nullptr) {
    close(fd);
    return;
  }
  std::vector<std::string> found;
  while (const struct dirent* entry = readdir(dir)) {
    struct stat st;
    if (!File_MaskMatches(pattern, entry->d_name)) continue;
    // Entries are checked by lstat relative to the opened directory, so a link is judged as a
    // link.
    if (fstatat(dirfd(dir), entry->d_name, &st, AT_SYMLINK_NOFOLLOW) != 0) continue;
    if (Passes(AttributesOf(entry->d_name, st), wanted)) found.emplace_back(entry->d_name);
  }
  closedir(dir);
  // Sorting is per directory, so names from the save area come before those from the game folder.
  std::sort(found.begin(), found.end());
  for (const std::string& name : found) AddFound(list, name);
}

void F_FileFindClose() {
  FileFindList& list = Files().find;
  // Resetting to a default list clears the names and the active flag.
  list = FileFindList{};
}

void F_FileFindFirst(ScriptValue* result, const char* mask, int32_t attr) {
  // A new search always drops the previous one.
  F_FileFindClose();
  FileFindList& list = Files().find;
  if (mask != nullptr) {
    // A negative attribute becomes a large unsigned value, setting every filter bit.
    const uint32_t wanted = static_cast<uint32_t>(attr);
    FindMatches(list, SavePath(mask), wanted);
    FindMatches(list, GamePath(mask), wanted);
  }
  list.active = !list.names.empty();
  // The first name is returned at once; an empty search returns "" and stays inactive.
  SetString(result, list.active ? list.names[0].c_str() : "");
}

void F_FileFindNext(ScriptValue* result) {
  FileFindList& list = Files().find;
  // Each call moves one name on. Past the last, the position is pinned to the count, so later
  // calls keep returning "".
  if (list.active && list.position + 1 < static_cast<int32_t>(list.names.size())) {
    SetString(result, list.names[static_cast<size_t>(++list.position)].c_str());
  } else {
    if (list.active) list.position = static_cast<int32_t>(list.names.size());
    SetString(result, "");
  }
}

double F_FileAttributes(const char* name) {
  // The file is looked for where reading finds it; a null or missing name leaves the path empty.
  const std::string path = name != nullptr ? ExistingPath(name) : std::string();
  const char* leaf = nullptr;
  const int dir = LoadSave_OpenParent(path.c_str(), &leaf);
  if (dir < 0) return 0.0;
  struct stat st;
  const bool ok = fstatat(dir, leaf, &st, AT_SYMLINK_NOFOLLOW) == 0;
  close(dir);
  // Hidden is judged from the last name part, as in the search.
  return ok ? AttributesOf(leaf, st) : 0.0;
}

// ---- File names ----

void SetExtracted(ScriptValue* result, char* (*extract)(const char*), const char* path) {
  // The extractor's result is a memory-manager text that the result takes over.
  SetOwnedText(result, extract(path));
}
void F_FilenameName(ScriptValue* result, const char* path) { SetExtracted(result, File_ExtractName, path); }
void F_FilenameDrive(ScriptValue* result, const char* path) { SetExtracted(result, File_ExtractDrive, path); }
void F_FilenameExt(ScriptValue* result, const char* path) { SetExtracted(result, File_ExtractExt, path); }

// The directory part of the path; for a bare name, that of the file where reading finds it.
std::string DirectoryOf(const char* path) {
  // A path with a directory part gives that part. A bare name gives the directory of the file
  // reading finds, and "" when neither area has it: "level.txt" in the save area gives the save
  // area's directory.
  if (path == nullptr) return std::string();
  char* dir = File_ExtractDir(path);
  std::string text = dir;
  MemoryManager::Free(dir);
  if (!text.empty()) return text;
  const std::string found = ExistingPath(path);
  if (found.empty()) return text;
  dir = File_ExtractDir(found.c_str());
  text = dir;
  MemoryManager::Free(dir);
  return text;
}

void F_FilenamePath(ScriptValue* result, const char* path) {
  std::string dir = DirectoryOf(path);
  // A backslash is added unless the directory is empty.
  if (!dir.empty()) dir += '\\';
  SetText(result, dir);
}

void F_FilenameDir(ScriptValue* result, const char* path) {
  std::string dir = DirectoryOf(path);
  // One trailing separator is dropped, unless it is the only character.
  if (dir.size() > 1 && (dir.back() == '\\' || dir.back() == '/')) dir.pop_back();
  SetText(result, dir);
}

void F_FilenameChangeExt(ScriptValue* result, const char* path, const char* ext) {
  // A null argument gives an empty string.
  if (path == nullptr || ext == nullptr) return SetString(result, "");
  const char* dot = std::strrchr(path, '.');
  // Everything from the last dot onward is replaced: "a.txt" with ".dat" gives "a.dat"; "a" with
  // "dat" gives "a.dat".
  if (dot != nullptr) return SetText(result, std::string(path, static_cast<size_t>(dot - path)) + ext);
  SetText(result, std::string(path) + "." + ext);
}

// ---- Text handles ----

bool TextUsed(int32_t h) { return Files().textState[h] != kTextFree; }

// The handle when h is open for `state`; null after the message otherwise.
LoadSaveFile* TextHandle(int32_t h, TextFileState state) {
  const FileTables& t = Files();
  // The range is checked before indexing, so any out-of-range handle just reports.
  if (h >= 1 && h < kFileSlots && t.textState[h] == state && t.text[h].handle != nullptr) return t.text[h].handle;
  Report(state == kTextRead ? "File is not opened for reading." : "File not opened for writing.");
  return nullptr;
}

// Puts an open handle into text slot h; the handle, or -1 when it did not open.
double TakeText(int32_t h, LoadSaveFile* file, const std::string& name, TextFileState state) {
  if (file == nullptr) return -1.0;
  FileSlot& slot = Files().text[h];
  FreeName(slot);
  slot.name = MemoryManager::DuplicateText(name.c_str());
  slot.handle = file;
  Files().textState[h] = state;
  return h;
}

double OpenFailed(const char* name) {
  DebugConsole->Output("ERROR!!! :: Failed to open file: %s\n", name);
  return -1.0;
}

// The lowest free text handle for a name that must be a string; -1 after the message otherwise.
int32_t TextSlotFor(const char* name) {
  // The free handle is found before the name check, so with every slot in use the maximum message
  // wins even for a null name.
  const int32_t h = FreeHandle(TextUsed);
  if (h < 0) return -1;
  if (name == nullptr) {
    DebugConsole->Output("ERROR!!! :: wrong type for filename\n");
    return -1;
  }
  return h;
}

double F_FileTextOpenRead(const char* name) {
  const int32_t h = TextSlotFor(name);
  if (h < 0) return -1.0;
  const std::string path = ExistingPath(name);
  // A name in neither area fails at once with its message.
  if (path.empty()) return OpenFailed(name);
  LoadSaveFile* file = LoadSave_fopen(path.c_str(), "rt");
  if (file == nullptr) return OpenFailed(path.c_str());
  return TakeText(h, file, path, kTextRead);
}

double F_FileTextOpenFromString(const char* text) {
  const int32_t h = TextSlotFor(text);
  if (h < 0) return -1.0;
  const size_t length = std::strlen(text);
  // A text longer than the loader's int length limit returns -1 without a message.
  if (length > static_cast<size_t>(INT32_MAX)) return -1.0;
  // The handle reads from the given text in memory; its slot name is "FileFromString".
  return TakeText(h, LoadSave_fopenMemory(text, static_cast<int>(length)), "FileFromString", kTextRead);
}

double F_FileTextOpenWrite(const char* name) {
  const int32_t h = TextSlotFor(name);
  if (h < 0) return -1.0;
  const std::string path = SavePath(name);
  if (path.empty()) return OpenFailed(name);
  LoadSave_MakeDirectoryForFile(path.c_str());
  DebugConsole->Output("Output file is %s\n", path.c_str());
  // Mode "w" empties an existing save-area file.
  LoadSaveFile* file = LoadSave_fopen(path.c_str(), "w");
  return file != nullptr ? TakeText(h, file, path, kTextWrite) : OpenFailed(path.c_str());
}

double F_FileTextOpenAppend(const char* name) {
  const int32_t h = TextSlotFor(name);
  if (h < 0) return -1.0;
  const std::string path = SavePath(name);
  if (path.empty()) return OpenFailed(name);
  // A file that came with the game is appended to in a copy in the save area.
  if (!LoadSave_SaveFileExists(name) && LoadSave_GameFileExists(name)) {
    int size = 0;
    void* block = LoadSave_ReadGameFile(name, &size);
    if (block != nullptr) LoadSave_WriteSaveFile(path.c_str(), block, size);
    MemoryManager::Free(block);
  }
  LoadSave_MakeDirectoryForFile(path.c_str());
  // The slot is marked for writing although "a+" also allows reading.
  LoadSaveFile* file = LoadSave_fopen(path.c_str(), "a+");
  return file != nullptr ? TakeText(h, file, path, kTextWrite) : OpenFailed(path.c_str());
}

void F_FileTextClose(int32_t h) {
  // An out-of-range handle reports; a handle in range that is already free is ignored silently.
  if (h < 1 || h >= kFileSlots) return Report("Trying to close text file that has not been opened.");
  FileTables& t = Files();
  if (t.textState[h] == kTextFree) return;
  FreeName(t.text[h]);
  LoadSave_fclose(t.text[h].handle);
  t.text[h].handle = nullptr;
  t.textState[h] = kTextFree;
}

double F_FileTextEof(int32_t h) {
  LoadSaveFile* f = TextHandle(h, kTextRead);
  return f != nullptr && LoadSave_feof(f) ? 1.0 : 0.0;
}

double F_FileTextEoln(int32_t h) {
  LoadSaveFile* f = TextHandle(h, kTextRead);
  return f != nullptr && LoadSave_feoln(f) ? 1.0 : 0.0;
}

// The bytes from the position up to the first line feed (included) or, with `stopAtCr`, up to
// the first carriage return or line feed (left unread); the position moves past them.
void ReadLine(ScriptValue* result, int32_t h, bool stopAtCr) {
  LoadSaveFile* f = TextHandle(h, kTextRead);
  int available = 0;
  const uint8_t* data = f != nullptr ? LoadSave_Peek(f, &available) : nullptr;
  size_t n = 0;
  if (data != nullptr) {
    const size_t left = static_cast<size_t>(available);
    if (stopAtCr) {
      while (n < left && data[n] != '\r' && data[n] != '\n') ++n;
    } else {
      const void* lf = std::memchr(data, '\n', left);
      n = lf != nullptr ? static_cast<size_t>(static_cast<const uint8_t*>(lf) - data) + 1 : left;
    }
    // The offset counts from the current position, moving past exactly the n bytes returned.
    LoadSave_fseek(f, static_cast<int>(n), 1);
  }
  const char* start = data != nullptr ? reinterpret_cast<const char*>(data) : "";
  // Exactly n bytes are copied, so a missing handle gives an empty text.
  SetOwnedText(result, MemoryManager::DuplicateText(start, n));
}
void F_FileTextReadString(ScriptValue* result, int32_t h) { ReadLine(result, h, true); }
void F_FileTextReadln(ScriptValue* result, int32_t h) { ReadLine(result, h, false); }

double F_FileTextReadReal(int32_t h) {
  double value = 0.0;
  // With no open handle, or a failed read, the value stays 0.
  if (LoadSaveFile* f = TextHandle(h, kTextRead)) LoadSave_ReadReal(f, &value);
  return value;
}

void F_FileTextWriteString(int32_t h, const ScriptValue* value) {
  LoadSaveFile* f = TextHandle(h, kTextWrite);
  if (f == nullptr) return;
  // Another kind of value is written as its text form.
  const TextForm::Type text(value);
  LoadSave_fputs(f, text);
}

void F_FileTextWriteReal(int32_t h, double x) {
  LoadSaveFile* f = TextHandle(h, kTextWrite);
  if (f == nullptr) return;
  char text[64];
  // "%g" with a trailing space, so reals written in a row stay apart: 3.5 is written "3.5 ", 1e20
  // "1e+20 ". The count excludes the terminator.
  const int n = std::snprintf(text, sizeof(text), "%g ", x);
  LoadSave_fwrite(text, 1, n, f);
}

void F_FileTextWriteln(int32_t h) {
  if (LoadSaveFile* f = TextHandle(h, kTextWrite)) LoadSave_fputs(f, "\n");
}

// ---- Binary handles ----

bool BinUsed(int32_t h) { return Files().binInUse[h] != 0; }

// The slot of handle h when it is open; null after `message` otherwise.
FileSlot* BinSlot(int32_t h, const char* message = "File is not opened.") {
  FileTables& t = Files();
  // A slot counts as open only when it is marked in use and still has a handle.
  if (h >= 1 && h < kFileSlots && t.binInUse[h] && t.bin[h].handle != nullptr) return &t.bin[h];
  Report(message);
  return nullptr;
}

double F_FileBinOpen(const char* name, int32_t mode) {
  const int32_t h = FreeHandle(BinUsed);
  if (h < 0) return -1.0;
  FileSlot& slot = Files().bin[h];
  // Any name left in the slot is freed before the new one is set.
  FreeName(slot);
  std::string path;
  if (name != nullptr) {
    path = ExistingPath(name);
    // A file neither area has is resolved in the save area, where a writing mode can create it.
    if (path.empty()) path = SavePath(name);
  }
  // Mode 0 reads, mode 1 writes; any other mode uses "rw".
  const char* letters = mode == 0 ? "rb" : mode == 1 ? "wb" : "rw";
  // Directories are made only for the writing modes.
  if (mode != 0 && !path.empty()) LoadSave_MakeDirectoryForFile(path.c_str());
  LoadSaveFile* file = path.empty() ? nullptr : LoadSave_fopen(path.c_str(), letters);
  if (file == nullptr) {
    DebugConsole->Output("Error opening binary file %s\n", name != nullptr ? name : "");
    return -1.0;
  }
  // The resolved path is kept so that rewrite can reopen the same file.
  slot.name = MemoryManager::DuplicateText(path.c_str());
  slot.mode = mode;
  slot.handle = file;
  Files().binInUse[h] = 1;
  return h;
}

void F_FileBinRewrite(int32_t h) {
  FileSlot* slot = BinSlot(h, "Trying to rewrite unopened file.");
  if (slot == nullptr) return;
  LoadSave_fclose(slot->handle);
  // Reopening the stored path with "wb+" empties the file. The mode becomes 1, so read_byte then
  // reports an error.
  slot->handle = LoadSave_fopen(slot->name, "wb+");
  LoadSave_fseek(slot->handle, 0, 0);
  slot->mode = 1;
}

void F_FileBinClose(int32_t h) {
  FileSlot* slot = BinSlot(h, "Trying to close unopened file.");
  if (slot == nullptr) return;
  // The name is freed and the handle closed before the in-use mark is cleared.
  FreeName(*slot);
  LoadSave_fclose(slot->handle);
  slot->handle = nullptr;
  Files().binInUse[h] = 0;
}

double F_FileBinPosition(int32_t h) {
  const FileSlot* slot = BinSlot(h);
  // An unopened handle reports and gives 0.
  return slot != nullptr ? LoadSave_ftell(slot->handle) : 0.0;
}

double F_FileBinSize(int32_t h) {
  const FileSlot* slot = BinSlot(h);
  return slot != nullptr ? LoadSave_fsize(slot->handle) : 0.0;
}

void F_FileBinSeek(int32_t h, int32_t position) {
  // The position counts from the start of the file.
  if (const FileSlot* slot = BinSlot(h)) LoadSave_fseek(slot->handle, position, 0);
}

double F_FileBinReadByte(int32_t h) {
  const FileSlot* slot = BinSlot(h);
  if (slot == nullptr) return 0.0;
  // Mode 1 is write only; every other mode reads.
  if (slot->mode == 1 || LoadSave_feof(slot->handle)) {
    Report("Error reading byte.");
    return 0.0;
  }
  return LoadSave_fgetc(slot->handle);
}

void F_FileBinWriteByte(int32_t h, int32_t value) {
  const FileSlot* slot = BinSlot(h);
  // A read-only handle, mode 0, ignores the write silently.
  if (slot == nullptr || slot->mode == 0) return;
  // Only the low eight bits are written: 257 writes 1, -1 writes 255.
  const uint8_t byte = static_cast<uint8_t>(value & 0xFF);
  LoadSave_fwrite(&byte, 1, 1, slot->handle);
}

// ---- Zip ----

void F_ZipUnzip(ScriptValue* result, CInstance*, CInstance*, int32_t argc, ScriptValue* args) {
  // The result is 0 before any check, so each error leaves 0.
  SetReal(result, 0.0);
  if (argc != 2) return ShowRuntimeError("Wrong number of arguments to function or script.", false);
  if (args[0].Kind() != VALUE_STRING || args[1].Kind() != VALUE_STRING || args[0].str == nullptr ||
      args[1].str == nullptr) {
    return ShowRuntimeError("Wrong type of arguments to zip_unzip()", false);
  }
  const char* archive = args[0].str;
  // The archive is looked for where reading finds it, else in the save area; the target folder is
  // always in the save area.
  std::string path = ExistingPath(archive);
  if (path.empty()) path = SavePath(archive);
  const std::string target = SavePath(args[1].str);
  SetReal(result, static_cast<double>(UnzipArchive(path.c_str(), target.c_str(), 0, nullptr, 0)));
}

// ---- Registration, in family order ----

using Handle = RoundFromReal;

// The legacy family: one file at a time, held in text slot 0.
constexpr BuiltinSpec kLegacyFile[] = {
    Bind<"file_open_read", &F_FileOpenRead, Text>(),
    Bind<"file_open_write", &F_FileOpenWrite, Text>(),
    Bind<"file_open_append", &F_FileOpenAppend, Text>(),
    Bind<"file_close", &F_FileClose>(),
    Bind<"file_read_string", &F_FileReadString, Result>(),
    Bind<"file_read_real", &F_FileReadReal>(),
    Bind<"file_readln", &F_FileReadln, Result>(),
    Bind<"file_write_string", &F_FileWriteString, TextForm>(),
    Bind<"file_write_real", &F_FileWriteReal, Real>(),
    Bind<"file_writeln", &F_FileWriteln>(),
    Bind<"file_eof", &F_FileEof>(),
};

constexpr BuiltinSpec kFilesAndDirectories[] = {
    Bind<"file_exists", &F_FileExists, Text>(),
    Bind<"file_delete", &F_FileDelete, Text>(),
    Bind<"file_rename", &F_FileRename, Text, Text>(),
    Bind<"file_copy", &F_FileCopy, Text, Text>(),
    Bind<"directory_exists", &F_DirectoryExists, Text>(),
    Bind<"directory_create", &F_DirectoryCreate, Text>(),
    Bind<"directory_destroy", &F_DirectoryDestroy, Text>(),
    Bind<"file_find_first", &F_FileFindFirst, Result, Text, TruncFromReal>(),
    Bind<"file_find_next", &F_FileFindNext, Result>(),
    Bind<"file_find_close", &F_FileFindClose>(),
    BindCount<"file_attributes", &F_FileAttributes, Text>(2),
    Bind<"filename_name", &F_FilenameName, Result, Text>(),
    Bind<"filename_path", &F_FilenamePath, Result, Text>(),
    Bind<"filename_dir", &F_FilenameDir, Result, Text>(),
    Bind<"filename_drive", &F_FilenameDrive, Result, Text>(),
    Bind<"filename_ext", &F_FilenameExt, Result, Text>(),
    Bind<"filename_change_ext", &F_FilenameChangeExt, Result, Text, Text>(),
};

constexpr BuiltinSpec kTextFiles[] = {
    Bind<"file_text_open_read", &F_FileTextOpenRead, Text>(),
    Bind<"file_text_open_from_string", &F_FileTextOpenFromString, Text>(),
    Bind<"file_text_open_write", &F_FileTextOpenWrite, Text>(),
    Bind<"file_text_open_append", &F_FileTextOpenAppend, Text>(),
    Bind<"file_text_close", &F_FileTextClose, Handle>(),
    Bind<"file_text_eof", &F_FileTextEof, Handle>(),
    Bind<"file_text_eoln", &F_FileTextEoln, Handle>(),
    Bind<"file_text_read_string", &F_FileTextReadString, Result, Handle>(),
    Bind<"file_text_read_real", &F_FileTextReadReal, Handle>(),
    Bind<"file_text_readln", &F_FileTextReadln, Result, Handle>(),
    Bind<"file_text_write_string", &F_FileTextWriteString, Handle, Value>(),
    Bind<"file_text_write_real", &F_FileTextWriteReal, Handle, Real>(),
    Bind<"file_text_writeln", &F_FileTextWriteln, Handle>(),
};

constexpr BuiltinSpec kBinaryFiles[] = {
    Bind<"file_bin_open", &F_FileBinOpen, Text, Handle>(),
    Bind<"file_bin_rewrite", &F_FileBinRewrite, Handle>(),
    Bind<"file_bin_close", &F_FileBinClose, Handle>(),
    Bind<"file_bin_position", &F_FileBinPosition, Handle>(),
    Bind<"file_bin_size", &F_FileBinSize, Handle>(),
    Bind<"file_bin_seek", &F_FileBinSeek, Handle, Handle>(),
    Bind<"file_bin_read_byte", &F_FileBinReadByte, Handle>(),
    Bind<"file_bin_write_byte", &F_FileBinWriteByte, Handle, Handle>(),
};

// zip_unzip takes its two arguments raw and checks their number and kinds itself.
constexpr BuiltinSpec kZip[] = {
    {"zip_unzip", F_ZipUnzip, 2},
};

}  // namespace

bool File_MaskMatches(const char* pattern, const char* name) {
  if (pattern == nullptr || name == nullptr) return false;
  // "*.*" matches every name, even one without a dot.
  if (std::strcmp(pattern, "*.*") == 0) return true;
  // Letters are compared ignoring ASCII case.
  auto fold = [](char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; };
  // Greedy with one backtrack point: the last '*' and where its run ended.
  const char *p = pattern, *n = name, *star = nullptr, *resume = nullptr;
  while (*n != '\0') {
    if (*p == '*') {
      star = p++;
      resume = n;
    } else if (*p != '\0' && (*p == '?' || fold(*p) == fold(*n))) {
      ++p;
      ++n;
    } else if (star != nullptr) {
      p = star + 1;
      n = ++resume;
    } else {
      return false;
    }
  }
  while (*p == '*') ++p;
  // Trailing stars match the empty rest, so the match needs the pattern to be used up too.
  return *p == '\0';
}

FileTables::~FileTables() {
  // Every slot, legacy slot 0 included, is discarded with LoadSave_fdiscard rather than closed.
  for (int32_t h = 0; h < kFileSlots; ++h) {
    LoadSave_fdiscard(bin[h].handle);
    MemoryManager::Free(bin[h].name);
    LoadSave_fdiscard(text[h].handle);
    MemoryManager::Free(text[h].name);
  }
  if (legacy != nullptr) std::fclose(legacy);
}

void RegisterFileFunctions() {
  // The tables are renewed before any family is registered.
  Renew(g_function.files);
  RegisterBuiltinTable(kLegacyFile);
  RegisterBuiltinTable(kFilesAndDirectories);
  RegisterBuiltinTable(kTextFiles);
  RegisterBuiltinTable(kBinaryFiles);
  RegisterBuiltinTable(kZip);
  RegisterFileDataFunctions();
  RegisterHttpFunctions();
}

void CloseAllFiles() {
  FileTables& t = Files();
  // Slot 0 is left alone here, so the legacy file stays open.
  for (int32_t h = 1; h < kFileSlots; ++h) {
    // Each handle is closed before its slot's name is freed and the slot is marked free.
    LoadSave_fclose(t.bin[h].handle);
    t.bin[h].handle = nullptr;
    FreeName(t.bin[h]);
    t.binInUse[h] = 0;
    // Text written to a handle the game never closed reaches the file too.
    LoadSave_fclose(t.text[h].handle);
    t.text[h].handle = nullptr;
    FreeName(t.text[h]);
    t.textState[h] = kTextFree;
  }
}
