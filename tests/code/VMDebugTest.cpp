// The machine's debugger writers and setters: values, range headers, container contents and
// entry setters, the instance record, the paused state with and without held code, and watches.
#include <cstring>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "VMTestSupport.h"
#include "base/Base_State.h"
#include "buffer/Buffer_Standard.h"
#include "code/VM_Debug.h"
#include "debug/Debug_GameData.h"
#include "debug/Debug_Log.h"
#include "debug/Debug_State.h"
#include "support/Support_Data_Structures.h"
#include "testlib/DebugClient.h"
#include "testlib/DebugReplyReader.h"
#include "testlib/TestHelpers.h"
#include "testlib/VMAssembler.h"
#include "variable/Instance_Class.h"
#include "variable/Variable_Main.h"

namespace {

using namespace vmtest;
using debugreply::ReadValue;
using debugtest::Reader;

// Fixture that swaps the global debug console for a recording one, so anything the debugger code
// prints can be checked, and gives each test a growing reply buffer to write into.
class VMDebugTest : public VMTest {
 protected:
  // Saves the console before replacing it, so TearDown can put it back.
  void SetUp() override {
    VMTest::SetUp();
    m_savedDebug = DebugConsole;
    DebugConsole = &m_debug;
  }
  // Restores the console, then empties the debugger's array id table so the next test's arrays are
  // numbered from 1 again.
  void TearDown() override {
    DebugConsole = m_savedDebug;
    Debug_ForgetReplyIds();
    VMTest::TearDown();
  }
  // The bytes written so far, as a reader.
  Reader Written() const {
    // Only the first m_Position bytes are the written reply; the rest of the buffer is spare
    // capacity.
    const uint8_t* data = m_reply.GetData();
    return Reader{debugtest::Bytes(data, data + m_reply.m_Position)};
  }

  // Starts at 256 bytes and grows as needed; tests that check several replies call Seek(0, 0)
  // between them so each read starts at the front.
  Buffer_Standard m_reply{256, BUFFER_GROW, 1};
  testsupport::RecordingConsole m_debug;
  tagIConsole* m_savedDebug = nullptr;
};

// Each value is a kind word followed by a payload sized by that kind; the reads below walk the
// five values in the order they were written.
TEST_F(VMDebugTest, ValuesAreSentByKind) {
  ScriptValue text = testsupport::Str("hi");
  ScriptValue undefined{};
  SetUndefined(&undefined);
  ScriptValue i32{};
  i32.kind = VALUE_INT32;
  i32.i32 = -7;
  ScriptValue i64{};
  i64.kind = VALUE_INT64;
  i64.i64 = 5000000000;
  const ScriptValue real = RealValue(2.5);
  for (const ScriptValue* v : std::initializer_list<const ScriptValue*>{&text, &undefined, &i32, &i64, &real}) {
    WriteValueForDebugger(v, &m_reply);
  }
  // The string's bytes were written into the reply when it was sent, so the script value can be
  // released before the reply is read.
  ReleaseValue(&text);
  Reader again = Written();
  // A string: kind 1, length + 1, the bytes and a NUL.
  EXPECT_EQ(again.U32(), 1u);
  // For "hi" the length is 2 + 1 = 3, counting the NUL.
  EXPECT_EQ(again.U32(), 3u);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(&again.bytes[again.at]), 3), std::string("hi\0", 3));
  again.at += 3;
  // Undefined: its kind word alone, so the next value starts right after it.
  EXPECT_EQ(again.U32(), 5u);
  // Kind 4 carries a signed 32-bit payload, and kind 3 (next) a 64-bit one; 5000000000 needs the
  // wider form.
  EXPECT_EQ(again.U32(), 4u);
  EXPECT_EQ(again.S32(), -7);
  EXPECT_EQ(again.U32(), 3u);
  EXPECT_EQ(again.U64(), 5000000000u);
  EXPECT_EQ(ReadValue(again).real, 2.5);
  EXPECT_TRUE(again.AtEnd());
}

