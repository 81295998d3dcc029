/*
 * Adds files and whole folder trees from disk to a zip archive. CommonZip takes a path and sends a
 * folder to the recursive CommonZipDirectory and a single file straight to ZipFile. Both end in
 * __AddFile, which stamps the time, opens a member, copies the file in blocks and closes the
 * member. With a password, the file is read twice, because its CRC must be known before the member
 * is opened. The archive handle comes from CommonZipOpen and stays the caller's to close.
 */
#include "document/ZipOSAdapter.h"

#include <android/log.h>
#include <dirent.h>
#include <errno.h>
#include <string.h>
#include <sys/stat.h>
#include <time.h>
#include <zlib.h>

#include <new>

#include "base/Error.h"
#include "base/File.h"
#include "base/String.h"
#include "base/StringUtf8.h"

#define LOG_TAG "Model_Zip"
#define LOGE(...) __android_log_print(ANDROID_LOG_ERROR, LOG_TAG, __VA_ARGS__)
#define LOGD(...) __android_log_print(ANDROID_LOG_DEBUG, LOG_TAG, __VA_ARGS__)
#define NATIVE_ERROR(code) ZENT_NATIVE_ERROR(LOG_TAG, code)

using Zent::E_INVALID_ARG;
using Zent::E_IO;
using Zent::kLogSafePathBufferSize;
using Zent::MakeLogSafeCharPath;

namespace {

// One buffer of this size serves both the CRC pass and the copy pass in __AddFile.
constexpr unsigned long kChunk = 16384;

// Entries must be lower case, start with a letter and have 3 or 4 characters, because
// IsCompressedFileName rejects anything else before it looks here.
const char* const kStoredExtensions[] = {"amr", "avi", "wexl", "gif", "jpeg", "jpg", "m4a",
                                         "mp3", "mp4", "png",  "kzv", "vem",  "zip"};

// Messages of the two writers' add step, which differ in a few texts.
struct AddTexts {
  // The first three texts are printed through "%s", so they are plain text.
  const char* badArchive;
  const char* badRoot;
  const char* badName;
  // The next three are used as the format string itself, so each must hold exactly one %s, which
  // receives the member name.
  const char* readError;
  const char* writeError;
  const char* closeError;
};

const AddTexts kFileTexts = {"ZipFile - zf is invalid",
                             "ZipFile - input root path is invalid",
                             "ZipFile - file name is invalid",
                             "error in reading %s.",
                             "error in writing %s in the zipfile.",
                             "error in closing %s in the zipfile\n"};
const AddTexts kStreamTexts = {
    "Stream_ZipFile - zf is invalid",        "Stream_ZipFile - input root path is invalid",
    "Stream_ZipFile - file name is invalid", "error in reading %s\n",
    "error in writing %s in the zipfile",    "error in closing %s in the zipfile"};

// a + sep + b in a new[] buffer.
char* Join(const char* a, const char* sep, const char* b) {
  size_t la = strlen(a), ls = strlen(sep), lb = strlen(b);
  // The extra byte is for the terminator, which the copy of b brings along: "a", "/" and "b" need
  // 4 bytes. With sep and b empty, the result is a plain copy of a. The caller frees it with
  // delete[].
  char* out = new (std::nothrow) char[la + ls + lb + 1];
  if (out == nullptr) return nullptr;
  memcpy(out, a, la);
  memcpy(out + la, sep, ls);
  memcpy(out + la + ls, b, lb + 1);
  return out;
}

}  // namespace

// Fills date with the file's modification time in local time. On false, date is left untouched.
// The unnamed third parameter is never written, so a dosDate of 0 stays 0 and the zip writer packs
// the date from these fields itself.
bool Zent_ZipOSAdapter::FileTime(const char* path, tm_zip_s* date, unsigned long*) {
  if (path == nullptr || date == nullptr) return false;
  if (strcmp(path, "-") == 0) return false;
  size_t length = strlen(path);
  char* name = new (std::nothrow) char[length + 1];
  if (name == nullptr) return false;
  memcpy(name, path, length + 1);
  // The slash is cut in the private copy, so "a/b/" is looked up as "a/b" and the caller's text
  // stays unchanged.
  if (length > 0 && name[length - 1] == '/') name[length - 1] = '\0';
  struct stat st;
  bool ok = stat(name, &st) == 0;
  delete[] name;
  if (!ok) return false;
  time_t modified = st.st_mtime;
  struct tm local;
  if (localtime_r(&modified, &local) == nullptr) return false;
  date->tm_sec = static_cast<unsigned int>(local.tm_sec);
  date->tm_min = static_cast<unsigned int>(local.tm_min);
  date->tm_hour = static_cast<unsigned int>(local.tm_hour);
  date->tm_mday = static_cast<unsigned int>(local.tm_mday);
  // The month stays in the range 0 to 11, since Zent_ZipDosDate adds the 1.
  date->tm_mon = static_cast<unsigned int>(local.tm_mon);
  // tm_year counts from 1900 and is negative for earlier years, which would turn into a huge
  // unsigned value. Zent_ZipDosDate later raises years below 80 to 1980.
  date->tm_year = local.tm_year < 0 ? 0 : static_cast<unsigned int>(local.tm_year);
  return true;
}

