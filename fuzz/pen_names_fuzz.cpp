// The pen-name table record read into a table, written again and read back.
#include <stdint.h>

#include <vector>

#include "FuzzSupport.h"
#include "content/StringIDManager.h"

// Requires a table to accept its own output: rejected input ends the run quietly, but after an
// accepted record a negative size, failed write or failed reread aborts.
extern "C" int LLVMFuzzerInitialize(int*, char***) {
  zent_fuzz::QuietLog();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  Zent::StringIDManager table;
  if (!table.Construct()) abort();
  std::vector<char> record(data, data + size);
  if (!table.ApplyBinary(record.data(), record.size())) return 0;
  int n = table.GetBinarySize();
  if (n < 0) abort();
  // With n at 0 the buffer still holds two bytes, so out.data() points at real storage.
  std::vector<char> out(static_cast<size_t>(n < 2 ? 2 : n));
  if (!table.GetBinary(out.data())) abort();
  Zent::StringIDManager again;
  if (!again.Construct()) abort();
  if (n > 0 && !again.ApplyBinary(out.data(), static_cast<size_t>(n))) abort();
  return 0;
}
