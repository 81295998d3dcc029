/*
 * Extracts zip archives into folders through one shared walk that serves two readers, minizip's
 * unz calls and the Stream_unz calls, each wrapped in a table of functions. The exported extract
 * functions pick a table and go through ExtractAll, ExtractOne or ExtractCurrent, which check the
 * pointers and pass kNoteRules to the walk. The rules lead back here for making folders, setting
 * file times and logging. Opening is a separate path: __UnzipOpen checks the String, then
 * CommonUnzOpen converts it to UTF-8 for unzOpen.
 */
#include "document/UnzipOSAdapter.h"

#include <android/log.h>
#include <errno.h>
#include <string.h>
#include <sys/stat.h>
#include <time.h>
#include <utime.h>


#include "base/ArchiveExtract.h"
#include "base/Error.h"
#include "base/String.h"
#include "base/StringUtf8.h"

#define LOG_TAG "Model_Unzip"
#define LOGE(...) __android_log_print(ANDROID_LOG_ERROR, LOG_TAG, __VA_ARGS__)
#define LOGW(...) __android_log_print(ANDROID_LOG_WARN, LOG_TAG, __VA_ARGS__)
#define LOGD(...) __android_log_print(ANDROID_LOG_DEBUG, LOG_TAG, __VA_ARGS__)
#define NATIVE_ERROR(code) ZENT_NATIVE_ERROR(LOG_TAG, code)

// Both readers' results are compared with one set of codes, as ExtractOne does with UNZ_OK, so the
// two sets of constants must have equal values.
static_assert(ZENT_UNZ_OK == UNZ_OK && ZENT_UNZ_END_OF_LIST_OF_FILE == UNZ_END_OF_LIST_OF_FILE &&
              ZENT_UNZ_ERRNO == UNZ_ERRNO && ZENT_UNZ_PARAMERROR == UNZ_PARAMERROR &&
              ZENT_UNZ_BADZIPFILE == UNZ_BADZIPFILE &&
              ZENT_UNZ_INTERNALERROR == UNZ_INTERNALERROR && ZENT_UNZ_CRCERROR == UNZ_CRCERROR);

