// Test helpers for the archive readers: archives written by Python's zipfile and
// Info-ZIP zip inside a test's folder, and an in-memory input stream.
#pragma once

#include <stdio.h>
#include <string.h>

#include <string>
#include <vector>

#include "document/IInputStream.h"
#include "zent_test/temp_dir.h"
#include "zip_inspect.h"

namespace unzip_test {

struct PyEntry {
  std::string name;
  std::string data;
  bool deflate;
  int method = -1;  // another zip method number (12 bzip2, 14 lzma); -1: by deflate
};

inline std::string Hex(const std::string& bytes) {
  static const char* digits = "0123456789abcdef";
  std::string out;
  for (unsigned char c : bytes) {
    out += digits[c >> 4];
    out += digits[c & 15];
  }
  return out;
}

// Writes the entries in order, names exactly as given; a name ending in "/" is a
// folder entry. Returns the archive's path ("" when python failed).
inline std::string MakePyZip(const zent_test::TempDir& dir, const std::string& archive,
                             const std::vector<PyEntry>& entries, const std::string& comment = "") {
  std::string list;
  for (const auto& e : entries)
    list += Hex(e.name) + " " + (e.data.empty() ? "-" : Hex(e.data)) + " " +
            (e.method >= 0 ? std::to_string(e.method) : e.deflate ? "8" : "0") + "\n";
  std::string listPath = dir.WriteFile(archive + ".list", list);
  std::string script =
      dir.WriteFile("pyzip.py",
                    "import sys, zipfile\n"
                    "z = zipfile.ZipFile(sys.argv[2], 'w')\n"
                    "z.comment = bytes.fromhex(sys.argv[3]) if len(sys.argv) > 3 else b''\n"
                    "for line in open(sys.argv[1]):\n"
                    "    n, d, m = line.split()\n"
                    "    i = zipfile.ZipInfo(bytes.fromhex(n).decode('utf-8', 'surrogateescape'),\n"
                    "                        (2020, 5, 17, 10, 30, 20))\n"
                    "    i.compress_type = int(m)\n"
                    "    z.writestr(i, b'' if d == '-' else bytes.fromhex(d))\n"
                    "z.close()\n");
  std::string path = dir.Sub(archive);
  std::string command = "python3 " + zip_inspect::Quote(script) + " " +
                        zip_inspect::Quote(listPath) + " " + zip_inspect::Quote(path);
  if (!comment.empty()) command += " " + Hex(comment);
  if (zip_inspect::Run(command, dir.Sub("pyzip.log")) != 0) return "";
  return path;
}

// Info-ZIP zip -r of the given top-level names from inside folder, with -P when a
// password is given. Returns the archive's path ("" when zip failed).
inline std::string MakeInfoZip(const zent_test::TempDir& dir, const std::string& folder,
                               const std::string& archive, const std::string& names,
                               const char* password) {
  std::string path = dir.Sub(archive);
  std::string command = "cd " + zip_inspect::Quote(folder) + " && zip -q -r ";
  if (password != nullptr) command += "-P " + zip_inspect::Quote(password) + " ";
  command += zip_inspect::Quote(path) + " " + names;
  if (zip_inspect::Run(command, dir.Sub("zip.log")) != 0) return "";
  return path;
}

// An input stream over bytes in memory; reads hand out at most chunk bytes each.
class MemoryStream : public Zent::IInputStream {
 public:
  explicit MemoryStream(std::string bytes, int chunk = 1 << 30)
      : bytes_(std::move(bytes)), chunk_(chunk) {}
  int Close() override { return 0; }
  int Read(unsigned char* buffer, int offset, int length) override {
    return Read(buffer + offset, length);
  }
  int Read(unsigned char* buffer, int length) override {
    ++reads_;
    if (length < 0 || position_ < 0) return -1;
    size_t left = position_ < static_cast<long>(bytes_.size()) ? bytes_.size() - position_ : 0;
    size_t n = static_cast<size_t>(length) < left ? static_cast<size_t>(length) : left;
    if (n > static_cast<size_t>(chunk_)) n = static_cast<size_t>(chunk_);
    memcpy(buffer, bytes_.data() + position_, n);
    position_ += static_cast<long>(n);
    return static_cast<int>(n);
  }
  int Tell() override { return static_cast<int>(position_); }
  bool Seek(int offset, int origin) override {
    long base = origin == INPUT_STREAM_SEEK_SET   ? 0
                : origin == INPUT_STREAM_SEEK_CUR ? position_
                                                  : static_cast<long>(bytes_.size());
    if (base + offset < 0) return false;
    position_ = base + offset;
    return true;
  }
  int Skip(int count) override {
    position_ += count;
    return count;
  }
  long reads() const { return reads_; }

 private:
  std::string bytes_;
  int chunk_;
  long position_ = 0;
  long reads_ = 0;
};

}  // namespace unzip_test
