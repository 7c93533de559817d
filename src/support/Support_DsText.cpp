// The text forms of the containers: the stream form of stacks, queues, lists, priority queues and
// grids (one cell writer and one cell reader over CStream), and the character form of maps.
#include <algorithm>
#include <cstring>

#include "platform/GrowArray.h"
#include "platform/MemoryManager.h"
#include "support/CStream.h"
#include "support/Support_Data_Structures.h"
#include "variable/ValueWalk.h"

namespace {

// ---- Stream form: writing ----

class CellWriter {
 public:
  void Integer(int32_t v) { m_stream.WriteInteger(v); }

  void Cell(const ScriptValue* value) { Write(value, 0, false); }

  char* Text() const { return m_stream.WriteHexNew(); }

 private:
  // `depth` counts the arrays around the value; `repeat` tells whether one of them was written
  // before (an array past the nesting cap, or met again once the budget is spent, is written as
  // undefined, so every text reads back).
  void Write(const ScriptValue* value, int depth, bool repeat) {
    if (repeat) m_walk.Charge(value);
    if (value->kind == VALUE_ARRAY && (depth >= kMaxValueNesting || !m_walk.Enter(value->arr, &repeat))) {
      m_stream.WriteInteger(VALUE_UNDEFINED);
      return;
    }
    m_stream.WriteInteger(static_cast<int32_t>(value->kind));
    switch (value->kind) {
      case VALUE_REAL:
        m_stream.WriteReal(value->real);
        break;
      case VALUE_STRING:
        m_stream.WriteString(value->str);
        break;
      case VALUE_ARRAY: {
        const ValueArray* array = value->arr;
        const int32_t rows = array != nullptr ? array->rowCount : 0;
        m_stream.WriteInteger(rows);
        for (int32_t r = 0; r < rows; ++r) {
          const ValueRow& row = array->rows[r];
          m_stream.WriteInteger(row.length);
          for (int32_t c = 0; c < row.length; ++c) Write(&row.elements[c], depth + 1, repeat);
        }
        break;
      }
      default:  // any other kind word (marked values included) has no payload
        break;
    }
  }

  CStream m_stream;
  ValueWalk m_walk;
};

// ---- Stream form: reading ----

// Reads an untrusted text. Past the end every integer and real reads as 0, so cells the text is
// too short for come out as real 0.
class CellReader {
 public:
  CellReader(const char* text, bool legacy, bool keepMarks) : m_legacy(legacy), m_keepMarks(keepMarks) {
    m_stream.ReadHex(text);
  }

  int32_t Integer() { return m_stream.ReadInteger(); }

  // How many cells the bytes left could hold at most (each takes at least its kind word, or a
  // legacy cell's kind, real and string length).
  int64_t MostCells() const { return Left() / (m_legacy ? 16 : 4); }

  // Reads one cell into `cell` (holding nothing of its own).
  void Cell(ScriptValue* cell) { Read(cell, 0); }

 private:
  int64_t Left() const { return std::max<int64_t>(0, static_cast<int64_t>(m_stream.GetSize()) - m_stream.GetPosition()); }

  void Read(ScriptValue* cell, int depth) {
    *cell = ScriptValue{};
    uint32_t kind = static_cast<uint32_t>(m_stream.ReadInteger());
    // Marks make a list own other structures; anywhere else they are dropped.
    if (!m_keepMarks || depth > 0) kind &= ~kDsMarkBits;
    cell->kind = kind;
    if (m_legacy) {
      const double real = m_stream.ReadReal();
      char* text = m_stream.ReadStringNew();
      if (kind == VALUE_REAL) cell->real = real;
      if (kind == VALUE_STRING) cell->str = text; else MemoryManager::Free(text);
      return;
    }
    switch (kind) {
      case VALUE_REAL:
        cell->real = m_stream.ReadReal();
        break;
      case VALUE_STRING:
        cell->str = m_stream.ReadStringNew();
        break;
      case VALUE_ARRAY:
        ReadArray(cell, depth);
        break;
      default:
        break;
    }
  }

