/*
 * Opens a zip archive from a resolved file or from memory and hands it to one shared loop that
 * walks the entries by index. For each entry the loop records the target path in the caller's name
 * list and drops unsafe names, empty entries and directory entries. It streams the rest through
 * one reused buffer into files made by the save-area writer. A byte total shared across entries
 * and the entry limit can stop the loop early. The archive is then discarded without writing
 * anything back.
 */
#include "support/Support_Zip.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zip.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "base/VCL.h"
#include "support/LoadSave.h"
#include "support/Support_File.h"

namespace {

// Size of the one buffer that WriteEntry reads into; every entry of an archive reuses it.
constexpr size_t kChunk = 64 * 1024;

// True for a name that may be written below the target: not absolute (no leading separator, no
// drive), no "..", and naming something under the target rather than the target itself (a name
// made only of "." and separators would write the target's own path).
bool SafeEntryName(const std::string& name) {
  // A second character ':' marks a drive such as "C:", which is refused before the path checks.
  if (name.size() >= 2 && name[1] == ':') return false;
  if (!File_NameStaysInside(name.c_str())) return false;
  // Walks the '/'-separated parts. The first part that is neither empty nor "." shows the name
  // reaches below the target: "./a" gives "." and then "a" and passes, while "." and "./." fall
  // through to false.
  size_t start = 0;
  while (start < name.size()) {
    size_t end = name.find('/', start);
    if (end == std::string::npos) end = name.size();
    if (end > start && name.compare(start, end - start, ".") != 0) return true;
    start = end + 1;
  }
  return false;
}

// Streams entry i into its file; adds what it wrote to *total. False when the byte limit
// stopped it.
bool WriteEntry(zip_t* archive, zip_uint64_t i, const std::string& path, uint64_t expected, int64_t limit,
                int64_t* total, std::vector<uint8_t>& chunk) {
  // Opened by index, so the entry read is always the one whose name was checked.
  zip_file_t* entry = zip_fopen_index(archive, i, 0);
  if (entry == nullptr) {
    DebugConsole->Output("UNZIP: Failed to write compressed file entry :o\n");
    return true;
  }
  const int fd = LoadSave_CreateSaveFile(path.c_str());
  if (fd < 0) DebugConsole->Output("UNZIP: Failed to write compressed file entry :o\n");
  uint64_t got = 0;
  bool withinLimit = true;
  for (;;) {
    const zip_int64_t n = zip_fread(entry, chunk.data(), chunk.size());
    if (n <= 0) break;
    size_t keep = static_cast<size_t>(n);
    // Cuts the last piece to what the limit leaves: with a limit of 100, a total of 90 and a piece
    // of 30, it keeps 10 bytes, writes them and stops.
    if (*total + n > limit) {
      keep = static_cast<size_t>(limit - *total);
      withinLimit = false;
    }
    if (fd >= 0 && !LoadSave_WriteAll(fd, chunk.data(), keep)) {
      DebugConsole->Output("UNZIP: Failed to write compressed file entry :o\n");
      break;
    }
    *total += static_cast<int64_t>(keep);
    got += keep;
    if (!withinLimit) break;
  }
  // An entry that ends with fewer bytes than its recorded size is only logged; what was written
  // stays.
  if (withinLimit && got < expected) std::printf("read underflow detected\n");
  if (fd >= 0) close(fd);
  zip_fclose(entry);
  return withinLimit;
}

int64_t UnzipOpened(zip_t* archive, const char* target, int capacity, char* names, int nameLength,
                    const UnzipLimits& limits) {
  // A failed count (-1) is treated as an empty archive, so the answer is never negative.
  const zip_int64_t count = std::max<zip_int64_t>(zip_get_num_entries(archive, 0), 0);
  std::vector<uint8_t> chunk(kChunk);
  int64_t total = 0;
  const std::string base = target != nullptr ? target : "";
  for (zip_int64_t i = 0; i < count; ++i) {
    // The entry limit counts every entry looked at, skipped ones included.
    if (i >= limits.entries) {
      DebugConsole->Output("UNZIP: stopped after %lld entries, the most one archive may write\n",
                           static_cast<long long>(limits.entries));
      break;
    }
    const char* raw = zip_get_name(archive, static_cast<zip_uint64_t>(i), ZIP_FL_UNCHANGED);
    if (raw == nullptr) continue;
    std::string name(raw);
    // Backslash separators become '/', so the name checks and the written path see one kind of
    // separator.
    std::replace(name.begin(), name.end(), '\\', '/');
    const std::string path = base + "/" + name;
    // Names are recorded before the safety check, so a skipped entry still fills its slot. With a
    // nameLength of 8, the path "t/abcdef" keeps its first 7 bytes "t/abcde" and a terminator.
    if (i < capacity && names != nullptr && nameLength > 0) {
      const size_t n = std::min(path.size(), static_cast<size_t>(nameLength - 1));
      char* slot = names + static_cast<size_t>(i) * static_cast<size_t>(nameLength);
      std::memcpy(slot, path.data(), n);
      slot[n] = '\0';
    }
    if (!SafeEntryName(name)) {
      DebugConsole->Output("UNZIP: skipped the entry %s, whose name leads outside the target\n", raw);
      continue;
    }
    zip_stat_t st;
    zip_stat_init(&st);
    if (zip_stat_index(archive, static_cast<zip_uint64_t>(i), 0, &st) != 0) continue;
    // A size the archive does not give counts as 0, so the entry is skipped with the empty ones.
    const uint64_t size = (st.valid & ZIP_STAT_SIZE) ? st.size : 0;
    if (size == 0 || name.back() == '/') continue;
    // Without a target every path would be "/NAME"; such entries are logged and not written, and
    // the loop goes on.
    if (base.empty()) {
      DebugConsole->Output("UNZIP: Failed to write compressed file entry :o\n");
      continue;
    }
    if (!WriteEntry(archive, static_cast<zip_uint64_t>(i), path, size, limits.bytes, &total, chunk)) {
      DebugConsole->Output("UNZIP: stopped after %lld bytes, the most one archive may write\n",
                           static_cast<long long>(limits.bytes));
      break;
    }
  }
  // The answer is the archive's entry count even when a limit stopped the loop.
  return count;
}

}  // namespace

