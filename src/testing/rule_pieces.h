// SPDX-License-Identifier: MIT
// What the generated test inputs are made of, taken from the rule
// declarations themselves: every head of a literal-led rule and every
// example of every rule. A rule added to the table reaches every comparison
// built from these (the prefilter, pipeline and reference tests, the
// reference fuzz target and its dictionary) with no further edit.
#ifndef TARN_TESTING_RULE_PIECES_H_
#define TARN_TESTING_RULE_PIECES_H_

#include <string>
#include <vector>

#include "clean/pipeline.h"

namespace tarn::testing {

// The heads and examples of every rule of the rule set, each once, in table
// order.
std::vector<std::string> RulePieces(clean::RuleSet rules);

// The examples alone, each holding a match of its rule.
std::vector<std::string> RuleExamples(clean::RuleSet rules);

// The pieces of texts that exercise the rules: the rule pieces of the
// extended set (which holds the standard one) and the separators, line ends
// and letters outside ASCII that decide where a match begins or ends.
const std::vector<std::string>& TextPieces();

}  // namespace tarn::testing

#endif  // TARN_TESTING_RULE_PIECES_H_
