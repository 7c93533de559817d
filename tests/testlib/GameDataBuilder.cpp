/*
 * Builds game data files for tests. Each chunk is written into a ByteWriter payload that records
 * labels, offsets to labels, count words and offset words by their position. BuildWithLabels then
 * lays the payloads out after an 8-byte "FORM" header, each behind its 4-character tag and size,
 * and patches every offset to an absolute file position. Names go through the builder's one
 * StringPool, and the STRG, VARI and FUNC payloads are generated only at build time, from that
 * pool and from the reference chains that Code() collects from CodeWriter operands. Corruptions
 * are applied to a copy of the chunk list, some before the layout and some to the finished bytes,
 * so one builder can yield many variants.
 */
#include "testlib/GameDataBuilder.h"

#include <algorithm>
#include <cstring>
#include <fstream>

namespace testsupport {

namespace {

// Every misuse check in the builder ends here and throws std::logic_error with this prefix;
// nothing reports an error by return value except WriteFile.
[[noreturn]] void Fail(const std::string& what) { throw std::logic_error("GameDataBuilder: " + what); }

// A tag is copied into the file as exactly four bytes, so any other length is refused: "OBJT"
// passes, "OBJ" throws.
void CheckTag(const std::string& tag) {
  if (tag.size() != 4) Fail("a chunk tag has four characters: \"" + tag + "\"");
}

// Variable operands carry three flag bits at the top, set by VarRef as topBits << 29. Chain
// threading and the chain corruption write only the low 29 bits, so a distance of 0x30 written
// into an operand of 0x60000000 gives 0x60000030.
constexpr uint32_t kVariableKeep = 0xE0000000u;  // the instruction's own top bits of the operand

}  // namespace

// ---- ByteWriter ------------------------------------------------------------------------------

ByteWriter& ByteWriter::U8(uint8_t v) {
  // Every wider writer below reduces to U8 with shifts, so the output is little-endian whatever
  // the host's byte order.
  m_bytes.push_back(v);
  return *this;
}

ByteWriter& ByteWriter::U16(uint16_t v) {
  // Low byte first: 0x1234 goes out as the bytes 34 12.
  U8(static_cast<uint8_t>(v & 0xFF));
  return U8(static_cast<uint8_t>(v >> 8));
}

ByteWriter& ByteWriter::I16(int16_t v) { return U16(static_cast<uint16_t>(v)); }

ByteWriter& ByteWriter::U32(uint32_t v) {
  for (int i = 0; i < 4; ++i) U8(static_cast<uint8_t>((v >> (8 * i)) & 0xFF));
  return *this;
}

ByteWriter& ByteWriter::I32(int32_t v) { return U32(static_cast<uint32_t>(v)); }

ByteWriter& ByteWriter::U64(uint64_t v) {
  // Low word first, so the 8 bytes form one little-endian 64-bit value.
  U32(static_cast<uint32_t>(v & 0xFFFFFFFFu));
  return U32(static_cast<uint32_t>(v >> 32));
}

ByteWriter& ByteWriter::F64(double v) {
  // The double's bits are copied unchanged, so 1.0 goes out as 0x3FF0000000000000 in 8
  // little-endian bytes.
  uint64_t bits;
  std::memcpy(&bits, &v, sizeof(bits));
  return U64(bits);
}

ByteWriter& ByteWriter::Raw(const void* data, size_t size) {
  const auto* p = static_cast<const uint8_t*>(data);
  // The size check keeps a zero-length insert away from a data pointer that may be null.
  if (size > 0) m_bytes.insert(m_bytes.end(), p, p + size);
  return *this;
}

ByteWriter& ByteWriter::Zeros(size_t count) {
  m_bytes.insert(m_bytes.end(), count, 0);
  return *this;
}

// The stored length excludes the NUL: "abc" becomes 03 00 00 00 61 62 63 00, eight bytes, and
// Name() offsets point 4 bytes in, at the 'a'.
ByteWriter& ByteWriter::String(const std::string& text) {
  U32(static_cast<uint32_t>(text.size()));
  Raw(text.data(), text.size());
  return U8(0);
}

// A label holds a position within this writer; BuildWithLabels adds the chunk's payload base to
// make it absolute, and a name defined twice anywhere in the build throws.
ByteWriter& ByteWriter::Label(const std::string& name) {
  m_labels.emplace_back(name, m_bytes.size());
  return *this;
}

// Names a position already written, which Code() uses for reference sites inside appended code.
ByteWriter& ByteWriter::LabelAt(const std::string& name, size_t at) {
  m_labels.emplace_back(name, at);
  return *this;
}

// Writes a zero placeholder and records both a fixup, resolved at build time to the label's
// absolute address plus addend, and an offset site; the order of Offset calls in a chunk is the
// index SetOffset corruptions use.
ByteWriter& ByteWriter::Offset(const std::string& label, int64_t addend) {
  m_offsetSites.push_back(m_bytes.size());
  m_fixups.push_back({m_bytes.size(), label, "", addend, 0});
  return U32(0);
}

ByteWriter& ByteWriter::Name(const std::string& text) {
  // Only writers from NewWriter carry the builder's pool; a default-built ByteWriter has none and
  // cannot intern names.
  if (m_pool == nullptr) Fail("Name() needs a writer made by the builder (NewWriter)");
  // A name points at the first character, 4 bytes after the string's length word.
  return Offset(StringPool::LabelOf(m_pool->Intern(text)), 4);
}

ByteWriter& ByteWriter::NameOrNone(const std::optional<std::string>& text) {
  // An absent optional writes a zero word where a string offset would go.
  return text ? Name(*text) : U32(0);
}

// A table is a count word, registered as a count site with 4-byte records, then one offset per
// label; an empty label writes 0 for an absent entry, and the count still includes it.
ByteWriter& ByteWriter::Table(const std::vector<std::string>& labels) {
  Count(static_cast<uint32_t>(labels.size()), 4);
  for (const std::string& label : labels) {
    if (label.empty()) {
      U32(0);
    } else {
      Offset(label);
    }
  }
  return *this;
}

// Records where the count sits and the size of each counted record; CountTooLarge uses recordSize
// to derive a count that overruns the payload, and a recordSize of 0 makes it demand an explicit
// value.
ByteWriter& ByteWriter::Count(uint32_t count, uint32_t recordSize) {
  m_counts.push_back({m_bytes.size(), recordSize});
  return U32(count);
}

// Grows the buffer with zeros when the word lies past the end, then drops any fixup or offset site
// at exactly this position so the value written here survives the layout; count sites are kept.
// Gen8's header word overrides rely on this.
void ByteWriter::PutU32(size_t at, uint32_t v) {
  if (at + 4 > m_bytes.size()) m_bytes.resize(at + 4, 0);
  for (int i = 0; i < 4; ++i) m_bytes[at + i] = static_cast<uint8_t>((v >> (8 * i)) & 0xFF);
  std::erase_if(m_fixups, [at](const Fixup& f) { return f.at == at; });
  std::erase(m_offsetSites, at);
}

uint32_t ByteWriter::GetU32(size_t at) const {
  // Unlike PutU32, reading never grows the buffer.
  if (at + 4 > m_bytes.size()) Fail("GetU32 past the end of a writer");
  uint32_t v = 0;
  for (int i = 0; i < 4; ++i) v |= static_cast<uint32_t>(m_bytes[at + i]) << (8 * i);
  return v;
}

// Keeps labels at or before the new end and drops every fixup, count or offset site whose word no
// longer fits whole: Resize(10) keeps a fixup at 6 and drops one at 8.
void ByteWriter::Resize(size_t size) {
  m_bytes.resize(size, 0);
  std::erase_if(m_labels, [size](const auto& l) { return l.second > size; });
  std::erase_if(m_fixups, [size](const Fixup& f) { return f.at + 4 > size; });
  std::erase_if(m_counts, [size](const CountSite& c) { return c.at + 4 > size; });
  std::erase_if(m_offsetSites, [size](size_t at) { return at + 4 > size; });
}

// Shifts all of the other writer's labels, fixups, count sites and offset sites by the current
// size, so they stay valid in the combined payload.
void ByteWriter::Append(const ByteWriter& other) {
  const size_t base = m_bytes.size();
  Raw(other.m_bytes);
  for (const auto& [name, at] : other.m_labels) m_labels.emplace_back(name, base + at);
  for (Fixup f : other.m_fixups) {
    f.at += base;
    m_fixups.push_back(std::move(f));
  }
  for (CountSite c : other.m_counts) m_counts.push_back({c.at + base, c.recordSize});
  for (size_t at : other.m_offsetSites) m_offsetSites.push_back(at + base);
}

// ---- StringPool ------------------------------------------------------------------------------

int32_t StringPool::Intern(const std::string& text) {
  // The first call appends the text and returns its new index; later calls return that same index,
  // so one name gets one string entry.
  auto it = m_index.find(text);
  if (it != m_index.end()) return it->second;
  const auto index = static_cast<int32_t>(m_texts.size());
  m_texts.push_back(text);
  m_index.emplace(text, index);
  return index;
}

// Never adds a text; -1 means it is not in the pool.
int32_t StringPool::Find(const std::string& text) const {
  auto it = m_index.find(text);
  return it == m_index.end() ? -1 : it->second;
}

// ---- CodeWriter ------------------------------------------------------------------------------

CodeWriter& CodeWriter::Word(uint32_t word) {
  m_bytes.U32(word);
  return *this;
}

CodeWriter& CodeWriter::Words(const std::vector<uint32_t>& words) {
  for (uint32_t w : words) m_bytes.U32(w);
  return *this;
}

CodeWriter& CodeWriter::Words(std::initializer_list<uint32_t> words) {
  for (uint32_t w : words) m_bytes.U32(w);
  return *this;
}

CodeWriter& CodeWriter::F64(double v) {
  m_bytes.F64(v);
  return *this;
}

CodeWriter& CodeWriter::Label(const std::string& name) {
  m_bytes.Label(name);
  return *this;
}

CodeWriter& CodeWriter::VarRef(uint32_t instruction, const std::string& name, uint32_t topBits,
                               int32_t chainOrder) {
  // Only three bits fit above the 29-bit operand, so topBits runs from 0 to 7.
  if (topBits > 7) Fail("a variable operand has three top bits");
  // The reference records the offset of the instruction word; its operand is the next word, where
  // the chain distance is written at build time. A negative chainOrder leaves the link's order to
  // the sequence Code() assigns.
  m_refs.push_back({false, name, m_bytes.Size(), topBits, chainOrder});
  m_bytes.U32(instruction);
  m_bytes.U32(topBits << 29);
  return *this;
}

CodeWriter& CodeWriter::FuncRef(uint32_t instruction, const std::string& name, int32_t chainOrder) {
  // Function operands keep no flag bits, so threading replaces the whole operand word.
  m_refs.push_back({true, name, m_bytes.Size(), 0, chainOrder});
  m_bytes.U32(instruction);
  m_bytes.U32(0);
  return *this;
}

// ---- Header ----------------------------------------------------------------------------------

int GameHeader::RoomOrderWord(int version) {
  // The number of header words before the room-order count: 9 below version 8, 26, 28, 30, 31 or
  // 32 for versions 10 to 14, and 25 for 8, 9 and above 14. Gen8 writes exactly this many words,
  // so version 12 gives 30 and its words 30 and 31 are not written.
  if (version < 8) return 9;
  switch (version) {
    case 10: return 26;
    case 11: return 28;
    case 12: return 30;
    case 13: return 31;
    case 14: return 32;
    default: return 25;
  }
}

uint32_t BuiltGameData::WordAt(uint32_t offset) const {
  // Widening to 64 bits keeps offset + 4 from wrapping for offsets near 0xFFFFFFFF.
  if (uint64_t{offset} + 4 > bytes.size()) Fail("WordAt past the end of the file");
  uint32_t v = 0;
  for (int i = 0; i < 4; ++i) v |= static_cast<uint32_t>(bytes[offset + i]) << (8 * i);
  return v;
}

// ---- Corruptions -----------------------------------------------------------------------------

namespace corrupt {
// Each factory fills in the kind, a chunk tag and a name, with value and index for the kinds that
// need them; kinds that look up a chunk treat an empty tag as the last chunk.
Corruption FormSizeOffByOne() { return {Corruption::Kind::FormSizeOffByOne, "", ""}; }
Corruption ChunkPastEnd(const std::string& tag) { return {Corruption::Kind::ChunkPastEnd, tag, ""}; }
Corruption CountTooLarge(const std::string& tag, int64_t value, int32_t index) {
  return {Corruption::Kind::CountTooLarge, tag, "", value, index};
}
// Index 0 is the count of OPTN's constants, since WriteOptions registers no other count site in
// either layout.
Corruption OptionConstantCount(uint32_t count) { return CountTooLarge("OPTN", count, 0); }
Corruption SetOffset(const std::string& tag, int32_t index, int64_t value) {
  return {Corruption::Kind::SetOffset, tag, "", value, index};
}
// The tag is always STRG; the text is looked up in the string pool at build time and must be
// there.
Corruption NameWithoutTerminator(const std::string& text) {
  return {Corruption::Kind::NameWithoutTerminator, "STRG", text};
}
// Before the layout the chunk's payload is resized to exactly this many bytes, cut or padded with
// zeros.
Corruption PayloadSize(const std::string& tag, uint32_t size) {
  return {Corruption::Kind::PayloadSize, tag, "", size};
}
// No tag is used; the chain is found by the referenced name.
Corruption ChainLeavesCodeEntry(const std::string& name) {
  return {Corruption::Kind::ChainLeavesCodeEntry, "", name};
}
// The duplicate is inserted right after the original with the same payload.
Corruption DuplicateChunk(const std::string& tag) { return {Corruption::Kind::DuplicateChunk, tag, ""}; }
}  // namespace corrupt

// ---- GameDataBuilder -------------------------------------------------------------------------

GameDataBuilder::GameDataBuilder() : m_strings(std::make_unique<StringPool>()) {}

// Chunks appear in the file in the order they are added.
GameDataBuilder& GameDataBuilder::AddChunk(const std::string& tag, ByteWriter payload) {
  CheckTag(tag);
  ChunkRecord record;
  record.tag = tag;
  record.payload = std::move(payload);
  m_chunks.push_back(std::move(record));
  return *this;
}

GameDataBuilder& GameDataBuilder::Raw(const std::string& tag, const std::vector<uint8_t>& payload) {
  // The bytes are copied as they are, with no labels or fixups.
  ByteWriter w = NewWriter();
  w.Raw(payload);
  return AddChunk(tag, std::move(w));
}

GameDataBuilder& GameDataBuilder::Chunk(const std::string& tag,
                                        const std::function<void(ByteWriter&)>& write) {
  // The callback gets a pool-aware writer, so Name() works inside it.
  ByteWriter w = NewWriter();
  write(w);
  return AddChunk(tag, std::move(w));
}

GameDataBuilder& GameDataBuilder::Gen8(const GameHeader& h, const std::string& tag) {
  // Later OptnOld, Objt and Room calls read this version, so their layouts follow the latest Gen8
  // call.
  m_headerVersion = h.version;
  const int countWord = GameHeader::RoomOrderWord(h.version);
  ByteWriter w = NewWriter();
  for (int n = 0; n < countWord; ++n) {
    switch (n) {
      // Word 0 packs the debug flags byte, the version byte and a zero 16-bit half.
      case 0: w.U8(h.debugFlags).U8(h.version).U16(0); break;
      case 1: w.NameOrNone(h.name); break;
      case 2: w.NameOrNone(h.config); break;
      case 3: w.I32(h.lastInstanceId); break;
      case 4: w.I32(h.lastTileId); break;
      case 5: w.I32(h.gameId); break;
      case 10: w.NameOrNone(h.projectName); break;
      case 15: w.I32(h.windowWidth); break;
      case 16: w.I32(h.windowHeight); break;
      case 17: w.U32(h.optionBits); break;
      case 25: w.NameOrNone(h.displayName); break;
      // 64-bit fields are split low word first over two consecutive header words.
      case 26: w.U32(static_cast<uint32_t>(h.words26to27 & 0xFFFFFFFFu)); break;
      case 27: w.U32(static_cast<uint32_t>(h.words26to27 >> 32)); break;
      case 28: w.U32(static_cast<uint32_t>(h.platformMask & 0xFFFFFFFFu)); break;
      case 29: w.U32(static_cast<uint32_t>(h.platformMask >> 32)); break;
      case 30: w.U32(h.steamAppId); break;
      case 31: w.I32(h.debuggerPort); break;
      // Words with no named field are zero.
      default: w.U32(0); break;
    }
  }
  // The room-order count is the only count site in the GEN8 payload, so CountTooLarge index 0
  // targets it.
  w.Count(static_cast<uint32_t>(h.roomOrder.size()), 4);
  for (int32_t room : h.roomOrder) w.I32(room);
  // Overrides are applied last, by word index, after the room order: index 3 overwrites byte
  // offset 12, and PutU32 also drops a name fixup there so the raw value stays. An index past the
  // end extends the payload with zeros.
  for (const auto& [word, value] : h.words) {
    if (word < 0) Fail("a header word index is not negative");
    w.PutU32(static_cast<size_t>(word) * 4, value);
  }
  return AddChunk(tag, std::move(w));
}

void GameDataBuilder::WriteOptions(const GameOptions& o, bool newLayout) {
  ByteWriter w = NewWriter();
  if (newLayout) {
    // The booleans become bits of one 64-bit word ORed onto extraBits: fullScreen and altEnter
    // alone give 0x201.
    uint64_t bits = o.extraBits;
    if (o.fullScreen) bits |= 0x1;
    if (o.newAudio) bits |= 0x4;
    if (o.cursorShown) bits |= 0x10;
    if (o.changeDisplayMode) bits |= 0x80;
    if (o.altEnter) bits |= 0x200;
    if (o.freezeInactive) bits |= 0x8000;
    if (o.errorsAbort) bits |= 0x200000;
    if (o.uninitialisedVariables) bits |= 0x400000;
    // The trailing numbers are byte offsets in the payload: marker at 0, layout number at 4, the
    // 64-bit flags at 8, then the word at 16, which puts the constant count at byte 60.
    w.I32(o.marker).I32(o.layoutNumber).U64(bits);
    w.I32(0);  // 16
    w.I32(o.windowColour).I32(o.colourDepth).I32(o.resolution).I32(o.frequency);  // 20..32
    w.I32(0).I32(0);  // 36, 40
    w.Zeros(8);       // 44
    w.U32(0).I32(0);  // 52, 56
  } else {
    // Each flag takes a whole word, holding trueWord when set and 0 when not, at the byte offset
    // used as its map key.
    auto flag = [&](bool on) { return on ? o.trueWord : 0u; };
    std::map<int, uint32_t> words = {
        {0, flag(o.fullScreen)},
        {8, flag(o.newAudio)},
        {16, flag(o.cursorShown)},
        {32, static_cast<uint32_t>(o.windowColour)},
        {36, flag(o.changeDisplayMode)},
        {40, static_cast<uint32_t>(o.colourDepth)},
        {44, static_cast<uint32_t>(o.resolution)},
        {48, static_cast<uint32_t>(o.frequency)},
        {60, flag(o.altEnter)},
        {88, flag(o.freezeInactive)},
        {128, flag(o.errorsAbort)},
        {132, flag(o.uninitialisedVariables)},
    };
    // Word 136 exists from header version 5 on; the constant count follows it.
    const int countAt = m_headerVersion >= 5 ? 140 : 136;
    // Words go out every 4 bytes up to countAt, zero where the map has no key, so the constant
    // count lands at byte 136 or 140.
    for (int at = 0; at < countAt; at += 4) {
      auto it = words.find(at);
      w.U32(it == words.end() ? 0u : it->second);
    }
  }
  // Each constant is two name words, hence 8-byte records.
  w.Count(static_cast<uint32_t>(o.constants.size()), 8);
  for (const auto& [name, value] : o.constants) w.NameOrNone(name).NameOrNone(value);
  AddChunk("OPTN", std::move(w));
}

GameDataBuilder& GameDataBuilder::OptnOld(const GameOptions& options) {
  WriteOptions(options, false);
  return *this;
}

GameDataBuilder& GameDataBuilder::OptnNew(const GameOptions& options) {
  WriteOptions(options, true);
  return *this;
}

GameDataBuilder& GameDataBuilder::Code(const std::vector<CodeEntry>& entries) {
  // Entry numbers continue across Code() calls, so a second CODE chunk's labels start where the
  // first's stopped and never collide.
  const int first = m_codeEntries;
  m_codeEntries += static_cast<int>(entries.size());
  auto entryLabel = [first](size_t i) { return "code#" + std::to_string(first + static_cast<int>(i)); };

  ByteWriter w = NewWriter();
  std::vector<std::string> table;
  // An absent entry becomes a zero table slot but still uses up its number.
  for (size_t i = 0; i < entries.size(); ++i) table.push_back(entries[i].present ? entryLabel(i) : "");
  w.Table(table);
  for (size_t i = 0; i < entries.size(); ++i) {
    const CodeEntry& e = entries[i];
    if (!e.present) continue;
    const std::string label = entryLabel(i);
    const std::string end = label + ":end";
    w.Label(label).Name(e.name);
    // The code's length in bytes, counted as 1-byte records.
    w.Count(static_cast<uint32_t>(e.code.Size()), 1);
    const size_t start = w.Size();
    // Append carries the code's own labels into the payload, shifted to where the code now sits.
    w.Append(e.code.Bytes());
    for (const CodeWriter::Reference& r : e.code.References()) {
      // Each operand reference gets a unique label at its instruction word. The link keeps that
      // label, the entry's end label and its order, and chains.names keeps names in order of first
      // use, which VARI and FUNC follow when given no list.
      Chains& chains = r.function ? m_functions : m_variables;
      // The sequence counts references over the whole builder, so default orders follow Code()
      // calls and then the order of references within the code.
      const int64_t sequence = m_referenceCount++;
      const std::string refLabel = (r.function ? "fref#" : "vref#") + std::to_string(sequence);
      w.LabelAt(refLabel, start + r.at);
      if (chains.links.find(r.name) == chains.links.end()) chains.names.push_back(r.name);
      chains.links[r.name].push_back(
          {refLabel, end, r.topBits, r.chainOrder >= 0 ? r.chainOrder : sequence});
      // The name is interned so STRG has it for the VARI or FUNC entry's name offset.
      m_strings->Intern(r.name);
    }
    // Marks the byte just past this entry's code, where ChainLeavesCodeEntry aims the last link.
    w.Label(end);
  }
  return AddChunk("CODE", std::move(w));
}

void GameDataBuilder::WriteEventEntry(ByteWriter& w, const std::string& label, int32_t number,
                                      const ActionCode& code) {
  // Action labels are numbered over the whole builder, so events in different chunks never share
  // one.
  const std::string action = "act#" + std::to_string(m_actionCount++);
  // An event entry is its label, number, the word 1, then an offset to its action or 0.
  w.Label(label).I32(number).U32(1);
  if (code.action) w.Offset(action); else w.U32(0);
  if (!code.action) return;
  // The action record: eight zero words, the code index (0 when text is given), six zero words,
  // then the text's name offset or 0.
  w.Label(action).Zeros(8 * 4).I32(code.text ? 0 : code.codeIndex).Zeros(6 * 4);
  w.NameOrNone(code.text);
}

GameDataBuilder& GameDataBuilder::Objt(const std::vector<ObjectEntry>& objects) {
  ByteWriter w = NewWriter();
  std::vector<std::string> table;
  for (size_t i = 0; i < objects.size(); ++i) table.push_back(objects[i].present ? "objt#" + std::to_string(i) : "");
  w.Table(table);
  const int version = m_headerVersion;
  for (size_t i = 0; i < objects.size(); ++i) {
    const ObjectEntry& o = objects[i];
    if (!o.present) continue;
    const std::string label = "objt#" + std::to_string(i);
    w.Label(label).NameOrNone(o.name).I32(o.spriteWord).I32(o.visible).I32(o.solid).I32(o.depth);
    w.I32(o.persistent).I32(o.parent).I32(o.mask);
    // Physics fields exist from header version 6; friction and the two flags come from version 9,
    // between the point count and the points.
    if (version >= 6) {
      float f[4] = {o.density, o.restitution, o.linearDamping, o.angularDamping};
      auto real = [&w](float v) { uint32_t bits; std::memcpy(&bits, &v, 4); w.U32(bits); };
      w.I32(o.physics).I32(o.sensor).I32(o.shape);
      real(f[0]);
      real(f[1]);
      w.I32(o.group);
      real(f[2]);
      real(f[3]);
      // When pointCount is set it is written in place of the real number of points, so the count
      // can disagree with the points that follow.
      w.I32(o.pointCount.value_or(static_cast<int32_t>(o.points.size())));
      if (version >= 9) {
        real(o.friction);
        w.I32(o.awake).I32(o.kinematic);
      }
      for (const auto& p : o.points) {
        real(p.first);
        real(p.second);
      }
    }
    w.U32(o.kindCount);
    // Each object has kindCount offsets to per-kind event lists, and a kind with no events still
    // gets a list with a zero count.
    for (uint32_t k = 0; k < o.kindCount; ++k) w.Offset(label + ":kind#" + std::to_string(k));
    for (uint32_t k = 0; k < o.kindCount; ++k) {
      const auto it = o.events.find(static_cast<int32_t>(k));
      const std::vector<ObjectEvent> none;
      const std::vector<ObjectEvent>& events = it != o.events.end() ? it->second : none;
      const std::string kind = label + ":kind#" + std::to_string(k);
      w.Label(kind).U32(static_cast<uint32_t>(events.size()));
      for (size_t e = 0; e < events.size(); ++e) w.Offset(kind + ":event#" + std::to_string(e));
    }
    // Event entries follow all the kind lists, in ascending kind order from the map.
    for (const auto& [k, events] : o.events) {
      for (size_t e = 0; e < events.size(); ++e) {
        WriteEventEntry(w, label + ":kind#" + std::to_string(k) + ":event#" + std::to_string(e), events[e].number,
                        events[e].code);
      }
    }
  }
  return AddChunk("OBJT", std::move(w));
}

GameDataBuilder& GameDataBuilder::Scpt(const std::vector<ScriptEntry>& scripts) {
  ByteWriter w = NewWriter();
  std::vector<std::string> table;
  for (size_t i = 0; i < scripts.size(); ++i) table.push_back(scripts[i].present ? "scpt#" + std::to_string(i) : "");
  w.Table(table);
  for (size_t i = 0; i < scripts.size(); ++i) {
    const ScriptEntry& s = scripts[i];
    if (!s.present) continue;
    w.Label("scpt#" + std::to_string(i)).NameOrNone(s.name);
    // A script holds a name offset when text is given, otherwise the code index word.
    if (s.text) w.Name(*s.text); else w.I32(s.codeIndex);
  }
  return AddChunk("SCPT", std::move(w));
}

GameDataBuilder& GameDataBuilder::Tmln(const std::vector<TimeLineEntry>& timeLines) {
  ByteWriter w = NewWriter();
  std::vector<std::string> table;
  for (size_t i = 0; i < timeLines.size(); ++i) table.push_back(timeLines[i].present ? "tmln#" + std::to_string(i) : "");
  w.Table(table);
  for (size_t i = 0; i < timeLines.size(); ++i) {
    const TimeLineEntry& t = timeLines[i];
    if (!t.present) continue;
    const std::string label = "tmln#" + std::to_string(i);
    w.Label(label).NameOrNone(t.name);
    // momentCount can override the real number; each moment is a time word and an offset to its
    // event entry, written after all pairs with event number 0.
    w.I32(t.momentCount.value_or(static_cast<int32_t>(t.moments.size())));
    for (size_t m = 0; m < t.moments.size(); ++m) w.I32(t.moments[m].time).Offset(label + ":moment#" + std::to_string(m));
    for (size_t m = 0; m < t.moments.size(); ++m) {
      WriteEventEntry(w, label + ":moment#" + std::to_string(m), 0, t.moments[m].code);
    }
  }
  return AddChunk("TMLN", std::move(w));
}

GameDataBuilder& GameDataBuilder::Vari(std::optional<std::vector<std::string>> names) {
  // No payload is written now: the record is marked for generation at build time from the
  // reference chains. A given list fixes which names get entries and in what order; a listed name
  // with no references gets a count of 0 and a zero first link.
  ChunkRecord record;
  record.tag = "VARI";
  record.generated = Generated::Variables;
  if (names) {
    for (const std::string& n : *names) m_strings->Intern(n);
  }
  record.names = std::move(names);
  m_chunks.push_back(std::move(record));
  return *this;
}

GameDataBuilder& GameDataBuilder::Func(std::optional<std::vector<std::string>> names) {
  // Generated at build time like VARI, from the function chains and the function entry prefix.
  ChunkRecord record;
  record.tag = "FUNC";
  record.generated = Generated::Functions;
  if (names) {
    for (const std::string& n : *names) m_strings->Intern(n);
  }
  record.names = std::move(names);
  m_chunks.push_back(std::move(record));
  return *this;
}

GameDataBuilder& GameDataBuilder::Strg(const std::vector<std::string>& extra) {
  // Extra strings are interned now, so their pool indices follow any names interned before this
  // call; the payload is built at build time from the whole pool.
  for (const std::string& text : extra) m_strings->Intern(text);
  ChunkRecord record;
  record.tag = "STRG";
  record.generated = Generated::Strings;
  record.extraStrings = extra;
  m_chunks.push_back(std::move(record));
  return *this;
}

GameDataBuilder& GameDataBuilder::Bgnd(const std::vector<BackgroundEntry>& backgrounds) {
  ByteWriter w = NewWriter();
  std::vector<std::string> table;
  for (size_t i = 0; i < backgrounds.size(); ++i) {
    table.push_back(backgrounds[i].present ? "bgnd#" + std::to_string(i) : "");
  }
  w.Table(table);
  for (size_t i = 0; i < backgrounds.size(); ++i) {
    const BackgroundEntry& b = backgrounds[i];
    if (!b.present) continue;
    w.Label(table[i]).NameOrNone(b.name).U32(b.transparent).U32(b.smooth).U32(b.preload);
    // tpag#N labels are defined only by Tpag(); without that chunk the build throws on the
    // undefined label.
    if (b.tpag) w.Offset("tpag#" + std::to_string(*b.tpag)); else w.U32(0);
  }
  return AddChunk("BGND", std::move(w));
}

GameDataBuilder& GameDataBuilder::Path(const std::vector<PathEntry>& paths) {
  ByteWriter w = NewWriter();
  std::vector<std::string> table;
  for (size_t i = 0; i < paths.size(); ++i) table.push_back(paths[i].present ? "path#" + std::to_string(i) : "");
  w.Table(table);
  auto real = [&w](float v) {
    uint32_t bits;
    std::memcpy(&bits, &v, 4);
    w.U32(bits);
  };
  for (size_t i = 0; i < paths.size(); ++i) {
    const PathEntry& p = paths[i];
    if (!p.present) continue;
    w.Label(table[i]).NameOrNone(p.name).I32(p.kind).I32(p.closed).I32(p.precision);
    // Each point is three floats, so the count site has 12-byte records; pointCount can override
    // the count.
    w.Count(static_cast<uint32_t>(p.pointCount.value_or(static_cast<int32_t>(p.points.size()))), 12);
    for (const PathEntry::Point& point : p.points) {
      real(point.x);
      real(point.y);
      real(point.speed);
    }
  }
  return AddChunk("PATH", std::move(w));
}

GameDataBuilder& GameDataBuilder::Shdr(const std::vector<ShaderEntry>& shaders) {
  ByteWriter w = NewWriter();
  std::vector<std::string> table;
  for (size_t i = 0; i < shaders.size(); ++i) table.push_back(shaders[i].present ? "shdr#" + std::to_string(i) : "");
  w.Table(table);
  for (size_t i = 0; i < shaders.size(); ++i) {
    const ShaderEntry& e = shaders[i];
    if (!e.present) continue;
    // The extension flag is the top bit of the kind word.
    w.Label(table[i]).NameOrNone(e.name).U32(e.kind | (e.extension ? 0x80000000u : 0u));
    w.Zeros(16).NameOrNone(e.vertex).NameOrNone(e.pixel).Zeros(8);
    w.Count(static_cast<uint32_t>(e.attributes.size()), 4);
    for (const std::string& a : e.attributes) w.Name(a);
    if (e.extension) {
      w.U32(e.version);
      if (e.version >= 1) w.Zeros(32);
      // After the version word come 32 zero bytes from version 1 on and 16 more from version 2 on.
      if (e.version >= 2) w.Zeros(16);
    }
  }
  return AddChunk("SHDR", std::move(w));
}

GameDataBuilder& GameDataBuilder::Extn(const std::vector<ExtensionPackageEntry>& packages) {
  ByteWriter w = NewWriter();
  auto text = [&w](const std::string& t) {
    // Here an empty text writes 0 instead of a name offset.
    if (t.empty()) {
      w.U32(0);
    } else {
      w.Name(t);
    }
  };
  std::vector<std::string> table;
  for (size_t i = 0; i < packages.size(); ++i) table.push_back(packages[i].present ? "extn#" + std::to_string(i) : "");
  w.Table(table);
  for (size_t i = 0; i < packages.size(); ++i) {
    const ExtensionPackageEntry& p = packages[i];
    if (!p.present) continue;
    w.Label(table[i]);
    text(p.folder);
    text(p.name);
    text(p.third);
    w.Count(static_cast<uint32_t>(p.files.size()), 4);
    for (size_t j = 0; j < p.files.size(); ++j) {
      if (p.files[j].present) {
        // File labels take the form "extn#i.j" and function labels "extn#i.j.k".
        w.Offset(table[i] + "." + std::to_string(j));
      } else {
        w.U32(0);
      }
    }
    for (size_t j = 0; j < p.files.size(); ++j) {
      const ExtensionFileEntry& f = p.files[j];
      if (!f.present) continue;
      const std::string fileLabel = table[i] + "." + std::to_string(j);
      w.Label(fileLabel);
      text(f.fileName);
      text(f.final);
      text(f.init);
      w.I32(f.kind);
      w.Count(static_cast<uint32_t>(f.functions.size()), 4);
      for (size_t k = 0; k < f.functions.size(); ++k) {
        if (f.functions[k].present) {
          w.Offset(fileLabel + "." + std::to_string(k));
        } else {
          w.U32(0);
        }
      }
      for (size_t k = 0; k < f.functions.size(); ++k) {
        const ExtensionFunctionEntry& fn = f.functions[k];
        if (!fn.present) continue;
        w.Label(fileLabel + "." + std::to_string(k));
        text(fn.name);
        w.I32(fn.id).I32(fn.convention).I32(fn.returnKind);
        text(fn.externalName);
        w.Count(static_cast<uint32_t>(fn.argumentCount.value_or(static_cast<int32_t>(fn.argumentKinds.size()))), 4);
        for (int32_t kind : fn.argumentKinds) w.I32(kind);
      }
    }
  }
  return AddChunk("EXTN", std::move(w));
}

GameDataBuilder& GameDataBuilder::Font(const std::vector<FontEntry>& fonts, const std::vector<uint16_t>& charTable) {
  ByteWriter w = NewWriter();
  std::vector<std::string> table;
  for (size_t i = 0; i < fonts.size(); ++i) table.push_back(fonts[i].present ? "font#" + std::to_string(i) : "");
  w.Table(table);
  for (size_t i = 0; i < fonts.size(); ++i) {
    const FontEntry& f = fonts[i];
    if (!f.present) continue;
    w.Label(table[i]).NameOrNone(f.name).NameOrNone(f.faceName);
    w.I32(f.size).U32(f.bold ? 1 : 0).U32(f.italic ? 1 : 0).U32(f.firstWord).I32(f.last);
    if (f.tpag) w.Offset("tpag#" + std::to_string(*f.tpag)); else w.U32(0);
    uint32_t xscale = 0, yscale = 0;
    std::memcpy(&xscale, &f.xscale, 4);
    std::memcpy(&yscale, &f.yscale, 4);
    w.U32(xscale).U32(yscale);
    // The glyph count site has 4-byte records, the glyph offsets; the glyph records themselves
    // follow every font's header.
    w.Count(static_cast<uint32_t>(f.glyphCount.value_or(static_cast<int32_t>(f.glyphs.size()))), 4);
    for (size_t k = 0; k < f.glyphs.size(); ++k) w.Offset(table[i] + ":glyph#" + std::to_string(k));
  }
  for (size_t i = 0; i < fonts.size(); ++i) {
    if (!fonts[i].present) continue;
    for (size_t k = 0; k < fonts[i].glyphs.size(); ++k) {
      const FontGlyphFields& g = fonts[i].glyphs[k];
      w.Label(table[i] + ":glyph#" + std::to_string(k));
      // Each glyph is seven 16-bit fields, 14 bytes, so the glyphs can leave the payload
      // unaligned.
      w.U16(g.character).I16(g.x).I16(g.y).I16(g.width).I16(g.height).I16(g.advance).I16(g.offset);
    }
  }
  // Pads to a multiple of 4: a size of 18 gets 2 zero bytes, a size of 20 none. The 256-entry
  // table follows, with entries past charTable mapping a character to itself.
  w.Zeros((4 - w.Size() % 4) % 4);
  for (size_t c = 0; c < 256; ++c) w.U16(c < charTable.size() ? charTable[c] : static_cast<uint16_t>(c));
  return AddChunk("FONT", std::move(w));
}

GameDataBuilder& GameDataBuilder::Room(const std::vector<RoomEntry>& rooms) {
  ByteWriter w = NewWriter();
  std::vector<std::string> table;
  for (size_t i = 0; i < rooms.size(); ++i) table.push_back(rooms[i].present ? "room#" + std::to_string(i) : "");
  w.Table(table);
  auto real = [&w](float v) {
    uint32_t bits;
    std::memcpy(&bits, &v, 4);
    w.U32(bits);
  };
  auto code = [&w](const std::optional<std::string>& text, int32_t word) {
    if (text) w.Name(*text); else w.I32(word);
  };
  // A list: the count and one offset per item, then the items written by `item`.
  auto list = [&w](const std::string& label, size_t count, const std::function<void(size_t)>& item) {
    // A list is its label, a count word and one offset per item, then each item under the label
    // label#k, such as room#0:view#2.
    w.Label(label).U32(static_cast<uint32_t>(count));
    for (size_t k = 0; k < count; ++k) w.Offset(label + "#" + std::to_string(k));
    for (size_t k = 0; k < count; ++k) {
      w.Label(label + "#" + std::to_string(k));
      item(k);
    }
  };
  const char* kLists[] = {":bgnd", ":view", ":inst", ":tile"};
  for (size_t i = 0; i < rooms.size(); ++i) {
    const RoomEntry& r = rooms[i];
    if (!r.present) continue;
    const std::string label = table[i];
    w.Label(label).NameOrNone(r.name).NameOrNone(r.caption).I32(r.width).I32(r.height).I32(r.speed);
    w.U32(r.persistent).U32(r.colour).U32(r.showColour);
    code(r.codeText, r.codeWord);
    w.U32(r.flags);
    // An absent list gives a zero offset; a present but empty one gives an offset to a zero count.
    const bool present[] = {r.backgrounds.has_value(), r.views.has_value(), r.instances.has_value(),
                            r.tiles.has_value()};
    for (int k = 0; k < 4; ++k) {
      if (present[k]) w.Offset(label + kLists[k]); else w.U32(0);
    }
    // Room physics, from header version 6: the flag, 16 zero bytes, then gravity and the pixel
    // scale as floats.
    if (m_headerVersion >= 6) {
      w.U32(r.physics).Zeros(16);
      real(r.gravityX);
      real(r.gravityY);
      real(r.pixelsToMetres);
    }
    if (r.backgrounds) {
      const std::vector<RoomBackgroundEntry>& items = *r.backgrounds;
      list(label + kLists[0], items.size(), [&](size_t k) {
        const RoomBackgroundEntry& b = items[k];
        w.I32(b.visible).I32(b.foreground).I32(b.index).I32(b.x).I32(b.y).I32(b.htiled).I32(b.vtiled);
        w.I32(b.hspeed).I32(b.vspeed).I32(b.stretch);
      });
    }
    if (r.views) {
      const std::vector<RoomViewEntry>& items = *r.views;
      list(label + kLists[1], items.size(), [&](size_t k) {
        const RoomViewEntry& v = items[k];
        w.I32(v.visible).I32(v.xview).I32(v.yview).I32(v.wview).I32(v.hview).I32(v.xport).I32(v.yport);
        w.I32(v.wport).I32(v.hport).I32(v.hborder).I32(v.vborder).I32(v.hspeed).I32(v.vspeed).I32(v.object);
      });
    }
    if (r.instances) {
      const std::vector<RoomInstanceEntry>& items = *r.instances;
      list(label + kLists[2], items.size(), [&](size_t k) {
        const RoomInstanceEntry& e = items[k];
        w.I32(e.x).I32(e.y).I32(e.object).I32(e.id);
        code(e.codeText, e.codeWord);
        real(e.xscale);
        real(e.yscale);
        w.U32(e.colour);
        real(e.angle);
      });
    }
    if (r.tiles) {
      const std::vector<RoomTileEntry>& items = *r.tiles;
      list(label + kLists[3], items.size(), [&](size_t k) {
        const RoomTileEntry& t = items[k];
        w.I32(t.x).I32(t.y).I32(t.background).I32(t.left).I32(t.top).I32(t.width).I32(t.height).I32(t.depth);
        w.I32(t.id);
        real(t.xscale);
        real(t.yscale);
        w.U32(t.colour);
      });
    }
  }
  return AddChunk("ROOM", std::move(w));
}

GameDataBuilder& GameDataBuilder::Tpag(const std::vector<TPageEntryFields>& entries) {
  ByteWriter w = NewWriter();
  std::vector<std::string> table;
  // Every TPAG entry is present; its tpag#i labels are what BGND, FONT and SPRT offsets target.
  for (size_t i = 0; i < entries.size(); ++i) table.push_back("tpag#" + std::to_string(i));
  w.Table(table);
  for (size_t i = 0; i < entries.size(); ++i) {
    const TPageEntryFields& e = entries[i];
    w.Label(table[i]);
    // Eleven 16-bit fields make 22 bytes per entry, so the payload is padded to 4 once at the end.
    w.I16(e.x).I16(e.y).I16(e.width).I16(e.height).I16(e.xOffset).I16(e.yOffset);
    w.I16(e.cropWidth).I16(e.cropHeight).I16(e.frameWidth).I16(e.frameHeight).I16(e.page);
  }
  w.Zeros((4 - w.Size() % 4) % 4);
  return AddChunk("TPAG", std::move(w));
}

GameDataBuilder& GameDataBuilder::Sprt(const std::vector<SpriteEntry>& sprites) {
  ByteWriter w = NewWriter();
  std::vector<std::string> table;
  for (size_t i = 0; i < sprites.size(); ++i) {
    // A sprite with sameAs reuses that slot's label, so its table offset points at the other
    // sprite's record and no record of its own is written.
    const int32_t slot = sprites[i].sameAs >= 0 ? sprites[i].sameAs : static_cast<int32_t>(i);
    table.push_back(sprites[i].present ? "sprt#" + std::to_string(slot) : "");
  }
  w.Table(table);
  for (size_t i = 0; i < sprites.size(); ++i) {
    const SpriteEntry& e = sprites[i];
    if (!e.present || e.sameAs >= 0) continue;
    w.Label(table[i]).NameOrNone(e.name);
    w.I32(e.width).I32(e.height).I32(e.left).I32(e.right).I32(e.bottom).I32(e.top);
    w.U32(e.transparent).U32(e.smooth).U32(e.preload).I32(e.bboxMode).U32(e.precise);
    w.I32(e.xOrigin).I32(e.yOrigin);
    // A bitmap is kind 0 without a negative frameCount; any other kind, or a negative frameCount,
    // takes the other layout, whose first word is frameCount or -1.
    const bool bitmap = e.kind == 0 && e.frameCount.value_or(0) >= 0;
    if (bitmap) {
      w.Count(static_cast<uint32_t>(e.frameCount.value_or(static_cast<int32_t>(e.frames.size()))), 4);
      for (int32_t page : e.frames) {
        // A negative page gives a zero frame offset.
        if (page < 0) {
          w.U32(0);
        } else {
          w.Offset("tpag#" + std::to_string(page));
        }
      }
      // Mask rows are packed into whole bytes, most significant bit first: width 10 needs 2 bytes
      // a row, height 3 makes 6-byte records, and pixel 9 sets 0x40 in the row's second byte.
      const uint32_t rowBytes = e.width > 0 ? (static_cast<uint32_t>(e.width) + 7) / 8 : 0;
      const uint32_t maskBytes = e.height > 0 ? rowBytes * static_cast<uint32_t>(e.height) : 0;
      w.Count(static_cast<uint32_t>(e.maskCount.value_or(static_cast<int32_t>(e.masks.size()))), maskBytes);
      for (const std::vector<uint8_t>& mask : e.masks) {
        for (int32_t y = 0; y < e.height; ++y) {
          std::vector<uint8_t> row(rowBytes, 0);
          for (int32_t x = 0; x < e.width; ++x) {
            const size_t at = static_cast<size_t>(y) * static_cast<size_t>(e.width) + static_cast<size_t>(x);
            // Input masks hold one byte per pixel, row by row; any nonzero byte sets its bit, and
            // pixels beyond the mask's data stay clear.
            if (at < mask.size() && mask[at] != 0) row[static_cast<size_t>(x / 8)] |= static_cast<uint8_t>(0x80 >> (x % 8));
          }
          w.Raw(row);
        }
      }
    } else {
      w.I32(e.frameCount.value_or(-1)).U32(0).I32(e.kind).U32(0);
      if (e.kind == 2) {
        // Kind 2: the JSON length as a count site with 1-byte records, the atlas and image sizes,
        // the page size, then the three blobs back to back.
        w.Count(static_cast<uint32_t>(e.json.size()), 1);
        w.U32(static_cast<uint32_t>(e.atlas.size())).U32(static_cast<uint32_t>(e.image.size()));
        w.U32(e.pageWidth).U32(e.pageHeight);
        w.Raw(e.json.data(), e.json.size()).Raw(e.atlas.data(), e.atlas.size()).Raw(e.image);
      } else {
        w.Raw(e.vectorBlock);
      }
    }
    // Each sprite record is padded to a multiple of 4.
    w.Zeros((4 - w.Size() % 4) % 4);
  }
  return AddChunk("SPRT", std::move(w));
}

GameDataBuilder& GameDataBuilder::Txtr(const std::vector<TextureEntry>& entries) {
  ByteWriter w = NewWriter();
  std::vector<std::string> table;
  for (size_t i = 0; i < entries.size(); ++i) table.push_back("txtr#" + std::to_string(i));
  w.Table(table);
  for (size_t i = 0; i < entries.size(); ++i) {
    w.Label(table[i]).U32(entries[i].flags);
    // imageOf points this entry at another entry's data label; an empty image gives 0; otherwise
    // the data follows all the headers.
    if (entries[i].imageOf >= 0) {
      w.Offset(table[static_cast<size_t>(entries[i].imageOf)] + ":data");
    } else if (entries[i].image.empty()) {
      w.U32(0);
    } else {
      w.Offset(table[i] + ":data");
    }
  }
  for (size_t i = 0; i < entries.size(); ++i) {
    if (entries[i].imageOf < 0 && !entries[i].image.empty()) w.Label(table[i] + ":data").Raw(entries[i].image);
  }
  w.Zeros((4 - w.Size() % 4) % 4);
  return AddChunk("TXTR", std::move(w));
}

GameDataBuilder& GameDataBuilder::Dbgi(const std::vector<std::vector<uint32_t>>& lineTables) {
  ByteWriter w = NewWriter();
  std::vector<std::string> table;
  for (size_t i = 0; i < lineTables.size(); ++i) {
    // An empty line table is an absent entry.
    table.push_back(lineTables[i].empty() ? "" : "dbgi#" + std::to_string(i));
  }
  w.Table(table);
  for (size_t i = 0; i < lineTables.size(); ++i) {
    if (lineTables[i].empty()) continue;
    w.Label(table[i]).Count(static_cast<uint32_t>(lineTables[i].size()), 4);
    for (uint32_t word : lineTables[i]) w.U32(word);
  }
  return AddChunk("DBGI", std::move(w));
}

GameDataBuilder& GameDataBuilder::DebugSources(const std::vector<std::optional<std::string>>& sources) {
  ByteWriter w = NewWriter();
  std::vector<std::string> table;
  for (size_t i = 0; i < sources.size(); ++i) table.push_back(sources[i] ? "dsrc#" + std::to_string(i) : "");
  w.Table(table);
  for (size_t i = 0; i < sources.size(); ++i) {
    if (sources[i]) w.Label(table[i]).Name(*sources[i]);
  }
  // The chunk is tagged SCPT, a table of name offsets; a corruption naming SCPT finds whichever
  // SCPT chunk comes first.
  return AddChunk("SCPT", std::move(w));
}

// ---- Layout ----------------------------------------------------------------------------------

void GameDataBuilder::GenerateStrings(ChunkRecord& chunk, const std::string& unterminated) const {
  std::vector<int32_t> order;
  const auto& texts = m_strings->Texts();
  // The order keeps pool indices, so each text keeps its str label, but the unterminated text
  // moves to the end.
  for (int32_t i = 0; i < static_cast<int32_t>(texts.size()); ++i) {
    if (unterminated.empty() || texts[i] != unterminated) order.push_back(i);
  }
  if (!unterminated.empty()) order.push_back(m_strings->Find(unterminated));

  ByteWriter w;
  std::vector<std::string> table;
  for (int32_t i : order) table.push_back(StringPool::LabelOf(i));
  w.Table(table);
  for (int32_t i : order) {
    w.Label(StringPool::LabelOf(i)).String(texts[i]);
    if (!unterminated.empty() && texts[i] == unterminated) {
      // The NUL has no label or fixup on it, so Resize only drops the byte; '!' takes its place,
      // leaving the text with no terminator before the file ends.
      w.Resize(w.Size() - 1);  // the NUL, replaced
      w.U8('!');
    }
  }
  // Padding is skipped for an unterminated text, so the '!' is the last byte of the chunk.
  if (unterminated.empty()) w.Zeros((4 - w.Size() % 4) % 4);  // the unterminated text ends the file
  chunk.payload = std::move(w);
}

std::vector<GameDataBuilder::Link> GameDataBuilder::SortedLinks(const Chains& chains,
                                                                const std::string& name) const {
  // Returns a sorted copy, stable so equal orders keep the order they were recorded in; a name
  // with no chain gives an empty list.
  auto it = chains.links.find(name);
  if (it == chains.links.end()) return {};
  std::vector<Link> links = it->second;
  std::stable_sort(links.begin(), links.end(),
                   [](const Link& a, const Link& b) { return a.order < b.order; });
  return links;
}

void GameDataBuilder::GenerateReferences(ChunkRecord& chunk, bool functions) const {
  const Chains& chains = functions ? m_functions : m_variables;
  // Each entry is three words: the name offset past its length word, the number of references, and
  // an offset to the first reference's instruction word, or 0 when there are none.
  const std::vector<std::string>& names = chunk.names ? *chunk.names : chains.names;
  const std::string prefix = functions ? "func#" : "vari#";
  ByteWriter w;
  for (const std::string& name : names) {
    const std::vector<Link> links = SortedLinks(chains, name);
    w.Label(prefix + name);
    w.Offset(StringPool::LabelOf(m_strings->Find(name)), 4);
    w.I32(static_cast<int32_t>(links.size()));
    if (links.empty()) {
      w.U32(0);
    } else {
      w.Offset(links.front().label);
    }
  }
  chunk.payload = std::move(w);
}

BuiltGameData GameDataBuilder::BuildWithLabels(const std::vector<Corruption>& corruptions) const {
  using Kind = Corruption::Kind;
  // Works on a copy so Build can run again with other corruptions without changing the builder.
  std::vector<ChunkRecord> chunks = m_chunks;

  std::string unterminated;
  // When several corruptions name texts, the last one wins; only one string loses its NUL.
  for (const Corruption& c : corruptions) {
    if (c.kind != Kind::NameWithoutTerminator) continue;
    if (m_strings->Find(c.name) < 0) Fail("no string \"" + c.name + "\" to leave unterminated");
    unterminated = c.name;
  }

  bool hasStrings = false;
  for (ChunkRecord& chunk : chunks) {
    switch (chunk.generated) {
      case Generated::Strings:
        GenerateStrings(chunk, unterminated);
        hasStrings = true;
        break;
      case Generated::Variables: GenerateReferences(chunk, false); break;
      case Generated::Functions: GenerateReferences(chunk, true); break;
      case Generated::None: break;
    }
  }
  // Any interned name needs the string chunk to define its label.
  if (!m_strings->Texts().empty() && !hasStrings) Fail("names are used but there is no string chunk");
  // The unterminated text must be the final bytes of the file, which holds only when STRG is the
  // last chunk.
  if (!unterminated.empty() && (chunks.empty() || chunks.back().generated != Generated::Strings)) {
    Fail("an unterminated name needs the string chunk last in the file");
  }

  // The first chunk with a tag (an empty tag: the last chunk), never a duplicate.
  auto findChunk = [&chunks](const std::string& tag) -> size_t {
    // Copies are skipped so corruptions always reach the original, never an inserted duplicate.
    if (tag.empty()) {
      if (chunks.empty()) Fail("no chunk to corrupt");
      return chunks.size() - 1;
    }
    for (size_t i = 0; i < chunks.size(); ++i) {
      if (chunks[i].tag == tag && !chunks[i].copy) return i;
    }
    Fail("no chunk \"" + tag + "\" to corrupt");
  };

  // Corruptions that change the layout.
  for (const Corruption& c : corruptions) {
    // These run before labels are placed, so labels past a cut are lost and anything pointing at
    // them throws as undefined.
    if (c.kind == Kind::PayloadSize) {
      if (c.value < 0) Fail("a payload size is not negative");
      chunks[findChunk(c.tag)].payload.Resize(static_cast<size_t>(c.value));
    } else if (c.kind == Kind::DuplicateChunk) {
      const size_t i = findChunk(c.tag);
      ChunkRecord copy = chunks[i];
      copy.copy = true;
      chunks.insert(chunks.begin() + static_cast<std::ptrdiff_t>(i) + 1, std::move(copy));
    }
  }

  // Lay the chunks out and place the labels.
  BuiltGameData out;
  // pos starts after the 8-byte FORM header, each chunk takes 8 header bytes plus its payload, and
  // bases holds each payload's file offset: a first payload of 12 bytes has base 16 and the next
  // header starts at 28.
  std::vector<uint64_t> bases;
  uint64_t pos = 8;
  for (const ChunkRecord& chunk : chunks) {
    bases.push_back(pos + 8);
    // A copy's labels would repeat the original's, so they are skipped; its fixups still resolve,
    // to the original's addresses.
    if (!chunk.copy) {
      for (const auto& [name, at] : chunk.payload.Labels()) {
        if (!out.labels.emplace(name, static_cast<uint32_t>(pos + 8 + at)).second) {
          Fail("label \"" + name + "\" defined twice");
        }
      }
    }
    pos += 8 + chunk.payload.Size();
  }
  // Offsets and sizes are 32-bit words, so the file cannot exceed that range.
  if (pos > 0xFFFFFFFFu) Fail("the file is larger than 4 GiB");

  std::vector<uint8_t>& bytes = out.bytes;
  bytes.resize(static_cast<size_t>(pos));
  auto put = [&bytes](uint64_t at, uint32_t v) {
    for (int i = 0; i < 4; ++i) bytes[static_cast<size_t>(at) + i] = static_cast<uint8_t>((v >> (8 * i)) & 0xFF);
  };
  auto get = [&bytes](uint64_t at) {
    if (at + 4 > bytes.size()) Fail("a word to patch lies past the end of the file");
    uint32_t v = 0;
    for (int i = 0; i < 4; ++i) v |= static_cast<uint32_t>(bytes[static_cast<size_t>(at) + i]) << (8 * i);
    return v;
  };
  auto addr = [&out](const std::string& label) -> int64_t {
    auto it = out.labels.find(label);
    if (it == out.labels.end()) Fail("undefined label \"" + label + "\"");
    return it->second;
  };

  std::memcpy(bytes.data(), "FORM", 4);
  // The FORM size counts everything after its own 8 bytes.
  put(4, static_cast<uint32_t>(pos - 8));
  for (size_t i = 0; i < chunks.size(); ++i) {
    const uint64_t base = bases[i];
    std::memcpy(&bytes[static_cast<size_t>(base - 8)], chunks[i].tag.data(), 4);
    put(base - 4, static_cast<uint32_t>(chunks[i].payload.Size()));
    if (chunks[i].payload.Size() > 0) {
      std::memcpy(&bytes[static_cast<size_t>(base)], chunks[i].payload.Bytes().data(), chunks[i].payload.Size());
    }
  }
  for (size_t i = 0; i < chunks.size(); ++i) {
    for (const ByteWriter::Fixup& f : chunks[i].payload.Fixups()) {
      const uint64_t at = bases[i] + f.at;
      // A fixup with a base label stores the difference of two addresses; bits in keepMask keep
      // the word's current value, and with keepMask 0 the whole word becomes the target.
      const int64_t target = addr(f.label) + f.addend - (f.base.empty() ? 0 : addr(f.base));
      put(at, (get(at) & f.keepMask) | (static_cast<uint32_t>(target) & ~f.keepMask));
    }
  }

  // The reference chains threaded through the code: each link's operand holds the distance to
  // the next link (variables keep the operand's top three bits).
  auto thread = [&](const Chains& chains, uint32_t keep) {
    // Only consecutive links are joined: links at 0x100 and 0x140 put 0x40 into the operand at
    // 0x104. The last link keeps its written operand, and the first is reached from its VARI or
    // FUNC entry.
    for (const std::string& name : chains.names) {
      const std::vector<Link> links = SortedLinks(chains, name);
      for (size_t k = 0; k + 1 < links.size(); ++k) {
        const int64_t here = addr(links[k].label);
        const int64_t distance = addr(links[k + 1].label) - here;
        const auto at = static_cast<uint64_t>(here + 4);
        put(at, (get(at) & keep) | (static_cast<uint32_t>(distance) & ~keep));
      }
    }
  };
  thread(m_variables, kVariableKeep);
  thread(m_functions, 0);

  // Corruptions of the laid-out bytes.
  for (const Corruption& c : corruptions) {
    switch (c.kind) {
      // The FORM size becomes one more than the bytes that follow its header.
      case Kind::FormSizeOffByOne: put(4, get(4) + 1); break;
      case Kind::ChunkPastEnd: {
        const size_t i = findChunk(c.tag);
        // The size becomes one more than the bytes from the payload start to the end of the file:
        // base 40 in a 100-byte file gives 61.
        put(bases[i] - 4, static_cast<uint32_t>(bytes.size() - bases[i] + 1));
        break;
      }
      case Kind::CountTooLarge: {
        const size_t i = findChunk(c.tag);
        const auto& sites = chunks[i].payload.CountSites();
        if (c.index < 0 || static_cast<size_t>(c.index) >= sites.size()) {
          Fail("chunk \"" + chunks[i].tag + "\" has no count " + std::to_string(c.index));
        }
        const ByteWriter::CountSite& site = sites[static_cast<size_t>(c.index)];
        uint64_t value = static_cast<uint64_t>(c.value);
        // A negative value asks for the smallest count that cannot fit: 10 bytes after the count
        // word with 4-byte records gives 10 / 4 + 1 = 3, which needs 12.
        if (c.value < 0) {
          if (site.recordSize == 0) Fail("count " + std::to_string(c.index) + " needs a value");
          const uint64_t left = chunks[i].payload.Size() - (site.at + 4);
          value = left / site.recordSize + 1;
        }
        put(bases[i] + site.at, static_cast<uint32_t>(value));
        break;
      }
      case Kind::SetOffset: {
        const size_t i = findChunk(c.tag);
        const auto& sites = chunks[i].payload.OffsetSites();
        if (c.index < 0 || static_cast<size_t>(c.index) >= sites.size()) {
          Fail("chunk \"" + chunks[i].tag + "\" has no offset " + std::to_string(c.index));
        }
        // A negative value points the offset exactly at the end of the file.
        const uint64_t value = c.value < 0 ? bytes.size() : static_cast<uint64_t>(c.value);
        put(bases[i] + sites[static_cast<size_t>(c.index)], static_cast<uint32_t>(value));
        break;
      }
      case Kind::ChainLeavesCodeEntry: {
        // A name with a variable chain is treated as a variable; otherwise the function chains are
        // searched.
        const bool function = m_variables.links.find(c.name) == m_variables.links.end();
        const Chains& chains = function ? m_functions : m_variables;
        const std::vector<Link> links = SortedLinks(chains, c.name);
        if (links.empty()) Fail("no reference chain for \"" + c.name + "\"");
        const std::string entry = (function ? "func#" : "vari#") + c.name;
        // The entry's reference count, the word after its name offset, goes up by one, and the
        // last link's operand now points at the end of its own code entry, so following that many
        // links steps out of the code.
        const auto count = static_cast<uint64_t>(addr(entry) + 4);
        put(count, get(count) + 1);
        const int64_t last = addr(links.back().label);
        const int64_t distance = addr(links.back().entryEnd) - last;
        const uint32_t keep = function ? 0 : kVariableKeep;
        const auto at = static_cast<uint64_t>(last + 4);
        put(at, (get(at) & keep) | (static_cast<uint32_t>(distance) & ~keep));
        break;
      }
      case Kind::NameWithoutTerminator:
      case Kind::PayloadSize:
      case Kind::DuplicateChunk: break;  // applied before the layout
    }
  }
  return out;
}

bool GameDataBuilder::WriteFile(const std::string& path, const std::vector<Corruption>& corruptions) const {
  // The file is truncated before writing; false means it could not be opened or the write failed.
  const std::vector<uint8_t> bytes = Build(corruptions);
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  if (!out) return false;
  out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  return static_cast<bool>(out);
}

// Walks chunk headers from just after FORM's 8 bytes and returns the offset of the first header
// whose first four bytes match the tag, or image.size() when none matches or the next header would
// not fit whole.
size_t FindChunk(const std::vector<uint8_t>& image, const char* tag) {
  size_t at = 8;
  while (at + 8 <= image.size() && std::memcmp(image.data() + at, tag, 4) != 0) {
    uint32_t length;
    std::memcpy(&length, image.data() + at + 4, 4);
    at += 8 + length;
  }
  return at + 8 <= image.size() ? at : image.size();
}

}  // namespace testsupport
