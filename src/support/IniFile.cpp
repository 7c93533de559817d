/*
 * Parses INI text into a linked list of sections, each holding a linked list of name/value keys,
 * and writes the lists back out as text. Open or LoadFromString installs the text, and Parse
 * builds the lists and then frees the text, so every later lookup and edit works on the lists
 * alone. New sections and keys are pushed at the head of their lists. As a result, a lookup finds
 * the duplicate read last, and WriteToString emits entries in reverse order of reading. Edits set
 * m_dirty, and the next WriteToString saves the whole text to the save area under the file's name.
 */
#include "support/IniFile.h"

#include <cstring>
#include <new>

#include "base/VCL.h"
#include "platform/GrowArray.h"
#include "platform/MemoryManager.h"
#include "support/LoadSave.h"
#include "support/Support_Directory.h"

namespace {

// The key takes ownership of the name and value copies, and FreeKey frees both along with the
// block.
IniKey* NewKey(char* name, char* value) {
  void* block = MemoryManager::Alloc(sizeof(IniKey), __FILE__, __LINE__, true);
  return new (block) IniKey{nullptr, name, value};
}

IniSection* NewSection(char* name) {
  void* block = MemoryManager::Alloc(sizeof(IniSection), __FILE__, __LINE__, true);
  return new (block) IniSection{nullptr, nullptr, name};
}

void FreeKey(IniKey* key) {
  MemoryManager::Free(key->name);
  MemoryManager::Free(key->value);
  MemoryManager::Free(key);
}

void FreeSection(IniSection* section) {
  IniKey* key = section->keys;
  while (key != nullptr) {
    IniKey* next = key->next;
    FreeKey(key);
    key = next;
  }
  MemoryManager::Free(section->name);
  MemoryManager::Free(section);
}

// Either character starts a comment wherever SkipBlanks or an unquoted value meets it.
bool IsComment(char c) { return c == '#' || c == ';'; }
bool IsSpace(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }
// Comment characters count as blanks so that SkipBlanks reaches its comment branch for them.
bool IsBlank(char c) { return IsSpace(c) || IsComment(c); }

}  // namespace

IniFile::IniFile() = default;

// The lists, any unparsed text and the file name are owned by the object and freed with it.
IniFile::~IniFile() {
  FreeSections();
  ReleaseText();
  MemoryManager::Free(m_name);
}

void IniFile::FreeSections() {
  IniSection* section = m_sections;
  while (section != nullptr) {
    IniSection* next = section->next;
    FreeSection(section);
    section = next;
  }
  m_sections = nullptr;
}

void IniFile::ReleaseText() {
  MemoryManager::Free(m_text);
  m_text = nullptr;
  m_textLength = 0;
}

// Reads the named file (save area first, then the game folder) as the text to parse. The block
// gets a terminator so that the text can also be printed as a C string.
bool IniFile::ReadFileText() {
  // With no name set (after LoadFromString, or Open with null) there is no file to read.
  if (m_name == nullptr) return false;
  int size = 0;
  // A file in the save area is taken before one of the same name in the game folder.
  void* data = LoadSave_SaveFileExists(m_name) ? LoadSave_ReadSaveFile(m_name, &size)
                                               : LoadSave_ReadGameFile(m_name, &size);
  if (data == nullptr) return false;
  if (size < 0) size = 0;
  // One extra byte holds the terminator; a read of 0 bytes yields a text holding only the
  // terminator.
  char* text = static_cast<char*>(Grow_Resize(data, static_cast<int64_t>(size) + 1, 1));
  text[size] = '\0';
  ReleaseText();
  m_text = text;
  m_textLength = size;
  return true;
}

void IniFile::Open(const char* fileName, bool log) {
  // The name is copied before the old one is freed, so passing m_name itself still works.
  char* name = fileName != nullptr ? MemoryManager::DuplicateText(fileName) : nullptr;
  MemoryManager::Free(m_name);
  m_name = name;
  // Dropping the old text makes Parse read the file; with log set, the text read here for the log
  // is what Parse uses.
  ReleaseText();
  if (log && ReadFileText()) {
    DebugConsole->Output("%s file contents: %s\n", m_name, m_text);
  }
  Parse();
}

void IniFile::LoadFromString(const char* text) {
  size_t length = text != nullptr ? std::strlen(text) : 0;
  // The parser counts positions in 32 bits; a longer text is not taken at all.
  if (static_cast<uint64_t>(length) >= static_cast<uint64_t>(INT32_MAX)) length = 0;
  ReleaseText();
  // The text is always copied, so the caller keeps its string; a null text becomes an empty copy.
  m_text = MemoryManager::DuplicateText(text != nullptr ? text : "", length);
  m_textLength = static_cast<int32_t>(length);
  Parse();
}

