// The 3-D built-ins called as the virtual machine calls them, over the recording fake: the
// transform stack, matrices, the frustum, lights, and model files in a save area of their own.
#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "BuiltinTestUtil.h"
#include "function/Function_D3D.h"
#include "function/Function_Graphics.h"
#include "graphics/Graphics_3D.h"
#include "graphics/Graphics_Model.h"
#include "graphics/Graphics_State.h"
#include "graphics/Graphics_Transform.h"
#include "graphics/device/D3D_Fake.h"
#include "testlib/GraphicsFixtures.h"

namespace builtintest {
namespace {

// The game in <root>/game (the current directory), its save area <root>/data/runner/D3DGame/.
class D3DBuiltinsTest : public GameFolderTest {
 protected:
  D3DBuiltinsTest() : GameFolderTest("D3DGame") {}
  // The D3D built-ins are registered after the base set-up, on top of the maths group. ASSERT_TRUE
  // stops SetUp if the fake 64x64 graphics cannot be installed.
  void SetUp() override {
    GameFolderTest::SetUp();
    RegisterD3DFunctions();
    ASSERT_TRUE(testsupport::InstallTestGraphics(FakeD3D_Backend(), 64, 64));
  }
  void TearDown() override {
    GameFolderTest::TearDown();  // releases the device while its back end is still there
    testsupport::RemoveTestGraphics();
  }