namespace {

constexpr size_t kOutputPathSize = 1024;
// What ExtractOne returns whenever locate gives anything but UNZ_OK. It is positive while
// minizip's errors are negative, so the two cannot be confused.
constexpr int kNotFound = 2;
// minizip's locate reads 0 as "the platform's default", which some builds take as
// folded; 1 always compares bytes exactly.
constexpr int kPathReaderExactCompare = 1;
constexpr int kStreamReaderExactCompare = 0;

// The walk's own codes are returned unchanged from the extract functions, whose callers see them
// as unz codes, so the values must agree.
static_assert(Zent::kArchiveWriteError == -1 && Zent::kArchiveBadMethod == ZENT_UNZ_BADZIPFILE &&
              Zent::kArchiveNoMemory == ZENT_UNZ_INTERNALERROR &&
              Zent::kArchiveCrcError == ZENT_UNZ_CRCERROR && Zent::kArchiveCopyBufferSize == 8192);

// The path reader.
int PathCount(void* a, uint64_t* count) {
  // Zeroed because the count is copied out before anyone looks at err: a failed call then reports
  // 0 entries instead of stack garbage.
  unz_global_info gi{};
  int err = unzGetGlobalInfo(a, &gi);
  *count = gi.number_entry;
  return err;
}
int PathNext(void* a) { return unzGoToNextFile(a); }
// On an error info is left as it was. Otherwise nameLength is the full length stored in the
// archive, even when name received only a part, so the caller can tell that a name did not fit.
int PathInfo(void* a, Zent::ArchiveMember* info, char* name, size_t nameSize) {
  unz_file_info fi;
  int err = unzGetCurrentFileInfo(a, &fi, name, nameSize, nullptr, 0, nullptr, 0);
  if (err != UNZ_OK) return err;
  info->nameLength = fi.size_filename;
  info->uncompressedSize = fi.uncompressed_size;
  info->compressionMethod = fi.compression_method;
  info->dosDate = fi.dosDate;
  // The casts are needed because minizip's date fields are unsigned and braces refuse a narrowing
  // conversion. The month counts from 0 and the year is a full one such as 2024; ChangeFileDate
  // relies on both.
  info->date = {static_cast<int>(fi.tmu_date.tm_sec),  static_cast<int>(fi.tmu_date.tm_min),
                static_cast<int>(fi.tmu_date.tm_hour), static_cast<int>(fi.tmu_date.tm_mday),
                static_cast<int>(fi.tmu_date.tm_mon),  static_cast<int>(fi.tmu_date.tm_year)};
  return UNZ_OK;
}
int PathOpen(void* a, const char* password) { return unzOpenCurrentFilePassword(a, password); }
// The result is minizip's: the number of bytes read, 0 at the end of the member, or a negative
// error.
int PathRead(void* a, void* buffer, unsigned int length) {
  return unzReadCurrentFile(a, buffer, length);
}
// The result matters even after reads that all succeeded, since minizip reports a CRC mismatch
// only when the member is closed.
int PathClose(void* a) { return unzCloseCurrentFile(a); }

// The entries are matched by position. PathNext and PathClose have the same signature, so swapping
// them would still compile.
const Zent::ArchiveReader kPathReader = {PathCount, PathNext, PathInfo,
                                         PathOpen,  PathRead, PathClose};

// The stream reader.
Stream_unzFile S(void* a) { return static_cast<Stream_unzFile>(a); }
int StreamCount(void* a, uint64_t* count) {
  // Zeroed for the same reason as in PathCount.
  stream_unz_global_info gi{};
  int err = Stream_unzGetGlobalInfo(S(a), &gi);
  *count = gi.number_entry;
  return err;
}
int StreamNext(void* a) { return Stream_unzGoToNextFile(S(a)); }
// Fills the same fields as PathInfo, so that the walk need not know which reader it is using.
int StreamInfo(void* a, Zent::ArchiveMember* info, char* name, size_t nameSize) {
  stream_unz_file_info fi;
  int err = Stream_unzGetCurrentFileInfo(S(a), &fi, name, nameSize, nullptr, 0, nullptr, 0);
  if (err != ZENT_UNZ_OK) return err;
  info->nameLength = fi.size_filename;
  info->uncompressedSize = fi.uncompressed_size;
  info->compressionMethod = fi.compression_method;
  info->dosDate = fi.dosDate;
  info->date = {fi.tmu_date.tm_sec,  fi.tmu_date.tm_min, fi.tmu_date.tm_hour,
                fi.tmu_date.tm_mday, fi.tmu_date.tm_mon, fi.tmu_date.tm_year};
  return ZENT_UNZ_OK;
}
int StreamOpen(void* a, const char* password) {
  return Stream_unzOpenCurrentFile3(S(a), nullptr, nullptr, 0, password);
}
int StreamRead(void* a, void* buffer, unsigned int length) {
  return Stream_unzReadCurrentFile(S(a), buffer, length);
}
int StreamClose(void* a) { return Stream_unzCloseCurrentFile(S(a)); }

const Zent::ArchiveReader kStreamReader = {StreamCount, StreamNext, StreamInfo,
                                           StreamOpen,  StreamRead, StreamClose};

using Zent::ArchiveStep;

// Writes the walk's events to the log. What code means depends on the step: a reader's error, an
// errno for a failed create or write, or the name's length for kNameTooLong. Member names and
// output paths are printed only in an eng build.
void Report(ArchiveStep step, int code, const char* name, const char* path) {
  const bool eng = Zent::IsBuildTypeEngMode();
  switch (step) {
    case ArchiveStep::kCountFailed:
      LOGE("error %d with zipfile in unzGetGlobalInfo \n", code);
      break;
    case ArchiveStep::kNextFailed:
      LOGE("error %d with zipfile in unzGoToNextFile\n", code);
      break;
    case ArchiveStep::kInfoFailed:
      LOGE("error %d with zipfile in unzGetCurrentFileInfo\n", code);
      break;
    case ArchiveStep::kNameTooLong:
      LOGE("member name of %d bytes is longer than %d bytes", code, kZentUnzMaxFileName);
      break;
    case ArchiveStep::kUnsafeName:
      LOGW("skipping a member whose name leads outside the destination");
      break;
    case ArchiveStep::kPathTooLong:
      // One byte of the buffer goes to the terminator, so the longest path that fits has 1,023
      // bytes.
      LOGW("skipping a member whose path does not fit %zu bytes", kOutputPathSize - 1);
      break;
    case ArchiveStep::kFolder:
      if (eng) LOGD("creating directory: %s\n", name);
      break;
    case ArchiveStep::kBadMethod:
      // Refused as the stream reader's open refuses it.
      LOGE("error %d with zipfile in unzOpenCurrentFilePassword\n", ZENT_UNZ_BADZIPFILE);
      break;
    case ArchiveStep::kNoMemory:
      LOGE("Error allocating memory\n");
      break;
    case ArchiveStep::kOpenFailed:
      LOGE("error %d with zipfile in unzOpenCurrentFilePassword\n", code);
      break;
    case ArchiveStep::kCreateFailed:
      if (eng)
        LOGE("error opening file[%s]. errno = %d", path, code);
      else
        LOGE("error opening file. errno = %d", code);
      break;
    case ArchiveStep::kExtracting:
      if (eng) LOGD(" extracting: %s\n", name);
      break;
    case ArchiveStep::kReadFailed:
      LOGE("error %d with zipfile in unzReadCurrentFile\n", code);
      break;
    case ArchiveStep::kWriteFailed:
      LOGE("error in writing extracted file. errno = %d", code);
      break;
    case ArchiveStep::kCloseFailed:
      LOGE("error %d with zipfile in unzCloseCurrentFile\n", code);
      break;
    // These steps are not logged. They are listed, with no default, so that the compiler can warn
    // when a new step is not handled here.
    case ArchiveStep::kKeptExisting:
    case ArchiveStep::kEndedShort:
    case ArchiveStep::kMemberFailed:
      break;
  }
}

// Rebuilds the tm_unz that PathInfo or StreamInfo took apart. The date takes effect through these
// fields alone, because ChangeFileDate ignores the DOS date passed beside them.
void SetTimes(const char* path, const Zent::ArchiveMember& member) {
  tm_unz date;
  date.tm_sec = member.date.sec;
  date.tm_min = member.date.min;
  date.tm_hour = member.date.hour;
  date.tm_mday = member.date.mday;
  date.tm_mon = member.date.mon;
  date.tm_year = member.date.year;
  change_file_date(path, member.dosDate, date);
}

// What the note reader's extraction differs in from the KAV unpacker's: a
// 256-byte name buffer whose overflow fails the walk, destination + "/" + name in
// 1,024 bytes, an output that cannot be created fails its member, files synced and
// given their member's time, folders made with mode 0777.
const Zent::ArchiveExtractRules kNoteRules = {
    static_cast<size_t>(kZentUnzMaxFileName),
    ZENT_UNZ_BADZIPFILE,
    true,
    kOutputPathSize,
    false,
    true,
    mymkdir,
    makedir,
    SetTimes,
    Report,
};

// Extracts the member the archive currently stands on. Both flags come in by pointer but are only
// read, so *overwrite is the same afterwards. A null password or excluded is not refused here;
// ExtractOne itself passes a null excluded.
int ExtractCurrent(const Zent::ArchiveReader& r, void* archive, const char* destination,
                   const int* withoutPath, int* overwrite, const char* password,
                   const char* excluded) {
  if (archive == nullptr || destination == nullptr || withoutPath == nullptr ||
      overwrite == nullptr)
    return UNZ_PARAMERROR;
  return Zent::ExtractArchiveMember(r, archive, kNoteRules, destination,
                                    {password, excluded, *withoutPath != 0, *overwrite != 0});
}

// Any nonzero flag counts as true. Only the archive and the destination are checked for null here.
int ExtractAll(const Zent::ArchiveReader& r, void* archive, const char* destination,
               int withoutPath, int overwrite, const char* password, const char* excluded) {
  if (archive == nullptr || destination == nullptr) return UNZ_PARAMERROR;
  return Zent::ExtractArchive(r, archive, kNoteRules, destination,
                              {password, excluded, withoutPath != 0, overwrite != 0});
}

// Finds a member by name, then extracts it as the current one. It relies on locate moving the
// archive to that member, so the caller's earlier position in the archive is lost.
int ExtractOne(const Zent::ArchiveReader& r, int (*locate)(void*, const char*), void* archive,
               const char* destination, const char* name, int withoutPath, int overwrite,
               const char* password) {
  // destination is left to ExtractCurrent's check. A null destination therefore gives
  // UNZ_PARAMERROR only when the member exists; with an unknown name the result is kNotFound.
  if (archive == nullptr || name == nullptr) return UNZ_PARAMERROR;
  if (locate(archive, name) != UNZ_OK) {
    if (Zent::IsBuildTypeEngMode()) LOGE("file %s not found in the zipfile\n", name);
    return kNotFound;
  }
  return ExtractCurrent(r, archive, destination, &withoutPath, &overwrite, password, nullptr);
}

int PathLocate(void* a, const char* name) {
  return unzLocateFile(a, name, kPathReaderExactCompare);
}
int StreamLocate(void* a, const char* name) {
  return Stream_unzLocateFile(S(a), name, kStreamReaderExactCompare);
}

}  // namespace

