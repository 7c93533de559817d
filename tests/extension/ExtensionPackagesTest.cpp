// Extension packages: the extension chunk read into package records (and refused when broken),
// the packages prepared into functions with global ids, calls by id to library functions,
// compiled script code and files with no code, the init and final functions, the library names
// a package may give, and the callbacks a "RegisterCallbacks" function receives.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "base/BoundedReader.h"
#include "base/VCL.h"
#include "code/Code_Constant.h"
#include "code/Code_Error.h"
#include "code/Code_Main.h"
#include "code/Extension_Main.h"
#include "code/Script_Main.h"
#include "code/VM_State.h"
#include "extension/Extension_Class.h"
#include "extension/Extension_Main.h"
#include "extension/Extension_State.h"
#include "extension/Support_DLL.h"
#include "os/OS_Paths.h"
#include "platform/MemoryManager.h"
#include "platform/Renew.h"
#include "room/Instance_Variables.h"
#include "run/Run_Global.h"
#include "support/LoadSave.h"
#include "support/Support_Data_Structures.h"
#include "testlib/DsMapFixtures.h"
#include "testlib/GameDataBuilder.h"
#include "testlib/RuntimeTest.h"
#include "testlib/TestHelpers.h"
#include "variable/Instance_Class.h"
#include "variable/ScriptValue.h"
#include "variable/Variable_Main.h"

namespace {

namespace fs = std::filesystem;
using testsupport::EnvOverride;
using testsupport::ErrorRecorder;
using testsupport::ExtensionFileEntry;
using testsupport::ExtensionFunctionEntry;
using testsupport::ExtensionPackageEntry;
using testsupport::GameDataBuilder;
using testsupport::MapValue;
using testsupport::RecordingConsole;
using testsupport::Str;
using testsupport::TempDir;

// Hands the EXTN chunk of a built file to Extension_Load.
bool LoadChunk(std::vector<uint8_t> bytes) {
  // Chunks are walked from byte 8 on; each is an 8-byte header (a 32-bit tag, then a 32-bit size)
  // followed by size bytes of body, so a chunk of size 100 at offset 8 puts the next header at
  // 116. The loop stops once fewer than 8 bytes remain for a header.
  BoundedReader image(bytes.data(), bytes.size());
  for (uint64_t at = 8; at + 8 <= bytes.size();) {
    uint32_t tag = 0, size = 0;
    image.ReadAt(at, &tag);
    image.ReadAt(at + 4, &size);
    if (tag == ChunkTag("EXTN")) {
      // The reader handed to Extension_Load spans only the body: size bytes starting just past the
      // header.
      BoundedReader chunk = image.At(at + 8, size);
      return Extension_Load(chunk);
    }
    // Adding in 64 bits means a huge stored size cannot wrap around to a small offset; the sum
    // simply passes the end and the loop stops.
    at += 8ull + size;
  }
  // Reached only when no header carries the EXTN tag. It records a non-fatal test failure and
  // answers false, as a refused load would.
  ADD_FAILURE() << "no EXTN chunk";
  return false;
}

// The file gets a GEN8, an EXTN and a STRG chunk in that order, and any corruptions are passed on
// to Build.
std::vector<uint8_t> Built(const std::vector<ExtensionPackageEntry>& packages,
                           const std::vector<testsupport::Corruption>& corruptions = {}) {
  GameDataBuilder g;
  g.Gen8().Extn(packages).Strg();
  return g.Build(corruptions);
}

// By default a record takes two arguments of kind 2, returns kind 2, and uses its own name as the
// external name. For example, Function("f", 1) gives external name "f", while Function("add", 7,
// {2, 1}, 1, "native_add") keeps "native_add".
ExtensionFunctionEntry Function(const std::string& name, int32_t id, std::vector<int32_t> kinds = {2, 2},
                                int32_t returnKind = 2, const std::string& external = "") {
  ExtensionFunctionEntry f;
  f.name = name;
  f.id = id;
  f.argumentKinds = std::move(kinds);
  f.returnKind = returnKind;
  f.externalName = external.empty() ? name : external;
  return f;
}

// A record-made package with one file of `kind` holding `functions`.
CExtensionPackage* Package(const std::string& name, int32_t kind,
                           std::vector<std::pair<CExtensionFunction*, const char*>> functions,
                           const std::string& init = "", const std::string& final = "") {
  // Builds a package in memory instead of reading it from a chunk, with one file whose folder name
  // equals its name.
  auto* package = new CExtensionPackage();
  package->m_name = name;
  package->m_folderName = name;
  package->SetFileCount(1);
  CExtensionFile* file = package->m_files[0];
  file->m_kind = kind;
  file->m_init = init;
  file->m_final = final;
  file->SetFunctionCount(static_cast<int32_t>(functions.size()));
  for (size_t i = 0; i < functions.size(); ++i) {
    // SetFunctionCount fills each slot with a record of its own. That record is deleted before the
    // caller's is stored, so the file ends up holding exactly the given pointers.
    delete file->m_functions[static_cast<int32_t>(i)];
    file->m_functions[static_cast<int32_t>(i)] = functions[i].first;
    // A null text leaves the record's script text as it was, which is how a script-source function
    // without code is made.
    if (functions[i].second != nullptr) functions[i].first->m_scriptText = functions[i].second;
  }
  return package;
}

// An argument count of -1 is the default record's value; the "count" record left at -1 below
// accepts three arguments.
CExtensionFunction* Record(const std::string& name, int32_t id, int32_t argumentCount = -1) {
  auto* f = new CExtensionFunction();
  f->m_name = name;
  f->m_externalName = name;
  f->m_id = id;
  f->m_argumentCount = argumentCount;
  return f;
}

// The text of a script value, for comparisons.
std::string Describe(const ScriptValue& v) {
  // Strings are quoted and a string with no text reads "<no text>"; reals use %g, so 42.0 reads
  // "42". Any other kind reads as its number, e.g. an array gives "kind 2".
  if (v.Kind() == VALUE_STRING) return v.str != nullptr ? std::string("\"") + v.str + "\"" : "<no text>";
  if (v.Kind() == VALUE_REAL) {
    char text[64];
    std::snprintf(text, sizeof(text), "%g", v.real);
    return text;
  }
  return "kind " + std::to_string(v.Kind());
}

class ExtensionPackagesTest : public testsupport::RuntimeTest {
 protected:
  // HOME and XDG_DATA_HOME point into the temporary folder, so the save area resolves to
  // data/runner/save inside it. The working directory is the game folder with a trailing '/'.
  // Globals, built-in constants and built-in variables are set up in that order before the scratch
  // instance used as self and other is made.
  void SetUp() override {
    RuntimeTest::SetUp();
    fs::create_directories(m_dir.path() / "game");
    fs::create_directories(m_dir.path() / "data" / "runner" / "save");
    m_home.emplace("HOME", m_dir.path().c_str());
    m_data.emplace("XDG_DATA_HOME", (m_dir.path() / "data").c_str());
    SetGameFilePath((m_dir.path() / "game" / "data.win").c_str());
    SetWorkingDirectory(((m_dir.path() / "game").string() + "/").c_str());
    SetSaveAreaGameInfo("save", 0);
    Error_SetDialogSwitch(false);
    InitGlobalVariables();
    RegisterBuiltinConstants();
    InitBuiltinVariables();
    m_scratch = new CInstance(0.0f, 0.0f, 0, 0, false);
  }
  // The scratch instance and the loaded libraries are released before the base class resets the
  // runtime.
  void TearDown() override {
    delete m_scratch;
    DLL_FreeAll();
    RuntimeTest::TearDown();
  }

