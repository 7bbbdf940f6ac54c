// The generator's random numbers: splitmix64 to seed, xoshiro256** to draw.
//
// Every draw uses integer arithmetic (chance_of compares a 53-bit fraction,
// which IEEE 754 represents exactly), never a std:: distribution, so a seed
// gives the same numbers on every platform and standard library. An object
// is one stream; it is not safe for concurrent use.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

namespace mixlore::testing {

// The seed of the independent stream `stream` of `seed`, so that, say, the
// twelfth file does not change when the catalogue draws one more number.
std::uint64_t stream_seed(std::uint64_t seed, std::uint64_t stream);

class RandomSource {
 public:
  explicit RandomSource(std::uint64_t seed);

  // The next 64 random bits.
  std::uint64_t next() {
    const std::uint64_t result = rotate_left(state_[1] * 5, 7) * 9;
    const std::uint64_t t = state_[1] << 17;
    state_[2] ^= state_[0];
    state_[3] ^= state_[1];
    state_[1] ^= state_[2];
    state_[0] ^= state_[3];
    state_[2] ^= t;
    state_[3] = rotate_left(state_[3], 45);
    return result;
  }

  // Uniform in [0, n); n == 0 gives 0 without drawing. The modulo bias is
  // far below anything a test could notice for the small n used here.
  std::size_t below(std::size_t n) { return n == 0 ? 0 : static_cast<std::size_t>(next() % n); }
  unsigned below_unsigned(unsigned n) { return static_cast<unsigned>(below(n)); }

  // True with probability per_mille / 1000.
  bool chance(unsigned per_mille) { return below(1000) < per_mille; }

  // True with probability p, p in [0, 1].
  bool chance_of(double p) { return static_cast<double>(next() >> 11) * 0x1.0p-53 < p; }

  // One of `items`, uniformly.
  template <typename T, std::size_t N>
  const T& pick(const std::array<T, N>& items) {
    return items[below(N)];
  }

 private:
  static std::uint64_t rotate_left(std::uint64_t x, int k) { return (x << k) | (x >> (64 - k)); }

  std::array<std::uint64_t, 4> state_{};
};

// An index into `per_mille` drawn with those weights, which must add up to
// 1000.
template <std::size_t N>
std::size_t weighted_index(RandomSource& rng, const std::array<unsigned, N>& per_mille) {
  unsigned roll = rng.below_unsigned(1000);
  for (std::size_t i = 0; i < N; ++i) {
    if (roll < per_mille[i]) return i;
    roll -= per_mille[i];
  }
  return N - 1;
}

}  // namespace mixlore::testing
