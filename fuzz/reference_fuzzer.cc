// SPDX-License-Identifier: MIT
// cleanText against the plain reference of the same stage table: both must
// give the same text and the same counts. Each input is cleaned twice: as
// valid UTF-8 made of its bytes, and as a text assembled from pieces of the
// pattern families that its bytes choose, which reaches the later stages
// (secret lines across line ends, paths after URLs, queries) far sooner
// than random bytes do. The first byte's lowest bit adds the caller's
// literal matcher.
#include <re2/re2.h>

#include <cstddef>
#include <cstdint>
#include <iterator>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "check.h"
#include "clean/candidate.h"
#include "clean/clean_text.h"
#include "clean/matching.h"
#include "clean/pipeline.h"
#include "clean/prefilter.h"
#include "clean/randomness.h"
#include "testing/reference_clean_text.h"
#include "testing/rule_pieces.h"

namespace {

using tarn::clean::Report;

// Literal redactions compiled as packet building compiles them: quoted, the
// longest first, matched leftmost-longest. "Tarn" reaches into the asset
// placeholder written the stage before.
const RE2& LiteralMatcher() {
  static const RE2 matcher = [] {
    RE2::Options options;
    options.set_log_errors(false);
    options.set_longest_match(true);
    return RE2(R"(acme corp|acme|Tarn|a\.b|zq)", options);
  }();
  return matcher;
}

// As long as the longest text the target takes of raw bytes.
constexpr std::size_t kMaxAssembledBytes = 65536;

std::string Assembled(std::string_view bytes) {
  std::string text;
  for (const char byte : bytes) {
    if (text.size() >= kMaxAssembledBytes) break;
    const std::vector<std::string>& pieces = tarn::testing::TextPieces();
    text += pieces[static_cast<unsigned char>(byte) % pieces.size()];
  }
  return text;
}

void RequireSameAsReference(std::string_view text, const RE2* literals,
                            tarn::clean::RuleSet rules) {
  const auto pipeline = tarn::clean::PreparePipeline(rules);
  if (!pipeline) tarn::fuzz::PropertyBroken("the pipeline prepares");
  Report real_report;
  const std::string real = (*pipeline)->Clean(text, literals, real_report).value_or(std::string());
  Report reference_report;
  const std::string reference =
      tarn::testing::ReferenceCleanText(text, literals, reference_report, rules);
  if (real != reference) tarn::fuzz::PropertyBroken("cleanText gives the reference's text");
  if (!(real_report == reference_report)) {
    tarn::fuzz::PropertyBroken("cleanText gives the reference's counts");
  }
}

// Every run of letters and digits in the input, and every stretch of one
// at least as long as the shortest judged, is judged as the plain
// definition judges it: the fuzzer's byte choices reach entropies close to
// the threshold, where the judgement's shortcuts give way to the sum.
void RequireSameRandomness(std::string_view bytes) {
  tarn::clean::ForEachLetterDigitRun(bytes, 1, [&](const tarn::clean::Match& m) {
    const std::string_view run = bytes.substr(m.begin, m.end - m.begin);
    for (std::size_t start = 0; start < run.size(); start += tarn::clean::kShortestRandomRun) {
      const std::string_view tail = run.substr(start);
      const bool expected = tarn::testing::ReferenceLooksRandom(tail);
      if (tarn::clean::LooksRandom(tail) != expected ||
          tarn::clean::randomness_internal::PortableLooksRandom(tail) != expected) {
        tarn::fuzz::PropertyBroken("LooksRandom judges a run as the reference does");
      }
    }
  });
}

// The run finders that test many bytes at once find the runs a byte loop
// finds: runs of a set's bytes, as the prefilter looks for them, and runs
// of letters and digits long enough to be judged.
void RequireSameRuns(std::string_view bytes) {
  using tarn::clean::Match;
  using tarn::testing::ReferenceRuns;
  for (const auto& [set, length] : {std::pair<std::string_view, std::size_t>{"+0-9 ().-", 9},
                                    {"0-9", 1},
                                    {"a-fA-F0-9", 3},
                                    {"\\x00-\\x1F\\x80-\\xFF", 2}}) {
    const tarn::clean::ByteSet over = tarn::clean::ParseByteSet(set);
    std::vector<Match> found;
    tarn::clean::FindRangeRuns(bytes, over, *tarn::clean::RangesOf(over), length,
                               [&](std::size_t b, std::size_t e) {
                                 found.push_back({b, e});
                               });
    if (found != ReferenceRuns(
                     bytes, [&](char c) { return over[c]; }, length)) {
      tarn::fuzz::PropertyBroken("FindRangeRuns finds the runs a byte loop finds");
    }
  }
  std::vector<Match> found;
  tarn::clean::ForEachLetterDigitRun(bytes, tarn::clean::kShortestRandomRun,
                                     [&](const Match& m) { found.push_back(m); });
  const auto letter_or_digit = [](char c) {
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
  };
  if (found != ReferenceRuns(bytes, letter_or_digit, tarn::clean::kShortestRandomRun)) {
    tarn::fuzz::PropertyBroken("ForEachLetterDigitRun finds the runs a byte loop finds");
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  const RE2* literals = (data[0] & 1) != 0 ? &LiteralMatcher() : nullptr;
  const std::string_view bytes(reinterpret_cast<const char*>(data) + 1, size - 1);
  // The second bit picks the rule set: the extended rows are held to the
  // reference as the standard ones are.
  const auto rules =
      (data[0] & 2) != 0 ? tarn::clean::RuleSet::kExtended : tarn::clean::RuleSet::kStandard;
  RequireSameRandomness(bytes);
  RequireSameRuns(bytes);
  RequireSameAsReference(tarn::fuzz::WellFormed(bytes), literals, rules);
  RequireSameAsReference(Assembled(bytes), literals, rules);
  return 0;
}
