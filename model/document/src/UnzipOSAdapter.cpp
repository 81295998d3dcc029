#include "document/UnzipOSAdapter.h"

#include <android/log.h>
#include <errno.h>
#include <string.h>
#include <sys/stat.h>
#include <time.h>
#include <utime.h>

#include <memory>
#include <new>

#include "Utf8Text.h"
#include "base/Error.h"
#include "base/String.h"
#include "content/ModelFile.h"

#define LOG_TAG "Model_Unzip"
#define LOGE(...) __android_log_print(ANDROID_LOG_ERROR, LOG_TAG, __VA_ARGS__)
#define LOGW(...) __android_log_print(ANDROID_LOG_WARN, LOG_TAG, __VA_ARGS__)
#define LOGD(...) __android_log_print(ANDROID_LOG_DEBUG, LOG_TAG, __VA_ARGS__)
#define NATIVE_ERROR(code) ZENT_NATIVE_ERROR(LOG_TAG, code)

static_assert(ZENT_UNZ_OK == UNZ_OK && ZENT_UNZ_END_OF_LIST_OF_FILE == UNZ_END_OF_LIST_OF_FILE &&
              ZENT_UNZ_ERRNO == UNZ_ERRNO && ZENT_UNZ_PARAMERROR == UNZ_PARAMERROR &&
              ZENT_UNZ_BADZIPFILE == UNZ_BADZIPFILE &&
              ZENT_UNZ_INTERNALERROR == UNZ_INTERNALERROR && ZENT_UNZ_CRCERROR == UNZ_CRCERROR);

