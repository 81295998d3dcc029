#include "base/ArchiveExtract.h"

#include <errno.h>
#include <fcntl.h>
#include <stdio.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include <memory>
#include <new>

#include "base/ArchiveName.h"

namespace Zent {

namespace {

constexpr int kParamError = -102;
constexpr unsigned long kStored = 0;
constexpr unsigned long kDeflated = 8;

void Report(const ArchiveExtractRules& rules, ArchiveStep step, int code, const char* name,
            const char* path) {
  if (rules.report != nullptr) rules.report(step, code, name, path);
}

// Creates (or truncates) the output file without following a symbolic link at its
// place. Its mode is the one every file the process makes for writing gets (as
// fopen gives it), so that the umask alone decides who may read what was extracted.
FILE* CreateOutput(const char* path) {
  int fd = open(path, O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0666);
  if (fd < 0) return nullptr;
  FILE* f = fdopen(fd, "wb");
  if (f == nullptr) close(fd);
  return f;
}

// Flushes (and syncs when asked) and closes the output; 0, or the errno of the
// flush or close that failed: the data may not have reached the file. A failed
// sync is not one: the data are in the file, only perhaps not yet on the disk.
int FinishOutput(FILE* out, bool sync) {
  int failure = fflush(out) == 0 ? 0 : errno;
  if (sync) fsync(fileno(out));
  if (fclose(out) != 0 && failure == 0) failure = errno;
  return failure;
}

// Copies the opened member into out; the member's result before its close.
int CopyMember(const ArchiveReader& reader, void* archive, const ArchiveExtractRules& rules,
               const char* name, const char* output, FILE* out, char* buffer,
               uint64_t* written) {
  for (;;) {
    int got = reader.readCurrent(archive, buffer, kArchiveCopyBufferSize);
    if (got < 0) {
      Report(rules, ArchiveStep::kReadFailed, got, name, output);
      FinishOutput(out, rules.syncFiles);
      return got;
    }
    if (got == 0) break;
    if (fwrite(buffer, static_cast<size_t>(got), 1, out) != 1) {
      Report(rules, ArchiveStep::kWriteFailed, errno, name, output);
      FinishOutput(out, rules.syncFiles);
      return kArchiveWriteError;
    }
    *written += static_cast<uint64_t>(got);
  }
  // A full disk may show only when the buffered data are flushed.
  if (int failure = FinishOutput(out, rules.syncFiles); failure != 0) {
    Report(rules, ArchiveStep::kWriteFailed, failure, name, output);
    return kArchiveWriteError;
  }
  return kArchiveOk;
}

}  // namespace

int MakeArchiveFolders(const char* path, int (*makeFolder)(const char* path),
                       void (*missingParent)(const char* prefix, int error)) {
  if (path == nullptr || path[0] == '\0') return 0;
  const size_t length = strlen(path);
  std::unique_ptr<char[]> copy(new (std::nothrow) char[length + 1]);
  if (!copy) return kArchiveNoMemory;
  char* buffer = copy.get();
  memcpy(buffer, path, length + 1);
  if (buffer[length - 1] == '/') buffer[length - 1] = '\0';
  if (buffer[0] == '\0') return 0;
  if (makeFolder(buffer) == 0) return 1;
  for (char* p = buffer + 1;; ++p) {
    if (*p != '\0' && !IsArchiveSeparator(*p)) continue;
    const char hold = *p;
    *p = '\0';
    if (makeFolder(buffer) == -1 && errno == ENOENT) {
      if (missingParent != nullptr) missingParent(buffer, errno);
      return 0;
    }
    if (hold == '\0') return 1;
    *p = hold;
  }
}

int ExtractArchiveMember(const ArchiveReader& reader, void* archive,
                         const ArchiveExtractRules& rules, const char* destination,
                         const ArchiveExtractOptions& options) {
  if (archive == nullptr || destination == nullptr) return kParamError;
  char name[kArchiveMaxNameBuffer];
  const size_t nameBuffer = rules.maxName + 1 < sizeof(name) ? rules.maxName + 1 : sizeof(name);
  ArchiveMember info{};
  int err = reader.currentInfo(archive, &info, name, nameBuffer);
  if (err != kArchiveOk) {
    Report(rules, ArchiveStep::kInfoFailed, err, nullptr, nullptr);
    return err;
  }
  if (info.nameLength >= nameBuffer) {
    const int length = info.nameLength > 0x7fffffffu ? 0x7fffffff : static_cast<int>(info.nameLength);
    Report(rules, ArchiveStep::kNameTooLong, length, nullptr, nullptr);
    return rules.longNameResult;
  }
  name[info.nameLength] = '\0';

  // A NUL inside the name would make it name another file. Names written as
  // absolute paths are taken relative to the destination.
  const bool embeddedNul = strlen(name) != info.nameLength;
  const char* relative = name;
  while (IsArchiveSeparator(*relative)) ++relative;
  if (embeddedNul || ArchiveNameLeavesFolder(relative)) {
    Report(rules, ArchiveStep::kUnsafeName, kArchiveOk, relative, nullptr);
    return kArchiveOk;
  }
  const char* filePart = ArchiveNameFilePart(relative);
  const char* writeName = options.withoutPath ? filePart : relative;

  const size_t destinationLength = strlen(destination);
  const size_t joint = rules.separatorAfterDestination ? 1 : 0;
  const size_t writeLength = strlen(writeName);
  const size_t pathSize =
      rules.outputPathSize < kArchiveMaxOutputPath ? rules.outputPathSize : kArchiveMaxOutputPath;
  if (destinationLength + joint + writeLength >= pathSize) {
    Report(rules, ArchiveStep::kPathTooLong, kArchiveOk, relative, nullptr);
    return kArchiveOk;
  }
  char output[kArchiveMaxOutputPath];
  memcpy(output, destination, destinationLength);
  if (joint != 0) output[destinationLength] = '/';
  memcpy(output + destinationLength + joint, writeName, writeLength + 1);

  if (*filePart == '\0') {
    if (!options.withoutPath) {
      Report(rules, ArchiveStep::kFolder, kArchiveOk, relative, output);
      rules.makeFolder(output);  // an existing folder is fine; missing parents come later
    }
    return kArchiveOk;
  }

  if (info.compressionMethod != kStored && info.compressionMethod != kDeflated) {
    Report(rules, ArchiveStep::kBadMethod, static_cast<int>(info.compressionMethod), relative,
           output);
    return kArchiveBadMethod;
  }

  std::unique_ptr<char[]> buffer(new (std::nothrow) char[kArchiveCopyBufferSize]);
  if (!buffer) {
    Report(rules, ArchiveStep::kNoMemory, kArchiveNoMemory, relative, output);
    return kArchiveNoMemory;
  }

  const bool isExcluded = options.excluded != nullptr && strcmp(options.excluded, relative) == 0;
  err = reader.openCurrent(archive, isExcluded ? nullptr : options.password);
  if (err != kArchiveOk) {
    Report(rules, ArchiveStep::kOpenFailed, err, relative, output);
    reader.closeCurrent(archive);
    return err;
  }

  if (!options.overwrite) {
    struct stat st;
    if (lstat(output, &st) == 0) {
      Report(rules, ArchiveStep::kKeptExisting, kArchiveOk, relative, output);
      return reader.closeCurrent(archive);
    }
  }

  FILE* out = CreateOutput(output);
  if (out == nullptr && writeName != filePart) {
    char folder[kArchiveMaxOutputPath];
    const size_t folderLength = destinationLength + joint + static_cast<size_t>(filePart - writeName);
    memcpy(folder, output, folderLength);
    folder[folderLength] = '\0';
    rules.makeFolders(folder);
    out = CreateOutput(output);
  }
  if (out == nullptr) {
    Report(rules, ArchiveStep::kCreateFailed, errno, relative, output);
    if (rules.skipUncreatable) return reader.closeCurrent(archive);
    reader.closeCurrent(archive);
    return kArchiveWriteError;
  }
  Report(rules, ArchiveStep::kExtracting, kArchiveOk, relative, output);

  uint64_t written = 0;
  err = CopyMember(reader, archive, rules, relative, output, out, buffer.get(), &written);
  if (err != kArchiveOk) {
    reader.closeCurrent(archive);
    return err;
  }
  if (rules.written != nullptr) rules.written(output, info);
  // Closing a completely read member checks its CRC: a wrong password whose data
  // happen to inflate fails here.
  err = reader.closeCurrent(archive);
  // Data that stop before the member's size (damage, or a wrong password's noise)
  // never reach that check.
  if (err == kArchiveOk && written != info.uncompressedSize) {
    Report(rules, ArchiveStep::kEndedShort, kArchiveCrcError, relative, output);
    err = kArchiveCrcError;
  }
  if (err != kArchiveOk) Report(rules, ArchiveStep::kCloseFailed, err, relative, output);
  return err;
}

int ExtractArchive(const ArchiveReader& reader, void* archive, const ArchiveExtractRules& rules,
                   const char* destination, const ArchiveExtractOptions& options) {
  if (archive == nullptr) return kParamError;
  uint64_t count = 0;
  int err = reader.memberCount(archive, &count);
  if (err != kArchiveOk) {
    Report(rules, ArchiveStep::kCountFailed, err, nullptr, nullptr);
    return err;
  }
  for (uint64_t i = 0; i < count; ++i) {
    err = ExtractArchiveMember(reader, archive, rules, destination, options);
    if (err != kArchiveOk) {
      Report(rules, ArchiveStep::kMemberFailed, err, nullptr, nullptr);
      return err;
    }
    if (i + 1 < count) {
      err = reader.goToNext(archive);
      if (err != kArchiveOk) {
        Report(rules, ArchiveStep::kNextFailed, err, nullptr, nullptr);
        return err;
      }
    }
  }
  return kArchiveOk;
}

}  // namespace Zent