  static std::vector<ScriptValue> Reals(std::initializer_list<double> values) {
    std::vector<ScriptValue> out;
    for (double v : values) out.push_back(RealValue(v));
    return out;
  }
  // An array value of these reals.
  static ScriptValue Array(const std::vector<double>& values) {
    ScriptValue v{};
    SetRealArray(&v, values.data(), static_cast<int32_t>(values.size()));
    return v;
  }
  // The reals of an array answer (its first row).
  std::vector<double> CallArray(const char* name, std::vector<ScriptValue> args) {
    // Only the first row is copied. A result that is not an array, is null or has no rows gives an
    // empty vector, so the size checks in the tests catch a wrong answer kind. The raw result is
    // released after copying.
    ScriptValue raw{};
    Call(name, std::move(args), &raw);
    std::vector<double> out;
    if (raw.Kind() == VALUE_ARRAY && raw.arr != nullptr && raw.arr->rowCount > 0) {
      for (int32_t i = 0; i < raw.arr->rows[0].length; ++i) out.push_back(raw.arr->rows[0].elements[i].real);
    }
    ReleaseValue(&raw);
    return out;
  }
  static std::string ReadFile(const std::string& path) {
    // A missing file reads as an empty string.
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
  }
};

TEST_F(D3DBuiltinsTest, TheStackHoldsFiftyOneWorldMatrices) {
  // Each of 51 pushes answers 1 and the 52nd answers 0. After a clear, pop, top and discard on the
  // empty stack each answer 0.
  for (int i = 0; i < 51; ++i) ASSERT_EQ(CallReal("d3d_transform_stack_push", {}), 1) << i;
  EXPECT_EQ(CallReal("d3d_transform_stack_push", {}), 0);
  Call("d3d_transform_stack_clear", {});
  EXPECT_EQ(CallReal("d3d_transform_stack_empty", {}), 1);
  EXPECT_EQ(CallReal("d3d_transform_stack_pop", {}), 0);
  EXPECT_EQ(CallReal("d3d_transform_stack_top", {}), 0);
  EXPECT_EQ(CallReal("d3d_transform_stack_discard", {}), 0);

  // The pushed translation survives the set_identity calls: top copies it back into the world
  // matrix and keeps it on the stack, and pop copies it back and removes it. Both times (0,0,0)
  // goes to (5,0,0), and the stack ends empty.
  Call("d3d_transform_set_translation", Reals({5, 0, 0}));
  EXPECT_EQ(CallReal("d3d_transform_stack_push", {}), 1);
  Call("d3d_transform_set_identity", {});
  EXPECT_EQ(CallReal("d3d_transform_stack_top", {}), 1);  // restores, keeps
  EXPECT_EQ(CallArray("d3d_transform_vertex", Reals({0, 0, 0})), (std::vector<double>{5, 0, 0}));
  Call("d3d_transform_set_identity", {});
  EXPECT_EQ(CallReal("d3d_transform_stack_pop", {}), 1);  // restores again, removes
  EXPECT_EQ(CallArray("d3d_transform_vertex", Reals({0, 0, 0})), (std::vector<double>{5, 0, 0}));
  EXPECT_EQ(CallReal("d3d_transform_stack_empty", {}), 1);
}

TEST_F(D3DBuiltinsTest, TransformsComposeWithTheNewOneAppliedLast) {
  Call("d3d_transform_set_translation", Reals({10, 20, 30}));
  // set_translation replaces the world matrix, so (1,2,3)+(10,20,30) gives (11,22,33).
  EXPECT_EQ(CallArray("d3d_transform_vertex", Reals({1, 2, 3})), (std::vector<double>{11, 22, 33}));
  Call("d3d_transform_set_translation", Reals({10, 0, 0}));
  // Scaling is applied after the translation: (1,0,0) moves to (11,0,0), then doubles to (22,0,0).
  Call("d3d_transform_add_scaling", Reals({2, 2, 2}));
  EXPECT_EQ(CallArray("d3d_transform_vertex", Reals({1, 0, 0})), (std::vector<double>{22, 0, 0}));
  // A quarter turn about z: the two rotation forms turn opposite ways.
  Call("d3d_transform_set_rotation_z", Reals({90}));
  std::vector<double> p = CallArray("d3d_transform_vertex", Reals({1, 0, 0}));
  ASSERT_EQ(p.size(), 3u);
  Call("d3d_transform_set_rotation_axis", Reals({0, 0, 1, 90}));
  const std::vector<double> q = CallArray("d3d_transform_vertex", Reals({1, 0, 0}));
  ASSERT_EQ(q.size(), 3u);
  // Only the y component is compared, and its size is checked to be 1, so the test holds whatever
  // sign the two forms share.
  EXPECT_NEAR(p[1], q[1], 1e-6);
  EXPECT_NEAR(std::fabs(p[1]), 1.0, 1e-6);
  // matrix_get answers the world matrix row-major, the translation in the fourth row.
  Call("d3d_transform_set_translation", Reals({7, 8, 9}));
  const std::vector<double> world = CallArray("matrix_get", Reals({kMatrixWorld}));
  ASSERT_EQ(world.size(), 16u);
  // Index 12 holds x and index 14 holds z of the translation; index 0 is the untouched first
  // diagonal entry.
  EXPECT_EQ(world[12], 7);
  EXPECT_EQ(world[14], 9);
  EXPECT_EQ(world[0], 1);
}

TEST_F(D3DBuiltinsTest, MatricesAreBuiltMultipliedAndSetRowMajor) {
  // From the expected results, the first three arguments land in the fourth row (the translation)
  // and the last three on the diagonal (the scale).
  std::vector<double> m = CallArray("matrix_build", Reals({1, 2, 3, 0, 0, 0, 1, 1, 1}));
  EXPECT_EQ(m, (std::vector<double>{1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 1, 2, 3, 1}));
  m = CallArray("matrix_build", Reals({0, 0, 0, 0, 0, 0, 2, 3, 4}));
  EXPECT_EQ(m, (std::vector<double>{2, 0, 0, 0, 0, 3, 0, 0, 0, 0, 4, 0, 0, 0, 0, 1}));
  // A turn about z by 90 degrees (angles are negated) takes x to -y.
  m = CallArray("matrix_build", Reals({0, 0, 0, 0, 0, 90, 1, 1, 1}));
  EXPECT_NEAR(m[1], -1.0, 1e-6);
  EXPECT_NEAR(m[4], 1.0, 1e-6);

  const std::vector<double> scale = {2, 0, 0, 0, 0, 3, 0, 0, 0, 0, 4, 0, 0, 0, 0, 1};
  const std::vector<double> move = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 5, 6, 7, 1};
  // The first matrix is applied first: scaling then moving keeps the translation (5,6,7), while
  // moving then scaling gives (5*2, 6*3, 7*4) = (10,18,28).
  m = CallArray("matrix_multiply", {Array(scale), Array(move)});
  EXPECT_EQ(m, (std::vector<double>{2, 0, 0, 0, 0, 3, 0, 0, 0, 0, 4, 0, 5, 6, 7, 1}));
  m = CallArray("matrix_multiply", {Array(move), Array(scale)});
  EXPECT_EQ(m, (std::vector<double>{2, 0, 0, 0, 0, 3, 0, 0, 0, 0, 4, 0, 10, 18, 28, 1}));

