/*
 * Manages one script's name, source text and code. Load reads a script entry from the image, and
 * Compile turns it into a CCode, from the code chunk or from the source text. GetText decodes the
 * stored text stream on first use and keeps the result. Every code replacement goes through
 * DropCode, which reports the change to the machine state.
 */
#include "code/Script_Class.h"

#include <cstdio>

#include "base/BoundedReader.h"
#include "base/VCL.h"
#include "code/Code_Main.h"
#include "code/GameData_Code.h"
#include "code/VM_State.h"
#include "platform/MemoryManager.h"
#include "support/CStream.h"

namespace {
// The seed of the substitution that scrambles a stored text stream.
constexpr int32_t kTextStreamSeed = 60418;
}  // namespace

CScript::~CScript() {
  DropCode();
  CStream::Delete(m_textStream);
  MemoryManager::Free(m_text);
}

// Every change of a script's code starts here, so this is where call steps learn of it.
void CScript::DropCode() {
  // Only code the script owns is deleted; ownership is reset to owned, so code Compile sets later
  // is deleted in turn.
  if (m_ownsCode) delete m_code;
  m_code = nullptr;
  m_ownsCode = true;
  VM_NoteScriptChange();
}

void CScript::SetBorrowedCode(CCode* code) {
  DropCode();
  // DropCode resets m_ownsCode to true, so the flag must be cleared after it for the borrowed code
  // to be left alone.
  m_code = code;
  m_ownsCode = false;
}

bool CScript::Load(const BoundedReader& image, uint64_t entry) {
  // Everything held before is released first, so a failed load leaves no stream, text, code or
  // code index behind.
  CStream::Delete(m_textStream);
  m_textStream = nullptr;
  DropCode();
  MemoryManager::Free(m_text);
  m_text = nullptr;
  m_codeIndex = -1;

  // The entry is two 32-bit words: the name's offset, then a word read as a code index with a CODE
  // chunk and as a text offset without one.
  BoundedReader r = image.At(entry, 8);
  uint32_t nameOffset = 0, second = 0;
  r.U32(&nameOffset);
  r.U32(&second);
  if (!r.Ok() || !image.TextAt(nameOffset, &m_name)) {
    DebugConsole->Output("Game data: a script entry at offset %llu lies outside the file\n",
                         static_cast<unsigned long long>(entry));
    return false;
  }
  if (CodeChunkPresent()) {
    if (second >= static_cast<uint32_t>(CodeEntryCount())) {
      DebugConsole->Output("Game data: script %s names code entry %u, which the code chunk does not hold\n",
                           m_name != nullptr ? m_name : "", second);
      return false;
    }
    m_codeIndex = static_cast<int32_t>(second);
    return true;
  }
  const char* text = nullptr;
  if (!image.TextAt(second, &text)) {
    DebugConsole->Output("Game data: the text of script %s lies outside the file\n", m_name != nullptr ? m_name : "");
    return false;
  }
  if (text != nullptr) m_text = MemoryManager::DuplicateText(text);
  return true;
}

bool CScript::Compile() {
  DropCode();
  if (CodeChunkPresent()) {
    m_code = CCode::CCodeFromIndex(m_codeIndex, false);
    // This path answers true without checking the code CCodeFromIndex returns.
    return true;
  }
  m_code = new CCode(GetText(), false);
  char name[1024];
  // snprintf cuts names longer than 1023 bytes instead of writing past the buffer.
  std::snprintf(name, sizeof(name), "Script.%s", m_name != nullptr ? m_name : "");
  return m_code->Compile(name);
}

const char* CScript::GetText() {
  if (m_text != nullptr) return m_text;
  if (m_textStream == nullptr) {
    m_text = MemoryManager::DuplicateText("");
    return m_text;
  }
  // Decoding works on a copy, so m_textStream keeps its scrambled form; the result stays in
  // m_text, so later calls return it without decoding again.
  CStream copy;
  copy.CopyFrom(m_textStream, 0, false);
  copy.SubstituteBytes(kTextStreamSeed, 0, 0);
  copy.SetPosition(0);
  copy.ReadString(&m_text);
  if (m_text == nullptr) m_text = MemoryManager::DuplicateText("");
  return m_text;
}
