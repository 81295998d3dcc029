// The model of the legacy parts of one unpacked note: one model per part and
// the two paths the document builder needs. Owned by MakeDCTManager.
#pragma once

#include "legacy/MakeDCTFieldXml.h"
#include "legacy/MakeDCTFontXml.h"
#include "legacy/MakeDCTMasterXml.h"
#include "legacy/MakeDCTNumberingXml.h"
#include "legacy/MakeDCTRelsXml.h"
#include "legacy/MakeDCTSettingsXml.h"
#include "legacy/MakeDCTStylesXml.h"
#include "legacy/MakeDCTVardoXml.h"

namespace Zent {

struct XMLInfo {
  // All ten exist (empty when their part is missing) while the manager lives.
  MakeDCTVardoXml* vardoXml;
  MakeDCTVardoXmlRels* vardoXmlRels;
  MakeDCTMasterXml* masterXml;
  MakeDCTMasterXmlRels* masterXmlRels;
  MakeDCTFontXml* fontXml;
  MakeDCTFieldXml* fieldXml;
  MakeDCTSettingsXml* settingsXml;
  MakeDCTSettingsXmlRels* settingsXmlRels;
  MakeDCTStylesXml* stylesXml;
  MakeDCTNumberingXml* numberingXml;
  // The work folder followed by "vardo/": relationship targets are resolved
  // against it.
  char mMediaDirPath[512];
  // The last file found whose path within the work folder contains
  // "_coverimage_"; empty when there is none.
  char mCoverImagePath[512];
};

}  // namespace Zent
