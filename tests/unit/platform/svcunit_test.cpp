// The systemd unit written for the service and the reading of its state.
#include "platform/svcunit.h"

#include <gtest/gtest.h>

#include "unit/platform/run_helper.h"

namespace {

// Splits on '\n' with no empty piece after a final newline: "a\nb\n" gives {"a", "b"}, an empty
// text gives no lines, and a blank line inside gives "".
std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> out;
  size_t start = 0;
  while (start < text.size()) {
    size_t end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    out.push_back(text.substr(start, end - start));
    start = end + 1;
  }
  return out;
}

// Only a whole line matches, so "RestartSec=60" is not found inside "RestartSec=600".
bool HasLine(const std::string& text, const std::string& line) {
  for (const std::string& l : Lines(text))
    if (l == line) return true;
  return false;
}

// Aggregate-initialized in declaration order; the program and the working folder are the last two
// fields.
plat::TServiceSpec Spec(const std::string& program, const std::string& dir) {
  return {"KELVServer", "KELV Server",
          "Kelvmoor game server (telnet and rlogin). Run kelvsrv for its console.", program, dir};
}

TEST(SvcUnit, NameIsTheServiceNameInLowerCase) {
  // The service name lower-cased with ".service" added.
  EXPECT_EQ(plat::UnitFileName("KELVServer"), "kelvserver.service");
}

TEST(SvcUnit, ArgumentsAreQuotedSoSystemdPassesThemUnchanged) {
  const std::pair<const char*, const char*> cases[] = {
      {"/opt/kelv/kelvsrv", "\"/opt/kelv/kelvsrv\""},
      {"/srv/my games", "\"/srv/my games\""},
      {"/srv/100%", "\"/srv/100%%\""},
      {"/srv/$HOME", "\"/srv/$$HOME\""},
      {"/srv/a\"b\\c", "\"/srv/a\\\"b\\\\c\""},
  };
  for (const auto& c : cases) EXPECT_EQ(plat::QuoteUnitArg(c.first), c.second);
}

TEST(SvcUnit, UnitRunsTheServiceRestartsItAndLetsItBindLowPorts) {
  // The last two arguments give the User= and Group= lines. The asRoot case below shows that empty
  // ones leave those lines out.
  const std::string unit = plat::UnitFileText(Spec("/opt/kelv/kelvsrv", "/var/lib/kelvsrv"),
                                              "kelvsrv", "kelvsrv");
  for (const char* line : {
           "Description=Kelvmoor game server (telnet and rlogin). Run kelvsrv for its console.",
           "ExecStart=\"/opt/kelv/kelvsrv\" -service -d \"/var/lib/kelvsrv\"",
           "Type=notify",
           "Restart=on-failure",
           "RestartSec=60",
           "StartLimitIntervalSec=86400",
           "StartLimitBurst=4",
           "User=kelvsrv",
           "Group=kelvsrv",
           "AmbientCapabilities=CAP_NET_BIND_SERVICE",
           "WantedBy=multi-user.target",
       })
    EXPECT_TRUE(HasLine(unit, line)) << line << "\n" << unit;

  // rfind(prefix, 0) returns 0 only when the line starts with the prefix, so each check demands
  // that no line begins with User= or Group=.
  const std::string asRoot = plat::UnitFileText(Spec("/k", "/d"), "", "");
  for (const std::string& l : Lines(asRoot)) {
    EXPECT_NE(l.rfind("User=", 0), 0u) << l;
    EXPECT_NE(l.rfind("Group=", 0), 0u) << l;
  }
}

TEST(SvcUnit, StateFromSystemctlShow) {
  // Key order does not matter. failed counts as Stopped, not-found as NotInstalled, and masked,
  // maintenance or empty text as Other.
  const std::pair<const char*, plat::TSvcState> cases[] = {
      {"LoadState=not-found\nActiveState=inactive\n", plat::TSvcState::NotInstalled},
      {"LoadState=loaded\nActiveState=inactive\n", plat::TSvcState::Stopped},
      {"LoadState=loaded\nActiveState=failed\n", plat::TSvcState::Stopped},
      {"LoadState=loaded\nActiveState=activating\n", plat::TSvcState::Starting},
      {"LoadState=loaded\nActiveState=active\n", plat::TSvcState::Running},
      {"ActiveState=active\nLoadState=loaded\n", plat::TSvcState::Running},
      {"LoadState=loaded\nActiveState=deactivating\n", plat::TSvcState::Stopping},
      {"LoadState=masked\nActiveState=inactive\n", plat::TSvcState::Other},
      {"LoadState=loaded\nActiveState=maintenance\n", plat::TSvcState::Other},
      {"", plat::TSvcState::Other},
  };
  for (const auto& c : cases) EXPECT_EQ(plat::UnitStateFromShow(c.first), c.second) << c.first;
}

// systemd's own checker reads the unit as systemd would: no warning at all.
TEST(SvcUnit, SystemdAcceptsTheUnit) {
  if (!OnPosix()) GTEST_SKIP() << "systemd units are for Linux";
  // Skipped unless systemd-analyze can be started and ends with 0.
  TRunResult probe = RunToEnd("systemd-analyze", {"--version"});
  if (!probe.started || probe.exitCode != 0) GTEST_SKIP() << "systemd-analyze is not installed";
  const std::string dir = plat::MakeTempDir("kelv-unit");
  const std::string path = dir + "/kelvserver.service";
  const std::string unit =
      plat::UnitFileText(Spec(SelfPath(), dir + "/a folder with 100% $pace"), "daemon", "daemon");
  ASSERT_TRUE(plat::WriteWholeFile(path, unit));
  TRunResult r = RunToEnd("systemd-analyze", {"verify", path}, "", 30000);
  EXPECT_EQ(r.exitCode, 0) << r.output;
  // Any output, even a warning, fails the check, and the unit is printed to help find it.
  EXPECT_EQ(r.output, "") << unit;

  // The checker does speak up about a unit it finds fault with.
  ASSERT_TRUE(plat::WriteWholeFile(path, unit + "[Service]\nRestartSecs=60\n"));
  r = RunToEnd("systemd-analyze", {"verify", path}, "", 30000);
  EXPECT_NE(r.output.find("RestartSecs"), std::string::npos) << r.output;
  plat::RemoveTree(dir);
}

}  // namespace