  // A count of rows or elements: negative reads as 0, and each takes at least 4 bytes.
  int32_t Count() {
    const int32_t n = m_stream.ReadInteger();
    return static_cast<int32_t>(std::clamp<int64_t>(n, 0, Left() / 4));
  }

  void ReadArray(ScriptValue* cell, int depth) {
    if (depth >= kMaxValueNesting) {
      // Deeper than any writer goes: the cell is undefined and the rest of the text is dropped.
      cell->kind = VALUE_UNDEFINED;
      m_stream.SetPosition(m_stream.GetSize());
      return;
    }
    ValueArray* array = ValueArray_Create(cell);
    array->inArray = depth > 0;
    cell->arr = array;
    const int32_t rowCount = Count();
    if (rowCount == 0) return;
    array->rows = static_cast<ValueRow*>(Grow_Resize(nullptr, rowCount, sizeof(ValueRow)));
    array->rowCount = rowCount;
    for (int32_t r = 0; r < rowCount; ++r) {
      const int32_t length = Count();
      if (length == 0) continue;
      ValueRow& row = array->rows[r];
      row.elements = static_cast<ScriptValue*>(Grow_Resize(nullptr, length, sizeof(ScriptValue)));
      row.length = length;
      row.capacity = length;
      for (int32_t c = 0; c < length; ++c) Read(&row.elements[c], depth + 1);
    }
  }

  CStream m_stream;
  bool m_legacy;
  bool m_keepMarks;
};

// The number of cells to read: a negative count refuses the text (-1), a count the bytes left
// could not hold is cut to what they could.
int64_t CellCount(const CellReader& reader, int64_t count) {
  if (count < 0) return -1;
  return std::min(count, reader.MostCells());
}

}  // namespace

// ---- Writers ----

char* DsStack_WriteText(const CDS_Stack* stack) {
  CellWriter w;
  w.Integer(DS_TEXT_STACK);
  w.Integer(stack->Size());
  for (int32_t i = 0; i < stack->Size(); ++i) w.Cell(&stack->Slot(i));
  return w.Text();
}

char* DsQueue_WriteText(const CDS_Queue* queue) {
  CellWriter w;
  w.Integer(DS_TEXT_QUEUE);
  w.Integer(queue->TailIndex());
  w.Integer(queue->HeadIndex());
  w.Integer(queue->Capacity());
  for (int32_t i = 0; i < queue->Capacity(); ++i) w.Cell(&queue->Slot(i));
  return w.Text();
}

char* DsList_WriteText(const CDS_List* list) {
  CellWriter w;
  w.Integer(DS_TEXT_LIST);
  w.Integer(list->Size());
  for (int32_t i = 0; i < list->Size(); ++i) w.Cell(&list->Slot(i));
  return w.Text();
}

char* DsPriority_WriteText(const CDS_Priority* priority) {
  CellWriter w;
  w.Integer(DS_TEXT_PRIORITY);
  w.Integer(priority->Size());
  for (int32_t i = 0; i < priority->Size(); ++i) w.Cell(&priority->Priority(i));
  for (int32_t i = 0; i < priority->Size(); ++i) w.Cell(&priority->Value(i));
  return w.Text();
}

char* DsGrid_WriteText(const CDS_Grid* grid) {
  CellWriter w;
  w.Integer(DS_TEXT_GRID);
  w.Integer(grid->Width());
  w.Integer(grid->Height());
  for (int32_t x = 0; x < grid->Width(); ++x) {
    for (int32_t y = 0; y < grid->Height(); ++y) w.Cell(&grid->Cell(x, y));
  }
  return w.Text();
}

// ---- Readers ----

