// The fixed-function pipeline of the OpenGL back end: the device's render, sampler and
// texture-stage states, its transforms, lights and material, and the vertex layouts, turned into
// GL state and a generated GLSL 330 program at each draw. Only the OpenGL back end includes this.
//
// States are stored when set and applied at the next Prepare, only the groups that changed:
//   - GL state: blending (one factor pair for colour and alpha, add), depth test, depth writes
//     and compare, culling (D3DCULL_CCW culls GL back faces, D3DCULL_CW front faces, with GL's
//     front faces counter-clockwise), fill mode, colour write mask, stencil, and one sampler
//     object per texture unit 0..8 (point or linear without mipmaps, repeat or clamp to edge);
//   - the program, one variant per shading mode (flat: the first vertex's colour), lighting,
//     the common stage-0 operation (texel times diffuse colour, or the diffuse colour alone
//     without a texture), stages above 0 in use, alpha testing and fog, each compiled on first
//     use, and its uniforms: the transforms with the device's clip conversion
//     (kGLClipFromDevice); the texture stages in order, from stage 0 to the last before the first
//     stage above 0 whose colour operation is disable (at most stage 7), each with its colour and
//     alpha operations (select argument 1, select argument 2, modulate, or disable: the current
//     colour; an alpha operation of disable keeps the current alpha), its arguments the stage's
//     texel, the current colour (the stage before's result; the diffuse colour at stage 0) or the
//     diffuse colour, its texture sampled from its own unit with the one coordinate set (a stage
//     without a texture reads opaque white); the alpha test (round(a x 255) compared with the
//     reference as integers); table fog, linear (end - d) / (end - start), exponential
//     1 / e^(d x density) or squared 1 / e^((d x density)^2), each held to 0..1, where the
//     distance d is the depth z, or the eye-space w when the projection's _34 is 1, the colour is
//     mixed towards the fog colour and alpha is untouched; and per-vertex lighting in camera
//     space (vertex colour as diffuse, or the material's diffuse for vertices without one; the
//     material's ambient times the ambient state and the lights' ambient; emissive; no specular;
//     normals through the inverse transpose of world x view, unnormalised; point and spot lights
//     attenuate by 1 / (a0 + a1 d + a2 d^2) and give nothing beyond their range; a spot light
//     also scales by its cone: 1 where rho, the cosine between its direction and the way from it
//     to the vertex, is above cos(theta / 2), 0 at or below cos(phi / 2), and
//     ((rho - cos(phi / 2)) / (cos(theta / 2) - cos(phi / 2)))^falloff between; the vertex alpha
//     is kept).
//   - one vertex array object per layout (FVF or declaration), its pointers set again when the
//     stream changes.
// Fog mode none draws without fog.
//
// Every call needs the back end's GL context current.
#pragma once

#include <epoxy/gl.h>

#include <cstdint>
#include <string>
#include <vector>

#include "graphics/device/D3D_Types.h"

// A vertex declaration as the pipeline draws it (D3D_Device.h describes the attributes): its
// elements as GL vertex attributes and the vertex array that points them at a buffer. The owner
// deletes the vertex array with the context current.
struct GLDeclaredLayout {
  static constexpr uint32_t kMostAttributes = 16;  // locations 0..15
  struct Attribute {
    GLuint location = 0;
    GLint components = 0;  // 1..4, or GL_BGRA for a colour word
    GLenum type = GL_FLOAT;
    GLboolean normalised = GL_FALSE;
    uint32_t offset = 0;
    char name[24] = {};  // the vertex programs' input of its usage: "a_<USAGE><index>" ("a_TEXCOORD1")
  };
  Attribute attributes[kMostAttributes];
  uint32_t count = 0;
  uint32_t vertexBytes = 0;  // the end of the furthest element
  bool normal = false, colour = false, texcoord = false;  // what the fixed program finds
  GLuint vao = 0;  // made at the first draw
  uint64_t bufferId = 0;  // what the pointers were last set for
  uint32_t offset = 0, stride = 0;
};

class GLPipeline {
 public:
  // Sets the device's default states.
  GLPipeline();
  ~GLPipeline();
  GLPipeline(const GLPipeline&) = delete;
  GLPipeline& operator=(const GLPipeline&) = delete;

  // Every state back to its default (a device reset).
  void Reset();

  // False for a number outside the device's.
  bool SetRenderState(uint32_t state, uint32_t value);
  bool SetSamplerState(uint32_t sampler, uint32_t type, uint32_t value);
  bool SetTextureStageState(uint32_t stage, uint32_t type, uint32_t value);
  bool SetLight(uint32_t index, const D3DLIGHT9& light);
  bool LightEnable(uint32_t index, bool enable);
  void SetMaterial(const D3DMATERIAL9& material);
  // index 0 view, 1 projection, 2 world.
  void SetTransform(int index, const D3DMATRIX& matrix);
  // The GL texture of stage 0..8 (0: none).
  void SetTexture(uint32_t stage, GLuint texture);