// Sets both the access and the modification time of a file from the broken-down date, read as
// local time. The DOS date is unnamed because it is not used.
void Zent_UnzipOSAdapter::ChangeFileDate(const char* path, unsigned long, tm_unz date) {
  if (path == nullptr) return;
  struct tm broken = {};
  broken.tm_sec = date.tm_sec;
  broken.tm_min = date.tm_min;
  broken.tm_hour = date.tm_hour;
  broken.tm_mday = date.tm_mday;
  broken.tm_mon = date.tm_mon;
  // struct tm counts years from 1900, so 2024 becomes 124. A value of 1900 or less is taken as
  // already relative and kept, so 124 stays 124.
  broken.tm_year = date.tm_year > 1900 ? date.tm_year - 1900 : date.tm_year;
  // A negative value lets mktime work out whether daylight saving applied on that date; a fixed 0
  // would put summer times an hour off.
  broken.tm_isdst = -1;
  struct utimbuf times;
  times.actime = times.modtime = mktime(&broken);
  utime(path, &times);
}

// The process umask still narrows the mode. As with mkdir, an existing path is a failure, -1 with
// errno EEXIST.
int Zent_UnzipOSAdapter::MyMkdir(const char* path) { return mkdir(path, 0777); }

// The caller owns the returned stream and must close it; null means failure, with the reason in
// errno.
FILE* Zent_UnzipOSAdapter::OpenFile(const char* path, const char* mode) {
  return fopen(path, mode);
}

