/*
 * Builds test archives by writing the given entries to a scratch folder and running Info-ZIP on
 * it. Both public functions go through ZipFiles, which deletes the folder and the log afterwards.
 * They differ in how entries are chosen: one recurses from top-level paths, the other names each
 * entry.
 */
#include "zip_fixtures.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace fs = std::filesystem;

namespace kav_test {
namespace {

// Never reset, so folder names differ within one process: .fixture-src1, then .fixture-src2.
int g_counter = 0;

std::string FreshFolder(const zent_test::TempDir& tmp, const char* stem) {
  std::string dir = tmp.Sub(std::string(".fixture-") + stem + std::to_string(++g_counter));
  fs::create_directories(dir);
  return dir;
}

// Zips names from inside a fresh folder holding files; no extra attribute fields,
// so that the entries are the same from run to run.
void ZipFiles(const zent_test::TempDir& tmp, const std::string& archivePath, const Entries& files,
              const std::vector<std::string>& names, zent_test::InfoZipOptions options) {
  std::string src = FreshFolder(tmp, "src");
  zent_test::WriteTree(src, files);
  options.extraFields = false;
  const std::string log = tmp.Sub(".fixture-zip.log");
  // A mismatch is recorded without leaving the function, so the clean-up below still runs. The log
  // has to be read before it is removed.
  EXPECT_EQ(zent_test::RunInfoZip(src, archivePath, names, options, log), 0)
      << zent_test::ReadFile(log);
  fs::remove_all(src);
  fs::remove(log);
}

}  // namespace

std::string MakeInfoZip(const zent_test::TempDir& tmp, const std::string& archive,
                        const Entries& files, const std::vector<std::string>& topLevel,
                        const char* password, bool folderEntries) {
  std::string out = tmp.Sub(archive);
  ZipFiles(tmp, out, files, topLevel,
           {.password = password, .recurse = true, .folderEntries = folderEntries});
  return out;
}

void AddWithInfoZip(const zent_test::TempDir& tmp, const std::string& archivePath,
                    const Entries& files, const char* password) {
  std::vector<std::string> names;
  // Every entry is listed by its own name, so zip need not recurse.
  for (const auto& file : files) names.push_back(file.first);
  ZipFiles(tmp, archivePath, files, names,
           {.password = password, .recurse = false, .folderEntries = false});
}

}  // namespace kav_test
