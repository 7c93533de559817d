/*
 * Converts between WaveData and 16-bit PCM WAV bytes, and synthesises tones. Wave_Encode writes a
 * fixed 44-byte header followed by little-endian samples. Wave_Decode walks RIFF chunks through a
 * BoundedReader, needs a "fmt " chunk before the first "data" chunk and refuses anything but
 * 16-bit PCM. Wave_Tones builds each channel from sine segments, carrying the phase between
 * segments, and interleaves the channels into one sample list.
 */
#include "WaveFile.h"

#include <algorithm>
#include <cmath>

#include "base/BoundedReader.h"

namespace {

// Little-endian, low byte first, as RIFF stores its numbers.
void PutU16(std::vector<uint8_t>& out, uint16_t v) {
  out.push_back(static_cast<uint8_t>(v & 0xFF));
  out.push_back(static_cast<uint8_t>(v >> 8));
}

void PutU32(std::vector<uint8_t>& out, uint32_t v) {
  for (int shift = 0; shift < 32; shift += 8) out.push_back(static_cast<uint8_t>((v >> shift) & 0xFF));
}

void PutTag(std::vector<uint8_t>& out, const char* tag) { out.insert(out.end(), tag, tag + 4); }

constexpr int32_t kMaxChannels = 8;
constexpr int32_t kMaxRate = 384000;

}  // namespace

std::vector<uint8_t> Wave_Encode(const WaveData& wave) {
  // The header is 44 bytes and the RIFF size leaves out its first 8, hence 36 + dataBytes: 22050
  // mono samples give 44100 data bytes, a RIFF size of 44136 and a 44144-byte file.
  const uint32_t dataBytes = static_cast<uint32_t>(wave.samples.size() * 2);
  const uint16_t blockAlign = static_cast<uint16_t>(wave.channels * 2);
  std::vector<uint8_t> out;
  out.reserve(44 + dataBytes);
  PutTag(out, "RIFF");
  PutU32(out, 36 + dataBytes);
  PutTag(out, "WAVE");
  PutTag(out, "fmt ");
  PutU32(out, 16);
  PutU16(out, 1);  // PCM
  PutU16(out, static_cast<uint16_t>(wave.channels));
  PutU32(out, static_cast<uint32_t>(wave.rate));
  // Byte rate is rate × blockAlign, e.g. 44100 × 4 = 176400 for stereo.
  PutU32(out, static_cast<uint32_t>(wave.rate) * blockAlign);
  PutU16(out, blockAlign);
  PutU16(out, 16);
  PutTag(out, "data");
  PutU32(out, dataBytes);
  // The cast keeps the two's-complement bits, so -1 is written as FF FF.
  for (int16_t s : wave.samples) PutU16(out, static_cast<uint16_t>(s));
  return out;
}

