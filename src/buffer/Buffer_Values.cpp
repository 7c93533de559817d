// The saved form of values and variable lists in buffers (declared in variable/ScriptValue.h and
// variable/Variable_Main.h): the buffer writer and reader of values, and the save and load of a
// variable list and of the globals.
#include <cstring>

#include "base/VCL.h"
#include "buffer/IBuffer.h"
#include "platform/GrowArray.h"
#include "platform/MemoryManager.h"
#include "platform/Numeric.h"
#include "variable/ScriptValue.h"
#include "variable/ValueWalk.h"
#include "variable/Variable_Main.h"
#include "variable/Variable_State.h"

// ---- Buffer format ----

namespace {

// A zero-filled block for `count` items of `size` bytes: a count that cannot be a block is
// fatal, as running out of memory is.
void* AllocItems(int64_t count, int64_t size) { return Grow_Resize(nullptr, count, static_cast<size_t>(size)); }

bool WriteS32(IBuffer* buffer, int32_t number) {
  const double payload = number;
  return buffer->Write(BUFFER_S32, &payload) == 0;
}

// `depth` counts the arrays around the value; `repeat` tells whether one of them was written
// before in this walk.
bool WriteValueAt(const ScriptValue* value, IBuffer* buffer, int depth, ValueWalk* walk, bool repeat) {
  if (repeat) walk->Charge(value);
  if (value->Kind() == VALUE_ARRAY && (depth >= kMaxValueNesting || !walk->Enter(value->arr, &repeat))) {
    return WriteS32(buffer, VALUE_UNDEFINED);
  }
  if (!WriteS32(buffer, static_cast<int32_t>(value->kind))) return false;
  switch (value->Kind()) {
    case VALUE_REAL:
      return buffer->Write(BUFFER_F64, &value->real) == 0;
    case VALUE_STRING:
      return buffer->WriteString(value->str) == 0;
    case VALUE_ARRAY: {
      const ValueArray* array = value->arr;
      const int32_t rowCount = array ? array->rowCount : 0;
      if (!WriteS32(buffer, rowCount)) return false;
      for (int32_t r = 0; r < rowCount; ++r) {
        const ValueRow& row = array->rows[r];
        if (!WriteS32(buffer, row.length)) return false;
        for (int32_t c = 0; c < row.length; ++c) {
          if (!WriteValueAt(&row.elements[c], buffer, depth + 1, walk, repeat)) return false;
        }
      }
      return true;
    }
    default:  // the other kinds save their kind only
      return true;
  }
}

}  // namespace

bool WriteValueToBuffer(const ScriptValue* value, IBuffer* buffer) {
  ValueWalk walk;
  return WriteValueAt(value, buffer, 0, &walk, false);
}

namespace {

// Reading trusts nothing: every count is checked against the bytes left before anything is
// allocated for it, and every element against the end before it is read (a read past the end
// would otherwise answer a plausible -3).
class ValueReader {
 public:
  explicit ValueReader(IBuffer* buffer)
      : buffer_(buffer),
        wrap_(buffer->m_Type == BUFFER_WRAP),
        // A wrap buffer reads round and round: what it can hold is its size, once.
        budget_(wrap_ ? static_cast<int64_t>(buffer->m_Size)
                      : static_cast<int64_t>(buffer->m_Size) - buffer->m_Position) {}

  bool Read(ScriptValue* value, int depth) {
    int32_t kind;
    if (!ReadS32(&kind)) {
      SetUndefined(value);  // nothing was read: the value holds nothing of ours
      return false;
    }
    value->kind = static_cast<uint32_t>(kind);
    switch (value->Kind()) {
      case VALUE_REAL:
        value->bits = 0;
        return ReadF64(&value->real);
      case VALUE_STRING:
        value->str = nullptr;
        if (!Fits(1)) return false;
        value->str = buffer_->ReadString();
        budget_ -= value->str ? static_cast<int64_t>(std::strlen(value->str)) + 1 : 2;
        return true;
      case VALUE_ARRAY:
        value->arr = nullptr;
        return depth < kMaxReadNesting && ReadArray(value, depth);
      default:  // no payload was saved
        value->bits = 0;
        return true;
    }
  }

