// The main menu and its two small screens, and the game-visit entry points.
#pragma once

class TConnThread;

void RunMenu(TConnThread& s);
void WhosOn(TConnThread& s);
void ChangePassword(TConnThread& s);

// A caller's visit to a game (index into Cfg.Games), and a sysop's run of
// the set-up program for one.
void GameVisit(TConnThread& s, int gameIndex);
void SysopSetup(TConnThread& s, int gameIndex);
