// Zent_UnzipOSAdapter and the extraction routines of the note archive reader: the
// file-system side (folders, output files, file times, opening an archive by path)
// and the extraction of members into a destination folder, which is one body run
// over either reader: the path reader (the unzip API of "unzip.h") or the stream
// reader (StreamUnzip.h, the Stream_ twins). Log tag "Model_Unzip".
//
// Extraction never writes outside the destination. Leading "/" and "\" of a name
// are dropped (an absolute name lands under the destination). A member is skipped
// (nothing written, result 0, the extraction goes on) when its name then holds
// "../", has a ".." component (either separator), holds a NUL byte, or when
// destination + "/" + name does not fit 1,023 bytes. A member whose name is longer
// than 255 bytes is refused: the extraction ends with ZENT_UNZ_BADZIPFILE (-103).
//
// Output files are created (mode 0666 under the umask, as fopen makes them) without
// following a symbolic link at their place: with overwrite on such a member fails
// with -1; with it off the link counts as an existing file and stays, like any
// file or folder already at a member's path. A member of another compression
// method than stored or deflate is refused before it is opened, with
// ZENT_UNZ_BADZIPFILE. The loop is the base library's ArchiveExtract, run with the
// note reader's rules.
//
// Results: 0, the reader's codes (StreamUnzip.h; the path reader's UNZ_ codes have
// the same values), -1 for an output file that cannot be created or written, 2 for a
// member not found. A member whose data end before its stated size fails with the
// CRC code (-105) on either reader.
#pragma once

#include <stdio.h>

#include "document/StreamUnzip.h"
#include "unzip.h"

namespace Zent {
class String;
}

class Zent_UnzipOSAdapter {
 public:
  // Sets the access and modification times of path to the member's broken-down
  // date (tm_year the full year), read as local time with daylight saving left to
  // the system. dosDate is not consulted. Failures are ignored.
  static void ChangeFileDate(const char* path, unsigned long dosDate, tm_unz date);
  // One mkdir with mode 0777; its result.
  static int MyMkdir(const char* path);
  // fopen.
  static FILE* OpenFile(const char* path, const char* mode);
  // Opens an archive by path through the path reader. A path that yields no UTF-8
  // text (or an empty one): "__UnzipOpen : Fail to get file path size.", 7; no
  // memory: 2. Null also when the reader cannot open the file (no code).
  static unzFile CommonUnzOpen(const Zent::String* path);

  Zent_UnzipOSAdapter() = delete;
};

// Creates every missing folder of path (one trailing "/" dropped): 1 when the walk
// completes, 0 for an empty path, a missing parent that cannot be made ("couldn't
// create directory %s. errno = %d" in engineering mode), or no memory (2).
int makedir(const char* path);
int mymkdir(const char* path);
void change_file_date(const char* path, unsigned long dosDate, tm_unz date);
FILE* __FileOpen(const char* path, const char* mode);
// Null or empty path: "__UnzipOpen : zip file path is invalid.", 7; then as
// CommonUnzOpen.
unzFile __UnzipOpen(const Zent::String* path);

// Every member, in archive order, into destination; the first non-zero result ends
// the walk and is returned. withoutPath: members are written under their file names
// only (folder members create nothing). overwrite: existing files are replaced;
// otherwise whatever stands at a member's path (file, folder or link) stays and the
// member is skipped. password: null for none; the
// member whose name equals excluded (may be null) is opened without it.
int do_extract(unzFile uf, const char* destination, int withoutPath, int overwrite,
               const char* password, const char* excluded);
// The member of that name (bytes compared exactly): 2 when there is none.
int do_extract_onefile(unzFile uf, const char* destination, const char* name, int withoutPath,
                       int overwrite, const char* password);
// The current member.
int do_extract_currentfile(unzFile uf, const char* destination, const int* withoutPath,
                           int* overwrite, const char* password, const char* excluded);

int Stream_do_extract(Stream_unzFile uf, const char* destination, int withoutPath, int overwrite,
                      const char* password, const char* excluded);
int Stream_do_extract_onefile(Stream_unzFile uf, const char* destination, const char* name,
                              int withoutPath, int overwrite, const char* password);
int Stream_do_extract_currentfile(Stream_unzFile uf, const char* destination,
                                  const int* withoutPath, int* overwrite, const char* password,
                                  const char* excluded);
