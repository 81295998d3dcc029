// Inter sequences: encode and decode speed and bytes per picture of moving
// content (a scrolled page, a window moving over a desktop, a panned photo)
// coded all-intra against inter pictures, at presets 3 and 5, on 1 and 4
// workers. Each iteration codes (or decodes) the whole sequence: a sequence
// header and kPictures pictures at QP 24.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstring>
#include <vector>

#include "tests/codec_test_pictures.h"
#include "tests/support/codec_test_pool.h"
#include "tests/wexle_screen_content.h"
#include "wexld.h"
#include "wexle.h"

namespace {

using wexle_test::Rgba;
using Bytes = std::vector<uint8_t>;

// Both sizes are multiples of 16, which gives 40 by 30 whole CBs.
constexpr int kW = 640, kH = 480, kPictures = 6;

// The values index the sequences in SequenceOf and the labels in kMotionNames and are passed as
// the benchmark's motion argument, so all three must keep the same order.
enum Motion { kScrolledPage, kMovingWindow, kPannedPhoto };

// The fixed seed makes every run code the same pixels. Nothing is clamped, so the terms must fit a
// byte: the waves add at most 80 either way and red's ramp about 34 at width 688, which keeps red
// within 40..235 before the small noise.
Rgba Photo(int w, int h) {
  Rgba img(w, h);
  uint32_t s = 12345;
  for (int y = 0; y < h; ++y) {
    for (int x = 0; x < w; ++x) {
      const double a = std::sin(x * 0.03) * 45 + std::cos(y * 0.02 + x * 0.01) * 35;
      const int n = static_cast<int>(wexle_test::NextRand(&s) % 7) - 3;
      img.Set(x, y, static_cast<uint8_t>(120 + a + x * 0.05 + n),
              static_cast<uint8_t>(110 + a * 0.8 + y * 0.1 + n),
              static_cast<uint8_t>(90 + a * 0.5 + (x + y) * 0.04 - n), 255);
    }
  }
  return img;
}

// The pictures of one sequence.
const std::vector<Rgba>& SequenceOf(int motion) {
  // Built once on the first call and kept, so callers can hold references into it.
  static const std::vector<std::vector<Rgba>> all = [] {
    std::vector<std::vector<Rgba>> v(3);
    // The page has spare rows for the scroll: the last picture (t = 5) starts at row 45 and ends
    // at row 524 of 534.
    const Rgba page = wexle_test::ScreenContent(kW, kH + 9 * kPictures, 5);
    const Rgba desk = wexle_test::ScreenContent(kW, kH, 2);
    const Rgba win = Photo(240, 180);
    // The pan moves 8 columns and 5 rows per picture; at t = 5 it reads columns 40..679 of 688 and
    // rows 25..504 of 510.
    const Rgba scene = Photo(kW + 8 * kPictures, kH + 5 * kPictures);
    for (int t = 0; t < kPictures; ++t) {
      Rgba p(kW, kH);
      for (int y = 0; y < kH; ++y) std::memcpy(p.At(0, y), &page.px[((y + 9 * t) * kW) * 4], kW * 4);
      v[kScrolledPage].push_back(p);
      // Starting from a fresh copy of the desktop uncovers what the window hid in the picture
      // before. At t = 5 the window covers columns 125..364 and rows 75..254, still inside the
      // picture.
      Rgba m = desk;
      for (int y = 0; y < win.h; ++y)
        for (int x = 0; x < win.w; ++x) {
          const uint8_t* s = &win.px[(y * win.w + x) * 4];
          m.Set(60 + 13 * t + x, 40 + 7 * t + y, s[0], s[1], s[2], s[3]);
        }
      v[kMovingWindow].push_back(m);
      Rgba q(kW, kH);
      for (int y = 0; y < kH; ++y)
        std::memcpy(q.At(0, y), &scene.px[((y + 5 * t) * scene.w + 8 * t) * 4], kW * 4);
      v[kPannedPhoto].push_back(q);
    }
    return v;
  }();
  return all[motion];
}

const char* const kMotionNames[] = {"scrolled page", "moving window", "panned photo"};

// The whole sequence's chunks: the header, then one chunk per picture.
struct Coded {
  std::vector<Bytes> chunks;
  // Leaves out the header chunk, so the mean per picture counts picture data only.
  size_t picture_bytes = 0;
};

// Appends to out, which must start empty; after a failure it may hold part of a sequence. An
// intra_period of 1 codes all-intra and 0 codes inter pictures.
bool Encode(int motion, int preset, int intra_period, int workers, Coded* out) {
  // Declared before the encoder that is given its address, and still alive when wexle_delete runs.
  vqzx_mtal_table table = codec_test::MakePoolTable(workers);
  wexle_create_desc d = codec_test::EncoderDesc(kW, kH, intra_period, 24, VQZX_CS_RGBA8888,
                                                workers > 1 ? &table : nullptr);
  int32_t status = 0;
  wexle_ctx* enc = wexle_create(&d, &status);
  if (enc == nullptr) return false;
  int32_t size = 4;
  bool ok = wexle_config(enc, WEXLE_CFG_SET_PRESET, &preset, &size) == 0;
  Bytes buf(codec_test::StreamBufferBytes(kW, kH));
  vqzx_bitbuf b = codec_test::BufOver(&buf);
  wexle_stat st{};
  ok = ok && wexle_encode_header(enc, &b, &st) >= 0;
  if (ok) out->chunks.emplace_back(buf.begin(), buf.begin() + st.bytes);
  vqzx_imgb* in = codec_test::MakeRgbaImgb(kW, kH);
  for (const Rgba& pic : SequenceOf(motion)) {
    // Leaves the loop instead of returning, so the image and the encoder are still released below.
    if (!ok) break;
    codec_test::CopyIntoImgb(pic, in);
    // Every picture is written from the front of buf again, so each chunk has to be copied out
    // before the next encode.
    b = codec_test::BufOver(&buf);
    ok = wexle_push(enc, in) == 0 && wexle_encode(enc, &b, &st) == 0;
    if (ok) {
      out->chunks.emplace_back(buf.begin(), buf.begin() + st.bytes);
      out->picture_bytes += static_cast<size_t>(st.bytes);
    }
  }
  in->release(in);
  wexle_delete(enc);
  return ok;
}

// Creates a new decoder per call, so no reference pictures carry over between iterations. On
// success out holds the last picture.
bool Decode(const Coded& coded, int workers, vqzx_imgb* out) {
  vqzx_mtal_table table = codec_test::MakePoolTable(workers);
  wexld_create_desc d{};
  d.kind = 1;
  d.pool = workers > 1 ? &table : nullptr;
  wexld_ctx* dec = wexld_create(&d, nullptr);
  if (dec == nullptr) return false;
  bool ok = true;
  for (size_t i = 0; ok && i < coded.chunks.size(); ++i) {
    vqzx_bitbuf b{};
    // The cast is needed because addr does not take a pointer to const.
    b.addr = const_cast<uint8_t*>(coded.chunks[i].data());
    b.bsize = static_cast<int32_t>(coded.chunks[i].size());
    wexld_status ds{};
    const int32_t r = wexld_decode(dec, &b, &ds);
    // Chunk 0 is the header and yields no picture, so any non-negative result passes. Later chunks
    // must return 0 and also be cloned into out, which makes the clone part of the measured time.
    ok = i == 0 ? r >= 0 : r == 0 && wexld_clone(dec, out) == 0;
  }
  wexld_delete(dec);
  return ok;
}

void Counters(benchmark::State& state, const Coded& coded) {
  const double pixels = static_cast<double>(kW) * kH * kPictures;
  // One iteration is 640 * 480 * 6 = 1,843,200 pixels; kIsRate divides the total by the elapsed
  // time, so 10 iterations in one second show about 18.4.
  state.counters["MP/s"] =
      benchmark::Counter(pixels * static_cast<double>(state.iterations()) / 1e6,
                         benchmark::Counter::kIsRate);
  state.counters["bytes/pic"] = static_cast<double>(coded.picture_bytes) / kPictures;
}

// Arguments: motion, preset, inter (0 all-intra, 1 inter), workers.
void BM_InterEncode(benchmark::State& state) {
  const int motion = static_cast<int>(state.range(0));
  const int preset = static_cast<int>(state.range(1));
  const int intra_period = state.range(2) ? 0 : 1;
  const int workers = static_cast<int>(state.range(3));
  Coded coded;
  for (auto _ : state) {
    // Encode appends, so without this reset the chunks and byte count would grow with each
    // iteration. The last iteration's result feeds Counters.
    coded = Coded{};
    if (!Encode(motion, preset, intra_period, workers, &coded)) {
      state.SkipWithError("encode failed");
      return;
    }
  }
  state.SetLabel(kMotionNames[motion]);
  Counters(state, coded);
}

void BM_InterDecode(benchmark::State& state) {
  const int motion = static_cast<int>(state.range(0));
  const int preset = static_cast<int>(state.range(1));
  const int intra_period = state.range(2) ? 0 : 1;
  const int workers = static_cast<int>(state.range(3));
  Coded coded;
  // Encoding happens before the timed loop, so only decoding is measured.
  if (!Encode(motion, preset, intra_period, workers, &coded)) {
    state.SkipWithError("encode failed");
    return;
  }
  vqzx_imgb* out = codec_test::MakeRgbaImgb(kW, kH);
  for (auto _ : state) {
    if (!Decode(coded, workers, out)) {
      state.SkipWithError("decode failed");
      // A break, not a return, so that out is released after a failure too.
      break;
    }
  }
  out->release(out);
  state.SetLabel(kMotionNames[motion]);
  Counters(state, coded);
}

// Registers 3 * 2 * 2 * 2 = 24 combinations, in the order that the range(0) to range(3) calls
// expect.
void Args(benchmark::internal::Benchmark* b) {
  b->ArgNames({"motion", "preset", "inter", "workers"});
  for (int motion : {kScrolledPage, kMovingWindow, kPannedPhoto})
    for (int preset : {3, 5})
      for (int inter : {0, 1})
        for (int workers : {1, 4}) b->Args({motion, preset, inter, workers});
  b->Unit(benchmark::kMillisecond);
  // With four workers much of the work can run off the main thread, whose CPU time would
  // understate the cost; wall time also becomes the base of the MP/s rate.
  b->UseRealTime();
}

BENCHMARK(BM_InterEncode)->Apply(Args);
BENCHMARK(BM_InterDecode)->Apply(Args);

}  // namespace

BENCHMARK_MAIN();
