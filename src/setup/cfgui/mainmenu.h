// The set-up program's main menu, from which every editor is reached.
#pragma once

// Shows the menu until Q or Escape. Raises what the screens raise (EHangup,
// file errors); the program's entry ends quietly on them.
void MainMenu();
