// A door program's connection to its user: its own standard input and output,
// either a terminal (console) or pipes from a program that relays them (the
// server's caller relay). Bytes in, bytes out; escape sequences are the
// caller's business. One user per process, so the state here is per process.
#pragma once
#include <cstddef>

namespace plat {

// Prepares standard input and output. On a terminal: keys arrive raw (no echo,
// no line editing, no signals from keys) and the terminal's own modes come
// back on every way out: DoorIoClose, a normal exit, and a fatal signal (which
// then takes its default course). On any kind of input: the close and
// interrupt events (SIGHUP, SIGTERM, SIGINT; on Windows the console's close,
// Ctrl+C and Ctrl+Break) no longer end the process but set the hang-up flag,
// and writing to a vanished reader no longer kills it.
void DoorIoOpen();
// Restores the terminal's modes. Safe to call more than once, and without Open.
void DoorIoClose();

enum class TDoorWait { kInput, kTimeout, kHangup };

// Waits until standard input has bytes to read: up to timeoutMs milliseconds,
// without limit when negative, a single look when 0. kHangup once the hang-up
// flag is set (also when it is set during the wait). An input that has ended
// or failed counts as input: the read that follows tells.
TDoorWait DoorWaitInput(int timeoutMs);
// Reads at most len bytes of what waits. 0 when the input ended or failed,
// which means the user's side is gone.
size_t DoorReadInput(char* buf, size_t len);
// Writes every byte to standard output. False when a write failed or wrote
// nothing: the user's side is gone.
bool DoorWriteOutput(const char* data, size_t len);

// True once a close or interrupt event has arrived.
bool DoorHangupSignalled();

bool DoorStdoutIsTerminal();
// True when standard output is a terminal whose character set is UTF-8 (the
// locale's LC_ALL, LC_CTYPE or LANG, first one set, names UTF-8): bytes meant
// as code page 437 must then be sent as the characters they stand for.
bool DoorOutputIsUtf8Terminal();

}  // namespace plat
