// The rlogin handshake as a BBS door sends it: NUL, client user name, NUL,
// server user name, NUL, terminal type/speed, NUL; the server acknowledges
// with exactly one NUL before anything else.
#include <gtest/gtest.h>

#include "e2e/harness.h"
#include "platform/clock.h"

using namespace e2e;

struct THandshakeCase {
  const char* name;
  std::vector<std::string> pieces;  // sent with a pause between them
};

void PrintTo(const THandshakeCase& k, std::ostream* os) { *os << k.name; }

class RLoginHandshake : public ::testing::TestWithParam<THandshakeCase> {};

TEST_P(RLoginHandshake, AnsweredWithOneNul) {
  TServerDir srv;
  ASSERT_TRUE(srv.StartAndWait());
  TTelnetClient c(false);
  ASSERT_TRUE(c.Connect(srv.RLoginPort()));
  for (const std::string& piece : GetParam().pieces) {
    // Nothing may come back before the handshake is complete.
    c.TakePlainFor(150);
    EXPECT_EQ(c.Raw(), "");
    c.Send(piece);
  }
  ASSERT_TRUE(c.ExpectRaw(std::string(1, '\0'), 5000));
  c.TakePlainFor(300);
  const std::string& got = c.Raw();
  ASSERT_FALSE(got.empty());
  EXPECT_EQ(got[0], '\0') << Visible(got);
  EXPECT_TRUE(got.size() == 1 || got[1] != '\0') << Visible(got);
  EXPECT_TRUE(srv.WaitForLog("[1] rlogin connection from 127.0.0.1", 3000));
}

INSTANTIATE_TEST_SUITE_P(
    RLogin, RLoginHandshake,
    ::testing::Values(THandshakeCase{"OnePacket", {std::string("\0bob\0bob\0ansi/38400\0", 20)}},
                      THandshakeCase{"Split",
                                     {std::string("\0bo", 3), std::string("b\0bob", 5),
                                      std::string("\0ansi/38400", 11), std::string("\0", 1)}}),
    [](const ::testing::TestParamInfo<THandshakeCase>& info) { return info.param.name; });
