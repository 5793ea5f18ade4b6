/*
 * Reads an HTTP/1.x request head in pieces, parses it, and answers the few things the web side
 * serves: its built-in files and a WebSocket upgrade at /ws. THttpReader::Feed collects bytes
 * until a blank line ends the head, then Parse fills request_ with the method, the target, the
 * version and the headers; any failure sets a status and the Bad state. RouteRequest then turns a
 * parsed request into a status and the full answer text, checking the upgrade's Origin header
 * through OriginAllowed. CallerAddress separately picks the client's address from behind trusted
 * proxies.
 */
#include "server/srvweb/httpreq.h"

#include <cstdint>

#include "common/text.h"
#include "platform/net.h"
#include "server/srvutil/settings.h"
#include "server/srvweb/webassets.h"
#include "server/srvweb/wsframe.h"

namespace {

// RFC 7230 token characters (method and header names).
bool TokenChar(char c) {
  if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9')) return true;
  static const char kExtra[] = "!#$%&'*+-.^_`|~";
  for (const char* p = kExtra; *p; p++)
    if (*p == c) return true;
  return false;
}

// An empty string is no token, so an empty method or a header line such as ":x" fails.
bool IsToken(const std::string& s) {
  if (s.empty()) return false;
  for (char c : s)
    if (!TokenChar(c)) return false;
  return true;
}

std::vector<std::string> HeadLines(const std::string& head) {
  std::vector<std::string> lines;
  size_t start = 0;
  // Using <= yields one line even for an empty head, so Parse can always read lines[0]; a CR
  // before each LF is dropped, so CR LF and bare LF heads read alike.
  while (start <= head.size()) {
    size_t lf = head.find('\n', start);
    if (lf == std::string::npos) lf = head.size();
    std::string line = head.substr(start, lf - start);
    if (!line.empty() && line.back() == '\r') line.pop_back();
    lines.push_back(line);
    start = lf + 1;
  }
  return lines;
}

std::vector<std::string> CommaList(const std::string& value) {
  std::vector<std::string> items;
  size_t start = 0;
  for (;;) {
    size_t comma = value.find(',', start);
    std::string item = Trim(value.substr(start, comma == std::string::npos ? std::string::npos
                                                                           : comma - start));
    // Empty items are dropped: "a,,b" gives a and b.
    if (!item.empty()) items.push_back(item);
    if (comma == std::string::npos) break;
    start = comma + 1;
  }
  return items;
}

// "scheme://host[:port]" -> "host[:port]" (lower case); "" when malformed.
std::string OriginHost(const std::string& origin) {
  size_t sep = origin.find("://");
  if (sep == std::string::npos) return "";
  std::string host = origin.substr(sep + 3);
  // Anything after the host, even a lone trailing "/", makes the origin malformed.
  if (host.empty() || host.find('/') != std::string::npos) return "";
  return LowerAscii(host);
}

// An origin's host as an address: "http://[2001:db8::1]:8080" gives
// 2001:db8::1, "http://10.0.0.5" 10.0.0.5; false for a name.
bool OriginAddress(const std::string& origin, std::string* scheme, plat::TNetAddr* addr) {
  const size_t sep = origin.find("://");
  std::string host = OriginHost(origin);
  if (sep == std::string::npos || host.empty()) return false;
  *scheme = origin.substr(0, sep);
  if (host[0] == '[') {
    const size_t close = host.find(']');
    if (close == std::string::npos) return false;
    host = host.substr(1, close - 1);
  } else {
    host = host.substr(0, host.find(':'));
  }
  return plat::ParseAddress(host, addr);
}

// An entry "scheme://NETWORK" (an address or a prefix, IPv6 in brackets or
// not, no port): holds every origin of that scheme whose host is an address
// in the network, on any port.
bool OriginInNetwork(const std::string& entry, const std::string& scheme,
                     const plat::TNetAddr& addr) {
  const size_t sep = entry.find("://");
  if (sep == std::string::npos || entry.substr(0, sep) != scheme) return false;
  std::string net = entry.substr(sep + 3);
  if (!net.empty() && net[0] == '[') {
    const size_t close = net.find(']');
    if (close == std::string::npos) return false;
    // "[2001:db8::]/32" becomes "2001:db8::/32": the brackets go and the prefix length after them
    // stays.
    net = net.substr(1, close - 1) + net.substr(close + 1);
  }
  plat::TNetPrefix prefix;
  return plat::ParsePrefix(net, &prefix) && prefix.Contains(addr);
}

}  // namespace

