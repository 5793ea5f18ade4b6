/*
 * WalkState lists state.bin's fields once, in file order and with their kinds. EncodeStateRec and
 * DecodeStateRec run that one list through the two walkers, and the constructor takes its defaults
 * from InitStateRec.
 */
#include "setup/kelvrec/staterec.h"

#include "setup/kelvrec/recwalk.h"

namespace {

template <typename TCoder, typename TRec>
void WalkState(TCoder& c, TRec& r) {
  c.Text(r.latestHero, 20);
  c.Int(I16, r.odanMarriedTo);
  c.Int(I16, r.linnetMarriedTo);
  c.Int(U32, r.daysRunning);
  c.Int(I16, r.wonBy);
  c.Int(U32, r.state30);
  c.Int(I16, r.state34);
  c.Int(I32, r.lostGold);
}

}  // namespace

TStateRec::TStateRec() { InitStateRec(*this); }

void InitStateRec(TStateRec& r) {
  r.latestHero = "Master Halvard";
  r.odanMarriedTo = -1;
  r.linnetMarriedTo = -1;
  r.daysRunning = 0;
  r.wonBy = -1;
  r.state30 = 0;
  r.state34 = 0;
  r.lostGold = 100;
}

std::string EncodeStateRec(const TStateRec& rec) {
  TEncodeWalk e;
  WalkState(e, rec);
  return e.w.Bytes();
}

// Every field is overwritten, so none of rec's earlier values survive a decode.
void DecodeStateRec(const std::string& bytes, TStateRec& rec) {
  TDecodeWalk d(bytes);
  WalkState(d, rec);
}