int64_t UnzipArchive(const char* archivePath, const char* target, int capacity, char* names, int nameLength) {
  // O_NONBLOCK keeps the open from waiting on a FIFO or device; only a regular file is passed on
  // to libzip.
  const int fd = LoadSave_OpenResolved(archivePath, O_RDONLY | O_NONBLOCK | O_NOCTTY, 0);
  struct stat st;
  zip_t* archive = nullptr;
  if (fd >= 0 && fstat(fd, &st) == 0 && S_ISREG(st.st_mode)) {
    int error = 0;
    archive = zip_fdopen(fd, 0, &error);  // owns the descriptor once it opens
  }
  if (archive == nullptr) {
    // When the archive did not open, the descriptor is still this function's to close; once
    // zip_fdopen succeeds it belongs to the archive.
    if (fd >= 0) close(fd);
    DebugConsole->Output("Unable to open %s for decompression\n", archivePath != nullptr ? archivePath : "");
    return 0;
  }
  const int64_t count = UnzipOpened(archive, target, capacity, names, nameLength, UnzipLimits{});
  // zip_discard closes the archive without writing changes, releasing the descriptor with it.
  zip_discard(archive);
  return count;
}

int64_t UnzipMemory(const void* data, size_t size, const char* target, UnzipLimits limits) {
  zip_error_t error;
  zip_error_init(&error);
  // The 0 tells libzip not to free the caller's buffer, which must stay alive until zip_discard.
  zip_source_t* source = zip_source_buffer_create(data, size, 0, &error);
  zip_t* archive = source != nullptr ? zip_open_from_source(source, ZIP_RDONLY, &error) : nullptr;
  zip_error_fini(&error);
  if (archive == nullptr) {
    // A source that libzip failed to open is still this function's to free; once the archive
    // opens, it holds the source.
    if (source != nullptr) zip_source_free(source);
    DebugConsole->Output("Unable to open %s for decompression\n", "<memory>");
    return 0;
  }
  const int64_t count = UnzipOpened(archive, target, 0, nullptr, 0, limits);
  zip_discard(archive);
  return count;
}
