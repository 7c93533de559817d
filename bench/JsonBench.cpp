// The JSON benchmark: json_decode of a 16 MB JSON text against json-c parsing the same text alone
// (json_tokener_parse, then json_object_put), and json_encode of the decoded tree against json-c
// printing an equal tree (the tree parsed from json_encode's own text) with the same layout, in
// the same run, as ratios of the medians of several runs made in turn. The text is an object of
// 256 groups, each an object holding a number and a list of 1,600 items, each item an array of a
// number, a string, a real, a boolean and a null. json_encode's text must equal json-c's printing
// of the equal tree. Exits non-zero when a ratio is above 3 or the sides disagree. Run by
// BENCH=json bash scripts/bench.
#include <json-c/json.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "code/Code_Function.h"
#include "code/VM_State.h"
#include "function/Function_File.h"
#include "run/Run_Hooks.h"
#include "support/Support_Data_Structures.h"
#include "variable/ScriptValue.h"

#include "BenchBuiltins.h"
#include "BenchRatio.h"

namespace {

constexpr size_t kBytes = 16u * 1024 * 1024;

std::string MakeText() {
  std::string text = "{";
  uint32_t seed = 12345;
  const size_t perGroup = kBytes / 256;
  for (int g = 0; g < 256; ++g) {
    text += (g ? ", \"group" : "\"group") + std::to_string(g) + "\": {\"id\": " + std::to_string(g) + ", \"items\": [";
    const size_t start = text.size();
    for (int i = 0; text.size() - start < perGroup; ++i) {
      seed = seed * 1103515245u + 12345u;
      text += (i ? ",[" : "[") + std::to_string(seed >> 8) + ",\"name-" + std::to_string(seed % 9973) + "\"," +
              std::to_string((seed >> 4) % 1000) + ".25," + ((seed & 1) ? "true" : "false") + ",null]";
    }
    text += "]}";
  }
  return text + "}";
}

double Decode(const std::string& text) {
  static const BuiltinFunction decode = Bench_Builtin("json_decode");
  ScriptValue arg{};
  arg.str = const_cast<char*>(text.c_str());
  arg.kind = VALUE_STRING;
  ScriptValue result{};
  decode(&result, nullptr, nullptr, 1, &arg);
  return result.real;
}

std::string Encode(double index) {
  static const BuiltinFunction encode = Bench_Builtin("json_encode");
  ScriptValue arg = RealValue(index);
  ScriptValue result{};
  encode(&result, nullptr, nullptr, 1, &arg);
  std::string text = result.str != nullptr ? result.str : "";
  ReleaseValue(&result);
  return text;
}

}  // namespace

int main(int argc, char** argv) {
  Run_InstallHooks();
  const int runs = Bench_Runs(argc, argv, 9);
  if (runs < 0) return 2;
  RegisterFileFunctions();
  const std::string text = MakeText();

  std::vector<double> decodeOurs, decodeReference, encodeOurs, encodeReference;
  bool agree = true;
  for (int i = 0; i < runs; ++i) {
    double index = -1;
    decodeOurs.push_back(Bench_TimeMs([&] { index = Decode(text); }));
    decodeReference.push_back(Bench_TimeMs([&] { json_object_put(json_tokener_parse(text.c_str())); }));
    std::string ours;
    encodeOurs.push_back(Bench_TimeMs([&] { ours = Encode(index); }));
    json_object* equal = json_tokener_parse(ours.c_str());
    std::string reference;
    encodeReference.push_back(Bench_TimeMs([&] { reference = json_object_to_json_string(equal); }));
    json_object_put(equal);
    agree = agree && index >= 0 && !ours.empty() && ours == reference;
    DsMap_Destroy(static_cast<int32_t>(index));
  }
  const bool decodeOk = Bench_Report(6, "decode", Bench_Median(decodeOurs), Bench_Median(decodeReference), 3.0, agree);
  const bool encodeOk = Bench_Report(6, "encode", Bench_Median(encodeOurs), Bench_Median(encodeReference), 3.0, agree);
  std::printf("(medians of %d runs each, %zu bytes)\n", runs, text.size());
  return decodeOk && encodeOk ? 0 : 1;
}
