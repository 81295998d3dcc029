// The KAV unpacker: the lock test, and the unpacking of the input as a KAV file
// without a password and with one, into a fresh folder that is then deleted
// again. Nothing may appear beside the input and that folder.
#include <stdint.h>

#include "FuzzSupport.h"
#include "kav/UnzipKAV.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  zent_fuzz::QuietLog();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  zent_fuzz::WriteFileOrDie("input.kav", data, size);
  UnzipKAV::IsFileLock("input.kav");
  const char* const passwords[] = {nullptr, "sample-Pass1"};
  for (const char* password : passwords) {
    zent_fuzz::RemoveTree("out");
    UnzipKAV::unzip("input.kav", "out/", password);
    zent_fuzz::CheckNothingElse(".", {"input.kav", "out"});
    UnzipKAV::RemoveCachFolder("out");
    zent_fuzz::RemoveTree("out");
  }
  return 0;
}
