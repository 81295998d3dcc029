// NoteUnzip: reads note archives: extracts every member, or one named member, of a
// note file (by path) or of a stream into a folder, optionally with a password, and
// tells whether a member is encrypted. Log tag "Model_Unzip".
//
// Paths by file go through the path reader, which decrypts with whatever password
// it is given without testing it: a wrong password shows as damaged data or a CRC
// mismatch (error 11), and a stored member may leave its wrongly decrypted file
// behind. Streams go through the stream reader (StreamUnzip.h), which tests the
// password (error 17). With either, a non-null password (even empty) reads every
// member but the excluded one as encrypted.
//
// Members keep their paths: folders inside the archive become folders under the
// destination, which should exist (members at the top level are written straight
// into it). Extraction stops at the first failing member; members extracted before
// it stay. Leading separators of a name are dropped; members whose names would
// still lead outside the destination, or whose path would not fit, are skipped; names longer than 255 bytes fail the extraction (see
// UnzipOSAdapter.h). Extracted files get the member's time (two-second precision).
//
// Every Unzip returns true when the extraction succeeded; otherwise it records 17
// for a wrong password (stream reader) and 11 for any other failure of the
// extraction, after the error log line.
//
// Two-phase: Construct opens a stream archive for the instance Unzip, which consumes
// it (closes it whatever the outcome; a second Unzip fails with 11). One NoteUnzip
// is used by one thread.
#pragma once

namespace Zent {

class String;
class IInputStream;
class NoteUnzipImpl;

class NoteUnzip {
 public:
  NoteUnzip();
  // Closes a stream archive that is still open.
  ~NoteUnzip();

  NoteUnzip(const NoteUnzip&) = delete;
  NoteUnzip& operator=(const NoteUnzip&) = delete;

  // Opens the stream archive and probes the member fileName (bytes compared
  // exactly) with password (null: none): the member must be encrypted exactly when a
  // password is given, and the password's check bytes must match. On success the
  // archive is at its first member. Failures (the archive is closed and the object
  // stays unconstructed): a second call, 4; null stream, "Construct - (stream ==
  // NULL)", 7; memory, 2; "Construct - Cannot open stream" (the reader recorded 13
  // or 2); member not found, "Construct - file %s not found in the zipfile\n"
  // (engineering mode only), 11; its header unreadable, "Construct - error %d with
  // zipfile in unzGetCurrentFileInfo\n", 11; "Construct - ((file_info.flag & 0x01)
  // == 0 && password != NULL)" or "Construct - ((file_info.flag & 0x01) != 0 &&
  // password == NULL)", 17; the member does not open, 17 for a wrong password, else
  // 11; its close fails, "Construct - error %d with zipfile in
  // unzCloseCurrentFile\n", 17 or 11. Going back to the first member fails:
  // "Construct - Fail to go to the first file", 11, with the archive left open.
  bool Construct(IInputStream* stream, const char* fileName, const char* password);

  // Extracts every member of the archive opened by Construct into destDir, then
  // closes it. excludedName (may be null) names the member opened without the
  // password (the cover image). Not constructed: 8; null or empty destDir: "Unzip1 -
  // dest directory is invalid.", 7; memory: 2.
  bool Unzip(const String* destDir, const char* password, bool overwrite,
             const String* excludedName);

  // One member of a stream. Null stream, "Unzip4 - stream is invalid."; null or empty
  // destDir, "Unzip4 - destDir is invalid."; null or empty fileName, "Unzip4 -
  // fileName is invalid."; each 7. Memory: 2. "Cannot open stream" (the reader
  // recorded 13 or 2). A member not in the archive: 11.
  static bool Unzip(IInputStream* stream, const String* destDir, const String* fileName,
                    const char* password, bool overwrite);

  // Every member of a note file. Null or empty path: "Unzip2 - (zipfilename ==
  // NULL)", 7; destDir: "Unzip2 - destDir is invalid", 7; memory: 2; the archive
  // does not open: a diagnostic ("Unzip2 - Cannot unzip \"%s\" file" and a hex dump
  // of the file's first bytes, or "  @ File not exist \"%s\""), 11.
  static bool Unzip(const String* zipFilePath, const String* destDir, const char* password,
                    bool overwrite, const String* excludedName);

  // One member of a note file: "Unzip3 - zipfilename is invalid.", "Unzip3 - destDir
  // is invalid.", "Unzip3 - fileName is invalid.", each 7; memory: 2; the archive
  // does not open: the diagnostic, 11. A member not in the archive: 11.
  static bool Unzip(const String* zipFilePath, const String* destDir, const String* fileName,
                    const char* password, bool overwrite);

  // True when member fileName of the note file carries flag bit 0 (encrypted).
  // Null or empty path: "IsFileLock : zip file path is invalid.", 7; null fileName:
  // "IsFileLock : file name is invalid.", 7; the archive does not open: the
  // diagnostic, 11; the member cannot be found or read: 8. Each gives false.
  static bool IsFileLock(const String* zipFilePath, const char* fileName);

 private:
  static bool __Finish(int result);
  static void __LogOpenFailure(const char* operation, const String* path);

  NoteUnzipImpl* impl_;
};

}  // namespace Zent
