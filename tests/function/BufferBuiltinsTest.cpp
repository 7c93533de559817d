// The buffer built-ins called as the virtual machine calls them: their checks and messages, typed
// reads and writes, files, asynchronous saves and loads pumped by hand, and copies out of vertex
// buffers. The game lives in <root>/game (the current directory), its save area in
// <root>/data/runner/BufGame/.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "BuiltinTestUtil.h"
#include "base/Base_State.h"
#include "base/ErrorSink.h"
#include "buffer/IBuffer.h"
#include "code/Code_Function.h"
#include "code/VM_State.h"
#include "function/Function_Buffer.h"
#include "graphics/Buffer_Vertex.h"
#include "os/OS_Paths.h"
#include "support/LoadSave.h"
#include "support/LoadSave_Request.h"
#include "support/Support_Data_Structures.h"
#include "support/Support_File.h"
#include "support/Support_State.h"
#include "testlib/DsMapFixtures.h"
#include "testlib/TestHelpers.h"

namespace builtintest {
namespace {

namespace fs = std::filesystem;
using testsupport::EnvOverride;
using testsupport::Str;
using testsupport::TempDir;
using Bytes = std::vector<uint8_t>;

// The fixture runs over the "BufGame" game folder; m_root and m_save are the paths the tests below
// write to and read from.
class BufferBuiltinsTest : public GameFolderTest {
 protected:
  BufferBuiltinsTest() : GameFolderTest("BufGame") {}
  void SetUp() override {
    GameFolderTest::SetUp();
    // Registration runs after the base set-up. The registration test reads from buffer_create's
    // index to the end of the function table.
    RegisterBufferFunctions();
  }

  // The report of the fatal error a call ends the process with ("" when it does not end it).
  std::string Fatal(const char* name, std::vector<ScriptValue> args) {
    // The trap turns a process exit into a ProcessExited exception, so a fatal error can be caught
    // and its report read.
    testsupport::ProcessExitTrap trap;
    try {
      Call(name, std::move(args));
    } catch (const testsupport::ProcessExited&) {
      bool fatal = false;
      const std::string report = TakeError(&fatal);
      // A report that was not fatal is marked with a prefix, so the returned text shows which kind
      // it was.
      return fatal ? report : "<not fatal> " + report;
    }
    return "";
  }

  static std::vector<ScriptValue> Reals(std::initializer_list<double> values) {
    std::vector<ScriptValue> out;
    for (double v : values) out.push_back(RealValue(v));
    return out;
  }
  double Real(const char* name, std::initializer_list<double> values) { return CallReal(name, Reals(values)); }

  // A buffer holding these bytes (fixed unless a kind is given).
  int32_t Filled(const Bytes& bytes, int kind = BUFFER_FIXED) {
    // The buffer has alignment 1 and exactly bytes.size() bytes, filled by copying straight into
    // m_pData.
    const int32_t b = CreateBuffer(static_cast<int>(bytes.size()), kind, 1);
    std::memcpy(GetBuffer(b)->m_pData, bytes.data(), bytes.size());
    return b;
  }
  static Bytes Contents(int32_t index) {
    const IBuffer* b = GetBuffer(index);
    // A missing buffer reads as no bytes, so a deleted slot compares equal to {}.
    return b == nullptr ? Bytes{} : Bytes(b->m_pData, b->m_pData + b->m_Size);
  }
  static Bytes FileBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    // A file that cannot be opened gives an empty vector, because the stream fails before yielding
    // any byte.
    return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }
  static void WriteFileBytes(const std::string& path, const Bytes& bytes) {
    // Parent folders are made first, so nested paths such as slot/a.bin can be written.
    fs::create_directories(fs::path(path).parent_path());
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), bytes.size());
  }

  // One pump of the asynchronous queue as the frame's pump runs it, without the event: each
  // request's hook, then its completion; answers "id status error" of each map, oldest first.
  std::vector<std::string> Pump() {
    std::vector<std::string> events;
    // The head is the newest request, so each pass walks m_next to the tail to take the oldest.
    // The loop ends when the queue is empty.
    while (HTTP_REQ_CONTEXT* request = g_support.asyncQueue.head) {
      while (request->m_next != nullptr) request = request->m_next;  // the oldest
      // The hook does the file work. The request must then be finished and is unlinked before its
      // completion builds the event map.
      if (request->m_hook != nullptr) request->m_hook(request);
      EXPECT_EQ(request->m_status, kRequestFinished);
      AsyncQueue_Unlink(request);
      int32_t map = -1;
      EXPECT_EQ(request->m_completion(request, request->m_userData, &map), 72);
      events.push_back(testsupport::MapValue(map, "id") + " " + testsupport::MapValue(map, "status") + " " +
                       testsupport::MapValue(map, "error"));
      // The map and the request are freed here, so none carries into the next pump.
      DsMap_Destroy(map);
      delete request;
    }
    return events;
  }

};

