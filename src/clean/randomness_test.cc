// SPDX-License-Identifier: MIT
#include "clean/randomness.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <random>
#include <string>
#include <string_view>

#include "testing/reference_clean_text.h"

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

// A run of length characters of alphabet, in shuffled order: with skew
// above 0, lower places in the alphabet come up more often, the more so
// the greater the skew; with skew 0, every character about as often as the
// others, a few more or fewer at random.
std::string RunOf(std::string_view alphabet, std::size_t length, double skew,
                  std::mt19937& random) {
  std::string run;
  if (skew == 0) {
    for (std::size_t i = 0; i < length; ++i) run += alphabet[i % alphabet.size()];
    for (std::size_t i = 0; i < length / 8; ++i) run[random() % length] = alphabet[random() % 3];
    std::shuffle(run.begin(), run.end(), random);
    return run;
  }
  std::uniform_real_distribution<double> uniform(0, 1);
  for (std::size_t i = 0; i < length; ++i) {
    const double draw = std::pow(uniform(random), skew);
    run += alphabet[static_cast<std::size_t>(draw * static_cast<double>(alphabet.size()))];
  }
  return run;
}

// Runs from small alphabets, skewed or nearly even, carry entropies on both
// sides of the threshold and pass the other tests often, so the shortcuts
// that spare the sum are held to the plain judgement where they could go
// wrong: near the threshold (nearly even odds over nine to twelve
// characters), on runs either side of the longest cut by masks, and on
// runs too long to tally.
TEST(RandomnessTest, AgreesWithThePlainJudgement) {
  constexpr std::string_view kLettersAndDigits =
      "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz";
  std::mt19937 random(20261218);
  std::size_t judged_random = 0;
  std::size_t judged_not = 0;
  for (int trial = 0; trial < 100000; ++trial) {
    std::string alphabet(kLettersAndDigits);
    std::shuffle(alphabet.begin(), alphabet.end(), random);
    const bool even = trial % 2 == 1;
    alphabet.resize(even ? 9 + random() % 4 : 2 + random() % 24);
    const std::size_t length = trial % 1000 == 0 ? 65530 + random() % 12 : 16 + random() % 96;
    const double skew = even ? 0 : 1.0 + static_cast<double>(random() % 8) / 4.0;
    const std::string run = RunOf(alphabet, length, skew, random);
    const bool expected = testing::ReferenceLooksRandom(run);
    ASSERT_EQ(LooksRandom(run), expected) << run;
    ASSERT_EQ(randomness_internal::PortableLooksRandom(run), expected) << run;
    ++(expected ? judged_random : judged_not);
  }
  // Both judgements come up many times, or the comparison shows little.
  EXPECT_GT(judged_random, 10000U);
  EXPECT_GT(judged_not, 10000U);
}

}  // namespace
}  // namespace tarn::clean
