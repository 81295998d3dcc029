#include "kav_fixture.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

namespace legacy_test {

namespace {

// Python reads the manifest: one entry per line pair, the name and the path of
// a file holding its bytes.
const char kZipScript[] = R"(import sys, zipfile
out, manifest = sys.argv[1], sys.argv[2]
lines = open(manifest, encoding='utf-8').read().split('\n')
with zipfile.ZipFile(out, 'w', zipfile.ZIP_DEFLATED) as z:
    for i in range(0, len(lines) - 1, 2):
        info = zipfile.ZipInfo(lines[i])
        info.compress_type = zipfile.ZIP_DEFLATED
        z.writestr(info, open(lines[i + 1], 'rb').read())
)";

}  // namespace

std::string MakeKav(const zent_test::TempDir& tmp, const std::string& archive,
                    const Entries& entries) {
  std::string script = tmp.WriteFile("fixture/zip.py", kZipScript);
  std::string manifest;
  for (size_t i = 0; i < entries.size(); ++i) {
    std::string data = tmp.WriteFile("fixture/entry" + std::to_string(i), entries[i].second);
    manifest += entries[i].first + "\n" + data + "\n";
  }
  std::string manifestPath = tmp.WriteFile("fixture/manifest.txt", manifest);
  std::string out = tmp.Sub(archive);
  std::string command =
      std::string(ZENT_PYTHON) + " '" + script + "' '" + out + "' '" + manifestPath + "'";
  EXPECT_EQ(std::system(command.c_str()), 0) << command;
  return out;
}

Entries MinimalNote() {
  return {
      {"vardo/vardo.xml",
       "<?xml version=\"1.0\" encoding=\"UTF-8\"?><vd:document><vd:body>"
       "<vd:page><vd:pagePr vd:masterPgFlag=\"0\"/><vd:pgSz vd:w=\"11906\" vd:h=\"16838\"/>"
       "</vd:page><vd:l><vd:r vd:rStyle=\"0\"><vd:t>Hello</vd:t></vd:r></vd:l>"
       "</vd:body></vd:document>"},
      {"vardo/_rels/vardo.xml.rels",
       "<?xml version=\"1.0\"?><Relationships>"
       "<Relationship Id=\"rId1\" Type=\"image\" Target=\"media/image1.png\"/>"
       "</Relationships>"},
      {"vardo/font.xml", "<?xml version=\"1.0\"?><vd:fonts><vd:font vd:name=\"Sans\"/></vd:fonts>"},
      {"vardo/settings.xml",
       "<?xml version=\"1.0\"?><vd:settings><vd:pageFavorite vd:val=\"1\"/></vd:settings>"},
      {"vardo/styles.xml",
       "<?xml version=\"1.0\"?><vd:styles><vd:style><vd:rPr><vd:sz vd:val=\"20\"/></vd:rPr>"
       "</vd:style></vd:styles>"},
      {"vardo/media/image1.png", "not really a picture"},
  };
}

void SetEntry(Entries* entries, const std::string& name, const std::string& bytes) {
  for (auto& entry : *entries) {
    if (entry.first == name) {
      entry.second = bytes;
      return;
    }
  }
  entries->emplace_back(name, bytes);
}

void RemoveEntry(Entries* entries, const std::string& name) {
  for (auto it = entries->begin(); it != entries->end(); ++it) {
    if (it->first == name) {
      entries->erase(it);
      return;
    }
  }
}

}  // namespace legacy_test
