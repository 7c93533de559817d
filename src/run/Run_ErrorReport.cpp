/*
 * Builds and shows the report of a run-time error, and records it. ReportFromContext reads the
 * VM's current context to find the source line, the calling frames and the action number. It adds
 * a header for the current event, time line moment or shader, and passes the text to
 * ShowRuntimeError. When the error dialog is switched on, it then dumps the local, self and global
 * variables to standard error. ShowAndRecord decides whether an error is fatal, shows the dialog,
 * stores the text as the last error and ends the game when the error is fatal.
 * Code_InstallErrorReporter registers both functions with the error sink.
 */
#include "run/Run_ErrorReport.h"

#include <cstdint>
#include <cstdio>
#include <cstring>

#include "base/ErrorSink.h"
#include "base/VCL.h"
#include "code/Code_Error.h"
#include "code/VM_ErrConsole.h"
#include "code/VM_Exec.h"
#include "code/VM_LineInfo.h"
#include "graphics/Graphics_Window.h"
#include "object/Event_Names.h"
#include "object/Event_State.h"
#include "object/Object_Class.h"
#include "option/Option_Main.h"
#include "os/OS_Messages.h"
#include "platform/MemoryManager.h"
#include "room/Room_Run.h"
#include "timeline/TimeLine_Main.h"
#include "variable/Instance_Class.h"
#include "variable/Variable_Main.h"

