/*
 * Carries out each audio CD operation as a short run of command strings sent to "cdaudio". Every
 * reply lands in the one static buffer s_reply, so a returned reply is valid only until the next
 * Send. Operations that read lengths or positions switch the device's time format, query, then set
 * the format back to tmsf, which CD_Track, CD_TrackPosition and CD_Play depend on.
 */
#include "sound/Sound_CD.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "os/OS_Mci.h"

namespace {

// The reply text every CD command shares.
constexpr int32_t kReplyLength = 20;
char s_reply[kReplyLength];

// Sends the command; errors are neither tested nor reported (the reply then holds no answer).
const char* Send(const char* command) {
  // The reply is cleared first, so a failed or silent command reads as an empty reply: atoi turns
  // it into 0, and it never matches "true".
  s_reply[0] = '\0';
  Mci_SendString(command, s_reply, kReplyLength);
  return s_reply;
}

template <typename... Args>
const char* SendFormat(const char* format, Args... args) {
  // snprintf cuts any longer command to 255 characters.
  char command[256];
  std::snprintf(command, sizeof(command), format, args...);
  return Send(command);
}

bool ReplyIs(const char* command, const char* text) { return std::strcmp(Send(command), text) == 0; }

int32_t Number(const char* command) { return std::atoi(Send(command)); }

// Two characters of the reply at `at` as a number (0 when the reply is too short to hold them).
int32_t Field(const char* reply, size_t at) {
  if (std::strlen(reply) < at + 2) return 0;
  // In a tmsf reply such as "02:03:45:10", the track, minutes and seconds sit at offsets 0, 3 and
  // 6.
  const char digits[3] = {reply[at], reply[at + 1], '\0'};
  return std::atoi(digits);
}

void Open() { Send("open cdaudio"); }

}  // namespace

void CD_Init() {
  Send("close cdaudio");
  Send("open cdaudio");
}

bool CD_IsPresent() {
  Open();
  return ReplyIs("status cdaudio media present", "true");
}

int32_t CD_TrackCount() {
  Open();
  if (!CD_IsPresent()) return 0;
  return Number("status cdaudio number of tracks");
}

bool CD_IsPlaying() {
  Open();
  return CD_IsPresent() && ReplyIs("status cdaudio mode", "playing");
}

bool CD_IsPaused() {
  Open();
  if (!CD_IsPresent()) return false;
  const char* mode = Send("status cdaudio mode");
  return std::strcmp(mode, "paused") == 0 || std::strcmp(mode, "stopped") == 0;
}

int32_t CD_Track() {
  Open();
  Send("set cdaudio time format tmsf wait");
  if (!CD_IsPresent()) return 0;
  return Field(Send("status cdaudio position"), 0);
}

int32_t CD_Length() {
  Open();
  Send("set cdaudio time format ms wait");
  const int32_t length = CD_IsPresent() ? Number("status cdaudio length wait") : 0;
  Send("set cdaudio time format tmsf wait");
  return length;
}

int32_t CD_TrackLength(int32_t track) {
  Open();
  // The track range is checked before the time format changes, so an invalid track leaves the
  // format untouched.
  if (track <= 0 || track > CD_TrackCount()) return 0;
  Send("set cdaudio time format milliseconds wait");
  const int32_t length = CD_IsPresent() ? std::atoi(SendFormat("status cdaudio length track %d", track)) : 0;
  Send("set cdaudio time format tmsf wait");
  return length;
}

int32_t CD_Position() {
  Open();
  Send("set cdaudio time format milliseconds wait");
  const int32_t position = CD_IsPresent() ? Number("status cdaudio position") : 0;
  Send("set cdaudio time format tmsf wait");
  return position;
}

int32_t CD_TrackPosition() {
  Open();
  Send("set cdaudio time format tmsf wait");
  if (!CD_IsPresent()) return 0;
  const char* reply = Send("status cdaudio position");
  // For example, "02:03:45:10" gives 3 × 60,000 + 45 × 1,000 = 225,000; the frames are ignored.
  return Field(reply, 3) * 60000 + Field(reply, 6) * 1000;
}

void CD_Play(int32_t first, int32_t last) {
  if (!CD_IsPresent()) return;
  Send("set cdaudio time format tmsf wait");
  // This is tested after the time format is set, so even a rejected range leaves the device in
  // tmsf.
  if (last < first) return;
  if (first < 1) first = 1;
  // Ending at last + 1 lets track last play to its end: first 2 and last 4 on a ten-track disc
  // send "play cdaudio from 2 to 5". When last is the final track or beyond, no end is given.
  if (last < CD_TrackCount()) {
    SendFormat("play cdaudio from %d to %d", first, last + 1);
  } else {
    SendFormat("play cdaudio from %d", first);
  }
}

void CD_Stop() {
  if (CD_IsPresent()) Send("stop cdaudio");
}

void CD_Pause() {
  if (CD_IsPresent()) Send("pause cdaudio");
}

void CD_Resume() {
  if (CD_IsPresent()) Send("play cdaudio");
}

void CD_SetPosition(int32_t ms) {
  if (!CD_IsPresent()) return;
  Send("set cdaudio time format milliseconds wait");
  // While playing, play restarts at the new position; otherwise only a seek is made, so an idle
  // disc stays idle.
  if (CD_IsPlaying()) {
    SendFormat("play cdaudio from %d", ms);
  } else {
    SendFormat("seek cdaudio to %d", ms);
  }
  Send("set cdaudio time format tmsf");
}

void CD_SetTrackPosition(int32_t ms) {
  if (!CD_IsPresent()) return;
  const int32_t track = CD_Track();
  if (track <= 0) return;
  char position[64];
  // Only minutes and seconds are given, in the track's own tmsf terms: track 3 and 125,000 ms give
  // "3:2:5".
  std::snprintf(position, sizeof(position), "%d:%d:%d", track, ms / 60000, (ms % 60000) / 1000);
  Send("set cdaudio time format tmsf wait");
  if (CD_IsPlaying()) {
    SendFormat("play cdaudio from %s", position);
  } else {
    SendFormat("seek cdaudio to %s", position);
  }
  Send("set cdaudio time format tmsf");
}

void CD_OpenDoor() {
  Open();
  Send("set cdaudio door open");
}

void CD_CloseDoor() {
  Open();
  Send("set cdaudio door closed");
}
