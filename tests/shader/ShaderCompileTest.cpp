// The shader compiler: GLSL text, names, the constant table and its copy plan, messages.
#include "shader/Shader_Compile.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>

namespace {

// A vertex program whose three globals test the constant table: five 4 x 4 matrices take registers
// 0 to 19, `tint` asks for c40 but is placed at 20, and `unused` is never read, so it is left out
// of the table.
const char* kVertex = R"(
float4x4 tw_Matrices[5];
float4 tint : register(c40);
float unused;
struct VS_IN { float4 pos : POSITION; float4 col : COLOR0; float2 uv : TEXCOORD0; };
struct VS_OUT { float4 pos : POSITION; float4 col : COLOR0; float2 uv : TEXCOORD0; };
VS_OUT main(VS_IN i) {
  VS_OUT o;
  o.pos = mul(tw_Matrices[4], i.pos);
  o.col = i.col * tint;
  o.uv = i.uv;
  return o;
}
)";

// The `texture` declaration and the `sampler_state` block are what the pre-pass blanks; the
// sampler has no register of its own, so it lands on 0 and is emitted as `s0`.
const char* kPixel = R"(
texture tex;
sampler2D tw_BaseTexture = sampler_state { Texture = <tex>; };
float4 main(float4 col : COLOR0, float2 uv : TEXCOORD0) : COLOR0 {
  return tex2D(tw_BaseTexture, uv) * col;
}
)";

// Returns the first constant with that name, or nullptr when none has it, so callers assert
// non-null before reading fields.
const D3DShaderConstant* Find(const D3DShaderCode& code, const char* name) {
  for (const auto& c : code.constants)
    if (c.name == name) return &c;
  return nullptr;
}

TEST(ShaderCompileTest, PrePassBlanksWhatTheFrontEndRefusesAndKeepsLines) {
  const std::string in = "texture t;\nsampler2D s = sampler_state {\n Texture = <t>;\n};\n"
                         "float4 a : register(c3);\nsampler2D b : register(s2);\n";
  // The pre-pass overwrites refused text in place instead of deleting it, so the size and the
  // newline count match the input and line numbers in messages still point at the author's source.
  const std::string out = Shader_PrePass(in);
  EXPECT_EQ(out.size(), in.size());
  EXPECT_EQ(std::count(out.begin(), out.end(), '\n'), std::count(in.begin(), in.end(), '\n'));
  EXPECT_EQ(out.find("texture"), std::string::npos);
  EXPECT_EQ(out.find("sampler_state"), std::string::npos);
  EXPECT_EQ(out.find("register(c3)"), std::string::npos);
  // Only constant registers (`c`) are blanked; a sampler's `register(s2)` survives for the
  // compiler to honour.
  EXPECT_NE(out.find("register(s2)"), std::string::npos);
  EXPECT_NE(out.find("sampler2D s"), std::string::npos);

  // Words inside comments are not declarations: the line after such a comment is kept whole.
  const std::string commented = "// The texture bound to stage 0\nsampler2D base;\n/* texture t; */ float4 c;\n";
  EXPECT_EQ(Shader_PrePass(commented), commented);
}

TEST(ShaderCompileTest, VertexProgramNamesInputsBySemanticAndWritesThePosition) {
  D3DShaderCode code;
  std::string messages;
  // On failure, `messages` holds the compiler's text; it is streamed so a failing run shows why.
  ASSERT_TRUE(Shader_Compile(kVertex, D3DShaderStage::kVertex, &code, &messages)) << messages;
  for (const char* name : {"a_POSITION0", "a_COLOR0", "a_TEXCOORD0", "v_COLOR0", "v_TEXCOORD0", "gl_Position =",
                           "u_PixelOffset * gl_Position.w", "VertexConstants", "#version 330"})
    EXPECT_NE(code.glsl.find(name), std::string::npos) << name << "\n" << code.glsl;
  // Vertex inputs carry no explicit locations here, unlike the pixel program's output at 343.
  EXPECT_EQ(code.glsl.find("layout(location"), std::string::npos) << code.glsl;

  // Declaration order, register(cN) ignored, the unused constant left out.
  ASSERT_EQ(code.constants.size(), 2u);
  const D3DShaderConstant* m = Find(code, "tw_Matrices");
  ASSERT_NE(m, nullptr);
  EXPECT_EQ(m->registerIndex, 0u);
  // Five 4 x 4 matrices at four registers each make 20 registers, and 5 x 16 floats x 4 bytes make
  // the 320 bytes checked below.
  EXPECT_EQ(m->registerCount, 20u);
  EXPECT_EQ(m->cls, D3DXPC_MATRIX_COLUMNS);
  EXPECT_EQ(m->rows, 4u);
  EXPECT_EQ(m->columns, 4u);
  EXPECT_EQ(m->elements, 5u);
  EXPECT_EQ(m->bytes, 320u);
  const D3DShaderConstant* t = Find(code, "tint");
  ASSERT_NE(t, nullptr);
  EXPECT_EQ(t->registerIndex, 20u);
  EXPECT_EQ(t->registerCount, 1u);
  EXPECT_EQ(t->cls, D3DXPC_VECTOR);
  // 21 is the 20 matrix registers plus tint's one, matching the total registerCount of the two
  // constants.
  EXPECT_EQ(code.plan.size(), 21u);
  // At least 320 bytes of matrices plus 16 for the float4 tint; padding may make the block larger.
  EXPECT_GE(code.blockBytes, 336u);
}

