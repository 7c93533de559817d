// The sound folder's state: whether sound is off, and the names of the sound slots of the audio
// engine and of the legacy player. Main thread only.
#pragma once

#include "platform/NameTable.h"

struct SoundState {
  // Sound off (-noaudio, or no sound device): while set every audio and legacy-sound operation
  // does nothing.
  bool disabled = false;
  // The name of each audio sound slot by index; an empty slot holds none.
  NameTable audioNames;
  // The name of each legacy sound slot by index; an empty slot holds none.
  NameTable soundNames;
};
extern SoundState& g_sound;
