// The HTTP built-ins against the loopback test server (testlib/HttpTestServer.h), with the
// asynchronous pump driven by the test: workers and their queue, what is sent for each built-in
// and method, the progress and completion maps of event 62, bodies cut short, files in the save
// area, buffers, and transfers aborted when the runtime is reset.
#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "BuiltinTestUtil.h"
#include "buffer/IBuffer.h"
#include "function/Function_File.h"
#include "networking/Networking_Http.h"
#include "networking/Networking_State.h"
#include "object/Event_Names.h"
#include "object/Object_Lists.h"
#include "room/Room_Class.h"
#include "room/Room_Run.h"
#include "room/Room_State.h"
#include "run/Run_Global.h"
#include "support/Support_Data_Structures.h"
#include "support/Support_State.h"
#include "testlib/DsMapFixtures.h"
#include "testlib/HttpTestServer.h"

namespace builtintest {
namespace {

using testhttp::Response;
using testsupport::EnvOverride;
using testsupport::MapValue;
using Entries = std::map<std::string, std::string>;

// Every event 62 seen: its async_load map's entries (reals in "%.17g"), and the header map's
// entries under "headers." when it names one.
std::vector<Entries> g_events;

// Copies each entry of the map at index into a std::map. Strings are copied as they are, with a
// null string becoming "", and any other kind is printed as a real with "%.17g" so 200.0 reads
// "200". An index with no map gives no entries.
Entries Snapshot(int32_t index) {
  Entries entries;
  const CDS_Map* map = DsMap_Get(index);
  if (map == nullptr) return entries;
  HashIterator<DsMapEntry> it;
  for (DsMapEntry* e = it.Begin(map->GetHash()); e; e = it.Next()) {
    const std::string key = e->key.str != nullptr ? e->key.str : "";
    if (e->value.Kind() == VALUE_STRING) {
      entries[key] = e->value.str != nullptr ? e->value.str : "";
    } else {
      char text[64];
      std::snprintf(text, sizeof(text), "%.17g", e->value.real);
      entries[key] = text;
    }
  }
  return entries;
}

class HttpBuiltinsTest : public GameFolderTest {
 protected:
  HttpBuiltinsTest() : GameFolderTest("HttpGame") {}
  void SetUp() override {
    GameFolderTest::SetUp();
    RegisterFileFunctions();
    g_events.clear();
    // Both limits are 5000 ms; the silent-server test lowers the second to 300.
    Http_SetTimeLimits(5000, 5000);
    Room_SetLastInstanceId(100000);
    g_room.run.current = new CRoom();
    const int32_t object = testsupport::AddObject(-1, "watcher");
    // The watcher's event 62 handler snapshots async_load. When "response_headers" holds an index
    // other than -1, it merges that map too, with each key prefixed "headers.".
    testsupport::AddHandler(object, EVENT_OTHER, 62, [](CInstance*, CInstance*, ScriptValue*) {
      Entries entries = Snapshot(Run_GetAsyncLoad());
      const auto headers = entries.find("response_headers");
      if (headers != entries.end() && headers->second != "-1") {
        for (const auto& [k, v] : Snapshot(std::stoi(headers->second))) entries["headers." + k] = v;
      }
      g_events.push_back(entries);
    });
    g_room.run.current->AddInstance(0, 0, object);
    ObjectLists_Build();
  }
  void TearDown() override {
    // The room is deleted before the base teardown resets the runtime.
    DropRoom();
    // The reset aborts and joins transfers still running, before the server goes.
    GameFolderTest::TearDown();
    m_server.reset();
  }
  static void DropRoom() {
    delete g_room.run.current;
    g_room.run.current = nullptr;
  }

  void Serve(testhttp::Server::Handler handler) { m_server = std::make_unique<testhttp::Server>(std::move(handler)); }
  std::string Url(const std::string& path) { return m_server->Url(path); }

