// Test helpers for stored note files: a note built the way the note save builds
// one (a cache folder of its members zipped in save order, followed by the end
// tag), the members of an archive as Python's zipfile reads them, and small PNG
// files written by Python.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "base/String.h"
#include "document/EndTag.h"
#include "document/NoteZip.h"
#include "zent_test/string_fixture.h"
#include "zent_test/temp_dir.h"
#include "zip_inspect.h"

namespace note_file_test {

using zent_test::Str;

inline std::string Utf8(const Zent::String& s) {
  std::vector<char> buffer(s.GetUTF8Size() > 0 ? s.GetUTF8Size() : 1);
  if (s.GetUTF8Size() <= 0 || !s.GetUTF8(buffer.data(), static_cast<int>(buffer.size()))) return "";
  return buffer.data();
}

// Relative path -> contents of every regular file below root.
inline std::map<std::string, std::string> Files(const std::string& root) {
  std::map<std::string, std::string> out;
  namespace fs = std::filesystem;
  if (!fs::exists(root)) return out;
  for (const auto& e : fs::recursive_directory_iterator(root)) {
    if (e.is_regular_file())
      out[fs::relative(e.path(), root).string()] = zent_test::ReadFile(e.path().string());
  }
  return out;
}

// A PNG of width x height (grey gradient) written by Python's zlib.
inline std::string MakePng(const zent_test::TempDir& dir, const std::string& name, int width,
                           int height) {
  std::string script =
      dir.WriteFile("png.py",
                    "import sys, zlib, struct\n"
                    "w, h = int(sys.argv[2]), int(sys.argv[3])\n"
                    "def chunk(t, d):\n"
                    "    c = struct.pack('>I', zlib.crc32(t + d) & 0xffffffff)\n"
                    "    return struct.pack('>I', len(d)) + t + d + c\n"
                    "row = b'\\x00' + bytes(x % 256 for x in range(w) for _ in range(3))\n"
                    "rows = row * h\n"
                    "png = b'\\x89PNG\\r\\n\\x1a\\n' + chunk(b'IHDR', struct.pack('>IIBBBBB', w, "
                    "h, 8, 2, 0, 0, 0))\n"
                    "png += chunk(b'IDAT', zlib.compress(rows)) + chunk(b'IEND', b'')\n"
                    "open(sys.argv[1], 'wb').write(png)\n");
  std::string path = dir.Sub(name);
  std::filesystem::create_directories(std::filesystem::path(path).parent_path());
  std::string command = "python3 " + zent_test::ShellQuote(script) + " " + zent_test::ShellQuote(path) +
                        " " + std::to_string(width) + " " + std::to_string(height);
  if (zent_test::RunCommand(command, dir.Sub("png.log")) != 0) return "";
  return path;
}

// The fields of an end tag a test note carries.
struct TagFields {
  uint32_t version = 25;
  std::string id = "7d1c5e0a-note-id";
  uint32_t flags = 0;
  std::string cover;
  int32_t width = 720;
  float height = 1200.25f;
  std::string appName = "Zent Notes";
  int32_t major = 3, minor = 7;
  std::string patch = "p2";
  uint32_t minFormat = 20;
};

inline std::string TagBytes(const TagFields& f) {
  Zent::EndTag tag;
  tag.version = f.version;
  tag.id.Set(f.id.c_str());
  tag.modifiedTime = 1589711420000000ull;
  tag.flags = f.flags | (f.cover.empty() ? 0 : Zent::EndTag::FLAG_COVER_IMAGE);
  tag.coverImageName.Set(f.cover.c_str());
  tag.width = f.width;
  tag.height = f.height;
  tag.appName.Set(f.appName.c_str());
  tag.appMajorVersion = f.major;
  tag.appMinorVersion = f.minor;
  tag.appPatchName.Set(f.patch.c_str());
  tag.minFormatVersion = f.minFormat;
  tag.createdTime = 1589711000000000ull;
  int size = tag.GetBinarySize();
  std::string bytes(static_cast<size_t>(size), '\0');
  if (size <= 0 || !tag.GetBinary(reinterpret_cast<unsigned char*>(&bytes[0]))) return "";
  return bytes;
}

// A note as the save writes it: the members of its cache folder zipped in save
// order (pages, media, page orders, cover, header, end tag), then the end tag.
struct Note {
  std::string folder;  // the cache folder the archive was made from
  std::string path;    // the note file
  std::map<std::string, std::string> members;
};

inline Note MakeNote(const zent_test::TempDir& dir, const std::string& name,
                     const TagFields& fields, const std::string& coverBytes = "") {
  Note note;
  note.folder = dir.Sub(name + ".cache");
  note.path = dir.Sub(name);
  std::string page(6000, '\0');
  for (size_t i = 0; i < page.size(); ++i) page[i] = static_cast<char>((i * 7) % 251);
  std::vector<std::pair<std::string, std::string>> ordered = {
      {"a1b2.page", page},
      {"c3d4.page", std::string(3000, 'q') + "page two"},
      {"media/mediaInfo.dat", std::string("\x02\x00media index", 13)},
      {"media/image_1.png", std::string(900, '\x89') + "png-like bytes"},
      {"pageIdInfo.dat", std::string("\x02\x00ids", 5)},
      {"templatePageIdInfo.dat", std::string("\x00\x00", 2)}};
  if (!fields.cover.empty()) ordered.push_back({fields.cover, coverBytes});
  ordered.push_back({"note.note", std::string(2000, 'n') + "header end"});
  ordered.push_back({"end_tag.bin", TagBytes(fields)});
  Zent::NoteZip zip;
  EXPECT_TRUE(zip.Construct(Str(note.folder).get()));
  for (const auto& [member, bytes] : ordered) {
    dir.WriteFile(name + ".cache/" + member, bytes);
    note.members[member] = bytes;
    EXPECT_TRUE(zip.Add(Str(member).get(), !Zent::IsCompressedFileName(member.c_str())));
  }
  auto cover = fields.cover.empty() ? nullptr : Str(fields.cover);
  EXPECT_TRUE(zip.Zip(Str(note.path).get(), nullptr, cover.get()));
  std::string bytes = zent_test::ReadFile(note.path);
  dir.WriteFile(name, bytes + TagBytes(fields));
  return note;
}

// "name flag" per member, as Python's zipfile reads the archive's directory, or
// "error" when it cannot.
inline std::map<std::string, int> PythonFlags(const zent_test::TempDir& dir,
                                              const std::string& archive) {
  std::string script = dir.WriteFile("flags.py",
                                     "import sys, zipfile\n"
                                     "for i in zipfile.ZipFile(sys.argv[1]).infolist():\n"
                                     "    print(i.filename, i.flag_bits & 1)\n");
  std::map<std::string, int> out;
  std::string log = dir.Sub("flags.log");
  if (zent_test::RunCommand("python3 " + zent_test::ShellQuote(script) + " " + zent_test::ShellQuote(archive),
                       log) != 0)
    return {{"error", 1}};
  std::string text = zent_test::ReadFile(log);
  size_t at = 0;
  while (at < text.size()) {
    size_t end = text.find('\n', at);
    std::string line = text.substr(at, end - at);
    size_t space = line.rfind(' ');
    if (space != std::string::npos) out[line.substr(0, space)] = std::stoi(line.substr(space + 1));
    if (end == std::string::npos) break;
    at = end + 1;
  }
  return out;
}

// Python's zipfile reads one member (with the password when given) into out.
inline bool PythonRead(const zent_test::TempDir& dir, const std::string& archive,
                       const std::string& member, const char* password, std::string* out) {
  std::string script =
      dir.WriteFile("read.py",
                    "import sys, zipfile\n"
                    "z = zipfile.ZipFile(sys.argv[1])\n"
                    "pwd = sys.argv[4].encode() if len(sys.argv) > 4 else None\n"
                    "open(sys.argv[3], 'wb').write(z.read(sys.argv[2], pwd=pwd))\n");
  std::string target = dir.Sub("python_read.out");
  std::string command = "python3 " + zent_test::ShellQuote(script) + " " +
                        zent_test::ShellQuote(archive) + " " + zent_test::ShellQuote(member) + " " +
                        zent_test::ShellQuote(target);
  if (password != nullptr) command += " " + zent_test::ShellQuote(password);
  if (zent_test::RunCommand(command, dir.Sub("python_read.log")) != 0) return false;
  *out = zent_test::ReadFile(target);
  return true;
}

// Info-ZIP unzip -p of one member without a password (for plain members only: an
// encrypted one would make unzip ask for a password).
inline bool InfoZipRead(const zent_test::TempDir& dir, const std::string& archive,
                        const std::string& member, std::string* out) {
  std::string target = dir.Sub("infozip_read.out");
  int status = system(("unzip -p " + zent_test::ShellQuote(archive) + " " +
                       zent_test::ShellQuote(member) + " </dev/null >" + zent_test::ShellQuote(target) +
                       " 2>" + zent_test::ShellQuote(dir.Sub("infozip_read.log")))
                          .c_str());
  if (status == -1 || !WIFEXITED(status) || WEXITSTATUS(status) != 0) return false;
  *out = zent_test::ReadFile(target);
  return true;
}

}  // namespace note_file_test
