// NoteDocImpl: the state of one NoteDoc and the operations that have no public
// entry (page insertion and loading, the stored records and their readers, the save
// steps with their ".bak" recovery, the recovery operations of a kept cache
// folder). Tests reach it through a NoteDoc subclass.
#pragma once

#include <stdint.h>

#include <map>
#include <set>
#include <string>

#include "base/List.h"
#include "document/NoteDoc.h"

namespace Zent {

class String;
class Bundle;
class ByteWriter;
class ByteReader;
class MediaFileManager;
class NoteZip;
class PageDoc;
struct ReservedData;

inline constexpr const char* kNoteDocTag = "Model_NoteDoc";
inline constexpr const char* kNoteDocImplTag = "Model_NoteDocImpl";

// Names of the note's own records inside its cache folder.
inline constexpr const char* kNoteHeaderFile = "note.note";
inline constexpr const char* kPageIdInfoFile = "pageIdInfo.dat";
inline constexpr const char* kTemplatePageIdInfoFile = "templatePageIdInfo.dat";
inline constexpr const char* kAttachInfoMember = "attach/attachInfo.dat";
inline constexpr const char* kEndTagFile = "end_tag.bin";
inline constexpr const char* kSizeFile = "size.dat";
inline constexpr const char* kEmergencyPrefix = "zent-temp://";
inline constexpr const char* kEmergencyFolderPrefix = "temp@@";
inline constexpr const char* kCacheTemplateKey = "zent-key::cache-template";

// Format version written by this engine, and the lowest one the header needs.
inline constexpr unsigned int kNoteFormatVersion = 25;
inline constexpr unsigned int kNoteHeaderMinFormatVersion = 12;
// Longest note string (UTF-16 units) and attached-file key (bytes with its NUL)
// that the readers accept, and so the writers write.
inline constexpr int kMaxNoteStringUnits = 1024;
inline constexpr int kMaxAttachKeyBytes = 1024;
// No geo tag.
inline constexpr double kNoGeoTag = 4294967295.0;

// "note.note" fieldCheckFlag bits.
enum NoteHeaderField : uint32_t {
  NOTE_FIELD_APP_NAME = 0x1,
  NOTE_FIELD_APP_VERSION = 0x2,
  NOTE_FIELD_AUTHOR = 0x4,
  NOTE_FIELD_GEO_TAG = 0x8,
  NOTE_FIELD_EXTRA_DATA = 0x10,
  NOTE_FIELD_ATTACH_FILE = 0x20,
  NOTE_FIELD_TEMPLATE_URI = 0x40,
  NOTE_FIELD_LAST_EDITED_PAGE_INDEX = 0x80,
  NOTE_FIELD_ROTATION = 0x100,
  NOTE_FIELD_LAST_EDITED_PAGE_IMAGE = 0x200,
};

// "note.note" propertyFlag bits.
enum NoteHeaderProperty : uint32_t {
  NOTE_PROPERTY_HAS_TAGS = 0x02,
  NOTE_PROPERTY_TEXT_ONLY = 0x04,
};

struct AttachFileInfo {
  String* path = nullptr;  // the copy in the cache folder's "attach" folder
  String* name = nullptr;  // its file name there
  ~AttachFileInfo();
};

struct NoteAuthorInfo {
  String* name = nullptr;
  String* phoneNumber = nullptr;
  String* email = nullptr;
  String* imageUri = nullptr;
  ~NoteAuthorInfo();
};

// The steps of a save that the tests can make fail without a file-system trick
// (the flush, sync and close of the ".tmp" file cannot be made to fail
// structurally).
enum class NoteSaveFault {
  NONE,
  TMP_SYNC,
  TMP_CLOSE,
};
void SetNoteSaveFaultForTesting(NoteSaveFault fault);

class NoteDocImpl {
 public:
  explicit NoteDocImpl(NoteDoc* owner);
  // Destroys the pages (closed, removed from the page registry), the ids, the
  // attached-file records and every owned String; no disk work.
  ~NoteDocImpl();

  NoteDocImpl(const NoteDocImpl&) = delete;
  NoteDocImpl& operator=(const NoteDocImpl&) = delete;

  // Makes the lists, the extra data and the owned strings; false with 2.
  bool Init();

