// The attach context of a page for the record targets: a pen-name table and a
// media-file manager over a note folder below the working folder.
#pragma once

#include <stdlib.h>
#include <sys/stat.h>

#include <string>

#include "base/String.h"
#include "content/MediaFileManager.h"
#include "content/ReservedData.h"
#include "content/StringIDManager.h"

namespace zent_fuzz {

struct PageContext : Zent::ReservedData {
  explicit PageContext(const char* mediaDir = "media") {
    noteWidth = 800;
    noteHeight = 1200.0f;
    objectListener = new Zent::ObjectListenerTable();
    indexListener = new Zent::IndexListenerTable();
    if (!table.Construct()) abort();
    stringIdManager = &table;
    // The manager keeps its files in the "media" folder of the note folder it is given.
    mkdir(mediaDir, 0700);
    mkdir((std::string(mediaDir) + "/media").c_str(), 0700);
    Zent::String dir;
    if (!dir.Construct(mediaDir) || !media.Construct(&dir)) abort();
    mediaFileManager = &media;
  }
  long address() { return reinterpret_cast<long>(static_cast<Zent::ReservedData*>(this)); }
  Zent::StringIDManager table;
  Zent::MediaFileManager media;
};

// Format versions the readers tell apart, newest first.
constexpr unsigned int kFormatVersions[] = {25, 24, 23, 22, 21, 20, 19, 18, 17, 16,
                                            15, 14, 13, 12, 9,  8,  7,  6,  5,  1};
constexpr int kRotations[] = {0, 90, 180, 270, -90, -180, -270, 45};
constexpr float kScales[] = {1.0f, 2.0f, 0.5f, 0.0f, 1e30f};

}  // namespace zent_fuzz
