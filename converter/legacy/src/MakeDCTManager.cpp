/*
 * Walks an unpacked note's folder and reads each known part into its own model. Create builds the
 * empty models and then scans the folder recursively; a regular file is either remembered as the
 * cover image or offered to RequestXMLParser, which picks the parser by exact relative path. Parts
 * are read in directory order, which is not fixed, so no part may rely on another having been read
 * before it. Create succeeds only when the five required parts were seen.
 */
#include "legacy/MakeDCTManager.h"

#include <dirent.h>
#include <sys/stat.h>

#include <cstring>
#include <string>

#include "legacy/PartParsers.h"

namespace Zent {

namespace {

// Longest path in bytes; it leaves one byte for the terminator in the 512-byte buffers of XMLInfo.
constexpr size_t kPathLimit = 511;

// The parts, by their exact path relative to the work folder.
enum class Part {
  kVardoXml,
  kVardoXmlRels,
  kMasterXml,
  kMasterXmlRels,
  kFontXml,
  kFieldXml,
  kSettingsXml,
  kSettingsXmlRels,
  kStylesXml,
  kNumberingXml,
};

// Compared as whole strings, case included, so a file of the same name in another folder is not
// taken for a part.
const struct {
  const char* path;
  Part part;
} kParts[] = {
    {"vardo/vardo.xml", Part::kVardoXml},
    {"vardo/_rels/vardo.xml.rels", Part::kVardoXmlRels},
    {"vardo/master.xml", Part::kMasterXml},
    {"vardo/_rels/master.xml.rels", Part::kMasterXmlRels},
    {"vardo/font.xml", Part::kFontXml},
    {"vardo/field.xml", Part::kFieldXml},
    {"vardo/settings.xml", Part::kSettingsXml},
    {"vardo/_rels/settings.xml.rels", Part::kSettingsXmlRels},
    {"vardo/styles.xml", Part::kStylesXml},
    {"vardo/numbering.xml", Part::kNumberingXml},
};

}  // namespace

class MakeDCTManagerImpl {
 public:
  XMLInfo* info = nullptr;
  MakeDCTManager* self = nullptr;
  // Found flags of the required parts.
  uint8_t vardoXmlFound = 0;
  uint8_t vardoXmlRelsFound = 0;
  uint8_t fontXmlFound = 0;
  uint8_t settingsXmlFound = 0;
  uint8_t stylesXmlFound = 0;
  // The work folder without its trailing '/'.
  std::string workRoot;