bool DsStack_ReadText(CDS_Stack* stack, const char* text, bool legacy) {
  CellReader r(text, legacy, false);
  if (r.Integer() != DS_TEXT_STACK) return false;
  const int64_t count = CellCount(r, r.Integer());
  if (count < 0) return false;
  stack->Clear();
  stack->Slots().GrowTo(count);
  for (int64_t i = 0; i < count; ++i) r.Cell(&stack->Slots()[static_cast<int32_t>(i)]);
  stack->SetCount(static_cast<int32_t>(count));
  return true;
}

bool DsQueue_ReadText(CDS_Queue* queue, const char* text, bool legacy) {
  CellReader r(text, legacy, false);
  if (r.Integer() != DS_TEXT_QUEUE) return false;
  const int32_t tail = r.Integer();
  const int32_t head = r.Integer();
  const int64_t capacity = CellCount(r, r.Integer());
  if (capacity < 0) return false;
  queue->Clear();
  queue->Slots().GrowTo(capacity);
  for (int64_t i = 0; i < capacity; ++i) r.Cell(&queue->Slots()[static_cast<int32_t>(i)]);
  const int32_t t = static_cast<int32_t>(std::clamp<int64_t>(tail, 0, capacity));
  queue->SetRange(std::clamp(head, 0, t), t);
  return true;
}

bool DsList_ReadText(CDS_List* list, const char* text, bool legacy) {
  CellReader r(text, legacy, true);
  if (r.Integer() != DS_TEXT_LIST) return false;
  const int64_t count = CellCount(r, r.Integer());
  if (count < 0) return false;
  ScriptValue* items = list->MakeItems(static_cast<int32_t>(count));
  for (int64_t i = 0; i < count; ++i) r.Cell(&items[i]);
  return true;
}

bool DsPriority_ReadText(CDS_Priority* priority, const char* text, bool legacy) {
  CellReader r(text, legacy, false);
  if (r.Integer() != DS_TEXT_PRIORITY) return false;
  const int32_t stored = r.Integer();
  if (stored < 0) return false;
  // Each pair is two cells.
  const int64_t count = std::min<int64_t>(stored, r.MostCells() / 2);
  priority->Clear();
  priority->Priorities().GrowTo(count);
  priority->Values().GrowTo(count);
  for (int64_t i = 0; i < count; ++i) r.Cell(&priority->Priorities()[static_cast<int32_t>(i)]);
  for (int64_t i = 0; i < count; ++i) r.Cell(&priority->Values()[static_cast<int32_t>(i)]);
  priority->SetCount(static_cast<int32_t>(count));
  return true;
}

bool DsGrid_ReadText(CDS_Grid* grid, const char* text, bool legacy) {
  CellReader r(text, legacy, false);
  if (r.Integer() != DS_TEXT_GRID) return false;
  int64_t width = r.Integer();
  int64_t height = r.Integer();
  if (width < 0 || height < 0) return false;
  // Too many cells for the bytes left: the rows stay (cells run column after column) as far as
  // the bytes could hold one column, and the columns are cut to what they could hold.
  const int64_t most = r.MostCells();
  if (width * height > most) {
    height = std::min(height, most);
    width = height > 0 ? std::min(width, most / height) : 0;
  }
  grid->SetSize(static_cast<int32_t>(width), static_cast<int32_t>(height));
  for (int32_t x = 0; x < grid->Width(); ++x) {
    for (int32_t y = 0; y < grid->Height(); ++y) {
      ScriptValue& cell = grid->Cell(x, y);
      r.Cell(&cell);
    }
  }
  return true;
}

// ---- Map form ----

