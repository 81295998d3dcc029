// NoteFile: operations on stored note files that do not open them as documents:
// questions answered from the end tag, flag changes that rewrite the end tag in
// place, rebuilds of the archive (lock, unlock, cover image), copying, cutting the
// note data off a file, and the questions and clean-up about a note's cache folder.
// Static operations only; no state. Log tag "Model_NoteFile".
//
// Every operation that reads the end tag starts from a fresh EndTag (its defaults)
// filled by EndTag::Parse of the note path, so fields the tag's version does not
// carry keep their defaults (names empty, versions -1, format version 0, size 0).
//
// Work folders: Lock, Unlock, SetCoverImage and GetCoverImage extract into
// appDir + "/ZentSDK30/" + the microsecond time stamp in lower-case hexadecimal
// (its upper 32 bits, then its lower 32 bits, each without leading zeros). The SDK
// cache directory is made when missing. The folder is removed when the operation
// ends, except after a successful GetCoverImage, whose answer lives in it.
//
// Rebuilds (Lock, Unlock, SetCoverImage) write the new archive and the end tag to
// the note path + ".tmp" and rename it over the note only after both are written,
// flushed and closed without error; on any failure the ".tmp" and the work folder
// are removed and the note file is left exactly as it was.
//
// Cover names come from the note file: one is accepted only when it is a single
// path component (no '/', '\', "..", not "." and no NUL) and names no file the note
// itself uses ("note.note", "end_tag.bin", "pageIdInfo.dat",
// "templatePageIdInfo.dat", the folders "media" and "attach", any "*.page"). An
// operation that meets another cover name fails with E_UNSUPPORTED_TYPE (13)
// before it changes or deletes anything ("%s - Invalid cover image name").
//
// Passwords are the UTF-8 form of the String. Output pointers that are null are
// skipped. Failures log "@ Native Error %ld : %d" after the message shown; the
// parts used (end tag, archive writer and reader, files) record their own codes.
//
// Nothing here takes a lock: an operation must not run on a note file or cache
// folder that another operation or an open note document is using.
#pragma once

namespace Zent {

class String;

class NoteFile {
 public:
  // True when the member "note.note" is encrypted (NoteUnzip::IsFileLock). Null or
  // empty path: "IsLocked - filePath is invalid", 7.
  static bool IsLocked(const String* filePath);

  // True when the note's cache folder (appDir + "/ZentSDK30/" + the hashed name of
  // filePath) is in state 1 (changed, not saved). Then *lastEditTime (may be null)
  // gets the time of the folder's "pageIdInfo.dat" (of its ".bak" when that file is
  // empty) in microseconds (LastEditTime); 0 when it cannot be read ("HasUnsavedData
  // - Fail to get last edited time from file. errno = %d" or the backup form, 11),
  // the result staying true. Null path: "HasUnsavedData - filePath is invalid", 7;
  // no hashed name: "HasUnsavedData - Fail to make hashed cache path.", 7.
  static bool HasUnsavedData(const String* appDir, const String* filePath, long long* lastEditTime);

  // Deletes the note's cache folder when it is closed (its "state.dat" holds 0 or
  // is missing) and every folder whose name is longer and begins with its name.
  // Null path: "RemoveCache - filePath is invalid", 7; no hashed name:
  // "RemoveCache - Fail to make hashed cache path.", 7.
  static bool RemoveCache(const String* appDir, const String* filePath);

  // End-tag questions. Each fails on a null or empty path ("<Op> - filePath is
  // invalid", 7) and on a tag that does not parse (the parser's code, after
  // "IsFavorite - Fail to parse end tag", "GetOrientation - Fail to parse end tag",
  // "GetSize - Fail to parse end tag", "GetAppName - Unsupported type",
  // "GetAppVersion - Unsupported type"; GetFormatVersion: "GetFormatVersion -
  // Unsupported type", 13). IsValid logs "IsValid - Invalid file." at debug level.
  static bool IsValid(const String* filePath);
  static bool IsFavorite(const String* filePath);
  // 1 landscape, 0 portrait (also on failure).
  static int GetOrientation(const String* filePath);
  // The tag's width and its height rounded up. A height that is no finite number
  // within the int range: 13.
  static bool GetSize(const String* filePath, int* width, int* height);
  static bool GetAppName(const String* filePath, String* appName);
  // The minimum format version; 0 on failure.
  static int GetFormatVersion(const String* filePath);
  static bool GetAppVersion(const String* filePath, int* major, int* minor, String* patchName);

