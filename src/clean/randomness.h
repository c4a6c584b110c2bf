// SPDX-License-Identifier: MIT
// The judgement of whether a run of letters and digits looks random, as a
// generated credential does, rather than like a word, an identifier or a
// number that people write.
#ifndef TARN_CLEAN_RANDOMNESS_H_
#define TARN_CLEAN_RANDOMNESS_H_

#include <cstddef>
#include <string_view>

namespace tarn::clean {

// The shortest run judged: shorter ones are too often words or short hashes.
inline constexpr std::size_t kShortestRandomRun = 16;

// The least Shannon entropy, in bits per character, of a random-looking
// run. Random runs of 16 to 39 characters drawn from hexadecimal or larger
// alphabets nearly all reach it; identifiers made of a few repeated words
// mostly do not.
inline constexpr double kLeastRandomEntropy = 3.2;

// Whether run, a run of ASCII letters and digits, looks random. All of:
//   - it is at least kShortestRandomRun characters long;
//   - it holds at least one digit and at least one letter (a run of letters
//     only is a word or an identifier, one of digits only a number);
//   - its class segments number at least a quarter of its length. The
//     classes are digit, upper-case letter and lower-case letter; a segment
//     ends wherever the class changes between neighbours, except from an
//     upper-case letter to a lower-case one, which continues a capitalised
//     word. "RandomAccessIterator2" has four segments, "x7Kq9pZ2" eight;
//   - the Shannon entropy of its characters, the sum over each distinct
//     character of -p log2 p with p its share of the run, is at least
//     kLeastRandomEntropy;
//   - its word-like segments cover less than three fifths of it. A segment
//     is word-like when it is made of three or more letters of which at
//     least a quarter are vowels (a, e, i, o, u in either case): "Limiter"
//     and "SHA" are, "xQz" and "BKDF" are not. Identifiers are mostly words
//     ("RateLimiterV2Config"), generated strings seldom.
bool LooksRandom(std::string_view run);

namespace randomness_internal {

// LooksRandom as a processor without SSE2 judges: the same judgement, for
// the tests on a processor that has it.
bool PortableLooksRandom(std::string_view run);

}  // namespace randomness_internal

}  // namespace tarn::clean

#endif  // TARN_CLEAN_RANDOMNESS_H_
