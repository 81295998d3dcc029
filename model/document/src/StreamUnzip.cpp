/*
 * Reads zip archives from a seekable input stream, with one current entry and at most one open
 * member at a time. Opening locates the end record, derives the bounds of the central directory
 * from it and moves to the first entry; the navigation calls then change the current entry, and
 * opening a member checks its local header and prepares decryption and inflation. Reads pull data
 * through ReadMemberData, and closing the member compares the checksum. Every read names its
 * absolute position, so moving through the directory does not disturb an open member.
 */
#include "document/StreamUnzip.h"

#include <android/log.h>
#include <limits.h>
#include <string.h>
#include <zlib.h>

#include <new>

#include "base/Error.h"
#include "content/ByteReader.h"
#include "document/IInputStream.h"
#include "document/ZipCrypt.h"
#include "document/ZipEndRecordSearch.h"

#define LOG_TAG "Model_Unzip"
#define LOGE(...) __android_log_print(ANDROID_LOG_ERROR, LOG_TAG, __VA_ARGS__)
#define NATIVE_ERROR(code) ZENT_NATIVE_ERROR(LOG_TAG, code)

using Zent::ByteReader;
using Zent::IInputStream;

namespace {

// Signatures as little-endian values: the bytes 50 4B 03 04 in the stream load as 0x04034B50.
constexpr uint32_t kLocalSignature = 0x04034B50;
constexpr uint32_t kCentralSignature = 0x02014B50;
constexpr int kLocalHeaderSize = 30;
constexpr int kCentralHeaderSize = 46;
// This header precedes the data of an encrypted member and is counted in its compressed size.
constexpr int kCryptHeaderSize = 12;
constexpr unsigned int kInputChunk = 16384;

// A parsed central directory header and where it lies.
struct CentralEntry {
  int64_t position;  // absolute
  int64_t size;      // 46 + name + extra + comment
  stream_unz_file_info info;
  // Counted from the start of the archive, not of the stream; bytesBefore must be added to get a
  // stream position.
  uint32_t localOffset;
};

// The member being read.
struct OpenMember {
  z_stream zs;
  bool inflating = false;  // zs initialised
  bool deflated = false;   // data go through inflate
  bool raw = false;
  bool encrypted = false;
  bool streamEnded = false;  // inflate reached the end of the deflate stream
  Zent::ZipCryptKeys keys;
  int64_t position = 0;  // absolute stream position of the next data byte
  // Bytes still to be fetched from the stream. An encryption header is included until it has been
  // read.
  uint64_t restCompressed = 0;
  // Bytes still to be handed to the caller; for a raw member these are compressed bytes.
  uint64_t restUncompressed = 0;
  uint32_t crc = 0;
  uint32_t expectedCrc = 0;
  unsigned char input[kInputChunk];
};

}  // namespace

// State behind a Stream_unzFile handle. The stream is borrowed and must outlive the handle, while
// the open member is owned. The fields of current may be used only while currentOk is true.
struct zent_stream_unz_archive {
  IInputStream* stream = nullptr;
  int64_t streamSize = 0;
  // Length of whatever precedes the archive in the stream. Offsets stored in the archive are
  // shifted by it.
  int64_t bytesBefore = 0;
  int64_t centralStart = 0;  // absolute
  int64_t centralEnd = 0;    // absolute, the end record's position
  int64_t endRecord = 0;
  unsigned long entries = 0;
  unsigned long commentLength = 0;
  bool currentOk = false;
  unsigned long currentIndex = 0;
  CentralEntry current{};
  OpenMember* member = nullptr;
};

