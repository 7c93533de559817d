/*
 * Translates the device's fixed-function state into GL. Render, sampler and texture-stage states
 * are stored as raw D3D values. Each draw calls Prepare or PrepareDeclared, which applies the
 * changed GL state groups, picks a shader variant from the current state (compiled and linked on
 * first use) and uploads its uniforms only when the state serial or the viewport size differs from
 * that program's last upload. Vertex layouts are vertex array objects, cached per FVF or kept in a
 * declared layout, whose attribute pointers are re-set only when the buffer, offset or stride
 * change; locations 0 to 3 are shared by every program and layout. FixedHalf builds single
 * compiled stages of the same shaders, and every method needs the GL context current, construction
 * and destruction included.
 */
#include "graphics/device/D3D_GLPipeline.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>

#include "graphics/device/D3D_Device.h"
#include "graphics/device/D3D_GL.h"

namespace {

// Groups of GL state.
constexpr uint32_t kBlend = 1, kDepth = 2, kCull = 4, kFill = 8, kColourMask = 16, kStencil = 32;

// Attribute locations of every program.
constexpr GLuint kPosition = 0, kNormal = 1, kColour = 2, kTexcoord = 3;

// Maps a render state to the group of GL state that ApplyFixedState must resend when it changes.
// States outside every group (alpha test, fog, lighting, shading and others) give 0, since they
// reach the GPU only through the variant and its uniforms, which the serial covers.
uint32_t GroupOf(uint32_t state) {
  switch (state) {
    case D3DRS_SRCBLEND:
    case D3DRS_DESTBLEND:
    case D3DRS_ALPHABLENDENABLE: return kBlend;
    case D3DRS_ZENABLE:
    case D3DRS_ZWRITEENABLE:
    case D3DRS_ZFUNC: return kDepth;
    case D3DRS_CULLMODE: return kCull;
    case D3DRS_FILLMODE: return kFill;
    case D3DRS_COLORWRITEENABLE: return kColourMask;
    // The stencil states are consecutive render-state values, so every state from enable through
    // write mask falls into this group.
    default: return state >= D3DRS_STENCILENABLE && state <= D3DRS_STENCILWRITEMASK ? kStencil : 0;
  }
}

// The blend factor; `source` tells which side it is for.
GLenum BlendFactor(uint32_t factor, bool source) {
  // Unknown factors, D3DBLEND_ZERO among them, fall to GL_ZERO.
  switch (factor) {
    case D3DBLEND_ONE: return GL_ONE;
    case D3DBLEND_SRCCOLOR: return GL_SRC_COLOR;
    case D3DBLEND_INVSRCCOLOR: return GL_ONE_MINUS_SRC_COLOR;
    case D3DBLEND_SRCALPHA: return GL_SRC_ALPHA;
    case D3DBLEND_INVSRCALPHA: return GL_ONE_MINUS_SRC_ALPHA;
    case D3DBLEND_DESTALPHA: return GL_DST_ALPHA;
    case D3DBLEND_INVDESTALPHA: return GL_ONE_MINUS_DST_ALPHA;
    case D3DBLEND_DESTCOLOR: return GL_DST_COLOR;
    case D3DBLEND_INVDESTCOLOR: return GL_ONE_MINUS_DST_COLOR;
    // GL takes the saturated alpha as a source factor only; as a destination it reads as the
    // source alpha.
    case D3DBLEND_SRCALPHASAT: return source ? GL_SRC_ALPHA_SATURATE : GL_SRC_ALPHA;
    // These two are read as source factors; ApplyFixedState replaces the destination factor when
    // one of them is the source.
    case D3DBLEND_BOTHSRCALPHA: return GL_SRC_ALPHA;
    case D3DBLEND_BOTHINVSRCALPHA: return GL_ONE_MINUS_SRC_ALPHA;
    // The blend factor is white.
    case D3DBLEND_BLENDFACTOR: return GL_ONE;
    // The inverse of a white blend factor is zero.
    case D3DBLEND_INVBLENDFACTOR: return GL_ZERO;
    // The fixed pipeline has one output: the second source colour is the source colour.
    case D3DBLEND_SRCCOLOR2: return GL_SRC_COLOR;
    case D3DBLEND_INVSRCCOLOR2: return GL_ONE_MINUS_SRC_COLOR;
    default: return GL_ZERO;
  }
}

// Unknown values, D3DCMP_ALWAYS among them, give GL_ALWAYS, so an unset zero compares as always
// passing.
GLenum Compare(uint32_t compare) {
  switch (compare) {
    case D3DCMP_NEVER: return GL_NEVER;
    case D3DCMP_LESS: return GL_LESS;
    case D3DCMP_EQUAL: return GL_EQUAL;
    case D3DCMP_LESSEQUAL: return GL_LEQUAL;
    case D3DCMP_GREATER: return GL_GREATER;
    case D3DCMP_NOTEQUAL: return GL_NOTEQUAL;
    case D3DCMP_GREATEREQUAL: return GL_GEQUAL;
    default: return GL_ALWAYS;
  }
}

// D3D's saturating operations are GL's plain INCR and DECR, which clamp at the stencil range,
// while D3D's plain INCR and DECR wrap around; KEEP and unknown operations keep the value.
GLenum StencilOp(uint32_t op) {
  switch (op) {
    case D3DSTENCILOP_ZERO: return GL_ZERO;
    case D3DSTENCILOP_REPLACE: return GL_REPLACE;
    case D3DSTENCILOP_INCRSAT: return GL_INCR;
    case D3DSTENCILOP_DECRSAT: return GL_DECR;
    case D3DSTENCILOP_INVERT: return GL_INVERT;
    case D3DSTENCILOP_INCR: return GL_INCR_WRAP;
    case D3DSTENCILOP_DECR: return GL_DECR_WRAP;
    default: return GL_KEEP;
  }
}

// Point and none give nearest; linear and every larger filter value give linear.
GLint Filter(uint32_t filter) { return filter >= D3DTEXF_LINEAR ? GL_LINEAR : GL_NEAREST; }

// Only wrap repeats; mirror, border and every other mode clamp to the edge.
GLint Address(uint32_t address) { return address == D3DTADDRESS_WRAP ? GL_REPEAT : GL_CLAMP_TO_EDGE; }

// Render states such as fog start, end and density hold float bits in a 32-bit word, and memcpy
// reinterprets them without breaking aliasing rules. Example: 0x3F800000 gives 1.0.
float FloatOf(uint32_t bits) {
  float value;
  std::memcpy(&value, &bits, sizeof value);
  return value;
}

// A zero matrix with ones at entries 0, 5, 10 and 15 of the row-major array, its diagonal.
D3DMATRIX Identity() {
  D3DMATRIX m = {};
  m.m[0] = m.m[5] = m.m[10] = m.m[15] = 1.0f;
  return m;
}

// out = a x b (row-major, row vectors).
D3DMATRIX Multiply(const D3DMATRIX& a, const D3DMATRIX& b) {
  D3DMATRIX out;
  for (int r = 0; r < 4; ++r) {
    for (int c = 0; c < 4; ++c) {
      float sum = 0.0f;
      // Row r of a times column c of b. With row vectors, v x (a x b) applies a first, so world x
      // view moves a point by world before view.
      for (int k = 0; k < 4; ++k) sum += a.m[4 * r + k] * b.m[4 * k + c];
      out.m[4 * r + c] = sum;
    }
  }
  return out;
}

// The inverse transpose of the upper 3 x 3 of m, row-major; zero when it has no inverse.
void NormalMatrix(const D3DMATRIX& m, float out[9]) {
  auto a = [&](int r, int c) { return m.m[4 * r + c]; };
  // Cofactors: the inverse is their transpose divided by the determinant, so the inverse
  // transpose is the cofactors themselves divided by it.
  const float c[9] = {
      a(1, 1) * a(2, 2) - a(1, 2) * a(2, 1),  // row 0
      a(1, 2) * a(2, 0) - a(1, 0) * a(2, 2),
      a(1, 0) * a(2, 1) - a(1, 1) * a(2, 0),
      a(0, 2) * a(2, 1) - a(0, 1) * a(2, 2),  // row 1
      a(0, 0) * a(2, 2) - a(0, 2) * a(2, 0),
      a(0, 1) * a(2, 0) - a(0, 0) * a(2, 1),
      a(0, 1) * a(1, 2) - a(0, 2) * a(1, 1),  // row 2
      a(0, 2) * a(1, 0) - a(0, 0) * a(1, 2),
      a(0, 0) * a(1, 1) - a(0, 1) * a(1, 0),
  };
  // Expanding the determinant along row 0 reuses the first row of cofactors. Example: a uniform
  // scale by 2 has cofactors of 4 on the diagonal and a determinant of 8, giving 0.5 on the
  // diagonal, which undoes the scale on normals.
  const float det = a(0, 0) * c[0] + a(0, 1) * c[1] + a(0, 2) * c[2];
  // A singular matrix, with a determinant of exactly 0, yields all zeros, so lit normals become
  // zero and only ambient and emissive light remain.
  for (int i = 0; i < 9; ++i) out[i] = det != 0.0f ? c[i] / det : 0.0f;
}

// Vertex stage text, compiled after a variant head and kGLClipFromDevice. With PROGRAM_VARYINGS it
// writes every output named v_COLOR0, v_COLOR1 and v_TEXCOORD0..7; otherwise it writes only the
// colour and the one coordinate set the built-in fragment stage reads. Lighting gives emissive +
// material ambient x (global ambient + attenuated light ambients) + vertex diffuse x attenuated
// N.L, clamped to 0..1. Between a spot light's cones the light scales by ((rho - cos(phi/2)) /
// (cos(theta/2) - cos(phi/2))) ^ falloff.
const char kVertexShader[] = R"(
in vec3 a_position;
in vec3 a_normal;
in vec4 a_colour;
in vec2 a_texcoord;
uniform mat4 u_worldView;
uniform mat4 u_projection;
#ifdef PROGRAM_VARYINGS
out vec4 v_COLOR0, v_COLOR1;
out vec4 v_TEXCOORD0, v_TEXCOORD1, v_TEXCOORD2, v_TEXCOORD3, v_TEXCOORD4, v_TEXCOORD5, v_TEXCOORD6, v_TEXCOORD7;
#define v_colour v_COLOR0
#else
SHADE out vec4 v_colour;
out vec2 v_texcoord;
#endif
#ifdef FOG
noperspective out float v_fogZ;
out float v_fogW;
#endif
#ifdef LIGHTING
uniform mat3 u_normalMatrix;
uniform vec3 u_ambient;
uniform vec3 u_materialAmbient;
uniform vec3 u_materialEmissive;
uniform int u_lightKind[8];  // 0 off, 1 point, 2 spot, 3 directional
uniform vec3 u_lightDiffuse[8];
uniform vec3 u_lightAmbient[8];
uniform vec3 u_lightPosition[8];   // camera space
uniform vec3 u_lightDirection[8];  // camera space, towards the light, unit length
uniform vec3 u_lightAttenuation[8];
uniform float u_lightRange[8];
uniform vec3 u_lightSpot[8];  // spot lights: cos(theta / 2), cos(phi / 2), falloff
vec4 Light(vec3 eye, vec3 normal, vec4 diffuse) {
  vec3 ambient = u_ambient;
  vec3 lit = vec3(0.0);
  for (int i = 0; i < 8; ++i) {
    if (u_lightKind[i] == 0) continue;
    vec3 toLight = u_lightDirection[i];
    float attenuation = 1.0;
    if (u_lightKind[i] != 3) {
      vec3 d = u_lightPosition[i] - eye;
      float distance = length(d);
      if (distance > u_lightRange[i]) continue;
      toLight = distance > 0.0 ? d / distance : vec3(0.0);
      vec3 k = u_lightAttenuation[i];
      float sum = k.x + k.y * distance + k.z * distance * distance;
      attenuation = sum > 0.0 ? 1.0 / sum : 1.0;
    }
    if (u_lightKind[i] == 2) {
      // Full inside the inner cone, nothing outside the outer one, the falloff power between.
      float rho = dot(u_lightDirection[i], toLight);
      vec3 cone = u_lightSpot[i];
      if (rho <= cone.y) continue;
      if (rho <= cone.x) attenuation *= pow((rho - cone.y) / (cone.x - cone.y), cone.z);
    }
    ambient += attenuation * u_lightAmbient[i];
    lit += attenuation * max(dot(normal, toLight), 0.0) * u_lightDiffuse[i];
  }
  vec3 colour = u_materialEmissive + u_materialAmbient * ambient + diffuse.rgb * lit;
  return vec4(clamp(colour, 0.0, 1.0), diffuse.a);
}
#endif
void main() {
  vec4 eye = u_worldView * vec4(a_position, 1.0);
  vec4 clip = u_projection * eye;
#ifdef LIGHTING
  v_colour = Light(eye.xyz, u_normalMatrix * a_normal, a_colour);
#else
  v_colour = a_colour;
#endif
#ifdef PROGRAM_VARYINGS
  // Every coordinate set is the one the vertices carry; no specular colour.
  v_COLOR1 = vec4(0.0);
  v_TEXCOORD0 = v_TEXCOORD1 = v_TEXCOORD2 = v_TEXCOORD3 = vec4(a_texcoord, 0.0, 1.0);
  v_TEXCOORD4 = v_TEXCOORD5 = v_TEXCOORD6 = v_TEXCOORD7 = vec4(a_texcoord, 0.0, 1.0);
#else
  v_texcoord = a_texcoord;
#endif
#ifdef FOG
  v_fogZ = clip.w != 0.0 ? clip.z / clip.w : 0.0;
  v_fogW = clip.w;
#endif
  gl_Position = ClipFromDevice(clip);
}
)";

