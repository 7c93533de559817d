// The skeletal runtime's own small JSON parser, used by the skeleton reader: a tree of Json
// nodes built from a text of a given length (the text need not be terminated and is never read
// past its end), the position where a failed parse stopped, and lookups of named children with
// defaults. It is not strict JSON, and the reader relies on that: lookups ignore ASCII letter
// case, numbers are single-precision floats with a truncated integer beside them, and text after
// the top-level value is ignored.
//
// Nodes are runtime records (animation/Skeleton_Memory.h): allocated zeroed, owned by their
// parent, released with Json_Dispose of the root. Main thread only: the error position is
// process-wide (g_animationProcess), so parses must not overlap.
#pragma once

#include <cstddef>
#include <cstdint>

enum JsonKind : int32_t {
  kJsonFalse = 0,
  kJsonTrue = 1,
  kJsonNull = 2,
  kJsonNumber = 3,
  kJsonString = 4,
  kJsonArray = 5,
  kJsonObject = 6,
};

struct Json {
  Json* next;         // next sibling in the parent's array or object, or null
  Json* child;        // first child of an array or object, or null
  int32_t kind;       // JsonKind
  int32_t size;       // number of children of an array or object
  char* valueString;  // owned text of a string node, else null
  int32_t valueInt;   // number: valueFloat truncated toward zero; true: 1; otherwise 0
  float valueFloat;   // number: the value rounded to single precision; otherwise 0
  char* name;         // owned key of an object member, else null
};

// Arrays and objects nest at most this deep; deeper nesting fails at the opening bracket.
constexpr int32_t kSkeletonJsonMaxDepth = 512;

// Parses `length` bytes of `text` (up to a 0 byte, when one comes first) into a new tree. Clears the error position first. Null text
// gives null. Leading bytes 1 to 32 are skipped, then one value is parsed; whatever follows it
// is ignored. Null on a syntax error (the error position then says where it stopped) or a failed
// allocation (the error position stays clear).
Json* Json_Create(const char* text, size_t length);
// Releases the node, every following sibling and everything below them. Null does nothing.
void Json_Dispose(Json* node);

// The first child of `node` whose name equals `key` ignoring ASCII letter case (two null names
// are equal, one null name never matches); null when there is none or `node` is null.
Json* Json_GetItem(Json* node, const char* key);
// The string value of the child named `key` (null when that child is not a string), or
// `defaultValue` when there is no such child.
const char* Json_GetString(Json* node, const char* key, const char* defaultValue);
// The float / int value of the child named `key` (0 for a child that is no number, 1 as the int
// value of true), or `defaultValue` when there is no such child.
float Json_GetFloat(Json* node, const char* key, float defaultValue);
int32_t Json_GetInt(Json* node, const char* key, int32_t defaultValue);

// Where the last failed parse stopped, inside the text given to Json_Create (that text must
// still be alive to read it); null when the last parse did not fail on its syntax.
const char* Json_GetError();
// The number of bytes of that text from the error position to its end (its length or its first 0
// byte; 0 without an error).
size_t Json_GetErrorLength();