namespace {

// Reads exactly count bytes at an absolute position inside the stream.
int ReadAt(zent_stream_unz_archive* s, int64_t position, void* buffer, int64_t count) {
  // The count is compared with the space left rather than added to the position, so large values
  // cannot overflow the test.
  if (position < 0 || count < 0 || position > s->streamSize || count > s->streamSize - position)
    return ZENT_UNZ_BADZIPFILE;
  if (count == 0) return ZENT_UNZ_OK;
  // Seek takes an int, so positions beyond INT_MAX cannot be reached even if the stream is longer.
  if (position > INT_MAX ||
      !s->stream->Seek(static_cast<int>(position), IInputStream::INPUT_STREAM_SEEK_SET))
    return ZENT_UNZ_ERRNO;
  unsigned char* out = static_cast<unsigned char*>(buffer);
  int64_t done = 0;
  while (done < count) {
    int64_t want = count - done;
    // A stream may deliver less than asked for, so reading goes on until the count is met. An end
    // of data or an error before that fails the whole read.
    int got = s->stream->Read(out + done, static_cast<int>(want > INT_MAX ? INT_MAX : want));
    if (got <= 0 || got > want) return ZENT_UNZ_ERRNO;
    done += got;
  }
  return ZENT_UNZ_OK;
}

bool ReadAtForSearch(void* context, int64_t offset, unsigned char* buffer, int count) {
  return ReadAt(static_cast<zent_stream_unz_archive*>(context), offset, buffer, count) ==
         ZENT_UNZ_OK;
}

// The upper 16 bits hold the date and the lower 16 the time. tm_mon counts from 0, but tm_year is
// the full year: a year field of 20 gives 2000. Seconds are stored halved, so the time 0x6C30
// becomes 13:33:32.
void DosDateToTm(unsigned long dosDate, stream_tm_unz* tm) {
  unsigned long date = dosDate >> 16;
  tm->tm_mday = static_cast<int>(date & 0x1F);
  tm->tm_mon = static_cast<int>(((date & 0x1E0) >> 5)) - 1;
  tm->tm_year = static_cast<int>(((date & 0xFE00) >> 9) + 1980);
  tm->tm_hour = static_cast<int>((dosDate & 0xF800) >> 11);
  tm->tm_min = static_cast<int>((dosDate & 0x7E0) >> 5);
  tm->tm_sec = static_cast<int>(2 * (dosDate & 0x1F));
}

// Parses the central header at an absolute position; it must lie wholly inside the
// central directory.
int ReadCentralEntry(zent_stream_unz_archive* s, int64_t position, CentralEntry* entry) {
  if (position < s->centralStart || position + kCentralHeaderSize > s->centralEnd)
    return ZENT_UNZ_BADZIPFILE;
  unsigned char record[kCentralHeaderSize];
  int err = ReadAt(s, position, record, kCentralHeaderSize);
  if (err != ZENT_UNZ_OK) return err;
  ByteReader r(record, sizeof(record));
  uint32_t signature = 0, dosDate = 0, crc = 0, compressed = 0, uncompressed = 0, external = 0,
           localOffset = 0;
  uint16_t version = 0, needed = 0, flag = 0, method = 0, nameLength = 0, extraLength = 0,
           commentLength = 0, disk = 0, internal = 0;
  // The reads follow the byte layout of the record, so their order must not change.
  r.GetU32(&signature);
  r.GetU16(&version);
  r.GetU16(&needed);
  r.GetU16(&flag);
  r.GetU16(&method);
  r.GetU32(&dosDate);
  r.GetU32(&crc);
  r.GetU32(&compressed);
  r.GetU32(&uncompressed);
  r.GetU16(&nameLength);
  r.GetU16(&extraLength);
  r.GetU16(&commentLength);
  r.GetU16(&disk);
  r.GetU16(&internal);
  r.GetU32(&external);
  r.GetU32(&localOffset);
  // One test after all the reads covers each of them.
  if (!r.Ok() || signature != kCentralSignature) return ZENT_UNZ_BADZIPFILE;
  // Distance to the next header: a name of 8 bytes with no extra field or comment gives 54.
  int64_t size =
      kCentralHeaderSize + static_cast<int64_t>(nameLength) + extraLength + commentLength;
  if (position + size > s->centralEnd) return ZENT_UNZ_BADZIPFILE;
  // Members come before the central directory.
  if (s->bytesBefore + static_cast<int64_t>(localOffset) + kLocalHeaderSize > s->centralStart)
    return ZENT_UNZ_BADZIPFILE;

  // The entry is filled only after all checks, so a failed call leaves its old contents intact.
  entry->position = position;
  entry->size = size;
  entry->localOffset = localOffset;
  stream_unz_file_info& info = entry->info;
  info.version = version;
  info.version_needed = needed;
  info.flag = flag;
  info.compression_method = method;
  info.dosDate = dosDate;
  info.crc = crc;
  info.compressed_size = compressed;
  info.uncompressed_size = uncompressed;
  info.size_filename = nameLength;
  info.size_file_extra = extraLength;
  info.size_file_comment = commentLength;
  info.disk_num_start = disk;
  info.internal_fa = internal;
  info.external_fa = external;
  DosDateToTm(dosDate, &info.tmu_date);
  return ZENT_UNZ_OK;
}

void FreeMember(zent_stream_unz_archive* s) {
  if (s->member == nullptr) return;
  // inflateEnd may run only on a state that inflateInit2 accepted, which is what inflating
  // records.
  if (s->member->inflating) inflateEnd(&s->member->zs);
  delete s->member;
  // Cleared so that a second call does nothing.
  s->member = nullptr;
}

// Reports why an archive was refused; freeing the handle and returning null remain with
// Stream_unzOpen2.
void Fail(const char* message) {
  LOGE("Stream_unzOpen2 - %s", message);
  NATIVE_ERROR(Zent::E_UNSUPPORTED_TYPE);
}

// Reads count bytes of member data (decrypted) into buffer.
int ReadMemberData(zent_stream_unz_archive* s, OpenMember* m, unsigned char* buffer,
                   unsigned int count) {
  // Position and counter move only after a successful read. The caller must not ask for more than
  // restCompressed, since the unsigned counter would wrap.
  int err = ReadAt(s, m->position, buffer, count);
  if (err != ZENT_UNZ_OK) return err;
  m->position += count;
  m->restCompressed -= count;
  if (m->encrypted) {
    // The keys change with every byte decoded, so data must pass through here once and in stream
    // order.
    for (unsigned int i = 0; i < count; ++i) buffer[i] = Zent::ZipCryptDecode(&m->keys, buffer[i]);
  }
  return ZENT_UNZ_OK;
}

// Compares with the ASCII letters a to z folded to upper case; other bytes compare by their
// unsigned value, so accented letters are not folded.
int CompareFolded(const char* a, const char* b) {
  for (;; ++a, ++b) {
    int ca = static_cast<unsigned char>(*a), cb = static_cast<unsigned char>(*b);
    if (ca >= 'a' && ca <= 'z') ca -= 'a' - 'A';
    if (cb >= 'a' && cb <= 'z') cb -= 'a' - 'A';
    if (ca != cb) return ca < cb ? -1 : 1;
    if (ca == 0) return 0;
  }
}

}  // namespace