  // Pumps every 5 ms until `done` holds; false after 10 s.
  bool PumpUntil(const std::function<bool()>& done) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (std::chrono::steady_clock::now() < end) {
      // Each round dispatches the queued async events, which fires the watcher's handler and fills
      // g_events, before done is tested.
      Async_ProcessEvents();
      if (done()) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return false;
  }
  // The completion event of request `id` (progress events have "status" 1 and no "result").
  const Entries* Completed(double id) {
    for (const Entries& e : g_events) {
      // An id is matched as integer text because Snapshot prints 3.0 as "3".
      if (e.count("result") != 0 && e.at("id") == std::to_string(static_cast<int>(id))) return &e;
    }
    return nullptr;
  }
  Entries WaitFor(double id) {
    // If no completion arrives within 10 s, this records a failure and returns no entries, so
    // later lookups read "".
    EXPECT_TRUE(PumpUntil([&] { return Completed(id) != nullptr; })) << "request " << id;
    const Entries* e = Completed(id);
    return e != nullptr ? *e : Entries{};
  }
  static const HTTP_REQ_CONTEXT* Record(int32_t id) {
    // Walks the async queue's list from its head; the result is nullptr when no record has that
    // id.
    for (const HTTP_REQ_CONTEXT* r = g_support.asyncQueue.head; r != nullptr; r = r->m_next) {
      if (r->m_id == id) return r;
    }
    return nullptr;
  }

