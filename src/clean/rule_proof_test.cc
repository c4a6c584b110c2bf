// SPDX-License-Identifier: MIT
#include "clean/rule_proof.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "clean/pipeline.h"
#include "testing/test_support.h"

namespace tarn::clean {
namespace {

// Proves both built-in tables, then shows that the proof can fail: faults are planted in copies of
// real rows, and ProveRow must report each with a given message. The lookup helpers return
// references into the copied table, so a plant edits the very row that is proved next. Other tests
// declare small rows and compare the source, witnesses, skip literals and reach derived from them.
TEST(RuleProofTest, BothTablesProve) {
  EXPECT_OK(ProveTable(StageTable(RuleSet::kStandard)));
  EXPECT_OK(ProveTable(StageTable(RuleSet::kExtended)));
}

// Returns the first row of that name as a reference into stages, so stages must outlive it.
// ADD_FAILURE does not end the test, hence the fallback row, which needs a first stage that has
// patterns.
PatternRow& RowNamed(std::vector<StageRow>& stages, std::string_view name) {
  for (StageRow& stage : stages) {
    for (PatternRow& row : stage.patterns) {
      if (row.name == name) return row;
    }
  }
  ADD_FAILURE() << "no row " << name;
  return stages.front().patterns.front();
}

std::string& WitnessOf(PatternRow& row, std::string_view literal) {
  for (std::string& witness : row.prefilter.witnesses) {
    // Witnesses are kept in the form that LiteralWitness gives, so the plain literal is encoded
    // before it is compared.
    if (witness == LiteralWitness(literal)) return witness;
  }
  ADD_FAILURE() << "no witness " << literal << " in " << row.name;
  return row.prefilter.witnesses.front();
}

// Works only for a row that has a declaration. The head is compared as declared, before any
// quoting, and an edit to the result reaches the pattern only through Generate.
Alternative& AlternativeOf(PatternRow& row, std::string_view head) {
  for (Alternative& alternative : row.declaration->alternatives) {
    if (alternative.head == head) return alternative;
  }
  ADD_FAILURE() << "no alternative " << head << " in " << row.name;
  return row.declaration->alternatives.front();
}

// Faults of the kind that used to leave a rule silent with every test
// passing: each planted in a copy of the table, each must fail the proof
// with a message that names what broke.
TEST(RuleProofTest, PlantedFaultsFailTheProof) {
  struct Fault {
    std::string_view what;
    std::string_view row;
    std::function<void(PatternRow&)> plant;
    // Messages carry example and witness numbers, so inserting or reordering a row's examples or
    // witnesses in the table can change the text expected here.
    std::string_view message;
  };
  // Two plants bracket the right value: a bare-path reach of 5 is too short and 7 is more than any
  // match needs, which leaves 6. The opaque example has 32 characters, so a run of 33 cannot fit.
  // Messages count from 1, so runs[0] is run 1; byte 40 is '('.
  const Fault faults[] = {
      {"a vendor prefix's witness that never occurs", "vendor-key",
       [](PatternRow& row) { WitnessOf(row, "xoxs-") = LiteralWitness("\x01\x02\x03\x04\x05"); },
       "a match of example 20 of vendor-key holds no witness within its reach: "
       "\"xoxs-Ab3_-Cd4Ef5G\""},
      {"a head changed in the declaration, examples kept", "vendor-key",
       [](PatternRow& row) {
         AlternativeOf(row, "gho_").head = "gh0_";
         // Rebuilds what the row derives from its declaration; without it the old pattern would
         // still match gho_ and the proof would pass.
         Generate(row);
       },
       "example 11 of vendor-key does not match: \"use gho_Ab3_-Cd4Ef5G now\""},
      {"a byte dropped from the e-mail reach", "email",
       [](PatternRow& row) { row.prefilter.before.over = ReachBytes({"a-z0-9._+@-"}, true); },
       "a match of example 3 of email holds no witness within its reach: "
       "\"AbCdEfGhIjKlMnOpQrStUvWxYz0123456789._%+-@Sub-0123456789."
       "abcdefghijklmnopqrstuvwxyz.Io\""},
      {"a reach one byte short", "bare-path",
       [](PatternRow& row) { row.prefilter.before.bytes = 5; },
       "a match of example 4 of bare-path holds no witness within its reach: "
       "\" file:///tmp/a\""},
      {"a reach longer than any match needs", "bare-path",
       [](PatternRow& row) { row.prefilter.before.bytes = 7; },
       "no example of bare-path needs its reach of 7 bytes before its witness"},
      {"a witness no example hits", "jwt",
       [](PatternRow& row) { row.prefilter.witnesses.push_back(LiteralWitness("eyK")); },
       "witness 2 of jwt is hit by no example"},
      {"a host without examples", "webhook-url",
       [](PatternRow& row) {
         AlternativeOf(row, "hooks.zapier.com/hooks/catch/").examples.clear();
         Generate(row);
       },
       "witness 6 of webhook-url is hit by no example"},
      // Twilio's two prefixes share their witnesses: only the alternative
      // tells that one of them lost its examples.
      {"an alternative without examples", "extended-key:twilio",
       [](PatternRow& row) {
         AlternativeOf(row, "AC").examples.clear();
         Generate(row);
       },
       "alternative \"AC\" of extended-key:twilio is taken by no example"},
      {"a byte missing from what follows a head", "password-name",
       [](PatternRow& row) {
         // The set leaves out '='. The pattern still matches SMTP_pass=S3cret, but the regenerated
         // witness wants one of these bytes right after the head, so it cannot occur there.
         AlternativeOf(row, "pass").follow = R"('" \t:)";
         Generate(row);
       },
       "a match of example 1 of password-name holds no witness within its reach: "
       "\"SMTP_pass=S3cret\""},
      {"a required literal that matches need not hold", "phone",
       [](PatternRow& row) { row.required = {"+"}; },
       "a match of example 2 of phone holds no required literal: \"123456789\""},
      {"a run longer than its matches", "opaque",
       [](PatternRow& row) { row.prefilter.runs[0].length = 33; },
       "a match of example 1 of opaque holds no witness within its reach: "
       "\"0123456789abcdef0123456789ABCDEF\""},
      {"a start byte missing from a run", "phone",
       [](PatternRow& row) { row.prefilter.runs[0].starts = "0-9"; },
       "a match of example 1 of phone starts with a byte its witnesses and runs do not: "
       "\"+1 (555) 123-4567\""},
      {"a start byte no match starts with", "phone",
       [](PatternRow& row) { row.prefilter.runs[0].starts = "+0-9("; },
       "no match of an example of phone starts with byte 40, which run 1 names as a start"},
      {"a row without examples", "date", [](PatternRow& row) { row.examples.clear(); },
       "pattern date has no examples"},
  };
  for (const Fault& fault : faults) {
    SCOPED_TRACE(fault.what);
    // A fresh table for each fault keeps one plant from showing in the next.
    std::vector<StageRow> stages = StageTable(RuleSet::kExtended);
    PatternRow& row = RowNamed(stages, fault.row);
    fault.plant(row);
    EXPECT_ERROR(ProveRow(row), fault.message);
  }
}

TEST(RuleProofTest, HeadsAreQuotedAndFoldedWhereTheRowFolds) {
  EXPECT_EQ(QuotedLiteral("a.b[c]\\d+|e"), "a\\.b\\[c\\]\\\\d\\+\\|e");
  EXPECT_EQ(QuotedLiteral("<system-reminder>"), "<system-reminder>");
  const PatternRow folded =
      DeclaredRow("x", "",
                  {.flags = "(?i)",
                   .head_case = HeadCase::kFolded,
                   .alternatives = {{"Sk-", "[0-9]", {"sk-1"}}, {"ab", "", {"AB"}}}});
  EXPECT_EQ(folded.source, "(?i)(?:Sk-[0-9]|ab)");
  EXPECT_EQ(folded.prefilter.witnesses,
            (std::vector<std::string>{FoldedWitness("Sk-"), FoldedWitness("ab")}));
  // A folded head all of letters gives no skip literal, so the row has none.
  EXPECT_TRUE(folded.skip.empty());
  const PatternRow exact =
      DeclaredRow("y", "", {.opening = "\\b", .alternatives = {{"a.", "", {"a."}}}});
  EXPECT_EQ(exact.source, "\\b(?:a\\.)");
  EXPECT_EQ(exact.skip, (std::vector<std::string>{"a."}));
  EXPECT_EQ(exact.prefilter.before.bytes, 0u);
  // A head with what may follow it is witnessed with one of those bytes
  // after it, folded as the head is.
  const PatternRow followed =
      DeclaredRow("z", "",
                  {.flags = "(?i)",
                   .head_case = HeadCase::kFolded,
                   .alternatives = {{"pw", "[:=]x", {"PW:x", "pw=x"}, {}, {}, ":="}}});
  EXPECT_EQ(followed.prefilter.witnesses,
            (std::vector<std::string>{FoldedWitness("pw") + "[" + ReachBytes({":="}) + "]"}));
}

// The witnesses of alternatives that start at a line start count only at
// the head of a line; one that another alternative shares counts anywhere.
TEST(RuleProofTest, WitnessesOfLineStartingAlternativesAreLineLed) {
  const LiteralLed declaration{.alternatives = {{"pw", "[ \\t]+x", {"pw x"}, "(?m:^)[ \\t]*"},
                                                {"key", "=x", {"key=x"}},
                                                {"pass", "[ \\t]+x", {"\tpass x"}, "(?m:^)[ \\t]*"},
                                                {"pass", ":x", {"a pass:x"}}},
                               .before = {kUnbounded, " \\t"}};
  const PatternRow row = DeclaredRow("led", "", declaration);
  // Four alternatives give three witnesses, in order of first appearance, because both pass
  // alternatives share one.
  EXPECT_EQ(row.prefilter.witnesses,
            (std::vector<std::string>{LiteralWitness("pw"), LiteralWitness("key"),
                                      LiteralWitness("pass")}));
  // Index 0 is pw, whose one alternative starts a line. pass, at index 2, also serves pass:x,
  // which may stand mid-line, so it is left out.
  EXPECT_EQ(row.prefilter.line_led, (std::vector<std::size_t>{0}));
  EXPECT_TRUE(ProveRow(row));
  // What the scanner keeps is what the proof counts: an occurrence after a
  // word on its line places no match.
  EXPECT_TRUE(HoldsAWitnessInReach(row, "x\n pw x", Match{2, 7}));
  // pw lies inside the match at byte 2, but an 'a' precedes it on its line, so it does not count.
  // In the check above, only a space stands between the line feed at byte 1 and pw at byte 3.
  EXPECT_FALSE(HoldsAWitnessInReach(row, "a pw x", Match{2, 6}));
  // A row with an opening before its alternatives has no line-led witness.
  LiteralLed opened = declaration;
  opened.opening = "\\b";
  EXPECT_TRUE(DeclaredRow("opened", "", opened).prefilter.line_led.empty());
}

TEST(RuleProofTest, ReachBytesUnitesAndFoldsClasses) {
  const ByteSet set = ParseByteSet(ReachBytes({"a-c", "%", "s"}, true));
  // Folding s brings in U+017F, whose UTF-8 bytes C5 BF both join the set. E2, the lead byte of
  // the Kelvin sign, stays out below because no class holds k.
  for (const char held : std::string_view("abcABC%sS\xC5\xBF")) EXPECT_TRUE(set[held]) << held;
  for (const char other : std::string_view("dD-k\xE2")) EXPECT_FALSE(set[other]) << other;
  // A leading ^ negates the class: the line feed alone is left out, so all is false while the high
  // byte FF is held.
  EXPECT_TRUE(ParseByteSet(ReachBytes({"^\\n"})).all == false);
  EXPECT_TRUE(ParseByteSet(ReachBytes({"^\\n"}))['\xFF']);
}

}  // namespace
}  // namespace tarn::clean