// The variants: STAGE_MODULATE (texel x diffuse colour for colour and alpha), STAGE_DIFFUSE (the
// same without a texture: the diffuse colour), otherwise the general stage; ALPHA_TEST and FOG
// only when they are on, so that the common 2-D draw runs the shortest program.
const char kFragmentShader[] = R"(
#ifdef PROGRAM_VARYINGS
#ifdef HAS_COLOR0
in vec4 v_COLOR0;
#define v_colour v_COLOR0
#else
const vec4 v_colour = vec4(1.0);
#endif
#ifdef HAS_TEXCOORD0
in vec4 v_TEXCOORD0;
#define v_texcoord v_TEXCOORD0.xy
#else
const vec2 v_texcoord = vec2(0.0);
#endif
#define v_fogZ gl_FragCoord.z
#define v_fogW (1.0 / gl_FragCoord.w)
#else
SHADE in vec4 v_colour;
in vec2 v_texcoord;
#ifdef FOG
noperspective in float v_fogZ;
in float v_fogW;
#endif
#endif
uniform sampler2D u_texture;
uniform int u_hasTexture;
uniform ivec3 u_colourStage;  // operation, argument 1, argument 2
uniform ivec3 u_alphaStage;
uniform int u_alphaFunc;  // 0: no alpha test
uniform int u_alphaRef;
uniform int u_fogMode;  // 0 none, 1 by depth z, 2 by eye-space w
uniform int u_fogKind;  // 1 exponential, 2 squared exponential, 3 linear
uniform float u_fogStart;
uniform float u_fogEnd;
uniform float u_fogDensity;
uniform vec3 u_fogColour;
out vec4 o_colour;
// A stage: operation (1 disable: the current colour), argument 1, argument 2; an argument is the
// texel (2), the current colour (1) or the diffuse colour.
vec4 Stage(ivec3 stage, vec4 diffuse, vec4 current, vec4 texel) {
  if (stage.x == 1) return current;
  vec4 a = stage.y == 2 ? texel : stage.y == 1 ? current : diffuse;
  vec4 b = stage.z == 2 ? texel : stage.z == 1 ? current : diffuse;
  if (stage.x == 2) return a;
  if (stage.x == 3) return b;
  return a * b;
}
#ifdef STAGES
// Stages 1..7 in order, while they are on; each samples its own unit with the one coordinate set.
uniform int u_stageCount;
uniform ivec3 u_colourStages[7];
uniform ivec3 u_alphaStages[7];
uniform int u_stageTextures[7];
uniform sampler2D u_texture1, u_texture2, u_texture3, u_texture4, u_texture5, u_texture6, u_texture7;
vec4 Next(int k, vec4 current, sampler2D unit) {
  vec4 texel = u_stageTextures[k] != 0 ? texture(unit, v_texcoord) : vec4(1.0);
  vec4 alpha = u_alphaStages[k].x == 1 ? current : Stage(u_alphaStages[k], v_colour, current, texel);
  return vec4(Stage(u_colourStages[k], v_colour, current, texel).rgb, alpha.a);
}
#endif
bool Passes(int func, int a, int ref) {
  if (func == 1) return false;
  if (func == 2) return a < ref;
  if (func == 3) return a == ref;
  if (func == 4) return a <= ref;
  if (func == 5) return a > ref;
  if (func == 6) return a != ref;
  if (func == 7) return a >= ref;
  return true;
}
void main() {
#if defined(STAGE_MODULATE)
  vec4 colour = texture(u_texture, v_texcoord) * v_colour;
#elif defined(STAGE_DIFFUSE)
  vec4 colour = v_colour;
#else
  vec4 texel = u_hasTexture != 0 ? texture(u_texture, v_texcoord) : vec4(1.0);
  vec4 colour = vec4(Stage(u_colourStage, v_colour, v_colour, texel).rgb,
                     Stage(u_alphaStage, v_colour, v_colour, texel).a);
#endif
#ifdef STAGES
  if (u_stageCount > 0) colour = Next(0, colour, u_texture1);
  if (u_stageCount > 1) colour = Next(1, colour, u_texture2);
  if (u_stageCount > 2) colour = Next(2, colour, u_texture3);
  if (u_stageCount > 3) colour = Next(3, colour, u_texture4);
  if (u_stageCount > 4) colour = Next(4, colour, u_texture5);
  if (u_stageCount > 5) colour = Next(5, colour, u_texture6);
  if (u_stageCount > 6) colour = Next(6, colour, u_texture7);
#endif
#ifdef ALPHA_TEST
  if (!Passes(u_alphaFunc, int(floor(colour.a * 255.0 + 0.5)), u_alphaRef)) discard;
#endif
#ifdef FOG
  float d = u_fogMode == 1 ? v_fogZ : v_fogW;
  float f;
  if (u_fogKind == 3) {
    f = u_fogEnd != u_fogStart ? clamp((u_fogEnd - d) / (u_fogEnd - u_fogStart), 0.0, 1.0) : (d < u_fogEnd ? 1.0 : 0.0);
  } else {
    float e = d * u_fogDensity;
    f = clamp(exp(-(u_fogKind == 2 ? e * e : e)), 0.0, 1.0);
  }
  colour.rgb = mix(u_fogColour, colour.rgb, f);
#endif
  o_colour = colour;
}
)";

