// SPDX-License-Identifier: MIT
#include "clean/randomness.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <span>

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

// Bits per character of a run of length characters, from its counts by
// byte value: summed in ascending order of the values, those it lacks
// adding nothing.
template <typename Count>
double BitsPerCharacter(std::span<const Count> counts, std::size_t length) {
  const auto n = static_cast<double>(length);
  double bits = 0;
  for (const Count count : counts) {
    if (count == 0) continue;
    const double share = static_cast<double>(count) / n;
    bits -= share * std::log2(share);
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

}  // namespace

bool LooksRandom(std::string_view run) {
  if (run.size() < kShortestRandomRun) return false;
  const Tally tally = TallyOf(run);
  if (!tally.digit || !tally.letter) return false;
  if (tally.segments * 4 < run.size()) return false;
  if (tally.word_like_bytes * 5 >= run.size() * 3) return false;
  return RandomEnough(run, tally);
}

}  // namespace tarn::clean
