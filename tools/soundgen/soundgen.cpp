// soundgen: makes every sound of the demo game and of the sound games from sine tones, so the same
// program always gives the same bytes. Nothing comes from elsewhere.
//
//   soundgen --write ROOT   writes every sound under ROOT (the repository)
//   soundgen --check ROOT   makes every sound again and compares it, byte for byte, with the file
//                           under ROOT; lists every file that is missing or differs (status 1)
//
// Sounds are 16-bit PCM WAV files (tools/wave). The test tones last a whole number of their
// cycles, so a looping one plays on without a step.
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "WaveFile.h"
#include "generated/GeneratedFile.h"

namespace fs = std::filesystem;

namespace {

struct Sound {
  std::string path;  // under the repository
  WaveData wave;
};

// One steady tone for `ms` milliseconds at `level` of full scale (half by default).
WaveData Tone(double hz, int32_t rate, int32_t channels, int32_t ms = 1000, double level = 0.5) {
  const std::vector<ToneSegment> lane = {{hz, level, level, ms}};
  return Wave_Tones(rate, std::vector<std::vector<ToneSegment>>(static_cast<size_t>(channels), lane));
}

// The demo's coin: a short high note, then a higher one dying away.
WaveData Coin() { return Wave_Tones(22050, {{{988, 0.4, 0.4, 60}, {1319, 0.4, 0.0, 240}}}); }

// The demo's music: four quiet notes of half a second each, looping seamlessly (each note lasts
// a whole number of its cycles and starts and ends at zero).
WaveData Music() {
  return Wave_Tones(22050, {{{262, 0.2, 0.2, 500}, {330, 0.2, 0.2, 500}, {392, 0.2, 0.2, 500}, {330, 0.2, 0.2, 500}}});
}

std::vector<Sound> Sounds() {
  const std::string engine = "tests/games/audio_engine/game/";
  const std::string ogg = "tests/games/audio_ogg/game/";
  const std::string legacy = "tests/games/sound_legacy/game/";
  return {
      {"examples/demo/sounds/coin.wav", Coin()},
      {engine + "tone440.wav", Tone(440, 22050, 1)},
      {engine + "tone880.wav", Tone(880, 44100, 1)},
      {engine + "tone330.wav", Tone(330, 44100, 2)},
      {engine + "tone550.wav", Tone(550, 22050, 2)},
      {engine + "tone660.wav", Tone(660, 44100, 1)},
      {"tests/games/audio_noaudio/game/tone440.wav", Tone(440, 22050, 1)},
      // Played on an emitter, faded and raised an octave by its pitch.
      {"tests/games/audio_emitters/game/tone440.wav", Tone(440, 44100, 1)},
      // Encoded as Ogg Vorbis by the packer: a tone that loops from its file, one kept
      // compressed, one decoded when prepared, and the two layers of a sync group.
      {ogg + "loop440.wav", Tone(440, 44100, 1, 500)},
      {ogg + "tone550.wav", Tone(550, 44100, 1, 500)},
      {ogg + "tone660.wav", Tone(660, 22050, 1, 500)},
      {ogg + "layer330.wav", Tone(330, 44100, 2)},
      {ogg + "layer880.wav", Tone(880, 44100, 2)},
      // The legacy player: a quiet tone played as four overlapping copies, and the music that
      // the packer encodes as MP3.
      {legacy + "tone440.wav", Tone(440, 44100, 1, 1000, 0.1)},
      {legacy + "theme.wav", Tone(330, 44100, 1, 2000)},
      // The demo's music: a slow arpeggio that loops from its file.
      {"examples/demo/sounds/music.wav", Music()},
  };
}

}  // namespace

int main(int argc, char** argv) {
  const bool write = argc == 3 && std::strcmp(argv[1], "--write") == 0;
  const bool check = argc == 3 && std::strcmp(argv[1], "--check") == 0;
  if (!write && !check) {
    std::fprintf(stderr, "usage: soundgen --write ROOT | --check ROOT\n");
    return 2;
  }
  const fs::path root = argv[2];
  int status = 0;
  for (const Sound& sound : Sounds()) {
    const std::vector<uint8_t> bytes = Wave_Encode(sound.wave);
    const fs::path path = root / sound.path;
    if (!Generated_WriteOrCheck(path, sound.path, bytes, write, "soundgen", "makes")) status = 1;
  }
  if (check && status == 0) std::printf("every sound matches\n");
  return status;
}
