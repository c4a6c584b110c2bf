// SPDX-License-Identifier: MIT
#include "testing/catalogue_contract.h"

#include <gtest/gtest.h>

#include "clean/pipeline.h"

namespace tarn::testing {
namespace {

// Every catalogue entry through the pipeline users run, witness scan and
// all, with each rule set.
TEST(CatalogueContractTest, BothRuleSetsHonourEveryEntry) {
  for (const clean::RuleSet rules : {clean::RuleSet::kStandard, clean::RuleSet::kExtended}) {
    const Result<const clean::Pipeline*> pipeline = clean::PreparePipeline(rules);
    ASSERT_TRUE(pipeline.has_value()) << pipeline.error()->Message();
    for (const std::string& breach : ContractBreaches(**pipeline, rules)) ADD_FAILURE() << breach;
  }
}

// The same entries pasted among other text, so that each rule is also
// found away from the start of a text and after other matches.
TEST(CatalogueContractTest, EntriesHoldInsideLongerTexts) {
  for (const clean::RuleSet rules : {clean::RuleSet::kStandard, clean::RuleSet::kExtended}) {
    const Result<const clean::Pipeline*> pipeline = clean::PreparePipeline(rules);
    ASSERT_TRUE(pipeline.has_value());
    std::string text;
    std::string want;
    for (const ContractEntry& entry : CatalogueContract()) {
      // Prompts empty the whole text, and blocks leave the space around
      // them; both are judged alone.
      if (entry.standard.empty() || entry.standard_counts.omissions > 0) continue;
      const bool differs = rules == clean::RuleSet::kExtended && entry.extended_differs;
      text += "\n\nnote:\n" + entry.text;
      want += "\n\nnote:\n" + (differs ? entry.extended : entry.standard);
    }
    clean::Report report;
    const Result<std::string> cleaned = (*pipeline)->Clean(text, &ContractLiterals(), report);
    ASSERT_TRUE(cleaned.has_value());
    EXPECT_EQ(*cleaned, want.substr(2));
  }
}

}  // namespace
}  // namespace tarn::testing
