// The bundle record read into a bundle, written again and read back.
#include <stdint.h>

#include <vector>

#include "FuzzSupport.h"
#include "base/Bundle.h"

// Checks that what the bundle reader accepts can be written and read again. A refused record just
// ends the run; after an accepted one, a broken round trip aborts, which the fuzzer reports as a
// finding.
extern "C" int LLVMFuzzerInitialize(int*, char***) {
  zent_fuzz::QuietLog();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > static_cast<size_t>(INT32_MAX)) return 0;
  Zent::Bundle bundle;
  if (!bundle.Construct()) abort();
  std::vector<unsigned char> record(data, data + size);
  int used = -1;
  if (!bundle.ApplyBinary(record.data(), static_cast<int>(record.size()), &used)) return 0;
  if (used < 0 || static_cast<size_t>(used) > size) abort();
  int n = bundle.GetBinarySize();
  if (n < 0) return 0;
  std::vector<unsigned char> out(static_cast<size_t>(n));
  if (!bundle.GetBinary(out.data())) abort();
  Zent::Bundle again;
  if (!again.Construct()) abort();
  // The second parse must use up exactly the n bytes written, so writer and reader have to agree
  // on the length.
  if (!again.ApplyBinary(out.data(), n, &used) || used != n) abort();
  Zent::Bundle copy;
  if (!copy.Construct()) abort();
  bundle.Copy(&copy);
  return 0;
}
