/*
 * Maps the platform layer's door calls onto TDoorIo. Any wait result other than input or time-out
 * counts as a hang-up.
 */
#include "setup/doorkit/kitio.h"

#include "platform/doorio.h"

TKitWait TStdDoorIo::Wait(int timeoutMs) {
  switch (plat::DoorWaitInput(timeoutMs)) {
    case plat::TDoorWait::kInput:
      return TKitWait::kInput;
    case plat::TDoorWait::kTimeout:
      return TKitWait::kTimeout;
    default:
      return TKitWait::kHangup;
  }
}

size_t TStdDoorIo::Read(char* buf, size_t len) { return plat::DoorReadInput(buf, len); }

bool TStdDoorIo::Write(const char* data, size_t len) {
  // Once a hang-up has been signalled, a write fails without touching the output.
  return !plat::DoorHangupSignalled() && plat::DoorWriteOutput(data, len);
}

bool TStdDoorIo::WantsUtf8() { return plat::DoorOutputIsUtf8Terminal(); }
