/*
 * Checks the CRC-32, MD5, SHA-1 and Base64 helpers against fixed expected values. CRC32String and
 * CRC32Buffer are compared with each other and with values that skip the final inversion. MD5 and
 * SHA-1 digests are checked both in one call and through the init, update and finish sequence fed
 * in chunks, which must give the same result. The SHA-1 tests also read the context's flags to
 * show what happens on input after a result and on length overflow. The Base64 tests fill output
 * buffers with sentinel bytes so that any write past the stated size or capacity shows up.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "support/Base64.h"
#include "support/CRC32.h"
#include "support/MD5.h"
#include "support/SHA1.h"

namespace {

using namespace std::string_literals;

// ---- CRC-32 (no final inversion) ----

TEST(CRC32, TableIsTheReflectedPolynomialTable) {
  EXPECT_EQ(CRC32Table[0], 0x00000000u);
  EXPECT_EQ(CRC32Table[1], 0x77073096u);
  // In a reflected table, entry 128 (byte 0x80) shifts its single set bit out on the eighth step,
  // so it equals the polynomial itself.
  EXPECT_EQ(CRC32Table[128], 0xEDB88320u);
  EXPECT_EQ(CRC32Table[255], 0x2D02EF8Du);
}

// Each expected value XORed with 0xFFFFFFFF gives the usual CRC, e.g. 0xCADBBE3D becomes
// 0x352441C2; with no bytes, the start value 0xFFFFFFFF comes back unchanged, and a null text
// counts as empty.
TEST(CRC32, StringIsTheComplementOfTheUsualCrc) {
  struct { const char* text; uint32_t crc; } cases[] = {
      {"abc", 0xCADBBE3Du},        // usual CRC-32 0x352441C2
      {"", 0xFFFFFFFFu},
      {"123456789", 0x340BC6D9u},  // usual CRC-32 0xCBF43926
      {nullptr, 0xFFFFFFFFu},
  };
  for (auto c : cases) EXPECT_EQ(CRC32String(c.text), c.crc) << (c.text ? c.text : "(null)");
}

// A text's value is its bytes' value whatever its length, where it starts and what follows its
// terminator (texts are read a word at a time).
TEST(CRC32, StringIsTheBufferOfItsBytesAtAnyLengthAndPlace) {
  // Aligning to 16 lets the 16 start offsets cover every position within a word.
  alignas(16) unsigned char block[96];
  uint32_t seed = 12345;
  // A fixed linear congruential sequence, so every run builds the same texts.
  const auto next = [&seed] { return seed = seed * 1103515245u + 12345u; };
  for (size_t start = 0; start < 16; ++start) {
    for (size_t length = 0; length < 40; ++length) {
      // The fill decides which bytes sit after the terminator, where a word-at-a-time read may
      // look.
      for (int fill : {0x00, 0xFF, 0x80, 0x01}) {
        std::memset(block, fill, sizeof block);
        // Bytes are kept in 1..255 so no zero ends the text early; the largest case needs 15 + 39
        // + 1 = 55 of the 96 bytes.
        for (size_t i = 0; i < length; ++i) block[start + i] = static_cast<unsigned char>(1 + next() % 255);
        block[start + length] = 0;
        const char* text = reinterpret_cast<const char*>(block + start);
        ASSERT_EQ(CRC32String(text), CRC32Buffer(text, length)) << start << " " << length << " " << fill;
      }
    }
  }
}

TEST(CRC32, BufferCoversEveryByteIncludingZeros) {
  std::vector<unsigned char> all(256);
  for (int i = 0; i < 256; ++i) all[i] = static_cast<unsigned char>(i);
  double real = 1.5;  // ds_map hashes the 8 bytes of a real key
  unsigned char real_bytes[8];
  std::memcpy(real_bytes, &real, sizeof real);
  // The zero bytes show that the buffer form does not stop at a terminator as the string form
  // does.
  const unsigned char zeros[] = {0x00, 0xFF, 0x00, 0x80};

  // A zero length, or a null pointer with any length, leaves the start value 0xFFFFFFFF.
  struct { const void* data; size_t length; uint32_t crc; } cases[] = {
      {"abc", 3, 0xCADBBE3Du},
      {zeros, sizeof zeros, 0x8D9B972Eu},
      {all.data(), all.size(), 0xD6FA738Cu},
      {real_bytes, 8, 0xF0DE661Eu},
      {"abc", 0, 0xFFFFFFFFu},
      {nullptr, 5, 0xFFFFFFFFu},
  };
  for (size_t i = 0; i < std::size(cases); ++i) {
    EXPECT_EQ(CRC32Buffer(cases[i].data, cases[i].length), cases[i].crc) << "case " << i;
  }
}

// ---- MD5 and SHA-1 ----

struct DigestCase {
  std::string message;
  // Expected digests are lowercase hex, compared as text with the helpers' output.
  const char* md5;
  const char* sha1;
};

std::vector<DigestCase> StandardVectors() {
  return {
      {"", "d41d8cd98f00b204e9800998ecf8427e", "da39a3ee5e6b4b0d3255bfef95601890afd80709"},
      {"a", "0cc175b9c0f1b6a831c399e269772661", "86f7e437faa5a7fce15d1ddcb9eaeaea377667b8"},
      {"abc", "900150983cd24fb0d6963f7d28e17f72", "a9993e364706816aba3e25717850c26c9cd0d89d"},
      {"message digest", "f96b697d7cb7938d525a2f31aaf161d0", "c12252ceda8be8994d5fa0290a47231c1d16aae3"},
      {"abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq", "8215ef0796a20bcaaae116d3876c664a",
       "84983e441c3bd26ebaae4aa1f95129e5e54670f1"},
      {"12345678901234567890123456789012345678901234567890123456789012345678901234567890",
       "57edf4a22be3c955ac49da2e2107b67a", "50abf5706a150990a08b2c5ea40fa0e585554732"},
  };
}

// Messages whose lengths sit on either side of the padding boundaries (55/56 and 64 bytes),
// so the length lands in the same block, forces a second block, or follows a full block.
std::vector<DigestCase> BoundaryVectors() {
  // Because 37 is odd, i * 37 + 11 modulo 256 never repeats within 256 values, so all 128 bytes
  // differ; the first are 11 and 48.
  std::string pattern;
  for (int i = 0; i < 128; ++i) pattern.push_back(static_cast<char>((i * 37 + 11) & 0xFF));
  struct { size_t length; const char* md5; const char* sha1; } table[] = {
      {55, "d872aa0473a24da995ce4ac518ade767", "c4622048cfef59b72875839ee7ae1cbcf55e7658"},
      {56, "e23567645846677c205de80f9779081b", "ddc12942656468475970fa4fa49161f52ed138e4"},
      {63, "4775b66278a8fc132ff80923378216cd", "7f8c3fa49f1297bd8b9feb964b6b419987f9f0d1"},
      {64, "71e123b70c7aa64826fcfe472694cd1c", "a334b47180c61fd522f99905ec02c36f9e848211"},
      {65, "5949948f26e35203661075214faa3966", "dd27d9eb923d39687e10872c3e8133ba2f0a68a1"},
      {119, "87f72c7241c5fe218bb4df8c0aba3232", "bea949473b1ec34747ce121c3293624b5d9d8f84"},
      {120, "bf240b8b7407fba3805adeec63a03b77", "bf05266acd3ec21592b4d42aaea97fa6f3e51926"},
      {128, "3e93b378458b77da96b2357c3bda8cc2", "3b1953091899492377f686c266b81d84b5d40f70"},
  };
  std::vector<DigestCase> cases;
  // Each case is a prefix of the same pattern, so neighbouring lengths differ only in their final
  // bytes.
  for (auto t : table) cases.push_back({pattern.substr(0, t.length), t.md5, t.sha1});
  return cases;
}

std::vector<DigestCase> AllVectors() {
  std::vector<DigestCase> cases = StandardVectors();
  for (auto& c : BoundaryVectors()) cases.push_back(c);
  return cases;
}

// Feeds the message through MD5_Update in pieces of at most chunk bytes, e.g. 130 bytes at 64 go
// in as 64, 64, 2; an empty message skips the loop and hashes nothing, and the hex is read from
// the context after MD5_Final.
std::string Md5InChunks(const std::string& message, size_t chunk) {
  MD5Context context;
  MD5_Init(&context);
  for (size_t at = 0; at < message.size(); at += chunk) {
    MD5_Update(&context, message.data() + at, std::min(chunk, message.size() - at));
  }
  MD5_Final(&context);
  return MD5DigestHex(context);
}

std::string Sha1InChunks(const std::string& message, size_t chunk) {
  SHA1Context context;
  SHA1_Reset(&context);
  for (size_t at = 0; at < message.size(); at += chunk) {
    SHA1_Input(&context, message.data() + at, std::min(chunk, message.size() - at));
  }
  // SHA1_Result gives 1 on success; a failure is reported here while the hex of whatever the
  // context holds is still returned.
  EXPECT_EQ(SHA1_Result(&context), 1);
  return SHA1DigestHex(context);
}

TEST(Digest, KnownVectorsWholeAndInChunks) {
  for (const DigestCase& c : AllVectors()) {
    SCOPED_TRACE("length " + std::to_string(c.message.size()));
    EXPECT_EQ(MD5HexString(c.message.data(), c.message.size()), c.md5);
    EXPECT_EQ(SHA1HexString(c.message.data(), c.message.size()), c.sha1);
    // Chunk sizes that leave the block partly filled, fill it exactly, or overrun it.
    for (size_t chunk : {1u, 7u, 63u, 64u, 65u}) {
      EXPECT_EQ(Md5InChunks(c.message, chunk), c.md5) << "chunk " << chunk;
      EXPECT_EQ(Sha1InChunks(c.message, chunk), c.sha1) << "chunk " << chunk;
    }
  }
}

TEST(Digest, MillionAs) {
  std::string million(1000000, 'a');
  EXPECT_EQ(MD5HexString(million.data(), million.size()), "7707d6ae4e027c70eea2a935c2296f21");
  EXPECT_EQ(SHA1HexString(million.data(), million.size()), "34aa973cd4c4daa4f61eeb2bdbad27316534016f");
  EXPECT_EQ(Md5InChunks(million, 1000), "7707d6ae4e027c70eea2a935c2296f21");
  // 999 does not divide a million: 1001 pieces go in, the last a single byte, so the final short
  // update is exercised.
  EXPECT_EQ(Sha1InChunks(million, 999), "34aa973cd4c4daa4f61eeb2bdbad27316534016f");
}

TEST(Digest, Md5LeavesTheDigestBytesInTheContext) {
  MD5Context context;
  MD5_Init(&context);
  MD5_Update(&context, "abc", 3);
  MD5_Final(&context);
  const unsigned char expected[16] = {0x90, 0x01, 0x50, 0x98, 0x3c, 0xd2, 0x4f, 0xb0,
                                      0xd6, 0x96, 0x3f, 0x7d, 0x28, 0xe1, 0x7f, 0x72};
  // MD5_Final leaves the 16 raw digest bytes in context.digest, in the same order as the hex text.
  EXPECT_EQ(std::memcmp(context.digest, expected, 16), 0);
}

TEST(SHA1, InputAfterResultCorruptsAndLeavesTheHash) {
  SHA1Context context;
  SHA1_Reset(&context);
  SHA1_Input(&context, "abc", 3);
  ASSERT_EQ(SHA1_Result(&context), 1);
  EXPECT_EQ(context.computed, 1);
  // The first word of the intermediate hash matches the first 8 hex digits of the digest for
  // "abc".
  EXPECT_EQ(context.intermediateHash[0], 0xA9993E36u);
  // Asking again does not pad a second time; an empty input changes nothing.
  EXPECT_EQ(SHA1_Result(&context), 1);
  SHA1_Input(&context, "x", 0);
  EXPECT_EQ(SHA1_Result(&context), 1);
  EXPECT_EQ(SHA1DigestHex(context), "a9993e364706816aba3e25717850c26c9cd0d89d");

  // Non-empty input after a result marks the context corrupted; the result call then fails, but
  // the finished hash stays readable, and only SHA1_Reset clears the flag.
  SHA1_Input(&context, "def", 3);
  EXPECT_EQ(context.corrupted, 1);
  EXPECT_EQ(SHA1_Result(&context), 0);
  EXPECT_EQ(SHA1DigestHex(context), "a9993e364706816aba3e25717850c26c9cd0d89d");
  SHA1_Reset(&context);
  EXPECT_EQ(SHA1_Result(&context), 1);
  EXPECT_EQ(SHA1DigestHex(context), "da39a3ee5e6b4b0d3255bfef95601890afd80709");
}

TEST(SHA1, LengthOverflowCorruptsAndStopsInput) {
  SHA1Context context;
  SHA1_Reset(&context);
  // Pretend 2^64 - 16 bits have gone by: the second of three bytes carries out of the high word.
  context.lengthLow = 0xFFFFFFF0u;
  context.lengthHigh = 0xFFFFFFFFu;
  SHA1_Input(&context, "xyz", 3);
  EXPECT_EQ(context.corrupted, 1);
  // Two bytes are already stored when the overflow is seen, and the third is never taken.
  EXPECT_EQ(context.messageBlockIndex, 2);
  EXPECT_EQ(SHA1_Result(&context), 0);
  EXPECT_EQ(context.computed, 0);
}

// ---- Base64 ----

TEST(Base64, Encode) {
  struct { std::string data; const char* text; } cases[] = {
      {"", ""},
      {"a", "YQ=="},
      {"ab", "YWI="},
      {"abc", "YWJj"},
      {"abcd", "YWJjZA=="},
      {"\xFB\xFF\xBF", "+/+/"},
      {"\0\0\0\0"s, "AAAAAA=="},
  };
  for (const auto& c : cases) {
    size_t size = Base64EncodedSize(c.data.size());
    // The encoded size counts the terminator, so it is the text length plus one.
    ASSERT_EQ(size, std::strlen(c.text) + 1);
    // Four sentinel '#' bytes past the size catch any write beyond it.
    std::vector<char> out(size + 4, '#');
    Base64Encode(c.data.data(), c.data.size(), out.data());
    EXPECT_STREQ(out.data(), c.text);
    for (size_t i = size; i < out.size(); ++i) EXPECT_EQ(out[i], '#') << c.text << " wrote past its size";
  }
}

TEST(Base64, DecodeStopsAndRespectsCapacity) {
  struct {
    const char* text;
    int64_t capacity;
    bool terminate;
    std::string written;  // exactly the bytes written; nothing after them may change
  } cases[] = {
      {"YWJj", 16, true, "abc\0"s},
      {"YWI=", 16, false, "ab"},
      {"YQ==", 16, true, "a\0"s},
      {"YWJjZA", 16, true, "abcd\0"s},       // 2 final characters: 1 byte
      {"YWJjZGU", 16, true, "abcde\0"s},     // 3 final characters: 2 bytes
      {"YWJjZ", 16, true, "abc\0"s},         // 1 final character: nothing
      {"YWJj\nZGVm", 16, true, "abc\0"s},    // a line end ends the text
      {"YW Jj", 16, true, "a\0"s},
      {"YWJj=ZGVm", 16, true, "abc\0"s},
      {"\xC3\xA9YWJj", 16, true, "\0"s},     // non-ASCII stops at once
      {"-_YWJj", 16, true, "\0"s},           // so does the URL-safe alphabet
      {"+/+/", 16, false, "\xFB\xFF\xBF"},
      {"", 16, true, "\0"s},
      {"YWJj", 5, true, "abc\0"s},
      {"YWJj", 4, true, "abc"},              // no room left for the terminator
      {"YWJj", 3, true, "ab"},
      {"YWJj", 2, true, "a"},
      {"YWJj", 1, true, ""},
      {"YWJj", 0, true, ""},
      {"YWJj", -7, true, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.text) + " capacity " + std::to_string(c.capacity));
    // 0xAA marks untouched bytes, so the check below sees exactly which bytes the decoder wrote.
    std::vector<unsigned char> out(32, 0xAA);
    Base64Decode(c.text, c.capacity, out.data(), c.terminate);
    EXPECT_EQ(std::string(out.begin(), out.begin() + static_cast<long>(c.written.size())), c.written);
    for (size_t i = c.written.size(); i < out.size(); ++i) EXPECT_EQ(out[i], 0xAA) << "byte " << i;
  }
}

TEST(Base64, DecodeWithinExactCapacityUnderTheSanitizer) {
  // A heap block of exactly `capacity` bytes: any write at or past it is reported.
  for (int64_t capacity : {1, 2, 3, 4, 5}) {
    std::vector<unsigned char> out(static_cast<size_t>(capacity));
    // Each vector holds exactly capacity bytes, so an address sanitizer reports any write past the
    // capacity even when the text would decode to more.
    Base64Decode("YWJjZGVmZ2g=", capacity, out.data(), true);
  }
  // With zero capacity the output pointer is never written, so null is passed.
  Base64Decode("YWJj", 0, nullptr, true);
}

TEST(Base64, RoundTripsEveryLengthAndByte) {
  std::string data;
  for (int i = 0; i < 300; ++i) data.push_back(static_cast<char>((i * 73 + 5) & 0xFF));
  // Every length from 0 to 12, then steps of 29 up to 273, so every remainder modulo 3 is covered.
  for (size_t length = 0; length <= data.size(); length += (length < 12 ? 1 : 29)) {
    std::vector<char> text(Base64EncodedSize(length));
    Base64Encode(data.data(), length, text.data());
    // Two bytes past the length leave room for the terminator checked below.
    std::vector<char> back(length + 2, '#');
    Base64Decode(text.data(), static_cast<int64_t>(back.size()), back.data(), true);
    EXPECT_EQ(std::string(back.data(), length), data.substr(0, length)) << "length " << length;
    EXPECT_EQ(back[length], '\0');
  }
}

}  // namespace
