// The HTTP side of the web port: a bounded reader of one request head, the
// answers the port gives, and the routing of a request to a page, an upgrade
// to the WebSocket at /ws, or an error.
#pragma once
#include <cstddef>
#include <string>
#include <utility>
#include <vector>

struct THttpRequest {
  std::string Method, Target, Version;
  // In arrival order; names lower-cased, values trimmed.
  std::vector<std::pair<std::string, std::string>> Headers;

  // The value of the first header of that name (any case), "" when missing.
  std::string Header(const std::string& name) const;
  // Every header of that name joined with ", " (the list form of HTTP).
  std::string HeaderList(const std::string& name) const;
  // Whether a comma-separated header holds `token` (any case).
  bool HasToken(const std::string& name, const std::string& token) const;
  // The target without its query.
  std::string Path() const;
};

// Reads one request head (request line and headers, up to the empty line)
// from bytes fed as they arrive. It never holds more than kMaxHead bytes.
class THttpReader {
 public:
  enum class TState { More, Done, Bad };
  static constexpr size_t kMaxHead = 8 * 1024;
  static constexpr size_t kMaxHeaders = 64;

  TState Feed(const char* data, size_t len);
  TState State() const { return state_; }
  // When Bad: the status to answer (400, 431, 505).
  int Status() const { return status_; }
  const THttpRequest& Request() const { return request_; }
  // Bytes that arrived after the head (a client may send its first frame at once).
  const std::string& Rest() const { return rest_; }

 private:
  TState Fail(int status);
  bool Parse(const std::string& head);

  std::string buffer_, rest_;
  THttpRequest request_;
  TState state_ = TState::More;
  int status_ = 0;
};

// The reason phrase of a status this port answers.
const char* HttpReason(int status);

// A complete answer: status line, the given extra header lines ("Name: value"),
// Content-Type and Content-Length, and the body (left out for HEAD).
std::string HttpAnswer(int status, const std::string& contentType, const std::string& body,
                       const std::vector<std::string>& extraHeaders = {}, bool headOnly = false);
// A short plain-text error answer.
std::string HttpError(int status, const std::vector<std::string>& extraHeaders = {});

// What the web port does with one request.
struct TWebPolicy {
  std::vector<std::string> Origins;  // WebOrigins: accepted besides the Host's own
};
struct TWebRoute {
  bool Upgrade = false;  // switch to the WebSocket: Answer is the 101 answer
  std::string Answer;    // the bytes to send
  int Status = 0;
};
TWebRoute RouteRequest(const THttpRequest& req, const TWebPolicy& policy);

// Whether a browser's Origin may open the WebSocket: its host[:port] is the
// request's Host, or the origin is listed (scheme://host[:port], any case).
bool OriginAllowed(const std::string& origin, const std::string& host,
                   const std::vector<std::string>& allowed);

// The caller's address: the peer's, or, when the peer is a trusted proxy, the
// nearest address in X-Forwarded-For that is not itself a trusted proxy.
std::string CallerAddress(const std::string& peer, const std::string& forwardedFor,
                          const std::vector<std::string>& trustedProxies);
