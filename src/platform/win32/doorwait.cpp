// One wait on a caller's socket and a started program's pipes on Windows.
//
// The pipes are waited on through their overlapped operations' events (the
// output's outstanding read, the input's write in flight); the socket through
// a network event that WSAEventSelect attaches for the length of one wait
// and detaches again, which also puts the socket back into blocking mode for
// everyone else who uses it. What is ready is always judged from the current
// state (a select() that does not wait, the finished operations), never from
// which event fired, so an event that the system reports late or not at all
// costs at most one slice of waiting.
// winsock2.h must come before windows.h.
#include <winsock2.h>

#include <windows.h>

#include "platform/clock.h"
#include "platform/process.h"
#include "platform/win32/childpipes.h"
#include "platform/win32/netshut.h"

namespace plat {

namespace {

constexpr int kSocketEvents = kDoorSocketIn | kDoorSocketOut;

// The socket's state now. A socket in error or closed by the peer reads as
// readable (the receive then tells); one shut down here is ready both ways.
int SocketReady(TSocketHandle sock, int want) {
  if (win::SocketShutDown(sock)) return want;
  const SOCKET s = static_cast<SOCKET>(sock);
  fd_set rd, wr;
  FD_ZERO(&rd);
  FD_ZERO(&wr);
  if (want & kDoorSocketIn) FD_SET(s, &rd);
  if (want & kDoorSocketOut) FD_SET(s, &wr);
  timeval now = {0, 0};
  if (select(0, &rd, &wr, nullptr, &now) == SOCKET_ERROR) return want;
  int ready = 0;
  if (FD_ISSET(s, &rd)) ready |= kDoorSocketIn;
  if (FD_ISSET(s, &wr)) ready |= kDoorSocketOut;
  return ready;
}

bool Signalled(HANDLE h) { return h && WaitForSingleObject(h, 0) == WAIT_OBJECT_0; }

int ReadyNow(TSocketHandle sock, int sockWant, win::TChildState& im, int want,
             const TWakeEvent* wake) {
  int ready = sockWant ? SocketReady(sock, sockWant) : 0;
  if ((want & kDoorExited) && Signalled(im.process)) ready |= kDoorExited;
  if (wake && wake->IsSet()) ready |= kDoorWake;
  if (want & kDoorOutput) {
    // A read that the pipe answers at once (bytes, or its end) counts now.
    win::StartOutputRead(im);
    if (win::OutputReady(im)) ready |= kDoorOutput;
  }
  if ((want & kDoorInput) && win::InputReady(im)) ready |= kDoorInput;
  return ready;
}

}  // namespace

int WaitForDoor(TSocketHandle sock, TChildProcess& child, int want, int ms,
                const TWakeEvent* wake) {
  win::TChildState& im = *child.impl_;
  const int sockWant = sock == kInvalidSocket ? 0 : (want & kSocketEvents);
  const SOCKET s = static_cast<SOCKET>(sock);
  const uint64_t deadline = TickCount64() + static_cast<uint64_t>(ms > 0 ? ms : 0);
  for (;;) {
    const int ready = ReadyNow(sock, sockWant, im, want, wake);
    if (ready != 0 || ms == 0) return ready;
    DWORD slice = INFINITE;
    if (ms > 0) {
      const uint64_t now = TickCount64();
      if (now >= deadline) return 0;
      slice = static_cast<DWORD>(deadline - now);
    }

    HANDLE events[5];
    DWORD count = 0;
    if ((want & kDoorExited) && im.process) events[count++] = im.process;
    if (wake && wake->Valid()) events[count++] = reinterpret_cast<HANDLE>(wake->Native());
    if ((want & kDoorOutput) && im.readPending) events[count++] = im.readEvent;
    if ((want & kDoorInput) && im.inPipe != INVALID_HANDLE_VALUE && im.write->pending)
      events[count++] = im.write->event;
    bool armed = false;
    if (sockWant) {
      if (!im.socketEvent) im.socketEvent = WSACreateEvent();
      long net = FD_CLOSE;
      if (sockWant & kDoorSocketIn) net |= FD_READ;
      if (sockWant & kDoorSocketOut) net |= FD_WRITE;
      if (im.socketEvent != WSA_INVALID_EVENT && im.socketEvent != nullptr &&
          WSAEventSelect(s, im.socketEvent, net) == 0) {
        armed = true;
        events[count++] = im.socketEvent;
      }
      // Shut-down sockets and a missed event are caught at the next look.
      // FD_WRITE is the one Winsock may never report again on a blocking
      // socket; FD_READ and FD_CLOSE come reliably, and a waiter with a wake
      // event is woken by it when another thread shuts the socket down (a
      // kick sets both), so it sleeps until something happens.
      if (((sockWant & kDoorSocketOut) || !wake) &&
          slice > static_cast<DWORD>(win::kSocketWaitSliceMs))
        slice = static_cast<DWORD>(win::kSocketWaitSliceMs);
      // What arrived between the first look and the arming did not set the
      // event: look once more before sleeping.
      if (SocketReady(sock, sockWant) != 0) slice = 0;
    }
    if (count > 0)
      WaitForMultipleObjects(count, events, FALSE, slice);
    else
      Sleep(slice);
    if (armed) {
      WSAEventSelect(s, nullptr, 0);
      u_long blocking = 0;
      ioctlsocket(s, FIONBIO, &blocking);
      WSAResetEvent(im.socketEvent);
    }
  }
}

}  // namespace plat
