// The door kit: the set-up program's whole connection to its user. Screens are
// written as bytes with ANSI escape sequences into an output buffer and keys
// are read back from an input buffer; both ends are a TDoorIo, normally the
// program's standard input and output (a console, or the server's pipes).
//
// There is one kit per process, started by DoorInit and ended by DoorDone; the
// operations below act on it.
#pragma once
#include <stdexcept>
#include <string>

#include "setup/doorkit/kitio.h"

// Raised when the user's side has gone away (input ended, output failed, the
// console or terminal closed). The program's outermost level catches it and
// ends quietly.
class EHangup : public std::runtime_error {
 public:
  EHangup() : std::runtime_error("connection closed") {}
};

// Output past this many buffered bytes is sent at once.
constexpr size_t kDoorOutFlushAt = 4096;
// Largest read from the input in one go.
constexpr size_t kDoorReadChunk = 512;

// Starts the kit on the program's standard input and output (raw keys on a
// terminal, hang-up handling; see platform/doorio.h).
void DoorInit();
// Starts the kit on any io (not owned; it must outlive DoorDone), without
// touching the process's terminal (tests).
void DoorInit(TDoorIo& io);
// Flushes what is buffered (dropped when the user is gone) and restores the
// terminal. Never raises.
void DoorDone();

void Out(const std::string& text);
void OutLn(const std::string& text = std::string());
// Sends the output buffer. Raises EHangup when the user's side is gone (the
// buffer is dropped then).
void Flush();

// The current PC text attribute: bits 0-2 foreground, 3 bright, 4-6
// background, 7 blink.
int CurrentColour();
void SetColour(int attr);
void ClearScreen();
// Moves the cursor right (n > 0) or left (n < 0) on its line.
void MoveCursor(int n);

// Waits up to timeoutMs (negative: no limit, 0: one look) for input and moves
// what arrived into the input buffer. True when bytes arrived; false at the
// time-out. Flushes output first. Raises EHangup.
bool WaitInput(int timeoutMs);

// Received bytes not yet turned into keys. For the key decoder.
std::string& DoorInputBuffer();
