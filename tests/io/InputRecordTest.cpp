// Input recording and playback: the record file's layout, a replay of typed text step by step,
// the end of the file (a record cut short included), and the record options (playback wins, a
// file that cannot be opened leaves both off).
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <fstream>
#include <string>

#include "io/IO_Main.h"
#include "io/IO_State.h"
#include "run/Run_CommandLine.h"
#include "testlib/RuntimeTest.h"
#include "testlib/TestHelpers.h"

using testsupport::RuntimeTest;
using testsupport::TempDir;

namespace {

int32_t Word32(const std::string& bytes, size_t at) {
  uint32_t v = 0;
  for (size_t b = 0; b < 4; ++b) v |= static_cast<uint32_t>(static_cast<uint8_t>(bytes[at + b])) << (8 * b);
  return static_cast<int32_t>(v);
}

uint16_t Word16(const std::string& bytes, size_t at) {
  return static_cast<uint16_t>(static_cast<uint8_t>(bytes[at]) | static_cast<uint8_t>(bytes[at + 1]) << 8);
}

class InputRecordTest : public RuntimeTest {
 protected:
  // A start with the given record options.
  static void Start(bool record, bool playback, const std::string& file) {
    IO_SetRecordOptions(record, playback, file.c_str());
    IO_Init();
  }
  // A start that records, and its first step (which seeds the live copy), recorded empty.
  static void StartRecording(const std::string& file) {
    Start(true, false, file);
    IO_StartStep();
  }
  // Types `text` (one unit per step), recording each step.
  static void TypeSteps(const std::u16string& text) {
    for (char16_t c : text) {
      IO_OnChar(c);
      IO_StartStep();
    }
  }
  TempDir dir;
};

TEST_F(InputRecordTest, EachStepIsOneRecordWithItsFieldsAtTheirOffsets) {
  const std::string path = dir.file("run.rec");
  StartRecording(path);
  ASSERT_TRUE(IO_Recording());
  IO_OnChar(u'h');
  IO_OnChar(u'\u00e9');
  IO_OnKeyDown(' ', false);
  IO_OnMouseMove(123, -45);
  IO_OnMouseDown(2, 123, -45);
  IO_StartStep();
  IO_StartStep();
  std::string bytes = testsupport::ReadFile(path);
  ASSERT_EQ(bytes.size(), 3u * 3034u);  // flushed after each record
  const std::string second = bytes.substr(3034, 3034);
  EXPECT_EQ(Word16(second, 0), 0x00e9);  // keyboard_lastchar
  EXPECT_EQ(Word16(second, 2), u'h');    // keyboard_string
  EXPECT_EQ(Word16(second, 4), 0x00e9);
  EXPECT_EQ(Word16(second, 6), 0);
  EXPECT_EQ(Word32(second, 2052), ' ');  // keyboard_lastkey
  EXPECT_EQ(Word32(second, 2056), ' ');  // keyboard_key
  EXPECT_EQ(second[2060 + ' '], 1);      // down
  EXPECT_EQ(second[2572 + ' '], 1);      // pressed
  EXPECT_EQ(Word32(second, 2828), 2);    // mouse_lastbutton of device 0
  EXPECT_EQ(Word32(second, 2868), 2);    // mouse_button of device 0
  EXPECT_EQ(second[2908 + 1], 1);        // button 2 of device 0 down
  EXPECT_EQ(second[2968 + 1], 1);        // and pressed
  EXPECT_EQ(Word32(second, 3026), 123);  // the window mouse
  EXPECT_EQ(Word32(second, 3030), -45);
  // The third step: held, no longer pressed.
  EXPECT_EQ(bytes[2 * 3034 + 2572 + ' '], 0);
  EXPECT_EQ(bytes[2 * 3034 + 2060 + ' '], 1);
  IO_Quit();
}

TEST_F(InputRecordTest, APlaybackReproducesTheTypedTextStepByStepAndPastTheEndTheFieldsStay) {
  const std::string path = dir.file("typed.rec");
  StartRecording(path);
  IO_OnKeyDown('A', false);  // pressed in the first step, held in the second
  IO_StartStep();
  TypeSteps(u"hi!");
  IO_Quit();

  Start(true, true, path);  // both asked: playback wins
  ASSERT_TRUE(IO_PlayingBack());
  EXPECT_FALSE(IO_Recording());
  IO_OnChar(u'x');  // live input is not read during playback
  IO_OnKeyDown('B', false);
  IO_StartStep();
  EXPECT_FALSE(IO_KeyDown('A'));
  IO_StartStep();
  EXPECT_STREQ(IO_GetKeyboardString(), "");
  EXPECT_TRUE(IO_KeyPressed('A'));
  EXPECT_FALSE(IO_KeyDown('B'));
  const char* expected[] = {"h", "hi", "hi!"};
  for (const char* text : expected) {
    IO_StartStep();
    EXPECT_STREQ(IO_GetKeyboardString(), text);
    EXPECT_TRUE(IO_KeyDown('A'));
    EXPECT_FALSE(IO_KeyPressed('A'));
  }
  EXPECT_EQ(IO_GetLastChar(), u'!');
  for (int step = 0; step < 2; ++step) {
    IO_StartStep();  // past the end
    EXPECT_STREQ(IO_GetKeyboardString(), "hi!");
    EXPECT_TRUE(IO_KeyDown('A'));
  }
  IO_Quit();
  // Nothing was written over the file.
  EXPECT_EQ(testsupport::ReadFile(path).size(), 5u * 3034u);
}

TEST_F(InputRecordTest, ARecordCutShortByTheEndOfTheFileIsNotApplied) {
  const std::string path = dir.file("cut.rec");
  StartRecording(path);
  TypeSteps(u"ab");
  IO_Quit();
  std::string bytes = testsupport::ReadFile(path);
  bytes.resize(2 * 3034 + 100);  // the third record ends inside its text
  {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  }
  Start(false, true, path);
  IO_StartStep();
  IO_StartStep();
  EXPECT_STREQ(IO_GetKeyboardString(), "a");
  IO_StartStep();
  EXPECT_STREQ(IO_GetKeyboardString(), "a");
  EXPECT_EQ(IO_GetLastChar(), u'a');
  IO_Quit();
}

TEST_F(InputRecordTest, OnTheCommandLineTheLaterNameIsReplayedAndNothingIsRecorded) {
  const std::string played = dir.file("b.rec");
  StartRecording(played);
  TypeSteps(u"q");
  IO_Quit();
  const std::string notMade = dir.file("a.rec");
  ParseCommandLine(("runner -record " + notMade + " -playback " + played).c_str());
  Start(g_CommandLineOptions.recordInput, g_CommandLineOptions.playbackInput, g_CommandLineOptions.inputFile);
  EXPECT_TRUE(IO_PlayingBack());
  EXPECT_FALSE(IO_Recording());
  IO_StartStep();
  IO_StartStep();
  EXPECT_STREQ(IO_GetKeyboardString(), "q");
  IO_Quit();
  EXPECT_FALSE(std::ifstream(notMade).good());
  ParseCommandLine("runner");
}

TEST_F(InputRecordTest, AFileThatCannotBeOpenedLeavesBothOffAndTheLiveInputWorks) {
  const std::string missing = dir.file("no/such/folder/x.rec");
  struct Case {
    bool record, playback;
  } cases[] = {{true, false}, {false, true}, {true, true}};
  for (const Case& c : cases) {
    Start(c.record, c.playback, missing);
    EXPECT_FALSE(IO_Recording());
    EXPECT_FALSE(IO_PlayingBack());
    IO_StartStep();
    IO_OnKeyDown('C', false);
    IO_StartStep();
    EXPECT_TRUE(IO_KeyPressed('C'));
    IO_OnKeyUp('C');
    IO_Quit();
  }
  Start(true, false, "");  // no name: nothing at all
  EXPECT_FALSE(IO_Recording());
}

}  // namespace
