// TTermWire: a protocol a terminal's bytes travel inside on their socket (the
// web port's WebSocket). A terminal with a wire hands it every byte it sends
// to be wrapped and every byte it receives to be unwrapped, so that the
// session reads and writes the connection itself, with no thread between.
// Wrap may be called from two threads (the session's and a stop notice's);
// everything else belongs to the session's thread.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>

class TTermWire {
 public:
  virtual ~TTermWire() = default;
  // What goes on the socket to carry `data` to the caller.
  virtual std::string Wrap(const std::string& data) const = 0;
  // Takes received bytes: the caller's own go to `data`, what must be
  // answered (a pong, the answer to a close) to `replies`, ready to send.
  // False once the connection is over (the client closed it, or broke the
  // protocol): the replies are then the last bytes to send.
  virtual bool Unwrap(const uint8_t* bytes, size_t len, std::string* data,
                      std::string* replies) = 0;
  // The last bytes before the connection ends (a close), once; empty when
  // they have been sent or the connection is already over.
  virtual std::string Goodbye() = 0;
  // How long to wait for the client's answer to the goodbye.
  virtual int GoodbyeWaitMs() const = 0;
  // After this long without a send, a keep-alive goes out; 0 for never.
  virtual int QuietMs() const = 0;
  virtual std::string KeepAlive() const = 0;
};
