/*
 * Implements the WebSocket framing pieces: base64 both ways, the handshake's accept key (SHA-1 of
 * the client key plus a fixed GUID, base64-encoded), an incremental decoder for client frames, and
 * encoders for server frames. TWsDecoder::Feed keeps unconsumed bytes in buffer_ between calls and
 * gathers fragments in message_, so a frame may be split over any number of calls. Once Fail
 * records an error, every later Feed returns false at once. WsCloseFrame builds a close payload
 * from a code and a reason and hands it to WsFrame.
 */
#include "server/srvweb/wsframe.h"

#include "platform/crypto.h"

namespace {

const char kBase64[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

int Base64Value(char c) {
  if (c >= 'A' && c <= 'Z') return c - 'A';
  if (c >= 'a' && c <= 'z') return c - 'a' + 26;
  if (c >= '0' && c <= '9') return c - '0' + 52;
  if (c == '+') return 62;
  if (c == '/') return 63;
  return -1;
}

// The GUID every WebSocket server appends to the client's key.
const char kWsGuid[] = "258EAFA5-E914-47DA-95CA-C5AB0DC85B11";

// Close codes a peer may send (registered ones and the private ranges).
bool CloseCodeValid(int code) {
  if (code >= 3000 && code <= 4999) return true;
  return code >= 1000 && code <= 1014 && code != 1004 && code != 1005 && code != 1006;
}

}  // namespace

std::string Base64Encode(const void* data, size_t len) {
  const auto* p = static_cast<const uint8_t*>(data);
  std::string out;
  // Four characters per started group of three bytes: 5 bytes reserve (5+2)/3*4 = 8.
  out.reserve((len + 2) / 3 * 4);
  // Each group packs up to three bytes into 24 bits, read out six bits at a time; a missing byte
  // becomes '='. For the single byte 0x4D, v is 0x4D0000, which gives indexes 19 and 16, so the
  // output is "TQ==".
  for (size_t i = 0; i < len; i += 3) {
    uint32_t v = static_cast<uint32_t>(p[i]) << 16;
    if (i + 1 < len) v |= static_cast<uint32_t>(p[i + 1]) << 8;
    if (i + 2 < len) v |= p[i + 2];
    out.push_back(kBase64[(v >> 18) & 63]);
    out.push_back(kBase64[(v >> 12) & 63]);
    out.push_back(i + 1 < len ? kBase64[(v >> 6) & 63] : '=');
    out.push_back(i + 2 < len ? kBase64[v & 63] : '=');
  }
  return out;
}

bool Base64Decode(const std::string& text, std::string* out) {
  out->clear();
  // Any length that is not a multiple of four is refused, which also refuses white space; empty
  // text decodes to nothing and succeeds.
  if (text.size() % 4 != 0) return false;
  for (size_t i = 0; i < text.size(); i += 4) {
    int v[4];
    int pad = 0;
    for (int k = 0; k < 4; k++) {
      char c = text[i + k];
      if (c == '=') {
        // Padding only at the very end, in the last two places.
        if (i + 4 != text.size() || k < 2) return false;
        pad++;
        v[k] = 0;
      } else {
        // A data character after '=' in the same group, as in "AB=C", is refused.
        if (pad) return false;
        v[k] = Base64Value(c);
        if (v[k] < 0) return false;
      }
    }
    uint32_t n = (static_cast<uint32_t>(v[0]) << 18) | (static_cast<uint32_t>(v[1]) << 12) |
                 (static_cast<uint32_t>(v[2]) << 6) | static_cast<uint32_t>(v[3]);
    out->push_back(static_cast<char>((n >> 16) & 0xFF));
    // Each '=' drops one output byte: "TQ==" has pad 2 and yields only the first byte.
    if (pad < 2) out->push_back(static_cast<char>((n >> 8) & 0xFF));
    if (pad < 1) out->push_back(static_cast<char>(n & 0xFF));
  }
  return true;
}

// The key is used as given, with no trimming or base64 check here; SHA-1's 20-byte digest encodes
// to 28 characters.
std::string WsAcceptKey(const std::string& key) {
  std::string text = key + kWsGuid;
  plat::TSha1Digest digest = plat::Sha1(text.data(), text.size());
  return Base64Encode(digest.data(), digest.size());
}

// Clearing the buffers means a failed decoder holds no client data; the nonzero error_ is what
// makes every later Feed return false.
bool TWsDecoder::Fail(int code, const char* text) {
  error_ = code;
  errorText_ = text;
  buffer_.clear();
  message_.clear();
  return false;
}

bool TWsDecoder::Feed(const void* data, size_t len, std::vector<TWsEvent>* events) {
  if (error_) return false;
  // pos walks the frames in buffer_, and consumed bytes are erased only at the end, so an
  // incomplete frame stays buffered for the next call.
  buffer_.append(static_cast<const char*>(data), len);
  size_t pos = 0;
  for (;;) {
    const size_t avail = buffer_.size() - pos;
    // Each break below means the frame is not complete yet and waits for more bytes.
    if (avail < 2) break;
    const auto* p = reinterpret_cast<const uint8_t*>(buffer_.data() + pos);
    const bool fin = (p[0] & 0x80) != 0;
    const uint8_t opcode = p[0] & 0x0F;
    const bool masked = (p[1] & 0x80) != 0;
    const bool control = (opcode & 0x08) != 0;
    // The checks that need only the first two bytes come first, so a bad
    // frame is refused before any of its payload is held.
    if (p[0] & 0x70) return Fail(kWsProtocolError, "reserved bits set");
    if (opcode != kWsContinuation && opcode != kWsText && opcode != kWsBinary &&
        opcode != kWsClose && opcode != kWsPing && opcode != kWsPong)
      return Fail(kWsProtocolError, "unknown opcode");
    if (requireMask_ && !masked) return Fail(kWsProtocolError, "unmasked client frame");
    // A 7-bit length of 126 means a 16-bit length follows, and 127 means a 64-bit one.
    uint64_t length = p[1] & 0x7F;
    if (control && (!fin || length > 125))
      return Fail(kWsProtocolError, "fragmented or long control frame");
    size_t head = 2;
    if (length == 126) {
      if (avail < 4) break;
      length = (static_cast<uint64_t>(p[2]) << 8) | p[3];
      head = 4;
    } else if (length == 127) {
      if (avail < 10) break;
      // The 64-bit length must have its top bit clear.
      if (p[2] & 0x80) return Fail(kWsProtocolError, "length out of range");
      length = 0;
      for (int i = 2; i < 10; i++) length = (length << 8) | p[i];
      head = 10;
    }
    // The frame is refused as soon as its length is known, without waiting for its payload.
    if (length > maxFrame_) return Fail(kWsTooBig, "frame too big");
    if (!control) {
      if (opcode == kWsContinuation && !inMessage_)
        return Fail(kWsProtocolError, "continuation without a message");
      if (opcode != kWsContinuation && inMessage_)
        return Fail(kWsProtocolError, "new message inside a fragmented one");
      // Control frames skip these checks: they may come between fragments and never add to
      // message_.
      if (message_.size() + length > maxMessage_) return Fail(kWsTooBig, "message too big");
    }
    const size_t maskAt = head;
    if (masked) head += 4;
    // Example: a masked frame with a 5-byte payload has head 2 + 4 = 6, so it needs 11 bytes from
    // pos.
    if (avail < head + length) break;
    std::string payload(buffer_.data() + pos + head, static_cast<size_t>(length));
    if (masked) {
      const uint8_t* mask = p + maskAt;
      // The four mask bytes repeat: payload byte i is XORed with mask byte i mod 4.
      for (size_t i = 0; i < payload.size(); i++)
        payload[i] = static_cast<char>(static_cast<uint8_t>(payload[i]) ^ mask[i & 3]);
    }
    pos += head + static_cast<size_t>(length);

    if (control) {
      TWsEvent ev;
      if (opcode == kWsPing) {
        ev.Kind = TWsEvent::TKind::Ping;
        ev.Data = payload;
      } else if (opcode == kWsPong) {
        ev.Kind = TWsEvent::TKind::Pong;
        ev.Data = payload;
      } else {
        ev.Kind = TWsEvent::TKind::Close;
        // A close payload is either empty or a two-byte big-endian code followed by a reason; a
        // single byte fits neither.
        if (payload.size() == 1) return Fail(kWsProtocolError, "close payload of one byte");
        if (payload.size() >= 2) {
          ev.Code = (static_cast<uint8_t>(payload[0]) << 8) | static_cast<uint8_t>(payload[1]);
          if (!CloseCodeValid(ev.Code)) return Fail(kWsProtocolError, "invalid close code");
          ev.Data = payload.substr(2);
        }
      }
      events->push_back(ev);
      // Control events go out at once, even in the middle of a fragmented message.
      continue;
    }
    if (opcode != kWsContinuation) {
      messageOpcode_ = opcode;
      inMessage_ = true;
    }
    message_ += payload;
    if (fin) {
      TWsEvent ev;
      ev.Kind = TWsEvent::TKind::Message;
      ev.Opcode = messageOpcode_;
      // The gathered message moves into the event without being copied, and message_ starts empty
      // for the next one.
      ev.Data.swap(message_);
      message_.clear();
      inMessage_ = false;
      events->push_back(ev);
    }
  }
  buffer_.erase(0, pos);
  return true;
}

std::string WsFrame(uint8_t opcode, const std::string& payload, bool fin, const uint8_t* mask) {
  std::string f;
  f.push_back(static_cast<char>((fin ? 0x80 : 0) | (opcode & 0x0F)));
  const uint8_t maskBit = mask ? 0x80 : 0;
  const uint64_t len = payload.size();
  // The shortest length form is chosen: 100 bytes take one length byte, 300 take 126 followed by
  // 0x01 0x2C, and 70000 take 127 followed by eight bytes.
  if (len <= 125) {
    f.push_back(static_cast<char>(maskBit | len));
  } else if (len <= 0xFFFF) {
    f.push_back(static_cast<char>(maskBit | 126));
    f.push_back(static_cast<char>((len >> 8) & 0xFF));
    f.push_back(static_cast<char>(len & 0xFF));
  } else {
    f.push_back(static_cast<char>(maskBit | 127));
    for (int shift = 56; shift >= 0; shift -= 8) f.push_back(static_cast<char>((len >> shift) & 0xFF));
  }
  // Server frames go out unmasked, with the payload appended as it is.
  if (!mask) return f + payload;
  f.append(reinterpret_cast<const char*>(mask), 4);
  for (size_t i = 0; i < payload.size(); i++)
    f.push_back(static_cast<char>(static_cast<uint8_t>(payload[i]) ^ mask[i & 3]));
  return f;
}

std::string WsCloseFrame(int code, const std::string& reason) {
  // kWsNoStatus must not appear on the wire, so it becomes a close frame with an empty payload.
  if (code == kWsNoStatus) return WsFrame(kWsClose, "");
  std::string payload;
  payload.push_back(static_cast<char>((code >> 8) & 0xFF));
  payload.push_back(static_cast<char>(code & 0xFF));
  // Two code bytes plus at most 123 reason bytes keep the payload within the 125 bytes a control
  // frame allows.
  payload += reason.substr(0, 123);
  return WsFrame(kWsClose, payload);
}
