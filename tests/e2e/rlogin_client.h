// What the rlogin and BBS sign-up tests share: a door's handshake, the key
// registry's file written by hand for known keys.
#pragma once
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "e2e/client.h"

namespace e2e {

// Connects to `port` and sends the rlogin handshake (NUL, client user name,
// NUL, server user name, NUL, terminal text, NUL) as a BBS door does; succeeds
// once the server's acknowledging NUL has come.
::testing::AssertionResult RLoginConnect(TTelnetClient& c, int port, const std::string& clientUser,
                                         const std::string& serverUser,
                                         const std::string& terminal = "ansi/38400");

// The hash bbses.dat keeps of a key: SHA-1 over "quapzin-tev", one NUL and the
// key without dashes, in lower-case hex.
std::string BBSKeyHash(const std::string& key);
// One bbses.dat line (CR LF ended) for a BBS whose key is `key`.
std::string BBSLine(const std::string& tag, const std::string& name, const std::string& key,
                    bool disabled = false);

// Keys of the shape the server makes, for BBSes written by hand.
constexpr const char* kFooKey = "2345-6789-ABCD-EFGH";
constexpr const char* kBarKey = "JKLM-NPQR-STUV-WXYZ";

// The fields of the first line of a file of TAB-separated fields (users.dat,
// bbses.dat) whose field number `field` (from 0) is `value`; empty when none.
std::vector<std::string> FieldsWhere(const std::string& content, size_t field,
                                     const std::string& value);

}  // namespace e2e