// Parse stores names lower-cased, so the wanted name is lower-cased too; the first header of that
// name wins.
std::string THttpRequest::Header(const std::string& name) const {
  const std::string want = LowerAscii(name);
  for (const auto& h : Headers)
    if (h.first == want) return h.second;
  return "";
}

// Repeated headers are joined with ", " and read as one comma list.
std::string THttpRequest::HeaderList(const std::string& name) const {
  const std::string want = LowerAscii(name);
  std::string out;
  for (const auto& h : Headers) {
    if (h.first != want) continue;
    if (!out.empty()) out += ", ";
    out += h.second;
  }
  return out;
}

// Case-insensitive: "Connection: keep-alive, Upgrade" holds the token "upgrade".
bool THttpRequest::HasToken(const std::string& name, const std::string& token) const {
  const std::string want = LowerAscii(token);
  for (const std::string& item : CommaList(HeaderList(name)))
    if (LowerAscii(item) == want) return true;
  return false;
}

std::string THttpRequest::Path() const { return Target.substr(0, Target.find('?')); }

// The buffer is emptied so nothing of a bad request is held; status_ carries the answer's code.
THttpReader::TState THttpReader::Fail(int status) {
  status_ = status;
  state_ = TState::Bad;
  buffer_.clear();
  return state_;
}

THttpReader::TState THttpReader::Feed(const char* data, size_t len) {
  // Once Done, later bytes (frames sent right after the handshake, say) go to rest_; once Bad,
  // they are dropped.
  if (state_ != TState::More) {
    if (state_ == TState::Done) rest_.append(data, len);
    return state_;
  }
  // Blank lines before the request line are allowed (and skipped); what is
  // held never starts with one, so skipping only happens while it was empty.
  const size_t held = buffer_.size();
  buffer_.append(data, len);
  size_t skip = 0;
  while (skip < buffer_.size() && (buffer_[skip] == '\r' || buffer_[skip] == '\n')) skip++;
  if (skip) buffer_.erase(0, skip);
  // The end of the head is looked for only where it can be new: a head
  // dripped a byte at a time is not searched again from its start each time.
  const size_t from = held > 3 ? held - 3 : 0;
  size_t end = buffer_.find("\r\n\r\n", from);
  size_t endLen = 4;
  const size_t lfEnd = buffer_.find("\n\n", from);
  // Whichever terminator comes first ends the head; a bare-LF head ends with "\n\n".
  if (lfEnd != std::string::npos && (end == std::string::npos || lfEnd < end)) {
    end = lfEnd;
    endLen = 2;
  }
  if (end == std::string::npos) {
    // No end yet: more than kMaxHead bytes held is 431, otherwise wait for more.
    if (buffer_.size() > kMaxHead) return Fail(431);
    return state_;
  }
  if (end + endLen > kMaxHead) return Fail(431);
  // Bytes after the terminator are kept in rest_ for the caller.
  rest_ = buffer_.substr(end + endLen);
  std::string head = buffer_.substr(0, end);
  buffer_.clear();
  // Parse has already set Bad and the status when it fails.
  if (!Parse(head)) return state_;
  state_ = TState::Done;
  return state_;
}

