// The high-score table through its built-ins and its file "hiscore.dat" in the save area, and
// draw_highscore over the recording device with the fixed-advance font.
#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "BuiltinTestUtil.h"
#include "function/Function_Interaction.h"
#include "graphics/Graphics_Batch.h"
#include "graphics/Graphics_Texture.h"
#include "graphics/device/D3D_Fake.h"
#include "room/Room_Run.h"
#include "room/Room_State.h"
#include "run/Run_Score.h"
#include "run/Run_State.h"
#include "testlib/GraphicsFixtures.h"
#include "testlib/TestHelpers.h"
#include "testlib/TextFixtures.h"

namespace builtintest {
namespace {

using testsupport::Str;

ScriptValue R(double v) { return RealValue(v); }

// Writes v as four bytes, lowest first, the order the file uses for lengths, sizes and scores; for
// example, 300 (0x12C) gives 0x2C, 0x01, 0, 0.
std::string U32(uint32_t v) {
  std::string out;
  for (int i = 0; i < 4; ++i) out.push_back(static_cast<char>(v >> (8 * i)));
  return out;
}
// An entry as the file stores it: the name's length, its bytes, 0xF0 up to a multiple of four,
// the score.
std::string Entry(const std::string& name, int32_t score) {
  // For "abcde", the 4 length bytes and 5 name bytes make 9, three 0xF0 bring that to 12, and the
  // score makes 16 bytes. "<nobody>" is 8 bytes, so 4 + 8 = 12 needs no padding and its entry is
  // also 16 bytes.
  std::string out = U32(static_cast<uint32_t>(name.size())) + name;
  while (out.size() % 4 != 0) out.push_back('\xF0');
  return out + U32(static_cast<uint32_t>(score));
}
// Puts the "HISC" tag and a size word before the entries. By default the size is 8 plus the
// entries' bytes, which is the whole file's length; a storedSize of 0 or more lets a case claim
// some other length.
std::string File(const std::vector<std::string>& entries, int64_t storedSize = -1) {
  std::string body;
  for (const std::string& e : entries) body += e;
  // Ten 16-byte "<nobody>" entries give 8 + 160 = 168, the size the save test checks.
  const uint32_t size = storedSize >= 0 ? static_cast<uint32_t>(storedSize) : static_cast<uint32_t>(8 + body.size());
  return "HISC" + U32(size) + body;
}

// Each test runs in the "ScoreGame" folder. SetUp registers the interaction built-ins and then
// clears the table, so no entries carry over from an earlier test.
class HighscoreBuiltinsTest : public GameFolderTest {
 protected:
  HighscoreBuiltinsTest() : GameFolderTest("ScoreGame") {}
  void SetUp() override {
    GameFolderTest::SetUp();
    RegisterInteractionFunctions();
    ClearHighscores();
  }

