#include "platform/concell.h"

#include "platform/cp437.h"

namespace plat {

// The console is a UTF-8 terminal here (the door kit assumes the same).
std::string ConsoleCellText(unsigned char cp437) {
  return Cp437ToUtf8(std::string(1, static_cast<char>(cp437)));
}

}  // namespace plat
