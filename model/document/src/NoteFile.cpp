/*
 * Answers questions about a note file and changes it in place, where a note is a zip archive with
 * a binary end tag behind it. The queries parse only the tag; SetFavorite and Copy rewrite the tag
 * and leave the archive alone. Lock, Unlock and SetCoverImage describe their differences in a
 * Rebuild and share RunRebuild, which replaces the note by rename as its last change to it.
 * RemoveNote works on the raw zip records and cuts the archive off the file. The cache operations
 * look under the same SDK folder where the work folders are made, by a hash of the note's path.
 * Failures come back as false or 0, with a code recorded in Error.
 */
#include "document/NoteFile.h"

#include <android/log.h>
#include <dirent.h>
#include <errno.h>
#include <fcntl.h>
#include <limits.h>
#include <math.h>
#include <stdio.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include <memory>
#include <new>
#include <string>
#include <vector>

#include "base/Directory.h"
#include "base/Error.h"
#include "base/File.h"
#include "base/Image.h"
#include "base/String.h"
#include "base/StringUtf8.h"
#include "base/System.h"
#include "content/ByteReader.h"
#include "content/CacheFolder.h"
#include "content/ModelFile.h"
#include "content/ModelText.h"
#include "document/EndTag.h"
#include "document/NoteUnzip.h"
#include "document/NoteZip.h"
#include "document/ZipEndRecordSearch.h"

#define LOG_TAG "Model_NoteFile"
#define LOGE(...) __android_log_print(ANDROID_LOG_ERROR, LOG_TAG, __VA_ARGS__)
#define LOGW(...) __android_log_print(ANDROID_LOG_WARN, LOG_TAG, __VA_ARGS__)
#define LOGD(...) __android_log_print(ANDROID_LOG_DEBUG, LOG_TAG, __VA_ARGS__)
#define NATIVE_ERROR(code) ZENT_NATIVE_ERROR(LOG_TAG, code)

