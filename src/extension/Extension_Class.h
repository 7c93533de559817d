// The records of the extension packages a game carries: a package is a named bundle of files;
// a file is a library, a piece of script source or a file with no code for this platform, and
// lists its functions and constants and may name an initialisation and a finalisation function.
// Extension_Load (extension/Extension_Main.h) builds them from the game data; they then live in
// the extension folder's record (extension/Extension_State.h) until the runtime is reset.
//
// Each record owns its texts and its children (an empty text stands for an absent one). Main
// thread only.
#pragma once

#include <cstdint>

#include <string>

#include "platform/cARRAY_CLASS.h"

class CExtensionPackage;

// The kinds of an extension file; other values define nothing.
constexpr int32_t kExtensionFileLibrary = 1;
constexpr int32_t kExtensionFileScript = 2;
constexpr int32_t kExtensionFileNoCode = 4;
// Argument and return kinds.
constexpr int32_t kExtensionKindString = 1;
constexpr int32_t kExtensionKindReal = 2;
// The calling-convention code of the C convention (any other is the standard-call one).
constexpr int32_t kExtensionConventionC = 12;
// The argument kinds a function keeps.
constexpr int32_t kExtensionStoredKinds = 16;

class CExtensionConstant {
 public:
  virtual ~CExtensionConstant() = default;
  std::string m_name;
  std::string m_value;  // the value as written in the package
};

class CExtensionFunction {
 public:
  CExtensionFunction();
  virtual ~CExtensionFunction() = default;

  // Argument kind `index`: kExtensionKindReal past the sixteen stored ones (and below 0).
  int32_t GetArgumentKind(int32_t index) const;
  // Stores argument kind `index`; an index past the sixteen stored ones is ignored.
  void SetArgumentKind(int32_t index, int32_t kind);

  std::string m_name;          // the name script code uses
  std::string m_externalName;  // the symbol the library exports
  int32_t m_convention = 0;    // kExtensionConventionC, or any other code for standard-call
  int32_t m_id = 0;            // the global id: the call number is 500,000 + id
  int32_t m_argumentCount = -1;
  int32_t m_argumentKinds[kExtensionStoredKinds];
  int32_t m_returnKind = kExtensionKindReal;
  std::string m_scriptText;                // a script-source function's text, kept while its compiled code lives
  CExtensionPackage* m_package = nullptr;  // the owning package, set when prepared
};

class CExtensionFile {
 public:
  virtual ~CExtensionFile() = default;

  // The function list holds `count` records: new ones with their defaults, those cut off deleted.
  void SetFunctionCount(int32_t count);
  void SetConstantCount(int32_t count);

  std::string m_fileName;  // a library's file name, relative to the game folder ('/' separated)
  int32_t m_kind = 0;
  std::string m_init;   // initialisation function name, may be empty
  std::string m_final;  // finalisation function name, may be empty
  cARRAY_CLASS<CExtensionFunction> m_functions;
  cARRAY_CLASS<CExtensionConstant> m_constants;
};

class CExtensionPackage {
 public:
  virtual ~CExtensionPackage() = default;

  // The file list holds `count` records: new ones with their defaults, those cut off deleted.
  void SetFileCount(int32_t count);

  std::string m_folderName;  // the maker's own package has the folder name "TuvoGames"
  std::string m_name;        // used in compiled-code names and in compile errors
  std::string m_third;       // stored, not used
  cARRAY_CLASS<CExtensionFile> m_files;
};
