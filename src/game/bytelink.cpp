/*
 * Adapts the platform's door I/O to TByteLink: wait results become link results, and reads and
 * writes pass straight through.
 */
#include "game/bytelink.h"

#include "platform/doorio.h"

TLinkWait TDoorLink::WaitInput(int timeoutMs) {
  switch (plat::DoorWaitInput(timeoutMs)) {
    case plat::TDoorWait::kInput:
      return TLinkWait::kInput;
    case plat::TDoorWait::kTimeout:
      return TLinkWait::kTimeout;
    case plat::TDoorWait::kHangup:
      break;
  }
  return TLinkWait::kGone;
}

size_t TDoorLink::Read(char* buf, size_t len) { return plat::DoorReadInput(buf, len); }

bool TDoorLink::Write(const std::string& bytes) {
  // An empty write succeeds without reaching the platform.
  return bytes.empty() || plat::DoorWriteOutput(bytes.data(), bytes.size());
}
