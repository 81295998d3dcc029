/*
 * Stores media files in a note's media folder once per content: the CRC-32 of a file decides
 * whether it is held already, and each stored content has an id, a file name and a reference count
 * in the maps of impl_. Construct must come first; without impl_ the other calls record
 * E_INVALID_STATE. Bind hashes the source, then either raises the count or copies the file in,
 * scaled down when a size limit is set. Release only lowers a count, and the file stays on disk
 * until RemoveUnusedFiles deletes what has come down to 0.
 */
#include "content/MediaFileManager.h"

#include <android/log.h>
#include <errno.h>
#include <limits.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <zlib.h>

#include <memory>
#include <new>
#include <string>

#include "MediaFileManagerImpl.h"
#include "base/Error.h"
#include "base/Image.h"
#include "base/String.h"
#include "base/StringUtf8.h"
#include "content/LogSafeText.h"
#include "content/ModelFile.h"

#define LOG_TAG kMediaFileManagerTag
#include "ContentLog.h"

namespace Zent {

namespace {

// Files are hashed in blocks of this size, so memory use does not grow with the length of a video.
constexpr size_t kCrcBlockSize = 32768;

// Matching is exact, so each extension is listed in lower and in upper case; a mixed form such as
// "Jpg" is in no list and makes the file "data".
const char* const kImageExtensions[] = {"jpg",  "JPG",  "jpeg", "JPEG", "jpe", "JPE", "png",
                                        "PNG",  "gif",  "GIF",  "bmp",  "BMP", "tif", "TIF",
                                        "tiff", "TIFF", "img",  "IMG",  "raw", "RAW"};
const char* const kAudioExtensions[] = {"amr", "AMR", "mp3",  "MP3",  "m4a", "M4A",
                                        "wma", "WMA", "flac", "FLAC", "aac", "AAC"};
const char* const kVideoExtensions[] = {"mp4", "MP4", "3gp", "3GP", "wmv", "WMV",
                                        "mov", "MOV", "avi", "AVI", "mkv", "MKV"};

// Taking the list as an array reference lets the compiler deduce N, so the loop covers the whole
// list without a separate length.
template <size_t N>
bool IsOneOf(const std::string& ext, const char* const (&list)[N]) {
  for (const char* candidate : list) {
    if (ext == candidate) return true;
  }
  return false;
}

// Gives the word that starts a stored file's name. An unknown extension is no error: it gives
// "data", so Bind does not refuse a file for its type.
const char* KindOf(const std::string& ext) {
  if (IsOneOf(ext, kImageExtensions)) return "image";
  if (IsOneOf(ext, kAudioExtensions)) return "audio";
  if (IsOneOf(ext, kVideoExtensions)) return "video";
  return "data";
}

// The last non-empty piece of the path's last component split at "."; false when
// there is none. Dots in folder names are not the file's: "/a.b/song" gives "song",
// not "b/song" (which would name a folder under the media folder).
bool ExtensionOf(const char* path, std::string* ext) {
  const char* slash = strrchr(path, '/');
  if (slash != nullptr) path = slash + 1;
  const char* best = nullptr;
  size_t bestLength = 0;
  const char* piece = path;
  // The closing zero is treated like a dot, so that the last piece is examined too before the loop
  // ends.
  for (const char* at = path;; ++at) {
    if (*at == '.' || *at == '\0') {
      // An empty piece does not replace the best one: "photo.jpg." yields "photo", then "jpg",
      // then an empty piece, and the result stays "jpg".
      if (at > piece) {
        best = piece;
        bestLength = static_cast<size_t>(at - piece);
      }
      if (*at == '\0') break;
      piece = at + 1;
    }
  }
  if (!best) return false;
  ext->assign(best, bestLength);
  return true;
}

// The picture's sides when Image can read its header.
bool PictureSides(const String* path, int* width, int* height) {
  // Width and height are set only on success. INT_MIN has no positive counterpart in an int, so
  // that height becomes INT_MAX instead of going through abs.
  Image::Info info = {0, 0, 0};
  if (!Image::GetInfo(path, &info)) return false;
  *width = info.width;
  // A top-down BMP reports its height negative; its size is the magnitude.
  *height = info.height == INT_MIN ? INT_MAX : abs(info.height);
  return true;
}

}  // namespace

// Carries the running CRC from block to block, so the result does not depend on the block size. A
// failed open records no error code here; Bind records its own when it gets 0.
uint32_t MediaFileCrc(const String* path) {
  StringUtf8 utf8;
  if (!utf8.Construct(path)) return 0;
  FILE* file = fopen(utf8.Get(), "rb");
  if (!file) {
    // errno is saved first, because the calls made for logging may change it.
    int err = errno;
    if (IsBuildTypeEngMode())
      LOGE("getFileCRC - File not opened!!! [%s], errno[%d]", _UTF8_FILE(path), err);
    return 0;
  }
  std::unique_ptr<unsigned char[]> block(new (std::nothrow) unsigned char[kCrcBlockSize]);
  if (!block) {
    fclose(file);
    Error::SetError(E_OUT_OF_MEMORY);
    return 0;
  }
  uLong crc = crc32(0L, Z_NULL, 0);
  size_t got;
  while ((got = fread(block.get(), 1, kCrcBlockSize, file)) > 0)
    crc = crc32(crc, block.get(), static_cast<uInt>(got));
  // fread returns 0 both at the end and on an error. Only ferror tells them apart, and it has to
  // be asked before fclose; otherwise the CRC of a part would pass for that of the whole file.
  bool readFailed = ferror(file) != 0;
  fclose(file);
  return readFailed ? 0 : static_cast<uint32_t>(crc);
}

// A constructor cannot return a failure, so the state is allocated in Construct, which can.
MediaFileManager::MediaFileManager() : impl_(nullptr) {}

// Frees the state in memory only; the media files stay on disk.
MediaFileManager::~MediaFileManager() {
  if (impl_) impl_->ClearMaps();
  delete impl_;
}

namespace {

// Both forms of Construct; withWidth tells the log line of the sized form.
MediaFileManagerImpl* MakeImpl(const String* dir, int width, bool withWidth) {
  if (!dir) {
    ZENT_NATIVE_ERROR(LOG_TAG, E_INVALID_ARG);
    return nullptr;
  }
  // The pointer owns the state until release() at the end, so each early return frees it, impl_
  // stays null and Construct can be called again.
  std::unique_ptr<MediaFileManagerImpl> impl(new (std::nothrow) MediaFileManagerImpl());
  if (!impl) {
    ZENT_NATIVE_ERROR(LOG_TAG, E_OUT_OF_MEMORY);
    return nullptr;
  }
  if (!impl->internalDir.Construct(dir) || !impl->mediaDir.Construct(dir) ||
      !impl->mediaDir.Append("/media")) {
    LogNativeError(LOG_TAG, Error::GetError(), __LINE__);
    return nullptr;
  }
  // The limit for a picture's side is twice the width, rounded down to a multiple of 4: 541 gives
  // 1082, then 1080. Width 1 gives 2, then 0, which is raised to 4 because 0 would mean "never
  // scale". A width of 0 or less leaves the limit off.
  if (width > 0) {
    // Doubling is done in double, as 2 * width could overflow an int; larger results are capped at
    // INT_MAX before the rounding.
    double doubled = 2.0 * width;
    int side = doubled >= static_cast<double>(INT_MAX) ? INT_MAX : static_cast<int>(doubled);
    side &= ~3;
    impl->maxSide = side == 0 ? 4 : side;
  }
  if (IsBuildTypeEngMode()) {
    if (withWidth)
      LOGD("Construct - noteInternalDirPath (%s), width (%d)", _UTF8_FILE(dir), width);
    else
      LOGD("Construct - noteInternalDirPath (%s)", _UTF8_FILE(dir));
    LOGD("Construct - mediaDirPath (%s)", _UTF8_FILE(&impl->mediaDir));
  }
  return impl.release();
}

}  // namespace

// Leaves maxSide at 0, so pictures are stored at full size. A second call is refused and keeps the
// first state.
bool MediaFileManager::Construct(const String* dir) {
  if (impl_) {
    ZENT_NATIVE_ERROR(LOG_TAG, E_ALREADY_CONSTRUCTED);
    return false;
  }
  impl_ = MakeImpl(dir, 0, false);
  return impl_ != nullptr;
}

bool MediaFileManager::Construct(const String* dir, int width) {
  if (impl_) {
    ZENT_NATIVE_ERROR(LOG_TAG, E_ALREADY_CONSTRUCTED);
    return false;
  }
  impl_ = MakeImpl(dir, width, true);
  return impl_ != nullptr;
}

// Returns the id that stands for the content, or -1. A successful call adds one reference, which a
// Release gives back. The file is put in place before the maps change, so a failed copy leaves
// them as they were.
int MediaFileManager::Bind(const String* path) {
  if (!impl_) {
    ZENT_NATIVE_ERROR(LOG_TAG, E_INVALID_STATE);
    return -1;
  }
  if (!path || path->GetLength() <= 0) {
    LOGE("Bind1 - filepath is invalid.");
    ZENT_NATIVE_ERROR(LOG_TAG, E_INVALID_ARG);
    return -1;
  }
  uint32_t crc = MediaFileCrc(path);
  if (crc == 0) {
    LOGE("Bind1 - (crcCode == 0)");
    ZENT_NATIVE_ERROR(LOG_TAG, E_INVALID_ARG);
    return -1;
  }
  if (IsBuildTypeEngMode())
    LOGD("Bind file [%s], CRC [%lu]", _UTF8_FILE(path), static_cast<unsigned long>(crc));

  // Content whose count fell to 0 is still found here until RemoveUnusedFiles runs; its count goes
  // back to 1 and nothing is copied.
  auto known = impl_->counts.find(crc);
  if (known != impl_->counts.end()) {
    // A CRC can have a count but no id when an index listed one id with two CRCs, since Load keeps
    // the first. Such content is stored anew below.
    int id = impl_->FirstIdOf(crc);
    if (id >= 0) {
      ++known->second;
      if (IsBuildTypeEngMode())
        LOGD("Bind - [%s], id : [%d], count : [%d]\n", _UTF8_FILE(path), id, known->second);
      return id;
    }
  }

  // New content: the smallest id never used, counting ids whose count fell to 0
  // and names an index listed without a CRC.
  int id = 0;
  // Both maps are asked because RemoveUnusedFiles drops an id from idCrc but leaves its name. With
  // ids 0, 1 and 2 given out and 1 removed, the next id is 3.
  for (;;) {
    if (!impl_->idCrc.count(id) && !impl_->idName.count(id)) break;
    if (id == INT_MAX) {
      ZENT_NATIVE_ERROR(LOG_TAG, E_OUT_OF_MEMORY);
      return -1;
    }
    ++id;
  }

  StringUtf8 utf8;
  if (!utf8.Construct(path)) {
    LogNativeError(LOG_TAG, Error::GetError(), __LINE__);
    return -1;
  }
  std::string ext;
  if (!ExtensionOf(utf8.Get(), &ext)) {
    LOGE("getSaveFilename - (ext == NULL)");
    ZENT_NATIVE_ERROR(LOG_TAG, E_INVALID_ARG);
    return -1;
  }
  // The id makes the name unique: "/a/photo.jpg" with id 3 becomes "image3.jpg", and "/a/song",
  // which has no dot, becomes "data3.song".
  std::string name = std::string(KindOf(ext)) + std::to_string(id) + "." + ext;
  String dest;
  if (!dest.Construct(&impl_->mediaDir) || !dest.Append("/") || !dest.Append(name.c_str())) {
    LogNativeError(LOG_TAG, Error::GetError(), __LINE__);
    return -1;
  }

  int width = 0;
  int height = 0;
  bool copied = false;
  // The picture's header is read only when a limit is set. A file that is no readable picture, or
  // has both sides within the limit, goes to the plain copy below.
  if (impl_->maxSide > 0 && PictureSides(path, &width, &height) &&
      (width > impl_->maxSide || height > impl_->maxSide)) {
    if (IsBuildTypeEngMode())
      LOGD("resize image [%s], width[%d], height[%d], maxWidth[%d]", _UTF8_FILE(path), width,
           height, impl_->maxSide);
    if (Image::ResizeImage(path, &dest, impl_->maxSide, impl_->maxSide, true)) {
      // The index names the content as stored, so the scaled copy gives the CRC.
      uint32_t scaledCrc = MediaFileCrc(&dest);
      // A scaled CRC of 0 means the scaled file could not be read back; it is then looked up
      // nowhere, and the plain copy below takes its place.
      auto same = scaledCrc ? impl_->counts.find(scaledCrc) : impl_->counts.end();
      int sameId = same != impl_->counts.end() ? impl_->FirstIdOf(scaledCrc) : -1;
      if (sameId >= 0) {
        // Another source scaled to the same picture: share it, and drop the copy
        // that no entry would list.
        ++same->second;
        ZentDeleteFile(&dest);
        return sameId;
      }
      if (scaledCrc != 0) {
        LOGD("resize image done.");
        // From here the content is known by the scaled CRC only. Binding the same large source
        // again therefore misses the first lookup, scales once more, and is matched by the scaled
        // bytes above.
        crc = scaledCrc;
        copied = true;
      }
    } else if (IsBuildTypeEngMode()) {
      LOGD("Resize Fail [%s] --> copy", _UTF8_FILE(path));
    }
    // Failed scaling does not fail the bind: the source is stored at full size, with its own CRC
    // still in crc.
    if (!copied) {
      if (!ZentCopyFile(&dest, path)) {
        LogNativeError(LOG_TAG, Error::GetError(), __LINE__);
        return -1;
      }
      LOGD("resize image done.");
      copied = true;
    }
  }
  if (!copied && !ZentCopyFile(&dest, path)) {
    LogNativeError(LOG_TAG, Error::GetError(), __LINE__);
    return -1;
  }

  // The maps must agree with each other and with the folder. An insertion can run out of memory,
  // so the handler takes back the entries, where erasing an absent key does nothing, and deletes
  // the file that no entry would name.
  try {
    impl_->counts[crc] = 1;
    impl_->idCrc[id] = crc;
    impl_->idName[id] = name;
  } catch (const std::bad_alloc&) {
    impl_->counts.erase(crc);
    impl_->idCrc.erase(id);
    ZentDeleteFile(&dest);
    ZENT_NATIVE_ERROR(LOG_TAG, E_OUT_OF_MEMORY);
    return -1;
  }
  if (IsBuildTypeEngMode()) {
    LOGD("Bind - Add new ID [%d]", id);
    // _UTF8_FILE writes into one shared buffer, so using it for both paths in one log line would
    // print the same path twice. The source gets a buffer of its own.
    char src[kLogSafePathBufferSize];
    LOGD("Bind - src [%s], dest [%s], CRC[%lu]", MakeLogSafePath(path, src, sizeof src),
         _UTF8_FILE(&dest), static_cast<unsigned long>(crc));
    LOGD("Bind - copy filename [%s]", name.c_str());
  }
  return id;
}

// Adds a reference without touching the file. An id at count 0 can still be bound, but not after
// RemoveUnusedFiles, which takes it out of idCrc.
int MediaFileManager::Bind(int id) {
  if (!impl_) {
    ZENT_NATIVE_ERROR(LOG_TAG, E_INVALID_STATE);
    return -1;
  }
  auto iter = impl_->idCrc.find(id);
  if (iter == impl_->idCrc.end()) {
    LOGE("Bind2 - ( iter == M->id_crc_map.end() )");
    ZENT_NATIVE_ERROR(LOG_TAG, E_INVALID_ARG);
    return -1;
  }
  // The count belongs to the CRC, not to the id, so ids that share a CRC share one count.
  auto count = impl_->counts.find(iter->second);
  if (count == impl_->counts.end()) {
    ZENT_NATIVE_ERROR(LOG_TAG, E_FAILED);
    return -1;
  }
  ++count->second;
  LOGD("Bind by id [%d], reference count : [%d]", id, count->second);
  return id;
}

// An id that is not known counts as released already and gives true. The count stops at 0, however
// often this is called.
bool MediaFileManager::Release(int id) {
  if (!impl_) {
    ZENT_NATIVE_ERROR(LOG_TAG, E_INVALID_STATE);
    return false;
  }
  auto iter = impl_->idCrc.find(id);
  if (iter == impl_->idCrc.end()) return true;
  auto count = impl_->counts.find(iter->second);
  if (count == impl_->counts.end()) return true;
  int before = count->second;
  if (count->second > 0) --count->second;
  LOGD("Release by id [%d], reference count [%d -> %d]", id, before, count->second);
  return true;
}

// Finds the entry by content, so any file with the same bytes as the stored one will do, wherever
// it lies.
bool MediaFileManager::Release(const String* path) {
  if (!impl_) {
    ZENT_NATIVE_ERROR(LOG_TAG, E_INVALID_STATE);
    return false;
  }
  if (!path) {
    LOGE("Release - ( filepath == NULL )");
    ZENT_NATIVE_ERROR(LOG_TAG, E_INVALID_ARG);
    return false;
  }
  if (path->GetUTF8Size() <= 0) {
    LOGE("Release - ( cnt == 0 )");
    ZENT_NATIVE_ERROR(LOG_TAG, E_INVALID_ARG);
    return false;
  }
  uint32_t crc = MediaFileCrc(path);
  if (crc == 0) return true;
  auto count = impl_->counts.find(crc);
  if (count == impl_->counts.end()) return true;
  int before = count->second;
  if (count->second > 0) --count->second;
  if (IsBuildTypeEngMode())
    LOGD("Release by filepath [%s], reference count [%d -> %d]", _UTF8_FILE(path), before,
         count->second);
  return true;
}

// Joins the current mediaDir and the stored name without looking at the disk, so the result
// follows ChangeInternalDirectory.
bool MediaFileManager::GetFilePathById(int id, String* out) {
  if (!impl_) {
    ZENT_NATIVE_ERROR(LOG_TAG, E_INVALID_STATE);
    return false;
  }
  if (!out) {
    ZENT_NATIVE_ERROR(LOG_TAG, E_INVALID_ARG);
    return false;
  }
  auto iter = impl_->idName.find(id);
  if (iter == impl_->idName.end()) {
    LOGE("GetFilePathById - iter == M->id_name_map.end(), id [%d]", id);
    ZENT_NATIVE_ERROR(LOG_TAG, E_INVALID_ARG);
    return false;
  }
  if (!out->Set(&impl_->mediaDir) || !out->Append("/") || !out->Append(iter->second.c_str())) {
    LogNativeError(LOG_TAG, Error::GetError(), __LINE__);
    return false;
  }
  return true;
}

bool MediaFileManager::RemoveUnusedFiles() {
  if (!impl_) {
    ZENT_NATIVE_ERROR(LOG_TAG, E_INVALID_STATE);
    return false;
  }
  LOGD("RemoveUnusedFiles");
  // The loop header has no increment: a kept entry steps on itself, while a dropped one continues
  // from the iterator that erase returns, since the old one is no longer valid.
  for (auto iter = impl_->counts.begin(); iter != impl_->counts.end();) {
    if (iter->second != 0) {
      ++iter;
      continue;
    }
    // The id has to be looked up before the loop below erases it from idCrc.
    int id = impl_->FirstIdOf(iter->first);
    auto name = impl_->idName.find(id);
    if (id >= 0 && name != impl_->idName.end()) {
      String path;
      if (path.Construct(&impl_->mediaDir) && path.Append("/") && path.Append(name->second.c_str()))
        ZentDeleteFile(&path);
    }
    // Forget the content, so that a later bind of it stores it anew instead of
    // counting a file that is gone; the ids stay taken through their names, so
    // none is given out twice.
    for (auto ids = impl_->idCrc.begin(); ids != impl_->idCrc.end();) {
      if (ids->second == iter->first)
        ids = impl_->idCrc.erase(ids);
      else
        ++ids;
    }
    iter = impl_->counts.erase(iter);
  }
  return true;
}

// Changes the paths only and moves no files. The maps hold bare file names, so they stay valid for
// the new folder.
bool MediaFileManager::ChangeInternalDirectory(const String* newDir, const String* newCachePath) {
  if (!impl_) {
    ZENT_NATIVE_ERROR(LOG_TAG, E_INVALID_STATE);
    return false;
  }
  if (!newDir || !newCachePath) {
    LOGE("ChangeInternalDirectory - (newDirPath == NULL || newCachePath == NULL)");
    ZENT_NATIVE_ERROR(LOG_TAG, E_INVALID_ARG);
    return false;
  }
  // The strings are built before any member changes, so running out of memory here leaves both
  // paths as they were.
  String oldDir;
  String newMedia;
  if (!oldDir.Construct(&impl_->internalDir) || !newMedia.Construct(newDir) ||
      !newMedia.Append("/media")) {
    LogNativeError(LOG_TAG, Error::GetError(), __LINE__);
    return false;
  }
  if (!impl_->internalDir.Set(newDir)) {
    LogNativeError(LOG_TAG, Error::GetError(), __LINE__);
    return false;
  }
  // mediaDir must stay internalDir plus "/media", so the first change is undone when the second
  // fails.
  if (!impl_->mediaDir.Set(&newMedia)) {
    impl_->internalDir.Set(&oldDir);
    ZENT_NATIVE_ERROR(LOG_TAG, E_INVALID_STATE);
    return false;
  }
  return true;
}

// Empties the maps but keeps the folder paths, the size limit and the files on disk.
void MediaFileManager::Clear() {
  if (!impl_) {
    ZENT_NATIVE_ERROR(LOG_TAG, E_INVALID_STATE);
    return;
  }
  impl_->ClearMaps();
}

}  // namespace Zent
