// The codec's speed as a note meets it, beside libpng and lossless WebP on
// the same R, G, B, A pixels, in one run.
//
// The road is what the image-file layer does for every picture of a note:
// start the codec, make a handle with a pool of its own (4 workers), preset
// 3, QP 24, every picture intra, write the header and the picture into a
// fresh buffer, delete the handle; and to read it: a decoder handle, the
// header, the picture, a clone into a zeroed R, G, B, A buffer, delete.
// "alone" times only the push and encode (decode and clone) on a handle made
// once. Both at 1 and 4 workers.
//
// Pictures are generated: the screen-content classes (ink and shapes with
// anti-aliased alpha edges on a transparent background, a text page, a
// scrolled chat, a UI screenshot, flat areas, a scrolled copy of the
// screenshot) and photo-like ones (photo, gradient, photo with text), at a
// size with sides that are not multiples of 16 and at phone and tablet page
// sizes.
//
// Every benchmark is repeated with the repetitions interleaved in random
// order, and the table at the end is made of the medians: MP/s per codec,
// the ratios to libpng level 6 and to lossless WebP's decoder, 4 workers
// against 1, stream sizes, and the peak memory of one road encode and decode
// (growth of the resident set, after returning freed memory to the system).
// Defaults: --benchmark_repetitions=3 --benchmark_enable_random_interleaving
// --benchmark_min_time=0.05 (the whole table in a few minutes); any flag given
// overrides them.
#include <benchmark/benchmark.h>
#include <malloc.h>
#include <png.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <map>
#include <memory>
#include <string>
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
using Bytes = std::vector<uint8_t>;

constexpr int kRoadWorkers = 4;
constexpr int kQp = 24;
constexpr int kPreset = 3;

// ---------------------------------------------------------------- pictures

Rgba Flat(int w, int h) {
  Rgba flat(w, h);
  flat.Fill(0, 0, w, h, 236, 236, 240);
  flat.Fill(0, 0, w, 24, 40, 80, 160);
  flat.Fill(w / 3, h / 3, w / 3 + 300, h / 3 + 200, 255, 255, 255);
  return flat;
}

struct Class {
  const char* name;
  bool screen;  // counted in the screen-content means
  Rgba (*make)(int w, int h);
};

const Class kClasses[] = {
    {"ink", true, [](int w, int h) { return codec_test::InkOnTransparent(w, h); }},
    {"text", true, [](int w, int h) { return codec_test::TextPage(w, h); }},
    {"chat", true, [](int w, int h) { return codec_test::Chat(w, h, 23); }},
    {"ui", true, [](int w, int h) { return wexle_test::ScreenContent(w, h); }},
    {"flat", true, Flat},
    {"scrolled", true,
     [](int w, int h) { return wexle_test::Scrolled(wexle_test::ScreenContent(w, h), 37); }},
    {"photo", false,
     [](int w, int h) { return wexle_test::NaturalContent(w, h, wexle_test::kPhoto); }},
    {"gradient", false,
     [](int w, int h) { return wexle_test::NaturalContent(w, h, wexle_test::kGradient); }},
    {"phototext", false,
     [](int w, int h) { return wexle_test::NaturalContent(w, h, wexle_test::kPhotoText); }},
};

struct PictureSpec {
  int cls, w, h;
};

// Every class at 1001 x 713; the note classes also at phone (1080 x 2400)
// and tablet (1600 x 2560) page sizes, the screenshot at 1440 x 2560 too.
std::vector<PictureSpec> PictureSpecs() {
  std::vector<PictureSpec> v;
  for (int c = 0; c < static_cast<int>(std::size(kClasses)); ++c) v.push_back({c, 1001, 713});
  for (int c : {0, 1, 2, 3}) {
    v.push_back({c, 1080, 2400});
    v.push_back({c, 1600, 2560});
  }
  v.push_back({3, 1440, 2560});
  v.push_back({6, 1080, 2400});
  return v;
}

