// SPDX-License-Identifier: MIT
// Searches for the next byte of a small fixed set. Texts reach 4 MiB and are
// mostly plain ASCII, so the decoder, the encoder and the text checks skip
// the bytes that need no attention sixteen at a time (SSE2) or eight at a
// time (any other machine), and look at single bytes only where one does.
#ifndef TARN_COMMON_BYTE_SCAN_H_
#define TARN_COMMON_BYTE_SCAN_H_

#include <array>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string_view>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace tarn::scan {

// A set of bytes: up to five given bytes, every byte below a bound (none
// when the bound is 0; at most 0x80), and optionally every byte of 0x80 and
// above.
struct ByteSet {
  std::array<unsigned char, 5> bytes{};
  std::size_t byte_count = 0;
  unsigned char below = 0;
  bool non_ascii = false;

  constexpr bool Contains(unsigned char b) const {
    if (b < below || (non_ascii && b >= 0x80)) return true;
    for (std::size_t i = 0; i < byte_count; ++i) {
      if (bytes[i] == b) return true;
    }
    return false;
  }
};

namespace internal {

inline constexpr std::uint64_t kOnes = 0x0101010101010101ULL;
inline constexpr std::uint64_t kHighBits = 0x8080808080808080ULL;

// Whether some byte of word is below bound (at most 0x80). Exact in that
// sense: the borrows that can flag a byte wrongly only happen above a byte
// that really is below.
constexpr bool HasByteBelow(std::uint64_t word, unsigned char bound) {
  return ((word - kOnes * bound) & ~word & kHighBits) != 0;
}

template <ByteSet kSet>
constexpr bool WordMayHold(std::uint64_t word) {
  bool hit = (kSet.non_ascii && (word & kHighBits) != 0) ||
             (kSet.below > 0 && HasByteBelow(word, kSet.below));
  for (std::size_t i = 0; i < kSet.byte_count; ++i) {
    hit = hit || HasByteBelow(word ^ (kOnes * kSet.bytes[i]), 1);
  }
  return hit;
}

}  // namespace internal

// The position of the first byte of kSet at or after pos, or text.size();
// eight bytes at a time on every machine.
template <ByteSet kSet>
std::size_t FindFirstOfPortable(std::string_view text, std::size_t pos) {
  const std::size_t n = text.size();
  const char* const data = text.data();
  for (; pos + 8 <= n; pos += 8) {
    std::uint64_t word;
    std::memcpy(&word, data + pos, sizeof word);
    if (!internal::WordMayHold<kSet>(word)) continue;
    for (std::size_t i = pos; i < pos + 8; ++i) {
      if (kSet.Contains(static_cast<unsigned char>(data[i]))) return i;
    }
  }
  for (; pos < n; ++pos) {
    if (kSet.Contains(static_cast<unsigned char>(data[pos]))) return pos;
  }
  return n;
}

// The position of the first byte of kSet at or after pos, or text.size().
template <ByteSet kSet>
std::size_t FindFirstOf(std::string_view text, std::size_t pos) {
#if defined(__SSE2__)
  const std::size_t n = text.size();
  const char* const data = text.data();
  for (; pos + 16 <= n; pos += 16) {
    const __m128i block = _mm_loadu_si128(reinterpret_cast<const __m128i*>(data + pos));
    __m128i hit = _mm_setzero_si128();
    for (std::size_t i = 0; i < kSet.byte_count; ++i) {
      hit =
          _mm_or_si128(hit, _mm_cmpeq_epi8(block, _mm_set1_epi8(static_cast<char>(kSet.bytes[i]))));
    }
    if constexpr (kSet.below > 0) {
      // min(b, below - 1) == b exactly when b < below, unsigned.
      const __m128i limit = _mm_set1_epi8(static_cast<char>(kSet.below - 1));
      hit = _mm_or_si128(hit, _mm_cmpeq_epi8(_mm_min_epu8(block, limit), block));
    }
    auto bits = static_cast<unsigned>(_mm_movemask_epi8(hit));
    if constexpr (kSet.non_ascii) bits |= static_cast<unsigned>(_mm_movemask_epi8(block));
    if (bits != 0) return pos + static_cast<std::size_t>(std::countr_zero(bits));
  }
#endif
  return FindFirstOfPortable<kSet>(text, pos);
}

#if defined(__SSE2__)
// The lanes of block whose byte lies in [first, first + width] (each lane of
// first and width holding the same byte), as 0xFF, every other lane as 0: a
// byte b lies there when b - first, wrapped, is at most width, that is when
// the lesser of the two is the difference itself.
inline __m128i LanesInRange(__m128i block, __m128i first, __m128i width) {
  const __m128i offset = _mm_sub_epi8(block, first);
  return _mm_cmpeq_epi8(_mm_min_epu8(offset, width), offset);
}

// LanesInRange for the bytes first to last.
inline __m128i LanesInRange(__m128i block, unsigned char first, unsigned char last) {
  return LanesInRange(block, _mm_set1_epi8(static_cast<char>(first)),
                      _mm_set1_epi8(static_cast<char>(last - first)));
}

// The lanes that are 0xFF, as the bits of a word from bit at on.
inline std::uint64_t LaneBits(__m128i lanes, std::size_t at) {
  return std::uint64_t{static_cast<std::uint16_t>(_mm_movemask_epi8(lanes))} << at;
}
#endif

inline constexpr ByteSet kNonAscii{.non_ascii = true};

// The position of the first byte at or after pos that is 0x80 or above, or
// text.size().
inline std::size_t FindNonAscii(std::string_view text, std::size_t pos) {
  return FindFirstOf<kNonAscii>(text, pos);
}

}  // namespace tarn::scan

#endif  // TARN_COMMON_BYTE_SCAN_H_
