// SPDX-License-Identifier: MIT
// ASCII character helpers shared by the JSON reader, the URL parser and the
// cleaning stages. None depends on the C locale.
#ifndef TARN_COMMON_ASCII_H_
#define TARN_COMMON_ASCII_H_

#include <string_view>

namespace tarn::ascii {

inline constexpr std::string_view kLowerHexDigits = "0123456789abcdef";

constexpr bool IsDigit(char c) { return c >= '0' && c <= '9'; }

constexpr bool IsAlpha(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

constexpr bool IsAlnum(char c) { return IsDigit(c) || IsAlpha(c); }

// The value 0..15 of a hexadecimal digit in either case, or -1.
constexpr int HexDigitValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// c with an ASCII capital letter lowered; every other byte unchanged.
constexpr char ToLower(char c) {
  return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

// c with an ASCII small letter raised; every other byte unchanged.
constexpr char ToUpper(char c) {
  return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
}

}  // namespace tarn::ascii

#endif  // TARN_COMMON_ASCII_H_
