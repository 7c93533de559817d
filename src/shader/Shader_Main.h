// Shaders of the game: the shader chunk ("SHDR") read into the shader table, each shader's vertex
// and pixel programs compiled into device shaders with a table of their uniforms, and the shader
// in force with the uniforms the graphics layer feeds it (matrices, lights, ambient colour, the
// lighting switch) and the sampler its draws bind their texture to. The state is g_shader
// (shader/Shader_State.h). Main thread only.
//
// Chunk layout (every offset from the start of the game image, 0 for none): u32 count n, n entry
// offsets (0: no entry and no table slot, so later handles shift down). An entry: name offset,
// kind (bit 31: an extension block follows; the kind is the low 31 bits), four program text
// offsets (kept), the vertex and the pixel program text offsets, two data offsets (kept),
// attribute count N, N attribute name offsets; with bit 31, a version V, then from V >= 1 four
// (offset, length) blocks and from V >= 2 two more (offset, word) pairs (kept, not used).
//
// Compiling: the programs of every entry go to the contained compiler (shader/Shader_Compile.h)
// in one call; then each record takes its results in order:
//   1. a missing or empty vertex or pixel text fails with no error text;
//   2. vertex messages (on success too) are written as "Error in vertex shader \"%s\":\n\n %s\n"
//      and become the error text; a vertex failure without messages has the error text
//      "D3DXCompile failed - result\n";
//   3. the vertex device shader is made;
//   4. pixel messages are written as "Error in fragment shader \"%s\"\n\n %s\n", become the
//      error text (pixel half) and are reported at once as a fatal run-time error naming the
//      shader ("FATAL ERROR in Fragment Shader compilation\n\nShaderName: ..."); a pixel failure
//      without messages has the error text "D3DXCompile failed - result\n" (pixel half);
//   5. the pixel device shader is made and the uniform table built.
// A device that refuses a shader's code fails that half with "D3DXCompile failed - result\n". A
// shader that failed with no error text gets "Invalid shader" and the console line "Invalid
// shader (is it marked as incompatible type for this target?) \"%s\":\n". A compiler crash is a
// failure with the compiler's text like any other.
#pragma once

#include <cstdint>

#include "shader/Shader_State.h"

class BoundedReader;

// Reads the shader chunk and compiles every entry (above). A bad count or entry (an offset,
// count or text outside the image) logs one line and fails that shader (or ends the table at the
// count); nothing outside the image is read. Always true.
bool Shader_LoadChunk(BoundedReader& chunk);

// Deletes every shader record (releasing its device shaders) and empties the table; no shader is
// pending or in force afterwards. The shutdown calls it before the game image and the device go.
void Shader_FreeAll();

// Installs the graphics layer's hooks (graphics/Graphics_Transform.h): the five matrices after
// every transform change, and switching the shader off and back around the drawn clear.
void Shader_InstallGraphicsHooks();

// The number of shaders; the record of a handle (null outside 0..count-1).
int32_t Shader_Count();
ShaderRecord* Shader_Get(int32_t handle);

// The uniform index of `name` in the record's table: the entry named "_" + name first, then the
// one named `name` (exact, case matters); -1 when neither exists or the record has no device part.
int32_t GetShaderUniform(const ShaderRecord* record, const char* name);
// The register of the sampler found by the same rule; -1 likewise.
int32_t GetShaderSampler(const ShaderRecord* record, const char* name);

// Makes `record` (null: none) the pending shader; the differ flag follows.
void Shader_Select(ShaderRecord* record);
// Draws the open batch and puts the pending shader in force: none switches the device shaders off
// (base-texture stage 0); a shader that failed keeps the device shaders as they are and reports
// its error text as a fatal run-time error naming the shader and the half; otherwise the device
// takes its shaders, the base-texture stage becomes its tw_BaseTexture register, and it gets the
// five matrices, the ambient colour, the lights and the lighting switch.
void Shader_Apply();
// Draws the open batch and applies the pending shader when it differs from the one in force.
void Shader_ApplyPending();
// The shader in force (null for none).
ShaderRecord* Shader_Current();

// Uniform writers on the shader in force, each starting at uniform `index`'s first register of
// its program's stage. Each answers false, writing nothing, when no shader is in force, it has no
// device part, or the index is outside its table.
// 1 to 4 values into one register, zeros after them.
bool Shader_SetUniformF(int32_t index, const float* values, int32_t count);
bool Shader_SetUniformI(int32_t index, const int32_t* values, int32_t count);
bool Shader_SetUniformB(int32_t index, bool value);
// `count` values: four-column one-row uniforms with a multiple of 4 straight; else each run of
// `columns` values fills the first components of a register (the rest zero), rows x
// ceil(count / (columns x rows)) registers, each element's block transposed for a square matrix
// of a kind-1 shader; at most the uniform's register count.
bool Shader_SetUniformFArray(int32_t index, const float* values, int32_t count);
bool Shader_SetUniformIArray(int32_t index, const int32_t* values, int32_t count);
// `count` row-major 4 x 4 matrices (16 floats each), each transposed for a 4 x 4 uniform of a
// kind-1 shader; 4 x count registers.
bool Shader_SetUniformMatrices(int32_t index, const float* matrices, int32_t count);
