/*
 * Extracts ZIP archives to a directory, either from a stream or from a file path, and reports
 * whether an entry is encrypted. The stream route has two steps: Construct opens the archive and
 * tests one entry against the password, then the Unzip overload without a source argument consumes
 * the handle kept in impl_. The other overloads and IsFileLock open and close their own archive
 * and leave impl_ alone. Text arguments become UTF-8 before an archive is opened or extracted, and
 * extraction results pass through __Finish, which turns them into a bool plus a native error.
 */
#include "document/NoteUnzip.h"

#include <android/log.h>
#include <stdio.h>
#include <string.h>

#include <memory>
#include <new>

#include "base/Error.h"
#include "base/String.h"
#include "base/StringUtf8.h"
#include "document/IInputStream.h"
#include "document/StreamUnzip.h"
#include "document/UnzipOSAdapter.h"

#define LOG_TAG "Model_Unzip"
#define LOGE(...) __android_log_print(ANDROID_LOG_ERROR, LOG_TAG, __VA_ARGS__)
#define LOGD(...) __android_log_print(ANDROID_LOG_DEBUG, LOG_TAG, __VA_ARGS__)
#define NATIVE_ERROR(code) ZENT_NATIVE_ERROR(LOG_TAG, code)

namespace Zent {

namespace {

constexpr int kExactCompare = 0;
constexpr int kDumpBytes = 128;

// A zero or negative length counts as empty, so callers reject null and blank text with one test.
bool IsNullOrEmpty(const String* text) { return text == nullptr || text->GetLength() <= 0; }

// Keeps control and non-ASCII bytes out of the log text: 0x41 prints as 'A', while 0x0A and 0x7F
// print as '.'.
char Printable(unsigned char c) { return (c >= 0x20 && c < 0x7F) ? static_cast<char>(c) : '.'; }

}  // namespace

class NoteUnzipImpl {
 public:
  explicit NoteUnzipImpl(NoteUnzip* owner) : owner(owner) {}
  ~NoteUnzipImpl() { CloseArchive(); }

  // Nulls the handle after closing, so a second call, or the destructor running later, does
  // nothing.
  void CloseArchive() {
    if (archive == nullptr) return;
    Stream_unzCloseCurrentFile(archive);
    Stream_unzClose(archive);
    archive = nullptr;
  }

