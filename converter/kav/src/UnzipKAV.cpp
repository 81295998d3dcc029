#include <android/log.h>
#include <base/ArchiveExtract.h>
#include <base/ArchiveName.h>
#include <dirent.h>
#include <fcntl.h>
#include <kav/UnzipKAV.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "unzip.h"

// The converter logs without a tag.
#define KAV_LOGD(...) __android_log_print(ANDROID_LOG_DEBUG, nullptr, __VA_ARGS__)
#define KAV_LOGW(...) __android_log_print(ANDROID_LOG_WARN, nullptr, __VA_ARGS__)

static_assert(UnzipKAV::kCopyBufferSize == 8192);

namespace {

using Zent::ArchiveStep;
using Zent::IsArchiveSeparator;

static_assert(UnzipKAV::kUnsupportedMethod == Zent::kArchiveBadMethod &&
              UnzipKAV::kCopyBufferSize == static_cast<int>(Zent::kArchiveCopyBufferSize));

// The reader: minizip's 64-bit calls.
int KavCount(void* a, uint64_t* count) {
  unz_global_info64 gi{};
  int err = unzGetGlobalInfo64(a, &gi);
  *count = gi.number_entry;
  return err;
}
int KavNext(void* a) { return unzGoToNextFile(a); }
int KavInfo(void* a, Zent::ArchiveMember* info, char* name, size_t nameSize) {
  unz_file_info64 fi;
  int err = unzGetCurrentFileInfo64(a, &fi, name, nameSize, nullptr, 0, nullptr, 0);
  if (err != UNZ_OK) return err;
  info->nameLength = fi.size_filename;
  info->uncompressedSize = fi.uncompressed_size;
  info->compressionMethod = fi.compression_method;
  info->dosDate = fi.dosDate;
  return UNZ_OK;
}
int KavOpen(void* a, const char* password) { return unzOpenCurrentFilePassword(a, password); }
int KavRead(void* a, void* buffer, unsigned int length) {
  return unzReadCurrentFile(a, buffer, length);
}
int KavClose(void* a) { return unzCloseCurrentFile(a); }

const Zent::ArchiveReader kKavReader = {KavCount, KavNext, KavInfo, KavOpen, KavRead, KavClose};

void Report(ArchiveStep step, int code, const char* name, const char* path) {
  switch (step) {
    case ArchiveStep::kInfoFailed:
      KAV_LOGW("UnzipKAV do_extract_currentfile :: error %d with zipfile in unzGetCurrentFileInfo",
               code);
      break;
    case ArchiveStep::kNameTooLong:
    case ArchiveStep::kPathTooLong:
      KAV_LOGW("UnzipKAV do_extract_currentfile :: path does not fit, entry skipped");
      break;
    case ArchiveStep::kUnsafeName:
      KAV_LOGW("UnzipKAV do_extract_currentfile :: unsafe name skipped = %s", name);
      break;
    case ArchiveStep::kBadMethod:
      KAV_LOGW("UnzipKAV do_extract_currentfile :: unsupported compression method %d", code);
      break;
    case ArchiveStep::kOpenFailed:
      KAV_LOGW(
          "UnzipKAV do_extract_currentfile :: error %d with zipfile in unzOpenCurrentFilePassword",
          code);
      break;
    case ArchiveStep::kCreateFailed:
      KAV_LOGW("UnzipKAV do_extract_currentfile :: error opening  filename_change = %s", path);
      break;
    case ArchiveStep::kExtracting:
      KAV_LOGW("UnzipKAV do_extract_currentfile :: extracting  = %s", path);
      break;
    case ArchiveStep::kReadFailed:
      KAV_LOGW("UnzipKAV do_extract_currentfile :: error %d with zipfile in unzReadCurrentFile\n",
               code);
      break;
    case ArchiveStep::kWriteFailed:
      KAV_LOGW("UnzipKAV do_extract_currentfile :: error in writing extracted file");
      break;
    case ArchiveStep::kEndedShort:
      KAV_LOGW("UnzipKAV do_extract_currentfile :: entry ended short");
      break;
    case ArchiveStep::kMemberFailed:
      KAV_LOGW("UnzipKAV do_extract :: error occur!!");
      break;
    case ArchiveStep::kNextFailed:
      KAV_LOGW("error %d with zipfile in unzGoToNextFile!!\n", code);
      break;
    case ArchiveStep::kCountFailed:
    case ArchiveStep::kFolder:
    case ArchiveStep::kNoMemory:
    case ArchiveStep::kKeptExisting:
    case ArchiveStep::kCloseFailed:
      break;
  }
}

// What the KAV unpacker differs in from the note reader: names of up to 511 bytes
// (longer ones skipped), destination (ending in '/') + name in 512 bytes, an output
// that cannot be created skips its entry (a missing part shows when the model is
// built), no sync (the work folder is thrown away), no file times, folders made
// with mode 0775.
const Zent::ArchiveExtractRules kKavRules = {
    static_cast<size_t>(UnzipKAV::kMaxPath - 1),
    0,
    false,
    static_cast<size_t>(UnzipKAV::kMaxPath),
    true,
    false,
    UnzipKAV::mymkdir,
    UnzipKAV::makedir,
    nullptr,
    Report,
};

// Every entry replaces what stands at its path.
Zent::ArchiveExtractOptions KavOptions(const char* password) {
  return {password, nullptr, false, true};
}

// Removes everything inside the folder open as dirfd (which it takes over).
// Names are gathered before anything is removed so that the listing is not
// disturbed by its own removals; types come from fstatat without following.
void RemoveEntries(int dirfd) {
  DIR* dir = ::fdopendir(dirfd);
  if (!dir) {
    ::close(dirfd);
    return;
  }
  std::vector<std::string> names;
  while (struct dirent* e = ::readdir(dir)) {
    if (std::strcmp(e->d_name, ".") == 0 || std::strcmp(e->d_name, "..") == 0) continue;
    names.emplace_back(e->d_name);
  }
  for (const std::string& name : names) {
    struct stat st;
    if (::fstatat(dirfd, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) continue;
    if (S_ISDIR(st.st_mode)) {
      int sub = ::openat(dirfd, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
      if (sub >= 0) RemoveEntries(sub);
      ::unlinkat(dirfd, name.c_str(), AT_REMOVEDIR);
    } else {
      ::unlinkat(dirfd, name.c_str(), 0);
    }
  }
  ::closedir(dir);
}

}  // namespace

bool UnzipKAV::IsFileLock(const char* kavPath) {
  if (!kavPath) return false;
  unzFile uf = unzOpen64(kavPath);
  if (!uf) {
    KAV_LOGD("UnzipKAV::IsFileLock - UnzipFailed");
    return false;
  }
  bool locked = false;
  for (;;) {
    unz_file_info info;
    if (unzGetCurrentFileInfo(uf, &info, nullptr, 0, nullptr, 0, nullptr, 0) != UNZ_OK) {
      KAV_LOGD("UnzipKAV::IsFileLock - Error::E_INVALID_STATE");
      break;
    }
    std::vector<char> name(info.size_filename + 1, '\0');
    if (unzGetCurrentFileInfo(uf, &info, name.data(), name.size(), nullptr, 0, nullptr, 0) !=
        UNZ_OK) {
      KAV_LOGD("UnzipKAV::IsFileLock - Error::E_INVALID_STATE");
      break;
    }
    // Folder entries carry no data and are written unencrypted by zip tools
    // even in locked archives: the answer comes from the first real file.
    if (info.size_filename == 0 || !IsArchiveSeparator(name[info.size_filename - 1])) {
      locked = (info.flag & 1u) != 0;
      break;
    }
    if (unzGoToNextFile(uf) != UNZ_OK) break;
  }
  unzClose(uf);
  return locked;
}

int UnzipKAV::unzip(const char* kavPath, const char* destDir, const char* password) {
  if (!kavPath || !destDir) return UNZ_PARAMERROR;
  if (std::strlen(destDir) >= static_cast<size_t>(kMaxPath)) {
    KAV_LOGW("UnzipKAV unzip :: destination folder path too long");
    return UNZ_PARAMERROR;
  }
  KAV_LOGW("UnzipKAV unzip KAV path = %s", kavPath);
  unzFile uf = unzOpen64(kavPath);
  KAV_LOGW("UnzipKAV unzip KAV opened");
  if (!uf) {
    KAV_LOGW("UnzipKAV unzip :: cannot open %s", kavPath);
    return UNZ_BADZIPFILE;
  }
  // The destination exists before the walk, so that an entry at the top of the
  // archive is written (and, for the password test, read) like any other.
  makedir(destDir);
  int err = do_extract(uf, destDir, password);
  unzClose(uf);
  return err;
}

int UnzipKAV::do_extract(Archive archive, const char* destDir, const char* password) {
  int err = Zent::ExtractArchive(kKavReader, archive, kKavRules, destDir, KavOptions(password));
  KAV_LOGW("UnzipKAV do_extract ::return  err = %d", err);
  return err;
}

int UnzipKAV::do_extract_currentfile(Archive archive, const char* destDir, const char* password) {
  if (!destDir) return UNZ_PARAMERROR;
  return Zent::ExtractArchiveMember(kKavReader, archive, kKavRules, destDir, KavOptions(password));
}

int UnzipKAV::mymkdir(const char* path) { return ::mkdir(path, 0775); }

int UnzipKAV::makedir(const char* path) { return Zent::MakeArchiveFolders(path, mymkdir); }

void UnzipKAV::RemoveCachFolder(const char* dir) {
  if (!dir || !*dir) return;
  // Without its trailing slashes, so that a link at the path is seen as a link.
  std::string path(dir);
  while (path.size() > 1 && path.back() == '/') path.pop_back();
  struct stat st;
  if (::lstat(path.c_str(), &st) != 0) return;
  if (S_ISLNK(st.st_mode)) {
    ::unlink(path.c_str());
    return;
  }
  if (!S_ISDIR(st.st_mode)) return;
  int fd = ::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) return;
  RemoveEntries(fd);
  ::rmdir(path.c_str());
}
