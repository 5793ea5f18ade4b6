/*
 * Keeps one process-wide state for the door kit and sends all screen output and key input through
 * it. Out collects bytes in outBuf, and Flush sends them to the current TDoorIo, converted from
 * CP437 to UTF-8 when the io wants that. WaitInput flushes, waits and appends what arrives to
 * inBuf. A hang-up can come from a failed write, a hang-up wait result or a read of zero bytes. It
 * sets a flag, drops pending output and throws EHangup. Every later Flush or WaitInput throws
 * again until Start clears the flag.
 */
#include "setup/doorkit/door.h"

#include "platform/doorio.h"
#include "setup/doorkit/cp437.h"

namespace {

// The one kit of this process. Before DoorInit it talks to standard input and
// output as they are, so a stray call cannot crash.
struct TDoorState {
  TStdDoorIo stdIo;
  // Points at stdIo until Start replaces it; DoorDone points it back.
  TDoorIo* io = &stdIo;
  bool platformOpen = false;
  bool utf8 = false;
  bool hangup = false;
  // By the attribute layout, 7 is foreground 7 on background 0, not bright and not blinking.
  // SetColour compares against this value.
  int colour = 7;
  std::string outBuf;
  std::string inBuf;
};

TDoorState& State() {
  static TDoorState s;
  return s;
}

void Start(TDoorIo& io) {
  TDoorState& s = State();
  s.io = &io;
  // Asked once per start; Flush uses the answer for every send.
  s.utf8 = io.WantsUtf8();
  s.hangup = false;
  s.colour = 7;
  s.outBuf.clear();
  s.inBuf.clear();
}

void RaiseHangup() {
  TDoorState& s = State();
  s.hangup = true;
  s.outBuf.clear();
  throw EHangup();
}

}  // namespace

void DoorInit() {
  TDoorState& s = State();
  plat::DoorIoOpen();
  // The flag is set only here, so DoorDone closes the platform side only after this form of
  // DoorInit.
  s.platformOpen = true;
  Start(s.stdIo);
}

void DoorInit(TDoorIo& io) { Start(io); }

void DoorDone() {
  TDoorState& s = State();
  try {
    // A user who is already gone is ignored here, so DoorDone cannot throw EHangup.
    Flush();
  } catch (const EHangup&) {
  }
  if (s.platformOpen) {
    plat::DoorIoClose();
    s.platformOpen = false;
  }
  s.io = &s.stdIo;
}

void Out(const std::string& text) {
  TDoorState& s = State();
  s.outBuf += text;
  // Sends only after the buffer has grown past kDoorOutFlushAt; smaller output waits for the next
  // Flush or WaitInput.
  if (s.outBuf.size() > kDoorOutFlushAt) Flush();
}

void OutLn(const std::string& text) { Out(text + "\r\n"); }

void Flush() {
  TDoorState& s = State();
  // Once a hang-up has been seen, every later flush throws again without touching the io.
  if (s.hangup) RaiseHangup();
  if (s.outBuf.empty()) return;
  bool ok;
  if (s.utf8) {
    std::string wire = Cp437ToUtf8(s.outBuf);
    ok = s.io->Write(wire.data(), wire.size());
  } else {
    ok = s.io->Write(s.outBuf.data(), s.outBuf.size());
  }
  if (!ok) RaiseHangup();
  s.outBuf.clear();
}

int CurrentColour() { return State().colour; }

void SetColour(int attr) {
  TDoorState& s = State();
  // An unchanged colour sends nothing, so repeated calls cost no output.
  if (attr == s.colour) return;
  s.colour = attr;
  // ANSI colour digit of each PC colour number (the PC puts blue at 1, ANSI at 4).
  static const char kAnsiDigit[] = "04261537";
  // The sequence starts with 0 so the bright and blink of the previous colour are reset. Then come
  // bright, blink, the foreground digit and the background digit.
  std::string seq = "\033[0";
  if (attr & 0x08) seq += ";1";
  if (attr & 0x80) seq += ";5";
  seq += ";3";
  seq += kAnsiDigit[attr & 7];
  seq += ";4";
  seq += kAnsiDigit[(attr >> 4) & 7];
  seq += "m";
  Out(seq);
}

void ClearScreen() { Out("\033[2J\033[H"); }

void MoveCursor(int n) {
  if (n > 0) Out("\033[" + std::to_string(n) + "C");
  if (n < 0) Out("\033[" + std::to_string(-n) + "D");
}

bool WaitInput(int timeoutMs) {
  TDoorState& s = State();
  if (s.hangup) RaiseHangup();
  Flush();
  switch (s.io->Wait(timeoutMs)) {
    case TKitWait::kTimeout:
      // At the time-out, the input buffer is left untouched.
      return false;
    case TKitWait::kHangup:
      RaiseHangup();
      break;
    case TKitWait::kInput:
      break;
  }
  char buf[kDoorReadChunk];
  size_t n = s.io->Read(buf, sizeof(buf));
  // Zero bytes after input was signalled means the input has ended, which counts as a hang-up.
  if (n == 0) RaiseHangup();
  s.inBuf.append(buf, n);
  return true;
}

std::string& DoorInputBuffer() { return State().inBuf; }
