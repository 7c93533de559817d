// How built-ins read their arguments and how a built-in is declared.
//
// Every argument is read through one rule of the vocabulary below, named by what it does to the
// value. No rule reads past the arguments a call passed (bytecode may call a built-in with fewer
// than it declares) and none makes a kind test: a missing argument, or one of another kind than
// the rule reads, answers the rule's "missing" value.
//
//   rule              gives        from                                    missing / other kind
//   Real              double       a real; int32 and int64 as the nearest  0
//   Single            float        Real narrowed to single precision       0
//   RoundFromReal     int32_t      Real rounded, halves to even (*)        0
//   RoundFromSingle   int32_t      Single rounded, halves to even (*)      0
//   Round64FromReal   int64_t      Real rounded, halves to even (**)       0
//   TruncFromReal     int32_t      Real truncated toward zero (*)          0
//   FloorFromSingle   int32_t      Single rounded down (*)                 0
//   ColourFromReal    uint32_t     Round64FromReal's low 32 bits           0
//   ColourFromSingle  uint32_t     Single rounded (**), low 32 bits        0
//   Flag              bool         Real >= 0.5                             false
//   FlagFromSingle    bool         Single >= 0.5                           false
//   StrictFlag        bool         Real > 0.5                              false
//   IdOrNaN           double       a real; int32 and int64 as the nearest  NaN (names nothing)
//   RoundIdOrNaN      int32_t      IdOrNaN rounded, halves to even (*)     -2147483648
//   TruncIdOrNaN      int32_t      IdOrNaN truncated toward zero (*)       -2147483648
//   Text              const char*  a string's own text (may be null)       null
//   TextForm          const char*  a string's text, else the value's text  the text of undefined
//                                  form (owned by the reading, freed at
//                                  the end of the call that uses it)
//   NumberOrPointer   int64_t      GetArgumentNumberOrPointer (reports     -1
//                                  another kind as a type error)
//   Value             ScriptValue  the argument itself                     undefined
//
//   (*) NaN and values outside the 32-bit range give -2147483648 (platform/Numeric.h).
//   (**) the same with the 64-bit range.
//
// A built-in is declared by one row: its script name, its implementation and one rule per
// argument, e.g. Bind<"draw_line", &GR_DrawLine, Single, Single, Single, Single>(). The adapter
// with the BuiltinFunction signature and the argument count follow from the row. Besides the
// argument rules a row may pass the calling instances (Self, Other), the result value (Result), a
// constant (Fixed<v>) or the answer of a getter at the call (Now<get>); these take no argument. The implementation's answer becomes the result
// in one place, SetResult: nothing for void, a real for a number, 1 or 0 for bool, a copied text
// for a text. A body that does more than convert and forward keeps the BuiltinFunction signature
// and reads its arguments with Arg<Rule> (or BuiltinArgs::Get<Rule>); its row is a plain
// BuiltinSpec.
//
// Main thread only, as every built-in.
#pragma once

#include <array>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <type_traits>
#include <utility>

#include "code/Code_Function.h"
#include "platform/MemoryManager.h"
#include "platform/Numeric.h"
#include "variable/ScriptValue.h"

// The whole kind word of an argument; -1 when missing.
inline int64_t ArgKindWord(int32_t argc, const ScriptValue* args, int32_t index) {
  return index < argc ? static_cast<int64_t>(args[index].kind) : -1;
}

// ---- The argument rules ----

struct Real {
  using Type = double;
  static double Read(int32_t argc, const ScriptValue* args, int32_t i) {
    return i < argc ? GetArgumentReal(args, i) : 0.0;
  }
};
// A rule that reads with `From` and converts what it read with `Convert`.
template <typename From, auto Convert>
struct Converted {
  using Type = decltype(Convert(From::Read(0, nullptr, 0)));
  static Type Read(int32_t argc, const ScriptValue* args, int32_t i) { return Convert(From::Read(argc, args, i)); }
};

namespace builtin_detail {
inline float ToSingle(double v) { return num::ToFloat(v); }
inline uint32_t ToColour(double v) { return static_cast<uint32_t>(num::RoundInt64(v)); }
inline int32_t FloorInt32(float v) { return num::TruncInt32(std::floor(v)); }
inline bool IsTrue(double v) { return num::IsTrue(v); }
inline bool IsTrueStrict(double v) { return num::IsTrueStrict(v); }
inline int32_t RoundInt32(double v) { return num::RoundInt32(v); }
inline int64_t RoundInt64(double v) { return num::RoundInt64(v); }
inline int32_t TruncInt32(double v) { return num::TruncInt32(v); }
}  // namespace builtin_detail

