// reset <letter>: the game is closed for the run (the menu shows it closed and
// a visit is refused), its players are asked to leave, its folder is filled
// from the template, and the set-up program deletes players, mail and news
// ("-p <dir> -reset"). The game opens again however the reset ends.
#include "server/srvcore/commands.h"
#include "server/srvcore/resetgame.h"

#include <algorithm>
#include <mutex>

#include "common/text.h"
#include "platform/clock.h"
#include "platform/process.h"
#include "platform/realpath.h"
#include "server/srvconn/gamedir.h"
#include "server/srvconn/slots.h"
#include "server/srvutil/log.h"
#include "server/srvutil/settings.h"

namespace {

// The set-up program's reset writes a few lines; a runaway program must not
// fill the server's memory, so only this much of its output is kept.
constexpr size_t kMaxCapturedOutput = 64 * 1024;

// One reset at a time. Two resets of one game at once would each remember the
// other's cleared flag, and the second to end would leave the game closed.
std::mutex& ResetLock() {
  static std::mutex lock;
  return lock;
}

// Closes a game for as long as it lives. The close is by letter and apart
// from the settings, so a restart that reloads them meanwhile neither opens
// the game early nor leaves it closed afterwards.
class TClosedForReset {
 public:
  explicit TClosedForReset(char letter) : letter_(letter) { CloseGame(letter_); }
  ~TClosedForReset() { ReopenGame(letter_); }
  TClosedForReset(const TClosedForReset&) = delete;
  TClosedForReset& operator=(const TClosedForReset&) = delete;

 private:
  char letter_;
};

// Waits for the game's players to leave; true once nobody is in it.
bool WaitGameEmpty(char letter) {
  const TResetTimes& times = ResetTimes();
  const uint64_t end = plat::TickCount64() + static_cast<uint64_t>(std::max(times.LeaveMs, 0));
  for (;;) {
    if (PlayersInGame(letter) == 0) return true;
    if (plat::TickCount64() >= end) return false;
    plat::SleepMs(std::max(times.StepMs, 1));
  }
}

// Runs the set-up program's reset in the game folder. False and the reason
// when it cannot be started; otherwise its output (standard output and error
// together), read to its end.
bool RunSetupReset(const std::string& program, const std::string& dir, std::string* output,
                   std::string* error) {
  plat::TChildProcess child;
  if (!child.Start(program, {"-p", dir, "-reset"}, dir, error)) return false;
  // Nobody types to it: a program that asks for a key sees end of input.
  child.CloseInput();
  char buf[4096];
  for (;;) {
    int n = child.ReadOutput(buf, sizeof buf, -1);
    if (n <= 0) break;
    size_t room = kMaxCapturedOutput - std::min(output->size(), kMaxCapturedOutput);
    output->append(buf, std::min(static_cast<size_t>(n), room));
  }
  int exitCode = 0;
  child.Wait(-1, &exitCode);
  return true;
}

}  // namespace

TResetTimes& ResetTimes() {
  static TResetTimes times;
  return times;
}

void ResetGameCommand(const std::string& args, std::vector<std::string>& out) {
  const char* usage = "reset <game letter>, e.g. reset A (type games for the list)";
  if (args.size() != 1 || !FindGame(*CurrentCfg(), args[0])) {
    out.push_back(usage);
    return;
  }
  std::lock_guard<std::mutex> one(ResetLock());
  // Looked up again in the hold: a restart may have reloaded the games.
  const TCfgSnapshot cfg = CurrentCfg();
  const TGameCfg* found = FindGame(*cfg, args[0]);
  if (!found) {
    out.push_back(usage);
    return;
  }
  const TGameCfg& game = *found;
  const char letter = game.Letter;
  // The reset deletes by wildcard ("temp*", "*.lock") in the game folder: a
  // Dir of "." or ".." would aim it at the server's own files.
  if (plat::PathInside(ServerDir, game.Dir)) {
    out.push_back(Format("Game %c's folder %s holds the server's own files; not reset.", letter,
                         game.Dir.c_str()));
    return;
  }
  TClosedForReset closed(letter);

  int kicked = KickGame(letter);
  if (kicked > 0) {
    out.push_back(Format("Disconnecting %d player(s) in game %c...", kicked, letter));
    if (!WaitGameEmpty(letter)) {
      out.push_back("Someone is still in the game; not reset.  Try again in a moment.");
      return;
    }
  }
  FillGameDir(cfg->Template, game);

  std::string output, error;
  if (!RunSetupReset(cfg->ConfigExe, game.Dir, &output, &error)) {
    out.push_back("Unable to run " + cfg->ConfigExe + ": " + error);
    return;
  }
  std::vector<std::string> lines = SplitLines(output);
  // A Windows program that writes CR LF through a text-mode stream sends
  // CR CR LF: no line keeps a carriage return.
  for (std::string& line : lines)
    while (!line.empty() && line.back() == '\r') line.pop_back();
  out.insert(out.end(), lines.begin(), lines.end());
  // One log line: the output's lines joined by blanks.
  std::string joined;
  for (const std::string& line : lines) {
    std::string piece = Trim(line);
    if (piece.empty()) continue;
    if (!joined.empty()) joined += ' ';
    joined += piece;
  }
  Log(ChangeLogPrefix() + Format("reset game %c (%s)", letter, joined.c_str()));
}
