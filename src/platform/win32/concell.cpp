#include "platform/concell.h"

namespace plat {

// The console window's WriteAt maps CP437 bytes to their characters itself.
std::string ConsoleCellText(unsigned char cp437) {
  return std::string(1, static_cast<char>(cp437));
}

}  // namespace plat
