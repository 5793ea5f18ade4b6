// A real telnet client (Debian's package telnet) against the server: its
// option negotiation and line endings must lead to the same conversation as
// the harness's own client. The client is fed through a pipe, one answer per
// prompt.
#include <gtest/gtest.h>

#include "e2e/harness.h"
#include "platform/fs.h"

using namespace e2e;

TEST(RealTelnet, NewAccountReachesTheMenu) {
  const std::string telnet = "/usr/bin/telnet";
  // A Windows test program cannot start a Linux client; for the Windows
  // server this test runs in the Linux test program with KELVSRV_EXE set to
  // scripts/kelvsrv-wine (scripts/test.sh does so).
  if (plat::kPathSep == '\\')
    GTEST_SKIP() << "Debian's telnet is a Linux program: the Linux test program drives "
                    "kelvsrv.exe with it instead";
  if (!plat::FileExists(telnet))
    GTEST_SKIP() << telnet << " is missing (Debian package telnet): real-client test skipped";
  TServerDir srv;
  ASSERT_TRUE(srv.StartAndWait());

  TOutputCollector t;
  std::string error;
  // A terminal type that settles nothing, so the server asks about ANSI (a
  // client that names an ANSI terminal is not asked).
  ASSERT_TRUE(t.Start("/usr/bin/env",
                      {"TERM=dumb", telnet, "127.0.0.1", std::to_string(srv.TelnetPort())}, &error))
      << error;
  size_t from = 0;
  // Waits for the prompt (after what the previous step saw) and types.
  auto answer = [&](const std::string& prompt, const std::string& keys) {
    bool seen = t.WaitFor(prompt, 8000, from);
    if (seen) {
      from = t.Output().find(prompt, from) + prompt.size();
      t.Process().WriteInput(keys.data(), keys.size());
    }
    return seen;
  };
  // The client is not a terminal and never answers the cursor-position
  // request, so the server asks; one key, no line end.
  ASSERT_TRUE(answer("Does your terminal show ANSI colour? (Y/n) ", "n")) << Visible(t.Output());
  ASSERT_TRUE(answer("Your name (or NEW for a new account): ", "NEW\n")) << Visible(t.Output());
  ASSERT_TRUE(answer("New account name: ", "Tess\n")) << Visible(t.Output());
  ASSERT_TRUE(answer("Choose a password (4 or more characters): ", "tess1\n"))
      << Visible(t.Output());
  ASSERT_TRUE(answer("Type it again: ", "tess1\n")) << Visible(t.Output());
  ASSERT_TRUE(answer("Account made.  Welcome, Tess.", "")) << Visible(t.Output());
  ASSERT_TRUE(t.WaitFor("  [A] Kelvmoor" + std::string(32, ' ') + "0 on now\r\n", 5000, from))
      << Visible(t.Output());
  ASSERT_TRUE(answer("  Your choice: ", "q")) << Visible(t.Output());
  EXPECT_TRUE(srv.WaitForLog("[1] Tess logged off", 5000)) << Visible(srv.Log());
  int code = -1;
  EXPECT_TRUE(t.WaitExit(5000, &code)) << Visible(t.Output());
  EXPECT_TRUE(srv.WaitForLog("[1] new account Tess (127.0.0.1)", 1000));
  // The client's own input never came back as stray characters: the name
  // was echoed by the server exactly once.
  std::string out = t.Output();
  EXPECT_EQ(out.find("TessTess"), std::string::npos) << Visible(out);
}