// An array goes out as kind 2 with an id. Ids are handed out in the order arrays are first seen,
// and a repeat send reuses its id.
TEST_F(VMDebugTest, ArraysAreSentAsIdsTheSameArrayKeepingItsId) {
  ScriptValue a{}, b{};
  SetReal(&a, 0);
  SetReal(&b, 0);
  a.kind = VALUE_ARRAY;
  a.arr = ValueArray_Create(&a);
  b.kind = VALUE_ARRAY;
  b.arr = ValueArray_Create(&b);
  WriteValueForDebugger(&a, &m_reply);
  WriteValueForDebugger(&b, &m_reply);
  WriteValueForDebugger(&a, &m_reply);
  Reader r = Written();
  const auto first = ReadValue(r), second = ReadValue(r), third = ReadValue(r);
  EXPECT_EQ(first.kind, 2u);
  // a is seen first (id 1) and b second (id 2); the third send is a again, so it is 1 once more.
  EXPECT_EQ(first.bits, 1u);
  EXPECT_EQ(second.bits, 2u);
  EXPECT_EQ(third.bits, 1u);
  EXPECT_EQ(Debug_ArrayById(1), a.arr);
  // Only two arrays were seen, so id 3 names nothing.
  EXPECT_EQ(Debug_ArrayById(3), nullptr);
  // The table holds its own reference: the array outlives the script's value.
  ValueArray* held = a.arr;
  ReleaseValue(&a);
  EXPECT_EQ(Debug_ArrayById(1), held);
  // The script's reference is gone, so the one left is the table's.
  EXPECT_EQ(held->refCount, 1);
  Debug_ForgetReplyIds();
  EXPECT_EQ(Debug_ArrayIdCount(), 0);
  EXPECT_EQ(Debug_ArrayById(1), nullptr);
  ReleaseValue(&b);
  // The table never passes 65,536 entries: the next array empties it and takes id 1.
  for (int32_t i = 0; i <= kDebugArrayIdLimit; ++i) {
    ScriptValue fresh{};
    fresh.kind = VALUE_ARRAY;
    fresh.arr = ValueArray_Create(&fresh);
    const uint64_t id = Debug_ArrayId(&fresh);
    ASSERT_EQ(id, i < kDebugArrayIdLimit ? static_cast<uint64_t>(i) + 1 : 1u);
    ReleaseValue(&fresh);
  }
  EXPECT_EQ(Debug_ArrayIdCount(), 1);
}

// WriteRangeHeader writes the total and the count it returns, and may move start. The cases show
// five patterns: 100 of 120 leaves 20; 0 of 120 is capped at 50; -1 sends nothing of 120 but all
// of 30, with start set to 0; 40 of 30 gives -10 and leaves start alone.
TEST_F(VMDebugTest, RangeHeaders) {
  struct Case {
    int32_t total, start, count, startAfter;
  } cases[] = {{120, 100, 20, 100}, {120, 0, 50, 0}, {120, -1, 0, 0}, {30, -1, 30, 0}, {30, 40, -10, 40}};
  for (const Case& c : cases) {
    // Rewinds so the reply holds only this case's header.
    m_reply.Seek(0, 0);
    int32_t start = c.start;
    EXPECT_EQ(WriteRangeHeader(&m_reply, c.total, &start), c.count) << c.total << " from " << c.start;
    EXPECT_EQ(start, c.startAfter);
    Reader r = Written();
    EXPECT_EQ(r.U32(), static_cast<uint32_t>(c.total));
    EXPECT_EQ(r.S32(), c.count);
  }
}

