/*
 * Turns a relationship id such as "rId2" into the path of a file below the media folder. The
 * digits are a 1-based position in the parsed list, not a key compared with stored ids. Resolving
 * applies the path rules, checking also demands that the file exists, and the two logging entry
 * points pick the list to use. A failed lookup leaves an empty string in a usable output buffer.
 */
#include "legacy/RelationshipLookup.h"

#include <android/log.h>
#include <sys/stat.h>

#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>

#include "ModelText.h"

namespace Zent {

namespace {

constexpr size_t kPathLimit = 511;

// A target may only name a file below the media folder, spelled plainly.
bool IsPlainRelativeTarget(std::string_view target) {
  if (target.empty() || target.front() == '/') return false;
  if (target.find('\\') != std::string_view::npos) return false;
  size_t start = 0;
  // A segment is refused only when it is exactly "..", so "a/../b" fails and "a..b/c" passes.
  while (start <= target.size()) {
    size_t slash = target.find('/', start);
    size_t end = slash == std::string_view::npos ? target.size() : slash;
    if (target.substr(start, end - start) == "..") return false;
    if (slash == std::string_view::npos) break;
    start = slash + 1;
  }
  return true;
}

std::string RealPath(const std::string& path) {
  char resolved[PATH_MAX];
  if (!realpath(path.c_str(), resolved)) return std::string();
  return resolved;
}

// Strictly below: "/w/note2" is not within "/w/note", because the character after the prefix must
// be a slash. The root must not be empty, which the caller has tested.
bool IsWithin(const std::string& path, const std::string& root) {
  return path.size() > root.size() && path.compare(0, root.size(), root) == 0 &&
         (root.back() == '/' || path[root.size()] == '/');
}

// The real path of the file, or of the deepest folder of it that exists, must
// lie within the work folder (the media folder less its "vardo/").
bool StaysInWorkFolder(const std::string& media, const std::string& path) {
  std::string work = media.substr(0, media.size() - std::strlen("vardo/"));
  std::string root = RealPath(work.empty() ? std::string("/") : work);
  if (root.empty()) return false;
  std::string probe = path;
  // Climbs from the path to its parent folders until one exists, so a target whose file is missing
  // can still be judged.
  for (;;) {
    std::string real = RealPath(probe);
    // Resolving to the work folder itself is accepted only for a parent folder, not for the
    // target.
    if (!real.empty()) return real == root ? probe != path : IsWithin(real, root);
    size_t slash = probe.find_last_of('/');
    if (slash == std::string::npos || slash == 0) return false;
    probe.resize(slash);
  }
}

}  // namespace

bool ResolveRelationship(const XMLInfo* info, const MakeDCTRelsXml* rels, const char* rId,
                         char* path, size_t size) {
  if (!path || size == 0) return false;
  path[0] = '\0';
  if (!info || !rels || !rId) return false;
  const auto& list = rels->GetRelationships();
  int n = ModelText::DecimalFrom(rId, 3);
  if (n <= 0 || static_cast<size_t>(n) > list.size()) return false;
  const char* target = list[n - 1].target;
  if (!IsPlainRelativeTarget(target)) return false;
  std::string media(info->mMediaDirPath);
  std::string full = media + target;
  // One byte is kept for the terminator: a 512-byte buffer allows 511 characters, a 100-byte one
  // 99.
  size_t limit = size - 1 < kPathLimit ? size - 1 : kPathLimit;
  // The length test must come before the work-folder check, which subtracts six from this size.
  if (media.size() < std::strlen("vardo/") || full.size() > limit) return false;
  if (!StaysInWorkFolder(media, full)) return false;
  std::memcpy(path, full.c_str(), full.size() + 1);
  return true;
}

bool CheckRelationship(const XMLInfo* info, const MakeDCTRelsXml* rels, const char* rId, char* path,
                       size_t size) {
  if (!ResolveRelationship(info, rels, rId, path, size)) return false;
  if (check_exist_file(path)) return true;
  path[0] = '\0';
  return false;
}

bool CheckVardoXmlRels(const XMLInfo* info, const char* rId, char* path, size_t size) {
  bool resolved = CheckRelationship(info, info ? info->vardoXmlRels : nullptr, rId, path, size);
  __android_log_print(ANDROID_LOG_INFO, nullptr,
                      "CheckVardoXmlRels rId = %s, mMediaDirPath = %s, path = %s", rId ? rId : "",
                      info ? info->mMediaDirPath : "", path ? path : "");
  return resolved;
}

bool CheckMasterXmlRels(const XMLInfo* info, const char* rId, char* path, size_t size) {
  // Cleared here because an empty id returns before ResolveRelationship could do it.
  if (path && size) path[0] = '\0';
  if (!rId || !*rId) return false;
  bool resolved = CheckRelationship(info, info ? info->masterXmlRels : nullptr, rId, path, size);
  __android_log_print(ANDROID_LOG_INFO, nullptr,
                      "CheckMasterXmlRels rId = %s, mMediaDirPath = %s, path = %s", rId,
                      info ? info->mMediaDirPath : "", path ? path : "");
  return resolved;
}

bool check_exist_file(const char* path) {
  if (!path || !*path) return false;
  FILE* file = std::fopen(path, "r");
  if (!file) return false;
  struct stat st;
  // On Linux a folder can be opened for reading too, so the type is tested as well.
  bool regular = fstat(fileno(file), &st) == 0 && S_ISREG(st.st_mode);
  std::fclose(file);
  return regular;
}

}  // namespace Zent
