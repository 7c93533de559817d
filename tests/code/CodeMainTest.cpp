/*
 * Tests for code entries: building them from game data code indices (with line information from
 * the debug companion) or from text in a loaded image, the game code table, compiling, running on
 * the bytecode machine and on the tree interpreter, and reporting failures. Generator and
 * tree-interpreter hooks are process-wide, so the fixture resets them before each test. Tests that
 * install hooks use captureless lambdas, which share state with the test only through
 * function-local statics. Entries made from game data also join a list that Code_DataCodeCount and
 * Code_DataCodeList expose, and deleting an entry unlinks it.
 */
#include <gtest/gtest.h>

#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "base/VCL.h"
#include "code/Code_Compile.h"
#include "code/Code_Error.h"
#include "code/Code_Exec.h"
#include "code/Code_Main.h"
#include "code/GameData_Code.h"
#include "code/VM_State.h"
#include "object/Event_State.h"
#include "platform/MemoryManager.h"
#include "run/Run_Global.h"
#include "runner/GameData.h"
#include "testlib/RuntimeTest.h"
#include "testlib/TestHelpers.h"
#include "testlib/VMAssembler.h"

using namespace testsupport;

namespace {

// A MemoryManager copy of a text, as entries keep their names and source copies.
char* ManagedCopy(const char* text) {
  // The length counts the terminator, so the copy is NUL-terminated like the strings an entry
  // frees itself.
  const size_t size = std::strlen(text) + 1;
  char* copy = static_cast<char*>(MemoryManager::Alloc(static_cast<uint32_t>(size), __FILE__, __LINE__, false));
  std::memcpy(copy, text, size);
  return copy;
}

// An owned view of `count` words, as generated code is held.
VMBuffer* OwnedWords(int32_t count) {
  uint32_t* words = MemoryManager::AllocArray<uint32_t>(static_cast<uint32_t>(count), __FILE__, __LINE__);
  // The byte size is count * 4, and `true` makes the buffer own the words, so releasing the entry
  // frees them from the memory manager.
  return new VMBuffer(words, count * 4, true);
}

// An instance pointer that is only passed through, never followed.
CInstance* Someone() {
  static int placeholder;
  // Static storage gives every call the same non-null address; the code run in these tests never
  // dereferences it.
  return reinterpret_cast<CInstance*>(&placeholder);
}

class CodeMainTest : public RuntimeTest {
 protected:
  void SetUp() override {
    RuntimeTest::SetUp();
    Error_SetDialogSwitch(false);  // run-time errors go only to the console
    // A hook installed by an earlier test would otherwise still be active and run during
    // compilation or execution here.
    Code_SetGeneratorHook(nullptr);
    Code_SetTreeInterpreter(nullptr, nullptr);
  }
};

// ---- Entries made from the game data ----

TEST_F(CodeMainTest, EntriesFromCodeIndicesPointIntoTheGameData) {
  // Entry 0 is named "first" and is 8 bytes; entry 1 is nameless and 4 bytes. The words are only
  // checked by address and are never run.
  const uint32_t words0[] = {0xC0000001u, 0x9D000000u};
  const uint32_t words1[] = {0x9E000000u};
  const GameCodeEntry entries[] = {{"first", words0, 8}, {nullptr, words1, 4}};
  GameData_SetCodeChunk(entries, 2);
  // Line information: entry 0's record says 2 words and has them; entry 1's record claims far
  // more words than its chunk holds after it.
  const uint32_t chunk[] = {2, 0, 0, /* entry 1 */ 1000000, 4, 7};
  // Line information starts after a record's count word, and its size is the smaller of count * 4
  // and the bytes left in the record. Entry 0: min(2 * 4, 24 - 4) = 8. Entry 1: min(1000000 * 4,
  // 12 - 4) = 8.
  const DebugCodeInfo debug[] = {{"first();", &chunk[0], sizeof(chunk)}, {nullptr, &chunk[3], 12}};
  GameData_SetDebugCompanion(debug, 2, true);

  CCode* a = CCode::CCodeFromIndex(0, false);
  // The second argument chooses the kind: false gives CODE_PROGRAM and true gives CODE_EXPRESSION.
  CCode* b = CCode::CCodeFromIndex(1, true);
  // An index past the chunk, or a negative one, still yields an entry, with no code and an empty
  // source.
  CCode* past = CCode::CCodeFromIndex(5, false);
  CCode* none = CCode::CCodeFromIndex(-1, false);

  EXPECT_FALSE(a->m_madeFromText);
  EXPECT_TRUE(a->m_compiled);
  EXPECT_EQ(a->m_kind, CODE_PROGRAM);
  EXPECT_EQ(b->m_kind, CODE_EXPRESSION);
  EXPECT_STREQ(a->m_name, "first");
  EXPECT_EQ(b->m_name, nullptr);
  ASSERT_NE(a->m_code, nullptr);
  EXPECT_EQ(a->m_code->m_data, words0);
  EXPECT_EQ(a->m_code->m_size, 8);
  EXPECT_STREQ(a->m_source, "first();");
  // Entries made from game data share the debug text instead of copying it, so both pointers are
  // the same.
  EXPECT_EQ(a->m_sourceCopy, a->m_source);
  EXPECT_EQ(b->m_source, nullptr);
  ASSERT_NE(a->m_lineInfo, nullptr);
  EXPECT_EQ(a->m_lineInfo->m_data, &chunk[1]);
  EXPECT_EQ(a->m_lineInfo->m_size, 8);
  ASSERT_NE(b->m_lineInfo, nullptr);
  EXPECT_EQ(b->m_lineInfo->m_size, 8);  // bounded by the chunk, not 4,000,000 bytes

  EXPECT_EQ(past->m_code, nullptr);
  EXPECT_EQ(past->m_name, nullptr);
  EXPECT_STREQ(past->m_source, "");
  EXPECT_STREQ(none->m_source, "");

  // Indices of 0 or more are listed, newest first (an index past the chunk included).
  EXPECT_EQ(Code_DataCodeCount(), 3);
  EXPECT_EQ(Code_DataCodeList(), past);
  EXPECT_EQ(past->m_next, b);
  EXPECT_EQ(b->m_next, a);
  // Deleting an entry relinks its neighbours. Deleting `none`, which was never listed because its
  // index is negative, leaves the count at 0.
  delete b;
  EXPECT_EQ(Code_DataCodeCount(), 2);
  EXPECT_EQ(past->m_next, a);
  delete past;
  delete a;
  delete none;
  EXPECT_EQ(Code_DataCodeCount(), 0);
  EXPECT_EQ(Code_DataCodeList(), nullptr);
}

TEST_F(CodeMainTest, LineInformationNeedsTheDebugInformationChunk) {
  const uint32_t words[] = {0x9D000000u};
  const GameCodeEntry entries[] = {{"c", words, 4}};
  GameData_SetCodeChunk(entries, 1);
  const uint32_t record[] = {1, 0};
  const DebugCodeInfo withoutChunk[] = {{"x", record, sizeof(record)}};
  // With no debug information chunk, the text still becomes the source but no line information is
  // attached.
  GameData_SetDebugCompanion(withoutChunk, 1, false);
  CCode* code = CCode::CCodeFromIndex(0, false);
  EXPECT_EQ(code->m_lineInfo, nullptr);
  EXPECT_STREQ(code->m_source, "x");
  delete code;

  const DebugCodeInfo cutShort[] = {{"x", record, 3}};  // not even a whole count word
  GameData_SetDebugCompanion(cutShort, 1, true);
  code = CCode::CCodeFromIndex(0, false);
  EXPECT_EQ(code->m_lineInfo, nullptr);
  delete code;
}

// ---- The game code table ----

TEST_F(CodeMainTest, CodeAddWithACodeChunkStoresEntriesAndNullSlots) {
  const uint32_t words[] = {0x9D000000u};
  const GameCodeEntry entries[] = {{"room_creation", words, 4}};
  GameData_SetCodeChunk(entries, 1);  // the table starts with room for one entry
  // Code_Add returns the slot index. An index of -1 stores a null slot and not an entry.
  EXPECT_EQ(Code_Add(0, false), 0);
  EXPECT_EQ(Code_Add(-1, false), 1);
  // Eighteen more additions force the table to grow past its first slot, and each call returns the
  // next index.
  for (int i = 2; i < 20; ++i) EXPECT_EQ(Code_Add(0, true), i);
  EXPECT_EQ(Code_Count(), 20);

  ASSERT_NE(Code_Get(0), nullptr);
  EXPECT_STREQ(Code_Get(0)->m_name, "room_creation");
  EXPECT_EQ(Code_Get(1), nullptr);
  EXPECT_EQ(Code_Get(19)->m_kind, CODE_EXPRESSION);
  EXPECT_EQ(Code_Get(20), nullptr);
  EXPECT_EQ(Code_Get(-1), nullptr);
  // Code_FreeAll deletes the table's entries, and deleting them also empties the data-code list.
  Code_FreeAll();
  EXPECT_EQ(Code_Count(), 0);
  EXPECT_EQ(Code_DataCodeCount(), 0);
}

TEST_F(CodeMainTest, CodeAddWithoutACodeChunkTakesTextsFromTheImage) {
  // An image without a CODE chunk: code is referred to by the offset of its text.
  const char image[] = "HEAD" "x = 1;\0" "unterminated";
  // Dropping the literal's final terminator leaves "unterminated" without a NUL. It starts at
  // offset 11: "HEAD" is 4 bytes, "x = 1;" is 6 bytes, then one NUL.
  ASSERT_TRUE(GameData_LoadImage(reinterpret_cast<const uint8_t*>(image), sizeof(image) - 1));
  EXPECT_EQ(Code_Add(4, false), 0);
  // Offset 0 also gives an empty source, as the loop below checks.
  EXPECT_EQ(Code_Add(0, false), 1);
  EXPECT_EQ(Code_Add(11, false), 2);     // runs past the image's end
  EXPECT_EQ(Code_Add(100000, true), 3);  // outside the image
  EXPECT_STREQ(Code_Get(0)->m_source, "x = 1;");
  EXPECT_TRUE(Code_Get(0)->m_madeFromText);
  EXPECT_FALSE(Code_Get(0)->m_compiled);
  // An entry made from text has no code index, is not yet compiled, and never joins the data-code
  // list.
  EXPECT_EQ(Code_Get(0)->m_codeIndex, -1);
  for (int i = 1; i <= 3; ++i) EXPECT_STREQ(Code_Get(i)->m_source, "") << i;
  EXPECT_EQ(Code_DataCodeCount(), 0);
}

// ---- Compiling ----

TEST_F(CodeMainTest, RecompilingFailsAndTheNameKeepsNoWhiteSpace) {
  CCode code("x = 1;", false);
  code.m_compiled = true;  // as after a first compilation
  // Space, tab, CR and LF each become '_'; "\r\n" gives the two underscores in "now__0". The name
  // is stored even though compilation fails.
  EXPECT_FALSE(code.Compile("player moves\tnow\r\n0"));
  EXPECT_STREQ(code.m_name, "player_moves_now__0");
  // The message gives the line, then the source indented by three spaces, then a 1-based position
  // and the error text.
  EXPECT_STREQ(Code_GetLastError(), "Error in code at line 1:\n   x = 1;\n\nat position 1: "
                                    "Internal Error: Recompiling compiled code.");
  // A shorter name reuses the storage; a longer one gets a larger block.
  char* storage = code.m_name;
  EXPECT_FALSE(code.Compile("a b"));
  EXPECT_EQ(code.m_name, storage);
  EXPECT_STREQ(code.m_name, "a_b");
  EXPECT_FALSE(code.Compile("a much longer name than the first one"));
  EXPECT_STREQ(code.m_name, "a_much_longer_name_than_the_first_one");
}

TEST_F(CodeMainTest, TextEntriesReleaseWhatTheyOwn) {
  // This is the baseline count of memory-manager blocks. The entry's destructor must return to it.
  const int32_t blocks = MemoryManager::g_memory.BlockCount.load();
  {
    CCode code("x = 1;", false);
    code.m_compiled = true;
    code.m_name = ManagedCopy("name");
    code.m_sourceCopy = ManagedCopy("x = 1;");
    code.m_code = OwnedWords(4);
    code.m_lineInfo = OwnedWords(2);
    // The four blocks are the name, the source copy and the word arrays of both buffers. The
    // VMBuffer objects come from `new` and are not counted.
    EXPECT_EQ(MemoryManager::g_memory.BlockCount.load(), blocks + 4);
  }
  EXPECT_EQ(MemoryManager::g_memory.BlockCount.load(), blocks);
}

TEST_F(CodeMainTest, AnExpressionFoldedToAConstantGetsNoBytecode) {
  // The hook is a captureless lambda, so it can reach only static state. The counter is reset
  // because the static survives across runs.
  static int generated = 0;
  generated = 0;
  Code_SetGeneratorHook([](CCode*, VMBuffer**, VMBuffer**) { ++generated; });
  CCode code("2*3+1", true);
  // "2*3+1" folds to 7 while compiling. The kind becomes CODE_CONSTANT and the generator hook is
  // never called.
  ASSERT_TRUE(code.Compile("fold"));
  EXPECT_TRUE(code.m_compiled);
  EXPECT_EQ(code.m_kind, CODE_CONSTANT);
  EXPECT_EQ(code.m_constant.Kind(), VALUE_REAL);
  EXPECT_EQ(code.m_constant.real, 7.0);
  EXPECT_EQ(code.m_code, nullptr);
  EXPECT_EQ(generated, 0);
  EXPECT_STREQ(code.m_sourceCopy, "2*3+1");
  EXPECT_NE(code.m_sourceCopy, code.m_source);  // a private copy
  // A folded constant succeeds on both paths even with null instances, which the tree path refuses
  // for other code.
  for (bool vm : {true, false}) {
    g_VM.UseVM = vm;
    ScriptValue result{};
    EXPECT_TRUE(Code_Execute(nullptr, nullptr, &code, &result)) << vm;
    EXPECT_EQ(result.real, 7.0) << vm;
  }
}

TEST_F(CodeMainTest, CompilingHandsTheTreeToTheGenerator) {
  static int32_t codeWords = 0;
  Code_SetGeneratorHook([](CCode*, VMBuffer** code, VMBuffer** lineInfo) {
    *code = codeWords > 0 ? OwnedWords(codeWords) : new VMBuffer(nullptr, 0, false);
    *lineInfo = OwnedWords(2);
  });
  // Compiles a program, an empty one and one under the tree interpreter, and checks what each got.
  auto compileAll = [] {
    g_VM.UseVM = true;
    codeWords = 3;
    CCode program("x = 1;", false);
    ASSERT_TRUE(program.Compile("player create 0"));
    EXPECT_STREQ(program.m_name, "player_create_0");
    EXPECT_EQ(program.m_kind, CODE_PROGRAM);
    ASSERT_NE(program.m_code, nullptr);
    // The buffer holds 3 words * 4 = 12 bytes.
    EXPECT_EQ(program.m_code->m_size, 12);
    EXPECT_NE(program.m_lineInfo, nullptr);

    codeWords = 0;  // empty code is dropped
    CCode empty("", false);
    ASSERT_TRUE(empty.Compile("empty"));
    EXPECT_EQ(empty.m_code, nullptr);

    g_VM.UseVM = false;  // under the tree interpreter nothing is generated
    codeWords = 3;
    CCode tree("x = 2;", false);
    ASSERT_TRUE(tree.Compile("tree"));
    EXPECT_EQ(tree.m_code, nullptr);
    // Under the tree interpreter the entry gets neither generated code nor a private source copy.
    EXPECT_EQ(tree.m_sourceCopy, nullptr);
  };
  compileAll();  // the first round also enters the variable names the compiler meets
  // Freeing the compiler's scratch first means the baseline holds only what outlives a
  // compilation, such as the entered names.
  Compiler_FreeScratch();
  const int32_t blocks = MemoryManager::g_memory.BlockCount.load();
  compileAll();
  Compiler_FreeScratch();
  // Everything the entries were given is released with them.
  EXPECT_EQ(MemoryManager::g_memory.BlockCount.load(), blocks);
}

TEST_F(CodeMainTest, ACompilationThatFailsLeavesTheEntryNotCompiled) {
  CCode code("x = = 1;", false);
  EXPECT_FALSE(code.Compile("broken"));
  EXPECT_FALSE(code.m_compiled);
  ASSERT_NE(Code_GetLastError(), nullptr);
  // rfind from position 0 matches only at the start, so this checks a prefix and leaves the
  // reported position unchecked.
  EXPECT_EQ(std::string(Code_GetLastError()).rfind("Error in code at line 1:\n   x = = 1;\n\nat position ", 0), 0u)
      << Code_GetLastError();
}

// ---- Running ----

TEST_F(CodeMainTest, GameDataCodeRunsOnTheMachine) {
  const std::vector<uint32_t> words = Assemble("push.d 2.5\nconv.d.v\nret.v\n");
  // The entry size is in bytes, four per assembled word.
  const GameCodeEntry entries[] = {{"player_create_0", words.data(), static_cast<int32_t>(words.size() * 4)}};
  GameData_SetCodeChunk(entries, 1);
  // The entry comes from code index 0 and is made as an expression. Its bytecode pushes 2.5 and
  // returns it as the result.
  const int32_t index = Code_Add(0, true);
  ScriptValue result{};
  EXPECT_TRUE(Code_Execute(Someone(), Someone(), Code_Get(index), &result));
  EXPECT_EQ(result.Kind(), VALUE_REAL);
  EXPECT_EQ(result.real, 2.5);
}

// A folded constant built as the compiler leaves it: kind 3 with the value set.
struct ConstantEntry {
  explicit ConstantEntry(const ScriptValue& value) : code("constant", true) {
    code.m_compiled = true;
    code.m_kind = CODE_CONSTANT;
    CopyValue(&code.m_constant, &value);
  }
  CCode code;
};

TEST_F(CodeMainTest, FoldedConstantsAreCopiedOnBothPaths) {
  ScriptValue seven{};
  SetReal(&seven, 7.0);
  ConstantEntry real(seven);
  ScriptValue text{};
  SetString(&text, "hello");
  ConstantEntry string(text);
  // Releasing the source value after the copy shows that the constant holds its own string.
  ReleaseValue(&text);

  for (bool vm : {true, false}) {
    SCOPED_TRACE(vm);
    g_VM.UseVM = vm;
    ScriptValue result{};
    SetString(&result, "old text, released first");
    EXPECT_TRUE(Code_Execute(nullptr, nullptr, &real.code, &result));
    EXPECT_EQ(result.Kind(), VALUE_REAL);
    EXPECT_EQ(result.real, 7.0);

    // A string constant gives a fresh copy each time; releasing it leaves the constant alone.
    EXPECT_TRUE(Code_Execute(nullptr, nullptr, &string.code, &result));
    ASSERT_EQ(result.Kind(), VALUE_STRING);
    EXPECT_STREQ(result.str, "hello");
    // A different pointer means the result is a fresh copy. Releasing it must not touch the
    // constant's string.
    EXPECT_NE(result.str, string.code.m_constant.str);
    ReleaseValue(&result);
    EXPECT_STREQ(string.code.m_constant.str, "hello");
  }
}

TEST_F(CodeMainTest, OnTheMachineCodeWithoutBytecodeRunsNothing) {
  CCode code("", false);
  code.m_compiled = true;
  ScriptValue result{};
  SetReal(&result, 3.0);
  // The flag is set in advance to show that Code_Execute clears it at the start.
  g_base.errorFlag = true;
  // With no bytecode, execution succeeds and leaves the result untouched, so it stays at 3.0.
  EXPECT_TRUE(Code_Execute(nullptr, nullptr, &code, &result));
  EXPECT_FALSE(Code_GetErrorFlag());  // cleared when execution starts
  EXPECT_EQ(result.real, 3.0);
  code.m_code = new VMBuffer(nullptr, 0, false);  // generated, but empty
  EXPECT_TRUE(Code_Execute(nullptr, nullptr, &code, &result));
  EXPECT_EQ(result.real, 3.0);
}

TEST_F(CodeMainTest, TreeInterpreterFailuresAreCodeErrors) {
  g_VM.UseVM = false;
  CInstance* const someone = Someone();
  // Each case is one reason the tree path refuses to run. Code_Execute returns false with the
  // given message, and Code_Evaluate also turns the result into the string "ERROR".
  struct Case {
    bool compiled;
    CInstance* self;
    CInstance* other;
    const char* error;
  } cases[] = {
      {false, someone, someone, "Internal Error: Executing non-compiled code->"},
      {true, someone, nullptr, "Internal Error: Executing code for nil instance."},
      {true, nullptr, someone, "Internal Error: Executing code for nil instance."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.error);
    CCode code("x", true);
    code.m_compiled = c.compiled;
    ScriptValue result{};
    EXPECT_FALSE(Code_Execute(c.self, c.other, &code, &result));
    // Expression entries report "Error in expression: <source>\n position N: ", unlike the "Error
    // in code at line" form used for programs.
    EXPECT_EQ(std::string(Code_GetLastError()), std::string("Error in expression: x\n position 1: ") + c.error);
    // The result is set to a real first, so the "ERROR" string can only come from Code_Evaluate.
    SetReal(&result, 1.0);
    EXPECT_FALSE(Code_Evaluate(c.self, c.other, &code, &result));
    ASSERT_EQ(result.Kind(), VALUE_STRING);
    EXPECT_STREQ(result.str, "ERROR");
    ReleaseValue(&result);
  }
}

TEST_F(CodeMainTest, TheTreeInterpreterIsReachedThroughItsHooks) {
  g_VM.UseVM = false;
  static CCode* seen = nullptr;
  // The first hook serves programs and the second serves expressions, as the `seen` and 42 checks
  // show. A hook returning 0 makes Code_Execute return true; -1 makes it return false.
  Code_SetTreeInterpreter(
      [](CInstance*, CInstance*, CCode* code, ScriptValue*) -> int32_t {
        seen = code;
        return -1;
      },
      [](CInstance*, CInstance*, CCode*, ScriptValue* result) -> int32_t {
        EXPECT_EQ(result->Kind(), VALUE_UNDEFINED);  // released and undefined before the run
        SetReal(result, 42.0);
        return 0;
      });
  CInstance* const someone = Someone();
  CCode program("exit", false);
  CCode expression("6*7", true);
  program.m_compiled = expression.m_compiled = true;
  ScriptValue result{};
  // The old string must be released before the expression hook runs, and the hook checks that the
  // result is undefined.
  SetString(&result, "old");
  EXPECT_TRUE(Code_Execute(someone, someone, &expression, &result));
  EXPECT_EQ(result.real, 42.0);
  // The program hook returns -1, so Code_Execute reports failure after the hook has seen the
  // entry.
  EXPECT_FALSE(Code_Execute(someone, someone, &program, &result));
  EXPECT_EQ(seen, &program);
}

TEST_F(CodeMainTest, ExecuteAndReportTurnsAFailureIntoARunTimeError) {
  g_VM.UseVM = false;
  CCode code("x = 1;", false);  // never compiled
  ScriptValue result{};
  // The failure becomes a run-time report: the error flag ends cleared, and the report holds an
  // "ERROR in / action number 1" header followed by the code error text.
  EXPECT_FALSE(Code_ExecuteAndReport(nullptr, nullptr, &code, &result));
  EXPECT_FALSE(Code_GetErrorFlag());
  ASSERT_NE(Error_GetLast(), nullptr);
  const std::string report = Error_GetLast();
  EXPECT_NE(report.find("\nERROR in\naction number 1\n"), std::string::npos) << report;
  EXPECT_NE(report.find(":\n\n\nError in code at line 1:\n   x = 1;\n\nat position 1: "
                        "Internal Error: Executing non-compiled code->\n"),
            std::string::npos)
      << report;
  EXPECT_FALSE(Error_IsEnding());  // not fatal
}

}  // namespace