TEST_F(BufferBuiltinsTest, RegistersTheGroupInOrderWithItsCounts) {
  // Entries are "name:argument count" in registration order.
  const char* expected[] = {
      "buffer_create:3",          "buffer_delete:1",        "buffer_write:3",
      "buffer_read:2",            "buffer_poke:4",          "buffer_peek:3",
      "buffer_seek:3",            "buffer_save:2",          "buffer_save_ext:4",
      "buffer_load:1",            "buffer_load_ext:3",      "buffer_load_partial:5",
      "buffer_save_async:4",      "buffer_load_async:4",    "buffer_async_group_begin:1",
      "buffer_async_group_end:0", "buffer_async_group_option:2", "buffer_copy:5",
      "buffer_fill:5",            "buffer_get_size:1",      "buffer_tell:1",
      "buffer_resize:2",          "buffer_md5:3",           "buffer_sha1:3",
      "buffer_base64_encode:3",   "buffer_base64_decode:1", "buffer_base64_decode_ext:3",
      "buffer_sizeof:1",          "buffer_get_address:1",   "buffer_get_surface:5",
      "buffer_set_surface:5",     "buffer_create_from_vertex_buffer:3",
      "buffer_create_from_vertex_buffer_ext:5", "buffer_copy_from_vertex_buffer:5"};
  int32_t first = -1;
  ASSERT_TRUE(FindFunctionIndex("buffer_create", &first));
  std::vector<std::string> registered;
  // Everything from buffer_create to the end of the table is read. The list matches only while the
  // buffer group is the last one registered.
  for (int32_t i = first; i < g_VM.functionCount; ++i) {
    const char* name = nullptr;
    int32_t argc = 0;
    GetBuiltinFunctionInfo(i, &name, nullptr, &argc);
    registered.push_back(std::string(name) + ":" + std::to_string(argc));
  }
  EXPECT_THAT(registered, ::testing::ElementsAreArray(expected));
}

