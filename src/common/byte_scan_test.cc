// SPDX-License-Identifier: MIT
#include "common/byte_scan.h"

#include <gtest/gtest.h>

#include <random>
#include <string>

namespace tarn::scan {
namespace {

constexpr ByteSet kJsonStops{.bytes = {'"', '\\'}, .byte_count = 2, .below = 0x20};
constexpr ByteSet kEverythingOdd{
    .bytes = {'<', '>', '&', 0x7F, 0xFF}, .byte_count = 5, .below = 0x80, .non_ascii = true};
constexpr ByteSet kHighOnly{.bytes = {0xC3}, .byte_count = 1};

template <ByteSet kSet>
std::size_t NaiveFind(std::string_view text, std::size_t pos) {
  for (; pos < text.size(); ++pos) {
    if (kSet.Contains(static_cast<unsigned char>(text[pos]))) return pos;
  }
  return text.size();
}

template <ByteSet kSet>
void ExpectAgreement(const std::string& text) {
  for (std::size_t pos = 0; pos <= text.size() + 1; ++pos) {
    const std::size_t want = NaiveFind<kSet>(text, pos);
    ASSERT_EQ(FindFirstOf<kSet>(text, pos), want) << ::testing::PrintToString(text) << " @" << pos;
    ASSERT_EQ(FindFirstOfPortable<kSet>(text, pos), want)
        << ::testing::PrintToString(text) << " @" << pos;
  }
}

// Both the vector and the word-at-a-time search against a byte loop, with
// set bytes and their neighbours (one off, high bit flipped) at every place
// of a block, and none at all.
TEST(ByteScanTest, FindsWhatAByteLoopFinds) {
  const std::string near =
      std::string("\"\\!]\x1f\x20\x9f\xa2\xdc<>&=?%'\x7f\x7e\xfe\xff\xc3\xc2\x43\0", 24);
  std::mt19937 random(7);
  for (int round = 0; round < 400; ++round) {
    std::string text(random() % 70, 'a');
    for (char& c : text) {
      if (random() % 6 == 0) c = near[random() % near.size()];
    }
    ExpectAgreement<kJsonStops>(text);
    ExpectAgreement<kEverythingOdd>(text);
    ExpectAgreement<kHighOnly>(text);
    ExpectAgreement<kNonAscii>(text);
  }
}

}  // namespace
}  // namespace tarn::scan
