/*
 * Turns parser callbacks into calls on the master page model behind the global pointer; while that
 * is null, events are ignored. Start tags reset and fill the working entries and end tags push
 * them, so an object nested in a page is stored before the page is copied.
 */
#include "HandlerSupport.h"
#include "legacy/PartHandlers.h"

namespace Zent {

MakeDCTMasterXml* mMakeDCTMasterXml = nullptr;

void masterxml_handler_startElement(const char* name, const XMLParser_attribute_set* attributes) {
  MakeDCTMasterXml* model = mMakeDCTMasterXml;
  if (!model || !name) return;
  if (IsElement(name, "vd:page")) {
    model->InitPage();  // the page's own attributes are not read
  } else if (IsElement(name, "vd:VardoObj")) {
    model->InitVardoObj();
    InputAttributes(model, name, attributes);
  } else if (IsElement(name, "vd:pagePr") || IsElement(name, "v:imagedata")) {
    InputAttributes(model, name, attributes);
  }
}

void masterxml_handler_endElement(const char* name, const char*) {
  MakeDCTMasterXml* model = mMakeDCTMasterXml;
  if (!model || !name) return;
  if (IsElement(name, "vd:page")) {
    model->PushBackPage();
    model->IncreasePageIndex();
  } else if (IsElement(name, "vd:VardoObj")) {
    model->PushBackVardoObj();
  }
}

}  // namespace Zent