std::string PictureName(const PictureSpec& p) {
  return std::string(kClasses[p.cls].name) + "/" + std::to_string(p.w) + "x" +
         std::to_string(p.h);
}

// The pixels and the streams decoders read, made once per picture.
struct Prepared {
  Rgba img;
  Bytes kzv_header, kzv_picture;  // written the road's way (4 workers)
  Bytes png6;
  Bytes webp;
};

// --------------------------------------------------------------- the codec

// A caller-owned R, G, B, A record over pixels, as the image-file layer makes it.
vqzx_imgb RgbaRecord(uint8_t* pixels, int w, int h) {
  vqzx_imgb r;
  std::memset(&r, 0, sizeof(r));
  r.w = w;
  r.h = h;
  r.cs = VQZX_CS_RGBA8888;
  r.stride[0] = w * 4;
  r.rows[0] = h;
  r.plane[0] = pixels;
  return r;
}

// One picture written the road's way; returns the stream bytes (header and
// picture), or -1. The units are copied out when header/picture are given.
int64_t RoadEncode(const Rgba& img, int workers, Bytes* header = nullptr, Bytes* picture = nullptr) {
  if (wexl_init() != 0) return -1;
  vqzx_mtal_table pool = codec_test::MakePoolTable(workers);
  wexle_create_desc d = codec_test::EncoderDesc(img.w, img.h, 1, kQp, VQZX_CS_RGBA8888,
                                                workers > 1 ? &pool : nullptr);
  int32_t status = 0;
  wexle_ctx* enc = wexle_create(&d, &status);
  int64_t total = -1;
  if (enc != nullptr) {
    int32_t preset = kPreset, size = 4;
    wexle_config(enc, WEXLE_CFG_SET_PRESET, &preset, &size);
    const int32_t out_size = codec_test::StreamBufferBytes(img.w, img.h);
    std::unique_ptr<uint8_t[]> out(new uint8_t[out_size]);
    vqzx_bitbuf buf{};
    buf.addr = out.get();
    buf.bsize = out_size;
    vqzx_imgb pic = RgbaRecord(const_cast<uint8_t*>(img.px.data()), img.w, img.h);
    wexle_stat st{};
    if (wexle_encode_header(enc, &buf, &st) >= 0) {
      total = st.bytes;
      if (header != nullptr) header->assign(out.get(), out.get() + st.bytes);
      std::memset(&st, 0, sizeof(st));
      if (wexle_push(enc, &pic) == 0 && wexle_encode(enc, &buf, &st) == 0) {
        total += st.bytes;
        if (picture != nullptr) picture->assign(out.get(), out.get() + st.bytes);
      } else {
        total = -1;
      }
    }
    wexle_delete(enc);
  }
  wexl_deinit();
  return total;
}

// Decodes one chunk; true when it decoded (and, for a picture chunk, when it
// finished a picture).
bool DecodeChunk(wexld_ctx* dec, const Bytes& chunk, bool picture) {
  vqzx_bitbuf b{};
  b.addr = const_cast<uint8_t*>(chunk.data());
  b.bsize = static_cast<int32_t>(chunk.size());
  wexld_status ds{};
  const int32_t r = wexld_decode(dec, &b, &ds);
  return r >= 0 && (!picture || ds.pic_index >= 0);
}

