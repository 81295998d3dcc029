/*
 * Builds the input notes for the converter tests: a full sample written by an external script, and
 * small notes put together in memory as lists of part path and bytes. A small note borrows its
 * pictures from a sample made and unpacked for that call, while its XML parts are short literals.
 * The XML helpers insert their arguments without escaping, so callers must pass well-formed
 * pieces.
 */
#include "convert_fixture.h"

#include <dirent.h>
#include <gtest/gtest.h>
#include <kav/UnzipKAV.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <functional>

namespace convert_test {

std::string MakeSample(const zent_test::TempDir& tmp, const std::string& name,
                       const char* password, int favorite) {
  std::string out = tmp.Sub(name);
  // The command goes through the shell: the single quotes keep paths with spaces whole, so no path
  // or password may itself hold a single quote.
  std::string command = std::string(ZENT_PYTHON) + " '" + ZENT_SAMPLE_SCRIPT + "' '" + out +
                        "' --favorite " + std::to_string(favorite);
  if (password) command += std::string(" --zip '") + ZENT_ZIP_TOOL + "' --password '" + password + "'";
  // A failed script marks the test as failed without stopping it, so the caller still gets the
  // path, even if no file was written.
  EXPECT_EQ(std::system(command.c_str()), 0) << command;
  return out;
}

Entries SampleEntries(const zent_test::TempDir& tmp) {
  std::string kav = MakeSample(tmp, "sample-parts.kav");
  std::string dir = tmp.Sub("sample-parts") + "/";
  EXPECT_EQ(UnzipKAV::unzip(kav.c_str(), dir.c_str(), nullptr), 0);
  Entries entries;
  for (const std::string& rel : ListTree(dir)) {
    std::string path = dir + rel;
    struct stat st;
    // lstat does not follow links, so only regular files become entries; folders and links are
    // skipped.
    if (::lstat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode)) {
      entries.emplace_back(rel, zent_test::ReadFile(path));
    }
  }
  UnzipKAV::RemoveCachFolder(dir.c_str());
  return entries;
}

std::string Rels(const std::vector<std::string>& targets) {
  std::string xml = "<?xml version=\"1.0\"?><Relationships>";
  for (size_t i = 0; i < targets.size(); ++i) {
    xml += "<Relationship Id=\"rId" + std::to_string(i + 1) + "\" Target=\"" + targets[i] + "\"/>";
  }
  return xml + "</Relationships>";
}

Entries SmallNote(const zent_test::TempDir& tmp, const std::string& pages,
                  const std::vector<std::string>& targets, const std::string& settings) {
  Entries entries;
  for (auto& entry : SampleEntries(tmp)) {
    // A backward search from position 0 can match only at the start, which makes this a prefix
    // test: "vardo/media/image1.png" is kept, "vardo/vardo.xml" would not be.
    if (entry.first.rfind("vardo/media/", 0) == 0) entries.push_back(entry);
  }
  entries.emplace_back("vardo/vardo.xml",
                       "<?xml version=\"1.0\"?><vd:document><vd:body>" + pages +
                           "</vd:body></vd:document>");
  entries.emplace_back("vardo/_rels/vardo.xml.rels", Rels(targets));
  entries.emplace_back("vardo/font.xml",
                       "<?xml version=\"1.0\"?><vd:fonts><vd:font vd:name=\"Sans\"/>"
                       "<vd:font vd:name=\"Serif\"/></vd:fonts>");
  // Objects name a field by its position from 0, so vd:hyperlink="1" means the geo link;
  // reordering these changes what the tests see.
  entries.emplace_back("vardo/field.xml",
                       "<?xml version=\"1.0\"?><vd:fields>"
                       "<vd:field><vd:linkTarget vd:val=\"http://example.invalid/\"/></vd:field>"
                       "<vd:field><vd:linkTarget vd:val=\"geo:37.5,127.0\"/></vd:field>"
                       "<vd:field><vd:linkTarget vd:val=\"mailto:x\"/></vd:field></vd:fields>");
  entries.emplace_back("vardo/settings.xml",
                       "<?xml version=\"1.0\"?><vd:settings>" + settings + "</vd:settings>");
  entries.emplace_back("vardo/styles.xml",
                       "<?xml version=\"1.0\"?><vd:styles>"
                       "<vd:style><vd:rPr><vd:sz vd:val=\"20\"/></vd:rPr></vd:style>"
                       "<vd:style><vd:rPr><vd:rFonts vd:ascii=\"1\"/><vd:sz vd:val=\"28\"/>"
                       "<vd:color vd:val=\"FF0000\"/><vd:b/></vd:rPr></vd:style></vd:styles>");
  return entries;
}

std::string Page(const std::string& inner, const std::string& lines) {
  // Sizes are in twentieths of a point: 11906 / 20 = 595.3 points, the A4 width. The lines follow
  // the closed page as its siblings, not its children.
  return "<vd:page><vd:pagePr vd:masterPgFlag=\"0\"/><vd:pgSz vd:w=\"11906\" vd:h=\"16838\"/>"
         "<vd:pgMar vd:top=\"1440\" vd:right=\"1080\" vd:bottom=\"1440\" vd:left=\"1080\"/>" +
         inner + "</vd:page>" + lines;
}

std::string Obj(int type, const std::string& shapeType, const std::string& inner,
                const std::string& objAttrs, const std::string& shapeAttrs) {
  // The box is fixed: 30 + 90 and 40 + 60 put the right and lower edges at 120 and 100 points,
  // which the position tests rely on.
  return "<vd:VardoObj vd:type=\"" + std::to_string(type) + "\" " + objAttrs +
         "><v:shape type=\"" + shapeType +
         "\" style=\"position:absolute;margin-left:30pt;margin-top:40pt;width:90pt;height:60pt;\" " +
         shapeAttrs + ">" + inner + "</v:shape></vd:VardoObj>";
}



}  // namespace convert_test