// Skips blanks and comments (a comment runs up to and including the next line feed, or to the
// end of the text). Counts the line feeds passed in m_line; answers whether a comment was passed.
bool IniFile::SkipBlanks() {
  bool comment = false;
  while (m_cursor < m_textLength && IsBlank(m_text[m_cursor])) {
    if (IsComment(m_text[m_cursor])) {
      comment = true;
      while (m_cursor < m_textLength && m_text[m_cursor] != '\n') ++m_cursor;
      // A comment on a last line without a line feed ends at the end of the text, and no line is
      // counted for it.
      if (m_cursor < m_textLength) {
        ++m_cursor;
        ++m_line;
      }
      continue;
    }
    // Line feeds outside comments are counted too; a carriage return is passed without counting.
    if (m_text[m_cursor] == '\n') ++m_line;
    ++m_cursor;
  }
  return comment;
}

int32_t IniFile::Find(char c, int32_t from) const {
  // A start outside the text answers -1 like a miss, so a caller can pass open + 1 at the very
  // end.
  if (from < 0 || from >= m_textLength) return -1;
  const void* found = std::memchr(m_text + from, c, static_cast<size_t>(m_textLength - from));
  return found != nullptr ? static_cast<int32_t>(static_cast<const char*>(found) - m_text) : -1;
}

// Reads "[name]" from the next '[' on; the name may span line ends. False (and the cursor at the
// end) when there is no '[' or no ']' after it.
bool IniFile::ReadSectionHeader(IniSection** out) {
  // Anything between the cursor and the next '[' is passed over unread.
  SkipBlanks();
  const int32_t open = Find('[', m_cursor);
  const int32_t close = open >= 0 ? Find(']', open + 1) : -1;
  if (close < 0) {
    m_cursor = m_textLength;
    return false;
  }
  *out = NewSection(MemoryManager::DuplicateText(m_text + open + 1, static_cast<size_t>(close - open - 1)));
  m_cursor = close + 1;
  return true;
}

IniFile::KeyResult IniFile::ReadKey(IniKey** out) {
  SkipBlanks();
  // A '[' ends the current section's keys, and Parse then reads the next header.
  if (m_cursor >= m_textLength || m_text[m_cursor] == '[') return KeyResult::None;

  // The name runs to the next '=', wherever it is.
  const int32_t nameStart = m_cursor;
  const int32_t equalsAt = Find('=', m_cursor);
  if (equalsAt < 0) {
    // With no '=' left anywhere, the rest of the text is dropped and parsing stops.
    m_cursor = m_textLength;
    return KeyResult::Stop;
  }
  // Trailing blanks and comment characters are trimmed from the name, but the name keeps any text
  // from earlier lines up to the '='. For example, "a\nb=1" names the key "a\nb".
  int32_t nameEnd = equalsAt;
  while (nameEnd > nameStart && IsBlank(m_text[nameEnd - 1])) --nameEnd;

  // A value must start on its key's line.
  m_cursor = equalsAt + 1;
  const int32_t lineBefore = m_line;
  // A value missing from the key's line, or a comment right after the '=', drops the key with the
  // cursor past the blanks. For example, "k=\nv=2" drops k and reads v next, while "k=" at the end
  // of the text gives k an empty value.
  if (SkipBlanks() || m_line != lineBefore) return KeyResult::None;

  int32_t valueStart;
  int32_t valueEnd;
  // A quoted value runs to the matching quote or the line end, so it may contain ';' or '#'.
  const char quote = m_cursor < m_textLength ? m_text[m_cursor] : '\0';
  if (quote == '"' || quote == '\'') {
    valueStart = ++m_cursor;
    while (m_cursor < m_textLength && m_text[m_cursor] != quote && m_text[m_cursor] != '\r' &&
           m_text[m_cursor] != '\n') {
      ++m_cursor;
    }
    valueEnd = m_cursor;
    // Whatever follows the closing quote on that line is ignored.
    while (m_cursor < m_textLength && m_text[m_cursor] != '\r' && m_text[m_cursor] != '\n') ++m_cursor;
  } else {
    // An unquoted value stops at a comment character or the line end, so "a=1 ;x" reads "1" once
    // trailing blanks are trimmed.
    valueStart = m_cursor;
    while (m_cursor < m_textLength && !IsComment(m_text[m_cursor]) && m_text[m_cursor] != '\r' &&
           m_text[m_cursor] != '\n') {
      ++m_cursor;
    }
    valueEnd = m_cursor;
  }
  // Only spaces and tabs are trimmed, and this applies inside quotes as well: a=" x " reads " x".
  while (valueEnd > valueStart && (m_text[valueEnd - 1] == ' ' || m_text[valueEnd - 1] == '\t')) {
    --valueEnd;
  }

  *out = NewKey(MemoryManager::DuplicateText(m_text + nameStart, static_cast<size_t>(nameEnd - nameStart)),
                MemoryManager::DuplicateText(m_text + valueStart, static_cast<size_t>(valueEnd - valueStart)));
  return KeyResult::Read;
}

