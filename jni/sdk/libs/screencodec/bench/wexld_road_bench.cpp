// Decoder profiling driver: every picture read the way the image-file layer
// reads a note's picture (a new decoder handle with its own pool per picture,
// the sequence header, the picture's units, a copy out to R, G, B, A, the
// handle deleted), at 1 and 4 workers, beside libpng and, when installed,
// lossless WebP decoding the same pixels. The streams are coded once before
// timing: intra, preset 3, QP 24. Each decoder case prints a digest of the
// pixels it decoded to stderr, so two builds can be compared bit for bit.
#include <benchmark/benchmark.h>
#include <png.h>

#include <cstdio>
#include <cstring>
#include <vector>
#ifdef SCREENCODEC_BENCH_WEBP
#include <webp/decode.h>
#include <webp/encode.h>
#endif

#include "tests/codec_content_classes.h"
#include "tests/codec_test_pictures.h"
#include "tests/support/codec_test_pool.h"
#include "tests/wexle_screen_content.h"
#include "wexld.h"
#include "wexle.h"

namespace {

using wexle_test::Rgba;

struct Picture {
  const char* name;
  Rgba rgba;
};

// Built on the first call and kept for the whole run. The position in this list is the picture
// argument of the benchmarks.
const std::vector<Picture>& Pictures() {
  static const std::vector<Picture> set = [] {
    std::vector<Picture> v;
    v.push_back({"ink_1600x1200", codec_test::MakeClass(codec_test::kInk, 1600, 1200)});
    v.push_back({"ink_400x300", codec_test::MakeClass(codec_test::kInk, 400, 300)});
    v.push_back({"screenshot_1440x2560",
                 codec_test::MakeClass(codec_test::kScreenshot, 1440, 2560)});
    v.push_back({"text_1240x1754", codec_test::MakeClass(codec_test::kTextPage, 1240, 1754)});
    v.push_back({"chat_1080x2340", codec_test::MakeClass(codec_test::kChat, 1080, 2340)});
    v.push_back({"screen_1001x713", wexle_test::ScreenContent(1001, 713)});
    v.push_back({"photo_1280x960", codec_test::MakeClass(codec_test::kPhoto, 1280, 960)});
    return v;
  }();
  return set;
}

// Must equal the number of pictures pushed above: it sizes the stream cache and sets the range of
// picture arguments, so a larger value would index past the end of the list.
constexpr int kPictureCount = 7;

// Header and picture units of one picture, coded once.
struct Stream {
  std::vector<uint8_t> header;
  std::vector<uint8_t> units;
};

// Codes the picture on the first request and returns the kept stream afterwards. Empty units mean
// "not coded yet", so a picture whose encode failed is tried again on the next call.
const Stream& StreamOf(int which) {
  static std::vector<Stream> streams(kPictureCount);
  Stream& s = streams[which];
  if (!s.units.empty()) return s;
  const Rgba& img = Pictures()[which].rgba;
  vqzx_mtal_table table = codec_test::MakePoolTable(4);
  wexle_create_desc d =
      codec_test::EncoderDesc(img.w, img.h, 1, 24, VQZX_CS_RGBA8888, &table);
  int32_t status = 0;
  wexle_ctx* h = wexle_create(&d, &status);
  int32_t preset = 3, size = 4;
  wexle_config(h, WEXLE_CFG_SET_PRESET, &preset, &size);
  std::vector<uint8_t> buf(codec_test::StreamBufferBytes(img.w, img.h));
  vqzx_bitbuf out = codec_test::BufOver(&buf);
  wexle_stat st{};
  wexle_encode_header(h, &out, &st);
  // Copied out now because the same buffer takes the picture's units next.
  s.header.assign(buf.begin(), buf.begin() + st.bytes);
  vqzx_imgb* pic = codec_test::MakeRgbaImgb(img.w, img.h);
  codec_test::CopyIntoImgb(img, pic);
  wexle_push(h, pic);
  out = codec_test::BufOver(&buf);
  st = wexle_stat{};
  if (wexle_encode(h, &out, &st) == 0) s.units.assign(buf.begin(), buf.begin() + st.bytes);
  pic->release(pic);
  wexle_delete(h);
  return s;
}

// One picture read as the image-file layer reads it.
bool ReadPicture(const Stream& s, int threads, int w, int h, uint8_t* rgba) {
  // The decoder is given a pointer to this table, so it has to stay in scope until wexld_delete.
  vqzx_mtal_table table = codec_test::MakePoolTable(threads);
  wexld_create_desc d{};
  d.kind = WEXLD_INTERFACE_KIND;
  d.pool = &table;
  wexld_ctx* dec = wexld_create(&d, nullptr);
  if (dec == nullptr) return false;
  vqzx_bitbuf in{};
  in.addr = const_cast<uint8_t*>(s.header.data());
  in.bsize = static_cast<int32_t>(s.header.size());
  wexld_status ds{};
  bool ok = wexld_decode(dec, &in, &ds) >= 0;
  in.addr = const_cast<uint8_t*>(s.units.data());
  in.bsize = static_cast<int32_t>(s.units.size());
  // The header chunk only has to decode, but the units must also deliver a picture. A failure
  // skips the steps after it, yet still reaches the delete below.
  ok = ok && wexld_decode(dec, &in, &ds) >= 0 && ds.pic_index >= 0;
  // Describes the caller's memory and allocates nothing: rgba must hold w * h * 4 bytes, with rows
  // packed without padding, so a width of 1001 gives a stride of 4004.
  vqzx_imgb image{};
  image.cs = VQZX_CS_RGBA8888;
  image.w = w;
  image.h = h;
  image.stride[0] = w * 4;
  image.rows[0] = h;
  image.plane[0] = rgba;
  ok = ok && wexld_clone(dec, &image) == 0;
  wexld_delete(dec);
  return ok;
}

// Each byte is mixed in by xor and then a multiply that wraps at 64 bits, so the order of the
// bytes counts as well as their values. Changing either constant makes digests incomparable with
// those of earlier builds.
uint64_t Digest(const std::vector<uint8_t>& bytes) {
  uint64_t d = 1469598103934665603ull;
  for (uint8_t b : bytes) d = (d ^ b) * 1099511628211ull;
  return d;
}

void SetRate(benchmark::State& state, const Rgba& img, size_t bytes) {
  // The library multiplies this by the iterations and divides by the time: 1600 x 1200 is 1.92 MP,
  // so 100 decodes in 2 seconds show as 96 MP/s.
  state.counters["MP/s"] = benchmark::Counter(static_cast<double>(img.w) * img.h / 1e6,
                                              benchmark::Counter::kIsIterationInvariantRate);
  state.counters["bytes"] = static_cast<double>(bytes);
}

void BM_RoadDecode(benchmark::State& state) {
  const int which = static_cast<int>(state.range(0));
  const int threads = static_cast<int>(state.range(1));
  const Picture& p = Pictures()[which];
  // Fetched before the loop, so that coding the stream is not timed.
  const Stream& s = StreamOf(which);
  state.SetLabel(p.name);
  std::vector<uint8_t> rgba(p.rgba.px.size());
  for (auto _ : state) {
    if (!ReadPicture(s, threads, p.rgba.w, p.rgba.h, rgba.data())) {
      state.SkipWithError("decode failed");
      break;
    }
  }
  // Covers the pixels left by the last decode, and is taken after the loop so hashing costs no
  // measured time. The library may call this function more than once per case while it settles the
  // iteration count, which repeats the line.
  std::fprintf(stderr, "digest %s workers %d %016llx\n", p.name, threads,
               static_cast<unsigned long long>(Digest(rgba)));
  SetRate(state, p.rgba, s.header.size() + s.units.size() + 8);
}

void BM_PngDecode(benchmark::State& state) {
  const Picture& p = Pictures()[state.range(0)];
  const Rgba& img = p.rgba;
  state.SetLabel(p.name);
  png_image w{};
  w.version = PNG_IMAGE_VERSION;
  w.width = img.w;
  w.height = img.h;
  w.format = PNG_FORMAT_RGBA;
  png_alloc_size_t size = 0;
  // With no memory given, libpng only reports the size needed; the second call writes the file.
  png_image_write_to_memory(&w, nullptr, &size, 0, img.px.data(), 0, nullptr);
  std::vector<uint8_t> mem(size);
  png_image_write_to_memory(&w, mem.data(), &size, 0, img.px.data(), 0, nullptr);
  std::vector<uint8_t> out(img.px.size());
  for (auto _ : state) {
    png_image r{};
    r.version = PNG_IMAGE_VERSION;
    png_image_begin_read_from_memory(&r, mem.data(), size);
    // Set after the begin call, which fills in the file's own format, and before the finish call,
    // which converts to the one asked for.
    r.format = PNG_FORMAT_RGBA;
    png_image_finish_read(&r, nullptr, out.data(), 0, nullptr);
  }
  SetRate(state, img, size);
}

#ifdef SCREENCODEC_BENCH_WEBP
void BM_WebpLosslessDecode(benchmark::State& state) {
  const Picture& p = Pictures()[state.range(0)];
  const Rgba& img = p.rgba;
  state.SetLabel(p.name);
  uint8_t* mem = nullptr;
  const size_t size = WebPEncodeLosslessRGBA(img.px.data(), img.w, img.h, img.w * 4, &mem);
  for (auto _ : state) {
    int w = 0, h = 0;
    // WebP allocates the pixels on each decode, so its time includes that allocation, while the
    // other two cases reuse one output buffer.
    uint8_t* px = WebPDecodeRGBA(mem, size, &w, &h);
    WebPFree(px);
  }
  WebPFree(mem);
  SetRate(state, img, size);
}
BENCHMARK(BM_WebpLosslessDecode)
    ->ArgName("picture")
    ->DenseRange(0, kPictureCount - 1)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
#endif

void RoadArgs(benchmark::internal::Benchmark* b) {
  b->ArgNames({"picture", "workers"});
  for (int c = 0; c < kPictureCount; ++c) {
    // The order matches range(0) and range(1) in BM_RoadDecode; 7 pictures at 2 worker counts make
    // 14 cases.
    for (int t : {1, 4}) b->Args({c, t});
  }
}

// Wall time is the measure here because the main thread's CPU time would leave out work done on
// the pool's threads.
BENCHMARK(BM_RoadDecode)->Apply(RoadArgs)->Unit(benchmark::kMillisecond)->UseRealTime();
// DenseRange includes its upper end, hence the minus one: pictures 0 to 6.
BENCHMARK(BM_PngDecode)
    ->ArgName("picture")
    ->DenseRange(0, kPictureCount - 1)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