// The UTF-8 text belongs to utf8Text, so the pointer is used only inside this function. The caller
// owns the returned handle.
unzFile Zent_UnzipOSAdapter::CommonUnzOpen(const Zent::String* path) {
  Zent::StringUtf8 utf8Text;
  const unsigned long code = utf8Text.Make(path);
  const char* utf8 = utf8Text.Get();
  // Tested first, because the next test catches every null and would report lack of memory as an
  // invalid argument.
  if (utf8 == nullptr && code == Zent::E_OUT_OF_MEMORY) {
    NATIVE_ERROR(Zent::E_OUT_OF_MEMORY);
    return nullptr;
  }
  if (utf8 == nullptr || utf8[0] == '\0') {
    LOGE("__UnzipOpen : Fail to get file path size.");
    NATIVE_ERROR(Zent::E_INVALID_ARG);
    return nullptr;
  }
  // A null from unzOpen is passed on without a recorded error, unlike the failures above.
  unzFile uf = unzOpen(utf8);
  return uf;
}

int mymkdir(const char* path) { return Zent_UnzipOSAdapter::MyMkdir(path); }

void change_file_date(const char* path, unsigned long dosDate, tm_unz date) {
  Zent_UnzipOSAdapter::ChangeFileDate(path, dosDate, date);
}

