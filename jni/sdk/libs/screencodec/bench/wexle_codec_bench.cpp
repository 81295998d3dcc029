// Encode and decode speed and compressed size of generated screen content
// (text, UI, flat areas, a scrolled copy; sizes not multiples of 16) at 1
// and 4 workers, beside libpng on the same R, G, B, A pixels. The encoder
// runs as the image-file layer runs it: every picture intra, preset 3, QP 24;
// one more case codes the scrolled copy as an inter picture after the
// original.
#include <benchmark/benchmark.h>
#include <png.h>

#include <cstring>
#include <vector>

#include "tests/codec_test_pictures.h"
#include "tests/support/codec_test_pool.h"
#include "tests/wexle_screen_content.h"
#include "wexld.h"
#include "wexle.h"

namespace {

using wexle_test::Rgba;

constexpr int kW = 1001;
constexpr int kH = 713;

enum Content { kScreen, kFlat, kText, kScrolledCopy, kContents };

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

void BM_WexleEncode(benchmark::State& state) {
  const int content = static_cast<int>(state.range(0));
  EncoderRun run(static_cast<int>(state.range(1)), 1);
  vqzx_imgb* pic = ToImgb(ContentOf(content));
  int64_t bytes = 0;
  for (auto _ : state) bytes = run.Encode(pic);
  pic->release(pic);
  SetRate(state, bytes + static_cast<int64_t>(run.header.size()));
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
