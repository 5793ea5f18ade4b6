// The player edit screen: one record of player.bin as a field list of its
// 50 editable fields, saved (optionally with the weapon and armour names
// looked up from their numbers) or discarded afterwards.
#pragma once
#include "setup/cfgkit/fields.h"
#include "setup/kelvrec/gamefolder.h"
#include "setup/kelvrec/playerrec.h"

// The editable fields bound to rec, in the order shown (four pages).
TFields PlayerFields(TPlayerRec& rec);

// The rule applied on saving: a player who was dead or had no hit points
// when read, is no longer marked dead and still has fewer than 1 hit point
// gets the maximum (at least 1). True when it changed the hit points.
bool RaiseHitPoints(TPlayerRec& rec, bool deadOrNoHpWhenRead);

// Reads record n (its lock is released after the read), lets the sysop edit
// it and, on S or W, writes it back (locked only for the write). Returns at
// once when n is no record.
void EditPlayerScreen(TGameFolder& game, int n);
