// The second half of the file built-ins (function/Function_File.h): JSON text, the INI file, the
// registry values, the environment and the starting of programs. Each is one row of the tables
// at the end, registered after the file families by RegisterFileFunctions.
#include <cstdio>
#include <cstdlib>
#include <string>

#include "base/ErrorSink.h"
#include "base/VCL.h"
#include "code/Code_Function.h"
#include "extension/Support_DLL.h"
#include "function/Function_Args.h"
#include "function/Function_File.h"
#include "function/Function_State.h"
#include "platform/MemoryManager.h"
#include "platform/Numeric.h"
#include "platform/Renew.h"
#include "support/IniFile.h"
#include "support/JsonConv.h"
#include "support/Support_File.h"

namespace {

// Reports `message` through ReportRuntimeError with the second flag false, the non-fatal form;
// callers return right after it, so the result keeps whatever they set before.
void Report(const char* message) { ReportRuntimeError(message, false); }

// The result's text is made by MemoryManager::DuplicateText from the bytes and length of `text`,
// and the kind is set to string, so callers may pass a temporary std::string.
void SetText(ScriptValue* result, const std::string& text) {
  result->str = MemoryManager::DuplicateText(text.data(), text.size());
  result->kind = VALUE_STRING;
}

// "%f" of any real: the largest run to 316 characters.
std::string FixedText(double x) {
  // 400 leaves room above the longest "%f" run, and snprintf cuts off rather than overruns. For
  // example, FixedText(2.5) gives "2.500000" and FixedText(0.1) gives "0.100000".
  char text[400];
  std::snprintf(text, sizeof(text), "%f", x);
  return text;
}

// The `i < argc` test keeps the read inside the given arguments. A string whose str is null still
// passes here, and TextOf then turns it into "".
bool IsString(int32_t argc, const ScriptValue* args, int32_t i) {
  return i < argc && args[i].Kind() == VALUE_STRING;
}
// A string argument's text ("" for a string without text).
const char* TextOf(const ScriptValue& v) { return v.str != nullptr ? v.str : ""; }

bool IsReal(int32_t argc, const ScriptValue* args, int32_t i) { return i < argc && args[i].Kind() == VALUE_REAL; }

// ---- JSON ----

void F_JsonDecode(ScriptValue* result, CInstance*, CInstance*, int32_t argc, ScriptValue* args) {
  // The result stays -1 when there is no argument or when the argument is neither a string nor a
  // real.
  SetReal(result, -1.0);
  if (argc < 1) return;
  if (args[0].Kind() == VALUE_STRING) {
    SetReal(result, JsonConv_Decode(args[0].str));
  } else if (args[0].Kind() == VALUE_REAL) {
    // A real is decoded from the text that JsonConv_RealText writes for it, so a number is read as
    // JSON text.
    SetReal(result, JsonConv_Decode(JsonConv_RealText(args[0].real).c_str()));
  }
}

// The map index comes through the TruncIdOrNaN rule of the table row. The text is built in `text`
// and then handed over as the string result.
void F_JsonEncode(ScriptValue* result, int32_t index) {
  std::string text;
  JsonConv_EncodeDsMap(index, &text);
  SetText(result, text);
}

// ---- The INI file ----

IniFile*& Ini() { return g_function.ini.file; }

// The read message is also used by ini_write_string and ini_write_real. Only the two delete
// built-ins report the change message.
constexpr char kNoIniToRead[] = "Trying to read from undefined INI file";
constexpr char kNoIniToChange[] = "Trying to change undefined INI file";

// Ends the open INI: its text (written to its file first when changed and named), or null when
// none is open.
char* CloseIni() {
  IniFile* ini = Ini();
  if (ini == nullptr) return nullptr;
  // The text is taken before the delete because it must outlive the IniFile. The caller owns it
  // and frees it through MemoryManager.
  char* text = ini->WriteToString();
  delete ini;
  // Cleared so that Ini() never points at a deleted IniFile. Later reads then report that no INI
  // is open, and a second close returns null.
  Ini() = nullptr;
  return text;
}

// Only one INI is open at a time. Opening another ends the old one first, and its text is produced
// and freed unused.
void ReplaceIni(IniFile* ini) {
  MemoryManager::Free(CloseIni());
  Ini() = ini;
}

void F_IniOpen(ScriptValue* result, CInstance*, CInstance*, int32_t argc, ScriptValue* args) {
  SetReal(result, 0.0);
  // A wrong count or kind is reported with the flag true, unlike the rest of the INI family, and
  // the result stays 0.
  if (argc != 1 || args[0].Kind() != VALUE_STRING) return ReportRuntimeError("invalid parameter", true);
  // A string without text opens nothing and leaves any INI that is already open untouched.
  if (args[0].str == nullptr) return;
  IniFile* ini = new IniFile();
  ini->Open(args[0].str, false);
  ReplaceIni(ini);
}

// Takes the INI from text instead of a file. It replaces an open INI the same way ini_open does,
// and the result is not touched.
void F_IniOpenFromString(const char* text) {
  IniFile* ini = new IniFile();
  ini->LoadFromString(text);
  ReplaceIni(ini);
}

void F_IniClose(ScriptValue* result) {
  char* text = CloseIni();
  // With no INI open, the result is "".
  SetString(result, text != nullptr ? text : "");
  MemoryManager::Free(text);
}

// The open INI, or null after the error.
IniFile* IniOrReport(const char* message) {
  // Each call with no INI open reports once. Callers must still test the returned pointer.
  if (Ini() == nullptr) Report(message);
  return Ini();
}

void F_IniReadString(ScriptValue* result, CInstance*, CInstance*, int32_t argc, ScriptValue* args) {
  SetReal(result, 0.0);
  // The INI is checked before the arguments. With no INI open, bad arguments give only the no-INI
  // report, and the result stays 0.
  IniFile* ini = IniOrReport(kNoIniToRead);
  if (ini == nullptr) return;
  if (argc != 3 || !IsString(argc, args, 0) || !IsString(argc, args, 1) ||
      (!IsString(argc, args, 2) && !IsReal(argc, args, 2))) {
    Report("ini_read_string wrong type of arguments");
    return SetString(result, "");
  }
  if (const IniKey* key = ini->FindKey(TextOf(args[0]), TextOf(args[1]))) {
    // A key found gives its value, and a key stored without a value gives "".
    return SetString(result, key->value != nullptr ? key->value : "");
  }
  if (args[2].Kind() == VALUE_STRING) return SetString(result, TextOf(args[2]));
  // A real default becomes the integer text of num::TruncInt32; for example, the default 5 gives
  // "5".
  SetText(result, std::to_string(num::TruncInt32(args[2].real)));
}

void F_IniReadReal(ScriptValue* result, CInstance*, CInstance*, int32_t argc, ScriptValue* args) {
  SetReal(result, 0.0);
  // Here the arguments are checked before the INI, the reverse of ini_read_string. Once they pass,
  // the result is the default even when no INI is open.
  if (argc != 3 || !IsString(argc, args, 0) || !IsString(argc, args, 1) || !IsReal(argc, args, 2)) {
    return Report("ini_read_real wrong type of arguments");
  }
  SetReal(result, args[2].real);
  IniFile* ini = IniOrReport(kNoIniToRead);
  if (ini == nullptr) return;
  if (const IniKey* key = ini->FindKey(TextOf(args[0]), TextOf(args[1]))) {
    // atof reads the leading number only: "12abc" gives 12 and "abc" gives 0, not the default.
    SetReal(result, std::atof(key->value != nullptr ? key->value : ""));
  }
}

void F_IniWriteString(ScriptValue* result, CInstance*, CInstance*, int32_t argc, ScriptValue* args) {
  SetReal(result, 0.0);
  // Writes use the read message when no INI is open, and the result is always 0.
  IniFile* ini = IniOrReport(kNoIniToRead);
  if (ini == nullptr) return;
  if (argc != 3 || !IsString(argc, args, 0) || !IsString(argc, args, 1) || !IsString(argc, args, 2)) {
    return Report("Wrong argument types for ini_write_string");
  }
  ini->WriteString(TextOf(args[0]), TextOf(args[1]), TextOf(args[2]));
}

void F_IniWriteReal(ScriptValue* result, CInstance*, CInstance*, int32_t argc, ScriptValue* args) {
  SetReal(result, 0.0);
  IniFile* ini = IniOrReport(kNoIniToRead);
  if (ini == nullptr) return;
  if (argc != 3 || !IsString(argc, args, 0) || !IsString(argc, args, 1) || !IsReal(argc, args, 2)) {
    return Report("Wrong argument types for ini_write_real");
  }
  // Reals are stored as "%f" text, so 0.1 is written as "0.100000", and ini_read_real gives back
  // at most six decimals.
  ini->WriteString(TextOf(args[0]), TextOf(args[1]), FixedText(args[2].real).c_str());
}

bool F_IniKeyExists(const char* section, const char* key) {
  IniFile* ini = IniOrReport(kNoIniToRead);
  // False, after the report, when no INI is open. A null section or key also gives false, without
  // a report.
  return ini != nullptr && section != nullptr && key != nullptr && ini->FindKey(section, key) != nullptr;
}

bool F_IniSectionExists(const char* section) {
  IniFile* ini = IniOrReport(kNoIniToRead);
  return ini != nullptr && section != nullptr && ini->FindSection(section) != nullptr;
}

void F_IniKeyDelete(const char* section, const char* key) {
  IniFile* ini = IniOrReport(kNoIniToChange);
  // Null names delete nothing. The report happens only when no INI is open.
  if (ini != nullptr && section != nullptr && key != nullptr) ini->DeleteKey(section, key);
}

void F_IniSectionDelete(const char* section) {
  IniFile* ini = IniOrReport(kNoIniToChange);
  if (ini != nullptr && section != nullptr) ini->DeleteSection(section);
}

// ---- Registry values ----

bool SameName(const std::string& a, const char* b) {
  // Only ASCII a..z are folded, and every other byte must match exactly.
  auto fold = [](char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c; };
  size_t i = 0;
  for (; i < a.size() && b[i] != '\0'; ++i) {
    if (fold(a[i]) != fold(b[i])) return false;
  }
  // The names are equal only when both end together. For "Score" against "SCORES", the loop stops
  // at i 5 with b[5] == 'S', so the answer is false.
  return i == a.size() && b[i] == '\0';
}

RegistryValue* FindRegistryValue(const char* name) {
  if (name == nullptr) return nullptr;
  // A linear scan over g_functionProcess.registry that returns the first value whose name matches
  // without regard to case. A null name finds nothing.
  for (RegistryValue& value : g_functionProcess.registry) {
    if (SameName(value.name, name)) return &value;
  }
  return nullptr;
}

void RegistryWrite(const char* name, const std::string& text) {
  if (name == nullptr) return;
  RegistryValue* value = FindRegistryValue(name);
  // A new name is appended with the spelling it was first written with. A later write of "score"
  // after "Score" finds the stored value and keeps "Score". The pointer is used at once, before
  // the vector can grow again.
  if (value == nullptr) value = &g_functionProcess.registry.emplace_back(RegistryValue{name, std::string()});
  value->text = text;
}

// A null text is stored as "".
void F_RegistryWriteString(const char* name, const char* text) { RegistryWrite(name, text != nullptr ? text : ""); }
// Reals are stored as their "%f" text, for example 3 as "3.000000".
void F_RegistryWriteReal(const char* name, double x) { RegistryWrite(name, FixedText(x)); }

void F_RegistryReadString(ScriptValue* result, const char* name) {
  const RegistryValue* value = FindRegistryValue(name);
  // A name that was never written reads as "".
  SetText(result, value != nullptr ? value->text : std::string());
}

double F_RegistryReadReal(const char* name) {
  const RegistryValue* value = FindRegistryValue(name);
  // A missing name gives 0, and a stored "2.500000" gives 2.5 through atof.
  return value != nullptr ? std::atof(value->text.c_str()) : 0.0;
}

bool F_RegistryExists(const char* name) { return FindRegistryValue(name) != nullptr; }

// The registry_read_string_ext row answers with this text. Neither it nor the other _ext rows
// touch g_functionProcess.registry.
const char* EmptyText() { return ""; }

// ---- Environment and programs ----

void F_EnvironmentGetVariable(ScriptValue* result, CInstance*, CInstance*, int32_t argc, ScriptValue* args) {
  // The result is "" when there is no name argument or no such variable.
  SetString(result, "");
  const char* name = argc >= 1 ? GetArgumentString(args, 0) : nullptr;
  if (name == nullptr) return;
  // The value is owned by the caller and is freed through MemoryManager after SetString.
  char* value = GetEnvironmentVariableUTF8(name);
  if (value == nullptr) return;
  SetString(result, value);
  MemoryManager::Free(value);
}

// The current directory, for the programs started.
std::string CurrentDirectory() {
  // The directory text is copied into the std::string before it is freed, so the returned text
  // stays valid.
  char* directory = File_GetCurrentDirectory();
  std::string text = directory != nullptr ? directory : "";
  MemoryManager::Free(directory);
  return text;
}

// Answers 0 for a started program. Otherwise it writes "Cannot execute <name>" to the debug
// console and answers -1.
double Executed(bool started, const char* name) {
  if (started) return 0.0;
  DebugConsole->Output("Cannot execute %s\n", name != nullptr ? name : "");
  return -1.0;
}

double F_ExecuteProgram(const char* program, const char* arguments, bool wait) {
  // The temporary from CurrentDirectory() lives to the end of the full expression, so its c_str()
  // stays valid for the whole ExecuteProgram call.
  return Executed(ExecuteProgram(program, arguments, CurrentDirectory().c_str(), wait), program);
}

double F_ExecuteShell(const char* file, const char* arguments) {
  return Executed(ExecuteShell(file, arguments, CurrentDirectory().c_str()), file);
}

// ---- Registration, in family order ----

constexpr BuiltinSpec kJson[] = {
    {"json_decode", F_JsonDecode, 1},
    // A value that is no number names no map.
    Bind<"json_encode", &F_JsonEncode, Result, TruncIdOrNaN>(),
};

// The order of the rows, and of the tables in RegisterFileDataFunctions, sets the call numbers.
// Rows in braces give a handler that checks its own count and kinds.
constexpr BuiltinSpec kIni[] = {
    {"ini_open", F_IniOpen, 1},
    Bind<"ini_open_from_string", &F_IniOpenFromString, Text>(),
    Bind<"ini_close", &F_IniClose, Result>(),
    {"ini_read_string", F_IniReadString, 3},
    {"ini_read_real", F_IniReadReal, 3},
    {"ini_write_string", F_IniWriteString, 3},
    {"ini_write_real", F_IniWriteReal, 3},
    Bind<"ini_key_exists", &F_IniKeyExists, Text, Text>(),
    Bind<"ini_section_exists", &F_IniSectionExists, Text>(),
    Bind<"ini_key_delete", &F_IniKeyDelete, Text, Text>(),
    Bind<"ini_section_delete", &F_IniSectionDelete, Text>(),
};

// The _ext rows and registry_set_root are bound to EmptyText or AnswerReal<0> with the argument
// counts shown. They store and read nothing.
constexpr BuiltinSpec kRegistry[] = {
    Bind<"registry_write_string", &F_RegistryWriteString, Text, Text>(),
    Bind<"registry_write_real", &F_RegistryWriteReal, Text, Real>(),
    Bind<"registry_read_string", &F_RegistryReadString, Result, Text>(),
    Bind<"registry_read_real", &F_RegistryReadReal, Text>(),
    Bind<"registry_exists", &F_RegistryExists, Text>(),
    BindCount<"registry_read_string_ext", &EmptyText>(2),
    BindCount<"registry_read_real_ext", &AnswerReal<0>>(2),
    BindCount<"registry_exists_ext", &AnswerReal<0>>(2),
    BindCount<"registry_write_string_ext", &AnswerReal<0>>(3),
    BindCount<"registry_write_real_ext", &AnswerReal<0>>(3),
    BindCount<"registry_set_root", &AnswerReal<0>>(1),
};

constexpr BuiltinSpec kEnvironment[] = {
    {"environment_get_variable", F_EnvironmentGetVariable, 1},
    Bind<"execute_program", &F_ExecuteProgram, Text, Text, Flag>(),
    Bind<"execute_shell", &F_ExecuteShell, Text, Text>(),
};

}  // namespace

// An IniFile still held here is deleted without WriteToString, so its changes are never produced
// as text.
OpenIni::~OpenIni() { delete file; }

void RegisterFileDataFunctions() {
  Renew(g_function.ini);
  // Moving one of these tables would shift the call numbers of every built-in registered after it.
  RegisterBuiltinTable(kJson);
  RegisterBuiltinTable(kIni);
  RegisterBuiltinTable(kRegistry);
  RegisterBuiltinTable(kEnvironment);
}