// Each grid reply is its width, height and a count. The values follow x-major, so cell (x, y)
// holds x * 100 + y and position shows up as the value.
TEST_F(VMDebugTest, GridsStacksAndMissingContainers) {
  DataStructureState& ds = DsState();
  const int32_t big = ds.grids.Add(new CDS_Grid(10, 50));
  const int32_t small = ds.grids.Add(new CDS_Grid(10, 40));
  CDS_Grid* grid = ds.grids.Get(small);
  for (int32_t x = 0; x < 10; ++x) {
    for (int32_t y = 0; y < 40; ++y) grid->Cell(x, y) = RealValue(x * 100 + y);
  }
  GetDSGrid(&m_reply, big, -1);
  GetDSGrid(&m_reply, small, -1);
  GetDSGrid(&m_reply, small, 3);
  Reader r = Written();
  EXPECT_EQ(r.U32(), 10u);
  EXPECT_EQ(r.U32(), 50u);
  EXPECT_EQ(r.U32(), 0u);  // 500 cells: none sent
  EXPECT_EQ(r.U32(), 10u);
  EXPECT_EQ(r.U32(), 40u);
  // The whole 400-cell grid fits, so all 10 x columns are sent.
  EXPECT_EQ(r.U32(), 10u);
  for (int32_t x = 0; x < 10; ++x) {
    for (int32_t y = 0; y < 40; ++y) ASSERT_EQ(ReadValue(r).real, x * 100 + y) << x << "," << y;
  }
  // Skips the third reply's width and height. From x = 3 one column is counted, and its cells
  // begin 300, 301.
  r.U32(), r.U32();
  EXPECT_EQ(r.U32(), 1u);
  EXPECT_EQ(ReadValue(r).real, 300);
  EXPECT_EQ(ReadValue(r).real, 301);

  // Rewinds to read the stack, list and unknown-kind replies on their own.
  m_reply.Seek(0, 0);
  CDS_Stack* stack = new CDS_Stack();
  const int32_t s = ds.stacks.Add(stack);
  for (double v : {1.0, 2.0, 3.0}) {
    const ScriptValue value = RealValue(v);
    stack->Push(&value);
  }
  // The stack is sent top first. A start of 1 skips the top, so the second reply counts 2 of 3: 2
  // then 1.
  GetDSStack(&m_reply, s, 0);
  GetDSStack(&m_reply, s, 1);
  // No list has id 7, so the reply is kDebugMissing alone with no count or values.
  GetDSList(&m_reply, 7, 0);
  GetDSContents(&m_reply, 6, s, 0);  // an unknown kind writes nothing
  r = Written();
  EXPECT_EQ(r.U32(), 3u);
  EXPECT_EQ(r.U32(), 3u);
  EXPECT_EQ(ReadValue(r).real, 3);  // the top first
  EXPECT_EQ(ReadValue(r).real, 2);
  EXPECT_EQ(ReadValue(r).real, 1);
  EXPECT_EQ(r.U32(), 3u);
  EXPECT_EQ(r.U32(), 2u);
  EXPECT_EQ(ReadValue(r).real, 2);
  EXPECT_EQ(ReadValue(r).real, 1);
  EXPECT_EQ(r.U32(), kDebugMissing);
  EXPECT_TRUE(r.AtEnd());
}

// After one dequeue the queue holds 20 and 30, so start 1 sends 30 alone. The priority's start 2
// sends its third entry as the value and its weight (30 / 10 = 3.0). The map sends its key, then
// its value.
TEST_F(VMDebugTest, QueuesPrioritiesAndMapsFromTheirStart) {
  DataStructureState& ds = DsState();
  CDS_Queue* queue = new CDS_Queue();
  const int32_t q = ds.queues.Add(queue);
  CDS_Priority* priority = new CDS_Priority();
  const int32_t p = ds.priorities.Add(priority);
  const int32_t m = CreateDsMap({{"only", 4.0, nullptr}});
  for (double v : {10.0, 20.0, 30.0}) {
    const ScriptValue value = RealValue(v), weight = RealValue(v / 10);
    queue->Enqueue(&value);
    priority->Add(&value, &weight);
  }
  queue->Dequeue();
  GetDSQueue(&m_reply, q, 1);
  GetDSPriority(&m_reply, p, 2);
  GetDSMap(&m_reply, m, 0);
  Reader r = Written();
  EXPECT_EQ(r.U32(), 2u);
  EXPECT_EQ(r.U32(), 1u);
  EXPECT_EQ(ReadValue(r).real, 30);  // head + 1 after one dequeue
  EXPECT_EQ(r.U32(), 3u);
  EXPECT_EQ(r.U32(), 1u);
  EXPECT_EQ(ReadValue(r).real, 30);
  EXPECT_EQ(debugreply::F64(r), 3.0);
  EXPECT_EQ(r.U32(), 1u);
  EXPECT_EQ(r.U32(), 1u);
  EXPECT_EQ(ReadValue(r).text, "only");
  EXPECT_EQ(ReadValue(r).real, 4);
  EXPECT_TRUE(r.AtEnd());
  // Nothing was printed to the console while these replies were written.
  EXPECT_TRUE(m_debug.Text().empty());
}