  // Paths ---------------------------------------------------------------------
  bool GetInternalDirectory(String* out) const;
  bool MakeInternalDirectoryPath(const String* name, String* out) const;
  bool GetAppSDKDirectory(String* out) const;
  // A path below the cache folder: folder + "/" + relative. False with 8.
  bool MakeCachePath(const char* relative, String* out) const;
  void MakeNoMediaFile(const String* dir);
  bool MakeAttachDirectory(const String* dir);

  // The owner-thread check of the mutating operations; place names the check.
  void CheckThread(int place) const;
  // The note width, or the stored width when it is 0.
  int EffectiveWidth() const { return width != 0 ? width : storedWidth; }

  // The page-saved callback in every page's attach context.
  static void __PageSaveCallback(void* note, bool changed);

  // Pages (NoteDocPages.cpp) ---------------------------------------------------
  // Closes every page and template page and removes it from the page registry.
  void ReleasePages();
  // Fills a fresh attach context for a page of this note (owned parts allocated;
  // the caller frees them with context->ReleaseOwned()).
  bool BuildContext(ReservedData* context);
  bool AppendPage(PageDoc* page, void* context);
  bool InsertPage(PageDoc* page, int index, void* context);
  bool AttachTemplatePage(PageDoc* page, void* context);
  bool RemovePage(int index);
  bool DetachTemplatePage(int index);
  bool MovePageIndex(PageDoc* page, int step);
  bool LoadPage(bool renewIds);
  bool LoadTemplatePage(bool renewIds);
  int GetLastEditedPageIndex() const;
  // After a save picked lastEditedPageIndex: takes that page's last-edited page
  // image time.
  void NoteLastEditedPage();
  // The page's id, or null.
  static const String* PageId(PageDoc* page);
  // folder + "/" + the page id + ".page" and its member name.
  bool PageFilePath(PageDoc* page, String* out) const;
  bool PageMemberName(PageDoc* page, String* out) const;

  // Save steps (NoteDocSave.cpp) -----------------------------------------------
  bool SavePage(NoteZip* zip, const String* newDir);
  bool SaveTemplatePage(NoteZip* zip, const String* newDir);
  bool SaveTemplatePageImpl(NoteZip* zip, const String* newDir);
  bool SaveMedia(NoteZip* zip);
  bool SaveNote(NoteZip* zip);
  // Moves back the ".bak" of every page file of list from index down to 0
  // (index -1: all of them).
  void RecoverPageFiles(List* pages, int fromIndex);
  bool __MakeBackupFile(const String* path);
  void __RecoverBackupFile(const String* path);
  void RecoverCacheFile(const char* relative);
  bool WriteEndTagFile(const String* dir, unsigned char* bytes, int size);

  // Records (NoteDocRecords.cpp) ----------------------------------------------
  bool SaveNoteImpl(NoteZip* zip);
  bool SavePageIdInfo(NoteZip* zip);
  bool SaveTemplatePageIdInfo(NoteZip* zip);
  bool SaveAttachInfo(NoteZip* zip);
  // One note string: u16 count and the units; 0xFFFF for null. False (with 7)
  // for a string longer than kMaxNoteStringUnits.
  static bool __writeString(ByteWriter* writer, const String* text);
  // Sets the header's property flags from the pages.
  void ComputePageFlags(bool* hasTags, bool* textOnly);
  bool LoadNote(bool keepIdentity);
  bool LoadNote_AuthorInfo(ByteReader* reader);
  bool LoadNote_AttachFile(const String* dir);
  bool LoadPageIdInfo(const String* path);
  bool LoadTemplatePageIdInfo(const String* path);
  bool LoadPageIdInfo();
  bool LoadTemplatePageIdInfo();
  static bool __GetSavedTime(const String* dir, long long* modifiedTime);
  // The cover image path when a cover image name is set and its file opens.
  const String* GetCoverImagePath();

  // Recovery operations of a kept cache folder (NoteDocRecovery.cpp) -----------
  bool RecoverCache();
  bool CopyReadOnlyCache(const String* dest, long long savedTime, bool refuseChanged);

