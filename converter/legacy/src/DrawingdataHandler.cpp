/*
 * Collects a stroke file into the current model: a "stroke" start tag clears the working stroke,
 * each "event" inside is added to it at once, and the end tag appends the finished stroke; with no
 * model set, tags are ignored.
 */
#include "HandlerSupport.h"
#include "legacy/PartHandlers.h"

namespace Zent {

MakeDCTDrawingdata* mMakeDCTDrawingdata = nullptr;

void Drawingdata_handler_startElement(const char* name, const XMLParser_attribute_set* attributes) {
  MakeDCTDrawingdata* model = mMakeDCTDrawingdata;
  if (!model || !name) return;
  if (IsElement(name, "stroke")) {
    model->InitStroke();
    InputAttributes(model, name, attributes);
  } else if (IsElement(name, "event")) {
    model->InitEvent();
    InputAttributes(model, name, attributes);
    // Taken once every attribute is in, so "event_time" may come anywhere.
    model->PushBackEvent();
  }
}

void Drawingdata_handler_endElement(const char* name, const char*) {
  if (mMakeDCTDrawingdata && IsElement(name, "stroke")) mMakeDCTDrawingdata->PushBackStroke();
}

}  // namespace Zent
