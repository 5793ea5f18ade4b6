/*
 * Checks the HTTP/1.x request reader, the router that turns a parsed request into a page, an error
 * or a WebSocket upgrade answer, the resolver for forwarded caller addresses, and the origin
 * check. Each test feeds raw request bytes through THttpReader, then hands the finished request to
 * RouteRequest, or calls CallerAddress and OriginAllowed directly with a trusted-proxy list or an
 * allowed-origin list. Table tests run each row under SCOPED_TRACE, so a failure names its row.
 */
#include "server/srvweb/httpreq.h"

#include <gtest/gtest.h>

#include <string>

#include "server/srvweb/webassets.h"

namespace {

// Feeds the whole buffer in one call, or one byte per call when byteByByte is set, so a row can
// check that the reader's result does not depend on how the bytes are split; the reader is
// returned in whatever state the last byte left it.
THttpReader Read(const std::string& bytes, bool byteByByte = false) {
  THttpReader r;
  if (byteByByte) {
    for (char c : bytes) r.Feed(&c, 1);
  } else {
    r.Feed(bytes.data(), bytes.size());
  }
  return r;
}

TEST(HttpReader, TableOfRequestHeads) {
  using S = THttpReader::TState;
  struct {
    const char* name;
    std::string bytes;
    // More means the head is incomplete and more bytes are awaited; Bad is final and can come
    // before the head ends, as the endless-header row shows: 9000 bytes with no line end already
    // give 431.
    S state;
    // Expected HTTP status, checked only when state is Bad.
    int status;
  } cases[] = {
      {"simple", "GET / HTTP/1.1\r\nHost: a\r\n\r\n", S::Done, 0},
      {"bare line feeds", "GET / HTTP/1.1\nHost: a\n\n", S::Done, 0},
      {"leading blank lines", "\r\n\r\nGET / HTTP/1.1\r\nHost: a\r\n\r\n", S::Done, 0},
      {"HTTP/1.0 without Host", "GET / HTTP/1.0\r\n\r\n", S::Done, 0},
      {"not yet complete", "GET / HTTP/1.1\r\nHost: a\r\n", S::More, 0},
      {"HTTP/1.1 without Host", "GET / HTTP/1.1\r\n\r\n", S::Bad, 400},
      {"two words", "GET /\r\nHost: a\r\n\r\n", S::Bad, 400},
      {"four words", "GET / x HTTP/1.1\r\nHost: a\r\n\r\n", S::Bad, 400},
      {"target not a path", "GET http://a/ HTTP/1.1\r\nHost: a\r\n\r\n", S::Bad, 400},
      {"bad method", "G(T / HTTP/1.1\r\nHost: a\r\n\r\n", S::Bad, 400},
      {"not HTTP", "GET / FTP/1.1\r\nHost: a\r\n\r\n", S::Bad, 400},
      {"HTTP/2", "GET / HTTP/2.0\r\nHost: a\r\n\r\n", S::Bad, 505},
      {"header without colon", "GET / HTTP/1.1\r\nHost a\r\n\r\n", S::Bad, 400},
      {"space before colon", "GET / HTTP/1.1\r\nHost : a\r\n\r\n", S::Bad, 400},
      {"folded header", "GET / HTTP/1.1\r\nHost: a\r\n b\r\n\r\n", S::Bad, 400},
      {"control byte", "GET / HTTP/1.1\r\nHost: a\x01\r\n\r\n", S::Bad, 400},
      {"endless header", "GET / HTTP/1.1\r\nX: " + std::string(9000, 'x'), S::Bad, 431},
      {"long complete head", "GET / HTTP/1.1\r\nHost: a\r\nX: " + std::string(8200, 'x') + "\r\n\r\n",
       S::Bad, 431},
      {"too many headers", [] {
         // Host plus 70 numbered X headers gives 71 header lines of a few bytes each.
         std::string s = "GET / HTTP/1.1\r\nHost: a\r\n";
         for (int i = 0; i < 70; i++) s += "X" + std::to_string(i) + ": 1\r\n";
         return s + "\r\n";
       }(),
       S::Bad, 431},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Each row runs whole and then byte by byte, and both runs must end in the same state and
    // status.
    for (bool split : {false, true}) {
      THttpReader r = Read(c.bytes, split);
      EXPECT_EQ(r.State(), c.state);
      if (c.state == S::Bad) {
        EXPECT_EQ(r.Status(), c.status);
      }
    }
  }
}

TEST(HttpReader, KeepsHeadersAndTheBytesAfterTheHead) {
  // Header lookup ignores the case of the name, HasToken matches one entry of a comma-separated
  // list in any case, and HeaderList joins repeated headers, whatever the case of their names,
  // with a comma and space in arrival order; Path drops the query string.
  THttpReader r = Read(
      "GET /ws?x=1 HTTP/1.1\r\nHost: Example.org:8023\r\nConnection: keep-alive, Upgrade\r\n"
      "X-Forwarded-For: 1.1.1.1\r\nx-forwarded-for: 2.2.2.2\r\n\r\n\x82\x80");
  ASSERT_EQ(r.State(), THttpReader::TState::Done);
  const THttpRequest& q = r.Request();
  EXPECT_EQ(q.Method, "GET");
  EXPECT_EQ(q.Path(), "/ws");
  EXPECT_EQ(q.Header("HOST"), "Example.org:8023");
  EXPECT_TRUE(q.HasToken("connection", "upgrade"));
  EXPECT_FALSE(q.HasToken("connection", "close"));
  EXPECT_EQ(q.HeaderList("X-Forwarded-For"), "1.1.1.1, 2.2.2.2");
  // The two bytes after the blank line are not part of the head and are returned untouched by
  // Rest.
  EXPECT_EQ(r.Rest(), "\x82\x80");
  // Bytes fed after the head are kept as well.
  r.Feed("\x01", 1);
  EXPECT_EQ(r.Rest(), "\x82\x80\x01");
}

// Builds a WebSocket upgrade request for /ws on port 8023; extra goes just before the blank line
// that ends the head, and version lets a row send the same upgrade over HTTP/1.0.
std::string Upgrade(const std::string& extra, const std::string& version = "HTTP/1.1") {
  return "GET /ws " + version + "\r\nHost: play.example.org:8023\r\nUpgrade: websocket\r\n" +
         "Connection: Upgrade\r\nSec-WebSocket-Key: dGhlIHNhbXBsZSBub25jZQ==\r\n" + extra + "\r\n";
}

TEST(RouteRequest, AnswersPagesUpgradesAndErrors) {
  TWebPolicy policy;
  // One origin besides the page's own host is allowed; an upgrade whose Origin matches neither
  // gets 403.
  policy.Origins = {"https://proxy.example.org"};
  const std::string v13 = "Sec-WebSocket-Version: 13\r\n";
  struct {
    const char* name;
    std::string request;
    int status;
    // A substring the answer must contain; the first 300 bytes of the answer are printed when it
    // is missing.
    const char* answerHas;
  } cases[] = {
      {"page", "GET / HTTP/1.1\r\nHost: a\r\n\r\n", 200, "Content-Type: text/html"},
      {"page with query", "GET /index.html?v=2 HTTP/1.1\r\nHost: a\r\n\r\n", 200, "<html"},
      {"script", "GET /kelvterm.js HTTP/1.1\r\nHost: a\r\n\r\n", 200, "text/javascript"},
      {"unknown file", "GET /etc/passwd HTTP/1.1\r\nHost: a\r\n\r\n", 404, "404 Not Found"},
      {"dot dot", "GET /../index.html HTTP/1.1\r\nHost: a\r\n\r\n", 404, "404"},
      {"POST", "POST / HTTP/1.1\r\nHost: a\r\n\r\n", 405, "Allow: GET, HEAD"},
      {"plain GET of /ws", "GET /ws HTTP/1.1\r\nHost: a\r\n\r\n", 426, "Upgrade: websocket"},
      {"upgrade, same origin", Upgrade(v13 + "Origin: http://play.example.org:8023\r\n"), 101,
       "Sec-WebSocket-Accept: s3pPLMBiTxaQ9kYGzzhZRbK+xOo=\r\n"},
      {"upgrade, origin in any case", Upgrade(v13 + "Origin: HTTP://PLAY.example.org:8023\r\n"),
       101, "101 Switching Protocols"},
      {"upgrade, listed origin", Upgrade(v13 + "Origin: https://proxy.example.org\r\n"), 101,
       "Upgrade: websocket"},
      {"upgrade, no origin (not a browser)", Upgrade(v13), 101, "Connection: Upgrade"},
      {"upgrade, foreign origin", Upgrade(v13 + "Origin: http://evil.example.com\r\n"), 403,
       "403 Forbidden"},
      {"upgrade, other port", Upgrade(v13 + "Origin: http://play.example.org:9999\r\n"), 403,
       "403"},
      {"upgrade, old version", Upgrade("Sec-WebSocket-Version: 8\r\n"), 426,
       "Sec-WebSocket-Version: 13"},
      {"upgrade over HTTP/1.0", Upgrade(v13, "HTTP/1.0"), 400, "400"},
      {"upgrade, bad key",
       "GET /ws HTTP/1.1\r\nHost: a\r\nUpgrade: websocket\r\nConnection: Upgrade\r\n"
       "Sec-WebSocket-Key: c2hvcnQ=\r\nSec-WebSocket-Version: 13\r\n\r\n",
       400, "400"},
  };
  // The same-origin rows pass because the Origin's host and port equal the Host header, with the
  // scheme compared regardless of case; port 9999 against 8023 fails, and a request with no Origin
  // is let through. The expected accept value is the RFC's example for that key.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    THttpReader r = Read(c.request);
    ASSERT_EQ(r.State(), THttpReader::TState::Done);
    TWebRoute route = RouteRequest(r.Request(), policy);
    EXPECT_EQ(route.Status, c.status);
    // Only a 101 answer marks the connection for upgrade; every other status, 426 included, stays
    // plain HTTP.
    EXPECT_EQ(route.Upgrade, c.status == 101);
    EXPECT_NE(route.Answer.find(c.answerHas), std::string::npos) << route.Answer.substr(0, 300);
  }
}

