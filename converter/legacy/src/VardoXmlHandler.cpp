/*
 * Fills the main part's model from tag events: a start tag opens a page, object, line or run, and
 * its end tag stores it. Both handlers share one global model and do nothing while it is null.
 * Text comes only with an end tag, so the end handler is the place that delivers it.
 */
#include <android/log.h>

#include "HandlerSupport.h"
#include "legacy/PartHandlers.h"

namespace Zent {

MakeDCTVardoXml* mMakeDCTVardoXml = nullptr;

void vardoxml_handler_startElement(const char* name, const XMLParser_attribute_set* attributes) {
  MakeDCTVardoXml* model = mMakeDCTVardoXml;
  if (!model || !name) return;
  __android_log_print(ANDROID_LOG_WARN, nullptr, "vardoxml_handler_startElement <%s>", name);
  if (IsElement(name, "vd:page")) {
    model->InitPage();
    __android_log_print(ANDROID_LOG_WARN, nullptr, "vardoxml page open (index %d)",
                        model->GetPageIndex());
  } else if (IsElement(name, "vd:VardoObj")) {
    model->InitVardoObj();
  } else if (IsElement(name, "vd:l")) {
    model->InitL();
  } else if (IsElement(name, "vd:r")) {
    model->InitR();
  } else if (IsElement(name, "vd:paraend")) {
    model->SetParaend();
  }
  // Runs after the opening call, so that attributes reach the new item; elements without a branch,
  // such as "vd:pgSz", are passed on here as well.
  InputAttributes(model, name, attributes);
}

void vardoxml_handler_endElement(const char* name, const char* text) {
  MakeDCTVardoXml* model = mMakeDCTVardoXml;
  if (!model || !name) return;
  __android_log_print(ANDROID_LOG_WARN, nullptr, "vardoxml_handler_endElement </%s>", name);
  if (IsElement(name, "vd:page")) {
    model->PushBackPage();
    // The index moves on only once the page is stored.
    model->IncreasePageIndex();
    __android_log_print(ANDROID_LOG_WARN, nullptr, "vardoxml page pushed (count %d)",
                        model->GetPageIndex());
  } else if (IsElement(name, "vd:VardoObj")) {
    model->PushBackVardoObj();
  } else if (IsElement(name, "vd:l")) {
    model->PushBackL();
  } else if (IsElement(name, "vd:r")) {
    model->PushBackR();
  } else if (IsElement(name, "vd:t") || IsElement(name, "vd:bulletText")) {
    model->InputDCTinfo(name, name, text ? text : "");
  }
}

}  // namespace Zent
