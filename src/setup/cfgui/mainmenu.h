// The set-up program's main menu, from which every editor is reached.
#pragma once
#include <functional>

#include "setup/kelvrec/gamefolder.h"

// Shows the menu until Q or Escape. Raises what the screens raise (EHangup,
// file errors); the program's entry ends quietly on them.
// `events` opens the LADY events screen, which lives in a module of its own
// above this one; without it the row does nothing.
void MainMenu(TGameFolder& game, const std::function<void(TGameFolder&)>& events = nullptr);