bool THttpReader::Parse(const std::string& head) {
  std::vector<std::string> lines = HeadLines(head);
  const std::string& first = lines[0];
  size_t sp1 = first.find(' ');
  size_t sp2 = sp1 == std::string::npos ? std::string::npos : first.find(' ', sp1 + 1);
  // Exactly two spaces: a trailing space makes a third and fails; a double space leaves an empty
  // target, which fails below.
  if (sp2 == std::string::npos || first.find(' ', sp2 + 1) != std::string::npos) {
    Fail(400);
    return false;
  }
  request_.Method = first.substr(0, sp1);
  request_.Target = first.substr(sp1 + 1, sp2 - sp1 - 1);
  request_.Version = first.substr(sp2 + 1);
  if (!IsToken(request_.Method) || request_.Target.empty() || request_.Target[0] != '/') {
    Fail(400);
    return false;
  }
  for (char c : request_.Target) {
    if (static_cast<unsigned char>(c) <= 0x20 || c == 0x7F) {
      Fail(400);
      return false;
    }
  }
  // No "HTTP/" prefix at all is 400; another HTTP version, such as HTTP/2.0, is 505.
  if (request_.Version.compare(0, 5, "HTTP/") != 0) {
    Fail(400);
    return false;
  }
  if (request_.Version != "HTTP/1.1" && request_.Version != "HTTP/1.0") {
    Fail(505);
    return false;
  }
  // lines is never empty, so the subtraction cannot wrap.
  if (lines.size() - 1 > kMaxHeaders) {
    Fail(431);
    return false;
  }
  for (size_t i = 1; i < lines.size(); i++) {
    const std::string& line = lines[i];
    size_t colon = line.find(':');
    // No folded lines (obsolete) and no space before the colon.
    if (colon == std::string::npos || !IsToken(line.substr(0, colon))) {
      Fail(400);
      return false;
    }
    for (char c : line) {
      // Control characters other than TAB, a stray CR inside the line among them, are refused.
      if ((static_cast<unsigned char>(c) < 0x20 && c != '\t') || c == 0x7F) {
        Fail(400);
        return false;
      }
    }
    // Names are lower-cased and values trimmed, so every lookup ignores case and surrounding
    // blanks.
    request_.Headers.emplace_back(LowerAscii(line.substr(0, colon)), Trim(line.substr(colon + 1)));
  }
  // HTTP/1.1 requires a Host; one is needed for the Origin check as well.
  if (request_.Version == "HTTP/1.1" && request_.Header("host").empty()) {
    Fail(400);
    return false;
  }
  return true;
}

const char* HttpReason(int status) {
  switch (status) {
    case 101: return "Switching Protocols";
    case 200: return "OK";
    case 400: return "Bad Request";
    case 403: return "Forbidden";
    case 404: return "Not Found";
    case 405: return "Method Not Allowed";
    case 408: return "Request Timeout";
    case 413: return "Content Too Large";
    case 426: return "Upgrade Required";
    case 431: return "Request Header Fields Too Large";
    case 503: return "Service Unavailable";
    case 505: return "HTTP Version Not Supported";
    // An unlisted status still gets a reason phrase.
    default: return "Error";
  }
}

// The extra headers come first; with headOnly the Content-Length is still that of the body, which
// is left out, as a HEAD answer needs.
std::string HttpAnswer(int status, const std::string& contentType, const std::string& body,
                       const std::vector<std::string>& extraHeaders, bool headOnly) {
  std::string a = "HTTP/1.1 " + std::to_string(status) + " " + HttpReason(status) + "\r\n";
  for (const std::string& h : extraHeaders) a += h + "\r\n";
  a += "Content-Type: " + contentType + "\r\n";
  a += "Content-Length: " + std::to_string(body.size()) + "\r\n";
  a += "Cache-Control: no-cache\r\n";
  a += "X-Content-Type-Options: nosniff\r\n";
  a += "Connection: close\r\n\r\n";
  if (!headOnly) a += body;
  return a;
}

// The body is the status line as text, for example "404 Not Found\n".
std::string HttpError(int status, const std::vector<std::string>& extraHeaders) {
  return HttpAnswer(status, "text/plain; charset=utf-8",
                    std::to_string(status) + " " + HttpReason(status) + "\n", extraHeaders);
}

bool OriginAllowed(const std::string& origin, const std::string& host,
                   const std::vector<std::string>& allowed) {
  const std::string o = LowerAscii(Trim(origin));
  std::string scheme;
  plat::TNetAddr addr;
  const bool byAddress = OriginAddress(o, &scheme, &addr);
  for (const std::string& a : allowed) {
    std::string want = LowerAscii(Trim(a));
    while (!want.empty() && want.back() == '/') want.pop_back();
    // An entry that trims to nothing, such as "/", matches nothing.
    if (!want.empty() && want == o) return true;
    if (byAddress && OriginInNetwork(want, scheme, addr)) return true;
  }
  const std::string oh = OriginHost(o);
  return !oh.empty() && oh == LowerAscii(Trim(host));
}