 private:
  // A count of rows or elements; each row takes at least its 4-byte length and each element at
  // least its 4-byte kind, so a count whose minimum exceeds what is left is corrupt.
  bool ReadCount(int32_t* count) {
    if (!ReadS32(count)) return false;
    if (*count < 0) *count = 0;
    return static_cast<int64_t>(*count) * 4 <= BytesLeft();
  }

  bool ReadArray(ScriptValue* value, int depth) {
    ValueArray* array = ValueArray_Create(value);
    array->inArray = depth > 0;
    value->arr = array;
    int32_t rowCount;
    if (!ReadCount(&rowCount)) return false;
    if (rowCount == 0) return true;
    array->rows = static_cast<ValueRow*>(AllocItems(rowCount, sizeof(ValueRow)));
    array->rowCount = rowCount;
    for (int32_t r = 0; r < rowCount; ++r) {
      int32_t length;
      if (!ReadCount(&length)) return false;
      if (length == 0) continue;
      ValueRow& row = array->rows[r];
      row.elements = static_cast<ScriptValue*>(AllocItems(length, sizeof(ScriptValue)));
      row.length = length;
      row.capacity = length;
      // Every element is a zero-filled real 0 until it is read, so a failure part-way leaves
      // an array that releases cleanly.
      for (int32_t c = 0; c < length; ++c) {
        if (!Read(&row.elements[c], depth + 1)) return false;
      }
    }
    return true;
  }

  bool ReadS32(int32_t* out) {
    double number;
    if (!ReadNumber(BUFFER_S32, 4, &number)) return false;
    *out = num::TruncInt32(number);
    return true;
  }

  bool ReadF64(double* out) { return ReadNumber(BUFFER_F64, 8, out); }

  bool ReadNumber(int type, int64_t size, double* out) {
    if (!Fits(size)) return false;
    ScriptValue got{};
    const int result = buffer_->Read(type, &got);
    if (result != 0 || got.Kind() != VALUE_REAL) {
      if (got.Kind() == VALUE_STRING || got.Kind() == VALUE_ARRAY) ReleaseValue(&got);
      return false;
    }
    budget_ -= size;
    *out = got.real;
    return true;
  }

  // Whether an element of `size` bytes can still be read: a buffer that does not wrap first
  // rounds its position up to the alignment.
  bool Fits(int64_t size) const {
    if (budget_ < size) return false;
    if (wrap_) return true;
    const int64_t alignment = buffer_->m_Alignment > 1 ? buffer_->m_Alignment : 1;
    const int64_t position = buffer_->m_Position > 0 ? buffer_->m_Position : 0;
    const int64_t aligned = (position + alignment - 1) / alignment * alignment;
    return aligned + size <= static_cast<int64_t>(buffer_->m_Size);
  }

  int64_t BytesLeft() const {
    if (wrap_) return budget_;
    return static_cast<int64_t>(buffer_->m_Size) - buffer_->m_Position;
  }

  IBuffer* buffer_;
  bool wrap_;
  int64_t budget_;  // bytes this read may still take
};

}  // namespace

bool ReadValueFromBuffer(ScriptValue* value, IBuffer* buffer) {
  ValueReader reader(buffer);
  if (reader.Read(value, 0)) return true;
  ReleaseValue(value);
  return false;
}

// ---- Variable lists ----