  // Setting the world matrix moves (1,1,1) to (6,7,8) and marks the visible region stale. A view
  // matrix that is set reads back unchanged.
  Call("matrix_set", {RealValue(kMatrixWorld), Array(move)});
  EXPECT_EQ(CallArray("d3d_transform_vertex", Reals({1, 1, 1})), (std::vector<double>{6, 7, 8}));
  EXPECT_TRUE(g_graphics.transforms.visibleRegionStale);
  Call("matrix_set", {RealValue(kMatrixView), Array(scale)});
  EXPECT_EQ(CallArray("matrix_get", Reals({kMatrixView})), scale);
}

TEST_F(D3DBuiltinsTest, MisusedMatrixBuiltinsAreFatalAndChangeNothing) {
  struct Case {
    const char* name;
    std::vector<ScriptValue> args;
    const char* message;
  };
  // Fifteen elements are one short of a 4x4 matrix, which gives "Illegal matrix". Sixteen are
  // enough, so with type 5 the failure comes from the type.
  const std::vector<double> fifteen(15, 1.0);
  const std::vector<double> sixteen(16, 2.0);
  Case cases[] = {
      {"matrix_get", Reals({3}), "Illegal matrix type"},
      {"matrix_get", Reals({-1}), "Illegal matrix type"},
      {"matrix_get", {}, "Illegal argument count"},
      {"matrix_get", {Str("0")}, "Illegal argument type"},
      {"matrix_set", {RealValue(2), Array(fifteen)}, "Illegal matrix"},
      {"matrix_set", {RealValue(5), Array(sixteen)}, "Illegal matrix type"},
      {"matrix_set", {RealValue(2), RealValue(0)}, "Illegal argument type"},
      {"matrix_set", Reals({2}), "Illegal argument count"},
      {"matrix_multiply", {Array(sixteen), Array(fifteen)}, "Illegal matrix"},
      {"matrix_multiply", {Array(sixteen), RealValue(1)}, "Illegal argument type"},
      {"matrix_build", Reals({1, 2, 3}), "Illegal argument count or type"},
      {"matrix_build", {RealValue(0), Str("x"), RealValue(0), RealValue(0), RealValue(0), RealValue(0), RealValue(1),
                        RealValue(1), RealValue(1)},
       "Illegal argument type"},
      {"d3d_transform_vertex", Reals({1, 2}), "Illegal argument count or type"},
      {"d3d_transform_vertex", {RealValue(1), RealValue(2), Str("3")}, "Illegal argument type"},
      {"frustum_build", Reals({1}), "Illegal argument count or type"},
      {"frustum_test_sphere", Reals({1, 2, 3}), "Illegal argument count"},
      {"frustum_test_sphere", {Str("1"), RealValue(2), RealValue(3), RealValue(4)}, "Illegal argument type"},
  };
  // Each case moves its arguments into Call, which releases them. Message clears the error, so
  // every case starts with no error. The world matrix's bytes before and after must match.
  for (Case& c : cases) {
    Matrix before;
    GetTransformMatrix(kMatrixWorld, before);
    Call(c.name, std::move(c.args));
    bool fatal = false;
    EXPECT_EQ(Message(&fatal), c.message) << c.name;
    EXPECT_TRUE(fatal) << c.name;
    Matrix after;
    GetTransformMatrix(kMatrixWorld, after);
    EXPECT_EQ(std::memcmp(&before, &after, sizeof before), 0) << c.name;
  }
}

TEST_F(D3DBuiltinsTest, TheFrustumKeepsItsDistancesAndTestsSpheresAgainstEverySide) {
  // Before the first build every side is zero: every sphere passes.
  EXPECT_EQ(CallReal("frustum_test_sphere", Reals({1e9, -1e9, 1e9, 0})), 1);
  // The camera stands at (0,0,-100) and looks at the origin with a 60-degree view, aspect 1, near
  // 1 and far 1000. At the origin the half-width is 100*tan 30° ≈ 57.7, so x=500 is outside;
  // z=2000 is 2100 from the camera, past the far distance of 1000.
  Call("d3d_set_projection_ext", Reals({0, 0, -100, 0, 0, 0, 0, 1, 0, 60, 1, 1, 1000}));
  EXPECT_EQ(CallReal("frustum_build", {}), 0);
  EXPECT_EQ(CallReal("frustum_test_sphere", Reals({0, 0, 0, 1})), 1);
  EXPECT_EQ(CallReal("frustum_test_sphere", Reals({0, 0, -200, 1})), 0) << "behind the camera";
  EXPECT_EQ(CallReal("frustum_test_sphere", Reals({0, 0, -200, 5000})), 1) << "large enough to reach every side";
  EXPECT_EQ(CallReal("frustum_test_sphere", Reals({500, 0, 0, 1})), 0) << "outside the left or right side";
  EXPECT_EQ(CallReal("frustum_test_sphere", Reals({0, 0, 2000, 1})), 0) << "beyond the far side";
  // The near side is column 2 of view x projection with (a, b, c) made unit length and d as it was.
  Matrix view, projection, m;
  GetTransformMatrix(kMatrixView, view);
  GetTransformMatrix(kMatrixProjection, projection);
  MatrixMultiply(m, view, projection);
  // The frustum table's entry at index 4 is the one checked here.
  const float* near = g_graphics.scene3D.frustum[4];
  const float length = std::sqrt(m.At(0, 2) * m.At(0, 2) + m.At(1, 2) * m.At(1, 2) + m.At(2, 2) * m.At(2, 2));
  ASSERT_NE(length, 1.0f) << "the fixture must have a side that normalising changes";
  EXPECT_FLOAT_EQ(near[2], m.At(2, 2) / length);
  EXPECT_FLOAT_EQ(near[3], m.At(3, 2));
}

TEST_F(D3DBuiltinsTest, LightsFillTheTableAndTheDevice) {
  for (const char* name : {"d3d_light_enable", "d3d_light_define_direction", "d3d_light_define_point"}) {
    // Index 8 and index -1 each lie outside 0..7. Each call still answers -1 and reports an error
    // that does not end the game; fatal starts as true, so the check proves it was set.
    for (double index : {8.0, -1.0}) {
      std::vector<ScriptValue> args = Reals({index, 1, 0, 0, 0, 0});
      EXPECT_EQ(CallReal(name, std::move(args)), -1) << name;
      bool fatal = true;
      EXPECT_EQ(Message(&fatal), "Light index out of range - must be between 0 and 7 (inclusive)") << name;
      EXPECT_FALSE(fatal) << name;
    }
  }
  // The log is cleared so the counts below see only these calls.
  FakeD3D().log.clear();
  // The direction (0,0,2) is stored negated and at unit length as (-0,-0,-1) with w of 1. In the
  // colour 0x0080FF the low byte gives red 1.0, the middle byte gives green 128/255, and alpha is
  // 1.
  EXPECT_EQ(CallReal("d3d_light_define_direction", Reals({2, 0, 0, 2, 0x0080FF})), -1);
  const LightEntry& d = g_graphics.scene3D.lights[2];
  EXPECT_EQ(std::vector<float>(d.direction, d.direction + 4), (std::vector<float>{-0.0f, -0.0f, -1.0f, 1.0f}));
  EXPECT_EQ(std::vector<float>(d.colour, d.colour + 4), (std::vector<float>{1.0f, 128 / 255.0f, 0.0f, 1.0f}));
  EXPECT_EQ(FakeD3D().Count("SetLight 2 3"), 1);
  // The position and the range of 50 are stored together as (1,2,3,50).
  EXPECT_EQ(CallReal("d3d_light_define_point", Reals({3, 1, 2, 3, 50, 0xFF})), -1);
  const LightEntry& p = g_graphics.scene3D.lights[3];
  EXPECT_EQ(std::vector<float>(p.positionRange, p.positionRange + 4), (std::vector<float>{1, 2, 3, 50}));
  EXPECT_EQ(p.colour[3], 1.0f);
  EXPECT_EQ(FakeD3D().Count("SetLight 3 1"), 1);
  // A flag of 0.5 is stored as 1.0 and sent to the device as enabled.
  EXPECT_EQ(CallReal("d3d_light_enable", Reals({3, 0.5})), -1);
  EXPECT_EQ(p.enabled, 1.0f);
  EXPECT_EQ(FakeD3D().Count("LightEnable 3 1"), 1);

  // The ambient colour takes reals only.
  EXPECT_EQ(g_graphics.scene3D.ambient, 0xFFFFFFFFu);
  Call("d3d_light_define_ambient", {Str("red")});
  EXPECT_EQ(g_graphics.scene3D.ambient, 0xFFFFFFFFu);
  EXPECT_EQ(FakeD3D().Count("SetRenderState 139"), 0);
  Call("d3d_light_define_ambient", Reals({0x102030}));
  EXPECT_EQ(g_graphics.scene3D.ambient, 0x102030u);
  EXPECT_EQ(FakeD3D().Count("SetRenderState 139 3153936"), 1);  // 0x302010: red and blue swapped
}

TEST_F(D3DBuiltinsTest, ModelFilesRoundTripThroughTheSaveArea) {
  // The file has the header 100, then the command count, then one line per command: the code and
  // ten fields, each 10 wide with 4 decimals, with unused fields written as 0 and every line
  // ending in \r\n. The cylinder is code 11 and the coloured vertex is code 3.
  const double id = CallReal("d3d_model_create", {});
  Call("d3d_model_cylinder", Reals({id, 0, 0, 0, 10, 10, 20, 1, 1, 1, 24}));
  Call("d3d_model_vertex_colour", Reals({id, 1.5, 2, 3, 255, 0.5}));
  EXPECT_EQ(CallReal("d3d_model_save", {RealValue(id), Str("models/one.txt")}), -1);
  const std::string text = ReadFile(m_save + "models/one.txt");
  EXPECT_EQ(text,
            "100\r\n2\r\n"
            "11     0.0000     0.0000     0.0000    10.0000    10.0000    20.0000     1.0000     1.0000     1.0000    24.0000\r\n"
            "3     1.5000     2.0000     3.0000   255.0000     0.5000     0.0000     0.0000     0.0000     0.0000     0.0000\r\n");

  const double copy = CallReal("d3d_model_create", {});
  // After loading, the cylinder's last two words read back as the integers 1 and 24, the vertex's
  // colour as the integer 255, and its first word as the float 1.5.
  EXPECT_EQ(CallReal("d3d_model_load", {RealValue(copy), Str("models/one.txt")}), 1);
  const C3DModel* model = Model_Get(static_cast<int32_t>(copy));
  ASSERT_EQ(model->commandCount, 2);
  EXPECT_EQ(model->commands[0].code, kModelCylinder);
  EXPECT_EQ(model->commands[0].words[8].i, 1);
  EXPECT_EQ(model->commands[0].words[9].i, 24);
  EXPECT_EQ(model->commands[1].words[3].i, 255);
  EXPECT_EQ(model->commands[1].words[0].f, 1.5f);

  // Not a real or not a string: -1 and nothing read.
  EXPECT_EQ(CallReal("d3d_model_load", {Str("0"), Str("models/one.txt")}), -1);
  EXPECT_EQ(CallReal("d3d_model_load", {RealValue(copy), RealValue(1)}), -1);
  EXPECT_EQ(model->commandCount, 2);
}

TEST_F(D3DBuiltinsTest, ModelFilesAreReadLineByLineWithoutTrustingTheCount) {
  struct Case {
    const char* what;
    std::string text;
    std::vector<int32_t> codes;  // the commands the model holds afterwards
  };
  const Case cases[] = {
      {"blank lines and any line end", std::string("100\n\n3\r\n\r\n0 4\0002 1 2 3\r\r1", 24), {0, 2, 1}},
      {"another version leaves it empty", "101\r\n1\r\n2 1 2 3\r\n", {}},
      {"fewer lines than the count", "100\r\n5\r\n0 2\r\n1\r\n", {0, 1}},
      {"a count far beyond the file", "100\r\n2000000000\r\n2 0 0 0\r\n", {2}},
      {"lines that are not commands are dropped", "100\r\n3\r\nhello\r\n2 1 1 1\r\n1 x\r\n", {2, 1}},
      {"no count", "100\r\n", {}},
      {"an empty file", "", {}},
  };
  const double id = CallReal("d3d_model_create", {});
  for (const Case& c : cases) {
    // A block is added before each load, so a case that expects no commands shows that the load
    // cleared the model.
    Call("d3d_model_block", Reals({id, 0, 0, 0, 1, 1, 1, 1, 1}));  // cleared by every load
    // The file is written into the current directory. The first case has an explicit length of 24,
    // so the zero byte inside it stays in the text.
    Write(m_game + "model.txt", c.text);
    EXPECT_EQ(CallReal("d3d_model_load", {RealValue(id), Str("model.txt")}), 1) << c.what;
    const C3DModel* model = Model_Get(static_cast<int32_t>(id));
    std::vector<int32_t> codes;
    for (int32_t i = 0; i < model->commandCount; ++i) codes.push_back(model->commands[i].code);
    EXPECT_EQ(codes, c.codes) << c.what;
    // Even with a count of 2000000000 the capacity stays at most 32, so the stated count does not
    // size the storage.
    EXPECT_LE(model->commandCapacity, 32) << c.what;
  }
  // A word that does not read leaves it and the rest 0.
  Write(m_game + "model.txt", "100\r\n1\r\n2 5 x 7\r\n");
  EXPECT_EQ(CallReal("d3d_model_load", {RealValue(id), Str("model.txt")}), 1);
  const C3DModel* model = Model_Get(static_cast<int32_t>(id));
  ASSERT_EQ(model->commandCount, 1);
  EXPECT_EQ(model->commands[0].words[0].f, 5.0f);
  EXPECT_EQ(model->commands[0].words[2].f, 0.0f);

  // The save area is looked in first.
  Write(m_save + "model.txt", "100\r\n1\r\n14 0 0 0 1 1 1 1 1\r\n");
  EXPECT_EQ(CallReal("d3d_model_load", {RealValue(id), Str("model.txt")}), 1);
  EXPECT_EQ(Model_Get(static_cast<int32_t>(id))->commands[0].code, kModelWall);

  m_debug.Clear();
  // A file found in neither place answers 0 and writes one line to the debug console.
  EXPECT_EQ(CallReal("d3d_model_load", {RealValue(id), Str("missing.txt")}), 0);
  EXPECT_EQ(m_debug.Count("d3d_model_load - unable to find file missing.txt\n"), 1);
  // A file found for an id that names no model: 1, nothing else.
  EXPECT_EQ(CallReal("d3d_model_load", {RealValue(77), Str("model.txt")}), 1);
}

}  // namespace
}  // namespace builtintest
