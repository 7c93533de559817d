// The binary buffer built-ins. Each row of kBufferBuiltins gives a built-in's argument kinds, the
// prefix of its messages and its default result; one adapter sets the default, checks the count
// and the kinds against the row and only then runs the body. Numbers are rounded to the nearest
// integer, halves to even, except where a body says otherwise.
#include "function/Function_Buffer.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <utility>

#include "base/ErrorSink.h"
#include "base/VCL.h"
#include "buffer/Buffer_Async.h"
#include "buffer/Buffer_Standard.h"
#include "buffer/IBuffer.h"
#include "code/Code_Function.h"
#include "function/Function_Args.h"
#include "graphics/Buffer_Vertex.h"
#include "graphics/Graphics_HardwareTexture.h"
#include "graphics/Graphics_Surface.h"
#include "graphics/Graphics_Texture.h"
#include "platform/MemoryManager.h"

// The surface's pixels (blue, green, red, alpha, as its texture stores them), row r from the top
// at offset + r x (4W + row padding). Nothing is copied unless every row lies wholly inside the
// buffer: a negative offset, or a negative padding walking the rows back before the start, copies
// nothing either. The mode is not used and the position does not move.
bool Buffer_SurfaceRowsFit(int32_t width, int32_t height, int32_t offset, int32_t rowPadding, int32_t size) {
  if (width <= 0 || height <= 0) return false;
  const int64_t rowBytes = 4 * static_cast<int64_t>(width);
  const int64_t stride = rowBytes + rowPadding;
  // The rows lie between the first and the last (a negative padding puts the last before the first).
  const int64_t last = offset + (height - 1) * stride;
  return std::min<int64_t>(offset, last) >= 0 && std::max<int64_t>(offset, last) + rowBytes <= size;
}

void Buffer_GetSurface(IBuffer* buffer, int surfaceId, int, int offset, int rowPadding) {
  if (!GR_Surface_Exists(surfaceId)) return;
  const int32_t width = GR_Surface_GetWidth(surfaceId), height = GR_Surface_GetHeight(surfaceId);
  if (!Buffer_SurfaceRowsFit(width, height, offset, rowPadding, buffer->m_Size)) return;
  const int64_t rowBytes = 4 * static_cast<int64_t>(width);
  const int64_t stride = rowBytes + rowPadding;
  uint8_t* pixels = ReadTexturePixels(GR_Texture_GetHardware(GR_Surface_GetTexture(surfaceId)), 0, 0, width, height);
  if (pixels == nullptr) return;
  for (int32_t r = 0; r < height; ++r) {
    std::memcpy(buffer->m_pData + offset + r * stride, pixels + r * rowBytes, static_cast<size_t>(rowBytes));
  }
  MemoryManager::Free(pixels);
}

namespace {

// What a built-in answers when its checks fail.
using Default = BuiltinDefault;

struct BufferCall;
using BufferBody = void (*)(const BufferCall& c);

struct BufferBuiltin {
  const char* name;
  BufferBody body;
  // One letter per argument, its length the argument count: 'r' a number (real, int32 or int64),
  // 's' a string, '*' any kind (the body reads it through the argument accessors).
  const char* kinds;
  const char* prefix;  // put before each of its messages
  Default result;
};

struct BufferCall {
  const BufferBuiltin& row;
  ScriptValue* result;
  ScriptValue* args;

