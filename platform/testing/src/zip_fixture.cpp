/*
 * Builds zip archives in a test's folder by running Python or Info-ZIP through the shell. Both
 * ways put together a quoted command, run it with RunCommand and return the archive's path, or an
 * empty string on failure. The Python way first writes a member list and a small script; these and
 * the log are removed on success and stay on failure.
 */
#include <sys/wait.h>
#include <zent_test/zip_fixture.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

namespace fs = std::filesystem;

namespace zent_test {

std::string ShellQuote(const std::string& text) {
  std::string out = "'";
  for (char c : text) {
    // Closes the quotes, adds an escaped quote and opens them again: it's becomes 'it'\''s'.
    if (c == '\'')
      out += "'\\''";
    else
      out += c;
  }
  return out + "'";
}

int RunCommand(const std::string& command, const std::string& log) {
  int status = std::system((command + " >" + ShellQuote(log) + " 2>&1").c_str());
  // A shell ended by a signal has no exit status and gives -1 too.
  if (status == -1 || !WIFEXITED(status)) return -1;
  return WEXITSTATUS(status);
}

std::string Hex(const std::string& bytes) {
  static const char kDigits[] = "0123456789abcdef";
  std::string out;
  // Unsigned, so that byte 0xE9 gives indexes 14 and 9; a signed char could give a negative one.
  for (unsigned char c : bytes) {
    out += kDigits[c >> 4];
    out += kDigits[c & 15];
  }
  return out;
}

std::string MakePyZip(const TempDir& dir, const std::string& archive,
                      const std::vector<ZipMember>& members, const std::string& comment) {
  // Names and bytes travel as hex, so that no name (a NUL, a newline, a quote)
  // is changed on the way.
  std::string list;
  for (const ZipMember& m : members) {
    // An explicit method wins over deflate: 12 stays 12 with either setting, while -1 gives 8 or
    // 0.
    const int method = m.method >= 0 ? m.method : m.deflate ? 8 : 0;
    // The dash stands for empty data, because split() would otherwise find too few fields for the
    // three the script unpacks.
    list += Hex(m.name) + " " + (m.data.empty() ? "-" : Hex(m.data)) + " " +
            std::to_string(method) + "\n";
  }
  const std::string listPath = dir.WriteFile(archive + ".list", list);
  const std::string script =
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
  const std::string path = dir.Sub(archive);
  std::string command = ShellQuote(ZENT_TEST_PYTHON) + " " + ShellQuote(script) + " " +
                        ShellQuote(listPath) + " " + ShellQuote(path);
  // Hex digits need no quoting. Without this argument the script sets an empty comment.
  if (!comment.empty()) command += " " + Hex(comment);
  const std::string log = dir.Sub("pyzip.log");
  if (RunCommand(command, log) != 0) return "";
  // Only the archive stays, so that tests may list their folder.
  for (const std::string& helper : {listPath, script, log}) fs::remove(helper);
  return path;
}

std::string MakePyZipNamed(const TempDir& dir, const std::string& archive,
                           const NamedBytes& members, int method) {
  std::vector<ZipMember> list;
  list.reserve(members.size());
  // With a method of 0 or more, the true for deflate has no effect.
  for (const auto& [name, data] : members) list.push_back({name, data, true, method});
  return MakePyZip(dir, archive, list);
}

void WriteTree(const std::string& root, const NamedBytes& files) {
  for (const auto& [name, bytes] : files) {
    fs::path p = fs::path(root) / name;
    if (!name.empty() && name.back() == '/') {
      fs::create_directories(p);
      continue;
    }
    fs::create_directories(p.parent_path());
    // The unnamed stream closes at the end of the statement, so each file is closed before the
    // next is made.
    std::ofstream(p, std::ios::binary) << bytes;
  }
}

int RunInfoZip(const std::string& folder, const std::string& archivePath,
               const std::vector<std::string>& names, const InfoZipOptions& options,
               const std::string& log) {
  // After the cd, relative paths are taken from folder, the log's included, so absolute ones keep
  // archivePath and log where the caller means them. If the cd fails, zip does not run and the
  // status is non-zero.
  std::string command = "cd " + ShellQuote(folder) + " && " + ShellQuote(ZENT_TEST_ZIP) + " -q";
  if (options.recurse) command += " -r";
  if (!options.folderEntries) command += " -D";
  if (!options.extraFields) command += " -X";
  if (options.password != nullptr) command += " -P " + ShellQuote(options.password);
  command += " " + ShellQuote(archivePath);
  for (const std::string& name : names) command += " " + ShellQuote(name);
  return RunCommand(command, log);
}

std::string MakeInfoZip(const TempDir& dir, const std::string& folder, const std::string& archive,
                        const std::vector<std::string>& names, const InfoZipOptions& options) {
  const std::string path = dir.Sub(archive);
  const std::string log = dir.Sub("zip.log");
  if (RunInfoZip(folder, path, names, options, log) != 0) return "";
  fs::remove(log);
  return path;
}

}  // namespace zent_test
