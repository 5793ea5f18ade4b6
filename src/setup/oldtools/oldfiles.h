// The KELV 4.06 game folder's PLAYER.DAT and TIME.DAT (names in any letter
// case). Records are locked around each read and write as the current
// edition's player file is; the first write of a run first copies the whole
// file to PLAYER.BAK.
#pragma once
#include <cstdint>
#include <string>

#include "setup/kelvrec/gamefolder.h"
#include "setup/oldtools/oldrec.h"

// The folder's PLAYER.DAT under its own name, or empty when there is none.
std::string OldPlayerPath(TGameFolder& game);

// Today's game day: the first line of TIME.DAT, trimmed, as a whole number;
// -1 when the file is missing, empty or says something else.
int64_t OldToday(TGameFolder& game);

// Whole records in PLAYER.DAT (a partial record at the end is not one), and
// the bytes of such a partial record (0 when there is none).
int OldPlayerCount(TGameFolder& game);
int64_t OldPartialBytes(TGameFolder& game);

// Record n's 236 bytes; false when the file does not hold all of them.
bool ReadOldRecord(TGameFolder& game, int n, std::string* bytes);
// Writes record n (after the once-a-run backup). Raises EFileError on a
// write failure; false when the backup could not be made (nothing written).
bool WriteOldRecord(TGameFolder& game, int n, const std::string& bytes);

// Read, change and write record n while holding its lock, so a node's write
// in between is never lost. `change(player, bytes)` changes the bytes and
// answers whether to write them. False when the record could not be read
// whole or written.
template <typename F>
bool ChangeOldRecord(TGameFolder& game, int n, F change);
bool LockOldRecord(TGameFolder& game, int n);
void UnlockOldRecord(int n);

// A new day for record n: when it was last played today, its day becomes
// the day before (1 when today is 0). False when today is unknown, the
// record cannot be read whole or is empty.
bool OldNewDay(TGameFolder& game, int n);
// Clears "playing now" on every record that has it; the records written.
int ClearOldPlayingNow(TGameFolder& game);

// Closes PLAYER.DAT and forgets the backup of this run (tests).
void CloseOldFiles();

template <typename F>
bool ChangeOldRecord(TGameFolder& game, int n, F change) {
  if (!LockOldRecord(game, n)) return false;
  struct TUnlock {
    int n;
    ~TUnlock() { UnlockOldRecord(n); }
  } unlock{n};
  std::string bytes;
  if (!ReadOldRecord(game, n, &bytes)) return false;
  if (!change(DecodeOldPlayer(bytes), bytes)) return true;
  return WriteOldRecord(game, n, bytes);
}
