// The sound device: the one OpenAL device and context that both sound systems play through.
//
// Two ways to open it, one table of operations each (SoundDeviceBackend):
// - window: freealut's alutInit opens the default device, which OpenAL mixes in real time. A
//   machine without a sound device makes alutInit fail: "ALUT Error : %s\n" and sound goes off.
// - loopback (headless runs, and every run with RUNNER_AUDIO_CAPTURE set): OpenAL Soft's loopback
//   device, stereo float at 44,100 Hz, no output limiter, no HRTF; freealut is started without a
//   context of its own. Nothing plays by itself: SoundHardware_Render mixes, at the end of each
//   SoundTick, the clock's time since the device opened less what it already mixed, so under
//   RUNNER_FIXED_CLOCK the mix is exact and the same on every run. Before each block of at most
//   4,096 frames and after the last, it waits (at most half a second of real time each) for the
//   Ogg players and sync groups to take their commands and refill what was played
//   (COggAudio::AwaitPlayers), so a stream starts on a known sample and never starves, however
//   fast the game runs. With a capture path the mix is kept as 16-bit stereo for
//   SoundHardware_WriteCapture.
//
// Main thread only. State: g_sound.device (sound/Sound_State.h).
#pragma once

#include <cstdint>

// The loopback device's rate and channels.
constexpr int32_t kSoundDeviceRate = 44100;
constexpr int32_t kSoundDeviceChannels = 2;

// One way of opening the device.
struct SoundDeviceBackend {
  // Opens the device and makes its context current; false (after logging why) when it cannot.
  bool (*open)();
  // Mixes `frames` frames (loopback only; the window device mixes by itself).
  void (*render)(int32_t frames);
  // Closes what open opened.
  void (*close)();
};

const SoundDeviceBackend* SoundDevice_Window();
const SoundDeviceBackend* SoundDevice_Loopback();

// The backend the environment asks for: loopback when headless or capturing, else window.
const SoundDeviceBackend* SoundDevice_Chosen();

// SoundHardware::Init: nothing while sound is off. Opens the chosen device; when it cannot be
// opened sound goes off (g_sound.disabled) and the game runs silently.
void SoundHardware_Init();
// SoundHardware::Quit: nothing while sound is off or before Init. Audio_Quit, then the device is
// closed (alutExit, the context and the loopback device).
void SoundHardware_Quit();
// Loopback: mixes up to the clock's time since the device opened (kept for the capture when
// capturing). Nothing for the window device or while closed.
void SoundHardware_Render();
// The frames mixed since the device opened (loopback).
int64_t SoundHardware_FramesRendered();

// RUNNER_AUDIO_CAPTURE, or null when it is unset or empty.
const char* SoundHardware_CapturePath();
// Writes what was mixed (nothing with sound off) as a 16-bit stereo 44,100 Hz PCM WAV file.
// False when the file cannot be written.
bool SoundHardware_WriteCapture(const char* path);
// The captured samples (interleaved stereo) and their frame count.
const int16_t* SoundHardware_CaptureSamples(int64_t* frames);

// Audio_CheckError: reads alGetError; a non-zero error is logged as "OpenAL error: %d (%s)\n"
// (error, context) or, with a null context, "OpenAL error: %d\n". False on an error.
bool Audio_CheckError(const char* context);
