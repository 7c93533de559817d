/*
 * Shader_LoadChunk reads the chunk's entries into new records appended to g_shader.table, queues
 * each complete record's vertex and pixel texts as an adjacent pair of jobs, compiles them all in
 * one contained call, and then gives each record its pair of results through TakeResults, which
 * builds the device shaders and the uniform table. A shader goes into force in two steps:
 * Shader_Select stores the pending record and the differ flag, and Shader_Apply draws the open
 * batch, makes it current, binds its device shaders and uploads the built-in uniforms. The uniform
 * writers look up the uniform in force through Writable and pass register runs to Upload, which
 * picks the constant set of the uniform's stage.
 */
#include "shader/Shader_Main.h"

#include <algorithm>
#include <cstring>
#include <utility>
#include <string>
#include <vector>

#include "base/BoundedReader.h"
#include "base/ErrorSink.h"
#include "base/VCL.h"
#include "code/Code_Error.h"
#include "graphics/Graphics_Batch.h"
#include "graphics/Graphics_State.h"
#include "graphics/Graphics_Transform.h"
#include "object/Event_State.h"
#include "shader/Shader_Compile.h"

// Each device shader is released only when it was made, so a half built by a failed compile is
// freed too.
ShaderDevice::~ShaderDevice() {
  if (vertexShader != nullptr) vertexShader->Release();
  if (pixelShader != nullptr) pixelShader->Release();
}

ShaderState::~ShaderState() {
  for (ShaderRecord* record : table) delete record;
}

