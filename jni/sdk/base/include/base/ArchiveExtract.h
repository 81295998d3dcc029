// ArchiveExtract: the one loop that writes the members of a zip archive below a
// destination folder. The KAV unpacker (over minizip's 64-bit calls) and the note
// archive reader (over minizip's path reader or our own stream reader) each hand it
// a reader table and their rules; the loop decides which member is written where,
// what a member's failure means, and when the walk stops. The loop itself neither
// logs nor records error codes: each caller words its own log lines from the steps
// reported to it.
//
// What every caller gets alike:
// - Leading '/' and '\\' of a name are dropped, so an absolute name lands under the
//   destination. A name that then holds "../" or a ".." component, or that holds a
//   NUL byte, is skipped (nothing written, result 0, the walk goes on); so is one
//   whose output path does not fit the caller's size.
// - A member whose file part is empty is a folder member: one makeFolder of its
//   path, whose failure is ignored; nothing when the paths are dropped.
// - Only stored (0) and deflated (8) members are read: any other method answers
//   kArchiveBadMethod (-103) before the member is opened, since minizip would hand
//   its bytes back still compressed and check no password for them.
// - The output file is created with mode 0666 under the umask (as fopen makes it),
//   without following a symbolic link at its place, so a link left in the
//   destination never sends a member's bytes elsewhere; when it cannot be created
//   and the name has a folder part, makeFolders runs on that folder and the file is
//   tried once more.
// - The copy runs through an 8,192-byte buffer (kArchiveCopyBufferSize); no buffer:
//   kArchiveNoMemory (-104). A negative read ends the member with that code; a
//   write, flush or close of the output that fails ends it with kArchiveWriteError
//   (-1). The member is closed in every case once it was opened; when all went
//   well, the close's result is the member's (minizip checks the CRC there).
// - A member whose data end before its stated size answers kArchiveCrcError (-105):
//   minizip checks the CRC of a member only when it was read to its stated size.
// - The walk stops at the first member whose result is not 0 and returns it; what
//   was written before stays.
//
// Where the two readers differ, ArchiveExtractRules says it (see each field).
#pragma once

#include <stddef.h>
#include <stdint.h>