TEST(ShaderCompileTest, PixelProgramNamesSamplersByRegisterAndOutputsByIndex) {
  D3DShaderCode code;
  std::string messages;
  ASSERT_TRUE(Shader_Compile(kPixel, D3DShaderStage::kPixel, &code, &messages)) << messages;
  for (const char* name : {"uniform sampler2D s0;", "v_COLOR0", "v_TEXCOORD0", "layout(location = 0) out vec4 o_COLOR0"})
    EXPECT_NE(code.glsl.find(name), std::string::npos) << name << "\n" << code.glsl;
  const D3DShaderConstant* s = Find(code, "tw_BaseTexture");
  ASSERT_NE(s, nullptr);
  EXPECT_EQ(s->set, D3DRegisterSet::kSampler);
  EXPECT_EQ(s->registerIndex, 0u);
  // The only constant is a sampler, so no uniform block bytes are needed.
  EXPECT_EQ(code.blockBytes, 0u);
}

TEST(ShaderCompileTest, ExplicitAndAutomaticSamplerRegisters) {
  D3DShaderCode code;
  std::string messages;
  ASSERT_TRUE(Shader_Compile("sampler2D a : register(s3);\nsampler2D b;\n"
                             "float4 main(float2 uv : TEXCOORD0) : COLOR0 { return tex2D(a, uv) + tex2D(b, uv); }\n",
                             D3DShaderStage::kPixel, &code, &messages))
      << messages;
  ASSERT_NE(Find(code, "a"), nullptr);
  ASSERT_NE(Find(code, "b"), nullptr);
  EXPECT_EQ(Find(code, "a")->registerIndex, 3u);
  // The automatic register only has to differ from the explicit one, so the two samplers never
  // share a unit.
  EXPECT_NE(Find(code, "b")->registerIndex, 3u);
}

TEST(ShaderCompileTest, BrokenProgramsFailWithMessages) {
  const struct {
    const char* text;
    D3DShaderStage stage;
    const char* why;
  } cases[] = {
      {"", D3DShaderStage::kVertex, "empty text"},
      {"  \n", D3DShaderStage::kPixel, "blank text"},
      {"float4 other() : COLOR0 { return 1; }", D3DShaderStage::kPixel, "no main"},
      {"float4 main() : COLOR0 { return undefinedThing; }", D3DShaderStage::kPixel, "unknown name"},
      {"float4 main( : COLOR0 {", D3DShaderStage::kPixel, "syntax"},
      {"float4 main(float4 x : TEXCOORD0) : COLOR0 { float4 e; return frexp(x, e); }", D3DShaderStage::kPixel,
       "frexp is not translated"},
      {"float4 main(float4 x : TEXCOORD0) : COLOR0 { return ldexp(x, x); }", D3DShaderStage::kPixel,
       "ldexp is not translated"},
      {"samplerCUBE c; float4 main(float4 x : TEXCOORD0) : COLOR0 { return texCUBEproj(c, x); }",
       D3DShaderStage::kPixel, "texCUBEproj is not translated"},
  };
  // Each case must both fail and leave a message; a silent failure counts as wrong.
  for (const auto& c : cases) {
    D3DShaderCode code;
    std::string messages;
    EXPECT_FALSE(Shader_Compile(c.text, c.stage, &code, &messages)) << c.why;
    EXPECT_FALSE(messages.empty()) << c.why;
  }
}

}  // namespace

namespace {

TEST(ShaderContainedTest, ACrashingProgramFailsAndTheOthersStillCompile) {
  const std::vector<ShaderJob> jobs = {
      {kPixel, D3DShaderStage::kPixel},
      {"float4 main(float2 : TEXCOORD0) : COLOR0 { return 1; }", D3DShaderStage::kPixel},  // crashes the front end
      {"float4 main( : COLOR0 {", D3DShaderStage::kPixel},
      {kVertex, D3DShaderStage::kVertex},
  };
  // One result per job, in job order, so a crash in one job must not shift or drop the others.
  const std::vector<ShaderResult> results = Shader_CompileContained(jobs);
  ASSERT_EQ(results.size(), 4u);
  EXPECT_TRUE(results[0].ok) << results[0].messages;
  EXPECT_FALSE(results[1].ok);
  // `rfind(prefix, 0) == 0` checks that the messages start with the crash prefix.
  EXPECT_EQ(results[1].messages.rfind("shader compiler crashed (signal ", 0), 0u) << results[1].messages;
  EXPECT_FALSE(results[2].ok);
  EXPECT_FALSE(results[2].messages.empty());
  // The vertex job comes after the crashing one, so its success shows the batch went on.
  ASSERT_TRUE(results[3].ok) << results[3].messages;
  // What came through the pipe is what an in-process compile gives.
  D3DShaderCode direct;
  std::string messages;
  ASSERT_TRUE(Shader_Compile(kVertex, D3DShaderStage::kVertex, &direct, &messages));
  EXPECT_EQ(results[3].code.glsl, direct.glsl);
  ASSERT_EQ(results[3].code.constants.size(), direct.constants.size());
  // Index 1 is `tint` because constants keep declaration order and the matrices come first.
  EXPECT_EQ(results[3].code.constants[1].name, "tint");
  EXPECT_EQ(results[3].code.constants[1].registerIndex, direct.constants[1].registerIndex);
  ASSERT_EQ(results[3].code.plan.size(), direct.plan.size());
  // Comparing the last plan entry's offset checks that the copy plan survived the transfer as well
  // as its length.
  EXPECT_EQ(results[3].code.plan.back().offset, direct.plan.back().offset);
  EXPECT_EQ(results[3].code.blockBytes, direct.blockBytes);
}

}  // namespace
