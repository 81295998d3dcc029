// Element handlers of the legacy parts: one start/end pair per part family.
// They turn the scanner's tags into records of the part models.
//
// The handlers reach their model only through the process-wide pointers
// below, which the part's Create_ operation (legacy/PartParsers.h) sets just
// before its scan; so only one scan, and one conversion, may run at a time.
#pragma once

#include "legacy/MakeDCTDrawingdata.h"
#include "legacy/MakeDCTFieldXml.h"
#include "legacy/MakeDCTFontXml.h"
#include "legacy/MakeDCTMasterXml.h"
#include "legacy/MakeDCTNumberingXml.h"
#include "legacy/MakeDCTRelsXml.h"
#include "legacy/MakeDCTSettingsXml.h"
#include "legacy/MakeDCTStylesXml.h"
#include "legacy/MakeDCTVardoXml.h"
#include "legacy/XMLParser.h"

namespace Zent {

// Not owned; they keep pointing at the last models they were set to.
extern MakeDCTVardoXml* mMakeDCTVardoXml;
extern MakeDCTVardoXmlRels* mMakeDCTVardoXmlRels;
extern MakeDCTMasterXml* mMakeDCTMasterXml;
extern MakeDCTMasterXmlRels* mMakeDCTMasterXmlRels;
extern MakeDCTFontXml* mMakeDCTFontXml;
extern MakeDCTFieldXml* mMakeDCTFieldXml;
extern MakeDCTSettingsXml* mMakeDCTSettingsXml;
extern MakeDCTSettingsXmlRels* mMakeDCTSettingsXmlRels;
extern MakeDCTStylesXml* mMakeDCTStylesXml;
extern MakeDCTNumberingXml* mMakeDCTNumberingXml;
extern MakeDCTDrawingdata* mMakeDCTDrawingdata;

// Main part: pages, objects, lines and runs; writes a warning-level trace line
// for every tag and for each page opened and appended.
void vardoxml_handler_startElement(const char* name, const XMLParser_attribute_set* attributes);
void vardoxml_handler_endElement(const char* name, const char* text);

void vardoxmlrels_handler_startElement(const char* name, const XMLParser_attribute_set* attributes);
void vardoxmlrels_handler_endElement(const char* name, const char* text);

void masterxml_handler_startElement(const char* name, const XMLParser_attribute_set* attributes);
void masterxml_handler_endElement(const char* name, const char* text);

void masterxmlrels_handler_startElement(const char* name,
                                        const XMLParser_attribute_set* attributes);
void masterxmlrels_handler_endElement(const char* name, const char* text);

void fontxml_handler_startElement(const char* name, const XMLParser_attribute_set* attributes);
void fontxml_handler_endElement(const char* name, const char* text);

void fieldxml_handler_startElement(const char* name, const XMLParser_attribute_set* attributes);
void fieldxml_handler_endElement(const char* name, const char* text);

void settingsxml_handler_startElement(const char* name, const XMLParser_attribute_set* attributes);
void settingsxml_handler_endElement(const char* name, const char* text);

void settingsxmlrels_handler_startElement(const char* name,
                                          const XMLParser_attribute_set* attributes);
void settingsxmlrels_handler_endElement(const char* name, const char* text);

void stylesxml_handler_startElement(const char* name, const XMLParser_attribute_set* attributes);
void stylesxml_handler_endElement(const char* name, const char* text);

void numberingxml_handler_startElement(const char* name, const XMLParser_attribute_set* attributes);
void numberingxml_handler_endElement(const char* name, const char* text);

void Drawingdata_handler_startElement(const char* name, const XMLParser_attribute_set* attributes);
void Drawingdata_handler_endElement(const char* name, const char* text);

}  // namespace Zent