  // Reads in binary so padding bytes and zero words compare exactly; when there is no file, the
  // result is the empty string.
  std::string SavedFile() const {
    std::ifstream in(m_save + "hiscore.dat", std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  }
  // Every rank as "name score".
  std::vector<std::string> Ranks() {
    std::vector<std::string> out;
    // Ranks run from 1 to kHighScoreCount, and each score is cut to an int for the text.
    for (int rank = 1; rank <= kHighScoreCount; ++rank)
      out.push_back(Call("highscore_name", {R(rank)}).text + " " +
                    std::to_string(static_cast<int>(CallReal("highscore_value", {R(rank)}))));
    return out;
  }
  // Fills the rest with "<nobody> 0", which is what every rank holds after the clear in SetUp.
  static std::vector<std::string> Nobodies(std::vector<std::string> first) {
    while (first.size() < kHighScoreCount) first.push_back("<nobody> 0");
    return first;
  }
};

TEST_F(HighscoreBuiltinsTest, AdditionsGoBelowEqualScoresAndOnlyABetterScoreEnters) {
  Call("highscore_add", {Str("first"), R(100)});
  Call("highscore_add", {Str("second"), R(50)});
  Call("highscore_add", {Str("third"), R(99.5)});  // rounded to 100, below the earlier 100
  EXPECT_EQ(Ranks(), Nobodies({"first 100", "third 100", "second 50"}));
  EXPECT_TRUE(g_run.highScores.changed);
  // "third" went in below the equal earlier 100, so the last addition landed on rank 2.
  EXPECT_EQ(g_run.highScores.lastAdded, 2);

  // The flag is reset by hand so the check that follows reflects only these two additions. Neither
  // 0 nor -5 beats the cleared table's 0, so nothing enters and nothing is marked changed.
  ClearHighscores();
  g_run.highScores.changed = false;
  Call("highscore_add", {Str("zero"), R(0)});
  Call("highscore_add", {Str("less"), R(-5)});
  EXPECT_EQ(Ranks(), Nobodies({}));
  EXPECT_FALSE(g_run.highScores.changed);

  // The eleventh better score pushes rank 10 out.
  for (int i = 1; i <= 11; ++i) Call("highscore_add", {Str(("p" + std::to_string(i)).c_str()), R(i)});
  // Each of the rising scores 1 to 11 enters at the top. The eleventh fills past ten ranks and p1
  // drops out, leaving p11 first and p2 last.
  EXPECT_EQ(Ranks().front(), "p11 11");
  EXPECT_EQ(Ranks().back(), "p2 2");
}

TEST_F(HighscoreBuiltinsTest, RanksOutsideTheTableAnswerZeroAndTheEmptyText) {
  Call("highscore_add", {Str("a"), R(7)});
  // Ranks 0, 11, -1 and NaN are all outside 1..kHighScoreCount; each gives the real 0 and a string
  // answer (kind 1) with no text.
  for (double rank : {0.0, 11.0, -1.0, std::nan("")}) {
    EXPECT_EQ(CallReal("highscore_value", {R(rank)}), 0) << rank;
    const Answer name = Call("highscore_name", {R(rank)});
    EXPECT_EQ(name.kind, 1) << rank;
    EXPECT_EQ(name.text, "") << rank;
  }
  Call("highscore_add", {R(3), R(8)});  // no text: an entry without a name
  // A nameless entry still answers as a string kind, with empty text.
  EXPECT_EQ(Call("highscore_name", {R(1)}).text, "");
  EXPECT_EQ(Call("highscore_name", {R(1)}).kind, 1);
}

TEST_F(HighscoreBuiltinsTest, SetStringsChangesWhatAClearFillsInAndSetFontOnlyReports) {
  // The first string becomes the title and the second becomes the name a clear writes into every
  // rank with score 0.
  Call("highscore_set_strings", {Str("Best"), Str("nobody yet"), Str("bye")});
  Call("highscore_add", {Str("x"), R(5)});
  Call("highscore_clear", {});
  EXPECT_EQ(Ranks(), std::vector<std::string>(kHighScoreCount, "nobody yet 0"));
  EXPECT_EQ(*g_run.highScores.title, "Best");

  // With a real in the second place, a clear leaves each entry with no name at all rather than an
  // empty text.
  Call("highscore_set_strings", {Str("t"), R(1), Str("e")});
  Call("highscore_clear", {});
  EXPECT_FALSE(g_run.highScores.entries[0].name.has_value());

  // The built-in only reports that it has no implementation, on the recording debug console.
  Call("highscore_set_font", {Str("Arial"), R(12), R(0)});
  EXPECT_EQ(m_debug.Text(), "Function F_HighscoreSetFont has no implementation.\n\n");
}

TEST_F(HighscoreBuiltinsTest, AddCurrentEntersTheScoreAsDefault) {
  // The room's current score is entered under the name DEFAULT.
  g_room.run.score = 42;
  Call("highscore_add_current", {});
  EXPECT_EQ(Ranks().front(), "DEFAULT 42");
}

TEST_F(HighscoreBuiltinsTest, TheFileHoldsEachEntryPaddedAndReadsBackByteForByte) {
  // The table saved here was just cleared, so it is ten nobody entries and 168 bytes.
  SaveHighscores("hiscore.dat");
  const std::string nobody = Entry("<nobody>", 0);
  EXPECT_EQ(SavedFile(), File(std::vector<std::string>(10, nobody)));
  EXPECT_EQ(SavedFile().size(), 168u);

  Call("highscore_add", {Str("abcde"), R(300)});
  Call("highscore_add", {R(0), R(200)});  // without a name: two zero words, whatever the score
  // A score of -1 does not beat a nobody's 0, so this entry never enters; after "abcde" and the
  // nameless entry, the other eight ranks stay nobody.
  Call("highscore_add", {Str("\xC3\xA9t\xC3\xA9"), R(-1)});
  SaveHighscores("hiscore.dat");
  // Saving clears the changed flag that the additions set.
  EXPECT_FALSE(g_run.highScores.changed);
  const std::string saved = SavedFile();
  // "abcde" is five bytes, so three 0xF0 pad the entry to 12 before the score 300.
  std::vector<std::string> expected = {std::string("\x05\0\0\0", 4) + "abcde\xF0\xF0\xF0" + U32(300),
                                       U32(0) + U32(0)};
  for (int i = 0; i < 8; ++i) expected.push_back(nobody);
  EXPECT_EQ(saved, File(expected));

  std::vector<std::string> before = Ranks();
  before[1] = " 0";  // an entry without a name keeps no score in the file
  // The flag is set to true so that the check after loading shows the load itself clears it.
  ClearHighscores();
  g_run.highScores.changed = true;
  LoadHighscores("hiscore.dat");
  EXPECT_FALSE(g_run.highScores.changed);
  EXPECT_EQ(Ranks(), before);
  EXPECT_FALSE(g_run.highScores.entries[1].name.has_value());
  // Saving the loaded table again must give the same bytes, closing the round trip.
  SaveHighscores("hiscore.dat");
  EXPECT_EQ(SavedFile(), saved);
}

TEST_F(HighscoreBuiltinsTest, BadFilesLeaveTheClearedTableAndReadingStopsAtTheFilesEnd) {
  const std::string a = Entry("ann", 9), b = Entry("bob", 8), c = Entry("cy", 7);
  // A length word and name one byte over kHighScoreNameLimit.
  const std::string longName = U32(kHighScoreNameLimit + 1) + std::string(kHighScoreNameLimit + 1, 'x');
  // A wrong tag, fewer than 8 bytes, a stored size larger than the file, or a file over 1 MiB each
  // leave the cleared table. Otherwise entries load in order until one can't be read: a cut entry
  // or a length past the end keeps only ann, and the too-long name yields a nameless entry with
  // score 0 and stops there, so cy is never read.
  const struct {
    const char* what;
    std::string bytes;
    std::vector<std::string> ranks;
  } cases[] = {
      {"a foreign tag", "HISX" + File({a}).substr(4), Nobodies({})},
      {"under 8 bytes", "HISC", Nobodies({})},
      {"shorter than it says", File({a, b}, 200), Nobodies({})},
      {"three entries", File({a, b, c}), Nobodies({"ann 9", "bob 8", "cy 7"})},
      {"a name over 256 bytes", File({a, longName, c}), Nobodies({"ann 9", " 0"})},
      {"cut inside an entry", File({a, b.substr(0, 6)}), Nobodies({"ann 9"})},
      {"a length past the end", File({a, U32(200) + "xy"}), Nobodies({"ann 9"})},
      {"over 1 MiB", File({a}) + std::string(1 << 20, '\0'), Nobodies({})},
  };
  for (const auto& k : cases) {
    // Each case rewrites the file, clears the table and sets the flag, so every load starts from
    // the same state and must reset the flag itself.
    Write(m_save + "hiscore.dat", k.bytes);
    ClearHighscores();
    g_run.highScores.changed = true;
    LoadHighscores("hiscore.dat");
    EXPECT_EQ(Ranks(), k.ranks) << k.what;
    EXPECT_FALSE(g_run.highScores.changed) << k.what;
  }
}

TEST_F(HighscoreBuiltinsTest, SavingClearsTheChangedFlagEvenWhenTheFileCannotBeWritten) {
  std::filesystem::create_directories(m_save + "hiscore.dat/inside");  // a folder in the file's place
  Call("highscore_add", {Str("a"), R(1)});
  // Writing fails because a directory is at the path, yet the flag is still cleared and the
  // directory is left in place.
  SaveHighscoresIfChanged();
  EXPECT_FALSE(g_run.highScores.changed);
  EXPECT_TRUE(std::filesystem::is_directory(m_save + "hiscore.dat"));
}

TEST_F(HighscoreBuiltinsTest, ShutdownWritesOnlyAChangedTable) {
  // The table has not changed since SetUp's clear, so nothing is written.
  SaveHighscoresIfChanged();
  EXPECT_FALSE(std::filesystem::exists(m_save + "hiscore.dat"));
  Call("highscore_add", {Str("a"), R(1)});
  SaveHighscoresIfChanged();
  ClearHighscores();
  // Reading back from the save area finds the entry, which shows the second call wrote it.
  LoadHighscoresFromSaveArea();
  EXPECT_EQ(Ranks().front(), "a 1");
}

// ---- Drawing ----

class HighscoreDrawTest : public HighscoreBuiltinsTest {
 protected:
  // A 640 by 480 recording device, with a 64 by 64 all-white texture as the fixed-advance font;
  // the flush leaves the batch empty before any test draws.
  void SetUp() override {
    HighscoreBuiltinsTest::SetUp();
    ASSERT_TRUE(testsupport::InstallTestGraphics(FakeD3D_Backend(), 640, 480));
    std::vector<uint32_t> pixels(64 * 64, 0xFFFFFFFFu);
    testsupport::InstallFixedFont(GR_Texture_Create(64, 64, pixels.data(), pixels.size() * 4));
    GraphicsFlush();
  }
  void TearDown() override {
    HighscoreBuiltinsTest::TearDown();
    testsupport::RemoveTestGraphics();
  }
};

// The top-left corners of the glyphs drawn since the last flush, in drawing order (the device's
// half-pixel shift taken back).
std::vector<std::pair<float, float>> GlyphCorners() {
  std::vector<std::pair<float, float>> out;
  const std::vector<TexturedVertex> v = testsupport::OpenBatch();
  // Each glyph is six vertices (two triangles), and the first vertex of each group gives the
  // corner; i + 5 < size skips a group of fewer than six. The flush empties the batch, so the next
  // call sees only new glyphs.
  for (size_t i = 0; i + 5 < v.size(); i += 6) out.emplace_back(v[i].x + 0.5f, v[i].y + 0.5f);
  GraphicsFlush();
  return out;
}

TEST_F(HighscoreDrawTest, NamesStartAtTheLeftAndScoresEndAtTheRightOneTenthApart) {
  Call("highscore_set_strings", {Str(""), R(0), Str("")});  // empty ranks: no name, score 0
  Call("highscore_clear", {});
  Call("highscore_add", {Str("ab"), R(123)});
  GraphicsFlush();
  Call("draw_highscore", {R(10.4), R(20), R(210), R(120)});  // width 200, rows 10 apart
  const std::vector<std::pair<float, float>> glyphs = GlyphCorners();
  // "ab" gives 2 glyphs and "123" gives 3; each of the nine empty ranks draws only its "0", and an
  // empty name draws nothing, so 14 in all.
  ASSERT_EQ(glyphs.size(), 2u + 3u + 9u);
  // Glyphs advance 10 px: the name starts at x 10 (from 10.4), and "123" ends at x + width = 210,
  // so it starts at 180. Rows start at y 20.
  const std::vector<std::pair<float, float>> rank1 = {{10, 20}, {20, 20}, {180, 20}, {190, 20}, {200, 20}};
  const std::vector<std::pair<float, float>> drawn1(glyphs.begin(), glyphs.begin() + 5);
  EXPECT_EQ(drawn1, rank1);
  for (int rank = 2; rank <= 10; ++rank)  // "0" ends at x + width
    EXPECT_EQ(glyphs[3 + rank], std::make_pair(200.0f, 20.0f + 10.0f * (rank - 1))) << rank;
}

}  // namespace
}  // namespace builtintest