  // Sets or clears the favourite flag (0x1) and rewrites the end tag in place
  // (EndTag::ResetEndTag): for a tag this engine wrote, one bit of the file changes.
  // "SetFavorite - filePath is invalid", 7; "SetFavorite - Fail to parse end tag".
  static bool SetFavorite(const String* filePath, bool favorite);

  // Copies src to dest (the same path counts as copied) and clears the note id in
  // the copy's end tag. When the tag cannot be rewritten the copy is deleted (never
  // the source). "Copy - dest file path or src file path is invalid", 7; "Copy -
  // Fail to parse end tag".
  static bool Copy(const String* destPath, const String* srcPath);

  // Cuts the file off before its archive's first member: a file that is only a
  // note becomes empty, other content before the archive stays. The stored offsets
  // are trusted only when the central header at the directory's offset and the
  // local header it names carry their signatures and lie before the end record;
  // otherwise 13 and the file is unchanged. "RemoveNote - filePath is invalid", 7;
  // a tag that does not parse or no end record: 13; "RemoveNote - Fail to open
  // file[%s]. errno = %d", 11; a seek, read or the truncation failing: 11.
  static bool RemoveNote(const String* filePath);

  // Extracts the cover image member into a new work folder and sets *outPath to its
  // path (the folder stays); a note without cover clears *outPath. "GetCoverImage -
  // app directory path is invalid", "GetCoverImage - file path is invalid", 7;
  // "GetCoverImage - Fail to parse end tag"; the work folder or the extraction
  // failing: 11 (the work folder removed).
  static bool GetCoverImage(const String* appDir, const String* filePath, String* outPath);

  // Rebuilds the archive with every member but the cover encrypted with password
  // (an empty password is a password). A note already locked fails in the
  // extraction. "Lock - app directory path is invalid", "Lock - file path is
  // invalid", 7; "Lock - Fail to parse end tag"; "Lock - Fail to get password size"
  // (null or unconstructed password), 7; "Lock - Fail to make the temp
  // directory(%s). errno = %d", 11; "Lock - Fail to extract .vem file" (11);
  // "Lock - Fail to compress files"; "Lock - Fail to open file(%s). errno = %d"
  // (appending the end tag), 11; the rename failing: 11.
  static bool Lock(const String* appDir, const String* filePath, const String* password);

  // Rebuilds the archive without encryption, reading it with password. A wrong
  // password fails the extraction (11). Messages as Lock's with "Unlock - " (the
  // argument messages end with ".").
  static bool Unlock(const String* appDir, const String* filePath, const String* password);

  // Puts the image at imagePath into the archive as its cover (named by the path's
  // last component), replacing an old cover, and records the name and flag
  // 0x80000000 in the end tag (appended and stored as "end_tag.bin"). When the
  // tag's width is 1 or more, an image larger than width * 1.78 (down to a multiple
  // of 4) on a side is scaled to fit that square. password null or empty: none. Not
  // a supported image: false. Messages as Lock's with "SetCoverImage - " ("Fail to
  // compress .vem file"), and "SetCoverImage - Fail to open end_tag file[%s]. errno
  // = %d", "SetCoverImage - Fail to write end_tag file. errno = %d", 11.
  static bool SetCoverImage(const String* appDir, const String* filePath, const String* password,
                            const String* imagePath);

  NoteFile() = delete;
};

}  // namespace Zent

// The file-system step of RemoveCache.
class NoteFileOSAdapter {
 public:
  // Removes, from the directory cacheDir, the folder named key when it is closed
  // (its "state.dat" cannot be opened, or its 4 bytes hold 0; a short read keeps
  // it), and every folder whose name begins with key and is longer, whatever its
  // state. Entries that are not real folders (links included) are left alone. A
  // folder that cannot be removed is only logged. Null argument:
  // "__RemoveCacheDirectory() - invalid argument", 7; an argument without UTF-8
  // text: "__RemoveCacheDirectory() - pathSize < 0" or "... - keyPathSize < 0", 7;
  // the directory cannot be opened: "__RemoveCacheDirectory - Fail opendir. errno =
  // %d" (with the path in engineering mode), 11, false.
  static bool __RemoveCacheDirectory(const Zent::String* cacheDir, const Zent::String* key);

  NoteFileOSAdapter() = delete;
};
