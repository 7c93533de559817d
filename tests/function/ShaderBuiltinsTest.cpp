// Shaders from the game data and the shader built-ins, over the recording fake: the table the
// shader chunk makes, the compile failures and their texts, the lookups, the uploads each setter
// makes (read back from the register file and the fake's log), the built-in uniforms and the
// texture stages.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "BuiltinTestUtil.h"
#include "base/BoundedReader.h"
#include "base/VCL.h"
#include "function/Function_Graphics.h"
#include "function/Function_Shader.h"
#include "graphics/Graphics_3D.h"
#include "graphics/Graphics_Batch.h"
#include "graphics/Graphics_RenderState.h"
#include "graphics/Graphics_State.h"
#include "graphics/Graphics_Texture.h"
#include "graphics/Graphics_Transform.h"
#include "graphics/TPageEntry.h"
#include "graphics/device/D3D_Fake.h"
#include "shader/Shader_Main.h"
#include "testlib/GameDataBuilder.h"
#include "testlib/GraphicsFixtures.h"

namespace builtintest {
namespace {

using testsupport::ShaderEntry;

// A vertex program reading every built-in uniform; the pixel program of the lookups and uploads.
const char* const kVertex =
    "float4x4 tw_Matrices[5];\n"
    "float4 tw_AmbientColour;\n"
    "float4 tw_Lights_Direction[8];\n"
    "float4 tw_Lights_PosRange[8];\n"
    "float4 tw_Lights_Colour[8];\n"
    "bool tw_LightingEnabled;\n"
    "struct VOut { float4 pos : POSITION; float4 col : COLOR0; float2 uv : TEXCOORD0; };\n"
    "VOut main(float4 pos : POSITION, float4 col : COLOR0, float2 uv : TEXCOORD0) {\n"
    "  VOut o; o.pos = mul(pos, tw_Matrices[4]);\n"
    "  float4 lit = tw_AmbientColour;\n"
    "  for (int i = 0; i < 8; i++) lit += tw_Lights_Colour[i] * (tw_Lights_Direction[i].x + tw_Lights_PosRange[i].w);\n"
    "  o.col = tw_LightingEnabled ? col * lit : col; o.uv = uv; return o; }\n";
// The pixel program used for the lookups and uploads. Sampler `other` sits on register s2, so its
// register differs from its place in the table. `_tint` and `tint` exercise the name rule, `arr`
// (float3[2]) the padding of short rows, and `mat` the transposing of matrices.
const char* const kPixel =
    "sampler2D tw_BaseTexture : register(s0);\n"
    "sampler2D other : register(s2);\n"
    "float4 _tint;\n"
    "float4 tint;\n"
    "float3 arr[2];\n"
    "float4x4 mat;\n"
    "float4 main(float4 col : COLOR0, float2 uv : TEXCOORD0) : COLOR0 {\n"
    "  return tex2D(tw_BaseTexture, uv) * col * _tint + tint + tex2D(other, uv)\n"
    "       + float4(arr[0] + arr[1], 0) + mul(float4(uv, 0, 1), mat); }\n";
// Minimal programs with no uniforms. They compile on their own and serve as the working half when
// the other half is made to fail.
const char* const kPlainVertex =
    "float4 main(float4 pos : POSITION) : POSITION { return pos; }\n";
const char* const kPlainPixel = "float4 main() : COLOR0 { return 1; }\n";

// Fixture with a game folder and the shader built-ins registered, over a 64x64 fake device whose
// register file and call log the tests read back.
class ShaderBuiltinsTest : public GameFolderTest {
 protected:
  ShaderBuiltinsTest() : GameFolderTest("ShaderGame") {}
  void SetUp() override {
    GameFolderTest::SetUp();
    RegisterShaderFunctions();
    // The assertion stops the test at set-up if the fake back end cannot be installed.
    ASSERT_TRUE(testsupport::InstallTestGraphics(FakeD3D_Backend(), 64, 64));
  }
  void TearDown() override {
    GameFolderTest::TearDown();  // releases the shaders and the device while its back end is there
    testsupport::RemoveTestGraphics();
  }