  fs::path Game() const { return m_dir.path() / "game"; }
  // Copies the library file at EXTERNAL_FIXTURE into the game folder under the given name.
  void CopyFixture(const std::string& name) { fs::copy_file(EXTERNAL_FIXTURE, Game() / name); }
  // The text is no shared object, so dlopen refuses the file.
  void WriteGarbage(const std::string& name) { std::ofstream(Game() / name) << "MZ this is no shared object"; }

  // Calls id `id` the way the tree interpreter does; the arguments are released.
  std::string Call(int32_t id, std::vector<ScriptValue> args, bool* ok = nullptr) {
    // The result starts as real 0, so a call that writes nothing reads "0". The done flag goes to
    // *ok, and the arguments and the result are released after the result is described.
    ScriptValue result = RealValue(0.0);
    const bool done = Extension_Call(id, m_scratch, m_scratch, static_cast<int32_t>(args.size()), args.data(), &result);
    if (ok != nullptr) *ok = done;
    for (ScriptValue& v : args) ReleaseValue(&v);
    const std::string text = Describe(result);
    ReleaseValue(&result);
    return text;
  }

  // The environment overrides sit in optionals so they can be set in SetUp, after the temporary
  // folder exists, and undone when the test object is destroyed.
  TempDir m_dir;
  std::optional<EnvOverride> m_home;
  std::optional<EnvOverride> m_data;
  CInstance* m_scratch = nullptr;
};

// ---- The chunk ----

TEST_F(ExtensionPackagesTest, TheChunkBecomesPackageRecords) {
  // Twenty string-kind arguments, though only sixteen kinds are stored; index 16 is set to 2
  // below.
  ExtensionFunctionEntry many = Function("many", 3, std::vector<int32_t>(20, 1));
  many.argumentKinds[16] = 2;  // past the stored sixteen
  // An absent entry is written as a zero reference, which the loader answers with a default
  // record.
  ExtensionFunctionEntry blank;
  blank.present = false;
  // The file entry's fields run name, final, init, kind, functions, which is why "hello" ends up
  // as m_init and "bye" as m_final.
  ExtensionFileEntry file{
      "libs\\native.dll", "bye", "hello", 1, {Function("add", 7, {2, 1}, 1, "native_add"), many, blank}};
  ExtensionFileEntry empty;
  empty.present = false;
  ExtensionPackageEntry skipped;
  skipped.present = false;
  // The absent first package leaves slot 0 empty but still counted, giving two packages.
  ASSERT_TRUE(LoadChunk(Built({skipped, {"Folder", "Natives", "third", {file, empty}}})));

  ASSERT_EQ(Extension_PackageCount(), 2);
  EXPECT_EQ(Extension_GetPackage(0), nullptr);
  const CExtensionPackage* p = Extension_GetPackage(1);
  ASSERT_NE(p, nullptr);
  EXPECT_EQ(p->m_folderName, "Folder");
  EXPECT_EQ(p->m_name, "Natives");
  EXPECT_EQ(p->m_third, "third");
  ASSERT_EQ(p->m_files.GetLength(), 2);
  const CExtensionFile* f = p->m_files.Get(0);
  EXPECT_EQ(f->m_fileName, "libs/native.dll") << "a '\\' becomes '/'";
  EXPECT_EQ(f->m_init, "hello");
  EXPECT_EQ(f->m_final, "bye");
  EXPECT_EQ(f->m_kind, 1);
  ASSERT_EQ(f->m_functions.GetLength(), 3);
  const CExtensionFunction* add = f->m_functions.Get(0);
  EXPECT_EQ(add->m_name, "add");
  EXPECT_EQ(add->m_externalName, "native_add");
  EXPECT_EQ(add->m_id, 7);
  // The convention is not given by the entry; the loaded record reads 12.
  EXPECT_EQ(add->m_convention, 12);
  EXPECT_EQ(add->m_returnKind, 1);
  EXPECT_EQ(add->m_argumentCount, 2);
  EXPECT_EQ(add->GetArgumentKind(0), 2);
  EXPECT_EQ(add->GetArgumentKind(1), 1);
  const CExtensionFunction* wide = f->m_functions.Get(1);
  EXPECT_EQ(wide->m_argumentCount, 20) << "the count stays";
  EXPECT_EQ(wide->GetArgumentKind(15), 1);
  EXPECT_EQ(wide->GetArgumentKind(16), 2) << "kinds past the sixteenth read as real";
  EXPECT_EQ(wide->GetArgumentKind(19), 2);
  // A function reference of 0 keeps the default record; so does a file reference of 0.
  const CExtensionFunction* defaults = f->m_functions.Get(2);
  // These are the values of a record made by default, not read from the chunk.
  EXPECT_EQ(defaults->m_argumentCount, -1);
  EXPECT_EQ(defaults->m_returnKind, 2);
  EXPECT_EQ(defaults->m_id, 0);
  EXPECT_EQ(p->m_files.Get(1)->m_kind, 0);
}

TEST_F(ExtensionPackagesTest, ABrokenChunkLoadsNothing) {
  using testsupport::corrupt::CountTooLarge;
  using testsupport::corrupt::SetOffset;
  // The baseline package has one file with one two-argument function of id 1; each case either
  // corrupts this package's bytes or replaces an id.
  const ExtensionPackageEntry good{"F", "P", "", {{"lib.so", "", "", 1, {Function("f", 1)}}}};
  ExtensionPackageEntry badId = good;
  // 100001 is one above the highest id accepted; -1 below is the smallest negative one.
  badId.files[0].functions[0].id = 100001;
  ExtensionPackageEntry negativeId = good;
  negativeId.files[0].functions[0].id = -1;
  struct Case {
    const char* why;
    ExtensionPackageEntry package;
    std::vector<testsupport::Corruption> corruptions;
  };
  // Offset sites in writing order: the package slot, its two texts (the third is empty), its file
  // slot, the file's name, its function slot, the function's name and external name.
  const Case cases[] = {
      {"the package count runs past the chunk", good, {CountTooLarge("EXTN", -1, 0)}},
      {"a package record outside the file", good, {SetOffset("EXTN", 0)}},
      {"a package name outside the file", good, {SetOffset("EXTN", 1)}},
      {"the file count runs past the chunk", good, {CountTooLarge("EXTN", 1000, 1)}},
      {"a file record outside the file", good, {SetOffset("EXTN", 3)}},
      {"the function count runs past the chunk", good, {CountTooLarge("EXTN", 1000, 2)}},
      {"a function record outside the file", good, {SetOffset("EXTN", 5)}},
      {"a file name outside the file", good, {SetOffset("EXTN", 4)}},
      {"a function name outside the file", good, {SetOffset("EXTN", 6)}},
      {"the argument count runs past the chunk", good, {CountTooLarge("EXTN", 0x7fffffff, 3)}},
      {"an id above 100,000", badId, {}},
      {"a negative id", negativeId, {}},
  };
  // A good load comes first, so a zero package count after a broken load shows that earlier
  // packages are dropped too.
  ASSERT_TRUE(LoadChunk(Built({good})));
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    RecordingConsole console;
    // The debug console is swapped for a recorder only around the load, so the loader's message is
    // captured and later output goes back to the previous console.
    tagIConsole* previous = DebugConsole;
    DebugConsole = &console;
    EXPECT_FALSE(LoadChunk(Built({c.package}, c.corruptions)));
    DebugConsole = previous;
    EXPECT_EQ(Extension_PackageCount(), 0) << "nothing is kept";
    EXPECT_NE(console.Text().find("Game data: the extension chunk is broken: "), std::string::npos) << console.Text();
  }
}

