/*
 * Writes zip archives member by member to a file or an output stream. Each member goes out as a
 * local header followed by its data, while its central directory record waits in memory until
 * zipClose writes them all with the end record. The state lives in zent_zip_archive, and output
 * passes through its function table, so both targets share one body. The order is open archive,
 * open member, write, close member, zipClose; a member still open is closed by the next open or by
 * zipClose. The target must allow seeking, because local headers are patched after their data.
 */
#include "document/ZipWriter.h"

#include <stdio.h>
#include <string.h>
#include <zlib.h>

#include <new>

#include "content/ByteWriter.h"
#include "document/IOutputStream.h"
#include "document/StreamZipOSAdapter.h"
#include "document/ZipCrypt.h"

using Zent::ByteWriter;

namespace {

// Written low byte first, each signature begins with the letters PK.
constexpr uint32_t kLocalHeaderSignature = 0x04034B50;
constexpr uint32_t kCentralHeaderSignature = 0x02014B50;
constexpr uint32_t kEndRecordSignature = 0x06054B50;
// These are the fixed parts only; names, extra fields and comments follow them and are added to
// the size.
constexpr int kLocalHeaderSize = 30;
constexpr int kCentralHeaderSize = 46;
constexpr int kEndRecordSize = 22;
// Stands for version 2.0 of the format, which covers deflate and the traditional password
// encryption.
constexpr uint16_t kVersionNeeded = 20;
constexpr uint16_t kFlagEncrypted = 0x0001;
// Tells readers that the name and comment are UTF-8. It is set on every member, so callers must
// pass UTF-8.
constexpr uint16_t kFlagUtf8Names = 0x0800;
// Offsets inside the local header of the fields patched after the data.
constexpr long long kLocalCrcOffset = 14;
constexpr unsigned int kDataBufferSize = 16384;
// The central directory grows in blocks of this size.
constexpr size_t kCentralBlock = 4096;
// Sizes and offsets are stored in 32-bit fields and no zip64 records are written, so larger values
// are refused instead of cut off.
constexpr unsigned long long kMax32 = 0xFFFFFFFFull;
constexpr unsigned int kMax16 = 0xFFFF;

}  // namespace

// One archive being written, with at most one member open at a time. It owns central,
// memberCentral and, while deflating is set, the memory zlib holds for zs.
struct zent_zip_archive {
  Zent_ZipFileFunc funcs;
  void* stream = nullptr;

  // Central directory records of the closed members.
  unsigned char* central = nullptr;
  // Bytes in use; centralCapacity is what is allocated.
  size_t centralSize = 0;
  size_t centralCapacity = 0;
  // Raised only when a member closes without error, so it matches the records held in central.
  unsigned long entries = 0;

  // The open member.
  bool inMember = false;
  unsigned char* memberCentral = nullptr;  // its central record, patched at close
  size_t memberCentralSize = 0;
  // Where the member's local header starts, needed to find the fields to patch at close.
  long long localHeaderPos = 0;
  int method = 0;
  // The caller supplies data that is already compressed, so it is passed on without deflate even
  // when the method says deflated.
  bool raw = false;
  // True exactly while zs is set up and still needs deflateEnd.
  bool deflating = false;
  z_stream zs;
  bool encrypted = false;
  Zent::ZipCryptKeys keys;
  // Output space for deflate, or a gathering place for stored and raw data. FlushBuffer encrypts
  // it in place.
  unsigned char buffer[kDataBufferSize];
  // Bytes waiting in buffer. While deflating, buffered plus zs.avail_out equals kDataBufferSize,
  // so after each flush the output pointer and room must be reset together.
  unsigned int buffered = 0;
  // Taken over the data as the caller hands it in, before compression and encryption.
  uint32_t crc = 0;
  unsigned long long totalIn = 0;
  unsigned long long totalOut = 0;  // bytes of member data written, header included
};

