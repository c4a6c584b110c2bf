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

#include <string>
#include <string_view>

#include "clean/candidate.h"
#include "clean/pipeline.h"

namespace tarn::testing {

// What cleanText of the given rule set returns for text, counting into
// report the same way.
std::string ReferenceCleanText(std::string_view text, const RE2* literals, clean::Report& report,
                               clean::RuleSet rules = clean::RuleSet::kStandard);

// Whether run, a run of ASCII letters and digits, looks generated, judged
// plainly from the definition (the entropy summed for every run).
bool ReferenceLooksRandom(std::string_view run);

}  // namespace tarn::testing

#endif  // TARN_TESTING_REFERENCE_CLEAN_TEXT_H_
