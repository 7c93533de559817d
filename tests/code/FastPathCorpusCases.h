// The differential corpus of the machine's fast paths: snippets of script code with the result,
// console lines and failure each must give on every engine (FastPathCorpusTest.cpp runs them).
// Test support only; built once, then read only.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace corpus {

struct Snippet {
  const char* name;
  std::string source;
  std::string value;    // Describe() of the result; ignored for a failing snippet
  std::string console;  // the console lines written
  bool fails = false;
};

// A script of `links` tests in a row, each between the return of a variable and the next test
// (one chain of select-return steps): argument1 where argument0 < k + 0.5 first holds for an
// even k, argument2 for an odd one, else argument0.
std::string SelectChainSource(int32_t links);

// The snippets every engine must agree on.
const std::vector<Snippet>& Corpus();

}  // namespace corpus
