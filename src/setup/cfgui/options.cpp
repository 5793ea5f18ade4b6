/*
 * Builds the game options field list over a TSettings and carries an edit from that screen to
 * kelv.ini. GameOptionsScreen first rereads the file, edits a copy of the settings and, only when
 * EditFields reports a change, passes the copy to SaveEditedSettings. That function checks two
 * refusals, writes only the changed keys over the current file, reloads it, and closes the game
 * files when GamePrefix moved. game.settings is kept equal to what the file holds, and it is put
 * back to its earlier value when writing or rereading throws.
 */
#include "setup/cfgui/options.h"

#include <exception>

#include "setup/cfgkit/dataguard.h"
#include "platform/fs.h"
#include "setup/cfgkit/screens.h"
#include "setup/kelvrec/gamefiles.h"

// Every field holds the address of a member of `s`, so `s` must outlive the returned TFields.
TFields GameOptionFields(TSettings& s) {
  TFields f;
  AddField(f, "BBS name", kFieldText, &s.BBSName, 40, 0, 0,
           "Shown nowhere in the game itself yet; kept for KELVCFG familiarity.");
  AddField(f, "Sysop name", kFieldText, &s.SysopName, 40);
  AddField(f, "Forest fights per day", kFieldNumber, &s.ForestFightsPerDay, 0, 1, 32000);
  AddField(f, "Player fights per day", kFieldNumber, &s.PlayerFightsPerDay, 0, 0, 32000);
  AddField(f, "Delete players after (days)", kFieldNumber, &s.InactivityDays, 0, 0, 3650,
           "0 = never delete inactive players.");
  AddField(f, "Delete 1 XP players daily", kFieldFlag, &s.Delete1XP);
  AddField(f, "Heroic deeds to win (0=never)", kFieldNumber, &s.DeedsToWin, 0, 0, 1000);
  AddField(f, "Resurrection days", kFieldNumber, &s.ResurrectionDays, 0, 0, 365,
           "Days the dead are raised while away.");
  AddField(f, "Clean mode", kFieldFlag, &s.CleanMode, 0, 0, 0,
           "Tones down the adult text and options.");
  AddField(f, "Bank transfers allowed", kFieldFlag, &s.BankTransfersAllowed);
  AddField(f, "Bank transfers per day (0=any)", kFieldNumber, &s.BankTransfersPerDay, 0, 0, 1000);
  AddField(f, "Max transfer amount", kFieldNumber, &s.MaximumTransferAmount, 0, 0, 2000000000);
  AddField(f, "Maelis event", kFieldFlag, &s.Maelis);
  AddField(f, "NPC chatter in the bar", kFieldFlag, &s.NoNPCChatter, 0, 0, 0,
           "Yes here means NPC chatter is OFF (NoNPCChatter).");
  AddField(f, "Colour codes in flowers", kFieldFlag, &s.FunkyFlowers);
  AddField(f, "Shop strength/defence limit", kFieldFlag, &s.ShopLimit, 0, 0, 0,
           "Yes = armour/weapons need defence/strength points (kelv.js).  KELV 4.06: No.");
  AddField(f, "5 skill points per use (old)", kFieldFlag, &s.FiveSkillPoints);
  AddField(f, "Bonus defence for PK", kFieldFlag, &s.BonusDefForPlayerKill);
  AddField(f, "Bonus strength for PK", kFieldFlag, &s.BonusStrForPlayerKill);
  AddField(f, "Beef up monsters for heroes", kFieldFlag, &s.BeefUpForHeroes);
  AddField(f, "Old (big) thief steal amounts", kFieldFlag, &s.OldStealAmounts);
  AddField(f, "Dragon wakes campers", kFieldFlag, &s.WakeUpDragon);
  AddField(f, "Death Knight boost (x3.3)", kFieldFlag, &s.DeathKnightBoost);
  AddField(f, "Ignore lenemy.bin/dragon.bin", kFieldFlag, &s.NoLEnemy);
  AddField(f, "Safe node (nodeon.* files)", kFieldFlag, &s.SafeNode);
  AddField(f, "Fancy (erasing) MORE prompt", kFieldFlag, &s.UseFancyMore);
  AddField(f, "Out-of-time file", kFieldText, &s.OutOfTimeFile, 60);
  AddField(f, "Game data prefix/dir", kFieldText, &s.GamePrefix, 60, 0, 0,
           "Blank = the program directory.");
  AddField(f, "Menu dir", kFieldText, &s.MenuDir, 60);
  AddField(f, "IGM: DOS path of game dir", kFieldText, &s.DOSGameDir, 60, 0, 0,
           "Blank = C:\\ (DOSBox-X mounts the game folder as C:).");
  AddField(f, "IGM: DOS commands first (;)", kFieldText, &s.PreCommands, 70, 0, 0,
           "Run before each IGM, e.g. share");
  AddField(f, "IGM: DOSBox-X command", kFieldText, &s.DOSBoxCommand, 250, 0, 0,
           "%x DOSBox-X, %c its .conf, %n node; without -silent it shows a window");
  AddField(f, "IGM: DOSBox-X cycles", kFieldText, &s.DOSBoxCycles, 30, 0, 0,
           "CPU speed for IGMs: fixed 10000, auto or max");
  AddField(f, "IGM: FOSSIL driver for COM1", kFieldFlag, &s.DOSBoxFossil, 0, 0, 0,
           "Load KVFOSSIL.COM first (most IGMs want a FOSSIL)");
  return f;
}

