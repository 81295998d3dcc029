#include <android/log.h>
#include <base/ArchiveName.h>
#include <dirent.h>
#include <fcntl.h>
#include <kav/UnzipKAV.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "unzip.h"

// The converter logs without a tag.
#define KAV_LOGD(...) __android_log_print(ANDROID_LOG_DEBUG, nullptr, __VA_ARGS__)
#define KAV_LOGW(...) __android_log_print(ANDROID_LOG_WARN, nullptr, __VA_ARGS__)

static_assert(UnzipKAV::kCopyBufferSize == 8192);

namespace {

using Zent::IsArchiveSeparator;

// A name that could reach outside the destination folder: an absolute name, or one
// the shared check refuses.
bool IsHostileName(const char* name) {
  return IsArchiveSeparator(name[0]) || Zent::ArchiveNameLeavesFolder(name);
}

// Creates the output file without following a symbolic link at its place.
FILE* CreateOutputFile(const char* path) {
  int fd = ::open(path, O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0644);
  if (fd < 0) return nullptr;
  FILE* f = ::fdopen(fd, "wb");
  if (!f) ::close(fd);
  return f;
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
  unz_global_info64 gi;
  int err = unzGetGlobalInfo64(archive, &gi);
  if (err != UNZ_OK) {
    KAV_LOGW("UnzipKAV do_extract ::return  err = %d", err);
    return err;
  }
  for (ZPOS64_T i = 0; i < gi.number_entry; ++i) {
    err = do_extract_currentfile(archive, destDir, password);
    if (err != UNZ_OK) {
      KAV_LOGW("UnzipKAV do_extract :: error occur!!");
      break;
    }
    if (i + 1 < gi.number_entry) {
      err = unzGoToNextFile(archive);
      if (err != UNZ_OK) {
        KAV_LOGW("error %d with zipfile in unzGoToNextFile!!\n", err);
        KAV_LOGW("UnzipKAV do_extract ::return  err = %d", err);
        return err;
      }
    }
  }
  KAV_LOGW("UnzipKAV do_extract ::return  err = %d", err);
  return err;
}

int UnzipKAV::do_extract_currentfile(Archive archive, const char* destDir, const char* password) {
  if (!destDir) return UNZ_PARAMERROR;
  char name[kMaxPath];
  unz_file_info64 info;
  int err = unzGetCurrentFileInfo64(archive, &info, name, sizeof name, nullptr, 0, nullptr, 0);
  if (err != UNZ_OK) {
    KAV_LOGW("UnzipKAV do_extract_currentfile :: error %d with zipfile in unzGetCurrentFileInfo",
             err);
    return err;
  }
  // A name that was cut to the buffer, or that holds a NUL byte, would name
  // another file: such an entry is skipped like one whose path does not fit.
  const size_t destLen = std::strlen(destDir);
  if (info.size_filename >= static_cast<uLong>(kMaxPath) ||
      std::strlen(name) != info.size_filename ||
      destLen + info.size_filename >= static_cast<size_t>(kMaxPath)) {
    KAV_LOGW("UnzipKAV do_extract_currentfile :: path does not fit, entry skipped");
    return UNZ_OK;
  }
  if (IsHostileName(name)) {
    KAV_LOGW("UnzipKAV do_extract_currentfile :: unsafe name skipped = %s", name);
    return UNZ_OK;
  }

  std::string out(destDir);
  out += name;
  const char* filePart = Zent::ArchiveNameFilePart(name);
  if (*filePart == '\0') {
    mymkdir(out.c_str());  // an existing folder is fine; missing parents come later
    return UNZ_OK;
  }

  // zlib's unzip code hands any other method's bytes back still compressed, and
  // never checks a password for them: refuse such an entry before writing it.
  if (info.compression_method != 0 && info.compression_method != Z_DEFLATED) {
    KAV_LOGW("UnzipKAV do_extract_currentfile :: unsupported compression method %lu",
             static_cast<unsigned long>(info.compression_method));
    return kUnsupportedMethod;
  }

  char* buffer = static_cast<char*>(std::malloc(kCopyBufferSize));
  if (!buffer) return UNZ_INTERNALERROR;

  err = unzOpenCurrentFilePassword(archive, password);
  if (err != UNZ_OK) {
    KAV_LOGW(
        "UnzipKAV do_extract_currentfile :: error %d with zipfile in unzOpenCurrentFilePassword",
        err);
  } else {
    FILE* f = CreateOutputFile(out.c_str());
    if (!f && filePart != name) {
      std::string folder(out, 0, destLen + static_cast<size_t>(filePart - name));
      makedir(folder.c_str());
      f = CreateOutputFile(out.c_str());
    }
    if (!f) {
      KAV_LOGW("UnzipKAV do_extract_currentfile :: error opening  filename_change = %s",
               out.c_str());
      err = unzCloseCurrentFile(archive);
      std::free(buffer);
      return err;
    }
    KAV_LOGW("UnzipKAV do_extract_currentfile :: extracting  = %s", out.c_str());
    uint64_t written = 0;
    for (;;) {
      int n = unzReadCurrentFile(archive, buffer, kCopyBufferSize);
      if (n < 0) {
        KAV_LOGW("UnzipKAV do_extract_currentfile :: error %d with zipfile in unzReadCurrentFile\n",
                 n);
        err = n;
        break;
      }
      if (n == 0) {
        // Data that stops inflating before the entry's size (a wrong password's
        // garbage can) never reaches the CRC check on close: refuse it here.
        if (written != info.uncompressed_size) {
          KAV_LOGW("UnzipKAV do_extract_currentfile :: entry ended short");
          err = UNZ_CRCERROR;
        }
        break;
      }
      written += static_cast<uint64_t>(n);
      if (std::fwrite(buffer, 1, static_cast<size_t>(n), f) != static_cast<size_t>(n)) {
        KAV_LOGW("UnzipKAV do_extract_currentfile :: error in writing extracted file");
        err = -1;
        break;
      }
    }
    if (std::fclose(f) != 0 && err == UNZ_OK) {
      KAV_LOGW("UnzipKAV do_extract_currentfile :: error in writing extracted file");
      err = -1;
    }
  }

  // Closing a completely read entry checks its CRC: a wrong password whose
  // data happens to inflate fails here.
  if (err == UNZ_OK) {
    err = unzCloseCurrentFile(archive);
  } else {
    unzCloseCurrentFile(archive);
  }
  std::free(buffer);
  return err;
}

int UnzipKAV::mymkdir(const char* path) { return ::mkdir(path, 0775); }

int UnzipKAV::makedir(const char* path) {
  if (!path || !*path) return 0;
  size_t len = std::strlen(path);
  char* buffer = static_cast<char*>(std::malloc(len + 1));
  if (!buffer) return UNZ_INTERNALERROR;
  std::memcpy(buffer, path, len + 1);
  if (buffer[len - 1] == '/') buffer[len - 1] = '\0';
  if (buffer[0] == '\0') {
    std::free(buffer);
    return 0;
  }
  if (mymkdir(buffer) == 0) {
    std::free(buffer);
    return 1;
  }
  char* p = buffer + 1;
  for (;;) {
    while (*p && !IsArchiveSeparator(*p)) ++p;
    char hold = *p;
    *p = '\0';
    if (mymkdir(buffer) == -1 && errno == ENOENT) {
      std::free(buffer);
      return 0;
    }
    if (hold == '\0') break;
    *p++ = hold;
  }
  std::free(buffer);
  return 1;
}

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
