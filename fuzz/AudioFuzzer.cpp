// libFuzzer harness for the audio engine's readers, on the loopback device. The input's first
// byte chooses what the rest is:
//   0  a WAV image: the chunk walk, then a buffer made by freealut from what passed it
//   1  an image holding the sound, group and audio chunks: the rest is read as each of the three
//      payloads in turn (offsets resolve against the same image), then the sounds are prepared
//   2  an audio group file for group 1 of a small game whose two sounds belong to that group:
//      loaded, its loader thread awaited, its sounds played, then unloaded
//   3  an Ogg Vorbis stream: decoded whole (DecompressOgg) and its stream information read
//   4  an Ogg Vorbis stream as a compressed sound: played looping by an Ogg player and as both
//      layers of a started sync group, for a few ticks each
//   5  an image read as the legacy player's sound and audio chunks (Sound_Init, Wave_Init), its
//      sounds prepared, each played, then the list and the slots freed
//   6  a media-layer command line, then (after the first newline) a file the real layer opens
//      whatever path the command names: the command is sent, then the music commands on what it
//      opened, with a few ticks between
// The loopback device opens once; the engine starts afresh for each input (the same pool size
// every time) and is shut down after it, so every table and buffer it made is freed.
#include <sys/mman.h>
#include <unistd.h>

#include <cstring>
#include <vector>

#include "FuzzCommon.h"
#include <AL/al.h>

#include "base/BoundedReader.h"
#include "option/Option_Main.h"
#include "platform/MemoryManager.h"
#include "platform/Thread.h"
#include "sound/Audio_Group.h"
#include "sound/Audio_Main.h"
#include "sound/Audio_Ogg.h"
#include "sound/Audio_Wave.h"
#include "os/OS_Mci.h"
#include "sound/Sound_Main.h"
#include "sound/Sound_State.h"