namespace {

constexpr const char* kCompileFailed = "D3DXCompile failed - result\n";
constexpr const char* kInvalidShader = "Invalid shader";

const char* NameOf(const ShaderRecord* record) { return record->name != nullptr ? record->name : ""; }

// A data block of the entry kept as a pointer into the image: null for offset 0; false when it does
// not lie inside the image.
bool KeepBlock(const BoundedReader& image, uint32_t offset, uint64_t length, const uint8_t** out) {
  *out = nullptr;
  // A zero offset means the entry has no such block, so it is not an error.
  if (offset == 0) return true;
  if (!image.ImageHas(offset, length)) return false;
  *out = image.At(offset, length).Data();
  return true;
}

// Reads the entry at image offset `offset` into `record`; false (after a log line) when a field,
// a count or a text lies outside the image.
bool ReadEntry(const BoundedReader& chunk, uint32_t offset, ShaderRecord* record) {
  const int32_t index = record->index;
  if (!chunk.ImageHas(offset, 0)) {
    DebugConsole->Output("Shader_LoadChunk: shader %d lies outside the file\n", index);
    return false;
  }
  // The entry reader spans from the entry to the image's end, so a fixed field past the end turns
  // e.Ok() false instead of reading outside the image.
  BoundedReader e = chunk.At(offset, chunk.ImageSize() - offset);
  uint32_t nameOffset = 0, kindWord = 0, texts[6] = {}, data[2] = {}, attributeCount = 0;
  e.U32(&nameOffset);
  e.U32(&kindWord);
  for (uint32_t& t : texts) e.U32(&t);
  e.U32(&data[0]);
  e.U32(&data[1]);
  e.U32(&attributeCount);
  // Checking that N more words remain before the assign below means a huge attribute count from a
  // damaged entry is refused before any allocation.
  if (!e.Ok() || !e.Fits(attributeCount, 4)) {
    DebugConsole->Output("Shader_LoadChunk: shader %d is cut short\n", index);
    return false;
  }
  bool ok = chunk.TextAt(nameOffset, &record->name);
  // Bit 31 only flags the extension block, so it is stripped from the kind; for example 0x80000001
  // gives kind 1.
  record->kind = static_cast<int32_t>(kindWord & 0x7FFFFFFFu);
  // The call comes before "&& ok", so every text is still read after an earlier failure and the
  // entry reports once at the end.
  for (int k = 0; k < 4; ++k) ok = chunk.TextAt(texts[k], &record->programTexts[k]) && ok;
  ok = chunk.TextAt(texts[4], &record->vertexText) && ok;
  ok = chunk.TextAt(texts[5], &record->pixelText) && ok;
  ok = KeepBlock(chunk, data[0], 0, &record->data7) && ok;
  ok = KeepBlock(chunk, data[1], 0, &record->data8) && ok;
  record->attributes.assign(attributeCount, nullptr);
  for (uint32_t k = 0; k < attributeCount; ++k) {
    uint32_t at = 0;
    e.U32(&at);
    ok = chunk.TextAt(at, &record->attributes[k]) && ok;
  }
  if ((kindWord & 0x80000000u) != 0) {
    uint32_t version = 0;
    e.U32(&version);
    if (version >= 1) {
      for (int k = 0; k < 4; ++k) {
        uint32_t at = 0;
        e.U32(&at);
        e.U32(&record->blockLengths[k]);
        ok = KeepBlock(chunk, at, record->blockLengths[k], &record->blocks[k]) && ok;
      }
    }
    if (version >= 2) {
      for (int k = 0; k < 2; ++k) {
        // The second word of each pair is read only to keep the reader in step with the layout.
        uint32_t at = 0, unused = 0;
        e.U32(&at);
        e.U32(&unused);
        ok = KeepBlock(chunk, at, 0, &record->moreBlocks[k]) && ok;
      }
    }
  }
  if (!e.Ok() || !ok) {
    DebugConsole->Output("Shader_LoadChunk: shader %d has a field outside the file\n", index);
    return false;
  }
  return true;
}

bool HasText(const char* text) { return text != nullptr && text[0] != '\0'; }

// Reports `text` as the fatal error of a shader's compile, naming the shader and the half.
void ReportShaderError(const ShaderRecord* record, bool pixelHalf, const char* text) {
  EventScope scope(-1, kEventTypeShader, 0);
  Error_SetShaderInfo(NameOf(record), pixelHalf);
  ReportRuntimeError(text, true);
  // Clearing the shader info afterwards keeps later, unrelated errors from naming this shader.
  Error_SetShaderInfo(nullptr, false);
}

// Deleting the device part means a failed record never keeps a half-built one, so uniform lookups
// on it answer -1 and Shader_Apply reports its error instead of binding.
void Fail(ShaderRecord* record, bool pixelHalf, const std::string& text) {
  record->hasError = true;
  record->errorText = text;
  record->errorInPixelProgram = pixelHalf;
  delete record->device;
  record->device = nullptr;
}

// Vertex constants come before pixel ones, so a name declared in both stages resolves to the
// vertex entry. A uniform's index in this combined list is what lookups return, while its handle
// is its position in its own program's constant table. The built-in indices cached at the end are
// -1 for any name the shader lacks.
void BuildShaderUniformTable(ShaderRecord* record) {
  ShaderDevice* d = record->device;
  d->uniforms.clear();
  const D3DShaderCode* programs[2] = {&d->vertexCode, &d->pixelCode};
  for (int p = 0; p < 2; ++p) {
    const std::vector<D3DShaderConstant>& constants = programs[p]->constants;
    for (size_t k = 0; k < constants.size(); ++k) {
      const D3DShaderConstant& c = constants[k];
      ShaderUniform u;
      u.name = c.name;
      u.handle = static_cast<int32_t>(k);
      u.inVertexProgram = p == 0;
      u.registerIndex = static_cast<int32_t>(c.registerIndex);
      u.registerCount = static_cast<int32_t>(c.registerCount);
      u.cls = c.cls;
      u.type = c.type;
      u.bytes = c.bytes;
      u.columns = static_cast<int32_t>(c.columns);
      u.rows = static_cast<int32_t>(c.rows);
      u.size = u.columns * u.rows;
      u.elements = static_cast<int32_t>(c.elements);
      d->uniforms.push_back(std::move(u));
    }
  }
  record->baseTextureSampler = GetShaderSampler(record, "tw_BaseTexture");
  record->matrices = GetShaderUniform(record, "tw_Matrices");
  record->lightDirections = GetShaderUniform(record, "tw_Lights_Direction");
  record->lightPositionRanges = GetShaderUniform(record, "tw_Lights_PosRange");
  record->lightColours = GetShaderUniform(record, "tw_Lights_Colour");
  record->ambientColour = GetShaderUniform(record, "tw_AmbientColour");
  record->lightingEnabled = GetShaderUniform(record, "tw_LightingEnabled");
}

// Takes the two compile results of a record (steps 2 to 5 of the header's list).
void TakeResults(ShaderRecord* record, ShaderResult& vertex, ShaderResult& pixel) {
  // Only the vertex step checks for a missing device; the pixel step can call through it because
  // the vertex step has already returned on null.
  IDirect3DDevice9* device = g_graphics.device.device;
  if (!vertex.messages.empty()) {
    DebugConsole->Output("Error in vertex shader \"%s\":\n\n %s\n", NameOf(record), vertex.messages.c_str());
    Fail(record, false, vertex.messages);
    return;
  }
  if (!vertex.ok) {
    Fail(record, false, kCompileFailed);
    return;
  }
  // The part is attached before the device call so that Fail, on a refused shader, deletes it
  // along with the vertex code.
  auto* part = new ShaderDevice();
  record->device = part;
  part->vertexCode = std::move(vertex.code);
  if (device == nullptr || D3D_Failed(device->CreateVertexShader(&part->vertexCode, &part->vertexShader))) {
    Fail(record, false, kCompileFailed);
    return;
  }
  if (!pixel.messages.empty()) {
    DebugConsole->Output("Error in fragment shader \"%s\"\n\n %s\n", NameOf(record), pixel.messages.c_str());
    Fail(record, true, pixel.messages);
    ReportShaderError(record, true, record->errorText.c_str());
    return;
  }
  part->pixelCode = std::move(pixel.code);
  if (!pixel.ok || D3D_Failed(device->CreatePixelShader(&part->pixelCode, &part->pixelShader))) {
    Fail(record, true, kCompileFailed);
    return;
  }
  BuildShaderUniformTable(record);
}

int32_t FindUniform(const ShaderRecord* record, const char* name) {
  if (record == nullptr || record->device == nullptr || name == nullptr) return -1;
  const std::vector<ShaderUniform>& uniforms = record->device->uniforms;
  // The underscored name is tried over the whole table first, so with both "x" and "_x" present, a
  // lookup of "x" finds "_x".
  const std::string underscored = std::string("_") + name;
  for (size_t k = 0; k < uniforms.size(); ++k) {
    if (uniforms[k].name == underscored) return static_cast<int32_t>(k);
  }
  for (size_t k = 0; k < uniforms.size(); ++k) {
    if (uniforms[k].name == name) return static_cast<int32_t>(k);
  }
  return -1;
}

// The uniform `index` of the shader in force, or null when there is none to write.
const ShaderUniform* Writable(int32_t index) {
  const ShaderRecord* current = g_shader.current;
  // Writable checks for a device, so Upload and its callers never need to.
  if (current == nullptr || current->device == nullptr || g_graphics.device.device == nullptr) return nullptr;
  const std::vector<ShaderUniform>& uniforms = current->device->uniforms;
  if (index < 0 || static_cast<size_t>(index) >= uniforms.size()) return nullptr;
  return &uniforms[static_cast<size_t>(index)];
}

enum class Kind { kFloat, kInt, kBool };

// `registers` registers from the uniform's first one, through the variant of its stage.
void Upload(const ShaderUniform& u, Kind kind, const void* data, int32_t registers) {
  if (registers <= 0) return;
  IDirect3DDevice9* device = g_graphics.device.device;
  const auto start = static_cast<uint32_t>(u.registerIndex);
  const auto count = static_cast<uint32_t>(registers);
  const auto* f = static_cast<const float*>(data);
  const auto* i = static_cast<const int32_t*>(data);
  if (u.inVertexProgram) {
    if (kind == Kind::kFloat) device->SetVertexShaderConstantF(start, f, count);
    if (kind == Kind::kInt) device->SetVertexShaderConstantI(start, i, count);
    if (kind == Kind::kBool) device->SetVertexShaderConstantB(start, i, count);
  } else {
    if (kind == Kind::kFloat) device->SetPixelShaderConstantF(start, f, count);
    if (kind == Kind::kInt) device->SetPixelShaderConstantI(start, i, count);
    if (kind == Kind::kBool) device->SetPixelShaderConstantB(start, i, count);
  }
}

template <typename T>
bool SetSingle(int32_t index, const T* values, int32_t count, Kind kind) {
  const ShaderUniform* u = Writable(index);
  if (u == nullptr) return false;
  T buffer[4] = {};
  // Values past the fourth are dropped and missing ones stay zero: count 3 with {a, b, c} uploads
  // {a, b, c, 0}.
  for (int32_t k = 0; k < count && k < 4; ++k) buffer[k] = values[k];
  Upload(*u, kind, buffer, 1);
  return true;
}

template <typename T>
bool SetArray(int32_t index, const T* values, int32_t count, Kind kind) {
  const ShaderUniform* u = Writable(index);
  // A count of zero or less writes nothing but still answers true when the uniform exists.
  if (u == nullptr || count <= 0) return u != nullptr;
  const int32_t most = u->registerCount;
  // A one-row four-column uniform takes the data as it is, 4 values per register: 8 values make 2
  // registers, capped by registerCount.
  if (u->columns == 4 && u->rows == 1 && count % 4 == 0) {
    Upload(*u, kind, values, std::min(count / 4, most));
    return true;
  }
  const int64_t columns = u->columns > 0 ? u->columns : 1;
  const int64_t rows = u->rows > 0 ? u->rows : 1;
  const int64_t perElement = columns * rows;
  // For example, a 3-column, 1-row uniform with count 6 has perElement 3, so registers = 1 ×
  // ceil(6 / 3) = 2. The values pack as [v0 v1 v2 0 v3 v4 v5 0].
  const int64_t registers = rows * ((count + perElement - 1) / perElement);
  // Only the registers that are uploaded are packed.
  const int64_t kept = std::min<int64_t>(registers, most);
  if (kept <= 0) return true;
  std::vector<T> packed(static_cast<size_t>(kept) * 4, T{});
  for (int64_t k = 0; k < count; ++k) {
    const int64_t reg = k / columns;
    if (reg >= kept) break;
    // Value k goes to register k / columns, at component k % columns, so each run of columns
    // values starts a new 4-wide register.
    packed[static_cast<size_t>(reg * 4 + k % columns)] = values[k];
  }
  // For square uniforms of a kind-1 shader, each block of n registers is transposed in place by
  // swapping components (r, c) and (c, r). Only whole blocks that fit within the kept registers
  // are swapped.
  if (u->rows == u->columns && u->rows > 1 && u->rows <= 4 && g_shader.current->kind == 1) {
    const int64_t n = rows;
    for (int64_t first = 0; first + n <= kept; first += n) {
      for (int64_t r = 0; r < n; ++r) {
        for (int64_t c = r + 1; c < n; ++c) {
          std::swap(packed[static_cast<size_t>((first + r) * 4 + c)], packed[static_cast<size_t>((first + c) * 4 + r)]);
        }
      }
    }
  }
  Upload(*u, kind, packed.data(), static_cast<int32_t>(kept));
  return true;
}

// The five transform matrices, row-major, one after the other.
void TransformMatrices(float out[80]) {
  // Eighty floats hold five 4 × 4 matrices, so matrix k starts at out + 16k.
  for (int32_t k = 0; k < 5; ++k) std::memcpy(out + 16 * k, g_graphics.transforms.matrices[k].m, 16 * sizeof(float));
}

void UploadMatrices(const ShaderRecord* record) {
  // A shader without tw_Matrices gets no upload at all.
  if (record == nullptr || record->device == nullptr || record->matrices < 0) return;
  float m[80];
  TransformMatrices(m);
  Shader_SetUniformMatrices(record->matrices, m, 5);
}

void UploadBuiltins(const ShaderRecord* record) {
  UploadMatrices(record);
  // The base-texture stage is the tw_BaseTexture sampler's register, or -1 when the shader has
  // none.
  GR_SetBaseTextureStage(record->baseTextureSampler);
  const Scene3DState& scene = g_graphics.scene3D;
  if (record->ambientColour >= 0) {
    float ambient[4];
    // Byte k of the packed ambient becomes component k, from the low byte up. For example,
    // 0xFF0080FF gives {1, 128/255, 0, 1}.
    for (int k = 0; k < 4; ++k) ambient[k] = static_cast<float>((scene.ambient >> (8 * k)) & 0xFFu) / 255.0f;
    Shader_SetUniformF(record->ambientColour, ambient, 4);
  }
  float directions[kLights * 4], colours[kLights * 4], positions[kLights * 4];
  for (int32_t i = 0; i < kLights; ++i) {
    const LightEntry& light = scene.lights[i];
    for (int k = 0; k < 4; ++k) {
      directions[i * 4 + k] = light.direction[k];
      // Colours are scaled by the light's enabled value, so a light whose enabled value is 0
      // uploads a zero colour.
      colours[i * 4 + k] = light.colour[k] * light.enabled;
      positions[i * 4 + k] = light.positionRange[k];
    }
  }
  // The light arrays go through the array writer, so each uniform receives at most its own
  // register count of the kLights registers.
  if (record->lightDirections >= 0) Shader_SetUniformFArray(record->lightDirections, directions, kLights * 4);
  if (record->lightColours >= 0) Shader_SetUniformFArray(record->lightColours, colours, kLights * 4);
  if (record->lightPositionRanges >= 0) Shader_SetUniformFArray(record->lightPositionRanges, positions, kLights * 4);
  if (record->lightingEnabled >= 0) Shader_SetUniformB(record->lightingEnabled, g_graphics.renderStates.lighting);
}

}  // namespace

