// The note's own records: "note.note", "pageIdInfo.dat", "templatePageIdInfo.dat"
// and "attach/attachInfo.dat", their writers and their readers.
//
// Writers build the whole record in memory with ByteWriter and write it with one
// checked write, flush, sync and close, so a record on disk is either whole or the
// save that wrote it fails. Readers take the whole file and parse it with
// ByteReader into locals, committing to the document only when the record is whole.
#include <android/log.h>
#include <errno.h>
#include <stdio.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include <map>
#include <memory>
#include <new>
#include <vector>

#include "NoteDocImpl.h"
#include "base/Bundle.h"
#include "base/Error.h"
#include "base/String.h"
#include "base/System.h"
#include "content/ByteReader.h"
#include "content/ByteWriter.h"
#include "content/LogSafeText.h"
#include "content/MediaFileManager.h"
#include "content/ObjectRecord.h"
#include "content/ScreenFit.h"
#include "document/NoteZip.h"

// Unlike the macros of the page code, these fix the tag, so reader, writer and error messages
// share kNoteDocImplTag.
#define LOG_TAG kNoteDocImplTag
#define LOGD(...) __android_log_print(ANDROID_LOG_DEBUG, LOG_TAG, __VA_ARGS__)
#define LOGE(...) __android_log_print(ANDROID_LOG_ERROR, LOG_TAG, __VA_ARGS__)
#define IMPL_ERROR(code) ZENT_NATIVE_ERROR(LOG_TAG, (code))