// One picture read the road's way into a fresh buffer; false on failure. The
// pixels are kept in *out when it is not null.
bool RoadDecode(const Prepared& p, int workers, Bytes* out = nullptr) {
  if (wexl_init() != 0) return false;
  vqzx_mtal_table pool = codec_test::MakePoolTable(workers);
  wexld_create_desc d{};
  d.kind = 1;
  d.pool = workers > 1 ? &pool : nullptr;
  wexld_ctx* dec = wexld_create(&d, nullptr);
  bool ok = false;
  if (dec != nullptr && DecodeChunk(dec, p.kzv_header, false)) {
    int32_t w = 0, h = 0, size = 4;
    wexld_config(dec, WEXLD_CFG_WIDTH, &w, &size);
    size = 4;
    wexld_config(dec, WEXLD_CFG_HEIGHT, &h, &size);
    const size_t bytes = static_cast<size_t>(w) * h * 4;
    std::unique_ptr<uint8_t[]> pixels(new uint8_t[bytes]);
    std::memset(pixels.get(), 0, bytes);
    vqzx_imgb rec = RgbaRecord(pixels.get(), w, h);
    ok = DecodeChunk(dec, p.kzv_picture, true) && wexld_clone(dec, &rec) == 0;
    if (ok && out != nullptr) out->assign(pixels.get(), pixels.get() + bytes);
  }
  wexld_delete(dec);
  wexl_deinit();
  return ok;
}

// -------------------------------------------------------------------- peers

void PngWriteToBytes(png_structp png, png_bytep data, png_size_t length) {
  Bytes* out = static_cast<Bytes*>(png_get_io_ptr(png));
  out->insert(out->end(), data, data + length);
}

bool PngEncode(const Rgba& img, int level, Bytes* out) {
  out->clear();
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png != nullptr ? png_create_info_struct(png) : nullptr;
  if (info == nullptr) {
    png_destroy_write_struct(&png, nullptr);
    return false;
  }
  if (setjmp(png_jmpbuf(png))) {
    png_destroy_write_struct(&png, &info);
    return false;
  }
  png_set_write_fn(png, out, PngWriteToBytes, nullptr);
  png_set_compression_level(png, level);
  png_set_IHDR(png, info, img.w, img.h, 8, PNG_COLOR_TYPE_RGBA, PNG_INTERLACE_NONE,
               PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  png_write_info(png, info);
  for (int y = 0; y < img.h; ++y) {
    png_write_row(png, const_cast<png_bytep>(img.px.data() + static_cast<size_t>(y) * img.w * 4));
  }
  png_write_end(png, nullptr);
  png_destroy_write_struct(&png, &info);
  return true;
}

bool PngDecode(const Bytes& in, uint8_t* out) {
  png_image r{};
  r.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_memory(&r, in.data(), in.size())) return false;
  r.format = PNG_FORMAT_RGBA;
  return png_image_finish_read(&r, nullptr, out, 0, nullptr) != 0;
}

#ifdef SCREENCODEC_BENCH_WEBP
// Lossless WebP at `method` (0 fastest; 4 is the library's default).
size_t WebpEncode(const Rgba& img, int method, Bytes* out) {
  WebPConfig config;
  if (!WebPConfigInit(&config)) return 0;
  config.lossless = 1;
  config.quality = 70;  // what the library's one-call lossless encoder uses
  config.method = method;
  config.exact = 1;  // keep the colour under transparent pixels, as the codec does
  WebPPicture pic;
  if (!WebPPictureInit(&pic)) return 0;
  pic.use_argb = 1;
  pic.width = img.w;
  pic.height = img.h;
  WebPMemoryWriter writer;
  WebPMemoryWriterInit(&writer);
  pic.writer = WebPMemoryWrite;
  pic.custom_ptr = &writer;
  size_t size = 0;
  if (WebPPictureImportRGBA(&pic, img.px.data(), img.w * 4) && WebPEncode(&config, &pic)) {
    size = writer.size;
    if (out != nullptr) out->assign(writer.mem, writer.mem + writer.size);
  }
  WebPPictureFree(&pic);
  WebPMemoryWriterClear(&writer);
  return size;
}
#endif

// ---------------------------------------------------------------- registry

std::vector<PictureSpec>& Specs() {
  static std::vector<PictureSpec> specs = PictureSpecs();
  return specs;
}