  // The four proxy variables are overridden with nullptr for the fixture's lifetime, so no proxy
  // setting from the environment applies to the loopback requests.
  EnvOverride m_proxy1{"http_proxy", nullptr};
  EnvOverride m_proxy2{"HTTP_PROXY", nullptr};
  EnvOverride m_proxy3{"https_proxy", nullptr};
  EnvOverride m_proxy4{"ALL_PROXY", nullptr};
  std::unique_ptr<testhttp::Server> m_server;
};

Response Text(const std::string& body) {
  Response r;
  r.body = body;
  return r;
}

TEST_F(HttpBuiltinsTest, EightWorkersRunAndWaitingRequestsStartOldestFirstOnePerFinishedWorker) {
  // The server holds every request except "/0" until Release.
  Serve([](const testhttp::Request& request) {
    Response r = Text("done " + request.target);
    r.hold = request.target != "/0";
    return r;
  });
  std::vector<double> ids;
  // The ids come from a counter and run 0 to 9 in call order.
  for (int i = 0; i < 10; ++i) ids.push_back(CallReal("http_get", {Str(Url("/" + std::to_string(i)).c_str())}));
  EXPECT_EQ(ids, (std::vector<double>{0, 1, 2, 3, 4, 5, 6, 7, 8, 9}));
  // With eight workers busy, requests 8 and 9 wait in the queue.
  EXPECT_EQ(Record(8)->m_status.load(), kHttpQueued);
  EXPECT_EQ(Record(9)->m_status.load(), kHttpQueued);
  ASSERT_TRUE(m_server->WaitForRequests(8, 5000));
  // Request 0 is answered at once; its worker's place goes to request 8 alone.
  WaitFor(0);
  ASSERT_TRUE(m_server->WaitForRequests(9, 5000));
  EXPECT_EQ(m_server->Requests().back().target, "/8");
  EXPECT_EQ(Record(9)->m_status.load(), kHttpQueued);
  // Request 9 must still be waiting after 100 ms, because only one worker was freed and it took
  // request 8.
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  EXPECT_EQ(m_server->RequestCount(), 9u);
  m_server->Release();
  for (int i = 1; i < 10; ++i) EXPECT_EQ(WaitFor(i)["result"], "done /" + std::to_string(i));
  EXPECT_EQ(m_server->RequestCount(), 10u);
  // Once all requests have completed, no records remain queued.
  EXPECT_EQ(AsyncQueue_Count(), 0);
}

TEST_F(HttpBuiltinsTest, OnlyHttpAndHttpsUrlsAreRequested) {
  Serve([](const testhttp::Request&) { return Text("x"); });
  const std::string rest = "127.0.0.1:" + std::to_string(m_server->Port()) + "/";
  for (const std::string& url : {"HTTP://" + rest, "ftp://" + rest, "Https://" + rest, std::string("http:/") + rest}) {
    EXPECT_EQ(CallReal("http_get", {Str(url.c_str())}), -1) << url;
    EXPECT_EQ(CallReal("http_post_string", {Str(url.c_str()), Str("a=1")}), -1) << url;
    EXPECT_EQ(CallReal("http_get_file", {Str(url.c_str()), Str("f.txt")}), -1) << url;
    EXPECT_EQ(CallReal("http_request", {Str(url.c_str()), Str("GET"), RealValue(-1), Str("")}), -1) << url;
  }
  // A real in place of the URL is refused too.
  EXPECT_EQ(CallReal("http_get", {RealValue(3)}), -1);
  // When libcurl cannot start, no request is made and the answer is -1 rather than an id.
  const int8_t ready = g_networkProcess.curlState;
  // The saved state is restored afterwards, so the final request starts normally.
  g_networkProcess.curlState = -1;
  EXPECT_EQ(CallReal("http_get", {Str(Url("/").c_str())}), -1);
  EXPECT_EQ(CallReal("http_request", {Str(Url("/").c_str()), Str("GET"), RealValue(-1), Str("")}), -1);
  g_networkProcess.curlState = ready;
  EXPECT_EQ(AsyncQueue_Count(), 0);
  // The id is the counter read before the request: no refused call took one.
  EXPECT_EQ(CallReal("http_get", {Str(Url("/").c_str())}), 0);
  WaitFor(0);
  EXPECT_EQ(m_server->RequestCount(), 1u);
}

TEST_F(HttpBuiltinsTest, StringCompletionCarriesBodyStatusAndFirstOfRepeatedHeaders) {
  Serve([](const testhttp::Request& request) {
    Response r = Text("hello body");
    // The repeated header keeps only its first value.
    r.headers = {{"X-Twice", "first"}, {"X-Twice", "second"}, {"X-Plain", "p"}};
    if (request.target == "/none") {
      r.status = 204;
      r.reason = "No Content";
      r.mode = Response::Body::kNone;
    } else if (request.target == "/empty") {
      r.body.clear();
    } else if (request.target == "/redirect") {
      r.status = 302;
      r.reason = "Found";
      r.headers = {{"Location", "/final"}};
    } else if (request.target == "/final") {
      r.body = "after redirect";
    }
    return r;
  });
  const double id = CallReal("http_get", {Str(Url("/page").c_str())});
  Entries e = WaitFor(id);
  EXPECT_EQ(e["url"], Url("/page"));
  EXPECT_EQ(e["result"], "hello body");
  EXPECT_EQ(e["http_status"], "200");
  EXPECT_EQ(e["status"], "0");
  EXPECT_EQ(e["headers.X-Twice"], "first");
  EXPECT_EQ(e["headers.X-Plain"], "p");
  EXPECT_EQ(e["headers.Content-Length"], "10");
  EXPECT_EQ(e.size(), 6u + 4u);  // id, url, result, http_status, response_headers, status + 4 headers

  // A 204 with no body and a 200 with an empty body both end with status -1 and an empty result,
  // while http_status still gives the code.
  for (const char* path : {"/none", "/empty"}) {
    e = WaitFor(CallReal("http_get", {Str(Url(path).c_str())}));
    EXPECT_EQ(e["status"], "-1") << path;
    EXPECT_EQ(e["result"], "") << path;
    EXPECT_EQ(e["http_status"], path == std::string("/none") ? "204" : "200") << path;
  }
  // A redirect is followed; the headers are the last response's.
  e = WaitFor(CallReal("http_get", {Str(Url("/redirect").c_str())}));
  EXPECT_EQ(e["result"], "after redirect");
  // Location was a header of the 302, so its absence shows the map holds only the final response's
  // headers.
  EXPECT_EQ(e.count("headers.Location"), 0u);
  // Following the redirect writes no HttpError message.
  EXPECT_EQ(m_debug.Text().find("HttpError"), std::string::npos) << m_debug.Text();
}

TEST_F(HttpBuiltinsTest, ProgressIsReportedEachStepWhileTheBodyArrives) {
  Serve([](const testhttp::Request&) {
    // 64 KiB sent in 8 KiB chunks 40 ms apart spreads the body over about 320 ms, long enough for
    // several progress events.
    Response r = Text(std::string(64 * 1024, 'z'));
    r.mode = Response::Body::kChunked;
    r.chunk = 8 * 1024;
    r.betweenChunksMs = 40;
    return r;
  });
  const double id = CallReal("http_get", {Str(Url("/slow").c_str())});
  Entries done = WaitFor(id);
  EXPECT_EQ(done["result"].size(), 64u * 1024);
  std::vector<Entries> progress;
  for (const Entries& e : g_events) {
    if (e.count("result") == 0) progress.push_back(e);
  }
  ASSERT_GE(progress.size(), 3u);
  EXPECT_EQ(progress.front()["status"], "1");
  EXPECT_EQ(progress.front()["url"], Url("/slow"));
  // With a chunked body, no length is known in advance, so the value is -1.
  EXPECT_EQ(progress.front()["contentLength"], "-1");
  // sizeDownloaded grows from the first progress event to the last.
  EXPECT_LT(std::stoi(progress.front()["sizeDownloaded"]), std::stoi(progress.back()["sizeDownloaded"]));
  // Exactly five entries, so a progress map carries no result and no response_headers.
  EXPECT_EQ(progress.front().size(), 5u);
}

TEST_F(HttpBuiltinsTest, ABodyCutShortOrARedirectToAnotherSchemeEndsWithAnError) {
  Serve([](const testhttp::Request& request) {
    // "/cut" sends 300 of its 1000 bytes and stops; any other path answers a redirect to an ftp
    // URL.
    Response r = Text(std::string(1000, 'c'));
    if (request.target == "/cut") {
      r.mode = Response::Body::kCut;
      r.cutAfter = 300;
    } else {
      r.status = 301;
      r.reason = "Moved";
      r.headers = {{"Location", "ftp://127.0.0.1/file"}};
    }
    return r;
  });
  Entries e = WaitFor(CallReal("http_get", {Str(Url("/cut").c_str())}));
  EXPECT_EQ(e["status"], "-1");
  // The 300 bytes that did arrive are still delivered as the result.
  EXPECT_EQ(e["result"], std::string(300, 'c'));
  EXPECT_EQ(m_debug.Count("HttpError:InternetReadFile: Transferred a partial file\n\n"), 1) << m_debug.Text();

  m_debug.Clear();
  e = WaitFor(CallReal("http_get", {Str(Url("/away").c_str())}));
  EXPECT_EQ(e["status"], "-1");
  EXPECT_EQ(m_debug.Count("HttpError:HttpSendRequest: Unsupported protocol\n\n"), 1) << m_debug.Text();
  // The ftp redirect is never requested, so the server sees just the two requests.
  EXPECT_EQ(m_server->RequestCount(), 2u);
}

TEST_F(HttpBuiltinsTest, EachBuiltinSendsItsMethodHeadersAndWholeBody) {
  Serve([](const testhttp::Request& request) { return Text(request.method + " " + request.body); });
  const std::string big(200000, 'b');  // past the 131,072 bytes the body was once cut to
  const double post = CallReal("http_post_string", {Str(Url("/post").c_str()), Str(big.c_str())});
  EXPECT_EQ(WaitFor(post)["result"], "POST " + big);

  // The header map holds a string and the real 5, which is sent as "5".
  const int32_t headers = CreateDsMap({{"X-Key", 0, "one"}, {"X-Num", 5, nullptr}});
  const double put = CallReal("http_request", {Str(Url("/put").c_str()), Str("PUT"), RealValue(headers), Str("put body")});
  EXPECT_EQ(WaitFor(put)["result"], "PUT put body");
  const double get = CallReal("http_request", {Str(Url("/get").c_str()), Str("GET"), RealValue(-1), Str("")});
  EXPECT_EQ(WaitFor(get)["result"], "GET ");
  const double plain = CallReal("http_get", {Str(Url("/plain").c_str())});
  WaitFor(plain);

  const std::vector<testhttp::Request> sent = m_server->Requests();
  ASSERT_EQ(sent.size(), 4u);
  EXPECT_EQ(sent[0].Header("Content-Type"), "application/x-www-form-urlencoded");
  EXPECT_EQ(sent[0].Header("Accept"), "*/*");
  EXPECT_EQ(sent[0].Header("User-Agent"), "Tallowick HTTP");
  // The whole 200000-byte body arrives.
  EXPECT_EQ(sent[0].body.size(), big.size());
  EXPECT_EQ(sent[1].method, "PUT");
  EXPECT_EQ(sent[1].Header("Accept"), "*/*");
  EXPECT_EQ(sent[1].Header("X-Key"), "one");
  EXPECT_EQ(sent[1].Header("X-Num"), "5");
  // http_request with a header map adds no Content-Type, whereas http_post_string sends a form
  // type.
  EXPECT_FALSE(sent[1].Has("Content-Type"));
  EXPECT_EQ(sent[1].body, "put body");
  // Accept goes out with the post and with the request given a header map, but not with the
  // request given -1 or with http_get.
  EXPECT_FALSE(sent[2].Has("Accept"));
  EXPECT_FALSE(sent[3].Has("Accept"));
  EXPECT_EQ(sent[3].method, "GET");
}

TEST_F(HttpBuiltinsTest, RequestBuffersReceiveOrSendBytes) {
  Serve([](const testhttp::Request& request) { return Text(request.method + ":" + request.body + ":reply"); });
  // At position 0 the buffer receives the body.
  const int receiving = CreateBuffer(4, 1, 1);
  Entries e = WaitFor(
      CallReal("http_request", {Str(Url("/in").c_str()), Str("GET"), RealValue(-1), RealValue(receiving)}));
  const std::string expected = "GET::reply";
  // When the body goes into the buffer, result is its byte count, "GET::reply" giving 10, and both
  // size entries match it.
  EXPECT_EQ(e["result"], std::to_string(expected.size()));
  EXPECT_EQ(e["contentLength"], std::to_string(expected.size()));
  EXPECT_EQ(e["sizeDownloaded"], std::to_string(expected.size()));
  EXPECT_EQ(e["status"], "0");
  IBuffer* buffer = GetBuffer(receiving);
  ASSERT_NE(buffer, nullptr);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(buffer->GetData()), expected.size()), expected);
  // The position ends after the written bytes, at 10.
  EXPECT_EQ(buffer->m_Position, static_cast<int>(expected.size()));

