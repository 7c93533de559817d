/*
 * Owns the code entries held in g_code.entries. Code_Add makes one CCode per game-data reference
 * and returns its table index. With a code chunk, the entry is already compiled from game data and
 * linked into dataCodeList; without one, it is built from source text and later compiled by
 * CCode::Compile. A compiled text entry gets a profile id past kTextCodeProfileBase and a slot in
 * textCode; when the VM is used, the generator hook may give it bytecode, which also puts it in
 * the compiled list that the debug accessors read when there is no code chunk. The destructor
 * clears each of these back-references before freeing the tree, buffers and owned texts, so
 * lookups find null instead of a freed entry.
 */
#include "code/Code_Main.h"

#include <cstring>
#include <utility>

#include "code/Code_CodeGen.h"
#include "code/Code_Compile.h"
#include "code/Code_Constant.h"
#include "code/Code_Error.h"
#include "code/Code_Exec.h"
#include "code/Code_State.h"
#include "code/Code_Tree.h"
#include "code/Code_TreeExec.h"
#include "code/GameData_Code.h"
#include "code/VM_Decoded.h"
#include "code/VM_State.h"
#include "platform/GrowArray.h"
#include "platform/MemoryManager.h"

// The process's own part of the script engines (code/Code_State.h).

namespace {

bool IsWhiteSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r'; }

// Walking through link pointers removes the head the same way as any other node; the count drops
// only when the entry is found.
void UnlinkFromDataCodeList(CCode* code) {
  for (CCode** link = &g_code.entries.dataCodeList; *link != nullptr; link = &(*link)->m_next) {
    if (*link == code) {
      *link = code->m_next;
      code->m_next = nullptr;
      --g_code.entries.dataCodeCount;
      return;
    }
  }
}

}  // namespace

VMBuffer::~VMBuffer() {
  VMFreeDecoded(m_decoded);
  VM_NoteScriptChange();
  // Only a buffer that owns its words frees them; the decoded form is always freed.
  if (m_owned) MemoryManager::Free(const_cast<uint32_t*>(m_data));
}

CCode::CCode(const char* text, bool isExpression)
    : m_kind(isExpression ? CODE_EXPRESSION : CODE_PROGRAM), m_source(text), m_madeFromText(true) {}

CCode* CCode::CCodeFromIndex(int32_t codeIndex, bool isExpression) {
  CCode* code = new CCode();
  code->m_madeFromText = false;
  code->m_codeIndex = codeIndex;
  code->m_profileId = codeIndex;
  if (const GameCodeEntry* entry = GameData_GetCodeEntry(codeIndex)) {
    // A negative length in the game data is treated as 0 bytes.
    const int32_t length = entry->lengthBytes > 0 ? entry->lengthBytes : 0;
    code->m_code = new VMBuffer(entry->words, length, false);
    // The name stays the game data's own; the destructor frees names only for entries made from
    // text.
    code->m_name = const_cast<char*>(entry->name);
    code->m_source = GameData_DebugSource(codeIndex);
    const uint32_t* words = nullptr;
    int32_t size = 0;
    if (GameData_DebugLineInfo(codeIndex, &words, &size)) code->m_lineInfo = new VMBuffer(words, size, false);
  } else {
    code->m_source = "";
  }
  code->m_sourceCopy = code->m_source;
  code->m_compiled = true;
  code->m_kind = isExpression ? CODE_EXPRESSION : CODE_PROGRAM;
  // Only non-negative indices are linked, matching the condition under which the destructor
  // unlinks.
  if (codeIndex >= 0) {
    code->m_next = g_code.entries.dataCodeList;
    g_code.entries.dataCodeList = code;
    ++g_code.entries.dataCodeCount;
  }
  return code;
}

CCode* CCode::FromNative(CodeNativeFunction function, const char* name) {
  CCode* code = new CCode();
  code->m_madeFromText = true;  // so the name copy below is the entry's own
  code->m_source = "";
  code->m_sourceCopy = code->m_source;
  code->m_compiled = true;
  code->m_name = MemoryManager::DuplicateText(name != nullptr ? name : "");
  code->m_native = std::move(function);
  return code;
}

