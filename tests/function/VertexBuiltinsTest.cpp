// The vertex format and user vertex buffer built-ins: formats built element by element, buffers
// filled by the validating and the fast writers, the copies from byte buffers, and the drawing
// (declarations, submits and frozen buffers) on the recording device fake.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstring>
#include <numeric>
#include <string>
#include <vector>

#include "base/Base_State.h"
#include "buffer/IBuffer.h"
#include "function/BuiltinTestUtil.h"
#include "function/Function_Vertex.h"
#include "graphics/Buffer_Vertex.h"
#include "graphics/Graphics_State.h"
#include "graphics/Graphics_VertexFormat.h"
#include "graphics/device/D3D_Fake.h"
#include "testlib/GraphicsFixtures.h"

namespace {

using builtintest::GameFolderTest;
using builtintest::Int64;
using testsupport::Str;

// Game folder fixture with the vertex and vertex format built-ins registered for every test.
class VertexBuiltinsTest : public GameFolderTest {
 protected:
  VertexBuiltinsTest() : GameFolderTest("VtxGame") {}
  void SetUp() override {
    GameFolderTest::SetUp();
    RegisterVertexFunctions();
    RegisterVertexFormatFunctions();
  }

  // Wraps plain numbers as real script arguments.
  static std::vector<ScriptValue> Reals(std::initializer_list<double> values) {
    std::vector<ScriptValue> out;
    for (double v : values) out.push_back(RealValue(v));
    return out;
  }
  // Ends a format made of these add built-ins (custom elements as {type, usage}); its id.
  double Format(std::initializer_list<const char*> adds) {
    Call("vertex_format_begin", {});
    for (const char* add : adds) Call(add, {});
    return CallReal("vertex_format_end", {});
  }
  // The report line of the last error, and whether it was fatal; fails when there was none.
  std::string Fatal() {
    bool fatal = false;
    const std::string message = Message(&fatal);
    EXPECT_TRUE(fatal) << message;
    return message;
  }
};

// ---- Formats ----

TEST_F(VertexBuiltinsTest, FormatsGetTheirIdsAndPackTheirElements) {
  const double first = Format({"vertex_format_add_position", "vertex_format_add_colour", "vertex_format_add_textcoord"});
  const double second = Format({});
  // Format ids start at 1 << 24 and count up by one, even for an empty format.
  EXPECT_EQ(first, 1 << 24);
  EXPECT_EQ(second, (1 << 24) + 1);
  const VertexFormat* format = VertexFormat_Get(static_cast<int32_t>(first));
  ASSERT_NE(format, nullptr);
  // Stride 20: position is two floats (8), colour 4 and texcoord two floats (8), and each offset
  // is the sum of the sizes before it.
  EXPECT_EQ(format->stride, 20);
  ASSERT_EQ(format->elementCount, 3);
  EXPECT_EQ(format->elements[0].offset, 0);
  EXPECT_EQ(format->elements[1].offset, 8);
  EXPECT_EQ(format->elements[2].offset, 12);
  // One mask bit per element in order: 1, 2 and 4 give 7.
  EXPECT_EQ(format->mask, 7u);
  EXPECT_EQ(VertexFormat_Get(static_cast<int32_t>(second))->stride, 0);  // an empty format ends
  // The id after the last one made, and 0, name no format.
  EXPECT_EQ(VertexFormat_Get((1 << 24) + 2), nullptr);
  EXPECT_EQ(VertexFormat_Get(0), nullptr);
  EXPECT_EQ(Message(), "");
}

TEST_F(VertexBuiltinsTest, FormatErrorsComeInOrderAndChangeNothing) {
  struct Case {
    const char* name;
    std::vector<ScriptValue> args;
    const char* message;
  };
  // No format open: the count is checked first, then the kinds, then the open format.
  const Case closed[] = {
      {"vertex_format_add_normal", Reals({1}), "vertex_format_add_normal(): Illegal argument count"},
      {"vertex_format_add_custom", Reals({1}), "vertex_format_add_custom(): Illegal argument count"},
      {"vertex_format_add_custom", {RealValue(1), testsupport::Str("1")}, "vertex_format_add_custom(): incorrect formats."},
      {"vertex_format_add_custom", Reals({1, 1}), "vertex_format_add_custom(): haven't started a new format."},
      {"vertex_format_add_position_3d", {}, "vertex_format_add_position_3d(): haven't started a new format."},
      {"vertex_format_end", {}, "vertex_format_end(): Can't end format, you haven't started one yet."},
      {"vertex_format_begin", Reals({0}), "vertex_format_begin(): Illegal argument count"},
  };
  // With no format open, the errors are reported but none is fatal.
  for (const Case& c : closed) {
    Call(c.name, c.args);
    bool fatal = true;
    EXPECT_EQ(Message(&fatal), c.message);
    EXPECT_FALSE(fatal);
  }
  Call("vertex_format_begin", {});
  Call("vertex_format_add_position", {});
  // A second begin while one format is open is refused and leaves the first one open.
  Call("vertex_format_begin", {});
  EXPECT_EQ(Message(), "vertex_format_begin(): Can't start a new format, still creating another one.");
  const Case open[] = {
      {"vertex_format_add_custom", Reals({7, 1}), "vertex_format_add_custom(): illegal types"},
      {"vertex_format_add_custom", Reals({0, 1}), "vertex_format_add_custom(): illegal types"},
      {"vertex_format_add_custom", Reals({1, 15}), "vertex_format_add_custom(): illegal usage"},
      {"vertex_format_add_custom", {testsupport::Str("1"), RealValue(1)}, "vertex_format_add_custom(): incorrect formats."},
  };
  // Failed adds on an open format return -1: types 7 and 0 and usage 15 are out of range, and a
  // string in any place gives "incorrect formats".
  for (const Case& c : open) {
    EXPECT_EQ(Call(c.name, c.args).real, -1);
    EXPECT_EQ(Message(), c.message);
  }
  // The first format stayed open and got nothing from the failed adds.
  const VertexFormat* format = VertexFormat_Get(static_cast<int32_t>(CallReal("vertex_format_end", {})));
  ASSERT_NE(format, nullptr);
  // Only the position counts: one element, stride 8.
  EXPECT_EQ(format->elementCount, 1);
  EXPECT_EQ(format->stride, 8);
}

TEST_F(VertexBuiltinsTest, AFormatHoldsThirtyTwoElements) {
  Call("vertex_format_begin", {});
  // Custom type 1 takes 4 bytes, so 32 of them give stride 128.
  for (int i = 0; i < 32; ++i) Call("vertex_format_add_custom", Reals({1, 14}));
  EXPECT_EQ(Message(), "");
  Call("vertex_format_add_colour", {});
  EXPECT_EQ(Message(), "vertex_format_add_colour(): Too many elements");
  // The limit is checked before the type.
  Call("vertex_format_add_custom", Reals({9, 1}));
  EXPECT_EQ(Message(), "vertex_format_add_custom(): Too many elements");
  const VertexFormat* format = VertexFormat_Get(static_cast<int32_t>(CallReal("vertex_format_end", {})));
  EXPECT_EQ(format->stride, 128);
  // Each of the 32 elements owns one mask bit, and the last owns the top bit.
  EXPECT_EQ(format->mask, 0xFFFFFFFFu);
  EXPECT_EQ(format->elements[31].bit, 0x80000000u);
}

TEST(VertexFormatSwap, ReversesEachComponent) {
  VertexFormat format;
  // The format is built directly, without the built-ins: a float3 position (12 bytes) and a colour
  // (4) make stride 16.
  VertexFormat_AddElement(&format, kVertexFloat3, kUsagePosition, 1);
  VertexFormat_AddElement(&format, kVertexColour, kUsageColour, 2);
  ASSERT_EQ(format.stride, 16);
  std::vector<uint8_t> block(40);
  std::iota(block.begin(), block.end(), 0);
  // Two vertices from offset 4 in a 40-byte block: every 4-byte component, colour included, is
  // reversed in place, and bytes 0 to 3 and 36 to 39 outside the vertices keep their values.
  format.SwapBytes(block.data(), 2, 4, 40, false);
  const std::vector<uint8_t> expected = {0,  1,  2,  3,  7,  6,  5,  4,  11, 10, 9,  8,  15, 14,
                                         13, 12, 19, 18, 17, 16, 23, 22, 21, 20, 27, 26, 25, 24,
                                         31, 30, 29, 28, 35, 34, 33, 32, 36, 37, 38, 39};
  EXPECT_EQ(block, expected);

  // Cut to the whole vertices the size holds: only the first of three.
  std::iota(block.begin(), block.end(), 0);
  // From offset 20, one vertex ends at 36 and the next would end at 52, past 40. Only bytes 20 to
  // 35 are swapped, so block[20] takes byte 23 and block[36] keeps 36.
  format.SwapBytes(block.data(), 3, 20, 40, false);
  EXPECT_EQ(block[20], 23);
  EXPECT_EQ(block[36], 36);
}

TEST(VertexFormatSwap, AWrappedWalkRunsRoundTheBlock) {
  VertexFormat format;
  // A float4 and a float1 make stride 20, so from 90 the vertex runs to 110 and wraps past the end
  // at 100.
  VertexFormat_AddElement(&format, kVertexFloat4, kUsagePosition, 1);
  VertexFormat_AddElement(&format, kVertexFloat1, kUsageNormal, 2);
  ASSERT_EQ(format.stride, 20);
  std::vector<uint8_t> block(100);
  std::iota(block.begin(), block.end(), 0);
  format.SwapBytes(block.data(), 1, 90, 100, true);
  // Components at 90, 94, 98 (= 98, 99, 0, 1), 2 (= 102) and 6.
  EXPECT_EQ((std::vector<uint8_t>(block.begin() + 90, block.end())),
            (std::vector<uint8_t>{93, 92, 91, 90, 97, 96, 95, 94, 1, 0}));
  EXPECT_EQ((std::vector<uint8_t>(block.begin(), block.begin() + 11)),
            (std::vector<uint8_t>{99, 98, 5, 4, 3, 2, 9, 8, 7, 6, 10}));
  // Nothing without a block, or with wrap and a negative size.
  format.SwapBytes(nullptr, 1, 0, 100, true);
  // Neither call touches the block: block[0] keeps the 99 left by the wrapped walk.
  format.SwapBytes(block.data(), 1, 0, -1, true);
  EXPECT_EQ(block[0], 99);
}

// ---- Buffers ----

TEST_F(VertexBuiltinsTest, BufferIdsAreReusedAndTheTableDoubles) {
  // The first buffer gets id 0; deleting it returns -1 and frees the id for the next create.
  EXPECT_EQ(CallReal("vertex_create_buffer", {}), 0);
  EXPECT_EQ(CallReal("vertex_delete_buffer", Reals({0})), -1);
  EXPECT_EQ(CallReal("vertex_create_buffer", {}), 0);
  // Thirty-one more creates fill a table of 32, and the 33rd doubles it to 64.
  for (int i = 1; i < 32; ++i) CallReal("vertex_create_buffer_ext", Reals({0}));
  EXPECT_EQ(g_graphics.vertexBuffers.length, 32);
  EXPECT_EQ(CallReal("vertex_create_buffer", {}), 32);
  EXPECT_EQ(g_graphics.vertexBuffers.length, 64);
  // A plain buffer starts at 32768 bytes. With _ext, sizes below 256, negatives included, are
  // raised to 256, and a fraction is cut: 1000.7 gives 1000.
  EXPECT_EQ(CallReal("vertex_get_buffer_size", Reals({0})), 32768);
  EXPECT_EQ(CallReal("vertex_get_buffer_size", Reals({CallReal("vertex_create_buffer_ext", Reals({100}))})), 256);
  EXPECT_EQ(CallReal("vertex_get_buffer_size", Reals({CallReal("vertex_create_buffer_ext", Reals({-5}))})), 256);
  EXPECT_EQ(CallReal("vertex_get_buffer_size", Reals({CallReal("vertex_create_buffer_ext", Reals({1000.7}))})), 1000);
  EXPECT_EQ(Message(), "");
  // A size this large is fatal.
  Call("vertex_create_buffer_ext", Reals({1e12}));
  EXPECT_EQ(Fatal(), "vertex_create_buffer: vertex buffer too large");
}

TEST_F(VertexBuiltinsTest, ElementsAreWrittenInAnyOrder) {
  const double format = Format({"vertex_format_add_position", "vertex_format_add_colour"});
  const double vb = CallReal("vertex_create_buffer", {});
  EXPECT_EQ(CallReal("vertex_begin", Reals({vb, format})), 0);
  // Colour 0x0000FF with alpha 0.5 is written first; the vertex stays incomplete, with the count
  // at 0, until position fills it.
  EXPECT_EQ(CallReal("vertex_colour", Reals({vb, 0x0000FF, 0.5})), 0);
  EXPECT_EQ(CallReal("vertex_get_number", Reals({vb})), 0);
  Call("vertex_position", Reals({vb, 3, 4}));
  EXPECT_EQ(CallReal("vertex_get_number", Reals({vb})), 1);
  EXPECT_EQ(Message(), "");
  const VertexBuffer* buffer = VertexBuffer_Get(0);
  float xy[2];
  uint32_t colour = 0;
  // Bytes land at the format's offsets whatever the write order: position at 0 and colour at 8, so
  // one 12-byte vertex is used.
  std::memcpy(xy, buffer->data, 8);
  std::memcpy(&colour, buffer->data + 8, 4);
  EXPECT_EQ(xy[0], 3.0f);
  EXPECT_EQ(xy[1], 4.0f);
  EXPECT_EQ(colour, 0x7FFF0000u);  // ARGB of red at half alpha
  EXPECT_EQ(buffer->used, 12u);

  // The first position starts the second vertex; the second position repeats it and is reported in
  // the error text, not as a fatal message.
  Call("vertex_position", Reals({vb, 1, 1}));
  Call("vertex_position", Reals({vb, 1, 1}));
  std::string report = TakeError();
  EXPECT_NE(report.find("VERTEX BUILDER: element already written, must write the whole vertex first\n\n"),
            std::string::npos)
      << report;
  // Ending mid-vertex is fatal, and so is an element the format lacks. argb then completes the
  // vertex, and the end succeeds.
  Call("vertex_end", Reals({vb}));
  EXPECT_EQ(Fatal(), "vertex_end: Must finish writing vertex before end.");
  Call("vertex_texcoord", Reals({vb, 0, 0}));
  EXPECT_EQ(Fatal(), "VERTEX BUILDER: Vertex format does not contain selected type.");
  Call("vertex_argb", Reals({vb, 0x11223344}));
  EXPECT_EQ(CallReal("vertex_end", Reals({vb})), 0);
  EXPECT_EQ(CallReal("vertex_get_number", Reals({vb})), 2);
  // Ending keeps the format on the buffer and drops the builder, so writing again needs a new
  // vertex_begin.
  EXPECT_EQ(buffer->format, VertexFormat_Get(static_cast<int32_t>(format)));
  EXPECT_EQ(buffer->builder, nullptr);
  Call("vertex_position", Reals({vb, 1, 1}));
  EXPECT_EQ(Fatal(), "VERTEX BUILDER: Must use vertex_begin() before writing to buffer");
}

TEST_F(VertexBuiltinsTest, TwoElementsOfOneTypeFillInOrder) {
  Call("vertex_format_begin", {});
  // Position_3d and normal are both float3, so vertex_float3 fills them in order; custom type 6
  // adds four unsigned bytes at offset 24.
  Call("vertex_format_add_position_3d", {});
  Call("vertex_format_add_normal", {});
  Call("vertex_format_add_custom", Reals({6, 5}));
  const double format = CallReal("vertex_format_end", {});
  const double vb = CallReal("vertex_create_buffer", {});
  Call("vertex_begin", Reals({vb, format}));
  Call("vertex_float3", Reals({vb, 1, 2, 3}));
  Call("vertex_float3", Reals({vb, 4, 5, 6}));
  // Each value goes in as its low byte: 258 gives 2 and -1 gives 255.
  Call("vertex_ubyte4", Reals({vb, 1, 2, 258, -1}));
  EXPECT_EQ(Message(), "");
  const VertexBuffer* buffer = VertexBuffer_Get(0);
  float values[6];
  std::memcpy(values, buffer->data, sizeof values);
  EXPECT_EQ(std::vector<float>(values, values + 6), (std::vector<float>{1, 2, 3, 4, 5, 6}));
  EXPECT_EQ((std::vector<uint8_t>(buffer->data + 24, buffer->data + 28)), (std::vector<uint8_t>{1, 2, 2, 255}));
  EXPECT_EQ(buffer->vertexCount, 1);
}

TEST_F(VertexBuiltinsTest, TheBlockGrowsByHalfAndOneVertex) {
  const double format = Format({"vertex_format_add_position", "vertex_format_add_colour", "vertex_format_add_textcoord"});
  const double vb = CallReal("vertex_create_buffer", {});
  Call("vertex_begin", Reals({vb, format}));
  // At stride 20, 1638 vertices take 32760 of the 32768 bytes.
  for (int v = 0; v < 1638; ++v) {
    Call("vertex_position", Reals({vb, 0, 0}));
    Call("vertex_colour", Reals({vb, 0, 1}));
    Call("vertex_texcoord", Reals({vb, 0, 0}));
  }
  EXPECT_EQ(CallReal("vertex_get_buffer_size", Reals({vb})), 32768);
  // A texcoord on a new vertex needs 20 more bytes, 32780 in all, so the block grows by half its
  // size (16384) plus one vertex (20).
  Call("vertex_texcoord", Reals({vb, 0, 0}));
  EXPECT_EQ(CallReal("vertex_get_buffer_size", Reals({vb})), 32768 + 16384 + 20);
  EXPECT_EQ(Message(), "");
}

TEST_F(VertexBuiltinsTest, TheFastWritersAppendInCallOrder) {
  const double format = Format({"vertex_format_add_position", "vertex_format_add_colour"});
  const double vb = CallReal("vertex_create_buffer_ext", Reals({0}));
  // With error checking off the writers switch to the fast set, which reports nothing.
  Vertex_SetErrorChecking(false);
  // Not building yet, an unknown buffer, too few arguments: nothing is written.
  Call("vertex_position", Reals({vb, 1, 2}));
  Call("vertex_position", Reals({7, 1, 2}));
  Call("vertex_begin", Reals({vb, format}));
  Call("vertex_position", Reals({vb, 1}));
  // None of the three calls above wrote a byte.
  EXPECT_EQ(VertexBuffer_Get(0)->used, 0u);
  for (int v = 0; v < 30; ++v) {
    Call("vertex_argb", Reals({vb, static_cast<double>(v)}));  // the fast set writes whatever comes, in call order
    Call("vertex_position", Reals({vb, 1, 2}));
  }
  EXPECT_EQ(Message(), "");
  const VertexBuffer* buffer = VertexBuffer_Get(0);
  // Each argb-then-position pair makes one 12-byte vertex, so 30 of them use 360 bytes.
  EXPECT_EQ(buffer->vertexCount, 30);
  EXPECT_EQ(buffer->used, 360u);
  // From 256 bytes, the 22nd vertex needs 264, so the block grows to 256 + 128 + 12 = 396, which
  // still holds all 360.
  EXPECT_EQ(buffer->capacity, 256u + 128 + 12);
  uint32_t word = 0;
  // The last vertex starts at 29 * 12 = 348, and its first four bytes hold the argb value 29,
  // placed there because argb came first.
  std::memcpy(&word, buffer->data + 348, 4);
  EXPECT_EQ(word, 29u);
  Call("vertex_end", Reals({vb}));
  // Frozen by hand. vertex_begin refuses the buffer even with checking off, and once checking is
  // back on the checked writer refuses it too.
  VertexBuffer_Get(0)->frozen = true;
  Call("vertex_begin", Reals({vb, format}));
  EXPECT_EQ(Fatal(), "vertex_begin: Illegal vertex buffer specified.");
  Vertex_SetErrorChecking(true);
  Call("vertex_position", Reals({vb, 1, 2}));
  EXPECT_EQ(Fatal(), "VERTEX BUILDER: Illegal vertex buffer specified.");
}

TEST_F(VertexBuiltinsTest, BufferMessagesComeInOrder) {
  const double format = Format({"vertex_format_add_position"});
  const double vb = CallReal("vertex_create_buffer", {});
  const double frozen = CallReal("vertex_create_buffer", {});
  // Marked frozen by hand for the refusal cases below.
  VertexBuffer_Get(static_cast<int32_t>(frozen))->frozen = true;
  struct Case {
    const char* name;
    std::vector<ScriptValue> args;
    const char* message;
  };
  const Case cases[] = {
      {"vertex_create_buffer", Reals({1}), "vertex_create_buffer: Illegal argument count"},
      {"vertex_create_buffer_ext", {testsupport::Str("1")}, "vertex_create_buffer: Illegal argument type"},
      {"vertex_delete_buffer", {}, "vertex_delete_buffer: Illegal argument count"},
      {"vertex_delete_buffer", Reals({9}), "vertex_delete_buffer: Invalid vertex buffer specified"},
      {"vertex_begin", Reals({vb}), "vertex_begin: Illegal argument count"},
      {"vertex_begin", {RealValue(vb), testsupport::Str("x")}, "vertex_begin: Illegal argument type"},
      {"vertex_begin", Reals({frozen, format}), "vertex_begin: Illegal vertex buffer specified."},
      {"vertex_begin", Reals({vb, 3}), "vertex_begin: Illegal vertex format specified."},
      {"vertex_end", Reals({frozen}), "vertex_end: Illegal vertex buffer specified."},
      {"vertex_position", Reals({vb, 1}), "VERTEX BUILDER: Illegal argument count"},
      {"vertex_position", {RealValue(vb), RealValue(1), testsupport::Str("1")}, "VERTEX BUILDER: Illegal argument type"},
      {"vertex_ubyte4", Reals({frozen, 1, 2, 3, 4}), "VERTEX BUILDER: Illegal vertex buffer specified."},
      {"vertex_get_number", Reals({9}), "vertex_get_number: specified vertex buffer doesn't exists"},
      {"vertex_create_buffer_from_buffer", Reals({0}), "vertex_create_buffer_from_buffer: Illegal argument count"},
      {"vertex_create_buffer_from_buffer", Reals({0, format}),
       "vertex_create_buffer_from_buffer: specified buffer doesn't exists"},
  };
  // Every case is fatal; note that the _ext create reports under the name vertex_create_buffer.
  for (const Case& c : cases) {
    Call(c.name, c.args);
    EXPECT_EQ(Fatal(), c.message) << c.name;
  }
  EXPECT_EQ(CallReal("vertex_get_number", Reals({frozen})), 0);  // a frozen buffer still counts
}

TEST_F(VertexBuiltinsTest, BuffersAreCopiedFromByteBuffers) {
  Call("vertex_format_begin", {});
  Call("vertex_format_add_position_3d", {});
  Call("vertex_format_add_colour", {});
  Call("vertex_format_add_textcoord", {});
  const double format = CallReal("vertex_format_end", {});  // 24 bytes
  const int hundred = CreateBuffer(100, BUFFER_FIXED, 1);  // a new buffer counts all its bytes used
  const int source = CreateBuffer(200, BUFFER_FIXED, 1);
  for (int i = 0; i < 200; ++i) GetBuffer(source)->m_pData[i] = static_cast<uint8_t>(i);
  std::memcpy(GetBuffer(hundred)->m_pData, GetBuffer(source)->m_pData, 100);
  // 100 bytes hold 4 whole vertices of 24. All 100 bytes are still copied, into a block raised to
  // the 256-byte minimum.
  const double vb = CallReal("vertex_create_buffer_from_buffer", Reals({static_cast<double>(hundred), format}));
  EXPECT_EQ(Message(), "");
  const VertexBuffer* copy = VertexBuffer_Get(static_cast<int32_t>(vb));
  ASSERT_NE(copy, nullptr);
  EXPECT_EQ(copy->vertexCount, 4);
  EXPECT_EQ(copy->used, 100u);
  EXPECT_EQ(copy->capacity, 256u);
  EXPECT_EQ(copy->data[99], 99);
  EXPECT_EQ(copy->format->stride, 24);

  // The _ext copy takes count vertices from the offset, only from inside the source...
  const double ext = CallReal("vertex_create_buffer_from_buffer_ext", Reals({static_cast<double>(source), format, 150, 2}));
  EXPECT_EQ(Message(), "");
  const VertexBuffer* part = VertexBuffer_Get(static_cast<int32_t>(ext));
  EXPECT_EQ(part->capacity, 48u);
  EXPECT_EQ(part->data[0], 150);
  EXPECT_EQ(part->vertexCount, 2);
  // Refused: 160 + 48 runs past 200, a negative offset, a negative count, and a count too large to
  // size.
  const std::vector<std::vector<double>> refused = {
      {static_cast<double>(source), format, 160, 2}, {static_cast<double>(source), format, -1, 1},
      {static_cast<double>(source), format, 0, -1}, {static_cast<double>(source), format, 0, 3e9}};
  for (const auto& args : refused) {
    Call("vertex_create_buffer_from_buffer_ext", Reals({args[0], args[1], args[2], args[3]}));
    EXPECT_EQ(Fatal(), "vertex_create_buffer_from_buffer_ext: could not create vertex buffer");
  }
  // Format 5 names no format.
  Call("vertex_create_buffer_from_buffer_ext", Reals({static_cast<double>(source), 5, 0, 1}));
  EXPECT_EQ(Fatal(), "vertex_create_buffer_from_buffer_ext: specified vertex format doesn't exist");

  // ...except a wrap buffer, which runs round its end.
  const int wrap = CreateBuffer(50, BUFFER_WRAP, 1);
  for (int i = 0; i < 50; ++i) GetBuffer(wrap)->m_pData[i] = static_cast<uint8_t>(i);
  // 40 plus three vertices of 24 reaches 112, past the 50-byte end twice. Copied byte i comes from
  // (40 + i) % 50, so byte 9 is 49, byte 10 wraps to 0, and byte 71 is 111 % 50 = 11.
  const double round = CallReal("vertex_create_buffer_from_buffer_ext", Reals({static_cast<double>(wrap), format, 40, 3}));
  EXPECT_EQ(Message(), "");
  const VertexBuffer* wrapped = VertexBuffer_Get(static_cast<int32_t>(round));
  EXPECT_EQ(wrapped->data[9], 49);
  EXPECT_EQ(wrapped->data[10], 0);
  EXPECT_EQ(wrapped->data[71], 11);
}

// ---- Drawing ----

class VertexDrawTest : public VertexBuiltinsTest {
 protected:
  // A 64 by 64 device on the fake back end; the flush and the cleared log leave each test only its
  // own device calls.
  void SetUp() override {
    VertexBuiltinsTest::SetUp();
    ASSERT_TRUE(testsupport::InstallTestGraphics(FakeD3D_Backend(), 64, 64));
    GraphicsFlush();
    FakeD3D().log.clear();
  }
  void TearDown() override {
    // Some tests turn checking off; the setting is global, so it is turned back on for the next
    // test.
    Vertex_SetErrorChecking(true);
    VertexBuiltinsTest::TearDown();  // releases the device while its back end is still there
    testsupport::RemoveTestGraphics();
  }
  // The log lines of the layouts, buffers and draws.
  static std::vector<std::string> DrawLog() {
    std::vector<std::string> lines;
    for (const std::string& line : FakeD3D().log) {
      for (const char* prefix : {"CreateVertexBuffer", "SetFVF", "SetVertexDeclaration", "SetStreamSource",
                                 "DrawPrimitive", "Lock", "Unlock"}) {
        if (line.rfind(prefix, 0) == 0) lines.push_back(line);
      }
    }
    FakeD3D().log.clear();
    return lines;
  }
  // A buffer of `count` (position, colour) vertices in `format`, ended; its id.
  double Filled(double format, int count) {
    const double vb = CallReal("vertex_create_buffer", {});
    Call("vertex_begin", Reals({vb, format}));
    // Position (i, 2) and colour 0xFF; with a position and colour format each vertex is 12 bytes.
    for (int i = 0; i < count; ++i) {
      Call("vertex_position", Reals({vb, static_cast<double>(i), 2}));
      Call("vertex_colour", Reals({vb, 0xFF, 1}));
    }
    Call("vertex_end", Reals({vb}));
    return vb;
  }
};

TEST_F(VertexDrawTest, AFormatGetsADeclarationOfItsElementsUsagesAndIndices) {
  Call("vertex_format_begin", {});
  Call("vertex_format_add_position", {});
  Call("vertex_format_add_colour", {});
  Call("vertex_format_add_textcoord", {});
  Call("vertex_format_add_custom", Reals({6, 5}));  // ubyte4 blend weight
  Call("vertex_format_add_custom", Reals({1, 6}));  // usage 6 is a blend weight too
  Call("vertex_format_add_normal", {});
  Call("vertex_format_add_custom", Reals({3, 3}));  // a second normal
  Call("vertex_format_add_custom", Reals({4, 14}));
  Call("vertex_format_add_textcoord", {});
  const double id = CallReal("vertex_format_end", {});
  EXPECT_EQ(Message(), "");
  // Each entry reads stream, offset, type, method, usage and usage index. Offsets add up the
  // element sizes, for example the float3 normal at 28 puts the next element at 40. A second
  // normal or texcoord gets usage index 1.
  EXPECT_THAT(FakeD3D().Lines("CreateVertexDeclaration"),
              ::testing::ElementsAre("CreateVertexDeclaration 0,0,1,0,0,0 0,8,4,0,10,0 0,12,1,0,5,0 0,20,5,0,1,0 "
                                     "0,24,0,0,1,0 0,28,2,0,3,0 0,40,2,0,3,1 0,52,3,0,13,0 0,68,1,0,5,1"));
  EXPECT_NE(VertexFormat_Get(static_cast<int32_t>(id))->declaration, nullptr);
  // A declaration the device refuses leaves the format without one; it still ends.
  FakeD3D().Fail("CreateVertexDeclaration", D3DERR_INVALIDCALL);
  EXPECT_EQ(Format({"vertex_format_add_position"}), (1 << 24) + 1);
  EXPECT_EQ(VertexFormat_Get((1 << 24) + 1)->declaration, nullptr);
}

TEST_F(VertexDrawTest, ASubmitGoesThroughTheBatchWithTheDeclarationAndNeverContinuesABatch) {
  const double format =
      Format({"vertex_format_add_position_3d", "vertex_format_add_colour", "vertex_format_add_textcoord"});
  // Stride 24: position_3d 12, colour 4 and texcoord 8.
  const double vb = CallReal("vertex_create_buffer", {});
  Call("vertex_begin", Reals({vb, format}));
  for (int i = 0; i < 3; ++i) {
    // Written in texcoord, position, colour order; the batch shows them back in format order.
    Call("vertex_texcoord", Reals({vb, 0, 1}));
    Call("vertex_position_3d", Reals({vb, static_cast<double>(i), 2, 3}));
    Call("vertex_argb", Reals({vb, 0x7F00FF00}));
  }
  Call("vertex_end", Reals({vb}));
  // Discards the log lines left by building.
  DrawLog();
  // Type 4 with three vertices draws one primitive.
  Call("vertex_submit", Reals({vb, 4, -1}));
  // The batch holds the submitted vertices as written.
  const auto* first = reinterpret_cast<const TexturedVertex*>(g_graphics.vertexBatch.base);
  EXPECT_EQ(first[1].x, 1.0f);
  EXPECT_EQ(first[1].colour, 0x7F00FF00u);
  EXPECT_EQ(first[2].v, 1.0f);
  Call("vertex_submit", Reals({vb, 4, -1}));
  // A standard request of the same stride starts a batch of its own layout.
  AllocVerts(D3DPT_TRIANGLELIST, nullptr, kVertexSizeTextured, 3);
  GraphicsFlush();
  EXPECT_EQ(Message(), "");
  // The first submit locks the whole shared buffer with D3DLOCK_DISCARD. The second locks from 72
  // (3 * 24 bytes) with D3DLOCK_NOOVERWRITE. Each gets its own stream source and draw, so the two
  // submits are never merged.
  EXPECT_THAT(DrawLog(), ::testing::ElementsAre(
                             "CreateVertexBuffer 393216 0x200 0x0 2", "Lock vb1 0 393216 0x2000", "Unlock vb1",
                             "SetFVF 0x0", "SetVertexDeclaration decl1", "SetStreamSource 0 vb1 0 24",
                             "DrawPrimitive 4 0 1", "Lock vb1 72 393144 0x1000", "Unlock vb1", "SetFVF 0x0",
                             "SetVertexDeclaration decl1", "SetStreamSource 0 vb1 72 24", "DrawPrimitive 4 0 1",
                             "CreateVertexBuffer 393216 0x200 0x142 2", "Lock vb2 0 393216 0x2000", "Unlock vb2",
                             "SetFVF 0x142", "SetStreamSource 0 vb2 0 24", "DrawPrimitive 4 0 1"));
}

TEST_F(VertexDrawTest, AFrozenBufferIsUploadedOnceAndDrawnFromItsDeviceBuffer) {
  const double format = Format({"vertex_format_add_position", "vertex_format_add_colour"});
  const double vb = Filled(format, 3);
  DrawLog();
  // Freezing uploads 3 * 12 = 36 bytes once and drops the CPU copy.
  Call("vertex_freeze", Reals({vb}));
  EXPECT_EQ(Message(), "");
  const VertexBuffer* buffer = VertexBuffer_Get(static_cast<int32_t>(vb));
  EXPECT_TRUE(buffer->frozen);
  EXPECT_EQ(buffer->data, nullptr);
  EXPECT_THAT(DrawLog(), ::testing::ElementsAre("CreateVertexBuffer 36 0x8 0x0 1", "Lock vb1 0 36 0x0", "Unlock vb1"));
  // A frozen buffer is bound straight from its device buffer with no lock; type 5 with three
  // vertices also draws one primitive.
  Call("vertex_submit", Reals({vb, 4, -1}));
  Call("vertex_submit", Reals({vb, 5, -1}));
  // The vertex count survives the freeze.
  EXPECT_EQ(CallReal("vertex_get_number", Reals({vb})), 3);
  EXPECT_THAT(DrawLog(), ::testing::ElementsAre("SetFVF 0x0", "SetVertexDeclaration decl1",
                                                "SetStreamSource 0 vb1 0 12", "DrawPrimitive 4 0 1", "SetFVF 0x0",
                                                "SetVertexDeclaration decl1", "SetStreamSource 0 vb1 0 12",
                                                "DrawPrimitive 5 0 1"));
  // Frozen for good: no more building, and no second freeze.
  const struct {
    const char* name;
    std::vector<ScriptValue> args;
    const char* message;
  } refused[] = {
      {"vertex_begin", Reals({vb, format}), "vertex_begin: Illegal vertex buffer specified."},
      {"vertex_end", Reals({vb}), "vertex_end: Illegal vertex buffer specified."},
      {"vertex_colour", Reals({vb, 0, 1}), "VERTEX BUILDER: Illegal vertex buffer specified."},
      {"vertex_freeze", Reals({vb}), "vertex_freeze: Illegal vertex buffer specified."},
  };
  // Each refusal is fatal.
  for (const auto& c : refused) {
    Call(c.name, c.args);
    EXPECT_EQ(Fatal(), c.message) << c.name;
  }
  // A buffer without vertices freezes with nothing on the device and draws nothing.
  const double empty = Filled(format, 0);
  Call("vertex_freeze", Reals({empty}));
  Call("vertex_submit", Reals({empty, 4, -1}));
  EXPECT_EQ(Message(), "");
  EXPECT_TRUE(DrawLog().empty());
}

TEST_F(VertexDrawTest, ABufferTheDeviceCannotHoldStaysUnfrozenAndIsDrawnThroughTheBatch) {
  const double format = Format({"vertex_format_add_position", "vertex_format_add_colour"});
  const double vb = Filled(format, 3);
  // The next two device buffer creations fail, so both attempts the freeze makes are refused.
  FakeD3D().Fail("CreateVertexBuffer", D3DERR_OUTOFVIDEOMEMORY, 2);
  g_base.errorSuppressed.store(true);  // the fatal message returns
  Call("vertex_freeze", Reals({vb}));
  g_base.errorSuppressed.store(false);
  // Clears the flag the failure set, so it does not reach later checks.
  g_base.errorFlag.store(false);
  EXPECT_THAT(FakeD3D().Lines("CreateVertexBuffer"),
              ::testing::ElementsAre("CreateVertexBuffer 36 0x8 0x0 1", "CreateVertexBuffer 36 0x8 0x0 0"));
  const VertexBuffer* buffer = VertexBuffer_Get(static_cast<int32_t>(vb));
  // The buffer keeps its data and stays unfrozen, so the submit goes through the batch and draws
  // once after the flush.
  EXPECT_FALSE(buffer->frozen);
  ASSERT_NE(buffer->data, nullptr);
  DrawLog();
  Call("vertex_submit", Reals({vb, 4, -1}));
  GraphicsFlush();
  EXPECT_EQ(FakeD3D().Count("DrawPrimitive 4 0 1"), 1);
}

TEST_F(VertexDrawTest, SubmitAndFreezeMessagesComeInOrder) {
  const double format = Format({"vertex_format_add_position"});
  const double vb = CallReal("vertex_create_buffer", {});
  const double open = CallReal("vertex_create_buffer", {});
  Call("vertex_begin", Reals({open, format}));
  const double ended = CallReal("vertex_create_buffer", {});
  Call("vertex_begin", Reals({ended, format}));
  Call("vertex_end", Reals({ended}));
  const struct {
    const char* name;
    std::vector<ScriptValue> args;
    const char* message;
  } cases[] = {
      {"vertex_submit", Reals({ended, 4}), "vertex_submit: Illegal argument count"},
      {"vertex_submit", {RealValue(ended), RealValue(4), Str("tex")}, "vertex_submit: Illegal argument type"},
      {"vertex_submit", {RealValue(ended), Str("4"), RealValue(-1)}, "vertex_submit: Illegal argument type"},
      {"vertex_submit", Reals({9, 4, -1}), "vertex_submit: Illegal vertex buffer specified."},
      {"vertex_submit", Reals({vb, 4, -1}), "vertex_submit: Must finish with vertex_end() before submitting."},
      {"vertex_submit", Reals({ended, 6, -1}), "vertex_submit: Primitive type error."},
      {"vertex_submit", Reals({ended, 0, -1}), "vertex_submit: Primitive type error."},
      {"vertex_freeze", {}, "vertex_freeze: Illegal argument count"},
      {"vertex_freeze", {Str("0")}, "vertex_freeze: Illegal argument type"},
      {"vertex_freeze", Reals({open}), "vertex_freeze: must end the vertex builder first"},
      {"vertex_freeze", Reals({9}), "vertex_freeze: Illegal vertex buffer specified."},
      {"vertex_freeze", Reals({vb}), "vertex_freeze: Illegal vertex buffer specified."},
  };
  // Checked in the listed order: count, types, buffer id, ended state, then primitive type; 6 and
  // 0 are refused on this path.
  for (const auto& c : cases) {
    Call(c.name, c.args);
    EXPECT_EQ(Fatal(), c.message) << c.name;
  }
  // Integer and pointer textures are accepted; a pointer is never taken as a texture.
  Call("vertex_submit", {RealValue(ended), RealValue(4), Int64(-1)});
  EXPECT_EQ(Message(), "");
}

TEST_F(VertexDrawTest, TheFastSubmitAndFreezeSkipWhatTheyCannotDraw) {
  const double format = Format({"vertex_format_add_position", "vertex_format_add_colour"});
  const double vb = Filled(format, 3);
  const double open = CallReal("vertex_create_buffer", {});
  Call("vertex_begin", Reals({open, format}));
  Vertex_SetErrorChecking(false);
  DrawLog();
  // With checking off, each call is skipped with no message: an unknown id, an open buffer, type
  // 0, a missing texture, and a freeze of an open or unknown buffer.
  Call("vertex_submit", Reals({9, 4, -1}));
  Call("vertex_submit", Reals({open, 4, -1}));
  Call("vertex_submit", Reals({vb, 0, -1}));
  Call("vertex_submit", Reals({vb, 4}));
  Call("vertex_freeze", Reals({open}));
  Call("vertex_freeze", Reals({9}));
  GraphicsFlush();
  EXPECT_EQ(Message(), "");
  EXPECT_TRUE(DrawLog().empty());
  EXPECT_FALSE(VertexBuffer_Get(static_cast<int32_t>(open))->frozen);
  // A valid freeze still works, and type 6, refused by the checked path, draws here.
  Call("vertex_freeze", Reals({vb}));
  Call("vertex_submit", Reals({vb, 6, -1}));  // a fan draws in release mode
  EXPECT_EQ(Message(), "");
  EXPECT_TRUE(VertexBuffer_Get(static_cast<int32_t>(vb))->frozen);
  EXPECT_EQ(FakeD3D().Count("DrawPrimitive 6 0 1"), 1);
}

}  // namespace