bool Shader_LoadChunk(BoundedReader& chunk) {
  uint32_t count = 0;
  // A chunk too short to hold its count adds no records; the load still answers true.
  if (!chunk.U32(&count)) {
    DebugConsole->Output("Shader_LoadChunk: the chunk is too short for its count\n");
    return true;
  }
  // Fits guarantees that all count offset words are present, so the offset reads in the loop
  // cannot run short.
  if (!chunk.Fits(count, 4)) {
    DebugConsole->Output("Shader_LoadChunk: the shader count %u does not fit the chunk\n", count);
    return true;
  }
  // Read every entry, then compile every program in one contained call.
  const size_t firstNew = g_shader.table.size();
  std::vector<ShaderJob> jobs;
  std::vector<int64_t> firstJob;  // per new record: its vertex job, -1 for none
  for (uint32_t k = 0; k < count; ++k) {
    uint32_t offset = 0;
    chunk.U32(&offset);
    // A zero offset creates no record, so the handles of later entries are one lower.
    if (offset == 0) continue;
    auto* record = new ShaderRecord();
    record->index = static_cast<int32_t>(g_shader.table.size());
    g_shader.table.push_back(record);
    const bool read = ReadEntry(chunk, offset, record);
    if (read && HasText(record->vertexText) && HasText(record->pixelText)) {
      // Job j is the record's vertex program and job j + 1 its pixel program; TakeResults depends
      // on that pairing.
      firstJob.push_back(static_cast<int64_t>(jobs.size()));
      jobs.push_back({record->vertexText, D3DShaderStage::kVertex});
      jobs.push_back({record->pixelText, D3DShaderStage::kPixel});
    } else {
      firstJob.push_back(-1);
    }
  }
  std::vector<ShaderResult> results;
  if (!jobs.empty()) results = Shader_CompileContained(jobs);
  for (size_t r = firstNew; r < g_shader.table.size(); ++r) {
    ShaderRecord* record = g_shader.table[r];
    const int64_t job = firstJob[r - firstNew];
    // If the result list does not match the jobs one to one, no pairing can be trusted, and every
    // record that had jobs fails.
    if (job >= 0 && results.size() == jobs.size()) {
      TakeResults(record, results[static_cast<size_t>(job)], results[static_cast<size_t>(job) + 1]);
    } else if (job >= 0) {
      Fail(record, false, kCompileFailed);
    }
    // A record that never reached the compiler, through a bad entry or an empty text, ends here
    // with no device part and no error, and takes the "Invalid shader" text.
    if (record->device == nullptr && !record->hasError) {
      DebugConsole->Output("Invalid shader (is it marked as incompatible type for this target?) \"%s\":\n",
                           NameOf(record));
      record->hasError = true;
      record->errorText = kInvalidShader;
    }
  }
  return true;
}