namespace {

constexpr unsigned int kCopyBufferSize = 8192;
constexpr size_t kOutputPathSize = 1024;
constexpr int kWriteError = -1;
constexpr int kNotFound = 2;
// minizip's locate reads 0 as "the platform's default", which some builds take as
// folded; 1 always compares bytes exactly.
constexpr int kPathReaderExactCompare = 1;
constexpr int kStreamReaderExactCompare = 0;

// What the extraction needs of a member's header, from either reader.
struct MemberInfo {
  unsigned long nameLength;
  unsigned long dosDate;
  tm_unz date;
  unsigned long long uncompressedSize;
};

// The reader calls the extraction runs over; archive is the reader's own handle.
struct ReaderTable {
  int (*memberCount)(void* archive, unsigned long* count);
  int (*goToNext)(void* archive);
  int (*locate)(void* archive, const char* name);
  int (*currentInfo)(void* archive, MemberInfo* info, char* name, unsigned long nameSize);
  int (*openCurrent)(void* archive, const char* password);
  int (*readCurrent)(void* archive, void* buffer, unsigned int length);
  int (*closeCurrent)(void* archive);
};

// The path reader.
int PathCount(void* a, unsigned long* count) {
  unz_global_info gi{};
  int err = unzGetGlobalInfo(a, &gi);
  *count = gi.number_entry;
  return err;
}
int PathNext(void* a) { return unzGoToNextFile(a); }
int PathLocate(void* a, const char* name) {
  return unzLocateFile(a, name, kPathReaderExactCompare);
}
int PathInfo(void* a, MemberInfo* info, char* name, unsigned long nameSize) {
  unz_file_info fi;
  int err = unzGetCurrentFileInfo(a, &fi, name, nameSize, nullptr, 0, nullptr, 0);
  if (err != UNZ_OK) return err;
  info->nameLength = fi.size_filename;
  info->dosDate = fi.dosDate;
  info->date = fi.tmu_date;
  info->uncompressedSize = fi.uncompressed_size;
  return UNZ_OK;
}
// zlib's unzip code hands other methods' bytes back still compressed and checks
// no password for them: such a member is refused as the stream reader does.
int PathOpen(void* a, const char* password) {
  unz_file_info fi;
  int err = unzGetCurrentFileInfo(a, &fi, nullptr, 0, nullptr, 0, nullptr, 0);
  if (err != UNZ_OK) return err;
  if (fi.compression_method != 0 && fi.compression_method != Z_DEFLATED) {
    return ZENT_UNZ_BADZIPFILE;
  }
  return unzOpenCurrentFilePassword(a, password);
}
int PathRead(void* a, void* buffer, unsigned int length) {
  return unzReadCurrentFile(a, buffer, length);
}
int PathClose(void* a) { return unzCloseCurrentFile(a); }

const ReaderTable kPathReader = {PathCount, PathNext, PathLocate, PathInfo,
                                 PathOpen,  PathRead, PathClose};

// The stream reader.
Stream_unzFile S(void* a) { return static_cast<Stream_unzFile>(a); }
int StreamCount(void* a, unsigned long* count) {
  stream_unz_global_info gi{};
  int err = Stream_unzGetGlobalInfo(S(a), &gi);
  *count = gi.number_entry;
  return err;
}
int StreamNext(void* a) { return Stream_unzGoToNextFile(S(a)); }
int StreamLocate(void* a, const char* name) {
  return Stream_unzLocateFile(S(a), name, kStreamReaderExactCompare);
}
int StreamInfo(void* a, MemberInfo* info, char* name, unsigned long nameSize) {
  stream_unz_file_info fi;
  int err = Stream_unzGetCurrentFileInfo(S(a), &fi, name, nameSize, nullptr, 0, nullptr, 0);
  if (err != ZENT_UNZ_OK) return err;
  info->nameLength = fi.size_filename;
  info->dosDate = fi.dosDate;
  info->uncompressedSize = fi.uncompressed_size;
  info->date.tm_sec = fi.tmu_date.tm_sec;
  info->date.tm_min = fi.tmu_date.tm_min;
  info->date.tm_hour = fi.tmu_date.tm_hour;
  info->date.tm_mday = fi.tmu_date.tm_mday;
  info->date.tm_mon = fi.tmu_date.tm_mon;
  info->date.tm_year = fi.tmu_date.tm_year;
  return ZENT_UNZ_OK;
}
int StreamOpen(void* a, const char* password) {
  return Stream_unzOpenCurrentFile3(S(a), nullptr, nullptr, 0, password);
}
int StreamRead(void* a, void* buffer, unsigned int length) {
  return Stream_unzReadCurrentFile(S(a), buffer, length);
}
int StreamClose(void* a) { return Stream_unzCloseCurrentFile(S(a)); }

const ReaderTable kStreamReader = {StreamCount, StreamNext, StreamLocate, StreamInfo,
                                   StreamOpen,  StreamRead, StreamClose};

bool IsSeparator(char c) { return c == '/' || c == '\\'; }

// A name (its leading separators dropped) that could lead outside the destination:
// "../" anywhere, or a ".." component (also a last one, or one between backslashes).
bool LeavesDestination(const char* name) {
  if (strstr(name, "../") != nullptr) return true;
  const char* start = name;
  for (const char* p = name;; ++p) {
    if (*p == '\0' || IsSeparator(*p)) {
      if (p - start == 2 && start[0] == '.' && start[1] == '.') return true;
      if (*p == '\0') return false;
      start = p + 1;
    }
  }
}

const char* FilePart(const char* name) {
  const char* part = name;
  for (const char* p = name; *p != '\0'; ++p) {
    if (IsSeparator(*p)) part = p + 1;
  }
  return part;
}

// Flushes, syncs and closes the output; 0, or the errno of the first step that
// failed (the data may not have reached the file).
int FinishOutput(FILE* out) {
  int failure = fflush(out) == 0 ? 0 : errno;
  Zent::FlushFile(out);
  if (fclose(out) != 0 && failure == 0) failure = errno;
  return failure;
}

int ExtractCurrent(const ReaderTable& r, void* archive, const char* destination,
                   const int* withoutPath, int* overwrite, const char* password,
                   const char* excluded) {
  if (archive == nullptr || destination == nullptr || withoutPath == nullptr ||
      overwrite == nullptr)
    return UNZ_PARAMERROR;
  char name[kZentUnzMaxFileName + 1];
  MemberInfo info;
  int err = r.currentInfo(archive, &info, name, sizeof(name));
  if (err != UNZ_OK) {
    LOGE("error %d with zipfile in unzGetCurrentFileInfo\n", err);
    return err;
  }
  if (info.nameLength > static_cast<unsigned long>(kZentUnzMaxFileName)) {
    LOGE("member name of %lu bytes is longer than %d bytes", info.nameLength, kZentUnzMaxFileName);
    return UNZ_BADZIPFILE;
  }
  name[info.nameLength] = '\0';

  char* buffer = new (std::nothrow) char[kCopyBufferSize];
  if (buffer == nullptr) {
    LOGE("Error allocating memory\n");
    return UNZ_INTERNALERROR;
  }
  std::unique_ptr<char[]> bufferOwner(buffer);

  // A NUL inside the name would make it name another file. Names written as
  // absolute paths are taken relative to the destination.
  bool embeddedNul = strlen(name) != info.nameLength;
  char* relative = name;
  while (IsSeparator(*relative)) ++relative;
  if (embeddedNul || LeavesDestination(relative)) {
    LOGW("skipping a member whose name leads outside the destination");
    return UNZ_OK;
  }
  const char* filePart = FilePart(relative);
  const char* writeName = *withoutPath ? filePart : relative;

  size_t destinationLength = strlen(destination);
  size_t writeLength = strlen(writeName);
  if (destinationLength + 1 + writeLength >= kOutputPathSize) {
    LOGW("skipping a member whose path does not fit %zu bytes", kOutputPathSize - 1);
    return UNZ_OK;
  }
  char output[kOutputPathSize];
  memcpy(output, destination, destinationLength);
  output[destinationLength] = '/';
  memcpy(output + destinationLength + 1, writeName, writeLength + 1);

  if (*filePart == '\0') {
    if (!*withoutPath) {
      if (Zent::IsBuildTypeEngMode()) LOGD("creating directory: %s\n", relative);
      mymkdir(output);
    }
    return UNZ_OK;
  }

  const char* memberPassword =
      (excluded != nullptr && strcmp(excluded, relative) == 0) ? nullptr : password;
  err = r.openCurrent(archive, memberPassword);
  if (err != UNZ_OK) {
    LOGE("error %d with zipfile in unzOpenCurrentFilePassword\n", err);
    r.closeCurrent(archive);
    return err;
  }

  if (*overwrite == 0) {
    FILE* existing = __FileOpen(output, "rb");
    if (existing != nullptr) {
      fclose(existing);
      return r.closeCurrent(archive);
    }
  }

  FILE* out = __FileOpen(output, "wb");
  if (out == nullptr && writeName != filePart) {
    char folder[kOutputPathSize];
    size_t folderLength = destinationLength + 1 + static_cast<size_t>(filePart - writeName);
    memcpy(folder, output, folderLength);
    folder[folderLength] = '\0';
    makedir(folder);
    out = __FileOpen(output, "wb");
  }
  if (out == nullptr) {
    int openErrno = errno;
    if (Zent::IsBuildTypeEngMode())
      LOGE("error opening file[%s]. errno = %d", output, openErrno);
    else
      LOGE("error opening file. errno = %d", openErrno);
    r.closeCurrent(archive);
    return kWriteError;
  }
  if (Zent::IsBuildTypeEngMode()) LOGD(" extracting: %s\n", relative);

  unsigned long long written = 0;
  for (;;) {
    int got = r.readCurrent(archive, buffer, kCopyBufferSize);
    if (got < 0) {
      LOGE("error %d with zipfile in unzReadCurrentFile\n", got);
      FinishOutput(out);
      r.closeCurrent(archive);
      return got;
    }
    if (got == 0) break;
    if (fwrite(buffer, static_cast<size_t>(got), 1, out) != 1) {
      LOGE("error in writing extracted file. errno = %d", errno);
      FinishOutput(out);
      r.closeCurrent(archive);
      return kWriteError;
    }
    written += static_cast<unsigned long long>(got);
  }
  // A full disk may show only when the buffered data are flushed.
  if (int failure = FinishOutput(out); failure != 0) {
    LOGE("error in writing extracted file. errno = %d", failure);
    r.closeCurrent(archive);
    return kWriteError;
  }
  change_file_date(output, info.dosDate, info.date);
  err = r.closeCurrent(archive);
  // The path reader checks the CRC only of a member read to its stated size, so
  // deflate data that end early (damage, or a wrong password's noise) would pass.
  if (err == UNZ_OK && written != info.uncompressedSize) err = UNZ_CRCERROR;
  if (err != UNZ_OK) LOGE("error %d with zipfile in unzCloseCurrentFile\n", err);
  return err;
}

int ExtractAll(const ReaderTable& r, void* archive, const char* destination, int withoutPath,
               int overwrite, const char* password, const char* excluded) {
  if (archive == nullptr) return UNZ_PARAMERROR;
  unsigned long count = 0;
  int err = r.memberCount(archive, &count);
  if (err != UNZ_OK) {
    LOGE("error %d with zipfile in unzGetGlobalInfo \n", err);
    return err;
  }
  for (unsigned long i = 0; i < count; ++i) {
    err = ExtractCurrent(r, archive, destination, &withoutPath, &overwrite, password, excluded);
    if (err != UNZ_OK) return err;
    if (i + 1 < count) {
      err = r.goToNext(archive);
      if (err != UNZ_OK) {
        LOGE("error %d with zipfile in unzGoToNextFile\n", err);
        return err;
      }
    }
  }
  return UNZ_OK;
}

int ExtractOne(const ReaderTable& r, void* archive, const char* destination, const char* name,
               int withoutPath, int overwrite, const char* password) {
  if (archive == nullptr || name == nullptr) return UNZ_PARAMERROR;
  if (r.locate(archive, name) != UNZ_OK) {
    if (Zent::IsBuildTypeEngMode()) LOGE("file %s not found in the zipfile\n", name);
    return kNotFound;
  }
  return ExtractCurrent(r, archive, destination, &withoutPath, &overwrite, password, nullptr);
}

}  // namespace

