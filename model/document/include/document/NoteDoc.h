// NoteDoc: the note document of the engine. One note with its pages, template
// pages, attached files, properties and extra data, kept on disk while it is open
// in a cache folder of its own: the application directory + "/ZentSDK30/" + the
// note id for a new note, or the hashed name of the note path once it is saved
// (ZentPathToHashedPath). Log tags "Model_NoteDoc" and "Model_NoteDocImpl".
//
// A new note's cache folder holds ".nomedia", "media/", "attach/" and "state.dat"
// (CacheState). Save writes the changed pages, the media index, "pageIdInfo.dat",
// "templatePageIdInfo.dat", "attach/attachInfo.dat" (when files are attached),
// "note.note" and "end_tag.bin" into it, and packs them in that order into a zip
// archive written to the note path + ".tmp", followed by the end tag; that file is
// then renamed over the note file, so a failing save leaves the old note file as it
// was. A record about to be rewritten is first renamed to its name + ".bak"; a
// failing step moves the ".bak" copies back.
//
// Two-phase: the constructor cannot fail, Construct builds the note. A second
// Construct fails with 4; every other operation before Construct (or after Close)
// fails with 8 (false, null, 0 or -1; Close gives true). Failures record an error
// code (base/Error.h) after the engine's error log line.
//
// Threads: a note belongs to the thread that constructed it. The mutating
// operations (property and extra-data setters, AppendPage, AttachFile, DetachFile,
// Save, Close) called from another thread log "@ Thread Violation (Original %ld,
// Now %ld). [%d]", record 8 and still do their work. All cache-folder work of all
// notes and pages of the process is serialised by g_AccessCacheMutex
// (content/CacheMutex.h); the first NoteDoc creates that mutex and g_pageMutex once.
//
// Ownership: pages returned by AppendPage and GetPage belong to the note (through
// the page registry) and die with it. Arguments are copied; nothing the caller
// passes is kept.
#pragma once

#include "content/PageDoc.h"

namespace Zent {

class String;
class NoteDocImpl;

class NoteDoc {
 public:
  enum Orientation {
    ORIENTATION_PORTRAIT = 0,
    ORIENTATION_LANDSCAPE = 1,
  };

  // Author information of a note; each field may be null (absent).
  struct AuthorInfo {
    const String* name = nullptr;
    const String* phoneNumber = nullptr;
    const String* email = nullptr;
    // Path of the author image; bound into the note's media files.
    const String* imageUri = nullptr;
  };

  // The first NoteDoc of the process also creates the two global mutexes and
  // installs the note registry's release callback (which destroys a released note).
  NoteDoc();
  // Destroys a note that was not closed: its pages leave the page registry; the
  // cache folder stays on disk untouched.
  ~NoteDoc();

  NoteDoc(const NoteDoc&) = delete;
  NoteDoc& operator=(const NoteDoc&) = delete;

  // Makes a new, empty note of width x height (fitted with GetMaxWidthHeight) and
  // its cache folder under appDir + "/ZentSDK30", in CacheState 2.
  //   ZentSdk::Init has not succeeded: "Construct1 - Zent SDK is NOT initialized
  //     yet.", 8;
  //   constructed already: 4; null appDir: "Construct1 - appDirPath is NULL.", 7;
  //   orientation above 1: 7; a fitted side below 32: 7;
  //   a folder that cannot be made: 11; the media files fail: their code.
  // A failure leaves the note unconstructed (folders made so far stay).
  bool Construct(const String* appDir, Orientation orientation, int width, int height);
  // The same; landscape when width > height, else portrait.
  bool Construct(const String* appDir, int width, int height);

  // out := the cache folder path. Before Construct: false with 8.
  bool GetInternalDirectory(String* out) const;
  // The note width (the stored width when the width is 0); -1 with 8.
  int GetWidth() const;

  // Pages --------------------------------------------------------------------

  // Makes a page (PageDoc::Construct with the three arguments: colour ARGB, image
  // path or null, mode), appends it, writes its page
  // file and "pageIdInfo.dat" at once (the cache folder goes to CacheState 1) and
  // returns it, owned by the note. A failing page-file write is only logged: the
  // page stays changed and the next Save writes it. Null on failure: memory 2,
  // the page's Construct its own code.
  PageDoc* AppendPage(int backgroundColor, const String* backgroundImagePath,
                      PageDoc::BackgroundImageMode backgroundImageMode);
  // AppendPage(-1, null, BACKGROUND_IMAGE_MODE_CENTER).
  PageDoc* AppendPage();
  // The page at index; null with 3 when index is not in [0, count).
  PageDoc* GetPage(int index) const;
  // Number of pages; 0 with 8 before Construct.
  int GetPageCount() const;
  // Position of the page with the latest last-edited page image time (the first of
  // equal ones); 0 for a note without pages; -1 with 8.
  int GetLastEditedPageIndex() const;