bool IniFile::Parse() {
  // Parsing replaces the lists wholesale; with no text installed, the file is read here (this is
  // how Open without log gets its text).
  FreeSections();
  // On a failed read the lists stay empty and Parse answers false.
  if (m_text == nullptr && !ReadFileText()) return false;

  m_cursor = 0;
  m_line = 0;
  // A leading UTF-8 byte order mark is skipped.
  if (m_textLength >= 3 && static_cast<uint8_t>(m_text[0]) == 0xEF &&
      static_cast<uint8_t>(m_text[1]) == 0xBB && static_cast<uint8_t>(m_text[2]) == 0xBF) {
    m_cursor = 3;
  }

  // Everything before the first section header is ignored.
  IniSection* current = nullptr;
  // Text before the first header is dropped, and a text with no header yields no sections, though
  // Parse still answers true.
  if (ReadSectionHeader(&current)) {
    m_sections = current;
    while (m_cursor < m_textLength) {
      IniKey* key = nullptr;
      const KeyResult result = ReadKey(&key);
      if (result == KeyResult::Read) {
        // Keys are pushed at the head, so each section holds them in reverse order of the text.
        key->next = current->keys;
        current->keys = key;
        continue;
      }
      // Stop has already moved the cursor to the end of the text.
      if (result == KeyResult::Stop) break;
      // After a None result, a '[' under the cursor starts a new section; otherwise the loop tries
      // the next key from where SkipBlanks left the cursor.
      if (m_cursor < m_textLength && m_text[m_cursor] == '[') {
        IniSection* section = nullptr;
        // A '[' with no ']' after it ends parsing, and the keys read so far stay.
        if (!ReadSectionHeader(&section)) break;
        section->next = m_sections;
        m_sections = section;
        current = section;
      }
    }
  }
  // The text is freed after every parse that got this far.
  ReleaseText();
  return true;
}

IniSection* IniFile::FindSection(const char* section) {
  if (section == nullptr) return nullptr;
  for (IniSection* s = m_sections; s != nullptr; s = s->next) {
    // Names match exactly and case-sensitively, with no trimming.
    if (std::strcmp(s->name, section) == 0) return s;
  }
  return nullptr;
}

IniKey* IniFile::FindKey(const char* section, const char* key) {
  IniSection* s = FindSection(section);
  if (s == nullptr || key == nullptr) return nullptr;
  for (IniKey* k = s->keys; k != nullptr; k = k->next) {
    if (std::strcmp(k->name, key) == 0) return k;
  }
  return nullptr;
}

const char* IniFile::ReadString(const char* section, const char* key, const char* defaultValue) {
  IniKey* k = FindKey(section, key);
  // The answer points into the key's own copy and stays valid only until that key is rewritten or
  // deleted.
  return k != nullptr ? k->value : defaultValue;
}

int32_t IniFile::ReadInt(const char* section, const char* key, int32_t defaultValue) {
  IniKey* k = FindKey(section, key);
  if (k == nullptr) return defaultValue;
  const char* p = k->value;
  while (*p == ' ' || (*p >= '\t' && *p <= '\r')) ++p;
  bool negative = false;
  // A single sign is taken, then digits build the magnitude up to the first non-digit, so "12ab"
  // reads 12 and "abc" reads 0.
  if (*p == '+' || *p == '-') negative = *p++ == '-';
  // Saturates at the 32-bit limits instead of overflowing.
  int64_t magnitude = 0;
  for (; *p >= '0' && *p <= '9'; ++p) {
    magnitude = magnitude * 10 + (*p - '0');
    // The cap lets "-2147483648" read exactly while larger positives clamp to INT32_MAX below. For
    // example, "99999999999" gives 2147483647 and "-99999999999" gives -2147483648.
    if (magnitude > 2147483648LL) magnitude = 2147483648LL;
  }
  if (negative) return static_cast<int32_t>(-magnitude);
  return magnitude > INT32_MAX ? INT32_MAX : static_cast<int32_t>(magnitude);
}