  // Builds a file with these shader entries and hands its shader chunk to the loader.
  void Load(const std::vector<ShaderEntry>& entries, const std::vector<std::pair<size_t, uint32_t>>& patches = {}) {
    // Loads add to the shader table. Handles carry on from earlier loads, which is why a second
    // `Load` in one test finds its records at handles 3, 4 and so on.
    testsupport::GameDataBuilder builder;
    builder.Shdr(entries).Strg();
    m_image = builder.Build();
    const size_t at = testsupport::FindChunk(m_image, "SHDR");
    // A chunk begins with its four-byte tag and a four-byte length, so eight bytes must exist at
    // `at` before the length is read.
    ASSERT_LE(at + 8, m_image.size());
    uint32_t length;
    std::memcpy(&length, m_image.data() + at + 4, 4);
    // Each patch position is counted from the start of the chunk's payload (`at + 8`). Patching
    // after the build lets a test write values the builder itself would not write.
    for (const auto& [position, value] : patches) std::memcpy(m_image.data() + at + 8 + position, &value, 4);
    BoundedReader image(m_image.data(), m_image.size());
    // The loader sees only the payload, `length` bytes long, through a bounded reader.
    BoundedReader chunk = image.At(at + 8, length);
    EXPECT_TRUE(Shader_LoadChunk(chunk));
  }
  // Passing null for a program leaves that field of the entry at its default, so the entry has no
  // such program. The defaults are the full test programs.
  static ShaderEntry Entry(const std::string& name, const char* vertex = kVertex, const char* pixel = kPixel) {
    ShaderEntry e;
    e.name = name;
    if (vertex != nullptr) e.vertex = vertex;
    if (pixel != nullptr) e.pixel = pixel;
    return e;
  }
  // An array value of these reals.
  static ScriptValue Array(const std::vector<double>& values) {
    ScriptValue v{};
    SetRealArray(&v, values.data(), static_cast<int32_t>(values.size()));
    return v;
  }
  // The register file where the fake device's constant uploads land.
  const D3DRegisterFile& Registers() { return g_graphics.device.device->ShaderRegisters(); }
  // The uniform of the shader in force named `name`.
  const ShaderUniform& Uniform(const char* name) {
    const int32_t index = GetShaderUniform(Shader_Current(), name);
    EXPECT_GE(index, 0) << name;
    return Shader_Current()->device->uniforms[static_cast<size_t>(index)];
  }
  // Returns the log and clears it, so each check sees only the device calls made since the
  // previous take.
  std::vector<std::string> TakeLog() {
    std::vector<std::string> log = FakeD3D().log;
    FakeD3D().log.clear();
    return log;
  }

