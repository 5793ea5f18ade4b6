// Record files: fixed-size records read and written in place.
//
// On a file of any bytes and any record size, whole records are counted as
// the size says, every read is exactly one record (the file's bytes, zeros
// past its end), and writes land at their record: the file afterwards holds
// the old bytes with each written record replaced (cut or zero-padded), the
// gap before a record past the end filled with zeros.
#include <fuzzer/FuzzedDataProvider.h>

#include "fuzzcheck.h"
#include "setup/kelvrec/recfile.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  FuzzedDataProvider in(data, size);
  const int recSize = in.ConsumeIntegralInRange(1, 64);
  const std::string start = in.ConsumeRandomLengthString(1024);
  const std::string path = FuzzScratchDir() + "rec.bin";
  FuzzWriteFile(path, start);
  std::string model = start;
  {
    TRecFile f(path, recSize);
    FUZZ_CHECK(f.Count() == static_cast<int>(model.size() / recSize), "count of " +
                                                                          FuzzShow(start));
    while (in.remaining_bytes()) {
      const int n = in.ConsumeIntegralInRange(0, 40);
      const size_t at = static_cast<size_t>(n) * recSize;
      if (in.ConsumeBool()) {
        std::string want = at < model.size() ? model.substr(at, recSize) : std::string();
        want.resize(recSize, '\0');
        FUZZ_CHECK(f.ReadRec(n) == want, "record " + std::to_string(n));
      } else {
        std::string rec = in.ConsumeRandomLengthString(2 * recSize);
        f.WriteRec(n, rec);
        rec.resize(recSize, '\0');
        if (model.size() < at + recSize) model.resize(at + recSize, '\0');
        model.replace(at, recSize, rec);
        FUZZ_CHECK(f.Count() == static_cast<int>(model.size() / recSize), "count after writes");
      }
    }
  }
  FUZZ_CHECK(FuzzReadFile(path) == model, "the file's bytes after the writes");
  return 0;
}
