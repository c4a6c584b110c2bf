// SPDX-License-Identifier: MIT
// Word-at-a-time searches for the next byte of a small set. Texts reach
// 4 MiB and are mostly plain ASCII, so the decoder, the encoder and the text
// checks skip the bytes that need no attention eight at a time and look at
// single bytes only in a word that holds one that does.
#ifndef TARN_COMMON_BYTE_SCAN_H_
#define TARN_COMMON_BYTE_SCAN_H_

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string_view>

namespace tarn::scan {

inline constexpr std::uint64_t kOnes = 0x0101010101010101ULL;
inline constexpr std::uint64_t kHighBits = 0x8080808080808080ULL;

// Whether some byte of word is zero. Exact in that sense: the borrows that
// can make a byte look zero only happen above a byte that really is.
constexpr bool HasZeroByte(std::uint64_t word) { return ((word - kOnes) & ~word & kHighBits) != 0; }

// Whether some byte of word equals c.
constexpr bool HasByte(std::uint64_t word, unsigned char c) {
  return HasZeroByte(word ^ (kOnes * c));
}

// Whether some byte of word is 0x80 or above.
constexpr bool HasNonAscii(std::uint64_t word) { return (word & kHighBits) != 0; }

// Whether some byte of word is below 0x20: exactly those bytes have none of
// their three high bits set.
constexpr bool HasControlAscii(std::uint64_t word) { return HasZeroByte(word & (kOnes * 0xE0)); }

inline std::uint64_t LoadWord(const char* p) {
  std::uint64_t word;
  std::memcpy(&word, p, sizeof word);
  return word;
}

// The position of the first byte at or after pos for which stop(byte) holds,
// or text.size(). word_may_stop(word) must be true for every eight-byte word
// that holds such a byte; it may also be true for others.
template <typename WordMayStop, typename Stop>
std::size_t FindFirst(std::string_view text, std::size_t pos, WordMayStop word_may_stop,
                      Stop stop) {
  const std::size_t n = text.size();
  const char* const data = text.data();
  for (; pos + 8 <= n; pos += 8) {
    if (!word_may_stop(LoadWord(data + pos))) continue;
    for (std::size_t i = pos; i < pos + 8; ++i) {
      if (stop(static_cast<unsigned char>(data[i]))) return i;
    }
  }
  for (; pos < n; ++pos) {
    if (stop(static_cast<unsigned char>(data[pos]))) return pos;
  }
  return n;
}

// The position of the first byte at or after pos that is 0x80 or above, or
// text.size().
inline std::size_t FindNonAscii(std::string_view text, std::size_t pos) {
  return FindFirst(text, pos, HasNonAscii, [](unsigned char b) { return b >= 0x80; });
}

}  // namespace tarn::scan

#endif  // TARN_COMMON_BYTE_SCAN_H_
