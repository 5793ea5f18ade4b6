// Times key echoes on connections that the benchmark has already logged in
// and hands over as inherited descriptors: each connection types one key
// every GAP_MS milliseconds (the connections' turns spread evenly over the
// gap) and waits for that key to come back. Prints each round trip in
// milliseconds, one per line. A small native client, so that what is timed
// is the relay under test rather than the benchmark's own event loop.
//
// Usage: kbench-echo ROUNDS GAP_MS FD...
#include <fcntl.h>
#include <poll.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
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
};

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
  if (argc < 4) return Fail("usage: kbench-echo ROUNDS GAP_MS FD...");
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
  std::vector<double> trips;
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
        if (write(c.fd, &c.key, 1) != 1) return Fail("a send failed");
        c.sentAt = now;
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
    const int rc = poll(pfds.data(), pfds.size(), static_cast<int>(wait < 0 ? 0 : wait + 0.999));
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
      if (!std::memchr(buf, c.key, static_cast<size_t>(n))) continue;
      trips.push_back(now - c.sentAt);
      c.waiting = false;
      c.nextAt = now + gap;
      if (++c.round == rounds) --active;
    }
  }
  for (double t : trips) std::printf("%.3f\n", t);
  return 0;
}
