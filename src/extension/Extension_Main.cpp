/*
 * Turns the game data's extension chunk into package, file and function records and readies them
 * for calls. Extension_Load reads the chunk into g_extension.packages through ChunkReader, which
 * checks every reference, count and id; on the first failure it empties the list.
 * Extension_Prepare then drops the maker's own package and defines every constant. It reserves
 * call slots up to the highest id and binds each function to a library symbol, compiled script
 * code or nothing, and it stops binding at the first compile error. Extension_Initialise and
 * Extension_Finalise run each file's named initialisation or finalisation function, and a game
 * script of that name is tried before the package's own functions.
 */
#include "extension/Extension_Main.h"

#include <string>

#include "base/BoundedReader.h"
#include "base/ErrorSink.h"
#include "base/VCL.h"
#include "code/Code_Constant.h"
#include "code/Code_Error.h"
#include "code/Code_Main.h"
#include "code/Extension_Main.h"
#include "code/Script_Main.h"
#include "extension/Extension_Class.h"
#include "extension/Extension_State.h"
#include "extension/Support_DLL.h"
#include "os/OS_Paths.h"
#include "support/Support_File.h"
#include "variable/Instance_Class.h"
#include "variable/ScriptValue.h"

namespace {

// The folder name of the maker's own package, which is never prepared.
constexpr const char* kMakerPackageFolder = "TuvoGames";
// The longest compiled-code name of a script-source function.
constexpr size_t kCodeNameMost = 255;

// ---- Reading the chunk ----

// Reads the extension chunk: every reference checked against the image, every count against the
// chunk, every id against the id range. `why` says what was wrong.
class ChunkReader {
 public:
  // The chunk's size in whole 4-byte words, which every count check compares against; e.g. a
  // 100-byte chunk allows a count plus header of at most 25 words.
  explicit ChunkReader(BoundedReader& chunk) : m_chunk(chunk), m_mostWords(chunk.Size() / 4) {}

  bool Packages(cARRAY_CLASS<CExtensionPackage>& out) {
    uint32_t count = 0;
    // Word 0 holds the package count and one reference word per package follows it, so
    // Counted(count, 1) requires count + 1 words to fit.
    if (!m_chunk.ReadAt(0, &count) || !Counted(count, 1)) return Bad("the package count runs past the chunk");
    out.SetLength(static_cast<int32_t>(count));
    for (uint32_t i = 0; i < count; ++i) {
      uint32_t reference = 0;
      // The count check above keeps offset 4 + 4i inside the chunk, so this read's result is not
      // tested.
      m_chunk.ReadAt(4 + 4ull * i, &reference);
      // A zero reference means there is no package at this index, and no record is made for it.
      if (reference == 0) continue;
      out[static_cast<int32_t>(i)] = new CExtensionPackage();
      // The first bad package ends the whole read, and Extension_Load then empties the list.
      if (!Package(reference, out[static_cast<int32_t>(i)])) return false;
    }
    return true;
  }

  // Stays empty until Bad stores the first failure; it is read only after a false result.
  const char* why = "";

 private:
  bool Bad(const char* text) {
    why = text;
    return false;
  }
  // Whether `count` entries after `header` words fit in the chunk.
  bool Counted(uint64_t count, uint64_t header) const { return count + header <= m_mostWords; }
  // The record of `words` words at image offset `reference`.
  bool Record(uint32_t reference, uint64_t words, BoundedReader* out) const {
    *out = m_chunk.At(reference, words * 4);
    return out->Ok();
  }
  // Reads the reference in word `word` of the record and resolves it through the chunk. A null
  // text is stored as an empty string, in keeping with the rule that empty stands for absent.
  bool Text(const BoundedReader& record, uint64_t word, std::string* out) {
    uint32_t reference = 0;
    const char* text = nullptr;
    BoundedReader r = record;
    if (!r.ReadAt(word * 4, &reference) || !m_chunk.TextAt(reference, &text)) return false;
    *out = text != nullptr ? text : "";
    return true;
  }

  // Package record: words 0 to 2 refer to the folder name, name and third text, word 3 (byte 12)
  // holds the file count, and one file reference per file follows from byte 16. E.g. three files
  // make a 7-word record, so the record is fetched a second time at 4 + files words.
  bool Package(uint32_t reference, CExtensionPackage* package) {
    BoundedReader record;
    uint32_t files = 0;
    if (!Record(reference, 4, &record) || !record.ReadAt(12, &files))
      return Bad("a package record lies outside the file");
    if (!Counted(files, 4) || !Record(reference, 4ull + files, &record))
      return Bad("a package's file count runs past the chunk");
    if (!Text(record, 0, &package->m_folderName) || !Text(record, 1, &package->m_name) ||
        !Text(record, 2, &package->m_third)) {
      return Bad("a package's name lies outside the file");
    }
    package->SetFileCount(static_cast<int32_t>(files));
    for (uint32_t j = 0; j < files; ++j) {
      uint32_t fileReference = 0;
      // The record was fetched again at 4 + files words, so byte 16 + 4j lies inside it.
      record.ReadAt(16 + 4ull * j, &fileReference);
      // A zero reference keeps the default file record that SetFileCount made.
      if (fileReference != 0 && !File(fileReference, package->m_files[static_cast<int32_t>(j)])) return false;
    }
    return true;
  }