// ---- Preparing and calling ----

TEST_F(ExtensionPackagesTest, TheMakersPackageDefinesNothingAndTheOthersKeepTheirSlots) {
  // Every file is of kind 4. The first package's "makers_only" and its id 5 end up undefined, and
  // its "shared" (id 2) is not the one found.
  ExtensionFileEntry makers{"", "", "", 4, {Function("shared", 2), Function("makers_only", 5)}};
  ExtensionFileEntry first{"", "", "", 4, {Function("shared", 1), Function("Shout", 3)}};
  ExtensionFileEntry second{"", "", "", 4, {Function("shared", 4), Function("later", 6, {})}};
  ASSERT_TRUE(
      LoadChunk(Built({{"TuvoGames", "Maker", "", {makers}}, {"A", "A", "", {first}}, {"B", "B", "", {second}}})));
  ASSERT_TRUE(Extension_Prepare());

  ASSERT_EQ(Extension_PackageCount(), 3);
  // The dropped package's slot stays in place (the count is still 3), so A and B keep indexes 1
  // and 2.
  EXPECT_EQ(Extension_GetPackage(0), nullptr) << "dropped";
  EXPECT_EQ(Extension_GetPackage(1)->m_name, "A");
  EXPECT_EQ(Extension_GetPackage(2)->m_name, "B");
  EXPECT_EQ(Extension_FindFunction("makers_only"), -1);
  EXPECT_EQ(Extension_FindFunction("shared"), 1) << "the first match in package order";
  EXPECT_EQ(Extension_FindFunction("Shout"), 3);
  EXPECT_EQ(Extension_FindFunction("shout"), -1) << "names are compared byte for byte";
  EXPECT_EQ(Extension_FindFunction("later"), 6);
  // "Shout" takes Function's two default arguments; "later" was given an empty kind list.
  EXPECT_EQ(Extension_GetArgumentCount(3), 2);
  EXPECT_EQ(Extension_GetArgumentCount(6), 0);
  EXPECT_EQ(Extension_GetArgumentCount(5), kNoExtensionFunction) << "the maker's id has no function";
  EXPECT_EQ(Extension_GetArgumentCount(7), kNoExtensionFunction);
  // The id count is one past the highest id, 6.
  EXPECT_EQ(Extension_IdCount(), 7);
  // The name comes back as a copy that the caller frees with MemoryManager::Free; an id without a
  // function gives null.
  char* name = Extension_GetFunctionName(4);
  ASSERT_NE(name, nullptr);
  EXPECT_STREQ(name, "shared");
  MemoryManager::Free(name);
  EXPECT_EQ(Extension_GetFunctionName(5), nullptr);
}