Stream_unzFile Stream_unzOpen2(IInputStream* stream) {
  if (stream == nullptr) {
    LOGE("Stream_unzOpen2 - (stream == NULL)");
    NATIVE_ERROR(Zent::E_INVALID_ARG);
    return nullptr;
  }
  zent_stream_unz_archive* s = new (std::nothrow) zent_stream_unz_archive;
  if (s == nullptr) {
    NATIVE_ERROR(Zent::E_OUT_OF_MEMORY);
    return nullptr;
  }
  s->stream = stream;
  if (!stream->Seek(0, IInputStream::INPUT_STREAM_SEEK_END) ||
      (s->streamSize = stream->Tell()) < 0) {
    Fail("the stream cannot be measured");
    delete s;
    return nullptr;
  }
  // The archive is passed as the search context, so stream and streamSize must be set by now for
  // ReadAt to work.
  int64_t record = Zent::SearchZipEndRecord(s->streamSize, ReadAtForSearch, s);
  if (record == Zent::kZipEndRecordNoMemory) {
    NATIVE_ERROR(Zent::E_OUT_OF_MEMORY);
    delete s;
    return nullptr;
  }
  unsigned char end[Zent::kZipEndRecordSize];
  if (record < 0 || ReadAt(s, record, end, sizeof(end)) != ZENT_UNZ_OK) {
    Fail("no end of central directory record");
    delete s;
    return nullptr;
  }
  uint16_t disk = ByteReader::LoadU16(end + 4);
  uint16_t centralDisk = ByteReader::LoadU16(end + 6);
  uint16_t entriesHere = ByteReader::LoadU16(end + 8);
  uint16_t entries = ByteReader::LoadU16(end + 10);
  uint32_t centralSize = ByteReader::LoadU32(end + 12);
  uint32_t centralOffset = ByteReader::LoadU32(end + 16);
  uint16_t commentLength = ByteReader::LoadU16(end + 20);
  // Computed in 64 bits, as the sum of two 32-bit fields could wrap.
  int64_t centralEnd = static_cast<int64_t>(centralOffset) + centralSize;
  // Only archives on a single disk are accepted. A directory that claims to end beyond the record
  // is refused, which also keeps bytesBefore from going negative.
  if (disk != 0 || centralDisk != 0 || entriesHere != entries || centralEnd > record) {
    Fail("the end of central directory record does not match");
    delete s;
    return nullptr;
  }
  s->endRecord = record;
  // The directory is taken to end right where the record starts, so any gap is data before the
  // archive. With offset 500, size 100 and the record at 620, bytesBefore is 20 and the directory
  // starts at 520.
  s->bytesBefore = record - centralEnd;
  s->centralStart = s->bytesBefore + centralOffset;
  s->centralEnd = record;
  s->entries = entries;
  s->commentLength = commentLength;
  int err = Stream_unzGoToFirstFile(s);
  // An archive without entries is valid and opens with no current entry.
  if (err != ZENT_UNZ_OK && err != ZENT_UNZ_END_OF_LIST_OF_FILE) {
    Fail("the first central directory header is damaged");
    delete s;
    return nullptr;
  }
  return s;
}

