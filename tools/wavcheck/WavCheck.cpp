/*
 * Checks a decoded 16-bit capture against a JSON spec. WavCheck_Run parses the config and the WAV,
 * then compares the capture's rate, channel count and length. It then cuts each listed window out
 * of one channel into a Window and hands it to CheckWindow, which runs every check present in that
 * window's object. Helpers validate JSON values and throw ConfigError, which the run turns into
 * status 2; ordinary failures are collected as findings that become the report. RMS, Goertzel tone
 * level and zero-crossing frequency are the measurements the checks share.
 */
#include "WavCheck.h"

#include <json-c/json.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <set>
#include <stdexcept>

#include "WaveFile.h"

namespace {

// Bad input: a configuration that cannot be used.
struct ConfigError : std::runtime_error {
  using std::runtime_error::runtime_error;
};

// Silence: no sample above this fraction of full scale (-60 dBFS, 33 steps of 16 bits).
constexpr double kSilentPeak = 0.001;
// The dominant frequency may be this far off, as a fraction.
constexpr double kFrequencyTolerance = 0.01;
// The default level at which a tone counts as present.
constexpr double kToneLevel = 0.01;
// Ramps: slices of 20 ms; a slice may go against the ramp by 5 % of the loudest slice, and the
// last slice must differ from the first by 10 % of it.
constexpr double kSliceMs = 20;
constexpr double kRampSlack = 0.05;
constexpr double kRampRise = 0.10;
// A gap: a slice whose RMS is below this fraction of the window's.
constexpr double kGapLevel = 0.5;

// Every caller passes at most three numbers; snprintf ignores arguments the format does not use,
// and text beyond 159 characters is cut off.
std::string Format(const char* format, double a, double b = 0, double c = 0) {
  char text[160];
  std::snprintf(text, sizeof text, format, a, b, c);
  return text;
}

// Accepts JSON integers as well as doubles and returns both as double; any other type, including
// JSON null, is a configuration error.
double Number(json_object* value, const std::string& what) {
  if (!json_object_is_type(value, json_type_int) && !json_object_is_type(value, json_type_double))
    throw ConfigError(what + " must be a number");
  return json_object_get_double(value);
}

// A [low, high] pair of numbers.
std::pair<double, double> Range(json_object* value, const std::string& what) {
  if (!json_object_is_type(value, json_type_array) || json_object_array_length(value) != 2)
    throw ConfigError(what + " must be a list of two numbers: low, high");
  const double low = Number(json_object_array_get_idx(value, 0), what);
  const double high = Number(json_object_array_get_idx(value, 1), what);
  // Equal ends are allowed, so [0.5, 0.5] demands that exact value.
  if (low > high) throw ConfigError(what + ": the low end is above the high end");
  return {low, high};
}

std::vector<double> Frequencies(json_object* value, const std::string& what) {
  if (!json_object_is_type(value, json_type_array)) throw ConfigError(what + " must be a list of frequencies");
  std::vector<double> list;
  for (size_t i = 0; i < json_object_array_length(value); ++i) {
    const double hz = Number(json_object_array_get_idx(value, i), what);
    // Written as !(hz > 0) so that zero and negative frequencies are refused.
    if (!(hz > 0)) throw ConfigError(what + ": a frequency must be above 0 Hz");
    list.push_back(hz);
  }
  return list;
}

// Every key of the object must be in `known`; the first other key stops the whole run as a
// configuration error.
void RefuseUnknownKeys(json_object* object, const std::set<std::string>& known, const std::string& what) {
  json_object_object_foreach(object, key, value) {
    (void)value;
    if (known.count(key) == 0) throw ConfigError(what + ": unknown field \"" + key + "\"");
  }
}

// The samples of one window of one channel, as fractions of full scale.
struct Window {
  std::vector<double> samples;
  std::vector<double> other;  // the other channel of a stereo capture, else empty
  int32_t rate = 0;
  // Used only to report positions in capture time, not to index samples.
  double startMs = 0;
};

double Rms(const double* samples, size_t count) {
  // An empty span has RMS 0 rather than dividing by zero.
  if (count == 0) return 0;
  double sum = 0;
  for (size_t i = 0; i < count; ++i) sum += samples[i] * samples[i];
  return std::sqrt(sum / static_cast<double>(count));
}

// The level of `hz` in the window as the peak of a sine (Goertzel over a Hann window, which keeps
// a loud tone from leaking into bins a few hertz away).
double ToneLevel(const Window& w, double hz) {
  const size_t n = w.samples.size();
  if (n < 2) return 0;
  // Goertzel recurrence with coeff = 2cos(2π·hz/rate); s1 and s2 hold the last two filter outputs.
  // The Hann weight divides by n - 1, hence the n < 2 guard above.
  const double coeff = 2.0 * std::cos(2.0 * M_PI * hz / w.rate);
  double s1 = 0, s2 = 0, weights = 0;
  for (size_t i = 0; i < n; ++i) {
    // The weight runs from 0 at both ends to 1 in the middle; the sum of the weights (about n/2)
    // normalises the result below.
    const double weight = 0.5 - 0.5 * std::cos(2.0 * M_PI * static_cast<double>(i) / static_cast<double>(n - 1));
    const double s0 = weight * w.samples[i] + coeff * s1 - s2;
    s2 = s1;
    s1 = s0;
    weights += weight;
  }
  // The squared magnitude, clamped at zero because rounding can make it slightly negative before
  // the square root.
  const double power = std::max(0.0, s1 * s1 + s2 * s2 - coeff * s1 * s2);
  // A sine of peak A gives a magnitude near A·weights/2, so doubling and dividing by the weights
  // returns A, e.g. 0.5 for a half-scale tone.
  return 2.0 * std::sqrt(power) / weights;
}

// The dominant frequency from the rising zero crossings (interpolated between samples); 0 with
// fewer than two crossings.
double ZeroCrossingFrequency(const Window& w, int* crossings) {
  double first = -1, last = -1;
  *crossings = 0;
  for (size_t i = 1; i < w.samples.size(); ++i) {
    const double a = w.samples[i - 1], b = w.samples[i];
    // Only a step from negative to zero-or-above counts, so a sample sitting exactly at zero
    // yields one crossing, not two.
    if (!(a < 0 && b >= 0)) continue;
    // Linear interpolation: a = -0.2, b = 0.6 puts the crossing a quarter of the way past sample
    // i-1.
    const double at = static_cast<double>(i - 1) + a / (a - b);
    if (first < 0) first = at;
    last = at;
    ++*crossings;
  }
  if (*crossings < 2 || last <= first) return 0;
  // crossings - 1 whole cycles span last - first samples: 11 crossings 1002.3 samples apart at
  // 44100 Hz give 10·44100/1002.3 ≈ 440 Hz.
  return (*crossings - 1) * w.rate / (last - first);
}

// Checks one window; each failure becomes a line of `findings` starting with `label`.
void CheckWindow(json_object* spec, const Window& w, const std::string& label, std::vector<std::string>* findings) {
  json_object* value = nullptr;
  // Findings are collected, not thrown, so every check in the window still runs; only malformed
  // spec values throw ConfigError.
  const auto fail = [&](const std::string& text) { findings->push_back(label + ": " + text); };
  const std::vector<double>& s = w.samples;

  if (json_object_object_get_ex(spec, "silent", &value)) {
    if (!json_object_is_type(value, json_type_boolean)) throw ConfigError(label + ": \"silent\" must be true or false");
    // Tracks the index of the largest magnitude so a failure can say when it occurs; an empty
    // window has peak 0 and so counts as silent.
    size_t loudest = 0;
    for (size_t i = 0; i < s.size(); ++i)
      if (std::fabs(s[i]) > std::fabs(s[loudest])) loudest = i;
    const double peak = s.empty() ? 0 : std::fabs(s[loudest]);
    if (json_object_get_boolean(value) && peak > kSilentPeak)
      fail(Format("not silent: a sample of %.4f at %.1f ms (silence is at most %.3f)", peak,
                  w.startMs + 1000.0 * static_cast<double>(loudest) / w.rate, kSilentPeak));
    if (!json_object_get_boolean(value) && peak <= kSilentPeak) fail(Format("silent (peak %.4f), expected sound", peak));
  }
  if (json_object_object_get_ex(spec, "rms", &value)) {
    const auto [low, high] = Range(value, label + ": \"rms\"");
    const double rms = Rms(s.data(), s.size());
    if (rms < low || rms > high) fail(Format("RMS %.4f, expected %.4f to %.4f", rms, low, high));
  }
  if (json_object_object_get_ex(spec, "louder_than_other", &value)) {
    const double times = Number(value, label + ": \"louder_than_other\"");
    const double rms = Rms(s.data(), s.size()), other = Rms(w.other.data(), w.other.size());
    // `other` is filled only for stereo captures, so mono captures and captures with more than two
    // channels fail here.
    if (w.other.empty()) {
      fail("the capture has no other channel");
    } else if (!(rms >= times * other) || rms == 0) {
      fail(Format("RMS %.4f, the other channel's %.4f: expected at least %.2f times it", rms, other, times));
    }
  }
  if (json_object_object_get_ex(spec, "frequency", &value)) {
    const double hz = Number(value, label + ": \"frequency\"");
    int crossings = 0;
    const double measured = ZeroCrossingFrequency(w, &crossings);
    // Fewer than two rising crossings leave no period to measure, so the check fails instead of
    // comparing 0 Hz.
    if (crossings < 2)
      fail(Format("no dominant frequency (%.0f rising zero crossings), expected %.1f Hz", crossings, hz));
    else if (std::fabs(measured - hz) > kFrequencyTolerance * hz)
      fail(Format("dominant frequency %.2f Hz, expected %.2f Hz within %.0f %%", measured, hz, kFrequencyTolerance * 100));
  }
  // One threshold serves both lists: a present tone needs a level at or above it, an absent tone a
  // level strictly below it.
  double toneLevel = kToneLevel;
  if (json_object_object_get_ex(spec, "tone_level", &value)) toneLevel = Number(value, label + ": \"tone_level\"");
  if (json_object_object_get_ex(spec, "tones", &value)) {
    for (double hz : Frequencies(value, label + ": \"tones\"")) {
      const double level = ToneLevel(w, hz);
      if (level < toneLevel) fail(Format("no %.1f Hz tone: level %.4f, below %.4f", hz, level, toneLevel));
    }
  }
  if (json_object_object_get_ex(spec, "absent", &value)) {
    for (double hz : Frequencies(value, label + ": \"absent\"")) {
      const double level = ToneLevel(w, hz);
      if (level >= toneLevel) fail(Format("a %.1f Hz tone that should be absent: level %.4f, not below %.4f", hz, level, toneLevel));
    }
  }
  if (json_object_object_get_ex(spec, "no_gap_ms", &value)) {
    const double ms = Number(value, label + ": \"no_gap_ms\"");
    // For example, 5 ms at 44100 Hz is a 220-sample slice, stepped by 110; the slice must fit
    // inside the window.
    const size_t slice = static_cast<size_t>(ms * w.rate / 1000.0);
    if (!(ms > 0) || slice == 0 || slice > s.size()) throw ConfigError(label + ": \"no_gap_ms\" must be a slice inside the window");
    const double level = Rms(s.data(), s.size());
    // Slices that overlap by half, so a gap straddling two slices is still seen whole.
    for (size_t at = 0; at + slice <= s.size(); at += std::max<size_t>(1, slice / 2)) {
      const double rms = Rms(&s[at], slice);
      // Each slice is measured against the whole window's RMS, and only the first gap is reported.
      if (rms < kGapLevel * level) {
        fail(Format("a gap: the %.0f-ms slice at %.1f ms", ms, w.startMs + 1000.0 * static_cast<double>(at) / w.rate) +
             Format(" has RMS %.4f, under half the window's %.4f", rms, level));
        break;
      }
    }
  }
  if (json_object_object_get_ex(spec, "ramp", &value)) {
    const std::string ramp = json_object_is_type(value, json_type_string) ? json_object_get_string(value) : "";
    if (ramp != "rising" && ramp != "falling") throw ConfigError(label + ": \"ramp\" must be \"rising\" or \"falling\"");
    // 20 ms is 882 samples at 44100 Hz and 441 at 22050; samples after the last whole slice are
    // dropped.
    const size_t slice = static_cast<size_t>(kSliceMs * w.rate / 1000.0);
    std::vector<double> levels;
    for (size_t at = 0; slice > 0 && at + slice <= s.size(); at += slice) levels.push_back(Rms(&s[at], slice));
    if (levels.size() < 2) throw ConfigError(label + ": a ramp needs a window of at least two 20-ms slices");
    const double loudest = *std::max_element(levels.begin(), levels.end());
    const double sign = ramp == "rising" ? 1.0 : -1.0;
    std::string against;
    for (size_t i = 1; i < levels.size() && against.empty(); ++i) {
      // `sign` turns a falling ramp into a rising one so one test serves both. A step against the
      // ramp by more than 5 % of the loudest slice is recorded, and the loop stops at the first
      // such step.
      if (sign * (levels[i] - levels[i - 1]) < -kRampSlack * loudest)
        against = Format("the slice at %.0f ms has RMS %.4f", w.startMs + static_cast<double>(i) * kSliceMs, levels[i]) +
                  Format(" after %.4f", levels[i - 1]);
    }
    // The net change from first to last slice must reach 10 % of the loudest: rising levels 0.10,
    // 0.20, 0.30 give 0.20 against a required 0.03.
    const double change = sign * (levels.back() - levels.front());
    // Only one reason is reported, in this order: silence, too little net change, then a step
    // against the ramp.
    if (loudest <= kSilentPeak)
      fail("not " + ramp + ": the window is silent");
    else if (change < kRampRise * loudest)
      fail("not " + ramp + Format(": the RMS goes from %.4f to %.4f over the window", levels.front(), levels.back()));
    else if (!against.empty())
      fail("not " + ramp + ": " + against);
  }
}

}  // namespace

