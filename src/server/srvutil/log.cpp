#include "server/srvutil/log.h"

#include <cstdarg>
#include <deque>
#include <mutex>

#include "common/dates.h"
#include "common/text.h"
#include "common/guarded.h"
#include "platform/clock.h"
#include "platform/console.h"
#include "platform/fs.h"

namespace {

constexpr int64_t kRingSize = 1000;
// Messages may carry what a caller typed; a cap keeps the ring's memory
// bounded whatever other code passes in.
constexpr size_t kMaxMessage = 4000;
// Lines waiting for standard output and the file. When output stalls (a
// terminal that stopped reading, a hung disk) the queue is full and further
// lines skip the output (the ring still has them); a line then says how many.
constexpr size_t kMaxPending = 5000;

// One pending output line, with the file and echo in force when it was logged.
struct TPending {
  std::string text;  // line and CR LF
  bool echo;
  std::string file;
};

// `mu` guards the ring, the count, the echo flag, the file name and the
// queue, and is held only to format and queue a line: no output happens under
// it, so a stalled standard output or disk never holds up a caller that logs.
// The output itself is done by whichever thread holds `writer`, in queue
// order, so the file, the console and the ring share one order.
struct TLogState {
  TMutex mu;
  std::vector<std::string> ring GUARDED_BY(mu) = std::vector<std::string>(kRingSize);
  int64_t count GUARDED_BY(mu) = 0;
  bool echo GUARDED_BY(mu) = true;
  std::string file GUARDED_BY(mu);
  long long rotateBytes GUARDED_BY(mu) = 0;
  int keep GUARDED_BY(mu) = 5;
  std::deque<TPending> pending GUARDED_BY(mu);
  uint64_t dropped GUARDED_BY(mu) = 0;
  TMutex writer;
};

TLogState& State() {
  static TLogState* state = new TLogState;  // never destroyed: threads may log at exit
  return *state;
}

// Control characters would let a message forge extra lines in the file, break
// the admin port's line protocol or send escape sequences to the operator's
// terminal; each becomes '?'.
std::string CleanMessage(const std::string& message) {
  std::string out = message.size() > kMaxMessage ? message.substr(0, kMaxMessage) : message;
  for (char& c : out) {
    unsigned char u = static_cast<unsigned char>(c);
    if (u < 32 || u == 127) c = '?';
  }
  return out;
}

// Moves kelvsrv.log to kelvsrv.log.1 (and each older one a number up, the
// oldest dropped) once it has reached the size limit.
void RotateIfDue(const std::string& file, long long limit, int keep) {
  long long size = 0;
  if (limit <= 0 || !plat::FileSize(file, &size) || size < limit) return;
  plat::RemoveFile(file + "." + std::to_string(keep));
  for (int n = keep - 1; n >= 1; n--)
    plat::RenameFile(file + "." + std::to_string(n), file + "." + std::to_string(n + 1));
  plat::RenameFile(file, file + ".1");
}

// Writes queued lines until none is left. Only the thread holding `writer`
// runs this; others return at once and leave their lines to it. A line the
// file does not take (a full disk) goes back to the head of the queue, to
// be tried again with the next line logged, and false is answered: the line
// that says a save failed for want of room must not be lost to the same
// want of room.
bool DrainLocked(TLogState& st) REQUIRES(st.writer) {
  for (;;) {
    std::deque<TPending> batch;
    long long limit;
    int keep;
    {
      TMutexHold lock(st.mu);
      batch.swap(st.pending);
      limit = st.rotateBytes;
      keep = st.keep;
    }
    if (batch.empty()) return true;
    std::deque<TPending> unwritten;
    for (const TPending& p : batch) {
      if (p.echo) plat::WriteStdout(p.text.data(), p.text.size());
      // A file that cannot be opened (a folder, a missing folder, no access)
      // is skipped for this line; the next line tries again.
      if (p.file.empty()) continue;
      if (unwritten.empty()) {
        RotateIfDue(p.file, limit, keep);
        if (plat::AppendToFile(p.file, p.text)) continue;
      }
      // In order: once a line is left, those after it wait with it.
      unwritten.push_back(TPending{p.text, false, p.file});
    }
    if (!unwritten.empty()) {
      // Held back for the file only up to half the queue, so that new lines
      // still reach the console while the file takes nothing.
      TMutexHold lock(st.mu);
      const size_t room = st.pending.size() < kMaxPending / 2 ? kMaxPending / 2 - st.pending.size()
                                                              : 0;
      if (unwritten.size() > room) {
        st.dropped += unwritten.size() - room;
        unwritten.resize(room);
      }
      st.pending.insert(st.pending.begin(), unwritten.begin(), unwritten.end());
      return false;
    }
  }
}

// Writes what is queued unless another thread is writing already. A line
// queued while the writer was letting go is picked up by the check after
// the release, so no line is left waiting (but a file that takes nothing
// now is tried again only with the next line).
void Pump(TLogState& st) {
  for (;;) {
    if (!st.writer.try_lock()) return;
    const bool drained = DrainLocked(st);
    st.writer.unlock();
    if (!drained) return;
    TMutexHold lock(st.mu);
    if (st.pending.empty()) return;
  }
}

void QueueLocked(TLogState& st, const std::string& line) REQUIRES(st.mu) {
  if (!st.echo && st.file.empty()) return;
  if (st.pending.size() >= kMaxPending) {
    st.dropped++;
    return;
  }
  if (st.dropped > 0) {
    std::string note = FormatDateTime(plat::LocalNow()) + "  " +
                       Format("(%llu log lines not written: output was not keeping up)",
                              static_cast<unsigned long long>(st.dropped));
    st.pending.push_back(TPending{note + "\r\n", st.echo, st.file});
    st.dropped = 0;
  }
  st.pending.push_back(TPending{line + "\r\n", st.echo, st.file});
}

}  // namespace

