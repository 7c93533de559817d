// The file built-ins called as the virtual machine calls them: binary and text handles with their
// limits and messages, files and directories in the save area and the game folder, the file
// search, the file-name helpers, zip_unzip over archives written here with libzip, the legacy
// single file, and the sandbox (links out of the save area are never followed). The game lives in
// <root>/game (the current directory), its save area in <root>/data/runner/FileGame/.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zip.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "BuiltinTestUtil.h"
#include "code/Code_Function.h"
#include "function/Function_File.h"
#include "os/OS_Paths.h"
#include "support/Support_Zip.h"
#include "testlib/TestHelpers.h"

namespace builtintest {
namespace {

namespace fs = std::filesystem;
using testsupport::EnvOverride;
using testsupport::Str;
using testsupport::TempDir;

// Fixture for the file built-ins. The name passed to the base picks the save-area folder that the
// tests reach through m_save. SetUp adds the file functions to the ones the base provides.
class FileBuiltinsTest : public GameFolderTest {
 protected:
  FileBuiltinsTest() : GameFolderTest("FileGame") {}
  void SetUp() override {
    GameFolderTest::SetUp();
    // The base SetUp runs first and the file functions are registered after it, so every test can
    // call the file built-ins by name through Call.
    RegisterFileFunctions();
  }

  // Shorthands that move the argument vector into the call. Text keeps only the text part of the
  // answer.
  double Real(const char* name, std::vector<ScriptValue> args) { return CallReal(name, std::move(args)); }
  std::string Text(const char* name, std::vector<ScriptValue> args) { return Call(name, std::move(args)).text; }

  // Gives "<missing>" for a path that does not exist, so a test can tell no file at all from an
  // empty file. At the end of the binary test, mode 2 expects "" and never "<missing>".
  static std::string Bytes(const std::string& path) {
    if (!fs::exists(path)) return "<missing>";
    return testsupport::ReadFile(path);
  }

