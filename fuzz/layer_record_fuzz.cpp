// The layer record: knob bytes pick the page file's format version, rotation and
// scale; the rest is read as a layer record from a file into an attached empty
// layer, which then writes its record and reads it back.
#include <stdint.h>

#include "FuzzSupport.h"
#include "ObjectContext.h"
#include "base/File.h"
#include "content/LayerDoc.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  zent_fuzz::QuietLog();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  zent_fuzz::Knobs knobs(data, size);
  const unsigned int version = knobs.Pick(zent_fuzz::kFormatVersions);
  const int rotation = knobs.Pick(zent_fuzz::kRotations);
  const float scale = knobs.Pick(zent_fuzz::kScales);
  zent_fuzz::WriteFileOrDie("layer.dat", knobs.rest(), knobs.rest_size());
  zent_fuzz::PageContext page;
  bool loaded = false;
  {
    Zent::LayerDoc layer;
    if (!layer.Construct(0)) abort();
    layer.OnAttach(&page);
    Zent::File in;
    if (!in.Construct("layer.dat", "rb")) abort();
    loaded = layer.Load(&in, version, scale, rotation, 800, 1200);
    if (loaded) {
      Zent::File out;
      if (!out.Construct("again.dat", "wb")) abort();
      loaded = layer.Save(&out);
    }
  }
  if (loaded) {
    Zent::LayerDoc layer;
    if (!layer.Construct(0)) abort();
    layer.OnAttach(&page);
    Zent::File in;
    if (!in.Construct("again.dat", "rb")) abort();
    layer.Load(&in, 25, 1.0f, 0, 800, 1200);
  }
  return 0;
}
