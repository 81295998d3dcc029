// Test helpers: a strict reader of the zip records our writer produces, and runners
// for the outside tools (Info-ZIP unzip, Python's zipfile) that check archives.
#pragma once

#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <sys/wait.h>

#include <string>
#include <vector>

#include "zent_test/temp_dir.h"
#include "zent_test/zip_fixture.h"

namespace zip_inspect {

inline uint16_t U16(const std::string& b, size_t at) {
  return static_cast<uint16_t>(static_cast<unsigned char>(b[at]) |
                               (static_cast<unsigned char>(b[at + 1]) << 8));
}
inline uint32_t U32(const std::string& b, size_t at) {
  return static_cast<uint32_t>(U16(b, at)) | (static_cast<uint32_t>(U16(b, at + 2)) << 16);
}

struct Entry {
  // Central directory header.
  uint16_t madeBy, versionNeeded, flags, method, time, date;
  uint32_t crc, compressedSize, uncompressedSize;
  uint16_t extraLength, commentLength, diskStart, internalAttributes;
  uint32_t externalAttributes, localOffset;
  std::string name;
  // Local header at localOffset.
  uint32_t localSignature;
  uint16_t localVersion, localFlags, localMethod, localTime, localDate;
  uint32_t localCrc, localCompressedSize, localUncompressedSize;
  uint16_t localExtraLength;
  std::string localName;
  size_t dataOffset;
};

struct Archive {
  bool ok = false;
  std::string error;
  size_t endOffset = 0;  // position of the end record
  uint16_t disk = 0, centralDisk = 0, entriesHere = 0, entries = 0, commentLength = 0;
  uint32_t centralSize = 0, centralOffset = 0;
  std::vector<Entry> members;
};

// Parses bytes whose end record starts at endOffset (archive followed by nothing,
// or by trailing data such as an end tag).
inline Archive ParseAt(const std::string& b, size_t endOffset) {
  Archive a;
  a.endOffset = endOffset;
  if (endOffset + 22 > b.size() || U32(b, endOffset) != 0x06054B50) {
    a.error = "no end record";
    return a;
  }
  a.disk = U16(b, endOffset + 4);
  a.centralDisk = U16(b, endOffset + 6);
  a.entriesHere = U16(b, endOffset + 8);
  a.entries = U16(b, endOffset + 10);
  a.centralSize = U32(b, endOffset + 12);
  a.centralOffset = U32(b, endOffset + 16);
  a.commentLength = U16(b, endOffset + 20);
  size_t at = a.centralOffset;
  for (int i = 0; i < a.entries; ++i) {
    if (at + 46 > b.size() || U32(b, at) != 0x02014B50) {
      a.error = "bad central header " + std::to_string(i);
      return a;
    }
    Entry e;
    e.madeBy = U16(b, at + 4);
    e.versionNeeded = U16(b, at + 6);
    e.flags = U16(b, at + 8);
    e.method = U16(b, at + 10);
    e.time = U16(b, at + 12);
    e.date = U16(b, at + 14);
    e.crc = U32(b, at + 16);
    e.compressedSize = U32(b, at + 20);
    e.uncompressedSize = U32(b, at + 24);
    uint16_t nameLength = U16(b, at + 28);
    e.extraLength = U16(b, at + 30);
    e.commentLength = U16(b, at + 32);
    e.diskStart = U16(b, at + 34);
    e.internalAttributes = U16(b, at + 36);
    e.externalAttributes = U32(b, at + 38);
    e.localOffset = U32(b, at + 42);
    e.name = b.substr(at + 46, nameLength);
    at += 46 + nameLength + e.extraLength + e.commentLength;

    size_t l = e.localOffset;
    if (l + 30 > b.size()) {
      a.error = "local header out of range";
      return a;
    }
    e.localSignature = U32(b, l);
    e.localVersion = U16(b, l + 4);
    e.localFlags = U16(b, l + 6);
    e.localMethod = U16(b, l + 8);
    e.localTime = U16(b, l + 10);
    e.localDate = U16(b, l + 12);
    e.localCrc = U32(b, l + 14);
    e.localCompressedSize = U32(b, l + 18);
    e.localUncompressedSize = U32(b, l + 22);
    uint16_t localNameLength = U16(b, l + 26);
    e.localExtraLength = U16(b, l + 28);
    e.localName = b.substr(l + 30, localNameLength);
    e.dataOffset = l + 30 + localNameLength + e.localExtraLength;
    a.members.push_back(e);
  }
  if (at != static_cast<size_t>(a.centralOffset) + a.centralSize || at != endOffset) {
    a.error = "central directory size does not match";
    return a;
  }
  a.ok = true;
  return a;
}

// An archive that ends the bytes (no trailing data).
inline Archive Parse(const std::string& b) {
  if (b.size() < 22) return Archive{};
  return ParseAt(b, b.size() - 22);
}

// unzip -t (with -P password when given): 0 when every member tests OK.
inline int UnzipTest(const zent_test::TempDir& dir, const std::string& archive,
                     const char* password = nullptr) {
  std::string command = "unzip -t ";
  if (password != nullptr) command += "-P " + zent_test::ShellQuote(password) + " ";
  return zent_test::RunCommand(command + zent_test::ShellQuote(archive), dir.Sub("unzip.log"));
}

// Python's zipfile reads every member (with the password for encrypted ones, CRC
// checked on the way) and compares it with root/name. Prints one line per member:
// "name method flags" and exits 0 when all matched.
inline int PythonCheck(const zent_test::TempDir& dir, const std::string& archive,
                       const std::string& root, const char* password = nullptr) {
  std::string script =
      dir.WriteFile("check.py",
                    "import sys, zipfile, os\n"
                    "z = zipfile.ZipFile(sys.argv[1])\n"
                    "pwd = sys.argv[3].encode() if len(sys.argv) > 3 else None\n"
                    "bad = 0\n"
                    "for i in z.infolist():\n"
                    "    data = z.read(i, pwd=pwd if i.flag_bits & 1 else None)\n"
                    "    want = open(os.path.join(sys.argv[2], i.filename), 'rb').read()\n"
                    "    ok = data == want\n"
                    "    bad += 0 if ok else 1\n"
                    "    print(i.filename, i.compress_type, i.flag_bits, ok)\n"
                    "sys.exit(1 if bad else 0)\n");
  std::string command = "python3 " + zent_test::ShellQuote(script) + " " + zent_test::ShellQuote(archive) + " " + zent_test::ShellQuote(root);
  if (password != nullptr) command += " " + zent_test::ShellQuote(password);
  return zent_test::RunCommand(command, dir.Sub("python.log"));
}

}  // namespace zip_inspect
