// Handlers of the font, field, settings, styles and numbering parts.
#include "HandlerSupport.h"
#include "legacy/PartHandlers.h"

namespace Zent {

// Targets of the handler pairs below, held globally because the callbacks get no context argument;
// a null pointer turns its pair off.
MakeDCTFontXml* mMakeDCTFontXml = nullptr;
MakeDCTFieldXml* mMakeDCTFieldXml = nullptr;
MakeDCTSettingsXml* mMakeDCTSettingsXml = nullptr;
MakeDCTStylesXml* mMakeDCTStylesXml = nullptr;
MakeDCTNumberingXml* mMakeDCTNumberingXml = nullptr;

void fontxml_handler_startElement(const char* name, const XMLParser_attribute_set* attributes) {
  MakeDCTFontXml* model = mMakeDCTFontXml;
  // Other elements of the font part are ignored here, attributes included. An entry is open from
  // its start tag to the matching end tag.
  if (!model || !IsElement(name, "vd:font")) return;
  model->InitFontXmlDCTInfo();
  InputAttributes(model, name, attributes);
}

void fontxml_handler_endElement(const char* name, const char*) {
  if (mMakeDCTFontXml && IsElement(name, "vd:font")) mMakeDCTFontXml->PushBackFontXmlDCTInfo();
}

void fieldxml_handler_startElement(const char* name, const XMLParser_attribute_set* attributes) {
  MakeDCTFieldXml* model = mMakeDCTFieldXml;
  if (!model || !name) return;
  if (IsElement(name, "vd:field")) model->InitFieldXmlDCTInfo();
  // Attributes of inner elements go in as well, not just those of "vd:field": a link target sits
  // on a nested "vd:linkTarget", between the opening and the storing of its field.
  InputAttributes(model, name, attributes);
}

void fieldxml_handler_endElement(const char* name, const char*) {
  if (mMakeDCTFieldXml && IsElement(name, "vd:field")) mMakeDCTFieldXml->PushBackFieldXmlDCTInfo();
}

void settingsxml_handler_startElement(const char* name, const XMLParser_attribute_set* attributes) {
  MakeDCTSettingsXml* model = mMakeDCTSettingsXml;
  if (!model || !name) return;
  // Only "vd:vardoRecord" opens an entry; the attributes of other settings elements go straight to
  // the model.
  if (IsElement(name, "vd:vardoRecord")) model->InitVoiceMemoRid();
  InputAttributes(model, name, attributes);
}

void settingsxml_handler_endElement(const char* name, const char*) {
  if (mMakeDCTSettingsXml && IsElement(name, "vd:vardoRecord")) {
    mMakeDCTSettingsXml->PushBackVoiceMemoRid();
  }
}

void stylesxml_handler_startElement(const char* name, const XMLParser_attribute_set* attributes) {
  MakeDCTStylesXml* model = mMakeDCTStylesXml;
  if (!model || !name) return;
  if (IsElement(name, "vd:pPr")) {
    model->InitpPr();
  } else if (IsElement(name, "vd:rPr")) {
    model->InitrPr();
  } else if (IsElement(name, "vd:u")) {
    // For underline, italic and bold the presence of the element is the whole signal; their
    // attributes are not passed on.
    model->SetUnderline();
  } else if (IsElement(name, "vd:i")) {
    model->SetItalic();
  } else if (IsElement(name, "vd:b")) {
    model->SetBold();
  } else {
    InputAttributes(model, name, attributes);
  }
}

// The parser reports an end for self-closing tags too, so "<vd:pPr/>" is opened and stored in
// turn.
void stylesxml_handler_endElement(const char* name, const char*) {
  MakeDCTStylesXml* model = mMakeDCTStylesXml;
  if (!model) return;
  if (IsElement(name, "vd:pPr")) model->PushBackpPr();
  if (IsElement(name, "vd:rPr")) model->PushBackrPr();
}

void numberingxml_handler_startElement(const char* name,
                                       const XMLParser_attribute_set* attributes) {
  MakeDCTNumberingXml* model = mMakeDCTNumberingXml;
  if (!model || !IsElement(name, "vd:bulletOrgType")) return;
  model->InitNumberingXmlDCTInfo();
  // The value sits on the element itself: "<vd:bulletOrgType vd:val="5"/>" stores one entry
  // holding 5.
  InputAttributes(model, name, attributes);
}

void numberingxml_handler_endElement(const char* name, const char*) {
  if (mMakeDCTNumberingXml && IsElement(name, "vd:bulletOrgType")) {
    mMakeDCTNumberingXml->PushBackNumberingXmlDCTInfo();
  }
}

}  // namespace Zent
