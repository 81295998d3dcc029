// Zent::Convert: one conversion of a KAV file into a VEM file, from end to end.
//
// ConvertKAV unpacks the KAV file into its work folder (ConvertKavToVem.h), has
// its legacy parts modelled, has the note built (MakeNoteDoc.h) with workDir as
// the note's application directory, saves it to vemPath, carries over the
// favourite flag and, when a password was given, locks the saved note with it.
// The work folder and the note's cache folder are gone afterwards, on every
// road; "<workDir>/ZentSDK30" is made when missing (with its ".nomedia") and
// removed again when this call made it and nothing else was left in it.
//
// Refused before anything is made (null): a null kavPath, vemPath or workDir,
// an empty vemPath, a target width or height of 0 or less, a vemPath or workDir
// that the engine's String does not hold byte for byte (not UTF-8, or holding a
// Java NUL: the note would be written under another path), and the paths
// ConvertKavToVem::Create refuses. Conversions are serialised by one
// process-wide lock: the legacy model's scans and the shape bridge's context
// are process-wide.
//
// Nothing here logs a password or the settings part's password fields.
#pragma once

#include <jni.h>
#include <legacy/XMLInfo.h>

namespace Zent {

class NoteDoc;

class Convert {
 public:
  // The application name of converted notes.
  static constexpr const char* kAppName = "Vardo3G";

  Convert();
  // Deletes a note left under construction.
  ~Convert();
  Convert(const Convert&) = delete;
  Convert& operator=(const Convert&) = delete;

  // vemPath itself on success, null on failure. password null: none (an
  // unlocked KAV file); otherwise the KAV file is unpacked with it and the VEM
  // file locked with it.
  const char* ConvertKAV(const char* kavPath, const char* vemPath, const char* workDir,
                         const char* password, jobject context, int targetWidth, int targetHeight);

  // NoteFile::SetFavorite on vemPath with the legacy favourite flag: set when
  // "vd:pageFavorite" starts with '1'.
  bool SetFavorite(const char* vemPath, const XMLInfo* model);
  // False for a null password, else NoteFile::Lock with appDir.
  bool SetPassword(const char* appDir, const char* vemPath, const char* password);
  // Hands the legacy cover image to the stored note: the file found with
  // "_coverimage_" in its path is renamed, its "kav_coverimage_" marker's first
  // three characters becoming "1_i", and given to NoteFile::SetCoverImage. The
  // conversion does not call it.
  bool SetCoverImage(const char* appDir, const char* vemPath, const char* password,
                     const XMLInfo* model);

 private:
  NoteDoc* mNoteDoc = nullptr;
};

}  // namespace Zent
