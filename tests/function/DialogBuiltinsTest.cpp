// The dialog built-ins with a responder playing the player: what the prompts propose and answer,
// a null text ending a built-in at once, the file dialogs' arguments and a chosen file becoming
// readable, and the asynchronous built-ins' ids and argument rules.
#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

#include "BuiltinTestUtil.h"
#include "function/Function_File.h"
#include "function/Function_Interaction.h"
#include "io/InputQuery.h"
#include "os/OS_Dialog.h"
#include "support/Support_State.h"
#include "testlib/TestHelpers.h"

namespace builtintest {
namespace {

class DialogBuiltinsTest : public GameFolderTest {
 protected:
  DialogBuiltinsTest() : GameFolderTest("DialogGame") {}
  void SetUp() override {
    GameFolderTest::SetUp();
    RegisterInteractionFunctions();
    RegisterFileFunctions();
  }
  void TearDown() override {
    OS_SetDialogResponder(nullptr);
    GameFolderTest::TearDown();
  }
  // Every dialog is answered with `button` after the field is set to `typed`; what each showed
  // is kept.
  void Answer(int32_t button, std::string typed = "\x01") {
    OS_SetDialogResponder([this, button, typed](DialogForm& form) {
      m_seen.push_back(form);
      if (typed != "\x01") Dialog_SetText(form, kDialogEdit, typed.c_str());
      return button;
    });
  }
  std::vector<DialogForm> m_seen;
};

TEST_F(DialogBuiltinsTest, PromptsProposeTheirDefaultAndAnswerOnlyAfterOk) {
  Answer(kDialogCancel);
  EXPECT_EQ(CallReal("get_integer", {Str("n?"), RealValue(7)}), 7);
  EXPECT_EQ(Call("get_string", {Str("name?"), RealValue(1.5)}).text, "");
  ASSERT_EQ(m_seen.size(), 2u);
  EXPECT_EQ(Dialog_Control(m_seen[0], kDialogEdit)->text, "7");
  EXPECT_EQ(Dialog_Control(m_seen[1], kDialogEdit)->text, "1.50");
  EXPECT_EQ(m_seen[1].title, "Made with Tallowick");
  EXPECT_EQ(Dialog_Control(m_seen[1], kDialogPrompt)->text, "name?");

  Answer(kDialogOk, "12abc");
  EXPECT_EQ(CallReal("get_integer", {Str("n?"), RealValue(7)}), 12);
  EXPECT_EQ(CallReal("get_integer", {Str("n?"), Str("3")}), 12);
  EXPECT_EQ(Call("get_string", {Str("a#b"), Str("x")}).text, "12abc");
  EXPECT_EQ(Dialog_Control(m_seen.back(), kDialogPrompt)->text, "a\rb");
  // A cancelled string default answers 0.
  Answer(kDialogCancel);
  EXPECT_EQ(CallReal("get_integer", {Str("n?"), Str("3")}), 0);

  // A null text ends the built-in at once with what it had.
  m_seen.clear();
  EXPECT_EQ(CallReal("get_integer", {Str("n?"), NoText()}), 0);
  EXPECT_EQ(CallReal("get_integer", {NoText(), RealValue(7.6)}), 8);
  EXPECT_EQ(Call("get_string", {Str("n?"), NoText()}).text, "");
  EXPECT_EQ(CallReal("show_message", {NoText()}), 1);
  EXPECT_TRUE(m_seen.empty());
}

TEST_F(DialogBuiltinsTest, FileDialogsNeedTheirStringArgumentsAndAChosenFileBecomesReadable) {
  const std::string outside = m_root + "/elsewhere/notes.txt";
  Write(outside, "hello\n");
  Answer(kDialogOk, outside);
  EXPECT_EQ(Call("get_save_filename", {Str("Text|*.txt")}).text, "");
  EXPECT_EQ(Call("get_open_filename", {Str("Text|*.txt"), RealValue(1)}).text, "");
  EXPECT_EQ(Call("get_open_filename_ext", {Str("Text|*.txt"), Str(""), Str("")}).text, "");
  EXPECT_TRUE(m_seen.empty());

  EXPECT_EQ(CallReal("file_exists", {Str(outside.c_str())}), 0);
  EXPECT_EQ(Call("get_open_filename", {Str("Text|*.txt"), Str("")}).text, outside);
  EXPECT_EQ(CallReal("file_exists", {Str(outside.c_str())}), 1);
  const double file = CallReal("file_text_open_read", {Str(outside.c_str())});
  EXPECT_GE(file, 0);
  EXPECT_EQ(Call("file_text_read_string", {RealValue(file)}).text, "hello");
  CallReal("file_text_close", {RealValue(file)});

  Answer(kDialogOk, m_root + "/elsewhere/out");
  EXPECT_EQ(Call("get_save_filename_ext", {Str("Text|*.txt"), Str("out"), Str(m_root.c_str()), Str("Keep")}).text,
            m_root + "/elsewhere/out.txt");
  EXPECT_EQ(m_seen.back().title, "Keep");
  EXPECT_EQ(Dialog_Control(m_seen.back(), kDialogEdit)->text, m_root + "/out");
}

TEST_F(DialogBuiltinsTest, AsynchronousBuiltinsAnswerTheirRequestIds) {
  Answer(kDialogStayOpen);
  const double first = CallReal("show_message_async", {RealValue(2.5)});
  const double second = CallReal("show_question_async", {Str("sure?")});
  const double third = CallReal("get_string_async", {Str("name?"), RealValue(1.5)});
  EXPECT_EQ(second, first + 1);
  EXPECT_EQ(third, first + 2);
  ASSERT_EQ(m_seen.size(), 1u);
  EXPECT_EQ(Dialog_Control(m_seen[0], kDialogMessageText)->text, "2.50");
  EXPECT_EQ(Dialog_PendingCount(), 3);

  // A null text queues nothing; the login needs exactly two strings.
  EXPECT_EQ(CallReal("show_message_async", {NoText()}), 1);
  EXPECT_EQ(CallReal("get_integer_async", {Str("n?"), NoText()}), 0);
  Call("get_login_async", {Str("u"), RealValue(1)});
  Call("get_login_async", {Str("u")});
  EXPECT_EQ(Dialog_PendingCount(), 3);
  EXPECT_EQ(CallReal("get_login_async", {Str("u"), Str("p")}), first + 3);
  EXPECT_EQ(Dialog_PendingCount(), 4);
}

}  // namespace
}  // namespace builtintest
