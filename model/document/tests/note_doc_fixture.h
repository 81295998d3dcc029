// Small fixtures of the note document tests.
#pragma once

#include <zent_test/png_fixture.h>

#include <string>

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

}  // namespace note_doc_fixture