WavCheckResult WavCheck_Run(const std::vector<uint8_t>& capture, const std::string& configText,
                            const std::string& name) {
  WavCheckResult result;
  json_tokener* tokener = json_tokener_new();
  // The length counts the terminating NUL, which json-c reads as the end of the text.
  json_object* config = json_tokener_parse_ex(tokener, configText.c_str(), static_cast<int>(configText.size()) + 1);
  const bool parsed = json_tokener_get_error(tokener) == json_tokener_success;
  json_tokener_free(tokener);
  // Releases the parsed object on every return path, including the ConfigError return.
  struct Release {
    json_object* object;
    ~Release() { json_object_put(object); }
  } release{config};
  // result.status starts at 2, so these early returns report bad input.
  if (!parsed || !json_object_is_type(config, json_type_object)) {
    result.report = "capture.json: not one JSON object\n";
    return result;
  }
  WaveData wave;
  std::string why;
  if (!Wave_Decode(capture, &wave, &why)) {
    result.report = name + ": " + why + "\n";
    return result;
  }
  std::vector<std::string> findings;
  size_t windowCount = 0, failedWindows = 0;
  try {
    RefuseUnknownKeys(config, {"rate", "channels", "duration_ms", "windows"}, "capture.json");
    json_object* value = nullptr;
    // Length in milliseconds, e.g. 22050 frames at 44100 Hz is 500 ms; each window's end is
    // checked against it.
    const double durationMs = 1000.0 * static_cast<double>(wave.Frames()) / wave.rate;
    if (json_object_object_get_ex(config, "rate", &value) && Number(value, "capture.json: \"rate\"") != wave.rate)
      findings.push_back(name + Format(": %.0f Hz, expected %.0f Hz", wave.rate, Number(value, "")));
    if (json_object_object_get_ex(config, "channels", &value) &&
        Number(value, "capture.json: \"channels\"") != wave.channels)
      findings.push_back(name + Format(": %.0f channels, expected %.0f", wave.channels, Number(value, "")));
    if (json_object_object_get_ex(config, "duration_ms", &value)) {
      const auto [low, high] = Range(value, "capture.json: \"duration_ms\"");
      if (durationMs < low || durationMs > high)
        findings.push_back(name + Format(": %.1f ms long, expected %.1f to %.1f ms", durationMs, low, high));
    }
    // Taken before any window adds findings, so a rate, channel or length mismatch alone still
    // gives status 1.
    const bool formatFailed = !findings.empty();
    json_object* windows = nullptr;
    if (json_object_object_get_ex(config, "windows", &windows) && !json_object_is_type(windows, json_type_array))
      throw ConfigError("capture.json: \"windows\" must be a list");
    // A config without "windows" checks only the format and passes with zero windows.
    windowCount = windows != nullptr ? json_object_array_length(windows) : 0;
    for (size_t i = 0; i < windowCount; ++i) {
      json_object* spec = json_object_array_get_idx(windows, i);
      std::string label = "window " + std::to_string(i);
      if (!json_object_is_type(spec, json_type_object)) throw ConfigError(label + " must be an object");
      RefuseUnknownKeys(spec, {"what", "start_ms", "end_ms", "channel", "silent", "rms", "frequency", "tones", "absent",
                               "tone_level", "ramp", "no_gap_ms", "louder_than_other"}, label);
      if (json_object_object_get_ex(spec, "what", &value)) label += " (" + std::string(json_object_get_string(value)) + ")";
      json_object* start = nullptr;
      json_object* end = nullptr;
      if (!json_object_object_get_ex(spec, "start_ms", &start) || !json_object_object_get_ex(spec, "end_ms", &end))
        throw ConfigError(label + ": \"start_ms\" and \"end_ms\" are required");
      const double startMs = Number(start, label + ": \"start_ms\""), endMs = Number(end, label + ": \"end_ms\"");
      double channelNumber = 0;
      if (json_object_object_get_ex(spec, "channel", &value)) channelNumber = Number(value, label + ": \"channel\"");
      label += Format(", %.0f-%.0f ms, channel %.0f", startMs, endMs, channelNumber);
      // Impossible bounds are bad input (status 2). A missing channel or a window past the
      // capture's end is instead a failed window, and the remaining windows still run.
      if (!(startMs >= 0 && endMs > startMs)) throw ConfigError(label + ": the window must start at 0 ms or later and end after its start");
      // Refuses fractional channel numbers such as 0.5 as well as out-of-range ones.
      if (!(channelNumber >= 0 && channelNumber < wave.channels) || channelNumber != std::floor(channelNumber)) {
        findings.push_back(label + Format(": the capture has %.0f channel(s)", wave.channels));
        ++failedWindows;
        continue;
      }
      if (endMs > durationMs) {
        findings.push_back(label + Format(": the capture ends at %.1f ms", durationMs));
        ++failedWindows;
        continue;
      }
      const int32_t channel = static_cast<int32_t>(channelNumber);
      Window w;
      w.rate = wave.rate;
      w.startMs = startMs;
      // Milliseconds are rounded to frames: 100 to 600 ms at 44100 Hz is frames 4410 up to 26460.
      // The min keeps the rounded end inside the capture.
      const size_t first = static_cast<size_t>(std::llround(startMs * wave.rate / 1000.0));
      const size_t last = std::min(wave.Frames(), static_cast<size_t>(std::llround(endMs * wave.rate / 1000.0)));
      for (size_t f = first; f < last; ++f) w.samples.push_back(wave.At(f, channel));
      if (wave.channels == 2) {
        // 1 - channel picks the opposite side of a stereo capture.
        for (size_t f = first; f < last; ++f) w.other.push_back(wave.At(f, 1 - channel));
      }
      const size_t before = findings.size();
      CheckWindow(spec, w, label, &findings);
      // failedWindows counts windows with at least one finding, not the findings themselves.
      if (findings.size() != before) ++failedWindows;
    }
    if (failedWindows > 0 || formatFailed) result.status = 1;
    else result.status = 0;
  } catch (const ConfigError& e) {
    // A config error drops the findings gathered so far; the report holds only the error line.
    result.report = std::string(e.what()) + "\n";
    result.status = 2;
    return result;
  }
  // Findings come first, then one summary line.
  for (const std::string& line : findings) result.report += line + "\n";
  if (result.status == 0)
    result.report += name + ": every window passes (" + std::to_string(windowCount) + ")\n";
  else
    result.report += name + ": " + std::to_string(failedWindows) + " of " + std::to_string(windowCount) +
                     " windows fail\n";
  return result;
}
