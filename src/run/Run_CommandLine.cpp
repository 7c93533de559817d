/*
 * Parses the runner's one command-line text. TokenizeCommandLine is the only reader: each call
 * splits off one token into a shared buffer and appends a copy of it to a growing parameter list.
 * ParseCommandLine first puts the per-pass options back to their defaults. It then reads token
 * after token and dispatches on each one; options that take an argument pull the next token
 * through the same tokenizer, so arguments also land in the list. After the last token, the device
 * options are handed on in one call. CommandLine_Answer turns the collected request into an exit
 * status. The parameter built-ins read the list, and CommandLine_Reset frees it along with the
 * option strings.
 */
#include "run/Run_CommandLine.h"

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>

#include "base/Common.h"
#include "base/VCL.h"
#include "code/Code_Constant.h"
#include "code/Code_Error.h"
#include "code/Code_Main.h"
#include "code/Code_State.h"
#include "code/Extension_Main.h"
#include "code/VM_Exec.h"
#include "code/VM_State.h"
#include "debug/Debug_State.h"
#include "function/Function_Args.h"
#include "graphics/device/D3D_Device.h"
#include "option/Option_Main.h"
#include "os/OS_Paths.h"
#include "physics/Physics_Main.h"
#include "platform/MemoryManager.h"
#include "platform/Renew.h"
#include "platform/cARRAY_MEMORY.h"
#include "run/Run_State.h"
#include "sound/Audio_Main.h"