namespace {

// The fewest bytes one saved list entry takes: a one-byte name (its terminator) and a value's
// four-byte kind word.
constexpr int64_t kMinSavedEntryBytes = 5;

// ---- Buffer reads that trust nothing ----

// Bytes a read may still take from the position (a wrap buffer reads round: its whole size).
int64_t BytesLeft(const IBuffer* buffer) {
  const int64_t size = buffer->m_Size;
  if (buffer->m_Type == BUFFER_WRAP) return size;
  const int64_t position = buffer->m_Position > 0 ? buffer->m_Position : 0;
  return size > position ? size - position : 0;
}

// Whether a `size`-byte element still fits once the position is rounded up to the alignment.
bool Fits(const IBuffer* buffer, int64_t size) {
  if (buffer->m_Type == BUFFER_WRAP) return buffer->m_Size >= size;
  const int64_t alignment = buffer->m_Alignment > 1 ? buffer->m_Alignment : 1;
  const int64_t position = buffer->m_Position > 0 ? buffer->m_Position : 0;
  const int64_t aligned = (position + alignment - 1) / alignment * alignment;
  return aligned + size <= static_cast<int64_t>(buffer->m_Size);
}

// A plain read past the end answers -3, which would pass for a number: test first.
bool ReadS32(IBuffer* buffer, int32_t* out) {
  if (!Fits(buffer, 4)) return false;
  ScriptValue got{};
  if (buffer->Read(BUFFER_S32, &got) != 0 || got.Kind() != VALUE_REAL) {
    ReleaseValue(&got);
    return false;
  }
  *out = num::TruncInt32(got.real);
  return true;
}

}  // namespace

bool CVariableList::Save(IBuffer* buffer) const {
  if (!WriteS32(buffer, m_Count)) return false;
  for (const VariableNode* head : m_Buckets) {
    for (const VariableNode* node = head; node != nullptr; node = node->bucketNext) {
      if (buffer->WriteString(VariableName(node->id)) != 0) return false;
      if (!WriteValueToBuffer(&node->value, buffer)) return false;
    }
  }
  return true;
}

bool CVariableList::Load(IBuffer* buffer) {
  Clear();
  int32_t count;
  if (!ReadS32(buffer, &count)) return false;
  if (count <= 0) return true;
  // A count the rest of the buffer cannot hold is corrupt: nothing is allocated for it.
  if (static_cast<int64_t>(count) * kMinSavedEntryBytes > BytesLeft(buffer)) return false;

  for (int32_t i = 0; i < count; ++i) {
    if (BytesLeft(buffer) < kMinSavedEntryBytes) return false;
    char* name = buffer->ReadString();
    const int32_t id = FindUserVariable(name);
    bool read;
    if (id < 0) {
      // A variable the running game no longer has: its value is read and dropped so that the
      // next entry is read from the right place.
      DebugConsole->Output("WARNING: Load game failed to find variable \"%s\"\n", name != nullptr ? name : "");
      ScriptValue scratch{};
      read = ReadValueFromBuffer(&scratch, buffer);
      ReleaseValue(&scratch);
    } else if (VariableNode* existing = Find(id)) {
      // The same name twice: the later value replaces the earlier one.
      ReleaseValue(&existing->value);
      read = ReadValueFromBuffer(&existing->value, buffer);
    } else {
      // Read in place: an array's owner is the address of the value that holds it.
      VariableNode* node = AllocVariableNode(id);
      read = ReadValueFromBuffer(&node->value, buffer);
      if (read) Link(node); else FreeVariableNode(node);
    }
    MemoryManager::Free(name);
    if (!read) return false;
  }
  return true;
}

bool SaveGlobalVariables(IBuffer* buffer) {
  if (!Variable_GlobalList()->Save(buffer)) return false;
  const int32_t length = g_variable.declaredGlobals.GetLength();
  if (!WriteS32(buffer, length)) return false;
  for (int32_t i = 0; i < length; ++i) {
    if (!WriteS32(buffer, g_variable.declaredGlobals[i] != 0 ? 1 : 0)) return false;
  }
  return true;
}

bool LoadGlobalVariables(IBuffer* buffer) {
  if (!Variable_GlobalList()->Load(buffer)) return false;
  int32_t length;
  if (!ReadS32(buffer, &length)) return false;
  if (length < 0) length = 0;
  // A length the rest of the buffer cannot hold is corrupt: the table is left as it was.
  if (static_cast<int64_t>(length) * 4 > BytesLeft(buffer)) return false;
  g_variable.declaredGlobals.SetLength(length);
  for (int32_t i = 0; i < length; ++i) {
    int32_t word;
    if (!ReadS32(buffer, &word)) return false;
    Variable_SetDeclaredGlobal(i, word != 0);
  }
  return true;
}
