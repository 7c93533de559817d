/*
 * Builds, stores and byte-swaps vertex layouts. A format is begun in the table's open slot, and
 * elements are appended with successive mask bits until all 32 bits are spent. End then moves the
 * format into the memory-manager array, gives it its index with the id bit as its id, and has the
 * device declaration built. Formats stay until FreeFormats runs from VertexFormat_FreeAll or the
 * table's destructor. SwapBytes walks each element's 4-byte components vertex by vertex, with or
 * without wrapping round the block's end.
 */
#include "graphics/Graphics_VertexFormat.h"

#include <algorithm>

#include "graphics/Graphics_Batch.h"
#include "graphics/Graphics_State.h"
#include "graphics/device/D3D_Device.h"
#include "platform/GrowArray.h"
#include "platform/MemoryManager.h"

namespace {

// Releases the device declaration before deleting the format, since the format owns it; a null
// format is ignored.
void FreeFormat(VertexFormat* format) {
  if (format == nullptr) return;
  if (format->declaration != nullptr) format->declaration->Release();
  delete format;
}

// Frees the stored formats and their array, then the open one. It also zeroes nextBit so that no
// format counts as open or full afterwards.
void FreeFormats(VertexFormatTable& table) {
  for (int32_t i = 0; i < table.length; ++i) FreeFormat(table.formats[i]);
  MemoryManager::Free(table.formats);
  table.formats = nullptr;
  table.length = 0;
  FreeFormat(table.open);
  table.open = nullptr;
  table.nextBit = 0;
}

// The 4-byte components of an element: one to four floats, or one word.
int32_t Components(int32_t type) { return type >= kVertexFloat1 && type <= kVertexFloat4 ? type : 1; }

}  // namespace

// Floats take 4 bytes per component; the colour and four-byte types are one 4-byte word. Unknown
// codes give 0, so they add nothing to a stride.
int32_t VertexElement_Size(int32_t type) {
  switch (type) {
    case kVertexFloat1: return 4;
    case kVertexFloat2: return 8;
    case kVertexFloat3: return 12;
    case kVertexFloat4: return 16;
    case kVertexColour:
    case kVertexUByte4: return 4;
    default: return 0;
  }
}

void VertexFormat::SwapBytes(uint8_t* block, int32_t count, int32_t start, int32_t size, bool wrap) const {
  if (block == nullptr || (wrap && size < 0) || count <= 0 || stride <= 0) return;
  const int64_t strideBytes = stride;
  int64_t n = count;
  bool wrapped = false;
  if (!wrap) {
    if (start < 0 && size >= 0) return;
    // Only whole vertices that fit are kept. With stride 12, count 10, start 8 and size 100, 8 +
    // 120 > 100, so n becomes (100 - 8) / 12 = 7.
    if (size >= 0 && start + strideBytes * n > size) n = (size - int64_t{start}) / strideBytes;
  } else {
    if (size == 0) return;
    // With stride 12, count 10 and size 100, n becomes 8. From start 20 the walk would end at 116,
    // so it wraps; any negative start wraps too.
    if (strideBytes * n > size) n = size / strideBytes;
    wrapped = start + strideBytes * n > size || start < 0;
  }
  // The double modulo maps a negative start into the block: start -4 with size 100 gives ((-4 %
  // 100) + 100) % 100 = 96.
  int64_t position = wrapped ? ((int64_t{start} % size) + size) % size : start;
  for (int64_t v = 0; v < n; ++v) {
    for (int32_t e = 0; e < elementCount; ++e) {
      // An unknown element type swaps nothing.
      const int32_t components = VertexElement_Size(elements[e].type) > 0 ? Components(elements[e].type) : 0;
      for (int32_t c = 0; c < components; ++c) {
        const int64_t at = position + elements[e].offset + 4 * c;
        if (wrapped) {
          // Each byte index is taken modulo size, so a component that straddles the end is
          // reversed across the wrap.
          std::swap(block[at % size], block[(at + 3) % size]);
          std::swap(block[(at + 1) % size], block[(at + 2) % size]);
        } else {
          std::reverse(block + at, block + at + 4);
        }
      }
    }
    position = wrapped ? (position + strideBytes) % size : position + strideBytes;
  }
}

VertexFormatTable::~VertexFormatTable() { FreeFormats(*this); }

VertexFormat* VertexFormat_Get(int32_t id) {
  // Ids without bit 24, including negative ones, give null. Clearing the bit leaves the table
  // index.
  if (id < kVertexFormatIdBit) return nullptr;
  const int32_t index = id & ~kVertexFormatIdBit;
  const VertexFormatTable& table = g_graphics.vertexFormats;
  return index < table.length ? table.formats[index] : nullptr;
}

int32_t VertexFormat_AddElement(VertexFormat* format, int32_t type, int32_t usage, uint32_t bit) {
  // A format that is already full is left unchanged and keeps its stride.
  if (format->elementCount >= kVertexFormatMaxElements) return format->stride;
  VertexElement& element = format->elements[format->elementCount++];
  element.offset = format->stride;
  element.type = type;
  element.usage = usage;
  element.bit = bit;
  format->mask |= bit;
  format->stride += VertexElement_Size(type);
  return format->stride;
}

bool VertexFormat_Begin() {
  VertexFormatTable& table = g_graphics.vertexFormats;
  // A second Begin leaves the open format as it is. The first element gets bit 1.
  if (table.open != nullptr) return false;
  table.open = new VertexFormat{};
  table.nextBit = 1;
  return true;
}

bool VertexFormat_IsOpen() { return g_graphics.vertexFormats.open != nullptr; }

bool VertexFormat_IsFull() { return VertexFormat_IsOpen() && g_graphics.vertexFormats.nextBit == 0; }

bool VertexFormat_AddToOpen(int32_t type, int32_t usage) {
  VertexFormatTable& table = g_graphics.vertexFormats;
  if (table.open == nullptr || table.nextBit == 0) return false;
  VertexFormat_AddElement(table.open, type, usage, table.nextBit);
  // After the 32nd element, 1 << 31 shifts to 0, which marks the open format full.
  table.nextBit <<= 1;
  return true;
}

int32_t VertexFormat_End() {
  VertexFormatTable& table = g_graphics.vertexFormats;
  if (table.open == nullptr) return -1;
  VertexFormat* format = table.open;
  table.open = nullptr;
  // After the reserve, the last slot (length - 1) is the new format's. The first format stored
  // gets id 0 | (1 << 24).
  Grow_Reserve(table.formats, table.length, int64_t{table.length} + 1, 1, 1);
  format->id = (table.length - 1) | kVertexFormatIdBit;
  table.formats[table.length - 1] = format;
  // The declaration is built only after the id and slot are set.
  BuildVertexDeclaration(format);
  return format->id;
}

void VertexFormat_FreeAll() { FreeFormats(g_graphics.vertexFormats); }