const Prepared& Prepare(int index) {
  static std::map<int, std::unique_ptr<Prepared>> cache;
  std::unique_ptr<Prepared>& slot = cache[index];
  if (slot == nullptr) {
    const PictureSpec& s = Specs()[index];
    slot = std::make_unique<Prepared>();
    slot->img = kClasses[s.cls].make(s.w, s.h);
    RoadEncode(slot->img, kRoadWorkers, &slot->kzv_header, &slot->kzv_picture);
    PngEncode(slot->img, 6, &slot->png6);
#ifdef SCREENCODEC_BENCH_WEBP
    WebpEncode(slot->img, 4, &slot->webp);
#endif
  }
  return *slot;
}

void SetRate(benchmark::State& state, const Rgba& img, int64_t bytes) {
  state.counters["MP/s"] = benchmark::Counter(static_cast<double>(img.w) * img.h / 1e6,
                                              benchmark::Counter::kIsIterationInvariantRate);
  state.counters["bytes"] = static_cast<double>(bytes);
}

// Colour PSNR with each pixel's squared error weighted by its alpha, and 1
// when every alpha sample came back, into the state's counters.
void SetQuality(benchmark::State& state, const Rgba& src, const uint8_t* rec) {
  double err = 0, weight = 0;
  bool alpha_exact = true;
  const size_t n = static_cast<size_t>(src.w) * src.h;
  for (size_t i = 0; i < n; ++i) {
    const uint8_t* a = &src.px[i * 4];
    const uint8_t* b = rec + i * 4;
    const double w = a[3] / 255.0;
    for (int k = 0; k < 3; ++k) err += w * (a[k] - b[k]) * (a[k] - b[k]);
    weight += 3 * w;
    alpha_exact = alpha_exact && a[3] == b[3];
  }
  const double mse = weight > 0 ? err / weight : 0;
  state.counters["PSNR"] = mse > 0 ? 10 * std::log10(255.0 * 255.0 / mse) : 99.0;
  state.counters["alpha_exact"] = alpha_exact ? 1 : 0;
}

void KzvEncodeRoad(benchmark::State& state, int index, int workers) {
  const Prepared& p = Prepare(index);
  int64_t bytes = 0;
  for (auto _ : state) {
    bytes = RoadEncode(p.img, workers);
    if (bytes < 0) {
      state.SkipWithError("encode failed");
      break;
    }
  }
  SetRate(state, p.img, bytes);
  Bytes decoded;
  if (workers == kRoadWorkers && RoadDecode(p, kRoadWorkers, &decoded)) {
    SetQuality(state, p.img, decoded.data());
  }
}

void KzvEncodeAlone(benchmark::State& state, int index, int workers) {
  const Prepared& p = Prepare(index);
  vqzx_mtal_table pool = codec_test::MakePoolTable(workers);
  wexle_create_desc d = codec_test::EncoderDesc(p.img.w, p.img.h, 1, kQp, VQZX_CS_RGBA8888,
                                                workers > 1 ? &pool : nullptr);
  int32_t status = 0;
  wexle_ctx* enc = wexle_create(&d, &status);
  int32_t preset = kPreset, size = 4;
  wexle_config(enc, WEXLE_CFG_SET_PRESET, &preset, &size);
  Bytes buf(codec_test::StreamBufferBytes(p.img.w, p.img.h));
  vqzx_bitbuf out = codec_test::BufOver(&buf);
  wexle_stat st{};
  wexle_encode_header(enc, &out, &st);
  vqzx_imgb pic = RgbaRecord(const_cast<uint8_t*>(p.img.px.data()), p.img.w, p.img.h);
  for (auto _ : state) {
    if (wexle_push(enc, &pic) != 0 || wexle_encode(enc, &out, &st) != 0) {
      state.SkipWithError("encode failed");
      break;
    }
  }
  wexle_delete(enc);
  SetRate(state, p.img, st.bytes);
}

