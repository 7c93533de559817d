// JSON text to and from trees of ds_maps and ds_lists. Parsing is json-c's (json_tokener_parse
// with its default nesting limit of 32); this module maps json-c values onto script values. The
// text of a tree is written here directly, byte for byte what json-c 0.16's
// json_object_to_json_string prints for the equal json-c tree: its spaced layout ({ "a": 1.0 },
// { }, [ 1.0, 2.0 ], [ ]), reals in "%.17g" with ".0" added when that shows neither a point nor
// an exponent, NaN, Infinity and -Infinity bare, and its string escapes (\b \f \n \r \t \" \\ \/,
// other control bytes as \u00xx in lower-case hex, every other byte as it is).
//
// json-c to script values: an object becomes a new ds_map and an array a new ds_list (each in the
// lowest free slot of its table, taken before its members are converted), stored under the map or
// list mark; a string is copied (up to its first zero byte); a number is a real (an integer as
// json-c's 32-bit reading gives it, saturating); true and false are 1 and 0; null in an array is
// real 0 and a member whose value is null is left out. Members are added in json-c's member order
// and a repeated key keeps its first value.
//
// Script values to JSON: a map-marked value naming a live map is an object, a list-marked one
// naming a live list an array (a mark naming nothing is null); a real is a number, a string a
// string, a script array one flat array of its rows' elements in order, undefined an empty
// object, every other kind null. A map's keys: a string key's text, a real key's value truncated
// toward zero in decimal, any other key's text form; keys of equal text are written once, at the
// first one's place, with the last one's value (in the map's iteration order). A map or list met
// again inside itself, or deeper than kJsonMaxDepth structures, is written as null.
//
// Every map and list made here belongs to its table (the top map to the caller, nested ones to
// the structure that marks them). json-c values live only during one decoding call. Main thread
// only.
#pragma once

#include <cstdint>
#include <string>

// How deep json_encode follows maps, lists and arrays inside one another.
constexpr int32_t kJsonMaxDepth = 1024;

// json_decode of a text: the text is wrapped so that it always parses as an object (see the
// .cpp), then converted. The index of the new top map, or -1 when neither parse succeeds. A null
// text counts as the empty text.
int32_t JsonConv_Decode(const char* text);
// The text json_decode makes of a real argument: { "default" : "<x with two decimals>" }.
std::string JsonConv_RealText(double x);

// Parses the text unchanged. With `mapIndex` below 0: the parsed value's members in a new map,
// whose index is answered (-1 when the text does not parse or is no object). Otherwise the
// members are added to the existing map of that index and -1 is answered.
int32_t JsonConv_DecodeToDsMap(const char* text, int32_t mapIndex);

// The JSON text of the map in slot `mapIndex` into *out; false, leaving *out alone, when the
// slot holds no map.
bool JsonConv_EncodeDsMap(int32_t mapIndex, std::string* out);
