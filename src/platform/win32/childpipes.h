// The state behind a started program on Windows, shared by the files that
// start it (process.cpp), move bytes through its pipes (childpipes.cpp) and
// wait on them together with a socket (doorwait.cpp).
//
// Both of our pipe ends are overlapped. Output is read ahead: one read is
// kept outstanding into `readBuf`, so that its event can be waited on with a
// socket's; what it brings is handed out by ReadOutput. Input written without
// waiting goes out as one overlapped write (`write`), whose bytes
// count as taken the moment it is issued: the pipe delivers them in order
// once the program reads.
#pragma once
#include <windows.h>

#include <memory>
#include <vector>

#include "platform/process.h"

namespace plat {
namespace win {

// An overlapped write that may still be in flight, with the bytes it sends.
// Heap-held so that it can outlive the handle's owner: a closed input
// finishes its last write before the pipe end is released.
struct TPipeWrite {
  TPipeWrite();
  ~TPipeWrite();
  OVERLAPPED ov = {};
  HANDLE event = nullptr;
  std::vector<char> data;
  bool pending = false;
};

// Everything behind a TChildProcess (its TImpl is this and nothing more).
struct TChildState {
  HANDLE process = nullptr;
  HANDLE job = nullptr;                   // null when the system refused one, or not asked for
  HANDLE inPipe = INVALID_HANDLE_VALUE;   // we write the program's input here
  HANDLE outPipe = INVALID_HANDLE_VALUE;  // we read its output and errors here
  HANDLE writeEvent = nullptr;            // for WriteInput's own overlapped writes
  HANDLE socketEvent = nullptr;           // WaitForDoor's network event, made on first use
  DWORD pid = 0;
  bool ended = false;

  // Output read-ahead.
  OVERLAPPED readOv = {};
  HANDLE readEvent = nullptr;
  bool readPending = false;
  std::vector<char> readBuf;
  size_t stashPos = 0, stashLen = 0;  // bytes of readBuf not yet handed out
  bool outEnded = false;              // the program's side of the output is closed

  // Input written without waiting.
  std::unique_ptr<TPipeWrite> write;
  bool inBroken = false;  // a write failed: the program no longer reads
};

// Takes over a freshly started program's two pipe ends (ours).
void AttachPipes(TChildState& im, HANDLE inPipe, HANDLE outPipe);
// Closes both of our ends. An output read still in flight is cancelled; an
// input write still in flight is cancelled too (the program is going away).
void DetachPipes(TChildState& im);

// Collects a finished output read (without waiting): true when bytes are
// waiting in the read-ahead or the output has ended.
bool OutputReady(TChildState& im);
// Makes sure a read is outstanding while nothing is waiting and the output
// has not ended, so that readEvent reports the next bytes.
void StartOutputRead(TChildState& im);
// Collects a finished input write (without waiting): true when the input
// takes more bytes now, or is broken. False while a write is in flight.
bool InputReady(TChildState& im);

}  // namespace win

struct TChildProcess::TImpl : win::TChildState {};

}  // namespace plat
