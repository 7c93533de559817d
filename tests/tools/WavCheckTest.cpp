// The sound tools: WAV files written and read back (files from anywhere refused with a reason,
// never read past their end), and the capture check on tones made here, each window check passing
// on the sound it describes and failing, with its reason, on one that differs.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "WavCheck.h"
#include "WaveFile.h"

namespace {

// Builds one tone per channel at `rate` and returns it as WAV file bytes. Each channel is a list
// of ToneSegment, read here as frequency in Hz, starting level, ending level and length in ms; a
// frequency and levels of 0 give silence.
std::vector<uint8_t> Tones(int32_t rate, const std::vector<std::vector<ToneSegment>>& channels) {
  return Wave_Encode(Wave_Tones(rate, channels));
}

// Two mono tones added sample by sample.
std::vector<uint8_t> Mix(int32_t rate, const std::vector<ToneSegment>& a, const std::vector<ToneSegment>& b) {
  // `first` is left mutable because the second tone is summed into it and it is then encoded as
  // the mix.
  WaveData first = Wave_Tones(rate, {a});
  const WaveData second = Wave_Tones(rate, {b});
  // Both tones have the same length here, so the bound on the shorter one never cuts anything. The
  // peaks add to at most 0.4 + 0.1 = 0.5 of full scale, so the int16_t narrowing cannot wrap.
  for (size_t i = 0; i < first.samples.size() && i < second.samples.size(); ++i)
    first.samples[i] = static_cast<int16_t>(first.samples[i] + second.samples[i]);
  return Wave_Encode(first);
}

TEST(WaveFileTest, ToneFilesReadBackAndBrokenFilesAreRefusedWithTheirReason) {
  // Channel 0 is 440 Hz at half level for 10 ms and channel 1 is 880 Hz at a quarter for 5 ms. The
  // frame count follows the longer channel: 44100 × 10 / 1000 = 441.
  const WaveData stereo = Wave_Tones(44100, {{{440, 0.5, 0.5, 10}}, {{880, 0.25, 0.25, 5}}});
  ASSERT_EQ(stereo.Frames(), 441u);
  // Samples are interleaved, so frame f of channel c is at 2 * f + c. Frame 300 is past the
  // roughly 220 frames of channel 1's 5 ms.
  EXPECT_EQ(stereo.samples[2 * 300 + 1], 0) << "the shorter channel is padded with silence";
  const std::vector<uint8_t> file = Wave_Encode(stereo);
  // The size is a 44-byte header plus 441 frames × 2 channels × 2 bytes, which is 1808 bytes. The
  // `data` chunk's 1764 bytes are the count the oversized-chunk case reports.
  ASSERT_EQ(file.size(), 44u + 441u * 4u);
  WaveData back;
  std::string why;
  // `why` is only filled on failure, so it is streamed to explain a failed assertion.
  ASSERT_TRUE(Wave_Decode(file, &back, &why)) << why;
  EXPECT_EQ(back.rate, 44100);
  EXPECT_EQ(back.channels, 2);
  EXPECT_EQ(back.samples, stereo.samples);
  // A whole number of cycles loops without a step: the sample after the last is the first.
  const WaveData loop = Wave_Tones(22050, {{{440, 0.5, 0.5, 1000}}});
  // Each tone starts at phase zero.
  EXPECT_EQ(loop.samples.front(), 0);
  // 1000 ms of 440 Hz is exactly 440 cycles, so the last sample is one step before phase zero: 0.5
  // × 32767 × sin(−2π·440/22050). The tolerance of 1 absorbs rounding.
  EXPECT_NEAR(loop.samples.back(), -static_cast<int>(std::lround(0.5 * 32767 * std::sin(2 * M_PI * 440 / 22050))), 1);

  // Byte patches of `file` and what each must give.
  struct Case {
    size_t at;             // where the patch goes
    std::string bytes;     // the patch (a cut when `cut` is set)
    bool cut;              // keep only the first `at` bytes
    const char* why;       // the reason given; nullptr: read
    size_t frames;         // frames read when it is read
  };
  // Offsets follow the standard 44-byte WAV layout: 0 "RIFF", 8 "WAVE", 12 "fmt ", 16 fmt size, 20
  // format tag, 22 channel count, 34 bits per sample, 36 "data", 40 data size. A cut to 6 bytes
  // leaves no full header. Renaming the chunk at 12 to "LIST" makes `data` come first.
  const Case cases[] = {
      {0, "RIFX", false, "not a WAV file (no RIFF/WAVE header)", 0},
      {8, "AVI ", false, "not a WAV file (no RIFF/WAVE header)", 0},
      {6, "", true, "not a WAV file (no RIFF/WAVE header)", 0},
      {40, std::string("\xFF\xFF\xFF\x7F", 4), false, "its \"data\" chunk claims 2147483647 bytes, 1764 are left", 0},
      {16, std::string("\x0C\x00\x00\x00", 4), false, "its \"fmt \" chunk is 12 bytes, not at least 16", 0},
      {20, std::string("\x03\x00", 2), false, "its samples are format 3, 16 bits; only 16-bit PCM (format 1) is read", 0},
      {34, std::string("\x08\x00", 2), false, "its samples are format 1, 8 bits; only 16-bit PCM (format 1) is read", 0},
      {22, std::string("\x00\x00", 2), false, "0 channels at 44100 Hz is not a sound format", 0},
      {36, "junk", false, "it has no \"data\" chunk", 0},
      {12, "LIST", false, "its \"data\" chunk comes before a \"fmt \" chunk", 0},
      {40, std::string("\x92\x01\x00\x00", 4), false, nullptr, 100},  // 402 bytes: the half frame is dropped
  };
  // Every case patches a fresh copy of `file`, so patches never stack.
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string("patch at ") + std::to_string(c.at));
    std::vector<uint8_t> patched = file;
    if (c.cut) {
      // A cut truncates the file, while other patches overwrite bytes in place and keep the size.
      patched.resize(c.at);
    } else {
      std::memcpy(&patched[c.at], c.bytes.data(), c.bytes.size());
    }
    WaveData wave;
    // `why` is cleared so a reason left over from the previous case cannot satisfy this one.
    why.clear();
    // Decoding must succeed exactly when the case expects no reason.
    EXPECT_EQ(Wave_Decode(patched, &wave, &why), c.why == nullptr);
    if (c.why != nullptr) EXPECT_EQ(why, c.why);
    else EXPECT_EQ(wave.Frames(), c.frames);
  }
}