TEST_F(BufferBuiltinsTest, ChecksReportTheirTextsAndLeaveTheDefault) {
  // b is the first buffer. b + 7 is an index where no buffer exists.
  const double b = CreateBuffer(8, BUFFER_FIXED, 1);
  struct Case {
    const char* name;
    std::vector<ScriptValue> args;
    const char* message;
    const char* answer;  // the result's text form
  };
  const Case cases[] = {
      {"buffer_write", {RealValue(b), RealValue(13), RealValue(5)}, "Wrong twl type for buffer type", "-1"},
      {"buffer_write", {RealValue(b), RealValue(1), Str("a")}, "Wrong twl type for buffer type", "-1"},
      {"buffer_create", Reals({0, 0, 1}), "buffer_create: Illegal size", "-1"},
      {"buffer_create", Reals({16, 0, 1025}), "buffer_create: Illegal alignment size", "-1"},
      {"buffer_create", Reals({16, 0}), "Illegal argument count", "-1"},
      {"buffer_create", {Str("16"), RealValue(0), RealValue(1)}, "Illegal argument type", "-1"},
      {"buffer_read", Reals({b + 7, 1}), "Illegal Buffer Index", "0"},
      {"buffer_md5", Reals({b + 7, 0, 4}), "Illegal Buffer Index", "<no text>"},
      {"buffer_copy", Reals({b, 0, 4, b, 0}), "Source and Destination buffers can't be the same", "0"},
      {"buffer_copy", Reals({b, 0, 4, b + 7, 0}), "Illegal Source Buffer Index", "0"},
      {"buffer_get_address", {}, "buffer_get_address: Illegal argument count", "<pointer 0>"},
      {"buffer_get_address", {Str("b")}, "buffer_get_address: Illegal argument type", "<pointer 0>"},
      {"buffer_get_address", Reals({b + 7}), "buffer_get_address: Illegal Buffer Index", "<pointer 0>"},
      {"buffer_get_surface", Reals({b + 7, 0, 0, 0, 0}), "Error in buffer_get_surface(): Illegal Buffer Index", "-1"},
      {"buffer_get_surface", Reals({b, 3, 0, 0, 0}), "Error in buffer_get_surface(): surface does not exist", "-1"},
      {"buffer_get_surface", Reals({b, 3, 0, 0}), "Error in buffer_get_surface(): Illegal argument count", "-1"},
      {"buffer_set_surface", Reals({b, 0, 0, 0, 0}), "Error in buffer_set_surface(): Not yet implemented.", "-1"},
      {"buffer_save_async", {RealValue(b + 7), Str("f"), RealValue(0), RealValue(4)}, "Illegal Buffer Index", "-1"},
      {"buffer_load_async", {RealValue(b + 7), Str("f"), RealValue(0), RealValue(4)}, "Illegal Buffer Index", "-1"},
      {"buffer_base64_decode", {NoText()}, "Cannot load buffer file", "-1"},
  };
  for (const Case& c : cases) {
    ScriptValue r{};
    Call(c.name, c.args, &r);
    std::string answer;
    // Pointer results and null strings become placeholders. Any other result takes its text form,
    // which is freed with MemoryManager::Free.
    if (r.Kind() == VALUE_PTR) {
      answer = r.ptr == nullptr ? "<pointer 0>" : "<pointer>";
    } else if (r.Kind() == VALUE_STRING && r.str == nullptr) {
      answer = "<no text>";
    } else {
      char* text = ValueToString(&r);
      answer = text;
      MemoryManager::Free(text);
    }
    ReleaseValue(&r);
    EXPECT_EQ(Message(), c.message) << c.name;
    EXPECT_EQ(answer, c.answer) << c.name << " " << c.message;
  }
  // No request was made and no buffer taken.
  EXPECT_EQ(AsyncQueue_Count(), 0);
  // Only b exists, so the next buffer takes index 1, which shows none of the failing calls took a
  // slot.
  EXPECT_EQ(CreateBuffer(1, BUFFER_FIXED, 1), 1);
}

TEST_F(BufferBuiltinsTest, AnUnknownKindEndsTheGame) {
  // Kind 5 is fatal, and slot 0 stays empty afterwards.
  EXPECT_THAT(Fatal("buffer_create", Reals({16, 5, 1})),
              ::testing::HasSubstr("Unknown buffer type, should be one of buffer_fixed, buffer_grow, buffer_wrap, "
                                   "buffer_fast, buffer_vbuffer"));
  EXPECT_EQ(GetBuffer(0), nullptr);
}

TEST_F(BufferBuiltinsTest, ABufferInUseIsNotDeleted) {
  const double b = CreateBuffer(4, BUFFER_FIXED, 1);
  // A nonzero use count makes the delete answer 0 and keep the buffer.
  GetBuffer(static_cast<int>(b))->m_InUseCount = 1;
  EXPECT_EQ(Real("buffer_delete", {b}), 0);
  EXPECT_EQ(Message(), "Cannot delete buffer, it's in use");
  ASSERT_NE(GetBuffer(static_cast<int>(b)), nullptr);
  GetBuffer(static_cast<int>(b))->m_InUseCount = 0;
  Real("buffer_delete", {b});
  EXPECT_EQ(GetBuffer(static_cast<int>(b)), nullptr);
  // Deleting an empty slot is silent.
  Real("buffer_delete", {b});  // no buffer there: nothing, and no message
  EXPECT_EQ(Message(), "");
}

