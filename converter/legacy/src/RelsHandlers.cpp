// The three relationship lists share one kind of handler.
#include "HandlerSupport.h"
#include "legacy/PartHandlers.h"

namespace Zent {

// The handler signatures carry no context, so these globals name the model each pair fills. While
// one is null, its pair does nothing.
MakeDCTVardoXmlRels* mMakeDCTVardoXmlRels = nullptr;
MakeDCTMasterXmlRels* mMakeDCTMasterXmlRels = nullptr;
MakeDCTSettingsXmlRels* mMakeDCTSettingsXmlRels = nullptr;

namespace {

// Opens a new entry before handing over the attributes, so that they belong to this relationship
// and not to the previous one.
void RelsStart(MakeDCTRelsXml* model, const char* name, const XMLParser_attribute_set* attributes) {
  if (!model || !IsElement(name, "Relationship")) return;
  model->InitRelationship();
  InputAttributes(model, name, attributes);
}

// The parser also calls the end handler for a self-closing "<Relationship .../>", so such an
// element is stored too. Entries are pushed in file order, and the lookup by position depends on
// that.
void RelsEnd(MakeDCTRelsXml* model, const char* name) {
  if (model && IsElement(name, "Relationship")) model->PushBackRelationship();
}

}  // namespace

void vardoxmlrels_handler_startElement(const char* name,
                                       const XMLParser_attribute_set* attributes) {
  RelsStart(mMakeDCTVardoXmlRels, name, attributes);
}

void vardoxmlrels_handler_endElement(const char* name, const char*) {
  RelsEnd(mMakeDCTVardoXmlRels, name);
}

void masterxmlrels_handler_startElement(const char* name,
                                        const XMLParser_attribute_set* attributes) {
  RelsStart(mMakeDCTMasterXmlRels, name, attributes);
}

void masterxmlrels_handler_endElement(const char* name, const char*) {
  RelsEnd(mMakeDCTMasterXmlRels, name);
}

void settingsxmlrels_handler_startElement(const char* name,
                                          const XMLParser_attribute_set* attributes) {
  RelsStart(mMakeDCTSettingsXmlRels, name, attributes);
}

void settingsxmlrels_handler_endElement(const char* name, const char*) {
  RelsEnd(mMakeDCTSettingsXmlRels, name);
}

}  // namespace Zent
