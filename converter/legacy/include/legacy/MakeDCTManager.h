// Walks an unpacked legacy note and reads each known part into its model.
//
// Parts are recognised by their exact path relative to the work folder and
// must be regular files; folders are walked by their real type (links are
// never followed). The conversion may go on only when the main part, its
// relationship list, the font, settings and styles parts were all found.
#pragma once

#include "legacy/XMLInfo.h"

namespace Zent {

class MakeDCTManagerImpl;

class MakeDCTManager {
 public:
  MakeDCTManager();
  // Runs Destroy.
  ~MakeDCTManager();
  MakeDCTManager(const MakeDCTManager&) = delete;
  MakeDCTManager& operator=(const MakeDCTManager&) = delete;

  // Makes the XMLInfo with its ten empty models, sets its media folder to
  // workFolder + "vardo/" (a '/' is put between them when workFolder lacks
  // one) and walks the folder. True only when the five required parts were
  // all found. False too for a null or empty folder, or one whose media folder
  // path would not fit in 511 bytes (then nothing is walked). A second Create
  // first destroys what the first one made.
  bool Create(const char* workFolder);

  // Walks one folder (the work folder or one below it): its real folders
  // recursively, its regular files through RequestXMLParser. Entries whose
  // path would exceed 511 bytes are passed over.
  void getFileNameInFolder(const char* folder);

  // Recognises one file of the work folder by its relative path and has it
  // read into its model; any other file is ignored. A part found sets its
  // flag whether or not the file could be read.
  void RequestXMLParser(const char* path);

  // Frees the ten models and the XMLInfo; the flags are cleared.
  void Destroy();

  // The model; null before Create and after Destroy. Still owned here.
  XMLInfo* GetXMLInfo() const;

  bool IsVardoXmlFound() const;      // "vardo/vardo.xml"
  bool IsVardoXmlRelsFound() const;  // "vardo/_rels/vardo.xml.rels"
  bool IsFontXmlFound() const;       // "vardo/font.xml"
  bool IsSettingsXmlFound() const;   // "vardo/settings.xml"
  bool IsStylesXmlFound() const;     // "vardo/styles.xml"

 private:
  MakeDCTManagerImpl* mImpl;
};

}  // namespace Zent
