// The high-score table: ten entries of a name and a score, rank 1 the best, kept between runs in
// "hiscore.dat" in the save area, and the built-ins that read, change and draw it. The start-up
// clears the table and loads the file; the shutdown writes it back when it changed.
//
// "hiscore.dat", little-endian: the tag "HISC", the u32 length of the whole file, then ten
// entries, rank 1 first, each the u32 length L of the name, its L bytes, 0xF0 bytes up to the
// next multiple of four, and the s32 score. An entry without a name is two zero words. The file
// is read through a bounded window: a foreign or short file, or one over 1 MiB, leaves the table
// as it is, a name longer than 256 bytes ends the reading at that entry, and no read goes past
// the file's end, whatever length the file states.
//
// The display settings that highscore_set_background, _set_border, _set_colors, _set_font and
// highscore_show_ext accept are kept and used by nothing; highscore_show draws nothing. Main
// thread only.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

struct BuiltinSpec;

constexpr int32_t kHighScoreCount = 10;
// A name longer than this in the file ends its reading.
constexpr uint32_t kHighScoreNameLimit = 256;

struct HighScoreEntry {
  std::optional<std::string> name = "<nobody>";  // none: an entry without a name
  int32_t score = 0;
};

struct HighScoreState {
  HighScoreEntry entries[kHighScoreCount];
  bool changed = false;   // set by an addition, cleared by saving and loading
  int32_t lastAdded = 0;  // the rank (1..10) added last; 0 before the first addition
  // The text every rank gets when the table is cleared; none gives entries without a name.
  std::optional<std::string> nobody = "<nobody>";
  // Kept for the table's window, which nothing shows.
  std::optional<std::string> title = "Top Ten Players";
  std::optional<std::string> closeHint = "press <Escape> to close";
  // Accepted by the display built-ins and used by nothing.
  int32_t background = -1;
  bool border = true;
  uint32_t backColour = 0;
  uint32_t newColour = 0;
  uint32_t otherColour = 0;
  std::string fontName;
  int32_t fontSize = 0;
};

// Every rank gets a copy of the empty-entry text and score 0.
void ClearHighscores();
// Inserts the score before the first rank whose score is smaller (equal scores stay above it);
// the entries below move down one rank and rank 10 drops out. A score no rank is beaten by
// changes nothing. `name` null gives an entry without a name.
void AddHighscore(const char* name, int32_t score);
// The entry of rank 1..10; null for any other rank.
const HighScoreEntry* GetHighscoreEntry(int32_t rank);
// The score of rank 1..10; 0 for any other rank.
int32_t GetHighscoreValue(int32_t rank);
// The name of rank 1..10; the empty text for an entry without a name and for any other rank.
std::string GetHighscoreName(int32_t rank);

// Writes the table to `name` in the save area. The changed flag is cleared, also when the file
// cannot be written (it is then silently not written).
void SaveHighscores(const char* name);
// Reads the table from `name` in the save area (see above). The changed flag is cleared whether
// or not the file was read.
void LoadHighscores(const char* name);
// SaveHighscores("hiscore.dat") when the table changed since it was loaded or saved.
void SaveHighscoresIfChanged();
// LoadHighscores("hiscore.dat").
void LoadHighscoresFromSaveArea();

// The table's window for the new entry at `rank`: nothing is shown.
void ShowHighscoreTable(int32_t rank);
// Draws the table in the box (x1, y1)-(x2, y2) with the current font, colour and alignment:
// ranks one tenth of the box's height apart, each name at the left edge and its score ("%d")
// ending at the right edge.
void DrawHighscores(double x1, double y1, double x2, double y2);

// highscore_show .. draw_highscore, in their registration order.
constexpr int32_t kHighscoreBuiltinCount = 13;
extern const BuiltinSpec kHighscoreBuiltins[kHighscoreBuiltinCount];