void KzvDecodeRoad(benchmark::State& state, int index, int workers) {
  const Prepared& p = Prepare(index);
  for (auto _ : state) {
    if (!RoadDecode(p, workers)) {
      state.SkipWithError("decode failed");
      break;
    }
  }
  SetRate(state, p.img, static_cast<int64_t>(p.kzv_header.size() + p.kzv_picture.size()));
}

void KzvDecodeAlone(benchmark::State& state, int index, int workers) {
  const Prepared& p = Prepare(index);
  vqzx_mtal_table pool = codec_test::MakePoolTable(workers);
  wexld_create_desc d{};
  d.kind = 1;
  d.pool = workers > 1 ? &pool : nullptr;
  wexld_ctx* dec = wexld_create(&d, nullptr);
  DecodeChunk(dec, p.kzv_header, false);
  Bytes pixels(p.img.px.size());
  vqzx_imgb rec = RgbaRecord(pixels.data(), p.img.w, p.img.h);
  for (auto _ : state) {
    if (!DecodeChunk(dec, p.kzv_picture, true) || wexld_clone(dec, &rec) != 0) {
      state.SkipWithError("decode failed");
      break;
    }
  }
  wexld_delete(dec);
  SetRate(state, p.img, static_cast<int64_t>(p.kzv_header.size() + p.kzv_picture.size()));
}

void PngEncodeBench(benchmark::State& state, int index, int level) {
  const Prepared& p = Prepare(index);
  Bytes out;
  for (auto _ : state) PngEncode(p.img, level, &out);
  SetRate(state, p.img, static_cast<int64_t>(out.size()));
}

void PngDecodeBench(benchmark::State& state, int index) {
  const Prepared& p = Prepare(index);
  Bytes out(p.img.px.size());
  for (auto _ : state) {
    if (!PngDecode(p.png6, out.data())) {
      state.SkipWithError("decode failed");
      break;
    }
  }
  SetRate(state, p.img, static_cast<int64_t>(p.png6.size()));
}

#ifdef SCREENCODEC_BENCH_WEBP
void WebpEncodeBench(benchmark::State& state, int index, int method) {
  const Prepared& p = Prepare(index);
  size_t size = 0;
  for (auto _ : state) size = WebpEncode(p.img, method, nullptr);
  SetRate(state, p.img, static_cast<int64_t>(size));
}

void WebpDecodeBench(benchmark::State& state, int index) {
  const Prepared& p = Prepare(index);
  Bytes out(p.img.px.size());
  for (auto _ : state) {
    if (WebPDecodeRGBAInto(p.webp.data(), p.webp.size(), out.data(), out.size(), p.img.w * 4) ==
        nullptr) {
      state.SkipWithError("decode failed");
      break;
    }
  }
  SetRate(state, p.img, static_cast<int64_t>(p.webp.size()));
}
#endif

// The scrolled copy coded as an inter picture after the original, on one
// handle (not on the road: the note writer codes every picture intra).
void KzvEncodeScrollInter(benchmark::State& state, int workers) {
  const Rgba first = wexle_test::ScreenContent(1001, 713);
  const Rgba second = wexle_test::Scrolled(first, 37);
  vqzx_imgb a = RgbaRecord(const_cast<uint8_t*>(first.px.data()), first.w, first.h);
  vqzx_imgb b = RgbaRecord(const_cast<uint8_t*>(second.px.data()), second.w, second.h);
  Bytes buf(codec_test::StreamBufferBytes(first.w, first.h));
  int64_t bytes = 0;
  for (auto _ : state) {
    state.PauseTiming();
    vqzx_mtal_table pool = codec_test::MakePoolTable(workers);
    wexle_create_desc d = codec_test::EncoderDesc(first.w, first.h, 0, kQp, VQZX_CS_RGBA8888,
                                                  workers > 1 ? &pool : nullptr);
    int32_t status = 0;
    wexle_ctx* enc = wexle_create(&d, &status);
    int32_t preset = kPreset, size = 4;
    wexle_config(enc, WEXLE_CFG_SET_PRESET, &preset, &size);
    vqzx_bitbuf out = codec_test::BufOver(&buf);
    wexle_stat st{};
    wexle_encode_header(enc, &out, &st);
    wexle_push(enc, &a);
    wexle_encode(enc, &out, &st);
    state.ResumeTiming();
    wexle_push(enc, &b);
    bytes = wexle_encode(enc, &out, &st) == 0 ? st.bytes : -1;
    state.PauseTiming();
    wexle_delete(enc);
    state.ResumeTiming();
  }
  SetRate(state, first, bytes);
}

