// The runtime's dialogs drawn on OpenGL (llvmpipe): a prompt of several lines moves the input
// dialog's buttons and field down by what the form grew, on the pixels; the login dialog's
// password field shows one '*' a character; the panel, the title bar and the field are their
// colours; the open modeless dialog copied from its kept image has exactly the pixels drawing it
// gives, and the image follows the form as it changes.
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
  void TearDown() override {
    OS_CloseModelessDialog();
    OS_SetDialogResponder(nullptr);
    HeadlessGLTest::TearDown();
  }
  // The form centred and drawn over black; the whole back buffer read back.
  std::vector<uint32_t> Draw(DialogForm& form) {
    form.x = (kWidth - form.width) / 2;
    form.y = (kHeight - form.height) / 2;
    return DrawInPlace(form);
  }
  std::vector<uint32_t> DrawInPlace(const DialogForm& form) {
    GR_Clear(0xFF000000);
    DebugOverlay_BeginDraw();
    GR_DrawDialog(form);
    DebugOverlay_EndDraw();
    GraphicsFlush();
    return ReadBack(0, 0, kWidth, kHeight);
  }
  // The open modeless dialog as the end of a scene puts it over black.
  std::vector<uint32_t> DrawModeless() {
    GR_Clear(0xFF000000);
    GR_DrawModelessDialog();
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

TEST_F(DialogDrawTest, TheModelessDialogIsCopiedFromItsImageWithTheSamePixelsAndFollowsTheForm) {
  OS_SetDialogResponder([](DialogForm&) { return kDialogStayOpen; });
  DialogForm form = Dialog_MakeForm(DialogTemplate::kInput);
  form.title = "Caption";
  Dialog_FitToText(form, "Line one\rLine two", kDialogPrompt, {kDialogOk, kDialogCancel, kDialogEdit});
  Dialog_SetText(form, kDialogEdit, "Player One");
  OS_OpenModelessDialog(form, nullptr);
  ASSERT_NE(OS_ModelessDialog(), nullptr);
  const DialogForm shown = *OS_ModelessDialog();  // centred
  const std::vector<uint32_t> drawn = DrawInPlace(shown);
  EXPECT_EQ(DrawModeless(), drawn);
  ASSERT_TRUE(g_graphics.dialogImage.valid);  // copied, not drawn
  IDirect3DSurface9* const image = g_graphics.dialogImage.surface;
  EXPECT_EQ(DrawModeless(), drawn);  // the next frame copies the same image

  // Typing into the field and moving the focus change the image, the same surface redrawn.
  DialogForm typed = shown;
  Dialog_SetText(typed, kDialogEdit, "Player Two");
  typed.focus = -1;
  const std::vector<uint32_t> typedDrawn = DrawInPlace(typed);
  ASSERT_NE(typedDrawn, drawn);
  OS_OpenModelessDialog(typed, nullptr);
  EXPECT_EQ(DrawModeless(), typedDrawn);
  EXPECT_EQ(g_graphics.dialogImage.surface, image);

  // A viewport that is not the whole target is drawn into directly, as before.
  GR_Clear(0xFF000000);
  GR_SetViewport(0, 0, kWidth / 2, kHeight / 2);
  GR_DrawModelessDialog();
  GraphicsFlush();
  GR_SetViewport(0, 0, kWidth, kHeight);
  const std::vector<uint32_t> scaled = ReadBack(0, 0, kWidth, kHeight);
  EXPECT_NE(scaled, typedDrawn);
  EXPECT_EQ(At(scaled, kWidth - 2, kHeight - 2), 0u);  // the dialog shrank into the quarter
  OS_CloseModelessDialog();
  const std::vector<uint32_t> closed = DrawModeless();
  int32_t lit = 0;
  for (const uint32_t p : closed) lit += (p & 0xFFFFFFu) != 0 ? 1 : 0;
  EXPECT_EQ(lit, 0);
}

}  // namespace