void Shader_FreeAll() {
  // The pending and current pointers are cleared below because they point at records that are now
  // deleted.
  for (ShaderRecord* record : g_shader.table) delete record;
  g_shader.table.clear();
  g_shader.pending = nullptr;
  g_shader.current = nullptr;
  g_shader.differ = false;
}

void Shader_InstallGraphicsHooks() {
  TransformShaderHooks hooks;
  hooks.matricesChanged = [] { UploadMatrices(g_shader.current); };
  hooks.switchOff = []() -> int32_t {
    // The index of the shader in force is returned so that restore can select it again. An index
    // of -1 makes Shader_Get return null, which leaves the shader off.
    const int32_t was = g_shader.current != nullptr ? g_shader.current->index : -1;
    Shader_Select(nullptr);
    Shader_Apply();
    return was;
  };
  hooks.restore = [](int32_t shader) {
    Shader_Select(Shader_Get(shader));
    Shader_Apply();
  };
  GR_SetTransformShaderHooks(hooks);
}

int32_t Shader_Count() { return static_cast<int32_t>(g_shader.table.size()); }

ShaderRecord* Shader_Get(int32_t handle) {
  if (handle < 0 || handle >= Shader_Count()) return nullptr;
  return g_shader.table[static_cast<size_t>(handle)];
}