TEST_F(ExtensionPackagesTest, CallsByIdAnswerByCallKind) {
  // A script-source record of id 1 with no arguments and no text, which gets no compiled code.
  auto* codeless = Record("codeless", 1, 0);  // script source without text
  // An empty chunk is loaded first; the packages are then added by hand.
  ASSERT_TRUE(LoadChunk(Built({})));
  Extension_AddPackage(Package("S", kExtensionFileScript, {{codeless, nullptr}}));
  // In a no-code file the text is ignored, so calling id 4 runs nothing and the result stays 0.
  Extension_AddPackage(Package("N", kExtensionFileNoCode, {{Record("nothing", 4, 1), "return 9"}}));
  ASSERT_TRUE(Extension_Prepare());
  // Ids 1 and 4 give an id count of 5, leaving ids 0, 2 and 3 without functions.
  ASSERT_EQ(Extension_IdCount(), 5);

  struct Case {
    const char* why;
    int32_t id;
    bool answer;
    int32_t kind;
  };
  const Case cases[] = {
      {"a script-source function without text", 1, true, EXTENSION_CALL_LIBRARY},
      {"an id with no function", 2, true, EXTENSION_CALL_LIBRARY},
      {"a file with no code", 4, true, EXTENSION_CALL_NONE},
      {"an id one above the highest", 5, false, EXTENSION_CALL_LIBRARY},
      {"a negative id", -1, false, EXTENSION_CALL_LIBRARY},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    ScriptValue result = RealValue(0.0);
    ScriptValue arg = RealValue(3.0);
    // Every call either answers true and runs nothing or answers false; in both cases the result
    // stays real 0.
    EXPECT_EQ(Extension_CallExternal(c.id, 1, &arg, &result), c.answer);
    EXPECT_EQ(Describe(result), "0");
    EXPECT_EQ(Extension_GetCallKind(c.id), c.kind);
    // Extension_CallById takes the same ids offset by 500000 and answers as the direct call does.
    EXPECT_EQ(Extension_CallById(500000 + c.id, 1, &arg, &result), c.answer);
  }
  EXPECT_EQ(Extension_GetCode(1), nullptr);
}

