/*
 * Finds a zip archive's end record by reading backwards from the end of the file, window by
 * window, through the caller's readAt. The signature's four bytes can also turn up in a comment or
 * in data, so IsEndRecord checks each hit against the record's fields and the directory it
 * describes. The hit nearest the end that passes is the answer.
 */
#include "document/ZipEndRecordSearch.h"

#include <new>

#include "content/ByteReader.h"

namespace Zent {
namespace {

constexpr int kWindow = 1024;
constexpr int64_t kMaxSearch = 0xFFFF;

bool IsSignatureAt(const unsigned char* at) {
  return at[0] == 0x50 && at[1] == 0x4B && at[2] == 0x05 && at[3] == 0x06;
}

bool IsEndRecord(int64_t position, int64_t fileSize, ZipTailReadAt readAt, void* context) {
  if (position + kZipEndRecordSize > fileSize) return false;
  unsigned char record[kZipEndRecordSize];
  if (!readAt(context, position, record, kZipEndRecordSize)) return false;
  uint16_t disk = ByteReader::LoadU16(record + 4);
  uint16_t centralDisk = ByteReader::LoadU16(record + 6);
  uint16_t entriesHere = ByteReader::LoadU16(record + 8);
  uint16_t entries = ByteReader::LoadU16(record + 10);
  uint32_t centralSize = ByteReader::LoadU32(record + 12);
  uint32_t centralOffset = ByteReader::LoadU32(record + 16);
  // Archives split over several disks are refused.
  if (disk != 0 || centralDisk != 0 || entriesHere != entries) return false;
  // The directory must end at or before the record; adding in 64 bits keeps two large values from
  // wrapping round.
  if (static_cast<int64_t>(centralOffset) + centralSize > position) return false;
  // An empty archive's directory is empty and starts where the record does.
  if (entries == 0) return centralSize == 0 && centralOffset == position;
  // Archives may follow other bytes, so the directory is found from the record back.
  if (centralSize < 46u * entries) return false;
  unsigned char signature[4];
  // With the record at 1000 and a directory of 100 bytes, this reads at 900, even if centralOffset
  // says 800 because 100 other bytes precede the archive.
  if (!readAt(context, position - centralSize, signature, 4)) return false;
  return ByteReader::LoadU32(signature) == 0x02014B50;
}

}  // namespace

int64_t SearchZipEndRecord(int64_t fileSize, ZipTailReadAt readAt, void* context) {
  if (fileSize < 5 || readAt == nullptr) return kZipEndRecordNotFound;
  int64_t maxBack = fileSize < kMaxSearch ? fileSize : kMaxSearch;
  unsigned char* window = new (std::nothrow) unsigned char[kWindow + 4];
  if (window == nullptr) return kZipEndRecordNoMemory;

  int64_t found = kZipEndRecordNotFound;
  int64_t back = 4;
  while (found < 0 && back < maxBack) {
    // Each step goes back 1,024 bytes but reads up to 1,028, so a signature cut by a window's edge
    // is whole in the next one.
    back += kWindow;
    if (back > maxBack) back = maxBack;
    int64_t readPos = fileSize - back;
    int readSize = static_cast<int>(back < kWindow + 4 ? back : kWindow + 4);
    // A failed read ends the search as not found.
    if (!readAt(context, readPos, window, readSize)) break;
    for (int i = readSize - 4; i >= 0; --i) {
      // A record at the very start would be an archive without members, which no
      // note file is.
      if (readPos + i == 0) break;
      if (IsSignatureAt(window + i) && IsEndRecord(readPos + i, fileSize, readAt, context)) {
        found = readPos + i;
        break;
      }
    }
  }
  delete[] window;
  return found;
}

}  // namespace Zent
