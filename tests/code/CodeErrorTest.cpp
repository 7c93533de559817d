/*
 * Tests the runtime's error reporting: how a code error is formatted with its line and column, how
 * the collecting console gathers text, how the error dialog text is laid out and answered, and how
 * run-time reports name the event, the object, the script line and the call stack. The
 * CodeErrorTest fixture points the global OutputConsole at a recording console for each test and
 * puts the old one back afterwards, so m_console.Text() holds only what that test wrote. Most
 * tests answer the dialog through MessageBoxRecorder or a responder. They then check the ending
 * flag, the requested room and the running flag together.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdarg>
#include <cstdio>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "base/VCL.h"
#include "code/Code_Error.h"
#include "code/Code_Function.h"
#include "code/Code_Main.h"
#include "code/Script_Main.h"
#include "code/VM_ErrConsole.h"
#include "code/VM_Exec.h"
#include "object/Event_State.h"
#include "object/Object_Class.h"
#include "object/Object_Main.h"
#include "os/MessageBox.h"
#include "os/OS_Messages.h"
#include "os/OS_Window.h"
#include "platform/MemoryManager.h"
#include "room/Room_Run.h"
#include "testlib/RuntimeTest.h"
#include "testlib/TestHelpers.h"
#include "testlib/VMAssembler.h"
#include "variable/Variable_Main.h"

using namespace testsupport;

namespace {

// Every run-time report built below opens and closes with 92 hash characters and a newline. kRule,
// 92 dashes, separates the report from the stack frames and the variable dumps.
const std::string kHashes = std::string(92, '#') + "\n";
const std::string kRule = std::string(92, '-') + "\n";

// Every test starts from a cleared error state, the dialog switch on, a running game and the
// create event of object 0; the console output is recorded.
class CodeErrorTest : public testsupport::RuntimeTest {
 protected:
  // The base SetUp runs first, so its reset state is in place before the console is swapped.
  // Running is switched on so ExpectGameEnded can see a fatal error clear it.
  void SetUp() override {
    RuntimeTest::SetUp();
    m_savedConsole = OutputConsole;
    OutputConsole = &m_console;
    Run_SetRunning(true);
  }
  // Reverses SetUp's order and restores the shared console before the base TearDown, so nothing
  // later writes to this fixture's m_console after it is destroyed.
  void TearDown() override {
    OutputConsole = m_savedConsole;
    RuntimeTest::TearDown();
  }
  // A game ended by an error shows it three ways: the ending flag is set, the quit room is
  // requested and the running flag is cleared. Checking all three catches a path that sets only
  // some of them.
  void ExpectGameEnded() {
    EXPECT_TRUE(Error_IsEnding());
    EXPECT_EQ(Run_GetNewRoom(), kNewRoomQuit);
    EXPECT_FALSE(Run_IsRunning());
  }
  // The exact opposite of ExpectGameEnded: none of the three signs of ending may appear.
  void ExpectGameGoesOn() {
    EXPECT_FALSE(Error_IsEnding());
    EXPECT_EQ(Run_GetNewRoom(), kNewRoomNone);  // no room change asked for
    EXPECT_TRUE(Run_IsRunning());
  }

  // Records everything written to OutputConsole for the length of one test.
  RecordingConsole m_console;
  // The console in force before SetUp, which TearDown puts back.
  tagIConsole* m_savedConsole = nullptr;
};

// ---- Code errors ----

TEST_F(CodeErrorTest, CodeErrorsNameLineAndColumn) {
  // Each case gives the source, whether it is an expression (this changes the layout), the
  // zero-based character offset passed to Code_SetError, and the full expected message.
  struct Case {
    const char* source;
    bool expression;
    int32_t position;
    const char* expected;
  } cases[] = {
      {"x = 1;", false, 0, "Error in code at line 1:\n   x = 1;\n\nat position 1: bad"},
      // Carriage returns stay in the line text but are no columns.
      {"a = 1;\r\nb = 2;\r\nc = oops;\r\nd = 4;", false, 20,
       "Error in code at line 3:\n   c = oops;\r\n\nat position 5: bad"},
      {"a\n\nlast", false, 7, "Error in code at line 3:\n   last\n\nat position 5: bad"},
      // Positions outside the text are clamped to it.
      {"one\ntwo", false, -5, "Error in code at line 1:\n   one\n\nat position 1: bad"},
      {"one\ntwo", false, 999, "Error in code at line 2:\n   two\n\nat position 4: bad"},
      {"1 + foo", true, 4, "Error in expression: 1 + foo\n position 5: bad"},
      {"1 +\n foo", true, 5, "Error in expression: 1 +\n foo\n position 2: bad"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.source);
    CCode code(c.source, c.expression);
    // Only the first error since the last clear is kept, so each case must clear the flag before
    // setting its own.
    Code_ClearErrorFlag();
    Code_SetError(&code, c.position, "bad");
    EXPECT_TRUE(Code_GetErrorFlag());
    ASSERT_NE(Code_GetLastError(), nullptr);
    EXPECT_EQ(std::string(Code_GetLastError()), c.expected);
  }
}

TEST_F(CodeErrorTest, OnlyTheFirstCodeErrorStandsUntilTheFlagIsCleared) {
  // Offset 4 is the semicolon, reported as position 5. The second call finds the flag still raised
  // and leaves the stored message alone.
  CCode code("x = ;", false);
  Code_SetError(&code, 4, "first");
  Code_SetError(&code, 0, "second");
  EXPECT_EQ(std::string(Code_GetLastError()), "Error in code at line 1:\n   x = ;\n\nat position 5: first");
  // Clearing the flag is what lets the next Code_SetError replace the stored message.
  Code_ClearErrorFlag();
  Code_SetError(&code, 0, nullptr);  // a missing message is an empty one
  EXPECT_EQ(std::string(Code_GetLastError()), "Error in code at line 1:\n   x = ;\n\nat position 1: ");
}

// ---- The collecting console ----

TEST(TErrStreamConsoleTest, CollectsCutsPiecesAndGrows) {
  // A fresh console starts with 102400 bytes of room and an empty text that is not null.
  TErrStreamConsole console;
  EXPECT_EQ(console.Capacity(), 102400);
  EXPECT_STREQ(console.Text(), "");
  console.Output("%s %d\n", "line", 1);
  EXPECT_STREQ(console.Text(), "line 1\n");

  // One formatted piece is cut at 16,383 characters; a whole text appended is not.
  const std::string big(20000, 'x');
  // Only 16383 of the 20000 characters arrive, so the text is 7 + 16383 = 16390 characters long.
  console.Output("%s", big.c_str());
  EXPECT_EQ(std::string(console.Text()).size(), 7u + 16383u);
  // The six appends add 120000 characters, past the 102400 starting capacity. The test expects the
  // buffer to grow instead of cutting, with the earlier text kept in front.
  for (int i = 0; i < 6; ++i) console.Append(big.c_str());
  const std::string text = console.Text();
  EXPECT_EQ(text.size(), 7u + 16383u + 6u * 20000u);
  EXPECT_GT(console.Capacity(), 102400);
  EXPECT_EQ(text.substr(0, 7), "line 1\n");
  // Everything after the first 7 characters is x, so growing kept the old contents with no gaps or
  // stray bytes.
  EXPECT_EQ(text.find_first_not_of('x', 7), std::string::npos);
}

// ---- The dialog ----

TEST(ErrorDialogTest, TheTextIsLaidOutForTheDialog) {
  // Error_ComposeDialogText puts a CRLF, 43 underscores and another CRLF before the text: 47
  // characters.
  const std::string head = "\r\n" + std::string(43, '_') + "\r\n";
  struct Case {
    const char* text;
    std::string expected;
  } cases[] = {
      {"one line", "one line"},
      {"a\tb", "a       b"},
      {"first\r\nsecond", "first\r\nsecond"},
      {"first\n\nsecond", "first\r\nsecond"},
      {"first\n\rsecond", "first\r\nsecond"},
      {"a\n\n\nb", "a\r\n\r\nb"},
      {"ends with a break\n", "ends with a break\r\n"},
      {"", ""},
  };
  // The cases show the layout rules. Each tab becomes seven spaces. A CRLF stays as it is. LF LF
  // and LF CR each become one CRLF. Three LFs become two CRLFs. A trailing LF becomes a trailing
  // CRLF.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    // The caller owns the returned buffer and must release it with MemoryManager::Free.
    char* composed = Error_ComposeDialogText(c.text);
    EXPECT_EQ(std::string(composed), head + c.expected);
    MemoryManager::Free(composed);
  }
  // The layout is cut at twice the text's length plus 256 bytes.
  const std::string tabs(100, '\t');
  // One hundred tabs would expand to 700 spaces plus the 47-character head. The result stops at 2
  // * 100 + 256 = 456 bytes, which leaves 455 characters before the terminator.
  char* composed = Error_ComposeDialogText(tabs.c_str());
  EXPECT_EQ(std::string(composed).size(), 2u * 100u + 255u);
  MemoryManager::Free(composed);
}

TEST_F(CodeErrorTest, IgnoreLetsTheGameGoOnAndAbortEndsIt) {
  {
    // The recorder answers every box with Ignore. It is scoped so the second block can install
    // Abort.
    MessageBoxRecorder boxes(MessageBoxAnswer::Ignore);
    ShowRuntimeError("oops\tthere", false);
    ASSERT_EQ(boxes.boxes().size(), 1u);
    // A non-fatal error shows the ErrorReport kind with the caption Code Error. The box gets the
    // laid-out text, while Error_GetLast below keeps the raw tab.
    EXPECT_EQ(boxes.boxes()[0].caption, "Code Error");
    EXPECT_EQ(boxes.boxes()[0].kind, MessageBoxKind::ErrorReport);
    EXPECT_EQ(boxes.boxes()[0].text, "\r\n" + std::string(43, '_') + "\r\noops       there");
  }
  EXPECT_STREQ(Error_GetLast(), "oops\tthere");
  EXPECT_TRUE(Error_GetOccurred());
  // The console line puts ERROR!!! :: before the raw text and a newline after it.
  EXPECT_EQ(m_console.Text(), "ERROR!!! :: oops\tthere\n");
  ExpectGameGoesOn();

  {
    MessageBoxRecorder boxes(MessageBoxAnswer::Abort);
    // The same call answered with Abort ends the game, and the last error is replaced.
    ShowRuntimeError("second", false);
    EXPECT_EQ(boxes.boxes().size(), 1u);
  }
  EXPECT_STREQ(Error_GetLast(), "second");
  ExpectGameEnded();
}

TEST_F(CodeErrorTest, CopyPutsTheReportOnTheClipboardAndClearEmptiesTheBoxEachShowingItAgain) {
  // The fake window service captures the clipboard. Its state is reset before and after so no
  // other test sees this clipboard.
  OS_SetWindowService(OS_FakeWindowService());
  OS_FakeWindowState() = OSFakeWindowState{};
  std::vector<std::string> shown;
  // Answers are used up in order. The box keeps coming back after Copy and Clear until the final
  // Ignore.
  std::vector<MessageBoxAnswer> answers = {MessageBoxAnswer::Copy, MessageBoxAnswer::Clear, MessageBoxAnswer::Copy,
                                           MessageBoxAnswer::Ignore};
  // The earlier responder is saved and put back right after the call, so the lambda holding
  // references to these locals is not left installed.
  MessageBoxResponder previous = OS_SetMessageBoxResponder(
      [&shown, &answers](const std::string&, const std::string& text, MessageBoxKind kind) {
        EXPECT_EQ(kind, MessageBoxKind::ErrorReport);
        shown.push_back(text);
        const MessageBoxAnswer answer = answers.front();
        answers.erase(answers.begin());
        return answer;
      });
  ShowRuntimeError("copied", false);
  OS_SetMessageBoxResponder(previous);
  const std::string report = "\r\n" + std::string(43, '_') + "\r\ncopied";
  // After Clear, the box comes back with a single space as its text for every later showing.
  EXPECT_EQ(shown, (std::vector<std::string>{report, report, " ", " "}));
  // The second Copy had no text to put there.
  EXPECT_EQ(OS_FakeWindowState().clipboard, report);
  ExpectGameGoesOn();
  OS_SetWindowService(nullptr);
  OS_FakeWindowState() = OSFakeWindowState{};
}

// The recorder answers Ok, yet both passes show the fatal kind and end the game.
TEST_F(CodeErrorTest, FatalAndAllErrorsFatalOfferNoIgnore) {
  for (bool allFatal : {false, true}) {
    SCOPED_TRACE(allFatal);
    // Reset and running are set again on each pass because the first pass leaves the game ended.
    Runtime_Reset();
    Run_SetRunning(true);
    Error_SetAllErrorsFatal(allFatal);
    MessageBoxRecorder boxes(MessageBoxAnswer::Ok);
    // In the first pass the argument makes the error fatal. In the second, only the
    // all-errors-fatal option does.
    ShowRuntimeError("broken", !allFatal);
    ASSERT_EQ(boxes.boxes().size(), 1u);
    EXPECT_EQ(boxes.boxes()[0].kind, MessageBoxKind::ErrorReportFatal);
    ExpectGameEnded();
  }
}

TEST_F(CodeErrorTest, AnAttachedDebuggerHoldsTheGameInsteadOfTheDialog) {
  // Static so the captureless hook lambdas can write to it.
  static std::string pending;
  pending.clear();
  // The first hook reports a debugger as attached. The second runs while the report is pending and
  // copies the pending dialog text, which the test then expects to be gone once ShowRuntimeError
  // returns.
  Error_SetDebuggerHooks([] { return true; },
                         [] { pending = Error_GetDebuggerPendingText() ? Error_GetDebuggerPendingText() : "(none)"; });
  MessageBoxRecorder boxes(MessageBoxAnswer::Abort);
  ShowRuntimeError("held", false);
  // No box is shown even though the recorder would have answered Abort.
  EXPECT_TRUE(boxes.boxes().empty());
  EXPECT_EQ(pending, "\r\n" + std::string(43, '_') + "\r\nheld");
  EXPECT_EQ(Error_GetDebuggerPendingText(), nullptr);
  EXPECT_STREQ(Error_GetLast(), "held");
  ExpectGameGoesOn();  // the debugger letting the game go on counts as Ignore
}

TEST_F(CodeErrorTest, SuppressedErrorsWriteNoConsoleLine) {
  // With the dialog off and suppression on, the error is still recorded as last and as occurred,
  // but nothing reaches the console.
  Error_SetDialogSwitch(false);
  g_base.errorSuppressed = true;
  ShowRuntimeError("quiet", false);
  EXPECT_EQ(m_console.Text(), "");
  EXPECT_STREQ(Error_GetLast(), "quiet");
  EXPECT_TRUE(Error_GetOccurred());
  ShowRuntimeError(nullptr, false);  // a null text leaves error_last null
  EXPECT_EQ(Error_GetLast(), nullptr);
}

// A fatal error met while errors are suppressed (a watch expression being evaluated) only raises
// the error flag, whichever way it is raised: no box, no record, and the game goes on.
TEST_F(CodeErrorTest, SuppressedFatalErrorsOnlyRaiseTheFlag) {
  const struct {
    const char* name;
    void (*raise)();
  } cases[] = {
      {"a fatal report", [] { ReportRuntimeError("fatal report", true); }},
      {"a fatal text shown", [] { ShowRuntimeError("fatal text", true); }},
      {"a text made fatal by the option", [] {
         Error_SetAllErrorsFatal(true);
         ShowRuntimeError("made fatal", false);
       }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Each case starts from a reset, because the third case turns on all-errors-fatal.
    Runtime_Reset();
    Run_SetRunning(true);
    // Suppression is raised only around the call and lowered before the checks, so later cases and
    // tests do not start suppressed.
    g_base.errorSuppressed = true;
    Code_ClearErrorFlag();
    MessageBoxRecorder boxes(MessageBoxAnswer::Abort);
    c.raise();
    g_base.errorSuppressed = false;
    EXPECT_TRUE(Code_GetErrorFlag());
    EXPECT_TRUE(boxes.boxes().empty());
    // Unlike the non-fatal suppressed case above, a suppressed fatal error neither records its
    // text nor sets the occurred flag.
    EXPECT_EQ(Error_GetLast(), nullptr);
    EXPECT_FALSE(Error_GetOccurred());
    EXPECT_EQ(m_console.Text(), "");
    ExpectGameGoesOn();
  }
}

// ---- Run-time reports ----

// A line-info table of (code offset, source offset) pairs.
struct LineTable {
  // The VMBuffer views the vector's storage and is sized in bytes, four per word. This works
  // because words is declared before buffer and so is built first. A LineTable must stay where it
  // was made.
  explicit LineTable(std::vector<uint32_t> pairs) : words(std::move(pairs)), buffer(words.data(), static_cast<int32_t>(words.size() * 4), false) {}
  std::vector<uint32_t> words;
  VMBuffer buffer;
};

TEST_F(CodeErrorTest, ReportsNameTheEventTheObjectAndTheLine) {
  const std::string runtimeHeader = "ERROR in\naction number ";
  // Action numbers are the zero-based action plus one. A time line action whose source starts with
  // a #line name is the exception: the trailing digits of that name give the number (12 from
  // twl_Object_3_12, 0 when there are none), and that name replaces the context's name in the
  // quoted line. Without line information, the "at" line has no leading space.
  struct Case {
    const char* what;
    int32_t eventType, eventNumber, action;
    bool fatal;
    bool withContext, withLines;
    const char* name;
    const char* source;    // the instruction at code offset 8 begins at the line "y = z;"
    std::string expected;  // the report between the hash lines
  } cases[] = {
      {"no bytecode runs", 2, 3, 0, true, false, false, nullptr, nullptr,
       "FATAL ERROR in\naction number 1\nof Alarm Event for alarm 3\nfor object <undefined>:\n\n\nmsg\n"},
      {"a line of running code", 0, 0, 4, false, true, true, "mover_create", "x = 1;\ny = z;\n",
       "ERROR in\naction number 5\nof Create Event\nfor object <undefined>:\n\n\nmsg\n"
       " at mover_create (line 2) - y = z;\n"},
      {"running code without line information", 8, 0, 0, false, true, false, "mover_draw", nullptr,
       "ERROR in\naction number 1\nof Draw Event\nfor object <undefined>:\n\n\nmsg\nat mover_draw\n"},
      {"a time line moment", kEventTypeTimeLine, 30, 1, false, false, false, nullptr, nullptr,
       "ERROR in\naction number 2\nat time step30\nof time line <undefined>:\n\n\nmsg\n"},
      {"a time line action named by its code", kEventTypeTimeLine, 30, 1, false, true, true, "code",
       "#line twl_Object_3_12 1\nx = 1;\ny = z;\n",
       "ERROR in\naction number 12\nat time step30\nof time line <undefined>:\n\n\nmsg\n"
       " at twl_Object_3_12 (line 2) - y = z;\n"},
      {"a time line name without digits", kEventTypeTimeLine, 30, 1, false, true, true, "code",
       "#line twl_Object_x 1\nx = 1;\ny = z;\n",
       "ERROR in\naction number 0\nat time step30\nof time line <undefined>:\n\n\nmsg\n"
       " at twl_Object_x (line 2) - y = z;\n"},
      {"a shader", kEventTypeShader, 0, 0, false, false, false, nullptr, nullptr,
       "FATAL ERROR in Fragment Shader compilation\n\nShaderName: blur\n\n\nmsg\n\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Runtime_Reset();
    m_console.Clear();
    Error_SetDialogSwitch(false);
    // Set on every pass, but only the shader case prints the name.
    Error_SetShaderInfo("blur", true);
    Event_SetType(c.eventType);
    Event_SetNumber(c.eventNumber);
    Event_SetAction(c.action);
    const std::string source = c.source ? c.source : "";
    LineTable lines({0, 0, 8, static_cast<uint32_t>(source.find("y = z;"))});
    VMExecContext context;
    context.ownName = c.name;
    context.ownLineInfo = c.withLines ? &lines.buffer : nullptr;
    context.ownSource = c.source;
    context.pc = 8;
    // Without a context the report carries only the event header. The pointer is cleared
    // afterwards because context is a local.
    g_VM.current = c.withContext ? &context : nullptr;
    ReportRuntimeError("msg", c.fatal);
    g_VM.current = nullptr;
    const std::string report = kHashes + c.expected + kHashes;
    // The console gets the prefixed report with a newline after it, while the last error holds the
    // report itself.
    EXPECT_EQ(m_console.Text(), "ERROR!!! :: " + report + "\n");
    EXPECT_STREQ(Error_GetLast(), report.c_str());
    // Only the fatal cases end the game.
    EXPECT_EQ(Error_IsEnding(), c.fatal);
  }
}

// A built-in failing fatally, as built-ins report their errors.
void FailNow(ScriptValue*, CInstance*, CInstance*, int32_t, ScriptValue*) {
  ReportRuntimeError("Variable not set before reading it.", true);
}

// An event's code calls a script, and a built-in called by the script fails fatally.
class ScriptErrorTest : public CodeErrorTest {
 protected:
  // fail_now is registered before the globals are set up. The script stumble calls it. The event
  // sets score and then makes call number 100000, which reaches the first script added, stumble.
  void SetUp() override {
    CodeErrorTest::SetUp();
    ASSERT_TRUE(RegisterBuiltinFunction("fail_now", FailNow, 0));
    InitGlobalVariables();
    m_script = AssembleCode("call.i @fail_now 0\npopz.v\n");
    m_scriptLines = MakeCodeBuffer({0, 11});  // the call begins the second line
    m_scriptCode.m_compiled = true;
    m_scriptCode.m_code = m_script.get();
    m_scriptCode.m_lineInfo = m_scriptLines.get();
    // The copy shares the source text, so the report can quote the script's line.
    m_scriptCode.m_sourceCopy = m_scriptCode.m_source;
    // The cast only fits the literal to the field. TearDown clears it again.
    m_scriptCode.m_name = const_cast<char*>("stumble");
    Script_SetCode(Script_Add("stumble"), &m_scriptCode);
    m_event = AssembleCode("push.d 1\npop.v.d -5 @score\ncall.i 100000 0\npopz.v\n");
    m_eventLines = MakeCodeBuffer({0, 0, 20, 11});
    // The event runs as the Create event of an object named player, and the report names that
    // object.
    const int32_t player = testsupport::AddObject(-1);
    Object_Find(player)->SetName("player");
    Event_SetType(0);
    Event_SetObject(player);
    Event_SetAction(0);
  }
  void TearDown() override {
    // The views belong to this fixture, not to the entry.
    m_scriptCode.m_code = nullptr;
    m_scriptCode.m_lineInfo = nullptr;
    m_scriptCode.m_name = nullptr;
    m_scriptCode.m_sourceCopy = nullptr;
    CodeErrorTest::TearDown();
  }
  // Runs the event code under the name player_create with its line table and source, then releases
  // whatever value the VM left in the result.
  void RunEvent() {
    ScriptValue result{};
    VMExecute("player_create", nullptr, nullptr, m_event.get(), &result, m_eventLines.get(),
              "score = 1;\nstumble();\n");
    ReleaseValue(&result);
  }

  // Assembled bytecode and line tables owned by the fixture. The script entry only points at them.
  std::unique_ptr<VMBuffer> m_script, m_scriptLines, m_event, m_eventLines;
  CCode m_scriptCode{"var a = 1;\nfail_now();\n", false};
};

TEST_F(ScriptErrorTest, UnderNoErrorsTheReportGoesToTheConsoleAndTheGameEnds) {
  Error_SetDialogSwitch(false);
  MessageBoxRecorder boxes;
  RunEvent();
  // The report quotes the failing line inside stumble. After the rule, the stack frame lists
  // stumble and then the event line that called it.
  const std::string report = kHashes +
                             "FATAL ERROR in\naction number 1\nof Create Event\nfor object player:\n\n\n"
                             "Variable not set before reading it.\n"
                             " at stumble (line 2) - fail_now();\n" +
                             kHashes + kRule +
                             "stack frame is\nstumble (line 2)\n"
                             "called from - player_create (line 2) - stumble();\n";
  EXPECT_TRUE(boxes.boxes().empty());
  EXPECT_EQ(m_console.Text(), "ERROR!!! :: " + report + "\n");  // no variable dumps
  EXPECT_STREQ(Error_GetLast(), report.c_str());
  EXPECT_TRUE(Error_GetOccurred());
  ExpectGameEnded();

  // Nothing is reported once the game is ending.
  m_console.Clear();
  RunEvent();
  ReportRuntimeError("later", false);
  EXPECT_EQ(m_console.Text(), "");
  EXPECT_STREQ(Error_GetLast(), report.c_str());
}

TEST_F(ScriptErrorTest, WithTheDialogTheVariablesAreDumped) {
  MessageBoxRecorder boxes(MessageBoxAnswer::Ignore);
  RunEvent();
  ASSERT_EQ(boxes.boxes().size(), 1u);
  EXPECT_EQ(boxes.boxes()[0].kind, MessageBoxKind::ErrorReportFatal);  // fatal: no Ignore
  RecordingConsole globals;
  // The expected dump comes from dumping the same globals to a separate console, so the test does
  // not depend on their format. The report must end with the rule, the heading and that dump.
  g_variable.globals->Dump(&globals);
  ASSERT_NE(globals.Text(), "");
  const std::string dumps = kRule + "Global Variables : \n" + globals.Text();
  ASSERT_GE(m_console.Text().size(), dumps.size());
  EXPECT_EQ(m_console.Text().substr(m_console.Text().size() - dumps.size()), dumps);
  EXPECT_EQ(m_console.Text().find("Local Variables"), std::string::npos);  // none were made
}

TEST_F(CodeErrorTest, AfterAFatalErrorNothingIsShownOrReported) {
  Error_SetDialogSwitch(false);
  ReportRuntimeError("first", true);
  ExpectGameEnded();
  const std::string afterFirst = m_console.Text();
  const std::string last = Error_GetLast();
  // Lowered so the last check shows that the later calls never raise it again.
  Error_SetOccurred(false);
  MessageBoxRecorder boxes;
  // Switched back on, so a box would appear if the later calls were not blocked.
  Error_SetDialogSwitch(true);
  ReportRuntimeError("second", false);
  ShowRuntimeError("third", true);
  EXPECT_TRUE(boxes.boxes().empty());
  EXPECT_EQ(m_console.Text(), afterFirst);
  EXPECT_EQ(Error_GetLast(), last);
  EXPECT_FALSE(Error_GetOccurred());
}

// ---- Fatal errors outside a code context ----

TEST_F(CodeErrorTest, FatalErrorEndsTheProcessWithAFailureStatus) {
  // The trap turns the process exit into a ProcessExited exception that carries the status, so the
  // test can go on after FatalError.
  ProcessExitTrap trap;
  MessageBoxRecorder boxes;
  try {
    FatalError("broken %d", 7);
    ADD_FAILURE() << "the process did not end";
  } catch (const ProcessExited& e) {
    EXPECT_EQ(e.status, kFatalExitStatus);
  }
  // Outside any code the report names the current event and the message.
  const std::string hashes(92, '#');
  const std::string report = hashes + "\nFATAL ERROR in\naction number 1\nof Create Event\nfor object <undefined>:\n\n\nbroken 7\n" + hashes + "\n";
  ASSERT_EQ(boxes.boxes().size(), 1u);
  // The box holds the dialog layout, so the message sits between CRLF pairs.
  EXPECT_THAT(boxes.boxes()[0].text, ::testing::HasSubstr("\r\n\r\nbroken 7\r\n"));
  EXPECT_EQ(m_console.Text(), "ERROR!!! :: " + report + "\n");

  // While errors are suppressed it only raises the error flag.
  g_base.errorSuppressed = true;
  Code_ClearErrorFlag();
  // While suppressed, FatalError shows no new box and does not end the process. It only raises the
  // flag.
  FatalError("watched");
  EXPECT_TRUE(g_base.errorFlag.load());
  EXPECT_EQ(boxes.boxes().size(), 1u);
}

}  // namespace
