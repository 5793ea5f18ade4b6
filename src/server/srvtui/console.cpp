/*
 * Runs the operator's console. In Run, one loop polls log lines and the status block through the
 * admin link on separate timers, checks that the link is alive, and hands keys to HandleKey. Enter
 * passes the trimmed line to RunCommand, which handles a few commands itself, asks before some
 * serious ones, and sends the rest to the server, showing refusals in red. The settings, spy and
 * chat screens replace the screen's redraw callback, so DrawAll is reinstalled and everything
 * repainted when they return. When the link dies, WaitForServer holds the console until a new link
 * is made or the operator gives up.
 */
#include "server/srvtui/console.h"

#include "common/text.h"
#include "platform/clock.h"
#include "server/srvtui/chat.h"
#include "server/srvtui/launches.h"
#include "server/srvtui/settingseditor.h"
#include "server/srvtui/spyscreen.h"
#include "server/srvutil/log.h"

namespace {

// The operator types commands, not documents; a longer line is not one.
constexpr size_t kMaxTyped = 4000;

bool IsChar(const plat::TConKey& key, unsigned char c) {
  return key.Kind == plat::EConKey::Char && key.Ch == c;
}

// The text after the command word from the given (1-based) character on.
std::string From(const std::string& s, size_t position) {
  // From("dos edit", 5) gives "edit"; a line no longer than the command word gives an empty
  // string.
  return s.size() >= position ? s.substr(position - 1) : std::string();
}

}  // namespace

TConsole::TConsole(plat::TConScreen& term, std::unique_ptr<TAdminLink> link, bool attached,
                   TConsoleEnv env)
    : screen_(term), link_(std::move(link)), attached_(attached), env_(std::move(env)) {}

void TConsole::AddLines(const std::vector<std::string>& lines, int colour) {
  for (const std::string& line : lines) screen_.AddLine(line, colour);
}

void TConsole::DrawStatus() {
  if (waiting_) {
    screen_.DrawRow(1, WaitingTitleRow(screen_.Width()));
    return;
  }
  TRow title;
  // MakeTitleRow reports what changed: nothing is drawn when it is Unchanged, and the who panel is
  // redrawn only when it is Shown.
  ETitle state = MakeTitleRow(statusOk_ ? &status_ : nullptr, attached_, screen_.Width(), &title);
  if (state == ETitle::Unchanged) return;
  screen_.DrawRow(1, title);
  if (state != ETitle::Shown) return;
  const TConsoleLayout& l = screen_.Layout();
  std::vector<TRow> who = MakeWhoPanel(status_, l.WhoRows, l.Width);
  for (int k = 0; k < l.WhoRows; ++k) screen_.DrawRow(l.WhoTop() + k, who[static_cast<size_t>(k)]);
}

void TConsole::DrawLog() {
  const TConsoleLayout& l = screen_.Layout();
  std::vector<TRow> rows = screen_.Pane().Visible(l.LogRows(), l.Width);
  screen_.DrawRow(l.LogHeaderRow(), LogHeaderRow(screen_.Pane().Offset(), l.Width));
  for (int r = 0; r < l.LogRows(); ++r)
    screen_.DrawRow(l.LogTop() + r, rows[static_cast<size_t>(r)]);
}

void TConsole::DrawCommand() {
  const TConsoleLayout& l = screen_.Layout();
  screen_.DrawRow(l.CommandRow(), CommandRow(typed_, l.Width));
  screen_.PlaceCursor(l.CommandRow(), CommandCursorColumn(typed_, l.Width));
}

void TConsole::DrawAll() {
  const TConsoleLayout& l = screen_.Layout();
  screen_.DrawRow(l.WhoHeaderRow(), WhoHeaderRow(l.Width));
  DrawStatus();
  DrawLog();
  screen_.DrawRow(l.HintRow(), HintRow(attached_, l.Width));
  DrawCommand();
}

// FetchLog advances logNext_, so each poll brings only lines not fetched yet; a line of 11
// characters or fewer shows as empty.
void TConsole::PollLog() {
  // Each line loses its date and the blank after it: the pane shows the time.
  for (const std::string& line : link_->FetchLog(&logNext_))
    screen_.AddLine(line.size() > 11 ? line.substr(11) : std::string(), kLightGrey);
  DrawLog();
  DrawCommand();
}

void TConsole::PollStatus() {
  status_.clear();
  // An empty answer counts as unavailable, which lets CallersOnNote read status_[0] whenever
  // statusOk_ is set.
  statusOk_ = link_->Status(&status_) && !status_.empty();
  DrawStatus();
  DrawCommand();
}

// Returns false as soon as Esc or a close arrives, and true once ms have passed; any other key is
// swallowed.
bool TConsole::WaitWatchingKeys(int ms) {
  const uint64_t end = plat::TickCount64() + static_cast<uint64_t>(ms);
  for (;;) {
    uint64_t now = plat::TickCount64();
    if (now >= end) return true;
    plat::TConKey key;
    if (screen_.ReadKey(static_cast<int>(end - now), &key) &&
        (key.Kind == plat::EConKey::Close || IsChar(key, 27)))
      return false;
  }
}