bool Zent_ZipOSAdapter::FileTime(const Zent::String* path, tm_zip_s* date, unsigned long* dosDate) {
  Zent::StringUtf8 utf8Text;
  utf8Text.Make(path);
  const char* utf8 = utf8Text.Get();
  // The result of Make is not looked at here; a null text is what marks a failed conversion.
  if (utf8 == nullptr) return false;
  bool ok = FileTime(utf8, date, dosDate);
  return ok;
}

// With append 0 a new file is created. Other values open an existing file and continue after its
// last byte, so the file must already be there. Returns null on failure; the caller ends a good
// handle with zipClose.
zipFile Zent_ZipOSAdapter::CommonZipOpen(const Zent::String* path, int append) {
  if (path == nullptr || path->GetLength() <= 0) {
    LOGE("__ZipOpen : output file path is invalid.");
    NATIVE_ERROR(E_INVALID_ARG);
    return nullptr;
  }
  Zent::StringUtf8 utf8Text;
  // The code is kept only to be reported if no text comes out.
  const unsigned long code = utf8Text.Make(path);
  const char* utf8 = utf8Text.Get();
  if (utf8 == nullptr) {
    LOGE("__ZipOpen : Fail to get file path size.");
    NATIVE_ERROR(code);
    return nullptr;
  }
  // This table can live on the stack, because OpenArchive copies it into the archive.
  Zent_ZipFileFunc funcs;
  Zent_FillFopenFileFunc(&funcs);
  zipFile zf =
      zipOpen2(utf8, append == 0 ? ZENT_ZIP_APPEND_CREATE : ZENT_ZIP_APPEND_AFTER, nullptr, &funcs);
  int err = errno;
  errno = err;
  return zf;
}

// The caller owns the returned text and hands it back through DeleteInputRoot. Null means the
// conversion failed.
char* Zent_ZipOSAdapter::ContructInputRoot(const Zent::String* root) {
  Zent::StringUtf8 text;
  if (text.Make(root) != 0) return nullptr;
  return text.Release();
}

void Zent_ZipOSAdapter::DeleteInputRoot(char* root) { delete[] root; }

// The caller owns the returned string and frees it with delete. If Construct fails, the new object
// is deleted here and null is returned.
Zent::String* Zent_ZipOSAdapter::ConstructFileName(const char* utf8) {
  Zent::String* name = new (std::nothrow) Zent::String();
  if (name == nullptr) return nullptr;
  if (!name->Construct(utf8)) {
    delete name;
    return nullptr;
  }
  return name;
}

// The slash is added without looking at the end of root, so "a/" and "b" give "a//b". The caller
// frees the result with delete[].
char* Zent_ZipOSAdapter::ConstructInputPath(const char* root, const char* name) {
  if (root == nullptr || name == nullptr) return nullptr;
  return Join(root, "/", name);
}

