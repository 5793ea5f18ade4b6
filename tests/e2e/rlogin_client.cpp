/*
 * Builds what the rlogin tests send and read back: RLoginConnect plays a door's handshake on a
 * TTelnetClient, BBSKeyHash and BBSLine write bbses.dat lines for keys the tests already know, and
 * FieldsWhere takes one line of such a file apart again.
 */
#include "e2e/rlogin_client.h"

#include "common/text.h"
#include "e2e/harness.h"
#include "platform/crypto.h"

namespace e2e {

::testing::AssertionResult RLoginConnect(TTelnetClient& c, int port, const std::string& clientUser,
                                         const std::string& serverUser,
                                         const std::string& terminal) {
  if (!c.Connect(port)) return ::testing::AssertionFailure() << "cannot connect to " << port;
  // The leading NUL is built as a one-character string because a C string literal would end at it.
  std::string handshake(1, '\0');
  handshake += clientUser + '\0' + serverUser + '\0' + terminal + '\0';
  if (!c.Send(handshake)) return ::testing::AssertionFailure() << "cannot send the handshake";
  return c.ExpectRaw(std::string(1, '\0'));
}

std::string BBSKeyHash(const std::string& key) {
  // The explicit length of 11 keeps exactly those characters; the NUL after them is appended on
  // its own.
  std::string data("quapzin-tev", 11);
  data += '\0';
  for (char ch : key) {
    // Dashes are dropped but case is kept, so "2345-6789-ABCD-EFGH" and "23456789ABCDEFGH" hash
    // alike while a lower-case key does not.
    if (ch != '-') data += ch;
  }
  plat::TSha1Digest digest = plat::Sha1(data.data(), data.size());
  return HexLower(digest.data(), digest.size());
}

std::string BBSLine(const std::string& tag, const std::string& name, const std::string& key,
                    bool disabled) {
  return tag + "\t" + name + "\t" + BBSKeyHash(key) + "\t" + (disabled ? "D" : "") +
         "\t2024-01-02\t\t\t0\r\n";
}

std::vector<std::string> FieldsWhere(const std::string& content, size_t field,
                                     const std::string& value) {
  // Only the first matching line is returned; lines with too few fields are skipped rather than
  // indexed.
  for (const std::string& line : SplitLines(content)) {
    std::vector<std::string> fields = SplitAt(line, '\t');
    if (fields.size() > field && fields[field] == value) return fields;
  }
  return {};
}

}  // namespace e2e
