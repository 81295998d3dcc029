// Generated screen content for encoder tests and benchmarks: R, G, B, A
// pixels with a flat desktop, a title bar, lines of text, buttons and a
// repeated icon, a gradient panel and a photo-like noisy panel, and a
// translucent overlay. Deterministic for a given size and seed.
#ifndef SCREENCODEC_TESTS_WEXLE_SCREEN_CONTENT_H_
#define SCREENCODEC_TESTS_WEXLE_SCREEN_CONTENT_H_

#include <cstdint>
#include <cstring>
#include <vector>

namespace wexle_test {

struct Rgba {
  int w = 0, h = 0;
  std::vector<uint8_t> px;  // w * h * 4 bytes, rows of w pixels

  Rgba() = default;
  Rgba(int width, int height) : w(width), h(height), px(static_cast<size_t>(width) * height * 4) {}
  uint8_t* At(int x, int y) { return px.data() + (static_cast<size_t>(y) * w + x) * 4; }
  void Set(int x, int y, uint8_t r, uint8_t g, uint8_t b, uint8_t a = 255) {
    if (x < 0 || y < 0 || x >= w || y >= h) return;
    uint8_t* p = At(x, y);
    p[0] = r, p[1] = g, p[2] = b, p[3] = a;
  }
  void Fill(int x0, int y0, int x1, int y1, uint8_t r, uint8_t g, uint8_t b, uint8_t a = 255) {
    for (int y = y0; y < y1; ++y) {
      for (int x = x0; x < x1; ++x) Set(x, y, r, g, b, a);
    }
  }
};

inline uint32_t NextRand(uint32_t* s) {
  *s = *s * 1664525u + 1013904223u;
  return *s >> 8;
}

// A 6 x 9 glyph bitmap for character code c (pseudo-random strokes).
inline uint64_t Glyph(int c) {
  uint32_t s = 0x9E37u + static_cast<uint32_t>(c) * 7919u;
  uint64_t bits = 0;
  for (int i = 0; i < 54; ++i) {
    if (NextRand(&s) % 3 == 0) bits |= uint64_t{1} << i;
  }
  return bits;
}

inline void DrawText(Rgba* img, int x0, int y0, const char* text, uint8_t shade) {
  for (int i = 0; text[i] != 0; ++i) {
    if (text[i] == ' ') continue;
    const uint64_t g = Glyph(text[i]);
    for (int k = 0; k < 54; ++k) {
      if ((g >> k) & 1) img->Set(x0 + i * 7 + k % 6, y0 + k / 6, shade, shade, shade);
    }
  }
}

inline Rgba ScreenContent(int w, int h, uint32_t seed = 1) {
  Rgba img(w, h);
  img.Fill(0, 0, w, h, 236, 236, 240);              // desktop
  img.Fill(0, 0, w, 24 < h ? 24 : h, 40, 80, 160);  // title bar
  DrawText(&img, 6, 8, "WEXLOR EDIT VIEW", 250);
  // Text panel: lines that repeat words, so whole CBs repeat.
  const char* lines[] = {"the quick brown fox", "jumps over the lazy dog", "the quick brown fox",
                         "screen content codec"};
  for (int l = 0; 40 + l * 14 < h / 2; ++l) DrawText(&img, 8, 40 + l * 14, lines[l % 4], 20);
  // Buttons with borders, and a 16 x 16 icon repeated on the CB grid.
  for (int b = 0; b < 4; ++b) {
    const int x0 = w / 2 + b * 40, y0 = 36;
    img.Fill(x0, y0, x0 + 34, y0 + 18, 200, 200, 210);
    img.Fill(x0, y0, x0 + 34, y0 + 1, 90, 90, 100);
    img.Fill(x0, y0 + 17, x0 + 34, y0 + 18, 90, 90, 100);
  }
  for (int i = 0; i < 6; ++i) {
    const int x0 = 16 * (i * 2), y0 = 16 * ((h / 2) / 16);
    for (int y = 0; y < 16; ++y) {
      for (int x = 0; x < 16; ++x) {
        const bool ring = (x - 8) * (x - 8) + (y - 8) * (y - 8) < 40;
        img.Set(x0 + x, y0 + y, ring ? 230 : 30, ring ? 120 : 30, ring ? 20 : 60);
      }
    }
  }
  // Gradient panel and a noisy photo-like panel in the lower half.
  const int gy = h / 2 + 20;
  for (int y = gy; y < h; ++y) {
    for (int x = 0; x < w / 2; ++x) {
      img.Set(x, y, static_cast<uint8_t>(x * 2), static_cast<uint8_t>(y),
              static_cast<uint8_t>(128 + x - y));
    }
  }
  uint32_t s = seed;
  for (int y = gy; y < h; ++y) {
    for (int x = w / 2; x < w; ++x) {
      const uint32_t n = NextRand(&s);
      img.Set(x, y, static_cast<uint8_t>(100 + (n & 63) + x / 4),
              static_cast<uint8_t>(90 + ((n >> 6) & 63)),
              static_cast<uint8_t>(60 + ((n >> 12) & 63) + y / 8));
    }
  }
  // A translucent overlay in the middle.
  for (int y = h / 3; y < h / 3 + 20 && y < h; ++y) {
    for (int x = w / 4; x < w / 4 + 40 && x < w; ++x)
      img.At(x, y)[3] = static_cast<uint8_t>(128 + (x & 15));
  }
  return img;
}

// Natural content: a photo-like scene of smooth waves and soft noise, or a
// pure gradient, optionally with lines of text over it; alpha varies
// smoothly across the picture with a soft round hole.
enum NaturalKind { kPhoto, kGradient, kPhotoText };

inline Rgba NaturalContent(int w, int h, NaturalKind kind, uint32_t seed = 3) {
  Rgba img(w, h);
  uint32_t s = seed * 2654435761u + 1;
  for (int y = 0; y < h; ++y) {
    for (int x = 0; x < w; ++x) {
      int r, g, b;
      if (kind == kGradient) {
        r = x * 255 / (w > 1 ? w - 1 : 1);
        g = y * 255 / (h > 1 ? h - 1 : 1);
        b = (x + y) * 255 / (w + h);
      } else {
        // Low-frequency waves of a few scales stand in for scene content.
        const int wave = ((x * 7 + y * 3) % 180) - 90;
        const int swell = ((x / 9 + y / 13) % 40) - 20;
        const int n = static_cast<int>(NextRand(&s) % 11) - 5;
        r = 128 + wave / 2 + swell + n;
        g = 110 + wave / 3 - swell / 2 + (y & 63) / 4 + n;
        b = 90 + swell * 2 + (x & 127) / 5 - n;
      }
      const int dx = x - w / 2, dy = y - h / 2;
      const int d2 = dx * dx + dy * dy;
      const int hole = d2 < (h * h) / 25 ? 128 : 0;
      const int a = 255 - (x * 64) / (w > 1 ? w : 1) - hole;
      auto clip = [](int v) { return static_cast<uint8_t>(v < 0 ? 0 : v > 255 ? 255 : v); };
      img.Set(x, y, clip(r), clip(g), clip(b), clip(a));
    }
  }
  if (kind == kPhotoText) {
    for (int l = 0; 12 + l * 24 < h - 12; ++l) DrawText(&img, 12 + (l % 4) * 9, 12 + l * 24,
                                                        "photo caption text", 250);
  }
  return img;
}

// The same content moved up by `lines` rows (rows from below come from a
// second generation with another seed), as a scrolled window shows it.
inline Rgba Scrolled(const Rgba& src, int lines, uint32_t seed = 7) {
  Rgba out = ScreenContent(src.w, src.h, seed);
  for (int y = 0; y + lines < src.h; ++y) {
    std::memcpy(out.At(0, y), src.px.data() + (static_cast<size_t>(y + lines) * src.w) * 4,
                static_cast<size_t>(src.w) * 4);
  }
  return out;
}

}  // namespace wexle_test

#endif  // SCREENCODEC_TESTS_WEXLE_SCREEN_CONTENT_H_
