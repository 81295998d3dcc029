/*
 * Builds the entry lists of small notes in memory and zips them into archives for tests. A test
 * usually starts from the well-formed list, swaps or drops entries by exact name, and then zips
 * the result, so an edit made after zipping does not reach the archive.
 */
#include "kav_fixture.h"

#include <gtest/gtest.h>

#include <string>

namespace legacy_test {

std::string MakeKav(const zent_test::TempDir& tmp, const std::string& archive,
                    const Entries& entries) {
  std::string out = zent_test::MakePyZipNamed(tmp, archive, entries);
  // EXPECT records the failure together with the zip step's log and lets the function go on, so
  // the caller then receives an empty path.
  EXPECT_FALSE(out.empty()) << zent_test::ReadFile(tmp.Sub("pyzip.log"));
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

// The first match is overwritten where it stands, so the archive order stays the same; an unknown
// name is added at the end.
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
      // Leave at once after erase, which invalidates the iterator the loop would otherwise
      // advance.
      entries->erase(it);
      return;
    }
  }
}

}  // namespace legacy_test
