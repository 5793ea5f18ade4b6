#include "server/srvutil/log.h"

#include <cstdarg>
#include <mutex>

#include "common/dates.h"
#include "common/text.h"
#include "platform/clock.h"
#include "platform/console.h"
#include "platform/fs.h"

namespace {

constexpr int64_t kRingSize = 1000;
// Messages may carry what a caller typed; a cap keeps the ring's memory
// bounded whatever other code passes in.
constexpr size_t kMaxMessage = 4000;

// One lock for the ring, the count, the echo flag and the file append, held
// while the file is written so that ring, console and file share one order.
struct TLogState {
  std::recursive_mutex mu;
  std::vector<std::string> ring = std::vector<std::string>(kRingSize);
  int64_t count = 0;
  bool echo = true;
  std::string file;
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

}  // namespace

void Log(const std::string& message) {
  std::string line = FormatDateTime(plat::LocalNow()) + "  " + CleanMessage(message);
  TLogState& st = State();
  std::lock_guard<std::recursive_mutex> lock(st.mu);
  st.ring[static_cast<size_t>(st.count % kRingSize)] = line;
  st.count++;
  std::string withEnd = line + "\r\n";
  if (st.echo) plat::WriteStdout(withEnd.data(), withEnd.size());
  // A file that cannot be opened (a folder, a missing folder, no access) is
  // skipped for this line; the next line tries again.
  if (!st.file.empty()) plat::AppendToFile(st.file, withEnd);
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
  std::lock_guard<std::recursive_mutex> lock(st.mu);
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
  std::lock_guard<std::recursive_mutex> lock(st.mu);
  st.echo = on;
}

void SetLogFile(const std::string& path) {
  TLogState& st = State();
  std::lock_guard<std::recursive_mutex> lock(st.mu);
  st.file = path;
}

void ResetLogForTests() {
  TLogState& st = State();
  std::lock_guard<std::recursive_mutex> lock(st.mu);
  st.ring.assign(kRingSize, std::string());
  st.count = 0;
}
