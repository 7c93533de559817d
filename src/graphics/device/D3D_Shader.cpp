/*
 * Validates and stores shader constants into a stage's registers, and copies them into a program's
 * uniform block at each draw. The setters check the range and then write into the register file.
 * D3D_FillConstantBlock walks the program's copy plan and moves each step's registers to its byte
 * offset in the block.
 */
#include "graphics/device/D3D_Shader.h"

#include <cstring>

namespace {

D3DStageRegisters& Stage(D3DRegisterFile& file, D3DShaderStage stage) {
  return stage == D3DShaderStage::kVertex ? file.vertex : file.pixel;
}

// Compares against limit - start so start + count cannot wrap: start 250, count 10, limit 256
// gives 10 > 6, which is rejected.
bool Fits(uint32_t start, uint32_t count, uint32_t limit) {
  return start <= limit && count <= limit - start;
}

}  // namespace

HRESULT D3D_SetConstantsF(D3DRegisterFile& file, D3DShaderStage stage, uint32_t start, const float* data,
                          uint32_t count) {
  // Pixel floats stop at 224 even though each stage stores 256 rows.
  const uint32_t limit = stage == D3DShaderStage::kVertex ? kD3DVertexFloatRegisters : kD3DPixelFloatRegisters;
  if (data == nullptr || !Fits(start, count, limit)) return D3DERR_INVALIDCALL;
  std::memcpy(Stage(file, stage).f[start], data, size_t{count} * 4 * sizeof(float));
  return D3D_OK;
}

HRESULT D3D_SetConstantsI(D3DRegisterFile& file, D3DShaderStage stage, uint32_t start, const int32_t* data,
                          uint32_t count) {
  if (data == nullptr || !Fits(start, count, kD3DIntRegisters)) return D3DERR_INVALIDCALL;
  std::memcpy(Stage(file, stage).i[start], data, size_t{count} * 4 * sizeof(int32_t));
  return D3D_OK;
}

HRESULT D3D_SetConstantsB(D3DRegisterFile& file, D3DShaderStage stage, uint32_t start, const int32_t* data,
                          uint32_t count) {
  if (data == nullptr || !Fits(start, count, kD3DBoolRegisters)) return D3DERR_INVALIDCALL;
  int32_t* b = Stage(file, stage).b;
  for (uint32_t k = 0; k < count; ++k) b[start + k] = data[k] != 0 ? 1 : 0;
  return D3D_OK;
}

void D3D_FillConstantBlock(const D3DShaderCode& code, const D3DStageRegisters& registers, uint8_t* block) {
  for (const D3DShaderCopy& step : code.plan) {
    const uint32_t n = step.components > 4 ? 4 : step.components;
    // The sum is taken in 64 bits so a large offset cannot wrap and pass the check.
    if (uint64_t{step.offset} + 4ull * n > code.blockBytes) continue;
    uint8_t* to = block + step.offset;
    switch (step.set) {
      case D3DRegisterSet::kFloat4:
        if (step.reg < kD3DVertexFloatRegisters) std::memcpy(to, registers.f[step.reg], 4 * n);
        break;
      case D3DRegisterSet::kInt4:
        if (step.reg < kD3DIntRegisters) std::memcpy(to, registers.i[step.reg], 4 * n);
        break;
      case D3DRegisterSet::kBool:
        // Bool steps read n consecutive registers, one value each, so the whole run must fit.
        if (step.reg + n <= kD3DBoolRegisters) std::memcpy(to, &registers.b[step.reg], 4 * n);
        break;
      case D3DRegisterSet::kSampler: break;
    }
  }
}