struct IdOrNaN {
  using Type = double;
  static double Read(int32_t argc, const ScriptValue* args, int32_t i) {
    if (i < argc && args[i].Kind() == VALUE_REAL) return args[i].real;  // the common case, inline
    return i < argc ? GetArgumentNumberOrNaN(args, i) : __builtin_nan("");
  }
};

using Single = Converted<Real, builtin_detail::ToSingle>;
using RoundFromReal = Converted<Real, builtin_detail::RoundInt32>;
using RoundFromSingle = Converted<Single, builtin_detail::RoundInt32>;
using Round64FromReal = Converted<Real, builtin_detail::RoundInt64>;
using TruncFromReal = Converted<Real, builtin_detail::TruncInt32>;
using FloorFromSingle = Converted<Single, builtin_detail::FloorInt32>;
using ColourFromReal = Converted<Real, builtin_detail::ToColour>;
using ColourFromSingle = Converted<Single, builtin_detail::ToColour>;
using Flag = Converted<Real, builtin_detail::IsTrue>;
using FlagFromSingle = Converted<Single, builtin_detail::IsTrue>;
using StrictFlag = Converted<Real, builtin_detail::IsTrueStrict>;
using RoundIdOrNaN = Converted<IdOrNaN, builtin_detail::RoundInt32>;
using TruncIdOrNaN = Converted<IdOrNaN, builtin_detail::TruncInt32>;
struct Text {
  using Type = const char*;
  static const char* Read(int32_t argc, const ScriptValue* args, int32_t i) {
    return i < argc ? GetArgumentText(args, i) : nullptr;
  }
};
struct NumberOrPointer {
  using Type = int64_t;
  // GetArgumentNumberOrPointer: another kind is reported as a type error; missing gives -1.
  static int64_t Read(int32_t argc, const ScriptValue* args, int32_t i) {
    return i < argc ? GetArgumentNumberOrPointer(args, i) : -1;
  }
};
struct Value {
  using Type = const ScriptValue*;
  static const ScriptValue* Read(int32_t argc, const ScriptValue* args, int32_t i) {
    static const ScriptValue kUndefined = {{0}, 0, VALUE_UNDEFINED};
    return i < argc ? &args[i] : &kUndefined;
  }
};
struct TextForm {
  // A string's own text, else the value's text form, freed with the reading.
  class Type {
   public:
    explicit Type(const ScriptValue* v) {
      if (v->Kind() == VALUE_STRING) {
        m_text = v->str;
      } else {
        m_owned = ValueToString(v);
        m_text = m_owned;
      }
    }
    ~Type() { MemoryManager::Free(m_owned); }
    Type(const Type&) = delete;
    Type& operator=(const Type&) = delete;
    operator const char*() const { return m_text; }  // NOLINT: read where a text is wanted

   private:
    const char* m_text = nullptr;
    char* m_owned = nullptr;
  };
  static Type Read(int32_t argc, const ScriptValue* args, int32_t i) { return Type(Value::Read(argc, args, i)); }
};

// Argument `i` of a call read by `Rule`.
template <typename Rule>
typename Rule::Type Arg(int32_t argc, const ScriptValue* args, int32_t i) {
  return Rule::Read(argc, args, i);
}

// A call's arguments, for bodies that read many: a.Get<Single>(1) is Arg<Single>(argc, args, 1).
struct BuiltinArgs {
  int32_t argc;
  const ScriptValue* args;
  template <typename Rule>
  typename Rule::Type Get(int32_t i) const {
    return Rule::Read(argc, args, i);
  }
};

// ---- What a row may pass besides arguments ----

// One call of a built-in, as its adapter received it.
struct BuiltinCall {
  ScriptValue* result;
  CInstance* self;
  CInstance* other;
  int32_t argc;
  const ScriptValue* args;
};

struct Self {
  static CInstance* From(const BuiltinCall& c) { return c.self; }
};
struct Other {
  static CInstance* From(const BuiltinCall& c) { return c.other; }
};
struct Result {
  static ScriptValue* From(const BuiltinCall& c) { return c.result; }
};
template <auto V>
struct Fixed {
  static constexpr decltype(V) From(const BuiltinCall&) { return V; }
};
// A whole-number constant given as a float or double (T): not every compiler we build with takes
// template arguments of a floating type.
template <typename T, int64_t V>
struct FixedAs {
  static constexpr T From(const BuiltinCall&) { return static_cast<T>(V); }
};
// What `Get` answers at the call (the current alpha, say).
template <auto Get>
struct Now {
  static auto From(const BuiltinCall&) { return Get(); }
};

// Implementations for rows that only answer a constant or do nothing.
template <auto V>
constexpr decltype(V) Answer() {
  return V;
}
// A whole-number constant answered as a real.
template <int64_t V>
constexpr double AnswerReal() {
  return static_cast<double>(V);
}
inline void Ignore() {}
// `F` with its answer dropped, for a row whose built-in answers nothing.
template <auto F>
struct Discard {
  template <typename... A>
  void operator()(A... a) const {
    F(a...);
  }
};

