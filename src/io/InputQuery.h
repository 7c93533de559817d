// The game's dialogs: the asynchronous ones (a line of text, a yes/no question, a message, a
// login) queued as requests of the asynchronous request queue and shown one at a time while the
// game runs, and the modal ones (a line of text, the open and save file dialogs) that the
// interaction built-ins wait for. Both use the runtime's own dialogs (os/OS_Dialog.h).
//
// Asynchronous: each Dialog_Queue* makes a DIALOG_REQ_CONTEXT, links it on the request queue and
// at the head of the pending list (newest first) and, when the list was empty, opens it. Only the
// oldest pending request is shown. When the player answers, the request is set done (status 7,
// the answer as its data); the next asynchronous phase calls its completion, which builds the
// result map for async_load, unlinks it from the pending list and opens the next one before the
// Dialog event (other 63) runs. Result maps:
//   input, question: {"id", "result" (the text; question "1" for Yes, "" for No), "value" (the
//                     text read by atof), "status" (1 OK or Yes, 0 Cancel or No)}
//   message:         {"id", "status" 1}
//   login:           {"id", "username", "password", "status" (0 after Cancel or with an empty
//                     user name, else the user name's length in bytes plus 1)}
// Requests still pending when the runtime is renewed (the game restarts or ends) are dropped
// with their request records, and the open dialog closes.
//
// Modal: ShowInputDialog and the file dialogs leave full screen, keep the debugger link polled by
// its worker thread while a debugger is connected, and run the dialog until it is answered.
// Main thread only.
#pragma once

#include <cstdint>
#include <string>

#include "support/LoadSave_Request.h"

// The kinds of asynchronous dialog.
constexpr uint32_t kDialogKindInput = 0;
constexpr uint32_t kDialogKindQuestion = 1;
constexpr uint32_t kDialogKindMessage = 2;
constexpr uint32_t kDialogKindLogin = 3;

// Asynchronous dialogs' event (other 63).
constexpr int32_t kDialogEventNumber = 63;

class DIALOG_REQ_CONTEXT : public HTTP_REQ_CONTEXT {
 public:
  // A running request of `kind` with copies of the non-null texts, linked on the request queue
  // (not yet on the pending list).
  DIALOG_REQ_CONTEXT(uint32_t kind, const char* caption, const char* text, const char* defaultText);
  ~DIALOG_REQ_CONTEXT() override;

  DIALOG_REQ_CONTEXT* m_nextPending = nullptr;  // the next (older) pending dialog
  char* m_caption = nullptr;      // owned; the title (login: the default user name)
  char* m_text = nullptr;         // owned; the prompt or message (login: the default password)
  char* m_defaultText = nullptr;  // owned; the field's first text (input only)
  uint32_t m_kind = kDialogKindInput;
};

// The dialogs' state, a member of the io folder's record (io/IO_State.h). Renewing it drops the
// pending requests (unlinked from the request queue and deleted) and closes the open dialog.
struct InputQueryState {
  DIALOG_REQ_CONTEXT* pending = nullptr;  // newest first; the oldest is the one shown
  int32_t mode = 0;                       // 3 while an asynchronous dialog is open
  int32_t requestId = -1;                 // the request the open dialog answers

  InputQueryState() = default;
  ~InputQueryState();
  InputQueryState(const InputQueryState&) = delete;
  InputQueryState& operator=(const InputQueryState&) = delete;
};

// ---- Asynchronous dialogs ----

// Queue a dialog and answer its request id; the first of an empty list opens at once. Null texts
// are empty.
int32_t Dialog_QueueInput(const char* caption, const char* prompt, const char* defaultText);
int32_t Dialog_QueueQuestion(const char* caption, const char* text);
int32_t Dialog_QueueMessage(const char* caption, const char* text);
int32_t Dialog_QueueLogin(const char* userName, const char* password);
// The same, leaving full screen first: what the built-ins call.
int32_t GetStringAsync(const char* caption, const char* prompt, const char* defaultText);
int32_t ShowQuestionAsync(const char* caption, const char* text);
int32_t ShowMessageAsync(const char* caption, const char* text);
int32_t GetLoginAsync(const char* userName, const char* password);

// Opens the oldest pending dialog; nothing when none is pending.
void Dialog_ShowCurrent();
// Sets the request `id` done with `status` and a copy of `answer` (its bytes and NUL); nothing
// when no request has that id.
void Dialog_CompleteRequest(int32_t id, int32_t status, const char* answer);
// The login's answer: `answer` is the user name, '#', the password; `userNameLength` the user
// name's bytes (0 after Cancel or for an empty name). The separator becomes a NUL and the
// status the length plus 1 (0 for a length of 0).
void Dialog_CompleteLoginRequest(int32_t id, int32_t userNameLength, const char* answer);
// Unlinks the request from the pending list and opens the next one.
void Dialog_Finish(DIALOG_REQ_CONTEXT* request);
// The number of pending dialogs.
int32_t Dialog_PendingCount();

// ---- Modal dialogs ----

// A line of text: true with the entered text in *answer after OK; false (answer untouched)
// after Cancel, Escape or the close box. The default text is cut to 8,193 bytes.
bool ShowInputDialog(const char* caption, const char* prompt, const char* defaultText, std::string* answer);

// The file dialogs: a text dialog titled `title` (null or empty: "Open" or "Save") whose prompt
// lists the filter's descriptions and whose field holds the initial directory and the file
// name. Open accepts only an existing regular file; save a name in an existing directory, with
// the default extension added to a name without one. True with the full path in *path; false
// after Cancel (or when an unseen run's answer is not acceptable).
bool ShowOpenFileDialog(const char* filter, const char* fileName, const char* directory, const char* title,
                        std::string* path);
bool ShowSaveFileDialog(const char* filter, const char* fileName, const char* directory, const char* title,
                        std::string* path);
// The save dialog's default extension: the text after the first '.' that follows the first '|',
// up to the next '|' or the end ("Images|*.png;*.jpg" gives "png;*.jpg"); empty without one.
std::string FileDialog_DefaultExtension(const char* filter);
// The filter's descriptions (every other '|'-separated piece, from the first), one a line.
std::string FileDialog_Descriptions(const char* filter);