  // At another position its bytes up to the first zero are the body, and the answer a string.
  const int sending = CreateBuffer(16, 0, 1);
  // With position 2, the body is still taken from the buffer's start up to the zero, giving "abc"
  // and the reply "POST:abc:reply".
  std::memcpy(GetBuffer(sending)->GetData(), "abc\0def", 7);
  GetBuffer(sending)->m_Position = 2;
  e = WaitFor(CallReal("http_request", {Str(Url("/out").c_str()), Str("POST"), RealValue(-1), RealValue(sending)}));
  EXPECT_EQ(e["result"], "POST:abc:reply");
}

TEST_F(HttpBuiltinsTest, AQueuedRequestKeepsItsMethodHeadersAndBody) {
  Serve([](const testhttp::Request& request) {
    Response r = Text("ok");
    r.hold = request.target != "/queued";
    return r;
  });
  // Eight held requests occupy every worker, so the PATCH request must wait in the queue.
  for (int i = 0; i < 8; ++i) CallReal("http_get", {Str(Url("/held").c_str())});
  const int32_t headers = CreateDsMap({{"X-Queued", 0, "yes"}});
  const double id =
      CallReal("http_request", {Str(Url("/queued").c_str()), Str("PATCH"), RealValue(headers), Str("patch body")});
  EXPECT_EQ(Record(static_cast<int32_t>(id))->m_status.load(), kHttpQueued);
  ASSERT_TRUE(m_server->WaitForRequests(8, 5000));
  m_server->Release();
  // Once released, the queued request runs with the method, header and body it was given.
  EXPECT_EQ(WaitFor(id)["result"], "ok");
  const testhttp::Request last = m_server->Requests().back();
  EXPECT_EQ(last.method, "PATCH");
  EXPECT_EQ(last.Header("X-Queued"), "yes");
  EXPECT_EQ(last.body, "patch body");
}