namespace {

constexpr char kUrlPrefix[] = "twplayer:";
// sizeof counts the terminating zero, so the subtraction gives the prefix's visible length.
constexpr size_t kUrlPrefixLength = sizeof(kUrlPrefix) - 1;
constexpr char kUrlPrefixSlashes[] = "twplayer://";
constexpr size_t kUrlPrefixSlashesLength = sizeof(kUrlPrefixSlashes) - 1;

void AppendParameter(const std::string& token) {
  if (g_runProcess.tokens.count == INT32_MAX) return;  // a text of 2 GB of separators and tokens
  // The list grows by doubling, starting from 16 slots: 0 becomes 16, then 32, then 64. Once the
  // length passes INT32_MAX / 2, the next growth goes straight to INT32_MAX instead of overflowing
  // the doubling.
  if (g_runProcess.tokens.count >= g_runProcess.tokens.parameters.GetLength()) {
    const int32_t length = g_runProcess.tokens.parameters.GetLength();
    g_runProcess.tokens.parameters.SetLength(length < 16 ? 16 : (length > INT32_MAX / 2 ? INT32_MAX : length * 2));
  }
  // A copy is stored because the token buffer is overwritten by the next call to
  // TokenizeCommandLine.
  g_runProcess.tokens.parameters[g_runProcess.tokens.count++] =
      MemoryManager::DuplicateText(token.data(), token.size());
}

void ClearParameters() {
  // The count is zeroed together with the length, so that AppendParameter grows the list again
  // from its 16-slot start.
  g_runProcess.tokens.parameters.SetLength(0);
  g_runProcess.tokens.count = 0;
}

// Replaces a string option by a copy of `value` (null forgets it).
void SetText(char*& slot, const char* value) {
  // The copy is made before the old text is freed, so `value` may point into the slot's own text.
  char* copy = MemoryManager::DuplicateText(value);
  MemoryManager::Free(slot);
  slot = copy;
}

// An option: '-' and then a letter or a second '-' ("-5" and "-" are arguments).
bool IsOption(const std::string& token) {
  // A lone "-" is too short, and in "-5" the second byte is not a letter. Both therefore read as
  // arguments, not options.
  if (token.size() < 2 || token[0] != '-') return false;
  const char c = token[1];
  return c == '-' || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

constexpr char kHelpText[] =
    "Usage: runner [-game FILE] [OPTION...] [ARGUMENT...] [-- ARGUMENT...]\n"
    "Runs a game data file (tools/packer makes one from a game folder).\n"
    "\n"
    "Options:\n"
    "  -game FILE          the game data file (default: data.win beside the program)\n"
    "  -noerrors           print run-time errors and go on, with no error box\n"
    "  -debug              debug mode, with the debug overlay shown\n"
    "  -audiodebug         show the audio overlay\n"
    "  -trace              log every script and function call (see -debugoutput)\n"
    "  -oldexec            run the scripts on the tree interpreter, not the virtual machine\n"
    "  -noaudio            no sound\n"
    "  -inawindow          run in a window even when the game asks for full screen\n"
    "  -ext                calls to external libraries return at once\n"
    "  -steam              refuse calls to external libraries\n"
    "  -exit FILE          the game file to run when this game ends\n"
    "  -output FILE        also append what the game prints to FILE\n"
    "  -debugoutput FILE   append the runner's log to FILE\n"
    "  -software           software vertex processing\n"
    "  -intel              draw clears as quads and use each vertex buffer once\n"
    "  -vanillaGFX         leave the display modes alone\n"
    "  -dir FOLDER, -record FILE, -playback FILE, -networkdebug, -profiledump FILE N\n"
    "                      accepted; they change nothing in this runner\n"
    "  twplayer:TEXT       launch arguments for the game\n"
    "  -h, --help          this text\n"
    "  --version           the runner's version\n"
    "\n"
    "Every argument, options included, reaches the game (parameter_count, parameter_string).\n"
    "An argument that is no option (it does not begin with '-' and a letter or '-'), and every\n"
    "argument after \"--\", is the game's own; an unknown option is refused (exit status 2).\n"
    "\n"
    "Environment:\n"
    "  RUNNER_HEADLESS=1        no visible window: SDL's offscreen driver, message boxes answered\n"
    "                           at once and written on standard error (also without a display)\n"
    "  RUNNER_FRAMES=N          end the game through its normal end after N steps (a headless run\n"
    "                           without it: 600 steps)\n"
    "  RUNNER_FIXED_CLOCK=1     virtual time that moves only when the runner waits\n"
    "  RUNNER_SCREENSHOT=FILE   write the last frame as a PNG image\n"
    "  RUNNER_VM_PATHS=WAY      how the virtual machine runs code: decoded (default), words or\n"
    "                           general\n"
    "  RUNNER_STEAM_LIBRARY=FILE the store client library of a game with an app id (default:\n"
    "                           libsteam_api.so beside the runner)\n"
    "\n"
    "Exit status: 0 when the game ends normally; 1 when it cannot be loaded or started or ends\n"
    "by an error; 2 for an unknown option.\n";

// The next token as an option's argument: the empty text when the line has ended.
const char* ReadArgument(int64_t& position, const char* text) {
  // The argument is also appended to the parameter list, like any other token. The returned
  // pointer is into the token buffer and changes at the next read, so callers must copy it at
  // once.
  position = TokenizeCommandLine(position, text);
  return g_runProcess.tokens.token.c_str();
}

// A decimal count as C's atoi reads it, clamped to the 32-bit range instead of overflowing.
int32_t ReadCount(const char* text) {
  errno = 0;
  // strtoll skips leading white space and stops at the first non-digit, so "12x" reads as 12 and
  // "x" as 0. Clamping example: "3000000000" becomes INT32_MAX, and "-3000000000" becomes
  // INT32_MIN.
  const long long value = std::strtoll(text, nullptr, 10);
  if (value > INT32_MAX) return INT32_MAX;
  if (value < INT32_MIN) return INT32_MIN;
  return static_cast<int32_t>(value);
}

// A token of the URL form: one trailing '/' is removed first, then the text after "twplayer://"
// or, when the rest does not begin so, after "twplayer:" is taken.
void TakeLaunchArguments(std::string token) {
  // The caller has already matched the "twplayer:" prefix, so the token is never empty here.
  if (token.back() == '/') token.pop_back();
  const size_t skip = token.compare(0, kUrlPrefixSlashesLength, kUrlPrefixSlashes) == 0
                          ? kUrlPrefixSlashesLength
                          : kUrlPrefixLength;
  SetText(g_CommandLineOptions.launchArguments, token.substr(skip).c_str());
}

// The options that return to their defaults at the start of every parse.
void ResetPassOptions() {
  // Only these options go back to their defaults on each pass. The trace, the error dialog switch,
  // external calls disabled, the log files and the device fields of g_CommandLineOptions keep
  // whatever an earlier pass set, until CommandLine_Reset.
  Debug_SetMode(false);
  Debug_SetOverlayFlags(0);
  Extension_SetCallsOff(false);
  VM_SetUseMachine(true);
  Audio_SetDisabled(false);
  Option_SetInAWindow(false);
  g_CommandLineOptions.recordInput = false;
  g_CommandLineOptions.playbackInput = false;
}

}  // namespace

int64_t TokenizeCommandLine(int64_t position, const char* text) {
  // The buffer is cleared first, so a call that finds no token leaves it empty.
  g_runProcess.tokens.token.clear();
  if (text == nullptr || text[position] == '\0') return position;
  // When SplitCommandToken reports no token, the position still advances past what it read, but
  // nothing is appended to the list.
  if (SplitCommandToken(text, &position, &g_runProcess.tokens.token)) AppendParameter(g_runProcess.tokens.token);
  return position;
}

const char* CommandLine_LastToken() { return g_runProcess.tokens.token.c_str(); }

CommandLineRequest ParseCommandLine(const char* text) {
  CommandLineRequest request;
  // The per-pass reset happens even for a null text. A null text, however, leaves the parameter
  // list and the device options exactly as they were.
  ResetPassOptions();
  if (text == nullptr) return request;
  ClearParameters();
  CommandLineOptions& o = g_CommandLineOptions;
  int64_t position = 0;
  bool first = true;
  bool gameArguments = false;  // after "--"
  // A run of trailing separators can yield one last empty token. An empty token matches no branch
  // below, so it only adds an empty entry to the list.
  while (text[position] != '\0') {
    position = TokenizeCommandLine(position, text);
    // The token is copied out here because ReadArgument, in the branches below, overwrites the
    // shared buffer.
    const std::string token = g_runProcess.tokens.token;
    const bool programPath = first;
    first = false;
    // After "--", even tokens that look like options are left alone, but they still remain in the
    // parameter list.
    if (gameArguments) {
      // The game's own.
    } else if (token == "--") {
      gameArguments = true;
    } else if (token == "-h" || token == "--help") {
      request.help = true;
    } else if (token == "--version") {
      request.version = true;
    } else if (token == "-debug") {
      // Once a game file path is set, for instance by an earlier -game, -debug changes nothing.
      if (GetGameFilePath() == nullptr) {
        Debug_SetMode(true);
        Debug_SetOverlayFlags(kDebugOverlayShown);
        Physics_SetErrorHandler();
      }
    } else if (token == "-trace") {
      // The trace is not among the per-pass defaults, so it stays on for later passes.
      VM_SetTrace(true);
    } else if (token == "-ext") {
      Extension_SetCallsOff(true);
    } else if (token == "-noerrors") {
      Error_SetDialogSwitch(false);
    } else if (token == "-oldexec") {
      VM_SetUseMachine(false);
    } else if (token == "-noaudio") {
      Audio_SetDisabled(true);
    } else if (token == "-inawindow") {
      Option_SetInAWindow(true);
    } else if (token == "-game") {
      SetGameFilePath(ReadArgument(position, text));
    } else if (token == "-exit") {
      SetText(o.exitGamePath, ReadArgument(position, text));
    } else if (token == "-dir") {
      SetText(o.directory, ReadArgument(position, text));
    } else if (token == "-record") {
      // -record and -playback share a single file name, so the one given last wins. If both
      // appear, both flags stay set.
      o.recordInput = true;
      SetText(o.inputFile, ReadArgument(position, text));
    } else if (token == "-steam") {
      Extension_SetCallsDisabled(1);
    } else if (token == "-software") {
      o.softwareVertexProcessing = true;
    } else if (token == "-intel") {
      o.intelWorkarounds = true;
    } else if (token == "-audiodebug") {
      Debug_SetOverlayFlag(kDebugOverlayAudio, true);
    } else if (token == "-networkdebug") {
      o.networkDebug = true;
    } else if (token == "-vanillaGFX") {
      o.vanillaGraphics = true;
    } else if (token == "-playback") {
      o.playbackInput = true;
      SetText(o.inputFile, ReadArgument(position, text));
    } else if (token == "-output") {
      VCL_SetLogFile(false, ReadArgument(position, text));
    } else if (token == "-debugoutput") {
      VCL_SetLogFile(true, ReadArgument(position, text));
    } else if (token == "-profiledump") {
      SetText(o.profileDumpFile, ReadArgument(position, text));
      // The option takes two tokens, read in order: "-profiledump f.txt 5" stores "f.txt" and the
      // count 5. If the count token is missing, it reads as "", which ReadCount turns into 0.
      o.profileDumpCount = ReadCount(ReadArgument(position, text));
    } else if (token.compare(0, kUrlPrefixLength, kUrlPrefix) == 0) {
      TakeLaunchArguments(token);
    } else if (IsOption(token) && !programPath) {
      request.unknown.push_back(token);
    }
  }
  // The device options are applied once, after the whole line has been read, so the last value
  // given for each one is what reaches the device layer.
  D3D_SetStartOptions(o.softwareVertexProcessing, o.intelWorkarounds, o.vanillaGraphics);
  return request;
}

int CommandLine_Answer(const CommandLineRequest& request, FILE* out, FILE* err) {
  // Unknown options take priority: with "-foo --help", only the error lines are printed and the
  // status is 2.
  if (!request.unknown.empty()) {
    for (const std::string& option : request.unknown) std::fprintf(err, "runner: unknown option %s\n", option.c_str());
    std::fprintf(err, "runner: --help lists the options\n");
    std::fflush(err);
    return 2;
  }
  if (request.help) {
    std::fputs(kHelpText, out);
  } else if (request.version) {
    std::fprintf(out, "runner %s\n", RUNNER_VERSION);
  } else {
    // Nothing is written or flushed on this path.
    return -1;
  }
  std::fflush(out);
  return 0;
}

int32_t CommandLine_ParameterCount() { return g_runProcess.tokens.count; }

const char* CommandLine_Parameter(int32_t index) {
  if (index < 0 || index >= g_runProcess.tokens.count) return nullptr;
  return g_runProcess.tokens.parameters[index];
}

namespace {

const char* ParameterString(int32_t index) {
  const char* token = CommandLine_Parameter(index);
  // Out-of-range indices give the empty string, not null, so the script always receives text.
  return token != nullptr ? token : "";
}

constexpr BuiltinSpec kParameters[] = {
    Bind<"parameter_count", &CommandLine_ParameterCount>(),
    Bind<"parameter_string", &ParameterString, RoundFromReal>(),
};

}  // namespace

void RegisterParameterFunctions() { RegisterBuiltinTable(kParameters); }

void CommandLine_Reset() {
  Renew(g_runProcess.tokens);
  CommandLineOptions& o = g_CommandLineOptions;
  // The strings are freed before the struct is overwritten at the next step. Doing it in the other
  // order would lose the pointers without freeing them.
  for (char** text : {&o.directory, &o.exitGamePath, &o.inputFile, &o.profileDumpFile, &o.launchArguments}) {
    MemoryManager::Free(*text);
  }
  o = CommandLineOptions{};
  D3D_SetStartOptions(false, false, false);
  ResetPassOptions();
  VM_SetTrace(false);
  Error_SetDialogSwitch(true);
  // This puts back the options that ResetPassOptions does not cover, so a following parse starts
  // from the same state as the first.
  Extension_SetCallsDisabled(0);
  VCL_SetLogFile(false, nullptr);
  VCL_SetLogFile(true, nullptr);
}

std::string CommandLine_Join(int argc, const char* const* argv) {
  std::string line;
  for (int i = 0; i < argc; ++i) {
    // Null entries are skipped, so they add neither a space nor an empty pair of quotes.
    if (argv[i] == nullptr) continue;
    if (!line.empty()) line.push_back(' ');
    line.push_back('"');
    for (const char* p = argv[i]; *p != '\0'; ++p) {
      // Example: the arguments run, a b and x"y become "run" "a b" "xy". The space stays inside
      // the quotes, and the inner quote is dropped.
      if (*p != '"') line.push_back(*p);
    }
    line.push_back('"');
  }
  return line;
}
