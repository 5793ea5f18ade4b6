// The record field codec and the game's record layouts.
//
// Fields of any kinds read from any bytes, written back and read again give
// the same values, and integers come back as the very bytes they were read
// from; a value written saturates to its kind's range and reads back as that;
// every record type decoded from any bytes encodes to its exact size, and
// that encoding decodes and encodes to itself.
#include <fuzzer/FuzzedDataProvider.h>

#include <algorithm>
#include <vector>

#include "fuzzcheck.h"
#include "setup/kelvrec/fieldcodec.h"
#include "setup/kelvrec/monsterrec.h"
#include "setup/kelvrec/playerrec.h"
#include "setup/kelvrec/staterec.h"
#include "setup/kelvrec/trainerrec.h"
#include "setup/kelvrec/weaparmrec.h"

namespace {

// One field of a made-up record layout: type picks integer, text or flag; kind is drawn for every
// field but is read only for integers; width is the field's byte count, which the test sums into
// the layout's total.
struct TField {
  int type;  // 0 integer, 1 text, 2 flag
  TIntKind kind;
  size_t width;
};

// A field's value sits in the member its type uses while the other two keep their defaults, so ==
// can compare all three members whatever the type.
struct TValue {
  int64_t n = 0;
  std::string text;
  bool flag = false;
  bool operator==(const TValue& o) const { return n == o.n && text == o.text && flag == o.flag; }
};

// Reads the fields in order from one reader and reports its final position through used; mode 0
// requires that position to equal the sum of the widths, even for input shorter than the layout.
std::vector<TValue> ReadFields(const std::string& bytes, const std::vector<TField>& fields,
                               size_t* used) {
  TRecReader r(bytes);
  std::vector<TValue> out;
  for (const TField& f : fields) {
    TValue v;
    if (f.type == 0) v.n = r.Int(f.kind);
    if (f.type == 1) v.text = r.Text(f.width);
    if (f.type == 2) v.flag = r.Flag();
    out.push_back(v);
  }
  *used = r.Position();
  return out;
}

std::string WriteFields(const std::vector<TValue>& values, const std::vector<TField>& fields) {
  TRecWriter w;
  for (size_t i = 0; i < fields.size(); ++i) {
    if (fields[i].type == 0) w.Int(fields[i].kind, values[i].n);
    if (fields[i].type == 1) w.Text(values[i].text, fields[i].width);
    if (fields[i].type == 2) w.Flag(values[i].flag);
  }
  return w.Bytes();
}

// Bounds a written integer must be clamped to; the six cases are the kinds that
// ConsumeIntegralInRange(0, 5) produces. Example: a Byte given -7 is expected back as 0, and given
// 300 as 255.
void KindRange(TIntKind kind, int64_t* lo, int64_t* hi) {
  switch (kind) {
    case TIntKind::SignedInteger: *lo = INT32_MIN; *hi = INT32_MAX; return;
    case TIntKind::Integer: *lo = 0; *hi = UINT32_MAX; return;
    case TIntKind::SignedInteger16: *lo = INT16_MIN; *hi = INT16_MAX; return;
    case TIntKind::Integer16: *lo = 0; *hi = UINT16_MAX; return;
    case TIntKind::SignedInteger8: *lo = INT8_MIN; *hi = INT8_MAX; return;
    case TIntKind::Byte: *lo = 0; *hi = UINT8_MAX; return;
  }
}

// Each record is initialised before decoding, so bytes that decode leaves alone start from a known
// state. The first encode must have the layout's size; decoding that output must then encode to
// the same bytes again, while the original input may differ.
template <typename Rec>
void RoundTrip(const std::string& bytes, int size, void (*init)(Rec&),
               std::string (*encode)(const Rec&), void (*decode)(const std::string&, Rec&),
               const char* name) {
  Rec a;
  init(a);
  decode(bytes, a);
  const std::string once = encode(a);
  FUZZ_CHECK(once.size() == static_cast<size_t>(size),
             std::string(name) + " encodes to " + std::to_string(once.size()) + " bytes");
  Rec b;
  init(b);
  decode(once, b);
  FUZZ_CHECK(encode(b) == once, std::string(name) + " changes on decode and encode of " +
                                    FuzzShow(bytes));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  FuzzedDataProvider in(data, size);
  // Mode 2 runs the record layouts, mode 0 checks read-write-read, and mode 1 checks that written
  // values are saturated.
  const int mode = in.ConsumeIntegralInRange(0, 2);
  if (mode == 2) {
    const std::string bytes = in.ConsumeRemainingBytesAsString();
    RoundTrip<TPlayerRec>(bytes, kPlayerRecSize, InitPlayerRec, EncodePlayerRec, DecodePlayerRec,
                          "player");
    RoundTrip<TMonsterRec>(bytes, kMonsterRecSize, InitMonsterRec, EncodeMonsterRec,
                           DecodeMonsterRec, "monster");
    RoundTrip<TWeapArmRec>(bytes, kWeapArmRecSize, InitWeapArmRec, EncodeWeapArmRec,
                           DecodeWeapArmRec, "weapon/armour");
    RoundTrip<TTrainerRec>(bytes, kTrainerRecSize, InitTrainerRec, EncodeTrainerRec,
                           DecodeTrainerRec, "trainer");
    RoundTrip<TStateRec>(bytes, kStateRecSize, InitStateRec, EncodeStateRec, DecodeStateRec,
                         "state");
    return 0;
  }
  std::vector<TField> fields(in.ConsumeIntegralInRange<size_t>(1, 24));
  size_t total = 0;
  for (TField& f : fields) {
    f.type = in.ConsumeIntegralInRange(0, 2);
    f.kind = static_cast<TIntKind>(in.ConsumeIntegralInRange(0, 5));
    // Integers take their kind's width, text takes a drawn 0..40 bytes and a flag takes 1.
    f.width = f.type == 0 ? IntKindWidth(f.kind) : f.type == 1 ? in.ConsumeIntegralInRange(0, 40) : 1;
    total += f.width;
  }
  if (mode == 0) {
    const std::string bytes = in.ConsumeRemainingBytesAsString();
    size_t used = 0;
    const std::vector<TValue> values = ReadFields(bytes, fields, &used);
    FUZZ_CHECK(used == total, "read " + std::to_string(used) + " of " + std::to_string(total));
    const std::string again = WriteFields(values, fields);
    FUZZ_CHECK(again.size() == total, "wrote " + std::to_string(again.size()));
    FUZZ_CHECK(ReadFields(again, fields, &used) == values, "values changed: " + FuzzShow(bytes));
    // The input is cut or zero-padded to the layout's length, so the integer bytes of a short
    // input are compared against zeros. Only integer fields must come back byte for byte; text and
    // flags only need to keep their values.
    std::string padded = bytes.substr(0, std::min(bytes.size(), total));
    padded.resize(total, '\0');
    size_t at = 0;
    for (const TField& f : fields) {
      if (f.type == 0)
        FUZZ_CHECK(again.compare(at, f.width, padded, at, f.width) == 0,
                   "integer bytes changed at " + std::to_string(at) + ": " + FuzzShow(bytes));
      at += f.width;
    }
    return 0;
  }
  std::vector<TValue> values(fields.size());
  std::vector<TValue> want(fields.size());
  for (size_t i = 0; i < fields.size(); ++i) {
    values[i].n = in.ConsumeIntegral<int64_t>();
    values[i].text = in.ConsumeRandomLengthString(50);
    values[i].flag = in.ConsumeBool();
    int64_t lo, hi;
    KindRange(fields[i].kind, &lo, &hi);
    // Clamps the drawn value into its kind's range. Example: SignedInteger8 given 1000 is expected
    // back as 127.
    if (fields[i].type == 0) want[i].n = std::min(std::max(values[i].n, lo), hi);
    if (fields[i].type == 1) {
      // Expected text is the value cut to the field's width with NULs removed. Example: width 3
      // and "a\0bc" give "a\0b", then "ab".
      std::string t = values[i].text.substr(0, fields[i].width);
      t.erase(std::remove(t.begin(), t.end(), '\0'), t.end());
      want[i].text = t;
    }
    if (fields[i].type == 2) want[i].flag = values[i].flag;
  }
  const std::string bytes = WriteFields(values, fields);
  size_t used = 0;
  // The reader's position is not checked here; only the written length and the values read back
  // are.
  FUZZ_CHECK(bytes.size() == total && ReadFields(bytes, fields, &used) == want,
             "written values do not read back saturated");
  return 0;
}