namespace {

// ---- stdio table ----

// Archive offsets are 64 bits. The C library takes them as off_t, as wide only
// where the build asks for large files (on 32-bit targets it must).
static_assert(sizeof(off_t) == sizeof(long long), "64-bit file offsets needed");

// Opens for writing, and for appending moves to the end so that the first tell gives the old
// length. Mode "r+b" is needed there: with "ab" each write would go to the end, and the header
// patch would land in the wrong place.
void* FileOpen(void*, const char* path, int mode) {
  FILE* file = fopen(path, mode == ZENT_ZIP_APPEND_CREATE ? "wb" : "r+b");
  if (file != nullptr && mode != ZENT_ZIP_APPEND_CREATE && fseeko(file, 0, SEEK_END) != 0) {
    fclose(file);
    return nullptr;
  }
  return file;
}

unsigned long FileWrite(void*, void* stream, const void* buffer, unsigned long size) {
  // Items of one byte make the result a byte count, which WriteAll compares with the size asked
  // for.
  return fwrite(buffer, 1, size, static_cast<FILE*>(stream));
}

long long FileTell(void*, void* stream) { return ftello(static_cast<FILE*>(stream)); }

int FileSeek(void*, void* stream, long long offset, int origin) {
  return fseeko(static_cast<FILE*>(stream), static_cast<off_t>(offset), origin) == 0 ? 0 : -1;
}

int FileClose(void*, void* stream) {
  FILE* file = static_cast<FILE*>(stream);
  // A write error pending on the stream means bytes never reached the file.
  bool failed = ferror(file) != 0;
  // fclose writes out what stdio still holds, so a full disk may show up only here.
  if (fclose(file) != 0) failed = true;
  return failed ? -1 : 0;
}

// ---- IOutputStream table ----

void* StreamOpen(void* opaque, const char*, int) { return opaque; }

unsigned long StreamWrite(void*, void* stream, const void* buffer, unsigned long size) {
  Zent::IOutputStream* out = static_cast<Zent::IOutputStream*>(stream);
  unsigned char* bytes = static_cast<unsigned char*>(const_cast<void*>(buffer));
  unsigned long done = 0;
  // The stream may write less than asked; go on until it writes nothing.
  while (done < size) {
    unsigned long chunk = size - done;
    // Write takes an int, so one call is limited to 1 GiB and the cast cannot turn negative.
    if (chunk > 0x40000000ul) chunk = 0x40000000ul;
    int written = out->Write(bytes + done, static_cast<int>(chunk));
    if (written <= 0) break;
    done += static_cast<unsigned long>(written);
  }
  return done;
}

long long StreamTell(void*, void* stream) {
  return static_cast<Zent::IOutputStream*>(stream)->Tell();
}

int StreamSeek(void*, void* stream, long long offset, int origin) {
  // Seek takes an int, so positions from 0x80000000 on are refused. Since closing a member seeks
  // twice, this bounds how large a stream archive can grow.
  if (offset < -0x80000000ll || offset > 0x7FFFFFFFll) return -1;
  return static_cast<Zent::IOutputStream*>(stream)->Seek(static_cast<int>(offset), origin) ? 0 : -1;
}

// The stream belongs to the caller: the archive only makes sure nothing is held back.
int StreamClose(void*, void* stream) {
  return static_cast<Zent::IOutputStream*>(stream)->Flush() ? 0 : -1;
}

// ---- shared body ----

bool WriteAll(zipFile zf, const void* bytes, unsigned long size) {
  // An empty write succeeds without a call, so a null pointer with size 0 is allowed, as for the
  // central directory of an archive without members.
  if (size == 0) return true;
  return zf->funcs.write(zf->funcs.opaque, zf->stream, bytes, size) == size;
}

// Sends the waiting bytes out, encrypting them after compression. The keys change with each byte,
// so every byte must pass here once and in order. A caller that is deflating must then reset
// next_out and avail_out.
int FlushBuffer(zipFile zf) {
  if (zf->buffered == 0) return ZENT_ZIP_OK;
  if (zf->encrypted) {
    for (unsigned int i = 0; i < zf->buffered; ++i) {
      zf->buffer[i] = Zent::ZipCryptEncode(&zf->keys, zf->buffer[i]);
    }
  }
  unsigned int count = zf->buffered;
  // Cleared before the write, so that bytes already encrypted are not encrypted a second time
  // after a failed write.
  zf->buffered = 0;
  if (!WriteAll(zf, zf->buffer, count)) return ZENT_ZIP_ERRNO;
  zf->totalOut += count;
  return ZENT_ZIP_OK;
}

// Makes room for more bytes, rounded up to whole blocks: 5000 needed bytes give 8192. If the
// allocation fails, the old records stay as they were.
bool GrowCentral(zipFile zf, size_t more) {
  if (zf->centralCapacity - zf->centralSize >= more) return true;
  size_t needed = zf->centralSize + more;
  size_t capacity = (needed + kCentralBlock - 1) / kCentralBlock * kCentralBlock;
  unsigned char* grown = new (std::nothrow) unsigned char[capacity];
  if (grown == nullptr) return false;
  if (zf->centralSize > 0) memcpy(grown, zf->central, zf->centralSize);
  delete[] zf->central;
  zf->central = grown;
  zf->centralCapacity = capacity;
  return true;
}

// Releases what belongs to the open member and marks none as open. A second call finds nothing
// left to release.
void DropMember(zipFile zf) {
  if (zf->deflating) deflateEnd(&zf->zs);
  zf->deflating = false;
  delete[] zf->memberCentral;
  zf->memberCentral = nullptr;
  zf->memberCentralSize = 0;
  zf->inMember = false;
  zf->encrypted = false;
  zf->buffered = 0;
}

// Finishes the open member: drains deflate, patches the local header and moves the central record
// to the list. Past the first check, the member is dropped on success and failure alike, so a
// close cannot be retried. With rawSizesGiven, the caller's size and CRC replace the counted ones.
int CloseMember(zipFile zf, bool rawSizesGiven, unsigned long long uncompressedSize, uint32_t crc) {
  if (zf == nullptr || !zf->inMember) return ZENT_ZIP_PARAMERROR;
  int err = ZENT_ZIP_OK;
  if (zf->deflating) {
    // The write calls have consumed their input already; only what zlib still holds is left to
    // come out.
    zf->zs.avail_in = 0;
    // The rest may not fit in the buffer at once, so Z_FINISH is repeated, with a flush whenever
    // the room is used up, until zlib reports the end.
    for (;;) {
      if (zf->zs.avail_out == 0) {
        err = FlushBuffer(zf);
        if (err != ZENT_ZIP_OK) break;
        zf->zs.next_out = zf->buffer;
        zf->zs.avail_out = kDataBufferSize;
      }
      unsigned int before = zf->zs.avail_out;
      int z = deflate(&zf->zs, Z_FINISH);
      zf->buffered += before - zf->zs.avail_out;
      if (z == Z_STREAM_END) break;
      // Without room to fill, deflate cannot be stuck; anything else is a fault.
      if (z != Z_OK && !(z == Z_BUF_ERROR && zf->zs.avail_out == 0)) {
        err = ZENT_ZIP_INTERNALERROR;
        break;
      }
    }
  }
  // Writes the last partly filled buffer, for deflated, stored and raw members alike.
  if (err == ZENT_ZIP_OK) err = FlushBuffer(zf);

  uint16_t internalAttributes = 0;
  if (zf->deflating) {
    // zlib's own guess about the data; bit 0 of the internal attributes marks text.
    if (zf->zs.data_type == Z_TEXT) internalAttributes = 1;
    deflateEnd(&zf->zs);
    zf->deflating = false;
  }
  if (!rawSizesGiven) {
    uncompressedSize = zf->totalIn;
    crc = zf->crc;
  }
  // Includes the 12-byte encryption header, which the format counts as part of the compressed
  // size.
  unsigned long long compressedSize = zf->totalOut;
  // Must come before the casts below, which would silently drop the upper bits.
  if (err == ZENT_ZIP_OK && (uncompressedSize > kMax32 || compressedSize > kMax32)) {
    err = ZENT_ZIP_PARAMERROR;
  }

  if (err == ZENT_ZIP_OK) {
    unsigned char* c = zf->memberCentral;
    // Offsets 16, 20, 24 and 36 of the central record hold the CRC, the compressed size, the
    // uncompressed size and the internal attributes. They must match the order of the Put calls in
    // zipOpenNewFileInZip4.
    ByteWriter::StoreU32(c + 16, crc);
    ByteWriter::StoreU32(c + 20, static_cast<uint32_t>(compressedSize));
    ByteWriter::StoreU32(c + 24, static_cast<uint32_t>(uncompressedSize));
    ByteWriter::StoreU16(c + 36, internalAttributes);

    // Patch the local header, then return to the end.
    unsigned char patch[12];
    // In the local header these three fields are adjacent, so one write of 12 bytes covers them.
    // For a header at 1000 it fills bytes 1014 to 1025.
    ByteWriter::StoreU32(patch, crc);
    ByteWriter::StoreU32(patch + 4, static_cast<uint32_t>(compressedSize));
    ByteWriter::StoreU32(patch + 8, static_cast<uint32_t>(uncompressedSize));
    // Remembered so that the next header, or the central directory, follows the data and does not
    // overwrite it.
    long long end = zf->funcs.tell(zf->funcs.opaque, zf->stream);
    if (end < 0 ||
        zf->funcs.seek(zf->funcs.opaque, zf->stream, zf->localHeaderPos + kLocalCrcOffset, 0) !=
            0 ||
        !WriteAll(zf, patch, sizeof(patch)) ||
        zf->funcs.seek(zf->funcs.opaque, zf->stream, end, 0) != 0) {
      err = ZENT_ZIP_ERRNO;
    }
  }
  // Listed last, so a member whose data or patch failed does not appear in the central directory.
  if (err == ZENT_ZIP_OK) {
    if (!GrowCentral(zf, zf->memberCentralSize)) {
      err = ZENT_ZIP_INTERNALERROR;
    } else {
      memcpy(zf->central + zf->centralSize, zf->memberCentral, zf->memberCentralSize);
      zf->centralSize += zf->memberCentralSize;
      zf->entries++;
    }
  }
  DropMember(zf);
  return err;
}

// Takes a copy of the function table, so the caller's may go away, and opens the target through
// it. path is null for streams, whose open function ignores it.
zipFile OpenArchive(const Zent_ZipFileFunc* funcs, const char* path, int append) {
  zipFile zf = new (std::nothrow) zent_zip_archive;
  if (zf == nullptr) return nullptr;
  zf->funcs = *funcs;
  zf->stream = zf->funcs.open(zf->funcs.opaque, path, append);
  if (zf->stream == nullptr) {
    delete zf;
    return nullptr;
  }
  return zf;
}

}  // namespace

