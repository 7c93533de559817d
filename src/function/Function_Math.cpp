#include "function/Function_Math.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <iterator>
#include <vector>

#include "base/Common.h"
#include "base/ErrorSink.h"
#include "function/Function_Args.h"
#include "os/OS_Clock.h"
#include "os/OS_State.h"
#include "platform/Numeric.h"
#include "variable/ScriptValue.h"
#include "variable/Variable_State.h"

namespace {

using num::ToFloat;

// Single precision widened back to double: f(v) of the formulas below.
inline double F(double v) { return static_cast<double>(ToFloat(v)); }

// A trigonometric result whose single-precision magnitude is below this becomes 0.
const float kSnapTrig = 0.00001f;
// A lengthdir component whose fractional part is smaller than this becomes its integer part.
const double kSnapLength = static_cast<double>(0.0001f);

// ---- Type tests ----

template <uint32_t Kind>
void IsKind(ScriptValue* result, CInstance*, CInstance*, int32_t argc, ScriptValue* args) {
  SetReal(result, argc >= 1 && args[0].kind == Kind ? 1.0 : 0.0);
}

// ---- Arrays ----

// The array an array built-in works on: its call has exactly `count` arguments and the first
// holds an array record; otherwise null (the built-in does nothing).
ValueArray* CheckedArray(int32_t argc, const ScriptValue* args, int32_t count) {
  if (argc != count || args[0].kind != VALUE_ARRAY) return nullptr;
  return args[0].arr;
}

// The flat element index of [i, j]; an index that cannot be represented is reported as out of
// range by the element access that uses it.
int32_t FlatIndex(int32_t i, int32_t j) {
  int32_t index = 0;
  return EncodeArrayIndex(i, j, &index) ? index : -1;
}

// Reads element `index` of the array argument into `result`. A negative index (which would
// otherwise name the whole value) reads nothing and sets the index error state as every index
// outside the array does.
void ReadElement(ScriptValue* result, ScriptValue* array, int32_t index) {
  if (index == kWholeValueIndex) index = -1;
  GetValueElement(result, array, index);
}

// Stores a copy of `value` at `index` of the array record the argument shares (in place, for
// every holder of the record).
void StoreElement(ScriptValue* array, const ScriptValue* value, int32_t index) {
  if (index == kWholeValueIndex) index = -1;
  SetArrayElement(array, value, index);
}

void ArrayLength1D(ScriptValue* result, CInstance*, CInstance*, int32_t argc, ScriptValue* args) {
  if (argc < 1 || args[0].kind != VALUE_ARRAY || args[0].arr == nullptr) return;
  const ValueArray* array = args[0].arr;
  if (array->rows != nullptr && array->rowCount > 0) SetReal(result, array->rows[0].length);
}

void ArrayLength2D(ScriptValue* result, CInstance*, CInstance*, int32_t argc, ScriptValue* args) {
  const ValueArray* array = CheckedArray(argc, args, 2);
  if (array == nullptr || args[1].kind != VALUE_REAL) return;
  const int32_t row = num::TruncInt32(args[1].real);
  if (row >= 0 && row < array->rowCount) SetReal(result, array->rows[row].length);
}

void ArrayHeight2D(ScriptValue* result, CInstance*, CInstance*, int32_t argc, ScriptValue* args) {
  const ValueArray* array = CheckedArray(argc, args, 1);
  if (array != nullptr) SetReal(result, array->rowCount);
}

void ArrayGet(ScriptValue* result, CInstance*, CInstance*, int32_t argc, ScriptValue* args) {
  if (CheckedArray(argc, args, 2) == nullptr) return;
  ReadElement(result, &args[0], GetArgumentInt(args, 1));
}

void ArrayGet2D(ScriptValue* result, CInstance*, CInstance*, int32_t argc, ScriptValue* args) {
  if (CheckedArray(argc, args, 3) == nullptr) return;
  ReadElement(result, &args[0], FlatIndex(GetArgumentInt(args, 1), GetArgumentInt(args, 2)));
}

// The store forms: kind 0 answers real 0, 1 a copy of the stored value, 2 the element before.
enum class StoreAnswer { None, Stored, Previous };

void ArrayStore(ScriptValue* result, ScriptValue* args, int32_t index, const ScriptValue* value, StoreAnswer answer) {
  if (answer == StoreAnswer::Previous) ReadElement(result, &args[0], index);
  StoreElement(&args[0], value, index);
  if (answer == StoreAnswer::Stored) CopyValue(result, value);
}

template <StoreAnswer Answer>
void ArraySet(ScriptValue* result, CInstance*, CInstance*, int32_t argc, ScriptValue* args) {
  if (Answer == StoreAnswer::Previous) {
    // The post form reads before it checks anything: a value that is not an array is the
    // fatal indexing error, and an array value without a record reads real 0 and stores nothing.
    if (argc < 3) return;
    const int32_t index = GetArgumentInt(args, 1);
    ReadElement(result, &args[0], index);
    if (args[0].kind == VALUE_ARRAY && args[0].arr != nullptr) StoreElement(&args[0], &args[2], index);
    return;
  }
  if (CheckedArray(argc, args, 3) == nullptr) return;
  ArrayStore(result, args, GetArgumentInt(args, 1), &args[2], Answer);
}

template <StoreAnswer Answer>
void ArraySet2D(ScriptValue* result, CInstance*, CInstance*, int32_t argc, ScriptValue* args) {
  if (CheckedArray(argc, args, 4) == nullptr) return;
  ArrayStore(result, args, FlatIndex(GetArgumentInt(args, 1), GetArgumentInt(args, 2)), &args[3], Answer);
}

// ---- Random numbers ----

double Random(double x) { return RandomReal(1.0) * x; }

double RandomRange(double a, double b) {
  const double low = a < b ? a : b;
  const double high = a < b ? b : a;
  return RandomReal(1.0) * (high - low) + low;
}

double IRandom(double x) {
  const int64_t n = num::TruncInt64(x >= 0.0 ? x + 1.0 : x - 1.0);
  return static_cast<double>(RandomInt64Below(n));
}

double IRandomRange(double a, double b) {
  const double low = a < b ? a : b;
  const double high = a < b ? b : a;
  const int64_t n = num::TruncInt64(high - low + 1.0);
  return static_cast<double>(num::WrapAdd64(num::TruncInt64(low), RandomInt64Below(n)));
}

// The seed is the real truncated to 64 bits, then its low 32 bits.
void RandomSetSeed(double seed) { SeedRandom(static_cast<uint32_t>(static_cast<uint64_t>(num::TruncInt64(seed)))); }

double RandomGetSeed() { return static_cast<double>(GetRandomSeed()); }

int32_t Randomize() {
  const uint64_t t = static_cast<uint64_t>(Timing_GetMicroseconds()) + static_cast<uint64_t>(g_osProcess.clock.startCount);
  const uint32_t lo = static_cast<uint32_t>(t);
  const uint32_t hi = static_cast<uint32_t>(t >> 32);
  const uint32_t seed = (lo + hi) ^ ((lo >> 16) & 0xFFFFu) ^ (lo << 16);
  SeedRandom(seed);
  return static_cast<int32_t>(seed);
}

// ---- Arithmetic ----

// The built-ins that map one number to one number.
double Abs(double x) { return std::fabs(x); }
double Round(double x) { return num::RoundInt32(x); }
double Floor(double x) { return std::floor(x); }
double Ceil(double x) { return std::ceil(x); }
double Sign(double x) { return x > 0.0 ? 1.0 : (x == 0.0 ? 0.0 : -1.0); }
double Frac(double x) { return x - std::trunc(x); }
double Sqr(double x) { return x * x; }
double Exp(double x) { return std::exp(x); }
double Ln(double x) { return std::log(x); }
double Log2(double x) { return std::log(x) / std::log(2.0); }
double Log10(double x) { return std::log10(x); }
double DegToRad(double x) { return x * PiF / 180.0; }
double RadToDeg(double x) { return x * 180.0 / PiF; }

// A negative or NaN argument is reported and answers 0.
double Sqrt(double x) {
  if (!(x >= 0.0)) {
    ReportRuntimeError("Cannot apply sqrt to negative number.", false);
    return 0.0;
  }
  return std::sqrt(x);
}

double Power(double x, double n) { return std::pow(x, n); }
double LogN(double n, double x) { return std::log(x) / std::log(n); }

// min and max: the first argument, replaced only by one strictly smaller (larger). The direct
// form answers where every argument is a plain real (at least one); the built-in reports any other.
template <bool Smallest>
bool MinMaxDirect(ScriptValue* result, int32_t argc, const ScriptValue* args) {
  if (argc <= 0 || args[0].kind != VALUE_REAL) return false;
  double best = args[0].real;
  for (int32_t i = 1; i < argc; ++i) {
    if (args[i].kind != VALUE_REAL) return false;
    if (Smallest ? args[i].real < best : args[i].real > best) best = args[i].real;
  }
  SetReal(result, best);
  return true;
}
template <bool Smallest>
void MinMax(ScriptValue* result, CInstance*, CInstance*, int32_t argc, ScriptValue* args) {
  if (argc <= 0 || MinMaxDirect<Smallest>(result, argc, args)) return;
  ReportRuntimeError(Smallest ? "Error min(): illegal argument; strings not permitted"
                              : "Error max(): illegal argument; strings not permitted",
                     false);
}

void Mean(ScriptValue* result, CInstance*, CInstance*, int32_t argc, ScriptValue* args) {
  if (argc <= 0) return;
  double sum = 0.0;
  for (int32_t i = 0; i < argc; ++i) sum += Arg<Real>(argc, args, i);
  SetReal(result, sum / argc);
}

// The value at position count div 2 of the arguments in ascending order (the upper middle one
// for an even count). NaNs order after every number.
void Median(ScriptValue* result, CInstance*, CInstance*, int32_t argc, ScriptValue* args) {
  if (argc <= 0) return;
  std::vector<double> values(static_cast<size_t>(argc));
  for (int32_t i = 0; i < argc; ++i) values[static_cast<size_t>(i)] = Arg<Real>(argc, args, i);
  const auto middle = values.begin() + argc / 2;
  std::nth_element(values.begin(), middle, values.end(), [](double a, double b) {
    return !std::isnan(a) && (std::isnan(b) || a < b);
  });
  SetReal(result, *middle);
}

void Choose(ScriptValue* result, CInstance*, CInstance*, int32_t argc, ScriptValue* args) {
  if (argc <= 0) return;
  const int32_t index = std::min(RandomInt(argc), argc - 1);
  CopyValue(result, &args[index]);
}

double Clamp(double r, double low, double high) {
  if (r < low) r = low;
  if (r > high) r = high;
  return r;
}

void Lerp(ScriptValue* result, CInstance*, CInstance*, int32_t argc, ScriptValue* args) {
  if (argc != 3) return;
  const double a = Arg<Real>(argc, args, 0);
  SetReal(result, (Arg<Real>(argc, args, 1) - a) * Arg<Real>(argc, args, 2) + a);
}

void MathSetEpsilon(ScriptValue*, CInstance*, CInstance*, int32_t argc, ScriptValue* args) {
  if (argc != 1 || args[0].kind != VALUE_REAL) return;
  const double e = args[0].real;
  if (e >= 0.0 && e < 1.0) {
    Variable_SetEpsilon(e);
  } else {
    ReportRuntimeError("math_set_epsilon :: value should be greater than or equal to 0 and less than 1", true);
  }
}

// ---- Trigonometry ----

// A single-precision result, set to 0 when its magnitude is below the snap.
double Snap(float r) { return std::fabs(r) < kSnapTrig ? 0.0 : static_cast<double>(r); }

// Degrees of a single-precision angle in radians, in single precision.
float ToDegrees(double radians) { return ToFloat(F(radians) * 180.0 / PiF); }

template <double (*Op)(double)>
double Trig(double x) { return Snap(ToFloat(Op(F(x)))); }

template <double (*Op)(double)>
double TrigDegrees(double x) { return Snap(ToFloat(Op(F(F(x) * PiF / 180.0)))); }

double Sin(double x) { return std::sin(x); }
double Cos(double x) { return std::cos(x); }
double Tan(double x) { return std::tan(x); }
double Atan(double x) { return std::atan(x); }
double DArctan(double x) { return Snap(ToDegrees(std::atan(F(x)))); }

// arcsin and arccos (and their degree forms): the domain is tested after the argument has been
// rounded to single precision; outside the domain it is reported and answers 0.
template <bool Sine, bool Degrees>
double ArcFunction(double x) {
  const double a = F(x);
  if (!(a >= -1.0 && a <= 1.0)) {
    ReportRuntimeError(Sine ? "Error in function arcsin()." : "Error in function arccos().", false);
    return 0.0;
  }
  const double r = Sine ? std::asin(a) : std::acos(a);
  return Degrees ? Snap(ToDegrees(r)) : Snap(ToFloat(r));
}

template <bool Degrees>
double Arctan2(double y, double x) {
  const double r = std::atan2(F(y), F(x));
  return Degrees ? Snap(ToDegrees(r)) : Snap(ToFloat(r));
}

// ---- Points and vectors ----

// Length of a difference vector of rounded coordinates, in single precision.
double Distance(double dx, double dy, double dz) { return F(std::sqrt(F(dx * dx + dy * dy + dz * dz))); }

double PointDistance(double x1, double y1, double x2, double y2) { return Distance(F(x2) - F(x1), F(y2) - F(y1), 0.0); }

double PointDistance3D(double x1, double y1, double z1, double x2, double y2, double z2) {
  return Distance(F(x2) - F(x1), F(y2) - F(y1), F(z2) - F(z1));
}

// The dot products over `Dims` dimensions: arguments are the first vector's components, then the
// second's. Normalised, the components are rounded to single precision first and the product is
// divided by both single-precision lengths.
template <int Dims, bool Normalised>
void DotProduct(ScriptValue* result, CInstance*, CInstance*, int32_t argc, ScriptValue* args) {
  double a[Dims];
  double b[Dims];
  for (int k = 0; k < Dims; ++k) {
    a[k] = Arg<Real>(argc, args, k);
    b[k] = Arg<Real>(argc, args, Dims + k);
    if (Normalised) {
      a[k] = F(a[k]);
      b[k] = F(b[k]);
    }
  }
  double dot = 0.0;
  double lengthA = 0.0;
  double lengthB = 0.0;
  for (int k = 0; k < Dims; ++k) {
    dot += a[k] * b[k];
    lengthA += a[k] * a[k];
    lengthB += b[k] * b[k];
  }
  if (Normalised) dot /= F(std::sqrt(F(lengthB))) * F(std::sqrt(F(lengthA)));
  SetReal(result, dot);
}

void AngleDifference(ScriptValue* result, CInstance*, CInstance*, int32_t argc, ScriptValue* args) {
  if (argc != 2 || args[0].kind != VALUE_REAL || args[1].kind != VALUE_REAL) {
    ReportRuntimeError("angle_difference: illegal argument or argument count", true);
    return;
  }
  float d = ToFloat(F(args[0].real) - F(args[1].real));
  d = ToFloat(std::fmod(static_cast<double>(d), 360.0));
  d = ToFloat(static_cast<double>(d) + 540.0);
  d = ToFloat(std::fmod(static_cast<double>(d), 360.0));
  SetReal(result, static_cast<double>(d) - 180.0);
}

}  // namespace

