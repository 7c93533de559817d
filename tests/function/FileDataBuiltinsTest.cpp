// The second half of the file built-ins called as the virtual machine calls them: JSON text to
// and from map and list trees (json-c's own text pinned), secured map files, the INI file, the
// registry values, the environment, the parameters and the starting of programs. The game lives
// in <root>/game (the current directory), its save area in <root>/data/runner/DataGame/.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "BuiltinTestUtil.h"
#include "function/Function_Data_Structures.h"
#include "function/Function_File.h"
#include "function/Function_State.h"
#include "os/OS_Paths.h"
#include "os/OS_Process.h"
#include "os/OS_Services.h"
#include "run/Run_CommandLine.h"
#include "support/SecureSave.h"
#include "support/Support_Data_Structures.h"
#include "testlib/TestHelpers.h"

namespace builtintest {
namespace {

namespace fs = std::filesystem;
using testsupport::EnvOverride;
using testsupport::TempDir;

// Fixture for the JSON, secured-save, INI, registry, parameter and program built-ins. SetUp also
// points machine-identifier reading at a file it writes under the root.
class FileDataBuiltinsTest : public GameFolderTest {
 protected:
  FileDataBuiltinsTest() : GameFolderTest("DataGame") {}
  void SetUp() override {
    GameFolderTest::SetUp();
    RegisterFileFunctions();
    RegisterDataStructureFunctions();
    RegisterParameterFunctions();
    // The identifier is written with leading spaces and a trailing newline. The header check in
    // the secured-map test expects the bare 32 characters, so the surrounding whitespace must be
    // dropped when the file is read.
    Write(m_root + "/machine-id", "  0f1e2d3c4b5a69788796a5b4c3d2e1f0\n");
    OS_SetMachineIdFile((m_root + "/machine-id").c_str());
  }
  void TearDown() override {
    // The parsed command line is reset before the base teardown, so parameters from one test do
    // not reach the next.
    CommandLine_Reset();
    GameFolderTest::TearDown();
  }

  double Real(const char* name, std::vector<ScriptValue> args) { return CallReal(name, std::move(args)); }
  std::string Text(const char* name, std::vector<ScriptValue> args) { return Call(name, std::move(args)).text; }


