/*
 * Gathers strokes through one working stroke and one working event, which attributes fill field by
 * field before a copy is appended. Events go into the working stroke and strokes into the finished
 * list, so a stroke must be pushed after its events. Unknown elements and attributes are ignored.
 */
#include "legacy/MakeDCTDrawingdata.h"

#include <string_view>

#include "ModelText.h"

namespace Zent {

using Stroke = MakeDCTDrawingdata::stroke;
using Event = MakeDCTDrawingdata::event;

class MakeDCTDrawingdataImpl {
 public:
  MakeDCTDrawingdata* self = nullptr;
  std::vector<Stroke> strokes;
  Stroke stroke{};
  Event event{};
  // True once the working event has received an "event_time"; PushBackEvent depends on it.
  bool eventTimeRead = false;
};

MakeDCTDrawingdata::MakeDCTDrawingdata() : mImpl(new MakeDCTDrawingdataImpl) {}

MakeDCTDrawingdata::~MakeDCTDrawingdata() { delete mImpl; }

bool MakeDCTDrawingdata::Create() {
  mImpl->self = this;
  return true;
}

void MakeDCTDrawingdata::Destroy() {
  std::vector<Stroke>().swap(mImpl->strokes);
  mImpl->stroke = Stroke{};
  mImpl->event = Event{};
  mImpl->eventTimeRead = false;
}

void MakeDCTDrawingdata::InitStroke() { mImpl->stroke = Stroke{}; }

void MakeDCTDrawingdata::InitEvent() {
  mImpl->event = Event{};
  mImpl->eventTimeRead = false;
}

void MakeDCTDrawingdata::InputDCTinfo(const char* element, const char* attribute,
                                      const char* value) {
  if (!element || !attribute || !value) return;
  std::string_view e(element);
  std::string_view a(attribute);
  if (e == "stroke") {
    Stroke& s = mImpl->stroke;
    if (a == "type") s.type = ModelText::Decimal(value);
    if (a == "color") s.color = ModelText::UnsignedDecimal(value);
    if (a == "alpha") s.alpha = ModelText::Decimal(value);
    if (a == "width") s.width = ModelText::Decimal(value);
    if (a == "meta_state") s.meta_state = ModelText::Decimal(value);
  } else if (e == "event") {
    Event& ev = mImpl->event;
    if (a == "x") ev.x = ModelText::Float(value);
    if (a == "y") ev.y = ModelText::Float(value);
    if (a == "pressure") ev.pressure = ModelText::Float(value);
    if (a == "event_time") {
      ev.event_time = ModelText::UnsignedDecimal(value);
      mImpl->eventTimeRead = true;
    }
  }
}

// Drops an event that had no "event_time" and returns false. Clearing the flag keeps a second call
// from appending the same event again.
bool MakeDCTDrawingdata::PushBackEvent() {
  if (!mImpl->eventTimeRead) return false;
  mImpl->stroke.events.push_back(mImpl->event);
  mImpl->eventTimeRead = false;
  return true;
}

// The working stroke keeps its contents after the copy, so without InitStroke the next stroke
// would start with these events.
void MakeDCTDrawingdata::PushBackStroke() { mImpl->strokes.push_back(mImpl->stroke); }

const std::vector<Stroke>& MakeDCTDrawingdata::GetStrokes() const { return mImpl->strokes; }

}  // namespace Zent
