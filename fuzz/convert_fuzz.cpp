// The whole conversion of a KAV file: unpacking, the legacy parts, the note
// built from them and saved as a VEM file, without a password and with one.
// Shapes have no renderer here (no JVM), as when the bridge answers nothing.
// The work folder and the note's cache folder must be gone afterwards, and
// nothing may appear beside them.
#include <stdint.h>
#include <unistd.h>

#include "FuzzSupport.h"
#include "NoteContext.h"
#include "convert/Convert.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  zent_fuzz::QuietLog();
  zent_fuzz::StartEngine("app");
  mkdir("work", 0700);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  zent_fuzz::WriteFileOrDie("input.kav", data, size);
  const char* const passwords[] = {nullptr, "sample-Pass1"};
  for (const char* password : passwords) {
    {
      Zent::Convert convert;
      convert.ConvertKAV("input.kav", "out.vem", "work", password, nullptr, 1440, 2560);
    }
    unlink("out.vem");
    zent_fuzz::CheckNothingElse(".", {"input.kav", "app", "sdcard", "work"});
    zent_fuzz::CheckNothingElse("work", {});
  }
  return 0;
}
