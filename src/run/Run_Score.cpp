/*
 * Keeps the ten-rank high-score table in the run state and moves it to and from a save-area file
 * and the script built-ins. AddHighscore inserts an entry and marks the table changed, which
 * SaveHighscoresIfChanged checks. SaveHighscores builds the whole file image in a byte vector and
 * patches its length in afterwards. LoadHighscores reads an image back through a BoundedReader,
 * entry by entry, into the table in place. The built-ins are thin wrappers bound in
 * kHighscoreBuiltins, whose thirteen entries match kHighscoreBuiltinCount.
 */
#include "run/Run_Score.h"

#include <cstdio>
#include <cstring>
#include <vector>

#include "base/BoundedReader.h"
#include "base/VCL.h"
#include "font/Graphics_Text.h"
#include "function/Function_Args.h"
#include "io/IO_Main.h"
#include "platform/MemoryManager.h"
#include "platform/Numeric.h"
#include "room/Room_Run.h"
#include "room/Room_State.h"
#include "run/Run_State.h"
#include "support/LoadSave.h"

namespace {

constexpr uint32_t kHighScoreTag = 0x43534948;  // "HISC"
constexpr uint8_t kNamePadding = 0xF0;
constexpr const char* kHighScoreFile = "hiscore.dat";
// Ten entries take at most 8 + 10 x 264 bytes; a file beyond this is not read at all.
constexpr uint64_t kHighScoreFileLimit = 1 << 20;

// Only a file under the limit that starts with the tag is read whole.
bool AcceptHighscoreFile(const uint8_t* head, uint64_t headLength, uint64_t fileLength) {
  // This is handed to LoadSave_ReadSaveFileChecked as its check. memcpy reads the four bytes
  // without assuming that `head` is aligned for a uint32_t.
  uint32_t tag = 0;
  if (headLength < sizeof tag || fileLength > kHighScoreFileLimit) return false;
  std::memcpy(&tag, head, sizeof tag);
  return tag == kHighScoreTag;
}

// Every function here reaches the table through this, the high-score record inside g_run.
HighScoreState& Table() { return g_run.highScores; }

// Null becomes no value, so a null name or caption gives an entry or text without one rather than
// an empty string.
std::optional<std::string> CopyText(const char* text) {
  if (text == nullptr) return std::nullopt;
  return std::string(text);
}

// Little-endian, low byte first: 0x01020304 is pushed as 04 03 02 01.
void PutU32(std::vector<uint8_t>& out, uint32_t v) {
  for (int32_t shift = 0; shift < 32; shift += 8) out.push_back(static_cast<uint8_t>(v >> shift));
}

// Reads one entry into `entry`; false when the reading stops here. A name over the limit leaves
// the entry without a name and its score as it was; an entry cut off by the file's end is left
// as it was.
bool ReadEntry(BoundedReader& file, HighScoreEntry& entry) {
  uint32_t length = 0;
  if (!file.U32(&length)) return false;
  if (length > kHighScoreNameLimit) {
    entry.name.reset();
    return false;
  }
  // Rounds the name's length up to a multiple of four. A length of 5 gives 8, and with the score
  // word the entry needs 12 more bytes.
  const uint64_t padded = (uint64_t{length} + 3) & ~uint64_t{3};
  int32_t score = 0;
  // Both the padded name and the score are checked as present before anything is taken, so a
  // cut-off entry changes nothing.
  if (!file.Has(file.Position(), padded + 4)) return false;
  std::optional<std::string> name;
  // A stored length of 0 reads back as an entry without a name, the same form SaveHighscores
  // writes for one.
  if (length > 0) name = std::string(reinterpret_cast<const char*>(file.Data() + file.Position()), length);
  file.Skip(padded);
  file.I32(&score);
  // The name and score are assigned only after both were read, so an entry is never left
  // half-updated.
  entry.name = std::move(name);
  entry.score = score;
  return true;
}

// ---- Built-ins ----

void HighscoreShow(int32_t) {
  // The rank argument is ignored; the table is shown for the rank added last.
  ShowHighscoreTable(Table().lastAdded);
  IO_Clear();
}
void HighscoreSetBackground(int32_t back) { Table().background = back; }
void HighscoreSetBorder(bool show) { Table().border = show; }
void HighscoreSetFont(const char* name, int32_t size, int32_t) {
  DebugConsole->Output("Function F_HighscoreSetFont has no implementation.\n\n");
  // A null font name is kept as the empty text.
  Table().fontName = name != nullptr ? name : "";
  Table().fontSize = size;
}
void HighscoreSetStrings(const char* caption, const char* nobody, const char* escape) {
  Table().title = CopyText(caption);
  Table().nobody = CopyText(nobody);
  Table().closeHint = CopyText(escape);
}
void HighscoreSetColours(uint32_t back, uint32_t added, uint32_t other) {
  Table().backColour = back;
  Table().newColour = added;
  Table().otherColour = other;
}
void HighscoreShowExt(int32_t, int32_t back, bool border, uint32_t newColour, uint32_t otherColour,
                      const char* font, int32_t size) {
  // The first argument is ignored. The settings are stored as the single-setting built-ins would
  // store them, then the table is shown through HighscoreShow.
  HighscoreSetBackground(back);
  HighscoreSetBorder(border);
  Table().newColour = newColour;
  Table().otherColour = otherColour;
  Table().fontName = font != nullptr ? font : "";
  Table().fontSize = size;
  HighscoreShow(0);
}
void HighscoreAddCurrent() {
  // Adds the current room's score under the name "DEFAULT", then calls IO_Clear as highscore_show
  // does.
  AddHighscore("DEFAULT", g_room.run.score);
  IO_Clear();
}
void HighscoreName(ScriptValue* result, CInstance*, CInstance*, int32_t argc, ScriptValue* args) {
  // Registered by hand with one argument because it answers a string. Argument 0 is rounded to a
  // rank, and an unknown rank answers the empty text.
  SetString(result, GetHighscoreName(Arg<RoundFromReal>(argc, args, 0)).c_str());
}

}  // namespace