namespace Zent {

namespace {

// Stands in the length field of a missing string, with no units after it. Length 0 is an empty
// string, which is a different value.
constexpr uint16_t kAbsentString = 0xFFFF;
// Records larger than this are not ours: they are refused rather than read whole.
constexpr int64_t kMaxRecordFileSize = 256LL * 1024 * 1024;

// Bytes __writeString needs: a two-byte length and two bytes per unit. An id of 36 units takes 2 +
// 72 = 74, a missing string just the 2 of its marker.
size_t StringRoom(const String* text) { return 2 + (text ? 2 * static_cast<size_t>(text->GetLength()) : 0); }

// Writes size bytes as the whole new content of path: one write, flush, fsync and
// close, each checked. False with 11.
bool WriteRecordFile(const std::string& path, const unsigned char* bytes, size_t size) {
  // Opening with "wb" empties the old file at once. That is why the writers call __MakeBackupFile
  // before they come here.
  FILE* file = fopen(path.c_str(), "wb");
  if (!file) {
    LOGE("Save - File not opened!!! errno = %d", errno);
    IMPL_ERROR(E_IO);
    return false;
  }
  // A size of zero skips fwrite and still counts as written, leaving an empty file.
  bool ok = size == 0 || fwrite(bytes, 1, size, file) == size;
  // Testing ok last makes each step run even after a failure, so the file is closed on every path.
  // The flush must precede fsync, which doesn't see data still in the stdio buffer.
  ok = fflush(file) == 0 && ok;
  ok = fsync(fileno(file)) == 0 && ok;
  ok = fclose(file) == 0 && ok;
  if (!ok) {
    LOGE("Save - Fail to write file(%s). errno = %d", _CHAR_FILE(path.c_str()), errno);
    IMPL_ERROR(E_IO);
  }
  return ok;
}

// The whole file at path. False (errno set) when it cannot be opened or read; a
// file too large to be a record: false with *tooLarge.
bool ReadRecordFile(const std::string& path, std::vector<unsigned char>* out, bool* tooLarge) {
  *tooLarge = false;
  // Takes the size from the open handle rather than the path, so it belongs to the file being
  // read. The file is closed on each way out.
  FILE* file = fopen(path.c_str(), "rb");
  if (!file) return false;
  struct stat status;
  if (fstat(fileno(file), &status) != 0) {
    fclose(file);
    return false;
  }
  // Checked before the buffer is sized, so an oversized file costs no memory. Callers turn
  // tooLarge into E_INVALID_DATA and other failures into E_IO.
  if (static_cast<int64_t>(status.st_size) > kMaxRecordFileSize) {
    fclose(file);
    *tooLarge = true;
    return false;
  }
  out->resize(static_cast<size_t>(status.st_size));
  size_t got = out->empty() ? 0 : fread(out->data(), 1, out->size(), file);
  fclose(file);
  // Cuts the buffer to what was actually read. A short read then shows up as missing bytes in the
  // parser, not as zeros taken for data.
  out->resize(got);
  return true;
}

// Reads one stored note string of count units into a new String. *hasNul (when
// given) tells whether a unit was NUL, which a String cannot hold.
bool ReadUnits(ByteReader* reader, uint16_t count, String** out, bool* hasNul = nullptr) {
  // The units are copied into a 16-bit buffer first, and *out is set only on success. Callers
  // check count against their limit before calling; the new String is theirs.
  std::vector<uint16_t> units(count);
  if (count > 0 && !reader->GetUnits(units.data(), count)) return false;
  if (hasNul) {
    *hasNul = false;
    // Looks at the raw units, because a NUL inside a name could make the checked text differ from
    // the path used later.
    for (uint16_t unit : units) *hasNul = *hasNul || unit == 0;
  }
  String* text = new (std::nothrow) String();
  if (!text || !text->Construct(units.data(), count)) {
    delete text;
    return false;
  }
  *out = text;
  return true;
}

// Null entries are fine, which lets callers null the ones they have handed over.
void DeleteStrings(std::vector<String*>* strings) {
  for (String* s : *strings) delete s;
  strings->clear();
}

}  // namespace

// Writers ---------------------------------------------------------------------

bool NoteDocImpl::__writeString(ByteWriter* writer, const String* text) {
  // A null text is stored as the marker and read back as none, where the reader supports that.
  // Callers whose reader doesn't must handle null themselves, as the id writers do with a zero
  // length.
  if (!text) return writer->PutU16(kAbsentString);
  const int length = text->GetLength();
  if (length > kMaxNoteStringUnits) {
    // The readers refuse such a string, which would make the note unreadable.
    LOGE("__writeString - string too long (%d units)", length);
    IMPL_ERROR(E_INVALID_ARG);
    return false;
  }
  return writer->PutU16(static_cast<uint16_t>(length)) &&
         writer->PutUnits(text->GetPointer(), static_cast<size_t>(length));
}

namespace {

// Writes one page order file: a 16-bit count, then one length-prefixed id per page in list order.
// Everything that can be refused is refused before the old file is touched. Without a zip only the
// cache file is written.
bool SaveIdList(NoteDocImpl* m, List* pages, const char* fileName, const char* startMessage,
                NoteZip* zip) {
  LOGD("%s", startMessage);
  String path;
  if (!path.Construct() || !m->MakeCachePath(fileName, &path)) return false;
  // Starts with the two bytes of the count. Three pages with ids of 36 units need 2 + 3 * 74 = 224
  // bytes.
  size_t room = 2;
  for (int i = 0; i < pages->GetCount(); ++i) {
    room += StringRoom(NoteDocImpl::PageId(static_cast<PageDoc*>(pages->Get(i))));
  }
  // The count is stored in 16 bits. A longer list would wrap, so 65536 pages would be stored as 0.
  if (pages->GetCount() > 0xFFFF) {
    IMPL_ERROR(E_INVALID_ARG);
    return false;
  }
  std::vector<unsigned char> buffer(room);
  ByteWriter writer(buffer.data(), buffer.size());
  writer.PutU16(static_cast<uint16_t>(pages->GetCount()));
  for (int i = 0; i < pages->GetCount(); ++i) {
    const String* id = NoteDocImpl::PageId(static_cast<PageDoc*>(pages->Get(i)));
    if (!id) {
      // Keeps the count right for a page without an id. ReadIdList skips an entry of length zero.
      writer.PutU16(0);
    } else if (!NoteDocImpl::__writeString(&writer, id)) {
      return false;
    }
  }
  // One check covers the Put calls above whose results are not looked at.
  if (!writer.Ok()) {
    IMPL_ERROR(E_FAILED);
    return false;
  }
  // Must come before the write, which empties the file: recovery needs the old order to go back
  // to.
  if (!m->__MakeBackupFile(&path)) return false;
  if (!WriteRecordFile(Utf8Of(&path), buffer.data(), writer.Position())) {
    return false;
  }
  if (zip) {
    String member;
    if (!member.Construct(fileName) || !zip->Add(&member, true)) return false;
  }
  return true;
}

}  // namespace

bool NoteDocImpl::SavePageIdInfo(NoteZip* zip) {
  return SaveIdList(this, &pages, kPageIdInfoFile, "=== Start to Save Page Id Info ===", zip);
}

bool NoteDocImpl::SaveTemplatePageIdInfo(NoteZip* zip) {
  return SaveIdList(this, &templatePages, kTemplatePageIdInfoFile,
                    "=== Start to Save Template Page Id Info ===", zip);
}

// Writes the attachment list and, given a zip, adds both the list and the attached files. The map
// key is stored as bytes including its NUL, the file name as a note string.
bool NoteDocImpl::SaveAttachInfo(NoteZip* zip) {
  String path;
  if (!path.Construct() || !MakeCachePath(kAttachInfoMember, &path)) return false;
  if (attachFiles.size() > 0xFFFF) {
    IMPL_ERROR(E_INVALID_ARG);
    return false;
  }
  size_t room = 2;
  // Key "pic" takes 2 + 4 bytes with its NUL and name "a.png" 2 + 10, so a single attachment needs
  // 20 bytes with the count.
  for (const auto& entry : attachFiles) room += 2 + entry.first.size() + StringRoom(entry.second->name);
  std::vector<unsigned char> buffer(room);
  ByteWriter writer(buffer.data(), buffer.size());
  writer.PutU16(static_cast<uint16_t>(attachFiles.size()));
  for (const auto& entry : attachFiles) {
    // entry.first holds the key's UTF-8 bytes and its NUL.
    if (entry.first.size() > static_cast<size_t>(kMaxAttachKeyBytes)) {
      LOGE("SaveNote - attach key too long (%d bytes)", static_cast<int>(entry.first.size()));
      IMPL_ERROR(E_INVALID_ARG);
      return false;
    }
    writer.PutU16(static_cast<uint16_t>(entry.first.size()));
    writer.PutBytes(entry.first.data(), entry.first.size());
    if (!__writeString(&writer, entry.second->name)) return false;
  }
  if (!writer.Ok()) {
    IMPL_ERROR(E_FAILED);
    return false;
  }
  if (!__MakeBackupFile(&path)) {
    LOGE("SaveNote - Fail to make backup file. errno = %d", errno);
    return false;
  }
  if (!WriteRecordFile(Utf8Of(&path), buffer.data(), writer.Position())) {
    return false;
  }
  if (zip) {
    String member;
    if (!member.Construct(kAttachInfoMember) || !zip->Add(&member, true)) return false;
    for (const auto& entry : attachFiles) {
      // Set starts the member name anew for each file. The same "attach/" plus name is where
      // LoadNote_AttachFile looks for it.
      if (!member.Set("attach/") || !member.Append(entry.second->name) || !zip->Add(&member, true)) {
        return false;
      }
    }
  }
  return true;
}

bool NoteDocImpl::SaveNoteImpl(NoteZip* zip) {
  if (!SavePageIdInfo(zip)) return false;
  // The page id list has already been replaced at this point, so it is put back when its template
  // counterpart fails.
  if (!SaveTemplatePageIdInfo(zip)) {
    RecoverCacheFile(kPageIdInfoFile);
    return false;
  }
  LOGD("=== Start to Save NoteDoc Header ===");
  String path;
  if (!path.Construct() || !MakeCachePath(kNoteHeaderFile, &path)) return false;

  // Room for the record: fixed sizes, every string and the extra data.
  const int extraSize = (extraData && !extraData->IsEmpty()) ? extraData->GetBinarySize() : 0;
  // A negative size is an error, whereas 0 leaves the extra data field out.
  if (extraSize < 0) return false;
  // The numeric fields add up to 97 bytes at most, and string lengths are counted by StringRoom,
  // so 128 leaves a margin. A new fixed field must fit into it or raise it.
  size_t room = 128 + StringRoom(noteId) + StringRoom(appName) + StringRoom(appPatchName) +
                StringRoom(templateUri) + static_cast<size_t>(extraSize);
  if (authorInfo) {
    room += StringRoom(authorInfo->name) + StringRoom(authorInfo->phoneNumber) +
            StringRoom(authorInfo->email);
  }
  std::vector<unsigned char> buffer(room);
  ByteWriter writer(buffer.data(), buffer.size());
  // The frame's first nine bytes are patched once the flags are known.
  writer.PutU32(0);
  // Frame layout: bytes 0 to 3 offset of the optional part, 4 size of the property flag, 5 that
  // flag, 6 size of the field flags, 7 and 8 those flags. Both sizes are read back, so they must
  // match the widths patched in later.
  writer.PutU8(1);
  writer.PutU8(0);
  writer.PutU8(2);
  writer.PutU16(0);

  const int64_t now = GetTimeStamp();
  // Only the first save sets the creation time; later ones keep it.
  if (creationTime == 0) creationTime = now;
  modifiedTime = now;
  writer.PutU32(kNoteFormatVersion);
  if (noteId) {
    if (!__writeString(&writer, noteId)) return false;
  } else {
    // A missing note id is stored as length 0, not as the marker, because LoadNote refuses lengths
    // above its limit here.
    writer.PutU16(0);
  }
  // The stored revision plus one; the document keeps its own.
  writer.PutU32(revision + 1);
  writer.PutI64(creationTime);
  writer.PutI64(modifiedTime);
  // Stores the effective width, not the raw member, as BuildContext also gives to pages.
  writer.PutU32(static_cast<uint32_t>(EffectiveWidth()));
  writer.PutF32(height);
  // Remembers where the minimum version goes, since its position depends on the length of the id.
  const size_t minFormatVersionAt = writer.Position();
  writer.PutU32(0);

  // Recomputed from the pages at each save, so the flags describe the pages now in the note.
  ComputePageFlags(&hasTags, &textOnly);
  const uint32_t propertyFlag = (hasTags ? NOTE_PROPERTY_HAS_TAGS : 0u) | (textOnly ? NOTE_PROPERTY_TEXT_ONLY : 0u);

  // The optional fields start here, without tags of their own: the flags tell which are present,
  // and position tells which is which. LoadNote must read them in this same order. With an id of
  // 36 units the offset is 45 + 2 + 72 = 119.
  const size_t flexibleAt = writer.Position();
  uint32_t fields = 0;
  if (appName) {
    fields |= NOTE_FIELD_APP_NAME;
    if (!__writeString(&writer, appName)) return false;
  }
  // A major version of -1 means none is set, and then the minor version and patch name are dropped
  // too.
  if (appMajorVersion != -1) {
    fields |= NOTE_FIELD_APP_VERSION;
    writer.PutI32(appMajorVersion);
    writer.PutI32(appMinorVersion);
    if (!__writeString(&writer, appPatchName)) return false;
  }
  // Null strings are allowed inside the author block, as ReadAuthorString understands the marker.
  // The image is stored by id and its path looked up again on load.
  if (authorInfo) {
    fields |= NOTE_FIELD_AUTHOR;
    if (!__writeString(&writer, authorInfo->name) || !__writeString(&writer, authorInfo->phoneNumber) ||
        !__writeString(&writer, authorInfo->email)) {
      return false;
    }
    writer.PutI32(authorImageId);
  }
  // Latitude alone decides whether both coordinates are stored.
  if (latitude != kNoGeoTag) {
    fields |= NOTE_FIELD_GEO_TAG;
    uint64_t bits = 0;
    // Copies the bits of the double unchanged, so the value comes back exactly.
    memcpy(&bits, &latitude, sizeof bits);
    writer.PutU64(bits);
    memcpy(&bits, &longitude, sizeof bits);
    writer.PutU64(bits);
  }
  if (extraSize > 0) {
    // The trailing parentheses zero the buffer, so no stray memory reaches the file if GetBinary
    // leaves a byte unset.
    std::unique_ptr<unsigned char[]> record(new (std::nothrow) unsigned char[extraSize]());
    if (!record) {
      LOGE("Save - extra data - Out of memory !!!");
      IMPL_ERROR(E_OUT_OF_MEMORY);
      return false;
    }
    if (!extraData->GetBinary(record.get())) return false;
    fields |= NOTE_FIELD_EXTRA_DATA;
    writer.PutU32(static_cast<uint32_t>(extraSize));
    writer.PutBytes(record.get(), static_cast<size_t>(extraSize));
  }
  if (!attachFiles.empty()) {
    // The header holds only the flag; the list itself goes into its own file. Without attachments
    // that file isn't written, and with the flag clear LoadNote doesn't look for it.
    fields |= NOTE_FIELD_ATTACH_FILE;
    if (!SaveAttachInfo(zip)) return false;
  }
  // An empty template is treated like none, and LoadNote then sets templateUri to null.
  if (templateUri && !templateUri->IsEmpty()) {
    fields |= NOTE_FIELD_TEMPLATE_URI;
    if (!__writeString(&writer, templateUri)) return false;
  }
  // These are written at every save, so their flags need no condition.
  fields |= NOTE_FIELD_LAST_EDITED_PAGE_INDEX | NOTE_FIELD_ROTATION | NOTE_FIELD_LAST_EDITED_PAGE_IMAGE;
  writer.PutI32(lastEditedPageIndex);
  writer.PutI32(rotation);
  writer.PutI32(lastEditedPageImageId);
  writer.PutI64(lastEditedPageTime);
  LOGD("SaveNoteImpl - last page index [%d]", lastEditedPageIndex);

  // The pages may have raised this value already; here it is merely lifted to the least the header
  // format itself needs.
  if (minFormatVersion < kNoteHeaderMinFormatVersion) minFormatVersion = kNoteHeaderMinFormatVersion;
  // The offset lets a reader jump to the optional part without knowing all fixed fields in front
  // of it.
  writer.PatchU32(0, static_cast<uint32_t>(flexibleAt));
  buffer[5] = static_cast<unsigned char>(propertyFlag);
  // The flags occupy two bytes, as announced by the size at byte 6. More than 16 flags would need
  // a wider frame.
  writer.PatchU16(7, static_cast<uint16_t>(fields));
  writer.PatchU32(minFormatVersionAt, minFormatVersion);
  // Catches a record that outgrew its buffer before the old header is backed up or overwritten.
  if (!writer.Ok()) {
    IMPL_ERROR(E_FAILED);
    return false;
  }

  if (zip) {
    const String* cover = GetCoverImagePath();
    // A cover that can't be opened yields null and is left out, so it doesn't stop the save.
    // Failing to add an existing one does.
    if (cover && coverImageName && !zip->Add(coverImageName, false)) return false;
  }
  // All refusals of the record itself lie before this point, so up to here the old header is still
  // in place.
  if (!__MakeBackupFile(&path)) {
    LOGE("SaveNote - Fail to make backup file. errno = %d", errno);
    return false;
  }
  if (!WriteRecordFile(Utf8Of(&path), buffer.data(), writer.Position())) {
    return false;
  }
  // Changes only after the header is on disk, so a failed write leaves the version that was
  // loaded.
  formatVersion = kNoteFormatVersion;
  if (zip) {
    String member;
    if (!member.Construct(kNoteHeaderFile) || !zip->Add(&member, true)) return false;
  }
  LOGD("=== Complete to Save NoteDoc Header ===");
  return true;
}

// Returns the note's own path buffer, refilled on each call, so callers must neither delete it nor
// keep its text for later. Null means no cover is set or it can't be opened.
const String* NoteDocImpl::GetCoverImagePath() {
  if (!coverImageName || coverImageName->IsEmpty()) return nullptr;
  if (!coverImagePath) {
    coverImagePath = NewStringFromUtf8("");
    if (!coverImagePath) return nullptr;
  }
  if (!GetInternalDirectory(coverImagePath) || !coverImagePath->Append("/") ||
      !coverImagePath->Append(coverImageName)) {
    return nullptr;
  }
  // Opened purely to learn whether the file can be read; nothing is taken from it.
  FILE* file = fopen(Utf8Of(coverImagePath).c_str(), "rb");
  if (!file) {
    LOGE("GetCoverImagePath - Fail to open cover image.");
    IMPL_ERROR(E_IO);
    return nullptr;
  }
  fclose(file);
  return coverImagePath;
}

// Readers ---------------------------------------------------------------------

namespace {

// Reads one page-order file into ids (new Strings, owned by the caller).
bool ReadIdList(const String* path, const char* name, std::vector<String*>* ids) {
  // Ids read before a failure stay in the vector, so the caller has to delete them whatever the
  // result.
  if (!path) {
    IMPL_ERROR(E_INVALID_ARG);
    return false;
  }
  std::vector<unsigned char> bytes;
  bool tooLarge = false;
  if (!ReadRecordFile(Utf8Of(path), &bytes, &tooLarge)) {
    IMPL_ERROR(tooLarge ? E_INVALID_DATA : E_IO);
    return false;
  }
  ByteReader reader(bytes.data(), bytes.size());
  uint16_t count = 0;
  if (!reader.GetU16(&count)) {
    LOGE("%s - Failed to read the numberOfPage. errno = %d", name, errno);
    IMPL_ERROR(E_IO);
    return false;
  }
  for (int i = 0; i < count; ++i) {
    uint16_t units = 0;
    if (!reader.GetU16(&units)) {
      LOGE("%s - Failed to read the page id size. errno = %d", name, errno);
      IMPL_ERROR(E_IO);
      return false;
    }
    if (units > kMaxNoteStringUnits) {
      IMPL_ERROR(E_INVALID_DATA);
      return false;
    }
    // The counterpart of the zero that SaveIdList writes for a page without an id. It still uses
    // up one entry of the count, but adds no id.
    if (units == 0) continue;
    String* id = nullptr;
    bool hasNul = false;
    if (!ReadUnits(&reader, units, &id, &hasNul)) {
      LOGE("%s - Fail to read page ID !!! errno = %d", name, errno);
      IMPL_ERROR(E_IO);
      return false;
    }
    // Stored before the check below, so that a refused id is still freed with the others.
    ids->push_back(id);
    // A page id names the page file: it must stay inside the cache folder.
    if (hasNul || !IsSingleComponent(id)) {
      LOGE("%s - page id is not a file name.", name);
      IMPL_ERROR(E_INVALID_DATA);
      return false;
    }
  }
  return true;
}

// Parses the complete file first and then moves the ids into target, so a damaged file adds
// nothing to it.
bool LoadIdListInto(const String* path, const char* name, List* target) {
  std::vector<String*> ids;
  bool ok = ReadIdList(path, name, &ids);
  if (ok) {
    for (size_t i = 0; i < ids.size(); ++i) {
      if (!target->Add(ids[i])) {
        LOGE("%s - (id == NULL)", name);
        // The ids before i already belong to target. Only the one refused and those after it are
        // deleted: with five ids and a failure at i = 2, the last three.
        for (size_t j = i; j < ids.size(); ++j) delete ids[j];
        ids.clear();
        IMPL_ERROR(E_OUT_OF_MEMORY);
        ok = false;
        break;
      }
    }
    // On success target owns the strings, so the vector must forget them before DeleteStrings
    // runs.
    if (ok) ids.clear();
  }
  DeleteStrings(&ids);
  LOGD("%s - page count [%d]", name, target->GetCount());
  return ok;
}

}  // namespace

bool NoteDocImpl::LoadPageIdInfo(const String* path) { return LoadIdListInto(path, "LoadPageIdInfo", &pageIds); }

bool NoteDocImpl::LoadTemplatePageIdInfo(const String* path) {
  return LoadIdListInto(path, "LoadTemplatePageIdInfo", &templatePageIds);
}

namespace {

// Shared by both id lists. The member pointer selects the overload that takes a path, so the same
// parser can be tried on the file and on its backup.
bool LoadOwnIdList(NoteDocImpl* m, const char* fileName, const char* name, bool (NoteDocImpl::*load)(const String*)) {
  String path;
  if (!path.Construct() || !m->GetInternalDirectory(&path)) {
    LOGE("%s - Fail to get internal directory", name);
    IMPL_ERROR(E_INVALID_STATE);
    return false;
  }
  if (!path.Append("/") || !path.Append(fileName)) return false;
  if ((m->*load)(&path)) return true;
  LOGE("%s - Fail to load PageIdInfo.", name);
  // Without backupLoad a bad file is final. With it, the ".bak" beside the file is tried once, at
  // the same path with the suffix appended.
  if (!m->backupLoad) return false;
  LOGD("%s - Try to load backup file.", name);
  if (!path.Append(".bak")) return false;
  if ((m->*load)(&path)) return true;
  LOGE("%s - Fail to load PageIdInfo.", name);
  return false;
}

}  // namespace

bool NoteDocImpl::LoadPageIdInfo() {
  // The cast is needed because LoadPageIdInfo is overloaded and its name alone doesn't say which
  // version is meant.
  return LoadOwnIdList(this, kPageIdInfoFile, "LoadPageIdInfo",
                       static_cast<bool (NoteDocImpl::*)(const String*)>(&NoteDocImpl::LoadPageIdInfo));
}

bool NoteDocImpl::LoadTemplatePageIdInfo() {
  return LoadOwnIdList(this, kTemplatePageIdInfoFile, "LoadTemplatePageIdInfo",
                       static_cast<bool (NoteDocImpl::*)(const String*)>(&NoteDocImpl::LoadTemplatePageIdInfo));
}

// Reads the attachment list of the note folder dir. Entries gather in a map of their own and join
// attachFiles only when the whole list has been read.
bool NoteDocImpl::LoadNote_AttachFile(const String* dir) {
  const std::string folder = Utf8Of(dir);
  const std::string path = folder + "/attach/attachInfo.dat";
  std::vector<unsigned char> bytes;
  bool tooLarge = false;
  if (!ReadRecordFile(path, &bytes, &tooLarge)) {
    LOGE("LoadNote_AttachFile - File not opened!!! errno = %d", errno);
    IMPL_ERROR(tooLarge ? E_INVALID_DATA : E_IO);
    return false;
  }
  ByteReader reader(bytes.data(), bytes.size());
  uint16_t count = 0;
  if (!reader.GetU16(&count)) {
    LOGE("LoadNote_AttachFile - Failed to read the attach file count. errno = %d", errno);
    IMPL_ERROR(E_IO);
    return false;
  }
  std::map<std::string, AttachFileInfo*> read;
  // Frees what was gathered so far, sets the error and returns false, so each early exit is a
  // single return.
  auto fail = [&read](unsigned long code) {
    for (auto& entry : read) delete entry.second;
    IMPL_ERROR(code);
    return false;
  };
  for (int i = 0; i < count; ++i) {
    uint16_t keySize = 0;
    if (!reader.GetU16(&keySize)) {
      LOGE("LoadNote_AttachFile - Failed to read the attach file key size. errno = %d", errno);
      return fail(E_IO);
    }
    // A valid key has at least its NUL, so its size can't be 0.
    if (keySize == 0) {
      LOGE("LoadNote_AttachFile - read invalid data !!! ");
      return fail(E_FAILED);
    }
    if (keySize > kMaxAttachKeyBytes) return fail(E_INVALID_DATA);
    std::string keyBytes(keySize, '\0');
    if (!reader.GetBytes(&keyBytes[0], keySize)) {
      LOGE("LoadNote_AttachFile - Failed to read the attach file key data. errno = %d", errno);
      return fail(E_IO);
    }
    // Rebuilds the key with exactly one NUL at the end, the form used in attachFiles. "pic" stored
    // with or without its NUL gives the same four-byte key, so lookups find it.
    const std::string key = std::string(keyBytes.c_str()) + std::string(1, '\0');
    uint16_t nameUnits = 0;
    if (!reader.GetU16(&nameUnits)) {
      LOGE("LoadNote_AttachFile - Failed to read the attach file filename size. errno = %d", errno);
      return fail(E_IO);
    }
    if (nameUnits > kMaxNoteStringUnits) return fail(E_INVALID_DATA);
    String* name = nullptr;
    bool hasNul = false;
    if (!ReadUnits(&reader, nameUnits, &name, &hasNul)) {
      LOGE("LoadNote_AttachFile - Fail to read Attach file name !!! errno = %d", errno);
      return fail(E_IO);
    }
    // The name becomes a path that DetachFile unlinks and Save packs.
    if (hasNul || !IsSingleComponent(name)) {
      // The name isn't owned by an info yet, and so must be deleted by hand here; fail frees only
      // what is in the map.
      delete name;
      LOGE("LoadNote_AttachFile - attach file name is not a file name.");
      return fail(E_INVALID_DATA);
    }
    // The first entry of a key wins, and an attachment the note already has wins over the file.
    // The entry is skipped after its name is read, so the reader stands at the next one.
    if (read.count(key) != 0 || attachFiles.count(key) != 0) {
      delete name;
      continue;
    }
    AttachFileInfo* info = new (std::nothrow) AttachFileInfo();
    if (info) {
      info->name = name;
      // The path is built from the current folder rather than stored, so a note folder can move
      // between sessions.
      info->path = NewStringFromUtf8((folder + "/attach/" + Utf8Of(name)).c_str());
    } else {
      delete name;
    }
    if (!info || !info->path) {
      delete info;
      return fail(E_OUT_OF_MEMORY);
    }
    read[key] = info;
  }
  // No key can exist on both sides, thanks to the check in the loop, so this overwrites no
  // pointer.
  for (auto& entry : read) attachFiles[entry.first] = entry.second;
  return true;
}

namespace {

// A stored author string: 0 empty, 0xFFFF none, 1025 to 65534 refused.
bool ReadAuthorString(ByteReader* reader, const char* sizeMessage, const char* dataMessage,
                      const char* rangeMessage, String** out) {
  uint16_t count = 0;
  if (!reader->GetU16(&count)) {
    LOGE(sizeMessage, errno);
    IMPL_ERROR(E_IO);
    return false;
  }
  // Null together with true is a valid answer here, so the caller must go by the result and not by
  // the pointer.
  if (count == kAbsentString) {
    *out = nullptr;
    return true;
  }
  if (count > kMaxNoteStringUnits) {
    if (rangeMessage) LOGE("%s", rangeMessage);
    IMPL_ERROR(E_INVALID_DATA);
    return false;
  }
  if (!ReadUnits(reader, count, out)) {
    LOGE(dataMessage, errno);
    IMPL_ERROR(E_IO);
    return false;
  }
  return true;
}

}  // namespace

// Collects all parts of the author in locals and changes authorInfo only when each one is there.
// On failure the error is set, by this function or below it, and the old author stays.
bool NoteDocImpl::LoadNote_AuthorInfo(ByteReader* reader) {
  String* fields[3] = {nullptr, nullptr, nullptr};
  // Nulls the pointers as well, so running it again is harmless.
  auto clear = [&fields] {
    for (String*& s : fields) {
      delete s;
      s = nullptr;
    }
  };
  if (!ReadAuthorString(reader, "LoadNote_AuthorInfo - Failed to read the author name size. errno = %d",
                        "LoadNote_AuthorInfo - Failed to read the author name data. errno = %d", nullptr,
                        &fields[0]) ||
      !ReadAuthorString(reader, "LoadNote_AuthorInfo - Failed to read the author phonenumber size. errno = %d",
                        "LoadNote_AuthorInfo - Failed to read the author phonenumber data. errno = %d",
                        "LoadNote_AuthorInfo - Fail : invalid author phonenumber size", &fields[1]) ||
      !ReadAuthorString(reader, "LoadNote_AuthorInfo - Failed to read the author email size. errno = %d",
                        "LoadNote_AuthorInfo - Failed to read the author email data. errno = %d",
                        "LoadNote_AuthorInfo - Fail : invalid author email size", &fields[2])) {
    clear();
    return false;
  }
  int32_t imageId = -1;
  if (!reader->GetI32(&imageId)) {
    LOGE("LoadNote_AuthorInfo - Fail to read Author image id. errno = %d", errno);
    IMPL_ERROR(E_IO);
    clear();
    return false;
  }
  String* imageUri = nullptr;
  // -1 means no author image. For another id the path must be found; if not, the author and with
  // it the whole header fail to load.
  if (imageId != -1) {
    imageUri = NewStringFromUtf8("");
    if (!imageUri || !mediaFiles || !mediaFiles->GetFilePathById(imageId, imageUri)) {
      delete imageUri;
      LOGE("LoadNote_AuthorInfo - Failed to get author image uri");
      clear();
      return false;
    }
  }
  if (!authorInfo) {
    authorInfo = new (std::nothrow) NoteAuthorInfo();
    if (!authorInfo) {
      delete imageUri;
      clear();
      IMPL_ERROR(E_OUT_OF_MEMORY);
      return false;
    }
  }
  // Nothing can fail from here on, so the texts, the image path and the image id change together.
  // The old strings go first, since the pointers are about to be overwritten.
  delete authorInfo->name;
  delete authorInfo->phoneNumber;
  delete authorInfo->email;
  delete authorInfo->imageUri;
  authorInfo->name = fields[0];
  authorInfo->phoneNumber = fields[1];
  authorInfo->email = fields[2];
  authorInfo->imageUri = imageUri;
  authorImageId = imageId;
  return true;
}

// Reads the header into the document. With keepIdentity the document keeps its own id, revision
// and times. Most values wait in locals until the end, but author, page ids, extra data and
// attachments are taken over as soon as they are read.
bool NoteDocImpl::LoadNote(bool keepIdentity) {
  LOGD("=== Start to Load File ===");
  String path;
  if (!path.Construct() || !MakeCachePath(kNoteHeaderFile, &path)) return false;
  std::vector<unsigned char> bytes;
  bool tooLarge = false;
  if (!ReadRecordFile(Utf8Of(&path), &bytes, &tooLarge)) {
    LOGE("Load - File not opened!!! errno = %d", errno);
    IMPL_ERROR(tooLarge ? E_INVALID_DATA : E_IO);
    return false;
  }
  ByteReader reader(bytes.data(), bytes.size());
  // For data that ends too early: logs the field, sets E_IO and returns false. Values outside
  // their range go to range6, which sets E_INVALID_DATA.
  auto short11 = [](const char* field) {
    LOGE("Load - Failed to read the %s. errno = %d", field, errno);
    IMPL_ERROR(E_IO);
    return false;
  };
  auto range6 = [] {
    IMPL_ERROR(E_INVALID_DATA);
    return false;
  };

  uint32_t flexibleAt = 0;
  if (!reader.GetU32(&flexibleAt)) return short11("OffsetOfFlexibleDataArea");
  uint8_t propertySize = 0;
  if (!reader.GetU8(&propertySize)) return short11("propertyFlagSize");
  // The flags are gathered in a four-byte buffer, so a larger size must stop here. The writer uses
  // 1 for the property flag and 2 for the field flags.
  if (propertySize > 4) return range6();
  unsigned char flagBytes[4] = {0, 0, 0, 0};
  if (propertySize == 0 || !reader.GetBytes(flagBytes, propertySize)) return short11("propertyFlag");
  const uint32_t propertyFlag = ObjectRecord::GroupValue(flagBytes, propertySize);
  uint8_t fieldSize = 0;
  if (!reader.GetU8(&fieldSize)) return short11("fieldCheckFlagSize");
  if (fieldSize > 4) return range6();
  // Clears the bytes of the first flag, so that none of them leaks into a shorter second one.
  memset(flagBytes, 0, sizeof flagBytes);
  if (fieldSize == 0 || !reader.GetBytes(flagBytes, fieldSize)) return short11("fieldCheckFlag");
  const uint32_t fields = ObjectRecord::GroupValue(flagBytes, fieldSize);
  uint32_t version = 0;
  if (!reader.GetU32(&version)) return short11("formatVersion");
  LOGD("VEM file Version : %d", static_cast<int>(version));
  uint16_t idLength = 0;
  if (!reader.GetU16(&idLength)) return short11("idLength");
  if (idLength > kMaxNoteStringUnits) return range6();

  std::unique_ptr<String> id;
  uint32_t storedRevision = revision;
  int64_t created = creationTime;
  int64_t modified = modifiedTime;
  if (keepIdentity) {
    // Steps over the id, the revision (4 bytes) and two times (8 each): 10 units are 20 bytes. For
    // an id of 36 units that is 92.
    if (!reader.Skip((static_cast<size_t>(idLength) + 10) * 2)) {
      LOGE("Load - Failed to fseek(file, idLength * 2 + NOTE_REVISION_SIZE + NOTE_TIME_SIZE + "
           "NOTE_TIME_SIZE, SEEK_CUR). errno = %d",
           errno);
      IMPL_ERROR(E_IO);
      return false;
    }
  } else {
    String* text = nullptr;
    if (!ReadUnits(&reader, idLength, &text)) return short11("idTemp");
    id.reset(text);
    if (!reader.GetU32(&storedRevision)) return short11("revision");
    if (!reader.GetI64(&created)) return short11("creationTime");
    if (!reader.GetI64(&modified)) return short11("modifiedTime");
    const int64_t now = GetTimeStamp();
    // A time in the future, from a clock set differently, is cut to now. Otherwise RecoverCache,
    // which compares page times with it, would take newer page files for older ones.
    if (modified > now) modified = now;
    LOGD("File revision : %d", static_cast<int>(storedRevision));
  }
  uint32_t readWidth = 0;
  if (!reader.GetU32(&readWidth)) return short11("width");

  std::vector<String*> inlineIds;
  // Frees the ids on each return below, including those caused by a bad field much further down.
  struct IdsGuard {
    std::vector<String*>* ids;
    ~IdsGuard() { DeleteStrings(ids); }
  } guard{&inlineIds};
  if (version <= 3) {
    uint16_t pageCount = 0;
    if (!reader.GetU16(&pageCount)) return short11("numberOfPage");
    if (pageCount > kMaxNoteStringUnits) return range6();
    for (int i = 0; i < pageCount; ++i) {
      uint16_t units = 0;
      if (!reader.GetU16(&units)) return short11("numberOfPage");
      if (units > kMaxNoteStringUnits) return range6();
      if (units == 0) continue;
      String* pageId = nullptr;
      bool hasNul = false;
      if (!ReadUnits(&reader, units, &pageId, &hasNul)) return short11("numberOfPage");
      // Added before the check, so the guard also frees an id that is refused.
      inlineIds.push_back(pageId);
      if (hasNul || !IsSingleComponent(pageId)) return range6();
    }
  }
  // Headers below version 5 have no height, so it follows from the width: 1080 gives about 5760.
  float readHeight = static_cast<float>(readWidth) * 5.333334f;
  if (version >= 5 && !reader.GetF32(&readHeight)) return short11("height");
  uint32_t readMinVersion = minFormatVersion;
  // Older headers lack this field. Reading it anyway would take bytes belonging to the next part.
  if (version >= 12 && !reader.GetU32(&readMinVersion)) return short11("minFormatVersion");

  if (flexibleAt > bytes.size()) {
    LOGE("Load - File pointer doesn't move correctly. errno = %d", errno);
    IMPL_ERROR(E_IO);
    return false;
  }
  // A second reader starts at the stored offset, so fixed fields unknown to this code are passed
  // over.
  ByteReader flex(bytes.data() + flexibleAt, bytes.size() - flexibleAt);

  std::unique_ptr<String> readAppName;
  int32_t major = appMajorVersion;
  int32_t minor = appMinorVersion;
  std::unique_ptr<String> readPatch;
  bool hasPatch = false;
  double lat = latitude;
  double lon = longitude;
  std::vector<unsigned char> extra;
  std::unique_ptr<String> readTemplate;
  // Most locals start with the document's present value, so a missing field changes nothing. The
  // rotation starts at 0 instead, and then adds none.
  int32_t readLastIndex = lastEditedPageIndex;
  int32_t readRotation = 0;
  int32_t readImageId = lastEditedPageImageId;
  int64_t readImageTime = lastEditedPageTime;

  if (fields & NOTE_FIELD_APP_NAME) {
    uint16_t units = 0;
    if (!flex.GetU16(&units)) return short11("app name size");
    if (units > kMaxNoteStringUnits) return range6();
    String* text = nullptr;
    if (!ReadUnits(&flex, units, &text)) return short11("app name data");
    readAppName.reset(text);
  }
  if (fields & NOTE_FIELD_APP_VERSION) {
    if (!flex.GetI32(&major)) return short11("appMajorVersion");
    if (!flex.GetI32(&minor)) return short11("appMinorVersion");
    uint16_t units = 0;
    if (!flex.GetU16(&units)) return short11("app patch name size");
    // Read as a signed number, the missing marker 0xFFFF is -1. It and other lengths from 0x8000
    // up mean no patch name, and no units are read for them.
    if (static_cast<int16_t>(units) >= 0) {
      if (units > kMaxNoteStringUnits) return range6();
      String* text = nullptr;
      if (!ReadUnits(&flex, units, &text)) return short11("app patch name");
      readPatch.reset(text);
    }
    // Set even without a patch name, so that the old one is replaced by null together with the new
    // version numbers.
    hasPatch = true;
  }
  if (fields & NOTE_FIELD_AUTHOR) {
    if (!LoadNote_AuthorInfo(&flex)) return false;
  }
  if (fields & NOTE_FIELD_GEO_TAG) {
    uint64_t bits = 0;
    if (!flex.GetU64(&bits)) return short11("latitude");
    memcpy(&lat, &bits, sizeof lat);
    if (!flex.GetU64(&bits)) return short11("longitude");
    memcpy(&lon, &bits, sizeof lon);
  }
  if (fields & NOTE_FIELD_EXTRA_DATA) {
    uint32_t size = 0;
    if (!flex.GetU32(&size)) return short11("extra data size");
    // A size past the bytes left is damage, not a short read.
    if (size < 1 || size > flex.Remaining()) return range6();
    // The size has been compared with the bytes left, so a damaged one can't ask for a huge
    // buffer.
    extra.resize(size);
    if (!flex.GetBytes(extra.data(), size)) return short11("extra data");
  }
  if (fields & NOTE_FIELD_TEMPLATE_URI) {
    uint16_t units = 0;
    if (!flex.GetU16(&units)) return short11("template length");
    if (units > kMaxNoteStringUnits) return range6();
    String* text = nullptr;
    if (!ReadUnits(&flex, units, &text)) {
      LOGE("Load - Fail to read template URI !!! errno = %d", errno);
      IMPL_ERROR(E_IO);
      return false;
    }
    readTemplate.reset(text);
  }
  // The index, the rotation and the image have a flag each, and an absent one takes no bytes. They
  // are read in the order of writing.
  if ((fields & NOTE_FIELD_LAST_EDITED_PAGE_INDEX) && !flex.GetI32(&readLastIndex)) {
    return short11("lastEditedPageIndex");
  }
  if ((fields & NOTE_FIELD_ROTATION) && !flex.GetI32(&readRotation)) return short11("rotation");
  if (fields & NOTE_FIELD_LAST_EDITED_PAGE_IMAGE) {
    if (!flex.GetI32(&readImageId)) return short11("lastEditedPageImageId");
    if (!flex.GetI64(&readImageTime)) return short11("lastEditedPageTime");
  }
  // The page order: inline in the oldest headers, else its own files.
  if (version <= 3) {
    // Each id handed to pageIds is nulled here, so the guard doesn't delete it a second time. If
    // Add fails, the current id is still the guard's.
    for (size_t i = 0; i < inlineIds.size(); ++i) {
      if (!pageIds.Add(inlineIds[i])) {
        IMPL_ERROR(E_OUT_OF_MEMORY);
        return false;
      }
      inlineIds[i] = nullptr;
    }
    inlineIds.clear();
  } else if (!LoadPageIdInfo()) {
    return false;
  }
  // The result is ignored on purpose of the flow: a note opens without its template pages, whereas
  // a missing page order above stops it.
  if (version >= 22) LoadTemplatePageIdInfo();
  if (!extra.empty() && !extraData->ApplyBinary(extra.data(), static_cast<int>(extra.size()))) {
    LOGE("Load - Failed to read the extra data. errno = %d", errno);
    return false;
  }
  if (fields & NOTE_FIELD_ATTACH_FILE) {
    String folder;
    if (!folder.Construct() || !GetInternalDirectory(&folder) || !LoadNote_AttachFile(&folder)) {
      // Attachments are optional for opening, so the load carries on without them.
      LOGE("Load - Failed to load attach file information. Skip...");
    }
  }

  // The whole header is read: it becomes the document's.
  if (!keepIdentity) {
    // Skipped with keepIdentity, where id is null and the stored values were stepped over.
    noteId->Set(id.get());
    revision = storedRevision;
    creationTime = created;
    modifiedTime = modified;
  }
  storedWidth = static_cast<int>(readWidth);
  // A width given beforehand wins; otherwise the note opens at its stored width.
  if (width == 0) width = storedWidth;
  double fitHeight = readHeight;
  // Keeps the proportions when the width differs: stored 1440 by 2000 opened at width 720 gives a
  // height of 1000. The test for 0 avoids a division by zero.
  if (width != storedWidth && storedWidth != 0) fitHeight = fitHeight * width / storedWidth;
  int fittedWidth = 0;
  int fittedHeight = 0;
  GetMaxWidthHeight(width, fitHeight, &fittedWidth, &fittedHeight);
  width = fittedWidth;
  height = static_cast<float>(fittedHeight);
  // A quarter turn swaps the sides and flips the orientation; 0 and 180 leave them. This looks at
  // the rotation the document had before the stored one is added below.
  if (rotation % 180 != 0) {
    const int w = width;
    width = static_cast<int>(height);
    height = static_cast<float>(w);
    orientation = orientation == 0 ? 1 : 0;
  }
  formatVersion = version;
  // For older headers the document keeps the minimum version it had.
  if (version >= 12) minFormatVersion = readMinVersion;
  hasTags = (propertyFlag & NOTE_PROPERTY_HAS_TAGS) != 0;
  textOnly = (propertyFlag & NOTE_PROPERTY_TEXT_ONLY) != 0;
  // A header without an app name leaves the present one alone.
  if (fields & NOTE_FIELD_APP_NAME) {
    delete appName;
    appName = readAppName.release();
  }
  if (hasPatch) {
    appMajorVersion = major;
    appMinorVersion = minor;
    delete appPatchName;
    appPatchName = readPatch.release();
  }
  latitude = lat;
  longitude = lon;
  // Unlike the app name, the template is replaced in any case, so a header without one clears it.
  delete templateUri;
  templateUri = readTemplate.release();
  lastEditedPageIndex = readLastIndex;
  storedRotation = readRotation;
  lastEditedPageImageId = readImageId;
  lastEditedPageTime = readImageTime;
  // Both rotations add up within a full turn: 270 and 180 give 450, stored as 90.
  if (storedRotation != 0) rotation = (rotation + storedRotation) % 360;
  LOGD("=== Complete to Load File ===");
  return true;
}

// Reads just the modified time from the header in dir, without changing any document. It follows
// the fixed part written by SaveNoteImpl, so a change of that layout must be made here too.
bool NoteDocImpl::__GetSavedTime(const String* dir, long long* modified) {
  if (!dir || !modified) {
    IMPL_ERROR(E_INVALID_ARG);
    return false;
  }
  std::vector<unsigned char> bytes;
  bool tooLarge = false;
  if (!ReadRecordFile(Utf8Of(dir) + "/" + kNoteHeaderFile, &bytes, &tooLarge)) {
    IMPL_ERROR(tooLarge ? E_INVALID_DATA : E_IO);
    return false;
  }
  ByteReader reader(bytes.data(), bytes.size());
  auto fail = [](const char* message, unsigned long code) {
    LOGE(message, errno);
    IMPL_ERROR(code);
    return false;
  };
  uint8_t size = 0;
  if (!reader.Skip(4)) return fail("GetModifiedTime - Failed to skip flexible data offset size. errno = %d", E_IO);
  if (!reader.GetU8(&size)) return fail("GetModifiedTime - Failed to read the propertyFlagSize. errno = %d", E_IO);
  if (size > 4) {
    IMPL_ERROR(E_IO);
    return false;
  }
  // Steps over the flag by its stored size, so headers with a wider or narrower flag still lead to
  // the right place.
  if (!reader.Skip(size)) return fail("GetModifiedTime - Failed to skip property flag. errno = %d", E_IO);
  if (!reader.GetU8(&size)) return fail("GetModifiedTime - Failed to read the fieldCheckFlagSize. errno = %d", E_IO);
  if (size > 4) {
    IMPL_ERROR(E_INVALID_DATA);
    return false;
  }
  // The extra 4 bytes are the format version, which lies between the field flags and the id.
  if (!reader.Skip(static_cast<size_t>(size) + 4)) {
    return fail("GetModifiedTime - Failed to skip field check flag and file format version. errno = %d", E_IO);
  }
  uint16_t idLength = 0;
  if (!reader.GetU16(&idLength)) return fail("GetModifiedTime - Failed to read the idLength. errno = %d", E_IO);
  if (idLength > kMaxNoteStringUnits) {
    IMPL_ERROR(E_INVALID_DATA);
    return false;
  }
  // Passes the id, the revision (4 bytes) and the creation time (8): 6 units are 12 bytes. An id
  // of 36 units makes 84. LoadNote skips 8 more, as it also passes the modified time.
  if (!reader.Skip((static_cast<size_t>(idLength) + 6) * 2)) {
    return fail("GetModifiedTime - File pointer doesn't move correctly. errno = %d", E_IO);
  }
  int64_t value = 0;
  if (!reader.GetI64(&value)) return fail("GetModifiedTime - Fail to read modified time !!! errno = %d", E_IO);
  *modified = value;
  return true;
}

}  // namespace Zent