void Zent_FillFopenFileFunc(Zent_ZipFileFunc* funcs) {
  funcs->open = FileOpen;
  funcs->write = FileWrite;
  funcs->tell = FileTell;
  funcs->seek = FileSeek;
  funcs->close = FileClose;
  funcs->opaque = nullptr;
}

// Packs a date into the DOS form, with the day in the upper 16 bits and the time in the lower. For
// 5 March 2024, 10:20:30, tm_year is 124 and tm_mon 2: the day is 5 + 96 + 22528 = 22629 and the
// time 15 + 640 + 20480 = 21135. Seconds are kept in steps of two.
unsigned long Zent_ZipDosDate(const tm_zip_s* date) {
  // The format has seven bits for the year, counted from 1980, so years are held between 1980 and
  // 2107.
  unsigned long year = date->tm_year < 80 ? 0 : date->tm_year - 80;
  if (year > 127) year = 127;
  unsigned long day = (date->tm_mday + 32ul * (date->tm_mon + 1) + 512ul * year) & 0xFFFF;
  unsigned long time = (date->tm_sec / 2 + 32ul * date->tm_min + 2048ul * date->tm_hour) & 0xFFFF;
  return (day << 16) | time;
}

// Without a function table the stdio one is used. The unnamed third parameter is ignored.
zipFile zipOpen2(const char* path, int append, const char**, const Zent_ZipFileFunc* funcs) {
  if (path == nullptr) return nullptr;
  Zent_ZipFileFunc stdio;
  if (funcs == nullptr) {
    Zent_FillFopenFileFunc(&stdio);
    funcs = &stdio;
  }
  return OpenArchive(funcs, path, append);
}