namespace {

constexpr char kHexDigits[] = "0123456789ABCDEF";

bool EndsItem(char c) { return c == '\0' || c == ':' || c == ','; }

// One digit as the map reader takes it: upper-case hex (anything else gives some other nibble).
uint8_t Nibble(char c) { return static_cast<uint8_t>(static_cast<unsigned char>(c) >= 'A' ? c - 55 : c - 48) & 0x0F; }

// The characters a key or value takes in the text: 2 per text byte, at most 16 for a real.
int64_t ItemLength(const ScriptValue* v) {
  if (v->kind == VALUE_STRING) return 2 * static_cast<int64_t>(v->str != nullptr ? std::strlen(v->str) : 0);
  return 16;
}

char* PutItem(char* out, const ScriptValue* v) {
  if (v->kind == VALUE_STRING) {
    for (const char* p = v->str != nullptr ? v->str : ""; *p != '\0'; ++p) {
      const auto b = static_cast<unsigned char>(*p);
      *out++ = kHexDigits[b >> 4];
      *out++ = kHexDigits[b & 0x0F];
    }
    return out;
  }
  // The payload from its most significant byte down, until only zero bytes are left.
  for (uint64_t bits = v->bits; bits != 0; bits <<= 8) {
    const auto b = static_cast<uint8_t>(bits >> 56);
    *out++ = kHexDigits[b >> 4];
    *out++ = kHexDigits[b & 0x0F];
  }
  return out;
}

// Reads a key or value at *p up to ":", "," or the end, leaving *p there.
void TakeItem(const char** p, bool isString, ScriptValue* out) {
  const char* s = *p;
  size_t n = 0;
  while (!EndsItem(s[n])) ++n;
  *p = s + n;
  *out = ScriptValue{};
  if (isString) {
    const size_t bytes = n / 2;
    char* text = static_cast<char*>(Grow_Resize(nullptr, static_cast<int64_t>(bytes + 1), 1));
    for (size_t i = 0; i < bytes; ++i) text[i] = static_cast<char>((Nibble(s[2 * i]) << 4) | Nibble(s[2 * i + 1]));
    text[bytes] = '\0';
    out->kind = VALUE_STRING;
    out->str = text;
    return;
  }
  uint64_t bits = 0;
  for (size_t i = 0; i < 8 && 2 * i + 1 < n; ++i) {
    const uint64_t b = static_cast<uint64_t>((Nibble(s[2 * i]) << 4) | Nibble(s[2 * i + 1]));
    bits |= b << (56 - 8 * i);
  }
  out->kind = VALUE_REAL;
  out->bits = bits;
}

}  // namespace

char* CDS_Map::WriteText() const {
  int64_t length = 1;
  HashIterator<DsMapEntry> it;
  for (DsMapEntry* e = it.Begin(m_hash); e; e = it.Next()) length += ItemLength(&e->key) + ItemLength(&e->value) + 4;
  char* text = static_cast<char*>(Grow_Resize(nullptr, length, 1));
  char* out = text;
  for (DsMapEntry* e = it.Begin(m_hash); e; e = it.Next()) {
    *out++ = kHexDigits[(e->value.kind == VALUE_STRING ? 2 : 0) + (e->key.kind == VALUE_STRING ? 1 : 0)];
    *out++ = ':';
    out = PutItem(out, &e->key);
    *out++ = ':';
    out = PutItem(out, &e->value);
    *out++ = ',';
  }
  if (out != text) --out;  // the last comma
  *out = '\0';
  return text;
}

bool CDS_Map::ReadText(const char* text) {
  RemoveAll();
  if (text == nullptr) return true;
  const char* p = text;
  while (*p != '\0') {
    const auto type = static_cast<unsigned char>(*p++);
    if (*p != '\0') ++p;  // the ":" after the type digit
    ScriptValue key, value;
    TakeItem(&p, (type & 1) != 0, &key);
    if (*p != '\0') ++p;
    TakeItem(&p, (type & 2) != 0, &value);
    Append(&key, &value, DsMapKeyHash(&key));
    ReleaseValue(&key);
    ReleaseValue(&value);
    if (*p == '\0') break;
    ++p;  // the ","
  }
  return true;
}