bool Wave_Decode(const std::vector<uint8_t>& file, WaveData* wave, std::string* why) {
  std::vector<uint8_t> bytes = file;  // the reader's window is over a writable image
  BoundedReader reader(bytes.data(), bytes.size());
  uint32_t riff = 0, riffSize = 0, waveTag = 0;
  reader.U32(&riff);
  reader.U32(&riffSize);
  reader.U32(&waveTag);
  if (!reader.Ok() || riff != ChunkTag("RIFF") || waveTag != ChunkTag("WAVE")) {
    *why = "not a WAV file (no RIFF/WAVE header)";
    return false;
  }
  bool haveFormat = false;
  uint16_t format = 0, channels = 0, bits = 0;
  uint32_t rate = 0;
  // Each pass reads one 8-byte chunk header; chunks other than "fmt " and "data" are skipped.
  while (reader.Remaining() >= 8) {
    uint32_t tag = 0, size = 0;
    reader.U32(&tag);
    reader.U32(&size);
    if (size > reader.Remaining()) {
      *why = std::string("its \"") + TagText(tag).text + "\" chunk claims " + std::to_string(size) + " bytes, " +
             std::to_string(reader.Remaining()) + " are left";
      return false;
    }
    // `chunk` confines the field reads to this chunk's bytes, while `reader` is moved past the
    // chunk by the Skip below.
    BoundedReader chunk = reader.Sub(reader.Position(), size);
    if (tag == ChunkTag("fmt ")) {
      uint32_t byteRate = 0;
      uint16_t blockAlign = 0;
      chunk.Read(&format);
      chunk.Read(&channels);
      chunk.U32(&rate);
      chunk.U32(&byteRate);
      chunk.Read(&blockAlign);
      chunk.Read(&bits);
      // A "fmt " chunk longer than 16 bytes is accepted, and its extra bytes are ignored.
      if (!chunk.Ok()) {
        *why = "its \"fmt \" chunk is " + std::to_string(size) + " bytes, not at least 16";
        return false;
      }
      haveFormat = true;
    } else if (tag == ChunkTag("data")) {
      if (!haveFormat) {
        *why = "its \"data\" chunk comes before a \"fmt \" chunk";
        return false;
      }
      if (format != 1 || bits != 16) {
        *why = "its samples are format " + std::to_string(format) + ", " + std::to_string(bits) +
               " bits; only 16-bit PCM (format 1) is read";
        return false;
      }
      if (channels < 1 || channels > kMaxChannels || rate < 1 || rate > static_cast<uint32_t>(kMaxRate)) {
        *why = std::to_string(channels) + " channels at " + std::to_string(rate) + " Hz is not a sound format";
        return false;
      }
      wave->rate = static_cast<int32_t>(rate);
      wave->channels = channels;
      // A trailing partial frame is dropped: 10 data bytes in stereo give 2 frames, 4 samples.
      const uint64_t frames = size / (2ull * channels);
      wave->samples.resize(frames * channels);
      for (int16_t& s : wave->samples) chunk.I16(&s);
      // Decoding stops at the first "data" chunk; later chunks are not read.
      return true;
    }
    // An odd size also skips one pad byte, capped at what is left, so a file missing its final pad
    // byte still decodes.
    reader.Skip(std::min<uint64_t>(size + (size & 1u), reader.Remaining()));  // chunks are padded to even lengths
  }
  *why = haveFormat ? "it has no \"data\" chunk" : "it has no \"fmt \" chunk";
  return false;
}

WaveData Wave_Tones(int32_t rate, const std::vector<std::vector<ToneSegment>>& channels) {
  WaveData wave;
  wave.rate = rate;
  wave.channels = static_cast<int32_t>(channels.size());
  std::vector<std::vector<int16_t>> lanes;
  size_t frames = 0;
  for (const std::vector<ToneSegment>& segments : channels) {
    std::vector<int16_t> lane;
    double phase = 0;  // in cycles, carried from one segment to the next
    for (const ToneSegment& segment : segments) {
      // The count is truncated, e.g. 60 ms at 22050 Hz is 1323 samples; the 64-bit product keeps
      // ms × rate from overflowing.
      const int64_t count = static_cast<int64_t>(segment.ms) * rate / 1000;
      for (int64_t n = 0; n < count; ++n) {
        // The level moves linearly from `from` toward `to` but stops one step short of `to`.
        const double level = segment.from + (segment.to - segment.from) * static_cast<double>(n) / static_cast<double>(count);
        const double cycles = phase + segment.hz * static_cast<double>(n) / rate;
        // Only the fractional part of the cycle count goes into sin, which keeps its argument
        // small for long tones.
        const double value = level * 32767.0 * std::sin(2.0 * M_PI * (cycles - std::floor(cycles)));
        // Clamped because a level above 1 would overflow int16.
        lane.push_back(static_cast<int16_t>(std::clamp(std::lround(value), -32768L, 32767L)));
      }
      // Carrying the phase lets the next segment continue the wave without a jump.
      phase += segment.hz * static_cast<double>(count) / rate;
      phase -= std::floor(phase);
    }
    frames = std::max(frames, lane.size());
    lanes.push_back(std::move(lane));
  }
  // Shorter channels are padded with zeros to the length of the longest; sample f of channel c
  // goes to f × channels + c.
  wave.samples.assign(frames * lanes.size(), 0);
  for (size_t c = 0; c < lanes.size(); ++c)
    for (size_t f = 0; f < lanes[c].size(); ++f) wave.samples[f * lanes.size() + c] = lanes[c][f];
  return wave;
}