int Stream_unzClose(Stream_unzFile file) {
  if (file == nullptr) return ZENT_UNZ_PARAMERROR;
  // A member that is still open is dropped without its checksum test. The stream itself is not
  // closed.
  FreeMember(file);
  delete file;
  return ZENT_UNZ_OK;
}

int Stream_unzGetGlobalInfo(Stream_unzFile file, stream_unz_global_info* info) {
  if (file == nullptr || info == nullptr) return ZENT_UNZ_PARAMERROR;
  info->number_entry = file->entries;
  info->size_comment = file->commentLength;
  return ZENT_UNZ_OK;
}

int Stream_unzGetGlobalComment(Stream_unzFile file, char* comment, unsigned long size) {
  if (file == nullptr || comment == nullptr) return ZENT_UNZ_PARAMERROR;
  unsigned long count = file->commentLength < size ? file->commentLength : size;
  int err =
      ReadAt(file, file->endRecord + Zent::kZipEndRecordSize, comment, static_cast<int64_t>(count));
  if (err != ZENT_UNZ_OK) return err;
  // The text is terminated only if there is room: a 5-byte comment in a 5-byte buffer has no
  // terminator, so callers should rely on the returned length.
  if (count < size) comment[count] = '\0';
  return static_cast<int>(count);
}

int Stream_unzGoToFirstFile(Stream_unzFile file) {
  if (file == nullptr) return ZENT_UNZ_PARAMERROR;
  file->currentOk = false;
  file->currentIndex = 0;
  // An empty archive has no header to read; currentOk stays false.
  if (file->entries == 0) return ZENT_UNZ_END_OF_LIST_OF_FILE;
  int err = ReadCentralEntry(file, file->centralStart, &file->current);
  file->currentOk = err == ZENT_UNZ_OK;
  return err;
}

int Stream_unzGoToNextFile(Stream_unzFile file) {
  if (file == nullptr) return ZENT_UNZ_PARAMERROR;
  // Also the answer when there is no valid current entry. With 3 entries, index 2 is the last.
  if (!file->currentOk || file->currentIndex + 1 >= file->entries)
    return ZENT_UNZ_END_OF_LIST_OF_FILE;
  int64_t next = file->current.position + file->current.size;
  // Cleared before the read, so a damaged header leaves no current entry and further steps report
  // the end of the list.
  file->currentOk = false;
  int err = ReadCentralEntry(file, next, &file->current);
  if (err != ZENT_UNZ_OK) return err;
  file->currentOk = true;
  ++file->currentIndex;
  return ZENT_UNZ_OK;
}

