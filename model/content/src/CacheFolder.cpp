/*
 * Keeps two facts about a cache folder, its state and its reference count, each in a 4-byte
 * little-endian file inside the folder, and derives hashed names from paths. Both setters go
 * through WriteRecord, which replaces the whole file; both getters open the file themselves and
 * decode it with DecodeLittleEndian. A missing file is a normal answer, closed or 0, and records
 * no error code. No lock is taken here, so callers that read a count, change it and write it back
 * must serialise those steps themselves.
 */
#include "content/CacheFolder.h"

#include <android/log.h>
#include <errno.h>
#include <stdint.h>
#include <stdio.h>
#include <unistd.h>

#include "ModelCommonLog.h"
#include "base/Error.h"
#include "base/File.h"
#include "base/String.h"
#include "base/StringUtf8.h"
#include "content/LogSafeText.h"
#include "content/ModelText.h"

namespace Zent {

namespace {

const char kStateFile[] = "/state.dat";
const char kReferFile[] = "/refer.dat";

// Longest last component kept whole in a hashed folder name, in UTF-16 units.
constexpr int kMaxKeptComponent = 128;

// folder + file as a String; false on memory (2).
bool MakeRecordPath(const String* folder, const char* file, String* out) {
  if (!out->Construct(folder) || !out->Append(file)) {
    Error::SetError(E_OUT_OF_MEMORY);
    return false;
  }
  return true;
}

// Writes one 4-byte little-endian record, replacing the file. name is the calling
// function's name for its messages.
bool WriteRecord(const char* name, const String* folder, const char* file, int32_t value) {
  if (!folder || folder->GetLength() <= 0) {
    Error::SetError(E_INVALID_ARG);
    return false;
  }
  String path;
  if (!MakeRecordPath(folder, file, &path)) return false;
  File out;
  // "wb" empties the file at once, so a failure after this point can leave a short record, which
  // both getters report as E_IO.
  if (!out.Construct(&path, "wb") || !out.GetFilePointer()) {
    // errno is copied first because the logging call may change it.
    int err = errno;
    __android_log_print(ANDROID_LOG_ERROR, kModelCommonTag,
                        "%s - Fail to open file(%s). errno = %d", name, _UTF8_FILE(&path), err);
    Error::SetError(E_IO);
    return false;
  }
  uint32_t bits = static_cast<uint32_t>(value);
  const unsigned char bytes[4] = {
      static_cast<unsigned char>(bits), static_cast<unsigned char>(bits >> 8),
      static_cast<unsigned char>(bits >> 16), static_cast<unsigned char>(bits >> 24)};
  // A record that does not reach the disk must not be reported as written: a cache
  // folder would then be taken for closed (or open) when it is not.
  bool written = out.Write(bytes, 1, sizeof(bytes)) == sizeof(bytes);
  // Close can be the first to report a failed write, since buffered bytes may be flushed only
  // then.
  if (!out.Close()) written = false;
  if (!written) {
    int err = errno;
    __android_log_print(ANDROID_LOG_ERROR, kModelCommonTag,
                        "%s - Fail to write file(%s). errno = %d", name, _UTF8_FILE(&path), err);
    Error::SetError(E_IO);
    return false;
  }
  return true;
}

// Each byte is widened before its shift, as bytes[3] << 24 could overflow an int. FF FF FF FF
// decodes to -1.
int32_t DecodeLittleEndian(const unsigned char bytes[4]) {
  return static_cast<int32_t>(
      static_cast<uint32_t>(bytes[0]) | static_cast<uint32_t>(bytes[1]) << 8 |
      static_cast<uint32_t>(bytes[2]) << 16 | static_cast<uint32_t>(bytes[3]) << 24);
}

// Index of the first unit of a path's last component.
int LastComponentStart(const String* path) {
  const uint16_t* units = path->GetPointer();
  int length = path->GetLength();
  // Scans from the end and takes either slash. "/a/b" gives 3, a path without a separator gives 0,
  // and one that ends in a separator gives its length, which means an empty component.
  for (int i = length - 1; i >= 0; --i) {
    if (units[i] == '/' || units[i] == '\\') return i + 1;
  }
  return 0;
}

bool AppendHex(String* out, int hash, const char* suffix) {
  char text[16];
  // The unsigned cast prints a negative hash as its bit pattern, -1 as ffffffff. Eight digits and
  // the terminator fit in text.
  snprintf(text, sizeof(text), "%x", static_cast<unsigned int>(hash));
  return out->Append(text) && out->Append(suffix);
}

}  // namespace

bool SetCacheState(const String* folder, CacheState state) {
  return WriteRecord("SetCacheState", folder, kStateFile, state);
}

int GetCacheState(const String* folder) {
  if (!folder || folder->GetUTF8Size() < 1) {
    Error::SetError(E_INVALID_ARG);
    return -1;
  }
  String path;
  StringUtf8 utf8;
  if (!MakeRecordPath(folder, kStateFile, &path) || !utf8.Construct(&path)) return -1;
  FILE* in = fopen(utf8.Get(), "rb");
  if (!in) {
    int err = errno;
    // A folder without a state file counts as closed; other open failures return -1 with E_IO.
    if (err == ENOENT) {
      __android_log_print(ANDROID_LOG_DEBUG, kModelCommonTag, "GetCacheState - normal.(%s)",
                          _UTF8_FILE(&path));
      return CACHE_STATE_CLOSED;
    }
    __android_log_print(ANDROID_LOG_ERROR, kModelCommonTag,
                        "GetCacheState - Fail to open cache state file(%s). errno = %d",
                        _UTF8_FILE(&path), err);
    Error::SetError(E_IO);
    return -1;
  }
  unsigned char bytes[4];
  size_t got = fread(bytes, 1, sizeof(bytes), in);
  // Taken before fclose, which may set errno itself.
  int err = errno;
  fclose(in);
  if (got != sizeof(bytes)) {
    __android_log_print(ANDROID_LOG_ERROR, kModelCommonTag,
                        "GetCacheState - Fail to read cache state file(%s). errno = %d",
                        _UTF8_FILE(&path), err);
    Error::SetError(E_IO);
    return -1;
  }
  return DecodeLittleEndian(bytes);
}

bool SetReferCount(const String* folder, int count) {
  return WriteRecord("SetReferCount", folder, kReferFile, count);
}

int GetReferCount(const String* folder) {
  if (!folder || folder->GetUTF8Size() < 1) {
    Error::SetError(E_INVALID_ARG);
    return -1;
  }
  String path;
  StringUtf8 utf8;
  if (!MakeRecordPath(folder, kReferFile, &path) || !utf8.Construct(&path)) return -1;
  // A file that cannot be reached gives 0 and a log line but no error code.
  if (access(utf8.Get(), F_OK) != 0) {
    int err = errno;
    __android_log_print(ANDROID_LOG_ERROR, kModelCommonTag,
                        "GetReferCount - Not accessible refer file(%s). errno = %d",
                        _UTF8_FILE(&path), err);
    return 0;
  }
  FILE* in = fopen(utf8.Get(), "rb");
  if (!in) {
    int err = errno;
    // The file can vanish between access and fopen; that also means a count of 0.
    if (err == ENOENT) {
      __android_log_print(ANDROID_LOG_DEBUG, kModelCommonTag, "GetReferCount - normal.(%s)",
                          _UTF8_FILE(&path));
      return 0;
    }
    __android_log_print(ANDROID_LOG_ERROR, kModelCommonTag,
                        "GetReferCount - Fail to open refer file(%s). errno = %d",
                        _UTF8_FILE(&path), err);
    // Unlike GetCacheState, this returns 0 on failure, so only E_IO tells it from a real count of
    // 0.
    Error::SetError(E_IO);
    return 0;
  }
  // The zeros matter on a short read: that path records E_IO yet still decodes, and bytes not read
  // count as 0.
  unsigned char bytes[4] = {0, 0, 0, 0};
  size_t got = fread(bytes, 1, sizeof(bytes), in);
  int err = errno;
  fclose(in);
  if (got != sizeof(bytes)) {
    __android_log_print(ANDROID_LOG_ERROR, kModelCommonTag,
                        "GetReferCount - Fail to read refer file(%s). errno = %d",
                        _UTF8_FILE(&path), err);
    Error::SetError(E_IO);
  }
  return DecodeLittleEndian(bytes);
}

bool ZentPathToHashedPath(const String* path, String* out) {
  // Bad input returns false without an error code; only the memory failure below records one.
  if (!path || !out || path->GetLength() <= 0) return false;
  int length = path->GetLength();
  int start = LastComponentStart(path);
  int componentLength = length - start;
  const uint16_t* units = path->GetPointer();

  String name;
  // The hash covers the whole path, so folders that share a last component still get different
  // names unless their hashes collide.
  bool ok = name.Construct() && AppendHex(&name, StrToHash(path, length), "@");
  if (ok && componentLength <= kMaxKeptComponent) {
    ok = name.Append(units + start, componentLength);
  } else if (ok) {
    // A longer component gets its own hash and keeps only its last 128 units. With a 200-unit
    // component in a 210-unit path, units 82 to 209 are kept.
    String component;
    ok = component.Construct(units + start, componentLength) &&
         AppendHex(&name, StrToHash(&component, componentLength), "...") &&
         name.Append(units + length - kMaxKeptComponent, kMaxKeptComponent);
  }
  // name is complete before out is touched, so a failure while building it leaves out as it was.
  if (!ok || !out->Set(&name)) {
    Error::SetError(E_OUT_OF_MEMORY);
    return false;
  }
  return true;
}

}  // namespace Zent
