// The note archive's zip writer: local headers, member data (stored or raw
// deflate, optionally with traditional encryption), the central directory and the
// end record. The same body serves two outputs through a table of I/O functions:
// the file writer (zipOpen, zipOpen2: stdio files) and the stream writer
// (Stream_zipOpen2: an IOutputStream). Every field is written as an explicit
// little-endian 16- or 32-bit value.
//
// An archive goes open -> (open member -> write -> close member)* -> closed.
// Opening a member while another is open closes the open one first; zipClose closes
// an open member, writes the central directory and the end record, closes the
// output through its table (a stream is left open) and frees the archive, whatever
// the outcome.
//
// The output must allow seeking back: after a member's data the writer patches the
// CRC and sizes into its local header (no data descriptor is written).
//
// Limits of the format without its 64-bit records: sizes and offsets of 32 bits and
// at most 65,535 members. A member, an output position or a member count beyond them
// fails the call (ZENT_ZIP_PARAMERROR) instead of writing wrapped values; so does a
// name, extra field or comment longer than 65,535 bytes.
//
// Results: ZENT_ZIP_OK (0), ZENT_ZIP_ERRNO (-1, an I/O error), ZENT_ZIP_PARAMERROR
// (-102, a bad argument, also a method other than 0 or 8), ZENT_ZIP_INTERNALERROR
// (-104, no memory). One archive is used by one thread.
#pragma once

#include <stdint.h>

namespace Zent {
class IOutputStream;
}

enum {
  ZENT_ZIP_OK = 0,
  ZENT_ZIP_ERRNO = -1,
  ZENT_ZIP_PARAMERROR = -102,
  ZENT_ZIP_INTERNALERROR = -104,
};

// append values of zipOpen.
enum {
  ZENT_ZIP_APPEND_CREATE = 0,  // create or truncate the file
  ZENT_ZIP_APPEND_AFTER = 1,   // open an existing file and write after its bytes
};

// Broken-down local time of a member (tm_mon 0-11, tm_year years since 1900).
struct tm_zip_s {
  unsigned int tm_sec;
  unsigned int tm_min;
  unsigned int tm_hour;
  unsigned int tm_mday;
  unsigned int tm_mon;
  unsigned int tm_year;
};

struct zip_fileinfo {
  tm_zip_s tmz_date;
  // An MS-DOS date and time (date << 16 | time); when non-zero it is used as it is,
  // otherwise it is encoded from tmz_date.
  unsigned long dosDate;
  unsigned long internal_fa;
  unsigned long external_fa;
};

// The table of I/O functions an archive writes through. stream is what open
// returned (for the stream writer the IOutputStream itself).
struct Zent_ZipFileFunc {
  // mode: one of the append values. Null on failure.
  void* (*open)(void* opaque, const char* path, int mode);
  // Writes all size bytes; the count written (less than size on failure).
  unsigned long (*write)(void* opaque, void* stream, const void* buffer, unsigned long size);
  // The position, -1 on failure.
  long long (*tell)(void* opaque, void* stream);
  // origin 0, 1, 2 as for fseek; 0 on success.
  int (*seek)(void* opaque, void* stream, long long offset, int origin);
  // Ends the output; 0 on success.
  int (*close)(void* opaque, void* stream);
  void* opaque;
};

typedef struct zent_zip_archive* zipFile;

// Fills the stdio table ("wb" to create, "r+b" to write after existing bytes).
void Zent_FillFopenFileFunc(Zent_ZipFileFunc* funcs);

// The file writer. globalcomment is ignored (archives carry their comment in
// zipClose). Null when the file cannot be opened or memory runs out.
zipFile zipOpen(const char* path, int append);
zipFile zipOpen2(const char* path, int append, const char** globalcomment,
                 const Zent_ZipFileFunc* funcs);
// The stream writer: positions are the stream's Tell values. The stream is not
// owned and never closed by the writer.
zipFile Stream_zipOpen2(Zent::IOutputStream* stream, int append, const char** globalcomment);

// Opens a member. name (null: "-") is stored as given; method 0 (stored) or 8
// (deflate, at level); raw: the caller hands data already compressed and closes
// with zipCloseFileInZipRaw; windowBits, memLevel, strategy go to deflateInit2;
// password (null: none) encrypts the member, whose header check bytes take
// crcForCrypting (the CRC-32 of the whole member, known beforehand). The general
// purpose flags are flagBase, the level's bits (1: 6, 2: 4, 8 and 9: 2), bit 0 when
// encrypted, and bit 11 (UTF-8 names) always.
int zipOpenNewFileInZip4(zipFile file, const char* name, const zip_fileinfo* info,
                         const void* extraLocal, unsigned int extraLocalSize,
                         const void* extraGlobal, unsigned int extraGlobalSize, const char* comment,
                         int method, int level, int raw, int windowBits, int memLevel, int strategy,
                         const char* password, unsigned long crcForCrypting,
                         unsigned long versionMadeBy, unsigned long flagBase);
int zipOpenNewFileInZip3(zipFile file, const char* name, const zip_fileinfo* info,
                         const void* extraLocal, unsigned int extraLocalSize,
                         const void* extraGlobal, unsigned int extraGlobalSize, const char* comment,
                         int method, int level, int raw, int windowBits, int memLevel, int strategy,
                         const char* password, unsigned long crcForCrypting);
int zipOpenNewFileInZip2(zipFile file, const char* name, const zip_fileinfo* info,
                         const void* extraLocal, unsigned int extraLocalSize,
                         const void* extraGlobal, unsigned int extraGlobalSize, const char* comment,
                         int method, int level, int raw);
int zipOpenNewFileInZip(zipFile file, const char* name, const zip_fileinfo* info,
                        const void* extraLocal, unsigned int extraLocalSize,
                        const void* extraGlobal, unsigned int extraGlobalSize, const char* comment,
                        int method, int level);
int Stream_zipOpenNewFileInZip3(zipFile file, const char* name, const zip_fileinfo* info,
                                const void* extraLocal, unsigned int extraLocalSize,
                                const void* extraGlobal, unsigned int extraGlobalSize,
                                const char* comment, int method, int level, int raw, int windowBits,
                                int memLevel, int strategy, const char* password,
                                unsigned long crcForCrypting);

// Adds length bytes to the open member.
int zipWriteInFileInZip(zipFile file, const void* buffer, unsigned int length);
int Stream_zipWriteInFileInZip(zipFile file, const void* buffer, unsigned int length);
// Finishes the open member: final CRC and sizes into both headers.
int zipCloseFileInZip(zipFile file);
int Stream_zipCloseFileInZip(zipFile file);
// The same for a raw member, whose uncompressed size and CRC the caller gives.
int zipCloseFileInZipRaw(zipFile file, unsigned long uncompressedSize, unsigned long crc32);
// Closes an open member, writes the central directory and the end record with the
// comment (null or a negative length: none; the length is not measured) and frees
// the archive.
int zipClose(zipFile file, const char* comment, int commentLength);
int Stream_zipClose(zipFile file, const char* comment, int commentLength);

// MS-DOS date (high 16 bits) and time (low 16 bits) of a broken-down time: time =
// sec / 2 + min * 32 + hour * 2048, date = mday + (mon + 1) * 32 + (year - 80) * 512.
// A year before 1980 counts as 1980 and one after 2107 as 2107, the range of the
// format's 7 year bits. An all-zero time gives date 0x0020, time 0.
unsigned long Zent_ZipDosDate(const tm_zip_s* date);
