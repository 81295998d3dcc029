// Directory: creation, removal and measurement of directory trees.
//
// Walks never follow symbolic links: entries are examined with lstat, and a link
// (to a file or to a directory) is removed as an entry, never entered, so its target
// is untouched. Entry paths are built to their exact length (no path is cut), and
// sizes are summed in 64 bits. Log tag "ZentBase_Directory".
#pragma once

#include <stdint.h>

namespace Zent {

class String;

class Directory {
 public:
  Directory();
  virtual ~Directory();

  // Does nothing; true.
  bool Construct(const String* path);

  // mkdir with mode 0777; its result (0 or -1). An existing directory gives -1 and
  // records nothing. String form: -1 with 7 for a null path or one that yields no
  // UTF-8, -1 with 2 on memory. char form: -1 for a null path (no code).
  static int MakeDirectory(const String* path);
  static int MakeDirectory(const char* path);
  // mkdir with mode 0777 for folders that other threads or processes may make at
  // the same moment: true when it was made, or when mkdir fails with EEXIST and a
  // directory stands there; otherwise false with errno as mkdir or stat left it.
  // Records nothing. A null path: false.
  static bool MakeDirectoryIfMissing(const char* path);

  // Delete a directory tree; true when the top directory was removed. The directory
  // cannot be opened: "RemoveDirectory - Fail opendir [%s]" (engineering mode), the
  // error log line, 11. An entry that cannot be examined, unlinked or removed ends
  // the walk; the final rmdir then fails: the error log line, 11, and
  // "RemoveDirectory - Fail rmdir [%s]" (engineering mode). A null path: false with
  // 7. String form: 7 for a path that yields no UTF-8, 2 on memory.
  static bool RemoveDirectory(const char* path);
  static bool RemoveDirectory(const String* path);
  // The same, adding the sizes of the unlinked files to *removedBytes (what the
  // caller put there is kept and added to). The 32-bit form saturates at
  // 0xFFFFFFFF instead of wrapping; removedBytes may be null.
  static bool RemoveDirectory(const char* path, unsigned int* removedBytes);
  static bool RemoveDirectory(const char* path, uint64_t* removedBytes);

  // A second tree removal without logging or error codes: 0 on success, else the
  // failing call's result (-1). A subdirectory is removed (recursively) only when
  // recursive, else the walk fails. The top is rmdir'ed only when removeTop.
  static int RemoveDir(const char* path, bool recursive, bool removeTop);

  // Total bytes of the non-directory entries below path, recursively, as an
  // unsigned 32-bit value; 0xFFFFFFFF when the total (or one file) reaches 4 GiB
  // ("GetDirectorySize - [%s] is bigger than 4GB.") or a subdirectory fails so.
  // Cannot open: "GetDirectorySize - Fail opendir [%s]. errno = %d", 11, 0.
  // An entry that cannot be examined: "GetDirectorySize - Fail to get the file
  // status. errno = %d", 8, the total so far. These messages carry paths in any mode.
  static unsigned int GetDirectorySize(const char* path);
  // The same walk summed in 64 bits with no 4 GiB limit: true and *size on success;
  // false (with the codes above) when the directory or an entry cannot be read, and
  // *size then holds the total so far. size must not be null (7).
  static bool GetDirectorySize(const char* path, uint64_t* size);
};

}  // namespace Zent