// Compiles one stage from its full source text. On failure it deletes the shader and returns 0,
// keeping no log, so callers take 0 as the failure signal.
GLuint CompileShader(GLenum kind, const std::string& text) {
  const GLuint shader = glCreateShader(kind);
  const char* source = text.c_str();
  glShaderSource(shader, 1, &source, nullptr);
  glCompileShader(shader);
  GLint ok = GL_FALSE;
  glGetShaderiv(shader, GL_COMPILE_STATUS, &ok);
  if (ok == GL_TRUE) return shader;
  glDeleteShader(shader);
  return 0;
}

}  // namespace

// One linked program: its GL id and the uniform locations Locate looked up. A uniform absent from
// the variant's text has location -1, and GL ignores glUniform calls on -1, so Upload can set
// every uniform for every variant. The serial and the viewport size record the state last uploaded
// into it.
struct GLPipeline::Program {
  GLuint id = 0;
  uint64_t serial = 0;  // the state last uploaded
  uint32_t viewportWidth = 0, viewportHeight = 0;
  GLint worldView, projection, pixelOffset, normalMatrix, ambient, materialAmbient, materialEmissive;
  GLint lightKind, lightDiffuse, lightAmbient, lightPosition, lightDirection, lightAttenuation, lightRange, lightSpot;
  GLint texture, hasTexture, colourStage, alphaStage, alphaFunc, alphaRef, fogMode, fogStart, fogEnd, fogColour;
  GLint fogKind, fogDensity, stageCount, colourStages, alphaStages, stageTextures, stageUnits[kD3DTextureStages];
};

// One vertex array object per FVF, kept in a singly linked list starting at m_layouts. The
// attribute pointers live in the VAO, so bufferId, offset and stride record what they point at,
// which lets Prepare skip glVertexAttribPointer when a draw reuses the same stream.
struct GLPipeline::Layout {
  uint32_t fvf = 0;
  GLuint vao = 0;
  uint64_t bufferId = 0;  // what the pointers were last set for
  uint32_t offset = 0, stride = 0;
  Layout* next = nullptr;
};

GLPipeline::GLPipeline() {
  // Sampler objects stay bound to their units for the pipeline's whole life; ApplyFixedState
  // changes only their parameters, and a bound sampler overrides each texture's own filter and
  // wrap settings.
  glGenSamplers(kD3DTextureStages, m_samplers);
  for (GLuint unit = 0; unit < kD3DTextureStages; ++unit) glBindSampler(unit, m_samplers[unit]);
  // D3D flat shading takes a triangle's colour from its first vertex, whereas GL's default is the
  // last.
  glProvokingVertex(GL_FIRST_VERTEX_CONVENTION);
  // Counter-clockwise front faces in GL are, after the y flip, the device's clockwise faces; the
  // cull mapping in ApplyFixedState relies on this.
  glFrontFace(GL_CCW);
  // Fills the state arrays and marks everything dirty, so the first draw sends every GL state.
  SetDefaults();
}

GLPipeline::~GLPipeline() {
  // A slot whose compile or link failed holds id 0, and GL ignores glDeleteProgram(0).
  for (Program*& program : m_programs) {
    if (program != nullptr) glDeleteProgram(program->id);
    delete program;
    program = nullptr;
  }
  for (const Half& half : m_halves) glDeleteShader(half.id);
  while (m_layouts != nullptr) {
    Layout* next = m_layouts->next;
    glDeleteVertexArrays(1, &m_layouts->vao);
    delete m_layouts;
    m_layouts = next;
  }
  // Frees everything first, then unbinds the program, the VAO and the samplers before deleting the
  // samplers.
  glUseProgram(0);
  glBindVertexArray(0);
  for (GLuint unit = 0; unit < kD3DTextureStages; ++unit) glBindSampler(unit, 0);
  glDeleteSamplers(kD3DTextureStages, m_samplers);
}

// A device reset puts back only the recorded states; programs, halves and layouts survive, and the
// raised serial makes each program upload again at its next use.
void GLPipeline::Reset() { SetDefaults(); }

