/*
 * Converts a master's trainers.bin record to and from bytes. Encoding and decoding both run the
 * one field walk, so they always agree on field order and width. A freshly built TTrainerRec gets
 * its values from InitTrainerRec.
 */
#include "setup/kelvrec/trainerrec.h"

#include "setup/kelvrec/recwalk.h"

namespace {

// TRec is const when encoding and mutable when decoding. Any change to a field here changes the
// file layout for both directions at once.
template <typename TCoder, typename TRec>
void WalkTrainer(TCoder& c, TRec& r) {
  c.Text(r.name, 30);
  c.Text(r.weapon, 20);
  c.Text(r.beatenLine, 50);
  c.Text(r.readyLine1, 50);
  c.Text(r.readyLine2, 50);
  c.Int(I16, r.strength);
  c.Int(I16, r.hitPoints);
  c.Int(I16, r.hpGained);
  c.Int(I16, r.strGained);
  c.Int(I16, r.defGained);
  c.Int(I32, r.expNeeded);
}

}  // namespace

TTrainerRec::TTrainerRec() { InitTrainerRec(*this); }

void InitTrainerRec(TTrainerRec& r) {
  r.name.clear();
  r.weapon = "Fists";
  r.beatenLine = "Well struck! You have earned your next level.";
  r.readyLine1 = "So you would test &PWE against me?";
  r.readyLine2 = "Then come, and show me what you have learned.";
  r.strength = 5;
  r.hitPoints = 1;
  r.hpGained = 1;
  r.strGained = 1;
  r.defGained = 1;
  r.expNeeded = 1;
}

std::string EncodeTrainerRec(const TTrainerRec& rec) {
  TEncodeWalk e;
  WalkTrainer(e, rec);
  return e.w.Bytes();
}

void DecodeTrainerRec(const std::string& bytes, TTrainerRec& rec) {
  TDecodeWalk d(bytes);
  WalkTrainer(d, rec);
}
