// libFuzzer harness for the HTTP texts: the input, as a text, is canonicalised and cracked as a
// URL (and the transfer URL made of the parts), added to a map as response header text, and the
// map, with a real value under a key taken from the input, turned back into request header text.
#include <cstdint>
#include <string>

#include "FuzzCommon.h"
#include "networking/Networking_Http.h"
#include "support/Support_Data_Structures.h"

namespace {

volatile size_t g_sink = 0;

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  fuzz::Setup();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);
  HttpUrlParts parts;
  if (Http_CrackUrl(text.c_str(), &parts)) g_sink = g_sink + Http_TransferUrl(parts).size();
  g_sink = g_sink + Http_CanonicalizeUrl(text.c_str()).size();

  const int32_t map = CreateDsMap({});
  Http_AddHeadersToDsMap(text.c_str(), map);
  DsMap_AddReal(map, text.substr(0, 8).c_str(), static_cast<double>(size));
  g_sink = g_sink + Http_HeadersFromDsMap(map).size();
  DataStructures_Reset();
  return 0;
}
