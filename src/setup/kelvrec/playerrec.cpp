/*
 * Keeps the player record's layout in WalkPlayer, a template that EncodePlayerRec runs with an
 * encoding walker and DecodePlayerRec with a decoding one, so the field order is written once for
 * both directions. InitPlayerRec sets the defaults every new TPlayerRec starts with. recNo and
 * valid are not walked, so they are never stored in the file; ReadPlayer sets them after decoding.
 */
#include "setup/kelvrec/playerrec.h"

#include "setup/kelvrec/recwalk.h"

namespace {

template <typename TCoder, typename TRec>
void WalkPlayer(TCoder& c, TRec& r) {
  c.Text(r.name, 20);
  c.Text(r.realName, 50);
  c.Int(I16, r.hitPoints);
  c.Flag(r.divorcedToday);
  c.Flag(r.hasAmulet);
  c.Int(I16, r.daysGone);
  c.Int(I16, r.maxHitPoints);
  c.Int(I8, r.weaponNum);
  c.Text(r.weaponName, 20);
  c.Flag(r.seenMaster);
  c.Int(I16, r.forestFights);
  c.Int(I16, r.playerFights);
  c.Int(I32, r.gold);
  c.Int(I32, r.bank);
  c.Int(I16, r.defence);
  c.Int(I16, r.strength);
  c.Int(I16, r.charm);
  c.Flag(r.seenDragon);
  c.Flag(r.flirtedInn);
  c.Int(I8, r.level);
  c.Int(U32, r.lastDay);
  c.Text(r.armourName, 20);
  c.Int(I8, r.armourNum);
  c.Flag(r.dead);
  c.Flag(r.atInn);
  c.Int(I16, r.gems);
  c.Int(I32, r.experience);
  c.Text(r.sex, 1);
  c.Flag(r.heardBard);
  c.Int(U32, r.reincarnatedDay);
  c.Int(I16, r.lays);
  c.Flag(r.flag162);
  c.Flag(r.onNow);
  c.Text(r.timeText, 5);
  c.Int(I8, r.charClass);
  c.Flag(r.hasHorse);
  c.Int(I16, r.kids);
  c.Int(I16, r.dragonKills);
  // Each element of skills and dayFlags is its own field, so the array lengths fix the record's
  // layout.
  for (auto& s : r.skills) c.Int(I8, s);
  c.Int(I16, r.marriedTo);
  c.Int(I32, r.goldTransferred);
  c.Int(I16, r.playerKills);
  for (auto& f : r.dayFlags) c.Flag(f);
  c.Int(I8, r.maelisCount);
  c.Flag(r.doneTower);
  c.Flag(r.flag196);
  c.Text(r.text197, 255);
  c.Text(r.text452, 255);
  c.Flag(r.leftBank);
  c.Text(r.text708, 99);
}

}  // namespace

TPlayerRec::TPlayerRec() { InitPlayerRec(*this); }

void InitPlayerRec(TPlayerRec& r) {
  r.name.clear();
  r.realName.clear();
  r.hitPoints = 20;
  r.divorcedToday = false;
  r.hasAmulet = false;
  r.daysGone = 0;
  r.maxHitPoints = 20;
  r.weaponNum = 1;
  r.weaponName = "Stick";
  r.seenMaster = false;
  r.forestFights = 15;
  r.playerFights = 0;
  r.gold = 500;
  r.bank = 0;
  r.defence = 1;
  r.strength = 10;
  r.charm = 1;
  r.seenDragon = false;
  r.flirtedInn = false;
  r.level = 1;
  r.lastDay = 2147483648LL;
  r.armourName = "Coat";
  r.armourNum = 1;
  r.dead = false;
  r.atInn = false;
  r.gems = 0;
  r.experience = 1;
  r.sex = "M";
  r.heardBard = false;
  r.reincarnatedDay = 0;
  r.lays = 0;
  r.flag162 = false;
  r.onNow = false;
  r.timeText = "00:00";
  r.charClass = 0;
  r.hasHorse = false;
  r.kids = 0;
  r.dragonKills = 0;
  for (auto& s : r.skills) s = 0;
  r.marriedTo = -1;
  r.goldTransferred = 0;
  r.playerKills = 0;
  r.dayFlags[0] = false;
  // Of the five day flags, only the second starts true.
  r.dayFlags[1] = true;
  r.dayFlags[2] = false;
  r.dayFlags[3] = false;
  r.dayFlags[4] = false;
  r.maelisCount = 0;
  r.doneTower = false;
  r.flag196 = false;
  r.text197.clear();
  r.text452.clear();
  r.leftBank = false;
  r.text708.clear();
  // recNo -1 marks a record with no place in the file; WritePlayer refuses it rather than write
  // over record 0.
  r.recNo = -1;
  r.valid = false;
}

std::string EncodePlayerRec(const TPlayerRec& rec) {
  TEncodeWalk e;
  WalkPlayer(e, rec);
  return e.w.Bytes();
}

// Fields are decoded into rec in place, and recNo and valid keep whatever the caller had, since
// the walk never touches them.
void DecodePlayerRec(const std::string& bytes, TPlayerRec& rec) {
  TDecodeWalk d(bytes);
  WalkPlayer(d, rec);
}
