/*
 * Reads and writes the record that follows a note's zip archive: a 16-bit payload size, the
 * fields, then a fixed trailer text. Reading narrows down in steps: the path overload of Parse
 * opens a stream, the stream overload finds the zip end record and cuts out the payload behind it,
 * and the buffer overload decodes it. Writing goes from GetBinarySize to a buffer of that size,
 * then GetBinary, then ResetEndTag, which puts the bytes into an existing archive. Both sides set
 * binarySize, so GetBinarySize must run again once string lengths change, or GetBinary refuses.
 */
#include "document/EndTag.h"

#include <android/log.h>
#include <errno.h>
#include <stdio.h>
#include <string.h>

#include <new>

#include "base/Error.h"
#include "base/File.h"
#include "content/ByteReader.h"
#include "content/ByteWriter.h"
#include "document/FileInputStream.h"
#include "document/IInputStream.h"
#include "document/ZipEndRecordSearch.h"

#define LOG_TAG "Model_EndTag"
#define LOGE(...) __android_log_print(ANDROID_LOG_ERROR, LOG_TAG, __VA_ARGS__)
#define LOGW(...) __android_log_print(ANDROID_LOG_WARN, LOG_TAG, __VA_ARGS__)
#define NATIVE_ERROR(code) ZENT_NATIVE_ERROR(LOG_TAG, code)

