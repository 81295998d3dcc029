// Measuring and trimming the SDK cache directory: the parent of every note's cache
// folder. Log tag "Init_ZentSdk".
//
// Walks examine entries with lstat and never follow links: only real folders are
// measured or deleted. Entry paths are built to their exact length; an entry whose
// path cannot be built is skipped.
#pragma once

#include <stdint.h>

#include <string>

namespace Zent {

// Bytes counted as "4 GB or more".
inline constexpr uint32_t kSizeUnlimited = 0xFFFFFFFFu;

// One cache folder that may be deleted: its full path and its last access time in
// seconds (64 bits).
struct NoteDocList {
  std::string path;
  int64_t time;
};

// Order of deletion: true when a was accessed before b.
bool compareNoteDocList(const NoteDocList& a, const NoteDocList& b);

// Sum of the sizes of the cache folders directly under directory; files directly
// inside it are not counted. A folder's size is the first 4 bytes (little-endian)
// of its "size.dat", or, when that cannot be read whole, the size of its files
// (Directory::GetDirectorySize). A folder of kSizeUnlimited bytes ends the walk with
// that result, and the sum saturates at kSizeUnlimited instead of wrapping.
// Cannot open: "GetDirectorySize - Fail opendir [%s]. errno = %d", 11, 0. An entry
// that cannot be examined: "GetDirectorySize - Fail get the file status. errno = %d",
// 8, the sum so far. Logs "Total Zent SDK Directory Size = %d" at debug level when
// the walk completes.
uint32_t GetDirectorySize(const char* directory);

// Deletes cache folders under directory, least recently accessed first, until the
// bytes freed reach target or the candidates run out. Without anyState only closed
// folders are candidates: those whose "state.dat" holds 0 or does not exist
// (ENOENT). A "state.dat" that cannot be opened for another reason, or that holds
// fewer than 4 bytes, keeps its folder. *freed receives the summed sizes of the
// files deleted (saturating). 0 when done (also with no candidates); 2 when a folder
// cannot be removed (what was freed before stays counted) or the directory cannot be
// opened ("DeleteOldestSubDirectory - Fail opendir [%s], errno = %d", 11, *freed
// untouched). An entry that cannot be examined ends the gathering
// ("DeleteOldestSubDirectory - Fail get the file status. errno = %d", 8); the
// candidates found so far are still used. freed may be null.
int DeleteOldestSubDirectory(const char* directory, bool anyState, uint32_t target,
                             uint32_t* freed);

}  // namespace Zent