zipFile zipOpen(const char* path, int append) { return zipOpen2(path, append, nullptr, nullptr); }

zipFile Stream_zipOpen2(Zent::IOutputStream* stream, int append, const char**) {
  if (stream == nullptr) return nullptr;
  // The stream travels as the opaque pointer, and StreamOpen returns it as the open stream.
  Zent_ZipFileFunc funcs = {StreamOpen, StreamWrite, StreamTell, StreamSeek, StreamClose, stream};
  zipFile zf = OpenArchive(&funcs, nullptr, append);
  // Writing after the bytes already in the stream means starting at its end.
  if (zf != nullptr && append != ZENT_ZIP_APPEND_CREATE &&
      zf->funcs.seek(zf->funcs.opaque, zf->stream, 0, SEEK_END) != 0) {
    // Only the archive object is freed; no member exists yet and the stream stays with the caller.
    delete zf;
    return nullptr;
  }
  return zf;
}

// All the other open functions end here. It builds both headers, writes the local one with zero
// CRC and sizes, and keeps the central one for CloseMember to complete. windowBits, memLevel and
// strategy matter only for data deflated here. crcForCrypting is used only with a password and
// must be known beforehand.
int zipOpenNewFileInZip4(zipFile zf, const char* name, const zip_fileinfo* info,
                         const void* extraLocal, unsigned int extraLocalSize,
                         const void* extraGlobal, unsigned int extraGlobalSize, const char* comment,
                         int method, int level, int raw, int windowBits, int memLevel, int strategy,
                         const char* password, unsigned long crcForCrypting,
                         unsigned long versionMadeBy, unsigned long flagBase) {
  if (zf == nullptr) return ZENT_ZIP_PARAMERROR;
  if (method != 0 && method != Z_DEFLATED) return ZENT_ZIP_PARAMERROR;
  // Members cannot overlap, so one left open is finished first, and its error stops the new one.
  if (zf->inMember) {
    int err = CloseMember(zf, false, 0, 0);
    if (err != ZENT_ZIP_OK) return err;
  }
  if (name == nullptr) name = "-";
  size_t nameSize = strlen(name);
  size_t commentSize = comment ? strlen(comment) : 0;
  // A null pointer overrides whatever size came with it.
  if (extraLocal == nullptr) extraLocalSize = 0;
  if (extraGlobal == nullptr) extraGlobalSize = 0;
  // The headers keep these lengths in 16 bits.
  if (nameSize > kMax16 || commentSize > kMax16 || extraLocalSize > kMax16 ||
      extraGlobalSize > kMax16) {
    return ZENT_ZIP_PARAMERROR;
  }
  // The end record counts members in 16 bits.
  if (zf->entries >= kMax16) return ZENT_ZIP_PARAMERROR;

  // Taken before the header is written: this is the offset that the central record stores and that
  // CloseMember seeks back to.
  long long position = zf->funcs.tell(zf->funcs.opaque, zf->stream);
  if (position < 0) return ZENT_ZIP_ERRNO;
  if (static_cast<unsigned long long>(position) > kMax32) return ZENT_ZIP_PARAMERROR;

  uint16_t flags = static_cast<uint16_t>(flagBase & 0xFFFF) | kFlagUtf8Names;
  // Bits 1 and 2 tell readers how hard deflate worked; other levels leave them clear. Level 1 with
  // a password and flagBase 0 gives 0x0807.
  if (level == 8 || level == 9) flags |= 0x0002;
  if (level == 2) flags |= 0x0004;
  if (level == 1) flags |= 0x0006;
  if (password != nullptr) flags |= kFlagEncrypted;

  unsigned long dosDate = 0;
  // A dosDate of 0 means not given, and the date is packed from the separate fields.
  if (info != nullptr)
    dosDate = info->dosDate != 0 ? info->dosDate : Zent_ZipDosDate(&info->tmz_date);
  else {
    tm_zip_s zero = {};
    dosDate = Zent_ZipDosDate(&zero);
  }

  // For the name "a.txt" without extras or comment this is 51 bytes, and the local header takes
  // 35.
  size_t centralSize = kCentralHeaderSize + nameSize + extraGlobalSize + commentSize;
  unsigned char* central = new (std::nothrow) unsigned char[centralSize];
  size_t localSize = kLocalHeaderSize + nameSize + extraLocalSize;
  unsigned char* local = new (std::nothrow) unsigned char[localSize];
  if (central == nullptr || local == nullptr) {
    delete[] central;
    delete[] local;
    return ZENT_ZIP_INTERNALERROR;
  }

  ByteWriter c(central, centralSize);
  c.PutU32(kCentralHeaderSignature);
  c.PutU16(static_cast<uint16_t>(versionMadeBy & 0xFFFF));
  c.PutU16(kVersionNeeded);
  c.PutU16(flags);
  c.PutU16(static_cast<uint16_t>(method));
  c.PutU32(static_cast<uint32_t>(dosDate));
  c.PutU32(0);  // CRC, sizes: set when the member is closed
  c.PutU32(0);
  c.PutU32(0);
  c.PutU16(static_cast<uint16_t>(nameSize));
  c.PutU16(static_cast<uint16_t>(extraGlobalSize));
  c.PutU16(static_cast<uint16_t>(commentSize));
  c.PutU16(0);  // disk number start
  c.PutU16(static_cast<uint16_t>(info ? info->internal_fa & 0xFFFF : 0));
  c.PutU32(static_cast<uint32_t>(info ? info->external_fa : 0));
  c.PutU32(static_cast<uint32_t>(position));
  c.PutBytes(name, nameSize);
  c.PutBytes(extraGlobal, extraGlobalSize);
  c.PutBytes(comment, commentSize);

  ByteWriter l(local, localSize);
  l.PutU32(kLocalHeaderSignature);
  l.PutU16(kVersionNeeded);
  l.PutU16(flags);
  l.PutU16(static_cast<uint16_t>(method));
  l.PutU32(static_cast<uint32_t>(dosDate));
  l.PutU32(0);
  l.PutU32(0);
  l.PutU32(0);
  l.PutU16(static_cast<uint16_t>(nameSize));
  l.PutU16(static_cast<uint16_t>(extraLocalSize));
  l.PutBytes(name, nameSize);
  l.PutBytes(extraLocal, extraLocalSize);

  // The write comes last in the test, so nothing reaches the archive unless both headers were
  // filled completely.
  bool written = c.Ok() && l.Ok() && WriteAll(zf, local, localSize);
  delete[] local;
  if (!written) {
    delete[] central;
    return ZENT_ZIP_ERRNO;
  }

  // From here the archive owns the central record, and later failures go through DropMember
  // instead of freeing it directly.
  zf->memberCentral = central;
  zf->memberCentralSize = centralSize;
  zf->localHeaderPos = position;
  zf->method = method;
  zf->raw = raw != 0;
  zf->crc = 0;
  zf->totalIn = 0;
  zf->totalOut = 0;
  zf->buffered = 0;
  zf->encrypted = false;
  zf->inMember = true;

  if (method == Z_DEFLATED && !zf->raw) {
    // Zeroed allocator fields make zlib use its default memory functions.
    memset(&zf->zs, 0, sizeof(zf->zs));
    if (deflateInit2(&zf->zs, level, Z_DEFLATED, windowBits, memLevel, strategy) != Z_OK) {
      DropMember(zf);
      return ZENT_ZIP_INTERNALERROR;
    }
    zf->deflating = true;
    zf->zs.next_out = zf->buffer;
    zf->zs.avail_out = kDataBufferSize;
  }

  // The encryption header must be the first bytes of the member's data, so it is written directly,
  // ahead of the buffer.
  if (password != nullptr) {
    const unsigned char* bytes = reinterpret_cast<const unsigned char*>(password);
    unsigned char header[12];
    if (!Zent::ZipCryptMakeHeader(&zf->keys, bytes, strlen(password),
                                  static_cast<uint32_t>(crcForCrypting), header)) {
      DropMember(zf);
      return ZENT_ZIP_ERRNO;
    }
    if (!WriteAll(zf, header, sizeof(header))) {
      DropMember(zf);
      return ZENT_ZIP_ERRNO;
    }
    // Counted as member data, so that the compressed size stored at close includes it.
    zf->totalOut += sizeof(header);
    // Set only now, so FlushBuffer encrypts with keys that are ready.
    zf->encrypted = true;
  }
  return ZENT_ZIP_OK;
}

