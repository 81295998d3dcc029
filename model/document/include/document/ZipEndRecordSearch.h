// Finding the end-of-central-directory record of a zip archive from the end of a
// file, the way readers of note files find the archive and the end tag after it.
//
// The file is scanned backwards over at most its last 65,535 bytes in windows of
// 1,028 bytes (each overlapping the next by 4) for the signature 50 4B 05 06; the
// hit nearest the end wins, provided it is a real end record: disk numbers 0, both
// entry counts equal, the central directory ending at or before the record and, when
// there are members, a central header signature where the directory starts; a
// record at offset 0 (an archive without members at the start) does not count. A
// signature that merely appears inside data after the archive (such as the end tag,
// whose times and strings are arbitrary bytes) is passed over and the scan goes on.
#pragma once

#include <stdint.h>

namespace Zent {

// Reads exactly count bytes at offset; false when it cannot.
typedef bool (*ZipTailReadAt)(void* context, int64_t offset, unsigned char* buffer, int count);

enum : int64_t {
  kZipEndRecordNotFound = -1,  // no record (also: a file under 5 bytes, a read failure)
  kZipEndRecordNoMemory = -2,  // the window buffer could not be allocated
};

// Offset of the record in a file of fileSize bytes, or one of the values above.
int64_t SearchZipEndRecord(int64_t fileSize, ZipTailReadAt readAt, void* context);

// Field offsets inside the record.
constexpr int kZipEndRecordSize = 22;
constexpr int kZipEndRecordCommentLengthOffset = 20;  // ZIP_GLOBALCOMMENT_OFFSET

}  // namespace Zent