template <bool Smallest>
BuiltinRealsAnswer MinMaxReals(const ScriptValue* args) {
  if ((args[0].kind | args[1].kind) != VALUE_REAL) return {0.0, false};
  const double a = args[0].real, b = args[1].real;
  return {(Smallest ? b < a : b > a) ? b : a, true};
}
BuiltinRealsAnswer MinReals(const ScriptValue* args) { return MinMaxReals<true>(args); }
BuiltinRealsAnswer MaxReals(const ScriptValue* args) { return MinMaxReals<false>(args); }
bool MinDirect(ScriptValue* result, int32_t argc, const ScriptValue* args) {
  return MinMaxDirect<true>(result, argc, args);
}
bool MaxDirect(ScriptValue* result, int32_t argc, const ScriptValue* args) {
  return MinMaxDirect<false>(result, argc, args);
}

// ---- Registration ----

// Type tests, arrays, random numbers, arithmetic and trigonometry: the built-ins before the
// string ones.
const BuiltinSpec kNumberBuiltins[] = {
    {"is_real", IsKind<VALUE_REAL>, 1},
    {"is_string", IsKind<VALUE_STRING>, 1},
    {"is_array", IsKind<VALUE_ARRAY>, 1},
    {"is_undefined", IsKind<VALUE_UNDEFINED>, 1},
    {"is_int32", IsKind<VALUE_INT32>, 1},
    {"is_int64", IsKind<VALUE_INT64>, 1},
    {"is_ptr", IsKind<VALUE_PTR>, 1},
    {"is_vec3", IsKind<7>, 1},
    {"is_vec4", IsKind<7>, 1},
    {"is_matrix", IsKind<8>, 1},
    {"array_length_1d", ArrayLength1D, 1},
    {"array_length_2d", ArrayLength2D, 2},
    {"array_height_2d", ArrayHeight2D, 1},
    {"array_get", ArrayGet, 2},
    {"array_set", ArraySet<StoreAnswer::None>, 3},
    {"array_set_pre", ArraySet<StoreAnswer::Stored>, 3},
    {"array_set_post", ArraySet<StoreAnswer::Previous>, 3},
    {"array_get_2D", ArrayGet2D, 3},
    {"array_set_2D", ArraySet2D<StoreAnswer::None>, 4},
    {"array_set_2D_pre", ArraySet2D<StoreAnswer::Stored>, 4},
    {"array_set_2D_post", ArraySet2D<StoreAnswer::Previous>, 4},
    Bind<"random", &Random, Real>(),
    Bind<"random_range", &RandomRange, Real, Real>(),
    Bind<"irandom", &IRandom, Real>(),
    Bind<"irandom_range", &IRandomRange, Real, Real>(),
    Bind<"random_set_seed", &RandomSetSeed, Real>(),
    Bind<"random_get_seed", &RandomGetSeed>(),
    Bind<"randomize", &Randomize>(),
    Bind<"abs", &Abs, Real>(),
    Bind<"round", &Round, Real>(),
    Bind<"floor", &Floor, Real>(),
    Bind<"ceil", &Ceil, Real>(),
    Bind<"sign", &Sign, Real>(),
    Bind<"frac", &Frac, Real>(),
    Bind<"sqrt", &Sqrt, Real>(),
    Bind<"sqr", &Sqr, Real>(),
    Bind<"exp", &Exp, Real>(),
    Bind<"ln", &Ln, Real>(),
    Bind<"log2", &Log2, Real>(),
    Bind<"log10", &Log10, Real>(),
    Bind<"sin", &Trig<Sin>, Real>(),
    Bind<"cos", &Trig<Cos>, Real>(),
    Bind<"tan", &Trig<Tan>, Real>(),
    Bind<"arcsin", &ArcFunction<true, false>, Real>(),
    Bind<"arccos", &ArcFunction<false, false>, Real>(),
    Bind<"arctan", &Trig<Atan>, Real>(),
    Bind<"arctan2", &Arctan2<false>, Real, Real>(),
    Bind<"dsin", &TrigDegrees<Sin>, Real>(),
    Bind<"dcos", &TrigDegrees<Cos>, Real>(),
    Bind<"dtan", &TrigDegrees<Tan>, Real>(),
    Bind<"darcsin", &ArcFunction<true, true>, Real>(),
    Bind<"darccos", &ArcFunction<false, true>, Real>(),
    Bind<"darctan", &DArctan, Real>(),
    Bind<"darctan2", &Arctan2<true>, Real, Real>(),
    Bind<"degtorad", &DegToRad, Real>(),
    Bind<"radtodeg", &RadToDeg, Real>(),
    Bind<"power", &Power, Real, Real>(),
    Bind<"logn", &LogN, Real, Real>(),
    {"min", MinMax<true>, -1},
    {"max", MinMax<false>, -1},
    {"min3", MinMax<true>, 3},
    {"max3", MinMax<false>, 3},
    {"mean", Mean, -1},
    {"median", Median, -1},
    {"choose", Choose, -1},
    Bind<"clamp", &Clamp, Real, Real, Real>(),
    {"lerp", Lerp, 3},
};
const int32_t kNumberBuiltinCount = static_cast<int32_t>(std::size(kNumberBuiltins));

