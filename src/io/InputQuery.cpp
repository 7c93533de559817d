/*
 * Runs the runtime's text, question, message, login and file dialogs. Asynchronous requests are
 * DIALOG_REQ_CONTEXT records that sit on the support async queue as HTTP requests and on a pending
 * list, newest first. Only the oldest pending request is shown, as a modeless dialog.
 * AsyncAnswered stores the answer in that request and marks it finished. Its completion callback,
 * chosen by kind, turns the stored data into a ds map for the dialog event. Dialog_Finish then
 * unlinks it and shows the next one. Modal dialogs and file dialogs block inside AroundModal, and
 * a file dialog repeats until it gets a usable path or is cancelled.
 */
#include "io/InputQuery.h"

#include <sys/stat.h>
#include <unistd.h>

#include <climits>
#include <cstdlib>
#include <cstring>
#include <string>

#include "base/VCL.h"
#include "debug/Debug_NetworkInterface.h"
#include "graphics/Graphics_Window.h"
#include "io/IO_State.h"
#include "os/OS_Dialog.h"
#include "os/OS_Messages.h"
#include "os/OS_Platform.h"
#include "platform/MemoryManager.h"
#include "support/LoadSave.h"
#include "support/Support_Data_Structures.h"
#include "support/Support_State.h"