// The codec's operations and the peers', by the name the table uses.
const char* const kEncoders[] = {"kzv-road-1w", "kzv-road-4w", "kzv-alone-1w", "kzv-alone-4w",
                                 "png-1",       "png-6",       "png-9",        "webp-m0",
                                 "webp-m4"};
const char* const kDecoders[] = {"kzv-road-1w", "kzv-road-4w", "kzv-alone-1w", "kzv-alone-4w",
                                 "png",         "webp"};

void RegisterAll() {
  for (int w : {1, kRoadWorkers}) {
    benchmark::RegisterBenchmark(("enc/kzv-inter-scroll-" + std::to_string(w) + "w").c_str(),
                                 [w](benchmark::State& s) { KzvEncodeScrollInter(s, w); })
        ->Unit(benchmark::kMillisecond)
        ->UseRealTime();
  }
  for (int i = 0; i < static_cast<int>(Specs().size()); ++i) {
    const std::string pic = PictureName(Specs()[i]);
    auto add = [&](const std::string& name, auto fn) {
      benchmark::RegisterBenchmark(name.c_str(), fn)->Unit(benchmark::kMillisecond)->UseRealTime();
    };
    for (int w : {1, kRoadWorkers}) {
      const std::string ws = std::to_string(w) + "w";
      add("enc/kzv-road-" + ws + "/" + pic, [i, w](benchmark::State& s) { KzvEncodeRoad(s, i, w); });
      add("enc/kzv-alone-" + ws + "/" + pic,
          [i, w](benchmark::State& s) { KzvEncodeAlone(s, i, w); });
      add("dec/kzv-road-" + ws + "/" + pic, [i, w](benchmark::State& s) { KzvDecodeRoad(s, i, w); });
      add("dec/kzv-alone-" + ws + "/" + pic,
          [i, w](benchmark::State& s) { KzvDecodeAlone(s, i, w); });
    }
    for (int level : {1, 6, 9}) {
      add("enc/png-" + std::to_string(level) + "/" + pic,
          [i, level](benchmark::State& s) { PngEncodeBench(s, i, level); });
    }
    add("dec/png/" + pic, [i](benchmark::State& s) { PngDecodeBench(s, i); });
#ifdef SCREENCODEC_BENCH_WEBP
    for (int method : {0, 4}) {
      add("enc/webp-m" + std::to_string(method) + "/" + pic,
          [i, method](benchmark::State& s) { WebpEncodeBench(s, i, method); });
    }
    add("dec/webp/" + pic, [i](benchmark::State& s) { WebpDecodeBench(s, i); });
#endif
  }
}

// ------------------------------------------------------------------- table

// Keeps the median MP/s and bytes of every benchmark (the only run when
// there are no repetitions) while the console shows every run as usual.
class MedianReporter : public benchmark::ConsoleReporter {
 public:
  struct Figure {
    double mps = 0, bytes = 0;
  };
  std::map<std::string, Figure> figures;

