// The shader built-ins: selecting a shader, finding its uniforms and samplers, setting uniform
// values, binding textures to sampler stages and the texel sizes. Errors are reported and the game
// goes on. Handles, uniform indices and sampler numbers are reals truncated toward zero; every
// uniform setter first draws the open batch and applies a pending shader, so its values go to the
// shader that draws next.
#include "function/Function_Shader.h"

#include <cstdint>
#include <string>
#include <vector>

#include "base/ErrorSink.h"
#include "code/Code_Function.h"
#include "function/Function_Args.h"
#include "graphics/Graphics_Batch.h"
#include "graphics/Graphics_D3D.h"
#include "graphics/Graphics_HardwareTexture.h"
#include "graphics/Graphics_State.h"
#include "graphics/Graphics_Texture.h"
#include "graphics/Graphics_Transform.h"
#include "graphics/TPageEntry.h"
#include "platform/Numeric.h"
#include "shader/Shader_Main.h"
#include "variable/ScriptValue.h"

namespace {

void Report(const char* message) { ReportRuntimeError(message, false); }

bool IsReal(const ScriptValue& v) { return v.Kind() == VALUE_REAL; }
int32_t Int(const ScriptValue& v) { return num::TruncInt32(v.real); }

bool AllReal(int32_t argc, const ScriptValue* args) {
  for (int32_t i = 0; i < argc; ++i) {
    if (!IsReal(args[i])) return false;
  }
  return true;
}

// The record of a handle argument after the checks of the lookup built-ins; null after a report.
ShaderRecord* CheckedShader(const ScriptValue& v) {
  ShaderRecord* record = Shader_Get(Int(v));
  if (record == nullptr) Report("Illegal shader handle");
  return record;
}

// The first row of an array argument (null when the value is no array or it has no row).
const ValueRow* FirstRow(const ScriptValue& v) {
  if (v.Kind() != VALUE_ARRAY || v.arr == nullptr || v.arr->rowCount < 1 || v.arr->rows == nullptr) return nullptr;
  return &v.arr->rows[0];
}

void ShaderSet(ScriptValue* result, CInstance*, CInstance*, int32_t argc, ScriptValue* args) {
  SetReal(result, -1.0);
  if (argc != 1) return Report("shader_set: Illegal argument count");
  if (!IsReal(args[0])) return Report("Illegal argument type");
  const int32_t handle = Int(args[0]);
  ShaderRecord* record = nullptr;
  if (handle != -1) {
    record = Shader_Get(handle);
    if (record == nullptr) return Report("Illegal shader handle");
  }
  Shader_Select(record);
  if (g_shader.differ) Shader_Apply();
}

void ShaderReset(ScriptValue* result, CInstance*, CInstance*, int32_t argc, ScriptValue*) {
  SetReal(result, -1.0);
  if (!ArgCountIn(argc, 0, 0)) return;
  GraphicsFlush();
  Shader_Select(nullptr);
  if (g_shader.differ) Shader_Apply();
}

// shader_get_uniform and shader_get_sampler_index.
template <int32_t (*Find)(const ShaderRecord*, const char*)>
void ShaderLookup(ScriptValue* result, CInstance*, CInstance*, int32_t argc, ScriptValue* args) {
  SetReal(result, -1.0);
  if (!ArgCountIn(argc, 2, 2)) return;
  if (!IsReal(args[0]) || args[1].Kind() != VALUE_STRING) return Report("Illegal argument type");
  const ShaderRecord* record = CheckedShader(args[0]);
  if (record == nullptr) return;
  SetReal(result, Find(record, args[1].str != nullptr ? args[1].str : ""));
}

// shader_set_uniform_i and shader_set_uniform_f: a uniform and 1 to 4 values.
template <bool Ints>
void ShaderSetUniform(ScriptValue* result, CInstance*, CInstance*, int32_t argc, ScriptValue* args) {
  SetReal(result, -1.0);
  if (!ArgCountIn(argc, 2, 5)) return;
  if (!AllReal(argc, args)) return Report("Illegal argument type");
  Shader_ApplyPending();
  const int32_t count = argc - 1;
  if constexpr (Ints) {
    int32_t values[4] = {};
    for (int32_t k = 0; k < count; ++k) values[k] = Int(args[k + 1]);
    Shader_SetUniformI(Int(args[0]), values, count);
  } else {
    float values[4] = {};
    for (int32_t k = 0; k < count; ++k) values[k] = num::ToFloat(args[k + 1].real);
    Shader_SetUniformF(Int(args[0]), values, count);
  }
}

// The first row of argument 1 after the array built-ins' checks, with at least `least` values;
// null after a report.
const ValueRow* CheckedArray(int32_t argc, const ScriptValue* args, int32_t least) {
  const ValueRow* row = argc == 2 && IsReal(args[0]) ? FirstRow(args[1]) : nullptr;
  if (argc != 2 || !IsReal(args[0]) || args[1].Kind() != VALUE_ARRAY) {
    Report("Illegal argument type");
    return nullptr;
  }
  if (row == nullptr || row->length < least) {
    Report("Illegal array count");
    return nullptr;
  }
  return row;
}

// shader_set_uniform_i_array and shader_set_uniform_f_array.
template <bool Ints>
void ShaderSetUniformArray(ScriptValue* result, CInstance*, CInstance*, int32_t argc, ScriptValue* args) {
  SetReal(result, -1.0);
  const ValueRow* row = CheckedArray(argc, args, 1);
  if (row == nullptr) return;
  Shader_ApplyPending();
  const int32_t n = row->length;
  if constexpr (Ints) {
    std::vector<int32_t> values(static_cast<size_t>(n));
    for (int32_t k = 0; k < n; ++k) values[k] = num::TruncInt32(GetArgumentReal(row->elements, k));
    Shader_SetUniformIArray(Int(args[0]), values.data(), n);
  } else {
    std::vector<float> values(static_cast<size_t>(n));
    for (int32_t k = 0; k < n; ++k) values[k] = num::ToFloat(GetArgumentReal(row->elements, k));
    Shader_SetUniformFArray(Int(args[0]), values.data(), n);
  }
}

void ShaderSetUniformMatrix(ScriptValue* result, CInstance*, CInstance*, int32_t argc, ScriptValue* args) {
  SetReal(result, -1.0);
  if (argc < 1 || !IsReal(args[0])) return Report("Illegal argument type");
  Shader_ApplyPending();
  Shader_SetUniformMatrices(Int(args[0]), g_graphics.transforms.matrices[kMatrixWorld].m, 1);
}

void ShaderSetUniformMatrixArray(ScriptValue* result, CInstance*, CInstance*, int32_t argc, ScriptValue* args) {
  SetReal(result, -1.0);
  if (argc != 2) return Report("shader_set_uniform_matrix: Illegal argument count");
  const ValueRow* row = CheckedArray(argc, args, 16);
  if (row == nullptr) return;
  Shader_ApplyPending();
  const int32_t matrices = row->length / 16;
  std::vector<float> values(static_cast<size_t>(matrices) * 16);
  for (int32_t k = 0; k < matrices * 16; ++k) values[k] = num::ToFloat(GetArgumentReal(row->elements, k));
  Shader_SetUniformMatrices(Int(args[0]), values.data(), matrices);
}

void ShaderIsCompiled(ScriptValue* result, CInstance*, CInstance*, int32_t argc, ScriptValue* args) {
  SetReal(result, 0.0);
  if (!ArgCountIn(argc, 1, 1)) return;
  if (!IsReal(args[0])) return Report("Illegal argument type");
  const ShaderRecord* record = CheckedShader(args[0]);
  if (record != nullptr) SetReal(result, record->hasError ? 0.0 : 1.0);
}

void ShadersAreSupported(ScriptValue* result, CInstance*, CInstance*, int32_t argc, ScriptValue*) {
  SetReal(result, 0.0);
  if (argc != 0) return Report("shaders_are_supported: Illegal argument count");
  SetReal(result, ShadersSupported() ? 1.0 : 0.0);
}

// How a texture argument of the stage built-ins reads: a texture in use, -1 or a free id below the
// table length (none), or a page-entry handle whose page texture is in use (its page); anything
// else names nothing.
enum class StageTexture { kBind, kUnbind, kNothing };
StageTexture ReadStageTexture(int64_t value, const TextureEntry** entry) {
  *entry = nullptr;
  if (value == -1) return StageTexture::kUnbind;
  const int32_t tableLength = g_graphics.textures.entries.Count();
  if (value >= 0 && value < tableLength) {
    *entry = GR_Texture_GetEntry(static_cast<int32_t>(value));
    return *entry != nullptr ? StageTexture::kBind : StageTexture::kUnbind;
  }
  const TextureHandle handle = GR_Texture_Resolve(static_cast<double>(value));
  if (handle.kind != TextureHandleKind::kEntry || handle.entry == nullptr) return StageTexture::kNothing;
  *entry = GR_Texture_GetEntry(TPageEntry_Read(handle.entry).texturePage);
  return *entry != nullptr ? StageTexture::kBind : StageTexture::kNothing;
}

bool IsTextureKind(const ScriptValue& v) {
  const ValueKind kind = v.Kind();
  return kind == VALUE_REAL || kind == VALUE_INT32 || kind == VALUE_INT64 || kind == VALUE_PTR;
}

void TextureSetStage(ScriptValue* result, CInstance*, CInstance*, int32_t argc, ScriptValue* args) {
  SetReal(result, -1.0);
  if (argc != 2) return Report("texture_set_stage: Illegal argument count");
  if (!IsReal(args[0]) || !IsTextureKind(args[1])) return Report("Illegal argument type");
  const int32_t stage = Int(args[0]);
  if (stage < 0 || stage > 8) return;
  GraphicsFlush();
  const TextureEntry* entry = nullptr;
  switch (ReadStageTexture(GetArgumentNumberOrPointer(args, 1), &entry)) {
    case StageTexture::kBind: SetTextureStage(stage, entry->texture); break;
    case StageTexture::kUnbind: SetTextureStage(stage, nullptr); break;
    case StageTexture::kNothing: break;
  }
}

// texture_get_texel_width and texture_get_texel_height: 1 / the size, 1 without a texture.
template <bool Width>
double TexelSize(const ScriptValue* texture) {
  if (!IsTextureKind(*texture)) return 1.0;
  const TextureEntry* entry = nullptr;
  if (ReadStageTexture(GetArgumentNumberOrPointer(texture, 0), &entry) != StageTexture::kBind) return 1.0;
  const int32_t size = Width ? entry->width : entry->height;
  return size > 0 ? 1.0 / size : 1.0;
}

const BuiltinSpec kShaderBuiltins[] = {
    {"shader_set", ShaderSet, -1},
    {"shader_reset", ShaderReset, -1},
    {"shader_get_uniform", ShaderLookup<GetShaderUniform>, -1},
    {"shader_get_sampler_index", ShaderLookup<GetShaderSampler>, -1},
    {"shader_set_uniform_i", ShaderSetUniform<true>, -1},
    {"shader_set_uniform_f", ShaderSetUniform<false>, -1},
    {"shader_set_uniform_i_array", ShaderSetUniformArray<true>, 2},
    {"shader_set_uniform_f_array", ShaderSetUniformArray<false>, 2},
    {"shader_set_uniform_matrix", ShaderSetUniformMatrix, 1},
    {"shader_set_uniform_matrix_array", ShaderSetUniformMatrixArray, -1},
    {"shader_is_compiled", ShaderIsCompiled, -1},
    {"shaders_are_supported", ShadersAreSupported, -1},
    {"texture_set_stage", TextureSetStage, -1},
    Bind<"texture_get_texel_width", &TexelSize<true>, Value>(),
    Bind<"texture_get_texel_height", &TexelSize<false>, Value>(),
};

}  // namespace

void RegisterShaderFunctions() { RegisterBuiltinTable(kShaderBuiltins); }