TEST_F(BufferBuiltinsTest, TypedValuesDigestsAndBase64GoRoundTrip) {
  // The writes take 1 + 2 + 4 + 3 ("hi" with its terminator) + 8 = 18 bytes. That passes the 16
  // created, so the buffer grows to 32.
  const double b = Real("buffer_create", {16, BUFFER_GROW, 1});
  EXPECT_EQ(Real("buffer_write", {b, BUFFER_U8, 200}), 0);
  EXPECT_EQ(Real("buffer_write", {b, BUFFER_S16, -2}), 0);
  // An int32 argument counts as a number.
  EXPECT_EQ(CallReal("buffer_write", {RealValue(b), Int32(BUFFER_U32), Int32(-1)}), 0);  // an int32 is a number too
  EXPECT_EQ(CallReal("buffer_write", {RealValue(b), RealValue(BUFFER_STRING), Str("hi")}), 0);
  EXPECT_EQ(Real("buffer_write", {b, BUFFER_F64, 0.25}), 0);
  EXPECT_EQ(Real("buffer_tell", {b}), 18);
  EXPECT_EQ(Real("buffer_get_size", {b}), 32);  // grown by doubling
  EXPECT_EQ(Real("buffer_seek", {b, 0, 0}), 0);
  EXPECT_EQ(Real("buffer_read", {b, BUFFER_U8}), 200);
  EXPECT_EQ(Real("buffer_read", {b, BUFFER_S16}), -2);
  // The U32 written from -1 reads back as 4294967295.
  EXPECT_EQ(Real("buffer_read", {b, BUFFER_U32}), 4294967295.0);
  EXPECT_EQ(Call("buffer_read", Reals({b, BUFFER_STRING})).text, "hi");
  EXPECT_EQ(Real("buffer_read", {b, BUFFER_F64}), 0.25);
  // The peek reads the S16 at offset 1 without moving the position.
  EXPECT_EQ(Real("buffer_peek", {b, 1, BUFFER_S16}), -2);
  EXPECT_EQ(Real("buffer_sizeof", {BUFFER_F64}), 8);

  // A poke or a fill of a text type carries no text in a number: nothing is written.
  Call("buffer_poke", Reals({b, 0, BUFFER_STRING, 7}));
  Call("buffer_fill", Reals({b, 0, BUFFER_TEXT, 7, 4}));
  EXPECT_EQ(Real("buffer_peek", {b, 0, BUFFER_U8}), 200);

  const double abc = Filled({'a', 'b', 'c'});
  // A size of -1 digests to the end of the buffer, giving the MD5 of "abc".
  EXPECT_EQ(Call("buffer_md5", Reals({abc, 0, -1})).text, "900150983cd24fb0d6963f7d28e17f72");
  EXPECT_EQ(Call("buffer_sha1", Reals({abc, 0, 3})).text, "a9993e364706816aba3e25717850c26c9cd0d89d");
  const std::string text = Call("buffer_base64_encode", Reals({abc, 0, 3})).text;
  EXPECT_EQ(text, "YWJj");
  const double decoded = CallReal("buffer_base64_decode", {Str(text.c_str())});
  EXPECT_EQ(Contents(static_cast<int32_t>(decoded)), (Bytes{'a', 'b', 'c', 0, 0, 0, 0}));  // the decoded size rule
  ScriptValue address{};
  Call("buffer_get_address", Reals({abc}), &address);
  EXPECT_EQ(address.Kind(), VALUE_PTR);
  // The address is the buffer's own data pointer.
  EXPECT_EQ(address.ptr, GetBuffer(static_cast<int>(abc))->m_pData);
}

TEST_F(BufferBuiltinsTest, LoadTakesASlotOnlyForAFileItRead) {
  // A missing file answers -1 with a message, and slot 0 is not taken.
  const double missing = CallReal("buffer_load", {Str("none.bin")});
  EXPECT_EQ(missing, -1);
  EXPECT_EQ(Message(), "Cannot load buffer file");
  EXPECT_EQ(GetBuffer(0), nullptr);

  WriteFileBytes(m_root + "/game/five.bin", {1, 2, 3, 4, 5});
  // A file that was read takes slot 0 as a grow buffer with alignment 1.
  const double b = CallReal("buffer_load", {Str("five.bin")});
  EXPECT_EQ(b, 0);
  const IBuffer* loaded = GetBuffer(0);
  ASSERT_NE(loaded, nullptr);
  EXPECT_EQ(loaded->m_Type, BUFFER_GROW);
  EXPECT_EQ(loaded->m_Alignment, 1);
  EXPECT_EQ(Contents(0), (Bytes{1, 2, 3, 4, 5}));

  // buffer_save writes the whole buffer into the save area; the save area wins over the game's file.
  Call("buffer_poke", Reals({b, 0, BUFFER_U8, 9}));
  // buffer_save writes all five bytes, including the poked 9, to m_save + "five.bin".
  Call("buffer_save", {RealValue(b), Str("five.bin")});
  EXPECT_EQ(FileBytes(m_save + "five.bin"), (Bytes{9, 2, 3, 4, 5}));
  const double again = Real("buffer_create", {2, BUFFER_FIXED, 1});
  // Offset 3 leaves two of the five file bytes, and the fixed destination holds two, so it ends as
  // {4, 5}.
  Call("buffer_load_partial", {RealValue(again), Str("five.bin"), RealValue(3), RealValue(4), RealValue(0)});
  EXPECT_EQ(Contents(static_cast<int32_t>(again)), (Bytes{4, 5}));
}

