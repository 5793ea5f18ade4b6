/*
 * Test-side HTTP and WebSocket client. HttpExchange sends a raw request over TCP and collects the
 * answer until the server closes or the time-out passes. Upgrade does the WebSocket handshake with
 * a fixed key and checks for the matching fixed accept value. ClientFrame builds client frames,
 * and TFrameReader cuts server frames out of a byte stream, keeping partial ones. TWsConnection
 * uses these pieces directly for the protocol tests and keeps any frames that arrived together
 * with the 101 answer. TWsBridge accepts one local TCP client and relays between it and the server
 * on threads: it wraps each client read as a masked binary frame and unwraps the server's data
 * frames.
 */
#include "e2e/wsclient.h"

#include <cstdlib>
#include <cstring>

#include "e2e/client.h"
#include "platform/clock.h"

namespace e2e {

namespace {

// A fixed mask keeps client frames repeatable byte for byte; ClientFrame XORs payload byte i with
// entry i & 3.
const uint8_t kTestMask[4] = {0x12, 0x34, 0x56, 0x78};

// Loops because one SockSend may move fewer bytes than asked; the first send that moves none ends
// it with false.
bool SendAllBytes(plat::TSocketHandle s, const std::string& bytes) {
  size_t sent = 0;
  while (sent < bytes.size()) {
    int n = plat::SockSend(s, bytes.data() + sent, bytes.size() - sent);
    if (n < 1) return false;
    sent += static_cast<size_t>(n);
  }
  return true;
}

// Reads the answer head (up to the empty line); what follows stays in `rest`.
bool ReadHead(plat::TSocketHandle s, int timeoutMs, std::string* head, std::string* rest) {
  // One deadline covers the whole head, so a server that trickles bytes still cannot exceed
  // timeoutMs in total.
  const uint64_t deadline = plat::TickCount64() + static_cast<uint64_t>(timeoutMs);
  std::string got;
  // The whole buffer is searched again after each receive, because the blank line may be split
  // across two receives.
  while (got.find("\r\n\r\n") == std::string::npos) {
    if (plat::WaitReadable(s, MsLeft(deadline)) != 1) return false;
    char buf[4096];
    int n = plat::SockRecv(s, buf, sizeof buf);
    // A closed connection or an error before the blank line means there is no complete head.
    if (n <= 0) return false;
    got.append(buf, static_cast<size_t>(n));
  }
  // The +4 keeps the blank line in the head; bytes after it may already be WebSocket frames, so
  // they go back to the caller.
  size_t end = got.find("\r\n\r\n") + 4;
  *head = got.substr(0, end);
  *rest = got.substr(end);
  return true;
}

::testing::AssertionResult Upgrade(int webPort, const std::string& extraHeaders,
                                   plat::TSocketHandle* sock, std::string* rest,
                                   const std::string& server = "127.0.0.1",
                                   const std::string& local = "") {
  *sock = plat::TcpConnectFrom(local, server, webPort);
  // The socket is already stored in *sock, so the caller's destructor closes it on every path that
  // follows.
  if (*sock == plat::kInvalidSocket) return ::testing::AssertionFailure() << "cannot connect";
  std::string head;
  if (!SendAllBytes(*sock, WsUpgradeRequest(webPort, extraHeaders)) ||
      !ReadHead(*sock, 5000, &head, rest))
    return ::testing::AssertionFailure() << "no answer to the upgrade";
  // The status must be 101 and the accept value must be the one produced by the fixed key in
  // WsUpgradeRequest; otherwise the head is shown in the failure.
  if (HttpStatus(head) != 101 ||
      head.find("Sec-WebSocket-Accept: s3pPLMBiTxaQ9kYGzzhZRbK+xOo=\r\n") == std::string::npos)
    return ::testing::AssertionFailure() << "upgrade refused:\n" << head;
  return ::testing::AssertionSuccess();
}

}  // namespace

// An empty local address lets the platform choose the source address.
std::string HttpExchange(int port, const std::string& request, int timeoutMs, bool* closed) {
  return HttpExchangeFrom("", port, request, timeoutMs, closed);
}

std::string HttpExchangeFrom(const std::string& local, int port, const std::string& request,
                             int timeoutMs, bool* closed) {
  // Reset first so that every early return reports the connection as not closed.
  if (closed) *closed = false;
  plat::TSocketHandle s = plat::TcpConnectFrom(local, "127.0.0.1", port);
  // A failed connect returns an empty answer, which HttpStatus reads as 0.
  if (s == plat::kInvalidSocket) return "";
  // A request the server cuts short may not be sent whole: that is fine.
  SendAllBytes(s, request);
  const uint64_t deadline = plat::TickCount64() + static_cast<uint64_t>(timeoutMs);
  std::string got;
  // A server that keeps the connection open makes this wait out the full time-out with closed left
  // false.
  while (MsLeft(deadline) > 0) {
    if (plat::WaitReadable(s, MsLeft(deadline)) != 1) break;
    char buf[65536];
    int n = plat::SockRecv(s, buf, sizeof buf);
    // An error counts as closed too, like an orderly end of the connection.
    if (n <= 0) {
      if (closed) *closed = true;
      break;
    }
    got.append(buf, static_cast<size_t>(n));
  }
  plat::SockClose(s);
  return got;
}

int HttpStatus(const std::string& answer) {
  // Only HTTP/1.1 status lines count. For example, "HTTP/1.1 404 Not Found" gives substr(9, 3) =
  // "404", which parses to 404. Any other start, or an answer shorter than 12 bytes, gives 0.
  if (answer.compare(0, 9, "HTTP/1.1 ") != 0 || answer.size() < 12) return 0;
  return std::atoi(answer.substr(9, 3).c_str());
}

// The last CRLF ends the head after the extra headers, so each extra header must bring its own
// CRLF.
std::string WsUpgradeRequest(int port, const std::string& extraHeaders) {
  return "GET /ws HTTP/1.1\r\nHost: 127.0.0.1:" + std::to_string(port) +
         "\r\nUpgrade: websocket\r\nConnection: Upgrade\r\n"
         "Sec-WebSocket-Key: dGhlIHNhbXBsZSBub25jZQ==\r\nSec-WebSocket-Version: 13\r\n" +
         extraHeaders + "\r\n";
}

std::string ClientFrame(uint8_t opcode, const std::string& payload, bool masked) {
  // The first byte is FIN plus the opcode; for example, opcode 0x2 gives 0x82.
  std::string f(1, static_cast<char>(0x80 | opcode));
  const char maskBit = masked ? static_cast<char>(0x80) : 0;
  // A payload of 0 to 125 bytes fits in the 7-bit field. Up to 0xFFFF takes 126 plus two
  // big-endian bytes, and anything larger takes 127 plus eight. For example, the 70 * 1024 =
  // 71680-byte frame in the web test takes the eight-byte form.
  if (payload.size() <= 125) {
    f.push_back(static_cast<char>(maskBit | static_cast<char>(payload.size())));
  } else if (payload.size() <= 0xFFFF) {
    f.push_back(static_cast<char>(maskBit | 126));
    f.push_back(static_cast<char>(payload.size() >> 8));
    f.push_back(static_cast<char>(payload.size() & 0xFF));
  } else {
    f.push_back(static_cast<char>(maskBit | 127));
    for (int shift = 56; shift >= 0; shift -= 8)
      f.push_back(static_cast<char>((static_cast<uint64_t>(payload.size()) >> shift) & 0xFF));
  }
  // An unmasked frame carries no mask key and a plain payload.
  if (!masked) return f + payload;
  f.append(reinterpret_cast<const char*>(kTestMask), 4);
  for (size_t i = 0; i < payload.size(); i++)
    f.push_back(static_cast<char>(payload[i] ^ static_cast<char>(kTestMask[i & 3])));
  return f;
}

int TServerFrame::CloseCode() const {
  // A close frame with fewer than two payload bytes gets 1005, the code reported when a close
  // carries none.
  if (payload.size() < 2) return 1005;
  // The code is read big-endian; for example, bytes 0x03 0xF1 give 3 * 256 + 241 = 1009.
  return (static_cast<uint8_t>(payload[0]) << 8) | static_cast<uint8_t>(payload[1]);
}

bool TFrameReader::Feed(const std::string& bytes, std::vector<TServerFrame>* frames) {
  // Bytes are kept across calls, so a frame split over several receives is completed later.
  buffer_ += bytes;
  for (;;) {
    if (buffer_.size() < 2) return true;
    const auto* p = reinterpret_cast<const uint8_t*>(buffer_.data());
    // Returns false with the buffer left as it is; frames already appended in this call stay
    // appended.
    if (p[1] & 0x80) return false;  // a server never masks
    uint64_t len = p[1] & 0x7F;
    size_t head = 2;
    // The extended length fields are read only once all their bytes are present.
    if (len == 126) {
      if (buffer_.size() < 4) return true;
      len = (static_cast<uint64_t>(p[2]) << 8) | p[3];
      head = 4;
    } else if (len == 127) {
      if (buffer_.size() < 10) return true;
      len = 0;
      for (int i = 2; i < 10; i++) len = (len << 8) | p[i];
      head = 10;
    }
    // When the frame is incomplete, true is returned with the frames completed so far, and the
    // rest waits for more bytes.
    if (buffer_.size() < head + len) return true;
    TServerFrame f;
    f.fin = (p[0] & 0x80) != 0;
    f.opcode = p[0] & 0x0F;
    f.payload = buffer_.substr(head, static_cast<size_t>(len));
    // The consumed frame is dropped, and the loop looks for a further frame in the same buffer.
    buffer_.erase(0, head + static_cast<size_t>(len));
    frames->push_back(f);
  }
}

TWsConnection::~TWsConnection() { plat::SockClose(sock_); }

::testing::AssertionResult TWsConnection::Open(int webPort, const std::string& extraHeaders) {
  std::string rest;
  auto r = Upgrade(webPort, extraHeaders, &sock_, &rest);
  // Frames sent right behind the 101 answer would otherwise be lost, since ReadUntilClose reads
  // only from the socket.
  if (r && !rest.empty()) {
    // A session refused at once sends its close right behind the answer.
    std::vector<TServerFrame> frames;
    reader_.Feed(rest, &frames);
    for (const auto& f : frames) {
      // Only the first close frame is kept.
      if (f.opcode == 0x8 && earlyClose_ == 0) earlyClose_ = f.CloseCode();
      if (f.opcode == 0x2) data_ += f.payload;
    }
  }
  return r;
}

bool TWsConnection::SendRaw(const std::string& bytes) { return SendAllBytes(sock_, bytes); }

int TWsConnection::ReadUntilClose(int timeoutMs) {
  // A close that came with the answer is returned at once, without reading.
  if (earlyClose_ != 0) return earlyClose_;
  const uint64_t deadline = plat::TickCount64() + static_cast<uint64_t>(timeoutMs);
  for (;;) {
    // -2 means time-out. A failed wait below only retries until this deadline is reached.
    if (MsLeft(deadline) == 0) return -2;
    if (plat::WaitReadable(sock_, MsLeft(deadline)) != 1) continue;
    char buf[65536];
    int n = plat::SockRecv(sock_, buf, sizeof buf);
    // -1 means the TCP connection ended; ended_ is set so that WaitEnd returns at once.
    if (n <= 0) {
      ended_ = true;
      return -1;
    }
    std::vector<TServerFrame> frames;
    // -3 means the bytes were not valid server frames.
    if (!reader_.Feed(std::string(buf, static_cast<size_t>(n)), &frames)) return -3;
    for (const auto& f : frames) {
      // Returns at the first close frame; any frames after it in the same read are not looked at.
      if (f.opcode == 0x8) return f.CloseCode();
      if (f.opcode == 0x2) data_ += f.payload;
    }
  }
}

bool TWsConnection::WaitEnd(int timeoutMs) {
  const uint64_t deadline = plat::TickCount64() + static_cast<uint64_t>(timeoutMs);
  // Received data is discarded; only the end of the connection matters.
  while (!ended_ && MsLeft(deadline) > 0) {
    if (plat::WaitReadable(sock_, MsLeft(deadline)) != 1) continue;
    char buf[4096];
    if (plat::SockRecv(sock_, buf, sizeof buf) <= 0) ended_ = true;
  }
  return ended_;
}

TWsBridge::~TWsBridge() {
  // Sockets are shut down before the join and closed only after it, so the relay threads never
  // work on a closed handle.
  stop_ = true;
  plat::SockShutdown(ws_);
  plat::SockShutdown(client_.load());
  if (thread_.joinable()) thread_.join();
  plat::SockClose(client_.load());
  plat::SockClose(ws_);
  plat::SockClose(listener_);
}

::testing::AssertionResult TWsBridge::Open(int webPort, const std::string& extraHeaders) {
  // Bytes after the 101 answer go into early_, and Run feeds them to the reader before reading the
  // socket.
  auto r = Upgrade(webPort, extraHeaders, &ws_, &early_, ServerAddress, LocalAddress);
  if (!r) return r;
  // Port 0 asks for any free port, and a backlog of 1 suits the single client.
  listener_ = plat::TcpListen("127.0.0.1", 0, 1);
  port_ = plat::SockLocalPort(listener_);
  // A local port of 0 means the listen failed.
  if (port_ == 0) return ::testing::AssertionFailure() << "cannot listen";
  // The relay thread starts only after the handshake has succeeded.
  thread_ = std::thread([this] { Run(); });
  return ::testing::AssertionSuccess();
}

void TWsBridge::Run() {
  plat::TSocketHandle client = plat::kInvalidSocket;
  while (!stop_ && client == plat::kInvalidSocket) client = plat::TcpAccept(listener_, 200, nullptr);
  if (client == plat::kInvalidSocket) return;
  // Stored in the atomic so that the destructor can shut the client down from its own thread.
  client_ = client;
  // Client -> server: each read becomes one masked binary frame.
  std::thread up([this, client] {
    char buf[4096];
    for (;;) {
      int n = plat::SockRecv(client, buf, sizeof buf);
      if (n <= 0) break;
      if (!SendAllBytes(ws_, ClientFrame(0x2, std::string(buf, static_cast<size_t>(n))))) break;
    }
    SendAllBytes(ws_, ClientFrame(0x8, std::string("\x03\xe8", 2)));
  });
  // Server -> client.
  TFrameReader reader;
  std::vector<TServerFrame> frames;
  // A false result here (a masked frame in early_) skips the relay loop entirely.
  bool open = reader.Feed(early_, &frames);
  std::string more;
  while (open) {
    for (const TServerFrame& f : frames) {
      // Binary, continuation and text payloads reach the client as raw bytes. A ping gets a pong
      // with the same payload, and a close records its code.
      if (f.opcode == 0x2 || f.opcode == 0x0 || f.opcode == 0x1) {
        if (!SendAllBytes(client, f.payload)) open = false;
      } else if (f.opcode == 0x9) {
        SendAllBytes(ws_, ClientFrame(0xA, f.payload));
      } else if (f.opcode == 0x8) {
        closeCode_ = f.CloseCode();
        open = false;
      }
    }
    frames.clear();
    if (!open) break;
    char buf[65536];
    int n = plat::SockRecv(ws_, buf, sizeof buf);
    // The server's connection ended or failed.
    if (n <= 0) break;
    open = reader.Feed(std::string(buf, static_cast<size_t>(n)), &frames);
  }
  // The server is gone: the client sees its end.
  plat::SockShutdown(client);
  up.join();
}

}  // namespace e2e
