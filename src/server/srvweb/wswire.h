// TWsWire: the WebSocket a web caller's terminal travels in. Bytes from the
// session go out as binary frames; messages from the client come in as the
// caller's bytes (text frames as their bytes too); pings are answered, a
// ping goes out after a quiet spell (proxies close idle connections), and
// the close is answered or, at the session's end, sent with 1000.
#pragma once
#include <string>
#include <vector>

#include "server/srvnet/termwire.h"
#include "server/srvweb/wsframe.h"

class TWsWire : public TTermWire {
 public:
  // `address` names the caller in the log line of a protocol error.
  explicit TWsWire(const std::string& address);

  std::string Wrap(const std::string& data) const override;
  bool Unwrap(const uint8_t* bytes, size_t len, std::string* data,
              std::string* replies) override;
  std::string Goodbye() override;
  int GoodbyeWaitMs() const override;
  int QuietMs() const override;
  std::string KeepAlive() const override;

 private:
  std::string address_;
  TWsDecoder decoder_;
  std::vector<TWsEvent> events_;
  bool closeSent_ = false;
  bool over_ = false;
};
