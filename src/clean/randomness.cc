// SPDX-License-Identifier: MIT
#include "clean/randomness.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <span>

#include "common/byte_scan.h"

namespace tarn::clean {
namespace {

enum class CharClass { kDigit, kUpper, kLower, kOther };

constexpr CharClass ClassOf(char c) {
  if (c >= '0' && c <= '9') return CharClass::kDigit;
  if (c >= 'A' && c <= 'Z') return CharClass::kUpper;
  if (c >= 'a' && c <= 'z') return CharClass::kLower;
  return CharClass::kOther;
}

// A byte's class in the low bits, and whether it is a vowel (a, e, i, o, u
// in either case), for the one pass over a run.
constexpr std::uint8_t kClassBits = 3;
constexpr std::uint8_t kVowelBit = 4;
constexpr std::array<std::uint8_t, 256> kTraits = [] {
  std::array<std::uint8_t, 256> traits{};
  for (unsigned byte = 0; byte < 256; ++byte) {
    traits[byte] = static_cast<std::uint8_t>(ClassOf(static_cast<char>(byte)));
  }
  for (const char vowel : std::string_view("aeiouAEIOU")) {
    traits[static_cast<unsigned char>(vowel)] |= kVowelBit;
  }
  return traits;
}();

// What a character that stands count times in a run of n characters adds
// to the run's entropy, negated.
double ShareTerm(std::size_t count, double n) {
  const double share = static_cast<double>(count) / n;
  return share * std::log2(share);
}

// Bits per character of a run of length characters, from its counts by
// byte value: summed in ascending order of the values, those it lacks
// adding nothing. The characters of a short run share a few counts (most
// stand once or twice), so each small count's term is worked out once per
// run: the same term, added in the same order, gives the same sum.
template <typename Count>
double BitsPerCharacter(std::span<const Count> counts, std::size_t length) {
  constexpr std::size_t kMemoCounts = 32;
  std::array<double, kMemoCounts> terms;
  std::uint32_t known = 0;  // bit c: terms[c] is worked out
  const auto n = static_cast<double>(length);
  double bits = 0;
  for (const Count count : counts) {
    if (count == 0) continue;
    if (count >= kMemoCounts) {
      bits -= ShareTerm(count, n);
      continue;
    }
    const std::uint32_t bit = std::uint32_t{1} << count;
    if ((known & bit) == 0) {
      terms[count] = ShareTerm(count, n);
      known |= bit;
    }
    bits -= terms[count];
  }
  return bits;
}

// The entropy of any run. Only the span of byte values the run holds is
// walked.
double Entropy(std::string_view run) {
  if (run.empty()) return 0;
  std::array<std::size_t, 256> counts{};
  unsigned char lowest = 0xFF;
  unsigned char highest = 0;
  for (const char c : run) {
    const auto byte = static_cast<unsigned char>(c);
    ++counts[byte];
    lowest = std::min(lowest, byte);
    highest = std::max(highest, byte);
  }
  return BitsPerCharacter(
      std::span<const std::size_t>(counts).subspan(lowest, highest - lowest + 1U), run.size());
}

// The entropy needs a logarithm per distinct character, which costs more
// than everything else the judgement does; two bounds that need none
// settle it for nearly every run, and only a run near the threshold has
// it summed. Both bounds are worked out for 3.2 bits, with margins far
// beyond the rounding of the sum:
//   - n distinct characters give at most log2(n) bits, and log2(9) is
//     3.17: nine or fewer never reach the threshold;
//   - the entropy is at least the collision entropy, -log2 of the sum of
//     the squared shares; a sum of at most 0.10881 gives 3.2001 bits or
//     more (2^-3.2 is 0.108819).
static_assert(kLeastRandomEntropy == 3.2, "the entropy bounds are worked out for 3.2 bits");
constexpr std::size_t kMostDistinctBelowThreshold = 9;
constexpr std::uint64_t kSquaredSharesNum = 10881;
constexpr std::uint64_t kSquaredSharesDen = 100000;

// Runs are tallied in a table of the bytes '0' to 'z', which holds every
// letter and digit, with 16-bit counts (a small table is cleared quickly)
// that cannot overflow up to this length; a longer run, or one holding
// another byte, is summed.
constexpr unsigned char kLowestTallied = '0';
constexpr std::size_t kTalliedBytes = 'z' - '0' + 1;
constexpr std::size_t kLongestTallied = (std::size_t{1} << 16) - 1;

// What one pass over a run finds; see LooksRandom.
struct Tally {
  bool digit = false;
  bool letter = false;
  std::size_t segments = 0;
  std::size_t word_like_bytes = 0;  // the length of the word-like segments together
  bool tallied = true;              // counts hold every byte of the run
  std::size_t distinct = 0;
  std::uint64_t squared_counts = 0;                   // the sum over distinct characters of count^2
  std::array<std::uint16_t, kTalliedBytes> counts{};  // from kLowestTallied on, when tallied
};

// Whether a segment ends between a byte of class `before` and one of class
// k, by [before][k]; never before the first byte, whose "before" is
// kNoClass.
constexpr unsigned kNoClass = 4;
constexpr std::array<std::array<std::uint8_t, 4>, 5> kSegmentEnds = [] {
  std::array<std::array<std::uint8_t, 4>, 5> ends{};
  for (unsigned before = 0; before < 4; ++before) {
    for (unsigned k = 0; k < 4; ++k) {
      const bool capitalised = before == static_cast<unsigned>(CharClass::kUpper) &&
                               k == static_cast<unsigned>(CharClass::kLower);
      ends[before][k] = k != before && !capitalised ? 1 : 0;
    }
  }
  return ends;
}();

// Cuts run into class segments and counts its characters, in one pass. A
// segment ends wherever the class changes between neighbours, except from
// an upper-case letter to a lower-case one. The counts live in locals, so
// that the loop keeps them in registers, and a segment's end is taken into
// them without a branch: in a random run the classes change at random, and
// a branch on it would be mispredicted at every other byte.
Tally TallyOf(std::string_view run) {
  Tally tally;
  std::array<std::uint16_t, kTalliedBytes>& counts = tally.counts;
  bool tallied = run.size() <= kLongestTallied;
  std::size_t segments = 0;
  std::size_t word_like_bytes = 0;
  std::size_t distinct = 0;
  std::uint64_t squared_counts = 0;
  std::size_t start = 0;
  std::size_t vowels = 0;
  unsigned classes_seen = 0;  // bit k for class k
  // A segment is word-like when it is three or more letters of which a
  // quarter are vowels. Its class is that of its last byte (before): digits
  // start and end their own segments, so a segment that starts with a
  // digit is all digits. The parts are taken with '&', not '&&', which
  // would branch on each.
  const auto word_like_size = [&](std::size_t end, unsigned before) -> std::size_t {
    const std::size_t size = end - start;
    const bool word = static_cast<int>(size >= 3) &
                      static_cast<int>(before != static_cast<unsigned>(CharClass::kDigit)) &
                      static_cast<int>(vowels * 4 >= size);
    return size & (std::size_t{0} - static_cast<std::size_t>(word));
  };
  unsigned before = kNoClass;
  for (std::size_t i = 0; i < run.size(); ++i) {
    const auto byte = static_cast<unsigned char>(run[i]);
    const std::uint8_t traits = kTraits[byte];
    const unsigned k = traits & kClassBits;
    const std::size_t ends = kSegmentEnds[before][k];
    word_like_bytes += ends * word_like_size(i, before);
    segments += ends;
    start = ends != 0 ? i : start;
    vowels = (ends != 0 ? 0 : vowels) + ((traits & kVowelBit) != 0 ? 1 : 0);
    before = k;
    classes_seen |= 1U << k;
    if (k == static_cast<unsigned>(CharClass::kOther)) tallied = false;
    if (!tallied) continue;
    const std::uint16_t count = counts[byte - kLowestTallied]++;
    distinct += count == 0 ? 1 : 0;
    squared_counts += 2 * std::uint64_t{count} + 1;
  }
  if (!run.empty()) {
    ++segments;
    word_like_bytes += word_like_size(run.size(), before);
  }
  const auto seen = [&](CharClass k) {
    return (classes_seen >> static_cast<unsigned>(k) & 1U) != 0;
  };
  tally.digit = seen(CharClass::kDigit);
  tally.letter = seen(CharClass::kUpper) || seen(CharClass::kLower);
  tally.segments = segments;
  tally.word_like_bytes = word_like_bytes;
  tally.tallied = tallied;
  tally.distinct = distinct;
  tally.squared_counts = squared_counts;
  return tally;
}

// A run of at most kMaskedBytes letters and digits is cut into segments by
// bit masks, a bit per byte, rather than byte by byte: a segment's end is
// found for all bytes at once from the class masks, and the vowels of a
// segment are counted from the vowel mask, so the work per byte is only to
// set its bits and count it. A random run has a segment every other byte,
// and the byte-by-byte cut pays for each of them at every byte.
constexpr std::size_t kMaskedBytes = 64;

// The class masks of a run of at most kMaskedBytes bytes: bit i stands for
// byte i.
struct ClassMasks {
  std::uint64_t digits = 0;
  std::uint64_t uppers = 0;
  std::uint64_t lowers = 0;
  std::uint64_t vowels = 0;
};

// A byte at a time, on any processor.
ClassMasks PortableClassMasksOf(std::string_view run) {
  ClassMasks masks;
  for (std::size_t i = 0; i < run.size(); ++i) {
    const std::uint8_t traits = kTraits[static_cast<unsigned char>(run[i])];
    const unsigned k = traits & kClassBits;
    masks.digits |= std::uint64_t{k == static_cast<unsigned>(CharClass::kDigit)} << i;
    masks.uppers |= std::uint64_t{k == static_cast<unsigned>(CharClass::kUpper)} << i;
    masks.lowers |= std::uint64_t{k == static_cast<unsigned>(CharClass::kLower)} << i;
    masks.vowels |= std::uint64_t{(traits & kVowelBit) != 0} << i;
  }
  return masks;
}

#if defined(__SSE2__)
// Sixteen bytes at a time. The run is copied into a block of zeros, which
// belong to no class, so that no read passes its end.
ClassMasks ClassMasksOf(std::string_view run) {
  using scan::LaneBits;
  using scan::LanesInRange;
  alignas(16) std::array<char, kMaskedBytes> block{};
  std::memcpy(block.data(), run.data(), run.size());
  ClassMasks masks;
  for (std::size_t at = 0; at < run.size(); at += 16) {
    const __m128i x = _mm_load_si128(reinterpret_cast<const __m128i*>(block.data() + at));
    // Only the letters a, e, i, o and u and their capitals land on a vowel
    // once the 0x20 bit is set.
    const __m128i folded = _mm_or_si128(x, _mm_set1_epi8(0x20));
    __m128i vowel = _mm_setzero_si128();
    for (const char v : {'a', 'e', 'i', 'o', 'u'}) {
      vowel = _mm_or_si128(vowel, _mm_cmpeq_epi8(folded, _mm_set1_epi8(v)));
    }
    masks.digits |= LaneBits(LanesInRange(x, '0', '9'), at);
    masks.uppers |= LaneBits(LanesInRange(x, 'A', 'Z'), at);
    masks.lowers |= LaneBits(LanesInRange(x, 'a', 'z'), at);
    masks.vowels |= LaneBits(vowel, at);
  }
  return masks;
}
#else
ClassMasks ClassMasksOf(std::string_view run) { return PortableClassMasksOf(run); }
#endif

// TallyOf for a run of at most kMaskedBytes bytes, into a tally fresh from
// its constructor; false, with the tally untouched, when the run holds a
// byte other than a letter or a digit.
template <bool kPortable>
bool MaskedTallyInto(std::string_view run, Tally& tally) {
  const std::size_t n = run.size();
  const std::uint64_t all = n == kMaskedBytes ? ~std::uint64_t{0} : (std::uint64_t{1} << n) - 1;
  const auto [digits, uppers, lowers, vowels] =
      kPortable ? PortableClassMasksOf(run) : ClassMasksOf(run);
  if ((digits | uppers | lowers) != all) return false;
  std::array<std::uint16_t, kTalliedBytes>& counts = tally.counts;
  std::size_t distinct = 0;
  std::uint64_t squared_counts = 0;
  for (const char c : run) {
    const std::uint16_t count = counts[static_cast<unsigned char>(c) - kLowestTallied]++;
    distinct += count == 0 ? 1 : 0;
    squared_counts += 2 * std::uint64_t{count} + 1;
  }
  // A segment starts at the first byte and wherever the class changes from
  // the byte before, but from an upper-case letter to a lower-case one.
  const std::uint64_t changes =
      ((digits ^ (digits << 1)) | (uppers ^ (uppers << 1)) | (lowers ^ (lowers << 1))) &
      ~((uppers << 1) & lowers);
  std::uint64_t starts = n == 0 ? 0 : ((changes & all) | 1);
  std::size_t word_like_bytes = 0;
  tally.segments = static_cast<std::size_t>(std::popcount(starts));
  while (starts != 0) {
    const auto start = static_cast<unsigned>(std::countr_zero(starts));
    starts &= starts - 1;
    const auto end =
        starts == 0 ? static_cast<unsigned>(n) : static_cast<unsigned>(std::countr_zero(starts));
    const unsigned size = end - start;
    // A segment that starts with a digit is all digits. Few segments of a
    // random run are three letters or more, so the vowels are counted only
    // for those.
    if (size < 3 || (digits >> start & 1U) != 0) continue;
    // The bits of the segment; a segment of 64 bytes is the whole mask.
    const std::uint64_t segment =
        size == kMaskedBytes ? all : ((std::uint64_t{1} << size) - 1) << start;
    if (static_cast<unsigned>(std::popcount(vowels & segment)) * 4 >= size) word_like_bytes += size;
  }
  tally.digit = digits != 0;
  tally.letter = (uppers | lowers) != 0;
  tally.word_like_bytes = word_like_bytes;
  tally.tallied = true;
  tally.distinct = distinct;
  tally.squared_counts = squared_counts;
  return true;
}

// Whether the run's characters carry kLeastRandomEntropy bits each.
bool RandomEnough(std::string_view run, const Tally& tally) {
  if (tally.tallied) {
    if (tally.distinct <= kMostDistinctBelowThreshold) return false;
    const std::uint64_t length = run.size();
    if (tally.squared_counts * kSquaredSharesDen <= kSquaredSharesNum * length * length) {
      return true;
    }
  }
  // The same sum from the counts at hand, when they hold every byte.
  const double bits =
      tally.tallied ? BitsPerCharacter(std::span<const std::uint16_t>(tally.counts), run.size())
                    : Entropy(run);
  return bits >= kLeastRandomEntropy;
}

template <bool kPortable>
bool JudgedRandom(std::string_view run) {
  if (run.size() < kShortestRandomRun) return false;
  Tally tally;
  if (run.size() > kMaskedBytes || !MaskedTallyInto<kPortable>(run, tally)) tally = TallyOf(run);
  if (!tally.digit || !tally.letter) return false;
  if (tally.segments * 4 < run.size()) return false;
  if (tally.word_like_bytes * 5 >= run.size() * 3) return false;
  return RandomEnough(run, tally);
}

}  // namespace

bool LooksRandom(std::string_view run) { return JudgedRandom<false>(run); }

namespace randomness_internal {

bool PortableLooksRandom(std::string_view run) { return JudgedRandom<true>(run); }

}  // namespace randomness_internal

}  // namespace tarn::clean
