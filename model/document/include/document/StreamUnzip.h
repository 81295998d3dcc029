// The stream zip reader: reads a zip archive (the records the note archive writer
// produces, and those of common zip tools) through an IInputStream's Read, Tell and
// Seek. The call set mirrors the path reader's unzip API so that the extraction code
// runs over either.
//
// Every record is read byte by byte, little-endian, at a position checked against
// the stream's size first; every length taken from the archive is checked in 64 bits
// against the record that holds it. Members are walked in central directory order
// and each header lies after the one before it, so no archive can send a walk round
// in a loop. Local headers and member data must lie before the central directory.
//
// The archive may follow other bytes in the same stream: the distance between where
// the end record says the central directory ends and where the record really is, is
// added to every offset.
//
// Encrypted members (traditional zip cipher) are read with a password, which is
// tested: the last bytes of the decrypted 12-byte header must match the member's
// CRC-32 (bits 16-31), or, for a member written with a data descriptor (flag bit 3),
// the high byte of its MS-DOS time. A non-null password (even empty) reads the
// member as encrypted, whatever its flags say.
//
// Results: ZENT_UNZ_OK (0), ZENT_UNZ_END_OF_LIST_OF_FILE (-100), ZENT_UNZ_ERRNO (-1,
// the stream failed or ended inside the archive), ZENT_UNZ_PARAMERROR (-102),
// ZENT_UNZ_BADZIPFILE (-103, a signature, method or field that does not match, or a
// record that runs past its bounds), ZENT_UNZ_INTERNALERROR (-104, no memory),
// ZENT_UNZ_CRCERROR (-105), ZENT_UNZ_BADPASSWORD (-106); reads pass zlib's codes
// through (Z_DATA_ERROR, -3, for damaged deflate data). Log tag "Model_Unzip".
//
// An archive and its stream are used by one thread; the stream must outlive the
// archive and is never closed by it.
#pragma once

#include <stdint.h>

namespace Zent {
class IInputStream;
}

enum {
  ZENT_UNZ_OK = 0,
  ZENT_UNZ_END_OF_LIST_OF_FILE = -100,
  ZENT_UNZ_ERRNO = -1,
  ZENT_UNZ_PARAMERROR = -102,
  ZENT_UNZ_BADZIPFILE = -103,
  ZENT_UNZ_INTERNALERROR = -104,
  ZENT_UNZ_CRCERROR = -105,
  ZENT_UNZ_BADPASSWORD = -106,
};

// Longest member name the readers' buffers hold (plus a terminator).
constexpr int kZentUnzMaxFileName = 255;

// Broken-down member time: tm_mon 0-11, tm_year the full year (1980-2107).
struct stream_tm_unz {
  int tm_sec;
  int tm_min;
  int tm_hour;
  int tm_mday;
  int tm_mon;
  int tm_year;
};

struct stream_unz_global_info {
  unsigned long number_entry;  // members in the central directory
  unsigned long size_comment;  // archive comment length
};

// A central directory header.
struct stream_unz_file_info {
  unsigned long version;
  unsigned long version_needed;
  unsigned long flag;
  unsigned long compression_method;
  unsigned long dosDate;  // date << 16 | time
  unsigned long crc;
  unsigned long compressed_size;
  unsigned long uncompressed_size;
  unsigned long size_filename;
  unsigned long size_file_extra;
  unsigned long size_file_comment;
  unsigned long disk_num_start;
  unsigned long internal_fa;
  unsigned long external_fa;
  stream_tm_unz tmu_date;
};

typedef struct zent_stream_unz_archive* Stream_unzFile;

// Finds the end record (ZipEndRecordSearch.h), checks it (disk numbers 0, both
// entry counts equal, the central directory ending at or before the record) and
// moves to the first member, whose header must read. Null on failure: a null stream
// records 7; a stream that cannot be measured, no acceptable record or a damaged
// first header: "Stream_unzOpen2 - ..." with the reason, 13; no memory: 2.
Stream_unzFile Stream_unzOpen2(Zent::IInputStream* stream);

// Closes an open member (its result is not reported) and frees the archive.
int Stream_unzClose(Stream_unzFile file);

int Stream_unzGetGlobalInfo(Stream_unzFile file, stream_unz_global_info* info);
// Copies up to size bytes of the archive comment (terminated when there is room);
// the count copied, or a negative result (-103 when it runs past the stream).
int Stream_unzGetGlobalComment(Stream_unzFile file, char* comment, unsigned long size);

// Member walk. GoToFirstFile on an archive without members and GoToNextFile past the
// last member give -100; a header that does not read gives -103 (or -1) and leaves
// no current member.
int Stream_unzGoToFirstFile(Stream_unzFile file);
int Stream_unzGoToNextFile(Stream_unzFile file);

// 0 or 1: bytes compared exactly; 2: ASCII letters folded. strcmp-like result.
int Stream_unzStringFileNameCompare(const char* name1, const char* name2, int caseSensitivity);

// Makes the member with this name current: 0, or -100 when there is none (the
// current member is then unchanged). A null name or one longer than 255 bytes: -102.
int Stream_unzLocateFile(Stream_unzFile file, const char* name, int caseSensitivity);

// The current member's header. Name and comment are copied up to their buffer's size
// less one and always terminated (size_filename tells whether the name was cut);
// the extra field up to its buffer's size. Any buffer may be null. No current
// member: -102.
int Stream_unzGetCurrentFileInfo(Stream_unzFile file, stream_unz_file_info* info, char* name,
                                 unsigned long nameSize, void* extra, unsigned long extraSize,
                                 char* comment, unsigned long commentSize);

// Opens the current member for reading (closing one still open). Its local header
// must match the central one (signature, method, name length, and CRC and sizes when
// flag bit 3 is clear), its data must end before the central directory, its method
// be 0 or 8, and a stored member's sizes agree. method and level (may be null) get
// the method and the deflate level its flags tell (6 unless bits 1-2 say 1, 2 or 9).
// raw: deflated data are handed out as they are stored (after decryption), and the
// CRC is not checked at close. A wrong password: -106.
int Stream_unzOpenCurrentFile3(Stream_unzFile file, int* method, int* level, int raw,
                               const char* password);

// Reads up to length bytes of the open member: the count, 0 at its end, or a
// negative result. No open member or a null buffer: -102.
int Stream_unzReadCurrentFile(Stream_unzFile file, void* buffer, unsigned int length);

// Closes the open member. When it was read to its end, its CRC-32 and size must
// match the central header's: -105 otherwise. No open member: -102.
int Stream_unzCloseCurrentFile(Stream_unzFile file);
