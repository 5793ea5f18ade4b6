/*
 * Checks the WebSocket helpers: Base64 and the handshake accept key, the frame encoder for each
 * length form and for close frames, and TWsDecoder. The decoder turns a byte stream into message,
 * ping, pong and close events, or fails with an error code. Decoder rows are built with the
 * encoder itself, masked with one fixed key as a client's frames must be. Head is used instead
 * when a length field has to claim more bytes than are sent, and Describe flattens the events into
 * one string a row can compare.
 */
#include "server/srvweb/wsframe.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// The mask of the RFC's masked Hello example, so that frame below can be compared byte for byte.
const uint8_t kMask[4] = {0x37, 0xfa, 0x21, 0x3d};

std::string Masked(uint8_t opcode, const std::string& payload, bool fin = true) {
  return WsFrame(opcode, payload, fin, kMask);
}

// A frame head with a chosen length field, for lengths we do not want to send.
std::string Head(uint8_t first, uint64_t len, int lengthBytes, bool masked = true) {
  // Writes the first byte as given, then the mask bit joined either to the length itself or to a
  // 126 or 127 marker followed by 2 or 8 length bytes, high byte first, then the mask; no payload
  // follows. Head(0x82, 1025, 2) gives 82 FE 04 01 and then the four mask bytes.
  std::string h(1, static_cast<char>(first));
  const char maskBit = masked ? static_cast<char>(0x80) : 0;
  if (lengthBytes == 0) {
    h.push_back(static_cast<char>(maskBit | static_cast<char>(len)));
  } else {
    h.push_back(static_cast<char>(maskBit | (lengthBytes == 2 ? 126 : 127)));
    // The shift starts at 8 for two length bytes and at 56 for eight.
    for (int shift = (lengthBytes - 1) * 8; shift >= 0; shift -= 8)
      h.push_back(static_cast<char>((len >> shift) & 0xFF));
  }
  if (masked) h.append(reinterpret_cast<const char*>(kMask), 4);
  return h;
}

// A message's data is cut to 8 bytes after its full size is written, so 70000-byte payloads stay
// short in expectations; a close shows its code even when its payload is empty.
std::string Describe(const std::vector<TWsEvent>& events) {
  std::string out;
  for (const TWsEvent& e : events) {
    switch (e.Kind) {
      case TWsEvent::TKind::Message:
        out += (e.Opcode == kWsText ? "text:" : "bin:") + std::to_string(e.Data.size()) + ":" +
               e.Data.substr(0, 8) + ";";
        break;
      case TWsEvent::TKind::Ping: out += "ping:" + e.Data + ";"; break;
      case TWsEvent::TKind::Pong: out += "pong:" + e.Data + ";"; break;
      case TWsEvent::TKind::Close: out += "close:" + std::to_string(e.Code) + ":" + e.Data + ";"; break;
    }
  }
  return out;
}

TEST(Base64, EncodesAndDecodesTheRfcVectors) {
  // Each pair must encode exactly and decode back; the empty string maps to the empty string.
  const char* pairs[][2] = {{"", ""},         {"f", "Zg=="},         {"fo", "Zm8="},
                            {"foo", "Zm9v"},  {"foob", "Zm9vYg=="},  {"fooba", "Zm9vYmE="},
                            {"foobar", "Zm9vYmFy"}};
  for (const auto& p : pairs) {
    std::string plain = p[0];
    EXPECT_EQ(Base64Encode(plain.data(), plain.size()), p[1]);
    std::string back;
    EXPECT_TRUE(Base64Decode(p[1], &back));
    EXPECT_EQ(back, plain);
  }
  std::string out;
  // Refused inputs: short or excess padding, a length that is not a multiple of four, a character
  // outside the alphabet, padding in the middle, a padding byte before a data character, and a
  // space.
  for (const char* bad : {"Zg=", "Zg", "Z===", "Zm9v!A==", "Zg==Zg==", "Zm=v", "Zm 9v"})
    EXPECT_FALSE(Base64Decode(bad, &out)) << bad;
}