// SetDSEntry takes a container kind, an id, two positions and a value, and returns false instead
// of writing. Kinds 0, 3 and 5 are used here; 6, -1 and an id with no container are refused. A
// queue position counts from its head.
TEST_F(VMDebugTest, SettersReplaceOneEntryOrRefuse) {
  DataStructureState& ds = DsState();
  CDS_List* list = new CDS_List();
  const int32_t l = ds.lists.Add(list);
  CDS_Queue* queue = new CDS_Queue();
  const int32_t q = ds.queues.Add(queue);
  const int32_t g = ds.grids.Add(new CDS_Grid(2, 2));
  for (double v : {1.0, 2.0}) {
    const ScriptValue value = RealValue(v);
    list->Add(&value);
    queue->Enqueue(&value);
  }
  ScriptValue text = testsupport::Str("new");
  const ScriptValue real = RealValue(9);
  EXPECT_TRUE(SetDSEntry(0, l, 1, 0, &text));
  EXPECT_TRUE(SetDSEntry(0, l, 0, 0, &real));
  EXPECT_STREQ(list->GetItem(1)->str, "new");
  EXPECT_EQ(list->GetItem(0)->real, 9);
  // The list holds 2 items, so position 2 is one past its end.
  EXPECT_FALSE(SetDSEntry(0, l, 2, 0, &real));  // position equal to the size
  EXPECT_FALSE(SetDSEntry(3, q, 2, 0, &real));
  EXPECT_TRUE(SetDSEntry(3, q, 1, 0, &text));
  EXPECT_STREQ(queue->Slot(queue->HeadIndex() + 1).str, "new");
  EXPECT_TRUE(SetDSEntry(5, g, 1, 1, &real));
  EXPECT_EQ(ds.grids.Get(g)->Cell(1, 1).real, 9);
  // The grid is 2 by 2, so y = 2 is outside it.
  EXPECT_FALSE(SetDSEntry(5, g, 1, 2, &real));
  EXPECT_FALSE(SetDSEntry(6, l, 0, 0, &real));
  EXPECT_FALSE(SetDSEntry(-1, l, 0, 0, &real));
  EXPECT_FALSE(SetDSEntry(0, l + 1, 0, 0, &real));
  ReleaseValue(&text);
}

// Without code, the record opens with an all-ones word in place of a code id. It then has the
// globals, the log, six container counts, three empty optional sections and the pending error, in
// that order.
TEST_F(VMDebugTest, PausedStateWithoutCodeStartsWithAllOnesThenTheGlobals) {
  const ScriptValue score = RealValue(12);
  // The only global set, so the list read back has one entry.
  Variable_GlobalList()->Set(GetVariableId("score"), kWholeValueIndex, &score);
  WritePausedStateForDebugger(&m_reply, 0x08, nullptr);
  Reader r = Written();
  EXPECT_EQ(r.U64(), 0xFFFFFFFFFFFFFFFFull);
  const auto globals = debugreply::ReadVariableList(r);
  ASSERT_EQ(globals.size(), 1u);
  EXPECT_EQ(globals[0].first, static_cast<uint32_t>(GetVariableId("score")));
  EXPECT_EQ(globals[0].second.real, 12);
  EXPECT_EQ(r.String(), "");  // the captured log
  for (int i = 0; i < 6; ++i) EXPECT_EQ(r.U32(), 0u);  // container counts
  EXPECT_EQ(r.U32(), 0u);                              // instance list not asked for
  EXPECT_EQ(r.U32(), 0u);                              // graphics state not asked for
  EXPECT_EQ(r.U32(), 0u);                              // surfaces not asked for
  EXPECT_EQ(r.String(), "");                           // the pending error
  EXPECT_TRUE(r.AtEnd());
}

