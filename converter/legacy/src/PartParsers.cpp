/*
 * Each Create function stores its model in the global pointer for that kind of part and then scans
 * the file at the given path with the matching pair of handlers. RunScan is not given the model,
 * so the global has to be set first, and two scans of the same kind must not overlap. Master, font
 * and numbering parts have scan functions of their own, while the others share startParse. What
 * was read is left in the caller's model.
 */
#include "legacy/PartParsers.h"

#include "legacy/PartHandlers.h"
#include "legacy/XMLParser.h"

namespace Zent {

namespace {

// The shared signature lets RunScan take either startParse or a scan function for one kind of
// part.
typedef bool (*ScanFunction)(XMLParser_main*);

// Opens, scans and closes one part; the model pointer is already set.
int RunScan(const char* path, XMLParser_startElement start, XMLParser_endElement end,
            ScanFunction scan) {
  // The handler lives in this stack frame and is passed by address, so scanning and closing have
  // to finish before the function returns.
  XMLParser_handler handler{start, end};
  XMLParser_main* main = new XMLParser_main;
  // The parser is closed only when createParser succeeded, but the object itself is deleted on
  // both paths. If it fails, no handler is set and the model gets no events from this call.
  if (createParser(main, path)) {
    setHandler(main, &handler);
    scan(main);
    closeParser(main);
  }
  delete main;
  return 0;
}

}  // namespace

int Create_VardoXml(MakeDCTVardoXml* model, const char* path) {
  // The pointer is not cleared after the scan; it keeps naming this model until the next call for
  // the same kind of part replaces it. The caller keeps ownership, as nothing here deletes the
  // model.
  mMakeDCTVardoXml = model;
  return RunScan(path, vardoxml_handler_startElement, vardoxml_handler_endElement, startParse);
}

int Create_VardoXmlRels(MakeDCTVardoXmlRels* model, const char* path) {
  mMakeDCTVardoXmlRels = model;
  return RunScan(path, vardoxmlrels_handler_startElement, vardoxmlrels_handler_endElement,
                 startParse);
}

int Create_MasterXml(MakeDCTMasterXml* model, const char* path) {
  mMakeDCTMasterXml = model;
  return RunScan(path, masterxml_handler_startElement, masterxml_handler_endElement,
                 startParseForMasterXml);
}

int Create_MasterXmlRels(MakeDCTMasterXmlRels* model, const char* path) {
  mMakeDCTMasterXmlRels = model;
  return RunScan(path, masterxmlrels_handler_startElement, masterxmlrels_handler_endElement,
                 startParse);
}

int Create_FontXml(MakeDCTFontXml* model, const char* path) {
  mMakeDCTFontXml = model;
  return RunScan(path, fontxml_handler_startElement, fontxml_handler_endElement,
                 startParseForFontXml);
}

int Create_FieldXml(MakeDCTFieldXml* model, const char* path) {
  mMakeDCTFieldXml = model;
  return RunScan(path, fieldxml_handler_startElement, fieldxml_handler_endElement, startParse);
}

int Create_SettingsXml(MakeDCTSettingsXml* model, const char* path) {
  mMakeDCTSettingsXml = model;
  return RunScan(path, settingsxml_handler_startElement, settingsxml_handler_endElement,
                 startParse);
}

int Create_SettingsXmlRels(MakeDCTSettingsXmlRels* model, const char* path) {
  mMakeDCTSettingsXmlRels = model;
  return RunScan(path, settingsxmlrels_handler_startElement, settingsxmlrels_handler_endElement,
                 startParse);
}

int Create_StylesXml(MakeDCTStylesXml* model, const char* path) {
  mMakeDCTStylesXml = model;
  return RunScan(path, stylesxml_handler_startElement, stylesxml_handler_endElement, startParse);
}

int Create_NumberingXml(MakeDCTNumberingXml* model, const char* path) {
  mMakeDCTNumberingXml = model;
  return RunScan(path, numberingxml_handler_startElement, numberingxml_handler_endElement,
                 startParseForNumberingXml);
}

int Create_Drawingdata(MakeDCTDrawingdata* model, const char* path) {
  mMakeDCTDrawingdata = model;
  return RunScan(path, Drawingdata_handler_startElement, Drawingdata_handler_endElement,
                 startParse);
}

}  // namespace Zent