// ---- Script-source functions ----

TEST_F(ExtensionPackagesTest, ScriptFunctionsRunWithTheirArgumentsAndPutTheCallersBack) {
  // The ids are 0, 1, 2 and 4, so id 3 is left unused; "count" keeps the -1 argument count and
  // accepts any number of arguments.
  Extension_AddPackage(Package("Tools", kExtensionFileScript,
                               {{Record("twice", 0, 1), "return argument0 * 2"},
                                {Record("join", 1, 2), "return argument0 + argument1"},
                                {Record("count", 2), "return argument_count"},
                                {Record("same", 4, 1), "return argument0"}}));
  ASSERT_TRUE(Extension_Prepare());
  ASSERT_NE(Extension_GetCode(0), nullptr);
  // Compiled code is named "Extension.<package>.<function>".
  EXPECT_STREQ(Extension_GetCode(0)->m_name, "Extension.Tools.twice");
  EXPECT_EQ(Extension_GetCallKind(0), EXTENSION_CALL_CODE);

  // The caller's own arguments: a text and an array.
  SetString(VM_ArgumentSlotToWrite(0), "caller");
  ScriptValue* slot1 = VM_ArgumentSlotToWrite(1);
  SetReal(slot1, 0.0);
  ScriptValue element = RealValue(5.0);
  SetValueElement(slot1, &element, 0);
  ValueArray* callerArray = slot1->arr;
  g_VM.argumentCount = 2;

  // 21 * 2 = 42, "ab" + "cd" joins the texts, and argument_count sees the three values passed.
  EXPECT_EQ(Call(0, {RealValue(21)}), "42");
  EXPECT_EQ(Call(1, {Str("ab"), Str("cd")}), "\"abcd\"");
  EXPECT_EQ(Call(2, {RealValue(1), RealValue(2), RealValue(3)}), "3");
  // The copy of the caller's array is passed and released by Call; Describe shows it arriving as
  // an array ("kind 2").
  ScriptValue arrayArgument{};
  CopyValue(&arrayArgument, slot1);
  EXPECT_EQ(Call(4, {arrayArgument}), "kind 2") << "an array is handed over";

  // The machine's path does not run compiled code.
  ScriptValue result = RealValue(0.0);
  EXPECT_FALSE(Extension_CallExternal(0, 0, nullptr, &result));

  bool ok = true;
  // Seventeen arguments are one over sixteen, so the call answers false and the result stays 0.
  EXPECT_EQ(Call(0, std::vector<ScriptValue>(17, RealValue(1)), &ok), "0");
  EXPECT_FALSE(ok) << "more than 16 arguments: nothing runs";

  // Count and slots 0 and 1 are the caller's again, the array by identity; slot 2 is only checked
  // to be a real.
  EXPECT_EQ(g_VM.argumentCount, 2);
  ASSERT_EQ(g_VM.argumentSlots[0].Kind(), VALUE_STRING);
  EXPECT_STREQ(g_VM.argumentSlots[0].str, "caller");
  ASSERT_EQ(g_VM.argumentSlots[1].Kind(), VALUE_ARRAY);
  EXPECT_EQ(g_VM.argumentSlots[1].arr, callerArray);
  EXPECT_EQ(g_VM.argumentSlots[2].Kind(), VALUE_REAL);
}