CCode::~CCode() {
  // Unlinking first keeps Code_ProfileName and Code_DataCodeList from reaching a deleted entry.
  if (!m_madeFromText && m_codeIndex >= 0) UnlinkFromDataCodeList(this);
  if (m_madeFromText && m_profileId >= kTextCodeProfileBase) {
    GrowArray<CCode*>& texts = g_code.entries.textCode;
    const int32_t slot = m_profileId - kTextCodeProfileBase;
    // The slot is cleared only if it still holds this entry, so a stale profile id cannot clear
    // another entry's slot.
    if (slot < texts.Count() && texts[slot] == this) texts[slot] = nullptr;
  }
  GrowArray<CCode*>& compiled = g_code.entries.compiled;
  if (m_debugIndex >= 0 && m_debugIndex < compiled.Count() && compiled[m_debugIndex] == this) {
    compiled[m_debugIndex] = nullptr;
  }
  // A folded constant shares its payload with the tree's root, which frees it.
  const bool constantShared = m_kind == CODE_CONSTANT && m_tree != nullptr;
  // Releasing the constant when the tree shares its payload would free it twice.
  if (!constantShared) ReleaseValue(&m_constant);
  CodeNode_Delete(m_tree);
  m_tree = nullptr;
  // The views of an entry made from a code index do not own their words; those of generated
  // code do. Either way the view objects are this entry's.
  delete m_code;
  delete m_lineInfo;
  VM_NoteScriptChange();
  if (m_madeFromText) {
    if (m_sourceCopy != m_source) MemoryManager::Free(const_cast<char*>(m_sourceCopy));
    MemoryManager::Free(m_name);
  }
}

bool CCode::Compile(const char* name) {
  // An entry made from a code index came compiled and keeps the game data's name.
  if (m_madeFromText) {
    const char* given = name ? name : "";
    const size_t length = std::strlen(given);
    // The old name block is reused when it is large enough; otherwise a new one is allocated.
    if (static_cast<size_t>(MemoryManager::GetSize(m_name)) < length + 1) {
      MemoryManager::Free(m_name);
      m_name = static_cast<char*>(
          MemoryManager::Alloc(static_cast<uint32_t>(length + 1), __FILE__, __LINE__, false));
    }
    // The loop also copies the terminator (i reaches length). Whitespace becomes '_', so "my
    // script" is stored as "my_script".
    for (size_t i = 0; i <= length; ++i) m_name[i] = IsWhiteSpace(given[i]) ? '_' : given[i];
  }

  Code_ClearErrorFlag();  // a compilation starts
  // Entries made from a code index arrive with m_compiled set, so compiling them again only
  // records this error.
  if (m_compiled) {
    Code_SetError(this, 0, "Internal Error: Recompiling compiled code.");
    return false;
  }
  // The failing phase recorded the error. An expression that folded to one constant comes back
  // as CODE_CONSTANT, sharing the root's payload.
  if (!Compiler_CompileTree(this)) return false;
  m_compiled = true;
  // The profile id is the base plus the new textCode slot, which is how Code_ProfileName finds the
  // entry again.
  m_profileId = kTextCodeProfileBase + g_code.entries.textCode.Count();
  g_code.entries.textCode.Push() = this;

  if (g_VM.UseVM) {
    if (m_sourceCopy != m_source) MemoryManager::Free(const_cast<char*>(m_sourceCopy));
    m_sourceCopy = MemoryManager::DuplicateText(m_source ? m_source : "");
    if (m_kind != CODE_CONSTANT && g_code.entries.generator != nullptr) {
      delete m_code;
      delete m_lineInfo;
      m_code = nullptr;
      m_lineInfo = nullptr;
      g_code.entries.generator(this, &m_code, &m_lineInfo);
      // An empty buffer is dropped so that running the code does not go through a buffer with no
      // words.
      if (m_code != nullptr && m_code->m_size == 0) {
        delete m_code;
        m_code = nullptr;
      }
      // With a code chunk, Code_DebugEntry reads the game data instead, so only chunkless runs
      // record compiled entries here.
      if (m_code != nullptr && !CodeChunkPresent()) {
        m_debugIndex = g_code.entries.compiled.Count();
        g_code.entries.compiled.Push(this);
      }
      VM_NoteScriptChange();
    }
  }
  return true;
}

