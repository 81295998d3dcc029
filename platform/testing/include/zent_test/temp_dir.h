// A fresh folder under the system's temporary directory, removed with
// everything in it (links are removed, never followed) when the object dies.
#pragma once

#include <string>
#include <vector>

namespace zent_test {

class TempDir {
 public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;

  const std::string& path() const { return path_; }
  // path() + "/" + relative
  std::string Sub(const std::string& relative) const;
  // Writes a file (creating parent folders) and returns its full path.
  std::string WriteFile(const std::string& relative, const std::string& bytes) const;

 private:
  std::string path_;
};

// Reads a whole file; empty when it cannot be read.
std::string ReadFile(const std::string& path);

// The names in a folder, "." and ".." left out, in the order the folder lists them;
// empty when it cannot be opened.
std::vector<std::string> ListNames(const std::string& dir);

// True when something stands at path: a file, a folder, or a link (even one that
// points nowhere, which is never followed).
bool Exists(const std::string& path);

// The relative paths of everything below root ("dir/" for folders; a link to a
// folder is not one), sorted.
std::vector<std::string> ListTree(const std::string& root);

}  // namespace zent_test