TEST_F(HttpBuiltinsTest, GetFileWritesTheBodyIntoTheSaveArea) {
  Serve([](const testhttp::Request& request) {
    Response r = Text("file body");
    if (request.target == "/nothing") r.mode = Response::Body::kNone;
    return r;
  });
  Entries e = WaitFor(CallReal("http_get_file", {Str(Url("/f").c_str()), Str("sub/got.txt")}));
  EXPECT_EQ(e["status"], "0");
  // The result is the full path in the save area, and the "sub" folder is created for the file.
  EXPECT_EQ(e["result"], m_save + "sub/got.txt");
  EXPECT_EQ(testsupport::ReadFile(m_save + "sub/got.txt"), "file body");
  // Nothing received still writes an empty file.
  e = WaitFor(CallReal("http_get_file", {Str(Url("/nothing").c_str()), Str("empty.txt")}));
  EXPECT_EQ(e["status"], "0");
  EXPECT_TRUE(std::filesystem::exists(m_save + "empty.txt"));
  EXPECT_EQ(testsupport::ReadFile(m_save + "empty.txt"), "");
}

TEST_F(HttpBuiltinsTest, AResetAbortsRunningTransfersWithoutWaitingForThem) {
  Serve([](const testhttp::Request&) {
    Response r = Text("never");
    r.hold = true;
    return r;
  });
  // Three held requests that would never finish by themselves.
  for (int i = 0; i < 3; ++i) CallReal("http_get", {Str(Url("/held").c_str())});
  ASSERT_TRUE(m_server->WaitForRequests(3, 5000));
  DropRoom();
  const auto start = std::chrono::steady_clock::now();
  Runtime_Reset();
  // The reset must return in under 4 s even though the held transfers never end.
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(4));
  EXPECT_EQ(AsyncQueue_Count(), 0);
  // The aborted transfers deliver no event 62.
  EXPECT_TRUE(g_events.empty());
}

TEST_F(HttpBuiltinsTest, ASilentServerEndsTheTransferAfterTheIdleLimit) {
  // The second limit drops to 300 ms, so the held response ends the transfer with a timeout.
  Http_SetTimeLimits(5000, 300);
  Serve([](const testhttp::Request&) {
    Response r = Text("late");
    r.hold = true;
    return r;
  });
  Entries e = WaitFor(CallReal("http_get", {Str(Url("/silent").c_str())}));
  EXPECT_EQ(e["status"], "-1");
  EXPECT_EQ(m_debug.Count("HttpError:HttpSendRequest: Timeout was reached\n\n"), 1) << m_debug.Text();
  // The held response is released after the check.
  m_server->Release();
}

}  // namespace
}  // namespace builtintest