void GLPipeline::SetDefaults() {
  // Every render state not listed below starts at 0, so blending, alpha test, fog and stencil are
  // off and the ambient colour is black.
  std::memset(m_render, 0, sizeof m_render);
  const uint32_t oneBits = 0x3F800000u;  // 1.0f
  const struct {
    uint32_t state, value;
  } defaults[] = {
      {D3DRS_ZENABLE, 1},
      {D3DRS_FILLMODE, D3DFILL_SOLID},
      {D3DRS_SHADEMODE, D3DSHADE_GOURAUD},
      {D3DRS_ZWRITEENABLE, 1},
      {D3DRS_SRCBLEND, D3DBLEND_ONE},
      {D3DRS_DESTBLEND, D3DBLEND_ZERO},
      {D3DRS_CULLMODE, D3DCULL_CCW},
      {D3DRS_ZFUNC, D3DCMP_LESSEQUAL},
      {D3DRS_ALPHAFUNC, D3DCMP_ALWAYS},
      {D3DRS_FOGEND, oneBits},
      {D3DRS_STENCILFAIL, D3DSTENCILOP_KEEP},
      {D3DRS_STENCILZFAIL, D3DSTENCILOP_KEEP},
      {D3DRS_STENCILPASS, D3DSTENCILOP_KEEP},
      {D3DRS_STENCILFUNC, D3DCMP_ALWAYS},
      {D3DRS_STENCILMASK, 0xFFFFFFFFu},
      {D3DRS_STENCILWRITEMASK, 0xFFFFFFFFu},
      {D3DRS_LIGHTING, 1},
      {D3DRS_COLORWRITEENABLE, 15},
  };
  // State numbers index m_render directly, so each listed state must be at most D3DRS_LAST.
  for (const auto& d : defaults) m_render[d.state] = d.value;
  for (uint32_t unit = 0; unit < kD3DTextureStages; ++unit) {
    uint32_t* s = m_sampler[unit];
    std::memset(s, 0, sizeof m_sampler[unit]);
    // Every unit starts with wrapping addresses and point filters.
    s[D3DSAMP_ADDRESSU] = s[D3DSAMP_ADDRESSV] = s[D3DSAMP_ADDRESSW] = D3DTADDRESS_WRAP;
    s[D3DSAMP_MAGFILTER] = s[D3DSAMP_MINFILTER] = D3DTEXF_POINT;
    uint32_t* t = m_stage[unit];
    std::memset(t, 0, sizeof m_stage[unit]);
    // Stage 0 multiplies the texture by the current colour and selects the texture's alpha; every
    // later stage is disabled, so StagesAfterFirst starts at 0.
    t[D3DTSS_COLOROP] = unit == 0 ? D3DTOP_MODULATE : D3DTOP_DISABLE;
    t[D3DTSS_ALPHAOP] = unit == 0 ? D3DTOP_SELECTARG1 : D3DTOP_DISABLE;
    t[D3DTSS_COLORARG1] = t[D3DTSS_ALPHAARG1] = D3DTA_TEXTURE;
    t[D3DTSS_COLORARG2] = t[D3DTSS_ALPHAARG2] = D3DTA_CURRENT;
    m_textures[unit] = 0;
  }
  // Each light defaults to a white directional light shining along +z, switched off; its settings
  // matter only once LightEnable turns it on.
  for (uint32_t i = 0; i < kD3DLights; ++i) {
    m_lights[i] = D3DLIGHT9{};
    m_lights[i].Type = D3DLIGHT_DIRECTIONAL;
    m_lights[i].Diffuse = {1.0f, 1.0f, 1.0f, 0.0f};
    m_lights[i].Direction = {0.0f, 0.0f, 1.0f};
    m_lightOn[i] = false;
  }
  m_material = D3DMATERIAL9{};
  for (D3DMATRIX& m : m_transforms) m = Identity();
  // Every bit set: each GL state group, sampler and texture binding is resent at the next
  // ApplyFixedState, and the raised serial makes every program upload again.
  m_dirty = ~0u;
  // (1 << stages) - 1 sets one bit per texture unit.
  m_samplersDirty = m_texturesDirty = (1u << kD3DTextureStages) - 1;
  ++m_serial;
}

// Returns false only for a state past D3DRS_LAST. Storing the value already held changes nothing,
// so repeated identical calls cost no upload. Any change raises the serial, because a state
// outside every group can still change the variant or a uniform.
bool GLPipeline::SetRenderState(uint32_t state, uint32_t value) {
  if (state > D3DRS_LAST) return false;
  if (m_render[state] != value) {
    m_render[state] = value;
    m_dirty |= GroupOf(state);
    ++m_serial;
  }
  return true;
}

// Sampler states live only in GL sampler objects, not in uniforms, so a change marks that unit's
// bit and leaves the serial alone.
bool GLPipeline::SetSamplerState(uint32_t sampler, uint32_t type, uint32_t value) {
  if (sampler >= kD3DTextureStages || type > D3DSAMP_LAST) return false;
  if (m_sampler[sampler][type] != value) {
    m_sampler[sampler][type] = value;
    m_samplersDirty |= 1u << sampler;
  }
  return true;
}

// Unlike render states, every call raises the serial even when the value is unchanged, because
// stage states feed both the variant and the stage uniforms.
bool GLPipeline::SetTextureStageState(uint32_t stage, uint32_t type, uint32_t value) {
  if (stage >= kD3DTextureStages || type > D3DTSS_LAST) return false;
  m_stage[stage][type] = value;
  ++m_serial;
  return true;
}

// The light is copied whole; an index at or past kD3DLights returns false and changes nothing.
bool GLPipeline::SetLight(uint32_t index, const D3DLIGHT9& light) {
  if (index >= kD3DLights) return false;
  m_lights[index] = light;
  ++m_serial;
  return true;
}

// A light that is off uploads kind 0, so switching it changes a uniform and raises the serial.
bool GLPipeline::LightEnable(uint32_t index, bool enable) {
  if (index >= kD3DLights) return false;
  m_lightOn[index] = enable;
  ++m_serial;
  return true;
}

void GLPipeline::SetMaterial(const D3DMATERIAL9& material) {
  m_material = material;
  ++m_serial;
}

// The index is not checked, so the caller must pass a valid slot of m_transforms. Upload reads
// slot 0 as the view, 1 as the projection and 2 as the world.
void GLPipeline::SetTransform(int index, const D3DMATRIX& matrix) {
  m_transforms[index] = matrix;
  ++m_serial;
}

// Texture 0 means none: it moves stage 0 from the modulate to the diffuse variant and clears
// u_hasTexture. Only a different texture marks the unit for rebinding and raises the serial, and
// the stage is not checked against the number of units.
void GLPipeline::SetTexture(uint32_t stage, GLuint texture) {
  if (m_textures[stage] == texture) return;
  m_textures[stage] = texture;
  m_texturesDirty |= 1u << stage;
  ++m_serial;
}

// Sends the GL state of each dirty group, then the parameters of changed samplers and the textures
// of changed units, and clears all three dirty masks. It must run before each draw so that GL
// matches the recorded states.
void GLPipeline::ApplyFixedState() {
  const uint32_t* rs = m_render;
  if (m_dirty & kBlend) {
    if (rs[D3DRS_ALPHABLENDENABLE] != 0) {
      glEnable(GL_BLEND);
    } else {
      glDisable(GL_BLEND);
    }
    const uint32_t src = rs[D3DRS_SRCBLEND];
    GLenum source = BlendFactor(src, true);
    GLenum destination = BlendFactor(rs[D3DRS_DESTBLEND], false);
    // These two source factors set the destination factor too.
    if (src == D3DBLEND_BOTHSRCALPHA) destination = GL_ONE_MINUS_SRC_ALPHA;
    // Example: SRCBLEND = BOTHINVSRCALPHA gives a source factor of 1 - source alpha and a
    // destination factor of source alpha, whatever DESTBLEND holds.
    if (src == D3DBLEND_BOTHINVSRCALPHA) destination = GL_SRC_ALPHA;
    glBlendEquation(GL_FUNC_ADD);
    glBlendFunc(source, destination);
  }
  if (m_dirty & kDepth) {
    if (rs[D3DRS_ZENABLE] != 0) {
      glEnable(GL_DEPTH_TEST);
    } else {
      glDisable(GL_DEPTH_TEST);
    }
    glDepthMask(rs[D3DRS_ZWRITEENABLE] != 0 ? GL_TRUE : GL_FALSE);
    glDepthFunc(Compare(rs[D3DRS_ZFUNC]));
  }
  if (m_dirty & kCull) {
    // The device's front faces are clockwise on screen, which GL sees counter-clockwise.
    const uint32_t cull = rs[D3DRS_CULLMODE];
    // Example: the default D3DCULL_CCW culls GL's back faces, which with glFrontFace(GL_CCW) are
    // clockwise in GL and so counter-clockwise in the device; D3DCULL_NONE and unknown values turn
    // culling off.
    if (cull == D3DCULL_CW || cull == D3DCULL_CCW) {
      glEnable(GL_CULL_FACE);
      glCullFace(cull == D3DCULL_CCW ? GL_BACK : GL_FRONT);
    } else {
      glDisable(GL_CULL_FACE);
    }
  }
  if (m_dirty & kFill) {
    const uint32_t fill = rs[D3DRS_FILLMODE];
    // Point and wireframe map to GL's point and line modes; solid and any other value fill.
    glPolygonMode(GL_FRONT_AND_BACK, fill == D3DFILL_POINT ? GL_POINT : fill == D3DFILL_WIREFRAME ? GL_LINE : GL_FILL);
  }
  if (m_dirty & kColourMask) {
    const uint32_t mask = rs[D3DRS_COLORWRITEENABLE];
    // Bits 0 to 3 of the mask are red, green, blue and alpha; the default of 15 writes all four.
    glColorMask((mask & 1) != 0, (mask & 2) != 0, (mask & 4) != 0, (mask & 8) != 0);
  }
  if (m_dirty & kStencil) {
    if (rs[D3DRS_STENCILENABLE] != 0) {
      glEnable(GL_STENCIL_TEST);
    } else {
      glDisable(GL_STENCIL_TEST);
    }
    const uint32_t ref = rs[D3DRS_STENCILREF];
    // The framebuffers here have at most 8 stencil bits, so the reference is clamped to 255, which
    // also keeps it inside a GLint. Example: a reference of 300 becomes 255.
    glStencilFunc(Compare(rs[D3DRS_STENCILFUNC]), static_cast<GLint>(ref > 255 ? 255 : ref), rs[D3DRS_STENCILMASK]);
    glStencilOp(StencilOp(rs[D3DRS_STENCILFAIL]), StencilOp(rs[D3DRS_STENCILZFAIL]), StencilOp(rs[D3DRS_STENCILPASS]));
    glStencilMask(rs[D3DRS_STENCILWRITEMASK]);
  }
  m_dirty = 0;
  // Only the two filters and the U and V wrap modes reach the sampler; W addressing and the other
  // sampler states are stored but not sent.
  for (uint32_t unit = 0; unit < kD3DTextureStages; ++unit) {
    const uint32_t bit = 1u << unit;
    if (m_samplersDirty & bit) {
      const uint32_t* s = m_sampler[unit];
      glSamplerParameteri(m_samplers[unit], GL_TEXTURE_MAG_FILTER, Filter(s[D3DSAMP_MAGFILTER]));
      glSamplerParameteri(m_samplers[unit], GL_TEXTURE_MIN_FILTER, Filter(s[D3DSAMP_MINFILTER]));
      glSamplerParameteri(m_samplers[unit], GL_TEXTURE_WRAP_S, Address(s[D3DSAMP_ADDRESSU]));
      glSamplerParameteri(m_samplers[unit], GL_TEXTURE_WRAP_T, Address(s[D3DSAMP_ADDRESSV]));
    }
    if (m_texturesDirty & bit) {
      // Each binding selects its unit first, so the active texture unit is left at the last unit
      // rebound.
      glActiveTexture(GL_TEXTURE0 + unit);
      glBindTexture(GL_TEXTURE_2D, m_textures[unit]);
    }
  }
  m_samplersDirty = m_texturesDirty = 0;
}