bool TConsole::WaitForServer() {
  screen_.AddLine(
      "The server has stopped. Waiting for it to start again (Esc closes the console)...",
      kLightRed);
  waiting_ = true;
  DrawLog();
  DrawStatus();
  DrawCommand();
  for (;;) {
    // First polls every WaitPollMs until the server is running again, then lets it settle for
    // ReattachDelayMs before connecting. A failed connect starts the wait over.
    do {
      if (!WaitWatchingKeys(Times.WaitPollMs)) return false;
    } while (!env_.ServerRunning());
    if (!WaitWatchingKeys(Times.ReattachDelayMs)) return false;
    std::unique_ptr<TAdminLink> fresh;
    if (!env_.Connect(&fresh).ok() || !fresh) continue;
    link_ = std::move(fresh);
    break;
  }
  waiting_ = false;
  // The new link sends the server's kept lines again, from the start.
  logNext_ = 0;
  screen_.Pane().Clear();
  screen_.AddLine("Attached again.", kLightCyan);
  // Zeroing both poll times makes the next pass of Run fetch the log and the status at once.
  nextLogPoll_ = nextStatusPoll_ = 0;
  screen_.ClearAll();
  DrawAll();
  return true;
}

void TConsole::Run() {
  screen_.Term().SetTitle("KELV Server");
  screen_.Term().ShowCursor(true);
  screen_.ClearAll();
  screen_.SetRedraw([this] { DrawAll(); });
  screen_.AddLine(attached_ ? "Attached to the KELV Server running on this computer. Type help "
                              "for the commands."
                            : "Type help for the commands.",
                  kLightCyan);
  DrawAll();
  // Each pass polls whatever is due, then waits at most KeyWaitMs for a key, so polling goes on
  // while no key arrives.
  while (!done_) {
    const uint64_t now = plat::TickCount64();
    if (now >= nextLogPoll_) {
      PollLog();
      nextLogPoll_ = now + static_cast<uint64_t>(Times.LogPollMs);
    }
    if (now >= nextStatusPoll_) {
      PollStatus();
      nextStatusPoll_ = now + static_cast<uint64_t>(Times.StatusPollMs);
    }
    // A dead link ends the console only when the operator leaves the wait with Esc or a close.
    if (!link_->Alive() && !WaitForServer()) break;
    if (link_->Stopping() || screen_.Closing()) break;
    plat::TConKey key;
    if (!screen_.ReadKey(Times.KeyWaitMs, &key)) continue;
    HandleKey(key);
    if (screen_.Closing()) break;
    DrawCommand();
  }
  screen_.SetRedraw(nullptr);
}

void TConsole::HandleKey(const plat::TConKey& key) {
  using plat::EConKey;
  switch (key.Kind) {
    case EConKey::F1: {
      std::vector<std::string> out;
      link_->Command("help", out);
      AddLines(out, kWhite);
      DrawLog();
      return;
    }
    case EConKey::Up: {
      std::string entry;
      // Up and Down replace the typed line with a history entry; Down past the newest gives an
      // empty line.
      if (history_.Back(&entry)) typed_ = entry;
      return;
    }
    case EConKey::Down:
      typed_ = history_.Forward();
      return;
    case EConKey::PgUp:
    case EConKey::PgDn:
      // PgUp scrolls back by half a screen, PgDn forward by the same.
      screen_.Pane().Scroll(key.Kind == EConKey::PgUp ? screen_.Height() / 2
                                                      : -(screen_.Height() / 2));
      DrawLog();
      return;
    case EConKey::Char:
      break;
    default:
      return;
  }
  const unsigned char c = key.Ch;
  if (c == 8 || c == 127) {
    if (!typed_.empty()) typed_.pop_back();
  } else if (c == 27) {
    typed_.clear();
  } else if (c == 13) {
    HandleEnter();
  } else if (((c >= 32 && c <= 126) || c >= 128) && typed_.size() < kMaxTyped) {
    typed_.push_back(static_cast<char>(c));
  }
}

void TConsole::HandleEnter() {
  const std::string command = Trim(typed_);
  typed_.clear();
  screen_.Pane().ScrollToNewest();
  if (command.empty()) return;
  history_.Add(command);
  screen_.AddLine("> " + command, kYellow);
  // Commands are matched on the lower-cased text, but the text as typed goes to the history and to
  // the server.
  RunCommand(command, LowerAscii(command));
  // Whatever the command did shows at once.
  nextLogPoll_ = nextStatusPoll_ = 0;
  DrawLog();
}

std::string TConsole::CallersOnNote() {
  // The status polled last; a fresh one when the operator is about to stop
  // callers' games.
  PollStatus();
  if (!statusOk_) return std::string();
  std::vector<std::string> f = SplitAt(status_[0], '\t');
  int32_t on = 0;
  // Field 5 of the tab-separated status line is read as the number of callers. Fewer than 8
  // fields, a non-number or zero gives no note; 2 gives "2 callers are on line.  ".
  if (f.size() < 8 || !TryParseInt(f[5], &on) || on <= 0) return std::string();
  return Format("%d caller%s on line.  ", on, on == 1 ? " is" : "s are");
}