namespace {

void PutU32(std::vector<uint8_t>& b, size_t at, uint32_t v) {
  if (b.size() < at + 4) b.resize(at + 4);
  for (int i = 0; i < 4; ++i) b[at + i] = static_cast<uint8_t>(v >> (8 * i));
}

// A game image of two sounds ("a", "b", audio entries 0 and 1) in group 1 of two groups.
std::vector<uint8_t> TwoSoundsInGroupOne() {
  std::vector<uint8_t> b;
  // 0: SOND (count, 2 offsets), 12: entry a, 48: entry b, 84: AGRP (count, 2 offsets), 96: group
  // entries, 104: names.
  PutU32(b, 0, 2), PutU32(b, 4, 12), PutU32(b, 8, 48);
  for (uint32_t k = 0; k < 2; ++k) {
    const size_t e = 12 + 36 * k;
    PutU32(b, e, 104 + 4 * k);
    PutU32(b, e + 4, 101);
    float gain = 1.0f;
    uint32_t bits;
    std::memcpy(&bits, &gain, 4);
    PutU32(b, e + 20, bits);
    PutU32(b, e + 28, 1);
    PutU32(b, e + 32, k);
  }
  PutU32(b, 84, 2), PutU32(b, 88, 96), PutU32(b, 92, 100);
  PutU32(b, 96, 112), PutU32(b, 100, 112);
  std::memcpy(b.data() + 104, "a\0\0\0b\0\0\0", 8);
  PutU32(b, 112, 0);
  std::memcpy(b.data() + 112, "g\0\0\0", 4);
  return b;
}

void Wave(const uint8_t* data, size_t size) {
  AudioWaveParts parts;
  AudioWave_Check(data, static_cast<uint32_t>(size), &parts);
  if (const uint32_t buffer = AudioWave_CreateBuffer(data, static_cast<uint32_t>(size))) {
    alDeleteBuffers(1, &buffer);
  }
}

void Chunks(const uint8_t* data, size_t size) {
  std::vector<uint8_t> image(data, data + size);
  BoundedReader whole(image.data(), image.size());
  BoundedReader sond = whole.At(0, image.size());
  if (!Audio_Load(sond)) return;
  BoundedReader agrp = whole.At(0, image.size());
  if (!AudioGroup_Load(agrp)) return;
  BoundedReader audo = whole.At(0, image.size());
  Audio_WAVs(audo, 0);
  Audio_Prepare();
  for (int32_t i = 0; i < 4; ++i) Audio_PlaySimpleSound(i, 1.0f, 0);
  SoundTick();
}

void GroupFile(const uint8_t* data, size_t size) {
  std::vector<uint8_t> game = TwoSoundsInGroupOne();
  BoundedReader whole(game.data(), game.size());
  BoundedReader sond = whole.At(0, game.size());
  BoundedReader agrp = whole.At(84, game.size() - 84);
  if (!Audio_Load(sond) || !AudioGroup_Load(agrp)) __builtin_trap();
  Audio_Prepare();
  auto* image = static_cast<uint8_t*>(MemoryManager::Alloc(static_cast<uint32_t>(size > 0 ? size : 1), __FILE__, __LINE__));
  if (size > 0) std::memcpy(image, data, size);
  if (!AudioGroup_LoadImage(1, image, static_cast<uint32_t>(size), "audiogroup1.dat")) return;
  for (int i = 0; i < 1000 && !AudioGroup_IsLoaded(1); ++i) {
    SoundTick();
    if (!AudioGroup_IsLoaded(1)) Thread::Sleep(1);
  }
  Audio_PlaySimpleSound(0, 1.0f, 1);
  Audio_PlaySimpleSound(1, 1.0f, 0);
  SoundTick();
  AudioGroup_Unload(1);
  for (int i = 0; i < 3; ++i) SoundTick();
}

// An Ogg sound over the input (its bytes are the caller's).
AudioSound* OggSound(const uint8_t* data, size_t size) {
  AudioSound* s = new AudioSound();
  s->fileName = MemoryManager::DuplicateText("fuzz.ogg");
  s->data = data;
  s->dataLength = static_cast<uint32_t>(size);
  s->compressed = true;
  return s;
}

void WholeOgg(const uint8_t* data, size_t size) {
  AudioSound* s = OggSound(data, size);
  if (const uint32_t buffer = DecompressOgg(s)) alDeleteBuffers(1, &buffer);
  COggAudio::ReadStreamInfo(s);
  Audio_FreeSound(s, false);
}

void PlayedOgg(const uint8_t* data, size_t size) {
  // A game of one compressed sound over the input.
  std::vector<uint8_t> game = TwoSoundsInGroupOne();
  BoundedReader whole(game.data(), game.size());
  BoundedReader sond = whole.At(0, game.size());
  if (!Audio_Load(sond)) __builtin_trap();
  AudioSound* s = Audio_GetSound(0);
  s->compressed = true;
  s->group = 0;
  s->data = data;
  s->dataLength = static_cast<uint32_t>(size);
  const int32_t voice = Audio_PlaySimpleSound(0, 1.0f, 1);
  for (int i = 0; i < 3; ++i) {
    SoundTick();
    Thread::Sleep(1);
  }
  Audio_StopSound(voice);
  const int32_t group = Audio_CreateSyncGroup(true);
  Audio_PlayInSyncGroup(group, 0);
  Audio_PlayInSyncGroup(group, 0);
  Audio_StartSyncGroup(group);
  for (int i = 0; i < 3; ++i) {
    SoundTick();
    Thread::Sleep(1);
  }
  Audio_GetSyncGroupPosition(group);
  Audio_DestroySyncGroup(group);
}

void LegacyChunks(const uint8_t* data, size_t size) {
  std::vector<uint8_t> image(data, data + size);
  BoundedReader whole(image.data(), image.size());
  BoundedReader sond = whole.At(0, image.size());
  if (Sound_Init(sond)) {
    BoundedReader audo = whole.At(0, image.size());
    Wave_Init(audo);
    Sound_Prepare();
    for (int32_t i = 0; i < Sound_Count() && i < 8; ++i) {
      if (CSound* s = Sound_Data(i)) {
        Sound_Play(s->m_fileName, s->GetHardwareSlot(), false);
        SoundSlot_SetVolume(s->m_slot, 0.5, 100);
      }
    }
    SoundTick();
    Sound_StopAll();
  }
  Sound_ClearList();
  SoundSlot_FreeAll();
}

// The file the real media layer opens in case 6 (a memory file; -1 when there is none).
int s_mediaFile = -1;

void MediaCommands(const uint8_t* data, size_t size) {
  const uint8_t* newline = static_cast<const uint8_t*>(std::memchr(data, '\n', size));
  const size_t commandLength = newline != nullptr ? static_cast<size_t>(newline - data) : size;
  const std::string command(reinterpret_cast<const char*>(data), commandLength);
  s_mediaFile = memfd_create("fuzz.mp3", 0);
  if (newline != nullptr && s_mediaFile >= 0) {
    const size_t rest = size - commandLength - 1;
    if (write(s_mediaFile, newline + 1, rest) != static_cast<ssize_t>(rest)) __builtin_trap();
  }
  Mci_SetOpener([](const char*) { return s_mediaFile >= 0 ? dup(s_mediaFile) : -1; });
  char reply[16];
  Mci_SendString(command.c_str(), reply, sizeof(reply));
  for (const char* c : {"open \"x.mp3\" type mpegvideo alias F", "set F time format milliseconds",
                        "setaudio F volume to 500", "play F repeat"}) {
    Mci_SendString(c, reply, sizeof(reply));
  }
  for (int i = 0; i < 3; ++i) SoundTick();
  Mci_SendString("status F mode", reply, sizeof(reply));
  Mci_SendString("seek F to start", reply, sizeof(reply));
  Mci_SendString("stop F", reply, sizeof(reply));
  Mci_CloseAll();
  if (s_mediaFile >= 0) close(s_mediaFile);
  s_mediaFile = -1;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  fuzz::Setup();
  AudioGroup_SetEventPoster(nullptr);  // no frame pumps the queue here: the maps are destroyed
  g_Options.UseNewAudio = true;
  Sound_InitHardware();
  Audio_Quit();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  g_soundProcess.voiceLimit = 127;
  Audio_Init();
  switch (data[0] % 7) {
    case 0: Wave(data + 1, size - 1); break;
    case 1: Chunks(data + 1, size - 1); break;
    case 2: GroupFile(data + 1, size - 1); break;
    case 3: WholeOgg(data + 1, size - 1); break;
    case 4: PlayedOgg(data + 1, size - 1); break;
    case 5: LegacyChunks(data + 1, size - 1); break;
    default: MediaCommands(data + 1, size - 1); break;
  }
  Audio_Quit();
  Audio_FreeTables();
  return 0;
}
