// The bodies of the debugger's read and write commands (7, 10, 11, 12, 15, 16, 17) as the link
// writes them with the hooks start-up installs: counts bounded by the request, unknown ids and
// missing things answered in the data, never followed.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "buffer/Buffer_Standard.h"
#include "buffer/IBuffer.h"
#include "debug/Debug_GameData.h"
#include "debug/Debug_NetworkInterface.h"
#include "graphics/Graphics_D3D.h"
#include "graphics/Graphics_State.h"
#include "graphics/Graphics_Surface.h"
#include "graphics/Graphics_Texture.h"
#include "run/Run_Debugger.h"
#include "support/Support_Data_Structures.h"
#include "testlib/DebugClient.h"
#include "testlib/DebugReplyReader.h"
#include "testlib/GraphicsFixtures.h"
#include "testlib/RuntimeTest.h"
#include "variable/Variable_Main.h"

namespace {

using debugreply::ReadValue;
using debugtest::Bytes;
using debugtest::Reader;

// The body a read command writes for the argument words, read back.
Reader Ask(IBuffer* reply, uint32_t command, const Bytes& arguments) {
  const Bytes request = debugtest::Request(command, arguments);
  DebugRequest in(request.data(), static_cast<int32_t>(request.size()));
  // Setting the position to 0 lets one reply buffer serve many Ask calls; reading stops at
  // m_Position, so anything left from a longer earlier reply is never seen.
  reply->Seek(0, 0);
  Debug_ReadCommand(static_cast<int32_t>(command), reply, &in);
  const uint8_t* data = reply->GetData();
  // The Reader gets a copy of exactly the bytes this command wrote, from offset 0 up to the
  // reply's final position.
  return Reader{Bytes(data, data + reply->m_Position)};
}

Bytes Words(std::initializer_list<uint32_t> words) { return nettest::Words(words); }

class DebugRepliesTest : public testsupport::RuntimeTest {
 protected:
  void SetUp() override {
    RuntimeTest::SetUp();
    Run_InstallDebuggerHooks();
    InitGlobalVariables();
  }
  void TearDown() override {
    Debug_ForgetReplyIds();
    RuntimeTest::TearDown();
  }
  // One reply buffer per test, starting at 256 bytes and able to grow, so bodies larger than that
  // still fit.
  Buffer_Standard m_reply{256, BUFFER_GROW, 1};
};

TEST_F(DebugRepliesTest, ArraysAreReadByIdTenRowsAtATime) {
  // An array of `rows` rows of one element each, named to the debugger by a value in a reply.
  auto makeArray = [](int32_t rows, ScriptValue* holder) {
    SetReal(holder, 0);
    for (int32_t row = rows - 1; row >= 0; --row) {
      const ScriptValue v = RealValue(row);
      int32_t index = 0;
      // Row `row`, column 0 is packed into the single index that SetValueElement takes; a failed
      // encode stops the lambda.
      ASSERT_TRUE(EncodeArrayIndex(row, 0, &index));
      SetValueElement(holder, &v, index);
    }
  };
  ScriptValue eleven{}, twenty{};
  makeArray(11, &eleven);
  makeArray(20, &twenty);
  const uint64_t elevenId = Debug_ArrayId(&eleven), twentyId = Debug_ArrayId(&twenty);
  // Three (u64 id, u32 first row) pairs follow the count: the 11-row array from row -1, the 20-row
  // array from row 3, and a value that was never handed out as an id.
  Bytes arguments = Words({3});
  debugtest::PutU64(&arguments, elevenId);
  nettest::PutU32(&arguments, static_cast<uint32_t>(-1));
  debugtest::PutU64(&arguments, twentyId);
  nettest::PutU32(&arguments, 3);
  debugtest::PutU64(&arguments, 0x7FFF0000DEAD0000ull);  // an address, not an id: never followed
  nettest::PutU32(&arguments, 0);
  Reader r = Ask(&m_reply, 11, arguments);
  EXPECT_EQ(r.U32(), 3u);
  EXPECT_EQ(r.U64(), elevenId);
  EXPECT_EQ(r.U32(), 11u);
  EXPECT_EQ(r.U32(), 0u);
  // For each array the reply is id, row count, first row sent, then the number of rows sent.
  EXPECT_EQ(r.U32(), 0u);  // first row -1 on 11 rows: none
  EXPECT_EQ(r.U64(), twentyId);
  EXPECT_EQ(r.U32(), 20u);
  EXPECT_EQ(r.U32(), 3u);
  // At most ten rows come back: rows 3 to 19 remain, so rows 3 to 12 are sent.
  EXPECT_EQ(r.U32(), 10u);
  for (int32_t row = 3; row <= 12; ++row) {
    // Each row starts with its element count, 1 here, followed by the element's value.
    ASSERT_EQ(r.U32(), 1u);
    ASSERT_EQ(ReadValue(r).real, row);
  }
  // The unknown id is echoed with zero rows, a zero first row and nothing sent.
  EXPECT_EQ(r.U64(), 0x7FFF0000DEAD0000ull);
  EXPECT_EQ(r.U32(), 0u);
  EXPECT_EQ(r.U32(), 0u);
  EXPECT_EQ(r.U32(), 0u);
  EXPECT_TRUE(r.AtEnd());
  ReleaseValue(&eleven);
  ReleaseValue(&twenty);
}

TEST_F(DebugRepliesTest, CountsLargerThanTheRequestEndAtItsEnd) {
  const int32_t list = DsState().lists.Add(new CDS_List());
  // Two data-structure items announced, one whole one sent.
  Reader r = Ask(&m_reply, 12, Words({2, 0, static_cast<uint32_t>(list), 0}));
  // The reply's count is the number of triples actually read, 1, not the announced 2.
  EXPECT_EQ(r.U32(), 1u);
  EXPECT_EQ(r.U32(), 0u);
  EXPECT_EQ(r.U32(), static_cast<uint32_t>(list));
  EXPECT_EQ(r.U32(), 0u);
  EXPECT_EQ(r.U32(), 0u);  // size
  EXPECT_EQ(r.U32(), 0u);  // count
  EXPECT_TRUE(r.AtEnd());
  // A huge instance count with two ids behind it.
  r = Ask(&m_reply, 7, Words({0x7FFFFFFF, 100001, 100002}));
  EXPECT_EQ(r.U32(), 2u);
  EXPECT_EQ(r.U32(), 100001u);
  // A zero word follows each id, since no instance has it.
  EXPECT_EQ(r.U32(), 0u);
  EXPECT_EQ(r.U32(), 100002u);
  EXPECT_EQ(r.U32(), 0u);
  EXPECT_TRUE(r.AtEnd());
  // A negative start is sent as 0.
  r = Ask(&m_reply, 12, Words({1, 0, static_cast<uint32_t>(list), static_cast<uint32_t>(-1)}));
  // The comma operator reads left to right, skipping the count, kind and list index to reach the
  // start.
  r.U32(), r.U32(), r.U32();
  EXPECT_EQ(r.U32(), 0u);
}

TEST_F(DebugRepliesTest, BufferPagesAreCutToTheBuffer) {
  const int32_t index = CreateBuffer(3000, BUFFER_FIXED, 1);
  IBuffer* buffer = GetBuffer(index);
  for (int32_t i = 0; i < 3000; ++i) buffer->GetData()[i] = static_cast<uint8_t>(i);
  // Moves the buffer's position to 17, which the reply reports back.
  buffer->Seek(0, 17);
  // Pages are asked as (buffer index, page): page 5 of this buffer, page 0 of a buffer 999 that
  // does not exist, and page 1.
  Reader r = Ask(&m_reply, 15, Words({3, static_cast<uint32_t>(index), 5, 999, 0, static_cast<uint32_t>(index), 1}));
  EXPECT_EQ(r.U32(), 3u);
  EXPECT_EQ(r.U32(), static_cast<uint32_t>(index));
  EXPECT_EQ(r.U32(), 3000u);
  EXPECT_EQ(r.U32(), static_cast<uint32_t>(BUFFER_FIXED));
  EXPECT_EQ(r.U32(), 1u);
  EXPECT_EQ(r.U32(), 17u);
  // The 3000-byte buffer has pages 0 to 2 of 1024 bytes; page 5 gives offset 2048 and length 3000
  // - 2048 = 952.
  EXPECT_EQ(r.U32(), 2048u);
  EXPECT_EQ(r.U32(), 952u);
  // Byte i holds i truncated to 8 bits, so offset 2048 holds 0 and offset 2999 holds 183.
  EXPECT_EQ(r.bytes[r.at], static_cast<uint8_t>(2048));
  EXPECT_EQ(r.bytes[r.at + 951], static_cast<uint8_t>(2999));
  r.at += 952;
  EXPECT_EQ(r.U32(), 999u);
  // An unknown buffer is echoed, then 0xFFFFFFFF, and nothing more.
  EXPECT_EQ(r.U32(), 0xFFFFFFFFu);  // no such buffer
  EXPECT_EQ(r.U32(), static_cast<uint32_t>(index));
  // Skips size, kind, the third word and position to reach page 1's offset and length.
  for (int i = 0; i < 4; ++i) r.U32();
  EXPECT_EQ(r.U32(), 1024u);
  EXPECT_EQ(r.U32(), 1024u);
  r.at += 1024;
  EXPECT_TRUE(r.AtEnd());
  // The buffer the reply is written into is never copied into itself.
  r = Ask(buffer, 15, Words({1, static_cast<uint32_t>(index), 0}));
  EXPECT_EQ(r.U32(), 1u);
  EXPECT_EQ(r.U32(), static_cast<uint32_t>(index));
  EXPECT_EQ(r.U32(), 0xFFFFFFFFu);
  EXPECT_TRUE(r.AtEnd());
  // No count: nothing follows.
  r = Ask(&m_reply, 15, Words({static_cast<uint32_t>(-2)}));
  EXPECT_EQ(r.U32(), 0u);
  EXPECT_TRUE(r.AtEnd());
}

TEST_F(DebugRepliesTest, SetEntryReplacesAListEntryWithAStringOrAReal) {
  CDS_List* list = new CDS_List();
  const int32_t index = DsState().lists.Add(list);
  for (double v : {1.0, 2.0}) {
    const ScriptValue value = RealValue(v);
    list->Add(&value);
  }
  // Kind 0, list index, position 1, a zero word, entry kind 1 and a length of 4 bytes, followed by
  // "new" with its terminator.
  Bytes text = Words({0, static_cast<uint32_t>(index), 1, 0, 1, 4});
  for (char c : std::string("new")) text.push_back(static_cast<uint8_t>(c));
  text.push_back(0);
  EXPECT_EQ(Ask(&m_reply, 16, text).U32(), 1u);
  EXPECT_STREQ(list->GetItem(1)->str, "new");
  // Entry kind 0 is followed by the real's eight bytes.
  Bytes real = Words({0, static_cast<uint32_t>(index), 0, 0, 0});
  debugtest::PutU64(&real, 0x4022000000000000ull);  // 9.0
  EXPECT_EQ(Ask(&m_reply, 16, real).U32(), 1u);
  EXPECT_EQ(list->GetItem(0)->real, 9.0);
  struct Refused {
    const char* why;
    Bytes arguments;
  } refused[] = {
      {"position equal to the size", Words({0, static_cast<uint32_t>(index), 2, 0, 0, 0, 0})},
      {"kind 6", Words({6, static_cast<uint32_t>(index), 0, 0, 0, 0, 0})},
      {"no such list", Words({0, 40, 0, 0, 0, 0, 0})},
      {"the real cut short", Words({0, static_cast<uint32_t>(index), 0, 0, 0, 0})},
  };
  // Each refused request answers 0.
  for (const Refused& c : refused) EXPECT_EQ(Ask(&m_reply, 16, c.arguments).U32(), 0u) << c.why;
  // None of the refused requests changed entry 0.
  EXPECT_EQ(list->GetItem(0)->real, 9.0);
}

TEST_F(DebugRepliesTest, GameStateWhileRunningSendsGlobalsCountsAndInstances) {
  const ScriptValue score = RealValue(3);
  Variable_GlobalList()->Set(GetVariableId("score"), kWholeValueIndex, &score);
  DsState().maps.Add(new CDS_Map());
  Reader r = Ask(&m_reply, 10, Words({0x09}));
  EXPECT_EQ(r.U32(), 0u);  // running
  const auto globals = debugreply::ReadVariableList(r);
  ASSERT_EQ(globals.size(), 1u);
  EXPECT_EQ(globals[0].second.real, 3);
  // Elements of a braced initializer list are evaluated in order, so the six counts land in the
  // order the reply holds them.
  const uint32_t counts[6] = {r.U32(), r.U32(), r.U32(), r.U32(), r.U32(), r.U32()};
  EXPECT_EQ(counts[2], 1u);  // lists, stacks, maps, ...
  EXPECT_EQ(r.U32(), 0u);    // no room: no instances
  EXPECT_TRUE(r.AtEnd());
  // Paused with no code held: memory, u64 0, then the paused state without a context.
  Debug_SetPaused(true);
  r = Ask(&m_reply, 10, Words({0}));
  EXPECT_EQ(r.U32(), 1u);
  // Skips the memory word.
  r.U32();
  EXPECT_EQ(r.U64(), 0u);
  EXPECT_EQ(r.U64(), 0xFFFFFFFFFFFFFFFFull);
  Debug_SetPaused(false);
}

TEST_F(DebugRepliesTest, EveryCutOfARequestIsReadWithinWhatArrived) {
  const int32_t list = DsState().lists.Add(new CDS_List());
  const int32_t buffer = CreateBuffer(16, BUFFER_GROW, 1);
  Bytes watch = Words({1, 1, 2, 8});  // watch 1, a 1-byte text block, 8 bytes of code
  watch.insert(watch.end(), {0, 0, 0, 0});
  for (uint32_t w : {0x00000000u, 0x00000000u, 1u, 2u}) nettest::PutU32(&watch, w);
  for (char c : std::string("x\0")) watch.push_back(static_cast<uint8_t>(c));
  watch.resize(watch.size() + 2);
  nettest::PutU32(&watch, 1);
  nettest::PutU32(&watch, 0);
  for (uint32_t w : {0u, 0u, 0u}) nettest::PutU32(&watch, w);
  Bytes arrays = Words({1});
  debugtest::PutU64(&arrays, 1);
  nettest::PutU32(&arrays, 0);
  Bytes entry = Words({0, static_cast<uint32_t>(list), 0, 0, 1, 4});
  for (char c : std::string("abc")) entry.push_back(static_cast<uint8_t>(c));
  entry.push_back(0);
  const struct {
    uint32_t command;
    Bytes arguments;
  } requests[] = {
      {7, Words({2, 100001, 100002})},
      {9, watch},
      {10, Words({0x7F})},
      {11, arrays},
      {12, Words({2, 0, static_cast<uint32_t>(list), 0, 5, 3, 0})},
      {15, Words({2, static_cast<uint32_t>(buffer), 0, 77, 0})},
      {16, entry},
      {17, Words({1, 5, 0})},
  };
  for (const auto& request : requests) {
    // Every prefix of the arguments is tried, from none at all to the whole request.
    for (size_t cut = 0; cut <= request.arguments.size(); ++cut) {
      const Bytes whole = debugtest::Request(request.command, Bytes(request.arguments.begin(),
                                                                    request.arguments.begin() + cut));
      // An exact-size copy, so that a read past the end is caught.
      std::vector<uint8_t> bytes(whole.begin(), whole.end());
      DebugRequest in(bytes.data(), static_cast<int32_t>(bytes.size()));
      m_reply.Seek(0, 0);
      Debug_ReadCommand(static_cast<int32_t>(request.command), &m_reply, &in);
      // Whatever was cut, each command still writes at least its leading 4-byte word.
      ASSERT_GE(m_reply.m_Position, 4) << request.command << " cut at " << cut;
    }
  }
}

class DebugPixelsTest : public testsupport::HeadlessGLTest {
 protected:
  void SetUp() override {
    HeadlessGLTest::SetUp();
    // The 64 x 64 graphics setup comes before the hooks are installed.
    ASSERT_TRUE(GR_D3D_Init(nullptr, 64, 64, 0));
    Run_InstallDebuggerHooks();
  }
  Buffer_Standard m_reply{256, BUFFER_GROW, 1};
};

TEST_F(DebugPixelsTest, TexturesComeBackToBackAsBlueGreenRedAlphaFromTheTop) {
  // 2 x 2: top row red, green; bottom row blue, half-transparent white.
  const uint32_t first[] = {0xFFFF0000u, 0xFF00FF00u, 0xFF0000FFu, 0x80FFFFFFu};
  const uint32_t second[] = {0xFF102030u};
  const int32_t a = GR_Texture_Create(2, 2, first, sizeof(first));
  const int32_t b = GR_Texture_Create(1, 1, second, sizeof(second));
  ASSERT_GE(a, 0);
  ASSERT_GE(b, 0);
  // Pairs of (id, word): textures a and b with 1, then 12345 with 0.
  Reader r = Ask(&m_reply, 17, Words({3, static_cast<uint32_t>(a), 1, static_cast<uint32_t>(b), 1, 12345, 0}));
  EXPECT_EQ(r.U32(), 3u);
  EXPECT_EQ(r.S32(), a);
  // A texture's reply is its id, -1, width, height and byte count, followed by the pixels.
  EXPECT_EQ(r.S32(), -1);
  EXPECT_EQ(r.U32(), 2u);
  EXPECT_EQ(r.U32(), 2u);
  ASSERT_EQ(r.U32(), 16u);
  // Each 0xAARRGGBB pixel comes back as B, G, R, A bytes: red 0xFFFF0000 gives 0, 0, 255, 255, and
  // the half-transparent white gives 255, 255, 255, 128.
  const uint8_t expected[] = {0, 0, 255, 255, 0, 255, 0, 255, 255, 0, 0, 255, 255, 255, 255, 128};
  EXPECT_EQ(std::memcmp(&r.bytes[r.at], expected, 16), 0);
  r.at += 16;
  EXPECT_EQ(r.S32(), b);
  EXPECT_EQ(r.S32(), -1);
  EXPECT_EQ(r.U32(), 1u);
  EXPECT_EQ(r.U32(), 1u);
  EXPECT_EQ(r.U32(), 4u);
  // 0xFF102030 gives 0x30, 0x20, 0x10, 0xFF.
  const uint8_t one[] = {0x30, 0x20, 0x10, 0xFF};
  EXPECT_EQ(std::memcmp(&r.bytes[r.at], one, 4), 0);
  r.at += 4;
  EXPECT_EQ(r.S32(), -1);  // no surface 12345
  EXPECT_TRUE(r.AtEnd());
}

TEST_F(DebugPixelsTest, SurfaceInformationNamesTheTexturesAndEverySurface) {
  const int32_t first = GR_Surface_Create(4, 4, -1);
  const int32_t second = GR_Surface_Create(2, 2, -1);
  ASSERT_GE(second, 0);
  m_reply.Seek(0, 0);
  // Both calls write one after the other into the same reply, starting at offset 0.
  Debug_WriteSurfaceInfo(&m_reply, false);
  Debug_WriteSurfaceInfo(&m_reply, true);
  Reader r{Bytes(m_reply.GetData(), m_reply.GetData() + m_reply.m_Position)};
  // Together the two calls give a 0, the texture count, the application surface id, then the
  // surface count and the ids of both surfaces.
  EXPECT_EQ(r.U32(), 0u);
  EXPECT_EQ(r.S32(), g_graphics.textures.entries.Count());
  EXPECT_EQ(r.S32(), g_graphics.surfaces.applicationSurfaceId);
  EXPECT_EQ(r.U32(), 2u);
  EXPECT_EQ(r.S32(), first);
  EXPECT_EQ(r.S32(), second);
  EXPECT_TRUE(r.AtEnd());
}

}  // namespace