int32_t GetShaderUniform(const ShaderRecord* record, const char* name) { return FindUniform(record, name); }

int32_t GetShaderSampler(const ShaderRecord* record, const char* name) {
  const int32_t index = FindUniform(record, name);
  // For a sampler the register index is its texture unit, which is what the base-texture stage
  // needs.
  return index < 0 ? -1 : record->device->uniforms[static_cast<size_t>(index)].registerIndex;
}

void Shader_Select(ShaderRecord* record) {
  g_shader.pending = record;
  // The differ flag compares against the shader in force, so selecting the current one again
  // clears it.
  g_shader.differ = g_shader.pending != g_shader.current;
}

void Shader_Apply() {
  // Flushing first draws the batched geometry with the shaders and constants it was built under.
  GraphicsFlush();
  g_shader.current = g_shader.pending;
  g_shader.differ = false;
  ShaderRecord* record = g_shader.current;
  IDirect3DDevice9* device = g_graphics.device.device;
  if (record == nullptr) {
    if (device != nullptr) {
      device->SetVertexShader(nullptr);
      device->SetPixelShader(nullptr);
    }
    GR_SetBaseTextureStage(0);
    return;
  }
  // A failed shader still becomes current, so each later Apply of it reports its error again while
  // the device keeps its previous shaders.
  if (record->hasError || record->device == nullptr) {
    ReportShaderError(record, record->errorInPixelProgram, record->errorText.c_str());
    return;
  }
  // Without a device the record is current but nothing is bound or uploaded.
  if (device == nullptr) return;
  device->SetVertexShader(record->device->vertexShader);
  device->SetPixelShader(record->device->pixelShader);
  UploadBuiltins(record);
}