// The defines of a variant's program text.
std::string GLPipeline::VariantHead(uint32_t variant) {
  // #version must come first in GLSL text, so the head starts with it and goes in front of the
  // shader body. Each variant bit adds one define, and SHADE becomes the colour's interpolation
  // qualifier.
  std::string head = "#version 330 core\n";
  head += (variant & kVariantFlat) ? "#define SHADE flat\n" : "#define SHADE smooth\n";
  if (variant & kVariantLighting) head += "#define LIGHTING\n";
  if (variant & kVariantModulate) head += "#define STAGE_MODULATE\n";
  if (variant & kVariantDiffuse) head += "#define STAGE_DIFFUSE\n";
  if (variant & kVariantAlphaTest) head += "#define ALPHA_TEST\n";
  if (variant & kVariantFog) head += "#define FOG\n";
  if (variant & kVariantStages) head += "#define STAGES\n";
  return head;
}

// Returns one compiled stage, vertex or fragment, of the current state's variant in the
// PROGRAM_VARYINGS form, compiled at most once per key and kept in m_halves. reads tells which
// inputs the fragment stage takes: without kReadsColour the colour is constant white, and without
// kReadsTexcoord the coordinates are (0, 0).
GLuint GLPipeline::FixedHalf(GLenum stage, uint32_t reads) {
  const uint32_t variant = Variant();
  const bool vertex = stage == GL_VERTEX_SHADER;
  // The vertex stage writes every output whatever is read, so reads is dropped from its key and
  // one vertex stage serves each variant.
  if (vertex) reads = 0;
  for (const Half& half : m_halves)
    if (half.vertex == vertex && half.variant == variant && half.reads == reads) return half.id;
  std::string head = VariantHead(variant) + "#define PROGRAM_VARYINGS\n";
  if (reads & kReadsColour) head += "#define HAS_COLOR0\n";
  if (reads & kReadsTexcoord) head += "#define HAS_TEXCOORD0\n";
  const GLuint id = vertex ? CompileShader(stage, head + kGLClipFromDevice + kVertexShader)
                           : CompileShader(stage, head + kFragmentShader);
  // A failed compile is cached as well, with id 0, so the same key returns 0 at once instead of
  // compiling again.
  m_halves.push_back({vertex, variant, reads, id});
  return id;
}

// Looks up the uniform locations of a program linked outside this class and returns a new record
// for it, which the caller owns and frees with DeleteProgramState.
GLPipeline::Program* GLPipeline::LocateProgram(GLuint id) {
  Program* p = new Program;
  Locate(*p, id);
  return p;
}

void GLPipeline::DeleteProgramState(Program* program) { delete program; }

// Uploads the fixed-function uniforms into such a program only when the serial or the viewport
// size differs from its last upload. glUniform writes the current program, so this program must
// already be in use.
void GLPipeline::UploadFixed(Program& program, uint32_t viewportWidth, uint32_t viewportHeight) {
  if (program.serial == m_serial && program.viewportWidth == viewportWidth && program.viewportHeight == viewportHeight)
    return;
  program.serial = m_serial;
  program.viewportWidth = viewportWidth;
  program.viewportHeight = viewportHeight;
  Upload(program);
}

GLPipeline::Program* GLPipeline::ProgramFor(uint32_t variant) {
  Program*& slot = m_programs[variant];
  // An existing slot with id 0 is a variant that failed to compile or link; it stays null rather
  // than being rebuilt at every draw.
  if (slot != nullptr) return slot->id != 0 ? slot : nullptr;
  // The slot is filled before compiling, so the failure paths below leave it with id 0.
  slot = new Program;
  const std::string head = VariantHead(variant);
  const GLuint vs = CompileShader(GL_VERTEX_SHADER, head + kGLClipFromDevice + kVertexShader);
  const GLuint fs = CompileShader(GL_FRAGMENT_SHADER, head + kFragmentShader);
  if (vs == 0 || fs == 0) {
    if (vs != 0) glDeleteShader(vs);
    if (fs != 0) glDeleteShader(fs);
    return nullptr;
  }
  const GLuint id = glCreateProgram();
  glAttachShader(id, vs);
  glAttachShader(id, fs);
  // Binding the locations before linking fixes 0 to 3 in every program, which the cached vertex
  // array objects depend on.
  glBindAttribLocation(id, kPosition, "a_position");
  glBindAttribLocation(id, kNormal, "a_normal");
  glBindAttribLocation(id, kColour, "a_colour");
  glBindAttribLocation(id, kTexcoord, "a_texcoord");
  glLinkProgram(id);
  // Shaders attached to a linked program are only flagged for deletion; GL frees them with the
  // program.
  glDeleteShader(vs);
  glDeleteShader(fs);
  GLint ok = GL_FALSE;
  glGetProgramiv(id, GL_LINK_STATUS, &ok);
  if (ok != GL_TRUE) {
    glDeleteProgram(id);
    return nullptr;
  }
  Locate(*slot, id);
  return slot;
}

void GLPipeline::Locate(Program& p, GLuint id) {
  p.id = id;
  // glGetUniformLocation gives -1 for a name the program lacks or has optimised away; the -1 stays
  // in the record, and later glUniform calls on it are ignored.
  auto at = [id](const char* name) { return glGetUniformLocation(id, name); };
  p.worldView = at("u_worldView");
  p.projection = at("u_projection");
  p.pixelOffset = at("u_pixelOffset");
  p.normalMatrix = at("u_normalMatrix");
  p.ambient = at("u_ambient");
  p.materialAmbient = at("u_materialAmbient");
  p.materialEmissive = at("u_materialEmissive");
  p.lightKind = at("u_lightKind");
  p.lightDiffuse = at("u_lightDiffuse");
  p.lightAmbient = at("u_lightAmbient");
  p.lightPosition = at("u_lightPosition");
  p.lightDirection = at("u_lightDirection");
  p.lightAttenuation = at("u_lightAttenuation");
  p.lightRange = at("u_lightRange");
  p.lightSpot = at("u_lightSpot");
  p.texture = at("u_texture");
  p.hasTexture = at("u_hasTexture");
  p.colourStage = at("u_colourStage");
  p.alphaStage = at("u_alphaStage");
  p.alphaFunc = at("u_alphaFunc");
  p.alphaRef = at("u_alphaRef");
  p.fogMode = at("u_fogMode");
  p.fogStart = at("u_fogStart");
  p.fogEnd = at("u_fogEnd");
  p.fogColour = at("u_fogColour");
  p.fogKind = at("u_fogKind");
  p.fogDensity = at("u_fogDensity");
  p.stageCount = at("u_stageCount");
  p.colourStages = at("u_colourStages");
  p.alphaStages = at("u_alphaStages");
  p.stageTextures = at("u_stageTextures");
  // Unit 0 samples through u_texture, so only units from 1 up get a u_textureN location, and
  // stageUnits[0] is left unset.
  for (uint32_t unit = 1; unit < kD3DTextureStages; ++unit) {
    p.stageUnits[unit] = at(("u_texture" + std::to_string(unit)).c_str());
  }
}

