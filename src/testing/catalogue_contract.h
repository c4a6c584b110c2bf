// SPDX-License-Identifier: MIT
// The catalogue as hosts see it: every vendor prefix and placeholder of the
// standard rules and every format of the extended ones, each as a text and
// what cleaning makes of it with either rule set. Written from the
// catalogue itself, never from the rule declarations, so that a
// declaration deleted or corrupted fails here even when its own examples
// were changed with it.
#ifndef TARN_TESTING_CATALOGUE_CONTRACT_H_
#define TARN_TESTING_CATALOGUE_CONTRACT_H_

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "clean/pipeline.h"

namespace tarn::testing {

// The report counters one cleaning adds.
struct Counts {
  std::int64_t redactions = 0;
  std::int64_t omissions = 0;
  std::int64_t lossy = 0;
};

// One catalogue entry: a text, and what each rule set makes of it.
struct ContractEntry {
  std::string_view what;  // the prefix, placeholder or format it stands for
  std::string text;
  std::string standard;
  Counts standard_counts;
  // What the extended rules make of it, when that differs from standard.
  std::string extended = {};
  Counts extended_counts = {};
  bool extended_differs = false;
};

// Every entry of the catalogue.
std::span<const ContractEntry> CatalogueContract();

// The literal texts the contract's literal entry names.
const RE2& ContractLiterals();

// The entries that pipeline, cleaning with rules, does not honour, each
// described with what came out; empty when it honours them all.
std::vector<std::string> ContractBreaches(const clean::Pipeline& pipeline, clean::RuleSet rules);

}  // namespace tarn::testing

#endif  // TARN_TESTING_CATALOGUE_CONTRACT_H_