void TConsole::RunCommand(const std::string& command, const std::string& lower) {
  // Built for each command from the current link, so a link made during a reattach is the one
  // used.
  TLaunchContext launch{*link_, screen_, env_.ServerDir, attached_, &env_.Service};
  if (lower == "quit" || lower == "exit") {
    // When attached, quit only closes this console; otherwise the server is stopped after a yes.
    if (attached_) {
      done_ = true;
    } else if (screen_.YesNo("Shut the server down?")) {
      Log("console: shutdown");
      if (env_.SignalStop) env_.SignalStop();
      done_ = true;
    }
    return;
  }
  if (lower == "cls") {
    screen_.Pane().Clear();
    return;
  }
  if (lower == "settings") {
    TSettingsEditor(screen_, *link_).Run();
    screen_.SetRedraw([this] { DrawAll(); });
    screen_.ClearAll();
    DrawAll();
    return;
  }
  if (lower == "spy" || lower == "chat" || StartsWithNoCase(command, "spy ") ||
      StartsWithNoCase(command, "chat ")) {
    NodeScreen(command, lower);
    return;
  }
  if (lower == "config" || StartsWithNoCase(command, "config ")) {
    // Position 8 skips "config " (seven characters), leaving the arguments.
    ConfigCommand(launch, From(command, 8));
    return;
  }
  if (lower == "dos" || StartsWithNoCase(command, "dos ")) {
    DosCommand(launch, From(command, 5));
    return;
  }
  if (lower == "service" || StartsWithNoCase(command, "service ")) {
    ServiceCommand(launch, From(command, 9));
    return;
  }
  // Reset, shutdown and restart are confirmed here and then still go to the server as typed; a no
  // returns before anything is sent.
  if (StartsWithNoCase(command, "reset ")) {
    if (!screen_.YesNo("Reset game " + UpperAscii(Trim(From(command, 7))) +
                       ": delete all its players, mail and news?"))
      return;
  } else if (lower == "shutdown") {
    if (!screen_.YesNo(CallersOnNote() + "Shut the server down?")) return;
  } else if (lower == "restart") {
    // A restart ends every call: asked only when there are calls to end.
    const std::string note = CallersOnNote();
    if (!note.empty() && !screen_.YesNo(note + "Restart the server?")) return;
  }
  std::vector<std::string> out;
  link_->Command(command, out);
  if (lower == "help" || lower == "?") {
    out.push_back("  cls                    clear this window");
    out.push_back(attached_
                      ? "  quit                   close this console (the server keeps running)"
                      : "  quit                   shut the server down");
    out.push_back("  PgUp/PgDn scroll the log; Up/Down recall earlier commands.");
  }
  // A refusal comes back as "ERR <why>" (the settings editor looks for
  // that); the operator reads it as a sentence, in red.
  std::vector<std::string> fine;
  for (const std::string& line : out) {
    // Lines without the ERR prefix are batched, so ordinary output and refusals keep their order.
    // "ERR no such game" is shown as "No such game." in light red.
    if (line.rfind("ERR ", 0) != 0) {
      fine.push_back(line);
      continue;
    }
    AddLines(fine, kWhite);
    fine.clear();
    std::string why = Trim(line.substr(4));
    if (!why.empty()) why[0] = static_cast<char>(UpperChar(why[0]));
    if (!why.empty() && why.back() != '.' && why.back() != '?') why += '.';
    screen_.AddLine(why, kLightRed);
  }
  AddLines(fine, kWhite);
  // An attached console closes after a shutdown it sent, since the server it watches is going
  // away.
  if (attached_ && lower == "shutdown") done_ = true;
}

// spy <#> and chat <#> take the whole screen while they run.
void TConsole::NodeScreen(const std::string& command, const std::string& lower) {
  // lower starts with spy or chat here, so its first three letters decide which.
  const bool spy = lower.compare(0, 3, "spy") == 0;
  const std::string arg = Trim(From(command, spy ? 4 : 5));
  int32_t node = 0;
  // Only plain digits are accepted, so "spy -1" or "spy 2x" gets the usage line.
  bool digits = !arg.empty() && arg.find_first_not_of("0123456789") == std::string::npos;
  if (!digits || !TryParseInt(arg, &node) || node < 1) {
    screen_.AddLine(spy ? "spy <#>   (the connection number that who shows)"
                        : "chat <#>   (the connection number that who shows)",
                    kWhite);
    return;
  }
  std::vector<std::string> said = spy ? TSpyScreen(screen_, *link_, node).Run()
                                      : TChatScreen(screen_, *link_, node).Run();
  AddLines(said, kWhite);
  screen_.SetRedraw([this] { DrawAll(); });
  screen_.ClearAll();
  DrawAll();
}

void RunConsole(plat::TConScreen& term, std::unique_ptr<TAdminLink>& link, bool attached,
                TConsoleEnv env) {
  TConsole console(term, std::move(link), attached, std::move(env));
  console.Run();
  // The link is moved into the console for the run, and afterwards link takes what ReleaseLink
  // gives back.
  link = console.ReleaseLink();
}