FILE* __FileOpen(const char* path, const char* mode) {
  return Zent_UnzipOSAdapter::OpenFile(path, mode);
}

// Refuses a null or empty path before any conversion. CommonUnzOpen checks again, but on the
// converted text, which can fail even when the String has a length.
unzFile __UnzipOpen(const Zent::String* path) {
  if (path == nullptr || path->GetLength() <= 0) {
    LOGE("__UnzipOpen : zip file path is invalid.");
    NATIVE_ERROR(Zent::E_INVALID_ARG);
    return nullptr;
  }
  return Zent_UnzipOSAdapter::CommonUnzOpen(path);
}

// Makes the folders of a path, with mymkdir doing each one. The lambda captures nothing, so
// failures are logged from its two arguments alone, and only in an eng build.
int makedir(const char* path) {
  int made = Zent::MakeArchiveFolders(path, mymkdir, [](const char* prefix, int error) {
    if (Zent::IsBuildTypeEngMode()) LOGE("couldn't create directory %s. errno = %d", prefix, error);
  });
  // The out-of-memory code is negative and would pass for true in a plain test, so it becomes 0
  // with the error recorded. Other results are returned as they are.
  if (made == Zent::kArchiveNoMemory) {
    NATIVE_ERROR(Zent::E_OUT_OF_MEMORY);
    return 0;
  }
  return made;
}

int do_extract(unzFile uf, const char* destination, int withoutPath, int overwrite,
               const char* password, const char* excluded) {
  return ExtractAll(kPathReader, uf, destination, withoutPath, overwrite, password, excluded);
}

// Besides the reader's codes this can return 2, for a name that was not found. Names must match
// exactly, including case.
int do_extract_onefile(unzFile uf, const char* destination, const char* name, int withoutPath,
                       int overwrite, const char* password) {
  return ExtractOne(kPathReader, PathLocate, uf, destination, name, withoutPath, overwrite,
                    password);
}

// The caller must have moved the archive to the wanted member first, since nothing here selects
// one.
int do_extract_currentfile(unzFile uf, const char* destination, const int* withoutPath,
                           int* overwrite, const char* password, const char* excluded) {
  return ExtractCurrent(kPathReader, uf, destination, withoutPath, overwrite, password, excluded);
}

// Returns the same code values as do_extract, which the assertions at the top guarantee.
int Stream_do_extract(Stream_unzFile uf, const char* destination, int withoutPath, int overwrite,
                      const char* password, const char* excluded) {
  return ExtractAll(kStreamReader, uf, destination, withoutPath, overwrite, password, excluded);
}

int Stream_do_extract_onefile(Stream_unzFile uf, const char* destination, const char* name,
                              int withoutPath, int overwrite, const char* password) {
  return ExtractOne(kStreamReader, StreamLocate, uf, destination, name, withoutPath, overwrite,
                    password);
}

int Stream_do_extract_currentfile(Stream_unzFile uf, const char* destination,
                                  const int* withoutPath, int* overwrite, const char* password,
                                  const char* excluded) {
  return ExtractCurrent(kStreamReader, uf, destination, withoutPath, overwrite, password, excluded);
}
