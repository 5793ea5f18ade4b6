// The console's main loop driven by a scripted terminal over a fake link:
// what it draws, the keys, the commands and questions, closing, and waiting
// for a server that went away.
#include "server/srvtui/console.h"

#include <gtest/gtest.h>

#include "server/srvutil/log.h"
#include "unit/srvtui/fakes.h"

namespace {

using fakes::Ch;
using fakes::kEnter;
using fakes::kEsc;
using fakes::Key;
using plat::EConKey;

class ConsoleTest : public testing::Test {
 protected:
  ConsoleTest() {
    auto owned = std::make_unique<fakes::TFakeLink>();
    link = owned.get();
    first_ = std::move(owned);
  }

  TConsoleEnv Env() {
    TConsoleEnv env;
    env.ServerDir = "/nowhere/";
    env.ServerRunning = [this] {
      ++runningChecks;
      return runningChecks > runningAfter;
    };
    env.Connect = [this](std::unique_ptr<TAdminLink>* made) {
      ++connects;
      if (nextLinks.empty()) return TResult::Fail(EFailure::kBusy, "no server");
      *made = std::move(nextLinks.front());
      nextLinks.erase(nextLinks.begin());
      return TResult::Ok();
    };
    env.SignalStop = [this] { ++stops; };
    return env;
  }

  // Runs the console until the script is used up (which reads as a close).
  void Run(bool attached) {
    TConsole console(term, std::move(first_), attached, Env());
    // Polls happen when due: never again by themselves, at once after a command.
    console.Times.LogPollMs = pollMs;
    console.Times.StatusPollMs = pollMs;
    console.Times.KeyWaitMs = 0;
    console.Times.WaitPollMs = waitPollMs;
    console.Times.ReattachDelayMs = 0;
    console.Run();
    final_ = console.ReleaseLink();
  }

  int CmdRow() const { return term.Rows; }
  std::string LastPaneLine() const {
    // The pane's last non-blank row above the hint line.
    for (int r = term.Rows - 2; r > 0; --r)
      if (!term.Row(r).empty()) return term.Row(r);
    return "";
  }

  fakes::TFakeTerm term;
  fakes::TFakeLink* link;
  std::vector<std::unique_ptr<TAdminLink>> nextLinks;
  int runningChecks = 0, runningAfter = 0, connects = 0, stops = 0;
  int pollMs = 1000000;
  int waitPollMs = 0;  // 0: the wait reads no keys