int zipOpenNewFileInZip3(zipFile zf, const char* name, const zip_fileinfo* info,
                         const void* extraLocal, unsigned int extraLocalSize,
                         const void* extraGlobal, unsigned int extraGlobalSize, const char* comment,
                         int method, int level, int raw, int windowBits, int memLevel, int strategy,
                         const char* password, unsigned long crcForCrypting) {
  // The two zeros at the end are versionMadeBy and flagBase.
  return zipOpenNewFileInZip4(zf, name, info, extraLocal, extraLocalSize, extraGlobal,
                              extraGlobalSize, comment, method, level, raw, windowBits, memLevel,
                              strategy, password, crcForCrypting, 0, 0);
}

int zipOpenNewFileInZip2(zipFile zf, const char* name, const zip_fileinfo* info,
                         const void* extraLocal, unsigned int extraLocalSize,
                         const void* extraGlobal, unsigned int extraGlobalSize, const char* comment,
                         int method, int level, int raw) {
  // Fills in raw deflate with the usual memory level and no password.
  return zipOpenNewFileInZip4(zf, name, info, extraLocal, extraLocalSize, extraGlobal,
                              extraGlobalSize, comment, method, level, raw, -MAX_WBITS, 8,
                              Z_DEFAULT_STRATEGY, nullptr, 0, 0, 0);
}

