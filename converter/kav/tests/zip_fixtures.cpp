#include "zip_fixtures.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>

namespace fs = std::filesystem;

namespace kav_test {
namespace {

std::string Quote(const std::string& s) {
  std::string q = "'";
  for (char c : s) {
    if (c == '\'')
      q += "'\\''";
    else
      q += c;
  }
  return q + "'";
}

void Run(const std::string& command) {
  int rc = std::system(command.c_str());
  ASSERT_EQ(rc, 0) << command;
}

std::string Hex(const std::string& bytes) {
  static const char kDigits[] = "0123456789abcdef";
  std::string out;
  for (unsigned char c : bytes) {
    out += kDigits[c >> 4];
    out += kDigits[c & 15];
  }
  return out.empty() ? "-" : out;
}

int g_counter = 0;

std::string FreshFolder(const zent_test::TempDir& tmp, const char* stem) {
  std::string dir = tmp.Sub(std::string(".fixture-") + stem + std::to_string(++g_counter));
  fs::create_directories(dir);
  return dir;
}

void WriteFiles(const std::string& root, const Entries& files) {
  for (const auto& [name, bytes] : files) {
    fs::path p = fs::path(root) / name;
    if (!name.empty() && name.back() == '/') {
      fs::create_directories(p);
      continue;
    }
    fs::create_directories(p.parent_path());
    std::ofstream(p, std::ios::binary) << bytes;
  }
}

}  // namespace

std::string MakeInfoZip(const zent_test::TempDir& tmp, const std::string& archive,
                        const Entries& files, const std::vector<std::string>& topLevel,
                        const char* password, bool folderEntries) {
  std::string src = FreshFolder(tmp, "src");
  WriteFiles(src, files);
  std::string out = tmp.Sub(archive);
  std::string cmd = "cd " + Quote(src) + " && " + Quote(ZENT_ZIP_TOOL) + " -q -X -r";
  if (!folderEntries) cmd += " -D";
  if (password) cmd += " -P " + Quote(password);
  cmd += " " + Quote(out);
  for (const std::string& top : topLevel) cmd += " " + Quote(top);
  Run(cmd);
  fs::remove_all(src);
  return out;
}

void AddWithInfoZip(const zent_test::TempDir& tmp, const std::string& archivePath,
                    const Entries& files, const char* password) {
  std::string src = FreshFolder(tmp, "add");
  WriteFiles(src, files);
  std::string cmd = "cd " + Quote(src) + " && " + Quote(ZENT_ZIP_TOOL) + " -q -X -D";
  if (password) cmd += " -P " + Quote(password);
  cmd += " " + Quote(archivePath);
  for (const auto& file : files) cmd += " " + Quote(file.first);
  Run(cmd);
  fs::remove_all(src);
}

std::string MakePyZip(const zent_test::TempDir& tmp, const std::string& archive,
                      const Entries& entries, const char* compression) {
  std::string dir = FreshFolder(tmp, "py");
  std::string list = dir + "/entries.txt";
  {
    std::ofstream out(list);
    for (const auto& [name, bytes] : entries) out << Hex(name) << ' ' << Hex(bytes) << '\n';
  }
  std::string script = dir + "/make.py";
  std::ofstream(script) << "import sys, zipfile\n"
                           "def unhex(s):\n"
                           "    return b'' if s == '-' else bytes.fromhex(s)\n"
                           "with zipfile.ZipFile(sys.argv[1], 'w') as z:\n"
                           "    for line in open(sys.argv[2]):\n"
                           "        name, data = line.split()\n"
                           "        info = zipfile.ZipInfo(unhex(name).decode('utf-8'))\n"
                           "        info.compress_type = getattr(zipfile, sys.argv[3])\n"
                           "        z.writestr(info, unhex(data))\n";
  std::string out = tmp.Sub(archive);
  Run(Quote(ZENT_PYTHON) + " " + Quote(script) + " " + Quote(out) + " " + Quote(list) + " " +
      compression);
  fs::remove_all(dir);
  return out;
}

std::vector<std::string> ListTree(const std::string& root) {
  std::vector<std::string> out;
  std::error_code ec;
  for (auto it = fs::recursive_directory_iterator(root, ec);
       it != fs::recursive_directory_iterator(); it.increment(ec)) {
    std::string rel = fs::relative(it->path(), root).string();
    if (it->is_directory() && !it->is_symlink()) rel += "/";
    out.push_back(rel);
  }
  std::sort(out.begin(), out.end());
  return out;
}

}  // namespace kav_test
