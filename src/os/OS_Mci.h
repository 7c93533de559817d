// The media control layer: command strings in, an error code and a reply text out.
//
// Two services behind one entry point (Mci_SendString):
// - the real layer (Mci_RealService) knows the music commands and nothing else:
//     open "path" type mpegvideo alias NAME    set NAME time format milliseconds|ms
//     set NAME seek exactly on|off             play NAME [repeat]     pause NAME   resume NAME
//     setaudio NAME volume to N (0..1000)      status NAME mode       seek NAME to start
//     stop NAME                                close NAME
//   An mpegvideo file is decoded with libmpg123 onto an OpenAL source of its own in the current
//   context, its gain N / 1000. About two seconds stay queued; Mci_Tick (the sound tick, main
//   thread) takes back what was played and decodes more, so a loopback capture is exact. A piece
//   that ends reads "stopped"; with "repeat" it starts over from its first sample.
//   The device "cdaudio" has no drive here: every command naming it fails (kMciErrNoDevice).
//   Other device types ("sequencer", "waveaudio", ...) fail with kMciErrUnsupportedDevice.
//   At most 16 media files are open at once.
//   A file is opened only through the opener installed with Mci_SetOpener (the sound system
//   allows the game folder, the save area and the temporary folder); a refused or missing file
//   fails with kMciErrFileNotFound.
// - a recording fake (MciRecorder): every command is recorded; the reply and code come from a
//   script of exact commands, else the defaults.
//
// Main thread only. State: the open media of the real layer, kept in this file until
// Mci_CloseAll.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <utility>
#include <vector>

// Error codes (0: success). The texts are Mci_GetErrorString's.
enum : int32_t {
  kMciOk = 0,
  kMciErrUnrecognizedCommand = 1,
  kMciErrMissingParameter = 2,
  kMciErrFileNotFound = 3,
  kMciErrUnsupportedDevice = 4,
  kMciErrNoDevice = 5,
  kMciErrUnknownAlias = 6,
  kMciErrAliasInUse = 7,
  kMciErrCannotDecode = 8,
  kMciErrNoOutput = 9,
  kMciErrBadParameter = 10,
  kMciErrTooManyOpen = 11,  // 16 media files are open already
};

// One media service.
struct MciService {
  // Carries out one command; the reply (NUL-terminated, cut to length - 1 bytes; nothing is
  // written for a null reply or a length below 1) and the error code.
  int32_t (*send)(const char* command, char* reply, int32_t length);
  // Refills what plays (the real layer); called once per sound tick.
  void (*tick)();
  // Stops and frees every open media file (before the sound device closes).
  void (*closeAll)();
};

const MciService* Mci_RealService();

// The recording fake: install with Mci_UseFake.
struct MciRecorder {
  // Every command sent, in order.
  std::vector<std::string> sent;
  // Scripted answers by exact command: the code and the reply.
  std::map<std::string, std::pair<int32_t, std::string>> answers;
  // The answer to any other command.
  int32_t defaultCode = kMciOk;
  std::string defaultReply;
};

// Routes every command to `recorder` (null: back to the real layer).
void Mci_UseFake(MciRecorder* recorder);

// Sends one command through the current service; see MciService::send.
int32_t Mci_SendString(const char* command, char* reply, int32_t length);
// The text of an error code, cut to length - 1 bytes ("Unknown media error." for an unknown code).
void Mci_GetErrorString(int32_t code, char* text, int32_t length);
// MciService::tick and closeAll of the current service.
void Mci_Tick();
void Mci_CloseAll();

// How the real layer opens a file: a read-only descriptor the layer closes, or -1 when the path
// is refused or missing. Null (the start): every open fails.
using MciFileOpener = int (*)(const char* path);
void Mci_SetOpener(MciFileOpener opener);

// The real layer's decoder over a descriptor, for the benchmark's raw loop and the tests: the
// interleaved 16-bit samples of the whole file, its rate and channels. Empty on failure.
std::vector<int16_t> Mci_DecodeWhole(int fd, int32_t* rate, int32_t* channels);
