// Encode and decode speed, compressed size and quality of generated screen
// content (text, UI, flat areas, a scrolled copy) and natural content
// (photo-like, gradients, photos with text, with a varying alpha plane;
// sizes not multiples of 16) at 1 and 4 workers, beside libpng and, when it
// is installed, lossless WebP on the same R, G, B, A pixels. The encoder runs
// as the image-file layer runs it: every picture intra, preset 3, QP 24; one
// more case codes the scrolled copy as an inter picture after the original.
// Quality: PSNR of the colour weighted by alpha, and whether alpha came back
// exactly.
#include <benchmark/benchmark.h>
#include <png.h>

#include <cmath>
#include <cstring>
#include <vector>
#ifdef SCREENCODEC_BENCH_WEBP
#include <webp/decode.h>
#include <webp/encode.h>
#endif

#include "tests/codec_test_pictures.h"
#include "tests/support/codec_test_pool.h"
#include "tests/wexle_screen_content.h"
#include "wexld.h"
#include "wexle.h"

namespace {

using wexle_test::Rgba;

constexpr int kW = 1001;
constexpr int kH = 713;

enum Content { kScreen, kFlat, kText, kScrolledCopy, kPhoto, kGradient, kPhotoText, kContents };

const Rgba& ContentOf(int which) {
  static const std::vector<Rgba> set = [] {
    std::vector<Rgba> v;
    const Rgba screen = wexle_test::ScreenContent(kW, kH);
    v.push_back(screen);
    Rgba flat(kW, kH);
    flat.Fill(0, 0, kW, kH, 236, 236, 240);
    flat.Fill(0, 0, kW, 24, 40, 80, 160);
    flat.Fill(kW / 3, kH / 3, kW / 3 + 300, kH / 3 + 200, 255, 255, 255);
    v.push_back(flat);
    Rgba text(kW, kH);
    text.Fill(0, 0, kW, kH, 255, 255, 255);
    const char* words[] = {"lorem ipsum dolor", "sit amet consectetur", "adipiscing elit sed",
                           "do eiusmod tempor"};
    for (int l = 0; 10 + l * 13 < kH - 10; ++l) {
      wexle_test::DrawText(&text, 10 + (l % 3) * 5, 10 + l * 13, words[l % 4], 30);
      wexle_test::DrawText(&text, kW / 2, 10 + l * 13, words[(l + 1) % 4], 30);
    }
    v.push_back(text);
    v.push_back(wexle_test::Scrolled(screen, 37));
    v.push_back(wexle_test::NaturalContent(kW, kH, wexle_test::kPhoto));
    v.push_back(wexle_test::NaturalContent(kW, kH, wexle_test::kGradient));
    v.push_back(wexle_test::NaturalContent(kW, kH, wexle_test::kPhotoText));
    return v;
  }();
  return set[which];
}

vqzx_imgb* ToImgb(const Rgba& img) {
  int32_t status = 0;
  vqzx_imgb* pic = vqzx_imgb_create(img.w, img.h, VQZX_CS_RGBA8888, 0, nullptr, nullptr, nullptr,
                                    nullptr, &status);
  codec_test::CopyIntoImgb(img, pic);
  return pic;
}

struct EncoderRun {
  vqzx_mtal_table table;
  wexle_ctx* h = nullptr;
  std::vector<uint8_t> buf;
  std::vector<uint8_t> header;

  EncoderRun(int threads, int intra_period) {
    table = codec_test::MakePoolTable(threads);
    wexle_create_desc d = codec_test::EncoderDesc(kW, kH, intra_period, 24, VQZX_CS_RGBA8888,
                                                  threads > 1 ? &table : nullptr);
    int32_t status = 0;
    h = wexle_create(&d, &status);
    int32_t preset = 3, size = 4;
    wexle_config(h, WEXLE_CFG_SET_PRESET, &preset, &size);
    buf.resize(codec_test::StreamBufferBytes(kW, kH));
    vqzx_bitbuf out = codec_test::BufOver(&buf);
    wexle_stat st{};
    wexle_encode_header(h, &out, &st);
    header.assign(buf.begin(), buf.begin() + st.bytes);
  }
  ~EncoderRun() { wexle_delete(h); }