TEST(WsAcceptKey, MatchesTheRfcExample) {
  EXPECT_EQ(WsAcceptKey("dGhlIHNhbXBsZSBub25jZQ=="), "s3pPLMBiTxaQ9kYGzzhZRbK+xOo=");
}

TEST(WsFrame, EncodesEachLengthFormAndTheMask) {
  // Without a mask the frame is written unmasked, as a server sends it; two payload bytes fit the
  // 7-bit length.
  EXPECT_EQ(WsFrame(kWsBinary, "hi"), std::string("\x82\x02hi", 4));
  // 126 is the first length that needs the 16-bit form and 65536 the first that needs the 64-bit
  // form, whose ten-byte head plus payload gives 65546.
  std::string f126 = WsFrame(kWsBinary, std::string(126, 'a'));
  EXPECT_EQ(f126.substr(0, 4), std::string("\x82\x7e\x00\x7e", 4));
  std::string f64k = WsFrame(kWsBinary, std::string(65536, 'a'));
  EXPECT_EQ(f64k.substr(0, 10), std::string("\x82\x7f\x00\x00\x00\x00\x00\x01\x00\x00", 10));
  EXPECT_EQ(f64k.size(), 65546u);
  // The RFC's masked "Hello".
  EXPECT_EQ(Masked(kWsText, "Hello"),
            std::string("\x81\x85\x37\xfa\x21\x3d\x7f\x9f\x4d\x51\x58", 11));
  // A close payload is the code in two bytes, high byte first, then the reason; with kWsNoStatus
  // no code is written at all.
  EXPECT_EQ(WsCloseFrame(kWsNormal, "bye"), std::string("\x88\x05\x03\xe8" "bye", 7));
  EXPECT_EQ(WsCloseFrame(kWsNoStatus), std::string("\x88\x00", 2));
}