TEST_F(BufferBuiltinsTest, ASaveOutsideAGroupLandsInTheDefaultFolderAndAnswersOneEvent) {
  const double b = Filled({1, 2, 3, 4});
  // Outside a group, the save answers a request id of 0 or above.
  const double id = CallReal("buffer_save_async", {RealValue(b), Str("four.bin"), RealValue(0), RealValue(4)});
  EXPECT_GE(id, 0);
  // The bytes were taken at the call: a change afterwards is not saved.
  GetBuffer(static_cast<int>(b))->m_pData[0] = 99;
  // Nothing reaches the disk before the pump.
  EXPECT_FALSE(fs::exists(m_save + "default/four.bin"));
  // The event reads "id status error": status 1 and error 0.
  EXPECT_THAT(Pump(), ::testing::ElementsAre(std::to_string(static_cast<int>(id)) + " 1 0"));
  EXPECT_EQ(FileBytes(m_save + "default/four.bin"), (Bytes{1, 2, 3, 4}));

  // The region is clamped into the buffer: nothing is read outside it.
  CallReal("buffer_save_async", {RealValue(b), Str("clamped.bin"), RealValue(-5), RealValue(100)});
  CallReal("buffer_save_async", {RealValue(b), Str("tail.bin"), RealValue(3), RealValue(100)});
  EXPECT_THAT(Pump(), ::testing::SizeIs(2));
  EXPECT_EQ(FileBytes(m_save + "default/clamped.bin"), (Bytes{99, 2, 3, 4}));
  EXPECT_EQ(FileBytes(m_save + "default/tail.bin"), (Bytes{4}));
}

TEST_F(BufferBuiltinsTest, AGroupWritesItsFilesInReverseCallOrderWithOneEvent) {
  const double first = Filled({1, 1});
  const double second = Filled({2, 2, 2});
  Call("buffer_async_group_begin", {Str("slot")});
  // Inside a group each save answers 0, and the queue stays empty until the group ends. The group
  // end answers the one request's id.
  EXPECT_EQ(CallReal("buffer_save_async", {RealValue(first), Str("same.bin"), RealValue(0), RealValue(-1)}), 0);
  EXPECT_EQ(CallReal("buffer_save_async", {RealValue(second), Str("same.bin"), RealValue(0), RealValue(-1)}), 0);
  // Offset 1 with size -1 runs to the end of the three bytes, giving {2, 2}.
  CallReal("buffer_save_async", {RealValue(second), Str("other.bin"), RealValue(1), RealValue(-1)});
  EXPECT_EQ(AsyncQueue_Count(), 0);
  const double id = CallReal("buffer_async_group_end", {});
  EXPECT_EQ(AsyncQueue_Count(), 1);
  EXPECT_THAT(Pump(), ::testing::ElementsAre(std::to_string(static_cast<int>(id)) + " 1 0"));
  // The first call's file was written last.
  EXPECT_EQ(FileBytes(m_save + "slot/same.bin"), (Bytes{1, 1}));
  EXPECT_EQ(FileBytes(m_save + "slot/other.bin"), (Bytes{2, 2}));
}