// Writes every fixed-function uniform of p from the recorded state; p must be the current program.
// Light positions and directions go to camera space on the CPU, so the shader lights in eye
// coordinates.
void GLPipeline::Upload(Program& p) {
  const uint32_t* rs = m_render;
  const D3DMATRIX& view = m_transforms[0];
  const D3DMATRIX& projection = m_transforms[1];
  // World applies before view: a row vector is multiplied by world, then by view.
  const D3DMATRIX worldView = Multiply(m_transforms[2], view);
  // Row-major matrices with row vectors arrive in GLSL transposed, so `m * v` there is v x M.
  glUniformMatrix4fv(p.worldView, 1, GL_FALSE, worldView.m);
  glUniformMatrix4fv(p.projection, 1, GL_FALSE, projection.m);
  // Example: an 800-pixel-wide viewport spans 2 in GL's -1..1 range, so a pixel is 2/800 wide and
  // 1/800 is half a pixel. A zero size sends 0 instead of dividing by zero.
  glUniform2f(p.pixelOffset, p.viewportWidth > 0 ? 1.0f / static_cast<float>(p.viewportWidth) : 0.0f,
              p.viewportHeight > 0 ? 1.0f / static_cast<float>(p.viewportHeight) : 0.0f);

  glUniform1i(p.texture, 0);
  glUniform1i(p.hasTexture, m_textures[0] != 0 ? 1 : 0);
  const uint32_t* stage = m_stage[0];
  // The raw D3D numbers go to the shader, which compares them directly. Operation 1 disables, 2
  // selects argument 1, 3 selects argument 2 and any other value multiplies; argument 2 is the
  // texel, 1 the current colour and any other value the diffuse colour.
  glUniform3i(p.colourStage, static_cast<GLint>(stage[D3DTSS_COLOROP]), static_cast<GLint>(stage[D3DTSS_COLORARG1]),
              static_cast<GLint>(stage[D3DTSS_COLORARG2]));
  glUniform3i(p.alphaStage, static_cast<GLint>(stage[D3DTSS_ALPHAOP]), static_cast<GLint>(stage[D3DTSS_ALPHAARG1]),
              static_cast<GLint>(stage[D3DTSS_ALPHAARG2]));

  // Only the STAGES variant has u_stageCount; in every other variant its location is -1 and this
  // block is skipped.
  if (p.stageCount >= 0) {
    const int32_t count = StagesAfterFirst();
    // Seven stages of three values each; entries past count stay zero, and the shader never reads
    // them.
    GLint colourStages[21] = {}, alphaStages[21] = {}, textures[7] = {};
    for (int32_t k = 0; k < count; ++k) {
      const uint32_t* t = m_stage[k + 1];
      const uint32_t colour[3] = {t[D3DTSS_COLOROP], t[D3DTSS_COLORARG1], t[D3DTSS_COLORARG2]};
      const uint32_t alpha[3] = {t[D3DTSS_ALPHAOP], t[D3DTSS_ALPHAARG1], t[D3DTSS_ALPHAARG2]};
      for (int j = 0; j < 3; ++j) {
        colourStages[3 * k + j] = static_cast<GLint>(colour[j]);
        alphaStages[3 * k + j] = static_cast<GLint>(alpha[j]);
      }
      textures[k] = m_textures[k + 1] != 0 ? 1 : 0;
    }
    glUniform1i(p.stageCount, count);
    glUniform3iv(p.colourStages, 7, colourStages);
    glUniform3iv(p.alphaStages, 7, alphaStages);
    glUniform1iv(p.stageTextures, 7, textures);
    // Sampler uniform u_textureN points at texture unit N, where ApplyFixedState bound that
    // stage's texture and sampler.
    for (uint32_t unit = 1; unit < kD3DTextureStages; ++unit) glUniform1i(p.stageUnits[unit], static_cast<GLint>(unit));
  }

  const uint32_t alphaFunc = rs[D3DRS_ALPHAFUNC];
  const bool alphaTest = AlphaTestOn();
  // The shader's Passes reads the raw D3DCMP number, from 1 for NEVER to 7 for GREATEREQUAL; with
  // the test off the value is 0.
  glUniform1i(p.alphaFunc, alphaTest ? static_cast<GLint>(alphaFunc) : 0);
  const uint32_t ref = rs[D3DRS_ALPHAREF];
  // The shader compares alpha, rounded to 0..255, with this reference; clamping at 256 keeps the
  // int in range without changing any result. Example: a reference of 300 becomes 256, where
  // GREATEREQUAL never passes and LESS always does.
  glUniform1i(p.alphaRef, static_cast<GLint>(ref > 256 ? 256 : ref));

  const bool fog = FogOn();
  // A projection whose m[11] (row 2, column 3) is exactly 1 copies eye z into w, as perspective
  // projections do, so fog goes by w (mode 2); any other projection fogs by depth z/w (mode 1).
  glUniform1i(p.fogMode, !fog ? 0 : projection.m[11] == 1.0f ? 2 : 1);
  // The table mode's raw value is the shader's fog kind: 1 exponential, 2 squared exponential, 3
  // linear.
  glUniform1i(p.fogKind, static_cast<GLint>(rs[D3DRS_FOGTABLEMODE]));
  glUniform1f(p.fogDensity, FloatOf(rs[D3DRS_FOGDENSITY]));
  glUniform1f(p.fogStart, FloatOf(rs[D3DRS_FOGSTART]));
  glUniform1f(p.fogEnd, FloatOf(rs[D3DRS_FOGEND]));
  const uint32_t fogColour = rs[D3DRS_FOGCOLOR];
  // Colour words are 0xAARRGGBB and alpha is dropped. Example: 0x80FF8000 gives (1, 0.502, 0).
  glUniform3f(p.fogColour, static_cast<float>((fogColour >> 16) & 0xFF) / 255.0f,
              static_cast<float>((fogColour >> 8) & 0xFF) / 255.0f, static_cast<float>(fogColour & 0xFF) / 255.0f);

  if (p.normalMatrix < 0) return;  // the variant without lighting
  float normal[9];
  NormalMatrix(worldView, normal);
  glUniformMatrix3fv(p.normalMatrix, 1, GL_FALSE, normal);
  // The global ambient colour uses the same 0xAARRGGBB layout.
  const uint32_t ambient = rs[D3DRS_AMBIENT];
  glUniform3f(p.ambient, static_cast<float>((ambient >> 16) & 0xFF) / 255.0f,
              static_cast<float>((ambient >> 8) & 0xFF) / 255.0f, static_cast<float>(ambient & 0xFF) / 255.0f);
  glUniform3f(p.materialAmbient, m_material.Ambient.r, m_material.Ambient.g, m_material.Ambient.b);
  glUniform3f(p.materialEmissive, m_material.Emissive.r, m_material.Emissive.g, m_material.Emissive.b);
  GLint kind[kD3DLights];
  float diffuse[kD3DLights * 3], lightAmbient[kD3DLights * 3], position[kD3DLights * 3], direction[kD3DLights * 3];
  float attenuation[kD3DLights * 3], range[kD3DLights], spot[kD3DLights * 3];
  for (uint32_t i = 0; i < kD3DLights; ++i) {
    const D3DLIGHT9& l = m_lights[i];
    // A disabled light, or one whose type is not point, spot or directional, gets kind 0, which
    // the shader skips; otherwise its D3D type number (1, 2 or 3) is the kind.
    const bool known = l.Type == D3DLIGHT_POINT || l.Type == D3DLIGHT_SPOT || l.Type == D3DLIGHT_DIRECTIONAL;
    kind[i] = m_lightOn[i] && known ? static_cast<GLint>(l.Type) : 0;
    const float* v = view.m;
    const D3DVECTOR& pw = l.Position;
    const D3DVECTOR& dw = l.Direction;
    // Direction is the way the light shines. Multiplying by the view's upper 3 x 3 brings it to
    // camera space, and negating turns it towards the light, as the shader expects. A zero
    // direction stays zero instead of being divided by zero.
    float dx = -(dw.x * v[0] + dw.y * v[4] + dw.z * v[8]);
    float dy = -(dw.x * v[1] + dw.y * v[5] + dw.z * v[9]);
    float dz = -(dw.x * v[2] + dw.y * v[6] + dw.z * v[10]);
    const float length = std::sqrt(dx * dx + dy * dy + dz * dz);
    if (length > 0.0f) {
      dx /= length;
      dy /= length;
      dz /= length;
    }
    // The position transforms as a point, so it adds the view's translation row (entries 12, 13
    // and 14).
    const float values[][3] = {
        {l.Diffuse.r, l.Diffuse.g, l.Diffuse.b},
        {l.Ambient.r, l.Ambient.g, l.Ambient.b},
        {pw.x * v[0] + pw.y * v[4] + pw.z * v[8] + v[12], pw.x * v[1] + pw.y * v[5] + pw.z * v[9] + v[13],
         pw.x * v[2] + pw.y * v[6] + pw.z * v[10] + v[14]},
        {dx, dy, dz},
        {l.Attenuation0, l.Attenuation1, l.Attenuation2},
    };
    float* targets[] = {diffuse, lightAmbient, position, direction, attenuation};
    // Each light's five vectors are packed three floats apart in their arrays.
    for (int k = 0; k < 5; ++k) std::memcpy(targets[k] + 3 * i, values[k], sizeof values[k]);
    range[i] = l.Range;
    // Spot cones by their half angles.
    spot[3 * i] = std::cos(l.Theta / 2.0f);
    spot[3 * i + 1] = std::cos(l.Phi / 2.0f);
    spot[3 * i + 2] = l.Falloff;
  }
  glUniform1iv(p.lightKind, kD3DLights, kind);
  glUniform3fv(p.lightDiffuse, kD3DLights, diffuse);
  glUniform3fv(p.lightAmbient, kD3DLights, lightAmbient);
  glUniform3fv(p.lightPosition, kD3DLights, position);
  glUniform3fv(p.lightDirection, kD3DLights, direction);
  glUniform3fv(p.lightAttenuation, kD3DLights, attenuation);
  glUniform1fv(p.lightRange, kD3DLights, range);
  glUniform3fv(p.lightSpot, kD3DLights, spot);
}