namespace {

// The built-ins after the string ones.
const BuiltinSpec kPointAndAngleBuiltins[] = {
    Bind<"point_distance", &PointDistance, Real, Real, Real, Real>(),
    Bind<"point_direction", &PointDirection, Real, Real, Real, Real>(),
    Bind<"lengthdir_x", &LengthdirX, Real, Real>(),
    Bind<"lengthdir_y", &LengthdirY, Real, Real>(),
    Bind<"point_distance_3d", &PointDistance3D, Real, Real, Real, Real, Real, Real>(),
    {"dot_product", DotProduct<2, false>, 4},
    {"dot_product_normalised", DotProduct<2, true>, 4},
    {"dot_product_3d", DotProduct<3, false>, 6},
    {"dot_product_3d_normalised", DotProduct<3, true>, 6},
    {"math_set_epsilon", MathSetEpsilon, 1},
    {"angle_difference", AngleDifference, 2},
};

}  // namespace

int64_t RandomInt64Below(int64_t n) {
  const uint64_t f = NextRandom();
  const uint64_t g = NextRandom();
  const uint64_t r = ((g & 0x7FFFFFFFu) << 32) + f;
  if (n == 0) return 0;
  // The magnitude in unsigned arithmetic, so that the most negative n has one too.
  const uint64_t m = n < 0 ? 0 - static_cast<uint64_t>(n) : static_cast<uint64_t>(n);
  const int64_t v = static_cast<int64_t>(r % m);  // below 2^63
  return n < 0 ? -v : v;
}