  // A value as text: a real in "%.10g", a string in quotes, a marked map as "map{...}" of its
  // entries in byte order, a marked list as "list[...]" of its items.
  static std::string Show(const ScriptValue* v) {
    // The mark bits in kind show whether the real holds a map index or a list index. A freed index
    // prints as "map<dead>" or "list<dead>".
    if (v->kind & DS_MARK_MAP) {
      const CDS_Map* map = DsMap_Get(static_cast<int32_t>(v->real));
      if (map == nullptr) return "map<dead>";
      std::vector<std::string> entries;
      HashIterator<DsMapEntry> it;
      for (DsMapEntry* e = it.Begin(map->GetHash()); e; e = it.Next()) entries.push_back(Show(&e->key) + ":" + Show(&e->value));
      // The hash gives no fixed order, so the "key:value" strings are sorted before they are
      // joined.
      std::sort(entries.begin(), entries.end());
      std::string s = "map{";
      for (const std::string& e : entries) s += e + ",";
      return s + "}";
    }
    if (v->kind & DS_MARK_LIST) {
      const CDS_List* list = DsList_Get(static_cast<int32_t>(v->real));
      if (list == nullptr) return "list<dead>";
      std::string s = "list[";
      for (int32_t i = 0; i < list->Size(); ++i) s += Show(list->GetItem(i)) + ",";
      return s + "]";
    }
    if (v->Kind() == VALUE_STRING) return "\"" + std::string(v->str != nullptr ? v->str : "") + "\"";
    char text[64];
    std::snprintf(text, sizeof(text), "%.10g", v->real);
    return text;
  }
  // Marks a plain index as a map so that Show prints the whole tree behind it.
  static std::string ShowMap(double index) {
    ScriptValue v = RealValue(index);
    v.kind = DS_MARK_MAP;
    return Show(&v);
  }
  // Builds a value that refers to a map or list by index. The tests use it to store references
  // inside structures, or references to indexes that hold nothing.
  static ScriptValue Marked(int32_t index, uint32_t mark) {
    ScriptValue v = RealValue(index);
    v.kind = mark;
    return v;
  }

};

// ---- json_decode ----

TEST_F(FileDataBuiltinsTest, DecodeWrapsEveryTextIntoAMap) {
  std::string nested31, nested32;
  // nested31 is 31 pairs of brackets and nested32 is 32. lists31 is the expected display of 31
  // nested lists, with the innermost one empty.
  for (int i = 0; i < 31; ++i) nested31 = "[" + nested31 + "]";
  nested32 = "[" + nested31 + "]";
  std::string lists31 = "list[]";
  for (int i = 1; i < 31; ++i) lists31 = "list[" + lists31 + ",]";
  // From the cases: an object becomes the map itself and any other text lands under "default".
  // Text that is no JSON is kept as a string. A null member is dropped from a map but becomes 0 in
  // a list. Integers are clamped to the 32-bit range, so 5000000000 gives 2147483647. true and
  // false give 1 and 0.
  struct Case {
    std::string text;
    std::string map;
  } cases[] = {
      {R"({"a":1,"b":[1,2,{"c":null}]})", "map{\"a\":1,\"b\":list[1,2,map{},],}"},
      {"  [1,2] ", "map{\"default\":list[1,2,],}"},
      {"hello", "map{\"default\":\"hello\",}"},
      {"{hello}", "map{\"default\":\"{hello}\",}"},
      {"", "map{\"default\":\"\",}"},
      {"[1,null]", "map{\"default\":list[1,0,],}"},
      {R"({"big":5000000000,"small":-5000000000,"t":true,"f":false,"r":0.25})",
       "map{\"big\":2147483647,\"f\":0,\"r\":0.25,\"small\":-2147483648,\"t\":1,}"},
      // json-c parses 32 levels: 31 arrays inside the wrapping object still parse.
      {nested31, "map{\"default\":" + lists31 + ",}"},
      {nested32, "map{\"default\":\"" + nested32 + "\",}"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text.substr(0, 40));
    const double index = Real("json_decode", {Str(c.text.c_str())});
    // Every case, including the empty text, yields a map index of at least 0.
    ASSERT_GE(index, 0);
    EXPECT_EQ(ShowMap(index), c.map);
  }
}

TEST_F(FileDataBuiltinsTest, DecodeOfARealAndOfTextThatNeverParses) {
  // A real argument is turned into text with two decimals before decoding, so -1.005 gives
  // "-1.00".
  EXPECT_EQ(ShowMap(Real("json_decode", {RealValue(3)})), "map{\"default\":\"3.00\",}");
  EXPECT_EQ(ShowMap(Real("json_decode", {RealValue(-1.005)})), "map{\"default\":\"-1.00\",}");
  // A double quote inside text that is no JSON breaks both wrappings.
  EXPECT_EQ(Real("json_decode", {Str("say \"hi")}), -1);
  // An undefined argument fails with -1.
  EXPECT_EQ(Real("json_decode", {Undefined()}), -1);
  // Nested maps take slots after their parent's.
  const double top = Real("json_decode", {Str(R"({"m":{"n":{}}})")});
  EXPECT_EQ(ShowMap(top), "map{\"m\":map{\"n\":map{},},}");
  // top holds the outer map, the map under "m" is at top+1, and the map under "n" is at top+2.
  EXPECT_NE(DsMap_Get(static_cast<int32_t>(top) + 2), nullptr);
}

// ---- json_encode ----

TEST_F(FileDataBuiltinsTest, EncodeWritesJsonCsText) {
  // The slot is taken directly, not through json_decode, so the test can fill the map by hand.
  const int32_t index = AllocDsMapSlot();
  CDS_Map* map = DsMap_Get(index);
  ScriptValue key = Str("a"), one = RealValue(1);
  map->Add(&key, &one);
  ReleaseValue(&key);
  // json-c prints a real with at least one decimal and puts spaces inside the braces, so 1 becomes
  // 1.0.
  EXPECT_EQ(Text("json_encode", {RealValue(index)}), "{ \"a\": 1.0 }");

  map->RemoveAll();
  // The real key 2.7 is written as "2", cut toward zero. The value 0.1 is written with 17
  // significant digits.
  const ScriptValue realKey = RealValue(2.7), tenth = RealValue(0.1);
  map->Add(&realKey, &tenth);
  EXPECT_EQ(Text("json_encode", {RealValue(index)}), "{ \"2\": 0.10000000000000001 }");

  // Undefined becomes an empty object, and both integer kinds become null. A value with no text
  // becomes "". A quote is escaped. A reference to index 9999, where nothing is stored, becomes
  // null.
  struct Case {
    ScriptValue value;
    const char* text;
  } cases[] = {
      {Undefined(), "{ \"v\": { } }"},
      {Int64(5), "{ \"v\": null }"},
      {Int32(5), "{ \"v\": null }"},
      {NoText(), "{ \"v\": \"\" }"},
      {Str("q\"uote"), "{ \"v\": \"q\\\"uote\" }"},
      {Marked(9999, DS_MARK_MAP), "{ \"v\": null }"},
      {Marked(9999, DS_MARK_LIST), "{ \"v\": null }"},
  };
  // A pointer value that points at itself. It is added after the loop and encodes as null.
  ScriptValue ptr{};
  ptr.ptr = &ptr;
  ptr.kind = VALUE_PTR;
  // Each case empties the map and stores its value under the single key "v" before encoding.
  for (Case& c : cases) {
    map->RemoveAll();
    ScriptValue k = Str("v");
    map->Add(&k, &c.value);
    ReleaseValue(&k);
    EXPECT_EQ(Text("json_encode", {RealValue(index)}), c.text);
    ReleaseValue(&c.value);
  }
  map->RemoveAll();
  ScriptValue k = Str("v");
  map->Add(&k, &ptr);
  ReleaseValue(&k);
  EXPECT_EQ(Text("json_encode", {RealValue(index)}), "{ \"v\": null }");

  // A map that does not exist gives the empty text.
  EXPECT_EQ(Text("json_encode", {RealValue(-1)}), "");
  // Index 4000 holds no map, and a string argument also gives the empty text.
  EXPECT_EQ(Text("json_encode", {RealValue(4000)}), "");
  EXPECT_EQ(Text("json_encode", {Str("0")}), "");
}

TEST_F(FileDataBuiltinsTest, EncodeWritesAStructureMetInsideItselfAsNull) {
  // The map marks itself directly, and a list that holds it.
  const int32_t index = AllocDsMapSlot();
  CDS_Map* map = DsMap_Get(index);
  // The list is registered by hand, and its index is what the Marked references below point to.
  CDS_List* list = new CDS_List();
  const int32_t listIndex = DsList_Register(list);
  const ScriptValue self = Marked(index, DS_MARK_MAP), inList = Marked(listIndex, DS_MARK_LIST);
  ScriptValue k1 = Str("self"), k2 = Str("list");
  map->Add(&k1, &self);
  map->Add(&k2, &inList);
  const ScriptValue two = RealValue(2);
  list->Add(&two);
  // The list holds 2, the map that contains it, and itself.
  list->Add(&self);
  list->Add(&inList);
  const std::string text = Text("json_encode", {RealValue(index)});
  // The map inside itself is null. In the list, 2 stays 2.0 while the map and the list itself both
  // become null.
  EXPECT_NE(text.find("\"self\": null"), std::string::npos) << text;
  EXPECT_NE(text.find("\"list\": [ 2.0, null, null ]"), std::string::npos) << text;
  ReleaseValue(&k1);
  ReleaseValue(&k2);
  // Destroying the map reaches everything once.
  Real("ds_map_destroy", {RealValue(index)});
  // Destroying the map also freed the list it held, so the list's index is empty now.
  EXPECT_EQ(DsList_Get(listIndex), nullptr);
}

TEST_F(FileDataBuiltinsTest, DecodedTextEncodesBack) {
  const double index = Real("json_decode", {Str(R"({"list":[1,"two",[3],{"k":0.5}]})")});
  // Integers come back as reals (1.0, 3.0), and the nesting is kept.
  EXPECT_EQ(Text("json_encode", {RealValue(index)}), "{ \"list\": [ 1.0, \"two\", [ 3.0 ], { \"k\": 0.5 } ] }");
}

// ---- Secured map files ----

TEST_F(FileDataBuiltinsTest, SecuredMapsRoundTripOnTheSameMachineOnly) {
  const double index = Real("json_decode", {Str(R"({"name":"ann","score":12.5,"items":[1,2]})")});
  // The save answers 0. The file begins with an 80-byte header built from the trimmed identifier,
  // followed by the body.
  EXPECT_EQ(Real("ds_map_secure_save", {RealValue(index), Str("slot/save.dat")}), 0);
  const std::string file = testsupport::ReadFile(m_save + "slot/save.dat");
  ASSERT_GT(file.size(), 80u);
  EXPECT_EQ(file.substr(0, 80), SecureSaveHeader("0f1e2d3c4b5a69788796a5b4c3d2e1f0"));

  const double loaded = Real("ds_map_secure_load", {Str("slot/save.dat")});
  ASSERT_GE(loaded, 0);
  // Loading makes a new map, so it is compared with the original through their JSON text.
  EXPECT_NE(loaded, index);
  EXPECT_EQ(Text("json_encode", {RealValue(loaded)}), Text("json_encode", {RealValue(index)}));

  // The same header for another map.
  const double other = Real("json_decode", {Str("[5]")});
  // The header depends only on the machine identifier, so a different map gets the same 80 bytes.
  Real("ds_map_secure_save", {RealValue(other), Str("other.dat")});
  EXPECT_EQ(testsupport::ReadFile(m_save + "other.dat").substr(0, 80), file.substr(0, 80));

  // Another machine.
  Write(m_root + "/other-id", "11111111222222223333333344444444\n");
  // With another identifier file the header no longer matches, and the load answers -1.
  OS_SetMachineIdFile((m_root + "/other-id").c_str());
  EXPECT_EQ(Real("ds_map_secure_load", {Str("slot/save.dat")}), -1);
}

TEST_F(FileDataBuiltinsTest, DamagedSecuredFilesLoadAsMinusOne) {
  const double index = Real("json_decode", {Str(R"({"a":1})")});
  Real("ds_map_secure_save", {RealValue(index), Str("s.dat")});
  const std::string good = testsupport::ReadFile(m_save + "s.dat");
  std::string altered = good;
  // Byte 10 lies inside the header. It is set to 'b' if it was 'a' and to 'a' otherwise, so it
  // always changes.
  altered[10] = altered[10] == 'a' ? 'b' : 'a';
  struct Case {
    const char* what;
    std::string bytes;
  } cases[] = {
      {"an altered header", altered},
      {"a file shorter than the header", good.substr(0, 79)},
      {"the header alone", good.substr(0, 80)},
      {"a body that is no base64 of JSON", good.substr(0, 80) + "!!!!"},
      {"a body whose JSON is no object", good.substr(0, 80) + "WzFdAA=="},  // "[1]\0"
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Write(m_save + "s.dat", c.bytes);
    // Each damaged file loads as -1 rather than as a partial map.
    EXPECT_EQ(Real("ds_map_secure_load", {Str("s.dat")}), -1);
  }
  EXPECT_EQ(Real("ds_map_secure_load", {Str("missing.dat")}), -1);
  // A body without its terminating zero still decodes.
  Write(m_save + "s.dat", good.substr(0, 80) + "eyJhIjoxfQ==");  // {"a":1}
  EXPECT_EQ(ShowMap(Real("ds_map_secure_load", {Str("s.dat")})), "map{\"a\":1,}");
}

TEST_F(FileDataBuiltinsTest, SecuredFilesWithoutAMachineIdentifierAndOfNoMap) {
  // A missing identifier file reads as "NOT SUPPORTED", and so does one holding only whitespace.
  OS_SetMachineIdFile((m_root + "/none").c_str());
  EXPECT_EQ(GetMachineId(), "NOT SUPPORTED");
  Write(m_root + "/blank", " \n");
  OS_SetMachineIdFile((m_root + "/blank").c_str());
  EXPECT_EQ(GetMachineId(), "NOT SUPPORTED");
  // With the fallback identifier, a save still loads back on the same machine.
  const double index = Real("json_decode", {Str(R"({"a":"b"})")});
  Real("ds_map_secure_save", {RealValue(index), Str("n.dat")});
  EXPECT_EQ(ShowMap(Real("ds_map_secure_load", {Str("n.dat")})), "map{\"a\":\"b\",}");
  // An index naming no map writes nothing.
  EXPECT_EQ(Real("ds_map_secure_save", {RealValue(777), Str("none.dat")}), 0);
  // The save of index 777 answers 0, yet no file is made.
  EXPECT_FALSE(fs::exists(m_save + "none.dat"));
  // Identifiers of every length make a header, the empty one and ones with high bytes included.
  for (const char* id : {"", "x", "ab", "\xff\xfe\xfd"}) EXPECT_EQ(SecureSaveHeader(id).size(), 80u) << id;
  // The header is part of the file format.
  EXPECT_EQ(SecureSaveHeader("NOT SUPPORTED"), SecureSaveHeader(std::string("NOT SUPPORTED")));
}

// ---- INI ----

TEST_F(FileDataBuiltinsTest, IniReadsDefaultsAndWritesReals) {
  Real("ini_open_from_string", {Str("[s]\r\nk=\"v\"\r\n")});
  // The quotes around the stored value are removed when it is read.
  EXPECT_EQ(Text("ini_read_string", {Str("s"), Str("k"), RealValue(0)}), "v");
  // A real default is cut toward zero and turned into text, so 3.9 gives "3" and -3.9 gives "-3".
  EXPECT_EQ(Text("ini_read_string", {Str("s"), Str("none"), RealValue(3.9)}), "3");
  EXPECT_EQ(Text("ini_read_string", {Str("s"), Str("none"), RealValue(-3.9)}), "-3");
  EXPECT_EQ(Text("ini_read_string", {Str("s"), Str("none"), Str("dflt")}), "dflt");
  EXPECT_EQ(Real("ini_read_real", {Str("s"), Str("none"), RealValue(2.5)}), 2.5);
  Real("ini_write_real", {Str("s"), Str("half"), RealValue(0.5)});
  Real("ini_write_real", {Str("s"), Str("huge"), RealValue(1e300)});
  // write_real stores six decimals. 1e300 is written without an exponent: 301 digits plus
  // ".000000" makes 308 characters.
  EXPECT_EQ(Text("ini_read_string", {Str("s"), Str("half"), Str("")}), "0.500000");
  EXPECT_EQ(Text("ini_read_string", {Str("s"), Str("huge"), Str("")}).size(), 308u);
  EXPECT_EQ(Real("ini_read_real", {Str("s"), Str("half"), RealValue(0)}), 0.5);
  EXPECT_EQ(Real("ini_key_exists", {Str("s"), Str("k")}), 1);
  EXPECT_EQ(Real("ini_section_exists", {Str("t")}), 0);
  Real("ini_key_delete", {Str("s"), Str("huge")});
  // A from-string INI is never written, but closing it gives its text.
  EXPECT_EQ(Text("ini_close", {}), "[s]\r\nhalf=\"0.500000\"\r\nk=\"v\"\r\n");
  // After the first close no INI is open, so a second close gives the empty text. The save area
  // stays empty.
  EXPECT_EQ(Text("ini_close", {}), "");
  EXPECT_TRUE(!fs::exists(m_save) || fs::is_empty(m_save));
}

TEST_F(FileDataBuiltinsTest, IniOpenSavesTheChangedFileItReplaces) {
  Real("ini_open", {Str("first.ini")});
  Real("ini_write_string", {Str("a"), Str("b"), Str("c")});
  // Opening another INI writes the changed file it replaces, with CRLF line ends and quoted
  // values.
  Real("ini_open", {Str("second.ini")});
  EXPECT_EQ(testsupport::ReadFile(m_save + "first.ini"), "[a]\r\nb=\"c\"\r\n");
  // Unchanged, the second is not written.
  Real("ini_open", {Str("first.ini")});
  // second.ini was never changed, so opening first.ini again does not write it.
  EXPECT_FALSE(fs::exists(m_save + "second.ini"));
  EXPECT_EQ(Text("ini_read_string", {Str("a"), Str("b"), Str("")}), "c");
  Text("ini_close", {});
}

TEST_F(FileDataBuiltinsTest, IniMisuseReportsItsErrors) {
  struct Case {
    const char* name;
    std::vector<ScriptValue> args;
    const char* message;
  };
  // With no INI open, each call answers 0 and sets the message. write_real reports the "read"
  // wording, while section_delete reports the "change" wording.
  std::vector<Case> noIni = {
      {"ini_read_string", {Str("s"), Str("k"), Str("d")}, "Trying to read from undefined INI file"},
      {"ini_write_real", {Str("s"), Str("k"), RealValue(1)}, "Trying to read from undefined INI file"},
      {"ini_key_exists", {Str("s"), Str("k")}, "Trying to read from undefined INI file"},
      {"ini_section_delete", {Str("s")}, "Trying to change undefined INI file"},
  };
  for (Case& c : noIni) {
    EXPECT_EQ(Real(c.name, std::move(c.args)), 0) << c.name;
    EXPECT_EQ(Message(), c.message) << c.name;
  }
  // ini_read_real with no INI open still answers its default of 7 while setting the message.
  EXPECT_EQ(Real("ini_read_real", {Str("s"), Str("k"), RealValue(7)}), 7);
  EXPECT_EQ(Message(), "Trying to read from undefined INI file");

  Real("ini_open_from_string", {Str("")});
  // Each misuse of argument types sets a message worded for its own built-in.
  std::vector<Case> wrongTypes = {
      {"ini_read_string", {Str("s"), RealValue(1), Str("d")}, "ini_read_string wrong type of arguments"},
      {"ini_read_real", {Str("s"), Str("k"), Str("d")}, "ini_read_real wrong type of arguments"},
      {"ini_write_string", {Str("s"), Str("k"), RealValue(1)}, "Wrong argument types for ini_write_string"},
      {"ini_write_real", {Str("s"), Str("k"), Str("1")}, "Wrong argument types for ini_write_real"},
  };
  for (Case& c : wrongTypes) {
    Call(c.name, std::move(c.args));
    EXPECT_EQ(Message(), c.message) << c.name;
  }
  bool fatal = false;
  // A real given as the INI file name sets a message that Message reports as fatal.
  Real("ini_open", {RealValue(3)});
  EXPECT_EQ(Message(&fatal), "invalid parameter");
  EXPECT_TRUE(fatal);
  Text("ini_close", {});
}

// ---- Registry, environment, parameters ----

TEST_F(FileDataBuiltinsTest, RegistryNamesIgnoreLetterCase) {
  // The registry is process-wide, so it is cleared before and after the test.
  g_functionProcess.registry.clear();
  Real("registry_write_string", {Str("Player Name"), Str("ann")});
  EXPECT_EQ(Text("registry_read_string", {Str("PLAYER NAME")}), "ann");
  // Writing a name in different letter case replaces the same entry. The registry keeps one entry,
  // with the spelling from the first write.
  Real("registry_write_real", {Str("player name"), RealValue(1e300)});
  EXPECT_EQ(g_functionProcess.registry.size(), 1u);
  EXPECT_EQ(g_functionProcess.registry[0].name, "Player Name");
  EXPECT_EQ(Real("registry_read_real", {Str("Player name")}), 1e300);
  Real("registry_write_string", {Str("text"), Str("abc")});
  // A real read of a string entry, or of a missing name, gives 0. A string read of a missing name
  // gives "".
  EXPECT_EQ(Real("registry_read_real", {Str("text")}), 0);
  EXPECT_EQ(Real("registry_read_real", {Str("missing")}), 0);
  EXPECT_EQ(Text("registry_read_string", {Str("missing")}), "");
  EXPECT_EQ(Real("registry_exists", {Str("TEXT")}), 1);
  // A value written with registry_write_string_ext is not found by registry_exists_ext or by
  // registry_exists. registry_read_string_ext gives "" even for "text", which the plain calls do
  // find.
  Real("registry_write_string_ext", {Str("key"), Str("ext"), Str("v")});
  EXPECT_EQ(Real("registry_exists_ext", {Str("key"), Str("ext")}), 0);
  EXPECT_EQ(Real("registry_exists", {Str("ext")}), 0);
  EXPECT_EQ(Text("registry_read_string_ext", {Str("key"), Str("text")}), "");
  g_functionProcess.registry.clear();
}

TEST_F(FileDataBuiltinsTest, EnvironmentAndParameters) {
  // The variable is set only for the life of this object.
  EnvOverride variable("RUNNER_TEST_VARIABLE", "some value");
  EXPECT_EQ(Text("environment_get_variable", {Str("RUNNER_TEST_VARIABLE")}), "some value");
  EXPECT_EQ(Text("environment_get_variable", {Str("RUNNER_TEST_UNSET_VARIABLE")}), "");

  // The program name counts as a parameter, the quoted "a b" stays one, and "--" is kept. That
  // gives 4 in all.
  ParseCommandLine("\"prog\" \"a b\" -- x");
  EXPECT_EQ(Real("parameter_count", {}), 4);
  EXPECT_EQ(Text("parameter_string", {RealValue(1)}), "a b");
  // 2.5 is cut to index 2. Indexes below 0 or from the count upward give "".
  EXPECT_EQ(Text("parameter_string", {RealValue(2.5)}), "--");
  EXPECT_EQ(Text("parameter_string", {RealValue(-1)}), "");
  EXPECT_EQ(Text("parameter_string", {RealValue(4)}), "");
}

// ---- Starting programs ----

TEST_F(FileDataBuiltinsTest, ProgramsStartOnlyFromTheGameFolder) {
  const std::string out = m_root + "/out.txt";
  // The script sleeps before writing its output. Finding the file right after the call shows that
  // the call waited for the script to finish.
  Write(m_game + "tool.sh", "#!/bin/sh\nsleep 0.2\necho \"$1|$2\" > \"$3\"\n");
  chmod((m_game + "tool.sh").c_str(), 0755);
  // The quoted "one two" reaches the script as one argument. The third argument 1 asks the call to
  // wait.
  EXPECT_EQ(Real("execute_program", {Str("tool.sh"), Str(("\"one two\" three " + out).c_str()), RealValue(1)}), 0);
  // Waited for: the file is there.
  EXPECT_EQ(testsupport::ReadFile(out), "one two|three\n");

  // A link inside the game folder that points at a program outside it.
  fs::create_symlink("/bin/true", m_game + "link");
  // An absolute path, a path leading out of the folder, a link, a missing name and data.win are
  // each refused with -1 and one log line.
  for (const char* program : {"/bin/true", "../out.txt", "link", "missing", "data.win"}) {
    m_debug.Clear();
    EXPECT_EQ(Real("execute_program", {Str(program), Str(""), RealValue(1)}), -1) << program;
    EXPECT_EQ(m_debug.Text(), std::string("Cannot execute ") + program + "\n");
  }
  // execute_shell also refuses an absolute path.
  EXPECT_EQ(Real("execute_shell", {Str("/bin/true"), Str("")}), -1);
}

TEST_F(FileDataBuiltinsTest, ExecuteShellOpensWebAddressesWithTheOpener) {
  Write(m_root + "/bin/xdg-open", "#!/bin/sh\n");
  chmod((m_root + "/bin/xdg-open").c_str(), 0755);
  EnvOverride path("PATH", (m_root + "/bin").c_str());
  // The fake process service records each spawn instead of starting it. Its list is cleared before
  // the calls and again at the end.
  OS_SetProcessService(OS_FakeProcessService());
  OS_FakeProcessState().spawned.clear();
  // The web address goes to the opener as a single argument with its space kept, and the second
  // argument is dropped.
  EXPECT_EQ(Real("execute_shell", {Str("https://example.org/a b"), Str("ignored")}), 0);
  Write(m_game + "run.sh", "#!/bin/sh\n");
  // A script in the game folder gets its arguments split at spaces, with quotes keeping "y z"
  // together.
  EXPECT_EQ(Real("execute_shell", {Str("run.sh"), Str("x \"y z\"")}), 0);
  // The real service is put back before the recorded spawns are checked.
  OS_SetProcessService(nullptr);
  const auto& spawned = OS_FakeProcessState().spawned;
  ASSERT_EQ(spawned.size(), 2u);
  EXPECT_EQ(spawned[0], (std::vector<std::string>{m_root + "/bin/xdg-open", "https://example.org/a b"}));
  EXPECT_EQ(spawned[1], (std::vector<std::string>{m_game + "run.sh", "x", "y z"}));
  // The script was started in the game folder, given without its trailing slash.
  EXPECT_EQ(OS_FakeProcessState().spawnDirectories[1], m_game.substr(0, m_game.size() - 1));
  OS_FakeProcessState().spawned.clear();
  OS_FakeProcessState().spawnDirectories.clear();
}

}  // namespace
}  // namespace builtintest