// Only the value 2 ignores case; any other value compares exactly. The result is reduced to -1, 0
// or 1.
int Stream_unzStringFileNameCompare(const char* name1, const char* name2, int caseSensitivity) {
  if (caseSensitivity == 2) return CompareFolded(name1, name2);
  int result = strcmp(name1, name2);
  return result < 0 ? -1 : (result > 0 ? 1 : 0);
}

int Stream_unzLocateFile(Stream_unzFile file, const char* name, int caseSensitivity) {
  if (file == nullptr || name == nullptr || strlen(name) > kZentUnzMaxFileName)
    return ZENT_UNZ_PARAMERROR;
  // The search moves the current entry, so the old place is saved and put back if no match is
  // found or a header cannot be read. On success the match stays current.
  bool savedOk = file->currentOk;
  unsigned long savedIndex = file->currentIndex;
  CentralEntry saved = file->current;

  int err = Stream_unzGoToFirstFile(file);
  while (err == ZENT_UNZ_OK) {
    char current[kZentUnzMaxFileName + 1];
    stream_unz_file_info info;
    err =
        Stream_unzGetCurrentFileInfo(file, &info, current, sizeof(current), nullptr, 0, nullptr, 0);
    if (err != ZENT_UNZ_OK) break;
    // A longer name was cut to fit the buffer, and its beginning alone could match by mistake.
    if (info.size_filename <= kZentUnzMaxFileName &&
        Stream_unzStringFileNameCompare(current, name, caseSensitivity) == 0)
      return ZENT_UNZ_OK;
    err = Stream_unzGoToNextFile(file);
  }
  file->currentOk = savedOk;
  file->currentIndex = savedIndex;
  file->current = saved;
  return err;
}

int Stream_unzGetCurrentFileInfo(Stream_unzFile file, stream_unz_file_info* info, char* name,
                                 unsigned long nameSize, void* extra, unsigned long extraSize,
                                 char* comment, unsigned long commentSize) {
  if (file == nullptr || !file->currentOk) return ZENT_UNZ_PARAMERROR;
  const CentralEntry& e = file->current;
  // Name, extra field and comment follow the fixed header in this order.
  int64_t at = e.position + kCentralHeaderSize;
  if (name != nullptr && nameSize > 0) {
    // One byte is kept for the terminator: a 20-byte name in a 10-byte buffer gives 9 characters.
    unsigned long count = e.info.size_filename < nameSize - 1 ? e.info.size_filename : nameSize - 1;
    int err = ReadAt(file, at, name, static_cast<int64_t>(count));
    if (err != ZENT_UNZ_OK) return err;
    name[count] = '\0';
  }
  // Advances by the stored length, not by what was copied, so the next field is found even if the
  // name was cut or not wanted.
  at += e.info.size_filename;
  if (extra != nullptr && extraSize > 0) {
    unsigned long count = e.info.size_file_extra < extraSize ? e.info.size_file_extra : extraSize;
    int err = ReadAt(file, at, extra, static_cast<int64_t>(count));
    if (err != ZENT_UNZ_OK) return err;
  }
  at += e.info.size_file_extra;
  if (comment != nullptr && commentSize > 0) {
    unsigned long count =
        e.info.size_file_comment < commentSize - 1 ? e.info.size_file_comment : commentSize - 1;
    int err = ReadAt(file, at, comment, static_cast<int64_t>(count));
    if (err != ZENT_UNZ_OK) return err;
    comment[count] = '\0';
  }
  // Written last, so info is unchanged when one of the reads failed.
  if (info != nullptr) *info = e.info;
  return ZENT_UNZ_OK;
}