void Shader_ApplyPending() {
  // The batch is flushed even when the pending shader is already in force.
  GraphicsFlush();
  if (g_shader.differ) Shader_Apply();
}

ShaderRecord* Shader_Current() { return g_shader.current; }

bool Shader_SetUniformF(int32_t index, const float* values, int32_t count) {
  return SetSingle(index, values, count, Kind::kFloat);
}

bool Shader_SetUniformI(int32_t index, const int32_t* values, int32_t count) {
  return SetSingle(index, values, count, Kind::kInt);
}

bool Shader_SetUniformB(int32_t index, bool value) {
  const int32_t v = value ? 1 : 0;
  const ShaderUniform* u = Writable(index);
  if (u == nullptr) return false;
  Upload(*u, Kind::kBool, &v, 1);
  return true;
}

bool Shader_SetUniformFArray(int32_t index, const float* values, int32_t count) {
  return SetArray(index, values, count, Kind::kFloat);
}

bool Shader_SetUniformIArray(int32_t index, const int32_t* values, int32_t count) {
  return SetArray(index, values, count, Kind::kInt);
}

bool Shader_SetUniformMatrices(int32_t index, const float* matrices, int32_t count) {
  const ShaderUniform* u = Writable(index);
  if (u == nullptr || count <= 0) return u != nullptr;
  const bool transpose = u->rows == 4 && u->columns == 4 && g_shader.current->kind == 1;
  // The caller's matrices are copied so that transposing does not change them; count × 16 floats
  // are read.
  std::vector<float> m(matrices, matrices + static_cast<size_t>(count) * 16);
  if (transpose) {
    for (int32_t k = 0; k < count; ++k) {
      float* block = m.data() + static_cast<size_t>(k) * 16;
      for (int r = 0; r < 4; ++r) {
        for (int c = r + 1; c < 4; ++c) std::swap(block[r * 4 + c], block[c * 4 + r]);
      }
    }
  }
  // Each matrix takes four registers, so count matrices take 4 × count registers from the
  // uniform's first.
  Upload(*u, Kind::kFloat, m.data(), 4 * count);
  return true;
}
