// The first half of one conversion: the paths of the KAV file and its work
// folder, the unpacking of the KAV archive into that folder and the model of
// its legacy parts.
//
// The work folder is workDir + "/" + the KAV file's name less its last four
// characters (its extension) + "/". Create refuses, before anything is made, a
// KAV path of kMaxPath bytes or more, an empty workDir, a base name that is
// empty, "." or "..", "ZentSDK30" (the note's cache folders live there) or holds
// a NUL (plain or in the JVM's modified UTF-8), and a work folder path longer
// than kMaxPath - 1 bytes. A KAV path without '/' is a file name of the current
// folder.
//
// Used by one conversion on one thread.
#pragma once

#include <legacy/MakeDCTManager.h>
#include <legacy/XMLInfo.h>

#include <string>

namespace Zent {

class ConvertKavToVem {
 public:
  // The fixed path fields of the converter held 512 bytes each.
  static constexpr size_t kMaxPath = 512;

  ConvertKavToVem();
  // Runs Destroy.
  ~ConvertKavToVem();
  ConvertKavToVem(const ConvertKavToVem&) = delete;
  ConvertKavToVem& operator=(const ConvertKavToVem&) = delete;

  // Fills the paths and makes the part manager. False (nothing made, the paths
  // left empty) for null arguments and the paths refused above.
  bool Create(const char* kavPath, const char* workDir);

  // unzip, then XMLParserStart: true when the note was unpacked and its required
  // parts were found.
  bool ConvertManager(const char* password);
  // Removes what an earlier run left at the work folder (links are removed,
  // never followed), then unpacks the KAV file into it with the password, or
  // without one when it is null. UnzipKAV's result: 0 on success. Before Create:
  // -102.
  int unzip(const char* password);
  // Models the legacy parts of the work folder; true when the required parts
  // were found.
  bool XMLParserStart();
  // The model; null before Create. Owned by the manager.
  XMLInfo* GetXMLInfo() const;
  // Frees the model and the manager and deletes the work folder. Safe to call
  // more than once.
  void Destroy();

  const std::string& kavPath() const { return kavPath_; }
  const std::string& dir() const { return dir_; }
  const std::string& name() const { return name_; }
  const std::string& work() const { return work_; }

 private:
  std::string kavPath_;
  std::string dir_;
  std::string name_;
  std::string work_;
  MakeDCTManager* manager_ = nullptr;
};

}  // namespace Zent
