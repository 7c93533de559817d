/*
 * Checks the byte buffers scripts use: Buffer_Standard in its fixed, grow, wrap and vertex kinds,
 * the byte-only Buffer_Fast, the slot table behind CreateBuffer and GetBuffer, and the file,
 * Base64 and digest helpers. Values go in and out as doubles, 64-bit patterns or ScriptValue
 * texts, stored little-endian at a position that Write, Read, WriteBytes and ReadBytes move, while
 * Peek, Poke and Fill take offsets and leave it alone. Writes answer 0, -1 for a type not taken or
 * -2 for no room; a standard read past the end answers 0 with the value -3. BufferTest checks at
 * teardown that the memory manager's block count is back where it started.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "buffer/Buffer_Fast.h"
#include "buffer/Buffer_Standard.h"
#include "buffer/IBuffer.h"
#include "code/Code_Error.h"
#include "function/Function_Buffer.h"
#include "os/OS_Paths.h"
#include "platform/MemoryManager.h"
#include "testlib/RuntimeTest.h"
#include "testlib/TestHelpers.h"

using namespace testsupport;
using Bytes = std::vector<uint8_t>;

namespace {

// Numeric types take a bare double; the answer is Write's return code.
int WriteReal(IBuffer* b, int type, double v) { return b->Write(type, &v); }

// Texts go in a ScriptValue marked VALUE_STRING; the constant text is lent through a cast, as the
// value holds a char*.
int WriteText(IBuffer* b, int type, const char* text) {
  ScriptValue v{};
  v.str = const_cast<char*>(text);
  v.kind = VALUE_STRING;
  return b->Write(type, &v);
}

void PokeReal(IBuffer* b, int offset, int type, double v) { b->Poke(offset, type, &v); }

// Reads a real; the return code goes to *rc when asked for.
double ReadReal(IBuffer* b, int type, int* rc = nullptr) {
  ScriptValue v{};
  int r = b->Read(type, &v);
  if (rc) *rc = r;
  // Every read, even a failed one, leaves a real in the value.
  EXPECT_EQ(v.Kind(), VALUE_REAL);
  return v.real;
}

double PeekReal(IBuffer* b, int offset, int type) {
  ScriptValue v{};
  b->Peek(offset, type, &v);
  EXPECT_EQ(v.Kind(), VALUE_REAL);
  return v.real;
}

// Takes a string result and frees its text; nullopt for a null text.
std::optional<std::string> TakeText(ScriptValue& v) {
  EXPECT_EQ(v.Kind(), VALUE_STRING);
  // A null text after a string read is reported as nullopt, so a test can tell it from an empty
  // text.
  if (v.Kind() != VALUE_STRING || v.str == nullptr) return std::nullopt;
  std::string s = v.str;
  MemoryManager::Free(v.str);
  v.str = nullptr;
  return s;
}

// Covers the whole size m_Size, not just the used size.
Bytes Contents(const IBuffer& b) { return Bytes(b.m_pData, b.m_pData + b.m_Size); }

// Copies from the start and leaves the position and used size as they were.
void SetContents(IBuffer& b, const Bytes& bytes) {
  ASSERT_LE(bytes.size(), static_cast<size_t>(b.m_Size));
  std::memcpy(b.m_pData, bytes.data(), bytes.size());
}

Bytes Text(const std::string& s) { return Bytes(s.begin(), s.end()); }

// Every test must give back each block it takes. The buffer table is made before counting,
// since it lives until the runtime is reset.
class BufferTest : public testsupport::RuntimeTest {
 protected:
  void SetUp() override {
    RuntimeTest::SetUp();
    CountBlocks();
  }
  void TearDown() override {
    // Any buffer or text a test forgot to free shows as a higher count.
    EXPECT_EQ(MemoryManager::g_memory.BlockCount.load(), m_blocks);
    RuntimeTest::TearDown();
  }
  // BufferFileTest calls this again after its own setup, so what that setup keeps for good lies
  // outside the count.
  void CountBlocks() {
    if (GetBufferTableLength() == 0) AllocBufferSlot();
    m_blocks = MemoryManager::g_memory.BlockCount.load();
  }
  int32_t m_blocks = 0;
};

// ---- Element encodings ----

TEST_F(BufferTest, EveryFixedSizeTypeHasItsLittleEndianBytesAndReadsBack) {
  struct Case {
    int type;
    double value;
    Bytes bytes;
    double back;
  };
  const double nan = std::nan("");
  // Values are cut toward zero, then wrapped to the type's width: 257.9 becomes 257, whose low
  // byte is 1; -1 as U8 is 0xFF, read back as 255; 40000 as S16 is 0x9C40, read back as 40000 -
  // 65536 = -25536. For S32, 3e9 and NaN both become 0x80000000, the lowest int32. A bool byte is
  // 1 only above 0.5.
  const Case cases[] = {
      {BUFFER_U8, 257.9, {0x01}, 1},
      {BUFFER_U8, -1, {0xFF}, 255},
      {BUFFER_S8, -1.7, {0xFF}, -1},
      {BUFFER_S8, 200, {0xC8}, -56},
      {BUFFER_U16, 65537, {0x01, 0x00}, 1},
      {BUFFER_U16, -2, {0xFE, 0xFF}, 65534},
      {BUFFER_S16, -2, {0xFE, 0xFF}, -2},
      {BUFFER_S16, 40000, {0x40, 0x9C}, -25536},
      {BUFFER_U32, -1, {0xFF, 0xFF, 0xFF, 0xFF}, 4294967295.0},
      {BUFFER_U32, 4294967295.0, {0xFF, 0xFF, 0xFF, 0xFF}, 4294967295.0},
      {BUFFER_U32, 3000000000.7, {0x00, 0x5E, 0xD0, 0xB2}, 3000000000.0},
      {BUFFER_S32, -2.9, {0xFE, 0xFF, 0xFF, 0xFF}, -2},
      {BUFFER_S32, 3e9, {0x00, 0x00, 0x00, 0x80}, -2147483648.0},
      {BUFFER_S32, nan, {0x00, 0x00, 0x00, 0x80}, -2147483648.0},
      {BUFFER_F32, 0.1, {0xCD, 0xCC, 0xCC, 0x3D}, static_cast<double>(0.1f)},
      {BUFFER_F64, 1.5, {0, 0, 0, 0, 0, 0, 0xF8, 0x3F}, 1.5},
      {BUFFER_BOOL, 0.5, {0x00}, 0},
      {BUFFER_BOOL, 0.51, {0x01}, 1},
      {BUFFER_BOOL, 7, {0x01}, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "type " << c.type << " value " << c.value);
    // A fresh 16-byte buffer per case leaves room for the poke at offset 8 after an 8-byte F64.
    Buffer_Standard b(16, BUFFER_FIXED, 1);
    ASSERT_EQ(WriteReal(&b, c.type, c.value), 0);
    EXPECT_EQ(b.m_Position, static_cast<int>(c.bytes.size()));
    EXPECT_EQ(Buffer_TypeSize(c.type), static_cast<int>(c.bytes.size()));
    EXPECT_EQ(Bytes(b.m_pData, b.m_pData + c.bytes.size()), c.bytes);
    b.Seek(0, 0);
    int rc = 99;
    EXPECT_EQ(ReadReal(&b, c.type, &rc), c.back);
    EXPECT_EQ(rc, 0);
    // The read moves the position by the type's size, as the write did.
    EXPECT_EQ(b.m_Position, static_cast<int>(c.bytes.size()));
    // Peek and Poke encode and decode the same way.
    EXPECT_EQ(PeekReal(&b, 0, c.type), c.back);
    PokeReal(&b, 8, c.type, c.value);
    EXPECT_EQ(Bytes(b.m_pData + 8, b.m_pData + 8 + c.bytes.size()), c.bytes);
  }

  // A bool byte reads back as it is, not normalised.
  Buffer_Standard b(4, BUFFER_FIXED, 1);
  b.m_pData[0] = 7;
  EXPECT_EQ(ReadReal(&b, BUFFER_BOOL), 7);
}

TEST_F(BufferTest, U64MovesThePayloadBytesUnchanged) {
  Buffer_Standard b(8, BUFFER_FIXED, 1);
  const uint64_t bits = 0x0102030405060708ull;
  // The value is the 64-bit pattern itself, not a double, stored lowest byte first.
  ASSERT_EQ(b.Write(BUFFER_U64, &bits), 0);
  EXPECT_EQ(Contents(b), (Bytes{8, 7, 6, 5, 4, 3, 2, 1}));
  b.Seek(0, 0);
  ScriptValue v{};
  EXPECT_EQ(b.Read(BUFFER_U64, &v), 0);
  EXPECT_EQ(v.Kind(), VALUE_REAL);
  // The read puts the same bits back, with the kind still real.
  EXPECT_EQ(v.bits, bits);
  // Peek and Poke do not take this type.
  EXPECT_EQ(PeekReal(&b, 0, BUFFER_U64), 0);
  const uint64_t other = ~0ull;
  b.Poke(0, BUFFER_U64, &other);
  // The poke left byte 0 as written before.
  EXPECT_EQ(b.m_pData[0], 8);
}

TEST_F(BufferTest, StringsAndTextsAndTheirEnds) {
  Buffer_Standard b(8, BUFFER_FIXED, 1);
  ASSERT_EQ(WriteText(&b, BUFFER_STRING, "hi"), 0);
  ASSERT_EQ(WriteText(&b, BUFFER_TEXT, "abc"), 0);
  // "hi" takes three bytes with its zero, "abc" three without, so the position is 6.
  EXPECT_EQ(b.m_Position, 6);
  EXPECT_EQ(Bytes(b.m_pData, b.m_pData + 6), (Bytes{'h', 'i', 0, 'a', 'b', 'c'}));

  b.Seek(0, 0);
  ScriptValue v{};
  EXPECT_EQ(b.Read(BUFFER_STRING, &v), 0);
  EXPECT_EQ(TakeText(v), "hi");
  // The string read steps over its zero too.
  EXPECT_EQ(b.m_Position, 3);
  // A text runs to the first zero byte and the position moves one byte past it.
  EXPECT_EQ(b.Read(BUFFER_TEXT, &v), 0);
  EXPECT_EQ(TakeText(v), "abc");
  EXPECT_EQ(b.m_Position, 7);

  // "ab" written over "abc" reads back as "abc": no zero byte follows it.
  b.Seek(0, 3);
  ASSERT_EQ(WriteText(&b, BUFFER_TEXT, "ab"), 0);
  EXPECT_EQ(b.m_Position, 5);
  b.Seek(0, 3);
  b.Read(BUFFER_TEXT, &v);
  EXPECT_EQ(TakeText(v), "abc");

  // A string that does not fit is refused and nothing changes.
  const Bytes before = Contents(b);
  b.Seek(0, 5);
  // From 5, "xyz" and its zero need 4 bytes but only 3 remain.
  EXPECT_EQ(WriteText(&b, BUFFER_STRING, "xyz"), -2);
  EXPECT_EQ(Contents(b), before);

  // The used size ends a text too.
  Buffer_Standard g(0, BUFFER_GROW, 1);
  ASSERT_EQ(WriteText(&g, BUFFER_TEXT, "ab"), 0);
  // A grow buffer counts only the bytes written as used, here 2, with no zero after them.
  EXPECT_EQ(g.m_UsedSize, 2);
  g.Seek(0, 0);
  g.Read(BUFFER_TEXT, &v);
  EXPECT_EQ(TakeText(v), "ab");
  // The text stops at the used size, yet the position still steps one past it, as if over a zero.
  EXPECT_EQ(g.m_Position, 3);

  // Reading past the end gives -3, not a string.
  b.Seek(0, 8);
  EXPECT_EQ(ReadReal(&b, BUFFER_STRING), -3);
}

TEST_F(BufferTest, WriteStringAndReadStringCarryNullAsByte4) {
  Buffer_Standard b(16, BUFFER_FIXED, 1);
  ASSERT_EQ(b.WriteString("hello"), 0);
  // A null string is written as byte 4 and then a zero; "hello" took six bytes, so the position is
  // 8.
  ASSERT_EQ(b.WriteString(nullptr), 0);
  EXPECT_EQ(b.m_Position, 8);
  EXPECT_EQ(b.m_pData[6], 0x04);
  EXPECT_EQ(b.m_pData[7], 0x00);
  EXPECT_EQ(b.m_Scratch.Kind(), VALUE_REAL);  // the caller's text is not kept

  b.Seek(0, 0);
  char* s = b.ReadString();
  ASSERT_NE(s, nullptr);
  EXPECT_STREQ(s, "hello");
  MemoryManager::Free(s);
  // The 4-and-zero pair reads back as null, and the position moves past it.
  EXPECT_EQ(b.ReadString(), nullptr);
  EXPECT_EQ(b.m_Position, 8);
  // At the end there is no string to give.
  b.Seek(0, 16);
  EXPECT_EQ(b.ReadString(), nullptr);
  // A string that does not fit answers Write's -2.
  b.Seek(0, 14);
  // From 14, "long" and its zero need 5 bytes but only 2 remain.
  EXPECT_EQ(b.WriteString("long"), -2);
}

TEST_F(BufferTest, UnsupportedAndUnknownTypes) {
  Buffer_Standard b(8, BUFFER_FIXED, 1);
  // F16 has a number but is not taken; 0, 14 and -1 are no types at all. Each write fails and the
  // position stays.
  for (int type : {int{BUFFER_F16}, 0, 14, -1}) {
    SCOPED_TRACE(type);
    b.Seek(0, 0);
    EXPECT_EQ(WriteReal(&b, type, 1), -1);
    EXPECT_EQ(b.m_Position, 0);
  }
  // Reading type 7 still moves the position by its two bytes; unknown types by none.
  int rc = 0;
  EXPECT_EQ(ReadReal(&b, BUFFER_F16, &rc), 0);
  EXPECT_EQ(rc, -1);
  EXPECT_EQ(b.m_Position, 2);
  EXPECT_EQ(ReadReal(&b, 14, &rc), 0);
  EXPECT_EQ(rc, -1);
  EXPECT_EQ(b.m_Position, 2);
  EXPECT_EQ(Buffer_TypeSize(BUFFER_F16), 2);
  // Strings and texts have no fixed size, so they give 0 like unknown types.
  for (int type : {int{BUFFER_STRING}, int{BUFFER_TEXT}, 0, 14}) EXPECT_EQ(Buffer_TypeSize(type), 0);
}

// ---- Kinds, positions, alignment and wrap phase ----

TEST_F(BufferTest, FixedBufferRefusesWhatDoesNotFit) {
  Buffer_Standard b(4, BUFFER_FIXED, 1);
  // Four bytes fill the buffer exactly, so the next byte has no room.
  EXPECT_EQ(WriteReal(&b, BUFFER_U32, 0x01020304), 0);
  EXPECT_EQ(WriteReal(&b, BUFFER_U8, 9), -2);
  EXPECT_EQ(b.m_UsedSize, 4);
  EXPECT_EQ(Contents(b), (Bytes{4, 3, 2, 1}));

  // Past the end a read gives -3 and answers 0; an element cut by the end does too.
  int rc = 1;
  EXPECT_EQ(ReadReal(&b, BUFFER_U8, &rc), -3);
  EXPECT_EQ(rc, 0);
  b.Seek(0, 2);
  // Position 2 leaves two bytes, short of a U32: the value is -3 and the position stays at 2.
  EXPECT_EQ(ReadReal(&b, BUFFER_U32, &rc), -3);
  EXPECT_EQ(rc, 0);
  EXPECT_EQ(b.m_Position, 2);
  EXPECT_EQ(WriteReal(&b, BUFFER_U32, 1), -2);
  EXPECT_EQ(Contents(b), (Bytes{4, 3, 2, 1}));

  // The vertex kind follows the same rules.
  Buffer_Standard v(2, BUFFER_VBUFFER, 1);
  // A vertex buffer does not grow either; its size stays 2.
  EXPECT_EQ(WriteReal(&v, BUFFER_U32, 1), -2);
  EXPECT_EQ(v.m_Size, 2);
}

TEST_F(BufferTest, AlignmentPutsElementsOnMultiples) {
  Buffer_Standard b(16, BUFFER_FIXED, 4);
  EXPECT_EQ(b.m_Alignment, 4);
  // Alignment 4 applies both to the block's address and to each element's offset.
  EXPECT_EQ(reinterpret_cast<uintptr_t>(b.m_pData) % 4, 0u);
  std::memset(b.m_pData, 0xEE, 16);
  ASSERT_EQ(WriteReal(&b, BUFFER_U8, 1), 0);
  // The U8 goes at 0; the U32 is moved up to 4, the next multiple, and bytes 1 to 3 keep their
  // 0xEE.
  ASSERT_EQ(WriteReal(&b, BUFFER_U32, 0x0A0B0C0D), 0);
  EXPECT_EQ(b.m_Position, 8);
  EXPECT_EQ(Bytes(b.m_pData, b.m_pData + 8), (Bytes{1, 0xEE, 0xEE, 0xEE, 0x0D, 0x0C, 0x0B, 0x0A}));

  // From 1 the read rounds up to 4 first, as the write did.
  b.Seek(0, 1);
  EXPECT_EQ(ReadReal(&b, BUFFER_U32), 0x0A0B0C0D);
  EXPECT_EQ(b.m_Position, 8);

  // A failed write still leaves the position aligned.
  Buffer_Standard f(6, BUFFER_FIXED, 4);
  f.Seek(0, 1);
  // From 1 the write aligns to 4 and then finds only 2 bytes; the aligned position is kept after
  // the failure.
  EXPECT_EQ(WriteReal(&f, BUFFER_U32, 1), -2);
  EXPECT_EQ(f.m_Position, 4);
  f.Seek(0, 1);
  EXPECT_EQ(ReadReal(&f, BUFFER_U32), -3);
  EXPECT_EQ(f.m_Position, 4);
}

TEST_F(BufferTest, WrapBufferRunsRoundAndKeepsThePhase) {
  Buffer_Standard b(6, BUFFER_WRAP, 4);
  // The second U32 starts at stream offset 4, already a multiple of 4, and runs over the end.
  ASSERT_EQ(WriteReal(&b, BUFFER_U32, 0x11223344), 0);
  ASSERT_EQ(WriteReal(&b, BUFFER_U32, static_cast<double>(0xAABBCCDDu)), 0);
  // The second element took bytes 4, 5, 0 and 1.
  EXPECT_EQ(Contents(b), (Bytes{0xBB, 0xAA, 0x22, 0x11, 0xDD, 0xCC}));
  EXPECT_EQ(b.m_Position, 2);
  // The lap holding the position starts at stream offset 6, and 6 mod 4 = 2; a position p is
  // aligned when p + 2 is a multiple of 4, as position 2 is.
  EXPECT_EQ(b.m_WrapPhase, 2);
  // Stream offset 8 is position 2 on this lap.
  ASSERT_EQ(WriteReal(&b, BUFFER_U8, 0x77), 0);
  EXPECT_EQ(b.m_pData[2], 0x77);
  EXPECT_EQ(b.m_Position, 3);
  // Stream offset 12 is position 0 of the next lap, with phase 0 again.
  ASSERT_EQ(WriteReal(&b, BUFFER_U16, 0x5566), 0);
  EXPECT_EQ(b.m_pData[0], 0x66);
  EXPECT_EQ(b.m_Position, 2);
  EXPECT_EQ(b.m_WrapPhase, 0);

  // Reads take the same path.
  Buffer_Standard r(6, BUFFER_WRAP, 4);
  SetContents(r, {0xBB, 0xAA, 0x22, 0x11, 0xDD, 0xCC});
  // The first U32 takes bytes 0 to 3 and the second 4, 5, 0 and 1, as the writes did.
  EXPECT_EQ(ReadReal(&r, BUFFER_U32), 0x1122AABB);
  EXPECT_EQ(ReadReal(&r, BUFFER_U32), static_cast<double>(0xAABBCCDDu));
  EXPECT_EQ(r.m_Position, 2);
  EXPECT_EQ(r.m_WrapPhase, 2);
  EXPECT_EQ(ReadReal(&r, BUFFER_U8), 0x22);
}

TEST_F(BufferTest, WrapPositionAtTheEnd) {
  // A byte that fills the last place leaves the position at the size; the next write goes round.
  Buffer_Standard b(4, BUFFER_WRAP, 1);
  b.Seek(0, 3);
  ASSERT_EQ(WriteReal(&b, BUFFER_U8, 1), 0);
  // The position may equal the size; it goes round only when the next element starts.
  EXPECT_EQ(b.m_Position, 4);
  ASSERT_EQ(WriteReal(&b, BUFFER_U8, 2), 0);
  EXPECT_EQ(b.m_Position, 1);
  EXPECT_EQ(Contents(b), (Bytes{2, 0, 0, 1}));
  // A wider element that ends at the end leaves the position at 0.
  b.Seek(0, 2);
  ASSERT_EQ(WriteReal(&b, BUFFER_U16, 0x0304), 0);
  EXPECT_EQ(b.m_Position, 0);

  // Going round onto the next lap moves the phase by the size.
  Buffer_Standard p(5, BUFFER_WRAP, 4);
  p.Seek(0, 4);
  ASSERT_EQ(WriteReal(&p, BUFFER_U8, 1), 0);
  EXPECT_EQ(p.m_Position, 5);
  // The second lap starts at stream offset 5, so the byte lands at 8 - 5 = 3 and the phase is 5
  // mod 4 = 1.
  ASSERT_EQ(WriteReal(&p, BUFFER_U8, 2), 0);  // stream offset 8
  EXPECT_EQ(p.m_pData[3], 2);
  EXPECT_EQ(p.m_WrapPhase, 1);
  EXPECT_EQ(p.m_Position, 4);
}

TEST_F(BufferTest, WrapBufferOfSizeZeroDoesNothing) {
  // Every operation on a wrap buffer of size 0 gives its empty or failing answer: -2 on write, -3
  // as the read value, 0 from Seek and Peek, 0 bytes moved and a null digest; no call changes the
  // size.
  Buffer_Standard b(0, BUFFER_WRAP, 4);
  EXPECT_EQ(WriteReal(&b, BUFFER_U8, 1), -2);
  EXPECT_EQ(ReadReal(&b, BUFFER_U8), -3);
  EXPECT_EQ(b.Seek(1, -5), 0);
  EXPECT_EQ(b.Seek(1, 5), 0);
  EXPECT_EQ(PeekReal(&b, 3, BUFFER_U8), 0);
  PokeReal(&b, 3, BUFFER_U8, 1);
  b.Fill(0, 10, BUFFER_U8, nullptr, 0, true);
  const uint8_t src[3] = {1, 2, 3};
  EXPECT_EQ(b.WriteBytes(src, 1, 3), 0);
  uint8_t dst[3];
  EXPECT_EQ(b.ReadBytes(dst, 1, 3), 0);
  ScriptValue v{};
  b.Md5(&v, 0, 4);
  EXPECT_EQ(TakeText(v), std::nullopt);
  EXPECT_EQ(b.m_Size, 0);
}

TEST_F(BufferTest, GrowBufferDoublesAndKeepsItsBytes) {
  Buffer_Standard b(16, BUFFER_GROW, 1);
  // Twenty bytes into 16 double the size once, to 32; the new bytes are zero.
  for (int i = 0; i < 20; ++i) ASSERT_EQ(WriteReal(&b, BUFFER_U8, i + 1), 0);
  EXPECT_EQ(b.m_Size, 32);
  EXPECT_EQ(b.m_UsedSize, 20);
  for (int i = 0; i < 20; ++i) EXPECT_EQ(b.m_pData[i], i + 1);
  for (int i = 20; i < 32; ++i) EXPECT_EQ(b.m_pData[i], 0);

  // From size 0 growth starts at 16 bytes and doubles from there.
  Buffer_Standard z(0, BUFFER_GROW, 1);
  // From size 0 the first growth gives 16.
  ASSERT_EQ(WriteReal(&z, BUFFER_U32, 7), 0);
  EXPECT_EQ(z.m_Size, 16);
  EXPECT_EQ(z.m_UsedSize, 4);
  // Resizing also puts the position back to 0.
  z.Resize(0);
  EXPECT_EQ(z.m_Position, 0);
  // 41 bytes with the zero: 16 doubles to 32, still short, then to 64.
  ASSERT_EQ(WriteText(&z, BUFFER_STRING, std::string(40, 'x').c_str()), 0);
  EXPECT_EQ(z.m_Size, 64);
  EXPECT_EQ(z.m_UsedSize, 41);

  // An element that would take the buffer past the largest size is refused.
  Buffer_Standard big(4, BUFFER_GROW, 1);
  big.Seek(0, INT32_MAX);
  // From INT32_MAX a four-byte element would need a size past the int range; the write fails and
  // the size stays 4.
  EXPECT_EQ(WriteReal(&big, BUFFER_U32, 1), -2);
  EXPECT_EQ(big.m_Size, 4);
}

TEST_F(BufferTest, SeekBases) {
  struct Case {
    int kind, size, alignment, start, base, offset, position, phase;
  };
  // Base 0 counts from the start, 1 from the position and 2 back from the size; any other base
  // keeps the position. A fixed buffer clamps the result at 0, and for base 2 at the size, so 10 -
  // (-1) = 11 gives 10; base 1 has no upper bound but stops at INT32_MAX rather than overflow.
  const Case cases[] = {
      {BUFFER_FIXED, 10, 1, 3, 0, -5, 0, 0},
      {BUFFER_FIXED, 10, 1, 3, 0, 7, 7, 0},
      {BUFFER_FIXED, 10, 1, 3, 1, -10, 0, 0},
      {BUFFER_FIXED, 10, 1, 3, 1, 100, 103, 0},  // no upper bound
      {BUFFER_FIXED, 10, 1, 3, 2, 3, 7, 0},
      {BUFFER_FIXED, 10, 1, 3, 2, -1, 10, 0},
      {BUFFER_FIXED, 10, 1, 3, 2, 20, 0, 0},
      {BUFFER_FIXED, 10, 1, 3, 3, 5, 3, 0},  // unknown base
      {BUFFER_FIXED, 10, 1, INT32_MAX, 1, INT32_MAX, INT32_MAX, 0},
      {BUFFER_WRAP, 10, 1, 0, 1, -1, 9, 0},
      {BUFFER_WRAP, 10, 1, 5, 1, 27, 2, 0},
      {BUFFER_WRAP, 10, 1, 0, 1, -21, 9, 0},
      {BUFFER_WRAP, 6, 4, 0, 1, -1, 5, 2},
      {BUFFER_WRAP, 6, 4, 0, 1, 13, 1, 0},
      {BUFFER_WRAP, 6, 4, 0, 1, 7, 1, 2},
      {BUFFER_WRAP, 7, 1, 0, 1, INT32_MIN, 7 - static_cast<int>((2147483648LL) % 7), 0},
  };
  // A wrap buffer takes the result modulo its size into 0 to size - 1 and sets the phase of that
  // lap: with size 6, alignment 4, offset 7 falls in the lap starting at 6, phase 2; INT32_MIN
  // with size 7 lands at 7 - (2^31 mod 7) = 5. Seek itself does not align.
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "kind " << c.kind << " start " << c.start << " base " << c.base
                                    << " offset " << c.offset);
    Buffer_Standard b(c.size, c.kind, c.alignment);
    b.m_Position = c.start;
    EXPECT_EQ(b.Seek(c.base, c.offset), c.position);
    EXPECT_EQ(b.m_Position, c.position);
    EXPECT_EQ(b.m_WrapPhase, c.phase);
  }
}

TEST_F(BufferTest, PeekAndPokeStayInside) {
  Buffer_Standard b(8, BUFFER_FIXED, 4);
  b.Seek(0, 3);
  // Offset 6 is used as given although the buffer's alignment is 4.
  PokeReal(&b, 6, BUFFER_U16, 0x0102);
  EXPECT_EQ(PeekReal(&b, 6, BUFFER_U16), 0x0102);
  EXPECT_EQ(b.m_Position, 3);  // neither moves the position nor aligns
  PokeReal(&b, 1, BUFFER_U16, 0x0304);
  EXPECT_EQ(b.m_pData[1], 4);
  const Bytes before = Contents(b);
  // Where the element would cross either end, including at both int extremes, Poke writes nothing
  // and Peek gives 0.
  for (int offset : {-1, 7, 8, INT32_MAX, INT32_MIN}) {
    SCOPED_TRACE(offset);
    PokeReal(&b, offset, BUFFER_U16, 0xFFFF);
    PokeReal(&b, offset, BUFFER_F64, 1.0);
    EXPECT_EQ(PeekReal(&b, offset, BUFFER_U16), 0);
    EXPECT_EQ(PeekReal(&b, offset, BUFFER_F64), 0);
  }
  EXPECT_EQ(Contents(b), before);
  // Peek takes types 1 to 10 only; type 7 and 12 are not poked.
  EXPECT_EQ(PeekReal(&b, 0, BUFFER_F16), 0);
  EXPECT_EQ(PeekReal(&b, 0, BUFFER_STRING), 0);
  PokeReal(&b, 0, BUFFER_F16, 1.0);
  EXPECT_EQ(Contents(b), before);

  // Strings and texts are poked with and without their terminator.
  ScriptValue text{};
  text.str = const_cast<char*>("xy");
  text.kind = VALUE_STRING;
  Buffer_Standard s(6, BUFFER_FIXED, 1);
  std::memset(s.m_pData, 0xEE, 6);
  // BUFFER_STRING writes "xy" and its zero; BUFFER_TEXT writes only the two letters.
  s.Poke(0, BUFFER_STRING, &text);
  s.Poke(3, BUFFER_TEXT, &text);
  EXPECT_EQ(Contents(s), (Bytes{'x', 'y', 0, 'x', 'y', 0xEE}));
  s.Poke(5, BUFFER_TEXT, &text);  // does not fit
  EXPECT_EQ(s.m_pData[5], 0xEE);

  // Wrap: offsets are taken modulo the size and the bytes run round.
  Buffer_Standard w(6, BUFFER_WRAP, 1);
  // 16 mod 6 = 4: the low bytes 04 and 03 go at 4 and 5, then 02 and 01 go round to 0 and 1.
  PokeReal(&w, 16, BUFFER_U32, 0x01020304);
  EXPECT_EQ(Contents(w), (Bytes{2, 1, 0, 0, 4, 3}));
  EXPECT_EQ(PeekReal(&w, 4, BUFFER_U32), 0x01020304);
  EXPECT_EQ(PeekReal(&w, 4 + 6 * 1000, BUFFER_U32), 0x01020304);
  // A negative offset is not wrapped; the peek gives 0.
  EXPECT_EQ(PeekReal(&w, -2, BUFFER_U8), 0);

  // The used size follows a poke.
  Buffer_Standard g(4, BUFFER_GROW, 1);
  g.Resize(16);
  // Resize grows the size but not the used size, which stays 4.
  EXPECT_EQ(g.m_UsedSize, 4);
  PokeReal(&g, 10, BUFFER_U16, 1);
  // The two bytes at 10 end at 12, which becomes the used size.
  EXPECT_EQ(g.m_UsedSize, 12);
}

// ---- Fill ----

TEST_F(BufferTest, FillPlacesValuesInSlots) {
  struct Case {
    const char* name;
    int kind, size, alignment, offset, length, type;
    double value;
    int stride;
    bool zeroGaps;
    Bytes expected;  // before: every byte 0xEE
  };
  constexpr uint8_t E = 0xEE;
  // A slot is the stride when one is given, else the type's size rounded up to the alignment: with
  // alignment 4 a U16 filled from 2 starts at 4 and repeats every 4, the spare bytes zeroed or
  // kept by zeroGaps. A value wider than the stride is cut to it, a length of -1 runs to the end,
  // and an end too short for a whole value is zeroed or kept the same way. F16 and U64 fill
  // nothing.
  const Case cases[] = {
      {"all bytes", BUFFER_FIXED, 6, 1, 0, -1, BUFFER_U8, 7, 0, false, {7, 7, 7, 7, 7, 7}},
      {"stride, gaps kept", BUFFER_FIXED, 8, 1, 0, 8, BUFFER_U16, 0x0102, 3, false, {2, 1, E, 2, 1, E, 2, 1}},
      {"stride, gaps zeroed", BUFFER_FIXED, 8, 1, 0, 8, BUFFER_U16, 0x0102, 3, true, {2, 1, 0, 2, 1, 0, 2, 1}},
      {"value cut to the stride", BUFFER_FIXED, 6, 1, 0, 6, BUFFER_U32, 0x01020304, 2, false,
       {4, 3, 4, 3, 4, 3}},
      {"aligned slots, gaps zeroed", BUFFER_FIXED, 16, 4, 2, 12, BUFFER_U16, 0x0102, 0, true,
       {E, E, 0, 0, 2, 1, 0, 0, 2, 1, 0, 0, 2, 1, E, E}},
      {"aligned slots, gaps kept", BUFFER_FIXED, 16, 4, 2, 12, BUFFER_U16, 0x0102, 0, false,
       {E, E, E, E, 2, 1, E, E, 2, 1, E, E, 2, 1, E, E}},
      {"short rest zeroed", BUFFER_FIXED, 10, 4, 0, -1, BUFFER_U32, 0x01020304, 0, true,
       {4, 3, 2, 1, 4, 3, 2, 1, 0, 0}},
      {"short rest kept", BUFFER_FIXED, 10, 4, 0, -1, BUFFER_U32, 0x01020304, 0, false,
       {4, 3, 2, 1, 4, 3, 2, 1, E, E}},
      {"size cut at the end", BUFFER_FIXED, 6, 1, 4, 100, BUFFER_U8, 1, 0, false, {E, E, E, E, 1, 1}},
      {"offset past the end", BUFFER_FIXED, 6, 1, 6, 2, BUFFER_U8, 1, 0, true, {E, E, E, E, E, E}},
      {"negative offset", BUFFER_FIXED, 6, 1, -1, 2, BUFFER_U8, 1, 0, true, {E, E, E, E, E, E}},
      {"type 7", BUFFER_FIXED, 4, 1, 0, -1, BUFFER_F16, 1, 0, true, {E, E, E, E}},
      {"type 12", BUFFER_FIXED, 8, 1, 0, -1, BUFFER_U64, 1, 0, true, {E, E, E, E, E, E, E, E}},
      {"wrap round the end", BUFFER_WRAP, 6, 1, 10, 6, BUFFER_U16, 0x0102, 2, false, {2, 1, 2, 1, 2, 1}},
      {"wrap, element across the end", BUFFER_WRAP, 6, 1, 5, 4, BUFFER_U16, 0x0102, 0, false,
       {1, 2, 1, E, E, 2}},
      {"wrap, bytes many times round", BUFFER_WRAP, 4, 1, 2, 9, BUFFER_U8, 5, 0, false, {5, 5, 5, 5}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Buffer_Standard b(c.size, c.kind, c.alignment);
    std::memset(b.m_pData, 0xEE, static_cast<size_t>(c.size));
    // The position is moved to 1 first, so the check after the fill shows Fill leaves it.
    b.Seek(0, 1);
    b.Fill(c.offset, c.length, c.type, &c.value, c.stride, c.zeroGaps);
    EXPECT_EQ(Contents(b), c.expected);
    EXPECT_EQ(b.m_Position, 1);
  }

  // Texts fill without their terminator for type 13; an empty text fills nothing.
  Buffer_Standard t(5, BUFFER_FIXED, 1);
  ScriptValue text{};
  text.str = const_cast<char*>("ab");
  text.kind = VALUE_STRING;
  // Five bytes hold two copies of "ab"; the fifth cannot take a whole copy and, with gaps zeroed,
  // becomes 0.
  t.Fill(0, -1, BUFFER_TEXT, &text, 0, true);
  EXPECT_EQ(Contents(t), Text(std::string("abab\0", 5)));
  text.str = const_cast<char*>("");
  t.Fill(0, -1, BUFFER_TEXT, &text, 0, true);
  EXPECT_EQ(Contents(t), Text(std::string("abab\0", 5)));

  // The used size follows the pieces written.
  Buffer_Standard g(2, BUFFER_GROW, 1);
  g.Resize(8);
  const double one = 1;
  g.Fill(4, 2, BUFFER_U8, &one, 0, false);
  // Bytes 4 and 5 were written, so the used size is 6, where the fill ended.
  EXPECT_EQ(g.m_UsedSize, 6);
}

TEST_F(BufferTest, FillOfLongRegionsMatchesTheSlotBySlotFill) {
  // A wrap buffer fills slot by slot; within its end it must give a fixed buffer's bytes, however
  // many periods the region holds.
  struct Case {
    int size, alignment, offset, length, type, stride;
    bool zeroGaps;
  };
  const Case cases[] = {
      {9000, 1, 0, -1, BUFFER_U32, 0, true},   {9000, 4, 3, 8990, BUFFER_U16, 0, true},
      {9000, 8, 1, 8995, BUFFER_U32, 0, false}, {10001, 1, 2, -1, BUFFER_U16, 3, true},
      {10001, 1, 0, 9999, BUFFER_F64, 7, true}, {9000, 1, 5, 8000, BUFFER_U32, 4, false},
      {9000, 2, 0, 8999, BUFFER_F64, 0, true},  {20000, 1, 0, -1, BUFFER_U8, 5000, true},
  };
  const double value = 1234567.0;
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.size << " " << c.alignment << " " << c.offset << " " << c.type << " "
                                      << c.stride);
    Buffer_Standard fixed(c.size, BUFFER_FIXED, c.alignment), wrap(c.size, BUFFER_WRAP, c.alignment);
    std::memset(fixed.m_pData, 0xEE, static_cast<size_t>(c.size));
    std::memset(wrap.m_pData, 0xEE, static_cast<size_t>(c.size));
    fixed.m_UsedSize = wrap.m_UsedSize = 0;  // nothing written yet, so the fill's end shows
    fixed.Fill(c.offset, c.length, c.type, &value, c.stride, c.zeroGaps);
    // For the wrap buffer the rest of the buffer, size minus offset, is passed in place of a
    // negative length.
    wrap.Fill(c.offset, c.length < 0 ? c.size - c.offset : c.length, c.type, &value, c.stride, c.zeroGaps);
    EXPECT_EQ(Contents(fixed), Contents(wrap));
    // Both started with used size 0, so the used size shows where each fill ended.
    EXPECT_EQ(fixed.m_UsedSize, wrap.m_UsedSize);
  }
}

// ---- Copies ----

TEST_F(BufferTest, CopyBetweenKinds) {
  auto source = [](int kind, int size) {
    auto* b = new Buffer_Standard(size, kind, 1);
    for (int i = 0; i < size; ++i) b->m_pData[i] = static_cast<uint8_t>(10 + i);
    return b;
  };
  struct Case {
    const char* name;
    int srcKind, srcSize, srcOffset, count;
    int destKind, destSize, destOffset;
    Bytes expected;
  };
  // Offsets and counts are clamped to both buffers: from source offset 2, only 3 bytes fit after
  // destination offset 3. Grow buffers, and here a fixed one of size 0, grow to offset + count.
  // Wrap buffers go round on both sides: copying 10..17 into a wrap buffer of 5 from 3 writes
  // positions 3, 4, 0, 1, 2, 3, 4, 0, so 17 ends at 0 over the 15 written there first.
  const Case cases[] = {
      {"fixed to fixed, cut at both ends", BUFFER_FIXED, 8, 2, 10, BUFFER_FIXED, 6, 3, {0, 0, 0, 12, 13, 14}},
      {"negative count copies everything", BUFFER_FIXED, 3, 0, -1, BUFFER_FIXED, 4, 0, {10, 11, 12, 0}},
      {"negative offsets count as 0", BUFFER_FIXED, 3, -5, 2, BUFFER_FIXED, 3, -2, {10, 11, 0}},
      {"destination offset past the end", BUFFER_FIXED, 3, 0, 3, BUFFER_FIXED, 3, 3, {0, 0, 0}},
      {"fixed to grow", BUFFER_FIXED, 4, 0, 4, BUFFER_GROW, 2, 3, {0, 0, 0, 10, 11, 12, 13}},
      {"to a fixed buffer of size 0", BUFFER_FIXED, 2, 0, -1, BUFFER_FIXED, 0, 1, {0, 10, 11}},
      {"fixed to wrap", BUFFER_FIXED, 8, 0, 8, BUFFER_WRAP, 5, 3, {17, 13, 14, 15, 16}},
      {"wrap source runs round", BUFFER_WRAP, 8, 6, 4, BUFFER_FIXED, 6, 1, {0, 16, 17, 10, 11, 0}},
      {"wrap to wrap", BUFFER_WRAP, 3, 2, 5, BUFFER_WRAP, 4, 2, {11, 12, 10, 10}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Buffer_Standard* src = source(c.srcKind, c.srcSize);
    Buffer_Standard dest(c.destSize, c.destKind, 1);
    src->Copy(c.srcOffset, c.count, &dest, c.destOffset);
    EXPECT_EQ(Contents(dest), c.expected);
    delete src;
  }

  // Into a grow buffer beyond its end: exactly offset + count, used size following.
  Buffer_Standard* src = source(BUFFER_FIXED, 4);
  Buffer_Standard g(2, BUFFER_GROW, 1);
  g.Resize(4);
  // The used size is set by hand so the copies' effect on it shows.
  g.m_UsedSize = 1;
  src->Copy(0, 2, &g, 1);
  // The copy ends at 1 + 2 = 3, which becomes the used size.
  EXPECT_EQ(g.m_UsedSize, 3);
  // Four bytes at 6 need a size of 10; the buffer grows to exactly that rather than doubling.
  src->Copy(0, -1, &g, 6);
  EXPECT_EQ(g.m_Size, 10);
  EXPECT_EQ(g.m_UsedSize, 10);
  src->Copy(0, 4, nullptr, 0);  // no destination: nothing
  delete src;

  // A grow buffer copied into itself past its end keeps its source bytes through the resize.
  Buffer_Standard self(4, BUFFER_GROW, 1);
  SetContents(self, {1, 2, 3, 4});
  // Source and destination are one buffer needing size 6; the bytes copied are those before the
  // resize.
  self.Copy(0, 4, &self, 2);
  EXPECT_EQ(Contents(self), (Bytes{1, 2, 1, 2, 3, 4}));
}

TEST_F(BufferTest, CopyMemoryRulesAndTheirAnswers) {
  const uint8_t src[5] = {1, 2, 3, 4, 5};
  uint8_t dest[4] = {};
  EXPECT_EQ(CopyMemoryRegion(dest, 4, src, 5, 3, 4, 2, true, true), 2);
  EXPECT_EQ(Bytes(dest, dest + 4), (Bytes{1, 2, 4, 5}));
  // An empty source, no room in the destination, a null source or a destination offset at its end
  // each answer -1.
  EXPECT_EQ(CopyMemoryRegion(dest, 4, src, 0, 0, 1, 0, false, false), -1);
  EXPECT_EQ(CopyMemoryRegion(dest, 0, src, 5, 0, 1, 0, false, false), -1);
  EXPECT_EQ(CopyMemoryRegion(dest, 4, nullptr, 5, 0, 1, 0, false, false), -1);
  EXPECT_EQ(CopyMemoryRegion(dest, 4, src, 5, 0, 2, 1, false, false), 3);
  EXPECT_EQ(CopyMemoryRegion(dest, 4, src, 5, 0, 2, 4, false, false), -1);
  // Huge offsets and counts stay inside both blocks.
  EXPECT_EQ(CopyMemoryRegion(dest, 4, src, 5, INT32_MAX, INT32_MAX, 3, false, false), 4);
  // The source offset is held to the last byte, 5, which lands at the last destination place.
  EXPECT_EQ(dest[3], 5);
  EXPECT_EQ(CopyMemoryRegion(dest, 4, src, 5, INT32_MIN, 7, INT32_MIN, true, true), 3);

  Buffer_Standard b(4, BUFFER_FIXED, 1);
  // Count -1 takes the whole source, but from buffer offset 1 only three bytes fit; 4 comes back,
  // one past the last byte written.
  EXPECT_EQ(CopyMemoryToBuffer(&b, src, 5, 0, -1, 1, false, false, false), 4);
  EXPECT_EQ(Contents(b), (Bytes{0, 1, 2, 3}));
  EXPECT_EQ(CopyMemoryToBuffer(nullptr, src, 5, 0, -1, 1, false, false, false), -1);
  Buffer_Standard g(0, BUFFER_GROW, 1);
  // The negative destination offset counts as 0, and the grow buffer takes exactly the 3 bytes.
  EXPECT_EQ(CopyMemoryToBuffer(&g, src, 5, 1, 3, -4, true, false, false), 3);
  EXPECT_EQ(Contents(g), (Bytes{2, 3, 4}));
  // An offset of INT32_MAX is refused without growing the buffer.
  EXPECT_EQ(CopyMemoryToBuffer(&g, src, 5, 0, 1, INT32_MAX, true, false, false), -1);
  EXPECT_EQ(g.m_Size, 3);
}

TEST_F(BufferTest, WriteBytesAndReadBytes) {
  const uint8_t src[6] = {1, 2, 3, 4, 5, 6};
  uint8_t out[8] = {};

  Buffer_Standard f(4, BUFFER_FIXED, 4);
  f.m_Position = 1;
  // From position 1 only three bytes fit; the position ends at 4 without first rounding up to the
  // alignment.
  EXPECT_EQ(f.WriteBytes(src, 2, 3), 3);  // cut to what fits, no alignment
  EXPECT_EQ(Contents(f), (Bytes{0, 1, 2, 3}));
  EXPECT_EQ(f.m_Position, 4);
  EXPECT_EQ(f.WriteBytes(src, 1, 1), 0);
  f.m_Position = -3;  // counts as 0
  EXPECT_EQ(f.ReadBytes(out, 1, 8), 4);
  EXPECT_EQ(Bytes(out, out + 4), (Bytes{0, 1, 2, 3}));
  EXPECT_EQ(f.ReadBytes(out, 1, 1), 0);
  // Extreme or negative arguments move nothing.
  EXPECT_EQ(f.WriteBytes(src, INT32_MAX, INT32_MAX), 0);
  EXPECT_EQ(f.WriteBytes(src, -1, 3), 0);

  Buffer_Standard g(2, BUFFER_GROW, 1);
  g.m_Position = 1;
  EXPECT_EQ(g.WriteBytes(src, 1, 6), 6);
  EXPECT_EQ(g.m_Size, 7);  // exactly position + bytes
  EXPECT_EQ(g.m_UsedSize, 7);
  EXPECT_EQ(g.m_Position, 7);
  EXPECT_EQ(Contents(g), (Bytes{0, 1, 2, 3, 4, 5, 6}));

  Buffer_Standard w(4, BUFFER_WRAP, 1);
  w.m_Position = 6;  // taken modulo the size first
  // 6 mod 4 = 2: the bytes land at 2, 3, 0, 1, 2, 3, later ones over earlier ones, and the
  // position ends at 0.
  EXPECT_EQ(w.WriteBytes(src, 1, 6), 6);
  EXPECT_EQ(Contents(w), (Bytes{3, 4, 5, 6}));
  EXPECT_EQ(w.m_Position, 0);
  w.m_Position = 3;
  // From 3 the read goes round the same way, ending at 1.
  EXPECT_EQ(w.ReadBytes(out, 1, 6), 6);
  EXPECT_EQ(Bytes(out, out + 6), (Bytes{6, 3, 4, 5, 6, 3}));
  EXPECT_EQ(w.m_Position, 1);
}

// ---- Resize ----

TEST_F(BufferTest, ResizeKeepsBytesAndRefusesNegativeSizes) {
  Buffer_Standard b(6, BUFFER_FIXED, 8);
  SetContents(b, {1, 2, 3, 4, 5, 6});
  b.Resize(8);
  EXPECT_EQ(Contents(b), (Bytes{1, 2, 3, 4, 5, 6, 0, 0}));
  EXPECT_EQ(reinterpret_cast<uintptr_t>(b.m_pData) % 8, 0u);
  // The block is the size plus the alignment, 8 + 8 = 16, leaving room to put the data on a
  // multiple of 8.
  EXPECT_EQ(b.m_AllocSize, 16);

  b.m_Position = 5;
  b.m_WrapPhase = 3;
  // Shrinking keeps the leading bytes and sets the position and phase to 0 and the used size to
  // the new size.
  b.Resize(5);
  EXPECT_EQ(Contents(b), (Bytes{1, 2, 3, 4, 5}));
  EXPECT_EQ(b.m_Position, 0);
  EXPECT_EQ(b.m_WrapPhase, 0);
  EXPECT_EQ(b.m_UsedSize, 5);

  uint8_t* data = b.m_pData;
  b.Resize(-1);
  // Both sizes are refused: the size and the block stay as they were.
  b.Resize(INT32_MAX);
  EXPECT_EQ(b.m_Size, 5);
  EXPECT_EQ(b.m_pData, data);

  // A buffer over lent memory leaves it to its owner and takes a block of its own.
  Bytes lent{9, 8, 7};
  Buffer_Standard over(lent.data(), 3, BUFFER_FIXED, 1, false);
  over.Resize(4);
  EXPECT_EQ(Contents(over), (Bytes{9, 8, 7, 0}));
  EXPECT_EQ(over.m_OwnsMemory, 1);
  over.m_pData[0] = 1;
  // Writes after the resize go to the new block and leave the lent bytes alone.
  EXPECT_EQ(lent[0], 9);
}

// ---- Buffer_Fast ----

TEST_F(BufferTest, FastBufferTakesBytesOnly) {
  Buffer_Fast b(3, 4);
  // 258.7 is cut to 258, whose low byte is 2.
  EXPECT_EQ(WriteReal(&b, BUFFER_U8, 258.7), 0);
  EXPECT_EQ(WriteReal(&b, BUFFER_U8, -1), 0);  // no alignment
  EXPECT_EQ(b.m_Position, 2);
  // Any type but U8 answers -4 and writes nothing.
  EXPECT_EQ(WriteReal(&b, BUFFER_S8, 1), -4);
  EXPECT_EQ(WriteReal(&b, BUFFER_U8, 3), 0);
  EXPECT_EQ(WriteReal(&b, BUFFER_U8, 4), -2);
  EXPECT_EQ(Contents(b), (Bytes{2, 255, 3}));

  b.Seek(0, 1);
  int rc = 0;
  EXPECT_EQ(ReadReal(&b, BUFFER_U8, &rc), 255);
  EXPECT_EQ(rc, 0);
  EXPECT_EQ(ReadReal(&b, BUFFER_U16, &rc), 0);
  EXPECT_EQ(rc, -4);
  b.Seek(0, 3);
  EXPECT_EQ(ReadReal(&b, BUFFER_U8, &rc), 0);
  // Past the end a fast read answers -2 with the value 0, where a standard buffer answers 0 with
  // the value -3.
  EXPECT_EQ(rc, -2);

  PokeReal(&b, 2, BUFFER_U8, 9);
  PokeReal(&b, 3, BUFFER_U8, 9);
  PokeReal(&b, -1, BUFFER_U8, 9);
  PokeReal(&b, 0, BUFFER_U16, 9);
  // Only the poke at 2 changed a byte: 3 and -1 are outside, and U16 is not taken.
  EXPECT_EQ(Contents(b), (Bytes{2, 255, 9}));
  EXPECT_EQ(PeekReal(&b, 2, BUFFER_U8), 9);
  EXPECT_EQ(PeekReal(&b, 3, BUFFER_U8), 0);
  EXPECT_EQ(PeekReal(&b, 0, BUFFER_U16), 0);
  EXPECT_EQ(b.ReadString(), nullptr);
}

// ---- The table ----

TEST_F(BufferTest, TableCreatesReusesAndGrows) {
  const int a = CreateBuffer(4, BUFFER_FIXED, 1);
  const int b = CreateBuffer(4, BUFFER_FAST, 1);
  ASSERT_GE(a, 0);
  EXPECT_NE(dynamic_cast<Buffer_Standard*>(GetBuffer(a)), nullptr);
  EXPECT_NE(dynamic_cast<Buffer_Fast*>(GetBuffer(b)), nullptr);
  // m_Type keeps the kind asked for.
  EXPECT_EQ(GetBuffer(b)->m_Type, BUFFER_FAST);
  DeleteBuffer(a);
  EXPECT_EQ(GetBuffer(a), nullptr);
  EXPECT_EQ(CreateBuffer(1, BUFFER_GROW, 1), a);  // lowest free slot first
  DeleteBuffer(a);
  DeleteBuffer(b);
  DeleteBuffer(b);  // names no buffer: nothing
  EXPECT_EQ(GetBuffer(-1), nullptr);
  // Indexes below 0 or at the table length give null.
  EXPECT_EQ(GetBuffer(GetBufferTableLength()), nullptr);

  // Filling every slot makes the table twice as long, the first new slot coming next.
  const int length = GetBufferTableLength();
  std::vector<int> made;
  // Fills every free slot below the length; the last pass, at the length, makes nothing, so the
  // table is full but not yet grown.
  for (int i = 0; i <= length; ++i) {
    if (GetBuffer(i) == nullptr && i < length) made.push_back(CreateBuffer(0, BUFFER_FIXED, 1));
  }
  EXPECT_EQ(GetBufferTableLength(), length);
  // One more buffer finds no free slot: the table doubles and the new buffer takes index length,
  // the first added slot, leaving length + 1 empty.
  made.push_back(CreateBuffer(0, BUFFER_FIXED, 1));
  EXPECT_EQ(made.back(), length);
  EXPECT_EQ(GetBufferTableLength(), 2 * length);
  EXPECT_EQ(GetBuffer(length + 1), nullptr);
  for (int i : made) DeleteBuffer(i);
}

TEST_F(BufferTest, AlignmentIsThePowerOfTwoOfTheLowNineBits) {
  // Only the low nine bits count, so 512 and 1024 ask for nothing and get 1.
  const std::pair<int, int> cases[] = {{1, 1}, {0, 1}, {3, 4}, {8, 8}, {256, 256}, {511, 512},
                                       {512, 1}, {600, 128}, {1024, 1}, {-1, 512}};
  for (auto [asked, given] : cases) {
    SCOPED_TRACE(asked);
    const int index = CreateBuffer(5, BUFFER_GROW, asked);
    IBuffer* b = GetBuffer(index);
    EXPECT_EQ(b->m_Alignment, given);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(b->m_pData) % static_cast<uintptr_t>(given), 0u);
    // The block is the size plus the alignment, room to move the data onto a multiple.
    EXPECT_EQ(b->m_AllocSize, 5 + given);
    EXPECT_EQ(b->m_UsedSize, 5);
    EXPECT_EQ(b->m_InUseCount, 0);
    DeleteBuffer(index);
  }
}

TEST_F(BufferTest, BufferOverMemoryFreesItOnlyWhenItOwnsIt) {
  uint8_t* block = static_cast<uint8_t*>(MemoryManager::Alloc(3, __FILE__, __LINE__, true));
  block[0] = 42;
  // Passing true gives the block to the buffer, so DeleteBuffer frees it and the count at teardown
  // still matches.
  const int owned = CreateBufferFromMemory(block, 3, true);
  IBuffer* b = GetBuffer(owned);
  EXPECT_EQ(b->m_pData, block);
  // A buffer over memory is a fixed one with alignment 1.
  EXPECT_EQ(b->m_Type, BUFFER_FIXED);
  EXPECT_EQ(b->m_Alignment, 1);
  EXPECT_EQ(ReadReal(b, BUFFER_U8), 42);
  DeleteBuffer(owned);  // the block goes with it

  uint8_t mine[2] = {1, 2};
  const int lent = CreateBufferFromMemory(mine, 2, false);
  EXPECT_EQ(WriteReal(GetBuffer(lent), BUFFER_U16, 0x0304), 0);
  DeleteBuffer(lent);
  // The write went into the lent array, which stays with its owner after DeleteBuffer.
  EXPECT_EQ(mine[0], 4);

  // The empty buffer grows as a load fills it.
  Buffer_Standard empty;
  EXPECT_EQ(empty.m_Type, BUFFER_GROW);
  EXPECT_EQ(empty.m_pRawData, nullptr);
  EXPECT_EQ(WriteReal(&empty, BUFFER_U8, 1), 0);
  // The first write allocates kFirstGrowSize bytes.
  EXPECT_EQ(empty.m_Size, kFirstGrowSize);
}

TEST_F(BufferTest, UnknownKindIsFatal) {
  {
    ProcessExitTrap trap;
    MessageBoxRecorder boxes;
    try {
      // Kind 5 is none of the known kinds: the fatal error shows a box and ends the process,
      // caught here as ProcessExited.
      CreateBuffer(4, 5, 1);
      ADD_FAILURE() << "no fatal error";
    } catch (const ProcessExited& e) {
      EXPECT_EQ(e.status, kFatalExitStatus);
    }
    ASSERT_EQ(boxes.boxes().size(), 1u);
    EXPECT_THAT(boxes.boxes()[0].text,
                ::testing::HasSubstr("Unknown buffer type, should be one of buffer_fixed, buffer_grow, "
                                     "buffer_wrap, buffer_fast, buffer_vbuffer\r\n"));
  }
  Error_ResetState();  // the report kept its text as error_last
  // With errors suppressed the same call only raises errorFlag and answers -1.
  g_base.errorSuppressed = true;
  g_base.errorFlag = false;
  auto freeSlots = [] {
    int n = 0;
    for (int i = 0; i < GetBufferTableLength(); ++i) n += GetBuffer(i) == nullptr;
    return n;
  };
  const int before = freeSlots();
  EXPECT_EQ(CreateBuffer(4, -1, 1), -1);
  EXPECT_TRUE(g_base.errorFlag.load());
  EXPECT_EQ(freeSlots(), before);  // no slot was filled
}

// ---- Files, encodings, digests ----

// A game in a temporary folder: its data file in game/, its save area in data/runner/save/.
class BufferFileTest : public BufferTest {
 protected:
  void SetUp() override {
    // Skips BufferTest::SetUp so the blocks are counted only once the folders, environment and
    // game file path are set.
    RuntimeTest::SetUp();
    std::filesystem::create_directories(m_dir.path() / "game");
    std::filesystem::create_directories(m_dir.path() / "data" / "runner" / "save");
    // HOME and XDG_DATA_HOME point into the folder for the test's life and are restored in
    // TearDown after the block check.
    m_home.emplace("HOME", m_dir.path().c_str());
    m_data.emplace("XDG_DATA_HOME", (m_dir.path() / "data").c_str());
    SetGameFilePath((m_dir.path() / "game" / "data.win").c_str());
    SetSaveAreaGameInfo("save", 0);
    // The paths are cached before the blocks are counted.
    GetGameDirectory();
    GetSaveDirectory();
    CountBlocks();
  }
  void TearDown() override {
    BufferTest::TearDown();
    m_data.reset();
    m_home.reset();
  }
  void PutFile(const std::filesystem::path& path, const std::string& bytes) {
    std::ofstream out(path, std::ios::binary);
    out << bytes;
  }
  std::filesystem::path SavePath(const char* name) { return m_dir.path() / "data" / "runner" / "save" / name; }

  TempDir m_dir;
  std::optional<EnvOverride> m_home, m_data;
};

TEST_F(BufferFileTest, SaveWritesARegionIntoTheSaveArea) {
  Buffer_Standard b(6, BUFFER_FIXED, 1);
  SetContents(b, Text("abcdef"));
  b.m_UsedSize = 2;
  // Three bytes from offset 2.
  EXPECT_TRUE(b.Save("part.bin", 2, 3));
  EXPECT_EQ(ReadFile(SavePath("part.bin").string()), "cde");
  EXPECT_TRUE(b.Save("whole.bin", 0, -1));  // the whole size, not the used size
  EXPECT_EQ(ReadFile(SavePath("whole.bin").string()), "abcdef");
  EXPECT_TRUE(b.Save("tail.bin", 99, 10));  // offset clamped, size cut
  EXPECT_EQ(ReadFile(SavePath("tail.bin").string()), "f");
}

TEST_F(BufferFileTest, LoadReadsTheSaveAreaThenTheGameFolder) {
  PutFile(SavePath("") / "both.bin", "saved");
  PutFile(m_dir.path() / "game" / "both.bin", "game!");
  PutFile(m_dir.path() / "game" / "only.bin", "0123456789");

  Buffer_Standard empty;
  // The save area is read first, so "saved" wins over "game!"; the default buffer grows to the
  // file's five bytes.
  EXPECT_TRUE(empty.Load("both.bin", 0, -1, 0));
  EXPECT_EQ(Contents(empty), Text("saved"));
  EXPECT_EQ(empty.m_UsedSize, 5);

  Buffer_Standard fixed(6, BUFFER_FIXED, 1);
  // From file offset 3 into buffer offset 2, cut to the 4 bytes left in the buffer.
  EXPECT_TRUE(fixed.Load("only.bin", 3, 100, 2));  // cut to what fits
  EXPECT_EQ(Contents(fixed), Text(std::string("\0\0" "3456", 6)));

  Buffer_Standard wrap(4, BUFFER_WRAP, 1);
  // Six bytes from buffer offset 2 go round the four-byte wrap buffer, later bytes over earlier
  // ones.
  EXPECT_TRUE(wrap.Load("only.bin", 0, 6, 2));
  EXPECT_EQ(Contents(wrap), Text("2345"));

  // A missing file, an http name or an https name fails.
  for (const char* name : {"missing.bin", "http://x", "https://x"}) {
    SCOPED_TRACE(name);
    EXPECT_FALSE(fixed.Load(name, 0, -1, 0));
  }
  // Refused by their names, even where such files would be found.
  for (const char* dir : {"http:", "https:"}) {
    std::filesystem::create_directories(SavePath(dir));
    PutFile(SavePath(dir) / "x", "x");
  }
  EXPECT_FALSE(fixed.Load("http://x", 0, -1, 0));
  EXPECT_FALSE(fixed.Load("https://x", 0, -1, 0));
}

TEST_F(BufferTest, Base64EncodeAndDecode) {
  Buffer_Standard b(5, BUFFER_FIXED, 1);
  SetContents(b, Text("hello"));
  ScriptValue v{};
  b.Base64Encode(&v, 0, -1);
  EXPECT_EQ(TakeText(v), "aGVsbG8=");
  b.Base64Encode(&v, 1, 3);
  EXPECT_EQ(TakeText(v), "ZWxs");
  b.Base64Encode(&v, -4, 2);
  EXPECT_EQ(TakeText(v), "aGU=");

  // With a negative size every byte of the room is copied: the decoded ones, then zeros.
  Buffer_Standard empty;
  EXPECT_TRUE(empty.Base64Decode("aGVsbG8=", 0, -1));
  EXPECT_EQ(Contents(empty), Text(std::string("hello\0\0\0\0\0", 10)));

  Buffer_Standard fixed(6, BUFFER_FIXED, 1);
  std::memset(fixed.m_pData, '.', 6);
  // Offset 2 and size 3: only three decoded bytes go in, and the other bytes keep their dots.
  EXPECT_TRUE(fixed.Base64Decode("aGVsbG8=", 2, 3));
  EXPECT_EQ(Contents(fixed), Text("..hel."));
  // A null text is refused.
  EXPECT_FALSE(fixed.Base64Decode(nullptr, 0, -1));

  Buffer_Standard none(0, BUFFER_FIXED, 1);
  none.Base64Encode(&v, 0, -1);
  // A buffer of size 0 encodes to an empty text, where its digest is null.
  EXPECT_EQ(TakeText(v), "");
}

TEST_F(BufferTest, DigestsOfRegions) {
  struct Case {
    const char* name;
    int kind;
    std::string contents;
    int offset, size;
    const char* md5;
    const char* sha1;
  };
  // Regions are clamped and cut as for Save: offset 1 of "xabc" with size 100 is "abc". A wrap
  // region starting at 2 of "bca" reads "abc", and -3 over three bytes starts at 0 and runs round
  // to "abcabc". An empty region still has a digest, but a buffer of size 0 gives null.
  const Case cases[] = {
      {"whole", BUFFER_FIXED, "abc", 0, -1, "900150983cd24fb0d6963f7d28e17f72",
       "a9993e364706816aba3e25717850c26c9cd0d89d"},
      {"clamped and cut", BUFFER_FIXED, "xabc", 1, 100, "900150983cd24fb0d6963f7d28e17f72",
       "a9993e364706816aba3e25717850c26c9cd0d89d"},
      {"empty region", BUFFER_FIXED, "abc", 0, 0, "d41d8cd98f00b204e9800998ecf8427e",
       "da39a3ee5e6b4b0d3255bfef95601890afd80709"},
      {"wrap round the end", BUFFER_WRAP, "bca", 2, 3, "900150983cd24fb0d6963f7d28e17f72",
       "a9993e364706816aba3e25717850c26c9cd0d89d"},
      {"wrap more than once round", BUFFER_WRAP, "abc", -3, 6, "440ac85892ca43ad26d44c7ad9d47d3e",
       "f8c1d87006fbf7e5cc4b026c3138bc046883dc71"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Buffer_Standard b(static_cast<int>(c.contents.size()), c.kind, 1);
    SetContents(b, Text(c.contents));
    ScriptValue v{};
    b.Md5(&v, c.offset, c.size);
    EXPECT_EQ(TakeText(v), c.md5);
    b.Sha1(&v, c.offset, c.size);
    EXPECT_EQ(TakeText(v), c.sha1);
  }
  Buffer_Standard none(0, BUFFER_FIXED, 1);
  ScriptValue v{};
  none.Sha1(&v, 0, -1);
  EXPECT_EQ(TakeText(v), std::nullopt);
}

TEST_F(BufferTest, GetSurfaceCopiesNothingWithoutSurfaces) {
  Buffer_Standard b(16, BUFFER_FIXED, 1);
  std::memset(b.m_pData, 0xEE, 16);
  Buffer_GetSurface(&b, 0, 0, 0, 0);
  // With no surfaces no byte changes and the position stays 0.
  EXPECT_EQ(Contents(b), Bytes(16, 0xEE));
  EXPECT_EQ(b.m_Position, 0);
}

}  // namespace
