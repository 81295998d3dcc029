// The picture classes a note hands the codec, generated: pen ink and shapes
// with anti-aliased alpha edges on a transparent background, a text page, a
// scrolled chat, a UI screenshot (wexle_test::ScreenContent) and photo-like
// pictures (wexle_test::NaturalContent). Deterministic for a given size and
// seed; the codec's digest table is made from them, so a change here changes
// every digest in it.
#ifndef SCREENCODEC_TESTS_CODEC_CONTENT_CLASSES_H_
#define SCREENCODEC_TESTS_CODEC_CONTENT_CLASSES_H_

#include <cmath>
#include <cstdint>

#include "tests/wexle_screen_content.h"

namespace codec_test {

using wexle_test::Rgba;

// Covers pixel (x, y) with colour (r, g, b) at coverage c (0..255): alpha is
// the union of what is already there and c, colour is blended by coverage.
inline void Cover(Rgba* img, int x, int y, int r, int g, int b, int c) {
  if (x < 0 || y < 0 || x >= img->w || y >= img->h || c <= 0) return;
  uint8_t* p = img->At(x, y);
  const int a = p[3];
  const int na = a + c - a * c / 255;
  auto mix = [&](int old_v, int new_v) {
    return static_cast<uint8_t>(na == 0 ? 0 : (old_v * a * (255 - c) / 255 + new_v * c) / na);
  };
  p[0] = mix(p[0], r);
  p[1] = mix(p[1], g);
  p[2] = mix(p[2], b);
  p[3] = static_cast<uint8_t>(na > 255 ? 255 : na);
}

// A round pen dot of radius `rad` (in 1/16 pixel) at (cx, cy) (in 1/16
// pixel), its edge anti-aliased over one pixel.
inline void Dot(Rgba* img, int cx, int cy, int rad, int r, int g, int b) {
  const int x0 = (cx - rad) / 16 - 1, x1 = (cx + rad) / 16 + 1;
  const int y0 = (cy - rad) / 16 - 1, y1 = (cy + rad) / 16 + 1;
  for (int y = y0; y <= y1; ++y) {
    for (int x = x0; x <= x1; ++x) {
      const int dx = x * 16 + 8 - cx, dy = y * 16 + 8 - cy;
      // Distance from the centre in 1/16 pixel (a correctly rounded square
      // root, so the same on every machine).
      const int d = static_cast<int>(std::sqrt(static_cast<double>(dx * dx + dy * dy)));
      const int inside = rad - d;  // > 0 inside
      const int c = inside >= 8 ? 255 : inside <= -8 ? 0 : (inside + 8) * 255 / 16;
      Cover(img, x, y, r, g, b, c);
    }
  }
}

// A pen stroke along a polyline of points in whole pixels.
inline void Stroke(Rgba* img, const int* pts, int n, int width16, int r, int g, int b) {
  for (int i = 0; i + 1 < n; ++i) {
    const int ax = pts[2 * i] * 16, ay = pts[2 * i + 1] * 16;
    const int bx = pts[2 * i + 2] * 16, by = pts[2 * i + 3] * 16;
    const int steps = ((bx > ax ? bx - ax : ax - bx) + (by > ay ? by - ay : ay - by)) / 24 + 1;
    for (int s = 0; s <= steps; ++s) {
      Dot(img, ax + (bx - ax) * s / steps, ay + (by - ay) * s / steps, width16 / 2, r, g, b);
    }
  }
}

// Handwriting-like ink and a few drawn shapes on a fully transparent
// background: the alpha plane is 0 outside the strokes and ramps at their
// edges.
inline Rgba InkOnTransparent(int w, int h, uint32_t seed = 5) {
  Rgba img(w, h);  // all zero: transparent black
  uint32_t s = seed;
  // Lines of "handwriting": wavy strokes across the width.
  for (int line = 0; 20 + line * 40 < h; ++line) {
    const int base = 20 + line * 40;
    int pts[2 * 24];
    int n = 0;
    for (int x = 8; x < w - 8 && n < 24; x += 12 + static_cast<int>(wexle_test::NextRand(&s) % 9)) {
      pts[2 * n] = x;
      pts[2 * n + 1] = base + static_cast<int>(wexle_test::NextRand(&s) % 17) - 8;
      ++n;
    }
    const int shade = static_cast<int>(wexle_test::NextRand(&s) % 3);
    Stroke(&img, pts, n, 40, shade == 0 ? 20 : 10, shade == 1 ? 60 : 20, shade == 2 ? 180 : 30);
  }
  // A filled circle, a ring and a rectangle outline.
  Dot(&img, w * 16 / 3, h * 16 / 2, (w < h ? w : h) * 16 / 6, 230, 80, 40);
  const int ring[] = {w / 2, h / 4, w * 3 / 4, h / 4, w * 3 / 4, h / 2, w / 2, h / 2, w / 2, h / 4};
  Stroke(&img, ring, 5, 56, 40, 160, 60);
  return img;
}

// A text page: black lines of text in paragraphs on white, with margins.
inline Rgba TextPage(int w, int h) {
  Rgba img(w, h);
  img.Fill(0, 0, w, h, 255, 255, 255);
  const char* words[] = {"lorem ipsum dolor sit", "amet consectetur adipiscing", "elit sed do",
                         "eiusmod tempor incididunt", "ut labore et dolore"};
  int y = 24;
  for (int line = 0; y + 10 < h - 16; ++line) {
    if (line % 7 == 6) {
      y += 14;  // paragraph break
      continue;
    }
    int x = 24 + (line % 7 == 0 ? 24 : 0);
    for (int k = 0; x + 7 * 20 < w - 24; ++k) {
      const char* word = words[(line * 3 + k) % 5];
      wexle_test::DrawText(&img, x, y, word, 16);
      int len = 0;
      while (word[len] != 0) ++len;
      x += (len + 1) * 7;
    }
    y += 15;
  }
  return img;
}

// A chat window scrolled by `scroll` rows: bubbles on the left and the right
// with lines of text, a coloured header bar and an input bar.
inline Rgba Chat(int w, int h, int scroll = 0) {
  Rgba img(w, h);
  img.Fill(0, 0, w, h, 245, 242, 238);
  const char* lines[] = {"see you at noon", "ok the plan works", "sending the file now",
                         "thanks a lot", "where is the note"};
  for (int m = 0;; ++m) {
    const int top = 64 + m * 70 - scroll;
    if (top > h) break;
    const bool mine = m % 3 == 1;
    const int bw = w * 3 / 5;
    const int x0 = mine ? w - bw - 12 : 12;
    const int rows = 1 + m % 3;
    const int bh = 10 + rows * 14;
    if (top + bh >= 0) {
      img.Fill(x0, top, x0 + bw, top + bh, mine ? 210 : 255, mine ? 245 : 255, mine ? 200 : 255);
      for (int k = 0; k < 3; ++k) {  // rounded corners
        img.Fill(x0, top + k, x0 + 3 - k, top + k + 1, 245, 242, 238);
        img.Fill(x0 + bw - 3 + k, top + k, x0 + bw, top + k + 1, 245, 242, 238);
      }
      for (int r = 0; r < rows; ++r) {
        wexle_test::DrawText(&img, x0 + 8, top + 6 + r * 14, lines[(m + r) % 5], 30);
      }
    }
  }
  img.Fill(0, 0, w, 48, 0, 120, 110);
  wexle_test::DrawText(&img, 16, 20, "GROUP CHAT", 250);
  img.Fill(0, h - 40 > 0 ? h - 40 : 0, w, h, 255, 255, 255);
  img.Fill(0, h - 41 > 0 ? h - 41 : 0, w, h - 40 > 0 ? h - 40 : 0, 200, 200, 200);
  return img;
}

// The classes by number, for tables of cases.
enum ContentClass { kInk, kTextPage, kChat, kScreenshot, kPhoto, kPhotoText, kClassCount };

inline const char* ClassName(int c) {
  static const char* const names[] = {"ink", "text", "chat", "screen", "photo", "phototext"};
  return c >= 0 && c < kClassCount ? names[c] : "?";
}

inline Rgba MakeClass(int c, int w, int h) {
  switch (c) {
    case kInk:
      return InkOnTransparent(w, h);
    case kTextPage:
      return TextPage(w, h);
    case kChat:
      return Chat(w, h, 23);
    case kScreenshot:
      return wexle_test::ScreenContent(w, h);
    case kPhoto:
      return wexle_test::NaturalContent(w, h, wexle_test::kPhoto);
    default:
      return wexle_test::NaturalContent(w, h, wexle_test::kPhotoText);
  }
}

}  // namespace codec_test

#endif  // SCREENCODEC_TESTS_CODEC_CONTENT_CLASSES_H_
