// MediaFileManager: the media files of one note (pictures, sounds, videos and other
// files that its objects, pages and author information refer to).
//
// Every distinct content, recognised by the CRC-32 of the file, is stored once in
// the "media" folder of the note's cache folder as kind + id + "." + extension
// (image0.png, audio3.mp3, data1.kzv), is known by an integer media id and shared by
// reference count. The kind follows the extension, compared case-sensitively:
// "image" for jpg JPG jpeg JPEG jpe JPE png PNG gif GIF bmp BMP tif TIF tiff TIFF img
// IMG raw RAW; "audio" for amr AMR mp3 MP3 m4a M4A wma WMA flac FLAC aac AAC; "video"
// for mp4 MP4 3gp 3GP wmv WMV mov MOV avi AVI mkv MKV; "data" for everything else
// (mixed case such as "Png", and kzv). The extension is the last non-empty piece of
// the source path's last component split at ".", so a file name without a "."
// ("/sdcard/song") is its own extension (data0.song).
//
// A count may fall to 0; the entry then keeps its id (ids are never given out
// twice) and its file until RemoveUnusedFiles. Pictures wider or higher than the
// largest stored side are stored scaled down in their own format.
//
// The index "mediaInfo.dat" of the media folder lists the files in use, and goes
// into the note archive with them (little-endian, packed):
//   u16 record count, then per CRC with a count other than 0, in ascending unsigned
//   CRC order: i32 media id (the smallest id of that CRC), u16 name length L,
//   L x u16 (the name's UTF-16 units), u32 CRC, u16 count.
//
// Errors: 7 for bad arguments and unknown ids, 8 before Construct (false, or -1 from
// the binds), 11 for index file errors, 6 for an over-long name in an index, 2 for
// memory, 1 for an id whose CRC has no count; each is logged with the engine's
// error line. Log tag "Model_MediaFileManager". No lock: the manager is used on
// the thread that owns its note.
#pragma once

#include <concepts>
#include <type_traits>

namespace Zent {

class String;
class NoteZip;
class MediaFileManagerImpl;

class MediaFileManager {
 public:
  // What Save hands its members to: the note archive being prepared. member is the
  // path relative to the cache folder and also the member's name.
  class Archive {
   public:
    virtual bool Add(const String* member, bool compress) = 0;

   protected:
    ~Archive() = default;
  };

  MediaFileManager();
  // Empties the maps and frees the implementation; the files stay on disk.
  ~MediaFileManager();

  MediaFileManager(const MediaFileManager&) = delete;
  MediaFileManager& operator=(const MediaFileManager&) = delete;

  // Over the note's cache folder dir (media folder dir + "/media", which the note
  // makes), never scaling pictures. Constructed already: 4; null dir: 7; memory: 2.
  bool Construct(const String* dir);
  // The same; with width > 0 the largest stored side is (int)(2.0 x width) with its
  // two low bits cleared, or 4 when that gives 0. The note passes the shorter side
  // of the screen. width <= 0: never scale.
  bool Construct(const String* dir, int width);

  // Takes one reference to the content of the file at path and returns its media
  // id. Known content: its count rises (the smallest id of that CRC is returned) and
  // nothing is copied. New content: the file is copied (or stored scaled, see
  // above) into the media folder under a new id, the smallest never used. Null or
  // empty path, an empty or unreadable file, or no extension: -1 with 7; a failed
  // copy: -1 with the copy's code, the manager unchanged.
  int Bind(const String* path);
  // One more reference to a known id: the id. Unknown id: -1 with 7; an id whose
  // CRC has no count: -1 with 1.
  int Bind(int id);

  // One reference less, never below 0. Unknown ids are ignored. True.
  bool Release(int id);
  // The same for the content of the file at path. Null path or one without UTF-8:
  // false with 7; an unknown or unreadable file is ignored (true).
  bool Release(const String* path);

  // out := media folder + "/" + the id's file name. Unknown id: false with 7.
  bool GetFilePathById(int id, String* out);

  // Deletes the file of every content whose count is 0. Their ids stay taken (and
  // GetFilePathById still names the deleted files), but their contents are
  // forgotten: Bind(id) of such an id fails with 7, and binding the same content
  // again stores it anew under a new id instead of counting a file that is gone.
  // True.
  bool RemoveUnusedFiles();

  // Points the manager at a renamed cache folder: newDir and newDir + "/media".
  // Either argument null: 7; newCachePath is only checked. When the media folder
  // cannot be set the old folder stays and 8 is recorded.
  bool ChangeInternalDirectory(const String* newDir, const String* newCachePath);

  // Writes the index (the old one kept as "mediaInfo.dat.bak") and, with an
  // archive, adds "media/mediaInfo.dat" (compression allowed) and then
  // "media/" + name of each file in use (not allowed), in the index's order. A null
  // archive only writes the index (a page's temporary save). The backup or the
  // index cannot be made, or a seek fails: false with 11; an archive that refuses a
  // member: false with its code. A save that stops leaves a partial index whose
  // count reads 0.
  bool Save(Archive* archive);
  // The note save's form: Save(noteZip). The archive call is made in the caller's
  // code, which sees NoteZip, so the page model needs no link to the note storage.
  template <class Zip>
  requires(!std::is_base_of_v<Archive, Zip>) && requires(Zip* zip, const String* member) {
    { zip->Add(member, true) } -> std::convertible_to<bool>;
  }
  bool Save(Zip* zip) {
    if (!zip) return Save(static_cast<Archive*>(nullptr));
    struct ZipArchive final : Archive {
      explicit ZipArchive(Zip* z) : zip(z) {}
      bool Add(const String* member, bool compress) override { return zip->Add(member, compress); }
      Zip* zip;
    } archive(zip);
    return Save(static_cast<Archive*>(&archive));
  }

  // Reads an index file into the maps (entries already present are kept). Null
  // path: 7; not opened or cut short: 11; a name longer than 1024 units: 6. What
  // was read before a failure stays.
  bool Load(const String* path);
  // Reads the media folder's "mediaInfo.dat"; when that fails and useBackup, empties
  // the maps and reads "mediaInfo.dat.bak" instead.
  bool Load(bool useBackup);

  // Empties the maps; files and index stay.
  void Clear();

 private:
  MediaFileManagerImpl* impl_;
};

}  // namespace Zent