  // File record: word 0 is the file name, word 1 the finalisation name and word 2 the
  // initialisation name, in that order. Word 3 (byte 12) is the kind and word 4 the function
  // count; function references follow from byte 20.
  bool File(uint32_t reference, CExtensionFile* file) {
    BoundedReader record;
    uint32_t functions = 0;
    if (!Record(reference, 5, &record) || !record.ReadAt(12, &file->m_kind) || !record.ReadAt(16, &functions)) {
      return Bad("a file record lies outside the file");
    }
    if (!Counted(functions, 5) || !Record(reference, 5ull + functions, &record)) {
      return Bad("a file's function count runs past the chunk");
    }
    if (!Text(record, 0, &file->m_fileName) || !Text(record, 1, &file->m_final) || !Text(record, 2, &file->m_init)) {
      return Bad("a file's names lie outside the file");
    }
    // Library names are written with either separator.
    for (char& c : file->m_fileName) c = c == '\\' ? '/' : c;
    file->SetFunctionCount(static_cast<int32_t>(functions));
    for (uint32_t k = 0; k < functions; ++k) {
      uint32_t functionReference = 0;
      record.ReadAt(20 + 4ull * k, &functionReference);
      // A function without a record keeps its defaults.
      if (functionReference != 0 && !Function(functionReference, file->m_functions[static_cast<int32_t>(k)])) {
        return false;
      }
    }
    return true;
  }

  // Function record: word 0 is the name, word 1 the id, word 2 the convention, word 3 the return
  // kind, word 4 the external name and word 5 the argument count. Argument kinds follow from byte
  // 24.
  bool Function(uint32_t reference, CExtensionFunction* function) {
    BoundedReader record;
    int32_t count = 0;
    if (!Record(reference, 6, &record) || !record.ReadAt(4, &function->m_id) ||
        !record.ReadAt(8, &function->m_convention) || !record.ReadAt(12, &function->m_returnKind) ||
        !record.ReadAt(20, &count)) {
      return Bad("a function record lies outside the file");
    }
    // Ids are checked here because Extension_Prepare reserves call slots up to the highest id it
    // finds.
    if (function->m_id < 0 || function->m_id > kExtensionMaxId) return Bad("a function id lies outside 0 to 100000");
    // A negative count (any number of arguments) lists no kinds.
    const uint64_t kinds = count > 0 ? static_cast<uint64_t>(count) : 0;
    // E.g. a count of 3 needs a 9-word record. Kinds past sixteen still count toward the size, but
    // only the first sixteen are stored.
    if (!Counted(kinds, 6) || !Record(reference, 6 + kinds, &record)) {
      return Bad("a function's argument count runs past the chunk");
    }
    if (!Text(record, 0, &function->m_name) || !Text(record, 4, &function->m_externalName)) {
      return Bad("a function's names lie outside the file");
    }
    // The raw count, negative included, is kept for Extension_AddFunction and DLL_Define.
    function->m_argumentCount = count;
    for (uint64_t a = 0; a < kinds && a < kExtensionStoredKinds; ++a) {
      int32_t kind = 0;
      record.ReadAt(24 + 4 * a, &kind);
      function->SetArgumentKind(static_cast<int32_t>(a), kind);
    }
    return true;
  }

