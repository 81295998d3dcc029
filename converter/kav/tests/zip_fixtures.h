// KAV archives made by Info-ZIP's zip from files a test names, inside its
// temporary folder (the other fixture writers are zent_test/zip_fixture.h's).
#pragma once

#include <zent_test/temp_dir.h>
#include <zent_test/zip_fixture.h>

#include <string>
#include <vector>

namespace kav_test {

// (name, bytes); a name ending in '/' is a folder entry.
using Entries = zent_test::NamedBytes;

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

}  // namespace kav_test
