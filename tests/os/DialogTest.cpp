// The runtime's own dialogs without a window: the templates in pixels, fitting a form to its
// prompt, UTF-8-safe cuts, working a form with keys, text and the mouse, and how modal and
// modeless forms are answered by a responder and in a headless run.
#include <gtest/gtest.h>

#include <SDL.h>

#include <string>
#include <vector>

#include "os/OS_Dialog.h"
#include "testlib/DialogFixtures.h"
#include "testlib/RuntimeTest.h"

namespace {

using testsupport::DialogClick;
using testsupport::DialogClickOn;
using testsupport::DialogKey;
using testsupport::DialogText;

class DialogTest : public testsupport::RuntimeTest {
 protected:
  void TearDown() override {
    OS_SetDialogResponder(nullptr);
    OS_CloseModelessDialog();
    RuntimeTest::TearDown();
  }
  testsupport::FixedDialogMetrics m_metrics;
};

TEST_F(DialogTest, TemplatesAreLaidOutInPixelsWithTheirButtonsFirst) {
  const DialogForm input = Dialog_MakeForm(DialogTemplate::kInput);
  EXPECT_EQ(input.width, 478);   // 319 units across
  EXPECT_EQ(input.height, 120);  // 74 units down
  const DialogControl* ok = Dialog_Control(input, kDialogOk);
  ASSERT_NE(ok, nullptr);
  EXPECT_EQ(ok->kind, DialogControlKind::kDefaultButton);
  EXPECT_EQ(ok->x, 307);
  EXPECT_EQ(ok->y, 86);
  EXPECT_EQ(Dialog_FirstButton(input), kDialogOk);
  EXPECT_TRUE(input.cancellable);
  EXPECT_EQ(input.controls[static_cast<size_t>(input.focus)].id, kDialogEdit);

  const DialogForm question = Dialog_MakeForm(DialogTemplate::kQuestion);
  EXPECT_EQ(Dialog_FirstButton(question), kDialogYes);
  EXPECT_FALSE(question.cancellable);
  EXPECT_EQ(question.focus, -1);

  const DialogForm login = Dialog_MakeForm(DialogTemplate::kLogin);
  EXPECT_EQ(login.title, "Login");
  EXPECT_EQ(Dialog_Control(login, kDialogPassword)->kind, DialogControlKind::kPassword);
  EXPECT_EQ(login.controls[static_cast<size_t>(login.focus)].id, kDialogUserName);
  EXPECT_EQ(Dialog_FirstButton(Dialog_MakeForm(DialogTemplate::kMessage)), kDialogOk);
}

TEST_F(DialogTest, AMultiLinePromptGrowsTheFormAndMovesItsControlsDownByTheSameAmount) {
  DialogForm form = Dialog_MakeForm(DialogTemplate::kInput);
  const DialogForm before = form;
  // One line fits in the prompt's 13 pixels: nothing moves.
  Dialog_FitToText(form, "short", kDialogPrompt, {kDialogOk, kDialogCancel, kDialogEdit});
  EXPECT_EQ(form.height, before.height);
  EXPECT_EQ(Dialog_Control(form, kDialogPrompt)->text, "short");

  // Three CR-separated lines need 39 pixels: 26 more.
  Dialog_FitToText(form, "one\rtwo\rthree", kDialogPrompt, {kDialogOk, kDialogCancel, kDialogEdit});
  EXPECT_EQ(form.height, before.height + 26);
  EXPECT_EQ(Dialog_Control(form, kDialogPrompt)->height, 39);
  for (const int32_t id : {kDialogOk, kDialogCancel, kDialogEdit})
    EXPECT_EQ(Dialog_Control(form, id)->y, Dialog_Control(before, id)->y + 26) << id;

  // A line wider than the prompt counts as several: 372 pixels wide, 62 bytes a line at 6 each.
  DialogForm wide = Dialog_MakeForm(DialogTemplate::kInput);
  Dialog_FitToText(wide, std::string(130, 'x').c_str(), kDialogPrompt, {kDialogOk});
  EXPECT_EQ(Dialog_Control(wide, kDialogPrompt)->height, 3 * 13);
  EXPECT_EQ(Dialog_Control(wide, kDialogPrompt)->text.size(), 130u);
  EXPECT_EQ(Dialog_LabelLines(*Dialog_Control(wide, kDialogPrompt)).size(), 3u);
}

TEST_F(DialogTest, TextsAreCutAtTheBufferWithoutSplittingACharacter) {
  EXPECT_EQ(Dialog_CutUtf8("abc", 5), "abc");
  EXPECT_EQ(Dialog_CutUtf8("ab\xC3\xA9", 3), "ab");  // é would straddle the cut
  EXPECT_EQ(Dialog_CutUtf8("a\xE2\x82\xAC", 4), "a\xE2\x82\xAC");
  EXPECT_EQ(Dialog_CutUtf8(nullptr, 4), "");
  DialogForm form = Dialog_MakeForm(DialogTemplate::kInput);
  // 8,192 bytes, then a euro sign that would end past the 8,193-byte limit.
  const std::string longText = std::string(kDialogTextMax - 1, 'x') + "\xE2\x82\xAC";
  Dialog_SetText(form, kDialogEdit, longText.c_str());
  EXPECT_EQ(Dialog_Control(form, kDialogEdit)->text, std::string(kDialogTextMax - 1, 'x'));
}

TEST_F(DialogTest, KeysTextAndTheMouseWorkTheForm) {
  DialogForm form = Dialog_MakeForm(DialogTemplate::kLogin);
  form.x = 100;
  form.y = 50;
  EXPECT_TRUE(Dialog_HandleEvent(form, DialogText("ab"), true));
  EXPECT_TRUE(Dialog_HandleEvent(form, DialogText("\xC3\xA9"), true));
  EXPECT_TRUE(Dialog_HandleEvent(form, DialogKey(SDLK_BACKSPACE), true));  // the whole é goes
  EXPECT_EQ(Dialog_Control(form, kDialogUserName)->text, "ab");
  Dialog_HandleEvent(form, DialogKey(SDLK_TAB), true);
  Dialog_HandleEvent(form, DialogText("pw"), true);
  EXPECT_EQ(Dialog_Control(form, kDialogPassword)->text, "pw");
  // A click on the user name field focuses it again; outside the panel the game gets it.
  EXPECT_TRUE(Dialog_HandleEvent(form, DialogClickOn(form, kDialogUserName), true));
  Dialog_HandleEvent(form, DialogText("c"), true);
  EXPECT_EQ(Dialog_Control(form, kDialogUserName)->text, "abc");
  EXPECT_FALSE(Dialog_HandleEvent(form, DialogClick(5, 5), true));
  EXPECT_TRUE(Dialog_HandleEvent(form, DialogClick(5, 5), false));
  EXPECT_EQ(form.pressed, 0);
  Dialog_HandleEvent(form, DialogClickOn(form, kDialogCancel), true);
  EXPECT_EQ(form.pressed, kDialogCancel);

  // Enter presses the default button; Escape cancels only a cancellable form.
  struct Case {
    DialogTemplate kind;
    SDL_Keycode key;
    int32_t pressed;
  };
  for (const Case& c : {Case{DialogTemplate::kInput, SDLK_RETURN, kDialogOk}, Case{DialogTemplate::kInput, SDLK_ESCAPE, kDialogCancel},
                        Case{DialogTemplate::kQuestion, SDLK_RETURN, kDialogYes}, Case{DialogTemplate::kQuestion, SDLK_ESCAPE, 0},
                        Case{DialogTemplate::kMessage, SDLK_ESCAPE, 0}, Case{DialogTemplate::kLogin, SDLK_KP_ENTER, kDialogOk}}) {
    DialogForm f = Dialog_MakeForm(c.kind);
    Dialog_HandleEvent(f, DialogKey(c.key), true);
    EXPECT_EQ(f.pressed, c.pressed) << static_cast<int>(c.kind) << " key " << c.key;
  }
  // The close box cancels a modal input form, not a question.
  SDL_Event quit{};
  quit.type = SDL_QUIT;
  DialogForm modal = Dialog_MakeForm(DialogTemplate::kInput);
  EXPECT_FALSE(Dialog_HandleEvent(modal, quit, false));
  EXPECT_EQ(modal.pressed, kDialogCancel);
  DialogForm question = Dialog_MakeForm(DialogTemplate::kQuestion);
  Dialog_HandleEvent(question, quit, false);
  EXPECT_EQ(question.pressed, 0);
}

TEST_F(DialogTest, TypedTextStopsAtTheFieldsLimit) {
  DialogForm form = Dialog_MakeForm(DialogTemplate::kInput);
  Dialog_SetText(form, kDialogEdit, std::string(kDialogTextMax - 1, 'x').c_str());
  Dialog_HandleEvent(form, DialogText("\xC3\xA9"), true);  // two bytes: no room
  Dialog_HandleEvent(form, DialogText("ab"), true);
  EXPECT_EQ(Dialog_Control(form, kDialogEdit)->text, std::string(kDialogTextMax - 1, 'x') + "a");
}

TEST_F(DialogTest, HeadlessFormsTakeTheirFirstButtonAndFileFormsCancel) {
  testing::internal::CaptureStderr();
  DialogForm form = Dialog_MakeForm(DialogTemplate::kInput);
  form.title = "Caption";
  Dialog_FitToText(form, "Name?", kDialogPrompt, {});
  Dialog_SetText(form, kDialogEdit, "proposed");
  EXPECT_EQ(OS_RunModalDialog(form), kDialogOk);
  EXPECT_EQ(Dialog_Control(form, kDialogEdit)->text, "proposed");
  DialogForm file = Dialog_MakeForm(DialogTemplate::kInput);
  file.fileDialog = true;
  file.title = "Open";
  EXPECT_EQ(OS_RunModalDialog(file), kDialogCancel);
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "Caption: Name?\nOpen: Prompt\n");
  // Centred on the 640 x 480 screen.
  EXPECT_EQ(form.x, (640 - form.width) / 2);
  EXPECT_EQ(form.y, (480 - form.height) / 2);
}