  void Report(const char* message) const { ReportRuntimeError((std::string(row.prefix) + message).c_str(), false); }
  int32_t Int(int32_t i) const { return Arg<RoundFromReal>(static_cast<int32_t>(std::strlen(row.kinds)), args, i); }
  double Number(int32_t i) const { return Arg<Real>(static_cast<int32_t>(std::strlen(row.kinds)), args, i); }
  const char* Text(int32_t i) const { return args[i].str; }
  // The buffer named by argument i; null after "Illegal Buffer Index" when there is none.
  IBuffer* Buffer(int32_t i, const char* missing = "Illegal Buffer Index") const {
    IBuffer* b = GetBuffer(Int(i));
    if (b == nullptr) Report(missing);
    return b;
  }
};

bool IsNumber(const ScriptValue& v) {
  const int32_t k = v.Kind();
  return k == VALUE_REAL || k == VALUE_INT32 || k == VALUE_INT64;
}

bool IsTextType(int32_t type) { return type == BUFFER_STRING || type == BUFFER_TEXT; }

// A numeric value argument as the buffer reads it: a double for types 1 to 10, the payload's
// eight bytes for type 12 (an int32 widened first).
struct NumberValue {
  double real;
  uint64_t bits;
  const void* For(int32_t type) const { return type == BUFFER_U64 ? static_cast<const void*>(&bits) : &real; }
};
NumberValue NumberOf(const ScriptValue& v) {
  NumberValue n{GetArgumentReal(&v, 0), 0};
  if (v.Kind() == VALUE_REAL) std::memcpy(&n.bits, &v.real, sizeof(n.bits));
  if (v.Kind() == VALUE_INT64) n.bits = static_cast<uint64_t>(v.i64);
  if (v.Kind() == VALUE_INT32) n.bits = static_cast<uint64_t>(static_cast<int64_t>(v.i32));
  return n;
}

// Puts a buffer made outside the table there; -1 (it is freed) when `ok` is false.
int32_t Adopt(IBuffer* buffer, bool ok, const BufferCall& c) {
  if (!ok) {
    delete buffer;
    c.Report("Cannot load buffer file");
    return -1;
  }
  return AddBufferToTable(buffer);
}

// ---- Creation, reading and writing ----

void Create(const BufferCall& c) {
  const int32_t size = Arg<TruncFromReal>(3, c.args, 0);
  const int32_t kind = Arg<TruncFromReal>(3, c.args, 1);
  const int32_t alignment = Arg<TruncFromReal>(3, c.args, 2);
  if (size < 1) return c.Report("buffer_create: Illegal size");
  if (alignment < 1 || alignment > 1024) return c.Report("buffer_create: Illegal alignment size");
  SetReal(c.result, CreateBuffer(size, kind, alignment));
}

void Delete(const BufferCall& c) {
  IBuffer* b = GetBuffer(c.Int(0));
  if (b == nullptr) return;
  if (b->m_InUseCount > 0) return c.Report("Cannot delete buffer, it's in use");
  DeleteBuffer(c.Int(0));
}

void Write(const BufferCall& c) {
  IBuffer* b = c.Buffer(0);
  if (b == nullptr) return;
  const int32_t type = c.Int(1);
  const ScriptValue& v = c.args[2];
  if (IsTextType(type) ? v.Kind() != VALUE_STRING : !IsNumber(v)) return c.Report("Wrong twl type for buffer type");
  if (IsTextType(type)) {
    SetReal(c.result, b->Write(type, &v));
  } else {
    const NumberValue n = NumberOf(v);
    SetReal(c.result, b->Write(type, n.For(type)));
  }
}

void Read(const BufferCall& c) {
  if (IBuffer* b = c.Buffer(0)) b->Read(c.Int(1), c.result);
}

void Poke(const BufferCall& c) {
  IBuffer* b = c.Buffer(0);
  const int32_t type = c.Int(2);
  // A number holds no text to store for the text types.
  if (b == nullptr || IsTextType(type)) return;
  const NumberValue n = NumberOf(c.args[3]);
  b->Poke(c.Int(1), type, n.For(type));
}

void Peek(const BufferCall& c) {
  if (IBuffer* b = c.Buffer(0)) b->Peek(c.Int(1), c.Int(2), c.result);
}

void Seek(const BufferCall& c) {
  if (IBuffer* b = c.Buffer(0)) SetReal(c.result, b->Seek(c.Int(1), c.Int(2)));
}

// ---- Files ----

void Save(const BufferCall& c) {
  if (IBuffer* b = c.Buffer(0)) b->Save(c.Text(1), 0, -1);
}

void SaveExt(const BufferCall& c) {
  if (IBuffer* b = c.Buffer(0)) b->Save(c.Text(1), c.Int(2), c.Int(3));
}

// An empty grow buffer of alignment 1 takes the whole file, so it ends exactly the file's size.
void Load(const BufferCall& c) {
  auto* b = new Buffer_Standard();
  const bool ok = b->Load(c.Text(0), 0, -1, 0);
  SetReal(c.result, Adopt(b, ok, c));
}

void LoadExt(const BufferCall& c) {
  if (IBuffer* b = c.Buffer(0)) b->Load(c.Text(1), 0, -1, c.Int(2));
}

void LoadPartial(const BufferCall& c) {
  if (IBuffer* b = c.Buffer(0)) b->Load(c.Text(1), c.Int(2), c.Int(3), c.Int(4));
}

// ---- Asynchronous saves and loads: arguments through the accessors, whose messages apply ----

void SaveAsync(const BufferCall& c) {
  const int32_t index = GetArgumentInt(c.args, 0);
  if (GetBuffer(index) == nullptr) return c.Report("Illegal Buffer Index");
  const char* name = GetArgumentString(c.args, 1);
  const int32_t offset = GetArgumentInt(c.args, 2), size = GetArgumentInt(c.args, 3);
  SetReal(c.result, Buffer_SaveAsync(index, name, offset, size));
}

void LoadAsync(const BufferCall& c) {
  const int32_t index = GetArgumentInt(c.args, 0);
  if (GetBuffer(index) == nullptr) return c.Report("Illegal Buffer Index");
  const char* name = GetArgumentString(c.args, 1);
  const int32_t offset = GetArgumentInt(c.args, 2), size = GetArgumentInt(c.args, 3);
  SetReal(c.result, Buffer_LoadAsync(index, name, offset, size));
}

void GroupBegin(const BufferCall& c) { Buffer_AsyncGroupBegin(GetArgumentString(c.args, 0)); }

void GroupEnd(const BufferCall& c) { SetReal(c.result, Buffer_AsyncGroupEnd()); }

void GroupOption(const BufferCall& c) {
  const char* name = GetArgumentString(c.args, 0);
  const AsyncGroupOption* option = Buffer_FindAsyncGroupOption(name);
  if (option == nullptr) {
    DebugConsole->Output("unknown option %s passed to F_BUFFER_Async_Group_Option\n", name != nullptr ? name : "");
    return;
  }
  if (option->value == AsyncOptionValue::Text) {
    Buffer_SetAsyncGroupOption(option, GetArgumentString(c.args, 1), 0.0);
  } else {
    Buffer_SetAsyncGroupOption(option, nullptr, GetArgumentNumber(c.args, 1));
  }
  SetReal(c.result, option->result);
}

// ---- Regions ----

void Copy(const BufferCall& c) {
  IBuffer* src = c.Buffer(0, "Illegal Source Buffer Index");
  if (src == nullptr) return;
  IBuffer* dest = c.Buffer(3, "Illegal Source Buffer Index");
  if (dest == nullptr) return;
  if (src == dest) return c.Report("Source and Destination buffers can't be the same");
  src->Copy(c.Int(1), c.Int(2), dest, c.Int(4));
}

void Fill(const BufferCall& c) {
  IBuffer* b = c.Buffer(0);
  const int32_t type = c.Int(2);
  if (b == nullptr || IsTextType(type)) return;
  const NumberValue n = NumberOf(c.args[3]);
  b->Fill(c.Int(1), c.Int(4), type, n.For(type), 0, true);
}

void GetSize(const BufferCall& c) {
  if (IBuffer* b = c.Buffer(0)) SetReal(c.result, b->m_Size);
}

void Tell(const BufferCall& c) {
  if (IBuffer* b = c.Buffer(0)) SetReal(c.result, b->m_Position);
}

void Resize(const BufferCall& c) {
  if (IBuffer* b = c.Buffer(0)) b->Resize(c.Int(1));
}

void Md5(const BufferCall& c) {
  if (IBuffer* b = c.Buffer(0)) b->Md5(c.result, c.Int(1), c.Int(2));
}

void Sha1(const BufferCall& c) {
  if (IBuffer* b = c.Buffer(0)) b->Sha1(c.result, c.Int(1), c.Int(2));
}

void Base64Encode(const BufferCall& c) {
  if (IBuffer* b = c.Buffer(0)) b->Base64Encode(c.result, c.Int(1), c.Int(2));
}

void Base64Decode(const BufferCall& c) {
  auto* b = new Buffer_Standard();
  const bool ok = b->Base64Decode(c.Text(0), 0, -1);
  SetReal(c.result, Adopt(b, ok, c));
}

void Base64DecodeExt(const BufferCall& c) {
  if (IBuffer* b = c.Buffer(0)) b->Base64Decode(c.Text(1), c.Int(2), -1);
}

void SizeOf(const BufferCall& c) { SetReal(c.result, Buffer_TypeSize(c.Int(0))); }

// A pointer value that scripts may hand on; nothing of ours reads through it.
void GetAddress(const BufferCall& c) {
  if (IBuffer* b = c.Buffer(0)) c.result->ptr = b->m_pData;
}

void GetSurface(const BufferCall& c) {
  IBuffer* b = c.Buffer(0);
  if (b == nullptr) return;
  const int32_t surface = c.Int(1);
  if (!GR_Surface_Exists(surface)) return c.Report("surface does not exist");
  Buffer_GetSurface(b, surface, c.Int(2), c.Int(3), c.Int(4));
}

void SetSurface(const BufferCall& c) { c.Report("Error in buffer_set_surface(): Not yet implemented."); }

// ---- Vertex buffers ----

// The vertex buffer of argument 0 after the checks every vertex built-in makes; null after the
// message of the first that fails.
const VertexBuffer* Vertices(const BufferCall& c, const char* missing, const char* frozen, const char* empty) {
  const VertexBuffer* vb = VertexBuffer_Get(c.Int(0));
  if (vb == nullptr) {
    c.Report(missing);
  } else if (vb->frozen) {
    c.Report(frozen);
  } else if (VertexBuffer_DataBytes(vb) <= 0) {
    c.Report(empty);
  } else {
    return vb;
  }
  return nullptr;
}

// The whole vertices the buffer's data holds (its vertex count, unless the data is shorter).
int32_t HeldVertices(const VertexBuffer* vb) {
  return static_cast<int32_t>(VertexBuffer_DataBytes(vb) / vb->format->stride);
}

// The first vertex and the count (cut to the vertices that remain) of a range; false after the
// message when either is out of range.
bool VertexRange(const BufferCall& c, const VertexBuffer* vb, int32_t first, int32_t* count) {
  if (*count <= 0) {
    c.Report("Specified number of verts invalid.");
    return false;
  }
  if (first < 0 || first >= HeldVertices(vb)) {
    c.Report("Specified start vertex out of range.");
    return false;
  }
  *count = std::min(*count, HeldVertices(vb) - first);
  return true;
}

// False after the message when the alignment (argument 2) is outside 1 .. 1024.
bool AlignmentFits(const BufferCall& c) {
  const int32_t alignment = c.Int(2);
  if (alignment >= 1 && alignment <= 1024) return true;
  c.Report("Illegal alignment size");
  return false;
}

// A new buffer of the kind and alignment of arguments 1 and 2 holding `count` vertices from
// `first`; its index is the result.
void BufferFromVertices(const BufferCall& c, const VertexBuffer* vb, int32_t first, int32_t count) {
  const int32_t alignment = c.Int(2);
  const int64_t stride = vb->format->stride;
  const int64_t bytes = VertexBuffer_DataBytes(vb);
  const int64_t size = stride * count;
  const int32_t index = CreateBuffer(static_cast<int32_t>(size), c.Int(1), alignment);
  SetReal(c.result, index);
  IBuffer* b = GetBuffer(index);
  if (b == nullptr) {
    ReportRuntimeError("buffer_create_from_vertex_buffer: Error occurred created buffer", false);
    return;
  }
  CopyMemoryToBuffer(b, vb->data, static_cast<int32_t>(bytes), static_cast<int32_t>(stride * first),
                     static_cast<int32_t>(size), 0, false, false, false);
}

void CreateFromVertexBuffer(const BufferCall& c) {
  const VertexBuffer* vb = Vertices(c, "Specified vertex buffer doesn't exist.",
                                    "Can't create buffer from frozen vertex buffer.",
                                    "Can't create buffer from empty vertex buffer.");
  if (vb != nullptr && AlignmentFits(c)) BufferFromVertices(c, vb, 0, HeldVertices(vb));
}

void CreateFromVertexBufferExt(const BufferCall& c) {
  const VertexBuffer* vb = Vertices(c, "Specified vertex buffer doesn't exist.",
                                    "Can't create buffer from frozen vertex buffer.",
                                    "Can't create buffer from empty vertex buffer.");
  if (vb == nullptr || !AlignmentFits(c)) return;
  const int32_t first = c.Int(3);
  int32_t count = c.Int(4);
  if (VertexRange(c, vb, first, &count)) BufferFromVertices(c, vb, first, count);
}

void CopyFromVertexBuffer(const BufferCall& c) {
  const VertexBuffer* vb = Vertices(c, "Illegal Vertex Buffer Index", "Can't copy from frozen vertex buffer.",
                                    "Can't copy from empty vertex buffer.");
  if (vb == nullptr) return;
  const int32_t first = c.Int(1);
  int32_t count = c.Int(2);
  if (!VertexRange(c, vb, first, &count)) return;
  IBuffer* dest = c.Buffer(3, "Illegal Destination Buffer Index");
  if (dest == nullptr) return;
  const int64_t stride = vb->format->stride;
  CopyMemoryToBuffer(dest, vb->data, static_cast<int32_t>(VertexBuffer_DataBytes(vb)),
                     static_cast<int32_t>(stride * first), static_cast<int32_t>(stride * count), c.Int(4),
                     dest->m_Type == BUFFER_GROW || dest->m_Size == 0, dest->m_Type == BUFFER_WRAP, false);
}

// ---- The table, in registration order ----

constexpr char kAddress[] = "buffer_get_address: ";
constexpr char kSurface[] = "Error in buffer_get_surface(): ";
constexpr char kFromVertex[] = "buffer_create_from_vertex_buffer: ";
constexpr char kFromVertexExt[] = "buffer_create_from_vertex_buffer_ext: ";
constexpr char kCopyVertex[] = "buffer_copy_from_vertex_buffer: ";

constexpr BufferBuiltin kBufferBuiltins[] = {
    {"buffer_create", Create, "rrr", "", Default::MinusOne},
    {"buffer_delete", Delete, "r", "", Default::Zero},
    {"buffer_write", Write, "rr*", "", Default::MinusOne},
    {"buffer_read", Read, "rr", "", Default::Zero},
    {"buffer_poke", Poke, "rrrr", "", Default::Zero},
    {"buffer_peek", Peek, "rrr", "", Default::Zero},
    {"buffer_seek", Seek, "rrr", "", Default::MinusOne},
    {"buffer_save", Save, "rs", "", Default::Zero},
    {"buffer_save_ext", SaveExt, "rsrr", "", Default::Zero},
    {"buffer_load", Load, "s", "", Default::MinusOne},
    {"buffer_load_ext", LoadExt, "rsr", "", Default::Zero},
    {"buffer_load_partial", LoadPartial, "rsrrr", "", Default::Zero},
    {"buffer_save_async", SaveAsync, "****", "", Default::MinusOne},
    {"buffer_load_async", LoadAsync, "****", "", Default::MinusOne},
    {"buffer_async_group_begin", GroupBegin, "*", "", Default::Zero},
    {"buffer_async_group_end", GroupEnd, "", "", Default::MinusOne},
    {"buffer_async_group_option", GroupOption, "**", "", Default::Zero},
    {"buffer_copy", Copy, "rrrrr", "", Default::Zero},
    {"buffer_fill", Fill, "rrrrr", "", Default::Zero},
    {"buffer_get_size", GetSize, "r", "", Default::MinusOne},
    {"buffer_tell", Tell, "r", "", Default::MinusOne},
    {"buffer_resize", Resize, "rr", "", Default::Zero},
    {"buffer_md5", Md5, "rrr", "", Default::NoText},
    {"buffer_sha1", Sha1, "rrr", "", Default::NoText},
    {"buffer_base64_encode", Base64Encode, "rrr", "", Default::MinusOne},
    {"buffer_base64_decode", Base64Decode, "s", "", Default::MinusOne},
    {"buffer_base64_decode_ext", Base64DecodeExt, "rsr", "", Default::Zero},
    {"buffer_sizeof", SizeOf, "r", "", Default::MinusOne},
    {"buffer_get_address", GetAddress, "r", kAddress, Default::NullPointer},
    {"buffer_get_surface", GetSurface, "rrrrr", kSurface, Default::MinusOne},
    {"buffer_set_surface", SetSurface, "*****", "", Default::MinusOne},
    {"buffer_create_from_vertex_buffer", CreateFromVertexBuffer, "rrr", kFromVertex, Default::MinusOne},
    {"buffer_create_from_vertex_buffer_ext", CreateFromVertexBufferExt, "rrrrr", kFromVertexExt, Default::MinusOne},
    {"buffer_copy_from_vertex_buffer", CopyFromVertexBuffer, "rrrrr", kCopyVertex, Default::Zero},
};
constexpr size_t kBufferBuiltinCount = sizeof(kBufferBuiltins) / sizeof(kBufferBuiltins[0]);

// The one adapter of row I: the default, the count, the kinds, then the body.
template <size_t I>
void Run(ScriptValue* result, CInstance*, CInstance*, int32_t argc, ScriptValue* args) {
  const BufferBuiltin& row = kBufferBuiltins[I];
  SetBuiltinDefault(result, row.result);
  const BufferCall c{row, result, args};
  const size_t count = std::strlen(row.kinds);
  if (argc < 0 || static_cast<size_t>(argc) != count) return c.Report("Illegal argument count");
  for (size_t i = 0; i < count; ++i) {
    const char want = row.kinds[i];
    if ((want == 'r' && !IsNumber(args[i])) || (want == 's' && args[i].Kind() != VALUE_STRING)) {
      return c.Report("Illegal argument type");
    }
  }
  row.body(c);
}

template <size_t... I>
void RegisterRows(std::index_sequence<I...>) {
  const BuiltinSpec specs[] = {{kBufferBuiltins[I].name, &Run<I>,
                                static_cast<int32_t>(std::char_traits<char>::length(kBufferBuiltins[I].kinds))}...};
  RegisterBuiltinTable(specs);
}

}  // namespace

void RegisterBufferFunctions() { RegisterRows(std::make_index_sequence<kBufferBuiltinCount>{}); }
