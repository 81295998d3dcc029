// The media index "mediaInfo.dat": writing it (with the archive members of a note
// save) and reading it back.
#include <android/log.h>
#include <errno.h>
#include <stdio.h>
#include <unistd.h>

#include <memory>
#include <new>
#include <string>
#include <vector>

#include "MediaFileManagerImpl.h"
#include "base/Error.h"
#include "base/String.h"
#include "base/StringUtf8.h"
#include "content/ByteReader.h"
#include "content/ByteWriter.h"
#include "content/LogSafeText.h"
#include "content/MediaFileManager.h"
#include "content/ModelFile.h"

#define LOG_TAG kMediaFileManagerTag
#include "ContentLog.h"

namespace Zent {

namespace {

// The member name is the index's path seen from the internal folder, because mediaDir is that
// folder plus "/media".
constexpr const char* kIndexName = "mediaInfo.dat";
constexpr const char* kIndexMember = "media/mediaInfo.dat";
constexpr long kMediaCountSize = 2;  // the u16 record count in front of the records
// Longest name Load accepts, in UTF-16 units; its read buffer is sized by this.
constexpr uint16_t kMaxNameUnits = 1024;
// The backup message belongs to the note save that this step is part of.
constexpr const char* kNoteDocTag = "NoteDoc";

// Closes the stream on every way out.
struct FileCloser {
  void operator()(FILE* file) const {
    if (file) fclose(file);
  }
};
using FilePtr = std::unique_ptr<FILE, FileCloser>;

// A null suffix names the index itself; ".bak" gives mediaDir + "/mediaInfo.dat.bak". Stops at the
// first step that fails.
bool IndexPath(const String* mediaDir, const char* suffix, String* out) {
  return out->Construct(mediaDir) && out->Append("/") && out->Append(kIndexName) &&
         (!suffix || out->Append(suffix));
}

// A short write counts as a failure.
bool WriteAll(FILE* file, const void* bytes, size_t count) {
  return fwrite(bytes, 1, count, file) == count;
}

// The byte order is that of ByteWriter, and the reading side must use ByteReader to match it.
bool WriteU16(FILE* file, uint16_t value) {
  unsigned char bytes[2];
  ByteWriter::StoreU16(bytes, value);
  return WriteAll(file, bytes, sizeof bytes);
}

// Fails when fewer bytes are left than asked for, so a file cut short is noticed at the field
// where it ends.
bool ReadAll(FILE* file, void* bytes, size_t count) {
  return fread(bytes, 1, count, file) == count;
}

// On failure the value is left untouched, as in ReadU32.
bool ReadU16(FILE* file, uint16_t* value) {
  unsigned char bytes[2];
  if (!ReadAll(file, bytes, sizeof bytes)) return false;
  *value = ByteReader::LoadU16(bytes);
  return true;
}

bool ReadU32(FILE* file, uint32_t* value) {
  unsigned char bytes[4];
  if (!ReadAll(file, bytes, sizeof bytes)) return false;
  *value = ByteReader::LoadU32(bytes);
  return true;
}

}  // namespace

// The index starts with a u16 record count. Each record is an i32 id, a u16 name length, the
// name's UTF-16 units, a u32 CRC and a u16 reference count, and Load must read them in this order.
// With a null archive only the index is written and no members are added.
bool MediaFileManager::Save(Archive* archive) {
  if (!impl_) {
    ZENT_NATIVE_ERROR(LOG_TAG, E_INVALID_STATE);
    return false;
  }
  LOGD("=== Start to Save MediaFileManager ===");
  if (!archive) LOGD("Save - (zip == NULL) :temporary save");

  String path;
  String backup;
  if (!IndexPath(&impl_->mediaDir, nullptr, &path) ||
      !IndexPath(&impl_->mediaDir, ".bak", &backup)) {
    LogNativeError(LOG_TAG, Error::GetError(), __LINE__);
    return false;
  }
  StringUtf8 pathUtf8;
  StringUtf8 backupUtf8;
  if (!pathUtf8.Construct(&path) || !backupUtf8.Construct(&backup)) {
    LogNativeError(LOG_TAG, Error::GetError(), __LINE__);
    return false;
  }
  // The old index is kept as ".bak" so that the note save can put it back when a
  // later step fails.
  if (access(pathUtf8.Get(), F_OK) == 0) {
    // Makes way for the new backup, so one older index is kept at most. There may be none yet, so
    // the result is not checked.
    unlink(backupUtf8.Get());
    if (rename(pathUtf8.Get(), backupUtf8.Get()) != 0) {
      int err = errno;
      __android_log_print(ANDROID_LOG_ERROR, kNoteDocTag,
                          "SaveNote - Fail to make backup file. errno[%d]", err);
      ZENT_NATIVE_ERROR(kNoteDocTag, E_IO);
      return false;
    }
  }

  // The old index has been renamed by now, so "wb" creates a new file and leaves the backup's
  // bytes alone.
  FilePtr file(fopen(pathUtf8.Get(), "wb"));
  if (!file) {
    int err = errno;
    LOGE("Save - File not opened!!! [%s], errno[%d]", _UTF8_FILE(&path), err);
    ZENT_NATIVE_ERROR(LOG_TAG, E_IO);
    return false;
  }
  if (archive) {
    String member;
    if (!member.Construct(kIndexMember)) {
      LogNativeError(LOG_TAG, Error::GetError(), __LINE__);
      return false;
    }
    if (!archive->Add(&member, true)) return false;
  }

  // Without any content the index is just the two bytes of a zero count.
  if (impl_->counts.empty()) {
    if (!WriteU16(file.get(), 0)) {
      ZENT_NATIVE_ERROR(LOG_TAG, E_IO);
      return false;
    }
  } else {
    // Entries with count 0 are left out, so the number of records is known only after the loop.
    // Its two bytes are skipped here and filled in at the end.
    if (fseek(file.get(), kMediaCountSize, SEEK_SET) != 0) {
      LOGE("Save - Failed to fseek(file, MEDIA_COUNT_SIZE, SEEK_SET)");
      ZENT_NATIVE_ERROR(LOG_TAG, E_IO);
      return false;
    }
    uint16_t records = 0;
    std::vector<unsigned char> record;
    for (const auto& entry : impl_->counts) {
      // Released content is neither listed nor added to the archive, even when its file is still
      // in the folder.
      if (entry.second == 0) continue;
      uint32_t crc = entry.first;
      int id = impl_->FirstIdOf(crc);
      auto name = impl_->idName.find(id);
      if (id < 0 || name == impl_->idName.end()) {
        // Only an index read with a nameless record leads here.
        ZENT_NATIVE_ERROR(LOG_TAG, E_NOT_FOUND);
        return false;
      }
      const std::string& text = name->second;
      // The stored name is UTF-8; the index holds its UTF-16 units, which the
      // reader turns back into the same UTF-8 (an ASCII name gives one unit per
      // byte either way).
      String wide;
      if (!wide.Construct(text.c_str())) {
        LogNativeError(LOG_TAG, Error::GetError(), __LINE__);
        return false;
      }
      size_t units = static_cast<size_t>(wide.GetLength());
      // The length field has 16 bits, so the units written are limited to what it can state.
      if (units > 0xFFFF) units = 0xFFFF;
      // Room for id, length, units and CRC. "image0.jpg" has 10 units and takes 4 + 2 + 20 + 4 =
      // 30 bytes; the reference count follows as a separate write.
      record.assign(4 + 2 + 2 * units + 4, 0);
      ByteWriter writer(record.data(), record.size());
      writer.PutI32(id);
      writer.PutU16(static_cast<uint16_t>(units));
      writer.PutUnits(wide.GetPointer(), units);
      writer.PutU32(crc);
      if (!WriteAll(file.get(), record.data(), writer.Position())) {
        ZENT_NATIVE_ERROR(LOG_TAG, E_IO);
        return false;
      }
      LOGD("Save - saved file ID [%d], name [%s], CRC [%lu]", id, text.c_str(),
           static_cast<unsigned long>(crc));
      if (archive) {
        String member;
        if (!member.Construct("media/") || !member.Append(text.c_str())) {
          LogNativeError(LOG_TAG, Error::GetError(), __LINE__);
          return false;
        }
        // Media are mostly compressed already; they are stored as they are.
        if (!archive->Add(&member, false)) return false;
      }
      // A count too large for 16 bits is held at 65535. A plain cast would turn 70000 into 4464,
      // and 65536 into 0, which would make content in use look released.
      int count = entry.second > 0xFFFF ? 0xFFFF : entry.second;
      if (!WriteU16(file.get(), static_cast<uint16_t>(count))) {
        ZENT_NATIVE_ERROR(LOG_TAG, E_IO);
        return false;
      }
      LOGD("Save - saved file reference count [%d]\n", count);
      ++records;
    }
    // Back to the gap left at the start, now that the number of records is known.
    if (fseek(file.get(), 0, SEEK_SET) != 0) {
      LOGE("Save - Failed to fseek(file, 0, SEEK_SET)");
      ZENT_NATIVE_ERROR(LOG_TAG, E_IO);
      return false;
    }
    if (!WriteU16(file.get(), records)) {
      ZENT_NATIVE_ERROR(LOG_TAG, E_IO);
      return false;
    }
  }
  FlushFile(file.get());
  // The error flag has to be read while the stream is still open.
  bool failed = ferror(file.get()) != 0;
  // release() gives up ownership, so FileCloser does not close the stream a second time. fclose
  // stands first in the condition so that it runs even when an error is already known, and its own
  // result matters because buffered bytes may be written only then.
  if (fclose(file.release()) != 0 || failed) {
    int err = errno;
    LOGE("Save - Fail to write [%s], errno[%d]", _UTF8_FILE(&path), err);
    ZENT_NATIVE_ERROR(LOG_TAG, E_IO);
    return false;
  }
  LOGD("=== End to Save MediaFileManager ===");
  return true;
}

// Adds the records of one index to the maps without clearing them first. emplace keeps an entry
// that exists, so the first record for an id or a CRC wins. When reading fails midway, the records
// before that point stay in the maps.
bool MediaFileManager::Load(const String* path) {
  if (!impl_) {
    ZENT_NATIVE_ERROR(LOG_TAG, E_INVALID_STATE);
    return false;
  }
  if (!path) {
    LOGE("Load1 - filePath is null");
    ZENT_NATIVE_ERROR(LOG_TAG, E_INVALID_ARG);
    return false;
  }
  StringUtf8 utf8;
  if (!utf8.Construct(path)) {
    LogNativeError(LOG_TAG, Error::GetError(), __LINE__);
    return false;
  }
  FilePtr file(fopen(utf8.Get(), "rb"));
  if (!file) {
    int err = errno;
    LOGE("Load1 - File not opened!!! [%s], errno[%d]", _UTF8_FILE(path), err);
    ZENT_NATIVE_ERROR(LOG_TAG, E_IO);
    return false;
  }
  uint16_t fileCount = 0;
  if (!ReadU16(file.get(), &fileCount)) {
    LOGE("Load1 - Failed to read the fileCount");
    ZENT_NATIVE_ERROR(LOG_TAG, E_IO);
    return false;
  }
  std::vector<uint16_t> units;
  for (uint16_t i = 0; i < fileCount; ++i) {
    uint32_t rawId = 0;
    if (!ReadU32(file.get(), &rawId)) {
      LOGE("Load1 - Failed to read the id");
      ZENT_NATIVE_ERROR(LOG_TAG, E_IO);
      return false;
    }
    // The id was written as a signed value; the cast gives back its sign.
    int id = static_cast<int32_t>(rawId);
    uint16_t length = 0;
    if (!ReadU16(file.get(), &length)) {
      LOGE("Load1 - Failed to read the filename size");
      ZENT_NATIVE_ERROR(LOG_TAG, E_IO);
      return false;
    }
    // Must come before the read: the buffer below holds 2 * 1024 = 2048 bytes, while a 16-bit
    // length could ask for 131070.
    if (length > kMaxNameUnits) {
      ZENT_NATIVE_ERROR(LOG_TAG, E_INVALID_DATA);
      return false;
    }
    if (length != 0) {
      unsigned char bytes[2 * kMaxNameUnits];
      if (!ReadAll(file.get(), bytes, 2 * static_cast<size_t>(length))) {
        LOGE("Load1 - Failed to read the filename");
        ZENT_NATIVE_ERROR(LOG_TAG, E_IO);
        return false;
      }
      // One unit more than the name, so that a zero follows it.
      units.assign(length + 1, 0);
      for (uint16_t u = 0; u < length; ++u) units[u] = ByteReader::LoadU16(bytes + 2 * u);
      String name;
      std::unique_ptr<char[]> nameUtf8;
      if (name.Construct(units.data(), length) && name.GetUTF8Size() > 0)
        nameUtf8.reset(new (std::nothrow) char[name.GetUTF8Size()]);
      if (!nameUtf8 || !name.GetUTF8(nameUtf8.get(), name.GetUTF8Size())) {
        ZENT_NATIVE_ERROR(LOG_TAG, E_OUT_OF_MEMORY);
        return false;
      }
      // The name is entered before the CRC is known, so an id whose record has CRC 0 still counts
      // as taken when Bind looks for a new one.
      impl_->idName.emplace(id, nameUtf8.get());
    }
    uint32_t crc = 0;
    if (!ReadU32(file.get(), &crc)) {
      LOGE("Load1 - Failed to read the crcCode");
      ZENT_NATIVE_ERROR(LOG_TAG, E_IO);
      return false;
    }
    // A record with CRC 0 ends here, with no reference count after it. Reading one would take
    // bytes of the next record and shift everything that follows.
    if (crc == 0) {
      LOGD("Load1 - file not found, ID[%d], CRC is zero", id);
      continue;
    }
    uint16_t refCount = 0;
    if (!ReadU16(file.get(), &refCount)) {
      LOGE("Load1 - Failed to read the refCount");
      ZENT_NATIVE_ERROR(LOG_TAG, E_IO);
      return false;
    }
    impl_->counts.emplace(crc, refCount);
    impl_->idCrc.emplace(id, crc);
    LOGD("Load1 - ID[%d], reference count [%d], CRC[%lu]", id, refCount,
         static_cast<unsigned long>(crc));
  }
  return true;
}

// Tries the index, then, if useBackup is set, the ".bak" file that Save left when it replaced an
// older index.
bool MediaFileManager::Load(bool useBackup) {
  if (!impl_) {
    ZENT_NATIVE_ERROR(LOG_TAG, E_INVALID_STATE);
    return false;
  }
  String path;
  if (!IndexPath(&impl_->mediaDir, nullptr, &path)) {
    LogNativeError(LOG_TAG, Error::GetError(), __LINE__);
    return false;
  }
  if (Load(&path)) return true;
  if (IsBuildTypeEngMode()) LOGE("Load2 - Fail to load mediaInfo.");
  if (!useBackup) return false;
  if (IsBuildTypeEngMode()) LOGD("Load2 - Try to load backup file.");
  // The failed attempt may have entered some records. Since emplace keeps what is there, they
  // would win over those of the backup.
  impl_->ClearMaps();
  String backup;
  if (!IndexPath(&impl_->mediaDir, ".bak", &backup)) {
    LogNativeError(LOG_TAG, Error::GetError(), __LINE__);
    return false;
  }
  if (Load(&backup)) return true;
  LOGE("Load2 - Fail to load mediaInfo.");
  return false;
}

}  // namespace Zent