namespace Zent {

namespace {

// Parent of both the work folders and the note caches. It begins with a slash because it is
// appended straight to the app directory, and has none at the end, so users add their own.
constexpr const char* kSdkFolder = "/ZentSDK30";
constexpr const char* kNoteMember = "note.note";
constexpr const char* kEndTagMember = "end_tag.bin";
constexpr const char* kPageIdInfo = "pageIdInfo.dat";
constexpr const char* kBackupSuffix = ".bak";
constexpr const char* kTempSuffix = ".tmp";
// Zip signatures as little-endian values: 0x02014B50 is stored as the bytes 50 4B 01 02, which is
// what ByteReader::LoadU32 turns back into this number.
constexpr uint32_t kCentralHeaderSignature = 0x02014B50;
constexpr uint32_t kLocalHeaderSignature = 0x04034B50;
// Sizes of the fixed parts of the two zip headers, without the names and extra fields that follow
// them. RemoveNote uses them to check that a whole header fits before the end record.
constexpr int64_t kCentralHeaderSize = 46;
constexpr int64_t kLocalHeaderSize = 30;
// Byte positions, counted from the start of their record, of the 4-byte fields that lead from the
// end record to the central directory and from a central header to its local header.
constexpr int kCentralOffsetInEndRecord = 16;
constexpr int kLocalOffsetInCentralHeader = 42;
// Two operations started within one microsecond get the same stamp; the later one
// takes the next stamp rather than working in (and removing) the other's folder.
constexpr int kWorkFolderAttempts = 64;

bool IsNullOrEmpty(const String* text) { return text == nullptr || text->GetLength() <= 0; }

// base + tail (UTF-8) into out, a fresh String; false with 2 (logged) on memory.
bool Join(String* out, const String* base, const char* tail) {
  // The && chain stops at the first step that fails, so out may hold a partial path after false
  // and must not be used then.
  if (!out->Construct(base) || !out->Append(tail)) {
    NATIVE_ERROR(E_OUT_OF_MEMORY);
    return false;
  }
  return true;
}

bool Join(String* out, const String* base, const char* middle, const String* tail) {
  if (!out->Construct(base) || !out->Append(middle) || !out->Append(tail)) {
    NATIVE_ERROR(E_OUT_OF_MEMORY);
    return false;
  }
  return true;
}

// The buffer's size is not passed, so callers must hand in at least kLogSafePathBufferSize bytes
// and keep them alive while the result is in use.
const char* SafePath(const String* path, char* buffer) {
  return MakeLogSafePath(path, buffer, kLogSafePathBufferSize);
}

// Compares 16-bit units with single bytes, so the suffix has to be plain ASCII. For "a.page" and
// ".page" the lengths are 6 and 5, and the comparison starts at unit 1.
bool EndsWith(const uint16_t* units, int length, const char* suffix) {
  int n = static_cast<int>(strlen(suffix));
  if (length < n) return false;
  for (int i = 0; i < n; ++i) {
    // The cast keeps a byte above 127 from being sign-extended before it is compared with an
    // unsigned unit.
    if (units[length - n + i] != static_cast<unsigned char>(suffix[i])) return false;
  }
  return true;
}

// With equal lengths the suffix covers the whole text, so EndsWith decides full equality. Case
// matters.
bool Equals(const uint16_t* units, int length, const char* text) {
  return static_cast<int>(strlen(text)) == length && EndsWith(units, length, text);
}

// A cover name read from a note (or taken from a caller's image path) may only name
// a plain file at the top of the archive that the note does not use itself: the
// rebuilds delete and replace that file, and GetCoverImage hands out its path.
bool IsAcceptableCoverName(const String& name) {
  int length = name.GetLength();
  const uint16_t* units = name.GetPointer();
  if (length <= 0 || units == nullptr) return false;
  for (int i = 0; i < length; ++i) {
    uint16_t u = units[i];
    // Either separator could lead out of the work folder once the name is joined to it, and a zero
    // unit would end the path early when it becomes a C string.
    if (u == 0 || u == '/' || u == '\\') return false;
  }
  // Names with a meaning of their own in a path or in the note. Taking one as the cover would let
  // ApplyCover unlink or overwrite that member.
  static const char* const kNoteOwn[] = {
      ".", "..", kNoteMember, kEndTagMember, kPageIdInfo, "templatePageIdInfo.dat", "media", "attach"};
  for (const char* own : kNoteOwn) {
    if (Equals(units, length, own)) return false;
  }
  // Page members are refused by their ending, since their names vary and cannot be listed.
  return !EndsWith(units, length, ".page");
}

// The cover name of a parsed tag: true when there is none or it is acceptable;
// *cover then points at it or is null.
bool CoverOf(const char* op, EndTag* tag, const String** cover) {
  *cover = nullptr;
  // The pointer handed out refers to the tag's own string, so it is good only while the tag lives
  // and its cover name is unchanged.
  if (tag->coverImageName.GetLength() <= 0) return true;
  if (!IsAcceptableCoverName(tag->coverImageName)) {
    LOGE("%s - Invalid cover image name", op);
    NATIVE_ERROR(E_UNSUPPORTED_TYPE);
    return false;
  }
  *cover = &tag->coverImageName;
  return true;
}

// The whole binary form of a tag in a new buffer; null after recording the code.
std::unique_ptr<unsigned char[]> MakeBinary(EndTag* tag, int* size) {
  *size = tag->GetBinarySize();
  // A size of zero or less counts as failure. No code is recorded here for it, unlike the
  // allocation failure below.
  if (*size <= 0) return nullptr;
  // The nothrow form turns a failed allocation into null, which is reported as an error code like
  // other failures here instead of an exception.
  std::unique_ptr<unsigned char[]> buffer(new (std::nothrow) unsigned char[*size]);
  if (!buffer) {
    NATIVE_ERROR(E_OUT_OF_MEMORY);
    return nullptr;
  }
  if (!tag->GetBinary(buffer.get())) return nullptr;
  return buffer;
}

// Makes a fresh work folder appDir + "/ZentSDK30/" + the time stamp in hexadecimal
// (upper 32 bits, then lower 32 bits), making the SDK cache directory when missing.
// On failure logs "<op> - Fail to make the temp directory(%s). errno = %d" and
// records 11.
bool MakeWorkFolder(const char* op, const String* appDir, String* folder) {
  String sdk;
  if (!Join(&sdk, appDir, kSdkFolder)) return false;
  // The result is not looked at: when the SDK folder could not be made, making the candidate
  // inside it fails below and is reported there.
  if (File::IsAccessible(&sdk, F_OK) != 0) Directory::MakeDirectory(&sdk);
  int err = 0;
  for (int attempt = 0; attempt < kWorkFolderAttempts; ++attempt) {
    // The stamp is read again on each attempt, so a later try can see a new name once the clock
    // has moved on.
    uint64_t stamp = static_cast<uint64_t>(GetTimeStamp());
    char high[16];
    char low[16];
    // The 64-bit stamp goes out in two halves because the formatter takes an unsigned int. A stamp
    // of 0x0005F00012345678 gives 0x0005F000 first and 0x12345678 second.
    MakeTimeToString(high, sizeof(high), static_cast<unsigned int>(stamp >> 32));
    MakeTimeToString(low, sizeof(low), static_cast<unsigned int>(stamp & 0xFFFFFFFFu));
    String candidate;
    if (!Join(&candidate, &sdk, "/")) return false;
    if (!candidate.Append(high) || !candidate.Append(low)) {
      NATIVE_ERROR(E_OUT_OF_MEMORY);
      return false;
    }
    // A folder that is already there belongs to another operation, so it is neither reused nor
    // cleaned.
    if (File::IsAccessible(&candidate, F_OK) == 0) continue;
    // Cleared so that the value read after a failure does not come from an earlier call.
    errno = 0;
    if (Directory::MakeDirectory(&candidate) == 0) {
      if (!folder->Construct(&candidate)) {
        // Without its path the caller could not remove the new folder, so it is taken away here.
        Directory::RemoveDirectory(&candidate);
        NATIVE_ERROR(E_OUT_OF_MEMORY);
        return false;
      }
      return true;
    }
    err = errno;
    // EEXIST means another operation made the same folder between the check and this call, which
    // is worth another attempt. Other errors would not go away by retrying.
    if (err != EEXIST) {
      char safe[kLogSafePathBufferSize];
      LOGE("%s - Fail to make the temp directory(%s). errno = %d", op, SafePath(&candidate, safe),
           err);
      NATIVE_ERROR(E_IO);
      return false;
    }
  }
  // Reached when each attempt met an existing folder. The log names the parent, and errno shows as
  // 0 when the access check alone turned down the candidates.
  char safe[kLogSafePathBufferSize];
  LOGE("%s - Fail to make the temp directory(%s). errno = %d", op, SafePath(&sdk, safe), err);
  NATIVE_ERROR(E_IO);
  return false;
}

// Removes what a failed operation left, keeping the failure's code.
void Discard(const String* work, const String* tempFile) {
  // The code is saved first and put back last because the two removals may record errors of their
  // own. Either argument may be null to skip its part; RunRebuild also uses this for the cleanup
  // after success.
  unsigned long code = Error::GetError();
  if (tempFile != nullptr) File::Unlink(tempFile);
  if (work != nullptr) Directory::RemoveDirectory(work);
  Error::SetError(code);
}

// One rebuild of a note file: extract, change, zip into ".tmp", append the tag,
// rename over the note.
struct Rebuild {
  // Operation name put in front of the log messages.
  const char* op;
  // The complete message logged when zipping fails, used as it stands and not prefixed with op.
  const char* compressMessage;
  // Null extracts without a password. The pointer is borrowed, so the caller's UTF-8 string must
  // outlive RunRebuild.
  const char* extractPassword;
  // Member name given to the extraction as its exception, or null. Unlock and SetCoverImage pass
  // the cover the note has at that moment.
  const String* extractExcluded;
  // Null writes the new archive without a password. Lock sets only this one, Unlock only
  // extractPassword, and SetCoverImage sets both to the same key.
  const char* zipPassword;
  // Called after the extraction with the work folder; may change the tag. Its
  // result ends the rebuild when false. May be null.
  bool (*change)(void* context, const String* work, EndTag* tag, const String** zipExcluded);
  // Handed to change unaltered; SetCoverImage passes its CoverChange here.
  void* context;
};

// The original note stays as it was until the rename, so a failure at an earlier step costs only
// the work folder and the temporary file, which Discard removes. The tag must already be parsed,
// as its binary form is what ends up behind the new archive.
bool RunRebuild(const Rebuild& r, const String* appDir, const String* filePath, EndTag* tag,
                const String* zipExcluded) {
  String work;
  if (!MakeWorkFolder(r.op, appDir, &work)) return false;

  if (!NoteUnzip::Unzip(filePath, &work, r.extractPassword, true, r.extractExcluded)) {
    LOGE("%s - Fail to extract .vem file", r.op);
    Discard(&work, nullptr);
    return false;
  }
  // The address of the local zipExcluded is passed so that the callback can replace it before
  // zipping. ApplyCover needs this, because the cover to except is then the new one and not the
  // one the note came with.
  if (r.change != nullptr && !r.change(r.context, &work, tag, &zipExcluded)) {
    Discard(&work, nullptr);
    return false;
  }

  String temp;
  // "x.vem" is built as "x.vem.tmp" in the same folder, so the final rename stays within one file
  // system and can replace the note in a single step.
  if (!Join(&temp, filePath, kTempSuffix)) {
    Discard(&work, nullptr);
    return false;
  }
  if (!NoteZip::Zip(&work, &temp, r.zipPassword, zipExcluded)) {
    LOGE("%s", r.compressMessage);
    Discard(&work, &temp);
    return false;
  }

  int size = 0;
  // Serialized only now, after the callback, so that a changed cover name and its flag reach the
  // end of the file.
  std::unique_ptr<unsigned char[]> binary = MakeBinary(tag, &size);
  if (!binary) {
    Discard(&work, &temp);
    return false;
  }
  {
    // The inner block ends the life of the File before the rename. Append mode puts the tag
    // directly after the last byte of the archive that NoteZip wrote.
    File file;
    bool opened = file.Construct(&temp, "ab+");
    // Taken at once, since the calls that follow may change errno before it is logged.
    int err = errno;
    if (!opened || file.GetFilePointer() == nullptr) {
      char safe[kLogSafePathBufferSize];
      LOGE("%s - Fail to open file(%s). errno = %d", r.op, SafePath(&temp, safe), err);
      NATIVE_ERROR(E_IO);
      Discard(&work, &temp);
      return false;
    }
    // With an element size of 1 the result counts bytes, so anything but size means a short write.
    bool written = file.Write(binary.get(), 1, static_cast<unsigned long>(size)) ==
                   static_cast<unsigned long>(size);
    err = errno;
    // The note is replaced only by a file whose every byte reached the disk.
    if (!file.Close() || !written) {
      LOGE("%s - Fail to write end tag. errno = %d", r.op, err);
      if (!written) NATIVE_ERROR(E_IO);
      Discard(&work, &temp);
      return false;
    }
  }
  if (File::Rename(&temp, filePath) != 0) {
    LOGE("%s - Fail to rename file. errno = %d", r.op, errno);
    NATIVE_ERROR(E_IO);
    Discard(&work, &temp);
    return false;
  }
  // The temporary file has become the note by now, so only the work folder is left to remove.
  Discard(&work, nullptr);
  return true;
}

// The app directory and note path checks of the rebuilds and GetCoverImage.
bool CheckPaths(const String* appDir, const String* filePath, const char* appMessage,
                const char* pathMessage) {
  // An empty path is refused just like a null one, and each gets its own message because the
  // callers word theirs differently.
  if (IsNullOrEmpty(appDir)) {
    LOGE("%s", appMessage);
    NATIVE_ERROR(E_INVALID_ARG);
    return false;
  }
  if (IsNullOrEmpty(filePath)) {
    LOGE("%s", pathMessage);
    NATIVE_ERROR(E_INVALID_ARG);
    return false;
  }
  return true;
}

bool ParseOrLog(EndTag* tag, const String* filePath, const char* message) {
  // Adds only the log line on failure; a code, if there is one, is the one Parse left.
  if (tag->Parse(filePath)) return true;
  LOGE("%s", message);
  return false;
}

bool CheckFilePath(const String* filePath, const char* message) {
  // Used for the app directory as well as for note paths, with the message telling which one was
  // wrong.
  if (filePath != nullptr && filePath->GetLength() > 0) return true;
  LOGE("%s", message);
  NATIVE_ERROR(E_INVALID_ARG);
  return false;
}

// The cache folder of a note: appDir + "/ZentSDK30/" + its hashed name.
bool MakeCacheFolder(const char* op, const String* appDir, const String* filePath, String* hashed,
                     String* folder) {
  // Both outputs are constructed here, so they must be fresh Strings. The hash depends on the
  // path, so a note looked up under another path leads to another cache name.
  if (!hashed->Construct() || !ZentPathToHashedPath(filePath, hashed)) {
    LOGE("%s - Fail to make hashed cache path.", op);
    NATIVE_ERROR(E_INVALID_ARG);
    return false;
  }
  // RemoveCache passes null because it needs the hashed name alone, to match it against the
  // entries of the SDK folder.
  if (folder == nullptr) return true;
  String sdk;
  return Join(&sdk, appDir, kSdkFolder) && Join(folder, &sdk, "/", hashed);
}

// The end-record search reads at 64-bit offsets, which lseek takes whole only with
// a 64-bit off_t (large-file builds on 32-bit targets).
static_assert(sizeof(off_t) == sizeof(int64_t), "64-bit file offsets needed");

// Descriptor reads for the end-record search of RemoveNote.
struct DescriptorReader {
  // Borrowed: the Closer in RemoveNote owns the descriptor and closes it.
  int fd;
};

bool DescriptorReadAt(void* context, int64_t offset, unsigned char* buffer, int count) {
  int fd = static_cast<DescriptorReader*>(context)->fd;
  if (lseek(fd, static_cast<off_t>(offset), SEEK_SET) < 0) {
    LOGE("__SearchCentralDir - Fail to move file pointer to uReadPos. errno = %d", errno);
    return false;
  }
  int done = 0;
  // A single read may return less than was asked. For 100 bytes, a first read of 60 leaves the
  // loop asking for 40 more at buffer + 60. End of file before count is a failure and is logged
  // with errno 0.
  while (done < count) {
    ssize_t got = read(fd, buffer + done, static_cast<size_t>(count - done));
    if (got <= 0) {
      LOGE("__SearchCentralDir - Fail to read data. errno = %d", got < 0 ? errno : 0);
      return false;
    }
    done += static_cast<int>(got);
  }
  return true;
}

// Reads a 4-byte little-endian value at offset; logs seekMessage or readMessage.
bool ReadU32At(int fd, int64_t offset, uint32_t* value, const char* seekMessage,
               const char* readMessage) {
  // Both messages serve as format strings, so each needs exactly one %d for errno. No code is
  // recorded here; RemoveNote picks one that fits the step that failed.
  if (lseek(fd, static_cast<off_t>(offset), SEEK_SET) < 0) {
    LOGE(seekMessage, errno);
    return false;
  }
  unsigned char bytes[4];
  ssize_t got = read(fd, bytes, sizeof(bytes));
  // Fewer than 4 bytes count as a failure, so value is written only from a complete read.
  if (got != static_cast<ssize_t>(sizeof(bytes))) {
    LOGE(readMessage, got < 0 ? errno : 0);
    return false;
  }
  *value = ByteReader::LoadU32(bytes);
  return true;
}

// Sizes for the cover: the largest side for a page width, as the note's readers
// expect it (width in single precision times 1.78 in double precision, truncated,
// down to a multiple of 4, at least 4).
int CoverSide(int32_t width) {
  // A width of 1080 gives 1922.4, cut to 1922 and then to 1920. A width of 1 gives 1.78, then 1,
  // then 0, and is raised to 4, so the side is never zero.
  double side = static_cast<double>(static_cast<float>(width)) * 1.78;
  // A large width times 1.78 can exceed an int, so it is capped before the narrowing cast below;
  // INT_MAX then rounds down to 2147483644.
  int64_t whole = side >= static_cast<double>(INT_MAX) ? INT_MAX : static_cast<int64_t>(side);
  int result = static_cast<int>(whole) & ~3;
  return result == 0 ? 4 : result;
}

// What SetCoverImage hands to ApplyCover through the context pointer. The image path is borrowed
// from the caller, while name is an own copy of its last component.
struct CoverChange {
  const String* imagePath;
  String name;
};

// Swaps the cover inside the extracted folder and in the tag, before the folder is zipped again.
// The note itself is not touched, so returning false at any step lets RunRebuild simply drop the
// folder.
bool ApplyCover(void* context, const String* work, EndTag* tag, const String** zipExcluded) {
  CoverChange* change = static_cast<CoverChange*>(context);
  // The old cover has to go while the tag still holds its name. Doing it before the new file is
  // placed also matters when both have the same name, as the new cover would otherwise be deleted.
  if (tag->coverImageName.GetLength() > 0) {
    String old;
    if (!Join(&old, work, "/", &tag->coverImageName)) return false;
    File::Unlink(&old);
  }
  if (!tag->coverImageName.Set(&change->name)) {
    NATIVE_ERROR(E_OUT_OF_MEMORY);
    return false;
  }
  // The exclusion below points into the tag, which belongs to SetCoverImage and outlives the
  // zipping.
  tag->flags |= EndTag::FLAG_COVER_IMAGE;
  *zipExcluded = &tag->coverImageName;

  String dest;
  if (!Join(&dest, work, "/", &change->name)) return false;
  bool placed = false;
  // Without a positive page width there is no limit to derive, and the image is copied as it is.
  if (tag->width >= 1) {
    int side = CoverSide(tag->width);
    Image::Info info = {};
    if (Image::GetInfo(change->imagePath, &info)) {
      // A negative height counts by its magnitude, so -600 is compared as 600. Widening to 64 bits
      // first keeps the negation of the smallest int from overflowing.
      int64_t height = info.height < 0 ? -static_cast<int64_t>(info.height) : info.height;
      // Only images that exceed the limit are resized. For a page width of 1080 the side is 1920:
      // a 4000 by 3000 image is resized, a 1200 by 900 one is copied unchanged.
      if (info.width > side || height > side)
        placed = Image::ResizeImage(change->imagePath, &dest, side, side, true);
    }
  }
  // The plain copy also serves as the fallback when the image's size cannot be read or the
  // resizing fails, so neither ends the operation.
  if (!placed && !ZentCopyFile(&dest, change->imagePath)) return false;

  String tagPath;
  // The archive carries the tag as a member too. It is rewritten here so that it agrees with the
  // tag RunRebuild appends after the archive.
  if (!Join(&tagPath, work, "/") || !tagPath.Append(kEndTagMember)) {
    NATIVE_ERROR(E_OUT_OF_MEMORY);
    return false;
  }
  int size = 0;
  std::unique_ptr<unsigned char[]> binary = MakeBinary(tag, &size);
  if (!binary) {
    // The log line is tied to the memory code, as MakeBinary also returns null for other failures.
    if (Error::GetError() == E_OUT_OF_MEMORY) LOGE("SetCoverImage - (buf == NULL)");
    return false;
  }
  File file;
  bool opened = file.Construct(&tagPath, "wb");
  int err = errno;
  if (!opened || file.GetFilePointer() == nullptr) {
    char safe[kLogSafePathBufferSize];
    LOGE("SetCoverImage - Fail to open end_tag file[%s]. errno = %d", SafePath(&tagPath, safe),
         err);
    NATIVE_ERROR(E_IO);
    return false;
  }
  bool written = file.Write(binary.get(), 1, static_cast<unsigned long>(size)) ==
                 static_cast<unsigned long>(size);
  err = errno;
  // Close stands first so that it runs even after a short write. Its result counts because
  // buffered bytes may fail only when they are flushed.
  if (!file.Close() || !written) {
    LOGE("SetCoverImage - Fail to write end_tag file. errno = %d", err);
    NATIVE_ERROR(E_IO);
    return false;
  }
  return true;
}

}  // namespace

// Asks about the main note member alone. False also stands for a refused path, which the recorded
// code tells apart.
bool NoteFile::IsLocked(const String* filePath) {
  if (!CheckFilePath(filePath, "IsLocked - filePath is invalid")) return false;
  return NoteUnzip::IsFileLock(filePath, kNoteMember);
}

// True means that the note's cache is in the changed state. Once that is known, trouble with
// finding the time no longer alters the answer: it leaves the time at 0 and records a code.
bool NoteFile::HasUnsavedData(const String* appDir, const String* filePath,
                              long long* lastEditTime) {
  if (!CheckFilePath(filePath, "HasUnsavedData - filePath is invalid")) return false;
  if (!CheckFilePath(appDir, "HasUnsavedData - app directory path is invalid")) return false;
  String hashed, folder;
  if (!MakeCacheFolder("HasUnsavedData", appDir, filePath, &hashed, &folder)) return false;
  // The time is not written on this way out, so callers may read it only after true.
  if (GetCacheState(&folder) != CACHE_STATE_CHANGED) return false;
  if (lastEditTime == nullptr) return true;

  *lastEditTime = 0;
  String record;
  if (!Join(&record, &folder, "/") || !record.Append(kPageIdInfo)) return true;
  StringUtf8 recordPath(&record);
  if (recordPath.Get() == nullptr) {
    LOGE("HasUnsavedData - Fail to get cache path size");
    NATIVE_ERROR(E_INVALID_ARG);
    return true;
  }
  char safe[kLogSafePathBufferSize];
  struct stat status;
  if (stat(recordPath.Get(), &status) != 0) {
    int err = errno;
    // The path is logged in engineering builds only; other builds log just the error number.
    if (IsBuildTypeEngMode())
      LOGE("HasUnsavedData - Fail to get last edited time from file(%s). errno = %d",
           SafePath(&record, safe), err);
    else
      LOGE("HasUnsavedData - Fail to get last edited time from file. errno = %d", err);
    NATIVE_ERROR(E_IO);
    return true;
  }
  if (status.st_size == 0) {
    // An empty record is one whose rewrite was cut short; its backup tells the time.
    String backup;
    if (!Join(&backup, &record, kBackupSuffix)) return true;
    StringUtf8 backupPath(&backup);
    if (backupPath.Get() == nullptr) {
      LOGE("HasUnsavedData - Fail to get backup path size");
      NATIVE_ERROR(E_INVALID_ARG);
      return true;
    }
    // Overwrites the status of the empty record, so the time taken at the end is that of
    // "pageIdInfo.dat.bak" in this case.
    if (stat(backupPath.Get(), &status) != 0) {
      int err = errno;
      if (IsBuildTypeEngMode())
        LOGE("HasUnsavedData - Fail to get last edited time from backup file(%s). errno = %d",
             SafePath(&backup, safe), err);
      else
        LOGE("HasUnsavedData - Fail to get last edited time from backup file. errno = %d", err);
      NATIVE_ERROR(E_IO);
      return true;
    }
  }
  *lastEditTime = LastEditTime(&status);
  return true;
}

// Passes the SDK folder and the hashed name separately, because the removal goes by name prefix
// and can cover several folders.
bool NoteFile::RemoveCache(const String* appDir, const String* filePath) {
  if (!CheckFilePath(filePath, "RemoveCache - filePath is invalid")) return false;
  if (!CheckFilePath(appDir, "RemoveCache - app directory path is invalid")) return false;
  String hashed;
  if (!MakeCacheFolder("RemoveCache", appDir, filePath, &hashed, nullptr)) return false;
  String sdk;
  if (!Join(&sdk, appDir, kSdkFolder)) return false;
  return NoteFileOSAdapter::__RemoveCacheDirectory(&sdk, &hashed);
}

// A note counts as valid when its end tag parses; the archive in front of it is not examined. A
// failed parse is an ordinary answer here, so it is logged at debug level.
bool NoteFile::IsValid(const String* filePath) {
  if (!CheckFilePath(filePath, "IsValid - filePath is invalid")) return false;
  EndTag tag;
  if (tag.Parse(filePath)) return true;
  LOGD("IsValid - Invalid file.");
  return false;
}

// False means either not a favorite or not readable, so a caller who must know the difference has
// to look at the recorded code.
bool NoteFile::IsFavorite(const String* filePath) {
  if (!CheckFilePath(filePath, "IsFavorite - filePath is invalid")) return false;
  EndTag tag;
  if (!ParseOrLog(&tag, filePath, "IsFavorite - Fail to parse end tag")) return false;
  return (tag.flags & EndTag::FLAG_FAVORITE) != 0;
}

// 1 stands for landscape; 0 covers both the other orientation and a failure.
int NoteFile::GetOrientation(const String* filePath) {
  if (!CheckFilePath(filePath, "GetOrientation - filePath is invalid")) return 0;
  EndTag tag;
  if (!ParseOrLog(&tag, filePath, "GetOrientation - Fail to parse end tag")) return 0;
  return (tag.flags & EndTag::FLAG_LANDSCAPE) != 0 ? 1 : 0;
}

bool NoteFile::GetSize(const String* filePath, int* width, int* height) {
  if (!CheckFilePath(filePath, "GetSize - filePath is invalid")) return false;
  EndTag tag;
  if (!ParseOrLog(&tag, filePath, "GetSize - Fail to parse end tag")) return false;
  // The tag keeps the height as a fraction and it is rounded up, so that 1920.2 becomes 1921 and
  // no part of the page is lost.
  double up = ceil(static_cast<double>(tag.height));
  // A tag from outside may hold any bit pattern; only a height an int can carry
  // is an answer.
  if (!isfinite(up) || up < static_cast<double>(INT_MIN) || up > static_cast<double>(INT_MAX)) {
    LOGE("GetSize - Fail to parse end tag");
    NATIVE_ERROR(E_UNSUPPORTED_TYPE);
    return false;
  }
  // Both outputs are written only after the checks, so they keep their values on failure. Either
  // may be null.
  if (width != nullptr) *width = tag.width;
  if (height != nullptr) *height = static_cast<int>(up);
  return true;
}

bool NoteFile::GetAppName(const String* filePath, String* appName) {
  if (!CheckFilePath(filePath, "GetAppName - filePath is invalid")) return false;
  EndTag tag;
  if (!ParseOrLog(&tag, filePath, "GetAppName - Unsupported type")) return false;
  if (appName == nullptr) return true;
  // A tag without an app name clears the caller's string, so no earlier content can pass for the
  // answer.
  bool ok = tag.appName.GetLength() > 0 ? appName->Set(&tag.appName) : appName->Clear();
  if (!ok) NATIVE_ERROR(E_OUT_OF_MEMORY);
  return ok;
}

int NoteFile::GetFormatVersion(const String* filePath) {
  if (!CheckFilePath(filePath, "GetFormatVersion - filePath is invalid")) return 0;
  EndTag tag;
  if (!tag.Parse(filePath)) {
    LOGE("GetFormatVersion - Unsupported type");
    // Replaces whatever code Parse left, so a failed parse is reported as an unsupported type. The
    // result 0 stands for failure.
    NATIVE_ERROR(E_UNSUPPORTED_TYPE);
    return 0;
  }
  return static_cast<int>(tag.minFormatVersion);
}

bool NoteFile::GetAppVersion(const String* filePath, int* major, int* minor, String* patchName) {
  if (!CheckFilePath(filePath, "GetAppVersion - filePath is invalid")) return false;
  EndTag tag;
  if (!ParseOrLog(&tag, filePath, "GetAppVersion - Unsupported type")) return false;
  // The numbers are stored before the patch name is copied, so they may be set even when that copy
  // fails and the result is false.
  if (major != nullptr) *major = tag.appMajorVersion;
  if (minor != nullptr) *minor = tag.appMinorVersion;
  if (patchName == nullptr) return true;
  bool ok =
      tag.appPatchName.GetLength() > 0 ? patchName->Set(&tag.appPatchName) : patchName->Clear();
  if (!ok) NATIVE_ERROR(E_OUT_OF_MEMORY);
  return ok;
}

bool NoteFile::SetFavorite(const String* filePath, bool favorite) {
  if (!CheckFilePath(filePath, "SetFavorite - filePath is invalid")) return false;
  EndTag tag;
  if (!ParseOrLog(&tag, filePath, "SetFavorite - Fail to parse end tag")) return false;
  if (favorite)
    tag.flags |= EndTag::FLAG_FAVORITE;
  else
    tag.flags &= ~EndTag::FLAG_FAVORITE;
  // The tag is rewritten even when the flag already had the wanted value. Its other fields go back
  // as they were parsed.
  int size = 0;
  std::unique_ptr<unsigned char[]> binary = MakeBinary(&tag, &size);
  if (!binary) return false;
  return EndTag::ResetEndTag(filePath, binary.get(), static_cast<unsigned short>(size));
}

bool NoteFile::Copy(const String* destPath, const String* srcPath) {
  if (IsNullOrEmpty(destPath) || IsNullOrEmpty(srcPath)) {
    LOGE("Copy - dest file path or src file path is invalid");
    NATIVE_ERROR(E_INVALID_ARG);
    return false;
  }
  LOGD(">>> NoteFile::Copy Start");
  EndTag tag;
  // Parsing comes before copying, so a source that is no note never creates or overwrites the
  // destination.
  if (!ParseOrLog(&tag, srcPath, "Copy - Fail to parse end tag")) return false;
  if (!ZentCopyFile(destPath, srcPath)) return false;
  // The copy must not share the identity of its source, so its tag is written back with an empty
  // id.
  tag.id.Clear();
  int size = 0;
  std::unique_ptr<unsigned char[]> binary = MakeBinary(&tag, &size);
  if (!binary || !EndTag::ResetEndTag(destPath, binary.get(), static_cast<unsigned short>(size))) {
    // A copy onto the source itself is the source: it stays.
    if (destPath->CompareTo(srcPath) != 0) {
      // Deleting the half-finished copy may record an error of its own, so the code of the real
      // failure is kept around it.
      unsigned long code = Error::GetError();
      ZentDeleteFile(destPath);
      Error::SetError(code);
    }
    return false;
  }
  LOGD("<<< NoteFile::Copy End");
  return true;
}

// Follows the zip records from the end record to the first central header and on to the first
// local header, then cuts the file there. What stood before the archive stays: with 5000 bytes in
// front, the file ends up 5000 bytes long. With nothing in front it becomes empty.
bool NoteFile::RemoveNote(const String* filePath) {
  if (!CheckFilePath(filePath, "RemoveNote - filePath is invalid")) return false;
  EndTag tag;
  if (!tag.Parse(filePath)) {
    LOGD("IsValid - Invalid file.");
    NATIVE_ERROR(E_UNSUPPORTED_TYPE);
    return false;
  }
  int fd = OpenFile(filePath);
  if (fd < 0) {
    int err = errno;
    char safe[kLogSafePathBufferSize];
    LOGE("RemoveNote - Fail to open file[%s]. errno = %d", SafePath(filePath, safe), err);
    NATIVE_ERROR(E_IO);
    return false;
  }
  // Closes the descriptor on each of the many returns below. It is declared only after the open
  // has succeeded, so it never holds a negative value.
  struct Closer {
    int fd;
    ~Closer() { close(fd); }
  } closer{fd};

  off_t fileSize = lseek(fd, 0, SEEK_END);
  if (fileSize < 0) {
    LOGE("__SearchCentralDir - Fail to move file pointer to end. errno = %d", errno);
    LOGE("RemoveNote - Fail to search central directory");
    NATIVE_ERROR(E_UNSUPPORTED_TYPE);
    return false;
  }
  DescriptorReader reader{fd};
  int64_t endRecord = SearchZipEndRecord(fileSize, DescriptorReadAt, &reader);
  // Tested before the general check for negative results, so that a lack of memory keeps its own
  // code and is not reported as an unsupported file.
  if (endRecord == kZipEndRecordNoMemory) {
    NATIVE_ERROR(E_OUT_OF_MEMORY);
    return false;
  }
  if (endRecord < 0) {
    LOGE("RemoveNote - Fail to search central directory");
    NATIVE_ERROR(E_UNSUPPORTED_TYPE);
    return false;
  }
  uint32_t centralOffset = 0;
  // With the end record at 9000, the 4 bytes at 9016 are read.
  if (!ReadU32At(fd, endRecord + kCentralOffsetInEndRecord, &centralOffset,
                 "RemoveNote - Fail to move to central directory. errno = %d",
                 "RemoveNote - Fail to read the offset of central directory. errno = %d")) {
    NATIVE_ERROR(E_IO);
    return false;
  }
  // The offsets come from the file: the cut is made only where they point at the
  // records they claim to be, inside the archive.
  uint32_t signature = 0;
  // The range test comes first, and || skips the read when it fails. The sum is made in 64 bits,
  // as an offset of 0xFFFFFFFF plus 46 would wrap to a small number in 32 bits and pass.
  if (static_cast<int64_t>(centralOffset) + kCentralHeaderSize > endRecord ||
      !ReadU32At(fd, centralOffset, &signature,
                 "RemoveNote - Fail to move to central directory. errno = %d",
                 "RemoveNote - Fail to read the central directory. errno = %d") ||
      signature != kCentralHeaderSignature) {
    LOGE("RemoveNote - Invalid offset of central directory");
    NATIVE_ERROR(E_UNSUPPORTED_TYPE);
    return false;
  }
  uint32_t localOffset = 0;
  if (!ReadU32At(fd, static_cast<int64_t>(centralOffset) + kLocalOffsetInCentralHeader,
                 &localOffset,
                 "RemoveNote - Fail to move to first central directory header. errno = %d",
                 "RemoveNote - Fail to read the offset of first local file header. errno = %d")) {
    NATIVE_ERROR(E_IO);
    return false;
  }
  // The same test for the local header. It is the last barrier before the cut, which cannot be
  // undone.
  if (static_cast<int64_t>(localOffset) + kLocalHeaderSize > endRecord ||
      !ReadU32At(fd, localOffset, &signature,
                 "RemoveNote - Fail to move to first local file header. errno = %d",
                 "RemoveNote - Fail to read the first local file header. errno = %d") ||
      signature != kLocalHeaderSignature) {
    LOGE("RemoveNote - Invalid offset of first local file header");
    NATIVE_ERROR(E_UNSUPPORTED_TYPE);
    return false;
  }
  if (ChangeFileSize(fd, localOffset) != 0) {
    LOGE("RemoveNote - Fail to remove ZentData, errno = %d", errno);
    NATIVE_ERROR(E_IO);
    return false;
  }
  // Asks for the new length to reach the disk; the result of RemoveNote does not depend on it.
  SyncFile(fd);
  return true;
}

// Extracts just the cover into a fresh work folder and returns its path there. That folder is kept
// on success, because outPath names a file inside it, and removed on failure.
bool NoteFile::GetCoverImage(const String* appDir, const String* filePath, String* outPath) {
  if (!CheckPaths(appDir, filePath, "GetCoverImage - app directory path is invalid",
                  "GetCoverImage - file path is invalid"))
    return false;
  EndTag tag;
  if (!ParseOrLog(&tag, filePath, "GetCoverImage - Fail to parse end tag")) return false;
  const String* cover = nullptr;
  if (!CoverOf("GetCoverImage", &tag, &cover)) return false;
  // A note without a cover is a success with an empty path, so callers must check the length of
  // outPath before using it.
  if (cover == nullptr) {
    if (outPath != nullptr) outPath->Clear();
    return true;
  }
  String work;
  if (!MakeWorkFolder("GetCoverImage", appDir, &work)) return false;
  // The cover is never encrypted.
  if (!NoteUnzip::Unzip(filePath, &work, cover, nullptr, true)) {
    LOGE("GetCoverImage - Fail to extract cover image");
    NATIVE_ERROR(E_IO);
    Discard(&work, nullptr);
    return false;
  }
  if (outPath != nullptr) {
    String path;
    if (!Join(&path, &work, "/", cover)) {
      Discard(&work, nullptr);
      return false;
    }
    // Set through a separate local path, so the caller's string is touched only once the whole
    // path has been built.
    if (!outPath->Set(&path)) {
      NATIVE_ERROR(E_OUT_OF_MEMORY);
      Discard(&work, nullptr);
      return false;
    }
  }
  return true;
}

bool NoteFile::Lock(const String* appDir, const String* filePath, const String* password) {
  if (!CheckPaths(appDir, filePath, "Lock - app directory path is invalid",
                  "Lock - file path is invalid"))
    return false;
  EndTag tag;
  if (!ParseOrLog(&tag, filePath, "Lock - Fail to parse end tag")) return false;
  const String* cover = nullptr;
  if (!CoverOf("Lock", &tag, &cover)) return false;
  // Must stay alive until RunRebuild returns, as the Rebuild keeps a bare pointer to its bytes.
  StringUtf8 secret(password);
  if (secret.Get() == nullptr) {
    LOGE("Lock - Fail to get password size");
    NATIVE_ERROR(secret.Code());
    return false;
  }
  Rebuild r = {"Lock", "Lock - Fail to compress files", nullptr, nullptr, secret.Get(), nullptr,
               nullptr};
  // The cover is passed as the zip exception, which keeps it readable without the password in
  // GetCoverImage.
  return RunRebuild(r, appDir, filePath, &tag, cover);
}

bool NoteFile::Unlock(const String* appDir, const String* filePath, const String* password) {
  if (!CheckPaths(appDir, filePath, "Unlock - app directory path is invalid.",
                  "Unlock - file path is invalid."))
    return false;
  EndTag tag;
  if (!ParseOrLog(&tag, filePath, "Unlock - Fail to parse end tag")) return false;
  const String* cover = nullptr;
  if (!CoverOf("Unlock", &tag, &cover)) return false;
  StringUtf8 secret(password);
  if (secret.Get() == nullptr) {
    LOGE("Unlock - Fail to get password size");
    NATIVE_ERROR(secret.Code());
    return false;
  }
  // The mirror image of Lock: the password and the cover exception belong to the extraction, and
  // the new archive is written without either.
  Rebuild r = {"Unlock", "Unlock - Fail to compress files", secret.Get(), cover, nullptr, nullptr,
               nullptr};
  return RunRebuild(r, appDir, filePath, &tag, nullptr);
}

bool NoteFile::SetCoverImage(const String* appDir, const String* filePath, const String* password,
                             const String* imagePath) {
  if (!CheckPaths(appDir, filePath, "SetCoverImage - app directory path is invalid",
                  "SetCoverImage - file path is invalid"))
    return false;
  // Null or unconstructed paths are refused here too (7).
  if (!Image::IsSupportedImage(imagePath)) return false;
  EndTag tag;
  if (!ParseOrLog(&tag, filePath, "SetCoverImage - Fail to parse end tag")) return false;
  const String* oldCover = nullptr;
  // oldCover points into the tag whose name ApplyCover later replaces. That works because
  // RunRebuild uses it for the extraction only, which is over before the change runs.
  if (!CoverOf("SetCoverImage", &tag, &oldCover)) return false;

  CoverChange change;
  change.imagePath = imagePath;
  const uint16_t* units = imagePath->GetPointer();
  int length = imagePath->GetLength();
  // Finds the last component. In "/sdcard/pics/a.jpg" the last separator is at 12, so start is 13
  // and the 5 units of "a.jpg" remain. Without a separator the whole path is the name.
  int start = 0;
  for (int i = 0; i < length; ++i) {
    if (units[i] == '/' || units[i] == '\\') start = i + 1;
  }
  if (!change.name.Construct(units + start, length - start)) {
    NATIVE_ERROR(E_OUT_OF_MEMORY);
    return false;
  }
  if (!IsAcceptableCoverName(change.name)) {
    LOGE("SetCoverImage - Invalid cover image name");
    NATIVE_ERROR(E_UNSUPPORTED_TYPE);
    return false;
  }

  StringUtf8 secret;
  const char* key = nullptr;
  // An empty password means the same as none, leaving key null.
  if (password != nullptr && password->GetLength() > 0) {
    if (secret.Make(password) != 0) {
      LOGE("SetCoverImage - Fail to get password size");
      NATIVE_ERROR(secret.Code());
      return false;
    }
    key = secret.Get();
  }
  // The same key opens the old archive and closes the new one, so a locked note stays locked under
  // its password and an unlocked one stays open.
  Rebuild r = {
      "SetCoverImage", "SetCoverImage - Fail to compress .vem file", key, oldCover, key, ApplyCover,
      &change};
  return RunRebuild(r, appDir, filePath, &tag, nullptr);
}

}  // namespace Zent

