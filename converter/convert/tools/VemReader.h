// Reads a stored VEM note back with the engine, for the sample run and the
// tests: the archive is unpacked into a scratch folder, the page order read, and
// each page file loaded into a page attached to a read-only context, so that
// every object comes back through its own record reader.
//
// Only what a conversion writes is described: pages (size, tags, background
// mode), objects by kind with their rectangles, texts, spans, the extra data
// keys the converter sets, and the media and attached files by name.
#pragma once

#include <functional>
#include <map>
#include <string>
#include <vector>

namespace Zent {
class ObjectBase;
}

namespace vem {

struct Object {
  int type = 0;  // ObjectBase::Type
  float left = 0, top = 0, right = 0, bottom = 0;
  float rotation = 0;
  std::map<std::string, int> ints;              // the converter's extra ints present
  std::map<std::string, std::string> strings;   // and its extra strings
  // Text boxes.
  std::string text;  // UTF-8
  int spanCount = 0;
  std::vector<std::string> spans;  // "type start end value" per span
  bool readOnly = false;
  unsigned long backgroundColor = 0;
  float lineBorderWidth = 0;
  // Strokes.
  unsigned long strokeColor = 0;
  float penSize = 0;
  std::string penName;
  int pointCount = 0;
  bool replayOnly = false;
  // Images.
  int borderType = 0;
  // Containers.
  std::vector<Object> children;
};

struct Page {
  std::string id;
  int width = 0, height = 0;
  int tagCount = 0;
  std::vector<Object> objects;
};

struct Note {
  bool locked = false;
  bool favourite = false;
  std::vector<std::string> members;  // the archive's files, relative, sorted
  std::string appName;
  // The note's extra data that the converter sets.
  std::map<std::string, int> ints;
  std::map<std::string, std::vector<std::string>> arrays;
  std::vector<Page> pages;
};

// Called with the page index and each top-level object of the page while the
// page is loaded, for a closer look than Object gives.
using ObjectVisitor = std::function<void(int page, Zent::ObjectBase* object)>;

// Reads vemPath (with password for a locked note; null for none), unpacking it
// under scratchDir (made and removed here). False with a reason in *error.
bool Read(const std::string& vemPath, const char* password, const std::string& scratchDir,
          Note* note, std::string* error, const ObjectVisitor& visit = nullptr);

// A stable text listing of what Read found.
std::string Describe(const Note& note);

}  // namespace vem
