// SPDX-License-Identifier: MIT
// A deliberately plain cleanText, for tests and fuzzers to hold the real one
// to. It takes the pipeline's stage table (patterns, placeholders, counters)
// as data, and nothing else from the cleaning code: no skips, no reused
// buffers, a fresh string per stage, secret lines tested line by line as
// texts of their own, capture groups wherever a stage's result depends on
// one. Slow on purpose; never used by the program.
#ifndef TARN_TESTING_REFERENCE_CLEAN_TEXT_H_
#define TARN_TESTING_REFERENCE_CLEAN_TEXT_H_

#include <re2/re2.h>

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "clean/candidate.h"
#include "clean/matching.h"
#include "clean/pipeline.h"

namespace tarn::testing {

// What cleanText of the given rule set returns for text, counting into
// report the same way.
std::string ReferenceCleanText(std::string_view text, const RE2* literals, clean::Report& report,
                               clean::RuleSet rules = clean::RuleSet::kStandard);

// Whether run, a run of ASCII letters and digits, looks generated, judged
// plainly from the definition (the entropy summed for every run).
bool ReferenceLooksRandom(std::string_view run);

// Every maximal run of at least length bytes of text for which in(byte)
// holds, left to right, found byte by byte (none when length is 0): what
// the run finders that look at many bytes at once are held to.
template <typename In>
std::vector<clean::Match> ReferenceRuns(std::string_view text, In&& in, std::size_t length) {
  std::vector<clean::Match> runs;
  for (std::size_t at = 0; at < text.size();) {
    std::size_t end = at;
    while (end < text.size() && in(text[end])) ++end;
    if (length > 0 && end - at >= length) runs.push_back({at, end});
    at = end > at ? end : at + 1;
  }
  return runs;
}

}  // namespace tarn::testing

#endif  // TARN_TESTING_REFERENCE_CLEAN_TEXT_H_
