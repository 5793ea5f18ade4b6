// The players of player.bin as the game finds, makes and keeps them. Every
// read and write goes through the record module, which takes the record's
// lock around it, so the set-up program and the other nodes see whole
// records only.
#pragma once
#include <string>
#include <vector>

#include "setup/kelvrec/gamefolder.h"
#include "setup/kelvrec/playerrec.h"

// A record in use: named, and not marked deleted ("X").
bool IsLivePlayer(const TPlayerRec& rec);
// The record key as stored: the real name cut to its field's width.
std::string PlayerKey(const std::string& realName);

// The number of the live player whose key is realName (letter case
// ignored, as the server's account names are), or -1.
int FindPlayerByKey(TGameFolder& folder, const std::string& realName);
// Whether a live player other than record `except` goes by `name` (colour
// codes and letter case ignored).
bool NameInUse(TGameFolder& folder, const std::string& name, int except = -1);

// Writes rec as a new record after the last and sets rec.recNo. The caller
// holds the game lock, so that two nodes never take the same number.
void AppendPlayer(TGameFolder& folder, TPlayerRec& rec);

// Writes rec back over its record, holding the record's lock from a check
// to the write: when the record no longer holds this player (the sysop
// deleted it, or a reset emptied the file) nothing is written and the
// answer is false.
bool SavePlayer(TGameFolder& folder, const TPlayerRec& rec);

// Live players in record order.
std::vector<TPlayerRec> LivePlayers(TGameFolder& folder);