  void ReportRuns(const std::vector<Run>& runs) override {
    ConsoleReporter::ReportRuns(runs);
    for (const Run& r : runs) {
      if (r.error_occurred) continue;
      const bool median = r.run_type == Run::RT_Aggregate && r.aggregate_name == "median";
      const bool single = r.run_type == Run::RT_Iteration && r.repetitions <= 1;
      if (!median && !single) continue;
      Figure f;
      auto mps = r.counters.find("MP/s");
      auto bytes = r.counters.find("bytes");
      if (mps != r.counters.end()) f.mps = mps->second.value;
      if (bytes != r.counters.end()) f.bytes = bytes->second.value;
      figures[r.run_name.function_name] = f;
    }
  }
};

// Growth of the resident set over one call, after freed memory has gone back
// to the system; in MB.
template <class F>
double PeakMb(F&& fn) {
  malloc_trim(0);
  { std::ofstream("/proc/self/clear_refs") << "5"; }  // the high-water mark starts afresh
  auto read_kb = [](const char* key) {
    std::ifstream in("/proc/self/status");
    std::string line;
    const size_t n = std::strlen(key);
    while (std::getline(in, line)) {
      if (line.compare(0, n, key) == 0) return std::atof(line.c_str() + n);
    }
    return 0.0;
  };
  const double before = read_kb("VmRSS:");
  fn();
  return (read_kb("VmHWM:") - before) / 1024.0;
}

double Geomean(const std::vector<double>& v) {
  if (v.empty()) return 0;
  double s = 0;
  for (double x : v) s += std::log(x);
  return std::exp(s / static_cast<double>(v.size()));
}

