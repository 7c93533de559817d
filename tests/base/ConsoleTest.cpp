/*
 * Checks the two output consoles, the debugger log capture, message boxes, and three helpers:
 * VCL_Pos, VCL_Trim and the embedded-file table. The ConsoleTest fixture points the log settings
 * in g_baseProcess.log at files in its own TempDir, so a console writes a file only after
 * WantOutput or WantDebugOutput turns its switch on and names its path. The file tests read back
 * what Output wrote, where each \n comes out as \r\n. The ShowMessage tests record boxes with
 * MessageBoxRecorder or capture stderr, so no window is ever opened.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "base/VCL.h"
#include "debug/Debug_Log.h"
#include "graphics/Graphics_Window.h"
#include "testlib/RuntimeTest.h"
#include "testlib/TestHelpers.h"

using namespace testsupport;

namespace {

// Points the two log files into a temporary folder for one test.
class ConsoleTest : public testsupport::RuntimeTest {
 protected:
  // Turns on only the plain log and sends it to log.txt here; the debug file stays off until
  // WantDebugOutput is called.
  void WantOutput() {
    g_baseProcess.log.outputWanted = true;
    g_baseProcess.log.outputFile = m_dir.file("log.txt");
  }
  void WantDebugOutput() {
    g_baseProcess.log.debugOutputWanted = true;
    g_baseProcess.log.debugOutputFile = m_dir.file("debug.txt");
  }
  // Both helpers name files in this folder, and the tests look for them here.
  TempDir m_dir;
};

TEST_F(ConsoleTest, WithoutLogSwitchesNoFileIsMade) {
  g_baseProcess.log = LogSettings{};
  std::filesystem::path previous = std::filesystem::current_path();
  // Moves into the empty folder first, so a log written under some relative default name would
  // land where is_empty sees it.
  std::filesystem::current_path(m_dir.path());
  OutputConsole->Output("hello %d\n", 1);
  DebugConsole->Output("hello %d\n", 2);
  // The old working directory is put back before the check, so later tests are not left inside the
  // temporary folder.
  std::filesystem::current_path(previous);
  EXPECT_TRUE(std::filesystem::is_empty(m_dir.path()));
}

TEST_F(ConsoleTest, EachConsoleWritesOnlyItsOwnFile) {
  WantOutput();
  OutputConsole->Output("first %s\n", "line");
  OutputConsole->Output("second\n");
  DebugConsole->Output("not in log.txt\n");
  // The two calls append to one file, and each \n is written as \r\n.
  EXPECT_EQ(ReadFile(m_dir.file("log.txt")), "first line\r\nsecond\r\n");
  // DebugConsole wrote while its switch was still off, so no debug file was made.
  EXPECT_FALSE(std::filesystem::exists(m_dir.file("debug.txt")));

  WantDebugOutput();
  DebugConsole->Output("a\nb");
  // The text after the last newline is written as it stands, with no line end added.
  EXPECT_EQ(ReadFile(m_dir.file("debug.txt")), "a\r\nb");
}

TEST_F(ConsoleTest, LongMessagesAreCutAndPercentSignsKept) {
  WantOutput();
  std::string longText(5000, 'x');
  OutputConsole->Output("%s", longText.c_str());
  // 5000 bytes come back as 4095: the formatted text is cut to that many.
  EXPECT_EQ(ReadFile(m_dir.file("log.txt")), std::string(4095, 'x'));

  // Removed so the next check sees only what the following calls write.
  std::filesystem::remove(m_dir.file("log.txt"));
  OutputConsole->Output("100%% done\n");
  OutputConsole->Output(nullptr);
  // %% came out as one %, and the null format added nothing to the file.
  EXPECT_EQ(ReadFile(m_dir.file("log.txt")), "100% done\r\n");
}

TEST_F(ConsoleTest, AnUnopenableLogIsSkipped) {
  g_baseProcess.log.outputWanted = true;
  g_baseProcess.log.outputFile = m_dir.file("missing/folder/log.txt");
  OutputConsole->Output("lost\n");
  // The path names folders that do not exist; Output goes on without making the file.
  EXPECT_FALSE(std::filesystem::exists(g_baseProcess.log.outputFile));
}

TEST_F(ConsoleTest, TheDebuggerLogCapturesWhileTheLinkIsActive) {
  // Written before the link is active, so it is missing from the captured log.
  DebugConsole->Output("before\n");
  Debug_SetLinkActive(true);
  DebugConsole->Output("during %d\n", 1);
  OutputConsole->Output("also\n");
  // Both consoles feed the same capture while the link is on, without \r\n; taking the log leaves
  // it empty for the checks below.
  EXPECT_EQ(Debug_TakeLog(), "during 1\nalso\n");
  // A text that would take the log past 32,766 bytes is dropped whole; a smaller one still fits.
  std::string chunk(4000, 'y');
  // Eight chunks make 32,000 bytes; the ninth would reach 36,000, past the limit, so it and the
  // tenth are dropped.
  for (int i = 0; i < 10; ++i) Debug_CaptureLog(chunk.c_str());
  // 32,000 + 766 is exactly the limit, so this fits; the single "!" after it does not.
  Debug_CaptureLog(std::string(766, 'z').c_str());
  Debug_CaptureLog("!");
  const std::string log = Debug_TakeLog();
  EXPECT_EQ(log.size(), kDebugLogLimit);
  // The z's follow the eighth chunk directly, so the dropped chunks left nothing behind.
  EXPECT_EQ(log.substr(32000), std::string(766, 'z'));
  EXPECT_EQ(Debug_LogCapacity(), kDebugLogCapacity);
}

TEST(ShowMessage, UsesTheKeptCaptionAndNeverBlocks) {
  MessageBoxRecorder boxes;
  ShowMessage("INTERNAL ERROR: Adding too many variables");
  GR_Window_SetCaption("My Game");
  ShowMessage("second");
  GR_Window_SetCaption(nullptr);
  ASSERT_EQ(boxes.boxes().size(), 2u);
  // The first box came before any caption was set, so its caption is empty.
  EXPECT_EQ(boxes.boxes()[0].caption, "");
  EXPECT_EQ(boxes.boxes()[0].text, "INTERNAL ERROR: Adding too many variables");
  EXPECT_EQ(boxes.boxes()[1].caption, "My Game");
}

TEST(ShowMessage, HeadlessPrintsCaptionAndTextOnStderr) {
  ::testing::internal::CaptureStderr();
  // Headless, the box prints "caption: text" on stderr and answers Ok for the Ok kind.
  MessageBoxAnswer answer = OS_ShowMessageBox("Fatal Memory Error", "Out of Memory!", MessageBoxKind::Ok, true);
  std::string err = ::testing::internal::GetCapturedStderr();
  EXPECT_EQ(answer, MessageBoxAnswer::Ok);
  EXPECT_EQ(err, "Fatal Memory Error: Out of Memory!\n");
  // The default answer for an Abort/Ignore box is Abort.
  EXPECT_EQ(OS_DefaultAnswer(MessageBoxKind::AbortIgnore), MessageBoxAnswer::Abort);
}

TEST(VCL, Pos) {
  struct { const char* sub; const char* text; int32_t pos; } cases[] = {
      {"lo", "hello", 4}, {"x", "hello", 0}, {"h", "hello", 1}, {nullptr, "hello", 0}, {"a", nullptr, 0}};
  for (auto c : cases) EXPECT_EQ(VCL_Pos(c.sub, c.text), c.pos);
}

TEST(VCL, TrimRemovesOnlyControlBytesAndSpaces) {
  struct { const char* in; const char* out; } cases[] = {
      {"  abc \t", "abc"},
      {"   ", ""},
      {"", ""},
      {"\x01 x y\x1f", "x y"},
      {" caf\xC3\xA9 ", "caf\xC3\xA9"},  // UTF-8 letters are not blanks
  };
  // One holder is reused, so each call replaces the text left by the one before.
  VCLString holder;
  for (auto c : cases) {
    VCL_Trim(holder, c.in);
    // Even an all-blank or empty input leaves an empty text, not null.
    ASSERT_NE(holder.text, nullptr) << c.in;
    EXPECT_STREQ(holder.text, c.out);
  }
  VCL_Trim(holder, "a much longer text than before, so the block is replaced ");
  EXPECT_STREQ(holder.text, "a much longer text than before, so the block is replaced");
  // The input points two bytes into the holder's own text; the result must still be that tail,
  // trimmed.
  VCL_Trim(holder, holder.text + 2);  // the text may come from the holder itself
  EXPECT_STREQ(holder.text, "much longer text than before, so the block is replaced");
  // A null input leaves the holder's text null.
  VCL_Trim(holder, nullptr);
  EXPECT_EQ(holder.text, nullptr);
}

TEST(EmbeddedFiles, TableEntriesAndBounds) {
  EmbeddedFiles_SetTable(EmbeddedFiles_ProgramTable());
  // The program's table has DDS images at indexes 0 to 15 and a PNG at 16; index 17 gives null
  // data and size 0, and -1 null data.
  ASSERT_NE(EmbeddedFiles_GetData(0), nullptr);
  for (int i = 0; i <= 15; ++i) {
    const char* data = static_cast<const char*>(EmbeddedFiles_GetData(i));
    ASSERT_NE(data, nullptr) << i;
    EXPECT_EQ(std::string(data, 4), "DDS ") << i;
  }
  const unsigned char* png = static_cast<const unsigned char*>(EmbeddedFiles_GetData(16));
  ASSERT_NE(png, nullptr);
  // Skips the first byte of the PNG signature and checks the three letters after it.
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(png) + 1, 3), "PNG");
  EXPECT_GT(EmbeddedFiles_GetSize(16), 0u);
  EXPECT_EQ(EmbeddedFiles_GetData(17), nullptr);
  EXPECT_EQ(EmbeddedFiles_GetSize(17), 0u);
  EXPECT_EQ(EmbeddedFiles_GetData(-1), nullptr);
}

}  // namespace
