// RFC 6455 WebSocket framing for the web port: the handshake's accept key,
// base64, a bounded decoder of the frames a client sends, and the encoding
// of the frames the server sends.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

std::string Base64Encode(const void* data, size_t len);
// Strict: padding required, no white space. False for anything else.
bool Base64Decode(const std::string& text, std::string* out);

// Sec-WebSocket-Accept for a Sec-WebSocket-Key.
std::string WsAcceptKey(const std::string& key);

enum : uint8_t {
  kWsContinuation = 0x0,
  kWsText = 0x1,
  kWsBinary = 0x2,
  kWsClose = 0x8,
  kWsPing = 0x9,
  kWsPong = 0xA,
};

// Close codes this end sends.
enum : int {
  kWsNormal = 1000,
  kWsGoingAway = 1001,
  kWsProtocolError = 1002,
  kWsNoStatus = 1005,  // a close without a code (never sent)
  kWsTooBig = 1009,
  kWsTryAgainLater = 1013,
};

struct TWsEvent {
  enum class TKind { Message, Ping, Pong, Close };
  TKind Kind = TKind::Message;
  uint8_t Opcode = kWsBinary;  // of a Message: text or binary
  std::string Data;            // message, ping/pong payload, close reason
  int Code = kWsNoStatus;      // of a Close
};

// Decodes the frames a client sends. Client frames must be masked; a frame
// longer than maxFrame or a message longer than maxMessage is refused, as is
// anything the protocol forbids. After an error the decoder stays failed.
class TWsDecoder {
 public:
  TWsDecoder(size_t maxFrame, size_t maxMessage, bool requireMask = true)
      : maxFrame_(maxFrame), maxMessage_(maxMessage), requireMask_(requireMask) {}

  // Appends the events the bytes complete. False on a protocol error; then
  // ErrorCode() is the close code to send and ErrorText() says why.
  bool Feed(const void* data, size_t len, std::vector<TWsEvent>* events);
  bool Failed() const { return error_ != 0; }
  int ErrorCode() const { return error_; }
  const std::string& ErrorText() const { return errorText_; }

 private:
  bool Fail(int code, const char* text);

  size_t maxFrame_, maxMessage_;
  bool requireMask_;
  std::string buffer_;
  std::string message_;  // a fragmented message being gathered
  uint8_t messageOpcode_ = 0;
  bool inMessage_ = false;
  int error_ = 0;
  std::string errorText_;
};

// One frame. The server sends unmasked frames; a 4-byte mask makes a client's.
std::string WsFrame(uint8_t opcode, const std::string& payload, bool fin = true,
                    const uint8_t* mask = nullptr);
// A close frame with a code (and reason); code kWsNoStatus sends none.
std::string WsCloseFrame(int code, const std::string& reason = "");
