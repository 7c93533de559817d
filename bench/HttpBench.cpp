// The HTTP benchmark: http_get of a 64 MB body from the loopback test server into its string
// result (the request on a worker, reaped by Http_PollThreads, the completion's event map with
// the "result" text) against a plain libcurl easy download of the same body from the same server
// into a string, as ratios of the medians of several runs made in turn. Both sides poll for the
// end every millisecond. Exits non-zero when the ratio is above 1.5 or the bodies differ. Run by
// BENCH=http bash scripts/bench.
#include <curl/curl.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "function/Function_File.h"
#include "networking/Networking_Http.h"
#include "run/Run_Hooks.h"
#include "support/LoadSave_Request.h"
#include "support/Support_Data_Structures.h"
#include "support/Support_State.h"
#include "testlib/HttpTestServer.h"

#include "BenchBuiltins.h"
#include "BenchRatio.h"

namespace {

constexpr size_t kBytes = 64u * 1024 * 1024;

// http_get, then the worker reaped and the completion run as the pump runs it; answers the length
// of the "result" text (0 when it did not arrive whole).
size_t Ours(const std::string& url) {
  static const BuiltinFunction get = Bench_Builtin("http_get");
  ScriptValue arg{};
  arg.str = const_cast<char*>(url.c_str());
  arg.kind = VALUE_STRING;
  ScriptValue result{};
  get(&result, nullptr, nullptr, 1, &arg);
  HTTP_REQ_CONTEXT* request = g_support.asyncQueue.head;
  if (result.real < 0 || request == nullptr) return 0;
  while (request->m_status != kRequestFinished) {
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
    Http_PollThreads();
  }
  AsyncQueue_Unlink(request);
  int32_t map = -1;
  request->m_completion(request, request->m_userData, &map);
  size_t length = 0;
  const CDS_Map* results = DsMap_Get(map);
  ScriptValue key{};
  SetString(&key, "result");
  const DsMapEntry* entry = results != nullptr ? results->Find(&key) : nullptr;
  if (entry != nullptr && entry->value.Kind() == VALUE_STRING && entry->value.str != nullptr) {
    length = std::strlen(entry->value.str);
  }
  ReleaseValue(&key);
  DsMap_Destroy(map);
  delete request;
  return length;
}

size_t Append(char* data, size_t size, size_t count, void* user) {
  static_cast<std::string*>(user)->append(data, size * count);
  return size * count;
}

// The same body fetched by a plain easy handle on a thread of its own, polled for its end.
size_t Reference(const std::string& url) {
  std::string body;
  std::atomic<bool> done{false};
  std::thread worker([&] {
    CURL* curl = curl_easy_init();
    curl_easy_setopt(curl, CURLOPT_URL, url.c_str());
    curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, Append);
    curl_easy_setopt(curl, CURLOPT_WRITEDATA, &body);
    curl_easy_perform(curl);
    curl_easy_cleanup(curl);
    done = true;
  });
  while (!done) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  worker.join();
  return body.size();
}

}  // namespace

int main(int argc, char** argv) {
  Run_InstallHooks();
  const int runs = Bench_Runs(argc, argv, 9);
  if (runs < 0) return 2;
  RegisterFileFunctions();
  auto body = std::make_shared<const std::string>(kBytes, 'h');
  testhttp::Server server([body](const testhttp::Request&) {
    testhttp::Response r;
    r.sharedBody = body;
    return r;
  });
  const std::string url = server.Url("/body");
  curl_global_init(CURL_GLOBAL_DEFAULT);

  std::vector<double> ours, reference;
  bool agree = true;
  for (int i = 0; i < runs; ++i) {
    size_t a = 0, b = 0;
    ours.push_back(Bench_TimeMs([&] { a = Ours(url); }));
    reference.push_back(Bench_TimeMs([&] { b = Reference(url); }));
    agree = agree && a == kBytes && b == kBytes;
  }
  const bool ok = Bench_Report(4, "get", Bench_Median(ours), Bench_Median(reference), 1.5, agree);
  std::printf("(medians of %d runs each, %zu bytes)\n", runs, kBytes);
  return ok ? 0 : 1;
}