  BoundedReader& m_chunk;
  uint64_t m_mostWords;
};

// ---- Preparing ----

// Calls `visit(package, file, function)` for every function of every package, in order.
template <typename Visit>
void ForEachFunction(Visit visit) {
  for (int32_t p = 0; p < g_extension.packages.GetLength(); ++p) {
    CExtensionPackage* package = g_extension.packages.Get(p);
    if (package == nullptr) continue;
    for (int32_t f = 0; f < package->m_files.GetLength(); ++f) {
      CExtensionFile* file = package->m_files.Get(f);
      for (int32_t k = 0; file != nullptr && k < file->m_functions.GetLength(); ++k) {
        if (CExtensionFunction* function = file->m_functions.Get(k)) visit(package, file, function);
      }
    }
  }
}

// Returns DLL_Define's result, or -1 when the library name leaves the game folder;
// Extension_Prepare passes the result on to Extension_SetCall.
int32_t DefineInLibrary(const CExtensionFile& file, const CExtensionFunction& function) {
  // A library comes from the game folder: a name with a ".." part or an absolute one names none.
  if (!File_NameStaysInside(file.m_fileName.c_str())) {
    DebugConsole->Output("Refusing the library %s: it does not lie in the game folder\n", file.m_fileName.c_str());
    return -1;
  }
  // The extra last slot stays 0. Each of the first sixteen is 1 for a string argument, whatever
  // the argument count is.
  int32_t stringFlags[kExtensionStoredKinds + 1] = {};
  for (int32_t k = 0; k < kExtensionStoredKinds; ++k) {
    stringFlags[k] = function.GetArgumentKind(k) == kExtensionKindString ? 1 : 0;
  }
  // DLL_Define takes 0 for the C convention and 1 for every other code.
  const int32_t convention = function.m_convention == kExtensionConventionC ? 0 : 1;
  // The name is the game folder's, whatever the current directory is.
  const char* folder = GetGameDirectory();
  std::string path = folder != nullptr ? folder : "";
  // E.g. folder "game" and file "lib/x.dll" give "game/lib/x.dll". A missing or empty folder
  // leaves the file name unchanged.
  if (!path.empty() && path.back() != '/') path += '/';
  path += file.m_fileName;
  return DLL_Define(path.c_str(), function.m_externalName.c_str(), convention, function.m_argumentCount, stringFlags,
                    function.m_returnKind == kExtensionKindString ? 1 : 0);
}

// Compiles a script-source function; false after the fatal compile error.
bool CompileScript(const CExtensionPackage& package, CExtensionFunction& function) {
  // A script-file function with no text is registered as a library-kind call with index -1 and no
  // code, and counts as success.
  if (function.m_scriptText.empty()) {
    Extension_SetCall(function.m_id, EXTENSION_CALL_LIBRARY, -1, nullptr);
    return true;
  }
  // The code reads its text while it lives; the record keeps it.
  CCode* code = new CCode(function.m_scriptText.c_str(), false);
  // E.g. package "Net" and function "send" give "Extension.Net.send"; a name longer than 255
  // characters is cut.
  std::string name = "Extension." + package.m_name + "." + function.m_name;
  if (name.size() > kCodeNameMost) name.resize(kCodeNameMost);
  if (!code->Compile(name.c_str())) {
    const char* error = Code_GetLastError();
    const std::string text =
        "COMPILATION ERROR in extension package " + package.m_name + "\n" + (error != nullptr ? error : "");
    // The failed code is freed before the error is shown, and no call is set for this id.
    delete code;
    ShowRuntimeError(text.c_str(), true);
    return false;
  }
  Extension_SetCall(function.m_id, EXTENSION_CALL_CODE, -1, code);
  return true;
}

// ---- Initialisation and finalisation ----

// The id of the first function named `name` among the package's files, or -1.
int32_t FindInPackage(const CExtensionPackage& package, const std::string& name) {
  for (int32_t f = 0; f < package.m_files.GetLength(); ++f) {
    const CExtensionFile* file = package.m_files.Get(f);
    for (int32_t k = 0; file != nullptr && k < file->m_functions.GetLength(); ++k) {
      const CExtensionFunction* function = file->m_functions.Get(k);
      // Only this package's files are searched, so a function of the same name in another package
      // is not found.
      if (function != nullptr && function->m_name == name) return function->m_id;
    }
  }
  return -1;
}

// Runs the function `name` of `package` (a game script of that name first); false after a fatal
// error.
bool RunFileFunction(const CExtensionPackage& package, const std::string& name, const char* missing) {
  // One throwaway instance serves as both self and other for the call. It is deleted and the
  // result released whichever branch ran.
  CInstance* scratch = new CInstance(0.0f, 0.0f, 0, 0, false);
  ScriptValue result = RealValue(0.0);
  bool ok = true;
  const int32_t script = Script_FindByName(name.c_str());
  if (script >= 0) {
    // Only a failed game script or a missing name makes this return false; the package-function
    // branch returns true whatever the call does.
    if (!Script_Execute(script, scratch, scratch, 0, &result, nullptr)) {
      const char* error = Code_GetLastError();
      ShowRuntimeError(error != nullptr ? error : "", true);
      ok = false;
    }
  } else if (const int32_t id = FindInPackage(package, name); id >= 0) {
    Extension_Call(id, scratch, scratch, 0, nullptr, &result);
  } else {
    // E.g. a missing initialisation name "start" reports "Could not locate initialization function
    // start".
    ShowRuntimeError((std::string(missing) + name).c_str(), true);
    ok = false;
  }
  ReleaseValue(&result);
  delete scratch;
  return ok;
}

bool RunFileFunctions(bool initialise) {
  for (int32_t p = 0; p < g_extension.packages.GetLength(); ++p) {
    const CExtensionPackage* package = g_extension.packages.Get(p);
    for (int32_t f = 0; package != nullptr && f < package->m_files.GetLength(); ++f) {
      const CExtensionFile* file = package->m_files.Get(f);
      if (file == nullptr) continue;
      const std::string& name = initialise ? file->m_init : file->m_final;
      // An empty name means the file has no such function. The first failure below stops the pass,
      // so later files' functions do not run.
      if (name.empty()) continue;
      const char* missing =
          initialise ? "Could not locate initialization function " : "Could not locate finalization function ";
      if (!RunFileFunction(*package, name, missing)) return false;
    }
  }
  return true;
}

}  // namespace

