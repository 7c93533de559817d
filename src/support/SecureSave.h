// Secured ds_map files: a map's JSON text, base64-encoded, behind an 80-character header derived
// from the machine's identifier, so that only the same machine reads the file back.
//
// File layout (no terminator, no line breaks): bytes 0..79 the header, 80 lower-case hexadecimal
// digits; then standard base64 (with '=' padding) of the map's JSON text and its terminating zero
// byte. The header is computed from the identifier on every call, never stored:
//   1. n is the identifier's length; p is the code of its character at index 2 mod n, read as an
//      unsigned byte, modulo n (0 for an empty identifier);
//   2. the character at p (the terminator for an empty identifier) is combined by exclusive or
//      with kSecureOddKey when p is odd, kSecureEvenKey when even, and printed with "%03d": the
//      number text;
//   3. A is the SHA-1 of the identifier with the number text inserted at p, terminator included,
//      and B the SHA-1 of the number text, terminator included;
//   4. the header is A's word i and B's word i as "%08x" each, for i from 0 to 4.
// The two keys are part of the file format: changing them makes every existing file unreadable.
//
// Main thread only; files are read and written synchronously in the save area.
#pragma once

#include <cstdint>
#include <string>

constexpr uint8_t kSecureOddKey = 0x5A;
constexpr uint8_t kSecureEvenKey = 0xC3;
constexpr int32_t kSecureHeaderLength = 80;

// The header for a machine identifier.
std::string SecureSaveHeader(const std::string& machineId);
// True when `text` (at least kSecureHeaderLength bytes) starts with SecureSaveHeader(machineId).
bool SecureSaveHeaderMatches(const char* text, const std::string& machineId);

// Writes the map in slot `mapIndex` under `name` in the save area (its directories made as
// needed), with the header of GetMachineId. False, writing nothing, when the slot holds no map or
// the file cannot be written.
bool SecureSave_Save(int32_t mapIndex, const char* name);
// The map a secured file's bytes hold for the machine identifier: the index of a new map, or -1
// when the bytes are shorter than the header, the header is another machine's, or the body does
// not decode to a JSON object. The bytes need no terminator.
int32_t SecureSave_Decode(const char* bytes, int64_t size, const std::string& machineId);
// Reads a secured file from the save area: the index of a new map holding what the file's JSON
// text holds (as JsonConv_DecodeToDsMap builds it), or -1 when the file is missing, shorter than
// the header, made on another machine, or its body does not decode to a JSON object.
int32_t SecureSave_Load(const char* name);