// With code held, the record gives the code id, pc, self's and other's ids, and the locals. The
// flags then add the self instance, the call stack and the globals sections shown.
TEST_F(VMDebugTest, PausedStateWithCodeSendsItsPlaceInstancesLocalsAndCallStack) {
  CInstance self(3.0f, 4.0f, 100007, -1, false);
  CInstance other(0.0f, 0.0f, 100008, -1, false);
  const ScriptValue hp = RealValue(5);
  self.i_variables->Set(GetVariableId("hp"), kWholeValueIndex, &hp);
  CVariableList locals;
  const ScriptValue seven = RealValue(7);
  locals.Set(GetVariableId("tmp"), kWholeValueIndex, &seven);
  // These words never reach the debugger's code list, so the code id written is 0. The pc of 12 is
  // passed through as given.
  const std::vector<uint32_t> words = testsupport::Assemble("push.d 1\npopz.v\n");
  VMExecContext context;
  context.words = words.data();
  context.pc = 12;
  context.self = &self;
  context.other = &other;
  context.locals = &locals;
  WritePausedStateForDebugger(&m_reply, 0x10 | 0x20 | 0x40, &context);
  Reader r = Written();
  EXPECT_EQ(r.U64(), 0u);  // words outside the debugger's code list
  EXPECT_EQ(r.U32(), 12u);
  EXPECT_EQ(r.U32(), 100007u);
  EXPECT_EQ(r.U32(), 100008u);
  const auto list = debugreply::ReadVariableList(r);
  ASSERT_EQ(list.size(), 1u);
  EXPECT_EQ(list[0].second.real, 7);
  EXPECT_EQ(r.U32(), 1u);
  const debugreply::Instance instance = debugreply::ReadInstance(r);
  EXPECT_EQ(instance.id, 100007u);
  EXPECT_EQ(instance.x, 3.0f);
  EXPECT_EQ(instance.y, 4.0f);
  EXPECT_EQ(instance.alarm0, -1);
  EXPECT_EQ(instance.bboxLeft, 3);  // recomputed: no sprite, the position
  EXPECT_EQ(instance.bodyActive, 0u);
  EXPECT_EQ(instance.mass, 0.0f);
  ASSERT_EQ(instance.variables.size(), 1u);
  EXPECT_EQ(instance.variables[0].second.real, 5);
  EXPECT_EQ(r.U32(), 0u);  // the call stack: no argument values
  EXPECT_EQ(r.U32(), 0u);  // and no frames at depth 0
  EXPECT_EQ(debugreply::ReadVariableList(r).size(), 0u);  // globals not asked for
}

// A watch record of command 9: the code, a variable name patched at each offset, strings.
debugtest::Bytes WatchRecord(uint32_t id, const std::vector<uint32_t>& code, const std::string& variable,
                             std::vector<uint32_t> variableOffsets, const std::vector<std::string>& strings = {},
                             const std::vector<uint32_t>& stringOffsets = {}) {
  // A record is the id, the expression text, the code's byte length and words, and a variable
  // flag. With the flag set, the name and its patch offsets follow. Then come zero functions, the
  // strings, and their patch offsets.
  debugtest::Bytes out;
  auto block = [&out](const std::string& text) {
    // The same length + 1, bytes, NUL form the value writer uses for strings.
    nettest::PutU32(&out, static_cast<uint32_t>(text.size() + 1));
    out.insert(out.end(), text.begin(), text.end());
    out.push_back(0);
  };
  nettest::PutU32(&out, id);
  block("the expression");
  nettest::PutU32(&out, static_cast<uint32_t>(code.size() * 4));
  for (uint32_t w : code) nettest::PutU32(&out, w);
  // With no variable, the name and its offsets are left out entirely, not sent as empty.
  nettest::PutU32(&out, variable.empty() ? 0 : 1);
  if (!variable.empty()) {
    block(variable);
    nettest::PutU32(&out, static_cast<uint32_t>(variableOffsets.size()));
    for (uint32_t o : variableOffsets) nettest::PutU32(&out, o);
  }
  nettest::PutU32(&out, 0);  // functions
  nettest::PutU32(&out, static_cast<uint32_t>(strings.size()));
  for (const std::string& s : strings) block(s);
  nettest::PutU32(&out, static_cast<uint32_t>(stringOffsets.size()));
  for (uint32_t o : stringOffsets) nettest::PutU32(&out, o);
  return out;
}

