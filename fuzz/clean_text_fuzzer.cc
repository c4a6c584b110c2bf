// SPDX-License-Identifier: MIT
// cleanText on arbitrary valid UTF-8. Cleaning only removes text or puts a
// placeholder in place of what it replaced, so the result is bounded by the
// input and the counts; and text made only of characters that no pattern
// family starts from must come out as it went in, line ends and outer white
// space aside.
#include <re2/re2.h>

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "check.h"
#include "clean/candidate.h"
#include "clean/clean_text.h"
#include "common/utf8.h"

namespace {

using tarn::clean::Report;
using tarn::fuzz::Require;

// "[Tarn asset omitted: document]", the longest text one count can insert.
constexpr std::size_t kLongestPlaceholder = 30;

// A caller's literal redaction that no placeholder contains and no
// replacement can assemble, since every placeholder ends in brackets.
constexpr std::string_view kLiteral = "zq";

const RE2& LiteralMatcher() {
  static const RE2 matcher = [] {
    RE2::Options options;
    options.set_longest_match(true);
    return RE2(std::string(kLiteral), options);
  }();
  return matcher;
}

// Pieces of text that start no pattern: lower-case letters without 'b' (so
// no Bearer or Basic), white space of several kinds, and letters outside
// ASCII. Runs of ASCII letters are kept below the 32 hexadecimal digits (a
// to f are letters too) that make an opaque string.
constexpr std::string_view kPlainLetters = "acdefghijklmnopqrstuvwxyz";
// Space, line ends, tab, e acute, a CJK ideograph, no-break space,
// ideographic space and next line.
constexpr std::array<std::string_view, 9> kPlainOthers = {
    " ", "\n", "\r", "\t", "\xC3\xA9", "\xE6\x97\xA5", "\xC2\xA0", "\xE3\x80\x80", "\xC2\x85"};
constexpr std::size_t kMaxLetterRun = 31;

std::string PlainText(std::string_view bytes) {
  std::string text;
  std::size_t letters = 0;
  for (const char byte : bytes) {
    const std::size_t pick =
        static_cast<unsigned char>(byte) % (kPlainLetters.size() + kPlainOthers.size());
    if (pick >= kPlainLetters.size()) {
      text += kPlainOthers[pick - kPlainLetters.size()];
      letters = 0;
      continue;
    }
    if (letters == kMaxLetterRun) {
      text += ' ';
      letters = 0;
    }
    text += kPlainLetters[pick];
    ++letters;
  }
  return text;
}

// Carriage return and line feed pairs, then lone carriage returns, become
// line feeds.
std::string NormalizedLineEnds(std::string_view text) {
  std::string out;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] != '\r') {
      out += text[i];
      continue;
    }
    out += '\n';
    if (i + 1 < text.size() && text[i + 1] == '\n') ++i;
  }
  return out;
}

void CheckCleaned(std::string_view input, const RE2* literals) {
  Report report;
  const std::string out = tarn::clean::cleanText(input, literals, report);
  Require(report.Redactions >= 0 && report.Omissions >= 0 && report.LossyConversions >= 0,
          "counters are non-negative");
  Require(!report.Truncated, "cleaning never sets truncated");
  const auto counts =
      static_cast<std::size_t>(report.Redactions + report.Omissions + report.LossyConversions);
  Require(out.size() <= input.size() + counts * kLongestPlaceholder,
          "cleaning grows a text only by the placeholders it counts");
  Require(tarn::utf8::IsWellFormed(out), "cleaned text is well-formed UTF-8");
  Require(tarn::utf8::TrimWhiteSpace(out).size() == out.size(), "cleaned text is trimmed");
  Require(out.find('\r') == std::string::npos, "cleaned text has only line feeds");
  if (literals != nullptr) {
    Require(out.find(kLiteral) == std::string::npos, "a literal redaction never survives");
  }
}

void CheckPlainUnchanged(std::string_view bytes) {
  const std::string plain = PlainText(bytes);
  Report report;
  const std::string out = tarn::clean::cleanText(plain, nullptr, report);
  const std::string expected(tarn::utf8::TrimWhiteSpace(NormalizedLineEnds(plain)));
  Require(out == expected, "plain text is only normalized and trimmed");
  Require(report == Report{}, "plain text counts nothing");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  const bool with_literals = (data[0] & 1) != 0;
  const std::string_view text(reinterpret_cast<const char*>(data) + 1, size - 1);
  CheckPlainUnchanged(text);
  if (tarn::utf8::IsWellFormed(text)) {
    CheckCleaned(text, with_literals ? &LiteralMatcher() : nullptr);
  }
  return 0;
}