int zipOpenNewFileInZip(zipFile zf, const char* name, const zip_fileinfo* info,
                        const void* extraLocal, unsigned int extraLocalSize,
                        const void* extraGlobal, unsigned int extraGlobalSize, const char* comment,
                        int method, int level) {
  return zipOpenNewFileInZip2(zf, name, info, extraLocal, extraLocalSize, extraGlobal,
                              extraGlobalSize, comment, method, level, 0);
}

int Stream_zipOpenNewFileInZip3(zipFile zf, const char* name, const zip_fileinfo* info,
                                const void* extraLocal, unsigned int extraLocalSize,
                                const void* extraGlobal, unsigned int extraGlobalSize,
                                const char* comment, int method, int level, int raw, int windowBits,
                                int memLevel, int strategy, const char* password,
                                unsigned long crcForCrypting) {
  // The stream writer asks its adapter for the name it stores.
  unsigned int nameLength = 0;
  const char* stored = Zent_StreamZipOSAdapter::GetLengthOfFileName(name, &nameLength);
  int err = zipOpenNewFileInZip4(zf, stored, info, extraLocal, extraLocalSize, extraGlobal,
                                 extraGlobalSize, comment, method, level, raw, windowBits, memLevel,
                                 strategy, password, crcForCrypting, 0, 0);
  // Can be released now, since the call above has copied the name into both headers.
  Zent_StreamZipOSAdapter::DeletePoiter(stored);
  return err;
}

