// The vertex format and user vertex buffer built-ins. Format errors are reported and the game
// goes on; vertex buffer errors end it. The writers, vertex_submit and vertex_freeze come in two
// sets: the validating set, registered by default, and the fast set that release mode swaps in
// (Vertex_SetErrorChecking), which checks nothing but what keeps it from writing or drawing
// through a bad buffer (the buffer exists, is building or finished, is not frozen).
#include "function/Function_Vertex.h"

#include <cstddef>
#include <cstring>
#include <iterator>
#include <string>
#include <utility>

#include "base/ErrorSink.h"
#include "buffer/IBuffer.h"
#include "code/Code_Function.h"
#include "graphics/Buffer_Vertex.h"
#include "graphics/Graphics_Texture.h"
#include "graphics/Graphics_VertexFormat.h"
#include "graphics/TPageEntry.h"
#include "platform/Colour.h"
#include "platform/Numeric.h"

namespace {

// ---- Arguments ----

bool AllReals(int32_t argc, const ScriptValue* args) {
  // Zero arguments count as all reals, so callers test the count first.
  for (int32_t i = 0; i < argc; ++i) {
    if (args[i].Kind() != VALUE_REAL) return false;
  }
  return true;
}

// A real argument truncated toward zero (NaN and values past 32 bits give the most negative).
int32_t Int(const ScriptValue* args, int32_t i) { return num::TruncInt32(args[i].real); }
// Narrows a real argument to float for the float encoders.
float Single(const ScriptValue* args, int32_t i) { return static_cast<float>(args[i].real); }

// Every buffer error passes true to ReportRuntimeError, where format errors in FormatError pass
// false.
void Fail(const std::string& message) { ReportRuntimeError(message.c_str(), true); }

// The buffer of argument 0 after the count and kind checks of a buffer built-in; null after the
// fatal report of the first that fails. `live` refuses a frozen buffer as missing.
VertexBuffer* CheckedBuffer(const std::string& prefix, int32_t argc, const ScriptValue* args, int32_t count,
                            const char* missing, bool live) {
  // Checks run in a fixed order and only the first failure is reported: exact count, then all
  // reals, then the buffer lookup.
  if (argc != count) {
    Fail(prefix + "Illegal argument count");
  } else if (!AllReals(argc, args)) {
    Fail(prefix + "Illegal argument type");
  } else {
    VertexBuffer* buffer = VertexBuffer_Get(Int(args, 0));
    // With live false a frozen buffer passes, which vertex_delete_buffer and vertex_get_number
    // rely on.
    if (buffer != nullptr && !(live && buffer->frozen)) return buffer;
    Fail(prefix + missing);
  }
  return nullptr;
}

// ---- Vertex formats ----

struct ElementRow {
  const char* name;
  int32_t type;
  int32_t usage;
};
// The row index is AddFixed's template argument, so each add built-in reads its own type and
// usage. Registration expands over std::size of this table, so a new row is registered with no
// other change.
constexpr ElementRow kElementRows[] = {
    {"vertex_format_add_position", kVertexFloat2, kUsagePosition},
    {"vertex_format_add_position_3d", kVertexFloat3, kUsagePosition},
    {"vertex_format_add_normal", kVertexFloat3, kUsageNormal},
    {"vertex_format_add_colour", kVertexColour, kUsageColour},
    {"vertex_format_add_textcoord", kVertexFloat2, kUsageTexcoord},
};

void FormatError(const std::string& message) { ReportRuntimeError(message.c_str(), false); }

// The checks every add built-in shares after its own: a format open and room in it. The element
// is added when both pass.
void AddToOpen(const std::string& prefix, int32_t type, int32_t usage) {
  // Stops at the first error. VertexFormat_AddToOpen returning false is taken to mean the format
  // is full.
  if (!VertexFormat_IsOpen()) return FormatError(prefix + "haven't started a new format.");
  if (!VertexFormat_AddToOpen(type, usage)) FormatError(prefix + "Too many elements");
}

template <size_t I>
void AddFixed(ScriptValue* result, CInstance*, CInstance*, int32_t argc, ScriptValue*) {
  *result = RealValue(-1);
  const ElementRow& row = kElementRows[I];
  const std::string prefix = std::string(row.name) + "(): ";
  // The add built-ins return -1 whether they succeed or fail.
  if (argc != 0) return FormatError(prefix + "Illegal argument count");
  AddToOpen(prefix, row.type, row.usage);
}

void AddCustom(ScriptValue* result, CInstance*, CInstance*, int32_t argc, ScriptValue* args) {
  *result = RealValue(-1);
  const std::string prefix = "vertex_format_add_custom(): ";
  if (argc != 2) return FormatError(prefix + "Illegal argument count");
  // Argument kinds are checked before the open format, so string arguments report incorrect
  // formats even when no format was begun.
  if (!AllReals(argc, args)) return FormatError(prefix + "incorrect formats.");
  if (!VertexFormat_IsOpen()) return FormatError(prefix + "haven't started a new format.");
  if (VertexFormat_IsFull()) return FormatError(prefix + "Too many elements");
  const int32_t type = Int(args, 0), usage = Int(args, 1);
  // Type and usage must fall in the inclusive ranges bounded by the named constants, and both are
  // truncated toward zero first.
  if (type < kVertexFloat1 || type > kVertexUByte4) return FormatError(prefix + "illegal types");
  if (usage < kUsagePosition || usage > kUsageLast) return FormatError(prefix + "illegal usage");
  // Its result is not checked, since VertexFormat_IsFull was tested above.
  VertexFormat_AddToOpen(type, usage);
}

void FormatBegin(ScriptValue* result, CInstance*, CInstance*, int32_t argc, ScriptValue*) {
  *result = RealValue(-1);
  if (argc != 0) return FormatError("vertex_format_begin(): Illegal argument count");
  // Only one format can be open at a time; beginning another fails until vertex_format_end.
  if (!VertexFormat_Begin()) FormatError("vertex_format_begin(): Can't start a new format, still creating another one.");
}

void FormatEnd(ScriptValue* result, CInstance*, CInstance*, int32_t argc, ScriptValue*) {
  *result = RealValue(-1);
  if (argc != 0) return FormatError("vertex_format_end(): Illegal argument count");
  // On success the result becomes the value VertexFormat_End returns; every error leaves -1.
  if (!VertexFormat_IsOpen()) return FormatError("vertex_format_end(): Can't end format, you haven't started one yet.");
  *result = RealValue(VertexFormat_End());
}

template <size_t... I>
void RegisterFormatRows(std::index_sequence<I...>) {
  // The fixed add rows expand from kElementRows in index order, between vertex_format_end and
  // vertex_format_add_custom.
  const BuiltinSpec specs[] = {{"vertex_format_begin", FormatBegin, 0},
                               {"vertex_format_end", FormatEnd, 0},
                               {kElementRows[I].name, &AddFixed<I>, 0}...,
                               {"vertex_format_add_custom", AddCustom, 2}};
  RegisterBuiltinTable(specs);
}

// ---- Vertex buffers ----

// A fatal report when the block could not grow; answers whether the write went through.
bool Written(VertexWrite written, const char* prefix) {
  switch (written) {
    case VertexWrite::kDone: return true;
    // Each failing outcome is fatal and makes Written return false.
    case VertexWrite::kNoSuchElement: Fail(std::string(prefix) + "Vertex format does not contain selected type.\n\n"); break;
    case VertexWrite::kWritten: Fail(std::string(prefix) + "element already written, must write the whole vertex first\n\n"); break;
    case VertexWrite::kTooLarge: Fail(std::string(prefix) + "vertex buffer too large"); break;
  }
  return false;
}

// Capacity in bytes given to vertex_create_buffer. vertex_create_buffer_ext never asks for less
// than kLeastBufferBytes.
constexpr int32_t kDefaultBufferBytes = 32768;
constexpr int32_t kLeastBufferBytes = 256;

void CreateBuffer(ScriptValue* result, CInstance*, CInstance*, int32_t argc, ScriptValue*) {
  *result = RealValue(-1);
  if (argc != 0) return Fail("vertex_create_buffer: Illegal argument count");
  *result = RealValue(VertexBuffer_Create(kDefaultBufferBytes));
}

void CreateBufferExt(ScriptValue* result, CInstance*, CInstance*, int32_t argc, ScriptValue* args) {
  *result = RealValue(-1);
  if (argc != 1) return Fail("vertex_create_buffer: Illegal argument count");
  if (!AllReals(argc, args)) return Fail("vertex_create_buffer: Illegal argument type");
  const double size = args[0].real;
  // Requests below kLeastBufferBytes, including negatives and NaN, get kLeastBufferBytes. Larger
  // ones are truncated: 1000.7 gives 1000, and -5 gives 256.
  if (size > static_cast<double>(kVertexBufferMostBytes)) return Fail("vertex_create_buffer: vertex buffer too large");
  const int32_t bytes = size >= kLeastBufferBytes ? static_cast<int32_t>(size) : kLeastBufferBytes;
  *result = RealValue(VertexBuffer_Create(bytes));
}

void DeleteBuffer(ScriptValue* result, CInstance*, CInstance*, int32_t argc, ScriptValue* args) {
  *result = RealValue(-1);
  // Frozen buffers can be deleted, because live is false here.
  if (CheckedBuffer("vertex_delete_buffer: ", argc, args, 1, "Invalid vertex buffer specified", false) == nullptr) return;
  VertexBuffer_Delete(Int(args, 0));
}

void Begin(ScriptValue* result, CInstance*, CInstance*, int32_t argc, ScriptValue* args) {
  *result = RealValue(-1);
  // A frozen buffer cannot be begun, and the format index is looked up only after the buffer
  // passes.
  VertexBuffer* buffer = CheckedBuffer("vertex_begin: ", argc, args, 2, "Illegal vertex buffer specified.", true);
  if (buffer == nullptr) return;
  const VertexFormat* format = VertexFormat_Get(Int(args, 1));
  if (format == nullptr) return Fail("vertex_begin: Illegal vertex format specified.");
  VertexBuffer_Begin(buffer, format);
  *result = RealValue(0);
}

void End(ScriptValue* result, CInstance*, CInstance*, int32_t argc, ScriptValue* args) {
  *result = RealValue(-1);
  VertexBuffer* buffer = CheckedBuffer("vertex_end: ", argc, args, 1, "Illegal vertex buffer specified.", true);
  if (buffer == nullptr) return;
  // VertexBuffer_End refuses while a vertex is only partly written, and the result stays -1.
  if (!VertexBuffer_End(buffer)) return Fail("vertex_end: Must finish writing vertex before end.");
  *result = RealValue(0);
}

// One writer: the element kind it fills, its argument count and how it encodes its values.
struct WriterRow {
  // The script name, also the key by which SetWriters rebinds this writer.
  const char* name;
  VertexElementKind kind;
  // Counts the buffer argument too. It is the exact count for the checked writer and the least
  // count for the fast one.
  int32_t argc;
  int32_t (*encode)(const ScriptValue* args, uint8_t* out);  // the bytes written
};

// Values start at argument 1, after the buffer index. Each is stored as a 4-byte float in host
// byte order.
int32_t Floats(const ScriptValue* args, uint8_t* out, int32_t count) {
  for (int32_t i = 0; i < count; ++i) {
    const float f = Single(args, i + 1);
    std::memcpy(out + 4 * i, &f, 4);
  }
  return 4 * count;
}
template <int32_t N>
int32_t FloatsOf(const ScriptValue* args, uint8_t* out) {
  return Floats(args, out, N);
}
int32_t Colour(const ScriptValue* args, uint8_t* out) {
  // Argument 1 is truncated to 64 bits and cut to 32, and argument 2 is narrowed to float;
  // Colour_ToARGB combines them into one word.
  const uint32_t argb = Colour_ToARGB(static_cast<uint32_t>(num::TruncInt64(args[1].real)), Single(args, 2));
  std::memcpy(out, &argb, 4);
  return 4;
}
int32_t Argb(const ScriptValue* args, uint8_t* out) {
  // The truncated argument is stored as one 32-bit word in host byte order, with no channel
  // reordering.
  const uint32_t word = static_cast<uint32_t>(Int(args, 1));
  std::memcpy(out, &word, 4);
  return 4;
}
int32_t UByte4(const ScriptValue* args, uint8_t* out) {
  // Each byte keeps only the low 8 bits of its truncated argument: 300 gives 44, and -1 gives 255.
  for (int32_t i = 0; i < 4; ++i) out[i] = static_cast<uint8_t>(Int(args, i + 1));
  return 4;
}

// Each argc is one more than the values encoded. The float and ubyte4 rows give 0 as the usage,
// and the largest encoding, four floats, fills the writers' 16-byte arrays.
constexpr WriterRow kWriterRows[] = {
    {"vertex_position", {kUsagePosition, kVertexFloat2}, 3, &FloatsOf<2>},
    {"vertex_position_3d", {kUsagePosition, kVertexFloat3}, 4, &FloatsOf<3>},
    {"vertex_colour", {kUsageColour, kVertexColour}, 3, &Colour},
    {"vertex_argb", {kUsageColour, kVertexColour}, 2, &Argb},
    {"vertex_texcoord", {kUsageTexcoord, kVertexFloat2}, 3, &FloatsOf<2>},
    {"vertex_normal", {kUsageNormal, kVertexFloat3}, 4, &FloatsOf<3>},
    {"vertex_float1", {0, kVertexFloat1}, 2, &FloatsOf<1>},
    {"vertex_float2", {0, kVertexFloat2}, 3, &FloatsOf<2>},
    {"vertex_float3", {0, kVertexFloat3}, 4, &FloatsOf<3>},
    {"vertex_float4", {0, kVertexFloat4}, 5, &FloatsOf<4>},
    {"vertex_ubyte4", {0, kVertexUByte4}, 5, &UByte4},
};
constexpr size_t kWriterCount = sizeof(kWriterRows) / sizeof(kWriterRows[0]);

template <size_t I>
void CheckedWrite(ScriptValue* result, CInstance*, CInstance*, int32_t argc, ScriptValue* args) {
  *result = RealValue(-1);
  const WriterRow& row = kWriterRows[I];
  const char* prefix = "VERTEX BUILDER: ";
  // CheckedBuffer demands exactly row.argc real arguments and a buffer that is not frozen.
  VertexBuffer* buffer = CheckedBuffer(prefix, argc, args, row.argc, "Illegal vertex buffer specified.", true);
  if (buffer == nullptr) return;
  // A buffer that exists but is not between vertex_begin and vertex_end has no builder.
  if (buffer->builder == nullptr) return Fail("VERTEX BUILDER: Must use vertex_begin() before writing to buffer");
  uint8_t bytes[16];
  const int32_t size = row.encode(args, bytes);
  // The result becomes 0 only when the element was written.
  if (Written(VertexBuffer_WriteElement(buffer, row.kind, bytes, size), prefix)) *result = RealValue(0);
}

// The fast writer: the values go after the last ones, in call order. A call with too few
// arguments, or on a buffer that is missing, frozen or not building, writes nothing.
template <size_t I>
void FastWrite(ScriptValue* result, CInstance*, CInstance*, int32_t argc, ScriptValue* args) {
  *result = RealValue(0);
  const WriterRow& row = kWriterRows[I];
  // Extra arguments are ignored; with too few the call returns with result 0.
  if (argc < row.argc) return;
  VertexBuffer* buffer = VertexBuffer_Get(num::TruncInt32(GetArgumentReal(args, 0)));
  if (buffer == nullptr || buffer->frozen || buffer->builder == nullptr) return;
  // Arguments are copied as reals so the encoders can read .real. Five slots cover the largest
  // argc in kWriterRows.
  ScriptValue reals[5];
  for (int32_t i = 0; i < row.argc; ++i) reals[i] = RealValue(GetArgumentReal(args, i));
  uint8_t bytes[16];
  const int32_t size = row.encode(reals, bytes);
  // VertexBuffer_Append does not match the element against the format. Any failing outcome is
  // still reported as fatal through Written, while the result stays 0.
  Written(VertexBuffer_Append(buffer, bytes, size), "VERTEX BUILDER: ");
}

void GetNumber(ScriptValue* result, CInstance*, CInstance*, int32_t argc, ScriptValue* args) {
  *result = RealValue(-1);
  const VertexBuffer* buffer =
      CheckedBuffer("vertex_get_number: ", argc, args, 1, "specified vertex buffer doesn't exists", false);
  // Frozen buffers still report their vertex count, since live is false.
  if (buffer != nullptr) *result = RealValue(buffer->vertexCount);
}

void GetBufferSize(ScriptValue* result, CInstance*, CInstance*, int32_t argc, ScriptValue* args) {
  *result = RealValue(-1);
  // Has no count or kind checks: the index comes through GetArgumentInt, and a missing argument or
  // buffer is fatal.
  const VertexBuffer* buffer = argc > 0 ? VertexBuffer_Get(GetArgumentInt(args, 0)) : nullptr;
  if (buffer == nullptr) return FatalError("Vertex Buffer index is out of range");
  *result = RealValue(buffer->capacity);
}

// The byte buffer and format of a copy's first two arguments after the checks the two copies
// share; false after the fatal report of the first that fails.
bool CopySource(const std::string& prefix, int32_t argc, const ScriptValue* args, int32_t count, IBuffer** source,
                const VertexFormat** format) {
  // The same first-failure order as CheckedBuffer: count, kinds, source buffer, then format.
  if (argc != count) {
    Fail(prefix + "Illegal argument count");
  } else if (!AllReals(argc, args)) {
    Fail(prefix + "Illegal argument type");
  } else if ((*source = GetBuffer(Int(args, 0))) == nullptr) {
    Fail(prefix + "specified buffer doesn't exists");
  } else if ((*format = VertexFormat_Get(Int(args, 1))) == nullptr) {
    Fail(prefix + "specified vertex format doesn't exist");
  } else {
    return true;
  }
  return false;
}

void CreateFromBuffer(ScriptValue* result, CInstance*, CInstance*, int32_t argc, ScriptValue* args) {
  *result = RealValue(-1);
  const std::string prefix = "vertex_create_buffer_from_buffer: ";
  IBuffer* source = nullptr;
  const VertexFormat* format = nullptr;
  if (!CopySource(prefix, argc, args, 2, &source, &format)) return;
  // Copies the used part of the source from offset 0. Its vertex count is the number of whole
  // strides in it: 100 bytes at a 24-byte stride give 4 vertices.
  const int32_t bytes = source->GetUsedSize();
  if (bytes < 0 || bytes > kVertexBufferMostBytes || source->m_pData == nullptr) {
    return Fail(prefix + "could not create vertex buffer");
  }
  // A zero stride gives 0 vertices instead of a division by zero.
  const int32_t count = format->stride > 0 ? bytes / format->stride : 0;
  *result = RealValue(
      VertexBuffer_CreateFrom(source->m_pData, source->m_Size, 0, bytes, false, format, count, kLeastBufferBytes));
}

void CreateFromBufferExt(ScriptValue* result, CInstance*, CInstance*, int32_t argc, ScriptValue* args) {
  *result = RealValue(-1);
  const std::string prefix = "vertex_create_buffer_from_buffer_ext: ";
  IBuffer* source = nullptr;
  const VertexFormat* format = nullptr;
  if (!CopySource(prefix, argc, args, 4, &source, &format)) return;
  const int64_t offset = num::TruncInt64(args[2].real), count = num::TruncInt64(args[3].real);
  // Computed in 64 bits, so a large count times stride is caught by the limit checks instead of
  // wrapping.
  const int64_t bytes = count * format->stride;
  const bool wrap = source->m_Type == BUFFER_WRAP;
  // Only what the source holds: a wrap buffer runs round its end, any other must hold the range.
  const bool fits = wrap ? source->m_Size > 0 : offset >= 0 && offset + bytes <= source->m_Size;
  if (count < 0 || count > kVertexBufferMostBytes || bytes > kVertexBufferMostBytes || !fits ||
      (bytes > 0 && source->m_pData == nullptr)) {
    return Fail(prefix + "could not create vertex buffer");
  }
  // A wrap offset is reduced into the range from 0 up to the size: size 100 with offset -30 gives
  // 70, and offset 250 gives 50. Other buffers use the offset as given.
  const int32_t start = static_cast<int32_t>(wrap ? ((offset % source->m_Size) + source->m_Size) % source->m_Size : offset);
  *result = RealValue(VertexBuffer_CreateFrom(source->m_pData, source->m_Size, start, static_cast<int32_t>(bytes), wrap,
                                              format, static_cast<int32_t>(count), 0));
}

// ---- Drawing ----

// The hardware texture a submit draws with: a texture id in use gives its texture, a page-entry
// handle its page's texture; -1 and anything else none.
HardwareTexture* SubmitTexture(const ScriptValue& value) {
  const TextureHandle handle = GR_Texture_ResolveValue(value);
  if (handle.kind == TextureHandleKind::kTexture) return GR_Texture_GetHardware(handle.id);
  if (handle.kind == TextureHandleKind::kEntry) {
    // A page entry draws with the hardware texture of its texture page.
    return GR_Texture_GetHardware(TPageEntry_Read(handle.entry).texturePage);
  }
  return nullptr;
}

bool TextureKind(const ScriptValue& value) {
  const uint32_t kind = value.Kind();
  // The texture argument may be any numeric kind or a pointer, while the first two arguments must
  // be reals.
  return kind == VALUE_REAL || kind == VALUE_INT32 || kind == VALUE_INT64 || kind == VALUE_PTR;
}

void Submit(ScriptValue* result, CInstance*, CInstance*, int32_t argc, ScriptValue* args) {
  *result = RealValue(-1);
  if (argc != 3) return Fail("vertex_submit: Illegal argument count");
  if (!AllReals(2, args) || !TextureKind(args[2])) return Fail("vertex_submit: Illegal argument type");
  VertexBuffer* buffer = VertexBuffer_Get(Int(args, 0));
  if (buffer == nullptr) return Fail("vertex_submit: Illegal vertex buffer specified.");
  // A null format marks a buffer not yet finished with vertex_end.
  if (buffer->format == nullptr) return Fail("vertex_submit: Must finish with vertex_end() before submitting.");
  const int32_t kind = Int(args, 1);
  // Kinds 1 to 5 are accepted as primitives here.
  if (kind < 1 || kind > 5) return Fail("vertex_submit: Primitive type error.");
  VertexBuffer_Submit(buffer, kind, SubmitTexture(args[2]));
}

// The release-mode submit: a missing buffer, one never ended, too few arguments or a kind that is
// no primitive draws nothing.
void FastSubmit(ScriptValue* result, CInstance*, CInstance*, int32_t argc, ScriptValue* args) {
  *result = RealValue(-1);
  if (argc < 3) return;
  VertexBuffer* buffer = VertexBuffer_Get(num::TruncInt32(GetArgumentReal(args, 0)));
  const int32_t kind = num::TruncInt32(GetArgumentReal(args, 1));
  if (buffer == nullptr || buffer->format == nullptr || kind < 1 || kind > 6) return;
  VertexBuffer_Submit(buffer, kind, SubmitTexture(args[2]));
}

void Freeze(ScriptValue* result, CInstance*, CInstance*, int32_t argc, ScriptValue* args) {
  *result = RealValue(-1);
  if (argc != 1) return Fail("vertex_freeze: Illegal argument count");
  if (!AllReals(argc, args)) return Fail("vertex_freeze: Illegal argument type");
  VertexBuffer* buffer = VertexBuffer_Get(Int(args, 0));
  // The builder check comes first, so a buffer still being written gets its own message.
  if (buffer != nullptr && buffer->builder != nullptr) return Fail("vertex_freeze: must end the vertex builder first");
  if (buffer == nullptr || buffer->frozen || buffer->format == nullptr) {
    return Fail("vertex_freeze: Illegal vertex buffer specified.");
  }
  VertexBuffer_Freeze(buffer);
}

// The release-mode freeze: anything the validating one refuses does nothing.
void FastFreeze(ScriptValue* result, CInstance*, CInstance*, int32_t argc, ScriptValue* args) {
  *result = RealValue(-1);
  if (argc < 1) return;
  VertexBuffer* buffer = VertexBuffer_Get(num::TruncInt32(GetArgumentReal(args, 0)));
  if (buffer == nullptr || buffer->builder != nullptr || buffer->frozen || buffer->format == nullptr) return;
  VertexBuffer_Freeze(buffer);
}

template <size_t... I>
void SetWriters(bool checking, std::index_sequence<I...>) {
  (ReplaceBuiltinFunction(kWriterRows[I].name, checking ? &CheckedWrite<I> : &FastWrite<I>), ...);
  ReplaceBuiltinFunction("vertex_submit", checking ? &Submit : &FastSubmit);
  ReplaceBuiltinFunction("vertex_freeze", checking ? &Freeze : &FastFreeze);
}

template <size_t... I>
void RegisterBufferRows(std::index_sequence<I...>) {
  // Writers, submit and freeze are registered with the checked handlers; Vertex_SetErrorChecking
  // rebinds them by name.
  const BuiltinSpec specs[] = {
      {"vertex_create_buffer", CreateBuffer, 0},
      {"vertex_create_buffer_ext", CreateBufferExt, 1},
      {"vertex_delete_buffer", DeleteBuffer, 1},
      {"vertex_begin", Begin, 2},
      {"vertex_end", End, 1},
      {kWriterRows[I].name, &CheckedWrite<I>, kWriterRows[I].argc}...,
      {"vertex_submit", Submit, 3},
      {"vertex_freeze", Freeze, 1},
      {"vertex_get_number", GetNumber, 1},
      {"vertex_get_buffer_size", GetBufferSize, 1},
      {"vertex_create_buffer_from_buffer", CreateFromBuffer, 2},
      {"vertex_create_buffer_from_buffer_ext", CreateFromBufferExt, 4},
  };
  RegisterBuiltinTable(specs);
}

}  // namespace

// true installs the checked set, false the fast one, over every row of kWriterRows.
void Vertex_SetErrorChecking(bool on) { SetWriters(on, std::make_index_sequence<kWriterCount>{}); }

void RegisterVertexFunctions() { RegisterBufferRows(std::make_index_sequence<kWriterCount>{}); }

void RegisterVertexFormatFunctions() { RegisterFormatRows(std::make_index_sequence<std::size(kElementRows)>{}); }
