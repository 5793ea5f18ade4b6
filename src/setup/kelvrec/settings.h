// kelv.ini: the game's options as the set-up program holds them, and the
// exact form in which the file is written.
#pragma once
#include <cstdint>
#include <string>

#include "setup/kelvrec/ini.h"

struct TSettings {
  // Keys ahead of any section, in the order the file is written.
  std::string BBSName;
  std::string SysopName;
  int64_t InactivityDays = 15;
  bool Delete1XP = true;
  bool CleanMode = false;
  int64_t DeedsToWin = 3;
  bool BankTransfersAllowed = true;
  int64_t BankTransfersPerDay = 2;
  int64_t MaximumTransferAmount = 2000000;
  int64_t PlayerFightsPerDay = 3;
  int64_t ForestFightsPerDay = 15;
  int64_t ResurrectionDays = 3;
  std::string OutOfTimeFile;
  bool SafeNode = true;
  bool UseFancyMore = true;
  bool NoNPCChatter = false;
  bool Maelis = true;
  bool FunkyFlowers = true;
  bool ShopLimit = false;
  bool FiveSkillPoints = false;
  bool BonusDefForPlayerKill = false;
  bool BonusStrForPlayerKill = false;
  std::string GamePrefix;  // data prefix or folder; empty: the game folder
  std::string MenuDir;
  bool BeefUpForHeroes = false;
  bool OldStealAmounts = true;
  bool WakeUpDragon = false;
  bool DeathKnightBoost = false;
  bool NewUglyStick = false;
  bool NoLEnemy = false;

  // [IGM]: running DOS add-on modules under DOSBox-X.
  std::string DOSBoxCommand = "\"%x\" -conf \"%c\" -silent -fastlaunch";
  std::string DOSBoxCycles = "fixed 10000";
  bool DOSBoxFossil = true;  // written as 1/0
  std::string DOSGameDir;
  std::string PreCommands;

  // [Tournament]
  bool Enabled = false;
  int64_t Days = 0;
  int WinStat = 0;  // index into kWinStatNames
  int64_t Experience = 0;
  int64_t DragonKills = 0;
  int64_t PlayerKills = 0;
  int64_t Level = 0;
  int64_t Lays = 0;
};

constexpr int kWinStatCount = 5;
extern const char* const kWinStatNames[kWinStatCount];  // "XP" ... "Lays"

// The game folder's kelv.ini, in any letter case (not subject to GamePrefix).
std::string SettingsPath(const std::string& gameDir);

// Resets s to the defaults, then reads every key present in the file (a
// missing file leaves the defaults).
void LoadGameSettings(const std::string& path, TSettings& s);
// Rewrites the whole file from s, crash-safe. Raises EFileError
// "Unable to open <path>" when it cannot be written.
void SaveGameSettings(const std::string& path, const TSettings& s);
// Writes the keys whose values differ between `before` (the settings as this
// session last read them) and `after` over the file as it is now, under the
// file's save lock: another session's keys, comments and the order of the
// lines stay. A missing file is written whole from `after`. Raises EFileError
// "Unable to open <path>" when it cannot be read or written.
void SaveChangedSettings(const std::string& path, const TSettings& before, const TSettings& after);
// The exact bytes SaveGameSettings writes for s.
std::string GameSettingsText(const TSettings& s);
// Fills s from an INI reader, each key's current value being its default.
void ReadGameSettings(const TIni& ini, TSettings& s);
