// Small helpers the codec's tests share: deterministic random samples and the
// log2 of a transform-block size, written once here so that the tests that
// use them agree on what they draw.
#ifndef CODEC_TEST_DATA_H_
#define CODEC_TEST_DATA_H_

#include <cstddef>
#include <cstdint>
#include <random>
#include <vector>

namespace codec_test {

// n values drawn uniformly from lo..hi (both included) by a std::mt19937
// seeded with seed, converted to T; the same seed gives the same values.
template <typename T>
std::vector<T> Random(size_t n, uint32_t seed, int lo, int hi) {
  std::mt19937 rng(seed);
  std::uniform_int_distribution<int> dist(lo, hi);
  std::vector<T> v(n);
  for (auto& x : v) x = static_cast<T>(dist(rng));
  return v;
}

// log2 of a transform-block size: 2 for 4, 3 for 8, 4 for 16 (and any other).
inline int TbLog2(int n) { return n == 4 ? 2 : (n == 8 ? 3 : 4); }

}  // namespace codec_test

#endif  // CODEC_TEST_DATA_H_