namespace {

constexpr char kRuleLine[] =
    "--------------------------------------------------------------------------------------------\n";
constexpr char kHashLine[] =
    "############################################################################################\n";
// sizeof counts the terminator, so each array is 92 characters, a line feed and a null: 94 bytes.
static_assert(sizeof(kRuleLine) == 94 && sizeof(kHashLine) == 94, "92 characters and a line feed");

constexpr int kHeaderSize = 32768;
constexpr char kTimeLinePrefix[] = "twl_Object";
// Matches the 10 characters of kTimeLinePrefix, so only that leading part of the name is compared.
constexpr size_t kTimeLinePrefixLength = 10;

// For code named after a time line moment ("twl_Object..." ending in digits) the action number
// is those trailing digits: 0 when the name ends in none.
void TakeTimeLineActionNumber(const char* name, int32_t* action) {
  // A name without the prefix leaves *action as it was. For "twl_Object5_12" the trailing run is
  // "12", so the action becomes 12.
  if (name == nullptr || std::strncmp(name, kTimeLinePrefix, kTimeLinePrefixLength) != 0) return;
  const char* end = name + std::strlen(name);
  const char* digits = end;
  while (digits > name && digits[-1] >= '0' && digits[-1] <= '9') --digits;
  int64_t number = 0;
  for (const char* p = digits; p < end; ++p) {
    number = number * 10 + (*p - '0');
    // Capping on each digit keeps number * 10 + 9 well inside int64_t, so even a very long run
    // cannot overflow.
    if (number > INT32_MAX) number = INT32_MAX;  // absurdly long digit runs stay in range
  }
  *action = static_cast<int32_t>(number);
}

// Where a piece of bytecode stands in its source: the line (-1 when unknown), the name a line
// marker gives (owned, or null) and the line's text.
struct SourceLocation {
  int32_t line = -1;
  char* name = nullptr;
  char text[256] = "";
  // Copying is deleted so that the owned name is freed exactly once, by the destructor.
  SourceLocation() = default;
  SourceLocation(const SourceLocation&) = delete;
  SourceLocation& operator=(const SourceLocation&) = delete;
  ~SourceLocation() { MemoryManager::Free(name); }
};

void Locate(const VMBuffer* lineInfo, const char* source, int32_t pc, SourceLocation* out) {
  VMLineEntry entry{};
  // When no entry covers pc, FindSourceLine is given null in place of an entry.
  const VMLineEntry* found = FindLineEntry(lineInfo, pc, &entry) ? &entry : nullptr;
  out->line = FindSourceLine(found, source, &out->name);
  if (out->name != nullptr && out->name[0] == '\0') {  // a marker without a name names nothing
    MemoryManager::Free(out->name);
    out->name = nullptr;
  }
  // The line text lives in a shared buffer until the next lookup: keep a copy.
  std::snprintf(out->text, sizeof(out->text), "%s", SourceLineText(found, source));
}

void ReportFromContext(const char* message, bool fatal) {
  if (Error_IsEnding()) return;  // a fatal error already ended the game
  const char* text = message ? message : "";

  // The event's action is shown from 1. Code named after a time line moment replaces it below.
  int32_t action = Event_GetAction() + 1;
  VMExecContext* context = g_VM.current;

  // Where the running bytecode stands.
  const VMFrameInfo running = context != nullptr ? VM_RunningCode(context) : VMFrameInfo{};
  // Without line information there is no line, marker name or text, so `here` keeps line -1 and an
  // empty text.
  const bool haveLine = context != nullptr && running.lineInfo != nullptr;
  SourceLocation here;
  if (haveLine) Locate(running.lineInfo, running.source, context->pc, &here);
  // The name preference is the marker's name, then the running code's name, then an empty string.
  const char* contextName = here.name != nullptr ? here.name : (running.name != nullptr ? running.name : "");
  if (haveLine) TakeTimeLineActionNumber(contextName, &action);

  // The script call stack.
  TErrStreamConsole stack;
  if (context != nullptr && context->callDepth > 0) {
    stack.Output("%s", kRuleLine);
    stack.Output("stack frame is\n%s (line %d)\n", contextName, here.line);
    // Frame 0 is the running code itself; the callers follow, innermost first.
    const int frames = VM_GetFrameCount(context);
    // The walk is bounded by both the frame count and callDepth. It stops at the first frame that
    // cannot be read or has no code.
    for (int i = 1; i < frames && i <= context->callDepth; ++i) {
      VMFrameInfo frame{};
      if (!VM_GetFrame(context, i, &frame) || frame.code == nullptr) break;
      if (frame.lineInfo != nullptr) {
        SourceLocation at;
        Locate(frame.lineInfo, frame.source, frame.pc, &at);
        const char* frameName = at.name != nullptr ? at.name : (frame.name ? frame.name : "");
        stack.Output("called from - %s (line %d) - %s\n", frameName, at.line, at.text);
        // Callers are visited innermost first, so the outermost caller named after a time line
        // moment sets the final action number.
        TakeTimeLineActionNumber(frameName, &action);
      } else {
        stack.Output("%s\n", frame.name ? frame.name : "");
      }
    }
  }

  // The header: which event of which object (or which time line moment, or which shader).
  static char header[kHeaderSize];
  const char* prefix = fatal ? "FATAL " : "";
  const int32_t eventType = Event_GetType();
  // The shader header leaves out the action and the FATAL prefix, because its own wording already
  // says fatal.
  if (eventType == kEventTypeShader) {
    std::snprintf(header, sizeof(header), "%s%s\n\n\n%s\n",
                  Error_GetShaderFragment() ? "FATAL ERROR in Fragment Shader compilation\n\nShaderName: "
                                   : "FATAL ERROR in Vertex Shader compilation\n\nShaderName: ",
                  Error_GetShaderName() ? Error_GetShaderName() : "", text);
  } else if (eventType == kEventTypeTimeLine) {
    // For a time line, the event number is printed as the time step, and the event's object is
    // looked up as a time line name.
    std::snprintf(header, sizeof(header), "%sERROR in\naction number %d\nat time step%d\nof time line %s:\n\n\n%s",
                  prefix, action, Event_GetNumber(), TimeLine_GetName(Event_GetObject()), text);
  } else {
    std::snprintf(header, sizeof(header), "%sERROR in\naction number %d\nof %s\nfor object %s:\n\n\n%s", prefix,
                  action, GetEventDescription(eventType, Event_GetNumber()), Object_GetName(Event_GetObject()),
                  text);
  }

  // The report is a hash line, the header, the location, a second hash line and then the call
  // stack.
  TErrStreamConsole report;
  report.Output("%s", kHashLine);
  report.Output("%s\n", header);
  if (context != nullptr) {
    if (haveLine) {
      report.Output(" at %s (line %d) - %s\n", contextName, here.line, here.text);
    } else {
      report.Output("at %s\n", running.name != nullptr ? running.name : "");
    }
  }
  report.Output("%s", kHashLine);
  report.Append(stack.Text());

  ShowRuntimeError(report.Text(), fatal);

  // The variable dump goes to standard error only when the error dialog is switched on. Each
  // section is printed only when it has entries.
  if (!Error_GetDialogSwitch()) return;
  const ConsoleErrorScope toStandardError;
  if (context != nullptr && context->locals != nullptr && context->locals->m_Count > 0) {
    OutputConsole->Output("%s", kRuleLine);
    OutputConsole->Output("Local Variables : \n");
    context->locals->Dump(OutputConsole);
  }
  if (context != nullptr && context->self != nullptr && context->self->i_variables != nullptr &&
      context->self->i_variables->m_Count > 0) {
    OutputConsole->Output("%s", kRuleLine);
    OutputConsole->Output("Self Variables : \n");
    context->self->i_variables->Dump(OutputConsole);
  }
  if (g_variable.globals != nullptr && g_variable.globals->m_Count > 0) {
    OutputConsole->Output("%s", kRuleLine);
    OutputConsole->Output("Global Variables : \n");
    g_variable.globals->Dump(OutputConsole);
  }
}

void ShowAndRecord(const char* text, bool fatal) {
  if (Error_IsEnding()) return;
  // The allErrorsAbort option turns every error into a fatal one before anything else is decided.
  if (g_Options.allErrorsAbort) fatal = true;
  // When the sink holds the error back, nothing is shown, recorded or printed.
  if (ErrorSink_HoldBack(fatal)) return;
  GraphicsLeaveFullscreen();
  if (Error_GetDialogSwitch()) {
    // A fatal error gets the dialog with false. A non-fatal one gets it with true, and a true
    // answer makes the error fatal.
    if (fatal) {
      FormatErrorForDialog(text, false);
    } else if (FormatErrorForDialog(text, true)) {
      fatal = true;  // the player chose Abort
    }
  }
  Error_ClearInput();
  // Input is cleared and the text is kept as the last error whether or not a dialog was shown.
  Error_SetLast(text);
  if (!g_base.errorSuppressed.load()) {
    const ConsoleErrorScope toStandardError;
    OutputConsole->Output("ERROR!!! :: %s\n", text ? text : "");
  }
  Error_SetOccurred(true);
  // Marking the game as ending makes every later report and show return at once. The game then
  // quits through the new-room request.
  if (fatal) {
    Error_SetEnding();
    Run_SetNewRoom(kNewRoomQuit);
    Run_SetRunning(false);  // the quit request
  }
}

}  // namespace

void Code_InstallErrorReporter() {
  // The reporter pairs the builder with the shower, in that order.
  const ErrorReporter reporter{&ReportFromContext, &ShowAndRecord};
  ErrorSink_SetReporter(&reporter);
}