// Removes the cache folders whose names begin with key. The folder named exactly key goes only
// when its state is closed; longer names go without a look at their state. True means that the
// directory was walked, as single removals that fail are only logged.
bool NoteFileOSAdapter::__RemoveCacheDirectory(const Zent::String* cacheDir,
                                               const Zent::String* key) {
  using namespace Zent;
  if (cacheDir == nullptr || key == nullptr) {
    LOGE("__RemoveCacheDirectory() - invalid argument");
    NATIVE_ERROR(E_INVALID_ARG);
    return false;
  }
  if (cacheDir->GetUTF8Size() <= 1) {
    LOGE("__RemoveCacheDirectory() - pathSize < 0");
    NATIVE_ERROR(E_INVALID_ARG);
    return false;
  }
  // An empty key would be a prefix of each entry and select all the folders in the cache
  // directory, work folders of running operations included.
  if (key->GetUTF8Size() <= 1) {
    LOGE("__RemoveCacheDirectory() - keyPathSize < 0");
    NATIVE_ERROR(E_INVALID_ARG);
    return false;
  }
  StringUtf8 directory(cacheDir);
  StringUtf8 name(key);
  if (directory.Get() == nullptr || name.Get() == nullptr) {
    LOGE("__RemoveCacheDirectory() - Out of memory!!");
    NATIVE_ERROR(E_OUT_OF_MEMORY);
    return false;
  }
  DIR* dir = opendir(directory.Get());
  if (dir == nullptr) {
    int err = errno;
    if (IsBuildTypeEngMode())
      LOGE("__RemoveCacheDirectory - Fail opendir [%s], errno = %d", directory.Get(), err);
    else
      LOGE("__RemoveCacheDirectory - Fail opendir. errno = %d", err);
    NATIVE_ERROR(E_IO);
    return false;
  }
  const bool eng = IsBuildTypeEngMode();
  size_t keyLength = strlen(name.Get());
  // Gathered first: removing folders while the directory is being read could make
  // the walk skip or repeat entries.
  std::vector<std::string> chosen;
  while (struct dirent* entry = readdir(dir)) {
    // For the key "abc", the folders "abc" and "abc_1" pass and "abd" does not.
    if (strncmp(entry->d_name, name.Get(), keyLength) != 0) continue;
    std::string path = std::string(directory.Get()) + "/" + entry->d_name;
    struct stat status;
    // Only real folders: a link is never followed out of the cache directory.
    if (lstat(path.c_str(), &status) != 0 || !S_ISDIR(status.st_mode)) continue;
    // The index is within the name, since the comparison above matched keyLength characters. A
    // terminator at that place means the name is the key itself.
    if (entry->d_name[keyLength] == '\0') {
      int state = 0;
      std::string statePath = path + "/state.dat";
      FILE* in = fopen(statePath.c_str(), "rb");
      if (in == nullptr) {
        int err = errno;
        if (eng)
          LOGW("__RemoveCacheDirectory - Fail to open cache state file[%s]. errno = %d",
               statePath.c_str(), err);
        else
          LOGW("__RemoveCacheDirectory - Fail to open cache state file. errno = %d", err);
      } else {
        unsigned char bytes[4];
        // A state file that is too short gives -1, while one that cannot be opened leaves the
        // initial 0.
        if (fread(bytes, 1, sizeof(bytes), in) != sizeof(bytes)) {
          int err = errno;
          if (eng)
            LOGE("__RemoveCacheDirectory - Fail to read cache state[%s]. errno = %d",
                 statePath.c_str(), err);
          else
            LOGE("__RemoveCacheDirectory - Fail to read cache state. errno = %d", err);
          state = -1;
        } else {
          state = static_cast<int>(ByteReader::LoadU32(bytes));
        }
        fclose(in);
      }
      // A cache that is not closed may be in use or hold unsaved edits, so it is left in place.
      if (state != CACHE_STATE_CLOSED) continue;
    }
    chosen.push_back(path);
  }
  closedir(dir);
  for (const std::string& path : chosen) {
    // One folder that cannot be removed does not keep the others from being tried.
    if (!Directory::RemoveDirectory(path.c_str())) {
      int err = errno;
      if (eng)
        LOGE("__RemoveCacheDirectory - Fail to remove directory[%s]. errno = %d", path.c_str(),
             err);
      else
        LOGE("__RemoveCacheDirectory - Fail to remove directory. errno = %d", err);
    }
  }
  return true;
}