int Stream_unzOpenCurrentFile3(Stream_unzFile file, int* method, int* level, int raw,
                               const char* password) {
  if (file == nullptr || !file->currentOk) return ZENT_UNZ_PARAMERROR;
  // A member left open is discarded first, since the handle has room for one. Its checksum is not
  // tested.
  FreeMember(file);
  const stream_unz_file_info& info = file->current.info;

  // The local header must tell the same story as the central one.
  int64_t local = file->bytesBefore + file->current.localOffset;
  unsigned char header[kLocalHeaderSize];
  int err = ReadAt(file, local, header, kLocalHeaderSize);
  if (err != ZENT_UNZ_OK) return err;
  uint16_t localMethod = ByteReader::LoadU16(header + 8);
  uint32_t localCrc = ByteReader::LoadU32(header + 14);
  uint32_t localCompressed = ByteReader::LoadU32(header + 18);
  uint32_t localUncompressed = ByteReader::LoadU32(header + 22);
  uint16_t localName = ByteReader::LoadU16(header + 26);
  uint16_t localExtra = ByteReader::LoadU16(header + 28);
  if (ByteReader::LoadU32(header) != kLocalSignature || localMethod != info.compression_method ||
      localName != info.size_filename)
    return ZENT_UNZ_BADZIPFILE;
  // With bit 3 set, the CRC and sizes follow the data and the local fields need not hold them, so
  // the central values are used alone.
  if ((info.flag & 8) == 0 && (localCrc != info.crc || localCompressed != info.compressed_size ||
                               localUncompressed != info.uncompressed_size))
    return ZENT_UNZ_BADZIPFILE;
  if (info.compression_method != 0 && info.compression_method != Z_DEFLATED)
    return ZENT_UNZ_BADZIPFILE;
  // The local extra field may differ in length from the central one, so the local value counts
  // here. With a name of 8 and an extra field of 4 bytes, the data start 42 bytes after the local
  // header.
  int64_t data = local + kLocalHeaderSize + localName + localExtra;
  // Member data must end before the central directory starts.
  if (data + static_cast<int64_t>(info.compressed_size) > file->centralStart)
    return ZENT_UNZ_BADZIPFILE;

  if (method != nullptr) *method = static_cast<int>(info.compression_method);
  if (level != nullptr) {
    *level = 6;
    // Bits 1 and 2 of the flag tell how hard the writer compressed; with neither set the level
    // stays 6.
    switch (info.flag & 6) {
      case 6:
        *level = 1;
        break;
      case 4:
        *level = 2;
        break;
      case 2:
        *level = 9;
        break;
    }
  }

  OpenMember* m = new (std::nothrow) OpenMember;
  if (m == nullptr) return ZENT_UNZ_INTERNALERROR;
  m->position = data;
  m->restCompressed = info.compressed_size;
  m->expectedCrc = static_cast<uint32_t>(info.crc);
  m->raw = raw != 0;
  m->deflated = info.compression_method == Z_DEFLATED && !m->raw;

  if (password != nullptr) {
    if (m->restCompressed < kCryptHeaderSize) {
      delete m;
      return ZENT_UNZ_BADZIPFILE;
    }
    Zent::ZipCryptInit(&m->keys, reinterpret_cast<const unsigned char*>(password),
                       strlen(password));
    m->encrypted = true;
    unsigned char crypt[kCryptHeaderSize];
    // Reading the header also brings the keys to the state needed for the first data byte. A
    // compressed size of 112 leaves 100 bytes of data.
    err = ReadMemberData(file, m, crypt, kCryptHeaderSize);
    if (err != ZENT_UNZ_OK) {
      delete m;
      return err;
    }
    // Writers that append a data descriptor do not know the CRC when they write
    // the header and check with the time instead.
    bool match = (info.flag & 8) != 0 ? crypt[11] == ((info.dosDate >> 8) & 0xFF)
                                      : crypt[10] == ((info.crc >> 16) & 0xFF) &&
                                            crypt[11] == ((info.crc >> 24) & 0xFF);
    // A wrong password can match by chance, about 1 in 256 with one byte compared and 1 in 65536
    // with two. The checksum at close is the later test.
    if (!match) {
      delete m;
      return ZENT_UNZ_BADPASSWORD;
    }
  }

  if (m->deflated) {
    m->restUncompressed = info.uncompressed_size;
    // Zeroed fields make zlib use its default allocator and start with no input.
    memset(&m->zs, 0, sizeof(m->zs));
    // A negative window size selects bare deflate data, as zip members carry no zlib header or
    // trailer.
    if (inflateInit2(&m->zs, -MAX_WBITS) != Z_OK) {
      delete m;
      return ZENT_UNZ_INTERNALERROR;
    }
    m->inflating = true;
  } else if (m->raw) {
    // Raw bytes are handed out as stored, so the compressed size is the limit.
    m->restUncompressed = m->restCompressed;
  } else {
    // Stored data have equal sizes once the encryption header is taken off. An encrypted stored
    // member opened without a password is 12 bytes too long and fails here.
    if (m->restCompressed != info.uncompressed_size) {
      delete m;
      return ZENT_UNZ_BADZIPFILE;
    }
    m->restUncompressed = info.uncompressed_size;
  }
  // Attached only when fully prepared; the failures above delete m themselves and leave no member
  // open.
  file->member = m;
  return ZENT_UNZ_OK;
}

