// The shader compiler: turns one program text of the game's shader language (entry "main", the
// vertex or the pixel profile) into a D3DShaderCode for the device (graphics/device/D3D_Shader.h):
// GLSL 330 core text, the constant table and the copy plan of its uniform block.
//
// The route: a pre-pass blanks what the front end does not take (texture declarations,
// sampler_state initialisers, register(cN)/register(bN)/register(iN) annotations; the register file
// assigns those registers, and register(sN) stays), keeping line numbers; the HLSL front end
// makes SPIR-V (Vulkan rules, DX9 compatibility, semantics kept, optimiser on, SPIR-V validated);
// SPIR-V is written back as GLSL 330 core with the y flip and the clip-z fix-up.
//
// What the GLSL text looks like, for the device:
//   - vertex inputs "a_<SEMANTIC><index>" (upper case: "a_POSITION0", "a_COLOR0", "a_TEXCOORD1");
//   - varyings "v_<SEMANTIC><index>" without locations (they link by name), every float varying
//     a vec4 in both stages (a shorter output padded with 0 and a w of 1), so stages whose
//     varyings differ in width, order or number link; pixel outputs "o_COLOR<n>" at location n;
//   - POSITION, PSIZE and DEPTH are gl_Position, gl_PointSize and gl_FragDepth; VPOS is the
//     pixel's integer coordinates (floor of gl_FragCoord.xy, 0 at the top row); VFACE is 1 for a
//     front-facing primitive (clockwise on screen) and -1 for a back-facing one;
//   - the program's own main is "shader_main", called from a main that sets those inputs first
//     and writes the widened outputs after;
//   - constants in one std140 uniform block per stage, "VertexConstants" or "PixelConstants";
//   - samplers named "s<register>" ("s0", "s1", ...), the register being the texture unit;
//   - the vertex program's main adds the device's half-pixel shift through the vec2 uniform
//     "u_PixelOffset" (clip-space units; the device sets it) after shader_main, so after the y
//     flip that shader_main makes at each of its returns.
//
// Registers: constants take registers in declaration order, each set counting from 0: float
// values the float4 set (one register per vector, per matrix column, or per row with
// row_major), int values the int4 set, bool values the bool set (one register per value), a
// sampler the sampler set (register(sN) when given, else the next free unit).
//
// Failures: Shader_Compile answers false with the compiler's own messages in *messages (never
// empty on failure): no main, an empty text, a failed parse or link, an error in the SPIR-V
// step, or GLSL calling a built-in that GLSL 330 core lacks (frexp). Known gaps: frexp, ldexp and texCUBEproj fail with a message; constants of struct type are
// in the table but not in the copy plan.
//
// Main thread only (the front end keeps process-wide tables; Shader_CompileInit sets them up,
// and the first compile calls it).
#pragma once

#include <string>
#include <vector>

#include "graphics/device/D3D_Shader.h"

// Sets up the front end's process tables; safe to call again.
void Shader_CompileInit();

// Compiles `text` as a `stage` program. True and *code on success; false and the messages
// otherwise. *messages also gets warnings on success.
bool Shader_Compile(const std::string& text, D3DShaderStage stage, D3DShaderCode* code, std::string* messages);

// The pre-pass alone (exposed for tests): the text with the constructs above blanked by spaces,
// newlines kept.
std::string Shader_PrePass(const std::string& text);

// Game programs are compiled contained, because the front end crashes on some malformed text.
// One warm compile runs in this process at the first call (forked children inherit its tables); one
// forked child per call compiles the jobs in order and sends each result back through a pipe. When a
// child dies, the job it was on fails with "shader compiler crashed (signal N)" (or "shader
// compiler failed" when it ended otherwise) and each remaining job gets a child of its own. The
// child only compiles: it never touches GL or anything else the process holds, and ends with
// _exit. Results come in job order; this process never crashes on a job.
struct ShaderJob {
  std::string text;
  D3DShaderStage stage = D3DShaderStage::kVertex;
};
struct ShaderResult {
  bool ok = false;
  D3DShaderCode code;
  std::string messages;
};
std::vector<ShaderResult> Shader_CompileContained(const std::vector<ShaderJob>& jobs);