// The test counts as on only with a comparison that can fail: ALWAYS and values outside
// NEVER..ALWAYS turn it off, so the common 2-D draw keeps a variant without ALPHA_TEST. NEVER
// counts as on and discards every fragment.
bool GLPipeline::AlphaTestOn() const {
  const uint32_t alphaFunc = m_render[D3DRS_ALPHAFUNC];
  return m_render[D3DRS_ALPHATESTENABLE] != 0 && alphaFunc >= D3DCMP_NEVER && alphaFunc < D3DCMP_ALWAYS;
}

// Only table fog is applied: fog enabled with the exponential, squared exponential or linear table
// mode. D3DFOG_NONE or any other mode means no fog.
bool GLPipeline::FogOn() const {
  const uint32_t mode = m_render[D3DRS_FOGTABLEMODE];
  return m_render[D3DRS_FOGENABLE] != 0 && mode >= D3DFOG_EXP && mode <= D3DFOG_LINEAR;
}

// Counts the stages after stage 0 up to the first whose colour operation is disable or 0; any
// stage after that one is ignored even when enabled.
int32_t GLPipeline::StagesAfterFirst() const {
  int32_t count = 0;
  while (count + 1 < static_cast<int32_t>(kD3DTextureStages) - 1) {
    const uint32_t op = m_stage[count + 1][D3DTSS_COLOROP];
    if (op == D3DTOP_DISABLE || op == 0) break;
    ++count;
  }
  return count;
}

// Builds the variant bits from the recorded state, and each distinct combination is its own
// program in m_programs. Extra stages take the general STAGES program. Otherwise stage 0 gets the
// short MODULATE program when a texture is bound, or DIFFUSE when none is, provided both its
// colour and alpha multiply the texture by another argument.
uint32_t GLPipeline::Variant() const {
  uint32_t variant = 0;
  if (m_render[D3DRS_SHADEMODE] == D3DSHADE_FLAT) variant |= kVariantFlat;
  if (m_render[D3DRS_LIGHTING] != 0) variant |= kVariantLighting;
  // Stage 0 multiplying the texel (white without a texture) by the diffuse colour, for colour
  // and alpha alike.
  const uint32_t* stage = m_stage[0];
  auto modulates = [](uint32_t op, uint32_t a1, uint32_t a2) {
    // Exactly one argument must be the texture; in stage 0 the other, current or diffuse, is the
    // diffuse colour. Example: TEXTURE x CURRENT qualifies and TEXTURE x TEXTURE does not; the
    // default alpha operation, SELECTARG1, does not either, so the default state runs the general
    // stage.
    return op == D3DTOP_MODULATE && ((a1 == D3DTA_TEXTURE) != (a2 == D3DTA_TEXTURE));
  };
  if (StagesAfterFirst() > 0) {
    variant |= kVariantStages;
  } else if (modulates(stage[D3DTSS_COLOROP], stage[D3DTSS_COLORARG1], stage[D3DTSS_COLORARG2]) &&
             modulates(stage[D3DTSS_ALPHAOP], stage[D3DTSS_ALPHAARG1], stage[D3DTSS_ALPHAARG2])) {
    variant |= m_textures[0] != 0 ? kVariantModulate : kVariantDiffuse;
  }
  if (AlphaTestOn()) variant |= kVariantAlphaTest;
  if (FogOn()) variant |= kVariantFog;
  return variant;
}

// Finds or creates the vertex array for an FVF, leaving a new one bound. Position is always
// enabled, and normal, diffuse colour and one coordinate set are enabled when the FVF has them;
// Prepare sets the pointers later.
GLPipeline::Layout& GLPipeline::LayoutFor(uint32_t fvf) {
  for (Layout* layout = m_layouts; layout != nullptr; layout = layout->next) {
    if (layout->fvf == fvf) return *layout;
  }
  Layout* layout = new Layout;
  layout->fvf = fvf;
  layout->next = m_layouts;
  m_layouts = layout;
  glGenVertexArrays(1, &layout->vao);
  glBindVertexArray(layout->vao);
  glEnableVertexAttribArray(kPosition);
  if (fvf & D3DFVF_NORMAL) glEnableVertexAttribArray(kNormal);
  if (fvf & D3DFVF_DIFFUSE) glEnableVertexAttribArray(kColour);
  if (fvf & D3DFVF_TEX1) glEnableVertexAttribArray(kTexcoord);
  return *layout;
}

// Applies the fixed GL state, makes the current variant's program current and uploads its uniforms
// only when they are stale. Returns false when that variant failed to build, in which case this
// call binds no program.
bool GLPipeline::UseProgram(uint32_t viewportWidth, uint32_t viewportHeight) {
  ApplyFixedState();
  Program* program = ProgramFor(Variant());
  if (program == nullptr) return false;
  glUseProgram(program->id);
  if (program->serial != m_serial || program->viewportWidth != viewportWidth ||
      program->viewportHeight != viewportHeight) {
    program->serial = m_serial;
    program->viewportWidth = viewportWidth;
    program->viewportHeight = viewportHeight;
    Upload(*program);
  }
  return true;
}

void GLPipeline::SetMissingInputs(bool normal, bool colour, bool texcoord) {
  // No normal, an opaque white colour (the material's diffuse when lit), texture coordinates 0.
  if (!normal) glVertexAttrib3f(kNormal, 0.0f, 0.0f, 0.0f);
  if (!colour) {
    const D3DCOLORVALUE& d = m_material.Diffuse;
    // When lit, the material's diffuse stands in for the vertex colour that Light multiplies by
    // the summed light, so this is set again at every draw.
    if (m_render[D3DRS_LIGHTING] != 0) {
      glVertexAttrib4f(kColour, d.r, d.g, d.b, d.a);
    } else {
      glVertexAttrib4f(kColour, 1.0f, 1.0f, 1.0f, 1.0f);
    }
  }
  if (!texcoord) glVertexAttrib2f(kTexcoord, 0.0f, 0.0f);
}