namespace Zent {

// Closes the payload and marks it as an end tag; the terminating zero is not stored, hence the -1
// in the check below.
const char EndTag::kTrailer[] = "Document for TOLMARK Z-Ent SDK";
static_assert(sizeof(EndTag::kTrailer) - 1 == EndTag::kTrailerSize, "trailer is 30 bytes");

namespace {

// Versions from which the optional groups are present.
constexpr uint32_t kVersionPageAndApp = 11;
constexpr uint32_t kVersionMinFormat = 16;
constexpr uint32_t kVersionCreatedTime = 22;

// A negative length counts as 0, so that an unconstructed string cannot shrink the payload size.
int UnitsOf(const String& text) {
  int length = text.GetLength();
  return length > 0 ? length : 0;
}

// A string field located in the payload, applied once the whole payload checked out.
struct StringSpan {
  // Points into the payload buffer itself, so a span is good only while that buffer lives.
  const unsigned char* at = nullptr;
  uint16_t units = 0;
};

bool ReadSpan(ByteReader* reader, StringSpan* span) {
  return reader->GetStringUnits(&span->units, &span->at);
}

// Sets text from the span; a length of 0 keeps what the field held.
bool ApplySpan(const StringSpan& span, String* text) {
  if (span.units == 0) return true;
  uint16_t* units = new (std::nothrow) uint16_t[span.units];
  if (units == nullptr) return false;
  // Covers exactly two bytes per unit, so GetUnits has all the bytes it asks for.
  ByteReader reader(span.at, static_cast<size_t>(span.units) * 2);
  reader.GetUnits(units, span.units);
  bool ok = text->Set(units, span.units);
  delete[] units;
  return ok;
}

// Loops because one Read may deliver less than asked; a result of 0 or below before count bytes
// have arrived is a failure. Offsets above 0x7FFFFFFF are refused since Seek takes an int.
bool StreamReadAt(void* context, int64_t offset, unsigned char* buffer, int count) {
  IInputStream* stream = static_cast<IInputStream*>(context);
  if (offset < 0 || offset > 0x7FFFFFFF) return false;
  if (!stream->Seek(static_cast<int>(offset), IInputStream::INPUT_STREAM_SEEK_SET)) return false;
  int done = 0;
  while (done < count) {
    int got = stream->Read(buffer, done, count - done);
    if (got <= 0) return false;
    done += got;
  }
  return true;
}

// Reads items of one byte, so the returned count is in bytes and a short read shows as a mismatch.
bool FileReadAt(void* context, int64_t offset, unsigned char* buffer, int count) {
  File* file = static_cast<File*>(context);
  if (offset < 0 || file->Seek(static_cast<long>(offset), SEEK_SET) != 0) return false;
  return file->Read(buffer, 1, static_cast<unsigned long>(count)) ==
         static_cast<unsigned long>(count);
}

}  // namespace

EndTag::EndTag() {
  // A string that cannot be made stays unconstructed and counts as empty.
  id.Construct();
  coverImageName.Construct();
  appName.Construct();
  appPatchName.Construct();
}

EndTag::~EndTag() {}

// Payload bytes without the leading size field: the fixed part plus two bytes per string unit, so
// strings of 10 and 5 units add 30. Gives -1 when the units exceed the cap, on which the callers'
// narrowing to 16 bits depends.
int EndTag::__ComputePayloadSize() const {
  int units = UnitsOf(id) + UnitsOf(coverImageName) + UnitsOf(appName) + UnitsOf(appPatchName);
  if (units > kMaxStringUnits) {
    LOGE("GetBinarySize - strings too long (%d units)", units);
    NATIVE_ERROR(E_INVALID_ARG);
    return -1;
  }
  return kFixedPayloadSize + 2 * units;
}

bool EndTag::Parse(unsigned char* buffer, int size) {
  if (buffer == nullptr || size <= 0) {
    LOGE("Parse1 - (buf == NULL || bufSize == 0)");
    NATIVE_ERROR(E_INVALID_ARG);
    return false;
  }
  // The size has to fit the 16-bit binarySize.
  if (size > 0xFFFF) {
    NATIVE_ERROR(E_INVALID_ARG);
    return false;
  }
  // The length test must come first, or the trailer's start would lie before the buffer.
  if (size < kTrailerSize || memcmp(buffer + size - kTrailerSize, kTrailer, kTrailerSize) != 0) {
    NATIVE_ERROR(E_UNSUPPORTED_TYPE);
    return false;
  }

  // Everything is read and checked first; the record changes only when the whole
  // payload is sound.
  ByteReader reader(buffer, static_cast<size_t>(size - kTrailerSize));
  // Fields of optional groups start from the record's present values, so an older payload leaves
  // them as they were: version 16 supplies the page, app and minimum format fields but keeps
  // createdTime.
  uint32_t newVersion = 0, newFlags = 0, newMinFormat = minFormatVersion;
  uint64_t newModified = 0, newCreated = createdTime;
  int32_t newWidth = width, newMajor = appMajorVersion, newMinor = appMinorVersion;
  float newHeight = height;
  StringSpan idSpan, coverSpan, appSpan, patchSpan;
  // The order is the stored layout and must match GetBinary. The reader ends where the trailer
  // begins, so a 100-byte payload offers 70 bytes to the fields. Bytes left over before the
  // trailer are ignored.
  bool ok = reader.GetU32(&newVersion) && ReadSpan(&reader, &idSpan) &&
            reader.GetU64(&newModified) && reader.GetU32(&newFlags) &&
            ReadSpan(&reader, &coverSpan);
  if (ok && newVersion >= kVersionPageAndApp) {
    ok = reader.GetI32(&newWidth) && reader.GetF32(&newHeight) &&
         ReadSpan(&reader, &appSpan) && reader.GetI32(&newMajor) &&
         reader.GetI32(&newMinor) && ReadSpan(&reader, &patchSpan);
  }
  if (ok && newVersion >= kVersionMinFormat) ok = reader.GetU32(&newMinFormat);
  if (ok && newVersion >= kVersionCreatedTime) ok = reader.GetU64(&newCreated);
  if (!ok) {
    NATIVE_ERROR(E_UNSUPPORTED_TYPE);
    return false;
  }

  // Strings go first because setting them can fail; the plain fields below change only after all
  // four have succeeded.
  if (!ApplySpan(idSpan, &id) || !ApplySpan(coverSpan, &coverImageName) ||
      !ApplySpan(appSpan, &appName) || !ApplySpan(patchSpan, &appPatchName)) {
    NATIVE_ERROR(E_OUT_OF_MEMORY);
    return false;
  }
  binarySize = static_cast<uint16_t>(size);
  version = newVersion;
  modifiedTime = newModified;
  flags = newFlags;
  width = newWidth;
  height = newHeight;
  appMajorVersion = newMajor;
  appMinorVersion = newMinor;
  minFormatVersion = newMinFormat;
  createdTime = newCreated;
  return true;
}

// Works on a stream the caller keeps using: once the starting position is known, every later exit
// puts it back, on success and on failure.
bool EndTag::Parse(IInputStream* stream) {
  if (stream == nullptr) {
    LOGE("Parse1 - (fileStream == NULL)");
    NATIVE_ERROR(E_INVALID_ARG);
    return false;
  }
  int saved = stream->Tell();
  auto restore = [&]() {
    if (saved >= 0) stream->Seek(saved, IInputStream::INPUT_STREAM_SEEK_SET);
  };
  auto searchFailed = [&]() {
    LOGE("Parse1 - Fail to search central directory");
    NATIVE_ERROR(E_UNSUPPORTED_TYPE);
    restore();
    return false;
  };

  if (!stream->Seek(0, IInputStream::INPUT_STREAM_SEEK_END)) {
    LOGE(
        "Stream_SearchCentralDir - (filestream->Seek(0, IInputStream::INPUT_STREAM_SEEK_END) "
        "!= 0)");
    NATIVE_ERROR(E_IO);
    return searchFailed();
  }
  int fileSize = stream->Tell();
  int64_t centralPos = SearchZipEndRecord(fileSize, StreamReadAt, stream);
  if (centralPos == kZipEndRecordNoMemory) {
    NATIVE_ERROR(E_OUT_OF_MEMORY);
    return searchFailed();
  }
  if (centralPos < 0) {
    LOGE("Stream_SearchCentralDir - Fail to search central directory. File size = %d", fileSize);
    return searchFailed();
  }
  if (!stream->Seek(static_cast<int>(centralPos) + kZipEndRecordCommentLengthOffset,
                    IInputStream::INPUT_STREAM_SEEK_SET)) {
    LOGE(
        "Parse1 - (fileStream->Seek(centralPos + ZIP_GLOBALCOMMENT_OFFSET, "
        "IInputStream::INPUT_STREAM_SEEK_SET) == false)");
    NATIVE_ERROR(E_UNSUPPORTED_TYPE);
    restore();
    return false;
  }

  unsigned char two[2];
  // With the end record at 1000, the comment length is at 1020. Without a comment the payload size
  // is at 1022 and the payload at 1024; a 5-byte comment moves them to 1027 and 1029.
  int64_t at = centralPos + kZipEndRecordCommentLengthOffset;
  if (!StreamReadAt(stream, at, two, 2)) {
    NATIVE_ERROR(E_UNSUPPORTED_TYPE);
    restore();
    return false;
  }
  uint16_t commentLength = ByteReader::LoadU16(two);
  at += 2;
  if (commentLength > 0) {
    LOGW("Global comment found. Skip %d bytes ", commentLength);
    at += commentLength;
  }
  if (!StreamReadAt(stream, at, two, 2)) {
    NATIVE_ERROR(E_UNSUPPORTED_TYPE);
    restore();
    return false;
  }
  uint16_t payloadSize = ByteReader::LoadU16(two);
  at += 2;
  // A null payload skips the read and is turned away by the buffer overload, which is how a stored
  // size of 0 fails.
  unsigned char* payload =
      payloadSize > 0 ? new (std::nothrow) unsigned char[payloadSize] : nullptr;
  if (payload != nullptr && !StreamReadAt(stream, at, payload, payloadSize)) {
    delete[] payload;
    NATIVE_ERROR(E_UNSUPPORTED_TYPE);
    restore();
    return false;
  }
  bool ok = Parse(payload, payloadSize);
  delete[] payload;
  restore();
  return ok;
}

bool EndTag::Parse(const String* path) {
  if (path == nullptr) {
    LOGE("Parse2 - (filePath == NULL)");
    NATIVE_ERROR(E_INVALID_ARG);
    return false;
  }
  FileInputStream stream;
  if (!stream.Construct(path)) {
    LOGE("Parse2 - (fileStream.Construct(filePath) == false)");
    NATIVE_ERROR(E_IO);
    return false;
  }
  bool ok = Parse(&stream);
  stream.Close();
  return ok;
}

// Returns the buffer size GetBinary needs, which is 2 more than binarySize because the size field
// does not count itself: a payload of 100 needs 102 bytes.
int EndTag::GetBinarySize() {
  int payload = __ComputePayloadSize();
  if (payload < 0) return -1;
  binarySize = static_cast<uint16_t>(payload);
  return payload + 2;
}

// The buffer must hold GetBinarySize() bytes; its length is not passed, so it cannot be checked
// here.
bool EndTag::GetBinary(unsigned char* buffer) {
  if (buffer == nullptr) {
    LOGE("GetBinary - (buf == NULL)");
    NATIVE_ERROR(E_INVALID_ARG);
    return false;
  }
  int payload = __ComputePayloadSize();
  if (payload < 0) return false;
  // Parse also sets binarySize, to the size it read. A version 11 payload lacks the last two
  // numbers, 12 bytes, so even with unchanged strings it differs from the size computed here until
  // GetBinarySize is called.
  if (binarySize == 0) binarySize = static_cast<uint16_t>(payload);
  // A size from before a change of the strings would frame the fields wrongly and
  // may not match the buffer the caller sized by it.
  if (binarySize != payload) {
    LOGE("GetBinary - binary size is stale");
    NATIVE_ERROR(E_INVALID_STATE);
    return false;
  }
  ByteWriter writer(buffer, static_cast<size_t>(payload) + 2);
  // All groups are written whatever version says, in the order Parse reads them.
  writer.PutU16(binarySize);
  writer.PutU32(version);
  writer.PutString(&id);
  writer.PutU64(modifiedTime);
  writer.PutU32(flags);
  writer.PutString(&coverImageName);
  writer.PutI32(width);
  writer.PutF32(height);
  writer.PutString(&appName);
  writer.PutI32(appMajorVersion);
  writer.PutI32(appMinorVersion);
  writer.PutString(&appPatchName);
  writer.PutU32(minFormatVersion);
  writer.PutU64(createdTime);
  writer.PutBytes(kTrailer, kTrailerSize);
  // Catches a fixed payload size that no longer agrees with the fields written above.
  return writer.Ok() && writer.Position() == static_cast<size_t>(payload) + 2;
}

// Overwrites what follows the archive's end record with buffer, which should start with the size
// field as GetBinary lays it out. The file is not truncated: old bytes may remain behind a shorter
// tag, and Parse stops before them because it reads only the stored size.
bool EndTag::ResetEndTag(const String* path, const unsigned char* buffer, unsigned short size) {
  if (path == nullptr || path->GetLength() <= 0) {
    LOGE("ResetEndTag - file path is invalid");
    NATIVE_ERROR(E_INVALID_ARG);
    return false;
  }
  if (buffer == nullptr) {
    LOGE("ResetEndTag - buf is invalid");
    NATIVE_ERROR(E_INVALID_ARG);
    return false;
  }
  File file;
  bool opened = file.Construct(path, "rb+");
  // Saved at once, since later calls may change errno before it is logged.
  int err = errno;
  if (!opened || file.GetFilePointer() == nullptr) {
    char safe[kLogSafePathBufferSize];
    LOGE("ResetEndTag - File not opened!!! [%s], errno[%d]",
         MakeLogSafePath(path, safe, sizeof(safe)), err);
    NATIVE_ERROR(E_IO);
    return false;
  }
  if (file.Seek(0, SEEK_END) != 0) {
    LOGE("SearchCentralDir - Fail to move to the end of file.");
    Error::SetError(E_IO);
    return false;
  }
  long fileSize = file.Tell();
  int64_t centralPos = SearchZipEndRecord(fileSize, FileReadAt, &file);
  if (centralPos == kZipEndRecordNoMemory) {
    NATIVE_ERROR(E_OUT_OF_MEMORY);
    return false;
  }
  if (centralPos < 0) return false;
  if (file.Seek(static_cast<long>(centralPos) + kZipEndRecordCommentLengthOffset, SEEK_SET) != 0) {
    return false;
  }
  // Parse skips the archive comment to reach the tag, so its length becomes 0 and the tag starts
  // right behind it: for a record at 1000, zeros at 1020 and the tag from 1022. A size of 0 clears
  // only the comment length.
  unsigned char noComment[2] = {0, 0};
  bool written =
      file.Write(noComment, 1, 2) == 2 && (size == 0 || file.Write(buffer, 1, size) == size);
  // Close comes first in the test so that it runs even after a failed write; its own failure
  // counts too, as buffered bytes may not have reached the file.
  if (!file.Close() || !written) {
    if (!written) NATIVE_ERROR(E_IO);
    return false;
  }
  return true;
}

}  // namespace Zent
