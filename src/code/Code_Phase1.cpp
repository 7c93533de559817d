/*
 * Turns the text of a code entry into the token list the later compiler phases read.
 * Phase1_Tokenize copies the source and three spaces into the scanner buffer in g_code, then calls
 * ReadToken until the end token, appending every token. ReadToken skips blanks and comments, then
 * tries, in order: identifiers and keywords, decimal and $ numbers, quoted strings, two-character
 * operators and one-character operators. Any other character stops the scan with "Unexpected
 * symbol.". Identifier, keyword, number and string tokens each own a MemoryManager copy of their
 * text, which FreeTokenList releases. The scanner buffer is kept between calls.
 */
#include "code/Code_Phase1.h"

#include <algorithm>
#include <cstring>

#include "code/Code_Error.h"
#include "code/Code_Main.h"
#include "code/Code_State.h"
#include "platform/GrowArray.h"
#include "platform/MemoryManager.h"
#include "platform/Renew.h"

namespace {

struct Keyword {
  const char* word;
  TokenKind kind;
};

// Matched by strcmp against the whole identifier, so case counts: "Begin" stays an identifier.
// and, or, xor, not and mod give the same kinds as &&, ||, ^^, ! and %.
constexpr Keyword kKeywords[] = {
    {"begin", TOKEN_BEGIN},     {"end", TOKEN_END_BLOCK},   {"if", TOKEN_IF},
    {"then", TOKEN_THEN},       {"else", TOKEN_ELSE},       {"while", TOKEN_WHILE},
    {"do", TOKEN_DO},           {"for", TOKEN_FOR},         {"until", TOKEN_UNTIL},
    {"repeat", TOKEN_REPEAT},   {"exit", TOKEN_EXIT},       {"break", TOKEN_BREAK},
    {"continue", TOKEN_CONTINUE}, {"with", TOKEN_WITH},     {"return", TOKEN_RETURN},
    {"switch", TOKEN_SWITCH},   {"case", TOKEN_CASE},       {"default", TOKEN_DEFAULT},
    {"var", TOKEN_VAR},         {"globalvar", TOKEN_GLOBALVAR}, {"and", TOKEN_AND},
    {"or", TOKEN_OR},           {"not", TOKEN_NOT},         {"div", TOKEN_INT_DIVIDE},
    {"mod", TOKEN_MODULO},      {"xor", TOKEN_XOR},
};

struct Operator {
  char text[3];
  TokenKind kind;
};

// Tried before the one-character table, so "<=" never reads as "<" then "=". Both ":=" and "="
// give TOKEN_ASSIGN, and both "!=" and "<>" give TOKEN_NOT_EQUAL.
constexpr Operator kTwoCharOperators[] = {
    {"!=", TOKEN_NOT_EQUAL},   {"&&", TOKEN_AND},          {"&=", TOKEN_AND_ASSIGN},
    {"*=", TOKEN_MUL_ASSIGN},  {"+=", TOKEN_ADD_ASSIGN},   {"-=", TOKEN_SUB_ASSIGN},
    {"/=", TOKEN_DIV_ASSIGN},  {":=", TOKEN_ASSIGN},       {"<=", TOKEN_LESS_EQUAL},
    {"<>", TOKEN_NOT_EQUAL},   {"<<", TOKEN_SHIFT_LEFT},   {"==", TOKEN_EQUAL},
    {">=", TOKEN_GREATER_EQUAL}, {">>", TOKEN_SHIFT_RIGHT}, {"^=", TOKEN_XOR_ASSIGN},
    {"^^", TOKEN_XOR},         {"||", TOKEN_OR},           {"|=", TOKEN_OR_ASSIGN},
};

// '{' and '}' give the same kinds as begin and end.
constexpr Operator kOneCharOperators[] = {
    {"!", TOKEN_NOT},       {"%", TOKEN_MODULO},        {"&", TOKEN_BIT_AND},
    {"(", TOKEN_OPEN},      {")", TOKEN_CLOSE},         {"*", TOKEN_TIMES},
    {"+", TOKEN_PLUS},      {",", TOKEN_COMMA},         {"-", TOKEN_MINUS},
    {".", TOKEN_DOT},       {"/", TOKEN_DIVIDE},        {":", TOKEN_COLON},
    {";", TOKEN_SEMICOLON}, {"<", TOKEN_LESS},          {"=", TOKEN_ASSIGN},
    {">", TOKEN_GREATER},   {"[", TOKEN_OPEN_BRACKET},  {"]", TOKEN_CLOSE_BRACKET},
    {"^", TOKEN_BIT_XOR},   {"{", TOKEN_BEGIN},         {"|", TOKEN_BIT_OR},
    {"}", TOKEN_END_BLOCK}, {"~", TOKEN_BIT_NOT},
};

bool IsLetter(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_'; }
bool IsDigit(char c) { return c >= '0' && c <= '9'; }
bool IsHexDigit(char c) { return IsDigit(c) || (c >= 'A' && c <= 'F') || (c >= 'a' && c <= 'f'); }

// The character at `pos`, or NUL past the end of the text.
char At(int32_t pos) { return pos >= 0 && pos < g_code.scanner.length ? g_code.scanner.text[pos] : '\0'; }

// A new MemoryManager copy of text[start, end), owned by the token that gets it.
char* CopyRange(int32_t start, int32_t end) {
  return MemoryManager::DuplicateText(g_code.scanner.text + start, static_cast<uint32_t>(end - start));
}

// Skips blanks (every byte that is at most 32 as a signed 8-bit number, so also 0x80..0xFF)
// and comments.
void SkipBlanksAndComments() {
  // Repeats so that blanks after a comment, and comments that follow one another, are all skipped.
  for (;;) {
    while (g_code.scanner.readPos < g_code.scanner.length &&
           static_cast<signed char>(g_code.scanner.text[g_code.scanner.readPos]) <= 32) {
      ++g_code.scanner.readPos;
    }
    // A slash only starts a comment when a character follows it; the appended spaces give every
    // slash of the source one.
    if (g_code.scanner.readPos + 1 >= g_code.scanner.length || g_code.scanner.text[g_code.scanner.readPos] != '/') {
      return;
    }
    const char next = g_code.scanner.text[g_code.scanner.readPos + 1];
    if (next == '/') {
      // A line comment: up to the next carriage return or line feed, which goes with it.
      int32_t pos = g_code.scanner.readPos + 2;
      while (pos < g_code.scanner.length && g_code.scanner.text[pos] != '\r' && g_code.scanner.text[pos] != '\n') ++pos;
      // The line ending is consumed with the comment; without one, the rest of the text is.
      g_code.scanner.readPos = pos < g_code.scanner.length ? pos + 1 : g_code.scanner.length;
    } else if (next == '*') {
      // A block comment ends after the next "*/", looked for from the opening slash on.
      int32_t pos = g_code.scanner.readPos;
      while (pos + 1 < g_code.scanner.length &&
             !(g_code.scanner.text[pos] == '*' && g_code.scanner.text[pos + 1] == '/')) {
        ++pos;
      }
      // An unclosed block comment consumes the rest of the text.
      g_code.scanner.readPos = pos + 1 < g_code.scanner.length ? pos + 2 : g_code.scanner.length;
    } else {
      return;
    }
  }
}

CodeToken ReadToken() {
  SkipBlanksAndComments();
  CodeToken token{TOKEN_END, nullptr, g_code.scanner.readPos};
  if (g_code.scanner.readPos >= g_code.scanner.length) {
    // The end token sits at the padded length, past the three spaces.
    token.position = g_code.scanner.length;
    return token;
  }
  const int32_t start = g_code.scanner.readPos;
  const char c = g_code.scanner.text[start];

  if (IsLetter(c)) {
    int32_t end = start + 1;
    while (end < g_code.scanner.length && (IsLetter(g_code.scanner.text[end]) || IsDigit(g_code.scanner.text[end]))) {
      ++end;
    }
    g_code.scanner.readPos = end;
    token.kind = TOKEN_IDENTIFIER;
    token.text = CopyRange(start, end);
    for (const Keyword& keyword : kKeywords) {
      if (std::strcmp(keyword.word, token.text) == 0) {
        token.kind = keyword.kind;
        break;
      }
    }
    return token;
  }

  // Only the first dot joins, so "1.2.3" reads as "1.2" and then ".3", and "3." is one number. The
  // text is kept exactly as written.
  if (IsDigit(c) || (c == '.' && IsDigit(At(start + 1)))) {
    bool seenDot = false;
    int32_t end = start;
    while (end < g_code.scanner.length) {
      const char d = g_code.scanner.text[end];
      if (d == '.' && !seenDot) {
        seenDot = true;
      } else if (!IsDigit(d)) {
        break;
      }
      ++end;
    }
    g_code.scanner.readPos = end;
    token.kind = TOKEN_NUMBER;
    token.text = CopyRange(start, end);
    return token;
  }

  // A lone "$" still makes a number token, with the text "$".
  if (c == '$') {
    int32_t end = start + 1;
    while (end < g_code.scanner.length && IsHexDigit(g_code.scanner.text[end])) ++end;
    g_code.scanner.readPos = end;
    token.kind = TOKEN_NUMBER;
    token.text = CopyRange(start, end);
    return token;
  }

  if (c == '"' || c == '\'') {
    // No escapes; an unclosed string runs to the end of the text, the last appended space
    // excluded (the text always ends with three spaces here).
    int32_t end = start + 1;
    while (end < g_code.scanner.length - 1 && g_code.scanner.text[end] != c) ++end;
    token.kind = TOKEN_STRING;
    // The position and the text start after the opening quote.
    token.position = start + 1;
    token.text = CopyRange(start + 1, end);
    // Skips the closing quote. For an unclosed string, end is length - 1, so readPos becomes
    // length and the next token is the end token. Example: the source 'ab gives the text "ab"
    // followed by two spaces.
    g_code.scanner.readPos = end + 1;
    return token;
  }

  if (start + 1 < g_code.scanner.length) {
    for (const Operator& op : kTwoCharOperators) {
      if (op.text[0] == c && op.text[1] == g_code.scanner.text[start + 1]) {
        g_code.scanner.readPos = start + 2;
        token.kind = op.kind;
        return token;
      }
    }
  }
  for (const Operator& op : kOneCharOperators) {
    if (op.text[0] == c) {
      g_code.scanner.readPos = start + 1;
      token.kind = op.kind;
      return token;
    }
  }
  // The offending character is still consumed; Phase1_Tokenize stops on this kind.
  g_code.scanner.readPos = start + 1;
  token.kind = TOKEN_UNEXPECTED;
  return token;
}

void AppendToken(TokenList* list, const CodeToken& token) {
  // The list doubles whenever it is full, so long texts do not cost quadratic copying.
  Grow_Reserve(list->tokens, list->capacity, static_cast<int64_t>(list->count) + 1);
  list->tokens[list->count++] = token;
}

}  // namespace

// The error flag is cleared first. With no code or no source it answers true and leaves the list
// untouched.
bool Phase1_Tokenize(CCode* code, TokenList* list) {
  Code_ClearErrorFlag();
  const char* source = code != nullptr ? code->m_source : nullptr;
  if (source == nullptr) return true;

  // Positions are 32-bit offsets: a text that leaves no room for the appended spaces cannot be
  // tokenized.
  const uint64_t sourceLength = std::strlen(source);
  const uint64_t length = sourceLength + 3;
  if (length >= static_cast<uint64_t>(INT32_MAX)) {
    Code_SetError(code, 0, "Code too long.");
    return false;
  }
  // The buffer is reused and only grows. Its old contents are not kept, since the whole source is
  // copied in again.
  if (length + 1 > g_code.scanner.capacity) {
    MemoryManager::Free(g_code.scanner.text);
    g_code.scanner.capacity = static_cast<uint32_t>(length + 1);
    g_code.scanner.text = static_cast<char*>(MemoryManager::Alloc(g_code.scanner.capacity, __FILE__, __LINE__, false));
  }
  std::memcpy(g_code.scanner.text, source, sourceLength);
  // Four bytes: the three spaces and the NUL. The spaces keep lookahead such as start + 1 inside
  // the text.
  std::memcpy(g_code.scanner.text + sourceLength, "   ", 4);
  g_code.scanner.length = static_cast<int32_t>(length);
  g_code.scanner.readPos = 0;

  // Every token, the end token included, is appended, so a successful list always ends with
  // TOKEN_END. On failure, the tokens read so far stay in the list for FreeTokenList.
  for (;;) {
    CodeToken token = ReadToken();
    if (token.kind == TOKEN_UNEXPECTED) {
      Code_SetError(code, token.position, "Unexpected symbol.");
      return false;
    }
    AppendToken(list, token);
    if (token.kind == TOKEN_END) return true;
  }
}

ScannerState::~ScannerState() { MemoryManager::Free(text); }

void Phase1_FreeScratch() { Renew(g_code.scanner); }

// Operator and end tokens have null text. The list is left empty and can be filled again.
void FreeTokenList(TokenList* list) {
  if (list == nullptr) return;
  for (int32_t i = 0; i < list->count; ++i) MemoryManager::Free(list->tokens[i].text);
  MemoryManager::Free(list->tokens);
  list->tokens = nullptr;
  list->count = 0;
  list->capacity = 0;
}
