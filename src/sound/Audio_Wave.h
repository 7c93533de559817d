// WAV file images of the audio engine's sounds, checked before freealut sees them.
//
// freealut allocates a chunk's declared length before it finds the image too short, so a chunk
// that claims up to 4 GB would cost that much. The image is walked here first through the
// bounded reader: every chunk's declared length must fit in what is left; a "fmt " chunk and
// then a "data" chunk must be present. freealut is then given a rebuilt image holding only those
// two (the format's first 16 bytes and the data), so it reads exactly what was checked. An image
// that is not a RIFF/WAVE file is not handed over.
//
// Any thread (the group loader prepares sounds on its own thread).
#pragma once

#include <cstdint>

enum class AudioWaveCheck : uint8_t {
  kOk,
  kNotWave,    // no "RIFF" ... "WAVE" header: not a file freealut is given
  kTruncated,  // a chunk runs past the image's end, or one of the two chunks is missing
};

// The checked parts of a WAV image: the format chunk's first 16 bytes and the data chunk.
struct AudioWaveParts {
  const uint8_t* format = nullptr;  // 16 bytes
  const uint8_t* data = nullptr;
  uint32_t dataLength = 0;
};

// Walks the image's chunks; kOk fills `parts`.
AudioWaveCheck AudioWave_Check(const uint8_t* image, uint32_t length, AudioWaveParts* parts);

// The OpenAL buffer made by freealut from the checked image, or 0 when the image fails the walk
// or freealut or OpenAL refuse it (both error states are read and cleared). The errors read are
// given in *alutError and *alError when those are not null; an image that fails the walk counts
// as freealut's ALUT_ERROR_CORRUPT_OR_TRUNCATED_DATA.
uint32_t AudioWave_CreateBuffer(const uint8_t* image, uint32_t length, int32_t* alutError = nullptr,
                                int32_t* alError = nullptr);
