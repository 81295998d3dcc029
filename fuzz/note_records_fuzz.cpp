// The note's own records, read by a new note from its cache folder:
// ZENT_FUZZ_RECORD 1 the note header ("note.note"), 2 the page order
// ("pageIdInfo.dat"), 3 the attached-file index ("attach/attachInfo.dat"). The
// note is closed and its folder deleted after each input.
#include <stdint.h>

#include <string>

#include "FuzzSupport.h"
#include "NoteContext.h"
#include "NoteDocImpl.h"
#include "base/String.h"
#include "document/NoteDoc.h"

#ifndef ZENT_FUZZ_RECORD
#error "ZENT_FUZZ_RECORD names the record of the target"
#endif

namespace {

class Note : public Zent::NoteDoc {
 public:
  Zent::NoteDocImpl* impl() const { return impl_; }
};

std::string Folder(const Zent::NoteDoc& note) {
  Zent::String out;
  if (!out.Construct() || !note.GetInternalDirectory(&out)) abort();
  return Zent::Utf8Of(&out);
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  zent_fuzz::QuietLog();
  zent_fuzz::StartEngine("app");
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  Zent::String app;
  if (!app.Construct("app")) abort();
  Note note;
  if (!note.Construct(&app, 1080, 1527)) abort();
  const std::string folder = Folder(note);
  Zent::NoteDocImpl* impl = note.impl();
  switch (ZENT_FUZZ_RECORD) {
    case 1:
      zent_fuzz::WriteFileOrDie(folder + "/note.note", data, size);
      impl->LoadNote(false);
      break;
    case 2: {
      zent_fuzz::WriteFileOrDie(folder + "/pageIdInfo.dat", data, size);
      impl->LoadPageIdInfo();
      break;
    }
    case 3: {
      zent_fuzz::WriteFileOrDie(folder + "/attach/attachInfo.dat", data, size);
      Zent::String dir;
      if (!dir.Construct(folder.c_str())) abort();
      impl->LoadNote_AttachFile(&dir);
      break;
    }
  }
  note.Close(true);
  zent_fuzz::CheckNothingElse(".", {"app", "sdcard"});
  return 0;
}
