/*
 * Checks a WAV image's chunk layout with a bounded walk and then gives freealut a small rebuilt
 * copy of it. AudioWave_Check finds the first "fmt " chunk and the data chunk without reading past
 * the image. AudioWave_CreateBuffer calls it and copies the 16 format bytes and the data behind a
 * fixed 44-byte header into a memory-manager block. freealut builds the OpenAL buffer from that
 * block, which is then freed, and both error states are read.
 */
#include "sound/Audio_Wave.h"

#include <AL/al.h>
#include <AL/alut.h>

#include <cstring>

#include "base/BoundedReader.h"
#include "platform/MemoryManager.h"

namespace {

constexpr uint32_t kFormatBytes = 16;
// RIFF, size and WAVE (12 bytes), the fmt header and 16-byte body (24) and the data header (8)
// make 44 bytes, so the data starts at byte 44.
constexpr uint32_t kCanonicalHeader = 12 + 8 + kFormatBytes + 8;

void PutU32(uint8_t* at, uint32_t v) {
  for (int i = 0; i < 4; ++i) at[i] = static_cast<uint8_t>(v >> (8 * i));
}

}  // namespace

AudioWaveCheck AudioWave_Check(const uint8_t* image, uint32_t length, AudioWaveParts* parts) {
  *parts = AudioWaveParts{};
  // The reader never writes here; it takes a mutable image for the loader's patches.
  BoundedReader r(const_cast<uint8_t*>(image), image != nullptr ? length : 0);
  uint32_t riff = 0, riffLength = 0, wave = 0;
  // A null image is read as length 0, so the first read fails and the image counts as not a WAV
  // file.
  if (!r.U32(&riff) || !r.U32(&riffLength) || !r.U32(&wave) || riff != ChunkTag("RIFF") || wave != ChunkTag("WAVE")) {
    return AudioWaveCheck::kNotWave;
  }
  const uint8_t* format = nullptr;
  // Chunk by chunk up to the data chunk; an odd length is followed by a pad byte when there is one.
  while (r.Remaining() >= 8) {
    uint32_t tag = 0, size = 0;
    r.U32(&tag);
    r.U32(&size);
    // The declared size is checked before anything is kept or skipped, so a chunk that claims more
    // than the image holds ends the walk.
    if (size > r.Remaining()) return AudioWaveCheck::kTruncated;
    const uint8_t* body = r.Data() + r.Position();
    if (tag == ChunkTag("fmt ")) {
      if (size < kFormatBytes) return AudioWaveCheck::kTruncated;
      // Only the first format chunk counts; a data chunk met before any format chunk is refused.
      if (format == nullptr) format = body;
    } else if (tag == ChunkTag("data")) {
      if (format == nullptr) return AudioWaveCheck::kTruncated;
      parts->format = format;
      parts->data = body;
      parts->dataLength = size;
      return AudioWaveCheck::kOk;
    }
    r.Skip(size);
    if ((size & 1) != 0 && r.Remaining() > 0) r.Skip(1);
  }
  return AudioWaveCheck::kTruncated;
}

uint32_t AudioWave_CreateBuffer(const uint8_t* image, uint32_t length, int32_t* alutErrorOut, int32_t* alErrorOut) {
  if (alutErrorOut != nullptr) *alutErrorOut = ALUT_ERROR_NO_ERROR;
  if (alErrorOut != nullptr) *alErrorOut = AL_NO_ERROR;
  AudioWaveParts parts;
  const bool checked = AudioWave_Check(image, length, &parts) == AudioWaveCheck::kOk;
  // The sum is taken in 64 bits so a data length near 4 GB cannot wrap, and the total must fit
  // freealut's signed size. For example, 100 data bytes give 144, and the RIFF size written below
  // is 136.
  const uint64_t total = uint64_t{kCanonicalHeader} + parts.dataLength;
  if (!checked || total > INT32_MAX) {
    if (alutErrorOut != nullptr) *alutErrorOut = ALUT_ERROR_CORRUPT_OR_TRUNCATED_DATA;
    return 0;
  }
  uint8_t* rebuilt = static_cast<uint8_t*>(MemoryManager::Alloc(static_cast<uint32_t>(total), __FILE__, __LINE__, false));
  std::memcpy(rebuilt, "RIFF", 4);
  PutU32(rebuilt + 4, static_cast<uint32_t>(total - 8));
  std::memcpy(rebuilt + 8, "WAVEfmt ", 8);
  PutU32(rebuilt + 16, kFormatBytes);
  std::memcpy(rebuilt + 20, parts.format, kFormatBytes);
  std::memcpy(rebuilt + 36, "data", 4);
  PutU32(rebuilt + 40, parts.dataLength);
  if (parts.dataLength > 0) std::memcpy(rebuilt + kCanonicalHeader, parts.data, parts.dataLength);

  const ALuint buffer = alutCreateBufferFromFileImage(rebuilt, static_cast<ALsizei>(total));
  MemoryManager::Free(rebuilt);
  const ALenum alutError = alutGetError();
  const ALenum alError = alGetError();
  if (alutErrorOut != nullptr) *alutErrorOut = alutError;
  if (alErrorOut != nullptr) *alErrorOut = alError;
  // Both error states were read, and so cleared, above. A buffer made despite an error is deleted,
  // so 0 is the only failure result.
  if (alutError != ALUT_ERROR_NO_ERROR || alError != AL_NO_ERROR || buffer == AL_NONE) {
    if (buffer != AL_NONE && alIsBuffer(buffer)) alDeleteBuffers(1, &buffer);
    return 0;
  }
  return buffer;
}