void Zent_UnzipOSAdapter::ChangeFileDate(const char* path, unsigned long, tm_unz date) {
  if (path == nullptr) return;
  struct tm broken = {};
  broken.tm_sec = date.tm_sec;
  broken.tm_min = date.tm_min;
  broken.tm_hour = date.tm_hour;
  broken.tm_mday = date.tm_mday;
  broken.tm_mon = date.tm_mon;
  broken.tm_year = date.tm_year > 1900 ? date.tm_year - 1900 : date.tm_year;
  broken.tm_isdst = -1;
  struct utimbuf times;
  times.actime = times.modtime = mktime(&broken);
  utime(path, &times);
}

int Zent_UnzipOSAdapter::MyMkdir(const char* path) { return mkdir(path, 0777); }

FILE* Zent_UnzipOSAdapter::OpenFile(const char* path, const char* mode) {
  return fopen(path, mode);
}

unzFile Zent_UnzipOSAdapter::CommonUnzOpen(const Zent::String* path) {
  unsigned long code = 0;
  char* utf8 = Zent::NewUtf8Text(path, &code);
  if (utf8 == nullptr && code == Zent::E_OUT_OF_MEMORY) {
    NATIVE_ERROR(Zent::E_OUT_OF_MEMORY);
    return nullptr;
  }
  if (utf8 == nullptr || utf8[0] == '\0') {
    delete[] utf8;
    LOGE("__UnzipOpen : Fail to get file path size.");
    NATIVE_ERROR(Zent::E_INVALID_ARG);
    return nullptr;
  }
  unzFile uf = unzOpen(utf8);
  delete[] utf8;
  return uf;
}

