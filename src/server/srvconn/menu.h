// The main menu and its two small screens, and the game-visit entry points.
#pragma once

class TConnThread;

void RunMenu(TConnThread& s);
void WhosOn(TConnThread& s);
void ChangePassword(TConnThread& s);

struct TGameCfg;

// A caller's visit to a game of the session's settings, and a sysop's run of
// the set-up program for one.
void GameVisit(TConnThread& s, const TGameCfg& game);
void SysopSetup(TConnThread& s, const TGameCfg& game);