TEST(WavCheckTest, EachWindowCheckPassesOnItsSoundAndFailsWithItsReasonOnAnother) {
  const std::vector<ToneSegment> a440 = {{440, 0.5, 0.5, 500}};
  // This is mono, 500 ms, 440 Hz at half level. Its RMS is 0.5 / √2 ≈ 0.3535, the figure the level
  // cases expect.
  const std::vector<uint8_t> tone = Tones(22050, {a440});
  // 200 ms of 440 Hz, 200 ms of silence, 200 ms of 660 Hz at a quarter.
  const std::vector<uint8_t> sequence = Tones(44100, {{{440, 0.5, 0.5, 200}, {0, 0, 0, 200}, {660, 0.25, 0.25, 200}}});
  // Both channels are at half level, so their RMS values are equal, which the louder_than_other
  // cases rely on.
  const std::vector<uint8_t> stereo = Tones(44100, {a440, {{880, 0.5, 0.5, 500}}});
  // The 440 Hz tone at 0.4 dominates the frequency check. The 660 Hz tone at 0.1 is present but
  // below a tone_level of 0.2.
  const std::vector<uint8_t> mixed = Mix(44100, {{440, 0.4, 0.4, 500}}, {{660, 0.1, 0.1, 500}});
  // The level rises from 0.05 to 0.6 over 400 ms, which is a rising ramp.
  const std::vector<uint8_t> swell = Tones(44100, {{{440, 0.05, 0.6, 400}}});
  // Each half falls on its own, but the level steps up from about 0.2 to 0.5 at 200 ms, so 0–400
  // ms is not falling while 0–200 ms is.
  const std::vector<uint8_t> bump = Tones(44100, {{{440, 0.6, 0.2, 200}, {440, 0.5, 0.1, 200}}});
  // Stereo with no frames, so the duration is 0 ms.
  const std::vector<uint8_t> empty = Wave_Encode(WaveData{44100, 2, {}});

  struct Case {
    const std::vector<uint8_t>* capture;
    const char* config;
    // 0 means every window passes, 1 means some window fails, and 2 means the config or the
    // capture cannot be read.
    int status;
    const char* finding;  // a line of the report must start with it ("" for none)
    const char* why;
  };
  // Frequency is matched within 1 % of the expected value. 444 and 436 are 0.9 % from 440 and
  // pass, while 440 against 435 is off by 1.15 % and fails. A finding may be only the start of its
  // report line where the rest depends on sample values.
  const Case cases[] = {
      {&tone, R"({"rate": 22050, "channels": 1, "windows": [{"start_ms": 0, "end_ms": 500, "rms": [0.35, 0.36],
                  "frequency": 440, "tones": [440], "absent": [450, 660]}]})",
       0, "", "a steady tone: its level, frequency and no other tone"},
      {&tone, R"({"windows": [{"start_ms": 0, "end_ms": 500, "frequency": 444}, {"start_ms": 0, "end_ms": 500, "frequency": 436}]})",
       0, "", "the frequency within 1 %"},
      {&tone, R"({"windows": [{"start_ms": 0, "end_ms": 500, "frequency": 435, "what": "the tone"}]})", 1,
       "window 0 (the tone), 0-500 ms, channel 0: dominant frequency 440.00 Hz, expected 435.00 Hz within 1 %",
       "the frequency more than 1 % off"},
      {&tone, R"({"windows": [{"start_ms": 100, "end_ms": 200, "rms": [0.4, 0.5]}]})", 1,
       "window 0, 100-200 ms, channel 0: RMS 0.3535, expected 0.4000 to 0.5000", "the level too low"},
      {&tone, R"({"rate": 44100, "channels": 2})", 1, "tone.wav: 22050 Hz, expected 44100 Hz", "the wrong format"},
      {&sequence, R"({"windows": [{"start_ms": 200, "end_ms": 400, "silent": true},
                                  {"start_ms": 400, "end_ms": 600, "frequency": 660, "rms": [0.17, 0.18], "absent": [440]}]})",
       0, "", "silence between two tones"},
      {&sequence, R"({"windows": [{"start_ms": 150, "end_ms": 400, "silent": true}]})", 1,
       "window 0, 150-400 ms, channel 0: not silent: a sample of ", "a tone before the silence"},
      {&sequence, R"({"windows": [{"start_ms": 0, "end_ms": 200, "absent": [440]}, {"start_ms": 250, "end_ms": 350, "tones": [660]}]})",
       1, "window 0, 0-200 ms, channel 0: a 440.0 Hz tone that should be absent: level 0.5000", "tones present and absent"},
      {&sequence, R"({"windows": [{"start_ms": 250, "end_ms": 350, "tones": [660]}]})", 1,
       "window 0, 250-350 ms, channel 0: no 660.0 Hz tone: level 0.0000, below 0.0100", "a tone missing from silence"},
      {&sequence, R"({"windows": [{"start_ms": 250, "end_ms": 350, "frequency": 660}]})", 1,
       "window 0, 250-350 ms, channel 0: no dominant frequency (0 rising zero crossings)", "no frequency in silence"},
      {&stereo, R"({"windows": [{"start_ms": 0, "end_ms": 500, "channel": 1, "frequency": 880, "absent": [440]},
                               {"start_ms": 0, "end_ms": 500, "channel": 0, "frequency": 440, "absent": [880]}]})",
       0, "", "each channel on its own"},
      {&tone, R"({"windows": [{"start_ms": 0, "end_ms": 500, "channel": 1}]})", 1,
       "window 0, 0-500 ms, channel 1: the capture has 1 channel(s)", "a channel the capture lacks"},
      {&tone, R"({"windows": [{"start_ms": 400, "end_ms": 600}]})", 1,
       "window 0, 400-600 ms, channel 0: the capture ends at 500.0 ms", "a window past the end"},
      {&mixed, R"({"windows": [{"start_ms": 0, "end_ms": 500, "frequency": 440, "tones": [440, 660], "absent": [550, 880]}]})",
       0, "", "two tones: the louder one dominates, both are present"},
      {&mixed, R"({"windows": [{"start_ms": 0, "end_ms": 500, "tones": [660], "tone_level": 0.2}]})", 1,
       "window 0, 0-500 ms, channel 0: no 660.0 Hz tone: level 0.1000, below 0.2000", "a quiet tone below its level"},
      {&swell, R"({"windows": [{"start_ms": 0, "end_ms": 400, "ramp": "rising"}]})", 0, "", "a rising ramp"},
      {&swell, R"({"windows": [{"start_ms": 0, "end_ms": 400, "ramp": "falling"}]})", 1,
       "window 0, 0-400 ms, channel 0: not falling: the RMS goes from 0.0", "a rising ramp is not falling"},
      {&bump, R"({"windows": [{"start_ms": 0, "end_ms": 400, "ramp": "falling"}]})", 1,
       "window 0, 0-400 ms, channel 0: not falling: the slice at 200 ms has RMS 0.3402 after 0.1564", "a fall with a step up"},
      {&bump, R"({"windows": [{"start_ms": 0, "end_ms": 200, "ramp": "falling"}]})", 0, "", "the fall before the step"},
      {&tone, R"({"windows": [{"start_ms": 0, "end_ms": 500, "ramp": "rising"}]})", 1,
       "window 0, 0-500 ms, channel 0: not rising: the RMS goes from 0.35", "a steady tone is no ramp"},
      {&sequence, R"({"windows": [{"start_ms": 200, "end_ms": 400, "ramp": "falling"}]})", 1,
       "window 0, 200-400 ms, channel 0: not falling: the window is silent", "silence is no ramp"},
      {&tone, R"({"windows": [{"start_ms": 0, "end_ms": 500, "no_gap_ms": 5}]})", 0, "", "a steady tone has no gap"},
      {&sequence, R"({"windows": [{"start_ms": 100, "end_ms": 500, "no_gap_ms": 5}]})", 1,
       "window 0, 100-500 ms, channel 0: a gap: the 5-ms slice at 199.8 ms has RMS 0.0397", "silence between tones is a gap"},
      {&stereo, R"({"windows": [{"start_ms": 0, "end_ms": 500, "channel": 0, "louder_than_other": 1.0}]})", 0, "",
       "equal levels are 1 times each other"},
      {&stereo, R"({"windows": [{"start_ms": 0, "end_ms": 500, "channel": 1, "louder_than_other": 2}]})", 1,
       "window 0, 0-500 ms, channel 1: RMS 0.3535, the other channel's 0.3535: expected at least 2.00 times it",
       "not twice as loud"},
      {&tone, R"({"windows": [{"start_ms": 0, "end_ms": 500, "louder_than_other": 2}]})", 1,
       "window 0, 0-500 ms, channel 0: the capture has no other channel", "a mono capture"},
      {&empty, R"({"duration_ms": [0, 0]})", 0, "", "an empty capture"},
      {&tone, R"({"duration_ms": [0, 0]})", 1, "tone.wav: 500.0 ms long, expected 0.0 to 0.0 ms", "sound where none is due"},
      {&tone, R"({"windows": [{"start_ms": 0, "end_ms": 500, "silence": true}]})", 2,
       "window 0: unknown field \"silence\"", "a misspelt check"},
      {&tone, R"({"windows": [{"start_ms": 0, "end_ms": 500, "ramp": "up"}]})", 2,
       "window 0, 0-500 ms, channel 0: \"ramp\" must be \"rising\" or \"falling\"", "an unknown ramp"},
      {&tone, R"({"windows": [{"start_ms": 0}]})", 2, "window 0: \"start_ms\" and \"end_ms\" are required", "no end"},
      {&tone, R"({"windows": [{"start_ms": 300, "end_ms": 200}]})", 2,
       "window 0, 300-200 ms, channel 0: the window must start at 0 ms or later and end after its start", "an end before the start"},
      {&tone, R"({"windows": [)", 2, "capture.json: not one JSON object", "a broken capture.json"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    // "tone.wav" is the name that prefixes format and duration findings in the report.
    const WavCheckResult result = WavCheck_Run(*c.capture, c.config, "tone.wav");
    EXPECT_EQ(result.status, c.status) << result.report;
    if (c.finding[0] != '\0') {
      // A finding counts only at the start of the report or right after a newline, so it must open
      // a line; a prefix is enough.
      const bool found = result.report.rfind(c.finding, 0) == 0 || result.report.find(std::string("\n") + c.finding) != std::string::npos;
      EXPECT_TRUE(found) << result.report;
    }
    // Passing and failing reports each end with a summary line that these two checks look for.
    if (c.status == 0) {
      EXPECT_NE(result.report.find(": every window passes"), std::string::npos) << result.report;
    } else if (c.status == 1) {
      EXPECT_NE(result.report.find(" windows fail\n"), std::string::npos) << result.report;
    }
  }
  // A capture that is no WAV file is bad input.
  const std::vector<uint8_t> text = {'n', 'o', 'p', 'e'};
  // An unreadable capture gives status 2, with the decoder's own reason after the given file name.
  const WavCheckResult garbage = WavCheck_Run(text, "{}", "capture.wav");
  EXPECT_EQ(garbage.status, 2);
  EXPECT_EQ(garbage.report, "capture.wav: not a WAV file (no RIFF/WAVE header)\n");
}

}  // namespace