  // Pushes and encodes one picture; returns its units.
  int32_t Encode(vqzx_imgb* pic) {
    wexle_push(h, pic);
    vqzx_bitbuf out{};
    out.addr = buf.data();
    out.bsize = static_cast<int32_t>(buf.size());
    wexle_stat st{};
    return wexle_encode(h, &out, &st) == 0 ? st.bytes : -1;
  }
};

void SetRate(benchmark::State& state, int64_t bytes) {
  state.counters["MP/s"] = benchmark::Counter(static_cast<double>(kW) * kH / 1e6,
                                              benchmark::Counter::kIsIterationInvariantRate);
  state.counters["bytes"] = static_cast<double>(bytes);
}

// Colour PSNR with each pixel's squared error weighted by its alpha, and
// 1 when every alpha sample came back, into the state's counters.
void SetQuality(benchmark::State& state, const Rgba& src, const uint8_t* rec, int rec_stride) {
  double err = 0, weight = 0;
  bool alpha_exact = true;
  for (int y = 0; y < src.h; ++y) {
    const uint8_t* a = src.px.data() + static_cast<size_t>(y) * src.w * 4;
    const uint8_t* b = rec + static_cast<ptrdiff_t>(y) * rec_stride;
    for (int x = 0; x < src.w; ++x, a += 4, b += 4) {
      const double w = a[3] / 255.0;
      for (int k = 0; k < 3; ++k) err += w * (a[k] - b[k]) * (a[k] - b[k]);
      weight += 3 * w;
      alpha_exact = alpha_exact && a[3] == b[3];
    }
  }
  const double mse = weight > 0 ? err / weight : 0;
  state.counters["PSNR"] = mse > 0 ? 10 * std::log10(255.0 * 255.0 / mse) : 99.0;
  state.counters["alpha_exact"] = alpha_exact ? 1 : 0;
}

void BM_WexleEncode(benchmark::State& state) {
  const int content = static_cast<int>(state.range(0));
  EncoderRun run(static_cast<int>(state.range(1)), 1);
  vqzx_imgb* pic = ToImgb(ContentOf(content));
  int64_t bytes = 0;
  for (auto _ : state) bytes = run.Encode(pic);
  pic->release(pic);
  SetRate(state, bytes + static_cast<int64_t>(run.header.size()));
  vqzx_imgb* rec = nullptr;
  int32_t size = 0;
  if (wexle_config(run.h, WEXLE_CFG_GET_OUTPUT_PICTURE, &rec, &size) == 0 && rec != nullptr) {
    SetQuality(state, ContentOf(content), rec->plane[0], rec->stride[0]);
    rec->release(rec);
  }
}

void BM_WexleDecode(benchmark::State& state) {
  const int content = static_cast<int>(state.range(0));
  const int threads = static_cast<int>(state.range(1));
  EncoderRun run(4, 1);
  vqzx_imgb* pic = ToImgb(ContentOf(content));
  const int32_t bytes = run.Encode(pic);
  pic->release(pic);
  const std::vector<uint8_t> units(run.buf.begin(), run.buf.begin() + bytes);

  vqzx_mtal_table table = codec_test::MakePoolTable(threads);
  wexld_create_desc d{};
  d.kind = 1;
  d.pool = threads > 1 ? &table : nullptr;
  int32_t status = 0;
  wexld_ctx* dec = wexld_create(&d, &status);
  vqzx_bitbuf in{};
  in.addr = const_cast<uint8_t*>(run.header.data());
  in.bsize = static_cast<int32_t>(run.header.size());
  wexld_status ds{};
  wexld_decode(dec, &in, &ds);
  int32_t st2 = 0;
  vqzx_imgb* out =
      vqzx_imgb_create(kW, kH, VQZX_CS_RGBA8888, 0, nullptr, nullptr, nullptr, nullptr, &st2);
  for (auto _ : state) {
    in.addr = const_cast<uint8_t*>(units.data());
    in.bsize = bytes;
    if (wexld_decode(dec, &in, &ds) < 0 || wexld_clone(dec, out) < 0) {
      state.SkipWithError("decode failed");
      break;
    }
  }
  out->release(out);
  wexld_delete(dec);
  SetRate(state, bytes + static_cast<int64_t>(run.header.size()));
}

// The scrolled copy coded as an inter picture after the original.
void BM_WexleEncodeScrollInter(benchmark::State& state) {
  const int threads = static_cast<int>(state.range(0));
  vqzx_imgb* first = ToImgb(ContentOf(kScreen));
  vqzx_imgb* second = ToImgb(ContentOf(kScrolledCopy));
  int64_t bytes = 0;
  for (auto _ : state) {
    state.PauseTiming();
    EncoderRun run(threads, 0);
    run.Encode(first);
    state.ResumeTiming();
    bytes = run.Encode(second);
  }
  first->release(first);
  second->release(second);
  SetRate(state, bytes);
}

void BM_PngEncode(benchmark::State& state) {
  const Rgba& img = ContentOf(static_cast<int>(state.range(0)));
  png_alloc_size_t size = 0;
  std::vector<uint8_t> mem;
  for (auto _ : state) {
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    image.width = img.w;
    image.height = img.h;
    image.format = PNG_FORMAT_RGBA;
    size = 0;
    png_image_write_to_memory(&image, nullptr, &size, 0, img.px.data(), 0, nullptr);
    mem.resize(size);
    png_image_write_to_memory(&image, mem.data(), &size, 0, img.px.data(), 0, nullptr);
  }
  SetRate(state, static_cast<int64_t>(size));
}

void BM_PngDecode(benchmark::State& state) {
  const Rgba& img = ContentOf(static_cast<int>(state.range(0)));
  png_image w{};
  w.version = PNG_IMAGE_VERSION;
  w.width = img.w;
  w.height = img.h;
  w.format = PNG_FORMAT_RGBA;
  png_alloc_size_t size = 0;
  png_image_write_to_memory(&w, nullptr, &size, 0, img.px.data(), 0, nullptr);
  std::vector<uint8_t> mem(size);
  png_image_write_to_memory(&w, mem.data(), &size, 0, img.px.data(), 0, nullptr);
  std::vector<uint8_t> out(img.px.size());
  for (auto _ : state) {
    png_image r{};
    r.version = PNG_IMAGE_VERSION;
    png_image_begin_read_from_memory(&r, mem.data(), size);
    r.format = PNG_FORMAT_RGBA;
    png_image_finish_read(&r, nullptr, out.data(), 0, nullptr);
  }
  SetRate(state, static_cast<int64_t>(size));
}

#ifdef SCREENCODEC_BENCH_WEBP
void BM_WebpLosslessEncode(benchmark::State& state) {
  const Rgba& img = ContentOf(static_cast<int>(state.range(0)));
  size_t size = 0;
  for (auto _ : state) {
    uint8_t* out = nullptr;
    size = WebPEncodeLosslessRGBA(img.px.data(), img.w, img.h, img.w * 4, &out);
    WebPFree(out);
  }
  SetRate(state, static_cast<int64_t>(size));
}

void BM_WebpLosslessDecode(benchmark::State& state) {
  const Rgba& img = ContentOf(static_cast<int>(state.range(0)));
  uint8_t* mem = nullptr;
  const size_t size = WebPEncodeLosslessRGBA(img.px.data(), img.w, img.h, img.w * 4, &mem);
  for (auto _ : state) {
    int w = 0, h = 0;
    uint8_t* px = WebPDecodeRGBA(mem, size, &w, &h);
    WebPFree(px);
  }
  WebPFree(mem);
  SetRate(state, static_cast<int64_t>(size));
}

BENCHMARK(BM_WebpLosslessEncode)
    ->ArgName("content")
    ->DenseRange(0, kContents - 1)
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_WebpLosslessDecode)
    ->ArgName("content")
    ->DenseRange(0, kContents - 1)
    ->Unit(benchmark::kMillisecond);
#endif

void ContentArgs(benchmark::internal::Benchmark* b) {
  b->ArgNames({"content", "workers"});
  for (int c = 0; c < kContents; ++c) {
    for (int t : {1, 4}) b->Args({c, t});
  }
}

BENCHMARK(BM_WexleEncode)->Apply(ContentArgs)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_WexleDecode)->Apply(ContentArgs)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_WexleEncodeScrollInter)
    ->ArgName("workers")
    ->Arg(1)
    ->Arg(4)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK(BM_PngEncode)
    ->ArgName("content")
    ->DenseRange(0, kContents - 1)
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PngDecode)
    ->ArgName("content")
    ->DenseRange(0, kContents - 1)
    ->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
