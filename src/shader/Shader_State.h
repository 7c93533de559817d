// The shader folder's state: the table of the game's shaders (one ShaderRecord per entry of the
// shader chunk, a handle being its index), each compiled shader's device part and uniform table,
// and which shader is pending and which in force. shader/Shader_Main.h says how it is filled and
// used. The record owns the shader records, their device parts (with the device shaders they hold
// a reference to) and the uniform names; the texts it points at lie in the game image. Renewing it
// releases them, before the graphics record (and its device) goes. Main thread only.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "graphics/device/D3D_Shader.h"

class IDirect3DVertexShader9;
class IDirect3DPixelShader9;

// One entry of a shader's uniform table, from its program's constant table.
struct ShaderUniform {
  std::string name;
  int32_t handle = 0;           // the constant's index in its program's table
  bool inVertexProgram = false;  // the vertex program's constant (else the pixel program's)
  int32_t registerIndex = 0;
  int32_t registerCount = 0;
  uint32_t cls = 0;
  uint32_t type = 0;
  uint32_t bytes = 0;
  int32_t columns = 1;
  int32_t rows = 1;
  int32_t size = 1;  // columns x rows
  int32_t elements = 1;
};

// A compiled shader: the two device shaders, their programs' constant tables (the compiled code),
// and the uniform table: every constant of the vertex program, then every one of the pixel
// program, in the tables' order. Releases its device shaders when it goes.
struct ShaderDevice {
  ShaderDevice() = default;
  ~ShaderDevice();
  ShaderDevice(const ShaderDevice&) = delete;
  ShaderDevice& operator=(const ShaderDevice&) = delete;

  IDirect3DVertexShader9* vertexShader = nullptr;
  D3DShaderCode vertexCode;
  IDirect3DPixelShader9* pixelShader = nullptr;
  D3DShaderCode pixelCode;
  std::vector<ShaderUniform> uniforms;
};

// One shader of the game. Text pointers point into the game image (null: none).
struct ShaderRecord {
  ShaderRecord() = default;
  ~ShaderRecord() { delete device; }
  ShaderRecord(const ShaderRecord&) = delete;
  ShaderRecord& operator=(const ShaderRecord&) = delete;

  int32_t index = 0;
  const char* name = nullptr;
  int32_t kind = 1;
  const char* programTexts[4] = {};  // kept, not compiled
  const char* vertexText = nullptr;
  const char* pixelText = nullptr;
  const uint8_t* data7 = nullptr;  // kept, not used
  const uint8_t* data8 = nullptr;
  const uint8_t* blocks[4] = {};   // kept, not used
  uint32_t blockLengths[4] = {};
  const uint8_t* moreBlocks[2] = {};
  // Set when compiling failed ("Invalid shader" when nothing could be compiled); empty otherwise.
  std::string errorText;
  bool hasError = false;
  bool errorInPixelProgram = false;  // which half failed (false: the vertex program)
  std::vector<const char*> attributes;  // the attribute names; null for none
  ShaderDevice* device = nullptr;       // owned; only after a successful compile
  // The register of the sampler tw_BaseTexture, and the uniform indices of the built-in
  // uniforms; -1 when the shader has none.
  int32_t baseTextureSampler = -1;
  int32_t matrices = -1;
  int32_t lightDirections = -1;
  int32_t lightPositionRanges = -1;
  int32_t lightColours = -1;
  int32_t ambientColour = -1;
  int32_t lightingEnabled = -1;
};

struct ShaderState {
  ShaderState() = default;
  // Deletes every record (its device part releasing the device shaders).
  ~ShaderState();
  ShaderState(const ShaderState&) = delete;
  ShaderState& operator=(const ShaderState&) = delete;

  // The table: grows by one per loaded shader, never shrinks.
  std::vector<ShaderRecord*> table;
  ShaderRecord* pending = nullptr;  // selected by shader_set
  ShaderRecord* current = nullptr;  // in force on the device
  bool differ = false;              // pending and current differ
};
extern ShaderState& g_shader;