namespace {

// Value of state.mode while a modeless dialog is open for state.requestId; 0 means no dialog is
// open.
constexpr int32_t kModeAsync = 3;

char* CopyOrNull(const char* text) { return text != nullptr ? MemoryManager::DuplicateText(text) : nullptr; }
const char* OrEmpty(const char* text) { return text != nullptr ? text : ""; }

// Looks the id up on the whole async queue; dynamic_cast answers null when that id belongs to a
// request that is not a dialog.
DIALOG_REQ_CONTEXT* FindRequest(int32_t id) {
  for (HTTP_REQ_CONTEXT* r = g_support.asyncQueue.head; r != nullptr; r = r->m_next)
    if (r->m_id == id) return dynamic_cast<DIALOG_REQ_CONTEXT*>(r);
  return nullptr;
}

// The data of a done request as text: its first `bytes` bytes, held to the data's size.
std::string DataText(const HTTP_REQ_CONTEXT* request, int64_t bytes) {
  // Clamps to the buffer and stops at the first NUL: for bytes 10 over the 6 data bytes "ab\0cd\0"
  // the text is "ab".
  if (request->m_data == nullptr || bytes <= 0) return {};
  const int64_t size = std::min<int64_t>(bytes, request->m_dataSize);
  const char* data = reinterpret_cast<const char*>(request->m_data);
  return std::string(data, strnlen(data, static_cast<size_t>(size)));
}

// For an input answered OK with "42" the map holds result "42", value 42 and status 1; a cancel
// gives result "", value 0 (atof of empty text) and status 0.
int32_t AnswerMap(HTTP_REQ_CONTEXT* request, int32_t* outMap) {
  const std::string result = DataText(request, request->m_bytesReceived.load());
  *outMap = CreateDsMap({{"id", static_cast<double>(request->m_id), nullptr},
                         {"result", 0.0, result.c_str()},
                         {"value", std::atof(result.c_str()), nullptr},
                         {"status", static_cast<double>(request->m_httpStatus.load()), nullptr}});
  return kDialogEventNumber;
}

int32_t InputDone(HTTP_REQ_CONTEXT* request, void*, int32_t* outMap) {
  const int32_t number = AnswerMap(request, outMap);
  Dialog_Finish(static_cast<DIALOG_REQ_CONTEXT*>(request));
  return number;
}

// A question's data is "1" or the empty text, so the input map shape serves it unchanged.
int32_t QuestionDone(HTTP_REQ_CONTEXT* request, void* userData, int32_t* outMap) {
  return InputDone(request, userData, outMap);
}

// A message's map carries no answer: its status is always 1.
int32_t MessageDone(HTTP_REQ_CONTEXT* request, void*, int32_t* outMap) {
  *outMap = CreateDsMap({{"id", static_cast<double>(request->m_id), nullptr}, {"status", 1.0, nullptr}});
  Dialog_Finish(static_cast<DIALOG_REQ_CONTEXT*>(request));
  return kDialogEventNumber;
}

// The user name is the first bytes-received bytes; the password follows the separating NUL, and
// only when the data holds one (a cancelled login's data is a lone NUL).
int32_t LoginDone(HTTP_REQ_CONTEXT* request, void*, int32_t* outMap) {
  // Example: user "bob" and password "pw" arrive as "bob\0pw\0" with 3 bytes received, so the
  // password starts at offset 4. A cancel leaves one NUL byte, and 0 + 1 < 1 fails, so the
  // password stays empty.
  const int64_t nameBytes = std::max<int64_t>(0, std::min<int64_t>(request->m_bytesReceived.load(), request->m_dataSize));
  const std::string user = DataText(request, nameBytes);
  std::string password;
  if (nameBytes + 1 < request->m_dataSize) {
    const char* rest = reinterpret_cast<const char*>(request->m_data) + nameBytes + 1;
    password.assign(rest, strnlen(rest, static_cast<size_t>(request->m_dataSize - nameBytes - 1)));
  }
  *outMap = CreateDsMap({{"id", static_cast<double>(request->m_id), nullptr},
                         {"username", 0.0, user.c_str()},
                         {"password", 0.0, password.c_str()},
                         {"status", static_cast<double>(request->m_httpStatus.load()), nullptr}});
  Dialog_Finish(static_cast<DIALOG_REQ_CONTEXT*>(request));
  return kDialogEventNumber;
}

// Any unknown kind falls back to the input completion.
HttpCompletion CompletionOf(uint32_t kind) {
  switch (kind) {
    case kDialogKindQuestion: return QuestionDone;
    case kDialogKindMessage: return MessageDone;
    case kDialogKindLogin: return LoginDone;
    case kDialogKindInput:
    default: return InputDone;
  }
}

// Takes the request off the pending list; closes its dialog when it is the one open.
void Unlink(DIALOG_REQ_CONTEXT* request) {
  InputQueryState& state = g_io.dialogs;
  // Walks pointers to links, so the head and an inner record are unlinked by the same code.
  for (DIALOG_REQ_CONTEXT** at = &state.pending; *at != nullptr; at = &(*at)->m_nextPending) {
    if (*at != request) continue;
    *at = request->m_nextPending;
    request->m_nextPending = nullptr;
    break;
  }
  // Only an unfinished request can still own the open dialog. AsyncAnswered has already set mode
  // to 0 before completing, so a finished request never closes a later dialog here.
  if (state.mode == kModeAsync && state.requestId == request->m_id && request->m_status != kRequestFinished) {
    state.mode = 0;
    state.requestId = -1;
    OS_CloseModelessDialog();
  }
}

// A dialog request dropped without its event (the queue renewed) leaves the pending list.
void DropRequest(HTTP_REQ_CONTEXT* request) { Unlink(static_cast<DIALOG_REQ_CONTEXT*>(request)); }

// New requests go to the head, and Dialog_ShowCurrent shows the tail. Only a request that finds
// the list empty is shown at once; later ones wait for Dialog_Finish of the ones before them.
int32_t Queue(uint32_t kind, const char* caption, const char* text, const char* defaultText) {
  auto* request = new DIALOG_REQ_CONTEXT(kind, caption, text, defaultText);
  InputQueryState& state = g_io.dialogs;
  const bool first = state.pending == nullptr;
  request->m_nextPending = state.pending;
  state.pending = request;
  const int32_t id = request->m_id;
  if (first) Dialog_ShowCurrent();
  return id;
}

// Mode and id are cleared before completing, so a second answer for the same dialog is ignored. OK
// and Yes count as acceptance.
void AsyncAnswered(const DialogForm& form) {
  InputQueryState& state = g_io.dialogs;
  if (state.mode != kModeAsync) return;
  const int32_t id = state.requestId;
  state.mode = 0;
  state.requestId = -1;
  const bool ok = form.pressed == kDialogOk || form.pressed == kDialogYes;
  switch (form.kind) {
    case DialogTemplate::kInput: {
      const DialogControl* field = Dialog_Control(form, kDialogEdit);
      // A cancelled input stores status 0 and an empty answer, whatever the field holds.
      Dialog_CompleteRequest(id, ok ? 1 : 0, ok && field != nullptr ? field->text.c_str() : "");
      break;
    }
    case DialogTemplate::kQuestion:
      Dialog_CompleteRequest(id, ok ? 1 : 0, ok ? "1" : "");
      DebugConsole->Output(ok ? "Finished dialog - IDOK\n" : "Finished dialog - IDCANCEL\n");
      break;
    case DialogTemplate::kMessage: Dialog_CompleteRequest(id, 1, "OK"); break;
    case DialogTemplate::kLogin: {
      if (!ok) {
        Dialog_CompleteLoginRequest(id, 0, "");
        break;
      }
      const DialogControl* user = Dialog_Control(form, kDialogUserName);
      const DialogControl* password = Dialog_Control(form, kDialogPassword);
      const std::string name = user != nullptr ? user->text : "";
      // The name length passed along marks where "#" splits name from password, so a "#" typed
      // inside the name cannot move the split.
      const std::string answer = name + "#" + (password != nullptr ? password->text : "");
      Dialog_CompleteLoginRequest(id, static_cast<int32_t>(name.size()), answer.c_str());
      break;
    }
  }
}

// What a modal dialog needs around it: full screen left, the debugger link kept alive.
template <typename Run>
auto AroundModal(Run run) {
  // The debugger connection is read once before the dialog, so the thread is stopped only when
  // this call started it.
  GraphicsLeaveFullscreen();
  const bool debugger = Debug_IsConnected();
  if (debugger) StartDebuggerThread();
  auto result = run();
  if (debugger) StopDebuggerThread();
  return result;
}

// ---- File dialogs ----

bool IsRegularFile(const std::string& path) {
  struct stat info {};
  return stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode);
}

