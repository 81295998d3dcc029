// The legacy part handlers through the walk of an unpacked note: the input is
// cut at NUL bytes into the parts below, in this order (an absent piece leaves
// its part out; an empty one writes an empty file), which the walk finds and
// reads into their models; the stroke part is read on its own.
#include <stdint.h>
#include <string.h>

#include <string>

#include "FuzzSupport.h"
#include "legacy/MakeDCTDrawingdata.h"
#include "legacy/MakeDCTManager.h"
#include "legacy/PartParsers.h"

namespace {

const char* const kParts[] = {
    "vardo/vardo.xml",     "vardo/_rels/vardo.xml.rels", "vardo/font.xml",
    "vardo/settings.xml",  "vardo/styles.xml",           "vardo/master.xml",
    "vardo/_rels/master.xml.rels", "vardo/field.xml",    "vardo/_rels/settings.xml.rels",
    "vardo/numbering.xml", "vardo/drawingdata1",
};

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  zent_fuzz::QuietLog();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string work = "note";
  zent_fuzz::RemoveTree(work);
  mkdir(work.c_str(), 0700);
  mkdir((work + "/vardo").c_str(), 0700);
  mkdir((work + "/vardo/_rels").c_str(), 0700);
  size_t pos = 0;
  for (const char* part : kParts) {
    if (pos > size) break;
    const uint8_t* end = static_cast<const uint8_t*>(memchr(data + pos, 0, size - pos));
    size_t length = end ? static_cast<size_t>(end - (data + pos)) : size - pos;
    zent_fuzz::WriteFileOrDie(work + "/" + part, data + pos, length);
    pos += length + 1;
  }

  {
    Zent::MakeDCTManager manager;
    manager.Create(work.c_str());
    manager.Destroy();
  }
  {
    Zent::MakeDCTDrawingdata strokes;
    strokes.Create();
    Zent::Create_Drawingdata(&strokes, (work + "/vardo/drawingdata1").c_str());
    strokes.Destroy();
  }
  zent_fuzz::RemoveTree(work);
  return 0;
}