  void Read(Part part, const char* path);
};

// A found flag means that the file exists at its path: it is set before parsing and stays set even
// if the part cannot be opened or yields nothing. Optional parts set no flag.
void MakeDCTManagerImpl::Read(Part part, const char* path) {
  switch (part) {
    case Part::kVardoXml:
      vardoXmlFound = 1;
      info->vardoXml->Create();
      Create_VardoXml(info->vardoXml, path);
      break;
    case Part::kVardoXmlRels:
      vardoXmlRelsFound = 1;
      info->vardoXmlRels->Create();
      Create_VardoXmlRels(info->vardoXmlRels, path);
      break;
    case Part::kMasterXml:
      info->masterXml->Create();
      Create_MasterXml(info->masterXml, path);
      break;
    case Part::kMasterXmlRels:
      info->masterXmlRels->Create();
      Create_MasterXmlRels(info->masterXmlRels, path);
      break;
    case Part::kFontXml:
      fontXmlFound = 1;
      info->fontXml->Create();
      Create_FontXml(info->fontXml, path);
      break;
    case Part::kFieldXml:
      info->fieldXml->Create();
      Create_FieldXml(info->fieldXml, path);
      break;
    case Part::kSettingsXml:
      settingsXmlFound = 1;
      info->settingsXml->Create();
      Create_SettingsXml(info->settingsXml, path);
      break;
    case Part::kSettingsXmlRels:
      info->settingsXmlRels->Create();
      Create_SettingsXmlRels(info->settingsXmlRels, path);
      break;
    case Part::kStylesXml:
      stylesXmlFound = 1;
      info->stylesXml->Create();
      Create_StylesXml(info->stylesXml, path);
      break;
    case Part::kNumberingXml:
      info->numberingXml->Create();
      Create_NumberingXml(info->numberingXml, path);
      break;
  }
}

MakeDCTManager::MakeDCTManager() : mImpl(new MakeDCTManagerImpl) {}

MakeDCTManager::~MakeDCTManager() {
  Destroy();
  delete mImpl;
}

// Starts afresh, so a second call frees the models of the first and earlier GetXMLInfo pointers
// become invalid. After a false result the models still exist, perhaps partly filled, until
// Destroy.
bool MakeDCTManager::Create(const char* workFolder) {
  Destroy();
  mImpl->self = this;
  XMLInfo* info = new XMLInfo{};
  info->vardoXml = new MakeDCTVardoXml;
  info->vardoXmlRels = new MakeDCTVardoXmlRels;
  info->masterXml = new MakeDCTMasterXml;
  info->masterXmlRels = new MakeDCTMasterXmlRels;
  info->fontXml = new MakeDCTFontXml;
  info->fieldXml = new MakeDCTFieldXml;
  info->settingsXml = new MakeDCTSettingsXml;
  info->settingsXmlRels = new MakeDCTSettingsXmlRels;
  info->stylesXml = new MakeDCTStylesXml;
  info->numberingXml = new MakeDCTNumberingXml;
  mImpl->info = info;

  if (!workFolder || !*workFolder) return false;
  std::string root(workFolder);
  while (root.size() > 1 && root.back() == '/') root.pop_back();
  // With "/tmp/n//" the root is "/tmp/n" and the media folder "/tmp/n/vardo/". The final slash is
  // needed because relationship targets are appended directly.
  std::string media = root == "/" ? "/vardo/" : root + "/vardo/";
  if (media.size() > kPathLimit) return false;
  std::memcpy(info->mMediaDirPath, media.c_str(), media.size() + 1);
  // Empty for "/", so that adding "/" gives the right prefix in both cases.
  mImpl->workRoot = root == "/" ? std::string() : root;

  getFileNameInFolder(root.c_str());
  return mImpl->vardoXmlFound && mImpl->vardoXmlRelsFound && mImpl->fontXmlFound &&
         mImpl->settingsXmlFound && mImpl->stylesXmlFound;
}

void MakeDCTManager::getFileNameInFolder(const char* folder) {
  if (!folder || !mImpl->info) return;
  DIR* dir = opendir(folder);
  if (!dir) return;
  std::string base(folder);
  while (!base.empty() && base.back() == '/') base.pop_back();
  while (struct dirent* entry = readdir(dir)) {
    const char* name = entry->d_name;
    if (std::strcmp(name, ".") == 0 || std::strcmp(name, "..") == 0) continue;
    std::string path = base + "/" + name;
    // A path too long for the buffers is left out, and for a folder everything below it too.
    if (path.size() > kPathLimit) continue;
    struct stat st;
    // lstat does not follow symbolic links, so a link counts as neither folder nor regular file
    // and is skipped; the walk is not led out of the work folder or into a loop by one.
    if (lstat(path.c_str(), &st) != 0) continue;
    if (S_ISDIR(st.st_mode)) {
      getFileNameInFolder(path.c_str());
    } else if (S_ISREG(st.st_mode)) {
      // The marker is searched only behind the root, or a work folder with "_coverimage_" in its
      // own name would turn every file into a cover. For the root "/tmp/n" the prefix is 7
      // characters.
      size_t prefix = mImpl->workRoot.size() + 1;
      bool inside = path.size() > prefix && path.compare(0, prefix, mImpl->workRoot + "/") == 0;
      if (inside && path.find("_coverimage_", prefix) != std::string::npos) {
        std::memcpy(mImpl->info->mCoverImagePath, path.c_str(), path.size() + 1);
      } else {
        RequestXMLParser(path.c_str());
      }
    }
  }
  closedir(dir);
}

// Ignores paths outside the work folder and files that match no known part.
void MakeDCTManager::RequestXMLParser(const char* path) {
  if (!path || !mImpl->info) return;
  std::string prefix = mImpl->workRoot + "/";
  size_t length = std::strlen(path);
  if (length <= prefix.size() || std::strncmp(path, prefix.c_str(), prefix.size()) != 0) return;
  const char* relative = path + prefix.size();
  for (const auto& known : kParts) {
    if (std::strcmp(relative, known.path) != 0) continue;
    struct stat st;
    // Holds a path passed in directly to the same no-links rule as the walk.
    if (lstat(path, &st) != 0 || !S_ISREG(st.st_mode)) return;
    mImpl->Read(known.part, path);
    return;
  }
}

// Can be called repeatedly, since the info pointer is nulled. Flags and root are reset as well, or
// the next Create could count parts found in the previous note.
void MakeDCTManager::Destroy() {
  XMLInfo* info = mImpl->info;
  if (info) {
    info->vardoXml->Destroy();
    info->vardoXmlRels->Destroy();
    info->masterXml->Destroy();
    info->masterXmlRels->Destroy();
    info->fontXml->Destroy();
    info->fieldXml->Destroy();
    info->settingsXml->Destroy();
    info->settingsXmlRels->Destroy();
    info->stylesXml->Destroy();
    info->numberingXml->Destroy();
    delete info->vardoXml;
    delete info->vardoXmlRels;
    delete info->masterXml;
    delete info->masterXmlRels;
    delete info->fontXml;
    delete info->fieldXml;
    delete info->settingsXml;
    delete info->settingsXmlRels;
    delete info->stylesXml;
    delete info->numberingXml;
    delete info;
  }
  mImpl->info = nullptr;
  mImpl->vardoXmlFound = mImpl->vardoXmlRelsFound = mImpl->fontXmlFound = 0;
  mImpl->settingsXmlFound = mImpl->stylesXmlFound = 0;
  mImpl->workRoot.clear();
}

XMLInfo* MakeDCTManager::GetXMLInfo() const { return mImpl->info; }

bool MakeDCTManager::IsVardoXmlFound() const { return mImpl->vardoXmlFound; }
bool MakeDCTManager::IsVardoXmlRelsFound() const { return mImpl->vardoXmlRelsFound; }
bool MakeDCTManager::IsFontXmlFound() const { return mImpl->fontXmlFound; }
bool MakeDCTManager::IsSettingsXmlFound() const { return mImpl->settingsXmlFound; }
bool MakeDCTManager::IsStylesXmlFound() const { return mImpl->stylesXmlFound; }

}  // namespace Zent
