// Shared set-up for the player editor tests: a game folder with a player.bin
// built from records, its bytes read back, and state.bin with a game day.
#pragma once
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/fs.h"
#include "setup/kelvrec/playerrec.h"
#include "setup/kelvrec/staterec.h"
#include "unit/cfgkit/cfgfixture.h"

// A live player with values unlike the defaults, and carried-through fields
// that hold text, so that a rewrite that loses them shows.
inline TPlayerRec SamplePlayer(const std::string& name) {
  TPlayerRec r;
  r.name = name;
  r.realName = name + " Real";
  r.level = 5;
  r.experience = 12345;
  r.hitPoints = 40;
  r.maxHitPoints = 50;
  r.gold = 777;
  r.lastDay = 3;
  r.flag162 = true;
  r.timeText = "12:34";
  r.dayFlags[4] = true;
  r.flag196 = true;
  r.text197 = "carried 197";
  r.text452 = std::string(255, 'q');
  r.text708 = "carried 708";
  return r;
}

class TPlayerFixture : public TCfgFixture {
 protected:
  // Writes player.bin from the records, replacing it.
  void WritePlayers(const std::vector<TPlayerRec>& recs) {
    std::string bytes;
    for (const TPlayerRec& r : recs) bytes += EncodePlayerRec(r);
    ASSERT_TRUE(plat::WriteWholeFile(Path("player.bin"), bytes));
  }
  std::string PlayerBytes() const {
    std::string data;
    plat::ReadWholeFile(Path("player.bin"), &data);
    return data;
  }
  // Record n's bytes as the file holds them now.
  std::string RecBytes(int n) const {
    return PlayerBytes().substr(static_cast<size_t>(n) * kPlayerRecSize, kPlayerRecSize);
  }
  TPlayerRec RecAt(int n) const {
    TPlayerRec r;
    DecodePlayerRec(RecBytes(n), r);
    return r;
  }
  void WriteGameDay(int64_t day) {
    TStateRec s;
    s.daysRunning = day;
    ASSERT_TRUE(plat::WriteWholeFile(Path("state.bin"), EncodeStateRec(s)));
  }
};
