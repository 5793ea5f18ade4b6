// A connected loopback pair for driving one end of a connection from a test:
// `server` is the end handed to the object under test, `client` plays the
// remote caller or console.
#pragma once
#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "platform/clock.h"
#include "platform/net.h"
#include "server/srvnet/linesock.h"

struct TLoopback {
  TSocketHandle server = kInvalidSocket;
  TSocketHandle client = kInvalidSocket;
  std::string peer;

  TLoopback() {
    plat::NetStartup();
    TSocketHandle listener = ListenOn("127.0.0.1", 0);
    EXPECT_TRUE(IsValidSocket(listener));
    int port = plat::SockLocalPort(listener);
    client = ConnectTo("127.0.0.1", port);
    server = AcceptFrom(listener, 2000, &peer);
    CloseSocket(listener);
    EXPECT_TRUE(IsValidSocket(client));
    EXPECT_TRUE(IsValidSocket(server));
  }
  ~TLoopback() {
    CloseClient();
    CloseSocket(server);  // only when the test did not hand it over (Release)
  }
  TLoopback(const TLoopback&) = delete;
  TLoopback& operator=(const TLoopback&) = delete;

  // Hands the server end to an object that will own it.
  TSocketHandle Release() {
    TSocketHandle s = server;
    server = kInvalidSocket;
    return s;
  }

  void CloseClient() {
    CloseSocket(client);
    client = kInvalidSocket;
  }

  void Write(const std::string& bytes) { ASSERT_TRUE(SendAll(client, bytes)); }

  // Reads until `marker` has arrived at the end of what was received, or
  // until `ms` pass; returns everything received.
  std::string ReadUntil(const std::string& marker, int ms = 3000) {
    std::string got;
    const uint64_t deadline = plat::TickCount64() + static_cast<uint64_t>(ms);
    while (got.size() < marker.size() ||
           got.compare(got.size() - marker.size(), marker.size(), marker) != 0) {
      uint64_t now = plat::TickCount64();
      if (now >= deadline) break;
      if (!AppendSome(&got, static_cast<int>(deadline - now))) break;
    }
    return got;
  }

  // Everything that arrives within `ms` (stops early at end of stream).
  std::string ReadFor(int ms) {
    std::string got;
    const uint64_t deadline = plat::TickCount64() + static_cast<uint64_t>(ms);
    for (;;) {
      uint64_t now = plat::TickCount64();
      if (now >= deadline) break;
      if (!AppendSome(&got, static_cast<int>(deadline - now))) break;
    }
    return got;
  }

  // True when the server end has shut the connection (the client reads end
  // of stream within `ms`), skipping any bytes still in flight.
  bool SeesEndOfStream(int ms = 2000) {
    const uint64_t deadline = plat::TickCount64() + static_cast<uint64_t>(ms);
    for (;;) {
      uint64_t now = plat::TickCount64();
      if (now >= deadline) return false;
      if (plat::WaitReadable(client, static_cast<int>(deadline - now)) <= 0) return false;
      char buf[4096];
      if (plat::SockRecv(client, buf, sizeof buf) < 1) return true;
    }
  }

 private:
  bool AppendSome(std::string* got, int ms) {
    if (plat::WaitReadable(client, ms) <= 0) return false;
    char buf[4096];
    int n = plat::SockRecv(client, buf, sizeof buf);
    if (n < 1) return false;
    got->append(buf, static_cast<size_t>(n));
    return true;
  }
};

inline uint64_t ElapsedSince(uint64_t start) { return plat::TickCount64() - start; }

// Bytes written as a list of values, for telnet sequences full of 255s.
inline std::string Bytes(std::initializer_list<int> values) {
  std::string s;
  for (int v : values) s.push_back(static_cast<char>(v));
  return s;
}