 private:
  std::unique_ptr<TAdminLink> first_, final_;
};

TEST_F(ConsoleTest, FirstScreenOfALocalAndAnAttachedConsole) {
  link->StatusBlock.push_back("  1  bob                  telnet 10.0.0.5 ...");
  term.Then([&] {
    EXPECT_EQ(term.Title, "KELV Server");
    EXPECT_EQ(term.Row(1).substr(0, 30), " KELV Server 1.4.2 - KELV Test");
    EXPECT_EQ(term.At(1)->Bg, kBlue);
    EXPECT_EQ(term.Row(2).substr(0, 9), "  #  User");
    EXPECT_EQ(term.Row(3), "  1  bob                  telnet 10.0.0.5 ...");
    EXPECT_EQ(term.Row(8), " Log  (PgUp/PgDn to scroll)");  // 5 who rows at 25 lines
    EXPECT_EQ(term.Row(9), "Type help for the commands.");
    EXPECT_EQ(term.At(9)->Fg, kLightCyan);
    EXPECT_EQ(term.Row(24), " help = commands   who, kick, users, passwd ...   quit = shut the server down");
    EXPECT_EQ(term.Row(25), ">");
    EXPECT_EQ(term.Row(1).find("[attached]"), std::string::npos);
  });
  Run(false);
}

TEST_F(ConsoleTest, AttachedConsoleSaysSo) {
  term.Then([&] {
    EXPECT_NE(term.Row(1).find("0/32 on  [attached]"), std::string::npos) << term.Row(1);
    // 81 characters: the last word goes on over the next row, whole.
    EXPECT_EQ(term.Row(9), "Attached to the KELV Server running on this computer. Type help for the");
    EXPECT_EQ(term.Row(10), "  commands.");
    EXPECT_EQ(term.Row(24), " help = commands   quit = close this console   shutdown = stop the server");
  });
  Run(true);
}

TEST_F(ConsoleTest, LogLinesLoseTheirDate) {
  link->LogLines = {"2026-12-12 16:58:30  listening for telnet on port 23"};
  term.Then([&] {
    EXPECT_EQ(term.Row(10), "16:58:30  listening for telnet on port 23");
    EXPECT_EQ(term.At(10)->Fg, kLightGrey);
  });
  Run(false);
}

TEST_F(ConsoleTest, OnlyRowsThatChangeAreWrittenAgain) {
  pollMs = 0;  // log and status on every turn
  size_t steady = 0;
  term.Then([&] { steady = term.WrittenRows.size(); });
  for (int i = 0; i < 5; ++i) term.Then([] {});
  term.Then([&] {
    EXPECT_EQ(term.WrittenRows.size(), steady) << "a steady screen writes nothing";
    link->StatusBlock.push_back("  1  bob ...");
  });
  term.Then([&] {
    // The new connection: its who row only (the title did not change).
    std::vector<int> rows(term.WrittenRows.begin() + static_cast<long>(steady),
                          term.WrittenRows.end());
    EXPECT_EQ(rows, std::vector<int>{3});
    link->LogLines.push_back("2026-12-12 17:00:00  a new line");
    steady = term.WrittenRows.size();
  });
  term.Then([&] {
    std::vector<int> rows(term.WrittenRows.begin() + static_cast<long>(steady),
                          term.WrittenRows.end());
    EXPECT_EQ(rows, std::vector<int>{10});
  });
  Run(false);
}

TEST_F(ConsoleTest, NotConnectedTitleWhenTheStatusFails) {
  pollMs = 0;
  link->StatusBlock.push_back("  1  bob ...");
  term.Then([&] { link->StatusOk = false; });
  term.Then([&] {
    EXPECT_EQ(term.Row(1), " KELV Server - not connected");
    EXPECT_EQ(term.At(1)->Bg, kRed);
    EXPECT_EQ(term.Row(3), "  1  bob ...") << "the who panel stays as it was";
  });
  Run(true);
}

TEST_F(ConsoleTest, CommandsAndTheirAnswers) {
  link->OnCommand = [](const std::string& line, std::vector<std::string>& out) {
    if (line == "who") out.push_back("No one is connected.");
    if (line == "help") out.push_back("Commands:");
  };
  term.Line("  who ");
  term.Then([&] {
    EXPECT_EQ(link->Commands, std::vector<std::string>{"who"});
    EXPECT_EQ(term.Row(10), "> who");
    EXPECT_EQ(term.At(10)->Fg, kYellow);
    EXPECT_EQ(term.Row(11), "No one is connected.");
    EXPECT_EQ(term.At(11)->Fg, kWhite);
    EXPECT_EQ(term.Row(CmdRow()), ">");
  });
  term.Line("HELP");
  term.Then([&] {
    EXPECT_EQ(link->Commands.back(), "HELP");
    EXPECT_EQ(term.Row(13), "  cls                    clear this window");
    EXPECT_EQ(term.Row(14), "  quit                   shut the server down");
    EXPECT_EQ(term.Row(15), "  PgUp/PgDn scroll the log; Up/Down recall earlier commands.");
  });
  term.Keys({Key(EConKey::F1)});
  term.Then([&] {
    EXPECT_EQ(link->Commands.back(), "help");
    EXPECT_EQ(term.Row(16), "Commands:");
    EXPECT_EQ(term.Row(17), "") << "F1 adds no console lines";
  });
  term.Line("cls");
  term.Then([&] { EXPECT_EQ(term.Row(9), ""); });
  Run(false);
}

// The protocol's "ERR " refusals read as sentences, in red, among the
// other lines of the answer.
TEST_F(ConsoleTest, ARefusalIsShownAsASentence) {
  link->OnCommand = [](const std::string& line, std::vector<std::string>& out) {
    if (line == "addgame") out.push_back("ERR addgame <letter>, e.g. addgame B");
    if (line == "set x") out = {"before", "ERR x: no setting called x", "after"};
  };
  term.Line("addgame");
  term.Then([&] {
    EXPECT_EQ(term.Row(11), "Addgame <letter>, e.g. addgame B.");
    EXPECT_EQ(term.At(11)->Fg, kLightRed);
  });
  term.Line("set x");
  term.Then([&] {
    EXPECT_EQ(term.Row(13), "before");
    EXPECT_EQ(term.At(13)->Fg, kWhite);
    EXPECT_EQ(term.Row(14), "X: no setting called x.");
    EXPECT_EQ(term.At(14)->Fg, kLightRed);
    EXPECT_EQ(term.Row(15), "after");
    EXPECT_FALSE(term.Shows("ERR "));
  });
  Run(false);
}

TEST_F(ConsoleTest, HelpInAnAttachedConsoleSaysQuitOnlyClosesIt) {
  term.Line("?");
  term.Then([&] {
    EXPECT_EQ(LastPaneLine(), "  PgUp/PgDn scroll the log; Up/Down recall earlier commands.");
    EXPECT_TRUE(
        term.Shows("  quit                   close this console (the server keeps running)"));
  });
  Run(true);
}

TEST_F(ConsoleTest, TypingEditingAndHistoryKeys) {
  term.Line("who");
  term.Line("games");
  term.Type("usrs");
  term.Keys({Ch(8), Ch(127)});
  term.Then([&] { EXPECT_EQ(term.Row(CmdRow()), "> us"); });
  term.Keys({kEsc});
  term.Then([&] { EXPECT_EQ(term.Row(CmdRow()), ">"); });
  term.Keys({Key(EConKey::Up)});
  term.Then([&] { EXPECT_EQ(term.Row(CmdRow()), "> games"); });
  term.Keys({Key(EConKey::Up), Key(EConKey::Up)});
  term.Then([&] { EXPECT_EQ(term.Row(CmdRow()), "> who"); });
  term.Keys({Key(EConKey::Down)});
  term.Then([&] { EXPECT_EQ(term.Row(CmdRow()), "> games"); });
  term.Keys({Key(EConKey::Down)});
  term.Then([&] { EXPECT_EQ(term.Row(CmdRow()), ">") << "Down at the end empties the line"; });
  // Control codes are not typed; bytes from 128 on are.
  term.Keys({Ch(1), Ch(9), Ch(200), Key(EConKey::Left)});
  term.Then([&] { EXPECT_EQ(term.Row(CmdRow()), std::string("> ") + static_cast<char>(200)); });
  Run(false);
}

TEST_F(ConsoleTest, PageKeysScrollTheLogByHalfTheHeight) {
  for (int i = 0; i < 100; ++i)
    link->LogLines.push_back("2026-12-12 17:00:00  line " + std::to_string(i));
  term.Keys({Key(EConKey::PgUp)});
  term.Then([&] {
    EXPECT_EQ(term.Row(8), " Log  (12 lines back - PgDn for newer)");
    EXPECT_EQ(term.Row(23), "17:00:00  line 87");
  });
  term.Keys({Key(EConKey::PgDn), Key(EConKey::PgDn)});
  term.Then([&] {
    EXPECT_EQ(term.Row(8), " Log  (PgUp/PgDn to scroll)");
    EXPECT_EQ(term.Row(23), "17:00:00  line 99");
  });
  term.Keys({Key(EConKey::PgUp)});
  term.Line("who");  // a command goes back to the newest lines
  term.Then([&] { EXPECT_EQ(term.Row(8), " Log  (PgUp/PgDn to scroll)"); });
  Run(false);
}

TEST_F(ConsoleTest, QuitAndShutdown) {
  struct {
    const char* name;
    bool attached;
    std::string typed;
    std::vector<plat::TConKey> answer;  // empty: no question is asked
    bool closes;
    int stops;
    std::vector<std::string> sent;
  } cases[] = {
      {"attached QUIT closes only the console", true, "QUIT", {}, true, 0, {}},
      {"attached exit", true, "exit", {}, true, 0, {}},
      {"local quit answered N keeps running", false, "quit", {Ch('N')}, false, 0, {}},
      {"local quit ignores other keys; Enter is no",
       false,
       "quit",
       {Ch('x'), Key(EConKey::Up), Key(EConKey::F1), kEnter},
       false,
       0,
       {}},
      {"local quit answered y stops the server", false, "Quit", {Ch('y')}, true, 1, {}},
      {"local shutdown answered Esc is not sent", false, "shutdown", {kEsc}, false, 0, {}},
      {"local shutdown answered Y goes to the server",
       false,
       "shutdown",
       {Ch('Y')},
       false,
       0,
       {"shutdown"}},
      {"attached shutdown closes the console after sending it",
       true,
       "SHUTDOWN",
       {Ch('y')},
       true,
       0,
       {"SHUTDOWN"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    fakes::TFakeTerm t;
    auto owned = std::make_unique<fakes::TFakeLink>();
    fakes::TFakeLink* l = owned.get();
    stops = 0;
    bool asked = false, reachedEnd = false;
    t.Type(c.typed);
    t.Keys({kEnter});
    // The question waits for its answer on the bottom row.
    for (const auto& k : c.answer) {
      t.Then([&] { asked = t.Row(t.Rows) == "Shut the server down? (Y/N)"; });
      t.Keys({k});
    }
    t.Then([&] { reachedEnd = true; });
    ResetLogForTests();
    TConsole console(t, std::move(owned), c.attached, Env());
    console.Times.KeyWaitMs = 0;
    console.Run();
    EXPECT_EQ(asked, !c.answer.empty());
    EXPECT_EQ(reachedEnd, !c.closes);
    EXPECT_EQ(stops, c.stops);
    EXPECT_EQ(l->Commands, c.sent);
    int64_t next = 0;
    std::vector<std::string> log = LogSince(0, &next);
    bool logged = !log.empty() && log.back().find("console: shutdown") != std::string::npos;
    EXPECT_EQ(logged, c.stops == 1);
  }
}

TEST_F(ConsoleTest, ResetAsksFirst) {
  term.Line("reset  b ");
  term.Then([&] {
    EXPECT_EQ(term.Row(CmdRow()), "Reset game B: delete all its players, mail and news? (Y/N)");
    EXPECT_EQ(term.At(CmdRow())->Fg, kLightRed);
  });
  term.Keys({Ch('n')});
  term.Then([&] {
    EXPECT_TRUE(link->Commands.empty());
    EXPECT_EQ(term.Row(CmdRow()), ">") << "the question row is cleared";
  });
  term.Line("reset b");
  term.Keys({Ch('y')});
  term.Then([&] { EXPECT_EQ(link->Commands, std::vector<std::string>{"reset b"}); });
  Run(false);
}

TEST_F(ConsoleTest, RestartAndShutdownWithCallersOnAskFirst) {
  for (bool attached : {false, true}) {
    SCOPED_TRACE(attached ? "attached" : "local");
    fakes::TFakeTerm t;
    auto owned = std::make_unique<fakes::TFakeLink>();
    fakes::TFakeLink* l = owned.get();
    // Nobody on: a restart goes straight to the server.
    t.Line("restart");
    t.Then([&] {
      EXPECT_EQ(l->Commands, std::vector<std::string>{"restart"});
      l->StatusBlock[0] = "KELV Test\t1.4.2\t23\t513\t65\t3\t32\tconsole";
    });
    // Three on: the question says so, and No sends nothing.
    t.Line("restart");
    t.Then([&] {
      EXPECT_EQ(t.Row(t.Rows), "3 callers are on line.  Restart the server? (Y/N)");
    });
    t.Keys({Ch('n')});
    t.Line("restart");
    t.Keys({Ch('y')});
    t.Line("shutdown");
    t.Then([&] {
      EXPECT_EQ(t.Row(t.Rows), "3 callers are on line.  Shut the server down? (Y/N)");
    });
    t.Keys({Ch('n')});
    t.Then([&] { EXPECT_EQ(l->Commands, (std::vector<std::string>{"restart", "restart"})); });
    TConsole console(t, std::move(owned), attached, Env());
    console.Times.KeyWaitMs = 0;
    console.Run();
  }
}

TEST_F(ConsoleTest, ALocalServerThatStopsClosesTheConsole) {
  bool after = false;
  term.Then([&] { link->IsStopping = true; });
  term.Then([&] { after = true; });
  Run(false);
  EXPECT_FALSE(after);
}

TEST_F(ConsoleTest, ACloseRequestEndsTheConsole) {
  bool after = false;
  term.Then([&] { term.RequestClose(); });
  term.Then([&] { after = true; });
  term.CloseWhenDone = false;
  Run(true);
  EXPECT_FALSE(after);
}

TEST_F(ConsoleTest, WaitsForTheServerAndAttachesAgain) {
  term.Cols = 120;
  auto second = std::make_unique<fakes::TFakeLink>();
  fakes::TFakeLink* l2 = second.get();
  l2->LogLines = {"2026-12-12 17:00:00  starting again"};
  nextLinks.push_back(nullptr);  // the first try to connect fails
  nextLinks.push_back(std::move(second));
  runningAfter = 2;  // the run-file test shows the server on its third look
  link->LogLines = {"2026-12-12 16:00:00  old line"};
  term.Then([&] { link->IsAlive = false; });
  term.Line("who");
  term.Then([&] {
    EXPECT_EQ(connects, 2);
    EXPECT_EQ(runningChecks, 4);
    EXPECT_EQ(term.Row(9), "Attached again.") << "the pane starts afresh";
    EXPECT_EQ(term.At(9)->Fg, kLightCyan);
    EXPECT_EQ(term.Row(10), "17:00:00  starting again");
    EXPECT_FALSE(term.Shows("old line"));
    EXPECT_NE(term.Row(1).find("[attached]"), std::string::npos);
    EXPECT_EQ(l2->Commands, std::vector<std::string>{"who"});
  });
  Run(true);
}

TEST_F(ConsoleTest, WhileWaitingItSaysSo) {
  term.Cols = 120;
  runningAfter = 1000000;
  waitPollMs = 1;
  bool shown = false;
  term.Then([&] { link->IsAlive = false; });
  term.Then([&] {
    shown = term.Shows(
                "The server has stopped. Waiting for it to start again (Esc closes the "
                "console)...") &&
            term.Row(1) == " KELV Server - waiting for the server" && term.At(1)->Bg == kRed;
  });
  Run(true);
  EXPECT_TRUE(shown);
}

TEST_F(ConsoleTest, EscWhileWaitingClosesTheConsole) {
  runningAfter = 1000000;
  waitPollMs = 1;
  term.Then([&] { link->IsAlive = false; });
  term.Keys({Ch('x'), kEsc});
  bool after = false;
  term.Then([&] { after = true; });
  Run(true);
  EXPECT_FALSE(after);
  EXPECT_EQ(connects, 0);
}

TEST_F(ConsoleTest, AResizeDrawsTheWholeScreenForTheNewSize) {
  term.Then([&] {
    term.Cols = 100;
    term.Rows = 40;
  });
  term.Keys({Key(EConKey::Resize)});
  term.Then([&] {
    EXPECT_GE(term.Clears, 2);
    EXPECT_EQ(term.Row(40), ">");
    EXPECT_EQ(term.Row(39).substr(0, 17), " help = commands ");
    EXPECT_EQ(term.Row(13), " Log  (PgUp/PgDn to scroll)");  // (40 - 8) / 3 = 10 who rows
    EXPECT_EQ(term.At(1)->Text.size(), 99u);
  });
  term.Then([&] {
    term.Cols = 30;
    term.Rows = 8;
  });
  term.Keys({Key(EConKey::Resize)});
  term.Then([&] {
    // Laid out as 40x16 even in a smaller window.
    EXPECT_EQ(term.Row(16), ">");
    EXPECT_EQ(term.At(1)->Text.size(), 39u);
  });
  Run(false);
}

}  // namespace
