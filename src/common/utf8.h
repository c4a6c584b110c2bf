// SPDX-License-Identifier: MIT
// UTF-8 decoding and the white-space predicate shared by every subsystem.
// Everything here works on byte strings and never allocates.
#ifndef TARN_COMMON_UTF8_H_
#define TARN_COMMON_UTF8_H_

#include <cstddef>
#include <string>
#include <string_view>

namespace tarn::utf8 {

// One step of decoding: the code point found and the number of bytes it
// took. A byte that does not begin a well-formed sequence (overlong forms,
// encoded surrogates, values above U+10FFFF and truncated sequences included)
// decodes as itself alone: ok is false, size is 1 and rune is U+FFFD.
struct Step {
  char32_t rune;
  std::size_t size;
  bool ok;
};

// Decodes the sequence that starts at text[pos]; pos must be < text.size().
Step Decode(std::string_view text, std::size_t pos);

// Whether the whole text is well-formed UTF-8.
bool IsWellFormed(std::string_view text);

// The Unicode White_Space property: U+0009..U+000D, U+0020, U+0085, U+00A0,
// U+1680, U+2000..U+200A, U+2028, U+2029, U+202F, U+205F, U+3000.
bool IsWhiteSpace(char32_t c);

// The text without leading and trailing White_Space code points. Ill-formed
// bytes are not white space.
std::string_view TrimWhiteSpace(std::string_view text);

// The text with every byte that does not begin a well-formed sequence
// replaced by the given replacement.
std::string ReplaceIllFormed(std::string_view text, std::string_view replacement);

// Byte length of the leading run of White_Space code points.
std::size_t LeadingWhiteSpaceBytes(std::string_view text);

}  // namespace tarn::utf8

#endif  // TARN_COMMON_UTF8_H_
