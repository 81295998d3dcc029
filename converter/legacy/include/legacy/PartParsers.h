// One operation per legacy part: records the part's model for its handlers,
// opens the file, runs the part's scan and closes it again.
//
// Each returns 0, whether or not the file could be opened; a file that cannot
// be opened is not scanned and leaves the model as it was. Whether a part was
// found is the caller's business (MakeDCTManager). The models are not owned
// and must outlive the call.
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

namespace Zent {

int Create_VardoXml(MakeDCTVardoXml* model, const char* path);                // generic scan
int Create_VardoXmlRels(MakeDCTVardoXmlRels* model, const char* path);        // generic scan
int Create_MasterXml(MakeDCTMasterXml* model, const char* path);              // master filter
int Create_MasterXmlRels(MakeDCTMasterXmlRels* model, const char* path);      // generic scan
int Create_FontXml(MakeDCTFontXml* model, const char* path);                  // font filter
int Create_FieldXml(MakeDCTFieldXml* model, const char* path);                // generic scan
int Create_SettingsXml(MakeDCTSettingsXml* model, const char* path);          // generic scan
int Create_SettingsXmlRels(MakeDCTSettingsXmlRels* model, const char* path);  // generic
int Create_StylesXml(MakeDCTStylesXml* model, const char* path);              // generic scan
int Create_NumberingXml(MakeDCTNumberingXml* model, const char* path);        // numbering filter
// A stroke file of a page (reached through the main relationships).
int Create_Drawingdata(MakeDCTDrawingdata* model, const char* path);  // generic scan

}  // namespace Zent
