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

// ---- The legacy player's back end (SoundHardware) ----
//
// WAV sounds: one OpenAL buffer and four sources each (HardwareSound, sound/Sound_State.h),
// played in turn, so up to four copies overlap and a fifth play restarts the first. Music: one
// piece at a time through the media layer (os/OS_Mci.h) under the alias "MediaFile" n. Fades
// move in whole steps of the room's speed, one per SoundHardware_Tick. Every operation does
// nothing while sound is off.

struct HardwareSound;

// SoundHardware::Load: the WAV image (checked by the chunk walk, then freealut) in a new
// HardwareSound with its four sources; null (logged "ALUT error on load ..." or "AL error on
// load ...") when it cannot be loaded, and while sound is off.
HardwareSound* SoundHardware_Load(const uint8_t* bytes, uint32_t length);
// Deletes the sources and buffer and the record (null: nothing).
void SoundHardware_Free(HardwareSound* sound);
// Plays the next of the four sources at gain × master gain; null: nothing.
void SoundHardware_Play(HardwareSound* sound, bool loop);
void SoundHardware_Stop(HardwareSound* sound);
// True when any of the four sources plays.
bool SoundHardware_Playing(const HardwareSound* sound);
// A fade to `volume` over `ms` in whole steps of 1000 / the room's speed (30 without a room)
// milliseconds, at least one step. The music's form acts on the music volume.
void SoundHardware_SetVolume(HardwareSound* sound, double volume, int32_t ms);
void SoundHardware_SetMusicVolume(double volume, int32_t ms);
// Stored; playing sources change at their next fade step or play.
void SoundHardware_SetMasterVolume(float gain);
// Stops any music, then opens and plays `name` (the game folder's when relative). A name that
// does not fit the 256-byte music name buffer is not played ("error opening mp3 file ...").
void SoundHardware_PlayMP3(const char* name, bool loop);
// The same for a MIDI piece, played from the MP3 file of the same name ("x.mid", "x.midi" play
// "x.mp3").
void SoundHardware_PlayMIDI(const char* name, bool loop);
// Clears the music name; a piece playing or paused is sought to its start, stopped and closed
// (n back to 0); one that finished is closed quietly and n keeps counting.
void SoundHardware_StopMusic();
// True when the current alias's mode reads "playing" (any case); errors are logged.
bool SoundHardware_MusicPlaying();
// One step of every fade, the music's included, then the media layer's refill.
void SoundHardware_Tick();
