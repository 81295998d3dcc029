// Zip archives for tests, made by the real tools (Python's zipfile, Info-ZIP zip)
// inside a test's temporary folder, and the shell plumbing to run them. Every
// reader of zip archives in the tree (the KAV unpacker, the legacy parts, the note
// archive reader) makes its fixtures here.
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "zent_test/temp_dir.h"

namespace zent_test {

// text in single quotes, safe for the shell.
std::string ShellQuote(const std::string& text);

// Runs a shell command with its output and errors going to log (a file in the
// test's folder); the exit status, or -1 when it could not run.
int RunCommand(const std::string& command, const std::string& log);

// Lower-case hex digits of bytes.
std::string Hex(const std::string& bytes);

// One member of an archive Python writes. deflate picks deflate (8) or stored (0);
// a method of 0 or more names another zip method number (12 bzip2, 14 lzma).
struct ZipMember {
  std::string name;
  std::string data;
  bool deflate = true;
  int method = -1;
};

// (name, bytes) pairs; a name ending in '/' is a folder (entry).
using NamedBytes = std::vector<std::pair<std::string, std::string>>;

// Writes the members in order with Python's zipfile, names exactly as given
// (hostile ones included; a name ending in '/' is a folder entry), every member
// dated 2020-05-17 10:30:20, with the archive comment given. Returns the archive's
// path, dir/archive, the only file it leaves in dir; or "" when Python failed (its
// output is then in dir/pyzip.log).
std::string MakePyZip(const TempDir& dir, const std::string& archive,
                      const std::vector<ZipMember>& members, const std::string& comment = "");
// The same for (name, bytes) pairs, all written with one zip method number.
std::string MakePyZipNamed(const TempDir& dir, const std::string& archive,
                           const NamedBytes& members, int method = 8);

// Writes the files below root, making their folders; a name ending in '/' makes
// only that folder.
void WriteTree(const std::string& root, const NamedBytes& files);

struct InfoZipOptions {
  const char* password = nullptr;  // -P: every file entry locked
  bool recurse = true;             // -r
  bool folderEntries = true;       // false: -D, no folder entries
  bool extraFields = true;         // false: -X, no extra attribute fields
};

// Runs Info-ZIP's zip from inside folder over names (in this order), into
// archivePath (created, or added to when it exists). 0 on success, else zip's exit
// status; its output goes to log.
int RunInfoZip(const std::string& folder, const std::string& archivePath,
               const std::vector<std::string>& names, const InfoZipOptions& options,
               const std::string& log);

// RunInfoZip into dir/archive: the archive's path, or "" when zip failed (its
// output is then in dir/zip.log).
std::string MakeInfoZip(const TempDir& dir, const std::string& folder, const std::string& archive,
                        const std::vector<std::string>& names, const InfoZipOptions& options = {});

}  // namespace zent_test