TEST_F(VMDebugTest, WatchesArePatchedRunAndFailQuietly) {
  // Clears any hooks left over before installing these. Watches are then run by
  // VMDebug_EvaluateWatch, and their results written by the value writer.
  Debug_SetReplyHooks(nullptr);
  DebugReplyHooks hooks;
  hooks.evaluateWatch = VMDebug_EvaluateWatch;
  hooks.writeValue = [](IBuffer* reply, const ScriptValue* value) { WriteValueForDebugger(value, reply); };
  Debug_SetReplyHooks(&hooks);
  const ScriptValue score = RealValue(41);
  Variable_GlobalList()->Set(GetVariableId("score"), kWholeValueIndex, &score);
  // score + 1, the reference's id left 0 for the link to patch (offset 8: the push.v word).
  const std::vector<uint32_t> read =
      testsupport::Assemble("push.i 1\npush.v -5 " + std::to_string(testsupport::VarReference(0)) + "\nadd.v.i\n");
  // A division by a string is a run-time error.
  const std::vector<uint32_t> failing = testsupport::Assemble("push.i 1\npush.i 0\ndiv.i.i\n");
  const std::vector<uint32_t> text = testsupport::Assemble("push.7 0\nconv.s.v\n");
  debugtest::Bytes arguments;
  // Five records follow.
  nettest::PutU32(&arguments, 5);
  for (const debugtest::Bytes& record :
       {WatchRecord(1, read, "score", {8}), WatchRecord(2, failing, "", {}),
        WatchRecord(3, read, "score", {6}), WatchRecord(4, read, "score", {16}),
        WatchRecord(5, text, "", {}, {"watched"}, {4})}) {
    arguments.insert(arguments.end(), record.begin(), record.end());
  }
  const debugtest::Bytes request = debugtest::Request(9, arguments);
  DebugRequest in(request.data(), static_cast<int32_t>(request.size()));
  // The error flags are set before the command, and the checks after it show they come back
  // unchanged. No message box is shown, even for the record whose code fails.
  g_base.errorSuppressed.store(false);
  g_base.errorFlag.store(true);
  testsupport::MessageBoxRecorder boxes;
  Debug_ReadCommand(9, &m_reply, &in);
  EXPECT_FALSE(g_base.errorSuppressed.load());
  EXPECT_TRUE(g_base.errorFlag.load());
  EXPECT_TRUE(boxes.boxes().empty());
  Reader r = Written();
  EXPECT_EQ(r.U32(), 5u);
  EXPECT_EQ(r.U32(), 1u);
  EXPECT_EQ(ReadValue(r).real, 42);
  EXPECT_EQ(r.U32(), 2u);
  EXPECT_EQ(ReadValue(r).text, "Unable to evaluate");
  EXPECT_EQ(r.U32(), 3u);
  EXPECT_EQ(ReadValue(r).text, "Unable to evaluate");  // offset not 4-aligned
  EXPECT_EQ(r.U32(), 4u);
  EXPECT_EQ(ReadValue(r).text, "Unable to evaluate");  // offset + 4 past the code
  EXPECT_EQ(r.U32(), 5u);
  EXPECT_EQ(ReadValue(r).text, "watched");
  EXPECT_TRUE(r.AtEnd());
  // The strings the watches brought are gone once the command is done.
  EXPECT_EQ(g_Debug.watchStringCount, 0);
  // Turns suppression back on and removes the hooks so later tests run without them.
  g_base.errorSuppressed.store(true);
  Debug_SetReplyHooks(nullptr);
}

// The call stack as a built-in called from inside a script sees it.
debugtest::Bytes g_stack;
// A built-in that writes the call stack as the running script sees it. It copies the bytes into
// g_stack because its buffer is gone once it returns.
void ProbeStack(ScriptValue*, CInstance*, CInstance*, int32_t, ScriptValue*) {
  Buffer_Standard buffer(64, BUFFER_GROW, 1);
  WriteCallStackForDebugger(&buffer, g_VM.current, true);
  g_stack.assign(buffer.GetData(), buffer.GetData() + buffer.m_Position);
}