bool IsDirectory(const std::string& path) {
  struct stat info {};
  return stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

// The entered name as a full path: relative names are taken from the current directory; the
// directory part is resolved (links included), the last name kept.
bool FullPath(const std::string& entered, std::string* full) {
  // Example: "notes.txt" with working directory /home/u gives /home/u/notes.txt. The folder must
  // already exist, because realpath resolves it. A last name that is empty (a trailing slash), "."
  // or ".." is refused.
  if (entered.empty()) return false;
  std::string path = entered;
  if (path[0] != '/') {
    char cwd[PATH_MAX];
    if (getcwd(cwd, sizeof cwd) == nullptr) return false;
    path = std::string(cwd) + "/" + path;
  }
  const size_t slash = path.find_last_of('/');
  const std::string name = path.substr(slash + 1);
  if (name.empty() || name == "." || name == "..") return false;
  // "/x" has its slash at 0, so its folder is the root itself.
  const std::string folder = slash == 0 ? "/" : path.substr(0, slash);
  char resolved[PATH_MAX];
  if (realpath(folder.c_str(), resolved) == nullptr || !IsDirectory(resolved)) return false;
  const std::string base = resolved;
  *full = base == "/" ? "/" + name : base + "/" + name;
  return true;
}

enum class FileDialogKind { kOpen, kSave };

// Whether the entered text is an answer the dialog takes, and the path it gives.
bool Accept(FileDialogKind kind, const std::string& entered, const std::string& extension, std::string* path) {
  // Example: Save with filter "Images|*.png;*.jpg" and entry "shot" appends ".png". Save takes any
  // non-directory path, even one that does not exist yet, while Open needs an existing regular
  // file.
  std::string name = entered;
  if (kind == FileDialogKind::kSave && !extension.empty()) {
    const size_t slash = name.find_last_of('/');
    const std::string last = slash == std::string::npos ? name : name.substr(slash + 1);
    // The first pattern of the extension list ("png" of "png;*.jpg").
    if (!last.empty() && last.find('.') == std::string::npos) name += "." + extension.substr(0, extension.find(';'));
  }
  if (!FullPath(name, path)) return false;
  return kind == FileDialogKind::kSave ? !IsDirectory(*path) : IsRegularFile(*path);
}

bool RunFileDialog(FileDialogKind kind, const char* filter, const char* fileName, const char* directory,
                   const char* title, std::string* path) {
  // Reuses the input form with the filter descriptions as its prompt. The same form runs again
  // after a refused entry, so the typed text stays.
  DialogForm form = Dialog_MakeForm(DialogTemplate::kInput);
  form.fileDialog = true;
  form.title = title != nullptr && title[0] != '\0' ? title : kind == FileDialogKind::kOpen ? "Open" : "Save";
  Dialog_FitToText(form, FileDialog_Descriptions(filter).c_str(), kDialogPrompt, {kDialogOk, kDialogCancel, kDialogEdit});
  std::string start = directory != nullptr && directory[0] != '\0' ? directory : "";
  if (!start.empty() && start.back() != '/') start += '/';
  // The file name is cut by Dialog_CutUtf8 to 259 and joined to the directory, with a "/" added
  // when the directory does not end in one.
  start += Dialog_CutUtf8(OrEmpty(fileName), 259);
  Dialog_SetText(form, kDialogEdit, start.c_str());
  const std::string extension = kind == FileDialogKind::kSave ? FileDialog_DefaultExtension(filter) : "";
  bool chosen = false;
  for (;;) {
    if (OS_RunModalDialog(form) != kDialogOk) break;
    const DialogControl* field = Dialog_Control(form, kDialogEdit);
    if (field != nullptr && Accept(kind, field->text, extension, path)) {
      chosen = true;
      break;
    }
    // Nobody can correct an answer given at once.
    if (OS_DialogsAnsweredAtOnce()) break;
  }
  return chosen;
}

}  // namespace

