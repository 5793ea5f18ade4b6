/*
 * Converts a weapon or armour record to and from bytes through WalkWeapArm, one field walk shared
 * by both directions. InitWeapArmRec empties the name and zeroes the numbers.
 */
#include "setup/kelvrec/weaparmrec.h"

#include "setup/kelvrec/recwalk.h"

namespace {

template <typename TCoder, typename TRec>
void WalkWeapArm(TCoder& c, TRec& r) {
  c.Text(r.name, 20);
  c.Int(U32, r.price);
  c.Int(U32, r.bonus);
}

}  // namespace

void InitWeapArmRec(TWeapArmRec& r) {
  r.name.clear();
  r.price = 0;
  r.bonus = 0;
}

std::string EncodeWeapArmRec(const TWeapArmRec& rec) {
  TEncodeWalk e;
  WalkWeapArm(e, rec);
  return e.w.Bytes();
}

void DecodeWeapArmRec(const std::string& bytes, TWeapArmRec& rec) {
  TDecodeWalk d(bytes);
  WalkWeapArm(d, rec);
}