TEST_F(VMDebugTest, TheCallStackSendsEachCallersFrameFromTheInnermost) {
  // A built-in taking no arguments, so inner's call of it takes nothing off the stack.
  RegisterBuiltinFunction("probe_stack", ProbeStack, 0);
  AddScript("inner", "call.i @probe_stack 0\n popz.v\n push.e 0\n conv.i.v\n ret.v");
  // outer pushes 7 and then 6, and inner's frame lists them as 6 then 7.
  AddScript("outer", "push.e 7\n conv.i.v\n push.e 6\n conv.i.v\n call.i @inner 2\n ret.v");
  CInstance self(0.0f, 0.0f, 100003, -1, false);
  RunResult r;
  Run(&r, "push.e 5\n conv.i.v\n call.i @outer 1", &self, &self);
  ASSERT_TRUE(r.completed) << r.error;
  Reader s{g_stack};
  // An argument may come back as a real or as an integer kind. Only the low 24 bits of the kind
  // are compared, and any non-real is read as a signed 64-bit integer.
  auto number = [&s] {
    const debugreply::Value v = ReadValue(s);
    return (v.kind & 0xFFFFFF) == VALUE_REAL ? v.real : static_cast<double>(static_cast<int64_t>(v.bits));
  };
  // inner's own arguments: 6 and 7.
  EXPECT_EQ(s.U32(), 2u);
  EXPECT_EQ(number(), 6);
  EXPECT_EQ(number(), 7);
  // Two frames: outer's (holding its one argument, 5), then the top-level code's (no arguments).
  EXPECT_EQ(s.U32(), 2u);
  // The frames go from the innermost caller outward: outer with its one argument, then the
  // top-level code with none.
  for (uint32_t arguments : {1u, 0u}) {
    EXPECT_EQ(s.U64(), 0u);  // code outside the debugger's code list
    s.U32();                 // the call's offset
    // Self and other are the same instance for every frame, as the run was given &self twice.
    EXPECT_EQ(s.U32(), 100003u);
    EXPECT_EQ(s.U32(), 100003u);
    ASSERT_EQ(s.U32(), arguments);
    if (arguments == 1) {
      EXPECT_EQ(number(), 5);
    }
    EXPECT_EQ(debugreply::ReadVariableList(s).size(), 0u);
  }
  EXPECT_TRUE(s.AtEnd());
  EXPECT_FALSE(s.failed);
  g_stack.clear();
}

// The hook lambda captures nothing, so it reaches the run counter through a static pointer.
TEST_F(VMDebugTest, AWatchAskedForOffTheMainThreadIsNotRun) {
  DebugReplyHooks hooks;
  int32_t runs = 0;
  static int32_t* s_runs = nullptr;
  s_runs = &runs;
  hooks.evaluateWatch = [](const DebugWatch&, IBuffer*) { ++*s_runs; };
  hooks.writeValue = [](IBuffer* reply, const ScriptValue* value) { WriteValueForDebugger(value, reply); };
  Debug_SetReplyHooks(&hooks);
  debugtest::Bytes arguments;
  nettest::PutU32(&arguments, 1);
  const debugtest::Bytes record = WatchRecord(7, testsupport::Assemble("push.d 1\n"), "", {});
  arguments.insert(arguments.end(), record.begin(), record.end());
  const debugtest::Bytes request = debugtest::Request(9, arguments);
  // The command is read on a second thread. The join comes before any read of runs or the reply.
  std::thread worker([&] {
    DebugRequest in(request.data(), static_cast<int32_t>(request.size()));
    Debug_ReadCommand(9, &m_reply, &in);
  });
  worker.join();
  // The hook never ran. The reply still lists the watch's id with the "Unable to evaluate" text.
  EXPECT_EQ(runs, 0);
  Reader r = Written();
  EXPECT_EQ(r.U32(), 1u);
  EXPECT_EQ(r.U32(), 7u);
  EXPECT_EQ(ReadValue(r).text, "Unable to evaluate");
  EXPECT_TRUE(r.AtEnd());
  Debug_SetReplyHooks(nullptr);
}

}  // namespace