void RefreshSettings(TGameFolder& game) {
  const std::string path = SettingsPath(game.dir);
  // Without a kelv.ini the settings in memory are left as they are.
  if (!plat::FileExists(path)) return;
  // The prefix is kept before the reload so that a prefix saved by another session also closes the
  // open game files.
  const std::string prefix = game.settings.GamePrefix;
  LoadGameSettings(path, game.settings);
  if (game.settings.GamePrefix != prefix) CloseGameFiles(game);
}

void SaveEditedSettings(TGameFolder& game, const TSettings& edited) {
  // The data-folder check runs first; the program-settings check runs only when it passes. The
  // first refusal is shown, and nothing is written.
  TCfgResult allowed = DataFolderRefusal(game, game.settings, edited);
  if (allowed.ok()) allowed = ProgramSettingsRefusal(game, game.settings, edited);
  if (!allowed.ok()) {
    SayLn();
    SayLn("  " + allowed.Sentence(), kColError);
    Pause();
    return;
  }
  // `before` serves twice: as the base against which SaveChangedSettings picks the changed keys,
  // and as the value restored on failure.
  const TSettings before = game.settings;
  const std::string path = SettingsPath(game.dir);
  SayLn();
  try {
    // Only what this screen changed goes over the file as it is now, and
    // the program then holds the file's settings: another session's saved
    // changes included.
    SaveChangedSettings(path, before, edited);
    // The catch below covers a failing reread as well as a failing write.
    LoadGameSettings(path, game.settings);
  } catch (const std::exception& e) {
    // The sysop learns that the edit did not reach the file, and the other
    // screens keep working with what the file (and the game) still has.
    game.settings = before;
    SayLn(std::string("  ") + e.what(), kColError);
    Pause();
    return;
  }
  // The player and state files stay open from their first use: after a new
  // GamePrefix they are opened again where the game will now look for them.
  if (game.settings.GamePrefix != before.GamePrefix) CloseGameFiles(game);
  SayLn("  kelv.ini saved.", kColSuccess);
  Pause();
}

void GameOptionsScreen(TGameFolder& game) {
  RefreshSettings(game);
  // Edited on a copy, so that the program's settings only ever hold what
  // kelv.ini holds.
  TSettings edited = game.settings;
  // The fields point into `edited`, which lives until EditFields and any save are done.
  TFields fields = GameOptionFields(edited);
  if (EditFields("Game Options", fields, "Booleans toggle; other fields ask for a new value.")) {
    SaveEditedSettings(game, edited);
  }
}