// The request owns copies of its three texts (freed in the destructor), starts with no data, and
// takes its completion from its kind and DropRequest as its drop callback.
DIALOG_REQ_CONTEXT::DIALOG_REQ_CONTEXT(uint32_t kind, const char* caption, const char* text, const char* defaultText)
    : HTTP_REQ_CONTEXT(nullptr, 0, CompletionOf(kind), DropRequest, nullptr),
      m_caption(CopyOrNull(caption)),
      m_text(CopyOrNull(text)),
      m_defaultText(CopyOrNull(defaultText)),
      m_kind(kind) {}

DIALOG_REQ_CONTEXT::~DIALOG_REQ_CONTEXT() {
  MemoryManager::Free(m_caption);
  MemoryManager::Free(m_text);
  MemoryManager::Free(m_defaultText);
}

// The list is detached first and an open modeless dialog is closed. Each request is then taken off
// the async queue before it is deleted, so the queue keeps no deleted record.
InputQueryState::~InputQueryState() {
  DIALOG_REQ_CONTEXT* request = pending;
  pending = nullptr;
  if (mode == kModeAsync) OS_CloseModelessDialog();
  while (request != nullptr) {
    DIALOG_REQ_CONTEXT* next = request->m_nextPending;
    AsyncQueue_Unlink(request);
    delete request;
    request = next;
  }
}