// Readies a draw from an FVF stream: the program and GL state, the FVF's vertex array, attribute
// pointers into buffer and constants for absent inputs. bufferId, not the GL name, decides whether
// the pointers are re-set.
bool GLPipeline::Prepare(uint32_t fvf, GLuint buffer, uint64_t bufferId, uint32_t offset, uint32_t stride,
                         uint32_t viewportWidth, uint32_t viewportHeight) {
  if (!UseProgram(viewportWidth, viewportHeight)) return false;
  Layout& layout = LayoutFor(fvf);
  glBindVertexArray(layout.vao);
  if (layout.bufferId != bufferId || layout.offset != offset || layout.stride != stride) {
    layout.bufferId = bufferId;
    layout.offset = offset;
    layout.stride = stride;
    glBindBuffer(GL_ARRAY_BUFFER, buffer);
    // FVF fields are tightly packed in a fixed order: position 12 bytes, normal 12, colour 4, then
    // two floats of texture coordinates. Example: XYZ | DIFFUSE | TEX1 puts the colour at offset +
    // 12 and the coordinates at offset + 16, with a 24-byte stride.
    uintptr_t at = offset;
    const GLsizei s = static_cast<GLsizei>(stride);
    glVertexAttribPointer(kPosition, 3, GL_FLOAT, GL_FALSE, s, reinterpret_cast<const void*>(at));
    at += 12;
    if (fvf & D3DFVF_NORMAL) {
      glVertexAttribPointer(kNormal, 3, GL_FLOAT, GL_FALSE, s, reinterpret_cast<const void*>(at));
      at += 12;
    }
    if (fvf & D3DFVF_DIFFUSE) {
      // 0xAARRGGBB words: bytes B, G, R, A.
      glVertexAttribPointer(kColour, GL_BGRA, GL_UNSIGNED_BYTE, GL_TRUE, s, reinterpret_cast<const void*>(at));
      at += 4;
    }
    if (fvf & D3DFVF_TEX1)
      glVertexAttribPointer(kTexcoord, 2, GL_FLOAT, GL_FALSE, s, reinterpret_cast<const void*>(at));
  }
  SetMissingInputs((fvf & D3DFVF_NORMAL) != 0, (fvf & D3DFVF_DIFFUSE) != 0, (fvf & D3DFVF_TEX1) != 0);
  return true;
}

// Turns a vertex declaration into attribute records (location, component count, type, offset and
// GLSL name) and notes which of normal, colour and coordinates the stream supplies. Returns false,
// with the layout reset, when D3D_DeclarationSize rejects the declaration. It creates no GL
// objects; PrepareDeclared does.
bool GLPipeline::BuildDeclaredLayout(const D3DVERTEXELEMENT9* elements, GLDeclaredLayout* layout) {
  // Indexed by the D3DDECLUSAGE value, in the declaration usage order from POSITION (0) to SAMPLE
  // (13).
  static const char* const kUsageNames[] = {"POSITION", "BLENDWEIGHT", "BLENDINDICES", "NORMAL", "PSIZE",
                                            "TEXCOORD", "TANGENT",     "BINORMAL",     "TESSFACTOR", "POSITIONT",
                                            "COLOR",    "FOG",         "DEPTH",        "SAMPLE"};
  *layout = GLDeclaredLayout{};
  uint32_t count = 0;
  if (!D3D_DeclarationSize(elements, &count, &layout->vertexBytes)) return false;
  bool taken[GLDeclaredLayout::kMostAttributes] = {};
  // Locations 0 to 3 are the fixed program's inputs, and other elements take locations from 4 up
  // in declaration order.
  GLuint next = 4;
  for (uint32_t i = 0; i < count; ++i) {
    const D3DVERTEXELEMENT9& e = elements[i];
    // The fixed program's four inputs keep their locations; the rest follow in order.
    GLuint location = next;
    bool* found = nullptr;
    if (e.UsageIndex == 0) {
      if (e.Usage == D3DDECLUSAGE_POSITION) location = kPosition;
      if (e.Usage == D3DDECLUSAGE_NORMAL) location = kNormal, found = &layout->normal;
      if (e.Usage == D3DDECLUSAGE_COLOR) location = kColour, found = &layout->colour;
      if (e.Usage == D3DDECLUSAGE_TEXCOORD) location = kTexcoord, found = &layout->texcoord;
    }
    // Example: POSITION0, NORMAL0, TEXCOORD0 and TEXCOORD1 get locations 0, 1, 3 and 4; a second
    // NORMAL0 would take the next location from 4 and mark nothing as found.
    if (location < 4 && taken[location]) location = next;  // a second element of the same usage
    if (location == next) {
      // With no location left, the element is dropped and not counted, and the declaration still
      // succeeds.
      if (next >= GLDeclaredLayout::kMostAttributes) continue;
      ++next;
    }
    taken[location] = true;
    // Only an element that took a fixed location marks its input as present, so SetMissingInputs
    // supplies constants just for the fixed inputs no element covers.
    if (found != nullptr && location < 4) *found = true;
    GLDeclaredLayout::Attribute& a = layout->attributes[layout->count++];
    a.location = location;
    a.offset = e.Offset;
    if (e.Type == D3DDECLTYPE_D3DCOLOR) {
      // 0xAARRGGBB words: bytes B, G, R, A.
      a.components = GL_BGRA;
      a.type = GL_UNSIGNED_BYTE;
      a.normalised = GL_TRUE;
    } else if (e.Type == D3DDECLTYPE_UBYTE4) {
      a.components = 4;
      a.type = GL_UNSIGNED_BYTE;
    } else {
      // D3DDECLTYPE_FLOAT1 to FLOAT4 are 0 to 3, so Type + 1 is their float count.
      a.components = e.Type + 1;
    }
    // Names such as a_TEXCOORD1 or a_COLOR0 give each input a GLSL name by usage and index;
    // snprintf truncates instead of overflowing a.name.
    std::snprintf(a.name, sizeof a.name, "a_%s%u", kUsageNames[e.Usage], static_cast<unsigned>(e.UsageIndex));
  }
  return true;
}

// The declared counterpart of Prepare. The vertex array lives in the caller's layout and is made
// on first use with the element locations enabled; its pointers are re-set only when the buffer
// id, offset or stride change.
bool GLPipeline::PrepareDeclared(GLDeclaredLayout& layout, GLuint buffer, uint64_t bufferId, uint32_t offset,
                                 uint32_t stride, uint32_t viewportWidth, uint32_t viewportHeight) {
  if (!UseProgram(viewportWidth, viewportHeight)) return false;
  if (layout.vao == 0) {
    glGenVertexArrays(1, &layout.vao);
    glBindVertexArray(layout.vao);
    for (uint32_t i = 0; i < layout.count; ++i) glEnableVertexAttribArray(layout.attributes[i].location);
    // A fresh vertex array has no pointers yet; clearing the record makes any nonzero buffer id
    // set them below.
    layout.bufferId = 0;
  } else {
    glBindVertexArray(layout.vao);
  }
  if (layout.bufferId != bufferId || layout.offset != offset || layout.stride != stride) {
    layout.bufferId = bufferId;
    layout.offset = offset;
    layout.stride = stride;
    glBindBuffer(GL_ARRAY_BUFFER, buffer);
    for (uint32_t i = 0; i < layout.count; ++i) {
      const GLDeclaredLayout::Attribute& a = layout.attributes[i];
      // Each element sits at the stream offset plus its own offset in the vertex. Example: a
      // stream offset of 64 and an element offset of 12 give 76.
      const uintptr_t at = uintptr_t{offset} + a.offset;
      glVertexAttribPointer(a.location, a.components, a.type, a.normalised, static_cast<GLsizei>(stride),
                            reinterpret_cast<const void*>(at));
    }
  }
  // Of normal, colour and coordinates, those no element supplies get the same constants as in
  // Prepare.
  SetMissingInputs(layout.normal, layout.colour, layout.texcoord);
  return true;
}
