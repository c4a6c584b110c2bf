// SPDX-License-Identifier: MIT
#include "common/utf8.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <string>
#include <string_view>

namespace tarn::utf8 {
namespace {

// The well-formed rows sit mostly on the first and last code point of each encoded length and on
// both sides of the surrogate gap; the ill-formed rows lie just beyond those limits or break off
// early.
TEST(Utf8Test, DecodeWellFormedAndIllFormed) {
  struct Case {
    std::string_view name;
    std::string_view text;
    std::size_t pos;
    char32_t rune;  // U+FFFD for every ill-formed case
    std::size_t size;
    bool ok;
  };
  // The NUL row gives its length explicitly, because a view made from a plain literal would stop
  // at the zero byte and be empty. Some literals below are split before "a", since a hex escape
  // would otherwise take that letter as another digit.
  const Case cases[] = {
      {"ASCII", "a", 0, U'a', 1, true},
      {"NUL", std::string_view("\0", 1), 0, 0, 1, true},
      {"U+007F", "\x7F", 0, 0x7F, 1, true},
      {"U+0080", "\xC2\x80", 0, 0x80, 2, true},
      {"U+00E9 after ASCII", "a\xC3\xA9", 1, 0xE9, 2, true},
      {"U+07FF", "\xDF\xBF", 0, 0x7FF, 2, true},
      {"U+0800", "\xE0\xA0\x80", 0, 0x800, 3, true},
      {"U+D7FF", "\xED\x9F\xBF", 0, 0xD7FF, 3, true},
      {"U+E000", "\xEE\x80\x80", 0, 0xE000, 3, true},
      {"U+FFFF", "\xEF\xBF\xBF", 0, 0xFFFF, 3, true},
      {"U+10000", "\xF0\x90\x80\x80", 0, 0x10000, 4, true},
      {"U+1F600", "\xF0\x9F\x98\x80", 0, 0x1F600, 4, true},
      {"U+10FFFF", "\xF4\x8F\xBF\xBF", 0, 0x10FFFF, 4, true},

      {"lone continuation byte", "\x80", 0, 0xFFFD, 1, false},
      {"continuation inside a sequence", "\xC3\xA9", 1, 0xFFFD, 1, false},
      {"overlong two bytes C0", "\xC0\xAF", 0, 0xFFFD, 1, false},
      {"overlong two bytes C1", "\xC1\xBF", 0, 0xFFFD, 1, false},
      {"overlong three bytes", "\xE0\x9F\xBF", 0, 0xFFFD, 1, false},
      {"overlong four bytes", "\xF0\x8F\xBF\xBF", 0, 0xFFFD, 1, false},
      {"surrogate U+D800", "\xED\xA0\x80", 0, 0xFFFD, 1, false},
      {"surrogate U+DFFF", "\xED\xBF\xBF", 0, 0xFFFD, 1, false},
      {"above U+10FFFF", "\xF4\x90\x80\x80", 0, 0xFFFD, 1, false},
      {"lead byte F5", "\xF5\x80\x80\x80", 0, 0xFFFD, 1, false},
      {"byte FF", "\xFF", 0, 0xFFFD, 1, false},
      {"truncated two bytes", "\xC3", 0, 0xFFFD, 1, false},
      {"truncated three bytes", "\xE2\x82", 0, 0xFFFD, 1, false},
      {"truncated four bytes", "\xF0\x9F\x98", 0, 0xFFFD, 1, false},
      {"ASCII where a continuation belongs",
       "\xE2\x82"
       "a",
       0, 0xFFFD, 1, false},
      {"last continuation missing",
       "\xF0\x9F\x98"
       "a",
       0, 0xFFFD, 1, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A nonzero pos shows that Decode does not look back: A9 is rejected at position 1 of C3 A9,
    // although it belongs to a valid sequence that starts at 0.
    const Step step = Decode(c.text, c.pos);
    EXPECT_EQ(step.rune, c.rune);
    EXPECT_EQ(step.size, c.size);
    EXPECT_EQ(step.ok, c.ok);
  }
}

TEST(Utf8Test, IsWellFormed) {
  EXPECT_TRUE(IsWellFormed(""));
  EXPECT_TRUE(IsWellFormed("plain ASCII\n"));
  EXPECT_TRUE(IsWellFormed("a\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80z"));
  // The last text puts a stray continuation byte after a complete three-byte sequence, so it fails
  // only if the scan resumes right behind that sequence.
  for (const std::string_view bad : {"a\xFF", "\xC0\xAF", "\xED\xA0\x80", "\xF4\x90\x80\x80",
                                     "ok\xE2\x82", "\xE2\x82\xAC\x80"}) {
    EXPECT_FALSE(IsWellFormed(bad)) << bad;
  }
}

TEST(Utf8Test, IsWhiteSpaceIsExactlyTheWhiteSpaceProperty) {
  // States the set as one flat condition rather than in the branches of the function, so a slip in
  // its early returns shows up as a mismatch.
  const auto expected = [](char32_t c) {
    return (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0x85 || c == 0xA0 || c == 0x1680 ||
           (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F ||
           c == 0x205F || c == 0x3000;
  };
  int mismatches = 0;
  for (char32_t c = 0; c <= 0x10FFFF; ++c) {
    // The counter rises only on a mismatch, since && skips the increment otherwise. The first ten
    // are printed, and the check after the loop still reports the full number.
    if (IsWhiteSpace(c) != expected(c) && ++mismatches <= 10) {
      ADD_FAILURE() << "U+" << std::hex << static_cast<unsigned>(c);
    }
  }
  EXPECT_EQ(mismatches, 0);
}

// leading serves twice: as the expected byte count, and as the offset in text at which the trimmed
// view must begin.
struct TrimCase {
  std::string_view text;
  std::size_t leading;  // LeadingWhiteSpaceBytes
  std::string_view trimmed;
};

// U+0085 and U+3000 are White_Space; U+FEFF and U+200B are not.
const TrimCase kTrimCases[] = {
    {"", 0, ""},
    {"a", 0, "a"},
    {" \t\r\na b\n ", 4, "a b"},
    {"   ", 3, ""},
    {"\xC2\x85\xE3\x80\x80x\xE3\x80\x80\xC2\x85", 5, "x"},
    {"\xEF\xBB\xBFx\xEF\xBB\xBF", 0, "\xEF\xBB\xBFx\xEF\xBB\xBF"},
    {"\xE2\x80\x8Bx", 0, "\xE2\x80\x8Bx"},
    // Ill-formed bytes are not white space, on either side.
    {" \xFF ", 1, "\xFF"},
    {" a \xE3\x80", 1, "a \xE3\x80"},
    {"\x80 a", 0, "\x80 a"},
    // A continuation byte before a white-space sequence does not join it.
    {"a\x80\xE3\x80\x80", 0, "a\x80"},
};

TEST(Utf8Test, TrimWhiteSpaceAndLeadingBytes) {
  for (const TrimCase& c : kTrimCases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(LeadingWhiteSpaceBytes(c.text), c.leading);
    const std::string_view trimmed = TrimWhiteSpace(c.text);
    EXPECT_EQ(trimmed, c.trimmed);
    // An empty result is checked by content alone; where its data pointer stands is left open.
    if (!trimmed.empty()) {
      EXPECT_EQ(trimmed.data(), c.text.data() + c.leading);  // a view into the text
    }
  }
}

// With a one-byte replacement the stars count the rejected bytes. F4 90 80 80 gives four, because
// each continuation byte is refused again on its own, while E2 82 E2 82 AC gives two and then
// keeps the complete sequence.
TEST(Utf8Test, ReplaceIllFormedReplacesEachBadByte) {
  struct Case {
    std::string_view text;
    std::string_view replaced;
  };
  const Case cases[] = {
      {"", ""},
      {"a\xC3\xA9\xF0\x9F\x98\x80", "a\xC3\xA9\xF0\x9F\x98\x80"},
      {"a\xFF"
       "b",
       "a*b"},
      {"\xC0\xAF", "**"},
      {"\xED\xA0\x80", "***"},
      {"\xE2\x82", "**"},
      {"\xF4\x90\x80\x80!", "****!"},
      {"\xE2\x82\xE2\x82\xAC", "**\xE2\x82\xAC"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(ReplaceIllFormed(c.text, "*"), c.replaced) << c.text;
  }
  // A three-byte replacement makes the output longer than the input, four bytes from two.
  EXPECT_EQ(ReplaceIllFormed("x\xFF", "\xEF\xBF\xBD"), "x\xEF\xBF\xBD");
}

}  // namespace
}  // namespace tarn::utf8
