// 16-bit PCM WAV files for the tools: the sound generator writes them, the capture check reads
// them. Samples are kept interleaved (left, right, left, ... for two channels) as written in the
// file. Nothing here is shared with the runtime; the reader walks a file's chunks through the
// program's one bounded reader, so a file from anywhere is safe to give it.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

struct WaveData {
  int32_t rate = 44100;
  int32_t channels = 1;
  std::vector<int16_t> samples;  // interleaved, frames × channels

  size_t Frames() const { return channels > 0 ? samples.size() / static_cast<size_t>(channels) : 0; }
  // Sample `frame` of `channel` as a fraction of full scale (-1 .. 1).
  double At(size_t frame, int32_t channel) const {
    return samples[frame * static_cast<size_t>(channels) + static_cast<size_t>(channel)] / 32768.0;
  }
};

// The file image: "RIFF", "WAVE", a 16-byte "fmt " chunk (PCM, 16 bits) and the "data" chunk.
std::vector<uint8_t> Wave_Encode(const WaveData& wave);

// Reads a 16-bit PCM file image. False with the reason in `why` when it is not one: no RIFF/WAVE
// header, no "fmt " or "data" chunk, another sample format, a chunk longer than the file (its
// declared length is never trusted), 1 to 8 channels and rates 1 to 384,000 Hz only. A "data"
// chunk that ends mid-frame loses the partial frame.
bool Wave_Decode(const std::vector<uint8_t>& file, WaveData* wave, std::string* why);

// A stretch of sine tone: `hz` with its level (peak, as a fraction of full scale) moving in a
// straight line from `from` to `to` over `ms` milliseconds. A frequency of 0 is silence.
struct ToneSegment {
  double hz;
  double from;
  double to;
  int32_t ms;
};

// Sine tones one after the other on each channel (one list per channel, 1 or 2 lists). The
// phase runs on across segments, so a tone split into segments has no step; a channel shorter
// than the other is padded with silence. Samples are rounded to nearest from the exact value.
WaveData Wave_Tones(int32_t rate, const std::vector<std::vector<ToneSegment>>& channels);