// Judges by the text after the last dot, ignoring ASCII case: "photo.JPG" becomes "jpg" and
// matches. The dot is searched in the whole path, so "a.zip/readme" yields "zip/readme", whose 10
// characters fail the length test. CommonZipDirectory stores matching files without deflating
// them.
bool Zent_ZipOSAdapter::IsCompressedFileName(const char* path) {
  if (path == nullptr) return false;
  const char* dot = strrchr(path, '.');
  if (dot == nullptr) return false;
  const char* extension = dot + 1;
  size_t length = strlen(extension);
  if (length != 3 && length != 4) return false;
  // Four characters plus a terminator; the zero fill ends the text for strcmp at either length.
  char lower[5] = {};
  for (size_t i = 0; i < length; ++i) {
    char c = extension[i];
    lower[i] = (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
  }
  // A cheap way out for endings such as "001", since each listed extension begins with a letter.
  if (lower[0] < 'a' || lower[0] > 'z') return false;
  for (const char* stored : kStoredExtensions) {
    if (strcmp(lower, stored) == 0) return true;
  }
  return false;
}

bool Zent_ZipOSAdapter::IsCompressedFileName(const Zent::String* path) {
  Zent::StringUtf8 utf8Text;
  utf8Text.Make(path);
  const char* utf8 = utf8Text.Get();
  // A path that cannot be converted counts as not compressed.
  if (utf8 == nullptr) return false;
  bool result = IsCompressedFileName(utf8);
  return result;
}

// Runs the whole file through crc32 in blocks of the given size, using the caller's buffer.
// Returns 0 or -1. *crc is written in either case: 0 if the file cannot be opened, and the CRC of
// the bytes read so far after a read error.
int Zent_ZipOSAdapter::getFileCrc(const char* path, void* buffer, unsigned long size,
                                  unsigned long* crc) {
  char safe[kLogSafePathBufferSize];
  *crc = 0;
  Zent::File file;
  if (path == nullptr || buffer == nullptr || size == 0 || !file.Construct(path, "rb") ||
      file.GetFilePointer() == nullptr) {
    LOGE("getFileCrc - Fail to open file(%s)", MakeLogSafeCharPath(path, safe, sizeof(safe)));
    NATIVE_ERROR(E_IO);
    return -1;
  }
  unsigned long value = crc32(0L, Z_NULL, 0);
  int result = 0;
  for (;;) {
    unsigned long got = file.Read(buffer, 1, size);
    if (got > 0) value = crc32(value, static_cast<const Bytef*>(buffer), static_cast<uInt>(got));
    // A short read means end of file or an error, and Eof tells them apart. With 16384-byte
    // blocks, a 32768-byte file takes two full reads and a third that returns 0.
    if (got < size) {
      if (file.Eof() == 0) {
        LOGE("error in reading (%s)", MakeLogSafeCharPath(path, safe, sizeof(safe)));
        NATIVE_ERROR(E_IO);
        result = -1;
      }
      break;
    }
  }
  *crc = value;
  if (result == 0) LOGD("file %s crc %lu", MakeLogSafeCharPath(path, safe, sizeof(safe)), value);
  return result;
}

// Shared body of ZipFile and Stream_ZipFile; the stream flag picks the message texts and the
// writer functions. The file is read from root/name, while the member is stored under name alone.
// Returns true only once the member has been closed without error.
bool Zent_ZipOSAdapter::__AddFile(zipFile zf, const char* root, const char* name,
                                  const char* password, bool compress, bool stream) {
  const AddTexts& texts = stream ? kStreamTexts : kFileTexts;
  if (zf == nullptr) {
    LOGE("%s", texts.badArchive);
    NATIVE_ERROR(E_INVALID_ARG);
    return false;
  }
  if (root == nullptr) {
    LOGE("%s", texts.badRoot);
    NATIVE_ERROR(E_INVALID_ARG);
    return false;
  }
  if (name == nullptr) {
    LOGE("%s", texts.badName);
    NATIVE_ERROR(E_INVALID_ARG);
    return false;
  }
  char safe[kLogSafePathBufferSize];
  const char* safeName = MakeLogSafeCharPath(name, safe, sizeof(safe));

  char* path = ConstructInputPath(root, name);
  unsigned char* buffer = new (std::nothrow) unsigned char[kChunk];
  // Either allocation may have failed; delete[] on null does nothing, so both can be released
  // without asking which.
  if (path == nullptr || buffer == nullptr) {
    delete[] path;
    delete[] buffer;
    LOGE("Error allocating memory\n");
    return false;
  }

  // The zeros matter: dosDate 0 makes the writer use tmz_date, and if FileTime fails the date
  // stays zero, which is packed with the year 1980.
  zip_fileinfo info;
  memset(&info, 0, sizeof(info));
  FileTime(path, &info.tmz_date, &info.dosDate);

  unsigned long crc = 0;
  // The encryption header's check bytes need the CRC before any data is written. A
  // file that cannot be read fails again below, so the result is not needed here.
  if (password != nullptr) getFileCrc(path, buffer, kChunk, &crc);

  int method = compress ? Z_DEFLATED : 0;
  // Level 1 is zlib's fastest setting.
  int level = compress ? 1 : 0;
  // The negative window size asks zlib for raw deflate data without its own header and trailer, as
  // zip members need.
  int err =
      stream
          ? Stream_zipOpenNewFileInZip3(zf, name, &info, nullptr, 0, nullptr, 0, nullptr, method,
                                        level, 0, -MAX_WBITS, 8, Z_DEFAULT_STRATEGY, password, crc)
          : zipOpenNewFileInZip3(zf, name, &info, nullptr, 0, nullptr, 0, nullptr, method, level, 0,
                                 -MAX_WBITS, 8, Z_DEFAULT_STRATEGY, password, crc);
  if (err != ZENT_ZIP_OK) {
    LOGE("error in opening %s in zipfile", safeName);
    delete[] path;
    delete[] buffer;
    return false;
  }

  bool ok = true;
  {
    Zent::File file;
    if (!file.Construct(path, "rb") || file.GetFilePointer() == nullptr) {
      LOGE("error in opening %s for reading", safeName);
      NATIVE_ERROR(E_IO);
      ok = false;
    }
    while (ok) {
      unsigned long got = file.Read(buffer, 1, kChunk);
      // Tested before writing, so a block cut short by a read error is not added.
      if (got < kChunk && file.Eof() == 0) {
        LOGE(texts.readError, safeName);
        NATIVE_ERROR(E_IO);
        ok = false;
        break;
      }
      // Reached for an empty file, or when the length is a multiple of the block size.
      if (got == 0) break;
      err = stream ? Stream_zipWriteInFileInZip(zf, buffer, static_cast<unsigned int>(got))
                   : zipWriteInFileInZip(zf, buffer, static_cast<unsigned int>(got));
      if (err != ZENT_ZIP_OK) {
        LOGE(texts.writeError, safeName);
        ok = false;
      }
      // A short block was the last one. A 20000-byte file is read as 16384 and then 3616 bytes,
      // and the loop ends here.
      if (got < kChunk) break;
    }
  }
  // Closing writes the last buffered data and fills in the CRC and sizes, so its result decides
  // whether the member is complete.
  if (ok) {
    err = stream ? Stream_zipCloseFileInZip(zf) : zipCloseFileInZip(zf);
    if (err != ZENT_ZIP_OK) {
      LOGE(texts.closeError, safeName);
      ok = false;
    }
  }
  delete[] path;
  delete[] buffer;
  return ok;
}

bool Zent_ZipOSAdapter::ZipFile(zipFile zf, const char* root, const char* name,
                                const char* password, bool compress) {
  return __AddFile(zf, root, name, password, compress, false);
}

bool Zent_ZipOSAdapter::Stream_ZipFile(zipFile zf, const char* root, const char* name,
                                       const char* password, bool compress) {
  return __AddFile(zf, root, name, password, compress, true);
}

// A name that cannot be converted arrives as null in __AddFile, which rejects it.
bool Zent_ZipOSAdapter::CommonZipFile(zipFile zf, const char* root, const Zent::String* name,
                                      const char* password, bool compress) {
  Zent::StringUtf8 utf8Text;
  utf8Text.Make(name);
  const char* utf8 = utf8Text.Get();
  bool ok = ZipFile(zf, root, utf8, password, compress);
  return ok;
}

bool Zent_ZipOSAdapter::CommonStream_ZipFile(zipFile zf, const char* root, const Zent::String* name,
                                             const char* password, bool compress) {
  Zent::StringUtf8 utf8Text;
  utf8Text.Make(name);
  const char* utf8 = utf8Text.Get();
  bool ok = Stream_ZipFile(zf, root, utf8, password, compress);
  return ok;
}

// Walks one folder and calls itself for each subfolder. root stays fixed while subfolder grows:
// with root "/data/note", subfolder "media" and entry "a.png", the file is
// "/data/note/media/a.png" and the member "media/a.png". Folders get no record of their own, so an
// empty one leaves no trace. The first failure ends the whole walk.
bool Zent_ZipOSAdapter::CommonZipDirectory(zipFile zf, const char* root, const char* subfolder,
                                           const char* password, const char* excluded) {
  if (root == nullptr || zf == nullptr) {
    LOGE("ZipDirectory - input root path is invalid");
    NATIVE_ERROR(E_INVALID_ARG);
    return false;
  }
  // Without a subfolder the root is still copied, so that delete[] fits both cases.
  char* folder = subfolder ? Join(root, "/", subfolder) : Join(root, "", "");
  if (folder == nullptr) {
    LOGE("Error allocating memory\n");
    return false;
  }
  DIR* dir = opendir(folder);
  if (dir == nullptr) {
    delete[] folder;
    return false;
  }
  bool ok = true;
  // ok is tested before readdir, so nothing more is read after a failure.
  for (struct dirent* entry; ok && (entry = readdir(dir)) != nullptr;) {
    const char* name = entry->d_name;
    if (strcmp(name, ".") == 0 || strcmp(name, "..") == 0) continue;
    char* full = Join(folder, "/", name);
    char* member = subfolder ? Join(subfolder, "/", name) : Join(name, "", "");
    if (full == nullptr || member == nullptr) {
      LOGE("Error allocating memory\n");
      ok = false;
    }
    struct stat st;
    // lstat describes a link itself instead of its target, which is what lets the type tests below
    // pass links over.
    if (ok && lstat(full, &st) != 0) {
      NATIVE_ERROR(E_IO);
      ok = false;
    }
    if (ok) {
      if (S_ISDIR(st.st_mode)) {
        // This level's directory stays open during the call, so a deep tree holds one open
        // directory per level.
        ok = CommonZipDirectory(zf, root, member, password, excluded);
      } else if (S_ISREG(st.st_mode)) {
        bool compress = !IsCompressedFileName(member);
        // The excluded member is still added, only without the password. The comparison uses the
        // path relative to root, so a file with the same name in another folder keeps its
        // password.
        const char* pass =
            (excluded != nullptr && strcmp(member, excluded) == 0) ? nullptr : password;
        ok = ZipFile(zf, root, member, pass, compress);
      }
      // Links, devices, pipes and sockets are not note data; a link could lead
      // outside the folder and a pipe could block the walk.
    }
    delete[] full;
    delete[] member;
  }
  closedir(dir);
  delete[] folder;
  return ok;
}

// The excluded name matters only for a folder; a single file always gets the password. The unnamed
// last parameter has no effect.
bool Zent_ZipOSAdapter::CommonZip(const char* inputPath, zipFile zf, const char* password,
                                  const char* excluded, bool) {
  struct stat st;
  if (inputPath == nullptr || stat(inputPath, &st) != 0) {
    LOGE("Zip2 - (stat(inputPath, &file_stat) != 0)");
    NATIVE_ERROR(E_IO);
    return false;
  }
  if (!S_ISDIR(st.st_mode)) {
    const char* slash = strrchr(inputPath, '/');
    const char* back = strrchr(inputPath, '\\');
    // Takes whichever separator comes later. For "/data/note/a.txt" the split is at index 10,
    // giving root "/data/note" and name "a.txt".
    const char* split = (back != nullptr && (slash == nullptr || back > slash)) ? back : slash;
    // A bare file name, or a file directly under "/", would leave no root text and is refused.
    if (split == nullptr || split == inputPath) {
      NATIVE_ERROR(E_INVALID_ARG);
      return false;
    }
    size_t rootLength = static_cast<size_t>(split - inputPath);
    char* root = new (std::nothrow) char[rootLength + 1];
    if (root == nullptr) {
      LOGE("Error allocating memory\n");
      return false;
    }
    memcpy(root, inputPath, rootLength);
    root[rootLength] = '\0';
    // A single file is always deflated, whatever its extension.
    bool ok = ZipFile(zf, root, split + 1, password, true);
    delete[] root;
    return ok;
  }
  // The null subfolder marks the top level, where member names have no folder prefix.
  return CommonZipDirectory(zf, inputPath, nullptr, password, excluded);
}

// This and the next two free functions only forward to the class and add no checks of their own.
bool filetime(const Zent::String* path, tm_zip_s* date, unsigned long* dosDate) {
  return Zent_ZipOSAdapter::FileTime(path, date, dosDate);
}

zipFile __ZipOpen(const Zent::String* path, int append) {
  return Zent_ZipOSAdapter::CommonZipOpen(path, append);
}

bool ZipDirectory(zipFile zf, const char* root, const char* subfolder, const char* password,
                  const char* excluded) {
  return Zent_ZipOSAdapter::CommonZipDirectory(zf, root, subfolder, password, excluded);
}
