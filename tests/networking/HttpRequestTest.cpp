// The HTTP texts: URL canonicalising and cracking, the URL a transfer fetches, response header
// text to a map and a header map to request text. No request is made.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "networking/Networking_Http.h"
#include "support/Support_Data_Structures.h"
#include "testlib/DsMapFixtures.h"
#include "testlib/RuntimeTest.h"

namespace {

using testsupport::MapValue;

// The fixture gives the header test the runtime its ds maps live in.
class HttpRequestTest : public testsupport::RuntimeTest {};

TEST(HttpTexts, UrlsAreCanonicalisedAndCracked) {
  // Spaces, control bytes and bytes above 0x7F become %XX in upper-case hex, one escape per byte,
  // so é is %C3%A9. The characters ?, =, & and ~ stay as they are.
  EXPECT_EQ(Http_CanonicalizeUrl("http://h/a b\x01\x7f\xc3\xa9?q=1&r=~"), "http://h/a%20b%01%7F%C3%A9?q=1&r=~");
  EXPECT_EQ(Http_CanonicalizeUrl(nullptr), "");

  // Ports default to 80 and 443, and port 443 picks https. The scheme is lower-cased but the host
  // keeps its case. The fragment and any credentials stay out of the transfer URL, and a bare
  // query gains a "/". Other schemes, a missing "://", an empty host or bad ports and brackets all
  // fail.
  struct Case {
    const char* url;
    bool ok;
    const char* transfer;  // Http_TransferUrl of the parts
    const char* user;
    const char* password;
  } cases[] = {
      {"http://example.test", true, "http://example.test:80/", "", ""},
      {"https://example.test/p?q=1#frag", true, "https://example.test:443/p?q=1", "", ""},
      {"http://example.test:443/x", true, "https://example.test:443/x", "", ""},
      {"HTTP://Example.test:8080/a b", true, "http://Example.test:8080/a%20b", "", ""},
      {"http://ann:secret@h:81/", true, "http://h:81/", "ann", "secret"},
      {"http://ann@h/", true, "http://h:80/", "ann", ""},
      {"http://[::1]:9000/v6", true, "http://[::1]:9000/v6", "", ""},
      {"http://h?only=query", true, "http://h:80/?only=query", "", ""},
      {"ftp://h/", false, "", "", ""},
      {"http//h/", false, "", "", ""},
      {"http://", false, "", "", ""},
      {"http://:80/", false, "", "", ""},
      {"http://h:0/", false, "", "", ""},
      {"http://h:65536/", false, "", "", ""},
      {"http://h:8x/", false, "", "", ""},
      {"http://h:/", false, "", "", ""},
      {"http://[::1/", false, "", "", ""},
      {"http://[::1]x/", false, "", "", ""},
  };
  for (const Case& c : cases) {
    HttpUrlParts parts;
    // The host is preset so the test can show a failed crack empties it rather than leaving it as
    // it was.
    parts.host = "stale";
    EXPECT_EQ(Http_CrackUrl(c.url, &parts), c.ok) << c.url;
    if (!c.ok) {
      EXPECT_EQ(parts.host, "") << c.url;
      continue;
    }
    EXPECT_EQ(Http_TransferUrl(parts), c.transfer) << c.url;
    EXPECT_EQ(parts.user, c.user) << c.url;
    EXPECT_EQ(parts.password, c.password) << c.url;
  }
}

TEST_F(HttpRequestTest, HeaderTextBecomesAMapAndAMapBecomesHeaderText) {
  const int32_t map = CreateDsMap({});
  // The status line is skipped, and values split at the first ": " only. A keeps "1" although "A:
  // again" follows the blank line. "NoSpace:x" adds no key, and lines may end in \r\n, \n or \r.
  Http_AddHeadersToDsMap("HTTP/1.1 200 OK\r\nA: 1\r\nB: two: parts\r\n\r\nA: again\nNoSpace:x\rC: \r\n", map);
  EXPECT_EQ(MapValue(map, "A"), "1");
  EXPECT_EQ(MapValue(map, "B"), "two: parts");
  EXPECT_EQ(MapValue(map, "C"), "");
  EXPECT_EQ(MapValue(map, "NoSpace"), "<none>");
  EXPECT_EQ(DsMap_Get(map)->Size(), 3);

  const int32_t headers = CreateDsMap({{"X-Text", 0, "v"}});
  EXPECT_EQ(Http_HeadersFromDsMap(headers), "X-Text: v\r\n");
  DsMap_AddReal(headers, "X-Num", 2.5);  // a real in its text form
  const std::string text = Http_HeadersFromDsMap(headers);
  // Map order is not fixed, so each line is searched for and the total length is compared instead.
  EXPECT_NE(text.find("X-Text: v\r\n"), std::string::npos);
  EXPECT_NE(text.find("X-Num: 2.50\r\n"), std::string::npos);
  EXPECT_EQ(text.size(), std::string("X-Text: v\r\nX-Num: 2.50\r\n").size());
  // An empty map, or an id with no map, yields empty text.
  EXPECT_EQ(Http_HeadersFromDsMap(CreateDsMap({})), "");
  EXPECT_EQ(Http_HeadersFromDsMap(4000), "");
}

}  // namespace