TEST_F(ExtensionPackagesTest, AFailingScriptFunctionNamesItselfInTheError) {
  g_VM.UseVM = false;  // the tree interpreter answers a code error instead of ending the game
  Extension_AddPackage(Package("Tools", kExtensionFileScript, {{Record("broken", 0, 0), "a[-1] = 1"}}));
  ASSERT_TRUE(Extension_Prepare());
  ErrorRecorder errors;
  bool ok = true;
  // The failed call answers false with the string "ERROR". The last error starts with the
  // function's name line, followed by the interpreter's message.
  EXPECT_EQ(Call(0, {}, &ok), "\"ERROR\"");
  EXPECT_FALSE(ok);
  const std::string last = Code_GetLastError() != nullptr ? Code_GetLastError() : "";
  EXPECT_EQ(last.rfind("In extension function broken: \n", 0), 0u) << last;
  EXPECT_NE(last.find("Negative array index"), std::string::npos) << last;
}

TEST_F(ExtensionPackagesTest, ScriptCodeThatDoesNotCompileFailsThePreparation) {
  // The unfinished expression does not compile. Preparing fails with one fatal error: the package
  // header line followed by further text.
  Extension_AddPackage(Package("Bad", kExtensionFileScript, {{Record("oops", 0), "return (1 +"}}));
  ErrorRecorder errors;
  EXPECT_FALSE(Extension_Prepare());
  ASSERT_EQ(errors.errors().size(), 1u);
  EXPECT_TRUE(errors.errors()[0].fatal);
  EXPECT_EQ(errors.errors()[0].text.rfind("COMPILATION ERROR in extension package Bad\n", 0), 0u)
      << errors.errors()[0].text;
  EXPECT_GT(errors.errors()[0].text.size(), std::strlen("COMPILATION ERROR in extension package Bad\n"));
}

// ---- Init and final functions ----

TEST_F(ExtensionPackagesTest, InitAndFinalFunctionsRunInOrder) {
  // "setup" is both a package function and a game script: the script runs.
  const int32_t script = Script_Add("setup");
  // A game script named "setup" exists, so the init name "setup" runs it ("script;") rather than
  // the package function ("package;").
  CCode* scriptCode = new CCode("global.order += \"script;\"", false);
  ASSERT_TRUE(scriptCode->Compile("setup"));
  Script_SetCode(script, scriptCode);
  auto* package = Package("Life", kExtensionFileScript,
                          {{Record("setup", 0), "global.order += \"package;\""},
                           {Record("step", 1), "global.order += \"step;\""},
                           {Record("done", 2), "global.order += \"done;\""}},
                          "setup", "done");
  package->SetFileCount(2);
  package->m_files[1]->m_init = "step";  // a second file naming the first file's function
  package->m_files[1]->m_final = "step";
  // The second file names "step" for both init and final; the function is found although it lives
  // in the first file.
  Extension_AddPackage(package);
  ASSERT_TRUE(Extension_Prepare());

  // global.order is set to an empty string first, so each += appends text.
  CCode init("global.order = \"\"", false);
  ASSERT_TRUE(init.Compile("init"));
  ScriptValue ignored{};
  ASSERT_TRUE(Code_Evaluate(m_scratch, m_scratch, &init, &ignored));
  CCode read("return global.order", false);
  ASSERT_TRUE(read.Compile("read"));
  auto order = [&] {
    ScriptValue v{};
    EXPECT_TRUE(Code_Evaluate(m_scratch, m_scratch, &read, &v));
    const std::string text = Describe(v);
    ReleaseValue(&v);
    return text;
  };
  // Init functions run in file order (script, then step), and final functions do too (done, then
  // step).
  EXPECT_TRUE(Extension_Initialise());
  EXPECT_EQ(order(), "\"script;step;\"");
  EXPECT_TRUE(Extension_Finalise());
  EXPECT_EQ(order(), "\"script;step;done;step;\"");
  delete scriptCode;
}

TEST_F(ExtensionPackagesTest, AMissingInitOrFinalFunctionIsFatal) {
  // Neither "absent" nor "vanished" is among the package's functions. Preparing still succeeds;
  // only Initialise and Finalise look the names up, and each reports one fatal error.
  Extension_AddPackage(Package("Gone", kExtensionFileNoCode, {{Record("present", 0), nullptr}}, "absent", "vanished"));
  ASSERT_TRUE(Extension_Prepare());
  ErrorRecorder errors;
  EXPECT_FALSE(Extension_Initialise());
  EXPECT_FALSE(Extension_Finalise());
  EXPECT_EQ(errors.errors(),
            (std::vector<ErrorRecorder::Error>{{"Could not locate initialization function absent", true},
                                               {"Could not locate finalization function vanished", true}}));
}