  NoteUnzip* owner;
  // Null means there is nothing to close: either the open failed or Unzip has taken the handle
  // over.
  Stream_unzFile archive = nullptr;
};

NoteUnzip::NoteUnzip() : impl_(nullptr) {}

// Also closes the archive if Construct succeeded but Unzip never took it.
NoteUnzip::~NoteUnzip() { delete impl_; }

// A wrong password gets its own error code so that callers can tell it from other extraction
// failures, which all become E_IO.
bool NoteUnzip::__Finish(int result) {
  if (result == ZENT_UNZ_OK) return true;
  NATIVE_ERROR(result == ZENT_UNZ_BADPASSWORD ? E_PASSWORD_REQUIRED : E_IO);
  return false;
}

// Only writes diagnostics; the caller still has to raise the error. Reopening the path with fopen
// separates a file that can't be opened at all from one that opens but isn't accepted as an
// archive, and for the latter the leading bytes are dumped.
void NoteUnzip::__LogOpenFailure(const char* operation, const String* path) {
  char safe[kLogSafePathBufferSize];
  LOGE("%s - Cannot unzip \"%s\" file", operation, MakeLogSafePath(path, safe, sizeof(safe)));
  StringUtf8 utf8(path);
  FILE* file = utf8.Get() != nullptr ? fopen(utf8.Get(), "rb") : nullptr;
  if (file == nullptr) {
    LOGE("  @ File not exist \"%s\"", MakeLogSafePath(path, safe, sizeof(safe)));
    return;
  }
  unsigned char bytes[kDumpBytes] = {};
  size_t got = fread(bytes, 1, sizeof(bytes), file);
  fclose(file);
  LOGE("  @ File exist : binary is ...");
  // Besides skipping tiny files, this keeps the unsigned subtraction below from wrapping when
  // fewer than 9 bytes were read.
  if (got <= 16) return;
  // Each row shows 8 bytes and stays inside what was read: 17 bytes give (17 - 9) / 8 = 1 row, and
  // a full 128 give 119 / 8 = 14 rows, covering offsets 0 to 111.
  size_t rows = (got - 9) / 8;
  for (size_t row = 0; row < rows; ++row) {
    const unsigned char* b = bytes + row * 8;
    LOGE("  @ %02x %02x %02x %02x   %02x %02x %02x %02x : %c%c%c%c %c%c%c%c", b[0], b[1], b[2],
         b[3], b[4], b[5], b[6], b[7], Printable(b[0]), Printable(b[1]), Printable(b[2]),
         Printable(b[3]), Printable(b[4]), Printable(b[5]), Printable(b[6]), Printable(b[7]));
  }
}

// Checks fileName as a probe entry, so a missing entry or a password problem shows up before
// anything is extracted. The password must be given exactly when that entry is encrypted.
bool NoteUnzip::Construct(IInputStream* stream, const char* fileName, const char* password) {
  if (impl_ != nullptr) {
    NATIVE_ERROR(E_ALREADY_CONSTRUCTED);
    return false;
  }
  if (stream == nullptr) {
    LOGE("Construct - (stream == NULL)");
    NATIVE_ERROR(E_INVALID_ARG);
    return false;
  }
  NoteUnzipImpl* impl = new (std::nothrow) NoteUnzipImpl(this);
  if (impl == nullptr) {
    NATIVE_ERROR(E_OUT_OF_MEMORY);
    return false;
  }
  // Until release() below, each early return destroys the object and with it closes the archive,
  // leaving impl_ null.
  std::unique_ptr<NoteUnzipImpl> owner(impl);
  impl->archive = Stream_unzOpen2(stream);
  if (impl->archive == nullptr) {
    LOGE("Construct - Cannot open stream");
    return false;
  }
  // A null fileName skips the lookup and fails with E_IO, just like a name that isn't in the
  // archive.
  if (fileName == nullptr ||
      Stream_unzLocateFile(impl->archive, fileName, kExactCompare) != ZENT_UNZ_OK) {
    if (IsBuildTypeEngMode())
      LOGE("Construct - file %s not found in the zipfile\n",
           fileName != nullptr ? fileName : kLogSafeNullPath);
    NATIVE_ERROR(E_IO);
    return false;
  }
  stream_unz_file_info info;
  int err = Stream_unzGetCurrentFileInfo(impl->archive, &info, nullptr, 0, nullptr, 0, nullptr, 0);
  if (err != ZENT_UNZ_OK) {
    LOGE("Construct - error %d with zipfile in unzGetCurrentFileInfo\n", err);
    NATIVE_ERROR(E_IO);
    return false;
  }
  // Bit 0 of a ZIP entry's flags marks it as encrypted. A password for a plain entry is refused
  // here, and a missing one for an encrypted entry is refused next.
  if ((info.flag & 0x01) == 0 && password != nullptr) {
    LOGE("Construct - ((file_info.flag & 0x01) == 0 && password != NULL)");
    NATIVE_ERROR(E_PASSWORD_REQUIRED);
    return false;
  }
  if ((info.flag & 0x01) != 0 && password == nullptr) {
    LOGE("Construct - ((file_info.flag & 0x01) != 0 && password == NULL)");
    NATIVE_ERROR(E_PASSWORD_REQUIRED);
    return false;
  }
  // The entry is opened only to try the password and is closed again without reading its data.
  err = Stream_unzOpenCurrentFile3(impl->archive, nullptr, nullptr, 0, password);
  if (err != ZENT_UNZ_OK) {
    NATIVE_ERROR(err == ZENT_UNZ_BADPASSWORD ? E_PASSWORD_REQUIRED : E_IO);
    return false;
  }
  err = Stream_unzCloseCurrentFile(impl->archive);
  if (err != ZENT_UNZ_OK) {
    LOGE("Construct - error %d with zipfile in unzCloseCurrentFile\n", err);
    NATIVE_ERROR(err == ZENT_UNZ_BADPASSWORD ? E_PASSWORD_REQUIRED : E_IO);
    return false;
  }
  impl_ = owner.release();
  // The lookup above moved the archive to the probe entry, so go back to the start before Unzip
  // uses the handle.
  if (Stream_unzGoToFirstFile(impl_->archive) != ZENT_UNZ_OK) {
    LOGE("Construct - Fail to go to the first file");
    NATIVE_ERROR(E_IO);
    return false;
  }
  return true;
}

bool NoteUnzip::Unzip(const String* destDir, const char* password, bool overwrite,
                      const String* excludedName) {
  if (impl_ == nullptr) {
    NATIVE_ERROR(E_INVALID_STATE);
    return false;
  }
  // The archive is used once, whatever comes of it.
  Stream_unzFile archive = impl_->archive;
  impl_->archive = nullptr;
  // Closes the handle on every return below, including argument errors. Since impl_->archive is
  // already null, the destructor can't close it a second time.
  struct Closer {
    Stream_unzFile archive;
    ~Closer() {
      if (archive != nullptr) Stream_unzClose(archive);
    }
  } closer{archive};

  if (IsNullOrEmpty(destDir)) {
    LOGE("Unzip1 - dest directory is invalid.");
    NATIVE_ERROR(E_INVALID_ARG);
    return false;
  }
  StringUtf8 destination(destDir);
  StringUtf8 excluded(excludedName);
  // Null excludedName is allowed; only a non-null name that fails to convert is an error. If both
  // conversions fail, the destination's code is reported.
  if (destination.Get() == nullptr || (excludedName != nullptr && excluded.Get() == nullptr)) {
    NATIVE_ERROR(destination.Get() == nullptr ? destination.Code() : excluded.Code());
    return false;
  }
  char safe[kLogSafePathBufferSize];
  LOGD("Unzip to [%s]. flagOverwrite = %d", MakeLogSafePath(destDir, safe, sizeof(safe)),
       overwrite ? 1 : 0);
  return __Finish(Stream_do_extract(archive, destination.Get(), 0, overwrite ? 1 : 0, password,
                                    excluded.Get()));
}

// Extracts the single entry fileName from a stream without needing Construct first.
bool NoteUnzip::Unzip(IInputStream* stream, const String* destDir, const String* fileName,
                      const char* password, bool overwrite) {
  if (stream == nullptr) {
    LOGE("Unzip4 - stream is invalid.");
    NATIVE_ERROR(E_INVALID_ARG);
    return false;
  }
  if (IsNullOrEmpty(destDir)) {
    LOGE("Unzip4 - destDir is invalid.");
    NATIVE_ERROR(E_INVALID_ARG);
    return false;
  }
  if (IsNullOrEmpty(fileName)) {
    LOGE("Unzip4 - fileName is invalid.");
    NATIVE_ERROR(E_INVALID_ARG);
    return false;
  }
  StringUtf8 destination(destDir);
  StringUtf8 name(fileName);
  if (destination.Get() == nullptr || name.Get() == nullptr) {
    NATIVE_ERROR(destination.Get() == nullptr ? destination.Code() : name.Code());
    return false;
  }
  Stream_unzFile archive = Stream_unzOpen2(stream);
  if (archive == nullptr) {
    LOGE("Cannot open stream");
    return false;
  }
  int err = Stream_do_extract_onefile(archive, destination.Get(), name.Get(), 0, overwrite ? 1 : 0,
                                      password);
  // The result is held in err so the archive is closed before success or failure is reported.
  Stream_unzClose(archive);
  return __Finish(err);
}

bool NoteUnzip::Unzip(const String* zipFilePath, const String* destDir, const char* password,
                      bool overwrite, const String* excludedName) {
  if (IsNullOrEmpty(zipFilePath)) {
    LOGE("Unzip2 - (zipfilename == NULL)");
    NATIVE_ERROR(E_INVALID_ARG);
    return false;
  }
  if (IsNullOrEmpty(destDir)) {
    LOGE("Unzip2 - destDir is invalid");
    NATIVE_ERROR(E_INVALID_ARG);
    return false;
  }
  StringUtf8 destination(destDir);
  StringUtf8 excluded(excludedName);
  if (destination.Get() == nullptr || (excludedName != nullptr && excluded.Get() == nullptr)) {
    NATIVE_ERROR(destination.Get() == nullptr ? destination.Code() : excluded.Code());
    return false;
  }
  // Opened only after both conversions succeed, so the earlier returns have no handle to close.
  unzFile uf = __UnzipOpen(zipFilePath);
  if (uf == nullptr) {
    __LogOpenFailure("Unzip2", zipFilePath);
    NATIVE_ERROR(E_IO);
    return false;
  }
  char safe[kLogSafePathBufferSize];
  LOGD("file [%s] opened", MakeLogSafePath(zipFilePath, safe, sizeof(safe)));
  int err = do_extract(uf, destination.Get(), 0, overwrite ? 1 : 0, password, excluded.Get());
  unzClose(uf);
  return __Finish(err);
}

// Path-based extraction of one named entry; do_extract_onefile takes the entry name where the
// whole-archive overload passes a name to exclude.
bool NoteUnzip::Unzip(const String* zipFilePath, const String* destDir, const String* fileName,
                      const char* password, bool overwrite) {
  if (IsNullOrEmpty(zipFilePath)) {
    LOGE("Unzip3 - zipfilename is invalid.");
    NATIVE_ERROR(E_INVALID_ARG);
    return false;
  }
  if (IsNullOrEmpty(destDir)) {
    LOGE("Unzip3 - destDir is invalid.");
    NATIVE_ERROR(E_INVALID_ARG);
    return false;
  }
  if (IsNullOrEmpty(fileName)) {
    LOGE("Unzip3 - fileName is invalid.");
    NATIVE_ERROR(E_INVALID_ARG);
    return false;
  }
  StringUtf8 destination(destDir);
  StringUtf8 name(fileName);
  if (destination.Get() == nullptr || name.Get() == nullptr) {
    NATIVE_ERROR(destination.Get() == nullptr ? destination.Code() : name.Code());
    return false;
  }
  unzFile uf = __UnzipOpen(zipFilePath);
  if (uf == nullptr) {
    __LogOpenFailure("Unzip3", zipFilePath);
    NATIVE_ERROR(E_IO);
    return false;
  }
  char safe[kLogSafePathBufferSize];
  LOGD("%s opened\n", MakeLogSafePath(zipFilePath, safe, sizeof(safe)));
  int err = do_extract_onefile(uf, destination.Get(), name.Get(), 0, overwrite ? 1 : 0, password);
  unzClose(uf);
  return __Finish(err);
}

// False means either that the entry isn't encrypted or that the check failed; only a failure
// raises a native error.
bool NoteUnzip::IsFileLock(const String* zipFilePath, const char* fileName) {
  if (IsNullOrEmpty(zipFilePath)) {
    LOGE("IsFileLock : zip file path is invalid.");
    NATIVE_ERROR(E_INVALID_ARG);
    return false;
  }
  if (fileName == nullptr) {
    LOGE("IsFileLock : file name is invalid.");
    NATIVE_ERROR(E_INVALID_ARG);
    return false;
  }
  unzFile uf = __UnzipOpen(zipFilePath);
  if (uf == nullptr) {
    __LogOpenFailure("IsFileLock", zipFilePath);
    NATIVE_ERROR(E_IO);
    return false;
  }
  // minizip reads 0 as its build's default; 1 always compares bytes exactly.
  unz_file_info info;
  // The && stops at a failed lookup, and info is read only once both calls have succeeded.
  bool found = unzLocateFile(uf, fileName, 1) == UNZ_OK &&
               unzGetCurrentFileInfo(uf, &info, nullptr, 0, nullptr, 0, nullptr, 0) == UNZ_OK;
  // Closed before the result is tested so both outcomes release the file; info is a local copy and
  // stays usable.
  unzClose(uf);
  if (!found) {
    NATIVE_ERROR(E_INVALID_STATE);
    return false;
  }
  return (info.flag & 0x01) != 0;
}

}  // namespace Zent
