/*
 * Keeps a monster record's field order in one template, WalkMonster. EncodeMonsterRec runs it with
 * an encoding walker and DecodeMonsterRec with a decoding one, so both directions handle the same
 * fields in the same order.
 */
#include "setup/kelvrec/monsterrec.h"

#include "setup/kelvrec/recwalk.h"

namespace {

template <typename TCoder, typename TRec>
void WalkMonster(TCoder& c, TRec& r) {
  c.Text(r.name, 60);
  c.Int(I32, r.strength);
  c.Int(I32, r.gold);
  c.Text(r.weapon, 60);
  c.Int(I32, r.experience);
  c.Int(I32, r.hitPoints);
  c.Text(r.deathLine, 100);
}

}  // namespace

TMonsterRec::TMonsterRec() { InitMonsterRec(*this); }

void InitMonsterRec(TMonsterRec& r) {
  r.name.clear();
  r.strength = 5;
  r.gold = 500;
  r.weapon = "Fists";
  r.experience = 1;
  r.hitPoints = 1;
  r.deathLine = "It falls, and moves no more.";
}

std::string EncodeMonsterRec(const TMonsterRec& rec) {
  TEncodeWalk e;
  WalkMonster(e, rec);
  return e.w.Bytes();
}

void DecodeMonsterRec(const std::string& bytes, TMonsterRec& rec) {
  TDecodeWalk d(bytes);
  WalkMonster(d, rec);
}
