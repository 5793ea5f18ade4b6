// Where the door kit's bytes come from and go to. The program uses its own
// standard input and output (TStdDoorIo); tests give the kit a scripted one.
#pragma once
#include <cstddef>

enum class TKitWait { kInput, kTimeout, kHangup };

class TDoorIo {
 public:
  virtual ~TDoorIo() = default;
  // Waits up to timeoutMs (negative: no limit, 0: one look) for input.
  // kHangup when the user's side is known to be gone.
  virtual TKitWait Wait(int timeoutMs) = 0;
  // Reads at most len waiting bytes; 0 means the input ended or failed.
  virtual size_t Read(char* buf, size_t len) = 0;
  // Writes all bytes; false when the output is gone.
  virtual bool Write(const char* data, size_t len) = 0;
  // True when output must be sent as UTF-8 instead of code page 437 bytes.
  virtual bool WantsUtf8() = 0;
};

// The process's standard input and output through the platform layer.
class TStdDoorIo : public TDoorIo {
 public:
  TKitWait Wait(int timeoutMs) override;
  size_t Read(char* buf, size_t len) override;
  bool Write(const char* data, size_t len) override;
  bool WantsUtf8() override;
};
