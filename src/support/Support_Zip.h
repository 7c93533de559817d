// Unpacking zip archives into the save area (zip_unzip). Archives are untrusted: an entry whose
// name is absolute or holds a ".." part is skipped; each entry is opened by its index and
// streamed to its file in pieces, never held whole; one archive writes at most
// kUnzipMaxEntries entries and kUnzipMaxBytes bytes in all, and stops there with a log line,
// keeping what it wrote. Every file is written through the save-area resolver and opened inside
// the save area (support/LoadSave.h), so nothing lands outside it.
//
// Main thread only.
#pragma once

#include <cstddef>
#include <cstdint>

constexpr int64_t kUnzipMaxEntries = 65536;
constexpr int64_t kUnzipMaxBytes = int64_t{1} << 30;

// What one archive may write: entries looked at, and bytes in all.
struct UnzipLimits {
  int64_t entries = kUnzipMaxEntries;
  int64_t bytes = kUnzipMaxBytes;
};

// Unpacks the archive at `archivePath` (a resolved path, opened inside its place) into the
// directory `target`: entry NAME goes to "target/NAME", its directories made; directories and
// empty entries write nothing. For entry i below `capacity`, "target/NAME" is also copied into
// names[i * nameLength] (cut to nameLength - 1 bytes; names may be null when capacity is 0).
// Answers the archive's entry count, empty entries included, or 0 after "Unable to open %s for
// decompression" when it cannot be opened as an archive.
int64_t UnzipArchive(const char* archivePath, const char* target, int capacity, char* names, int nameLength);

// The same for an archive held in memory (`size` bytes, not copied), with no name list and the
// limits given.
int64_t UnzipMemory(const void* data, size_t size, const char* target, UnzipLimits limits = {});