TEST(RouteRequest, HeadAnswersWithoutTheBody) {
  // HEAD is answered with the headers a GET would get, but the answer stops at the blank line, so
  // its last four bytes are CRLF CRLF.
  THttpReader r = Read("HEAD / HTTP/1.1\r\nHost: a\r\n\r\n");
  TWebRoute route = RouteRequest(r.Request(), TWebPolicy());
  // The asset served at the root path, whose Size the Content-Length must equal although no body
  // follows.
  const TWebAsset* page = FindWebAsset("/");
  ASSERT_NE(page, nullptr);
  EXPECT_EQ(route.Status, 200);
  EXPECT_NE(route.Answer.find("Content-Length: " + std::to_string(page->Size) + "\r\n"),
            std::string::npos);
  EXPECT_EQ(route.Answer.substr(route.Answer.size() - 4), "\r\n\r\n");
}

TEST(CallerAddress, BelievesForwardedForOnlyFromTrustedProxies) {
  const std::vector<std::string> proxies = {"127.0.0.1", "10.0.0.", "::1", "fd00::/16"};
  struct {
    const char* peer;
    const char* xff;
    const char* want;
  } cases[] = {
      {"203.0.113.9", "1.2.3.4", "203.0.113.9"},   // not a proxy: header ignored
      {"127.0.0.1", "1.2.3.4", "1.2.3.4"},         // our proxy says who
      {"127.0.0.1", "", "127.0.0.1"},              // proxy without header
      {"127.0.0.1", "6.6.6.6, 1.2.3.4", "1.2.3.4"},  // the client's own claim is not believed
      {"127.0.0.1", "1.2.3.4, 10.0.0.5", "1.2.3.4"},  // past a chain of our proxies
      {"127.0.0.1", "not-an-address", "127.0.0.1"},
      {"127.0.0.1", "10.0.0.5", "127.0.0.1"},  // only proxies: the peer
      // IPv6 callers behind the proxy are themselves, in canonical text.
      {"127.0.0.1", "2001:DB8:0:0::7", "2001:db8::7"},
      {"127.0.0.1", "[2001:db8::8]", "2001:db8::8"},
      {"127.0.0.1", "2001:db8::9, 10.0.0.5", "2001:db8::9"},
      {"127.0.0.1", "::ffff:198.51.100.3", "198.51.100.3"},
      {"127.0.0.1", "fe80::1%eth0", "127.0.0.1"},
      {"127.0.0.1", "2001:db8::1:2:3:4:5:6", "127.0.0.1"},
      // A proxy on ::1 and a proxy network given as a prefix.
      {"::1", "2001:db8::10", "2001:db8::10"},
      {"fd00::3", "2001:db8::11, fd00::2", "2001:db8::11"},
      {"fd01::3", "2001:db8::12", "fd01::3"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(CallerAddress(c.peer, c.xff, proxies), c.want) << c.peer << " / " << c.xff;
  // With no trusted proxies the header is never read.
  EXPECT_EQ(CallerAddress("127.0.0.1", "1.2.3.4", {}), "127.0.0.1");
}

}  // namespace

namespace {

// WebOrigins entries that name hosts by address or network, beside exact
// origins; a page served on the caller's own Host is let in as before.
TEST(OriginAllowed, AddressesAndNetworksOfBothKinds) {
  // Entries are either exact origins or a scheme with an address that may carry a slash prefix
  // length; IPv6 addresses are bracketed and may be written in any case.
  const std::vector<std::string> allowed = {
      "https://play.example.org", "http://10.0.0.0/8", "http://[2001:db8::]/32",
      "https://[2001:DB8:1::5]", "http://192.0.2.7"};
  const struct {
    const char* origin;
    bool ok;
  } cases[] = {
      {"https://play.example.org", true},
      {"http://10.20.30.40:8080", true},
      {"http://10.20.30.40", true},
      {"https://10.20.30.40", false},  // another scheme
      {"http://11.0.0.1", false},
      {"http://[2001:db8:ffff::1]:8023", true},
      {"http://[2001:db9::1]", false},
      {"https://[2001:db8:1::5]:443", true},
      {"https://[2001:db8:1::6]", false},
      {"http://192.0.2.7:8023", true},
      {"http://192.0.2.8", false},
      {"http://[::ffff:10.1.1.1]", true},  // the IPv4 address it is
      {"http://10.1.1.1.evil.example", false},
      {"http://[fe80::1%25eth0]", false},
      {"null", false},
  };
  // The Host passed here matches none of the origins, so only the list decides. The rows show that
  // an address entry admits any port and that the scheme must match. An IPv4-mapped origin is
  // checked as its IPv4 address. A host name that merely begins with an allowed address, a
  // zone-scoped address and the literal null are refused.
  for (const auto& c : cases)
    EXPECT_EQ(OriginAllowed(c.origin, "server.example:8023", allowed), c.ok) << c.origin;
  // The page's own Host, IPv6 written the same way by browser and Host header.
  EXPECT_TRUE(OriginAllowed("http://[::1]:8023", "[::1]:8023", {}));
  // Against its own Host the port must match: 8024 is refused where the Host says 8023.
  EXPECT_FALSE(OriginAllowed("http://[::1]:8024", "[::1]:8023", {}));
}

}  // namespace