TEST(WsDecoder, TableOfFrames) {
  const std::string big16(300, 'b'), big64(70000, 'c');
  struct TCase {
    const char* name;
    std::string bytes;
    // Close rows show that an empty close reads as code 1005, while a one-byte payload, a written
    // 1005 or a 999 is a protocol error and 4000 passes.
    std::string events;  // as Describe writes them
    // Expected ErrorCode; events are compared only when it is zero.
    int error;           // 0: none
  } cases[] = {
      {"masked binary", Masked(kWsBinary, "key"), "bin:3:key;", 0},
      {"masked text taken as bytes", Masked(kWsText, "Hello"), "text:5:Hello;", 0},
      {"unmasked", WsFrame(kWsBinary, "key"), "", kWsProtocolError},
      {"16-bit length", Masked(kWsBinary, big16), "bin:300:bbbbbbbb;", 0},
      {"64-bit length", Masked(kWsBinary, big64), "bin:70000:cccccccc;", 0},
      {"empty message", Masked(kWsBinary, ""), "bin:0:;", 0},
      {"fragmented", Masked(kWsBinary, "ab", false) + Masked(kWsContinuation, "cd", false) +
                         Masked(kWsContinuation, "ef"),
       "bin:6:abcdef;", 0},
      {"ping and close between fragments",
       Masked(kWsText, "ab", false) + Masked(kWsPing, "p1") + Masked(kWsPong, "p2") +
           Masked(kWsContinuation, "cd"),
       "ping:p1;pong:p2;text:4:abcd;", 0},
      {"continuation without start", Masked(kWsContinuation, "x"), "", kWsProtocolError},
      {"new message inside fragmented", Masked(kWsBinary, "a", false) + Masked(kWsBinary, "b"),
       "", kWsProtocolError},
      {"fragmented ping", Masked(kWsPing, "x", false), "", kWsProtocolError},
      {"control frame over 125", Masked(kWsPing, std::string(126, 'p')), "", kWsProtocolError},
      {"reserved opcode 3", Masked(3, "x"), "", kWsProtocolError},
      {"reserved opcode 0xB", Masked(0xB, ""), "", kWsProtocolError},
      {"reserved bit", std::string(1, '\xc2') + Masked(kWsBinary, "x").substr(1), "",
       kWsProtocolError},
      {"frame over the bound (16-bit head)", Head(0x82, 1025, 2), "", kWsTooBig},
      {"frame over the bound (64-bit head)", Head(0x82, 1ull << 40, 8), "", kWsTooBig},
      {"64-bit length with top bit", Head(0x82, 1ull << 63, 8), "", kWsProtocolError},
      {"message over the bound in fragments",
       Masked(kWsBinary, std::string(30000, 'a'), false) +
           Masked(kWsContinuation, std::string(30000, 'a'), false) +
           Masked(kWsContinuation, std::string(30000, 'a')),
       "", kWsTooBig},
      {"close with code and reason", Masked(kWsClose, std::string("\x03\xe9going", 7)),
       "close:1001:going;", 0},
      {"close without code", Masked(kWsClose, ""), "close:1005:;", 0},
      {"close with one byte", Masked(kWsClose, "\x03"), "", kWsProtocolError},
      {"close with code 1005", Masked(kWsClose, std::string("\x03\xed", 2)), "",
       kWsProtocolError},
      {"close with code 999", Masked(kWsClose, std::string("\x03\xe7", 2)), "", kWsProtocolError},
      {"close with private code", Masked(kWsClose, std::string("\x0f\xa0", 2)), "close:4000:;", 0},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.name);
    // Whole, and byte by byte: the result must not depend on how bytes arrive.
    for (int split = 0; split < 2; split++) {
      // Rows whose name contains "bound (" get a 1024-byte frame limit and all others get 70 KiB.
      // The 70000-byte frame fits that, while three 30000-byte fragments totalling 90000 exceed
      // the 71680-byte message limit in the second argument.
      const bool smallFrames = std::string(c.name).find("bound (") != std::string::npos;
      TWsDecoder d(smallFrames ? 1024 : 70 * 1024, 70 * 1024);
      std::vector<TWsEvent> events;
      bool ok = true;
      if (split == 0) {
        ok = d.Feed(c.bytes.data(), c.bytes.size(), &events);
      } else {
        // Byte-by-byte feeding stops at the first refused byte, so ok holds the first failure.
        for (size_t i = 0; i < c.bytes.size() && ok; i++) ok = d.Feed(&c.bytes[i], 1, &events);
      }
      EXPECT_EQ(ok, c.error == 0);
      // The code must match in both feeding modes; a 64-bit length with its top bit set is a
      // protocol error, not too big, though it also exceeds the bound.
      EXPECT_EQ(d.ErrorCode(), c.error);
      if (c.error == 0) {
        EXPECT_EQ(Describe(events), c.events);
      } else {
        // Once failed, it stays failed.
        std::string more = Masked(kWsBinary, "x");
        EXPECT_FALSE(d.Feed(more.data(), more.size(), &events));
      }
    }
  }
}

TEST(WsDecoder, RefusesAnOversizedFrameBeforeItsPayloadArrives) {
  // Only the four-byte head arrives: its 16-bit length of 5000 exceeds both limits, and the
  // decoder fails at once rather than waiting for the payload.
  TWsDecoder d(1024, 4096);
  std::vector<TWsEvent> events;
  std::string head = Head(0x82, 5000, 2);
  EXPECT_FALSE(d.Feed(head.data(), head.size(), &events));
  EXPECT_EQ(d.ErrorCode(), kWsTooBig);
}

TEST(WsDecoder, AcceptsUnmaskedFramesWhenToldTo) {
  // The test clients read the server's frames with the same decoder.
  TWsDecoder d(1024, 4096, /*requireMask=*/false);
  std::vector<TWsEvent> events;
  // Unmasked server frames decode normally once requireMask is false, and a close written with
  // kWsNormal reads back as code 1000.
  std::string f = WsFrame(kWsBinary, "screen") + WsCloseFrame(kWsNormal);
  ASSERT_TRUE(d.Feed(f.data(), f.size(), &events));
  EXPECT_EQ(Describe(events), "bin:6:screen;close:1000:;");
}

}  // namespace