// The converters after each name turn the script arguments into the C++ parameters, in order.
const BuiltinSpec kHighscoreBuiltins[kHighscoreBuiltinCount] = {
    Bind<"highscore_show", &HighscoreShow, RoundFromReal>(),
    Bind<"highscore_set_background", &HighscoreSetBackground, RoundFromReal>(),
    Bind<"highscore_set_border", &HighscoreSetBorder, Flag>(),
    Bind<"highscore_set_font", &HighscoreSetFont, Text, RoundFromReal, RoundFromReal>(),
    Bind<"highscore_set_strings", &HighscoreSetStrings, Text, Text, Text>(),
    Bind<"highscore_set_colors", &HighscoreSetColours, ColourFromReal, ColourFromReal, ColourFromReal>(),
    Bind<"highscore_show_ext", &HighscoreShowExt, RoundFromReal, RoundFromReal, Flag, ColourFromReal,
         ColourFromReal, Text, RoundFromReal>(),
    Bind<"highscore_clear", &ClearHighscores>(),
    Bind<"highscore_add", &AddHighscore, Text, RoundFromReal>(),
    Bind<"highscore_add_current", &HighscoreAddCurrent>(),
    Bind<"highscore_value", &GetHighscoreValue, RoundFromReal>(),
    {"highscore_name", &HighscoreName, 1},
    Bind<"draw_highscore", &DrawHighscores, Real, Real, Real, Real>(),
};

void ClearHighscores() {
  HighScoreState& table = Table();
  // Every rank gets its own copy of `nobody`, and the changed flag is left as it was.
  for (HighScoreEntry& entry : table.entries) entry = HighScoreEntry{table.nobody, 0};
}

void AddHighscore(const char* name, int32_t score) {
  HighScoreState& table = Table();
  int32_t r = 0;
  while (r < kHighScoreCount && table.entries[r].score >= score) ++r;
  if (r == kHighScoreCount) return;
  // Shifts from the bottom up so that each entry moves before its slot is overwritten; the old
  // rank 10 is dropped.
  for (int32_t i = kHighScoreCount - 1; i > r; --i) table.entries[i] = std::move(table.entries[i - 1]);
  table.entries[r] = HighScoreEntry{CopyText(name), score};
  table.lastAdded = r + 1;
  table.changed = true;
}

