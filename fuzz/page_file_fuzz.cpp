// The page file: knob bytes pick the note's format version and width; the rest
// is a page file, whose header is read into a page attached to a read-only note
// context and whose layers are then loaded from the file the header's id names,
// as a stored note's pages are read back.
#include <stdint.h>
#include <unistd.h>

#include <string>

#include "FuzzSupport.h"
#include "base/String.h"
#include "content/MediaFileManager.h"
#include "content/ModelText.h"
#include "content/PageDoc.h"
#include "content/ReservedData.h"
#include "base/StringUtf8.h"

namespace {

constexpr unsigned int kNoteVersions[] = {25, 24, 20, 18, 13, 7, 6, 2, 1};
constexpr int kNoteWidths[] = {1080, 800, 1440, 32};

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  zent_fuzz::QuietLog();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  zent_fuzz::Knobs knobs(data, size);
  const unsigned int version = knobs.Pick(kNoteVersions);
  const int width = knobs.Pick(kNoteWidths);
  zent_fuzz::RemoveTree("note");
  mkdir("note", 0700);
  mkdir("note/media", 0700);
  zent_fuzz::WriteFileOrDie("note/input.page", knobs.rest(), knobs.rest_size());
  {
    Zent::String dir;
    if (!dir.Construct("note")) abort();
    Zent::MediaFileManager media;
    if (!media.Construct(&dir)) abort();
    Zent::ReservedData context;
    context.mediaFileManager = &media;
    context.internalDirectory = new Zent::String();
    context.internalDirectory->Construct("note");
    context.cacheName = new Zent::String();
    context.cacheName->Construct("note");
    context.noteWidth = width;
    context.noteHeight = width * 1.4f;
    context.ownerThreadId = static_cast<long>(Zent::GetThreadSelfId());
    context.readOnly = true;

    auto* page = new Zent::PageDoc();
    if (!page->Construct()) abort();
    page->OnAttach(reinterpret_cast<long>(&context));
    Zent::String path;
    if (!path.Construct("note/input.page")) abort();
    if (page->LoadHeader(&path, width, version, false, false)) {
      // The layers are read from the page's own file, named by its id.
      Zent::StringUtf8 id;
      if (page->GetId() && id.Construct(page->GetId(), true)) {
        std::string own = std::string("note/") + id.Get() + ".page";
        if (own != "note/input.page") {
          zent_fuzz::WriteFileOrDie(own, knobs.rest(), knobs.rest_size());
        }
        zent_fuzz::CheckNothingElse(".", {"note"});
        page->LoadObject();
      }
    }
    page->OnClose();
    page->OnDetach();
    delete page;
  }
  zent_fuzz::CheckNothingElse(".", {"note"});
  zent_fuzz::RemoveTree("note");
  return 0;
}
