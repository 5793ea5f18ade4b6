// What a started program holds: only its standard input, output and error,
// whatever sockets, files and other programs' pipes we have open meanwhile.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/fs.h"
#include "platform/net.h"
#include "platform/process.h"
#include "platform/reclock.h"
#include "run_helper.h"

namespace {

std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  size_t start = 0;
  for (size_t nl; (nl = text.find('\n', start)) != std::string::npos; start = nl + 1)
    lines.push_back(text.substr(start, nl - start));
  return lines;
}

bool Contains(const std::vector<std::string>& lines, const std::string& part) {
  for (const std::string& l : lines)
    if (l.find(part) != std::string::npos) return true;
  return false;
}

TEST(OwnHandles, AStartedProgramHoldsOnlyItsStandardHandles) {
  const std::string dir = plat::MakeTempDir("handles");
  ASSERT_FALSE(dir.empty());
  plat::TSocketHandle listener = plat::TcpListen("127.0.0.1", 0, 4);
  ASSERT_NE(listener, plat::kInvalidSocket);
  plat::TSocketHandle client = plat::TcpConnect("127.0.0.1", plat::SockLocalPort(listener));
  ASSERT_NE(client, plat::kInvalidSocket);
  plat::TSharedFile file;
  ASSERT_TRUE(file.Open(dir + plat::kPathSep + "open.bin", nullptr));
  plat::TChildProcess other;  // its pipes must not reach the next program
  std::string error;
  ASSERT_TRUE(StartHelper(&other, {"cat"}, &error)) << error;

  TRunResult r = RunHelper({"handles"});
  ASSERT_TRUE(r.started) << r.error;
  const std::vector<std::string> handles = Lines(r.output);
  if (OnPosix()) {
    std::vector<std::string> numbers;
    for (const std::string& h : handles) numbers.push_back(h.substr(0, h.find(' ')));
    EXPECT_EQ(numbers, (std::vector<std::string>{"0", "1", "2"})) << r.output;
  } else {
    // Windows gives a program objects of its own as well (keys, events, its
    // folder): what matters is which pipes, sockets and files it holds.
    // Error output shares the output's handle.
    int pipes = 0;
    for (const std::string& h : handles)
      if (h.find(" File pipe") != std::string::npos) ++pipes;
    EXPECT_EQ(pipes, 2) << r.output;
    EXPECT_FALSE(Contains(handles, " File socket")) << r.output;
    EXPECT_FALSE(Contains(handles, "open.bin")) << r.output;
  }
  other.CloseInput();
  plat::SockClose(client);
  plat::SockClose(listener);
  file.Close();
  plat::RemoveTree(dir);
}

}  // namespace