namespace Zent {

constexpr int kArchiveOk = 0;
constexpr int kArchiveWriteError = -1;
constexpr int kArchiveBadMethod = -103;
constexpr int kArchiveNoMemory = -104;
constexpr int kArchiveCrcError = -105;
constexpr unsigned int kArchiveCopyBufferSize = 8192;
// The largest name buffer and output path the loop builds.
constexpr size_t kArchiveMaxNameBuffer = 512;
constexpr size_t kArchiveMaxOutputPath = 1024;

// A member's broken-down time: tm_mon 0-11, tm_year the full year.
struct ArchiveMemberTime {
  int sec, min, hour, mday, mon, year;
};

// What the loop needs of a member's header, from any reader.
struct ArchiveMember {
  uint64_t nameLength;
  uint64_t uncompressedSize;
  unsigned long compressionMethod;
  unsigned long dosDate;
  ArchiveMemberTime date;
};

// The reader calls the loop runs over; archive is the reader's own handle. Each
// answers 0 or the reader's error code. currentInfo fills info and copies at most
// nameSize bytes of the current member's name (with its terminator when it fits).
struct ArchiveReader {
  int (*memberCount)(void* archive, uint64_t* count);
  int (*goToNext)(void* archive);
  int (*currentInfo)(void* archive, ArchiveMember* info, char* name, size_t nameSize);
  int (*openCurrent)(void* archive, const char* password);
  int (*readCurrent)(void* archive, void* buffer, unsigned int length);
  int (*closeCurrent)(void* archive);
};

// The steps the loop reports, so that each caller logs in its own words. code is
// the step's result (errno for kCreateFailed and kWriteFailed, the name's length
// for kNameTooLong, the method for kBadMethod), name the member's
// name without its leading separators (null before it is read), path the output
// path (null until it is built).
enum class ArchiveStep {
  kCountFailed,     // the member count could not be read
  kNextFailed,      // moving to the next member failed; the walk ends
  kInfoFailed,      // the member's header could not be read
  kNameTooLong,     // longer than the rules' maxName
  kUnsafeName,      // skipped: leads outside, or holds a NUL byte
  kPathTooLong,     // skipped: the output path does not fit
  kFolder,          // a folder member, about to be made
  kBadMethod,       // neither stored nor deflated
  kNoMemory,        // no copy buffer
  kOpenFailed,      // the reader could not open the member
  kKeptExisting,    // overwrite off and the output exists: skipped
  kCreateFailed,    // the output file could not be created
  kExtracting,      // the copy begins
  kReadFailed,      // the reader failed while copying
  kWriteFailed,     // the output could not be written, flushed or closed
  kEndedShort,      // the data ended before the member's size
  kCloseFailed,     // closing the member failed (a CRC mismatch among others)
  kMemberFailed,    // the member's result is not 0: the walk ends with it
};

struct ArchiveExtractRules {
  // Longest name read whole; at most kArchiveMaxNameBuffer - 1.
  size_t maxName;
  // What a longer name gives: 0 skips the member, anything else ends the walk with
  // that code (the KAV unpacker skips names of 512 bytes or more; the note reader
  // refuses names over 255 bytes with -103).
  int longNameResult;
  // The output path is destination + "/" + name (note reader, which takes a folder
  // without its slash) or destination + name (KAV unpacker, whose destination ends
  // with '/').
  bool separatorAfterDestination;
  // Output paths of this many bytes or more are skipped (KAV 512, note 1,024); at
  // most kArchiveMaxOutputPath.
  size_t outputPathSize;
  // An output file that cannot be created: true skips the member after closing it
  // (its close's result stands; KAV), false fails it with kArchiveWriteError (note).
  bool skipUncreatable;
  // Flush the output to the disk (fsync) before closing it: the note reader
  // rebuilds stored notes from what it extracts; the KAV work folder is thrown
  // away after the conversion.
  bool syncFiles;
  // One folder (the caller's mode), and a folder with its missing parents.
  int (*makeFolder)(const char* path);
  int (*makeFolders)(const char* path);
  // Called with each completely written output file (the note reader sets its
  // times from the member's date); may be null.
  void (*written)(const char* path, const ArchiveMember& member);
  // The caller's log; may be null.
  void (*report)(ArchiveStep step, int code, const char* name, const char* path);
};

// How one extraction runs: the password (null for none) with which members are
// opened, except the one whose name (without leading separators) equals excluded
// (null: none), which is opened without; withoutPath writes members under their
// file names only (folder members make nothing); overwrite off keeps whatever
// exists at an output path (a file, a folder or a link) and skips its member,
// after opening and closing it.
struct ArchiveExtractOptions {
  const char* password;
  const char* excluded;
  bool withoutPath;
  bool overwrite;
};

// Makes the folder path and its missing parents with makeFolder (one mkdir in the
// caller's mode), as both readers' makedir do: one trailing '/' is dropped; when
// the whole path cannot be made at once, each prefix up to a '/' or '\\' and the
// whole are made in turn, passing over failures but a missing parent, which ends
// the walk with 0 (after missingParent, when given, is called with the prefix and
// errno). 1 when the walk completes, 0 for a null or empty path,
// kArchiveNoMemory (-104) when the working copy cannot be allocated.
int MakeArchiveFolders(const char* path, int (*makeFolder)(const char* path),
                       void (*missingParent)(const char* prefix, int error) = nullptr);

// The archive's current member. A null destination: -102.
int ExtractArchiveMember(const ArchiveReader& reader, void* archive,
                         const ArchiveExtractRules& rules, const char* destination,
                         const ArchiveExtractOptions& options);

// Every member in archive order, from the current (first) one.
int ExtractArchive(const ArchiveReader& reader, void* archive, const ArchiveExtractRules& rules,
                   const char* destination, const ArchiveExtractOptions& options);

}  // namespace Zent