int32_t Dialog_QueueInput(const char* caption, const char* prompt, const char* defaultText) {
  return Queue(kDialogKindInput, caption, prompt, defaultText);
}
int32_t Dialog_QueueQuestion(const char* caption, const char* text) {
  return Queue(kDialogKindQuestion, caption, text, nullptr);
}
int32_t Dialog_QueueMessage(const char* caption, const char* text) {
  return Queue(kDialogKindMessage, caption, text, nullptr);
}
// The login's user name and password travel in the caption and text fields; Dialog_ShowCurrent
// puts them into the form's two fields.
int32_t Dialog_QueueLogin(const char* userName, const char* password) {
  return Queue(kDialogKindLogin, userName, password, nullptr);
}

// The async entry points leave full screen and then queue; each answers the request id that the
// dialog event's map reports.
int32_t GetStringAsync(const char* caption, const char* prompt, const char* defaultText) {
  GraphicsLeaveFullscreen();
  return Dialog_QueueInput(caption, prompt, defaultText);
}
int32_t ShowQuestionAsync(const char* caption, const char* text) {
  GraphicsLeaveFullscreen();
  return Dialog_QueueQuestion(caption, text);
}
int32_t ShowMessageAsync(const char* caption, const char* text) {
  GraphicsLeaveFullscreen();
  return Dialog_QueueMessage(caption, text);
}
int32_t GetLoginAsync(const char* userName, const char* password) {
  GraphicsLeaveFullscreen();
  return Dialog_QueueLogin(userName, password);
}

void Dialog_ShowCurrent() {
  InputQueryState& state = g_io.dialogs;
  DIALOG_REQ_CONTEXT* oldest = state.pending;
  if (oldest == nullptr) return;
  while (oldest->m_nextPending != nullptr) oldest = oldest->m_nextPending;
  DialogForm form;
  switch (oldest->m_kind) {
    case kDialogKindQuestion:
      // Pumping messages can run callbacks that drop requests, which is why the list is checked
      // again below.
      PumpMessages();
      form = Dialog_MakeForm(DialogTemplate::kQuestion);
      form.title = OrEmpty(oldest->m_caption);
      Dialog_FitToText(form, OrEmpty(oldest->m_text), kDialogQuestionPrompt, {kDialogYes, kDialogNo});
      break;
    case kDialogKindMessage:
      form = Dialog_MakeForm(DialogTemplate::kMessage);
      form.title = OrEmpty(oldest->m_caption);
      Dialog_FitToText(form, OrEmpty(oldest->m_text), kDialogMessageText, {kDialogOk});
      break;
    case kDialogKindLogin:
      form = Dialog_MakeForm(DialogTemplate::kLogin);
      Dialog_SetText(form, kDialogUserName, oldest->m_caption);
      Dialog_SetText(form, kDialogPassword, oldest->m_text);
      break;
    case kDialogKindInput:
    default:
      form = Dialog_MakeForm(DialogTemplate::kInput);
      form.title = OrEmpty(oldest->m_caption);
      Dialog_FitToText(form, OrEmpty(oldest->m_text), kDialogPrompt, {kDialogOk, kDialogCancel, kDialogEdit});
      Dialog_SetText(form, kDialogEdit, oldest->m_defaultText);
      break;
  }
  // The pump above may have dropped the request.
  if (state.pending == nullptr) return;
  state.mode = kModeAsync;
  state.requestId = oldest->m_id;
  OS_OpenModelessDialog(form, AsyncAnswered);
}

void Dialog_CompleteRequest(int32_t id, int32_t status, const char* answer) {
  DIALOG_REQ_CONTEXT* request = FindRequest(id);
  if (request == nullptr) return;
  const char* text = OrEmpty(answer);
  // Capping the length keeps length + 1 (the terminating NUL) within int32.
  const size_t length = std::min<size_t>(std::strlen(text), static_cast<size_t>(INT32_MAX - 1));
  request->SetData(reinterpret_cast<const uint8_t*>(text), static_cast<int32_t>(length + 1));
  request->m_httpStatus = status;
  request->m_status = kRequestFinished;
}