std::string CallerAddress(const std::string& peer, const std::string& forwardedFor,
                          const std::vector<std::string>& trustedProxies) {
  // Unless the peer itself is a trusted proxy, X-Forwarded-For is ignored, since any client can
  // send it.
  if (trustedProxies.empty() || !AddressMatches(peer, trustedProxies)) return peer;
  // Each proxy appends the address it saw: read from the right, past our own
  // proxies, to the first address none of them is.
  std::vector<std::string> hops = CommaList(forwardedFor);
  for (size_t i = hops.size(); i-- > 0;) {
    // IPv4 or IPv6 (bracketed too), kept in its canonical text so that the
    // guard, the log and Deny see one form of each address.
    const std::string hop = plat::CanonicalAddress(
        hops[i].size() > 2 && hops[i].front() == '[' && hops[i].back() == ']'
            ? hops[i].substr(1, hops[i].size() - 2)
            : hops[i]);
    // A hop with no canonical form ends the search with the peer.
    if (hop.empty()) return peer;
    if (!AddressMatches(hop, trustedProxies)) return hop;
  }
  // Every hop is a trusted proxy, or there are none: the peer is the answer.
  return peer;
}

TWebRoute RouteRequest(const THttpRequest& req, const TWebPolicy& policy) {
  TWebRoute r;
  const bool head = req.Method == "HEAD";
  // Only GET and HEAD are served; anything else gets 405 with an Allow header.
  if (req.Method != "GET" && !head) {
    r.Status = 405;
    r.Answer = HttpError(405, {"Allow: GET, HEAD"});
    return r;
  }
  const std::string path = req.Path();
  if (path == "/ws") {
    const std::string key = req.Header("sec-websocket-key");
    std::string rawKey;
    // A HEAD to /ws, or a request without both upgrade tokens, gets 426 asking for a WebSocket
    // upgrade.
    if (head || !req.HasToken("upgrade", "websocket") || !req.HasToken("connection", "upgrade")) {
      r.Status = 426;
      r.Answer = HttpError(426, {"Upgrade: websocket", "Connection: Upgrade"});
    } else if (req.Version != "HTTP/1.1" || !Base64Decode(key, &rawKey) || rawKey.size() != 16) {
      r.Status = 400;
      r.Answer = HttpError(400);
    } else if (req.Header("sec-websocket-version") != "13") {
      r.Status = 426;
      r.Answer = HttpError(426, {"Sec-WebSocket-Version: 13"});
    } else if (!req.Header("origin").empty() &&
               !OriginAllowed(req.Header("origin"), req.Header("host"), policy.Origins)) {
      r.Status = 403;
      r.Answer = HttpError(403);
    } else {
      // Built by hand: the 101 answer has no body, Content-Length or Connection: close, and
      // Upgrade tells the caller to switch to frames.
      r.Status = 101;
      r.Upgrade = true;
      r.Answer = std::string("HTTP/1.1 101 Switching Protocols\r\n") +
                 "Upgrade: websocket\r\nConnection: Upgrade\r\n" +
                 "Sec-WebSocket-Accept: " + WsAcceptKey(key) + "\r\n\r\n";
    }
    return r;
  }
  const TWebAsset* asset = FindWebAsset(path);
  if (!asset) {
    r.Status = 404;
    r.Answer = HttpError(404);
    return r;
  }
  r.Status = 200;
  std::vector<std::string> extra;
  // Only the page itself gets the policy; its other files are served without it.
  if (path == "/" || path == "/index.html") {
    // The page loads only its own files and talks only to its own server.
    extra.push_back(
        "Content-Security-Policy: default-src 'self'; connect-src 'self' ws: wss:; "
        "style-src 'self' 'unsafe-inline'; frame-ancestors 'none'");
  }
  // The asset's bytes are copied into the body; a HEAD answer gets only the headers.
  r.Answer = HttpAnswer(200, WebContentType(path),
                        std::string(reinterpret_cast<const char*>(asset->Data), asset->Size), extra,
                        head);
  return r;
}
