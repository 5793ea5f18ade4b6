// Code page 437, the PC's character set in which game texts and screens are
// written, shown on a terminal that expects UTF-8.
#include "setup/doorkit/cp437.h"

#include "platform/cp437.h"

unsigned Cp437CodePoint(unsigned char b) {
  return plat::Cp437Char(b);
}

std::string Cp437ToUtf8(const std::string& bytes) { return plat::Cp437ToUtf8(bytes); }