bool Extension_Load(BoundedReader& chunk) {
  // Any earlier list is emptied first, so a failed read leaves no packages behind.
  g_extension.packages.SetLength(0);
  ChunkReader reader(chunk);
  if (!reader.Packages(g_extension.packages)) {
    DebugConsole->Output("Game data: the extension chunk is broken: %s\n", reader.why);
    g_extension.packages.SetLength(0);
    return false;
  }
  return true;
}

void Extension_AddPackage(CExtensionPackage* package) {
  // The new package takes a new last slot, after any packages read from the chunk.
  const int32_t slot = g_extension.packages.GetLength();
  g_extension.packages.SetLength(slot + 1);
  g_extension.packages[slot] = package;
}

int32_t Extension_PackageCount() { return g_extension.packages.GetLength(); }

CExtensionPackage* Extension_GetPackage(int32_t slot) { return g_extension.packages.Get(slot); }

bool Extension_Prepare() {
  cARRAY_CLASS<CExtensionPackage>& packages = g_extension.packages;
  for (int32_t p = 0; p < packages.GetLength(); ++p) {
    CExtensionPackage* package = packages.Get(p);
    if (package == nullptr) continue;
    // The maker's package is deleted and its slot set to null, so its constants and functions are
    // never defined and the passes below skip it.
    if (package->m_folderName == kMakerPackageFolder) {
      delete package;
      packages[p] = nullptr;
      continue;
    }
    for (int32_t f = 0; f < package->m_files.GetLength(); ++f) {
      const CExtensionFile* file = package->m_files.Get(f);
      for (int32_t c = 0; file != nullptr && c < file->m_constants.GetLength(); ++c) {
        const CExtensionConstant* constant = file->m_constants.Get(c);
        // Constants of every remaining package are defined before any function is bound.
        if (constant != nullptr) DefineConstant(constant->m_name.c_str(), constant->m_value.c_str());
      }
    }
  }

  int32_t highest = 0;
  ForEachFunction([&highest](CExtensionPackage*, CExtensionFile*, CExtensionFunction* function) {
    // Ids above the range are ignored; e.g. ids 3, 7 and 2 reserve slots up to 7.
    if (function->m_id > highest && function->m_id <= kExtensionMaxId) highest = function->m_id;
  });
  // Old function slots are freed before the new range is reserved, and library-kind calls are
  // routed through DLL_Call.
  Extension_FreeFunctions();
  Extension_ReserveIds(highest);
  Extension_SetLibraryCall(DLL_Call);

  bool ok = true;
  ForEachFunction([&ok](CExtensionPackage* package, CExtensionFile* file, CExtensionFunction* function) {
    // After a compile failure the remaining functions are left unbound.
    if (!ok) return;
    function->m_package = package;
    // The package link is set even when Extension_AddFunction refuses the function. A refused
    // function gets no call, and the pass goes on.
    if (!Extension_AddFunction(function->m_name.c_str(), function->m_id, function->m_argumentCount)) return;
    switch (file->m_kind) {
      case kExtensionFileLibrary:
        Extension_SetCall(function->m_id, EXTENSION_CALL_LIBRARY, DefineInLibrary(*file, *function), nullptr);
        break;
      case kExtensionFileScript: ok = CompileScript(*package, *function); break;
      case kExtensionFileNoCode:
        // A no-code file's functions drop any script text and get a call of kind NONE; files of an
        // unknown kind get no call at all.
        function->m_scriptText.clear();
        Extension_SetCall(function->m_id, EXTENSION_CALL_NONE, -1, nullptr);
        break;
      default: break;
    }
  });
  return ok;
}

// Runs each file's initialisation function in package and file order, stopping at the first
// failure.
bool Extension_Initialise() { return RunFileFunctions(true); }

// Runs each file's finalisation function in the same order and stops the same way.
bool Extension_Finalise() { return RunFileFunctions(false); }