TEST_F(BufferBuiltinsTest, AGroupLoadFillsWhatItFindsAndReportsTheRest) {
  WriteFileBytes(m_save + "slot/a.bin", {1, 2, 3});
  // b.bin exists only under the game folder and is still found there.
  WriteFileBytes(m_root + "/game/slot/b.bin", {7, 8, 9, 10, 11});  // from the game folder
  const double fixed = Filled({0, 0});
  const double wrap = Real("buffer_create", {1, BUFFER_WRAP, 1});
  const double gone = Filled({5, 5});
  Call("buffer_async_group_begin", {Str("slot")});
  // a.bin at offset 1 grows the two-byte fixed buffer to four bytes.
  CallReal("buffer_load_async", {RealValue(fixed), Str("a.bin"), RealValue(1), RealValue(-1)});
  // Size 4 takes the first four of b.bin's five bytes, growing the one-byte wrap buffer to four.
  CallReal("buffer_load_async", {RealValue(wrap), Str("b.bin"), RealValue(0), RealValue(4)});
  // missing.bin is not found, so the whole group ends with status 0 although the other loads
  // filled their buffers.
  CallReal("buffer_load_async", {RealValue(fixed), Str("missing.bin"), RealValue(0), RealValue(-1)});
  CallReal("buffer_load_async", {RealValue(gone), Str("a.bin"), RealValue(0), RealValue(-1)});
  const double id = CallReal("buffer_async_group_end", {});
  // A buffer deleted before the pump, its slot taken by another: neither is written.
  Real("buffer_delete", {gone});
  // The new buffer reuses gone's index, and its {6, 6} survives the pump.
  const double taker = Filled({6, 6});
  ASSERT_EQ(taker, gone);
  EXPECT_THAT(Pump(), ::testing::ElementsAre(std::to_string(static_cast<int>(id)) + " 0 0"));
  EXPECT_EQ(Contents(static_cast<int32_t>(fixed)), (Bytes{0, 1, 2, 3}));  // grown whatever its kind
  EXPECT_EQ(Contents(static_cast<int32_t>(wrap)), (Bytes{7, 8, 9, 10}));
  EXPECT_EQ(Contents(static_cast<int32_t>(taker)), (Bytes{6, 6}));

  // A single load: status 1.
  const double one = CallReal("buffer_load_async", {RealValue(fixed), Str("a.bin"), RealValue(0), RealValue(2)});
  EXPECT_THAT(Pump(), ::testing::ElementsAre(std::to_string(static_cast<int>(one)) + " 0 0"));  // no default/a.bin
  WriteFileBytes(m_save + "default/a.bin", {4, 4});
  // Offset 99 clamps to the buffer's end (4), so the two bytes are appended.
  CallReal("buffer_load_async", {RealValue(fixed), Str("a.bin"), RealValue(99), RealValue(-1)});
  EXPECT_THAT(Pump(), ::testing::ElementsAre(::testing::EndsWith(" 1 0")));
  EXPECT_EQ(Contents(static_cast<int32_t>(fixed)), (Bytes{0, 1, 2, 3, 4, 4}));  // the offset clamped to the end
}

TEST_F(BufferBuiltinsTest, GroupMisuseIsFatal) {
  const double b = Filled({1});
  struct Case {
    std::vector<std::pair<const char*, std::vector<ScriptValue>>> before;
    const char* name;
    std::vector<ScriptValue> args;
    const char* message;
  };
  const Case cases[] = {
      {{{"buffer_async_group_begin", {Str("g")}}}, "buffer_async_group_begin", {Str("h")},
       "only one buffer group at a time"},
      {{{"buffer_async_group_begin", {Str("g")}},
        {"buffer_save_async", {RealValue(b), Str("f"), RealValue(0), RealValue(1)}}},
       "buffer_load_async", {RealValue(b), Str("f"), RealValue(0), RealValue(1)},
       "mixing async save and loads in the same group"},
      {{{"buffer_async_group_begin", {Str("g")}},
        {"buffer_load_async", {RealValue(b), Str("f"), RealValue(0), RealValue(1)}}},
       "buffer_save_async", {RealValue(b), Str("f"), RealValue(0), RealValue(1)},
       "mixing async save and loads in the same group"},
      {{}, "buffer_async_group_end", {}, "no matching buffer_group_begin"},
      {{{"buffer_async_group_begin", {Str("g")}}}, "buffer_async_group_end", {}, "no content in group to save"},
  };
  for (const Case& c : cases) {
    // Each case first builds its state with the `before` calls, then makes the one call that must
    // be fatal.
    for (const auto& [name, args] : c.before) Call(name, args);
    EXPECT_THAT(Fatal(c.name, c.args), ::testing::HasSubstr(c.message));
    // No group and no request left for the next case.
    g_base.errorSuppressed = true;
    Call("buffer_async_group_end", {});
    g_base.errorSuppressed = false;
    TakeError();
    AsyncQueue_FreeAll();
  }
}

