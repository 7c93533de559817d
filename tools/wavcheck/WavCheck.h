// Checks a captured sound (a 16-bit PCM WAV file) against the windows of a capture.json:
//
//   {
//     "rate": 44100, "channels": 2,     the capture's format (each optional)
//     "duration_ms": [0, 0],            the capture's length must lie in this range (optional)
//     "windows": [
//       {"what": "the looping 440 Hz tone", "start_ms": 100, "end_ms": 600, "channel": 0,
//        "silent": true,                 no sample above 0.001 of full scale
//        "rms": [0.3, 0.4],              the RMS level lies in this range (full scale = 1)
//        "frequency": 440,               the dominant frequency, by rising zero crossings, within 1 %
//        "tones": [440], "absent": [660], Goertzel levels (Hann window, as a sine's peak) at least
//        "tone_level": 0.01,               / below "tone_level" (default 0.01)
//        "ramp": "falling",              the RMS of 20-ms slices rises or falls (see WavCheck.cpp)
//        "no_gap_ms": 5,                 no slice this long (taken every half slice) has an RMS
//                                          under half the window's: a loop point without a gap
//        "louder_than_other": 2}         a stereo capture: the channel's RMS is at least this many
//                                          times the other channel's (and not 0)
//     ]
//   }
//
// A window covers [start_ms, end_ms) of one channel (0 left, 1 right; default 0) and must lie
// inside the capture. Every check of a window is optional; a key not listed here is refused, so a
// misspelt check never goes unnoticed.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

struct WavCheckResult {
  int status = 2;      // 0 every window passes, 1 a window or the format fails, 2 bad input
  std::string report;  // one line per finding, then a summary line
};

// `name` is how the capture is called in the report.
WavCheckResult WavCheck_Run(const std::vector<uint8_t>& capture, const std::string& configText,
                            const std::string& name);
