// The 3-D family's built-ins: 3-D mode and its switches, immediate primitives and shapes, the
// projections, the world transform and its stack, matrices, the frustum, lights, models, the
// alpha-blend switch and draw_texture_flush. Arguments are read as reals without a kind test
// unless a built-in says otherwise; a flag is set from 0.5 up; kinds, colours, steps and ids are
// rounded to the nearest integer; texture arguments go through GetArgumentNumberOrPointer.
#include <cmath>
#include <cstdint>

#include "base/ErrorSink.h"
#include "function/Function_Args.h"
#include "function/Function_D3D.h"
#include "function/Function_Graphics.h"
#include "graphics/Graphics_3D.h"
#include "graphics/Graphics_3DShapes.h"
#include "graphics/Graphics_Batch.h"
#include "graphics/Graphics_Model.h"
#include "graphics/Graphics_RenderState.h"
#include "graphics/Graphics_Transform.h"
#include "platform/Numeric.h"
#include "variable/ScriptValue.h"

namespace {

// The distances are stored as signed 16-bit values (they wrap).
void D3DSetFog(bool on, uint32_t colour, int32_t start, int32_t end) {
  // The binding truncates each distance to 32 bits, and here only its low 16 bits are kept and
  // read as signed. For example, 40000 becomes 40000 - 65536 = -25536, and 70000 becomes 4464.
  GR_SetFog(on, colour, static_cast<int16_t>(static_cast<uint16_t>(start)),
            static_cast<int16_t>(static_cast<uint16_t>(end)));
}

// Blending follows the argument truncated: 0 off, anything else on.
void DrawEnableAlphaBlend(ScriptValue* result, CInstance*, CInstance*, int32_t argc, ScriptValue* args) {
  // The result is 0 before any check, so a refused call also answers 0.
  SetReal(result, 0.0);
  if (argc != 1) {
    ReportRuntimeError("Illegal argument count", false);
    return;
  }
  if (args[0].Kind() != VALUE_REAL) {
    ReportRuntimeError("Illegal argument type: true/false expected", false);
    return;
  }
  // Truncation decides the switch, unlike the family's 0.5 flag rule: 0.9 and -0.5 both truncate
  // to 0 and turn blending off, while 1.2 turns it on.
  RenderStateCache::SetRenderState(kRS_AlphaBlend, num::TruncInt32(args[0].real) != 0 ? 1 : 0);
}

// ---- Primitives ----

void PrimitiveBegin(int32_t kind) { GR_3D_PrimitiveBegin(kind, -1.0); }
void PrimitiveBeginTexture(int32_t kind, int64_t texture) { GR_3D_PrimitiveBegin(kind, static_cast<double>(texture)); }

// ---- Matrices, the frustum and lights ----

// An argument of the kind real.
bool IsReal(const ScriptValue& v) { return v.Kind() == VALUE_REAL; }
bool AllReal(int32_t argc, const ScriptValue* args) {
  // With no arguments the loop never runs and the answer is true.
  for (int32_t i = 0; i < argc; ++i) {
    if (!IsReal(args[i])) return false;
  }
  return true;
}

// The first row of an array argument when it holds exactly 16 values; null otherwise.
const ScriptValue* MatrixRow(const ScriptValue& v) {
  // Only the first row of the array is looked at. A missing array, no rows, or a first row of 15
  // or 17 elements gives null, which callers report as "Illegal matrix".
  if (v.Kind() != VALUE_ARRAY || v.arr == nullptr || v.arr->rowCount < 1 || v.arr->rows == nullptr) return nullptr;
  const ValueRow& row = v.arr->rows[0];
  return row.length == 16 ? row.elements : nullptr;
}

// The 16 values of a matrix row, each read as a real (another kind gives 0, never its bits).
Matrix MatrixFromRow(const ScriptValue* row) {
  Matrix m;
  // Each element goes through GetArgumentReal, so it is converted by kind rather than
  // reinterpreted, and it is then narrowed to float.
  for (int32_t i = 0; i < 16; ++i) m.m[i] = num::ToFloat(GetArgumentReal(row, i));
  return m;
}

void SetMatrixResult(ScriptValue* result, const Matrix& m) {
  // The floats are widened to doubles in m.m order, so the array a script gets back has the same
  // 16-element layout that matrix_set reads.
  double values[16];
  for (int32_t i = 0; i < 16; ++i) values[i] = m.m[i];
  SetRealArray(result, values, 16);
}

// `count` real arguments, else the fatal errors of the vertex and build built-ins.
bool CheckReals(int32_t argc, const ScriptValue* args, int32_t count) {
  // Both failures are fatal (true). The count message mentions type even though only the count was
  // tested at this point.
  if (argc != count) {
    ReportRuntimeError("Illegal argument count or type", true);
    return false;
  }
  if (!AllReal(argc, args)) {
    ReportRuntimeError("Illegal argument type", true);
    return false;
  }
  return true;
}

void TransformVertex(ScriptValue* result, CInstance*, CInstance*, int32_t argc, ScriptValue* args) {
  if (!CheckReals(argc, args, 3)) return;
  // The point goes through GR_3D_TransformPoint, and the answer is a three-element array holding
  // x, y and z.
  const Vec3 p = GR_3D_TransformPoint(num::ToFloat(args[0].real), num::ToFloat(args[1].real),
                                      num::ToFloat(args[2].real));
  const double values[3] = {p.x, p.y, p.z};
  SetRealArray(result, values, 3);
}

// The matrix kind of argument 0: 0 view, 1 projection, 2 world; -1 after reporting a bad one.
int32_t MatrixKind(const ScriptValue& v) {
  // The kind is rounded before the bounds test: 2.4 selects the world matrix, but 2.6 rounds to 3
  // and is reported. The -1 answer tells callers the report is already made.
  const int32_t kind = num::RoundInt32(v.real);
  if (kind < kMatrixView || kind > kMatrixWorld) {
    ReportRuntimeError("Illegal matrix type", true);
    return -1;
  }
  return kind;
}

void MatrixGet(ScriptValue* result, CInstance*, CInstance*, int32_t argc, ScriptValue* args) {
  // Each check returns the void ReportRuntimeError call straight away, so a refused call leaves
  // the result untouched.
  if (argc != 1) return ReportRuntimeError("Illegal argument count", true);
  if (!IsReal(args[0])) return ReportRuntimeError("Illegal argument type", true);
  const int32_t kind = MatrixKind(args[0]);
  if (kind < 0) return;
  Matrix m;
  // GetTransformMatrix fills m for the chosen kind, and that matrix is returned as a 16-element
  // array.
  GetTransformMatrix(kind, m);
  SetMatrixResult(result, m);
}

void MatrixSet(ScriptValue*, CInstance*, CInstance*, int32_t argc, ScriptValue* args) {
  if (argc != 2) return ReportRuntimeError("Illegal argument count", true);
  // The second argument must be an array before it is examined. MatrixRow then also requires a
  // 16-element first row.
  if (!IsReal(args[0]) || args[1].Kind() != VALUE_ARRAY) return ReportRuntimeError("Illegal argument type", true);
  const int32_t kind = MatrixKind(args[0]);
  if (kind < 0) return;
  const ScriptValue* row = MatrixRow(args[1]);
  if (row == nullptr) return ReportRuntimeError("Illegal matrix", true);
  SetTransformMatrix(kind, MatrixFromRow(row));
  // Only a world-matrix change invalidates the visible region; setting the view or projection does
  // not.
  if (kind == kMatrixWorld) GR_InvalidateVisibleRegion();
}

void MatrixBuild(ScriptValue* result, CInstance*, CInstance*, int32_t argc, ScriptValue* args) {
  // The nine reals are a translation (0–2), rotation angles in degrees about x, y and z (3–5), and
  // scales (6–8).
  if (!CheckReals(argc, args, 9)) return;
  float a[9];
  for (int32_t i = 0; i < 9; ++i) a[i] = num::ToFloat(args[i].real);
  // The angles are negated as they are converted to radians. For example, a[3] = 90 gives ax =
  // -π/2, so sx = -1 and cx is about 0.
  constexpr float kRadians = 3.14159265358979323846f / 180.0f;
  const float ax = -a[3] * kRadians, ay = -a[4] * kRadians, az = -a[5] * kRadians;
  const float sx = std::sin(ax), cx = std::cos(ax), sy = std::sin(ay), cy = std::cos(ay);
  const float sz = std::sin(az), cz = std::cos(az);
  const float scaleX = a[6], scaleY = a[7], scaleZ = a[8];
  Matrix m;
  // In rows 0–2 each column is scaled by the scale of its own axis: column 0 by scaleX, column 1
  // by scaleY and column 2 by scaleZ. The fourth column is 0.
  m.At(0, 0) = (cz * cy - sy * sx * sz) * scaleX;
  m.At(0, 1) = (sy * sx * cz + sz * cy) * scaleY;
  m.At(0, 2) = -sy * cx * scaleZ;
  m.At(0, 3) = 0;
  m.At(1, 0) = -sz * cx * scaleX;
  m.At(1, 1) = cz * cx * scaleY;
  m.At(1, 2) = sx * scaleZ;
  m.At(1, 3) = 0;
  m.At(2, 0) = (sx * sz * cy + cz * sy) * scaleX;
  m.At(2, 1) = (sz * sy - sx * cz * cy) * scaleY;
  m.At(2, 2) = cy * cx * scaleZ;
  m.At(2, 3) = 0;
  // The translation fills row 3 with a 1 in the corner. With all angles 0 and all scales 1, every
  // sine is 0 and every cosine 1, so the rotation part becomes the identity and only the
  // translation row remains.
  m.At(3, 0) = a[0], m.At(3, 1) = a[1], m.At(3, 2) = a[2], m.At(3, 3) = 1;
  SetMatrixResult(result, m);
}

void MatrixMultiplyBuiltin(ScriptValue* result, CInstance*, CInstance*, int32_t argc, ScriptValue* args) {
  // Both arguments must be arrays, and both must then yield a 16-element first row, or the call
  // reports fatally and the result is untouched.
  if (argc != 2) return ReportRuntimeError("Illegal argument count", true);
  if (args[0].Kind() != VALUE_ARRAY || args[1].Kind() != VALUE_ARRAY) {
    return ReportRuntimeError("Illegal argument type", true);
  }
  const ScriptValue* first = MatrixRow(args[0]);
  const ScriptValue* second = MatrixRow(args[1]);
  if (first == nullptr || second == nullptr) return ReportRuntimeError("Illegal matrix", true);
  Matrix product;
  // The operands go to MatrixMultiply with the first argument first, so swapping them in a script
  // changes which matrix is applied first.
  MatrixMultiply(product, MatrixFromRow(first), MatrixFromRow(second));
  SetMatrixResult(result, product);
}

void FrustumBuild(ScriptValue* result, CInstance*, CInstance*, int32_t argc, ScriptValue*) {
  // Any argument is refused fatally. After GR_3D_FrustumBuild the answer is 0.
  if (argc != 0) return ReportRuntimeError("Illegal argument count or type", true);
  GR_3D_FrustumBuild();
  SetReal(result, 0.0);
}

void FrustumTestSphere(ScriptValue* result, CInstance*, CInstance*, int32_t argc, ScriptValue* args) {
  if (argc != 4) return ReportRuntimeError("Illegal argument count", true);
  // Only argument 0's kind is tested. Arguments 1 to 3 are read as singles through BuiltinArgs
  // without a kind test, and the answer is 1 or 0.
  if (!IsReal(args[0])) return ReportRuntimeError("Illegal argument type", true);
  const BuiltinArgs a{argc, args};
  SetReal(result, GR_3D_FrustumTestSphere(a.Get<Single>(0), a.Get<Single>(1), a.Get<Single>(2), a.Get<Single>(3))
                      ? 1.0
                      : 0.0);
}

void LightAmbient(ScriptValue*, CInstance*, CInstance*, int32_t argc, ScriptValue* args) {
  // A missing or non-real argument is ignored without a report. The colour is truncated and
  // reinterpreted as unsigned.
  if (argc < 1 || !IsReal(args[0])) return;
  GR_3D_LightAmbient(static_cast<uint32_t>(num::TruncInt32(args[0].real)));
}

// The light index of argument 0 after setting the result to -1; -1 after reporting one outside
// 0..7.
int32_t LightIndex(ScriptValue* result, const BuiltinArgs& a) {
  // The result is set to -1 first and the define and enable calls never change it, so these
  // built-ins always answer -1. The index is rounded, so -0.6 becomes -1 and is reported.
  SetReal(result, -1.0);
  const int32_t index = a.Get<RoundFromReal>(0);
  if (index < 0 || index >= kLights) {
    ReportRuntimeError("Light index out of range - must be between 0 and 7 (inclusive)", false);
    return -1;
  }
  return index;
}

// The colour is truncated and reinterpreted as unsigned, so -1 becomes 0xFFFFFFFF.
uint32_t LightColour(const BuiltinArgs& a, int32_t i) { return static_cast<uint32_t>(a.Get<TruncFromReal>(i)); }

void LightDefineDirection(ScriptValue* result, CInstance*, CInstance*, int32_t argc, ScriptValue* args) {
  const BuiltinArgs a{argc, args};
  const int32_t index = LightIndex(result, a);
  if (index < 0) return;
  // Arguments 1 to 3 are the direction as singles, and argument 4 is the colour.
  GR_3D_LightDirection(index, a.Get<Single>(1), a.Get<Single>(2), a.Get<Single>(3), LightColour(a, 4));
}

void LightDefinePoint(ScriptValue* result, CInstance*, CInstance*, int32_t argc, ScriptValue* args) {
  const BuiltinArgs a{argc, args};
  const int32_t index = LightIndex(result, a);
  if (index < 0) return;
  // Four singles follow the index, then the colour at argument 5, which matches the row count of
  // 6.
  GR_3D_LightPoint(index, a.Get<Single>(1), a.Get<Single>(2), a.Get<Single>(3), a.Get<Single>(4), LightColour(a, 5));
}

void LightEnable(ScriptValue* result, CInstance*, CInstance*, int32_t argc, ScriptValue* args) {
  const BuiltinArgs a{argc, args};
  const int32_t index = LightIndex(result, a);
  if (index < 0) return;
  // The enable flag is argument 1, read by the family's 0.5 rule.
  GR_3D_LightEnable(index, a.Get<Flag>(1));
}

// ---- Models ----

// Appends command `Code` to model `id`: `Count` words from argument 1 on; colours and steps
// rounded, the kind rounded (kept as a float), closed flags as 1 or 0.
template <int32_t Code, int32_t Count>
void ModelAdd(ScriptValue*, CInstance*, CInstance*, int32_t argc, ScriptValue* args) {
  // Argument 0 is the model id, so command word w comes from argument w + 1.
  const BuiltinArgs a{argc, args};
  // The command is zero-initialised, so any word past Count stays 0.
  ModelCommand c{};
  c.code = Code;
  for (int32_t w = 0; w < Count; ++w) {
    // For cylinders and cones, word 8 (argument 9) is the closed flag and is stored as integer 1
    // or 0, ahead of the other integer rules.
    const bool closedFlag = (Code == kModelCylinder || Code == kModelCone) && w == 8;
    if (closedFlag) c.words[w].i = a.Get<Flag>(w + 1) ? 1 : 0;
    else if (Model_WordIsInteger(Code, w) && Code >= kModelBlock) c.words[w].i = a.Get<RoundFromReal>(w + 1);
    else if (Model_WordIsInteger(Code, w)) c.words[w].i = static_cast<int32_t>(a.Get<ColourFromReal>(w + 1));
    else if (Code == kModelBegin) c.words[w].f = static_cast<float>(a.Get<RoundFromReal>(w + 1));
    else c.words[w].f = a.Get<Single>(w + 1);
  }
  // The model id is read only after the command is built, and Model_AddCommand decides what
  // happens for an id that names no model.
  Model_AddCommand(a.Get<RoundFromReal>(0), c);
}

void ModelLoad(ScriptValue* result, CInstance*, CInstance*, int32_t argc, ScriptValue* args) {
  // The result is -1 first and stays -1 when there are fewer than two arguments or a kind is
  // wrong, with no report. Otherwise Model_Load's answer replaces it.
  SetReal(result, -1.0);
  if (argc < 2 || !IsReal(args[0]) || args[1].Kind() != VALUE_STRING) return;
  SetReal(result, Model_Load(num::RoundInt32(args[0].real), args[1].str));
}

void ModelSave(ScriptValue* result, CInstance*, CInstance*, int32_t argc, ScriptValue* args) {
  // Model_Save's answer is dropped, so a save answers -1 even when it succeeds.
  SetReal(result, -1.0);
  if (argc < 2 || !IsReal(args[0]) || args[1].Kind() != VALUE_STRING) return;
  Model_Save(num::RoundInt32(args[0].real), args[1].str);
}

using S = Single;
using Tex = NumberOrPointer;
using Colour = ColourFromReal;

// The family's order: mode, primitives and shapes, projections, transforms to lights, models,
// the tail.
const BuiltinSpec kModeBuiltins[] = {
    Bind<"d3d_start", &GR_3D_SetMode, Fixed<true>>(),
    Bind<"d3d_end", &GR_3D_SetMode, Fixed<false>>(),
    Bind<"d3d_set_perspective", &GR_3D_SetPerspective, Flag>(),
    Bind<"d3d_set_hidden", &GR_3D_SetHidden, Flag>(),
    Bind<"d3d_set_depth", &GR_3D_SetDepth, S>(),
    Bind<"d3d_set_lighting", &GR_3D_SetLighting, Flag>(),
    Bind<"d3d_set_shading", &GR_3D_SetShading, Flag>(),
    Bind<"d3d_set_fog", &D3DSetFog, Flag, ColourFromReal, TruncFromReal, TruncFromReal>(),
    Bind<"d3d_set_culling", &GR_3D_SetCulling, Flag>(),
    Bind<"d3d_set_zwriteenable", &GR_3D_SetZWriteEnable, Flag>(),
};
// The color and colour spellings bind the same function with the same argument rules, so the two
// behave identically. Texture arguments use NumberOrPointer.
const BuiltinSpec kPrimitiveBuiltins[] = {
    Bind<"d3d_primitive_begin", &PrimitiveBegin, RoundFromReal>(),
    Bind<"d3d_primitive_begin_texture", &PrimitiveBeginTexture, RoundFromReal, Tex>(),
    Bind<"d3d_primitive_end", &GR_3D_PrimitiveEnd>(),
    Bind<"d3d_vertex", &GR_3D_Vertex, S, S, S>(),
    Bind<"d3d_vertex_color", &GR_3D_VertexColour, S, S, S, Colour, S>(),
    Bind<"d3d_vertex_colour", &GR_3D_VertexColour, S, S, S, Colour, S>(),
    Bind<"d3d_vertex_texture", &GR_3D_VertexTexture, S, S, S, S, S>(),
    Bind<"d3d_vertex_texture_color", &GR_3D_VertexTextureColour, S, S, S, S, S, Colour, S>(),
    Bind<"d3d_vertex_texture_colour", &GR_3D_VertexTextureColour, S, S, S, S, S, Colour, S>(),
    Bind<"d3d_vertex_normal", &GR_3D_VertexNormal, S, S, S, S, S, S>(),
    Bind<"d3d_vertex_normal_color", &GR_3D_VertexNormalColour, S, S, S, S, S, S, Colour, S>(),
    Bind<"d3d_vertex_normal_colour", &GR_3D_VertexNormalColour, S, S, S, S, S, S, Colour, S>(),
    Bind<"d3d_vertex_normal_texture", &GR_3D_VertexNormalTexture, S, S, S, S, S, S, S, S>(),
    Bind<"d3d_vertex_normal_texture_color", &GR_3D_VertexNormalTextureColour, S, S, S, S, S, S, S, S, Colour, S>(),
    Bind<"d3d_vertex_normal_texture_colour", &GR_3D_VertexNormalTextureColour, S, S, S, S, S, S, S, S, Colour, S>(),
    Bind<"d3d_draw_block", &GR_3D_DrawBlock, S, S, S, S, S, S, Tex, S, S>(),
    Bind<"d3d_draw_cylinder", &GR_3D_DrawCylinder, S, S, S, S, S, S, Tex, S, S, Flag, RoundFromReal>(),
    Bind<"d3d_draw_cone", &GR_3D_DrawCone, S, S, S, S, S, S, Tex, S, S, Flag, RoundFromReal>(),
    Bind<"d3d_draw_ellipsoid", &GR_3D_DrawEllipsoid, S, S, S, S, S, S, Tex, S, S, RoundFromReal>(),
    Bind<"d3d_draw_wall", &GR_3D_DrawWall, S, S, S, S, S, S, Tex, S, S>(),
    Bind<"d3d_draw_floor", &GR_3D_DrawFloor, S, S, S, S, S, S, Tex, S, S>(),
};
// Every projection argument is a single, passed through in its given order.
const BuiltinSpec kProjectionBuiltins[] = {
    Bind<"d3d_set_projection", &GR_3D_SetProjection, S, S, S, S, S, S, S, S, S>(),
    Bind<"d3d_set_projection_ext", &GR_3D_SetProjectionExt, S, S, S, S, S, S, S, S, S, S, S, S, S>(),
    Bind<"d3d_set_projection_ortho", &GR_3D_SetProjectionOrtho, S, S, S, S, S>(),
    Bind<"d3d_set_projection_perspective", &GR_3D_SetProjectionPerspective, S, S, S, S, S>(),
};
// Besides the bound transform and stack rows, this table holds the hand-written matrix, frustum
// and light rows, each with its fixed argument count.
const BuiltinSpec kTransformBuiltins[] = {
    Bind<"d3d_transform_set_identity", &GR_3D_TransformSetIdentity>(),
    Bind<"d3d_transform_set_translation", &GR_3D_TransformSetTranslation, S, S, S>(),
    Bind<"d3d_transform_set_scaling", &GR_3D_TransformSetScaling, S, S, S>(),
    Bind<"d3d_transform_set_rotation_x", &GR_3D_TransformSetRotationX, S>(),
    Bind<"d3d_transform_set_rotation_y", &GR_3D_TransformSetRotationY, S>(),
    Bind<"d3d_transform_set_rotation_z", &GR_3D_TransformSetRotationZ, S>(),
    Bind<"d3d_transform_set_rotation_axis", &GR_3D_TransformSetRotationAxis, S, S, S, S>(),
    Bind<"d3d_transform_add_translation", &GR_3D_TransformAddTranslation, S, S, S>(),
    Bind<"d3d_transform_add_scaling", &GR_3D_TransformAddScaling, S, S, S>(),
    Bind<"d3d_transform_add_rotation_x", &GR_3D_TransformAddRotationX, S>(),
    Bind<"d3d_transform_add_rotation_y", &GR_3D_TransformAddRotationY, S>(),
    Bind<"d3d_transform_add_rotation_z", &GR_3D_TransformAddRotationZ, S>(),
    Bind<"d3d_transform_add_rotation_axis", &GR_3D_TransformAddRotationAxis, S, S, S, S>(),
    Bind<"d3d_transform_stack_clear", Discard<&GR_3D_StackClear>{}>(),
    Bind<"d3d_transform_stack_empty", &GR_3D_StackEmpty>(),
    Bind<"d3d_transform_stack_push", &GR_3D_StackPush>(),
    Bind<"d3d_transform_stack_pop", &GR_3D_StackPop>(),
    Bind<"d3d_transform_stack_top", &GR_3D_StackTop>(),
    Bind<"d3d_transform_stack_discard", &GR_3D_StackDiscard>(),
    {"d3d_transform_vertex", TransformVertex, 3},
    {"matrix_get", MatrixGet, 1},
    {"matrix_set", MatrixSet, 2},
    {"matrix_build", MatrixBuild, 9},
    {"matrix_multiply", MatrixMultiplyBuiltin, 2},
    {"frustum_build", FrustumBuild, 0},
    {"frustum_test_sphere", FrustumTestSphere, 4},
    {"d3d_light_define_ambient", LightAmbient, 1},
    {"d3d_light_define_direction", LightDefineDirection, 5},
    {"d3d_light_define_point", LightDefinePoint, 6},
    {"d3d_light_enable", LightEnable, 2},
};
// Each ModelAdd row's count is its word count plus one for the model id; for example, a cylinder
// has 10 words and 11 arguments.
const BuiltinSpec kModelBuiltins[] = {
    Bind<"d3d_model_create", &Model_Create>(),
    Bind<"d3d_model_destroy", &Model_Destroy, RoundFromReal>(),
    Bind<"d3d_model_clear", &Model_Clear, RoundFromReal>(),
    {"d3d_model_load", ModelLoad, 2},
    {"d3d_model_save", ModelSave, 2},
    Bind<"d3d_model_draw", &Model_Draw, RoundFromReal, S, S, S, Tex>(),
    {"d3d_model_primitive_begin", ModelAdd<kModelBegin, 1>, 2},
    {"d3d_model_primitive_end", ModelAdd<kModelEnd, 0>, 1},
    {"d3d_model_vertex", ModelAdd<kModelVertex, 3>, 4},
    {"d3d_model_vertex_color", ModelAdd<kModelVertexColour, 5>, 6},
    {"d3d_model_vertex_colour", ModelAdd<kModelVertexColour, 5>, 6},
    {"d3d_model_vertex_texture", ModelAdd<kModelVertexTexture, 5>, 6},
    {"d3d_model_vertex_texture_color", ModelAdd<kModelVertexTextureColour, 7>, 8},
    {"d3d_model_vertex_texture_colour", ModelAdd<kModelVertexTextureColour, 7>, 8},
    {"d3d_model_vertex_normal", ModelAdd<kModelVertexNormal, 6>, 7},
    {"d3d_model_vertex_normal_color", ModelAdd<kModelVertexNormalColour, 8>, 9},
    {"d3d_model_vertex_normal_colour", ModelAdd<kModelVertexNormalColour, 8>, 9},
    {"d3d_model_vertex_normal_texture", ModelAdd<kModelVertexNormalTexture, 8>, 9},
    {"d3d_model_vertex_normal_texture_color", ModelAdd<kModelVertexNormalTextureColour, 10>, 11},
    {"d3d_model_vertex_normal_texture_colour", ModelAdd<kModelVertexNormalTextureColour, 10>, 11},
    {"d3d_model_block", ModelAdd<kModelBlock, 8>, 9},
    {"d3d_model_cylinder", ModelAdd<kModelCylinder, 10>, 11},
    {"d3d_model_cone", ModelAdd<kModelCone, 10>, 11},
    {"d3d_model_ellipsoid", ModelAdd<kModelEllipsoid, 9>, 10},
    {"d3d_model_wall", ModelAdd<kModelWall, 8>, 9},
    {"d3d_model_floor", ModelAdd<kModelFloor, 8>, 9},
};
// Two names are registered for the same alpha-blend handler, so both accept the same arguments.
const BuiltinSpec kTailBuiltins[] = {
    {"Tuvo_EnableAlphaBlend", DrawEnableAlphaBlend, 1},
    {"draw_enable_alphablend", DrawEnableAlphaBlend, 1},
    Bind<"draw_texture_flush", &GraphicsFlush>(),
};

}  // namespace

// The tables are registered one after another in the fixed order the header gives. Reordering
// these calls would change the family's registration order.
void RegisterD3DFunctions() {
  RegisterBuiltinTable(kModeBuiltins);
  RegisterBuiltinTable(kPrimitiveBuiltins);
  RegisterBuiltinTable(kProjectionBuiltins);
  RegisterBuiltinTable(kTransformBuiltins);
  RegisterBuiltinTable(kModelBuiltins);
  RegisterBuiltinTable(kTailBuiltins);
}
