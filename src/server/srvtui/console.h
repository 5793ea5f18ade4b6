// The operator console: title line with the server's state, who panel,
// scrolling log, command line with history, over a link to a server in
// this process (local) or another one (attached). It polls: keys every
// 40 ms when idle, the log every 500 ms, the status every second. An
// attached console whose server goes away waits for it and attaches again.
#pragma once
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/conscreen.h"
#include "server/srvtui/adminlink.h"
#include "server/srvtui/cmdhistory.h"
#include "server/srvtui/consolescreen.h"
#include "server/srvtui/launches.h"

// What the console needs from the program around it.
struct TConsoleEnv {
  std::string ServerDir;  // ends in a separator
  // The run-file test: a server runs in ServerDir.
  std::function<bool()> ServerRunning;
  // A new link to the server of ServerDir into *made, or a failure with the
  // reason.
  std::function<TResult(std::unique_ptr<TAdminLink>* made)> Connect;
  // The local server is to stop (the operator confirmed quit).
  std::function<void()> SignalStop;
  // The service command's state and elevated runs.
  TServiceOps Service;
};

// The console's waits in milliseconds; tests shorten them.
struct TConsoleTimes {
  int LogPollMs = 500;
  int StatusPollMs = 1000;
  int KeyWaitMs = 40;
  int WaitPollMs = 500;        // run-file test while the server is away
  int ReattachDelayMs = 1500;  // from the server's start to the new link
};

class TConsole {
 public:
  // Owns the link while it runs; an attached console may replace it.
  TConsole(plat::TConScreen& term, std::unique_ptr<TAdminLink> link, bool attached,
           TConsoleEnv env);
  // Returns when the operator closes the console, the server of this process
  // stops, or the console is asked to close.
  void Run();

  TConsoleTimes Times;
  TConsoleScreen& Screen() { return screen_; }
  TAdminLink& Link() { return *link_; }
  std::unique_ptr<TAdminLink> ReleaseLink() { return std::move(link_); }

 private:
  void DrawAll();
  void DrawStatus();
  void DrawLog();
  void DrawCommand();
  void PollLog();
  void PollStatus();
  // Waits for the server to come back; false when the console is to close.
  bool WaitForServer();
  // Sleeps up to ms, watching for Esc and a close request; false on either.
  bool WaitWatchingKeys(int ms);
  void HandleKey(const plat::TConKey& key);
  void HandleEnter();
  void RunCommand(const std::string& command, const std::string& lower);
  void NodeScreen(const std::string& command, const std::string& lower);
  void AddLines(const std::vector<std::string>& lines, int colour);
  // "N callers are on line.  " from a fresh status, or empty when none are.
  std::string CallersOnNote();

  TConsoleScreen screen_;
  std::unique_ptr<TAdminLink> link_;
  bool attached_;
  TConsoleEnv env_;
  TCmdHistory history_;
  std::string typed_;
  int64_t logNext_ = 0;
  uint64_t nextLogPoll_ = 0, nextStatusPoll_ = 0;
  bool statusOk_ = false;
  std::vector<std::string> status_;
  bool waiting_ = false;
  bool done_ = false;
};

// Runs the console; the link it ends with (a replacement, perhaps) is handed
// back through `link`.
void RunConsole(plat::TConScreen& term, std::unique_ptr<TAdminLink>& link, bool attached,
                TConsoleEnv env);
