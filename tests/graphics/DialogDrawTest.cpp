// The runtime's dialogs drawn on OpenGL (llvmpipe): a prompt of several lines moves the input
// dialog's buttons and field down by what the form grew, on the pixels; the login dialog's
// password field shows one '*' a character; the panel, the title bar and the field are their
// colours.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "base/VCL.h"
#include "graphics/Debug_Overlay.h"
#include "graphics/Graphics_Batch.h"
#include "graphics/Graphics_Dialog.h"
#include "graphics/Graphics_State.h"
#include "graphics/Graphics_Transform.h"
#include "os/OS_Dialog.h"
#include "testlib/GraphicsFixtures.h"

namespace {

constexpr int32_t kWidth = 640, kHeight = 480;
constexpr uint32_t kDefaultBorder = 0x0078D7u;
constexpr uint32_t kPanel = 0xF0F0F0u;
constexpr uint32_t kTitleBar = 0x2B4F81u;
constexpr uint32_t kWhite = 0xFFFFFFu;

class DialogDrawTest : public testsupport::HeadlessGLTest {
 protected:
  void SetUp() override {
    HeadlessGLTest::SetUp();
    EmbeddedFiles_SetTable(EmbeddedFiles_ProgramTable());  // the debug font's sheet
    ASSERT_TRUE(testsupport::OpenTestDisplay(kWidth, kHeight));
    DebugOverlay_Init();
    ASSERT_NE(DebugOverlay_FontTexture(), nullptr);
  }
  // The form centred and drawn over black; the whole back buffer read back.
  std::vector<uint32_t> Draw(DialogForm& form) {
    form.x = (kWidth - form.width) / 2;
    form.y = (kHeight - form.height) / 2;
    GR_Clear(0xFF000000);
    DebugOverlay_BeginDraw();
    GR_DrawDialog(form);
    DebugOverlay_EndDraw();
    GraphicsFlush();
    return ReadBack(0, 0, kWidth, kHeight);
  }
  static uint32_t At(const std::vector<uint32_t>& pixels, int32_t x, int32_t y) {
    return pixels[static_cast<size_t>(y) * kWidth + static_cast<size_t>(x)] & 0xFFFFFFu;
  }
  // The first row at or below `from` whose pixel in column x is `colour`; -1 when none.
  static int32_t FirstRow(const std::vector<uint32_t>& pixels, int32_t x, int32_t from, uint32_t colour) {
    for (int32_t y = from; y < kHeight; ++y)
      if (At(pixels, x, y) == colour) return y;
    return -1;
  }
};

TEST_F(DialogDrawTest, AMultiLinePromptMovesTheButtonsAndTheFieldDownByWhatTheFormGrew) {
  struct Drawn {
    DialogForm form;
    int32_t okTop, fieldTop;
  };
  std::vector<Drawn> drawn;
  for (const char* prompt : {"Name?", "Line one\rLine two\rLine three"}) {
    SCOPED_TRACE(prompt);
    DialogForm form = Dialog_MakeForm(DialogTemplate::kInput);
    form.title = "Caption";
    form.focus = -1;  // the focused field's border is the default button's colour
    Dialog_FitToText(form, prompt, kDialogPrompt, {kDialogOk, kDialogCancel, kDialogEdit});
    const std::vector<uint32_t> pixels = Draw(form);
    ASSERT_EQ(pixels.size(), static_cast<size_t>(kWidth * kHeight));
    const DialogControl* ok = Dialog_Control(form, kDialogOk);
    const DialogControl* field = Dialog_Control(form, kDialogEdit);
    const int32_t okTop = FirstRow(pixels, form.x + ok->x + ok->width / 2, form.y, kDefaultBorder);
    const int32_t fieldTop = FirstRow(pixels, form.x + field->x + field->width - 3, form.y, kWhite);
    EXPECT_EQ(okTop, form.y + ok->y);
    EXPECT_EQ(fieldTop, form.y + field->y + 1);  // inside its one-pixel border
    EXPECT_EQ(At(pixels, form.x + 2, form.y + 2), kPanel);
    EXPECT_EQ(At(pixels, form.x + form.width - 2, form.y - 2), kTitleBar);
    EXPECT_EQ(At(pixels, form.x + form.width / 2, form.y + form.height + 2), 0u);  // black below
    drawn.push_back({form, okTop - form.y, fieldTop - form.y});
  }
  const int32_t grew = drawn[1].form.height - drawn[0].form.height;
  EXPECT_GT(grew, 0);
  EXPECT_EQ(drawn[1].okTop - drawn[0].okTop, grew);
  EXPECT_EQ(drawn[1].fieldTop - drawn[0].fieldTop, grew);
}

TEST_F(DialogDrawTest, TheLoginPasswordShowsAStarForEachCharacter) {
  DialogForm login = Dialog_MakeForm(DialogTemplate::kLogin);
  login.focus = -1;
  Dialog_SetText(login, kDialogUserName, "ab");
  Dialog_SetText(login, kDialogPassword, "xyz");
  DialogForm stars = login;
  DialogControl* shown = Dialog_Control(stars, kDialogPassword);
  shown->kind = DialogControlKind::kEdit;
  shown->text = "***";
  DialogForm plain = stars;
  Dialog_Control(plain, kDialogPassword)->text = "xyz";

  const DialogControl& field = *Dialog_Control(login, kDialogPassword);
  const auto region = [&field](const DialogForm& form, const std::vector<uint32_t>& pixels) {
    std::vector<uint32_t> out;
    for (int32_t y = form.y + field.y; y < form.y + field.y + field.height; ++y)
      for (int32_t x = form.x + field.x; x < form.x + field.x + field.width; ++x) out.push_back(At(pixels, x, y));
    return out;
  };
  const std::vector<uint32_t> password = region(login, Draw(login));
  const std::vector<uint32_t> starred = region(stars, Draw(stars));
  const std::vector<uint32_t> typed = region(plain, Draw(plain));
  EXPECT_EQ(password, starred);
  EXPECT_NE(password, typed);  // the text is really drawn
  int32_t inked = 0;
  for (const uint32_t p : password) inked += p == 0 ? 1 : 0;
  EXPECT_GT(inked, 0);
  // The user name field and its label are drawn too, and the title bar reads "Login".
  std::vector<uint32_t> pixels = Draw(login);
  EXPECT_EQ(At(pixels, login.x + Dialog_Control(login, kDialogUserName)->x + 60, login.y + Dialog_Control(login, kDialogUserName)->y + 2),
            kWhite);
  EXPECT_EQ(At(pixels, login.x + 1, login.y - 1), kTitleBar);
}

}  // namespace
