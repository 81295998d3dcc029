// Throughput of the bit writer and reader on a mix of fields and Exp-Golomb
// codes like the one CB syntax produces.
#include <benchmark/benchmark.h>

#include <random>
#include <vector>

#include "vqzx/vqzx_bsr.h"
#include "vqzx/vqzx_bsw.h"

namespace {

constexpr int kCodes = 1 << 16;

std::vector<uint32_t> Values() {
  std::mt19937 rng(7);
  std::vector<uint32_t> v(kCodes);
  // The inner draw picks an exponent from 0 to 11, so values stay at or below 2047 and small ones
  // come up far more often than an even spread would give.
  for (auto& x : v) x = rng() % (1u << (rng() % 12));
  return v;
}

void BM_WriteUe(benchmark::State& state) {
  const std::vector<uint32_t> values = Values();
  // The largest value, 2047, takes 23 bits as an Exp-Golomb code, so 4 bytes a code always
  // suffice.
  std::vector<uint8_t> buf(kCodes * 4 + 8);
  for (auto _ : state) {
    vqzx_bsw bs;
    vqzx_bsw_init(&bs, buf.data(), static_cast<int32_t>(buf.size()), nullptr);
    for (uint32_t v : values) vqzx_bsw_write_ue(&bs, v);
    vqzx_bsw_sink(&bs);
    benchmark::DoNotOptimize(buf.data());
  }
  state.SetItemsProcessed(state.iterations() * kCodes);
}
BENCHMARK(BM_WriteUe);

void BM_ReadUe(benchmark::State& state) {
  const std::vector<uint32_t> values = Values();
  std::vector<uint8_t> buf(kCodes * 4 + 8);
  vqzx_bsw bsw;
  vqzx_bsw_init(&bsw, buf.data(), static_cast<int32_t>(buf.size()), nullptr);
  for (uint32_t v : values) vqzx_bsw_write_ue(&bsw, v);
  vqzx_bsw_sink(&bsw);
  // The reader is bounded by the bytes written, not by the larger buffer.
  const int32_t size = vqzx_bsw_bytes(&bsw);
  for (auto _ : state) {
    vqzx_bsr bs;
    vqzx_bsr_init(&bs, buf.data(), size, nullptr);
    uint32_t sum = 0;
    for (int i = 0; i < kCodes; ++i) sum += vqzx_bsr_read_ue(&bs);
    // Using the sum keeps the compiler from dropping the reads.
    benchmark::DoNotOptimize(sum);
  }
  state.SetItemsProcessed(state.iterations() * kCodes);
}
BENCHMARK(BM_ReadUe);

void BM_ReadFields(benchmark::State& state) {
  std::vector<uint8_t> buf(kCodes * 2);
  std::mt19937 rng(3);
  for (auto& b : buf) b = static_cast<uint8_t>(rng());
  for (auto _ : state) {
    vqzx_bsr bs;
    vqzx_bsr_init(&bs, buf.data(), static_cast<int32_t>(buf.size()), nullptr);
    uint32_t sum = 0;
    // Widths cycle from 1 to 8 bits, 4.5 on average. 65536 reads take 36864 bytes of the 131072 in
    // the buffer, so the reader never reaches the end.
    for (int i = 0; i < kCodes; ++i) sum += vqzx_bsr_read(&bs, 1 + (i & 7));
    benchmark::DoNotOptimize(sum);
  }
  state.SetItemsProcessed(state.iterations() * kCodes);
}
BENCHMARK(BM_ReadFields);

}  // namespace

BENCHMARK_MAIN();