void Log(const std::string& message) {
  std::string line = FormatDateTime(plat::LocalNow()) + "  " + CleanMessage(message);
  TLogState& st = State();
  {
    TMutexHold lock(st.mu);
    st.ring[static_cast<size_t>(st.count % kRingSize)] = line;
    st.count++;
    QueueLocked(st, line);
  }
  Pump(st);
}

void Logf(const char* fmt, ...) {
  va_list ap;
  va_start(ap, fmt);
  std::string message = FormatV(fmt, ap);
  va_end(ap);
  Log(message);
}

std::vector<std::string> LogSince(int64_t since, int64_t* next) {
  TLogState& st = State();
  TMutexHold lock(st.mu);
  int64_t first = since;
  if (first < st.count - kRingSize) first = st.count - kRingSize;
  if (first < 0) first = 0;
  // A reader may hold a number from before a restart of the process: nothing
  // to give, and it goes on from the current count.
  if (first > st.count) first = st.count;
  std::vector<std::string> lines;
  lines.reserve(static_cast<size_t>(st.count - first));
  for (int64_t n = first; n < st.count; n++)
    lines.push_back(st.ring[static_cast<size_t>(n % kRingSize)]);
  if (next) *next = st.count;
  return lines;
}

void SetConsoleEcho(bool on) {
  TLogState& st = State();
  TMutexHold lock(st.mu);
  st.echo = on;
}

void SetLogFile(const std::string& path) {
  TLogState& st = State();
  TMutexHold lock(st.mu);
  st.file = path;
}

void SetLogRotation(long long maxBytes, int keep) {
  TLogState& st = State();
  TMutexHold lock(st.mu);
  st.rotateBytes = maxBytes;
  st.keep = keep < 1 ? 1 : keep;
}

void FlushLog() {
  TLogState& st = State();
  TMutexHold hold(st.writer);
  DrainLocked(st);
}

void ResetLogForTests() {
  FlushLog();
  TLogState& st = State();
  TMutexHold lock(st.mu);
  st.ring.assign(kRingSize, std::string());
  st.count = 0;
  st.pending.clear();
  st.dropped = 0;
}
