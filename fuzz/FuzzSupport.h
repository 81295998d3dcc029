// Shared pieces of the fuzz targets.
//
// Every target runs in a working folder of its own (the current directory, which
// scripts/fuzz.sh makes for it; one process per folder) and writes only below it: the input file, and
// for the unpacking targets a fresh destination folder. After each input the
// unpacking targets check that nothing appeared beside what they made, so a
// write outside the destination is a finding like any crash.
#pragma once

#include <dirent.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zent/log_sink.h>

#include <initializer_list>
#include <string>
#include <vector>

namespace zent_fuzz {

// The engine logs every refusal; the copies to stderr would only slow the runs.
inline void QuietLog() { zent_log_set_quiet(1); }

inline void WriteFileOrDie(const std::string& path, const uint8_t* data, size_t size) {
  FILE* f = fopen(path.c_str(), "wb");
  if (!f) {
    perror(path.c_str());
    abort();
  }
  if (size > 0 && fwrite(data, 1, size, f) != size) abort();
  if (fclose(f) != 0) abort();
}

// Deletes a tree without following links.
inline void RemoveTree(const std::string& path) {
  struct stat st;
  if (lstat(path.c_str(), &st) != 0) return;
  if (S_ISDIR(st.st_mode)) {
    // Folders the input made unreadable or unwritable must still go.
    chmod(path.c_str(), 0700);
    if (DIR* dir = opendir(path.c_str())) {
      std::vector<std::string> names;
      while (struct dirent* e = readdir(dir)) {
        if (strcmp(e->d_name, ".") != 0 && strcmp(e->d_name, "..") != 0) names.push_back(e->d_name);
      }
      closedir(dir);
      for (const std::string& n : names) RemoveTree(path + "/" + n);
    }
    rmdir(path.c_str());
  } else {
    unlink(path.c_str());
  }
}

// Aborts (a finding) when the folder holds an entry that is not one of the
// allowed names: something was written outside its destination. One process
// works in each folder.
inline void CheckNothingElse(const std::string& folder, std::initializer_list<std::string> allowed) {
  DIR* dir = opendir(folder.c_str());
  if (!dir) return;
  while (struct dirent* e = readdir(dir)) {
    std::string name = e->d_name;
    if (name == "." || name == "..") continue;
    bool ok = false;
    for (const std::string& a : allowed) ok = ok || name == a;
    if (!ok) {
      fprintf(stderr, "fuzz: \"%s\" appeared in %s, outside the destination\n", name.c_str(),
              folder.c_str());
      abort();
    }
  }
  closedir(dir);
}

// Knob bytes at the start of an input: each takes one byte (0 when the input is
// spent), so every input is valid.
class Knobs {
 public:
  Knobs(const uint8_t* data, size_t size) : data_(data), size_(size) {}
  uint8_t Byte() {
    if (pos_ >= size_) return 0;
    return data_[pos_++];
  }
  template <class T, size_t N>
  T Pick(const T (&table)[N]) {
    return table[Byte() % N];
  }
  const uint8_t* rest() const { return data_ + pos_; }
  size_t rest_size() const { return size_ - pos_; }

 private:
  const uint8_t* data_;
  size_t size_;
  size_t pos_ = 0;
};

}  // namespace zent_fuzz

