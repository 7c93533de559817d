// Compiled shader programs as the device takes them, and the register file their constants live
// in. The shader compiler (shader/Shader_Compile.h) makes a D3DShaderCode from a program text;
// CreateVertexShader and CreatePixelShader (D3D_Device.h) make a device shader from it.
//
// The register file is the device API's: per stage 256 (vertex) or 224 (pixel) float4 registers,
// 16 int4 registers and 16 bool registers, written by the Set*ShaderConstantF/I/B operations and
// kept across shader changes. At each draw the OpenGL back end copies the registers a program
// reads into the program's one uniform block by the program's copy plan.
//
// Plain data, main thread only.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "graphics/device/D3D_Types.h"

// Which half of a shader pair a program is.
enum class D3DShaderStage : uint8_t { kVertex, kPixel };

// The register sets of a constant (D3DXREGISTER_SET): float4, int4, bool, and a sampler, whose
// register is its texture unit.
enum class D3DRegisterSet : uint8_t { kFloat4, kInt4, kBool, kSampler };

// Constant classes and types (D3DXPARAMETER_CLASS, D3DXPARAMETER_TYPE), the values scripts and
// the uniform table see.
constexpr uint32_t D3DXPC_SCALAR = 0, D3DXPC_VECTOR = 1, D3DXPC_MATRIX_ROWS = 2, D3DXPC_MATRIX_COLUMNS = 3,
                   D3DXPC_OBJECT = 4, D3DXPC_STRUCT = 5;
constexpr uint32_t D3DXPT_VOID = 0, D3DXPT_BOOL = 1, D3DXPT_INT = 2, D3DXPT_FLOAT = 3, D3DXPT_SAMPLER2D = 12,
                   D3DXPT_SAMPLERCUBE = 14;

// One top-level constant of a program's table (what D3DXCONSTANT_DESC gives).
struct D3DShaderConstant {
  std::string name;
  D3DRegisterSet set = D3DRegisterSet::kFloat4;
  uint32_t registerIndex = 0;
  uint32_t registerCount = 0;
  uint32_t cls = D3DXPC_SCALAR;
  uint32_t type = D3DXPT_FLOAT;
  uint32_t rows = 1;
  uint32_t columns = 1;
  uint32_t elements = 1;
  uint32_t bytes = 0;  // rows x columns x elements x 4
};

// One step of a copy plan: `components` 4-byte values go to `offset` bytes into the stage's
// uniform block, value c to offset + 4c. Float4 and int4 sets: the first components of register
// `reg`; bool set: registers reg, reg + 1, ... (one value each, as an int 0 or 1). A matrix
// takes one step per register: with column_major (the default) register k is column k, with
// row_major row k.
struct D3DShaderCopy {
  D3DRegisterSet set = D3DRegisterSet::kFloat4;
  uint8_t components = 4;
  uint16_t reg = 0;
  uint32_t offset = 0;
};

// A compiled program: GLSL 330 core text, its table and the plan that fills its uniform block.
struct D3DShaderCode {
  D3DShaderStage stage = D3DShaderStage::kVertex;
  std::string glsl;
  // The table in declaration order; inactive constants are left out.
  std::vector<D3DShaderConstant> constants;
  // The stage's uniform block ("VertexConstants" or "PixelConstants"): its size in bytes (0:
  // the program has none) and the steps that fill it.
  std::string blockName;
  uint32_t blockBytes = 0;
  std::vector<D3DShaderCopy> plan;
};

// Register counts of the file.
constexpr uint32_t kD3DVertexFloatRegisters = 256;
constexpr uint32_t kD3DPixelFloatRegisters = 224;
constexpr uint32_t kD3DIntRegisters = 16;
constexpr uint32_t kD3DBoolRegisters = 16;

// One stage's registers.
struct D3DStageRegisters {
  float f[kD3DVertexFloatRegisters][4] = {};
  int32_t i[kD3DIntRegisters][4] = {};
  int32_t b[kD3DBoolRegisters] = {};
};

struct D3DRegisterFile {
  D3DStageRegisters vertex;
  D3DStageRegisters pixel;
};

// The setters' rule, shared by both back ends: `count` registers from `start` (float4 and int4:
// four values each; bool: one value each, non-zero stored as 1). D3DERR_INVALIDCALL, with nothing
// written, for a null source or a range past the stage's registers.
HRESULT D3D_SetConstantsF(D3DRegisterFile& file, D3DShaderStage stage, uint32_t start, const float* data,
                          uint32_t count);
HRESULT D3D_SetConstantsI(D3DRegisterFile& file, D3DShaderStage stage, uint32_t start, const int32_t* data,
                          uint32_t count);
HRESULT D3D_SetConstantsB(D3DRegisterFile& file, D3DShaderStage stage, uint32_t start, const int32_t* data,
                          uint32_t count);

// Fills `block` (code.blockBytes bytes) from the stage's registers by the code's plan. Steps
// that would write past the block are skipped.
void D3D_FillConstantBlock(const D3DShaderCode& code, const D3DStageRegisters& registers, uint8_t* block);
