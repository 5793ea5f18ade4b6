// The game's one connection to its player: bytes in from standard input,
// bytes out to standard output. The server relays both to the caller; in the
// tests a scripted link stands in for it.
#pragma once
#include <cstddef>
#include <string>

enum class TLinkWait { kInput, kTimeout, kGone };

class TByteLink {
 public:
  virtual ~TByteLink() = default;
  // Waits up to timeoutMs (negative: without limit) for input. kGone when the
  // player's side has gone away (a close signal); an input that ended counts
  // as input, and the read that follows tells.
  virtual TLinkWait WaitInput(int timeoutMs) = 0;
  // Reads at most len waiting bytes; 0 when the input has ended.
  virtual size_t Read(char* buf, size_t len) = 0;
  // Writes every byte; false when the player's side is gone.
  virtual bool Write(const std::string& bytes) = 0;
};

// Standard input and output through the platform's door I/O.
class TDoorLink : public TByteLink {
 public:
  TLinkWait WaitInput(int timeoutMs) override;
  size_t Read(char* buf, size_t len) override;
  bool Write(const std::string& bytes) override;
};