bool IniFile::WriteString(const char* section, const char* key, const char* value) {
  // Every call marks the file changed, including a flush request and a call refused for a null
  // section or key.
  m_dirty = 1;
  // A write to section SYSTEM_COMMAND is never stored. Key INI_FILE_FLUSH with value NOW writes
  // the file at once, and the text produced is discarded.
  if (section != nullptr && std::strcmp(section, "SYSTEM_COMMAND") == 0) {
    if (key != nullptr && value != nullptr && std::strcmp(key, "INI_FILE_FLUSH") == 0 &&
        std::strcmp(value, "NOW") == 0) {
      MemoryManager::Free(WriteToString());
    }
    return true;
  }
  if (section == nullptr || key == nullptr) return false;

  // A null value is stored as an empty string.
  char* copy = MemoryManager::DuplicateText(value != nullptr ? value : "");
  IniKey* k = FindKey(section, key);
  if (k != nullptr) {
    MemoryManager::Free(k->value);
    k->value = copy;
    return true;
  }
  IniSection* s = FindSection(section);
  if (s == nullptr) {
    s = NewSection(MemoryManager::DuplicateText(section));
    s->next = m_sections;
    m_sections = s;
  }
  // A new key goes to the head of its section, just as a new section goes to the head of the list.
  k = NewKey(MemoryManager::DuplicateText(key), copy);
  k->next = s->keys;
  s->keys = k;
  return true;
}

bool IniFile::DeleteKey(const char* section, const char* key) {
  IniSection* s = FindSection(section);
  if (s == nullptr || key == nullptr) return false;
  // Walking the links by address lets the match be unlinked without tracking a previous node.
  for (IniKey** link = &s->keys; *link != nullptr; link = &(*link)->next) {
    if (std::strcmp((*link)->name, key) == 0) {
      IniKey* found = *link;
      *link = found->next;
      FreeKey(found);
      // Only a deletion that found its target marks the file changed.
      m_dirty = 1;
      return true;
    }
  }
  return false;
}

bool IniFile::DeleteSection(const char* section) {
  if (section == nullptr) return false;
  for (IniSection** link = &m_sections; *link != nullptr; link = &(*link)->next) {
    if (std::strcmp((*link)->name, section) == 0) {
      IniSection* found = *link;
      *link = found->next;
      FreeSection(found);
      m_dirty = 1;
      return true;
    }
  }
  return false;
}

char* IniFile::WriteToString() {
  // The size is summed in 64 bits: each section adds its name plus 4 bytes for the brackets and
  // CRLF, and each key adds its name and value plus 5 for '=', two quotes and CRLF. For example,
  // [a] with b=c gives 5 + 7 = 12 bytes.
  uint64_t length = 0;
  for (IniSection* s = m_sections; s != nullptr; s = s->next) {
    length += std::strlen(s->name) + 4;  // '[' name ']' CR LF
    for (IniKey* k = s->keys; k != nullptr; k = k->next) {
      length += std::strlen(k->name) + std::strlen(k->value) + 5;  // name '=' '"' value '"' CR LF
    }
  }
  // The text is written as one file whose size is a signed 32-bit number.
  if (length >= static_cast<uint64_t>(INT32_MAX)) OutOfMemoryHandler();

  // The extra byte holds the terminator, and the size check above keeps length + 1 within 32 bits.
  char* text = static_cast<char*>(
      MemoryManager::Alloc(static_cast<uint32_t>(length + 1), __FILE__, __LINE__, false));
  char* out = text;
  // Each part is copied without its terminator; the single terminator is written after the last
  // part.
  auto put = [&out](const char* part) {
    const size_t n = std::strlen(part);
    std::memcpy(out, part, n);
    out += n;
  };
  for (IniSection* s = m_sections; s != nullptr; s = s->next) {
    put("[");
    put(s->name);
    put("]\r\n");
    for (IniKey* k = s->keys; k != nullptr; k = k->next) {
      put(k->name);
      put("=\"");
      put(k->value);
      put("\"\r\n");
    }
  }
  *out = '\0';

  // The file is saved only when something changed since the last write. The text is returned
  // either way and belongs to the caller, as WriteString's flush shows by freeing it.
  if (m_dirty) {
    if (m_name != nullptr) {
      // The save area write creates the directories of the resolved path itself; creating
      // those of the name as given would make folders outside the save area.
      LoadSave_WriteSaveFile(m_name, text, static_cast<int>(length));
    }
    // The flag clears even when there is no name to save under.
    m_dirty = 0;
  }
  return text;
}
