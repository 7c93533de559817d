// Vertex formats: the layout of one vertex of a user vertex buffer, an ordered list of elements
// packed without gaps. Scripts build a format element by element; the finished format goes into
// the format table for good and is named by its index there with bit 24 set.
//
// The table is g_graphics.vertexFormats (graphics/Graphics_State.h): it owns its formats, which
// live until it goes (at shutdown). Main thread only.
#pragma once

#include <cstdint>

class IDirect3DVertexDeclaration9;

// A custom format id carries this bit; the batch's built-in layouts never do.
constexpr int32_t kVertexFormatIdBit = 1 << 24;
// Elements a format may hold: one bit of the element mask each.
constexpr int32_t kVertexFormatMaxElements = 32;

// Element types: 1 to 4 are one to four f32, 5 a colour word, 6 four unsigned bytes.
enum VertexElementType : int32_t {
  kVertexFloat1 = 1,
  kVertexFloat2 = 2,
  kVertexFloat3 = 3,
  kVertexFloat4 = 4,
  kVertexColour = 5,
  kVertexUByte4 = 6,
};
// Element usages 1 to 14; 5 to 14 are the further usages the device declaration maps.
enum VertexElementUsage : int32_t {
  kUsagePosition = 1,
  kUsageColour = 2,
  kUsageNormal = 3,
  kUsageTexcoord = 4,
  kUsageLast = 14,
};

// The bytes of an element type; 0 for an unknown code.
int32_t VertexElement_Size(int32_t type);

struct VertexElement {
  int32_t offset = 0;  // sum of the sizes of the elements before it
  int32_t type = 0;
  int32_t usage = 0;
  uint32_t bit = 0;  // 1 shifted left by the element's position
};

struct VertexFormat {
  int32_t id = 0;      // table index with bit 24 set; 0 while the format is being built
  int32_t stride = 0;  // the vertex size in bytes: the sum of the element sizes
  int32_t elementCount = 0;
  VertexElement elements[kVertexFormatMaxElements] = {};
  uint32_t mask = 0;  // OR of the bits of all elements
  // The device's declaration of the layout (BuildVertexDeclaration, graphics/Graphics_Batch.h),
  // owned; none while being built, without a device, or when the device refused it.
  IDirect3DVertexDeclaration9* declaration = nullptr;

  // Reverses the byte order of every 4-byte component of `count` vertices in this layout in
  // `block` from byte `start`. Without `wrap` a size of 0 or more cuts the count to the whole
  // vertices between start and size (a negative size is unbounded); with `wrap` the count is cut
  // to what the size holds and a walk past the end continues at the start, byte by byte. Nothing
  // happens without a block, or with wrap and a negative size.
  void SwapBytes(uint8_t* block, int32_t count, int32_t start, int32_t size, bool wrap) const;
};

// Finished formats by index, and the one being built.
struct VertexFormatTable {
  VertexFormat** formats = nullptr;  // memory-manager block of `length` formats (each owned)
  int32_t length = 0;
  VertexFormat* open = nullptr;  // the format being built, owned; not in the table
  uint32_t nextBit = 0;          // the bit the next element gets; 0 once the open format is full

  VertexFormatTable() = default;
  VertexFormatTable(const VertexFormatTable&) = delete;
  VertexFormatTable& operator=(const VertexFormatTable&) = delete;
  ~VertexFormatTable();
};

// The format of a custom id; null for an id without bit 24 or past the table.
VertexFormat* VertexFormat_Get(int32_t id);
// Appends an element at the current end of the vertex, ORs its bit into the mask; the new stride.
int32_t VertexFormat_AddElement(VertexFormat* format, int32_t type, int32_t usage, uint32_t bit);

// Building through the table (what the format built-ins do). Begin answers false when a format is
// already open (it stays); Add answers false when the open format is full; End stores the open
// format in the table, has the device declaration made for it and answers its id; -1 when none is
// open.
bool VertexFormat_Begin();
bool VertexFormat_IsOpen();
// Whether the open format holds kVertexFormatMaxElements elements (false when none is open).
bool VertexFormat_IsFull();
bool VertexFormat_AddToOpen(int32_t type, int32_t usage);
int32_t VertexFormat_End();
// Shutdown: frees every format (releasing its declaration), the open one and the table.
void VertexFormat_FreeAll();