int mymkdir(const char* path) { return Zent_UnzipOSAdapter::MyMkdir(path); }

void change_file_date(const char* path, unsigned long dosDate, tm_unz date) {
  Zent_UnzipOSAdapter::ChangeFileDate(path, dosDate, date);
}

FILE* __FileOpen(const char* path, const char* mode) {
  return Zent_UnzipOSAdapter::OpenFile(path, mode);
}

unzFile __UnzipOpen(const Zent::String* path) {
  if (path == nullptr || path->GetLength() <= 0) {
    LOGE("__UnzipOpen : zip file path is invalid.");
    NATIVE_ERROR(Zent::E_INVALID_ARG);
    return nullptr;
  }
  return Zent_UnzipOSAdapter::CommonUnzOpen(path);
}

int makedir(const char* path) {
  if (path == nullptr || path[0] == '\0') return 0;
  size_t length = strlen(path);
  char* copy = new (std::nothrow) char[length + 1];
  if (copy == nullptr) {
    NATIVE_ERROR(Zent::E_OUT_OF_MEMORY);
    return 0;
  }
  std::unique_ptr<char[]> owner(copy);
  memcpy(copy, path, length + 1);
  if (copy[length - 1] == '/') copy[length - 1] = '\0';
  if (copy[0] == '\0') return 0;
  if (mymkdir(copy) == 0) return 1;

  for (char* p = copy + 1;; ++p) {
    if (*p != '\0' && !IsSeparator(*p)) continue;
    char hold = *p;
    *p = '\0';
    if (mymkdir(copy) == -1 && errno == ENOENT) {
      if (Zent::IsBuildTypeEngMode()) LOGE("couldn't create directory %s. errno = %d", copy, errno);
      return 0;
    }
    if (hold == '\0') return 1;
    *p = hold;
  }
}

int do_extract(unzFile uf, const char* destination, int withoutPath, int overwrite,
               const char* password, const char* excluded) {
  return ExtractAll(kPathReader, uf, destination, withoutPath, overwrite, password, excluded);
}

int do_extract_onefile(unzFile uf, const char* destination, const char* name, int withoutPath,
                       int overwrite, const char* password) {
  return ExtractOne(kPathReader, uf, destination, name, withoutPath, overwrite, password);
}

int do_extract_currentfile(unzFile uf, const char* destination, const int* withoutPath,
                           int* overwrite, const char* password, const char* excluded) {
  return ExtractCurrent(kPathReader, uf, destination, withoutPath, overwrite, password, excluded);
}

int Stream_do_extract(Stream_unzFile uf, const char* destination, int withoutPath, int overwrite,
                      const char* password, const char* excluded) {
  return ExtractAll(kStreamReader, uf, destination, withoutPath, overwrite, password, excluded);
}

int Stream_do_extract_onefile(Stream_unzFile uf, const char* destination, const char* name,
                              int withoutPath, int overwrite, const char* password) {
  return ExtractOne(kStreamReader, uf, destination, name, withoutPath, overwrite, password);
}

int Stream_do_extract_currentfile(Stream_unzFile uf, const char* destination,
                                  const int* withoutPath, int* overwrite, const char* password,
                                  const char* excluded) {
  return ExtractCurrent(kStreamReader, uf, destination, withoutPath, overwrite, password, excluded);
}