TEST_F(BufferBuiltinsTest, GroupOptionsAnswerAndTemporaryLocationsArePermittedOnlyInside) {
  struct Case {
    const char* name;
    ScriptValue value;
    double answer;
  };
  // subtitle, slottitle and showdialog answer 1; the rest answer 0. The unknown "colour" also
  // writes a debug line.
  const Case cases[] = {{"subtitle", Str("Saving"), 1}, {"slottitle", Str("Slot"), 1}, {"showdialog", RealValue(1), 1},
                        {"temprloc", Str(m_save.c_str()), 0}, {"savepadindex", RealValue(2), 0},
                        {"saveslotsize", RealValue(64), 0},   {"colour", RealValue(1), 0}};
  for (const Case& c : cases) {
    EXPECT_EQ(CallReal("buffer_async_group_option", {Str(c.name), c.value}), c.answer) << c.name;
  }
  EXPECT_THAT(m_debug.Text(), ::testing::HasSubstr("unknown option colour passed to F_BUFFER_Async_Group_Option\n"));

  // Another folder is not permitted: a save into it fails and nothing is written there.
  const std::string elsewhere = m_root + "/elsewhere";
  fs::create_directories(elsewhere);
  const double b = Filled({1, 2});
  // A folder that is neither the save area nor the game's temporary folder fails the save with
  // status 0, and nothing is written there.
  Call("buffer_async_group_option", {Str("temprloc"), Str(elsewhere.c_str())});
  Call("buffer_async_group_begin", {Str(elsewhere.c_str())});
  CallReal("buffer_save_async", {RealValue(b), Str("x.bin"), RealValue(0), RealValue(-1)});
  CallReal("buffer_async_group_end", {});
  EXPECT_THAT(Pump(), ::testing::ElementsAre(::testing::EndsWith(" 0 0")));
  EXPECT_FALSE(fs::exists(elsewhere + "/x.bin"));

  // The game's temporary folder is: the save lands there.
  ASSERT_TRUE(File_CreateTempDirectory());
  // The temporary path text is copied, then freed with MemoryManager::Free.
  char* tempText = File_GetTempDirectory();
  const std::string temp = tempText;
  MemoryManager::Free(tempText);
  Call("buffer_async_group_option", {Str("temprloc"), Str(temp.c_str())});
  Call("buffer_async_group_begin", {Str(temp.c_str())});
  CallReal("buffer_save_async", {RealValue(b), Str("x.bin"), RealValue(0), RealValue(-1)});
  CallReal("buffer_async_group_end", {});
  EXPECT_THAT(Pump(), ::testing::ElementsAre(::testing::EndsWith(" 1 0")));
  // On failure, the debug text is printed to show why the save missed.
  EXPECT_EQ(FileBytes(temp + "/x.bin"), (Bytes{1, 2})) << m_debug.Text();
  // The temporary folder is removed so it does not outlast the test.
  File_DeleteTempDirectory();
}

// ---- Vertex buffers ----

class VertexCopyTest : public BufferBuiltinsTest {
 protected:
  // A vertex buffer of `count` vertices of 4 bytes, vertex v holding the bytes v*4 .. v*4+3.
  int32_t Vertices(int32_t count) {
    // Vertex v holds the bytes v*4 to v*4+3, and vertexCount marks how many are used. Every vertex
    // buffer made here points at the one fixture-owned m_format.
    const int32_t id = VertexBuffer_Create(256);
    VertexBuffer* vb = VertexBuffer_Get(id);
    for (int32_t i = 0; i < count * 4; ++i) vb->data[i] = static_cast<uint8_t>(i);
    vb->vertexCount = count;
    vb->format = &m_format;
    return id;
  }
  VertexFormat m_format{1 << 24, 4};
};