void Code_SetGeneratorHook(CodeGeneratorHook hook) { g_code.entries.generator = hook; }

const char* Code_ProfileName(int32_t profileId) {
  if (profileId >= kTextCodeProfileBase) {
    const GrowArray<CCode*>& texts = g_code.entries.textCode;
    const int32_t slot = profileId - kTextCodeProfileBase;
    return slot < texts.Count() && texts[slot] != nullptr ? texts[slot]->m_name : nullptr;
  }
  for (const CCode* code = g_code.entries.dataCodeList; code != nullptr; code = code->m_next) {
    if (code->m_codeIndex == profileId) return code->m_name;
  }
  return nullptr;
}

CCode* Code_DataCodeList() { return g_code.entries.dataCodeList; }

int32_t Code_DataCodeCount() { return g_code.entries.dataCodeCount; }

int32_t Code_Add(int32_t dataReference, bool isExpression) {
  CCode* code = nullptr;
  if (CodeChunkPresent()) {
    // A reference of -1 with a code chunk still takes a table slot, holding null.
    if (dataReference != -1) code = CCode::CCodeFromIndex(dataReference, isExpression);
  } else if (dataReference == 0) {
    code = new CCode("", isExpression);
  } else {
    // An offset that names no text inside the image gives an entry with no text.
    const char* text = GameData_TextAt(dataReference);
    code = new CCode(text ? text : "", isExpression);
  }

  // The first growth makes room for every entry of the code chunk; then the table doubles.
  if (g_code.entries.table.Count() >= Grow_MaxCount(sizeof(CCode*))) {  // the table cannot grow any further
    delete code;
    return -1;
  }
  // The first reserve is sized to the chunk's entry count, so loading a chunk fills the table
  // without growing it.
  if (g_code.entries.table.Capacity() == 0) g_code.entries.table.Reserve(CodeEntryCount());
  g_code.entries.table.Push(code);
  return g_code.entries.table.Count() - 1;
}

CCode* Code_Get(int32_t index) {
  if (index < 0 || index >= g_code.entries.table.Count()) return nullptr;
  return g_code.entries.table[index];
}

int32_t Code_Count() { return g_code.entries.table.Count(); }

void Code_FreeAll() {
  // Each destructor clears the entry's own back-references, so the lists stay consistent while the
  // table is emptied.
  for (int32_t i = 0; i < g_code.entries.table.Count(); ++i) delete g_code.entries.table[i];
  g_code.entries.table.Free();
}

CodeEntryState::~CodeEntryState() {
  for (int32_t i = 0; i < table.Count(); ++i) delete table[i];
  compiled.Free();
}

int32_t Code_DebugIndex(const CCode* code) {
  if (code == nullptr) return -1;
  // A game-data index takes precedence; text-compiled entries fall back to their slot in the
  // compiled list.
  return code->m_codeIndex >= 0 ? code->m_codeIndex : code->m_debugIndex;
}

int32_t Code_DebugCount() {
  return CodeChunkPresent() ? CodeEntryCount() : g_code.entries.compiled.Count();
}

bool Code_DebugEntry(int32_t index, const char** name, uint32_t** words, int32_t* sizeBytes) {
  if (CodeChunkPresent()) {
    const GameCodeEntry* entry = GameData_GetCodeEntry(index);
    // An entry with no words is reported as absent, just like an index out of range.
    if (entry == nullptr || entry->words == nullptr) return false;
    *name = entry->name;
    *words = const_cast<uint32_t*>(entry->words);
    *sizeBytes = entry->lengthBytes > 0 ? entry->lengthBytes : 0;
    return true;
  }
  if (index < 0 || index >= g_code.entries.compiled.Count()) return false;
  const CCode* code = g_code.entries.compiled[index];
  if (code == nullptr || code->m_code == nullptr || code->m_code->m_data == nullptr) return false;
  *name = code->m_name;
  *words = const_cast<uint32_t*>(code->m_code->m_data);
  *sizeBytes = code->m_code->m_size;
  return true;
}