  // Before a draw of vertices of layout `fvf` (D3D_FVFSize non-zero) from `buffer` (`bufferId`
  // names the buffer object for the whole process, as GL reuses names): applies what changed
  // and makes the program and the vertex array current. False when the program cannot be made.
  bool Prepare(uint32_t fvf, GLuint buffer, uint64_t bufferId, uint32_t offset, uint32_t stride, uint32_t viewportWidth,
               uint32_t viewportHeight);

  // The layout of a declaration (D3D_DeclarationSize must accept it); false when it is refused.
  static bool BuildDeclaredLayout(const D3DVERTEXELEMENT9* elements, GLDeclaredLayout* layout);
  // Prepare for vertices laid out by a declaration; the stride must hold its vertex bytes.
  bool PrepareDeclared(GLDeclaredLayout& layout, GLuint buffer, uint64_t bufferId, uint32_t offset, uint32_t stride,
                       uint32_t viewportWidth, uint32_t viewportHeight);

  // GL's texture unit for uploads, never one the pipeline samples.
  static constexpr GLenum kUploadUnit = 15;

  // The fixed half of a program for a draw with one stage's own program (the programs of
  // shader/Shader_Compile.h): the fixed program's vertex (GL_VERTEX_SHADER) or fragment shader for
  // the current states, written to pass the programs' varyings in place of its own. The vertex
  // half writes "v_COLOR0" (the diffuse or lit colour), "v_COLOR1" (0) and "v_TEXCOORD0" to
  // "v_TEXCOORD7" (the one coordinate set, z 0 and w 1), all vec4. The fragment half reads
  // "v_COLOR0" and "v_TEXCOORD0" only where `reads` says the vertex program writes them (else
  // white and 0, 0), and fogs by the fragment's depth or w. Compiled on first use and owned by
  // the pipeline; 0 when it cannot be compiled. Its inputs are "a_position", "a_normal",
  // "a_colour" and "a_texcoord", at the fixed program's locations 0 to 3 like the programs' own
  // "a_POSITION0", "a_NORMAL0", "a_COLOR0", "a_TEXCOORD0".
  static constexpr uint32_t kReadsColour = 1, kReadsTexcoord = 2;
  GLuint FixedHalf(GLenum stage, uint32_t reads);
  // The fixed program's variant for the current states (a key for programs made with a half).
  uint32_t CurrentVariant() const { return Variant(); }
  // The fixed uniforms of a program linked with a fixed half: their locations, found once
  // (LocateProgram; the caller frees them with DeleteProgramState), and their values, loaded into
  // the current program when the states or the viewport changed since its last draw.
  struct Program;
  static Program* LocateProgram(GLuint id);
  static void DeleteProgramState(Program* program);
  void UploadFixed(Program& program, uint32_t viewportWidth, uint32_t viewportHeight);

 private:
  struct Layout;
  struct Half {
    bool vertex;
    uint32_t variant, reads;
    GLuint id;
  };
  static std::string VariantHead(uint32_t variant);
  static void Locate(Program& program, GLuint id);

  void SetDefaults();
  void ApplyFixedState();
  // Program variants, compiled on first use.
  static constexpr uint32_t kVariantFlat = 1;
  static constexpr uint32_t kVariantLighting = 2;
  static constexpr uint32_t kVariantModulate = 4;  // stage 0: texel x diffuse
  static constexpr uint32_t kVariantDiffuse = 8;   // the same without a texture
  static constexpr uint32_t kVariantAlphaTest = 16;
  static constexpr uint32_t kVariantFog = 32;
  static constexpr uint32_t kVariantStages = 64;  // stages above 0 in use
  static constexpr uint32_t kVariants = 128;
  uint32_t Variant() const;
  bool AlphaTestOn() const;
  bool FogOn() const;
  // How many stages from 1 on are in use: up to the first whose colour operation is disable.
  int32_t StagesAfterFirst() const;
  Program* ProgramFor(uint32_t variant);
  void Upload(Program& program);
  Layout& LayoutFor(uint32_t fvf);
  // Applies what changed and makes the program current; false when it cannot be made.
  bool UseProgram(uint32_t viewportWidth, uint32_t viewportHeight);
  // The constant values of the fixed program's inputs a layout leaves out.
  void SetMissingInputs(bool normal, bool colour, bool texcoord);

  uint32_t m_render[D3DRS_LAST + 1];
  uint32_t m_sampler[kD3DTextureStages][D3DSAMP_LAST + 1];
  uint32_t m_stage[kD3DTextureStages][D3DTSS_LAST + 1];
  D3DLIGHT9 m_lights[kD3DLights];
  bool m_lightOn[kD3DLights];
  D3DMATERIAL9 m_material;
  D3DMATRIX m_transforms[3];
  GLuint m_textures[kD3DTextureStages] = {};

  uint32_t m_dirty = 0;          // groups of GL state to apply
  uint32_t m_samplersDirty = 0;  // bit per unit
  uint32_t m_texturesDirty = 0;  // bit per unit
  uint64_t m_serial = 1;         // grows with every change the uniforms read
  GLuint m_samplers[kD3DTextureStages] = {};
  Program* m_programs[kVariants] = {};
  std::vector<Half> m_halves;  // fixed halves made so far
  Layout* m_layouts = nullptr;  // a short list, one per layout drawn
};