// ---- Library packages ----

TEST_F(ExtensionPackagesTest, LibraryFunctionsAreCalledByIdWithTheirKinds) {
  // The entry names fixture.dll but only fixture.so exists, so the library is found through the
  // .so beside the .dll name.
  CopyFixture("fixture.so");
  ExtensionFileEntry file{"fixture.dll",
                          "",
                          "fixture_init",
                          1,
                          {Function("add", 0), Function("label", 1, {1, 2}, 1, "fixture_label"),
                           Function("sum16", 2, std::vector<int32_t>(16, 2), 2, "fixture_sum16"),
                           Function("inits", 3, {}, 2, "fixture_init_count"),
                           Function("missing", 4, {}, 2, "no_such_symbol"), Function("fixture_init", 5, {})}};
  // Function would have used "add" as the external name, so the symbol name is set afterwards.
  file.functions[0].externalName = "fixture_add";
  ASSERT_TRUE(LoadChunk(Built({{"Native", "Native", "", {file}}})));
  ASSERT_TRUE(Extension_Prepare());
  // Initialise runs fixture_init once, which "inits" then reports as 1.
  ASSERT_TRUE(Extension_Initialise());

  EXPECT_EQ(Call(0, {RealValue(2), RealValue(3)}), "5");
  EXPECT_EQ(Call(1, {Str("x"), RealValue(4)}), "\"x:4\"");
  std::vector<ScriptValue> reals;
  for (int i = 1; i <= 16; ++i) reals.push_back(RealValue(1));
  // fixture_sum16 weights its i-th argument by i, so sixteen ones give 1 + 2 + ... + 16 = 136.
  EXPECT_EQ(Call(2, reals), "136");
  EXPECT_EQ(Call(3, {}), "1") << "the init function ran once";
  EXPECT_EQ(Call(4, {}), "0") << "a symbol the library lacks answers real 0";
  // Passing one argument to the two-argument add answers real 0 without calling the library.
  EXPECT_EQ(Call(0, {RealValue(2)}), "0") << "a wrong argument count calls nothing";
}

TEST_F(ExtensionPackagesTest, LibrariesComeOnlyFromTheGameFolder) {
  CopyFixture("fixture.so");
  fs::create_directories(m_dir.path() / "elsewhere");
  fs::copy_file(EXTERNAL_FIXTURE, m_dir.path() / "elsewhere" / "fixture.so");
  const std::string absolute = (Game() / "fixture.so").string();
  const std::string names[] = {"../elsewhere/fixture.so", "sub/../fixture.so", absolute,
                               "/usr/lib/x86_64-linux-gnu/libc.so.6", "..\\elsewhere\\fixture.so"};
  for (const std::string& name : names) {
    SCOPED_TRACE(name);
    // Each name starts from an empty state: libraries freed, the extension state renewed, and the
    // prepared functions freed.
    DLL_FreeAll();
    Renew(g_extension);
    Extension_FreeFunctions();
    Extension_AddPackage(Package("P", kExtensionFileLibrary, {{Record("fixture_add", 0, 2), nullptr}}));
    Extension_GetPackage(0)->m_files[0]->m_fileName = name;
    // Backslashes become slashes as the chunk loader does, so the last name becomes a "../" path.
    for (char& c : Extension_GetPackage(0)->m_files[0]->m_fileName) c = c == '\\' ? '/' : c;
    ASSERT_TRUE(Extension_Prepare());
    // None of these names defines a library. Parent references, paths that go in and out of a
    // folder, and absolute paths are all refused, even one inside the game folder, so the call
    // answers 0.
    EXPECT_EQ(DLL_DefinitionCount(), 0);
    EXPECT_EQ(Call(0, {RealValue(2), RealValue(3)}), "0");
  }
}