// ---- Argument counts ----

// For a row registered with any count (-1) that accepts two call forms: true when
// least <= argc <= most; otherwise "<the current built-in's name>: Illegal argument count" is
// reported (not fatal) and the answer is false.
bool ArgCountIn(int32_t argc, int32_t least, int32_t most);

// ---- Results ----

// The one mapping of an implementation's answer to the result value.
template <typename T>
void SetResult(ScriptValue* result, T value) {
  static_assert(!std::is_same_v<T, char*>, "an owned text needs its own body");
  if constexpr (std::is_same_v<T, bool>) {
    SetReal(result, value ? 1.0 : 0.0);
  } else if constexpr (std::is_arithmetic_v<T>) {
    SetReal(result, static_cast<double>(value));
  } else {
    static_assert(std::is_same_v<T, const char*>, "a result is void, a number, bool or a text");
    SetString(result, value);
  }
}

// ---- Rows ----

namespace builtin_detail {

template <typename Rule>
concept ArgumentRule = requires {
  typename Rule::Type;
};

// Where each rule reads: the arguments in row order, the rules that take none skipped.
template <typename... Rules>
constexpr std::array<int32_t, sizeof...(Rules)> ArgumentIndices() {
  std::array<int32_t, sizeof...(Rules)> indices{};
  int32_t next = 0;
  size_t k = 0;
  ((indices[k++] = ArgumentRule<Rules> ? next++ : -1), ...);
  return indices;
}

template <typename... Rules>
constexpr int32_t kArgumentCount = (0 + ... + (ArgumentRule<Rules> ? 1 : 0));

template <typename Rule>
decltype(auto) Fetch(const BuiltinCall& c, int32_t i) {
  if constexpr (ArgumentRule<Rule>) {
    return Rule::Read(c.argc, c.args, i);
  } else {
    return Rule::From(c);
  }
}

template <auto Func, typename... Rules, size_t... I>
void Invoke(const BuiltinCall& c, std::index_sequence<I...>) {
  static constexpr std::array<int32_t, sizeof...(Rules)> kIndex = ArgumentIndices<Rules...>();
  using Answer = decltype(Func(Fetch<Rules>(c, kIndex[I])...));
  if constexpr (std::is_void_v<Answer>) {
    Func(Fetch<Rules>(c, kIndex[I])...);
  } else {
    SetResult(c.result, Func(Fetch<Rules>(c, kIndex[I])...));
  }
}

template <auto Func, typename... Rules>
void Adapter(ScriptValue* result, CInstance* self, CInstance* other, int32_t argc, ScriptValue* args) {
  Invoke<Func, Rules...>(BuiltinCall{result, self, other, argc, args}, std::index_sequence_for<Rules...>{});
}

// A script name as a template argument.
template <size_t N>
struct Name {
  char text[N];
  constexpr Name(const char (&s)[N]) {  // NOLINT: made from a literal
    for (size_t i = 0; i < N; ++i) text[i] = s[i];
  }
};

}  // namespace builtin_detail

// The row of a built-in: `name` calls `Func` with one value per rule; the argument count is the
// number of argument rules.
template <builtin_detail::Name N, auto Func, typename... Rules>
constexpr BuiltinSpec Bind() {
  static_assert(sizeof(N.text) <= kBuiltinNameSize, "a built-in name has at most 63 bytes");
  return {N.text, &builtin_detail::Adapter<Func, Rules...>, builtin_detail::kArgumentCount<Rules...>};
}
// The same with a declared count that differs from the rules: a built-in that ignores arguments
// it declares, or takes any number (-1).
template <builtin_detail::Name N, auto Func, typename... Rules>
constexpr BuiltinSpec BindCount(int32_t argCount) {
  static_assert(sizeof(N.text) <= kBuiltinNameSize, "a built-in name has at most 63 bytes");
  return {N.text, &builtin_detail::Adapter<Func, Rules...>, argCount};
}

// The answer a table-driven built-in gives before it checks its arguments, so that a refused
// call leaves exactly this: the real 0, the real -1, a string value without text, or a null
// pointer value.
enum class BuiltinDefault { Zero, MinusOne, NoText, NullPointer };

inline void SetBuiltinDefault(ScriptValue* result, BuiltinDefault d) {
  switch (d) {
    case BuiltinDefault::Zero: SetReal(result, 0.0); break;
    case BuiltinDefault::MinusOne: SetReal(result, -1.0); break;
    case BuiltinDefault::NoText:
      result->str = nullptr;
      result->kind = VALUE_STRING;
      break;
    case BuiltinDefault::NullPointer:
      result->ptr = nullptr;
      result->kind = VALUE_PTR;
      break;
  }
}