void Dialog_CompleteLoginRequest(int32_t id, int32_t userNameLength, const char* answer) {
  DIALOG_REQ_CONTEXT* request = FindRequest(id);
  if (request == nullptr) return;
  const char* text = OrEmpty(answer);
  const size_t length = std::min<size_t>(std::strlen(text), static_cast<size_t>(INT32_MAX - 1));
  request->SetData(reinterpret_cast<const uint8_t*>(text), static_cast<int32_t>(length + 1));
  // The name length is clamped to 0..answer length. A nonzero length overwrites the "#" with NUL
  // and sets status to the password's offset: "bob#pw" gives bytes received 3 and status 4. With
  // an empty name nothing is overwritten, and the password begins after the "#".
  const int32_t nameLength = std::max(0, std::min(userNameLength, static_cast<int32_t>(length)));
  request->m_bytesReceived = nameLength;
  request->m_httpStatus = nameLength;
  if (nameLength != 0) {
    request->m_data[nameLength] = 0;
    request->m_httpStatus = nameLength + 1;
  }
  request->m_status = kRequestFinished;
}

// Shows the next oldest request once this one is off the list.
void Dialog_Finish(DIALOG_REQ_CONTEXT* request) {
  Unlink(request);
  Dialog_ShowCurrent();
}

int32_t Dialog_PendingCount() {
  int32_t count = 0;
  for (const DIALOG_REQ_CONTEXT* r = g_io.dialogs.pending; r != nullptr; r = r->m_nextPending) ++count;
  return count;
}

// Blocks until the dialog closes; *answer is written only on OK, and a cancel leaves it untouched.
bool ShowInputDialog(const char* caption, const char* prompt, const char* defaultText, std::string* answer) {
  DialogForm form = Dialog_MakeForm(DialogTemplate::kInput);
  form.title = OrEmpty(caption);
  Dialog_FitToText(form, OrEmpty(prompt), kDialogPrompt, {kDialogOk, kDialogCancel, kDialogEdit});
  Dialog_SetText(form, kDialogEdit, defaultText);
  const int32_t pressed = AroundModal([&form] { return OS_RunModalDialog(form); });
  if (pressed != kDialogOk) return false;
  const DialogControl* field = Dialog_Control(form, kDialogEdit);
  *answer = field != nullptr ? field->text : "";
  return true;
}

bool ShowOpenFileDialog(const char* filter, const char* fileName, const char* directory, const char* title,
                        std::string* path) {
  return AroundModal([&] { return RunFileDialog(FileDialogKind::kOpen, filter, fileName, directory, title, path); });
}

bool ShowSaveFileDialog(const char* filter, const char* fileName, const char* directory, const char* title,
                        std::string* path) {
  return AroundModal([&] { return RunFileDialog(FileDialogKind::kSave, filter, fileName, directory, title, path); });
}

std::string FileDialog_DefaultExtension(const char* filter) {
  // Takes the text after the first dot that follows the first bar, up to the next bar:
  // "Text|*.txt|All|*.*" gives "txt". With no bar or no such dot it gives the empty string.
  const std::string text = OrEmpty(filter);
  const size_t bar = text.find('|');
  if (bar == std::string::npos) return {};
  const size_t dot = text.find('.', bar + 1);
  if (dot == std::string::npos) return {};
  const size_t end = text.find('|', dot + 1);
  return text.substr(dot + 1, end == std::string::npos ? std::string::npos : end - dot - 1);
}

std::string FileDialog_Descriptions(const char* filter) {
  // Joins the even pieces, the descriptions, with '\r': "Text|*.txt|All|*.*" gives "Text\rAll",
  // and a null or empty filter gives "".
  const std::string text = OrEmpty(filter);
  std::string out;
  size_t start = 0;
  for (int32_t piece = 0;; ++piece) {
    const size_t bar = text.find('|', start);
    if (piece % 2 == 0) {
      if (!out.empty()) out += '\r';
      out += text.substr(start, bar == std::string::npos ? std::string::npos : bar - start);
    }
    if (bar == std::string::npos) break;
    start = bar + 1;
  }
  return out;
}
