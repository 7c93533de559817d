// The game's dialogs: asynchronous requests shown one at a time and completed into their result
// maps as the asynchronous phase completes them, the login answer's split, pending dialogs
// dropped with the runtime, the modal prompt and the file dialogs (with a responder playing the
// player).
#include <gtest/gtest.h>

#include <SDL.h>

#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "base/VCL.h"
#include "io/InputQuery.h"
#include "os/OS_Dialog.h"
#include "run/Runtime_Reset.h"
#include "support/Support_Data_Structures.h"
#include "support/Support_State.h"
#include "testlib/DialogFixtures.h"
#include "testlib/RuntimeTest.h"
#include "testlib/TestHelpers.h"

namespace {

using testsupport::DialogKey;
using testsupport::DialogText;

using Entries = std::map<std::string, std::string>;

// Walks the asynchronous queue from its head and answers the first request with this id. It
// answers null once the id is no longer queued, for example after Complete has deleted it.
HTTP_REQ_CONTEXT* Request(int32_t id) {
  for (HTTP_REQ_CONTEXT* r = g_support.asyncQueue.head; r != nullptr; r = r->m_next)
    if (r->m_id == id) return r;
  return nullptr;
}

// What the asynchronous phase does with a done request: unlink it, run its completion (which
// builds the map and opens the next dialog), then the event would run; here the map is read.
// `opened` is the text of the dialog open once the completion returned ("" for none).
Entries Complete(int32_t id, int32_t* event = nullptr, std::string* opened = nullptr) {
  HTTP_REQ_CONTEXT* r = Request(id);
  // An absent or unfinished request leaves the queue untouched and yields a one-entry sentinel
  // map. A test compares against {{"<not done>", ""}} to show that a dialog has not been answered.
  if (r == nullptr || r->m_status != kRequestFinished) return {{"<not done>", ""}};
  // The request leaves the queue before its completion runs, in the same order as the asynchronous
  // phase. So when the completion opens the next dialog, this request is already gone.
  AsyncQueue_Unlink(r);
  int32_t map = -1;
  // The completion returns the event number and writes the index of the map it built through the
  // pointer. If it writes none, map stays -1.
  const int32_t number = r->m_completion(r, r->m_userData, &map);
  if (event != nullptr) *event = number;
  if (opened != nullptr) {
    // Read only after the completion returned, because the completion is where the next pending
    // dialog is opened.
    const DialogForm* open = OS_ModelessDialog();
    *opened = open == nullptr ? "" : Dialog_Control(*open, kDialogMessageText)->text;
  }
  Entries entries;
  const CDS_Map* m = DsMap_Get(map);
  HashIterator<DsMapEntry> it;
  // A null map starts the loop at null, so the result is an empty map.
  for (DsMapEntry* e = m != nullptr ? it.Begin(m->GetHash()) : nullptr; e != nullptr; e = it.Next()) {
    char real[64];
    std::snprintf(real, sizeof real, "%g", e->value.real);
    // Strings are wrapped in single quotes and reals are printed with %g. So the string "12.5"
    // reads '12.5' while the real 12.5 reads 12.5, an empty string reads '' and a real 1 reads 1.
    entries[e->key.str] = e->value.Kind() == VALUE_STRING ? std::string("'") + e->value.str + "'" : real;
  }
  // Once unlinked, the request is released here: the map is destroyed, the optional cleanup runs,
  // then the request is deleted.
  DsMap_Destroy(map);
  if (r->m_cleanup != nullptr) r->m_cleanup(r);
  delete r;
  return entries;
}

// Routes the debug console to a recording console, so tests can check log lines such as "Finished
// dialog - IDOK". It also clears the dialog responder afterwards.
class InputQueryTest : public testsupport::RuntimeTest {
 protected:
  void SetUp() override {
    RuntimeTest::SetUp();
    // The previous console is kept so that TearDown can put it back.
    m_savedDebug = DebugConsole;
    DebugConsole = &m_debug;
  }
  void TearDown() override {
    DebugConsole = m_savedDebug;
    // A responder left set would answer the next test's dialogs, and its lambda may hold
    // references to that test's locals.
    OS_SetDialogResponder(nullptr);
    RuntimeTest::TearDown();
  }
  // Every dialog stays open for the test's events.
  static void StayOpen() {
    // kDialogStayOpen leaves each dialog on screen, so the test answers it only through the events
    // it sends.
    OS_SetDialogResponder([](DialogForm&) { return kDialogStayOpen; });
  }
  static void Send(const SDL_Event& event) { OS_ModelessDialogEvent(event); }

