// Readers of the debugger's reply bodies, shared by the tests and tools/debugclient: values,
// variable lists and the instance record, over any field reader R that has U32(), S32(), U64()
// and String() (tests/testlib/DebugClient.h's Reader, the client's own). Header only; no runtime
// code, so the client links nothing of the runtime.
#pragma once

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <map>
#include <string>
#include <utility>
#include <vector>

namespace debugreply {

template <class R>
double F64(R& r) {
  const uint64_t bits = r.U64();
  double v = 0;
  std::memcpy(&v, &bits, sizeof(v));
  return v;
}
template <class R>
float F32(R& r) {
  const uint32_t bits = r.U32();
  float v = 0;
  std::memcpy(&v, &bits, sizeof(v));
  return v;
}

// A value as the link sends it: the whole kind word, then by kind (low 24 bits) a real, a
// string, an array id, an int64, an int32 or a pointer's 8 bytes; nothing for the rest.
struct Value {
  uint32_t kind = 5;
  double real = 0;
  std::string text;
  uint64_t bits = 0;  // array id, int64, pointer payload; int32 sign-extended
};
template <class R>
Value ReadValue(R& r) {
  Value v;
  v.kind = r.U32();
  switch (v.kind & 0xFFFFFF) {
    case 0: v.real = F64(r); break;
    case 1: v.text = r.String(); break;
    case 2:
    case 3:
    case 6: v.bits = r.U64(); break;
    case 4: v.bits = static_cast<uint64_t>(static_cast<int64_t>(r.S32())); break;
    default: break;
  }
  return v;
}
// A readable form: reals as "%g", strings quoted, "array #ID", "undefined", others by number.
inline std::string Show(const Value& v) {
  char text[64];
  switch (v.kind & 0xFFFFFF) {
    case 0: std::snprintf(text, sizeof(text), "%g", v.real); return text;
    case 1: return "\"" + v.text + "\"";
    case 2: return "array #" + std::to_string(v.bits);
    case 5: return "undefined";
    default: return std::to_string(static_cast<int64_t>(v.bits));
  }
}

// u32 count, then per variable u32 id and the value.
using VariableList = std::vector<std::pair<uint32_t, Value>>;
template <class R>
VariableList ReadVariableList(R& r) {
  VariableList out;
  for (uint32_t n = r.U32(); n > 0; --n) {
    const uint32_t id = r.U32();
    out.emplace_back(id, ReadValue(r));
  }
  return out;
}

// The instance record: the fields a reader checks are kept, the rest read past in order.
struct Instance {
  uint32_t id = 0, object = 0;
  float x = 0, y = 0;
  uint32_t sprite = 0;
  int32_t alarm0 = 0;
  float depth = 0;
  int32_t bboxTop = 0, bboxBottom = 0, bboxLeft = 0, bboxRight = 0;
  float spriteWidth = 0;
  uint32_t bodyActive = 0;
  float mass = 0;
  uint32_t timelineIndex = 0;
  VariableList variables;
};
template <class R>
Instance ReadInstance(R& r) {
  Instance in;
  in.id = r.U32();
  in.object = r.U32();
  in.x = F32(r);
  in.y = F32(r);
  for (int i = 5; i <= 13; ++i) F32(r);
  in.sprite = r.U32();
  F32(r), F32(r), r.U32(), F32(r), r.U32(), F32(r), F32(r), F32(r);  // 15..22
  in.alarm0 = r.S32();
  for (int i = 24; i <= 34; ++i) r.U32();
  r.U32(), F32(r), F32(r), r.U32(), F32(r), F32(r), F32(r), F32(r), F32(r), r.U32();  // 35..44
  in.depth = F32(r);
  r.U32(), r.S32(), r.U32();  // 46..48
  in.bboxTop = r.S32();
  in.bboxBottom = r.S32();
  in.bboxLeft = r.S32();
  in.bboxRight = r.S32();
  in.spriteWidth = F32(r);
  F32(r), F32(r), F32(r);  // 54..56
  in.bodyActive = r.U32();
  r.U32();  // 58
  for (int i = 59; i <= 66; ++i) F32(r);
  r.U32(), F32(r), F32(r), r.U32(), r.U32(), F32(r);  // 67..72
  in.mass = F32(r);
  r.U32();  // 74
  in.timelineIndex = r.U32();
  r.U32(), F32(r), F32(r), r.U32();  // 76..79
  in.variables = ReadVariableList(r);
  return in;
}

// The game-structure reply (command 2) up to its 'FUNC' chunk: the scripts' code addresses by
// name, and every variable's name by id (built-in variables by their position, user variables by
// the id sent). The chunks after 'FUNC' are not read.
struct Structure {
  std::map<std::string, uint64_t> scripts;
  std::map<uint32_t, std::string> variables;
};
template <class R>
void SkipBlock(R& r) {
  for (uint32_t words = (r.U32() + 3) / 4; words > 0; --words) r.U32();
}
template <class R>
Structure ReadStructure(R& r) {
  Structure out;
  r.U32();  // 'VER_'
  r.U32();
  r.U32();
  r.U32();  // 'CODE'
  for (uint32_t n = r.U32(); n > 0; --n) {
    r.U32();
    r.String();
    SkipBlock(r);
  }
  r.U32();  // 'OBJ_'
  for (uint32_t n = r.U32(); n > 0; --n) {
    for (int i = 0; i < 6; ++i) r.U32();
    r.String();
    for (int kind = 0; kind < 11; ++kind) {
      for (uint32_t h = r.U32(); h > 0; --h) {
        r.U32();
        r.U32();
        r.U64();
        r.String();
      }
    }
  }
  r.U32();  // 'SCRT'
  for (uint32_t n = r.U32(); n > 0; --n) {
    r.U32();
    const uint64_t address = r.U64();
    out.scripts[r.String()] = address;
  }
  r.U32();  // 'FUNC'
  for (uint32_t n = r.U32(); n > 0; --n) r.String();
  const uint32_t builtins = r.U32();
  for (uint32_t id = 0; id < builtins; ++id) out.variables[id] = r.String();
  for (uint32_t n = r.U32(); n > 0; --n) {
    const uint32_t id = r.U32();
    out.variables[id] = r.String();
  }
  return out;
}

}  // namespace debugreply
