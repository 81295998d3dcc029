// Small fixtures of the note document tests.
#pragma once

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <zent_test/png_fixture.h>
#include <zent_test/temp_dir.h>

#include <string>

#include "SharedStorage.h"
#include "base/String.h"
#include "base/System.h"
#include "document/ZentSdk.h"

namespace note_doc_fixture {

// A small 8-bit RGB PNG.
inline std::string Png(int width, int height) {
  std::string rgb;
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      rgb.append({static_cast<char>(x * 7), static_cast<char>(y * 5), '\x40'});
    }
  }
  return zent_test::RgbPng(width, height, rgb);
}

// A test with the engine started in a folder of its own: the shared storage root
// points into it, the system settings start fresh, and ZentSdk::Init has run on
// AppDir() for a 1080 x 1920 screen. A test that adds to SetUp or TearDown calls
// these first (SetUp) or last (TearDown).
class EngineTest : public ::testing::Test {
 protected:
  void SetUp() override {
    Zent::SetSharedStorageRootForTesting(temp_.Sub("sdcard").c_str());
    Zent::System::ResetForTesting();
    mkdir(AppDir().c_str(), 0777);
    Zent::String dir;
    dir.Construct(AppDir().c_str());
    ASSERT_TRUE(Zent::ZentSdk::Init(&dir, 1080, 1920, 100));
  }
  void TearDown() override { Zent::SetSharedStorageRootForTesting(nullptr); }

  std::string AppDir() const { return temp_.Sub("app"); }

  zent_test::TempDir temp_;
};

}  // namespace note_doc_fixture