TEST_F(VertexCopyTest, MessagesComeInOrder) {
  // Three vertices, one frozen vertex, a created buffer with no vertices, and a two-byte
  // destination.
  const double vb = Vertices(3);
  const double frozen = Vertices(1);
  VertexBuffer_Get(static_cast<int32_t>(frozen))->frozen = true;
  const double empty = VertexBuffer_Create(64);
  const double dest = Filled({0, 0});
  struct Case {
    const char* name;
    std::vector<ScriptValue> args;
    const char* message;
  };
  // Argument count and type are checked before existence, frozen and empty, and the alignment
  // comes last. A start of 3 is out of range for vertices 0 to 2. A start of -1 is reported before
  // the missing destination.
  const Case cases[] = {
      {"buffer_create_from_vertex_buffer", Reals({vb, 0}), "buffer_create_from_vertex_buffer: Illegal argument count"},
      {"buffer_create_from_vertex_buffer", {RealValue(vb), Str("0"), RealValue(1)},
       "buffer_create_from_vertex_buffer: Illegal argument type"},
      {"buffer_create_from_vertex_buffer", Reals({9, 0, 1}),
       "buffer_create_from_vertex_buffer: Specified vertex buffer doesn't exist."},
      {"buffer_create_from_vertex_buffer", Reals({frozen, 0, 1}),
       "buffer_create_from_vertex_buffer: Can't create buffer from frozen vertex buffer."},
      {"buffer_create_from_vertex_buffer", Reals({empty, 0, 1}),
       "buffer_create_from_vertex_buffer: Can't create buffer from empty vertex buffer."},
      {"buffer_create_from_vertex_buffer", Reals({vb, 0, 0}), "buffer_create_from_vertex_buffer: Illegal alignment size"},
      {"buffer_create_from_vertex_buffer_ext", Reals({vb, 0, 1, 0, 0}),
       "buffer_create_from_vertex_buffer_ext: Specified number of verts invalid."},
      {"buffer_create_from_vertex_buffer_ext", Reals({vb, 0, 1, 3, 1}),
       "buffer_create_from_vertex_buffer_ext: Specified start vertex out of range."},
      {"buffer_create_from_vertex_buffer_ext", Reals({frozen, 0, 2000, 0, 1}),
       "buffer_create_from_vertex_buffer_ext: Can't create buffer from frozen vertex buffer."},
      {"buffer_copy_from_vertex_buffer", Reals({9, 0, 1, dest, 0}),
       "buffer_copy_from_vertex_buffer: Illegal Vertex Buffer Index"},
      {"buffer_copy_from_vertex_buffer", Reals({empty, 0, 1, dest, 0}),
       "buffer_copy_from_vertex_buffer: Can't copy from empty vertex buffer."},
      {"buffer_copy_from_vertex_buffer", Reals({vb, -1, 1, dest + 5, 0}),
       "buffer_copy_from_vertex_buffer: Specified start vertex out of range."},
      {"buffer_copy_from_vertex_buffer", Reals({vb, 0, 1, dest + 5, 0}),
       "buffer_copy_from_vertex_buffer: Illegal Destination Buffer Index"},
  };
  for (const Case& c : cases) {
    Call(c.name, c.args);
    // Message() holds the last message, checked after each call.
    EXPECT_EQ(Message(), c.message);
  }
}

TEST_F(VertexCopyTest, CopiesCutTheCountToTheVerticesThatRemain) {
  const double vb = Vertices(3);
  // Three vertices of four bytes give 12 bytes.
  const double all = Real("buffer_create_from_vertex_buffer", {vb, BUFFER_FIXED, 1});
  EXPECT_EQ(Contents(static_cast<int32_t>(all)), (Bytes{0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11}));
  // Starting at vertex 2, only one vertex remains of the 50 asked for, and the grow kind is kept.
  const double tail = Real("buffer_create_from_vertex_buffer_ext", {vb, BUFFER_GROW, 1, 2, 50});
  EXPECT_EQ(Contents(static_cast<int32_t>(tail)), (Bytes{8, 9, 10, 11}));
  EXPECT_EQ(GetBuffer(static_cast<int32_t>(tail))->m_Type, BUFFER_GROW);

  // Into a fixed destination the bytes are cut at its end; a grow destination grows; a wrap one wraps.
  const double fixed = Filled({0, 0, 0, 0, 0, 0});
  // Vertices 1 and 2 are eight bytes, but from offset 2 the six-byte fixed buffer fits four: bytes
  // 4 to 7.
  Call("buffer_copy_from_vertex_buffer", Reals({vb, 1, 9, fixed, 2}));
  EXPECT_EQ(Contents(static_cast<int32_t>(fixed)), (Bytes{0, 0, 4, 5, 6, 7}));
  const double grow = Filled({0, 0}, BUFFER_GROW);
  // Vertex 2 at offset 1 grows the two-byte buffer to five bytes.
  Call("buffer_copy_from_vertex_buffer", Reals({vb, 2, 1, grow, 1}));
  EXPECT_EQ(Contents(static_cast<int32_t>(grow)), (Bytes{0, 8, 9, 10, 11}));
  const double wrap = Filled({0, 0, 0}, BUFFER_WRAP);
  // Byte 0 lands at offset 2, then 1, 2 and 3 wrap to offsets 0, 1 and 2, giving {1, 2, 3}.
  Call("buffer_copy_from_vertex_buffer", Reals({vb, 0, 1, wrap, 2}));
  EXPECT_EQ(Contents(static_cast<int32_t>(wrap)), (Bytes{1, 2, 3}));
  // None of the copies left a message.
  EXPECT_EQ(Message(), "");
}

}  // namespace
}  // namespace builtintest
