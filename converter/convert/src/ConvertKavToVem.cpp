#include "convert/ConvertKavToVem.h"

#include <kav/UnzipKAV.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>

namespace Zent {

namespace {

// minizip's parameter error, the unpacker's answer to unusable arguments.
constexpr int kParamError = -102;

// The folder where the note's cache folders are made under workDir.
constexpr char kSdkFolder[] = "ZentSDK30";

bool IsRefusedBaseName(const std::string& base) {
  if (base.empty() || base == "." || base == ".." || base == kSdkFolder) return true;
  // A Java NUL reaches us as the two bytes C0 80.
  return base.find('\0') != std::string::npos || base.find("\xC0\x80") != std::string::npos;
}

// Removes whatever stands at the path: a folder with its contents, or a file or
// link itself (a link is never followed).
void RemoveLeftover(const std::string& path) {
  std::string plain = path;
  while (plain.size() > 1 && plain.back() == '/') plain.pop_back();
  struct stat st;
  if (::lstat(plain.c_str(), &st) != 0) return;
  if (S_ISDIR(st.st_mode)) {
    UnzipKAV::RemoveCachFolder(plain.c_str());
  } else {
    ::unlink(plain.c_str());
  }
}

}  // namespace

ConvertKavToVem::ConvertKavToVem() = default;

ConvertKavToVem::~ConvertKavToVem() { Destroy(); }

bool ConvertKavToVem::Create(const char* kavPath, const char* workDir) {
  if (!kavPath || !workDir || manager_) return false;
  std::string kav(kavPath);
  std::string work(workDir);
  if (kav.size() >= kMaxPath || work.empty()) return false;

  size_t slash = kav.rfind('/');
  std::string dir = slash == std::string::npos ? std::string() : kav.substr(0, slash);
  std::string name = slash == std::string::npos ? kav : kav.substr(slash + 1);
  // The name less its extension; a name of fewer than four characters whole.
  std::string base = name.size() < 4 ? name : name.substr(0, name.size() - 4);
  if (IsRefusedBaseName(base)) return false;
  std::string folder = work + "/" + base + "/";
  if (folder.size() > kMaxPath - 1) return false;

  manager_ = new MakeDCTManager();
  kavPath_ = kav;
  dir_ = dir;
  name_ = name;
  work_ = folder;
  return true;
}

bool ConvertKavToVem::ConvertManager(const char* password) {
  if (unzip(password) != 0) return false;
  return XMLParserStart();
}

int ConvertKavToVem::unzip(const char* password) {
  if (!manager_) return kParamError;
  RemoveLeftover(work_);
  return UnzipKAV::unzip(kavPath_.c_str(), work_.c_str(), password);
}

bool ConvertKavToVem::XMLParserStart() {
  if (!manager_) return false;
  return manager_->Create(work_.c_str());
}

XMLInfo* ConvertKavToVem::GetXMLInfo() const { return manager_ ? manager_->GetXMLInfo() : nullptr; }

void ConvertKavToVem::Destroy() {
  if (!manager_) return;
  manager_->Destroy();
  delete manager_;
  manager_ = nullptr;
  RemoveLeftover(work_);
}

}  // namespace Zent
