// Message boxes. With a display they are real SDL boxes; in headless runs (OS_IsHeadless in
// os/OS_Platform.h) the caption and text go to stderr ("caption: text", or the text alone when
// the caption is empty) and the box is answered at once.
// Tests install a responder that records the box and gives the answer they want.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

// The error report's boxes: Abort, Ignore, Copy, Clear, and without Ignore for a fatal error.
enum class MessageBoxKind { Ok, OkCancel, YesNo, AbortIgnore, ErrorReport, ErrorReportFatal };

// The buttons a box can be answered with.
enum class MessageBoxAnswer { Ok, Cancel, Yes, No, Abort, Ignore, Copy, Clear };

using MessageBoxResponder =
    std::function<MessageBoxAnswer(const std::string& caption, const std::string& text, MessageBoxKind kind)>;

// Whether a box nobody sees is written on stderr: kSilent for a caller that writes the same text
// there itself (the run-time error record).
enum class MessageBoxEcho { kPrint, kSilent };

// Shows a box and answers the button chosen. `topmost` asks the window system to keep it above
// other windows. A box that cannot be shown (headless, or refused by the system) is answered
// with the first button and, with kPrint, written on stderr.
MessageBoxAnswer OS_ShowMessageBox(const char* caption, const char* text, MessageBoxKind kind,
                                   bool topmost, MessageBoxEcho echo = MessageBoxEcho::kPrint);

// A question box with Yes and No: true for Yes. Headless it is answered Yes and written on stderr.
bool ShowQuestionDialog(const char* caption, const char* text);

// Replaces how boxes are answered (an empty function restores the default). Returns the old one.
MessageBoxResponder OS_SetMessageBoxResponder(MessageBoxResponder responder);

// Installs the out-of-memory notice (platform/MemoryManager.h): a topmost OK box with its caption
// and text. Called once at start-up.
void OS_InstallMessageNotices();

// The answer a headless run gives: the first button (OK, Yes, Abort).
MessageBoxAnswer OS_DefaultAnswer(MessageBoxKind kind);

// Notes that a real box was up from `start` to `end` (SDL ticks, the end taken after the events
// of that time were read). The last box is kept.
void OS_NoteMessageBoxTime(uint32_t start, uint32_t end);
// True when an event stamped `ticks` happened while the last real box was up.
bool OS_MessageBoxTookFocus(uint32_t ticks);