int Stream_unzReadCurrentFile(Stream_unzFile file, void* buffer, unsigned int length) {
  if (file == nullptr || file->member == nullptr || buffer == nullptr) return ZENT_UNZ_PARAMERROR;
  OpenMember* m = file->member;
  // The byte count is returned as an int, so it has to fit.
  if (length > INT_MAX) length = INT_MAX;
  uint64_t want = length < m->restUncompressed ? length : m->restUncompressed;
  // 0 means the end of the member. streamEnded covers deflate data that finish before the declared
  // size is reached.
  if (want == 0 || m->streamEnded) return 0;
  unsigned char* out = static_cast<unsigned char*>(buffer);

  if (!m->deflated) {
    int err = ReadMemberData(file, m, out, static_cast<unsigned int>(want));
    if (err != ZENT_UNZ_OK) return err;
    m->restUncompressed -= want;
    // The stored CRC is that of the uncompressed data, so raw bytes are left out.
    if (!m->raw) m->crc = static_cast<uint32_t>(crc32(m->crc, out, static_cast<uInt>(want)));
    return static_cast<int>(want);
  }

  m->zs.next_out = out;
  m->zs.avail_out = static_cast<uInt>(want);
  while (m->zs.avail_out > 0) {
    // Input is refilled only when inflate has used it up; leftovers stay in the member for the
    // next call. 40000 compressed bytes arrive as 16384, 16384 and 7232.
    if (m->zs.avail_in == 0 && m->restCompressed > 0) {
      unsigned int chunk = m->restCompressed < kInputChunk
                               ? static_cast<unsigned int>(m->restCompressed)
                               : kInputChunk;
      int err = ReadMemberData(file, m, m->input, chunk);
      if (err != ZENT_UNZ_OK) return err;
      m->zs.next_in = m->input;
      m->zs.avail_in = chunk;
    }
    uInt inBefore = m->zs.avail_in, outBefore = m->zs.avail_out;
    int z = inflate(&m->zs, Z_SYNC_FLUSH);
    if (z == Z_STREAM_END) {
      m->streamEnded = true;
      break;
    }
    // Z_NEED_DICT is a positive code and would look like a byte count to the caller, so a negative
    // error is returned instead.
    if (z == Z_NEED_DICT) return Z_DATA_ERROR;
    // Z_BUF_ERROR is not fatal: inflate may just need more input, which the next pass supplies if
    // any is left.
    if (z != Z_OK && z != Z_BUF_ERROR) return z;
    // No progress: the deflate data end before the member does.
    if (m->zs.avail_in == inBefore && m->zs.avail_out == outBefore) return Z_DATA_ERROR;
  }
  // Less than want when the deflate stream ended early: 100 wanted with 30 left free gives 70.
  uInt produced = static_cast<uInt>(want) - m->zs.avail_out;
  m->crc = static_cast<uint32_t>(crc32(m->crc, out, produced));
  m->restUncompressed -= produced;
  return static_cast<int>(produced);
}

int Stream_unzCloseCurrentFile(Stream_unzFile file) {
  if (file == nullptr || file->member == nullptr) return ZENT_UNZ_PARAMERROR;
  OpenMember* m = file->member;
  int err = ZENT_UNZ_OK;
  // The checksum is judged only after the data were read to their end; closing halfway is no
  // error. If 100 bytes are declared and the deflate stream ends after 70, the 30 missing give
  // ZENT_UNZ_CRCERROR.
  if (!m->raw && (m->restUncompressed == 0 || m->streamEnded) &&
      (m->restUncompressed != 0 || m->crc != m->expectedCrc))
    err = ZENT_UNZ_CRCERROR;
  // The member is released whatever the outcome, so a second close returns ZENT_UNZ_PARAMERROR.
  FreeMember(file);
  return err;
}
