/*
 * Turns a small line-based assembly text into VM code words for tests, and wraps the words in a
 * code buffer. Assemble reads one line at a time. It drops // comments, treats commas as spaces
 * and records leading labels at the index of the next word. It then splits the mnemonic on '.'
 * into an opcode and up to two type codes, and emits one to three words per instruction. A branch
 * to a label gets a zero offset first and is patched once every line is read, so a label may come
 * after its branches. StringTableFixture installs a string table built from texts for as long as
 * it lives.
 */
#include "testlib/VMAssembler.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <map>
#include <sstream>
#include <stdexcept>

#include "code/Code_Function.h"
#include "code/GameData_Strings.h"
#include "code/VM_Format.h"
#include "platform/MemoryManager.h"
#include "variable/Variable_Main.h"

namespace testsupport {

namespace {

// Every assembly error ends here, naming the 1-based source line, so a malformed test program
// fails with an exception instead of yielding wrong words; being [[noreturn]], it lets callers use
// a lookup result right after the check.
[[noreturn]] void Error(int line, const std::string& what) {
  throw std::runtime_error("assembler line " + std::to_string(line) + ": " + what);
}

// Built once on first use; lookups are exact and case-sensitive, so any mnemonic not listed here
// makes Assemble throw.
const std::map<std::string, uint8_t>& Opcodes() {
  static const std::map<std::string, uint8_t> table = {
      {"conv", OP_CONV}, {"mul", OP_MUL},       {"div", OP_DIV},   {"rem", OP_REM},   {"mod", OP_MOD},
      {"add", OP_ADD},   {"sub", OP_SUB},       {"and", OP_AND},   {"or", OP_OR},     {"xor", OP_XOR},
      {"neg", OP_NEG},   {"not", OP_NOT},       {"shl", OP_SHL},   {"shr", OP_SHR},   {"slt", OP_SLT},
      {"sle", OP_SLE},   {"seq", OP_SEQ},       {"sne", OP_SNE},   {"sge", OP_SGE},   {"sgt", OP_SGT},
      {"pop", OP_POP},   {"dup", OP_DUP},       {"ret", OP_RET},   {"exit", OP_EXIT}, {"popz", OP_POPZ},
      {"b", OP_B},       {"bt", OP_BT},         {"bf", OP_BF},     {"pushenv", OP_PUSHENV},
      {"popenv", OP_POPENV}, {"push", OP_PUSH}, {"call", OP_CALL}, {"break", OP_BREAK},
  };
  return table;
}

// A letter suffix maps to its VT_ type; otherwise the whole suffix must be a decimal from 0 to 15,
// taken as a raw type code: "7" gives 7, while "16", "-1", "x" or an empty suffix throw. The
// end-pointer check rejects trailing characters such as "3q".
uint8_t TypeCode(int line, const std::string& s) {
  static const std::map<std::string, uint8_t> table = {{"d", VT_DOUBLE}, {"f", VT_FLOAT}, {"i", VT_INT},
                                                        {"l", VT_LONG},   {"b", VT_BOOL},  {"v", VT_VAR},
                                                        {"s", VT_STRING}, {"e", VT_ERROR}};
  auto it = table.find(s);
  if (it != table.end()) return it->second;
  char* end = nullptr;
  const long v = std::strtol(s.c_str(), &end, 10);
  if (s.empty() || *end != '\0' || v < 0 || v > 15) Error(line, "bad type suffix ." + s);
  return static_cast<uint8_t>(v);
}

// Base 0 lets strtoll read the prefix: "0x10" is 16, "010" is 8 and "-5" is -5. An empty string or
// any trailing character throws; callers narrow the result to their width with a cast.
int64_t Integer(int line, const std::string& s) {
  char* end = nullptr;
  errno = 0;
  const long long v = std::strtoll(s.c_str(), &end, 0);
  if (s.empty() || *end != '\0') Error(line, "bad number " + s);
  return v;
}

// The whole string must be a number: "1.5" is read, "1.5f" throws.
double Real(int line, const std::string& s) {
  char* end = nullptr;
  const double v = std::strtod(s.c_str(), &end);
  if (s.empty() || *end != '\0') Error(line, "bad real " + s);
  return v;
}

// A token not starting with '@' is a literal word. "@name" or "@name:flags" looks the name up as a
// variable id, and the flags change bits: 'e' clears the whole bit, 's' clears the
// selector-in-word bit, 'b' sets the bias bit. So "@x" carries whole and selector-in-word, and
// "@x:eb" carries selector-in-word and bias. An unknown name throws.
uint32_t Reference(int line, const std::string& s) {
  if (s.empty() || s[0] != '@') return static_cast<uint32_t>(Integer(line, s));
  const size_t colon = s.find(':');
  const std::string name = s.substr(1, colon == std::string::npos ? std::string::npos : colon - 1);
  const std::string flags = colon == std::string::npos ? "" : s.substr(colon + 1);
  const int32_t id = GetVariableId(name.c_str());
  if (id < 0) Error(line, "no variable id for " + name);
  return VarReference(id, flags.find('e') == std::string::npos, flags.find('s') == std::string::npos,
                      flags.find('b') != std::string::npos);
}

// A branch whose target is a label: the index of its placeholder word, the label, and the line to
// report if the label never appears.
struct Pending {
  size_t wordIndex;
  std::string label;
  int line;
};

}  // namespace

// The id is masked to kVarIdMask, so id bits above the mask are dropped, and each flag ORs in one
// bit.
uint32_t VarReference(int32_t id, bool whole, bool selectorInWord, bool bias) {
  uint32_t v = static_cast<uint32_t>(id) & kVarIdMask;
  if (whole) v |= kVarWhole;
  if (selectorInWord) v |= kVarSelectorInWord;
  if (bias) v |= kVarSelectorBias;
  return v;
}

std::vector<uint32_t> Assemble(const std::string& text) {
  std::vector<uint32_t> words;
  std::map<std::string, size_t> labels;  // label -> word index
  std::vector<Pending> pending;
  std::istringstream in(text);
  std::string raw;
  int line = 0;
  while (std::getline(in, raw)) {
    ++line;
    // Comments go first, so a comma, colon or label written after // is ignored.
    const size_t comment = raw.find("//");
    if (comment != std::string::npos) raw.erase(comment);
    // Commas become spaces so "pop.v 0, @x" and "pop.v 0 @x" give the same tokens.
    for (char& ch : raw) {
      if (ch == ',') ch = ' ';
    }
    std::istringstream tokens(raw);
    std::vector<std::string> t;
    for (std::string tok; tokens >> tok;) t.push_back(tok);
    // Any number of leading "name:" tokens define labels at the index the next word will take; a
    // line holding only labels emits nothing. A label defined twice keeps its last index for every
    // branch, as patching waits for the end.
    while (!t.empty() && t[0].back() == ':') {
      labels[t[0].substr(0, t[0].size() - 1)] = words.size();
      t.erase(t.begin());
    }
    if (t.empty()) continue;

    if (t[0] == ".word") {
      if (t.size() != 2) Error(line, ".word takes one value");
      words.push_back(static_cast<uint32_t>(Integer(line, t[1])));
      continue;
    }
    // Mnemonic and suffixes.
    std::vector<std::string> parts;
    {
      std::string part;
      std::istringstream m(t[0]);
      while (std::getline(m, part, '.')) parts.push_back(part);
    }
    auto op = Opcodes().find(parts[0]);
    if (op == Opcodes().end()) Error(line, "unknown mnemonic " + parts[0]);
    const uint8_t opcode = op->second;
    // Only the first two suffixes count, so "add.i.i.x" ignores the third; a missing suffix gives
    // type 0.
    const uint8_t t1 = parts.size() > 1 ? TypeCode(line, parts[1]) : 0;
    const uint8_t t2 = parts.size() > 2 ? TypeCode(line, parts[2]) : 0;
    const std::vector<std::string> args(t.begin() + 1, t.end());
    auto need = [&](size_t n) {
      if (args.size() != n) Error(line, t[0] + " takes " + std::to_string(n) + " argument(s)");
    };

    // Branch forms take an offset in words or a label. "popenv break" is checked before the
    // argument count and emits the fixed leave word instead.
    if (IsBranchForm(opcode)) {
      if (opcode == OP_POPENV && args.size() == 1 && args[0] == "break") {
        words.push_back(kPopEnvLeaveWord);
        continue;
      }
      need(1);
      const char first = args[0][0];
      // An argument starting with '-' or a digit is a literal offset, so a label must start with
      // some other character.
      if (first == '-' || (first >= '0' && first <= '9')) {
        words.push_back(MakeBranchWord(opcode, static_cast<int32_t>(Integer(line, args[0]))));
      } else {
        // The placeholder offset 0 is replaced at the end; the opcode stays in the word so it can
        // be read back then.
        pending.push_back({words.size(), args[0], line});
        words.push_back(MakeBranchWord(opcode, 0));
      }
      continue;
    }
    switch (opcode) {
      // Push layouts by type: .v puts the first argument in the instruction word and a variable
      // reference after it; .e keeps its value in the instruction word; .d and .l append eight
      // bytes; .f appends the float's bits; any other type appends one word only when
      // VMOperandSize says its operand is four bytes.
      case OP_PUSH: {
        if (t1 == VT_VAR) {
          need(2);
          words.push_back(MakeWord(opcode, t1, t2, static_cast<int32_t>(Integer(line, args[0]))));
          words.push_back(Reference(line, args[1]));
        } else if (t1 == VT_ERROR) {
          need(1);
          words.push_back(MakeWord(opcode, t1, t2, static_cast<int32_t>(Integer(line, args[0]))));
        } else if (t1 == VT_DOUBLE || t1 == VT_LONG) {
          need(1);
          words.push_back(MakeWord(opcode, t1, t2));
          uint64_t bits;
          if (t1 == VT_DOUBLE) {
            const double d = Real(line, args[0]);
            std::memcpy(&bits, &d, 8);
          } else {
            bits = static_cast<uint64_t>(Integer(line, args[0]));
          }
          // Low half first: the long 0x100000002 becomes the words 2, 1.
          words.push_back(static_cast<uint32_t>(bits));
          words.push_back(static_cast<uint32_t>(bits >> 32));
        } else if (t1 == VT_FLOAT) {
          need(1);
          words.push_back(MakeWord(opcode, t1, t2));
          const float f = static_cast<float>(Real(line, args[0]));
          uint32_t bits;
          std::memcpy(&bits, &f, 4);
          words.push_back(bits);
        } else {
          need(1);
          words.push_back(MakeWord(opcode, t1, t2));
          if (VMOperandSize(t1) == 4) words.push_back(static_cast<uint32_t>(Integer(line, args[0])));
        }
        break;
      }
      case OP_POP:
        need(2);
        if (t1 == VT_ERROR) {
          const int32_t n = static_cast<int32_t>(Integer(line, args[0]));
          const int32_t m = static_cast<int32_t>(Integer(line, args[1]));
          // pop.e packs two counts into the operand, each cut to 8 bits: n in the low byte, m in
          // the next, so "pop.e 3, 1" gives 0x0103.
          words.push_back(MakeWord(opcode, t1, t2, ((m & 0xFF) << 8) | (n & 0xFF)));
        } else {
          words.push_back(MakeWord(opcode, t1, t2, static_cast<int32_t>(Integer(line, args[0]))));
          if (VMOperandSize(t1) == 4) words.push_back(Reference(line, args[1]));
        }
        break;
      case OP_CALL: {
        need(2);
        int32_t number;
        // The target is "@name", resolved with FindFunctionIndex, or a number. Without a suffix
        // the type is VT_INT, not 0 as elsewhere; the second argument goes in the instruction
        // word, and the target follows as a word only when that type's operand is four bytes.
        if (args[0][0] == '@') {
          if (!FindFunctionIndex(args[0].c_str() + 1, &number)) Error(line, "no function " + args[0]);
        } else {
          number = static_cast<int32_t>(Integer(line, args[0]));
        }
        const uint8_t type = parts.size() > 1 ? t1 : static_cast<uint8_t>(VT_INT);
        words.push_back(MakeWord(opcode, type, t2, static_cast<int32_t>(Integer(line, args[1]))));
        if (VMOperandSize(type) == 4) words.push_back(static_cast<uint32_t>(number));
        break;
      }
      case OP_BREAK:
        need(1);
        // break always carries VT_ERROR and a zero second type, whatever suffixes were written.
        words.push_back(MakeWord(opcode, VT_ERROR, 0, static_cast<int32_t>(Integer(line, args[0]))));
        break;
      case OP_DUP:
        if (args.size() > 1) Error(line, "dup takes at most one argument");
        // The operand is optional and 0 when left out.
        words.push_back(MakeWord(opcode, t1, t2, args.empty() ? 0 : static_cast<int32_t>(Integer(line, args[0]))));
        break;
      default:
        need(0);
        words.push_back(MakeWord(opcode, t1, t2));
        break;
    }
  }
  for (const Pending& p : pending) {
    auto it = labels.find(p.label);
    if (it == labels.end()) Error(p.line, "unknown label " + p.label);
    // The offset counts words from the branch to the label: a label at word 2 and a branch at word
    // 5 give -3, a branch at word 0 gives 2. WordOpcode recovers the opcode stored in the
    // placeholder.
    const int32_t offset = static_cast<int32_t>(it->second) - static_cast<int32_t>(p.wordIndex);
    words[p.wordIndex] = MakeBranchWord(WordOpcode(words[p.wordIndex]), offset);
  }
  return words;
}

std::unique_ptr<VMBuffer> MakeCodeBuffer(const std::vector<uint32_t>& words) {
  const uint32_t bytes = static_cast<uint32_t>(words.size() * 4);
  // At least four bytes are allocated so an empty program still gets a block, while the buffer is
  // given the true size in bytes, 0 in that case.
  uint32_t* block = static_cast<uint32_t*>(MemoryManager::Alloc(bytes > 0 ? bytes : 4, __FILE__, __LINE__, true));
  if (bytes > 0) std::memcpy(block, words.data(), bytes);
  return std::make_unique<VMBuffer>(block, static_cast<int32_t>(bytes), true);
}

std::unique_ptr<VMBuffer> AssembleCode(const std::string& text) { return MakeCodeBuffer(Assemble(text)); }

// Each record is a 4-byte length in host byte order followed by the text and its NUL. m_entries
// holds each record's offset in m_data, and a null text gets offset 0, which the 4 leading zero
// bytes keep free. For {"ab", nullptr} m_data ends 11 bytes long and m_entries is {4, 0}.
// StringTable_Set receives pointers into these member vectors, which are not changed afterwards.
StringTableFixture::StringTableFixture(const std::vector<const char*>& texts) {
  m_data.assign(4, 0);  // offset 0 never holds a record
  for (const char* text : texts) {
    if (text == nullptr) {
      m_entries.push_back(0);
      continue;
    }
    m_entries.push_back(static_cast<uint32_t>(m_data.size()));
    const uint32_t length = static_cast<uint32_t>(std::strlen(text));
    const uint8_t* lengthBytes = reinterpret_cast<const uint8_t*>(&length);
    m_data.insert(m_data.end(), lengthBytes, lengthBytes + 4);
    m_data.insert(m_data.end(), text, text + length + 1);
  }
  StringTable_Set(m_data.data(), m_data.size(), m_entries.data(), static_cast<int32_t>(m_entries.size()));
}

// Clears the global string table, whichever table is installed at that point.
StringTableFixture::~StringTableFixture() { StringTable_Clear(); }

}  // namespace testsupport
