// SPDX-License-Identifier: MIT
// The proof of a stage table: every fact a row states about its pattern,
// checked on the row's own examples. The build runs it on both built-in
// tables (tools/embed_witnesses.cc) and fails when it does not hold, so a
// rule whose witness, reach, skip literal or alternative has drifted from
// its pattern never reaches a program.
//
// For every pattern row:
//   - it has examples, and each example holds a match of the pattern;
//   - every match holds an occurrence of one of the row's witnesses (or one
//     of its runs) with no more before and after it than the row's reach;
//   - every match holds one of the row's required literals and one of its
//     skip literals, when it has them;
//   - every witness and every run is the one that places some match;
//   - a reach limited to a number of bytes is needed in full by some match;
//   - for a declared row, every alternative is the one that some match
//     takes.
//
// The examples show what the rule matches; they cannot show that it matches
// nothing else, which the tests that hold cleaning to a plain reference do.
#ifndef TARN_CLEAN_RULE_PROOF_H_
#define TARN_CLEAN_RULE_PROOF_H_

#include <span>
#include <string_view>

#include "clean/matching.h"
#include "clean/pipeline.h"
#include "tarn/error.h"

namespace tarn::clean {

// Checks one row; fails with what does not hold, naming the row, e.g.
// "witness 3 of vendor-key is hit by no example".
[[nodiscard]] Status ProveRow(const PatternRow& row);

// Checks every pattern row of a table, stopping at the first that fails.
[[nodiscard]] Status ProveTable(std::span<const StageRow> stages);

// Whether the match m of row's pattern in text holds an occurrence of one of
// the row's witnesses or runs within the row's reach: what lets the pattern
// be searched near its witnesses alone. Witnesses are read by RE2 over
// bytes, apart from the scanner.
bool HoldsAWitnessInReach(const PatternRow& row, std::string_view text, const Match& m);

}  // namespace tarn::clean

#endif  // TARN_CLEAN_RULE_PROOF_H_
