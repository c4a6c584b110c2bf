// SPDX-License-Identifier: MIT
#include "clean/randomness.h"

#include <gtest/gtest.h>

#include <string_view>

namespace tarn::clean {
namespace {

TEST(RandomnessTest, GeneratedStringsLookRandom) {
  const std::string_view random[] = {
      "8k2j4h6g9f1d3s5a7q0w2e4r6t8y1u",  // lower-case letters and digits
      "Xy7Kq9pZ2mN4vB8c",                // sixteen, the shortest judged
      "Qm4T9xVb2LpR7sKd1WzN6yHc3JfG8aEu",
      "3f9a0c7e21b84d56a9e0",  // hexadecimal
      "hZOQ18UmrSwnDlK8",
  };
  for (const std::string_view run : random) EXPECT_TRUE(LooksRandom(run)) << run;
}

TEST(RandomnessTest, WordsIdentifiersAndNumbersDoNot) {
  const std::string_view kept[] = {
      "Xy7Kq9pZ2mN4vB8",             // fifteen: too short
      "ConfigurationLoaderFactory",  // no digit
      "12345678901234567890",        // no letter
      "RandomAccessIterator2",       // four segments in 21 characters
      "RateLimiterV2Config",         // mostly words
      "ChaCha20Poly1305",            // mostly words
      "a1a1a1a1a1a1a1a1a1a1",        // two characters: one bit of entropy
      "abcabcabc1abcabcabc",         // few distinct characters
  };
  for (const std::string_view run : kept) EXPECT_FALSE(LooksRandom(run)) << run;
}

}  // namespace
}  // namespace tarn::clean