double PointDirection(double x1, double y1, double x2, double y2) {
  const double dx = F(F(x2) - F(x1));
  const double dy = F(F(y2) - F(y1));
  if (dx == 0.0) {
    if (dy > 0.0) return 270.0;
    if (dy < 0.0) return 90.0;
    return 0.0;
  }
  const double d = ToDegrees(std::atan2(dy, dx));
  return d <= 0.0 ? -d : F(360.0 - d);
}

namespace {

// The snap of the lengthdir components: a fractional part below 0.0001 is dropped.
double SnapComponent(float v) {
  double whole = 0.0;
  const double fraction = std::modf(static_cast<double>(v), &whole);
  if (std::fabs(F(fraction)) < kSnapLength) return F(whole);
  return v;
}

}  // namespace

double LengthdirX(double length, double direction) {
  const double a = F(F(direction) * PiF / 180.0);
  return SnapComponent(ToFloat(F(std::cos(a)) * F(length)));
}

double LengthdirY(double length, double direction) {
  const double a = F(F(direction) * PiF / 180.0);
  return SnapComponent(ToFloat(-(F(std::sin(a)) * F(length))));
}

void RegisterMathFunctions() {
  RegisterBuiltinTable(kNumberBuiltins);
  RegisterBuiltinTable(kStringBuiltins, kStringBuiltinCount);
  // Text readers that keep nothing of their arguments: call steps lend them variables' texts.
  for (const char* name : {"string_length", "string_pos", "string_copy", "string_char_at", "string_ord_at",
                           "string_byte_length"}) {
    MarkBuiltinReadsArguments(name);
  }
  // The two a character loop calls most, answered without a call's set-up.
  SetBuiltinDirect("string_length", StringLengthDirect);
  SetBuiltinDirect("string_char_at", StringCharAtDirect, true);
  // And min and max, which a script's `return min(...)` calls most.
  SetBuiltinDirect("min", MinDirect);
  SetBuiltinDirect("max", MaxDirect);
  SetBuiltinDirect("min3", MinDirect);
  SetBuiltinDirect("max3", MaxDirect);
  SetBuiltinReals("min", MinReals, 2, BUILTIN_REALS_SMALLER);
  SetBuiltinReals("max", MaxReals, 2, BUILTIN_REALS_LARGER);
  RegisterBuiltinTable(kPointAndAngleBuiltins);
  // Numbers and texts in, a number or a text out (the random ones move the generator only): call
  // steps go on after them with the variables they found. The array built-ins and the epsilon's
  // setter are left out.
  for (const BuiltinSpec& spec : kNumberBuiltins) {
    if (std::strncmp(spec.name, "array_", 6) != 0) MarkBuiltinKeepsRun(spec.name);
  }
  for (int32_t k = 0; k < kStringBuiltinCount; ++k) MarkBuiltinKeepsRun(kStringBuiltins[k].name);
  // A number's text, which a join writes straight after the text before it.
  SetBuiltinText("string", StringNumberText);
  for (const BuiltinSpec& spec : kPointAndAngleBuiltins) {
    if (std::strcmp(spec.name, "math_set_epsilon") != 0) MarkBuiltinKeepsRun(spec.name);
  }
}
