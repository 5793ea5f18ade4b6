// The settings editor's working copy of kelvsrv.ini: the server's fields and
// its games as the server listed them, the operator's edits, and the
// commands that send only the differences back.
#pragma once
#include <string>
#include <vector>

struct TSetField {
  std::string Key;
  std::string Label;
  std::string Help;
  bool IsYesNo = false;
  std::string Value;   // as edited
  std::string Loaded;  // as the server sent it
  bool Changed() const { return Value != Loaded; }
};

struct TSetGame {
  char Letter = 'A';
  std::vector<TSetField> Fields;  // Name, Dir, MaxNodes, TimeLimit, Enabled
  bool IsNew = false;             // added in this editor
  bool Removed = false;           // marked for removal
};

class TSettingsModel {
 public:
  // Reads the lines of the "settings" command: "S\tkey\tvalue" for a server
  // setting, "G\tletter\tname\tdir\tmaxnodes\ttimelimit\tenabled" for a game.
  // False when no server field came back.
  bool Load(const std::vector<std::string>& lines);

  bool Changed() const;
  // set / addgame / setgame / delgame, in the order the server must apply them.
  std::vector<std::string> SaveCommands() const;
  // Appends a new game on the first free letter (one that only removed
  // games use is free); its index, or -1 when all 26 are taken.
  int AddGame();

  std::vector<TSetField> Fields;
  std::vector<TSetGame> Games;
};

// "  <label> ....... <value>", with "   (changed)" after an edited value.
std::string FieldRowText(const TSetField& field);
// "  Game A  <name> <folder> 20 at once, 60 min  open", "   (new)" after a new game.
std::string GameRowText(const TSetGame& game);
// What a field shows: Yes/No for a yes/no field, "(blank)" for an empty text.
std::string ShownValue(const TSetField& field);