  // Fields, in the order of the note's data model ------------------------------
  NoteDoc* owner;
  String* appDirectory = nullptr;
  String* password = nullptr;
  String* cacheName = nullptr;
  String* notePath = nullptr;
  String* templateUri = nullptr;
  String* coverImagePath = nullptr;
  String* coverImageName = nullptr;
  bool hasTags = false;
  bool favorite = false;
  bool textOnly = false;
  String* noteId = nullptr;
  NoteAuthorInfo* authorInfo = nullptr;
  int authorImageId = -1;
  double latitude = kNoGeoTag;
  double longitude = kNoGeoTag;
  String* appName = nullptr;
  int appMajorVersion = -1;
  int appMinorVersion = -1;
  String* appPatchName = nullptr;
  Bundle* extraData = nullptr;
  List pages;
  List pageIds;
  List templatePages;
  List templatePageIds;
  unsigned int revision = 0;
  int64_t creationTime = 0;
  int64_t modifiedTime = 0;
  MediaFileManager* mediaFiles = nullptr;
  bool changed = false;
  bool backupLoad = false;
  bool readOnly = false;
  // Key: the UTF-8 key followed by one NUL byte (std::string compares bytewise).
  std::map<std::string, AttachFileInfo*> attachFiles;
  int storedWidth = 0;
  int width = 0;
  int constructionWidth = 0;
  float height = 0.0f;
  int orientation = 0;
  int rotation = 0;
  int storedRotation = 0;
  int lastEditedPageIndex = 0;
  int lastEditedPageImageId = -1;
  int64_t lastEditedPageTime = 0;
  unsigned long ownerThread = 0;
  unsigned int formatVersion = kNoteFormatVersion;
  unsigned int minFormatVersion = kNoteFormatVersion;
  bool neverSaved = false;

  // Bookkeeping of the save in progress: the records whose ".bak" this save made
  // and the pages it wrote, so that a failing step moves back only those.
  bool saving = false;
  std::set<std::string> saveBackups;
  std::set<PageDoc*> savedPages;
  // Pages whose file on disk lags behind them (their first write failed, or a
  // failing save moved their new file back): the next save writes them.
  std::set<PageDoc*> unsavedPages;
};

// Plain file-system services of the note storage.
class NoteDocOSAdapter {
 public:
  // Sum of the sizes of all files below dir; 4,294,967,295 when it cannot be
  // measured or is 4 GB or more.
  static unsigned int __GetDirectorySize(const String* dir);
  static bool __RemoveDirectory(const String* dir);
  static bool __RemoveDirectory(const char* dir);
  // Copies the tree src into dest (which must not exist) without "history"
  // folders; on failure dest is deleted again.
  static bool CopyWritableCache(const String* dest, const String* src);
  // Deletes every entry of appDir whose path begins with writableCache and whose
  // refer count is 0.
  static bool __RemoveUnusedReadOnlyCache(const String* writableCache, const String* appDir);

  NoteDocOSAdapter() = delete;
};

// Moves the cache folder src to dest (see NoteDoc::Save).
bool __MoveToAnotherCacheFolder(const String* dest, const String* src);
// Last access time of dir's "pageIdInfo.dat" (or of its ".bak" when it is empty) in
// microseconds; 0 on failure.
long long __GetLastEditedTime(const String* dir);

// True when name is one path component: not empty, not "." or "..", no '/', '\\'
// or NUL. Names read from stored records become paths only through this test.
bool IsSingleComponent(const String* name);

}  // namespace Zent

namespace Zent {

class Mutex;

// The process-wide cache and page mutexes (null before the first NoteDoc: the
// code then runs unlocked).
// Creates them once (the first NoteDoc calls it).
void CreateNoteMutexes();
Mutex* NoteCacheMutex();
Mutex* NotePageMutex();

// Small String helpers of the note storage.
// A new constructed copy of text (null for null text, or memory: 2 recorded).
String* NewStringCopy(const String* text);
String* NewStringFromUtf8(const char* utf8);
// Both null, or both with the same units.
bool SameText(const String* a, const String* b);
// The UTF-8 text ("" for null).
std::string Utf8Of(const String* text);
bool PathExists(const std::string& path);
bool IsDirectoryPath(const std::string& path);

}  // namespace Zent
