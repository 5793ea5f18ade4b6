#include "server/srvutil/log.h"

#include <algorithm>
#include <cstdarg>
#include <deque>
#include <map>
#include <mutex>

#include "common/dates.h"
#include "common/guarded.h"
#include "common/safetext.h"
#include "common/text.h"
#include "platform/clock.h"
#include "platform/console.h"
#include "platform/fs.h"
#include "server/srvutil/settings.h"

namespace {

constexpr int64_t kRingSize = 1000;
// Messages may carry what a caller typed; a cap keeps the ring's memory
// bounded whatever other code passes in.
constexpr size_t kMaxMessage = 4000;
// Lines waiting for standard output and the file. When output stalls (a
// terminal that stopped reading, a hung disk) the queue is full and further
// lines skip the output (the ring still has them); a line then says how many.
constexpr size_t kMaxPending = 5000;

// Folds kept at most: each is one address and kind seen in the last minute.
// When every one is in use, a line of a new address and kind is written
// unfolded; the budget still holds it.
constexpr size_t kMaxFolds = 4096;

// One address and kind of caller line within its minute.
struct TFold {
  std::string address;
  uint64_t start = 0;  // tick count the minute began at
  int written = 0;
  uint64_t more = 0;  // lines not written since the last summary
};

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
  std::map<std::string, TFold> folds GUARDED_BY(mu);  // by kind + NUL + address
  uint64_t lastSweep GUARDED_BY(mu) = 0;
  uint64_t budgetStart GUARDED_BY(mu) = 0;
  size_t budgetSpent GUARDED_BY(mu) = 0;
  uint64_t overBudget GUARDED_BY(mu) = 0;
  uint64_t (*clock)() GUARDED_BY(mu) = nullptr;
  TMutex writer;
};

TLogState& State() {
  static TLogState* state = new TLogState;  // never destroyed: threads may log at exit
  return *state;
}

// Control characters would let a message forge extra lines in the file, break
// the admin port's line protocol, send escape sequences to the operator's
// terminal or turn the text around; each becomes '?'.
std::string CleanMessage(const std::string& message) {
  return SafeTextCut(message.size() > kMaxMessage ? message.substr(0, kMaxMessage) : message,
                     kMaxMessage);
}

uint64_t NowLocked(const TLogState& st) REQUIRES(st.mu) { return st.clock ? st.clock() : plat::TickCount64(); }
uint64_t LogMinute() { return static_cast<uint64_t>(std::max(MinuteMs(), 1)); }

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

// Puts a finished line in the ring and the output queue.
void StoreLocked(TLogState& st, const std::string& line) REQUIRES(st.mu) {
  st.ring[static_cast<size_t>(st.count % kRingSize)] = line;
  st.count++;
  QueueLocked(st, line);
}

// Adds a cleaned message as a line unless this minute's budget is spent. The
// note of what a spent budget dropped is written outside the budget, so it
// always gets through.
void AddLocked(TLogState& st, const std::string& message, uint64_t now) REQUIRES(st.mu) {
  if (now - st.budgetStart >= LogMinute()) {
    if (st.overBudget > 0)
      StoreLocked(
          st, FormatDateTime(plat::LocalNow()) + "  " +
                  Format("(%llu log lines dropped: more than %zu KB of log in a minute)",
                         static_cast<unsigned long long>(st.overBudget), kLogBudgetBytes / 1024));
    st.budgetStart = now;
    st.budgetSpent = 0;
    st.overBudget = 0;
  }
  std::string line = FormatDateTime(plat::LocalNow()) + "  " + message;
  if (st.budgetSpent + line.size() + 2 > kLogBudgetBytes) {
    st.overBudget++;
    return;
  }
  st.budgetSpent += line.size() + 2;
  StoreLocked(st, line);
}

void SummaryLocked(TLogState& st, TFold& f, uint64_t now) REQUIRES(st.mu) {
  if (f.more == 0) return;
  AddLocked(st,
            Format("%llu more like this from %s", static_cast<unsigned long long>(f.more),
                   CleanMessage(f.address).c_str()),
            now);
  f.more = 0;
}

// Writes the summaries of folds whose minute is over and forgets those folds.
// With `all`, every summary is written now, whatever its minute.
void SweepLocked(TLogState& st, uint64_t now, bool all) REQUIRES(st.mu) {
  st.lastSweep = now;
  for (auto it = st.folds.begin(); it != st.folds.end();) {
    const bool over = now - it->second.start >= LogMinute();
    if (over || all) SummaryLocked(st, it->second, now);
    if (over)
      it = st.folds.erase(it);
    else
      ++it;
  }
}

bool FoldsLoopback() { return CurrentCfg()->GuardLoopback; }

bool IsLoopbackAddress(const std::string& address) {
  return address.compare(0, 4, "127.") == 0 || address == "::1";
}

}  // namespace

void Log(const std::string& message) {
  const std::string clean = CleanMessage(message);
  TLogState& st = State();
  {
    TMutexHold lock(st.mu);
    AddLocked(st, clean, NowLocked(st));
  }
  Pump(st);
}

void LogFromf(const std::string& address, const char* fmt, ...) {
  va_list ap;
  va_start(ap, fmt);
  const std::string message = SafeTextCut(FormatV(fmt, ap), kCallerLineLength);
  va_end(ap);
  const bool fold = !IsLoopbackAddress(address) || FoldsLoopback();
  TLogState& st = State();
  {
    TMutexHold lock(st.mu);
    const uint64_t now = NowLocked(st);
    // Summaries are due once a fold's minute is over; looking a few times a
    // minute is soon enough and keeps the walk off every line.
    if (now - st.lastSweep >= LogMinute() / 16) SweepLocked(st, now, false);
    const std::string key = std::string(fmt) + '\0' + address;
    auto it = st.folds.find(key);
    if (fold && it == st.folds.end() && st.folds.size() >= kMaxFolds) SweepLocked(st, now, false);
    if (!fold || (it == st.folds.end() && st.folds.size() >= kMaxFolds)) {
      AddLocked(st, message, now);
    } else {
      if (it == st.folds.end()) {
        it = st.folds.emplace(key, TFold()).first;
        it->second.address = address;
        it->second.start = now;
      } else if (now - it->second.start >= LogMinute()) {
        SummaryLocked(st, it->second, now);
        it->second.start = now;
        it->second.written = 0;
      }
      TFold& f = it->second;
      if (f.written < kFoldLines) {
        f.written++;
        AddLocked(st, message, now);
      } else {
        f.more++;
      }
    }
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
  {
    // What was folded so far is told now: a flush comes before a stop, and
    // an operator reading the file then should see every count.
    TMutexHold lock(st.mu);
    SweepLocked(st, NowLocked(st), true);
  }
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
  st.folds.clear();
  st.lastSweep = 0;
  st.budgetStart = NowLocked(st);
  st.budgetSpent = 0;
  st.overBudget = 0;
}

void SetLogClockForTests(uint64_t (*clock)()) {
  TLogState& st = State();
  TMutexHold lock(st.mu);
  st.clock = clock;
}
