/*
 * Adapts a WebSocket to the terminal-wire interface: session bytes leave as binary frames, and
 * client bytes go through a decoder bounded by kWebMaxFrame and kWebMaxMessage whose events become
 * caller data or reply frames. closeSent_ and over_ track the closing handshake, so at most one
 * close frame is produced and nothing is read after the end.
 */
#include "server/srvweb/wswire.h"

#include "server/srvutil/log.h"
#include "server/srvweb/webgate.h"

TWsWire::TWsWire(const std::string& address)
    : address_(address), decoder_(kWebMaxFrame, kWebMaxMessage) {}

std::string TWsWire::Wrap(const std::string& data) const { return WsFrame(kWsBinary, data); }

bool TWsWire::Unwrap(const uint8_t* bytes, size_t len, std::string* data, std::string* replies) {
  // Once a protocol error or a close has ended the connection, every later call fails at once
  // without feeding the decoder.
  if (over_) return false;
  events_.clear();
  if (!decoder_.Feed(bytes, len, &events_)) {
    Logf("web: %s closed: %s", address_.c_str(), decoder_.ErrorText().c_str());
    // The error is answered with the decoder's own code and text, unless a close already went out.
    if (!closeSent_) *replies += WsCloseFrame(decoder_.ErrorCode(), decoder_.ErrorText());
    closeSent_ = over_ = true;
    return false;
  }
  for (const TWsEvent& ev : events_) {
    switch (ev.Kind) {
      case TWsEvent::TKind::Message:
        // After our close, what the client still sends is not the caller's.
        if (!closeSent_) *data += ev.Data;
        break;
      case TWsEvent::TKind::Ping:
        if (!closeSent_) *replies += WsFrame(kWsPong, ev.Data);
        break;
      case TWsEvent::TKind::Pong:
        break;
      case TWsEvent::TKind::Close:
        // The client's close is answered with its own code; or it answers ours.
        if (!closeSent_) *replies += WsCloseFrame(ev.Code, "");
        closeSent_ = over_ = true;
        // Returning here drops any events decoded after the close in the same feed.
        return false;
    }
  }
  return true;
}

std::string TWsWire::Goodbye() {
  // Empty when a close already went out, for example after Unwrap answered the client's close.
  if (closeSent_) return std::string();
  closeSent_ = true;
  return WsCloseFrame(kWsNormal, "");
}

int TWsWire::GoodbyeWaitMs() const { return WebTimes().CloseMs; }
int TWsWire::QuietMs() const { return WebTimes().PingMs; }
std::string TWsWire::KeepAlive() const { return WsFrame(kWsPing, ""); }