// Adds data to the open member and may be called repeatedly. Success means accepted, not written:
// bytes can wait in the buffer or inside zlib, so a write error may appear only in a later call or
// at close.
int zipWriteInFileInZip(zipFile zf, const void* data, unsigned int length) {
  if (zf == nullptr || !zf->inMember) return ZENT_ZIP_PARAMERROR;
  if (length == 0) return ZENT_ZIP_OK;
  if (data == nullptr) return ZENT_ZIP_PARAMERROR;
  const unsigned char* bytes = static_cast<const unsigned char*>(data);
  zf->crc = static_cast<uint32_t>(crc32(zf->crc, bytes, length));
  zf->totalIn += length;

  if (zf->deflating) {
    // The cast only fits zlib's field type; deflate does not change its input.
    zf->zs.next_in = const_cast<unsigned char*>(bytes);
    zf->zs.avail_in = length;
    // Ends when the input is used up, not when output appears, since zlib may hold bytes back
    // until the close.
    while (zf->zs.avail_in > 0) {
      if (zf->zs.avail_out == 0) {
        int err = FlushBuffer(zf);
        if (err != ZENT_ZIP_OK) return err;
        zf->zs.next_out = zf->buffer;
        zf->zs.avail_out = kDataBufferSize;
      }
      unsigned int before = zf->zs.avail_out;
      int z = deflate(&zf->zs, Z_NO_FLUSH);
      zf->buffered += before - zf->zs.avail_out;
      if (z != Z_OK) return ZENT_ZIP_INTERNALERROR;
    }
    return ZENT_ZIP_OK;
  }

  // Stored and raw data are gathered into full buffers. With an empty buffer, 20000 bytes fill it
  // with 16384, which are flushed, and 3616 stay waiting.
  unsigned int done = 0;
  while (done < length) {
    if (zf->buffered == kDataBufferSize) {
      int err = FlushBuffer(zf);
      if (err != ZENT_ZIP_OK) return err;
    }
    unsigned int room = kDataBufferSize - zf->buffered;
    unsigned int chunk = length - done < room ? length - done : room;
    memcpy(zf->buffer + zf->buffered, bytes + done, chunk);
    zf->buffered += chunk;
    done += chunk;
  }
  return ZENT_ZIP_OK;
}