  // Writes a zip archive of these entries (a name ending in '/' is a directory) with libzip.
  static void WriteZip(const std::string& path, const std::vector<std::pair<std::string, std::string>>& entries) {
    // The parent folder is made first so that zip_open can create the archive where no folder
    // exists yet, for example inside a save area that has not been made.
    fs::create_directories(fs::path(path).parent_path());
    int error = 0;
    // ZIP_CREATE together with ZIP_TRUNCATE starts from an empty archive even if a file already
    // sits at this path.
    zip_t* archive = zip_open(path.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &error);
    // An ASSERT inside this void helper returns only from the helper. The calling test goes on and
    // fails at its own later checks.
    ASSERT_NE(archive, nullptr);
    for (const auto& [name, data] : entries) {
      // A name ending in '/' becomes a directory entry with no data. Its data string is ignored.
      if (!name.empty() && name.back() == '/') {
        zip_dir_add(archive, name.c_str(), ZIP_FL_ENC_UTF_8);
        continue;
      }
      // libzip is given a malloc'd copy because, with the free flag set, it frees the buffer
      // itself once the archive is written. Empty data passes a null buffer of length 0 with the
      // flag cleared.
      char* copy = data.empty() ? nullptr : static_cast<char*>(malloc(data.size()));
      if (copy != nullptr) memcpy(copy, data.data(), data.size());
      zip_source_t* source = zip_source_buffer(archive, copy, data.size(), copy != nullptr ? 1 : 0);
      // ZIP_FL_OVERWRITE makes a repeated name replace the earlier entry instead of making
      // zip_file_add fail.
      ASSERT_GE(zip_file_add(archive, name.c_str(), source, ZIP_FL_ENC_UTF_8 | ZIP_FL_OVERWRITE), 0);
    }
    // libzip writes the archive to disk only in zip_close. Before this call the entries are only
    // staged.
    ASSERT_EQ(zip_close(archive), 0);
  }

};

// ---- Binary handles ----

TEST_F(FileBuiltinsTest, BinaryHandlesStopAt31AndReuseTheLowestFree) {
  std::vector<double> handles;
  // Opens 31 files in mode 1 under the distinct names f0 to f30. The handles come back as 1 to 31.
  for (int i = 0; i < 31; ++i) handles.push_back(Real("file_bin_open", {Str(("f" + std::to_string(i)).c_str()), RealValue(1)}));
  EXPECT_EQ(handles.front(), 1);
  EXPECT_EQ(handles.back(), 31);
  // The 32nd open fails with -1 and sets the message checked next.
  EXPECT_EQ(Real("file_bin_open", {Str("extra"), RealValue(1)}), -1);
  EXPECT_EQ(Message(), "Cannot open another file (maximum exceeded).");
  // Handle 7 is closed before handle 4. The next open still gets 4, so the lowest free number is
  // reused, not the number freed last.
  Real("file_bin_close", {RealValue(7)});
  Real("file_bin_close", {RealValue(4)});
  EXPECT_EQ(Real("file_bin_open", {Str("extra"), RealValue(1)}), 4);
  // Text handles are a table of their own.
  EXPECT_EQ(Real("file_text_open_write", {Str("t.txt")}), 1);
}

// Each case passes one handle to one built-in. For text handles, 0 and 32 lie outside the table,
// while 5 is in range but free and sets no message at all. Handle 3 is free in the binary table.
TEST_F(FileBuiltinsTest, InvalidHandlesReportTheirMessages) {
  struct Case {
    const char* name;
    double handle;
    const char* message;
  };
  const Case cases[] = {
      {"file_bin_close", 0, "Trying to close unopened file."},
      {"file_bin_close", 32, "Trying to close unopened file."},
      {"file_bin_rewrite", 0, "Trying to rewrite unopened file."},
      {"file_bin_position", 0, "File is not opened."},
      {"file_bin_size", 32, "File is not opened."},
      {"file_bin_read_byte", 3, "File is not opened."},
      {"file_text_close", 0, "Trying to close text file that has not been opened."},
      {"file_text_close", 32, "Trying to close text file that has not been opened."},
      {"file_text_close", 5, ""},  // a free slot in range: nothing
      {"file_text_eof", 0, "File is not opened for reading."},
      {"file_text_read_string", 32, "File is not opened for reading."},
      {"file_text_writeln", 1, "File not opened for writing."},
  };
  for (const Case& c : cases) {
    const Answer a = Call(c.name, {RealValue(c.handle)});
    EXPECT_EQ(Message(), c.message) << c.name << " " << c.handle;
    // Only answers that come back as reals are checked for 0. Text answers such as
    // file_text_read_string are not checked here.
    if (a.kind == VALUE_REAL) {
      EXPECT_EQ(a.real, 0) << c.name;
    }
  }
}

TEST_F(FileBuiltinsTest, BinaryBytesReachTheSaveAreaOnClose) {
  // Mode 2 opens for reading and writing. The folder "sub" is made by the open itself, before any
  // byte is written.
  const double h = Real("file_bin_open", {Str("sub/data.bin"), RealValue(2)});
  ASSERT_EQ(h, 1);
  EXPECT_TRUE(fs::is_directory(m_save + "sub"));  // made when the file opened
  // Only the low eight bits of each value are stored. 300 keeps 44 (0x2C), 65 stays as 'A', and -1
  // becomes 0xFF, as the check after the close shows.
  for (double v : {300.0, 65.0, -1.0}) Real("file_bin_write_byte", {RealValue(h), RealValue(v)});
  EXPECT_EQ(Real("file_bin_position", {RealValue(h)}), 3);
  EXPECT_EQ(Real("file_bin_size", {RealValue(h)}), 3);
  EXPECT_EQ(Real("file_bin_position", {RealValue(h)}), 3);  // size does not move it
  // The position is 3, at the end of the three bytes, so the read fails. It answers 0 and sets the
  // message.
  EXPECT_EQ(Real("file_bin_read_byte", {RealValue(h)}), 0);
  EXPECT_EQ(Message(), "Error reading byte.");
  // The bytes stay in memory until the handle closes.
  EXPECT_EQ(Bytes(m_save + "sub/data.bin"), "<missing>");  // nothing on disk before the close
  Real("file_bin_seek", {RealValue(h), RealValue(0)});
  EXPECT_EQ(Real("file_bin_read_byte", {RealValue(h)}), 44);  // 300 AND 255
  Real("file_bin_close", {RealValue(h)});
  EXPECT_EQ(Bytes(m_save + "sub/data.bin"), std::string("\x2C" "A" "\xFF"));

  // Mode 0 reads only: writes are dropped silently; mode 1 writes only.
  const double r = Real("file_bin_open", {Str("sub/data.bin"), RealValue(0)});
  // The handle was opened in mode 0. The write sets no message, and the next read still finds 44,
  // so the file was not changed.
  Real("file_bin_write_byte", {RealValue(r), RealValue(1)});
  EXPECT_EQ(Message(), "");
  EXPECT_EQ(Real("file_bin_read_byte", {RealValue(r)}), 44);
  // A handle opened in mode 1 cannot read. It fails like a read at the end of the file.
  const double w = Real("file_bin_open", {Str("new.bin"), RealValue(1)});
  EXPECT_EQ(Real("file_bin_read_byte", {RealValue(w)}), 0);
  EXPECT_EQ(Message(), "Error reading byte.");

  // Rewrite writes what was there, then starts empty.
  const double a = Real("file_bin_open", {Str("re.bin"), RealValue(1)});
  Real("file_bin_write_byte", {RealValue(a), RealValue(9)});
  // The rewrite first puts the 9 on disk and then leaves the handle empty, with size 0.
  Real("file_bin_rewrite", {RealValue(a)});
  EXPECT_EQ(Bytes(m_save + "re.bin"), "\x09");
  EXPECT_EQ(Real("file_bin_size", {RealValue(a)}), 0);

  // The debug log is cleared so that Count sees only the line from this failed open.
  m_debug.Clear();
  EXPECT_EQ(Real("file_bin_open", {Str("nowhere.bin"), RealValue(0)}), -1);
  EXPECT_EQ(m_debug.Count("Error opening binary file nowhere.bin\n"), 1);
  // Mode 2 of a new name makes an empty file in the save area when it closes.
  Real("file_bin_close", {RealValue(Real("file_bin_open", {Str("nowhere.bin"), RealValue(2)}))});
  // The answer must be the empty string, not "<missing>". An open in mode 2 followed by a close
  // makes the file even though nothing was written.
  EXPECT_EQ(Bytes(m_save + "nowhere.bin"), "");
}

TEST_F(FileBuiltinsTest, ShutdownWritesBinaryAndTextHandlesOpenForWriting) {
  const double b = Real("file_bin_open", {Str("b.bin"), RealValue(1)});
  Real("file_bin_write_byte", {RealValue(b), RealValue(7)});
  const double t = Real("file_text_open_write", {Str("t.txt")});
  Call("file_text_write_string", {RealValue(t), Str("kept")});
  // CloseAllFiles writes both buffers to disk, the binary one and the text one.
  CloseAllFiles();
  EXPECT_EQ(Bytes(m_save + "b.bin"), "\x07");
  EXPECT_EQ(Bytes(m_save + "t.txt"), "kept");
  // After the shutdown every binary slot is free again, so the next open gets handle 1.
  EXPECT_EQ(Real("file_bin_open", {Str("c.bin"), RealValue(1)}), 1);
}

// ---- Text handles ----

TEST_F(FileBuiltinsTest, TextReadsStopAtLineEnds) {
  // The game-folder file starts with the UTF-8 byte-order mark and uses CRLF line ends. The first
  // read returns "abc" with no mark in it.
  Write(m_game + "lines.txt", "\xEF\xBB\xBF" "abc\r\ndef");
  const double h = Real("file_text_open_read", {Str("lines.txt")});
  ASSERT_EQ(h, 1);
  EXPECT_EQ(Real("file_text_eoln", {RealValue(h)}), 0);
  EXPECT_EQ(Text("file_text_read_string", {RealValue(h)}), "abc");
  // After "abc" the position sits on the CR, so eoln now answers 1.
  EXPECT_EQ(Real("file_text_eoln", {RealValue(h)}), 1);
  // readln returns the rest of the line together with its CRLF, and the next read starts on "def".
  EXPECT_EQ(Text("file_text_readln", {RealValue(h)}), "\r\n");
  EXPECT_EQ(Text("file_text_read_string", {RealValue(h)}), "def");
  EXPECT_EQ(Real("file_text_eof", {RealValue(h)}), 1);
  // Reads past the end give the empty text, and so does the readln after them.
  EXPECT_EQ(Text("file_text_read_string", {RealValue(h)}), "");
  EXPECT_EQ(Text("file_text_readln", {RealValue(h)}), "");
  Real("file_text_close", {RealValue(h)});

  // read_real skips the leading spaces, reads 12.5 and stops at the 'x'. readln then returns
  // "xyz\n".
  const double s = Real("file_text_open_from_string", {Str("  12.5xyz\nabc 7")});
  EXPECT_EQ(Real("file_text_read_real", {RealValue(s)}), 12.5);
  EXPECT_EQ(Text("file_text_readln", {RealValue(s)}), "xyz\n");
  EXPECT_EQ(Real("file_text_read_real", {RealValue(s)}), 0);  // a letter: nothing read, no move
  // The failed read_real did not move the position, so read_string returns the whole line "abc 7".
  EXPECT_EQ(Text("file_text_read_string", {RealValue(s)}), "abc 7");
  Real("file_text_close", {RealValue(s)});
  // A handle opened from a string leaves no file behind in the save area when it closes.
  EXPECT_FALSE(fs::exists(m_save + "FileFromString"));

  m_debug.Clear();
  EXPECT_EQ(Real("file_text_open_read", {Str("missing.txt")}), -1);
  // A real given as the file name fails too, and it logs a message of its own. The next check
  // compares both log lines in order.
  EXPECT_EQ(Real("file_text_open_read", {RealValue(3)}), -1);
  EXPECT_EQ(m_debug.Text(), "ERROR!!! :: Failed to open file: missing.txt\nERROR!!! :: wrong type for filename\n");
}

TEST_F(FileBuiltinsTest, TextWritesUseCrLfAndTheNumberForms) {
  const double h = Real("file_text_open_write", {Str("out/w.txt")});
  // The full output path in the save area is logged when the file opens, before anything is
  // written.
  EXPECT_EQ(m_debug.Count("Output file is " + m_save + "out/w.txt\n"), 1);
  // Each real is written followed by a space. 3.5 becomes "3.5 " and 1e20 becomes "1e+20 ".
  Call("file_text_write_real", {RealValue(h), RealValue(3.5)});
  Call("file_text_write_real", {RealValue(h), RealValue(1e20)});
  Call("file_text_writeln", {RealValue(h)});
  // A lone \n is written as \r\n, and an \r\n already in the text is not doubled.
  Call("file_text_write_string", {RealValue(h), Str("a\nb|a\r\nb")});
  Call("file_text_write_string", {RealValue(h), Str("")});
  EXPECT_EQ(Bytes(m_save + "out/w.txt"), "<missing>");  // nothing before the close
  Real("file_text_close", {RealValue(h)});
  EXPECT_EQ(Bytes(m_save + "out/w.txt"), "3.5 1e+20 \r\na\r\nb|a\r\nb");
  // After the close the handle is free, so a read reports that nothing is open for reading.
  EXPECT_EQ(Text("file_text_read_string", {RealValue(h)}), "");
  EXPECT_EQ(Message(), "File is not opened for reading.");
}

TEST_F(FileBuiltinsTest, AppendingToAGameFileWritesACopyInTheSaveArea) {
  Write(m_game + "log.txt", "first\r\n");
  // Appending to a file that exists only in the game folder copies its contents into the save
  // area. The game file itself stays as it was.
  const double h = Real("file_text_open_append", {Str("log.txt")});
  Call("file_text_write_string", {RealValue(h), Str("second")});
  Real("file_text_close", {RealValue(h)});
  EXPECT_EQ(Bytes(m_save + "log.txt"), "first\r\nsecond");
  EXPECT_EQ(Bytes(m_game + "log.txt"), "first\r\n");
  // The save area's copy is read first now.
  const double r = Real("file_text_open_read", {Str("log.txt")});
  // The first readln passes over "first\r\n", so the second readln returns the appended "second".
  Call("file_text_readln", {RealValue(r)});
  EXPECT_EQ(Text("file_text_readln", {RealValue(r)}), "second");
}

// ---- Files, directories and the search ----

TEST_F(FileBuiltinsTest, SearchListsBothPlacesOnceSaveAreaFirst) {
  Write(m_save + "b.txt", "");
  Write(m_save + "both.txt", "");
  Write(m_game + "both.txt", "");
  Write(m_game + "a.TXT", "");
  Write(m_game + "c.dat", "");
  Write(m_save + "locked.txt", "");
  // Taking away the owner's write permission makes this file count as read-only. The attribute
  // checks at the end of the test rely on it.
  fs::permissions(m_save + "locked.txt", fs::perms::owner_write, fs::perm_options::remove);
  // A directory whose name matches "*.txt". It is listed only when the attribute includes 16.
  fs::create_directories(m_save + "dir.txt");
  // The lambda walks from file_find_first through file_find_next until the empty name. It then
  // checks that one more file_find_next still gives the empty name.
  auto search = [&](const char* mask, double attr) {
    std::vector<std::string> names;
    for (std::string n = Text("file_find_first", {Str(mask), RealValue(attr)}); !n.empty();
         n = Text("file_find_next", {})) {
      names.push_back(n);
    }
    EXPECT_EQ(Text("file_find_next", {}), "");
    return names;
  };
  // The save-area names come first, then the game-folder names not already listed, so both.txt
  // appears once. The mask ignores letter case and matches a.TXT. The directory is left out with
  // attribute 0.
  EXPECT_THAT(search("*.txt", 0), ::testing::ElementsAre("b.txt", "both.txt", "locked.txt", "a.TXT"));
  EXPECT_THAT(search("*.txt", 16), ::testing::ElementsAre("b.txt", "both.txt", "dir.txt", "locked.txt", "a.TXT"));
  // Attribute 1 limits the list to read-only files, and locked.txt is the only one.
  EXPECT_THAT(search("*.txt", 1), ::testing::ElementsAre("locked.txt"));
  // "?" stands for exactly one character, so both.txt and locked.txt do not match.
  EXPECT_THAT(search("?.*", 0), ::testing::ElementsAre("b.txt", "a.TXT", "c.dat"));
  // The five names are b.txt, both.txt, locked.txt, a.TXT and c.dat, with both.txt counted once
  // and dir.txt left out.
  EXPECT_EQ(search("*.*", 0).size(), 5u);
  EXPECT_THAT(search("*.none", 0), ::testing::IsEmpty());
  Real("file_find_close", {});
  // After file_find_close, file_find_next gives the empty name.
  EXPECT_EQ(Text("file_find_next", {}), "");

  // 33 is 32 plus the read-only 1. An ordinary file gives 32, and a missing name gives 0.
  EXPECT_EQ(Real("file_attributes", {Str("locked.txt"), RealValue(0)}), 33);
  EXPECT_EQ(Real("file_attributes", {Str("c.dat"), RealValue(0)}), 32);
  EXPECT_EQ(Real("file_attributes", {Str("none"), RealValue(0)}), 0);
}

TEST_F(FileBuiltinsTest, ChangesActOnTheSaveAreaOnly) {
  Write(m_game + "game.txt", "from the game");
  Write(m_save + "mine.txt", "mine");
  // file_exists also finds files in the game folder.
  EXPECT_EQ(Real("file_exists", {Str("game.txt")}), 1);
  // A game-folder file can neither be deleted nor renamed. Both calls answer 0 and leave the file
  // in place.
  EXPECT_EQ(Real("file_delete", {Str("game.txt")}), 0);
  EXPECT_TRUE(fs::exists(m_game + "game.txt"));
  EXPECT_EQ(Real("file_rename", {Str("game.txt"), Str("x.txt")}), 0);
  // file_copy answers 0 on success and -1 on failure, while rename and delete answer 1 on success.
  // The copy reads from the game folder and writes into a save-area folder it makes.
  EXPECT_EQ(Real("file_copy", {Str("game.txt"), Str("copies/game.txt")}), 0);
  EXPECT_EQ(Bytes(m_save + "copies/game.txt"), "from the game");
  EXPECT_EQ(Real("file_copy", {Str("mine.txt"), Str("mine.txt")}), 0);  // onto itself: kept
  EXPECT_EQ(Bytes(m_save + "mine.txt"), "mine");
  EXPECT_EQ(Real("file_copy", {Str("none.txt"), Str("x.txt")}), -1);
  EXPECT_EQ(m_debug.Count("Unable to open source file none.txt\n"), 1);
  // The target folder "copies" already exists from the earlier copy.
  EXPECT_EQ(Real("file_rename", {Str("mine.txt"), Str("copies/ours.txt")}), 1);
  EXPECT_EQ(Bytes(m_save + "copies/ours.txt"), "mine");
  EXPECT_EQ(Real("file_delete", {Str("copies/ours.txt")}), 1);
  EXPECT_FALSE(fs::exists(m_save + "copies/ours.txt"));

  // Every missing level of the path is made.
  Real("directory_create", {Str("d1/d2/d3")});
  EXPECT_TRUE(fs::is_directory(m_save + "d1/d2/d3"));
  EXPECT_EQ(Real("directory_exists", {Str("d1/d2")}), 1);
  Write(m_save + "d1/d2/f.txt", "x");
  // A folder that still holds files is removed with everything in it.
  Real("directory_destroy", {Str("d1")});
  EXPECT_FALSE(fs::exists(m_save + "d1"));
  EXPECT_EQ(Real("directory_exists", {Str("d1")}), 0);
  fs::create_directories(m_game + "levels");
  // directory_exists also sees folders in the game folder.
  EXPECT_EQ(Real("directory_exists", {Str("levels")}), 1);
  Real("directory_destroy", {Str(".")});  // never the save area itself
  EXPECT_TRUE(fs::is_directory(m_save));
}

TEST_F(FileBuiltinsTest, FileNamesTakeWindowsPathsApart) {
  Write(m_save + "here.txt", "");
  struct Case {
    const char* name;
    std::vector<const char*> args;
    std::string answer;
  };
  // The path keeps its trailing backslash and the dir drops it. change_ext adds the dot when it is
  // missing. For "a.b\\c" everything from the last dot on is replaced, even across the backslash.
  // A file found in the save area reports the save area with its final '/' turned into '\\'. A
  // name found nowhere gives "".
  const Case cases[] = {
      {"filename_path", {"C:\\a\\b.txt"}, "C:\\a\\"},
      {"filename_dir", {"C:\\a\\b.txt"}, "C:\\a"},
      {"filename_name", {"C:\\a\\b.txt"}, "b.txt"},
      {"filename_ext", {"C:\\a\\b.txt"}, ".txt"},
      {"filename_drive", {"C:\\a\\b.txt"}, "C:"},
      {"filename_drive", {"a/b"}, ""},
      {"filename_change_ext", {"a.txt", ".dat"}, "a.dat"},
      {"filename_change_ext", {"a", "dat"}, "a.dat"},
      {"filename_change_ext", {"a.b\\c", ".x"}, "a.x"},
      {"filename_path", {"here.txt"}, m_save.substr(0, m_save.size() - 1) + "\\"},
      {"filename_dir", {"here.txt"}, m_save.substr(0, m_save.size() - 1)},
      {"filename_path", {"nowhere.txt"}, ""},
  };
  for (const Case& c : cases) {
    std::vector<ScriptValue> args;
    // Every argument is passed as a string, and the failure trace names the first one.
    for (const char* a : c.args) args.push_back(Str(a));
    EXPECT_EQ(Text(c.name, args), c.answer) << c.name << " " << c.args[0];
  }
}

// ---- Zip ----

TEST_F(FileBuiltinsTest, UnzipWritesTheNonEmptyEntriesAndCountsThemAll) {
  // Four entries: a file, a directory, a file inside the directory, and an empty file.
  WriteZip(m_game + "pack.zip", {{"readme.txt", "hello"}, {"art/", ""}, {"art/pic.bin", std::string("\0\1\2", 3)},
                                 {"empty.txt", ""}});
  // The answer counts all four entries. The directory and the empty file are counted too, although
  // empty.txt is never written.
  EXPECT_EQ(Real("zip_unzip", {Str("pack.zip"), Str("out")}), 4);
  EXPECT_EQ(Bytes(m_save + "out/readme.txt"), "hello");
  EXPECT_EQ(Bytes(m_save + "out/art/pic.bin"), std::string("\0\1\2", 3));
  EXPECT_FALSE(fs::exists(m_save + "out/empty.txt"));

  // A missing archive answers 0 and logs the path under the save area.
  EXPECT_EQ(Real("zip_unzip", {Str("none.zip"), Str("out")}), 0);
  EXPECT_EQ(m_debug.Count("Unable to open " + m_save + "none.zip for decompression\n"), 1);
  // With one argument, or with a real as the target, the call answers 0 and sets the message for
  // that misuse.
  EXPECT_EQ(Real("zip_unzip", {Str("pack.zip")}), 0);
  EXPECT_EQ(Message(), "Wrong number of arguments to function or script.");
  EXPECT_EQ(Real("zip_unzip", {Str("pack.zip"), RealValue(1)}), 0);
  EXPECT_EQ(Message(), "Wrong type of arguments to zip_unzip()");
}

TEST_F(FileBuiltinsTest, UnzipSkipsEntriesThatLeadOutside) {
  WriteZip(m_game + "evil.zip", {{"../escape.txt", "x"}, {"a/../../up.txt", "x"}, {"/abs.txt", "x"},
                                 {"..\\back.txt", "x"}, {".", "x"}, {"./.", "x"}, {"ok.txt", "fine"}});
  // All seven entries are counted, but only ok.txt is written. The target folder is made even so.
  EXPECT_EQ(Real("zip_unzip", {Str("evil.zip"), Str("t")}), 7);
  EXPECT_TRUE(fs::is_directory(m_save + "t"));
  EXPECT_EQ(Bytes(m_save + "t/ok.txt"), "fine");
  EXPECT_FALSE(fs::exists(m_save + "escape.txt"));
  EXPECT_FALSE(fs::exists(m_root + "/data/runner/up.txt"));
  EXPECT_FALSE(fs::exists("/abs.txt"));
  EXPECT_FALSE(fs::exists(m_save + "back.txt"));
  // Each skipped name is logged once, with the name as it is stored in the archive.
  EXPECT_EQ(m_debug.Count("UNZIP: skipped the entry ../escape.txt, whose name leads outside the target\n"), 1);
  EXPECT_EQ(m_debug.Count("UNZIP: skipped the entry /abs.txt, whose name leads outside the target\n"), 1);
}

TEST_F(FileBuiltinsTest, UnzipStopsAtItsLimitsKeepingWhatItWrote) {
  WriteZip(m_save + "many.zip", {{"a", "12345"}, {"b", "67890"}, {"c", "abcde"}, {"d", "x"}});
  const std::string zip = Bytes(m_save + "many.zip");
  const std::string target = m_save + "m";
  // The limits are {entries, bytes}. Writing stops after a and b, yet the answer is still the
  // archive's 4 entries.
  EXPECT_EQ(UnzipMemory(zip.data(), zip.size(), target.c_str(), UnzipLimits{2, 1000}), 4);
  EXPECT_EQ(Bytes(target + "/b"), "67890");
  EXPECT_FALSE(fs::exists(target + "/c"));
  EXPECT_EQ(m_debug.Count("UNZIP: stopped after 2 entries, the most one archive may write\n"), 1);

  const std::string bomb = m_save + "bomb";
  // The byte limit 7 lets all 5 bytes of a through, then 2 of b's bytes ("67"). 5 + 2 = 7, so c is
  // never started.
  EXPECT_EQ(UnzipMemory(zip.data(), zip.size(), bomb.c_str(), UnzipLimits{100, 7}), 4);
  EXPECT_EQ(Bytes(bomb + "/a"), "12345");
  EXPECT_EQ(Bytes(bomb + "/b"), "67");
  EXPECT_FALSE(fs::exists(bomb + "/c"));
  EXPECT_EQ(m_debug.Count("UNZIP: stopped after 7 bytes, the most one archive may write\n"), 1);
  // Bytes that are no archive answer 0. This call uses the default limits.
  EXPECT_EQ(UnzipMemory("not a zip", 9, bomb.c_str()), 0);
}

// ---- The sandbox ----

TEST_F(FileBuiltinsTest, LinksOutOfTheSaveAreaAreNeverFollowed) {
  // A folder beside the save area, reached only through the two links made next.
  const std::string outside = m_root + "/outside/";
  Write(outside + "secret.txt", "secret");
  fs::create_directories(m_save);
  // A link to a directory and a link to a file, both placed inside the save area and both pointing
  // outside it.
  fs::create_directory_symlink(outside, m_save + "link");
  fs::create_symlink(outside + "secret.txt", m_save + "alias.txt");
  // Searching, testing, deleting, copying and opening through the links all fail.
  EXPECT_EQ(Text("file_find_first", {Str("link/*.*"), RealValue(0)}), "");
  EXPECT_EQ(Real("file_exists", {Str("link/secret.txt")}), 0);
  EXPECT_EQ(Real("file_delete", {Str("link/secret.txt")}), 0);
  EXPECT_EQ(Real("file_copy", {Str("alias.txt"), Str("stolen.txt")}), -1);
  EXPECT_EQ(Real("file_bin_open", {Str("link/secret.txt"), RealValue(0)}), -1);
  // These actions go through the link: destroy, create, unzip and a text write. The checks after
  // them show that nothing outside changed and that no stolen copy was made.
  Real("directory_destroy", {Str("link")});
  Real("directory_create", {Str("link/new")});
  WriteZip(m_save + "in.zip", {{"planted.txt", "x"}});
  Real("zip_unzip", {Str("in.zip"), Str("link")});
  const double h = Real("file_text_open_write", {Str("link/w.txt")});
  Call("file_text_write_string", {RealValue(h), Str("x")});
  Real("file_text_close", {RealValue(h)});
  EXPECT_EQ(Bytes(outside + "secret.txt"), "secret");
  EXPECT_FALSE(fs::exists(outside + "new"));
  EXPECT_FALSE(fs::exists(outside + "planted.txt"));
  EXPECT_FALSE(fs::exists(outside + "w.txt"));
  EXPECT_FALSE(fs::exists(m_save + "stolen.txt"));
}

// ---- The legacy single file ----

TEST_F(FileBuiltinsTest, LegacyFileReportsItsStateAndWritesTextMode) {
  // With the open failed, read_string and eof set messages that differ by one word, and eof
  // answers 0.
  Call("file_open_read", {Str("missing.txt")});
  EXPECT_EQ(Text("file_read_string", {}), "");
  EXPECT_EQ(Message(), "File not opened for reading.");
  EXPECT_EQ(Real("file_eof", {}), 0);
  EXPECT_EQ(Message(), "File is not opened for reading.");
  Call("file_write_string", {Str("x")});
  EXPECT_EQ(Message(), "File not opened for writing.");

  Call("file_open_write", {Str("legacy.txt")});
  // 3.14159 is written as "    3.1416", four decimals padded to ten characters.
  Call("file_write_real", {RealValue(3.14159)});
  Call("file_writeln", {});
  Call("file_write_string", {Str("two\nlines")});
  Call("file_close", {});
  EXPECT_EQ(Bytes(m_save + "legacy.txt"), "    3.1416\r\ntwo\r\nlines");
  // The appended "!" is still in memory when file_open_read runs. It reaches disk because the open
  // closes the appended file first.
  Call("file_open_append", {Str("legacy.txt")});
  Call("file_write_string", {Str("!")});
  Call("file_open_read", {Str("legacy.txt")});  // closes the appended file first
  // read_real skips the padding and reads 3.1416. readln then returns what is left of the first
  // line.
  EXPECT_EQ(Real("file_read_real", {}), 3.1416);
  EXPECT_EQ(Text("file_readln", {}), "\n");
  EXPECT_EQ(Text("file_read_string", {}), "two");
  // "lines!" shows that the appended text landed at the end of the file.
  EXPECT_EQ(Text("file_read_string", {}), "lines!");
  EXPECT_EQ(Real("file_eof", {}), 1);
  Call("file_close", {});

  // A read keeps at most 1,024 characters; the rest of the line follows.
  Write(m_game + "long.txt", std::string(1500, 'x'));
  Call("file_open_read", {Str("long.txt")});
  // The 1500-character line gives 1024 characters to read_string, and readln returns the other 476
  // (1500 - 1024).
  EXPECT_EQ(Text("file_read_string", {}).size(), 1024u);
  EXPECT_EQ(Text("file_readln", {}).size(), 476u);
  // Opening for writing and closing at once leaves an empty file.
  Call("file_open_write", {Str("legacy.txt")});  // empties it
  Call("file_close", {});
  EXPECT_EQ(Bytes(m_save + "legacy.txt"), "");
}

// Masks match without regard to letter case. "*.*" also matches a name with no dot, "*.txt" does
// not match "a.txt.bak", "?" needs exactly one character, and the empty mask matches nothing.
TEST_F(FileBuiltinsTest, MasksMatchLikeTheSystemSearch) {
  struct Case {
    const char* pattern;
    const char* name;
    bool match;
  };
  const Case cases[] = {
      {"*.*", "noext", true},  {"*.txt", "A.TXT", true}, {"a?c", "abc", true},   {"a?c", "ac", false},
      {"*b*", "abc", true},    {"*.txt", "a.txt.bak", false}, {"a*b*c", "aXbYbZc", true}, {"", "a", false},
  };
  for (const Case& c : cases) EXPECT_EQ(File_MaskMatches(c.pattern, c.name), c.match) << c.pattern << " " << c.name;
}

}  // namespace
}  // namespace builtintest
