// Test archives made by real tools (Info-ZIP's zip and Python's zipfile) inside
// a test's temporary folder.
#pragma once

#include <zent_test/temp_dir.h>

#include <string>
#include <utility>
#include <vector>

namespace kav_test {

// (name, bytes); a name ending in '/' is a folder entry.
using Entries = std::vector<std::pair<std::string, std::string>>;

// Writes the files into a fresh source folder and zips them with Info-ZIP from
// inside it, recursively, in the given order of top-level paths. With
// folderEntries false, zip's -D leaves the folder entries out. A non-null
// password locks every file entry (zip -P). Returns the archive's path.
std::string MakeInfoZip(const zent_test::TempDir& tmp, const std::string& archive,
                        const Entries& files, const std::vector<std::string>& topLevel,
                        const char* password, bool folderEntries);

// Adds files to an existing archive with Info-ZIP (with a password when one is
// given), so that one archive holds plain and locked entries.
void AddWithInfoZip(const zent_test::TempDir& tmp, const std::string& archivePath,
                    const Entries& files, const char* password);

// Writes the entries, in order and with their names exactly as given (hostile
// ones included), with Python's zipfile. Returns the archive's path.
// compression is a zipfile method name ("ZIP_DEFLATED", "ZIP_BZIP2", ...).
std::string MakePyZip(const zent_test::TempDir& tmp, const std::string& archive,
                      const Entries& entries, const char* compression = "ZIP_DEFLATED");

// The relative paths of everything below root ("dir/" for folders), sorted.
std::vector<std::string> ListTree(const std::string& root);

}  // namespace kav_test