// Streams differ only in the function table, so the plain version does the work.
int Stream_zipWriteInFileInZip(zipFile zf, const void* data, unsigned int length) {
  return zipWriteInFileInZip(zf, data, length);
}

int zipCloseFileInZip(zipFile zf) { return CloseMember(zf, false, 0, 0); }

int Stream_zipCloseFileInZip(zipFile zf) { return CloseMember(zf, false, 0, 0); }

// The given size and CRC count only for a member opened as raw; otherwise the archive's own
// figures are used.
int zipCloseFileInZipRaw(zipFile zf, unsigned long uncompressedSize, unsigned long crc) {
  if (zf != nullptr && !zf->raw) return CloseMember(zf, false, 0, 0);
  return CloseMember(zf, true, uncompressedSize, static_cast<uint32_t>(crc));
}

// Finishes the archive and frees it. The stream is closed and zf deleted even when an error is
// returned, so the handle must not be used again after any call.
int zipClose(zipFile zf, const char* comment, int commentLength) {
  if (zf == nullptr) return ZENT_ZIP_PARAMERROR;
  int err = ZENT_ZIP_OK;
  if (zf->inMember) err = CloseMember(zf, false, 0, 0);
  if (comment == nullptr || commentLength < 0) commentLength = 0;
  // The end record has 16 bits for the comment length.
  if (static_cast<unsigned int>(commentLength) > kMax16) {
    commentLength = 0;
    err = ZENT_ZIP_PARAMERROR;
  }

  // Read before the central directory is written, because the end record must point to its start.
  long long centralPos = zf->funcs.tell(zf->funcs.opaque, zf->stream);
  if (err == ZENT_ZIP_OK && centralPos < 0) err = ZENT_ZIP_ERRNO;
  if (err == ZENT_ZIP_OK &&
      (static_cast<unsigned long long>(centralPos) > kMax32 || zf->centralSize > kMax32)) {
    err = ZENT_ZIP_PARAMERROR;
  }
  // After an earlier error, neither the directory nor the end record is written.
  if (err == ZENT_ZIP_OK && !WriteAll(zf, zf->central, zf->centralSize)) err = ZENT_ZIP_ERRNO;
  if (err == ZENT_ZIP_OK) {
    unsigned char end[kEndRecordSize];
    ByteWriter e(end, sizeof(end));
    e.PutU32(kEndRecordSignature);
    e.PutU16(0);  // this disk
    e.PutU16(0);  // disk of the central directory
    // The count is stored twice, for this disk and for the whole archive; with a single disk they
    // are equal.
    e.PutU16(static_cast<uint16_t>(zf->entries));
    e.PutU16(static_cast<uint16_t>(zf->entries));
    e.PutU32(static_cast<uint32_t>(zf->centralSize));
    e.PutU32(static_cast<uint32_t>(centralPos));
    e.PutU16(static_cast<uint16_t>(commentLength));
    if (!e.Ok() || !WriteAll(zf, end, sizeof(end)) ||
        !WriteAll(zf, comment, static_cast<unsigned long>(commentLength))) {
      err = ZENT_ZIP_ERRNO;
    }
  }
  // Runs whatever happened before, and its failure is reported only if there is no earlier error
  // to keep.
  if (zf->funcs.close(zf->funcs.opaque, zf->stream) != 0 && err == ZENT_ZIP_OK) {
    err = ZENT_ZIP_ERRNO;
  }
  DropMember(zf);
  delete[] zf->central;
  delete zf;
  return err;
}

int Stream_zipClose(zipFile zf, const char* comment, int commentLength) {
  return zipClose(zf, comment, commentLength);
}