  testsupport::FixedDialogMetrics m_metrics;
  testsupport::RecordingConsole m_debug;
  tagIConsole* m_savedDebug = nullptr;
};

TEST_F(InputQueryTest, MessagesOpenOneAtATimeAndTheNextOpensWhenTheAnsweredOneIsCompleted) {
  StayOpen();
  // Each queued message gets a larger id than the one before. Only the first is shown, and the
  // pending count includes that open one.
  const int32_t first = Dialog_QueueMessage("Caption", "one");
  const int32_t second = Dialog_QueueMessage("Caption", "two");
  const int32_t third = Dialog_QueueMessage("Caption", "three");
  EXPECT_LT(first, second);
  EXPECT_LT(second, third);
  ASSERT_NE(OS_ModelessDialog(), nullptr);
  EXPECT_EQ(OS_ModelessDialog()->title, "Caption");
  EXPECT_EQ(Dialog_Control(*OS_ModelessDialog(), kDialogMessageText)->text, "one");
  EXPECT_EQ(Dialog_PendingCount(), 3);

  // Escape does nothing to a message; Enter answers it. No dialog opens until it is completed.
  Send(DialogKey(SDLK_ESCAPE));
  EXPECT_NE(OS_ModelessDialog(), nullptr);
  // Enter answers the open message, yet nothing opens in its place: the next dialog waits until
  // the answered request is completed.
  Send(DialogKey(SDLK_RETURN));
  EXPECT_EQ(OS_ModelessDialog(), nullptr);
  // second was never shown or answered, so its request is still unfinished.
  EXPECT_EQ(Complete(second), (Entries{{"<not done>", ""}}));

  std::vector<int32_t> ids;
  for (const char* next : {"two", "three", ""}) {
    // Picks first, then second after first, then third, in the order the dialogs were shown.
    const int32_t id = ids.empty() ? first : ids.back() == first ? second : third;
    int32_t event = 0;
    std::string opened;
    const Entries map = Complete(id, &event, &opened);
    // Each of these completions gives event 63 and a map holding only its id and status 1.
    EXPECT_EQ(event, 63);
    EXPECT_EQ(map, (Entries{{"id", std::to_string(id)}, {"status", "1"}}));
    EXPECT_EQ(opened, next) << "opened before the event of " << id;
    ids.push_back(id);
    // The newly opened dialog is answered so the next pass finds its request finished. After the
    // third nothing is open, so nothing is sent.
    if (*next != '\0') Send(DialogKey(SDLK_RETURN));
  }
  EXPECT_EQ(ids, (std::vector<int32_t>{first, second, third}));
  EXPECT_EQ(Dialog_PendingCount(), 0);
}

TEST_F(InputQueryTest, InputAndQuestionAnswersGiveTheirResultValueAndStatus) {
  StayOpen();
  struct Case {
    bool question;
    const char* typed;
    SDL_Keycode key;  // Return presses OK or Yes
    int32_t button;   // else this button is clicked
    Entries expected;
    const char* logged;
  };
  // Input answered with Return gives the typed text as result, its numeric value and status 1;
  // Escape gives '' with 0 and 0. A question gives '1' and logs IDOK on Return, while the No
  // button gives status 0 and logs IDCANCEL.
  const Case cases[] = {
      {false, "12.5", SDLK_RETURN, 0, {{"result", "'12.5'"}, {"value", "12.5"}, {"status", "1"}}, ""},
      {false, "abc", SDLK_ESCAPE, 0, {{"result", "''"}, {"value", "0"}, {"status", "0"}}, ""},
      {true, "", SDLK_RETURN, 0, {{"result", "'1'"}, {"value", "1"}, {"status", "1"}}, "Finished dialog - IDOK\n"},
      {true, "", 0, kDialogNo, {{"result", "''"}, {"value", "0"}, {"status", "0"}}, "Finished dialog - IDCANCEL\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.typed);
    m_debug.Clear();
    const int32_t id = c.question ? Dialog_QueueQuestion("Caption", "Sure?") : Dialog_QueueInput("Caption", "Number?", "");
    Send(DialogText(c.typed));
    if (c.key != 0) {
      Send(DialogKey(c.key));
    } else {
      Send(testsupport::DialogClickOn(*OS_ModelessDialog(), c.button));
    }
    Entries expected = c.expected;
    // The id is known only once the dialog is queued, so it is added to the expected map here.
    expected["id"] = std::to_string(id);
    EXPECT_EQ(Complete(id), expected);
    EXPECT_EQ(m_debug.Text(), c.logged);
  }
}

TEST_F(InputQueryTest, TheInputDialogProposesItsDefaultTextAndFitsItsPrompt) {
  DialogForm seen;
  // The responder answers OK at once instead of staying open, so the dialog is completed during
  // Dialog_QueueInput. The copy keeps the form as it was shown.
  OS_SetDialogResponder([&seen](DialogForm& form) {
    seen = form;
    return kDialogOk;
  });
  // The \r separators make a three-line prompt. The form grows by 26 over the plain template, and
  // the OK button moves down by the same amount.
  const int32_t id = Dialog_QueueInput("Caption", "a\rb\rc", "proposed");
  EXPECT_EQ(seen.title, "Caption");
  EXPECT_EQ(Dialog_Control(seen, kDialogEdit)->text, "proposed");
  const DialogForm plain = Dialog_MakeForm(DialogTemplate::kInput);
  EXPECT_EQ(seen.height, plain.height + 26);
  EXPECT_EQ(Dialog_Control(seen, kDialogOk)->y, Dialog_Control(plain, kDialogOk)->y + 26);
  // OK with the default left untouched returns the proposed text.
  EXPECT_EQ(Complete(id)["result"], "'proposed'");
}

TEST_F(InputQueryTest, TheLoginSplitsItsAnswerWithinTheBytesReceived) {
  struct Case {
    const char* user;
    const char* password;
    int32_t button;
    Entries expected;
  };
  // In these cases the status follows the user name: 3 for "ab", 4 for "a#b", 0 for an empty name,
  // and 0 with both fields empty on Cancel. The '#' case shows that a '#' stays inside its own
  // field.
  const Case cases[] = {
      {"ab", "x", kDialogOk, {{"username", "'ab'"}, {"password", "'x'"}, {"status", "3"}}},
      {"a#b", "x#y", kDialogOk, {{"username", "'a#b'"}, {"password", "'x#y'"}, {"status", "4"}}},
      {"", "x", kDialogOk, {{"username", "''"}, {"password", "'x'"}, {"status", "0"}}},
      {"ab", "x", kDialogCancel, {{"username", "''"}, {"password", "''"}, {"status", "0"}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.user);
    DialogForm seen;
    // c is captured by reference, which holds because the responder runs inside Dialog_QueueLogin
    // in this same iteration.
    OS_SetDialogResponder([&c, &seen](DialogForm& form) {
      seen = form;
      Dialog_SetText(form, kDialogUserName, c.user);
      Dialog_SetText(form, kDialogPassword, c.password);
      return c.button;
    });
    const int32_t id = Dialog_QueueLogin("default user", "default password");
    EXPECT_EQ(seen.title, "Login");
    EXPECT_EQ(Dialog_Control(seen, kDialogUserName)->text, "default user");
    EXPECT_EQ(Dialog_Control(seen, kDialogPassword)->text, "default password");
    // A cancelled login's data is one NUL byte: nothing is read past it.
    if (c.button == kDialogCancel) {
      // Checked before Complete, which deletes the request.
      EXPECT_EQ(Request(id)->m_dataSize, 1);
      EXPECT_EQ(Request(id)->m_bytesReceived.load(), 0);
    }
    Entries expected = c.expected;
    expected["id"] = std::to_string(id);
    EXPECT_EQ(Complete(id), expected);
  }
}

TEST_F(InputQueryTest, PendingDialogsAreDroppedWithTheirRequestsWhenTheRuntimeIsRenewed) {
  StayOpen();
  Dialog_QueueMessage("Caption", "one");
  Dialog_QueueInput("Caption", "two", "x");
  Dialog_QueueLogin("u", "p");
  ASSERT_EQ(AsyncQueue_Count(), 3);
  // A pass reset closes the open dialog and drops both the pending list and every queued request.
  Runtime_Reset(RuntimeResetScope::kPass);
  EXPECT_EQ(OS_ModelessDialog(), nullptr);
  EXPECT_EQ(Dialog_PendingCount(), 0);
  EXPECT_EQ(AsyncQueue_Count(), 0);

  // The queue renewed on its own drops them from the pending list too; the next one opens anew.
  Dialog_QueueMessage("Caption", "three");
  Dialog_QueueMessage("Caption", "four");
  // Freeing the queue directly also empties the pending list, so the next message is shown at once
  // rather than waiting behind three and four.
  AsyncQueue_FreeAll();
  EXPECT_EQ(Dialog_PendingCount(), 0);
  EXPECT_EQ(OS_ModelessDialog(), nullptr);
  Dialog_QueueMessage("Caption", "five");
  ASSERT_NE(OS_ModelessDialog(), nullptr);
  EXPECT_EQ(Dialog_Control(*OS_ModelessDialog(), kDialogMessageText)->text, "five");
}

TEST_F(InputQueryTest, HeadlessAsynchronousDialogsAreAnsweredAtOnceWithTheirFirstButton) {
  // No responder is set here, so the dialog is headless. It prints its caption and prompt to
  // stderr, and its request is finished before the call returns.
  testing::internal::CaptureStderr();
  const int32_t input = Dialog_QueueInput("Caption", "Name?", "proposed");
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "Caption: Name?\n");
  EXPECT_EQ(Request(input)->m_status.load(), kRequestFinished);
  const int32_t login = Dialog_QueueLogin("user", "secret");
  EXPECT_EQ(Complete(input)["result"], "'proposed'");
  // The headless login takes its defaults. Status 5 for the four-character "user" fits the pattern
  // seen in the login test.
  EXPECT_EQ(Complete(login)["status"], "5");
}

TEST_F(InputQueryTest, TheModalPromptAnswersOnlyAfterOk) {
  OS_SetDialogResponder([](DialogForm& form) {
    // The edit field starts with the default text; the responder then overwrites it before
    // pressing OK.
    EXPECT_EQ(Dialog_Control(form, kDialogEdit)->text, "1.50");
    Dialog_SetText(form, kDialogEdit, "typed");
    return kDialogOk;
  });
  std::string answer = "before";
  EXPECT_TRUE(ShowInputDialog("Caption", "Prompt", "1.50", &answer));
  EXPECT_EQ(answer, "typed");
  OS_SetDialogResponder([](DialogForm&) { return kDialogCancel; });
  // On Cancel the call returns false and the answer keeps its previous value.
  EXPECT_FALSE(ShowInputDialog("Caption", "Prompt", "1.50", &answer));
  EXPECT_EQ(answer, "typed");
}

TEST_F(InputQueryTest, FilterTextsGiveTheDescriptionsAndTheDefaultExtension) {
  // The default extension is everything after the first "*." up to the next '|', so "*.png;*.jpg"
  // gives "png;*.jpg". With no '|' or a null filter, it is empty.
  EXPECT_EQ(FileDialog_DefaultExtension("Images|*.png;*.jpg"), "png;*.jpg");
  EXPECT_EQ(FileDialog_DefaultExtension("Text files|*.txt|All files|*.*"), "txt");
  EXPECT_EQ(FileDialog_DefaultExtension("*.txt"), "");
  EXPECT_EQ(FileDialog_DefaultExtension(nullptr), "");
  // The descriptions are every other field of the filter, joined by \r.
  EXPECT_EQ(FileDialog_Descriptions("Text files|*.txt|All files|*.*"), "Text files\rAll files");
  EXPECT_EQ(FileDialog_Descriptions(""), "");
}

TEST_F(InputQueryTest, TheFileDialogsAcceptOnlyWhatTheyMayChoose) {
  testsupport::TempDir dir;
  // The canonical path makes the expected strings compare equal to the folder as the file system
  // resolves it.
  const std::string folder = std::filesystem::canonical(dir.path()).string();
  std::ofstream(folder + "/picture.png") << "x";
  std::string typed;
  DialogForm seen;
  // typed is read each time the responder runs, so setting it before a call sets the answer for
  // that call.
  OS_SetDialogResponder([&typed, &seen](DialogForm& form) {
    seen = form;
    Dialog_SetText(form, kDialogEdit, typed.c_str());
    return kDialogOk;
  });
  std::string path;
  typed = folder + "/picture.png";
  ASSERT_TRUE(ShowOpenFileDialog("Images|*.png", "", folder.c_str(), nullptr, &path));
  EXPECT_EQ(path, folder + "/picture.png");
  EXPECT_EQ(seen.title, "Open");
  EXPECT_EQ(Dialog_Control(seen, kDialogPrompt)->text, "Images");
  // Given a folder, the edit field starts with that folder and a trailing slash, and the prompt
  // shows the filter's description.
  EXPECT_EQ(Dialog_Control(seen, kDialogEdit)->text, folder + "/");

  // Open takes only an existing regular file; an unseen answer that is not one is Cancel.
  for (const std::string& bad : {folder + "/missing.png", folder, std::string()}) {
    typed = bad;
    EXPECT_FALSE(ShowOpenFileDialog("Images|*.png", "", nullptr, "Pick", &path)) << bad;
  }
  EXPECT_EQ(seen.title, "Pick");

  // Save adds the first default extension to a name without one, in an existing folder.
  typed = folder + "/shot";
  // "shot" in an existing folder becomes shot.png, using the first extension of the filter, and
  // the edit field proposes folder/shot.
  ASSERT_TRUE(ShowSaveFileDialog("Images|*.png;*.jpg", "shot", folder.c_str(), "", &path));
  EXPECT_EQ(path, folder + "/shot.png");
  EXPECT_EQ(seen.title, "Save");
  EXPECT_EQ(Dialog_Control(seen, kDialogEdit)->text, folder + "/shot");
  // A name that already has an extension keeps it, even one the filter does not list.
  typed = folder + "/shot.bmp";
  ASSERT_TRUE(ShowSaveFileDialog("Images|*.png", "", nullptr, nullptr, &path));
  EXPECT_EQ(path, folder + "/shot.bmp");
  // A folder that does not exist makes Save return false.
  typed = folder + "/nowhere/shot.png";
  EXPECT_FALSE(ShowSaveFileDialog("Images|*.png", "", nullptr, nullptr, &path));

  // Headless without a responder: Cancel.
  OS_SetDialogResponder(nullptr);
  testing::internal::CaptureStderr();
  EXPECT_FALSE(ShowOpenFileDialog("Images|*.png", "picture.png", folder.c_str(), nullptr, &path));
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "Open: Images\n");
}

}  // namespace
