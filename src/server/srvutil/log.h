// The server log: a ring of the last 1000 lines in memory with a running line
// number, echoed to standard output while echo is on, and appended to the log
// file (one open/append/close per line, so the file may be moved at any time,
// as logrotate does). The output happens outside the log's lock: a caller
// that logs while another thread is writing leaves its line to that thread.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "platform/printfcheck.h"

void Log(const std::string& message);
void Logf(const char* fmt, ...) KELV_PRINTF(1, 2);

// A line about a caller who has not logged in: what a stranger can make the
// server log as often as it likes. The message is cut to kCallerLineLength;
// from one address, at most kFoldLines lines of one kind (the format text)
// are written in a server minute, and the rest are counted and told in one
// line "N more like this from ADDRESS" once that minute is over. Loopback
// callers are folded only when the guard covers loopback (GuardLoopback), as
// the operator's own tests come from there.
void LogFromf(const std::string& address, const char* fmt, ...) KELV_PRINTF(2, 3);
constexpr size_t kCallerLineLength = 200;
constexpr int kFoldLines = 3;
// The whole log's budget: at most this many bytes of lines in a server
// minute. Lines past it are dropped from the ring, the console and the file
// alike, and the first line of the next minute is a note of how many.
constexpr size_t kLogBudgetBytes = 64 * 1024;

// Lines numbered `since` onwards that the ring still holds, oldest first;
// *next gets the number to ask for next time.
std::vector<std::string> LogSince(int64_t since, int64_t* next);

void SetConsoleEcho(bool on);
// The file lines are appended to; empty: no file. Set by LoadSettings.
void SetLogFile(const std::string& path);

// Size-based rotation of the log file: when it has reached maxBytes (0 =
// never), it becomes <file>.1, the older ones move up a number and the one
// past `keep` is deleted. Set by LoadSettings from LogMaxKB and LogKeep.
void SetLogRotation(long long maxBytes, int keep);
// Waits until every line logged so far has been written out.
void FlushLog();

// Tests only: forget every line, every fold and the budget spent; and the
// clock the folds and the budget read (null: the tick count).
void ResetLogForTests();
void SetLogClockForTests(uint64_t (*clock)());
