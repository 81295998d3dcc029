// Reading KAV notes: a KAV file is a zip archive, optionally locked with the
// traditional zip encryption. UnzipKAV tells whether an archive is locked,
// unpacks a whole archive into a folder (with or without a password) and deletes
// such a folder again. It keeps no state: every operation is a static member, so
// it may be called as UnzipKAV::unzip(...) or through an instance.
//
// Paths are UTF-8. Results of the unpacking calls are 0 for success, otherwise
// minizip's error code (UNZ_PARAMERROR -102 for a null or over-long argument,
// UNZ_INTERNALERROR -104 when a copy buffer cannot be allocated), -103 for an
// entry stored with a compression method other than stored or deflate, or -1
// when an output file cannot be written completely. Failures are reported through the
// result and untagged warning-level log lines; nothing logs a password.
#pragma once

class UnzipKAV {
 public:
  // minizip's archive handle (unzFile), kept opaque here so that callers do not
  // need minizip's headers.
  using Archive = void*;

  // The destination folder path must be shorter than this; an entry name or an
  // output path (destination followed by entry name) longer than kMaxPath - 1
  // bytes does not fit and its entry is skipped, never cut.
  static constexpr int kMaxPath = 512;
  // Size of the copy buffer allocated for each file entry.
  static constexpr int kCopyBufferSize = 8192;
  // Result for an entry compressed with another method than stored (0) or
  // deflate (8): it is refused before any byte of it is written.
  static constexpr int kUnsupportedMethod = -103;

  // True when the archive opens and its first entry that is not a folder entry
  // (a name ending in '/') is encrypted. Common zip tools write an unencrypted
  // folder entry first, so the very first entry would call a locked note
  // unlocked. A null path, an archive that cannot be opened, an entry whose
  // information cannot be read, or an archive of folder entries only: false.
  static bool IsFileLock(const char* kavPath);

  // Unpacks every entry of the archive under destDir (which ends with '/'),
  // reading each file entry with the password, or without one when it is null.
  // A non-null password, the empty text included, makes every file entry read as
  // encrypted, so a plain archive fails with a password. Leading separators of
  // a name are dropped, so an absolute name lands under destDir. Entries whose
  // names still lead outside (containing "../" or a ".." component), hold a NUL
  // byte, or whose output path does not fit are skipped and do not fail the
  // unpacking; so is an entry whose output file cannot be created (a symbolic
  // link at its place is never followed). Existing files are replaced. The
  // first failing entry ends the walk; what was written before it stays. The
  // walk is the base library's ArchiveExtract, run with the rules above.
  // destDir and its missing parents are created once the archive has opened.
  // A null kavPath or destDir, or a destDir of kMaxPath bytes or more, answers
  // UNZ_PARAMERROR without touching the file system.
  static int unzip(const char* kavPath, const char* destDir, const char* password);

  // The walk over the entries of an open archive, used by unzip.
  static int do_extract(Archive archive, const char* destDir, const char* password);
  // One entry, the archive's current one.
  static int do_extract_currentfile(Archive archive, const char* destDir, const char* password);

  // Creates one folder with permissions 0775; mkdir's result.
  static int mymkdir(const char* path);
  // Creates a folder and any missing parents: 1 on success, 0 when a parent
  // cannot be created, -104 when the working copy cannot be allocated, 0 for a
  // null or empty path.
  static int makedir(const char* path);

  // Deletes a folder with everything in it. Each entry's type comes from lstat:
  // folders are descended into, everything else (files, symbolic links, other
  // nodes) is unlinked, so a link is removed and never followed. A dir that is
  // itself a symbolic link is unlinked; null or missing: nothing happens.
  static void RemoveCachFolder(const char* dir);
};