  // Attached files -----------------------------------------------------------

  // Copies the file at filePath into the cache folder's "attach" folder under its
  // last path component (made unique as "a(2).txt", "a(2)(3).txt", ...) and maps
  // key to it; a key already mapped is detached first. The key
  // "zent-key::cache-template" takes page 0's canvas bitmap as its source instead.
  //   null or empty key or path, a missing source, a source that is one of the
  //   note's own copies, a last component that is empty, "." or "..", a name that
  //   must be made unique but has no "." or no extension, the special key on a note
  //   without pages (8): 7 unless said; the copy fails: its code (11); memory: 2.
  bool AttachFile(const String* key, const String* filePath);
  // Deletes the copy mapped to key (a copy already gone is fine) and the mapping.
  // Read-only note: 8; null, empty or unmapped key: 7; the unlink fails: 11 (the
  // mapping stays).
  bool DetachFile(const String* key);

  // Properties (stored in "note.note") ----------------------------------------
  // Setting a value equal to the present one changes nothing; each change marks the
  // note changed. Memory: false with 2.

  // The application name; null drops it.
  bool SetAppName(const String* name);
  // Application version: major and minor (-1 means none) and a patch name (null
  // drops it). The version is stored only when major is not -1.
  bool SetAppVersion(int major, int minor, const String* patchName);
  // The template URI; null drops it.
  bool SetTemplateUri(const String* uri);
  // Geo tag in degrees: latitude inside [-90, 90] and longitude inside [-180, 180]
  // (bounds included; NaN is outside); otherwise false with 7. Cannot be cleared.
  bool SetGeoTag(double latitude, double longitude);
  // Author information; null drops it (releasing its image). The image URI, when
  // given and not empty, must be a supported image (Image::IsSupportedImage: its
  // code) and is bound into the media files (a failing bind: false with its code,
  // the author image then being none). An empty image URI drops the image.
  bool SetAuthorInfo(const AuthorInfo* info);

  // Typed extra data of the note (base/Bundle.h); the Bundle's result. The note is
  // marked changed only when the Bundle takes the value.
  bool SetExtraDataString(const String* key, const String* value);
  bool SetExtraDataInt(const String* key, int value);
  bool SetExtraDataStringArray(const String* key, const String* values, int count);
  bool SetExtraDataByteArray(const String* key, const unsigned char* bytes, int count);

  // Saving and closing ---------------------------------------------------------

  // Saves the note to the note file at path. The cache folder first moves to the
  // hashed name of path (a closed folder of that name is replaced; a live one is
  // kept as that name + "_old" and its files that the note lacks are merged in;
  // files that cannot be merged stay in "_old").
  // Only changed pages are rewritten. The archive is written to path + ".tmp",
  // closed and synced, and renamed over path.
  //
  // "zent-temp://" + name is an emergency save: the folder becomes "temp@@" + name
  // in the SDK cache directory and the records are written, but no note file.
  //
  //   read-only note: 8; null or empty path: 7; an emergency name that is empty or
  //   not a single path component: 7; no hashed name: 7; the folder cannot be
  //   moved: 11; a page, media or header step fails: its code (the ".bak" copies
  //   come back); a stored string longer than 1024 units: 7; "end_tag.bin" or the
  //   ".tmp" file cannot be written, flushed, synced or closed: 11; the archive
  //   fails: its code; the end tag is not fully appended: 1; the rename fails: 11.
  // After a failed save the note stays open and usable, and the file at path is as
  // it was.
  bool Save(const String* path);

  // Ends the note. With deleteCache, or for a note never saved, the cache folder is
  // deleted (a failure gives false and keeps the note open). Otherwise media files
  // no longer in use are deleted, "state.dat" becomes 0 and "size.dat" records the
  // folder's size in bytes. True before Construct.
  bool Close(bool deleteCache);

 protected:
  // The implementation (NoteDocImpl.h, beside the sources); null until Construct
  // succeeds and after Close.
  NoteDocImpl* impl_;
};

}  // namespace Zent
