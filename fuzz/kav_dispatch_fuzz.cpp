// An unpacked note's dispatch: the input is unpacked as a KAV file and the walk
// reads every known part of what came out into its model.
#include <stdint.h>

#include "FuzzSupport.h"
#include "kav/UnzipKAV.h"
#include "legacy/MakeDCTManager.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  zent_fuzz::QuietLog();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  zent_fuzz::WriteFileOrDie("input.kav", data, size);
  zent_fuzz::RemoveTree("out");
  // A failing entry ends the unpacking; what came out before it is walked all the same.
  UnzipKAV::unzip("input.kav", "out/", nullptr);
  zent_fuzz::CheckNothingElse(".", {"input.kav", "out"});
  {
    Zent::MakeDCTManager manager;
    manager.Create("out/");
  }
  zent_fuzz::CheckNothingElse(".", {"input.kav", "out"});
  zent_fuzz::RemoveTree("out");
  return 0;
}
