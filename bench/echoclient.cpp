// Times key echoes on connections that the benchmark has already logged in
// and hands over as inherited descriptors: each connection types one key
// every GAP_MS milliseconds (the connections' turns spread evenly over the
// gap) and waits for that key to come back. A connection keeps its own
// beat: its next key is due GAP_MS after its last one was due, not after
// the echo came, or it goes at once when the echo comes later than that.
// Callers who type at their own pace do not fall into step; a client that
// timed the next key from the echo would, since echoes taken in one pass of
// its loop set the same time for their next keys, and every later round
// would then send that group at one moment: the tail would measure how
// large such groups had grown, on either server. Prints each round trip in
// milliseconds, one per line. A small native client, so that what is timed
// is the relay under test rather than the benchmark's own event loop.
//
// Usage: kbench-echo [--ws] ROUNDS GAP_MS FD...
//   --ws  the connections are WebSocket sessions: each key goes out in a
//         masked binary frame, as a browser sends it, and the echo is looked
//         for in the payload of the server's binary frames.
// With KBENCH_ECHO_TRACE set in the environment it also writes each echo to
// standard error as "echo SENT_MS CONN RTT_MS", SENT_MS on CLOCK_MONOTONIC
// (the clock a trace taken with `perf record -k mono` uses), so a slow echo
// can be found in a scheduler trace.
#include <fcntl.h>
#include <poll.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

constexpr double kLostMs = 10000.0;  // an echo later than this is lost

struct TConn {
  int fd = -1;
  int round = 0;
  bool waiting = false;
  char key = 0;
  double sentAt = 0;
  double nextAt = 0;
  std::string frames;  // --ws: bytes of a frame not yet whole
};

struct TTrip {
  double sentAt;
  int conn;
  double ms;
};

// Takes the whole frames off the front of `buf` and appends the payload of
// the binary and text ones to `out`. False on a frame no server sends.
bool TakeFrames(std::string* buf, std::string* out) {
  for (;;) {
    if (buf->size() < 2) return true;
    const auto* p = reinterpret_cast<const unsigned char*>(buf->data());
    if (p[1] & 0x80) return false;
    uint64_t len = p[1] & 0x7F;
    size_t head = 2;
    if (len == 126) {
      if (buf->size() < 4) return true;
      len = (static_cast<uint64_t>(p[2]) << 8) | p[3];
      head = 4;
    } else if (len == 127) {
      if (buf->size() < 10) return true;
      len = 0;
      for (int i = 2; i < 10; i++) len = (len << 8) | p[i];
      head = 10;
    }
    if (buf->size() < head + len) return true;
    const int opcode = p[0] & 0x0F;
    if (opcode == 0x8) return false;  // the server closed the session
    if (opcode == 0x0 || opcode == 0x1 || opcode == 0x2)
      out->append(*buf, head, static_cast<size_t>(len));
    buf->erase(0, head + static_cast<size_t>(len));
  }
}

double NowMs() {
  timespec ts;
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return static_cast<double>(ts.tv_sec) * 1e3 + static_cast<double>(ts.tv_nsec) / 1e6;
}

int Fail(const char* what) {
  std::fprintf(stderr, "kbench-echo: %s\n", what);
  return 1;
}

}  // namespace

int main(int argc, char** argv) {
  bool ws = false;
  if (argc > 1 && std::strcmp(argv[1], "--ws") == 0) {
    ws = true;
    --argc;
    ++argv;
  }
  if (argc < 4) return Fail("usage: kbench-echo [--ws] ROUNDS GAP_MS FD...");
  const int rounds = std::atoi(argv[1]);
  const double gap = std::atof(argv[2]);
  if (rounds < 1 || gap < 0) return Fail("bad ROUNDS or GAP_MS");
  std::vector<TConn> conns(static_cast<size_t>(argc - 3));
  const double start = NowMs();
  for (size_t i = 0; i < conns.size(); ++i) {
    conns[i].fd = std::atoi(argv[i + 3]);
    if (fcntl(conns[i].fd, F_GETFD) < 0) return Fail("a descriptor given is not open");
    conns[i].nextAt = start + gap * static_cast<double>(i) / static_cast<double>(conns.size());
  }
  std::vector<TTrip> trips;
  trips.reserve(conns.size() * static_cast<size_t>(rounds));
  std::vector<pollfd> pfds;
  std::vector<TConn*> of;
  size_t active = conns.size();
  while (active > 0) {
    double now = NowMs();
    double wait = kLostMs;
    pfds.clear();
    of.clear();
    for (TConn& c : conns) {
      if (c.round >= rounds) continue;
      if (!c.waiting && now >= c.nextAt) {
        c.key = "xyzw"[c.round % 4];
        if (ws) {
          // FIN + binary, masked, one byte; the mask varies as a browser's does.
          const unsigned char m[4] = {static_cast<unsigned char>(c.round * 37 + 11), 0x5A, 0xC3,
                                      static_cast<unsigned char>(c.fd)};
          const unsigned char frame[7] = {
              0x82, 0x81, m[0], m[1], m[2], m[3], static_cast<unsigned char>(c.key ^ m[0])};
          if (write(c.fd, frame, sizeof frame) != static_cast<ssize_t>(sizeof frame))
            return Fail("a send failed");
        } else if (write(c.fd, &c.key, 1) != 1) {
          return Fail("a send failed");
        }
        c.sentAt = NowMs();
        c.waiting = true;
      }
      if (c.waiting) {
        if (now - c.sentAt > kLostMs) return Fail("an echo was lost");
        pfds.push_back(pollfd{c.fd, POLLIN, 0});
        of.push_back(&c);
      } else if (c.nextAt - now < wait) {
        wait = c.nextAt - now;
      }
    }
    // To the microsecond: a wait in whole milliseconds would send the keys
    // due within each millisecond together.
    if (wait < 0) wait = 0;
    timespec ts;
    ts.tv_sec = static_cast<time_t>(wait / 1000.0);
    ts.tv_nsec = static_cast<long>((wait - static_cast<double>(ts.tv_sec) * 1000.0) * 1e6);
    const int rc = ppoll(pfds.data(), pfds.size(), &ts, nullptr);
    if (rc < 0 && errno != EINTR) return Fail("poll failed");
    if (rc <= 0) continue;
    now = NowMs();
    for (size_t i = 0; i < pfds.size(); ++i) {
      if (!pfds[i].revents) continue;
      TConn& c = *of[i];
      char buf[4096];
      const ssize_t n = read(c.fd, buf, sizeof buf);
      if (n == 0) return Fail("a connection closed");
      if (n < 0) {
        if (errno == EAGAIN || errno == EINTR) continue;
        return Fail("a read failed");
      }
      if (ws) {
        std::string data;
        c.frames.append(buf, static_cast<size_t>(n));
        if (!TakeFrames(&c.frames, &data)) return Fail("a bad or closing frame");
        if (data.find(c.key) == std::string::npos) continue;
      } else if (!std::memchr(buf, c.key, static_cast<size_t>(n))) {
        continue;
      }
      trips.push_back(TTrip{c.sentAt, static_cast<int>(&c - conns.data()), now - c.sentAt});
      c.waiting = false;
      c.nextAt += gap;
      if (++c.round == rounds) --active;
    }
  }
  const bool trace = std::getenv("KBENCH_ECHO_TRACE") != nullptr;
  for (const TTrip& t : trips) {
    std::printf("%.3f\n", t.ms);
    if (trace) std::fprintf(stderr, "echo %.3f %d %.3f\n", t.sentAt, t.conn, t.ms);
  }
  return 0;
}
