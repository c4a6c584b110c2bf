// SPDX-License-Identifier: MIT
#include "clean/randomness.h"

#include <algorithm>
#include <array>
#include <cmath>

namespace tarn::clean {
namespace {

enum class CharClass { kDigit, kUpper, kLower, kOther };

CharClass ClassOf(char c) {
  if (c >= '0' && c <= '9') return CharClass::kDigit;
  if (c >= 'A' && c <= 'Z') return CharClass::kUpper;
  if (c >= 'a' && c <= 'z') return CharClass::kLower;
  return CharClass::kOther;
}

constexpr std::string_view kVowels = "aeiouAEIOU";

// Whether a segment of run is word-like; see LooksRandom.
bool IsWordLike(std::string_view segment) {
  if (segment.size() < 3 || ClassOf(segment[0]) == CharClass::kDigit) return false;
  std::size_t vowels = 0;
  for (const char c : segment) vowels += kVowels.find(c) != std::string_view::npos ? 1 : 0;
  return vowels * 4 >= segment.size();
}

struct SegmentCount {
  std::size_t segments = 0;
  std::size_t word_like_bytes = 0;  // the length of the word-like ones together
};

// Cuts run into class segments; see LooksRandom.
SegmentCount CountSegments(std::string_view run) {
  SegmentCount count;
  std::size_t start = 0;
  for (std::size_t i = 1; i <= run.size(); ++i) {
    if (i < run.size()) {
      const CharClass before = ClassOf(run[i - 1]);
      const CharClass after = ClassOf(run[i]);
      if (before == after || (before == CharClass::kUpper && after == CharClass::kLower)) continue;
    }
    const std::string_view segment = run.substr(start, i - start);
    ++count.segments;
    if (IsWordLike(segment)) count.word_like_bytes += segment.size();
    start = i;
  }
  return count;
}

// Bits per character, summed over byte values in ascending order. Only the
// span of byte values the run holds is walked: a run of letters and digits
// holds no byte outside '0' to 'z', and the values it lacks add nothing.
double Entropy(std::string_view run) {
  std::array<std::size_t, 256> counts{};
  unsigned char lowest = 0xFF;
  unsigned char highest = 0;
  for (const char c : run) {
    const auto byte = static_cast<unsigned char>(c);
    ++counts[byte];
    lowest = std::min(lowest, byte);
    highest = std::max(highest, byte);
  }
  const auto length = static_cast<double>(run.size());
  double bits = 0;
  for (unsigned byte = lowest; byte <= highest; ++byte) {
    if (counts[byte] == 0) continue;
    const double share = static_cast<double>(counts[byte]) / length;
    bits -= share * std::log2(share);
  }
  return bits;
}

}  // namespace

bool LooksRandom(std::string_view run) {
  if (run.size() < kShortestRandomRun) return false;
  bool digit = false;
  bool letter = false;
  for (const char c : run) {
    const CharClass k = ClassOf(c);
    digit = digit || k == CharClass::kDigit;
    letter = letter || k == CharClass::kUpper || k == CharClass::kLower;
  }
  if (!digit || !letter) return false;
  const SegmentCount segments = CountSegments(run);
  if (segments.segments * 4 < run.size()) return false;
  if (segments.word_like_bytes * 5 >= run.size() * 3) return false;
  return Entropy(run) >= kLeastRandomEntropy;
}

}  // namespace tarn::clean
