// EndTag: the record appended after a note file's zip archive (and stored in it as
// "end_tag.bin") that tells readers the note's identity, times, flags, cover image,
// page size, application and format versions without unzipping. Log tag
// "Model_EndTag".
//
// Binary form, little-endian: u16 N, then N payload bytes:
//   u32 version, u16 L1 + id, u64 modified time, u32 flags, u16 L2 + cover name,
//   [version >= 11] i32 width, f32 height, u16 L3 + application name, i32 major,
//   i32 minor, u16 L4 + patch name, [>= 16] u32 minimum format version,
//   [>= 22] u64 creation time, then the 30 bytes "Document for TOLMARK Z-Ent SDK".
// Strings are UTF-16LE units without terminator. The writer always writes every
// field, whatever the version says: N = 82 + 2 * (L1 + L2 + L3 + L4). A reader
// reads the groups its version admits and takes the trailer from the payload's
// last 30 bytes, skipping anything between.
//
// A plain record: users set the public fields and call the operations. Used by one
// thread.
#pragma once

#include <stdint.h>

#include "base/String.h"

namespace Zent {

class IInputStream;

class EndTag {
 public:
  static constexpr uint32_t FLAG_FAVORITE = 0x00000001;
  static constexpr uint32_t FLAG_LANDSCAPE = 0x00000002;
  static constexpr uint32_t FLAG_COVER_IMAGE = 0x80000000;
  // Trailer text and size.
  static const char kTrailer[];
  static constexpr int kTrailerSize = 30;
  // Payload size without strings.
  static constexpr int kFixedPayloadSize = 82;
  // Most UTF-16 units the four strings may hold together. Readers find the tag
  // through the archive's end record, which they look for only in a file's last
  // 65,535 bytes: that record (22 bytes), the u16 N and N itself must fit there, so
  // N is at most 65,511.
  static constexpr int kMaxStringUnits = 32714;

  EndTag();
  ~EndTag();
  EndTag(const EndTag&) = delete;
  EndTag& operator=(const EndTag&) = delete;

  uint32_t version = 0;
  String id;
  uint64_t modifiedTime = 0;  // microseconds since the epoch
  uint32_t flags = 0;
  String coverImageName;
  int32_t width = 0;
  float height = 0.0f;
  String appName;
  int32_t appMajorVersion = -1;
  int32_t appMinorVersion = -1;
  String appPatchName;
  uint32_t minFormatVersion = 0;
  uint64_t createdTime = 0;  // microseconds since the epoch
  uint16_t binarySize = 0;   // N, set by GetBinarySize and by Parse

  // Fills the record from a payload of size bytes (without the leading u16). A
  // string of length 0 leaves its field as it was; fields of groups the version
  // does not admit keep their values. Null buffer or size <= 0: "Parse1 - (buf ==
  // NULL || bufSize == 0)", 7; a size over 65,535: 7; no trailer at the end, a
  // payload under 30 bytes or fields that run past it: 13.
  bool Parse(unsigned char* buffer, int size);
  // Finds the end tag after the archive of a note file through the stream and
  // parses it; the stream's position is restored. Null stream: 7; no archive end
  // record found: 13 (after the search's messages); a tag that cannot be read: 13.
  bool Parse(IInputStream* stream);
  // Opens the path with a FileInputStream and parses through it. Null path: 7; the
  // file cannot be opened: "Parse2 - (fileStream.Construct(filePath) == false)", 11.
  bool Parse(const String* path);

  // Computes N from the strings, stores it in binarySize and returns N + 2, the size
  // of the whole binary form. Strings longer together than kMaxStringUnits could not
  // be found again after an archive: "GetBinarySize - strings too long (%d units)",
  // 7, -1.
  int GetBinarySize();
  // Writes the binary form (binarySize + 2 bytes) into buffer; call GetBinarySize
  // first and size the buffer by its result. binarySize 0: computed first. Null
  // buffer: "GetBinary - (buf == NULL)", 7. A binarySize that no longer matches the
  // strings (changed since GetBinarySize or Parse): "GetBinary - binary size is
  // stale", 8, nothing written.
  bool GetBinary(unsigned char* buffer);

  // Replaces the end tag of an existing note file in place: the archive comment
  // length becomes 0 and the size bytes of buffer (a whole binary form) follow the
  // end record. The file is not shortened; readers take exactly N bytes. Null or
  // empty path: "ResetEndTag - file path is invalid", 7; null buffer: "ResetEndTag -
  // buf is invalid", 7; open fails: "ResetEndTag - File not opened!!! [%s],
  // errno[%d]", 11; no archive end record: false (the file unchanged); a write or
  // the final flush fails: 11.
  static bool ResetEndTag(const String* path, const unsigned char* buffer, unsigned short size);

 private:
  // N from the strings; -1 when they are too long, logged ("GetBinarySize - strings
  // too long (%d units)") with 7 recorded.
  int __ComputePayloadSize() const;
};

}  // namespace Zent
