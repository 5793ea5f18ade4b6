// Moving bytes through a started program's pipes on Windows: the output's
// read-ahead, blocking and non-blocking input writes, and closing the input
// without losing bytes already handed over.
#include "platform/win32/childpipes.h"

#include <cstring>

#include "platform/clock.h"

namespace plat {

namespace win {

namespace {

// Both pipes are made with this much buffer; one read or non-waiting write
// moves at most this much.
constexpr DWORD kChunk = 65536;
constexpr DWORD kMaxIo = 1u << 20;
// How long a write to a program that has ended may take to fail.
constexpr DWORD kEndedSettleMs = 200;

void Rearm(OVERLAPPED* ov, HANDLE event) {
  ZeroMemory(ov, sizeof(*ov));
  ov->hEvent = event;
}

// Issues the write of w.data: false when the pipe refused it at once.
bool IssueWrite(HANDLE pipe, TPipeWrite& w) {
  Rearm(&w.ov, w.event);
  if (!WriteFile(pipe, w.data.data(), static_cast<DWORD>(w.data.size()), nullptr, &w.ov) &&
      GetLastError() != ERROR_IO_PENDING)
    return false;
  // Finished or not, its end is collected through the event.
  w.pending = true;
  return true;
}

// Collects a read that has finished; false while it is still in flight.
bool CollectRead(win::TChildState& im, DWORD waitMs) {
  if (!im.readPending) return true;
  if (WaitForSingleObject(im.readEvent, waitMs) != WAIT_OBJECT_0) return false;
  im.readPending = false;
  DWORD got = 0;
  if (!GetOverlappedResult(im.outPipe, &im.readOv, &got, TRUE)) {
    im.outEnded = true;  // broken pipe: the program's side is closed and drained
    return true;
  }
  // Nothing read comes from a zero-byte write by the program, which is not
  // the end of its output.
  im.stashPos = 0;
  im.stashLen = got;
  return true;
}

// The last write of a closed input, finishing on a pool thread: the pipe end
// is released once the program has taken the bytes (or has gone).
struct TDeferredClose {
  HANDLE pipe;
  std::unique_ptr<TPipeWrite> write;
};

void CALLBACK FinishDeferredClose(PTP_CALLBACK_INSTANCE, void* context, PTP_WAIT wait,
                                  TP_WAIT_RESULT) {
  auto* c = static_cast<TDeferredClose*>(context);
  DWORD put = 0;
  GetOverlappedResult(c->pipe, &c->write->ov, &put, TRUE);
  CloseHandle(c->pipe);
  CloseThreadpoolWait(wait);
  delete c;
}

void CancelAndClose(HANDLE pipe, OVERLAPPED* ov) {
  CancelIoEx(pipe, ov);
  DWORD n = 0;
  GetOverlappedResult(pipe, ov, &n, TRUE);  // the system is done with ov after this
}

}  // namespace

TPipeWrite::TPipeWrite() {
  ZeroMemory(&ov, sizeof(ov));
  event = CreateEventW(nullptr, TRUE, FALSE, nullptr);
}

TPipeWrite::~TPipeWrite() {
  if (event) CloseHandle(event);
}

void AttachPipes(win::TChildState& im, HANDLE inPipe, HANDLE outPipe) {
  im.inPipe = inPipe;
  im.outPipe = outPipe;
  im.readBuf.resize(kChunk);
  im.readPending = false;
  im.stashPos = im.stashLen = 0;
  im.outEnded = false;
  im.inBroken = false;
}

void DetachPipes(win::TChildState& im) {
  if (im.outPipe != INVALID_HANDLE_VALUE) {
    if (im.readPending) CancelAndClose(im.outPipe, &im.readOv);
    CloseHandle(im.outPipe);
    im.outPipe = INVALID_HANDLE_VALUE;
  }
  im.readPending = false;
  im.stashPos = im.stashLen = 0;
  im.outEnded = false;
  if (im.inPipe != INVALID_HANDLE_VALUE) {
    if (im.write && im.write->pending) CancelAndClose(im.inPipe, &im.write->ov);
    CloseHandle(im.inPipe);
    im.inPipe = INVALID_HANDLE_VALUE;
  }
  if (im.write) im.write->pending = false;
  im.inBroken = false;
}

bool OutputReady(win::TChildState& im) {
  if (im.outPipe == INVALID_HANDLE_VALUE) return false;
  CollectRead(im, 0);
  return im.stashLen > 0 || im.outEnded;
}

void StartOutputRead(win::TChildState& im) {
  if (im.outPipe == INVALID_HANDLE_VALUE || im.readPending || im.outEnded || im.stashLen > 0)
    return;
  Rearm(&im.readOv, im.readEvent);
  if (!ReadFile(im.outPipe, im.readBuf.data(), static_cast<DWORD>(im.readBuf.size()), nullptr,
                &im.readOv) &&
      GetLastError() != ERROR_IO_PENDING) {
    im.outEnded = true;
    return;
  }
  im.readPending = true;
}

bool InputReady(win::TChildState& im) {
  if (im.inPipe == INVALID_HANDLE_VALUE) return false;
  if (im.inBroken) return true;
  TPipeWrite& w = *im.write;
  if (!w.pending) return true;
  if (WaitForSingleObject(w.event, 0) != WAIT_OBJECT_0) return false;
  w.pending = false;
  DWORD put = 0;
  if (!GetOverlappedResult(im.inPipe, &w.ov, &put, TRUE)) {
    im.inBroken = true;
    return true;
  }
  if (put < w.data.size()) {
    // A short write without an error: the rest is still owed, in order.
    w.data.erase(w.data.begin(), w.data.begin() + put);
    if (!IssueWrite(im.inPipe, w)) im.inBroken = true;
    return im.inBroken;
  }
  return true;
}

}  // namespace win

int TChildProcess::ReadOutput(void* buf, size_t len, int timeoutMs) {
  TImpl& im = *impl_;
  if (im.outPipe == INVALID_HANDLE_VALUE || len == 0) return 0;
  const uint64_t deadline = TickCount64() + static_cast<uint64_t>(timeoutMs > 0 ? timeoutMs : 0);
  for (;;) {
    if (win::OutputReady(im)) {
      if (im.stashLen == 0) return 0;  // ended
      const size_t n = len < im.stashLen ? len : im.stashLen;
      std::memcpy(buf, im.readBuf.data() + im.stashPos, n);
      im.stashPos += n;
      im.stashLen -= n;
      return static_cast<int>(n);
    }
    win::StartOutputRead(im);
    if (!im.readPending) continue;  // refused at once: the end shows next round
    DWORD wait = INFINITE;
    if (timeoutMs >= 0) {
      uint64_t now = TickCount64();
      wait = now >= deadline ? 0 : static_cast<DWORD>(deadline - now);
    }
    // The read stays outstanding after a time-out; its bytes wait for the
    // next call.
    if (WaitForSingleObject(im.readEvent, wait) != WAIT_OBJECT_0) return -1;
  }
}

size_t TChildProcess::OutputWaiting() {
  TImpl& im = *impl_;
  if (im.outPipe == INVALID_HANDLE_VALUE) return 0;
  win::OutputReady(im);
  size_t waiting = im.stashLen;
  DWORD avail = 0;
  if (!im.outEnded && PeekNamedPipe(im.outPipe, nullptr, 0, nullptr, &avail, nullptr))
    waiting += avail;
  return waiting;
}

bool TChildProcess::WriteInput(const void* data, size_t len) {
  TImpl& im = *impl_;
  if (im.inPipe == INVALID_HANDLE_VALUE) return false;
  // Bytes an earlier WriteInputSome handed over go first.
  while (!win::InputReady(im)) WaitForSingleObject(im.write->event, INFINITE);
  if (im.inBroken) return false;
  const char* p = static_cast<const char*>(data);
  while (len > 0) {
    OVERLAPPED ov;
    ZeroMemory(&ov, sizeof(ov));
    ov.hEvent = im.writeEvent;
    DWORD chunk = len > win::kMaxIo ? win::kMaxIo : static_cast<DWORD>(len);
    if (!WriteFile(im.inPipe, p, chunk, nullptr, &ov) && GetLastError() != ERROR_IO_PENDING) {
      im.inBroken = true;
      return false;
    }
    DWORD put = 0;
    if (!GetOverlappedResult(im.inPipe, &ov, &put, TRUE)) {
      im.inBroken = true;
      return false;
    }
    p += put;
    len -= put;
  }
  return true;
}

int TChildProcess::WriteInputSome(const void* data, size_t len) {
  TImpl& im = *impl_;
  if (im.inPipe == INVALID_HANDLE_VALUE) return -1;
  if (!win::InputReady(im)) {
    // The last write is still in flight: the pipe is full. Unless the program
    // has ended: its input breaks as the system closes its handles, which
    // may come a moment after the end is reported (Wine).
    const bool ended = im.process && WaitForSingleObject(im.process, 0) == WAIT_OBJECT_0;
    if (!ended || WaitForSingleObject(im.write->event, win::kEndedSettleMs) != WAIT_OBJECT_0 ||
        !win::InputReady(im))
      return 0;
  }
  if (im.inBroken) return -1;
  if (len == 0) return 0;
  const size_t n = len < win::kChunk ? len : win::kChunk;
  win::TPipeWrite& w = *im.write;
  const char* p = static_cast<const char*>(data);
  w.data.assign(p, p + n);
  if (!win::IssueWrite(im.inPipe, w)) {
    im.inBroken = true;
    return -1;
  }
  return static_cast<int>(n);
}

void TChildProcess::CloseInput() {
  TImpl& im = *impl_;
  if (im.inPipe == INVALID_HANDLE_VALUE) return;
  const bool inFlight = !win::InputReady(im);
  HANDLE pipe = im.inPipe;
  im.inPipe = INVALID_HANDLE_VALUE;
  im.inBroken = false;
  if (!inFlight) {
    CloseHandle(pipe);
    return;
  }
  // Bytes already counted as taken still reach the program: the end of
  // input follows them, as it would after a write into a pipe's buffer.
  auto* c = new win::TDeferredClose{pipe, std::move(im.write)};
  im.write.reset(new win::TPipeWrite);
  PTP_WAIT wait = CreateThreadpoolWait(win::FinishDeferredClose, c, nullptr);
  if (wait) {
    SetThreadpoolWait(wait, c->write->event, nullptr);
    return;
  }
  win::CancelAndClose(pipe, &c->write->ov);
  CloseHandle(pipe);
  delete c;
}

}  // namespace plat
