// SPDX-License-Identifier: MIT
#include "common/utf8.h"

#include "common/byte_scan.h"

namespace tarn::utf8 {
namespace {

// Shared result of every rejection in Decode. Its size of 1 moves a caller's loop on by a single
// byte, so a valid sequence right after a broken one is still found.
constexpr Step kBad{0xFFFD, 1, false};

bool IsContinuation(unsigned char b) { return (b & 0xC0) == 0x80; }

}  // namespace

Step Decode(std::string_view text, std::size_t pos) {
  const auto* s = reinterpret_cast<const unsigned char*>(text.data());
  const std::size_t n = text.size();
  const unsigned char b0 = s[pos];
  if (b0 < 0x80) return {b0, 1, true};
  if (b0 < 0xC2) return kBad;  // continuation byte or overlong two-byte lead
  if (b0 < 0xE0) {
    // The length test must come first, since it keeps a truncated sequence from being read past
    // its end.
    if (pos + 1 >= n || !IsContinuation(s[pos + 1])) return kBad;
    // C3 A9 gives (0x03 << 6) | 0x29 = 0xE9.
    return {static_cast<char32_t>(((b0 & 0x1F) << 6) | (s[pos + 1] & 0x3F)), 2, true};
  }
  if (b0 < 0xF0) {
    if (pos + 2 >= n) return kBad;
    const unsigned char b1 = s[pos + 1];
    // E0 needs A0..BF (no overlong forms), ED needs 80..9F (no surrogates).
    const unsigned char lo = b0 == 0xE0 ? 0xA0 : 0x80;
    const unsigned char hi = b0 == 0xED ? 0x9F : 0xBF;
    if (b1 < lo || b1 > hi || !IsContinuation(s[pos + 2])) return kBad;
    return {static_cast<char32_t>(((b0 & 0x0F) << 12) | ((b1 & 0x3F) << 6) | (s[pos + 2] & 0x3F)),
            3, true};
  }
  if (b0 < 0xF5) {
    if (pos + 3 >= n) return kBad;
    const unsigned char b1 = s[pos + 1];
    // F0 needs 90..BF (no overlong forms), F4 needs 80..8F (nothing past U+10FFFF).
    const unsigned char lo = b0 == 0xF0 ? 0x90 : 0x80;
    const unsigned char hi = b0 == 0xF4 ? 0x8F : 0xBF;
    if (b1 < lo || b1 > hi || !IsContinuation(s[pos + 2]) || !IsContinuation(s[pos + 3])) {
      return kBad;
    }
    return {static_cast<char32_t>(((b0 & 0x07) << 18) | ((b1 & 0x3F) << 12) |
                                  ((s[pos + 2] & 0x3F) << 6) | (s[pos + 3] & 0x3F)),
            4, true};
  }
  return kBad;
}

bool IsWellFormed(std::string_view text) {
  // Runs of ASCII are the common case; skip them without decoding.
  for (std::size_t i = scan::FindNonAscii(text, 0); i < text.size();
       i = scan::FindNonAscii(text, i)) {
    // i stands on a non-ASCII byte here, and stepping by the whole sequence keeps its continuation
    // bytes from being tested as leads.
    const Step step = Decode(text, i);
    if (!step.ok) return false;
    i += step.size;
  }
  return true;
}

bool IsWhiteSpace(char32_t c) {
  if (c <= 0x20) return c == 0x20 || (c >= 0x09 && c <= 0x0D);
  if (c < 0x85) return false;
  switch (c) {
    case 0x85:
    case 0xA0:
    case 0x1680:
    case 0x2028:
    case 0x2029:
    case 0x202F:
    case 0x205F:
    case 0x3000:
      return true;
    default:
      return c >= 0x2000 && c <= 0x200A;
  }
}

// The input's length is only a first reservation; a replacement longer than one byte can make the
// result outgrow it.
std::string ReplaceIllFormed(std::string_view text, std::string_view replacement) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t pos = 0; pos < text.size();) {
    const Step step = Decode(text, pos);
    out.append(step.ok ? text.substr(pos, step.size) : replacement);
    pos += step.size;
  }
  return out;
}

std::size_t LeadingWhiteSpaceBytes(std::string_view text) {
  std::size_t i = 0;
  while (i < text.size()) {
    const Step step = Decode(text, i);
    if (!step.ok || !IsWhiteSpace(step.rune)) break;
    i += step.size;
  }
  return i;
}

std::string_view TrimWhiteSpace(std::string_view text) {
  text.remove_prefix(LeadingWhiteSpaceBytes(text));
  // Walk backwards over whole sequences: find each sequence's lead byte and
  // decode forwards from there.
  std::size_t end = text.size();
  while (end > 0) {
    std::size_t start = end - 1;
    // Backs up at most three bytes, as no sequence is longer than four.
    while (start > 0 && end - start < 4 &&
           (static_cast<unsigned char>(text[start]) & 0xC0) == 0x80) {
      --start;
    }
    const Step step = Decode(text, start);
    // The sequence must end exactly at end. In "a", space, 80 the walk back from 80 lands on the
    // space, whose one byte stops short of end; without this test the stray 80 would be trimmed
    // along with it.
    if (!step.ok || start + step.size != end || !IsWhiteSpace(step.rune)) break;
    end = start;
  }
  return text.substr(0, end);
}

}  // namespace tarn::utf8
