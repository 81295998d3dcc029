// The note archive's path reader: the input as a note file, every member
// extracted without a password and with one, one named member on its own, and
// the lock question. Nothing may appear beside the input and the destination.
#include <stdint.h>

#include "FuzzSupport.h"
#include "base/String.h"
#include "document/NoteUnzip.h"

namespace {

struct Text {
  explicit Text(const char* s) {
    if (!value.Construct(s)) abort();
  }
  Zent::String value;
};

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  zent_fuzz::QuietLog();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using Zent::NoteUnzip;
  zent_fuzz::WriteFileOrDie("input.note", data, size);
  Text path("input.note"), dest("out"), member("note.note"), cover("cover.png");
  NoteUnzip::IsFileLock(&path.value, "note.note");
  const char* const passwords[] = {nullptr, "sample-Pass1"};
  for (const char* password : passwords) {
    zent_fuzz::RemoveTree("out");
    mkdir("out", 0700);
    NoteUnzip::Unzip(&path.value, &dest.value, password, true, &cover.value);
    zent_fuzz::CheckNothingElse(".", {"input.note", "out"});
  }
  zent_fuzz::RemoveTree("out");
  mkdir("out", 0700);
  NoteUnzip::Unzip(&path.value, &dest.value, &member.value, nullptr, true);
  zent_fuzz::CheckNothingElse(".", {"input.note", "out"});
  zent_fuzz::RemoveTree("out");
  return 0;
}
