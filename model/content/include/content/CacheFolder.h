// Records of a note's cache folder ("state.dat" and "refer.dat") and the folder name
// of a saved note.
//
// Both records are exactly one 4-byte little-endian integer and are rewritten whole.
// Log tag "Model_Common".
#pragma once

namespace Zent {

class String;

// The value of "state.dat".
enum CacheState {
  CACHE_STATE_CLOSED = 0,   // the cache folder is not in use
  CACHE_STATE_CHANGED = 1,  // a page was written into the folder after the last save
  CACHE_STATE_SAVED = 2,    // the folder is open and in step with the saved note
};

// Writes state into folder/"state.dat" (replacing the file); true. A null or empty
// folder: false with 7. The file cannot be opened: "SetCacheState - Fail to open
// file(%s). errno = %d", 11, false. The bytes do not reach the disk:
// "SetCacheState - Fail to write file(%s). errno = %d", 11, false.
bool SetCacheState(const String* folder, CacheState state);

// The integer in folder/"state.dat". A missing file (ENOENT) reads as 0 (closed)
// with "GetCacheState - normal.(%s)" at debug level and no code. A null folder: -1
// with 7. Any other failure to open it: "GetCacheState - Fail to open cache state
// file(%s). errno = %d", 11, and -1, so that a folder whose state cannot be read is
// never taken for a closed one. Fewer than 4 bytes: "GetCacheState - Fail to read
// cache state file(%s). errno = %d", 11, -1.
int GetCacheState(const String* folder);

// Writes count into folder/"refer.dat"; true. A null or empty folder: false with 7.
// Not opened: "SetReferCount - Fail to open file(%s). errno = %d", 11, false. The
// bytes do not reach the disk: "SetReferCount - Fail to write file(%s). errno = %d",
// 11, false.
bool SetReferCount(const String* folder, int count);

// The integer in folder/"refer.dat". A file that is not accessible gives 0 with
// "GetReferCount - Not accessible refer file(%s). errno = %d" at error level and no
// code; one that vanishes before it is opened gives 0 with "GetReferCount -
// normal.(%s)" at debug level. A null folder: -1 with 7. Other open failures:
// "GetReferCount - Fail to open refer file(%s). errno = %d", 11, 0. A short read:
// "GetReferCount - Fail to read refer file(%s). errno = %d", 11, and the bytes read
// completed with zeros.
int GetReferCount(const String* folder);

// Sets out (a constructed String) to the cache-folder name of a note path: "%x@" of
// StrToHash of the whole path, then the path's last component (after its last '/'
// or '\'), or, when that component is longer than 128 UTF-16 units, "%x..." of the
// component's hash followed by its last 128 units. True. A null or empty path, or a
// null out: false, out unchanged, no code. Memory: false with 2, out unchanged.
bool ZentPathToHashedPath(const String* path, String* out);

}  // namespace Zent