TEST_F(ExtensionPackagesTest, ADllNameFindsTheSharedObjectBesideIt) {
  struct Case {
    const char* why;
    std::vector<std::string> real;     // copies of the fixture
    std::vector<std::string> garbage;  // files dlopen refuses
    const char* name;
    bool loads;
    int refusals;  // debug lines for files dlopen refused
  };
  const Case cases[] = {
      {"foo.dll beside foo.so loads foo.so", {"foo.so"}, {"foo.dll"}, "foo.dll", true, 0},
      {"libfoo.so alone", {"libfoo.so"}, {}, "foo.dll", true, 0},
      {"any case of .dll", {"sub/foo.so"}, {}, "sub/foo.DLL", true, 0},
      {"a refused foo.so is skipped for libfoo.so", {"libfoo.so"}, {"foo.so"}, "foo.dll", true, 1},
      {"only Windows libraries", {}, {"foo.so", "foo.dll"}, "foo.dll", false, 2},
      {"no library", {}, {}, "foo.dll", false, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    DLL_FreeAll();
    // The game folder is wiped and rebuilt with a sub folder, so files from one case cannot
    // satisfy the next.
    fs::remove_all(Game());
    fs::create_directories(Game() / "sub");
    for (const std::string& f : c.real) CopyFixture(f);
    for (const std::string& f : c.garbage) WriteGarbage(f);
    RecordingConsole console;
    tagIConsole* previous = DebugConsole;
    DebugConsole = &console;
    const int32_t kinds[2] = {0, 0};
    // Both definitions use the same name and attempt the same lookup, so each refused file is
    // logged twice; the expected refusal lines are doubled for that reason.
    const int32_t first = DLL_Define(c.name, "fixture_add", 0, 2, kinds, 0);
    const int32_t second = DLL_Define(c.name, "fixture_calls", 0, 0, nullptr, 0);
    DebugConsole = previous;
    EXPECT_EQ(first >= 0, c.loads) << console.Text();
    int refusals = 0;
    for (const std::string& line : console.Lines()) refusals += line.rfind("Cannot load the library", 0) == 0;
    EXPECT_EQ(refusals, c.refusals * 2) << console.Text();
    // When nothing loaded, both definitions are negative and there is nothing to call.
    if (first < 0) continue;
    ScriptValue args[2] = {RealValue(1), RealValue(2)};
    ScriptValue result{};
    DLL_Call(first, 2, args, &result);
    // 1 + 2 = 3; fixture_calls then reports the single add call, showing both ids reach one loaded
    // library.
    EXPECT_EQ(result.real, 3.0);
    DLL_Call(second, 0, nullptr, &result);
    EXPECT_EQ(result.real, 1.0) << "both definitions share one loaded library";
  }
}

// ---- Callbacks ----

struct Posted {
  // The last map and event handed to the poster, plus how many posts arrived. It is a global
  // because the captureless poster below can only reach it that way.
  int32_t map = -1;
  int32_t event = -1;
  int calls = 0;
};
Posted g_posted;

TEST_F(ExtensionPackagesTest, ARegisterCallbacksFunctionGetsFourCallbacksForTheMainThread) {
  CopyFixture("fixture.so");
  // Reset here so a post from an earlier run does not count.
  g_posted = Posted{};
  DLL_SetEventPoster([](int32_t map, int32_t event) {
    g_posted.map = map;
    g_posted.event = event;
    ++g_posted.calls;
  });
  // Defining a symbol loads the library, and its RegisterCallbacks function has already been
  // handed four callbacks before any call is made, as the count below shows.
  const int32_t register_ = DLL_Define("fixture.so", "fixture_RegisterCallbacks", 0, 0, nullptr, 0);
  const int32_t count = DLL_Define("fixture.so", "fixture_callbacks_count", 0, 0, nullptr, 0);
  const int32_t realKind[1] = {0};
  const int32_t post = DLL_Define("fixture.so", "fixture_post", 0, 1, realKind, 0);
  const int32_t fromThread = DLL_Define("fixture.so", "fixture_create_from_thread", 0, 0, nullptr, 0);
  ASSERT_GE(register_, 0);
  ASSERT_GE(fromThread, 0);
  ScriptValue result{};
  DLL_Call(count, 0, nullptr, &result);
  EXPECT_EQ(result.real, 4.0) << "called at once with four callbacks";

  // fixture_post builds a map, posts it with event 70, and answers the map's id. The poster must
  // see that same id; the map is destroyed here once it has been checked.
  ScriptValue event = RealValue(70);
  DLL_Call(post, 1, &event, &result);
  const int32_t map = static_cast<int32_t>(result.real);
  EXPECT_EQ(g_posted.calls, 1);
  EXPECT_EQ(g_posted.map, map);
  EXPECT_EQ(g_posted.event, 70);
  CDS_Map* made = DsMap_Get(map);
  ASSERT_NE(made, nullptr);
  EXPECT_EQ(made->Size(), 4);
  EXPECT_EQ(MapValue(map, "source"), "fixture");
  EXPECT_EQ(MapValue(map, "value"), "42");
  EXPECT_EQ(MapValue(map, "extra"), "7");
  EXPECT_EQ(MapValue(map, "note"), "added");
  DsMap_Destroy(map);

  // From another thread the map callback answers -1 and nothing is posted.
  DLL_Call(fromThread, 0, nullptr, &result);
  EXPECT_EQ(result.real, -1.0) << "a second thread gets no map";
  EXPECT_EQ(g_posted.calls, 1) << "nor posts";
  // The default poster is restored so the lambda does not outlive this test.
  DLL_SetEventPoster(Async_PostEvent);
}

}  // namespace
