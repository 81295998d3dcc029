// The object record readers. Knob bytes pick the format version, the page's
// rotation and the scale; the rest is one record of ZENT_FUZZ_KIND (0 the common
// record on a plain object; 1 stroke, 2 text box, 3 image) read into a new object
// on an attached page, which then writes its record and reads it back. Kind 4
// reads a container's frames the way a layer does: u8 type, u16 count, u32 size
// and the record, children's frames after their container's.
#include <stdint.h>
#include <string.h>

#include <memory>
#include <vector>

#include "FuzzSupport.h"
#include "ObjectContext.h"
#include "content/ByteReader.h"
#include "content/ObjectBase.h"
#include "content/ObjectContainer.h"
#include "content/ObjectFactory.h"
#include "content/ObjectImage.h"
#include "content/ObjectStroke.h"
#include "content/ObjectTextBox.h"

#ifndef ZENT_FUZZ_KIND
#error "ZENT_FUZZ_KIND names the object kind of the target"
#endif

namespace {

using Zent::ObjectBase;

struct Params {
  unsigned int version;
  int rotation;
  float scale;
};

std::unique_ptr<ObjectBase> NewObject(int kind) {
  if (kind == 0) {
    auto object = std::make_unique<ObjectBase>();
    if (!object->Construct(ObjectBase::TYPE_IMAGE)) abort();
    return object;
  }
  return std::unique_ptr<ObjectBase>(Zent::ObjectFactory(kind));
}

// Writes the object's record and reads it into a fresh object of its kind.
void RoundTrip(const ObjectBase& object, int kind, zent_fuzz::PageContext* page) {
  int size = object.GetBinarySize();
  if (size <= 0) return;
  std::vector<unsigned char> record(static_cast<size_t>(size));
  if (object.GetBinary(record.data()) < 1) return;
  std::unique_ptr<ObjectBase> again = NewObject(kind);
  if (!again) abort();
  again->OnAttach(page->address());
  again->ApplyBinary(record.data(), 25, size, 1.0f, 0, page->noteWidth,
                     static_cast<int>(page->noteHeight));
  again->OnDetach();
}

std::unique_ptr<ObjectBase> ReadFrame(Zent::ByteReader* reader, unsigned char* base,
                                      const Params& p, int depth) {
  uint8_t type = 0;
  uint16_t count = 0;
  uint32_t size = 0;
  if (depth > 64) return nullptr;
  if (!reader->GetU8(&type) || !reader->GetU16(&count) || !reader->GetU32(&size)) return nullptr;
  if (size > reader->Remaining()) return nullptr;
  unsigned char* record = base + reader->Position();
  reader->Skip(size);
  std::unique_ptr<ObjectBase> object(Zent::ObjectFactory(type));
  if (!object) return nullptr;
  if (!object->ApplyBinary(record, p.version, static_cast<int>(size), p.scale, p.rotation, 800,
                           1200)) {
    return nullptr;
  }
  auto* container = dynamic_cast<Zent::ObjectContainer*>(object.get());
  if (!container) return object;
  for (int i = 0; i < count; i++) {
    std::unique_ptr<ObjectBase> child = ReadFrame(reader, base, p, depth + 1);
    if (!child || !container->AppendObject(child.get())) return nullptr;
    child.release();
  }
  return object;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  zent_fuzz::QuietLog();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  zent_fuzz::Knobs knobs(data, size);
  Params p;
  p.version = knobs.Pick(zent_fuzz::kFormatVersions);
  p.rotation = knobs.Pick(zent_fuzz::kRotations);
  p.scale = knobs.Pick(zent_fuzz::kScales);
  // The readers take a writable record; a copy of its own size shows reads past it.
  std::vector<unsigned char> record(knobs.rest(), knobs.rest() + knobs.rest_size());
  zent_fuzz::PageContext page;

  if (ZENT_FUZZ_KIND == ObjectBase::TYPE_CONTAINER) {
    Zent::ByteReader reader(record.data(), record.size());
    std::unique_ptr<ObjectBase> object = ReadFrame(&reader, record.data(), p, 0);
    if (object) {
      object->OnAttach(page.address());
      object->ClearChangedFlag();
      RoundTrip(*object, ZENT_FUZZ_KIND, &page);
      object->OnDetach();
    }
    return 0;
  }

  std::unique_ptr<ObjectBase> object = NewObject(ZENT_FUZZ_KIND);
  if (!object) abort();
  object->OnAttach(page.address());
  if (object->ApplyBinary(record.empty() ? nullptr : record.data(), p.version,
                          static_cast<int>(record.size()), p.scale, p.rotation, page.noteWidth,
                          static_cast<int>(page.noteHeight))) {
    object->GetDrawnRect();
    RoundTrip(*object, ZENT_FUZZ_KIND, &page);
  }
  object->OnDetach();
  return 0;
}
