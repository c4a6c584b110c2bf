// SPDX-License-Identifier: MIT
#include "packet/json.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <system_error>

#include "common/ascii.h"
#include "common/byte_scan.h"
#include "common/utf8.h"

namespace tarn::packet {
namespace {

// The decimal exponent of the first significant digit of a JSON number
// literal that is not zero: 2 for 123, -3 for 0.00123, 3 for 1.5e3. An
// exponent beyond the range that matters is clamped, which keeps the sign.
std::int64_t LeadingDigitExponent(std::string_view literal) {
  constexpr std::int64_t kClamp = std::int64_t{1} << 40;
  const std::size_t start = literal.starts_with('-') ? 1 : 0;
  const std::size_t exponent_mark = std::min(literal.find_first_of("eE"), literal.size());
  const std::string_view mantissa = literal.substr(start, exponent_mark - start);
  const std::size_t point = std::min(mantissa.find('.'), mantissa.size());

  std::int64_t position = static_cast<std::int64_t>(point) - 1;
  if (mantissa.starts_with('0')) {  // JSON allows no other leading zero
    const std::size_t first = mantissa.find_first_not_of("0.");
    if (first == std::string_view::npos) return 0;  // the value is zero
    position = -static_cast<std::int64_t>(first - point);
  }
  if (exponent_mark == literal.size()) return position;

  std::string_view digits = literal.substr(exponent_mark + 1);
  const bool negative = digits.starts_with('-');
  if (digits.starts_with('-') || digits.starts_with('+')) digits.remove_prefix(1);
  std::int64_t exponent = kClamp;
  const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), exponent);
  if (error != std::errc{} || exponent > kClamp) exponent = kClamp;
  return position + (negative ? -exponent : exponent);
}

}  // namespace

namespace internal {

Error MakeError(std::string_view message) { return PlainError(std::string(message)); }

std::optional<std::int64_t> IntegerFromLiteral(std::string_view literal) {
  // from_chars rounds to the nearest double whatever the C locale says the
  // decimal point is. When the nearest double is out of range it leaves the
  // value alone and reports result_out_of_range, for a literal too large and
  // for one so small that it rounds to zero alike; the second is an integer,
  // 0, like any other value that rounds to a whole number.
  double value = 0;
  const char* const end = literal.data() + literal.size();
  const auto [stop, error] = std::from_chars(literal.data(), end, value);
  if (error == std::errc::result_out_of_range) {
    if (LeadingDigitExponent(literal) >= 0) return std::nullopt;
    value = 0;
  } else if (error != std::errc{} || stop != end) {
    return std::nullopt;
  }
  if (!std::isfinite(value) || std::trunc(value) != value) return std::nullopt;
  constexpr double kTwo63 = 9223372036854775808.0;
  if (value < -kTwo63 || value >= kTwo63) return std::nullopt;
  return static_cast<std::int64_t>(value);
}

bool DocumentAcceptable(std::string_view data, std::int64_t limit) {
  if (limit < 0 || data.size() > static_cast<std::uint64_t>(limit)) return false;
  return utf8::IsWellFormed(data) && validEscapes(data);
}

}  // namespace internal

namespace {

// The canonical escape of an ASCII byte; empty when the byte stands for
// itself.
struct AsciiEscape {
  std::array<char, 6> bytes{};
  std::size_t size = 0;

  constexpr std::string_view view() const { return {bytes.data(), size}; }
};

constexpr AsciiEscape Escape(std::string_view text) {
  AsciiEscape escape;
  for (std::size_t i = 0; i < text.size(); ++i) escape.bytes[i] = text[i];
  escape.size = text.size();
  return escape;
}

constexpr std::array<AsciiEscape, 128> MakeAsciiEscapes() {
  std::array<AsciiEscape, 128> table{};
  for (std::size_t b = 0; b < 0x20; ++b) {
    table[b] = Escape("\\u00");
    table[b].bytes[4] = ascii::kLowerHexDigits[b >> 4];
    table[b].bytes[5] = ascii::kLowerHexDigits[b & 0xF];
    table[b].size = 6;
  }
  table['"'] = Escape("\\\"");
  table['\\'] = Escape("\\\\");
  table['\b'] = Escape("\\b");
  table['\t'] = Escape("\\t");
  table['\n'] = Escape("\\n");
  table['\f'] = Escape("\\f");
  table['\r'] = Escape("\\r");
  table['<'] = Escape("\\u003c");
  table['>'] = Escape("\\u003e");
  table['&'] = Escape("\\u0026");
  return table;
}

constexpr std::array<AsciiEscape, 128> kAsciiEscapes = MakeAsciiEscapes();

// The next byte at or after pos that does not simply stand for itself: an
// ASCII byte with an escape, or the start of a non-ASCII sequence.
constexpr scan::ByteSet kQuotedStops{
    .bytes = {'"', '\\', '<', '>', '&'}, .byte_count = 5, .below = 0x20, .non_ascii = true};

constexpr bool StopsAreTheEscapedBytes() {
  for (unsigned char b = 0; b < 0x80; ++b) {
    if (kQuotedStops.Contains(b) != (kAsciiEscapes[b].size != 0)) return false;
  }
  return true;
}
static_assert(StopsAreTheEscapedBytes(), "the scan stops at exactly the ASCII bytes escaped");

std::size_t FindQuotedStop(std::string_view text, std::size_t pos) {
  return scan::FindFirstOf<kQuotedStops>(text, pos);
}

// Walks text as the canonical form writes it, handing emit the pieces in
// order: runs of bytes that stand for themselves, and escapes. Well-formed
// non-ASCII sequences other than U+2028 and U+2029 join the run around them.
template <typename Emit>
void ForEachQuotedPiece(std::string_view text, Emit emit) {
  std::size_t run = 0;
  std::size_t i = 0;
  while ((i = FindQuotedStop(text, i)) < text.size()) {
    const auto b = static_cast<unsigned char>(text[i]);
    std::string_view escape;
    std::size_t size = 1;
    if (b < 0x80) {
      escape = kAsciiEscapes[b].view();
    } else {
      const utf8::Step step = utf8::Decode(text, i);
      size = step.size;
      if (!step.ok) {
        escape = "\\ufffd";
      } else if (step.rune == 0x2028) {
        escape = "\\u2028";
      } else if (step.rune == 0x2029) {
        escape = "\\u2029";
      } else {
        i += size;
        continue;
      }
    }
    if (i > run) emit(text.substr(run, i - run));
    emit(escape);
    i += size;
    run = i;
  }
  if (text.size() > run) emit(text.substr(run));
}

}  // namespace

void AppendQuoted(std::string& out, std::string_view text) {
  out += '"';
  ForEachQuotedPiece(text, [&out](std::string_view piece) { out += piece; });
  out += '"';
}

std::size_t QuotedSize(std::string_view text) {
  std::size_t size = 2;  // the quotation marks
  ForEachQuotedPiece(text, [&size](std::string_view piece) { size += piece.size(); });
  return size;
}

}  // namespace tarn::packet