const HighScoreEntry* GetHighscoreEntry(int32_t rank) {
  if (rank < 1 || rank > kHighScoreCount) return nullptr;
  return &Table().entries[rank - 1];
}

int32_t GetHighscoreValue(int32_t rank) {
  const HighScoreEntry* entry = GetHighscoreEntry(rank);
  return entry != nullptr ? entry->score : 0;
}

std::string GetHighscoreName(int32_t rank) {
  const HighScoreEntry* entry = GetHighscoreEntry(rank);
  return entry != nullptr && entry->name ? *entry->name : std::string();
}

void SaveHighscores(const char* name) {
  HighScoreState& table = Table();
  std::vector<uint8_t> file;
  // The second word is a placeholder for the file's length, patched below once the size is known.
  PutU32(file, kHighScoreTag);
  PutU32(file, 0);
  for (const HighScoreEntry& entry : table.entries) {
    if (!entry.name) {
      PutU32(file, 0);
      PutU32(file, 0);
      continue;
    }
    const std::string& text = *entry.name;
    PutU32(file, static_cast<uint32_t>(text.size()));
    file.insert(file.end(), text.begin(), text.end());
    while (file.size() % 4 != 0) file.push_back(kNamePadding);
    PutU32(file, static_cast<uint32_t>(entry.score));
  }
  // Ten nameless entries make 8 + 10 x 8 = 88 bytes, written little-endian at offset 4.
  const uint32_t size = static_cast<uint32_t>(file.size());
  for (int32_t i = 0; i < 4; ++i) file[4 + i] = static_cast<uint8_t>(size >> (8 * i));
  LoadSave_WriteSaveFile(name, file.data(), static_cast<int>(file.size()));
  table.changed = false;
}

void LoadHighscores(const char* name) {
  HighScoreState& table = Table();
  table.changed = false;
  int size = 0;
  auto* image = static_cast<uint8_t*>(LoadSave_ReadSaveFileChecked(name, AcceptHighscoreFile, &size));
  if (image == nullptr) return;
  BoundedReader file(image, static_cast<uint64_t>(size));
  uint32_t tag = 0, stored = 0;
  // The stated length is only checked against the real size; the entries are then read against the
  // real bounds. A failed entry stops the loop, so later ranks keep what they held.
  if (file.U32(&tag) && file.U32(&stored) && tag == kHighScoreTag && stored <= file.Size()) {
    for (HighScoreEntry& entry : table.entries) {
      if (!ReadEntry(file, entry)) break;
    }
  }
  // The image returned by LoadSave_ReadSaveFileChecked is freed here on every path that got one.
  MemoryManager::Free(image);
}

void SaveHighscoresIfChanged() {
  if (Table().changed) SaveHighscores(kHighScoreFile);
}

void LoadHighscoresFromSaveArea() { LoadHighscores(kHighScoreFile); }

void ShowHighscoreTable(int32_t) {}

void DrawHighscores(double x1, double y1, double x2, double y2) {
  const int32_t x = num::RoundInt32(x1);
  int32_t y = num::RoundInt32(y1);
  const int32_t width = num::RoundInt32(x2 - x1);
  // The row height is rounded once from a tenth of the box's height, so a box 200 high gives 20
  // per row. Any rounding is repeated on every row.
  const int32_t rowHeight = num::RoundInt32((y2 - y1) / 10.0);
  for (const HighScoreEntry& entry : Table().entries) {
    // An entry without a name draws only its score.
    if (entry.name) GR_Text_Draw(static_cast<float>(x), static_cast<float>(y), entry.name->c_str(), -1, -1);
    char score[16];
    std::snprintf(score, sizeof score, "%d", entry.score);
    const int32_t scoreWidth = GR_Text_Width(score, -1, -1);
    // The score is right-aligned by starting it at the box's right edge less its measured width.
    GR_Text_Draw(static_cast<float>(static_cast<double>(x) + width - scoreWidth), static_cast<float>(y), score, -1, -1);
    y += rowHeight;
  }
}