std::vector<int32_t> g_answered;
void RecordAnswer(const DialogForm& form) { g_answered.push_back(form.pressed); }

TEST_F(DialogTest, AModelessFormTakesItsEventsUntilAnsweredThenClosesAndReports) {
  g_answered.clear();
  OS_SetDialogResponder([](DialogForm&) { return kDialogStayOpen; });
  OS_OpenModelessDialog(Dialog_MakeForm(DialogTemplate::kInput), RecordAnswer);
  ASSERT_NE(OS_ModelessDialog(), nullptr);
  EXPECT_TRUE(OS_ModelessDialogEvent(DialogText("12.5")));
  EXPECT_TRUE(g_answered.empty());
  EXPECT_TRUE(OS_ModelessDialogEvent(DialogKey(SDLK_RETURN)));
  EXPECT_EQ(OS_ModelessDialog(), nullptr);
  EXPECT_EQ(g_answered, std::vector<int32_t>{kDialogOk});
  EXPECT_FALSE(OS_ModelessDialogEvent(DialogKey(SDLK_RETURN)));  // nothing open: not taken

  // A responder that answers closes the form before the open call returns.
  OS_SetDialogResponder([](DialogForm& f) {
    Dialog_SetText(f, kDialogEdit, "typed");
    return kDialogCancel;
  });
  OS_OpenModelessDialog(Dialog_MakeForm(DialogTemplate::kInput), RecordAnswer);
  EXPECT_EQ(OS_ModelessDialog(), nullptr);
  EXPECT_EQ(g_answered, (std::vector<int32_t>{kDialogOk, kDialogCancel}));
}

}  // namespace
