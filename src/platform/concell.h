// One character cell of a caller's CP437 screen as the operator's console
// writes it (TConScreen::WriteAt): a console window takes the CP437 byte
// itself, a UTF-8 terminal takes the character's UTF-8 bytes.
#pragma once
#include <string>

namespace plat {

std::string ConsoleCellText(unsigned char cp437);

}  // namespace plat
