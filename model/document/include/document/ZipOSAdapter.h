// Zent_ZipOSAdapter: the file-system side of the note archive writer: file times,
// paths, the CRC of a file, adding one file as a member, and the folder walk of
// folder mode. Static operations only. Log tag "Model_Zip".
//
// Paths are UTF-8 and built to their exact length (nothing is cut). Member names
// are stored as given, "/" separated; a name too long for the zip format's 16-bit
// name field fails the call.
#pragma once

#include "document/ZipWriter.h"

namespace Zent {
class String;
}

class Zent_ZipOSAdapter {
 public:
  // The local modification time of path (a trailing "/" removed; the name "-" is
  // not examined) into *date; *dosDate is left untouched. False when stat or
  // localtime fails (*date is then unchanged).
  static bool FileTime(const Zent::String* path, tm_zip_s* date, unsigned long* dosDate);
  static bool FileTime(const char* path, tm_zip_s* date, unsigned long* dosDate);

  // Opens an archive file through the stdio table: append 0 creates or truncates,
  // any other value writes after the bytes of an existing file. Null or empty
  // path: "__ZipOpen : output file path is invalid.", 7; no UTF-8 text: "__ZipOpen :
  // Fail to get file path size.", 7. Null when the file cannot be opened (errno
  // tells why; no code).
  static zipFile CommonZipOpen(const Zent::String* path, int append);

  // A new[] UTF-8 copy of root (null: no memory or no text); freed by DeleteInputRoot.
  static char* ContructInputRoot(const Zent::String* root);
  static void DeleteInputRoot(char* root);
  // A new constructed String of the UTF-8 text, or null (no memory). Caller deletes.
  static Zent::String* ConstructFileName(const char* utf8);
  // A new[] root + "/" + name, or null (no memory). Caller frees with delete[].
  static char* ConstructInputPath(const char* root, const char* name);

  // Whether a member is kept stored because its data are compressed already: true
  // when the text after the last "." is, ASCII letters folded, one of amr, avi, wexl,
  // gif, jpeg, jpg, m4a, mp3, mp4, png, kzv, vem, zip.
  static bool IsCompressedFileName(const Zent::String* path);
  static bool IsCompressedFileName(const char* path);

  // CRC-32 of the whole file read in chunks of the buffer's size into *crc: 0, or -1
  // when the file cannot be opened ("getFileCrc - Fail to open file(%s)", 11, CRC 0)
  // or read ("error in reading (%s)", 11, the CRC so far).
  static int getFileCrc(const char* path, void* buffer, unsigned long size, unsigned long* crc);

  // Adds the file root + "/" + name as the member name: deflated at level 1 when
  // compress, else stored; encrypted when password is not null. True on success.
  // Failures log and (where the message list says so) record a code: a null
  // archive, root or name: 7; the file cannot be opened or read: 11; the member
  // cannot be opened, written or closed: false. A member that failed after it was
  // opened stays in the archive with the data written so far.
  static bool ZipFile(zipFile zf, const char* root, const char* name, const char* password,
                      bool compress);
  // The same through the stream writer, with its own message texts.
  static bool Stream_ZipFile(zipFile zf, const char* root, const char* name, const char* password,
                             bool compress);
  static bool CommonZipFile(zipFile zf, const char* root, const Zent::String* name,
                            const char* password, bool compress);
  static bool CommonStream_ZipFile(zipFile zf, const char* root, const Zent::String* name,
                                   const char* password, bool compress);

  // Adds every regular file below root (or root + "/" + subfolder), in directory
  // listing order, under its path relative to root. Entries are examined with
  // lstat: symbolic links and anything else that is not a regular file or a folder
  // are skipped, so nothing outside the folder is read. Files whose name equals
  // excluded are stored without a password. Folders leave no members. A null root
  // or archive: "ZipDirectory - input root path is invalid", 7; a folder that
  // cannot be opened: false; an entry that cannot be examined: 11.
  static bool CommonZipDirectory(zipFile zf, const char* root, const char* subfolder,
                                 const char* password, const char* excluded);

  // Folder mode's body: inputPath a file (added under its own name, always deflated)
  // or a folder (walked). stat fails: "Zip2 - (stat(inputPath, &file_stat) != 0)",
  // 11. The caller closes the archive in every case. unused is not consulted.
  static bool CommonZip(const char* inputPath, zipFile zf, const char* password,
                        const char* excluded, bool unused);

  Zent_ZipOSAdapter() = delete;

 private:
  static bool __AddFile(zipFile zf, const char* root, const char* name, const char* password,
                        bool compress, bool stream);
};

// Forwarders over the adapter.
bool filetime(const Zent::String* path, tm_zip_s* date, unsigned long* dosDate);
zipFile __ZipOpen(const Zent::String* path, int append);
bool ZipDirectory(zipFile zf, const char* root, const char* subfolder, const char* password,
                  const char* excluded);