void PrintTable(const MedianReporter& rep) {
  auto get = [&](const std::string& op, const std::string& pic) {
    auto it = rep.figures.find(op + "/" + pic);
    return it != rep.figures.end() ? it->second : MedianReporter::Figure{};
  };
  // Freed memory is handed back at once from here on, so the resident set
  // follows what each call holds.
  mallopt(M_MMAP_THRESHOLD, 64 * 1024);
  mallopt(M_TRIM_THRESHOLD, 64 * 1024);

  std::vector<double> enc_png, dec_png, dec_webp, size_png;
  double worst_enc_workers = 1e9, worst_dec_workers = 1e9;
  std::printf("\nMedian MP/s; road = per-picture handles, QP %d, preset %d, intra; peak MB of one "
              "road call (4 workers) beside the picture's R, G, B, A MB\n",
              kQp, kPreset);
  std::printf("%-22s %s\n", "encode", "kzv-road-1w kzv-road-4w kzv-alone-1w kzv-alone-4w png-1 "
                                      "png-6 png-9 webp-m0 webp-m4 | road4w/png6 4w/1w | "
                                      "kzv-bytes/png6 kzv-bytes/webp | peakMB picMB");
  std::vector<std::string> done;
  for (int i = 0; i < static_cast<int>(Specs().size()); ++i) {
    const PictureSpec& s = Specs()[i];
    const std::string pic = PictureName(s);
    if (get("enc/kzv-road-4w", pic).mps == 0 || get("enc/png-6", pic).mps == 0) continue;
    const Prepared& p = Prepare(i);
    const double peak = PeakMb([&] { RoadEncode(p.img, kRoadWorkers); });
    std::printf("%-22s", pic.c_str());
    for (const char* op : kEncoders) std::printf(" %7.1f", get(std::string("enc/") + op, pic).mps);
    const double r_png = get("enc/kzv-road-4w", pic).mps / get("enc/png-6", pic).mps;
    const double r_w = get("enc/kzv-road-4w", pic).mps / get("enc/kzv-road-1w", pic).mps;
    const double kzv_bytes = get("enc/kzv-road-4w", pic).bytes;
    const double webp_bytes = get("enc/webp-m4", pic).bytes;
    std::printf(" | %5.2fx %5.2fx | %5.2f %5.2f | %6.1f %5.1f\n", r_png, r_w,
                kzv_bytes / get("enc/png-6", pic).bytes, webp_bytes > 0 ? kzv_bytes / webp_bytes : 0,
                peak, static_cast<double>(p.img.px.size()) / (1 << 20));
    if (kClasses[s.cls].screen) {
      enc_png.push_back(r_png);
      size_png.push_back(kzv_bytes / get("enc/png-6", pic).bytes);
    }
    if (static_cast<int64_t>(s.w) * s.h >= 1000000 && r_w < worst_enc_workers) worst_enc_workers = r_w;
  }
  std::printf("\n%-22s %s\n", "decode", "kzv-road-1w kzv-road-4w kzv-alone-1w kzv-alone-4w png "
                                      "webp | road4w/png road4w/webp 4w/1w | peakMB");
  for (int i = 0; i < static_cast<int>(Specs().size()); ++i) {
    const PictureSpec& s = Specs()[i];
    const std::string pic = PictureName(s);
    if (get("dec/kzv-road-4w", pic).mps == 0 || get("dec/png", pic).mps == 0) continue;
    const Prepared& p = Prepare(i);
    const double peak = PeakMb([&] { RoadDecode(p, kRoadWorkers); });
    std::printf("%-22s", pic.c_str());
    for (const char* op : kDecoders) std::printf(" %7.1f", get(std::string("dec/") + op, pic).mps);
    const double road = get("dec/kzv-road-4w", pic).mps;
    const double r_png = road / get("dec/png", pic).mps;
    const double webp = get("dec/webp", pic).mps;
    const double r_webp = webp > 0 ? road / webp : 0;
    const double r_w = road / get("dec/kzv-road-1w", pic).mps;
    std::printf(" | %5.2fx %5.2fx %5.2fx | %6.1f\n", r_png, r_webp, r_w, peak);
    if (kClasses[s.cls].screen) {
      dec_png.push_back(r_png);
      if (r_webp > 0) dec_webp.push_back(r_webp);
    }
    if (static_cast<int64_t>(s.w) * s.h >= 1000000 && r_w < worst_dec_workers) worst_dec_workers = r_w;
  }
  // Each mean says how many pictures it covers: a filtered run may time only
  // one direction.
  std::printf("\nScreen content, geometric mean (pictures; goal in brackets):\n");
  std::printf("  encode road 4w / png-6      %5.2fx  (%zu)  [>= 5]\n", Geomean(enc_png),
              enc_png.size());
  std::printf("  decode road 4w / png        %5.2fx  (%zu)  [>= 3]\n", Geomean(dec_png),
              dec_png.size());
  std::printf("  decode road 4w / webp       %5.2fx  (%zu)  [>= 0.5]\n", Geomean(dec_webp),
              dec_webp.size());
  std::printf("  kzv bytes / png-6 bytes     %5.2f   (%zu)\n", Geomean(size_png), size_png.size());
  if (worst_enc_workers < 1e9) {
    std::printf("Pictures of 1 MP or more, slowest 4 workers / 1 worker: encode %4.2fx, decode "
                "%4.2fx  [>= 1]\n",
                worst_enc_workers, worst_dec_workers < 1e9 ? worst_dec_workers : 0);
  }
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<std::string> defaults = {"--benchmark_repetitions=3",
                                       "--benchmark_enable_random_interleaving=true",
                                       "--benchmark_min_time=0.05"};
  std::vector<char*> args = {argv[0]};
  for (std::string& d : defaults) {
    const std::string key = d.substr(0, d.find('='));
    bool given = false;
    for (int i = 1; i < argc; ++i) given = given || std::strncmp(argv[i], key.c_str(), key.size()) == 0;
    if (!given) args.push_back(d.data());
  }
  for (int i = 1; i < argc; ++i) args.push_back(argv[i]);
  int n = static_cast<int>(args.size());
  benchmark::Initialize(&n, args.data());
  if (benchmark::ReportUnrecognizedArguments(n, args.data())) return 1;
  RegisterAll();
  MedianReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  PrintTable(reporter);
  benchmark::Shutdown();
  return 0;
}