  // The readers handed to the loader point into this buffer, so it lives as long as the fixture.
  std::vector<uint8_t> m_image;
};

// An entry marked not present makes no record. An extension entry brings its attribute names with
// it.
TEST_F(ShaderBuiltinsTest, TheChunkMakesOneRecordPerEntryAndTheLookupsFollowTheNameRule) {
  ShaderEntry absent;
  absent.present = false;
  ShaderEntry extended = Entry("second");
  extended.extension = true;
  extended.attributes = {"in_Position", "in_Colour"};
  Load({Entry("first"), absent, extended});
  ASSERT_EQ(Shader_Count(), 2);  // the empty slot made no record: "second" is handle 1
  EXPECT_STREQ(Shader_Get(1)->name, "second");
  EXPECT_EQ(Shader_Get(1)->index, 1);
  ASSERT_EQ(Shader_Get(1)->attributes.size(), 2u);
  EXPECT_STREQ(Shader_Get(1)->attributes[1], "in_Colour");
  EXPECT_EQ(CallReal("shader_is_compiled", {RealValue(0)}), 1.0);
  EXPECT_EQ(CallReal("shader_is_compiled", {RealValue(1)}), 1.0);

  // The table: the vertex program's constants, then the pixel program's.
  const ShaderRecord* record = Shader_Get(0);
  // The vertex program's constants come first in the table, so `tw_Matrices` is entry 0 and the
  // last entry belongs to the pixel program.
  const std::vector<ShaderUniform>& uniforms = record->device->uniforms;
  ASSERT_FALSE(uniforms.empty());
  EXPECT_EQ(uniforms[0].name, "tw_Matrices");
  EXPECT_TRUE(uniforms[0].inVertexProgram);
  EXPECT_FALSE(uniforms.back().inVertexProgram);
  EXPECT_EQ(record->matrices, 0);

  // "_tint" is found as "tint" and wins over "tint"; "tint" is not found as "_tint" under another name.
  const double underscored = CallReal("shader_get_uniform", {RealValue(1), Str("tint")});
  ASSERT_GE(underscored, 0.0);
  EXPECT_EQ(uniforms[static_cast<size_t>(underscored)].name, "_tint");
  EXPECT_EQ(CallReal("shader_get_uniform", {RealValue(1), Str("_tint")}), underscored);
  // Lookups are case-sensitive: "TINT" finds nothing.
  EXPECT_EQ(CallReal("shader_get_uniform", {RealValue(1), Str("TINT")}), -1.0);
  EXPECT_EQ(CallReal("shader_get_uniform", {RealValue(1), Str("missing")}), -1.0);
  // The sampler answers its register, not its place in the table.
  const double other = CallReal("shader_get_sampler_index", {RealValue(1), Str("other")});
  EXPECT_EQ(other, 2.0);
  EXPECT_NE(GetShaderUniform(record, "other"), 2);
  // `tw_BaseTexture` is declared on s0.
  EXPECT_EQ(record->baseTextureSampler, 0);
  EXPECT_EQ(CallReal("shaders_are_supported", {}), 1.0);
}

// Each of the six entries keeps a record even when it fails. A missing or empty program is logged
// as invalid, and a compile error is logged with its stage.
TEST_F(ShaderBuiltinsTest, FailedShadersKeepTheirSlotAndTheirTexts) {
  Load({Entry("nopixel", kPlainVertex, nullptr), Entry("novertex", nullptr, kPlainPixel),
        Entry("empty", "", kPlainPixel),
        Entry("badvertex", "float4 main( : POSITION { }", kPlainPixel),
        Entry("badpixel", kPlainVertex, "float4 main() : COLOR0 { return undefinedName; }"),
        Entry("good", kPlainVertex, kPlainPixel)});
  ASSERT_EQ(Shader_Count(), 6);
  const std::string log = m_debug.Text();
  EXPECT_NE(log.find("Invalid shader (is it marked as incompatible type for this target?) \"nopixel\":\n"),
            std::string::npos);
  EXPECT_NE(log.find("Invalid shader (is it marked as incompatible type for this target?) \"novertex\":\n"),
            std::string::npos);
  EXPECT_NE(log.find("Invalid shader (is it marked as incompatible type for this target?) \"empty\":\n"),
            std::string::npos);
  // A missing program stores the short text "Invalid shader" rather than compiler output.
  EXPECT_EQ(Shader_Get(0)->errorText, "Invalid shader");
  EXPECT_NE(log.find("Error in vertex shader \"badvertex\":\n\n "), std::string::npos);
  EXPECT_FALSE(Shader_Get(3)->errorText.empty());
  EXPECT_FALSE(Shader_Get(3)->errorInPixelProgram);
  EXPECT_NE(log.find("Error in fragment shader \"badpixel\"\n\n "), std::string::npos);
  EXPECT_TRUE(Shader_Get(4)->errorInPixelProgram);
  // A failed pixel program leaves the record with no device object.
  EXPECT_EQ(Shader_Get(4)->device, nullptr);
  // The broken pixel program was reported at load, fatally.
  bool fatal = false;
  const std::string report = TakeError(&fatal);
  EXPECT_TRUE(fatal);
  EXPECT_NE(report.find("FATAL ERROR in Fragment Shader compilation\n\nShaderName: badpixel\n\n\n"), std::string::npos)
      << report;
  // Handles 0 to 4 all failed in some way. Only "good" (handle 5) compiled.
  for (int h = 0; h < 5; ++h) EXPECT_EQ(CallReal("shader_is_compiled", {RealValue(h)}), 0.0) << h;
  EXPECT_EQ(CallReal("shader_is_compiled", {RealValue(5)}), 1.0);
  // Lookups on a failed shader answer -1.
  EXPECT_EQ(CallReal("shader_get_uniform", {RealValue(3), Str("x")}), -1.0);

  // Setting a failed shader raises the wording of its failed half.
  Call("shader_set", {RealValue(3)});
  EXPECT_NE(TakeError().find("FATAL ERROR in Vertex Shader compilation\n\nShaderName: badvertex"), std::string::npos);
  Call("shader_set", {RealValue(4)});
  EXPECT_NE(TakeError().find("FATAL ERROR in Fragment Shader compilation\n\nShaderName: badpixel"), std::string::npos);
}

// Payload words: the count at byte 0, then the entry offsets from byte 4. Byte 8 is therefore
// entry 1's offset.
TEST_F(ShaderBuiltinsTest, BadEntriesFailAloneWithoutReadingOutsideTheFile) {
  // Payload words: count, offsets of entries 0..2; patched: entry 1's offset past the file, and
  // a count far larger than the chunk in a second load.
  Load({Entry("a", kPlainVertex, kPlainPixel), Entry("b", kPlainVertex, kPlainPixel),
        Entry("c", kPlainVertex, kPlainPixel)},
       {{8, 0x7FFFFFF0u}});
  // The entry with the bad offset still takes its slot, so the count stays 3 and entries 0 and 2
  // compile.
  ASSERT_EQ(Shader_Count(), 3);
  EXPECT_EQ(CallReal("shader_is_compiled", {RealValue(0)}), 1.0);
  EXPECT_EQ(CallReal("shader_is_compiled", {RealValue(1)}), 0.0);
  EXPECT_EQ(CallReal("shader_is_compiled", {RealValue(2)}), 1.0);
  EXPECT_NE(m_debug.Text().find("Shader_LoadChunk: shader 1 lies outside the file\n"), std::string::npos);

  // An attribute count past the file, and a name offset past it: each fails its own shader.
  ShaderEntry many = Entry("many", kPlainVertex, kPlainPixel);
  many.attributes = {"x"};
  const size_t entryAt = 8;  // the entry of a one-slot table follows the count and its offset
  // Handles carry on from the first load, so this one-entry load is handle 3 and the next is
  // handle 4.
  Load({many}, {{entryAt + 40, 0x40000000u}});
  EXPECT_EQ(Shader_Get(3)->hasError, true);
  // Patching at `entryAt` overwrites the first word of the entry, the name offset the comment
  // above refers to.
  Load({Entry("named", kPlainVertex, kPlainPixel)}, {{entryAt, 0xFFFFFFF0u}});
  EXPECT_EQ(Shader_Get(4)->hasError, true);
  const size_t before = static_cast<size_t>(Shader_Count());
  // The patch at position 0 replaces the entry count itself.
  Load({Entry("d", kPlainVertex, kPlainPixel)}, {{0, 0x40000000u}});
  EXPECT_EQ(static_cast<size_t>(Shader_Count()), before);  // a count past the chunk reads nothing
}

// Each setter writes the real values into the register file in the layout the uniform's type
// needs, and logs one upload for the registers it touched.
TEST_F(ShaderBuiltinsTest, SettersPackTheirValuesIntoTheRegisters) {
  Load({Entry("s")});
  Call("shader_set", {RealValue(0)});
  ASSERT_EQ(Shader_Current(), Shader_Get(0));
  const ShaderUniform& tint = Uniform("tint");  // "_tint"
  const ShaderUniform& arr = Uniform("arr");
  const ShaderUniform& mat = Uniform("mat");
  const double tintIndex = CallReal("shader_get_uniform", {RealValue(0), Str("tint")});
  const double arrIndex = CallReal("shader_get_uniform", {RealValue(0), Str("arr")});
  const double matIndex = CallReal("shader_get_uniform", {RealValue(0), Str("mat")});
  const int32_t t = tint.registerIndex;

  // Two arguments: (v, 0, 0, 0) on the first register.
  Call("shader_set_uniform_f", {RealValue(tintIndex), RealValue(1), RealValue(2), RealValue(3), RealValue(4)});
  Call("shader_set_uniform_f", {RealValue(tintIndex), RealValue(0.5)});
  const float* reg = Registers().pixel.f[t];
  EXPECT_EQ((std::vector<float>{reg[0], reg[1], reg[2], reg[3]}), (std::vector<float>{0.5f, 0, 0, 0}));
  TakeLog();
  // The integer setter truncates toward zero (7.9 becomes 7, -2.5 becomes -2) and uploads one
  // register at `t`.
  Call("shader_set_uniform_i", {RealValue(tintIndex), RealValue(7.9), RealValue(-2.5)});
  EXPECT_EQ(TakeLog(), (std::vector<std::string>{"SetPixelShaderConstantI " + std::to_string(t) + " 1"}));
  EXPECT_EQ(Registers().pixel.i[t][0], 7);
  EXPECT_EQ(Registers().pixel.i[t][1], -2);

  // A float3 array of 6 values: two registers (x, y, z, 0).
  ASSERT_EQ(arr.columns, 3);
  // Six values for float3 rows make two registers, (1,2,3,0) and (4,5,6,0). The fourth lane of
  // each row is padded with 0.
  Call("shader_set_uniform_f_array", {RealValue(arrIndex), Array({1, 2, 3, 4, 5, 6})});
  EXPECT_EQ(TakeLog(), (std::vector<std::string>{"SetPixelShaderConstantF " + std::to_string(arr.registerIndex) + " 2"}));
  const float* a1 = Registers().pixel.f[arr.registerIndex + 1];
  EXPECT_EQ((std::vector<float>{a1[0], a1[1], a1[2], a1[3]}), (std::vector<float>{4, 5, 6, 0}));

  // A matrix array of 20 values uploads one matrix, transposed for a kind-1 shader; 15 is refused.
  std::vector<double> twenty;
  for (int k = 0; k < 20; ++k) twenty.push_back(k + 1);
  // Twenty values make one whole matrix, so four registers are uploaded and values 17 to 20 are
  // ignored.
  Call("shader_set_uniform_matrix_array", {RealValue(matIndex), Array(twenty)});
  EXPECT_EQ(TakeLog(), (std::vector<std::string>{"SetPixelShaderConstantF " + std::to_string(mat.registerIndex) + " 4"}));
  for (int r = 0; r < 4; ++r) {
    // Transposed: register r, lane c holds value c*4 + r + 1. Register 0 is therefore (1, 5, 9,
    // 13).
    for (int c = 0; c < 4; ++c) EXPECT_EQ(Registers().pixel.f[mat.registerIndex + r][c], float(c * 4 + r + 1)) << r << c;
  }
  twenty.resize(15);
  // Fifteen values cannot fill one matrix, so the call is refused and nothing is uploaded.
  Call("shader_set_uniform_matrix_array", {RealValue(matIndex), Array(twenty)});
  EXPECT_EQ(Message(), "Illegal array count");
  EXPECT_TRUE(TakeLog().empty());
  // A square float array is transposed too; a float4 array of a multiple of 4 goes straight.
  std::vector<double> sixteen(twenty.begin(), twenty.begin() + 15);
  sixteen.push_back(16);
  // Sixteen values 1 to 16 go to the float4x4 through the float setter and are transposed as well:
  // register 0, lane 1 holds 5.
  Call("shader_set_uniform_f_array", {RealValue(matIndex), Array(sixteen)});
  EXPECT_EQ(Registers().pixel.f[mat.registerIndex][1], 5.0f);
  TakeLog();
  Call("shader_set_uniform_f_array", {RealValue(tintIndex), Array({9, 8, 7, 6, 5, 4, 3, 2})});
  // Eight values go to the single-register `_tint` as one register: the upload is bounded by the
  // uniform's size.
  EXPECT_EQ(TakeLog(), (std::vector<std::string>{"SetPixelShaderConstantF " + std::to_string(t) + " 1"}));

  // Uniforms outside the table and calls without a shader write nothing.
  Call("shader_set_uniform_f", {RealValue(999), RealValue(1)});
  Call("shader_reset", {});
  TakeLog();
  // After `shader_reset` no shader is in force, so the setter uploads nothing.
  Call("shader_set_uniform_f", {RealValue(tintIndex), RealValue(1)});
  EXPECT_TRUE(TakeLog().empty());
}

// `shader_set` binds both programs and then writes the fixed-function lighting and transforms into
// the built-in uniforms. It also picks the texture stage from the base sampler.
TEST_F(ShaderBuiltinsTest, SettingAShaderFeedsTheBuiltInUniformsAndTheBaseStage) {
  Load({Entry("s")});
  // 0x336699 is read with the low byte as red: red 0x99, green 0x66, blue 0x33. The fourth lane is
  // 0.
  GR_3D_LightAmbient(0x336699);
  // Light 1 points along (0, 0, 2). Its register holds the direction negated and normalised, so
  // the z lane is -1. Colour 0x0000FF gives red 1 with the fourth lane 1.
  GR_3D_LightDirection(1, 0, 0, 2, 0x0000FF);
  GR_3D_LightEnable(1, true);
  GR_3D_LightPoint(2, 1, 2, 3, 50, 0x00FF00);  // not enabled: black
  GR_3D_LightEnable(2, false);
  GR_3D_SetLighting(true);
  TakeLog();
  Call("shader_set", {RealValue(0)});
  std::vector<std::string> log = TakeLog();
  // Render-state calls are dropped so that the two program binds are the first entries checked.
  log.erase(std::remove_if(log.begin(), log.end(), [](const std::string& line) { return line.rfind("SetRenderState", 0) == 0; }),
            log.end());
  ASSERT_GE(log.size(), 2u);
  EXPECT_EQ(log[0], "SetVertexShader vs1");
  EXPECT_EQ(log[1], "SetPixelShader ps1");
  // The base stage follows `tw_BaseTexture`'s register, s0.
  EXPECT_EQ(g_graphics.vertexBatch.baseTextureStage, 0);

  const D3DStageRegisters& v = Registers().vertex;
  const ShaderUniform& ambient = Uniform("tw_AmbientColour");
  EXPECT_FLOAT_EQ(v.f[ambient.registerIndex][0], 0x99 / 255.0f);
  EXPECT_FLOAT_EQ(v.f[ambient.registerIndex][1], 0x66 / 255.0f);
  EXPECT_FLOAT_EQ(v.f[ambient.registerIndex][2], 0x33 / 255.0f);
  EXPECT_FLOAT_EQ(v.f[ambient.registerIndex][3], 0.0f);
  const ShaderUniform& colours = Uniform("tw_Lights_Colour");
  EXPECT_FLOAT_EQ(v.f[colours.registerIndex + 1][0], 1.0f);
  EXPECT_FLOAT_EQ(v.f[colours.registerIndex + 1][3], 1.0f);
  // Light 2 is disabled, so its colour register is written as black.
  EXPECT_FLOAT_EQ(v.f[colours.registerIndex + 2][1], 0.0f);  // disabled
  const ShaderUniform& directions = Uniform("tw_Lights_Direction");
  EXPECT_FLOAT_EQ(v.f[directions.registerIndex + 1][2], -1.0f);
  const ShaderUniform& positions = Uniform("tw_Lights_PosRange");
  // The point light's range, 50, goes in the fourth lane of its position register.
  EXPECT_FLOAT_EQ(v.f[positions.registerIndex + 2][3], 50.0f);
  EXPECT_EQ(v.b[Uniform("tw_LightingEnabled").registerIndex], 1);

  // The matrices: the fifth (world x view x projection) transposed into registers 16..19, and
  // again whenever a transform changes.
  Matrix world = MatrixIdentity();
  // Row 3, column 0 of the world matrix holds its x translation.
  world.At(3, 0) = 5.0f;
  SetTransformMatrix(kMatrixWorld, world);
  Matrix wvp;
  GetTransformMatrix(kMatrixWorldViewProjection, wvp);
  for (int r = 0; r < 4; ++r) {
    // Register 16 + r, lane c holds `wvp.At(c, r)`: the matrix is transposed.
    for (int c = 0; c < 4; ++c) EXPECT_EQ(v.f[16 + r][c], wvp.At(c, r)) << r << c;
  }
  // The world matrix (the third, registers 8..11): its translation is the last component of the
  // first register, the first column.
  EXPECT_EQ(v.f[8][0], 1.0f);
  // The world-matrix registers were rewritten after `SetTransformMatrix`, so the translation 5 is
  // there without calling `shader_set` again.
  EXPECT_EQ(v.f[8][3], 5.0f);

  // The same handle again does only the checks; shader_reset switches off and the stage goes to 0.
  TakeLog();
  // Setting the handle already in force makes no device calls.
  Call("shader_set", {RealValue(0)});
  EXPECT_TRUE(TakeLog().empty());
  // A non-zero stage makes it visible that `shader_reset` puts the stage back to 0.
  g_graphics.vertexBatch.baseTextureStage = 3;
  Call("shader_reset", {});
  EXPECT_EQ(TakeLog(), (std::vector<std::string>{"SetVertexShader null", "SetPixelShader null"}));
  EXPECT_EQ(g_graphics.vertexBatch.baseTextureStage, 0);
  // Handle -1 is accepted without an error, unlike -2 (see the misuse cases), and here it makes no
  // device calls.
  Call("shader_set", {RealValue(-1)});
  EXPECT_TRUE(TakeLog().empty());
  EXPECT_EQ(TakeError(), "");
}

// With `clearByQuads`, `GR_Clear` draws the clear. The vertex shader is unbound before that draw
// and rebound after it, and the current shader stays the same throughout.
TEST_F(ShaderBuiltinsTest, TheDrawnClearSwitchesTheShaderOffAndBack) {
  Load({Entry("s")});
  Call("shader_set", {RealValue(0)});
  // This makes `GR_Clear` draw primitives, so the log contains a `DrawPrimitive`.
  g_graphics.device.clearByQuads = true;
  TakeLog();
  GR_Clear(0x000000);
  const std::vector<std::string> log = TakeLog();
  auto find = [&](const std::string& line) {
    for (size_t k = 0; k < log.size(); ++k)
      if (log[k] == line) return static_cast<int64_t>(k);
    return int64_t{-1};
  };
  int64_t draw = -1;
  // Finds the first draw, the one the unbind must come before.
  for (size_t k = 0; k < log.size() && draw < 0; ++k)
    if (log[k].rfind("DrawPrimitive", 0) == 0) draw = static_cast<int64_t>(k);
  ASSERT_GE(draw, 0);
  EXPECT_GE(find("SetVertexShader null"), 0);
  EXPECT_LT(find("SetVertexShader null"), draw);
  int64_t back = -1;
  // Only a rebind at or after the draw counts as the shader coming back.
  for (size_t k = static_cast<size_t>(draw); k < log.size(); ++k)
    if (log[k] == "SetVertexShader vs1") back = static_cast<int64_t>(k);
  EXPECT_GT(back, draw);
  EXPECT_EQ(Shader_Current(), Shader_Get(0));
}

// `texture_set_stage` binds, unbinds or ignores according to the stage and handle. Texel sizes are
// 1 divided by the page's size.
TEST_F(ShaderBuiltinsTest, TextureStagesAndTexelSizes) {
  const int32_t texture = GR_Texture_CreateBlank(32, 16, false);
  TakeLog();
  // Stage 9 is out of range, so the call makes no device call.
  Call("texture_set_stage", {RealValue(9), RealValue(texture)});
  EXPECT_TRUE(TakeLog().empty());
  Call("texture_set_stage", {RealValue(2), RealValue(texture)});
  const std::vector<std::string> bound = TakeLog();
  ASSERT_FALSE(bound.empty());
  EXPECT_EQ(bound.back().rfind("SetTexture 2 ", 0), 0u);
  EXPECT_NE(bound.back(), "SetTexture 2 null");
  // Handle -1 unbinds the stage.
  Call("texture_set_stage", {RealValue(2), RealValue(-1)});
  EXPECT_EQ(TakeLog(), (std::vector<std::string>{"SetTexture 2 null"}));
  // A free slot below the table length unbinds; a value naming no page entry does nothing.
  const int32_t freed = GR_Texture_CreateBlank(8, 8, false);
  GR_Texture_Free(freed);
  TakeLog();
  // A freed slot inside the table unbinds, while a page-entry handle with no entry behind it makes
  // no call.
  Call("texture_set_stage", {RealValue(1), RealValue(freed)});
  EXPECT_EQ(TakeLog(), (std::vector<std::string>{"SetTexture 1 null"}));
  Call("texture_set_stage", {RealValue(1), RealValue(kPageEntryHandleBase + 77)});
  EXPECT_TRUE(TakeLog().empty());
  Call("texture_set_stage", {RealValue(1), Str("x")});
  EXPECT_EQ(Message(), "Illegal argument type");
  Call("texture_set_stage", {RealValue(1)});
  // Count messages carry the function name; type messages do not.
  EXPECT_EQ(Message(), "texture_set_stage: Illegal argument count");

  // 32 by 16 gives 1/32 and 1/16.
  EXPECT_EQ(CallReal("texture_get_texel_width", {RealValue(texture)}), 1.0 / 32);
  EXPECT_EQ(CallReal("texture_get_texel_height", {RealValue(texture)}), 1.0 / 16);
  EXPECT_EQ(CallReal("texture_get_texel_width", {RealValue(-1)}), 1.0);
  // An invalid or freed handle answers 1.0.
  EXPECT_EQ(CallReal("texture_get_texel_width", {RealValue(freed)}), 1.0);
  // A page entry measures its page.
  TPageEntry entry{};
  entry.width = 4;
  entry.height = 4;
  entry.texturePage = static_cast<int16_t>(texture);
  const int32_t handle = GR_Texture_EntryHandle(&entry);
  // The entry is 4 wide, but the texel size is measured on its 32-wide page.
  EXPECT_EQ(CallReal("texture_get_texel_width", {RealValue(handle)}), 1.0 / 32);
  // Forgets the entry so the handle does not outlive the local `entry`.
  GR_Texture_ForgetEntry(&entry);
}

// Each misuse leaves a non-fatal message. Count errors are prefixed with the function name; type
// and handle errors are not.
TEST_F(ShaderBuiltinsTest, MisusedBuiltinsReportTheirWords) {
  Load({Entry("s", kPlainVertex, kPlainPixel)});
  struct Case {
    const char* name;
    std::vector<ScriptValue> args;
    const char* message;
  };
  std::vector<Case> cases;
  cases.push_back({"shader_set", {}, "shader_set: Illegal argument count"});
  cases.push_back({"shader_set", {Str("0")}, "Illegal argument type"});
  // Only one shader is loaded, so handle 1 is out of range.
  cases.push_back({"shader_set", {RealValue(1)}, "Illegal shader handle"});
  cases.push_back({"shader_set", {RealValue(-2)}, "Illegal shader handle"});
  cases.push_back({"shader_get_uniform", {RealValue(0)}, "shader_get_uniform: Illegal argument count"});
  cases.push_back({"shader_get_uniform", {RealValue(0), RealValue(1)}, "Illegal argument type"});
  cases.push_back({"shader_get_uniform", {RealValue(5), Str("x")}, "Illegal shader handle"});
  cases.push_back({"shader_get_sampler_index", {RealValue(0)}, "shader_get_sampler_index: Illegal argument count"});
  cases.push_back({"shader_set_uniform_f", {RealValue(0)}, "shader_set_uniform_f: Illegal argument count"});
  cases.push_back({"shader_set_uniform_i", {RealValue(0), RealValue(1), RealValue(1), RealValue(1), RealValue(1),
                                            RealValue(1)},
                   "shader_set_uniform_i: Illegal argument count"});
  cases.push_back({"shader_set_uniform_f", {RealValue(0), Str("1")}, "Illegal argument type"});
  cases.push_back({"shader_set_uniform_f_array", {RealValue(0), RealValue(1)}, "Illegal argument type"});
  // An empty array is refused for its count, not its type.
  cases.push_back({"shader_set_uniform_i_array", {RealValue(0), Array({})}, "Illegal array count"});
  cases.push_back({"shader_set_uniform_matrix", {Str("0")}, "Illegal argument type"});
  // The array form reports under `shader_set_uniform_matrix`.
  cases.push_back({"shader_set_uniform_matrix_array", {RealValue(0)}, "shader_set_uniform_matrix: Illegal argument count"});
  cases.push_back({"shader_is_compiled", {RealValue(3)}, "Illegal shader handle"});
  cases.push_back({"shader_is_compiled", {Str("0")}, "Illegal argument type"});
  cases.push_back({"shaders_are_supported", {RealValue(0)}, "shaders_are_supported: Illegal argument count"});
  cases.push_back({"shader_reset", {RealValue(0)}, "shader_reset: Illegal argument count"});
  for (Case& c : cases) {
    // Starting from true proves that `Message` sets the flag.
    bool fatal = true;
    Call(c.name, std::move(c.args));
    EXPECT_EQ(Message(&fatal), c.message) << c.name;
    EXPECT_FALSE(fatal) << c.name;
  }
}

}  // namespace
}  // namespace builtintest
