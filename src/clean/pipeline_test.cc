// SPDX-License-Identifier: MIT
#include "clean/pipeline.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <random>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "clean/matching.h"
#include "clean/randomness.h"
#include "clean/url_redaction.h"
#include "testing/credential_formats.h"
#include "testing/rule_pieces.h"

namespace tarn::clean {
namespace {

const Pipeline& PipelineOf(RuleSet rules) {
  const Result<const Pipeline*> pipeline = PreparePipeline(rules);
  EXPECT_TRUE(pipeline.has_value()) << pipeline.error()->Message();
  return **pipeline;
}

const Pipeline& Standard() { return PipelineOf(RuleSet::kStandard); }

// The compiled pattern called name in the pipeline of rules.
const CompiledPattern& PatternOf(RuleSet rules, std::string_view name) {
  for (const CompiledStage& stage : PipelineOf(rules).stages()) {
    for (const CompiledPattern& pattern : stage.patterns) {
      if (pattern.row->name == name) return pattern;
    }
  }
  ADD_FAILURE() << "no pattern " << name;
  std::abort();
}

const CompiledPattern& Pattern(std::string_view name) {
  return PatternOf(RuleSet::kStandard, name);
}

TEST(PipelineTest, TablesCompileWithUniqueNames) {
  for (const RuleSet rules : {RuleSet::kStandard, RuleSet::kExtended}) {
    const Pipeline& pipeline = PipelineOf(rules);
    std::set<std::string> stage_names;
    std::set<std::string> pattern_names;
    for (const CompiledStage& stage : pipeline.stages()) {
      EXPECT_TRUE(stage_names.insert(stage.row->name).second) << stage.row->name;
      for (const CompiledPattern& pattern : stage.patterns) {
        EXPECT_TRUE(pattern_names.insert(pattern.row->name).second) << pattern.row->name;
        EXPECT_TRUE(pattern.re->ok()) << pattern.row->name;
      }
    }
    // Line ends first, the final trim last.
    ASSERT_GE(pipeline.stages().size(), 3u);
    EXPECT_EQ(pipeline.stages().front().row->step, Step::kLineEnds);
    EXPECT_EQ(pipeline.stages().back().row->step, Step::kTrim);
  }
  // The URL stage is the last standard redaction.
  EXPECT_EQ(Standard().stages()[Standard().stages().size() - 2].row->step, Step::kURLs);
}

// The extended table is the standard one, row for row, with the extended
// rows before the final trim: standard redactions happen first and
// unchanged.
TEST(PipelineTest, ExtendedTableRunsTheStandardStagesFirst) {
  const std::vector<StageRow> standard = StageTable(RuleSet::kStandard);
  const std::vector<StageRow> extended = StageTable(RuleSet::kExtended);
  ASSERT_GT(extended.size(), standard.size());
  const auto same = [](const StageRow& a, const StageRow& b) {
    if (a.name != b.name || a.step != b.step || a.counter != b.counter ||
        a.placeholder != b.placeholder || a.patterns.size() != b.patterns.size()) {
      return false;
    }
    for (std::size_t i = 0; i < a.patterns.size(); ++i) {
      const PatternRow& p = a.patterns[i];
      const PatternRow& q = b.patterns[i];
      if (p.name != q.name || p.source != q.source || p.placeholder != q.placeholder ||
          p.required != q.required) {
        return false;
      }
    }
    return true;
  };
  for (std::size_t i = 0; i + 1 < standard.size(); ++i) {
    EXPECT_TRUE(same(standard[i], extended[i])) << standard[i].name;
  }
  EXPECT_TRUE(same(standard.back(), extended.back()));
  for (std::size_t i = standard.size() - 1; i + 1 < extended.size(); ++i) {
    EXPECT_TRUE(extended[i].name.starts_with("extended:")) << extended[i].name;
    EXPECT_EQ(extended[i].counter, Counter::kRedactions) << extended[i].name;
  }
}

TEST(PipelineTest, AStageWithoutThePatternsItsStepReadsStopsTheTable) {
  std::vector<StageRow> stages = StageTable(RuleSet::kExtended);
  for (StageRow& stage : stages) {
    if (stage.step == Step::kNearCredentialWord) stage.patterns.pop_back();
  }
  const auto compiled = Pipeline::Compile(std::move(stages));
  ASSERT_FALSE(compiled);
  EXPECT_EQ(compiled.error()->Message(), "stage extended:near-credential-word lacks its patterns");
}

TEST(PipelineTest, APatternThatDoesNotCompileStopsTheTable) {
  std::vector<StageRow> stages = StageTable(RuleSet::kStandard);
  for (StageRow& stage : stages) {
    if (stage.name == "rule:email") stage.patterns[0].source = "(unclosed";
  }
  const auto compiled = Pipeline::Compile(std::move(stages));
  ASSERT_FALSE(compiled);
  EXPECT_EQ(compiled.error()->Message(), "pattern email does not compile: missing ): (unclosed");
}

// A pattern built only when a text needs it still stops every text that
// needs it: the text fails with the pattern's error rather than going out
// cleaned without it.
TEST(PipelineTest, APatternBuiltWhenNeededThatDoesNotCompileFailsTheText) {
  std::vector<StageRow> stages = StageTable(RuleSet::kStandard);
  for (StageRow& stage : stages) {
    if (stage.name == "rule:email") stage.patterns[0].source = "(unclosed";
  }
  const auto compiled = Pipeline::Compile(std::move(stages), WitnessTarget::kThisMachine,
                                          Pipeline::Patterns::kWhenNeeded);
  ASSERT_TRUE(compiled) << compiled.error()->Message();
  Report report;
  const Result<std::string> plain = (*compiled)->Clean("no address here", nullptr, report);
  ASSERT_TRUE(plain) << plain.error()->Message();
  EXPECT_EQ(*plain, "no address here");
  const Result<std::string> mail = (*compiled)->Clean("mail me@example.com", nullptr, report);
  ASSERT_FALSE(mail);
  EXPECT_EQ(mail.error()->Message(), "pattern email does not compile: missing ): (unclosed");
}

// A search that reports matches needs a pattern's reverse program, which
// for a long pattern costs as much as its build: a pattern whose witnesses
// a text holds but which never matches in it never has that set up, and
// one that matches does.
TEST(PipelineTest, OnlyAPatternThatMatchesSetsUpItsSearchAnywhere) {
  const auto loaded = Pipeline::Load(RuleSet::kExtended);
  ASSERT_TRUE(loaded) << loaded.error()->Message();
  const Pipeline& pipeline = **loaded;
  const auto pattern = [&](std::string_view name) -> const LazyRegex& {
    for (const CompiledStage& stage : pipeline.stages()) {
      for (const CompiledPattern& p : stage.patterns) {
        if (p.row->name == name) return p.re;
      }
    }
    ADD_FAILURE() << "no pattern " << name;
    std::abort();
  };
  Report report;
  const std::string prose = "the mirror leaks a password too.";
  ASSERT_EQ(pipeline.Clean(prose, nullptr, report).value(), prose);
  EXPECT_FALSE(pattern("column-password").ReadyForSearch());
  const std::string table = "Key    Value\nDB_PASSWD    S3cr3t!x";
  EXPECT_EQ(pipeline.Clean(table, nullptr, report).value(),
            "Key    Value\nDB_PASSWD    [REDACTED_PASSWORD]");
  EXPECT_TRUE(pattern("column-password").ReadyForSearch());
}

// Steps read their patterns by position in their own row: a row short of
// one stops the table, whichever step it belongs to.
TEST(PipelineTest, AStepWithoutItsPatternStopsTheTable) {
  for (const Step step : {Step::kAssets, Step::kSecretLines, Step::kPhones, Step::kURLs}) {
    std::vector<StageRow> stages = StageTable(RuleSet::kStandard);
    std::string name;
    for (StageRow& stage : stages) {
      if (stage.step != step) continue;
      stage.patterns.pop_back();
      name = stage.name;
    }
    const auto compiled = Pipeline::Compile(std::move(stages));
    ASSERT_FALSE(compiled);
    EXPECT_EQ(compiled.error()->Message(), "stage " + name + " lacks its patterns");
  }
}

// The README's table of stages names every stage of the standard table, in
// order: the first column of each row between "| Stage |" and the blank
// line after it, every name in backquotes.
TEST(PipelineTest, ReadmeListsTheStagesInOrder) {
  std::ifstream readme(TARN_SOURCE_DIR "/README.md");
  ASSERT_TRUE(readme) << "README.md not found";
  std::vector<std::string> listed;
  bool in_table = false;
  for (std::string line; std::getline(readme, line);) {
    if (line.starts_with("| Stage |")) {
      in_table = true;
      continue;
    }
    if (!in_table) continue;
    if (!line.starts_with("|")) break;
    const std::string first_column = line.substr(1, line.find('|', 1) - 1);
    std::string_view rest = first_column;
    while (true) {
      const std::size_t open = rest.find('`');
      if (open == std::string_view::npos) break;
      const std::size_t close = rest.find('`', open + 1);
      listed.emplace_back(rest.substr(open + 1, close - open - 1));
      rest.remove_prefix(close + 1);
    }
  }
  std::vector<std::string> stages;
  for (const StageRow& row : StageTable(RuleSet::kStandard)) stages.push_back(row.name);
  EXPECT_EQ(listed, stages);
}

// Texts in which every pattern of the table finds matches of many shapes:
// the examples of every rule, and what the standard stages leave of the
// credentials the extended rows look for.
std::vector<std::string> MatchingTexts() {
  std::vector<std::string> texts = testing::RuleExamples(RuleSet::kExtended);
  // The extended rows see what the standard stages left of a credential.
  const Pipeline& standard = Standard();
  for (const testing::CredentialFormat& format : testing::CredentialFormats()) {
    for (std::uint64_t seed = 1; seed <= 3; ++seed) {
      Report report;
      texts.push_back(
          standard
              .Clean("use " + testing::MakeCredential(format, seed).text + " now", nullptr, report)
              .value_or(std::string()));
    }
  }
  return texts;
}

// Every pattern with required literals holds one of them in every match:
// the skip that the requirement allows can never hide a match.
TEST(PipelineTest, EveryMatchHoldsARequiredLiteral) {
  for (const CompiledStage& stage : PipelineOf(RuleSet::kExtended).stages()) {
    for (const CompiledPattern& pattern : stage.patterns) {
      if (pattern.row->required.empty()) continue;
      SCOPED_TRACE(pattern.row->name);
      int matches = 0;
      for (const std::string& text : MatchingTexts()) {
        ForEachMatch(*pattern.re, text, [&](const Match& m) {
          ++matches;
          const std::string_view found = std::string_view(text).substr(m.begin, m.end - m.begin);
          EXPECT_TRUE(MayMatch(found, pattern.row->required)) << found;
        });
      }
      // The date pattern is only ever matched against a whole phone run.
      if (pattern.row->name != "date") {
        EXPECT_GT(matches, 0) << "no text exercises it";
      }
    }
  }
}

// The byte table the bare-path step reads instead of a capture group agrees
// with the pattern's first group for every byte.
TEST(PipelineTest, PathLeadBytesAreThoseOfTheBarePathPattern) {
  const RE2& bare = *Pattern("bare-path").re;
  for (int b = 0; b < 256; ++b) {
    const char c = static_cast<char>(b);
    std::string lead;
    const bool matched = RE2::FullMatch(std::string(1, c) + "/x", bare, &lead);
    EXPECT_EQ(IsPathLead(c), matched && lead.size() == 1) << "byte " << b;
  }
}

// The byte scan the random-run step reads instead of the pattern finds
// exactly the pattern's matches.
TEST(PipelineTest, LetterDigitRunsAreThoseOfTheRandomRunPattern) {
  const RE2& pattern = *PatternOf(RuleSet::kExtended, "random-run").re;
  std::vector<std::string> texts = MatchingTexts();
  texts.insert(texts.end(), {"", "a", std::string(15, 'x'), std::string(16, 'x'),
                             std::string(16, 'x') + "\xC3\xA9" + std::string(16, '9'),
                             "_" + std::string(20, 'Z') + "-", "\n0123456789abcdefX\n"});
  // Runs of every length at every offset from a block boundary, some over
  // several blocks, cut by the bytes next to the letters and digits and by
  // bytes whose low seven bits are a letter.
  constexpr std::string_view kCuts[] = {"/", ":", "@", "[", "`", "{", "\xC1", "\xFA", " "};
  std::mt19937 random(16);
  for (int i = 0; i < 400; ++i) {
    std::string text;
    while (text.size() < 120) {
      text += std::string(random() % 40, "aZ09"[random() % 4]);
      text += kCuts[random() % std::size(kCuts)];
    }
    texts.push_back(text.substr(random() % 8));
  }
  for (const std::string& text : texts) {
    std::vector<std::pair<std::size_t, std::size_t>> scanned;
    std::vector<std::pair<std::size_t, std::size_t>> matched;
    ForEachLetterDigitRun(text, kShortestRandomRun,
                          [&](const Match& m) { scanned.emplace_back(m.begin, m.end); });
    ForEachMatch(pattern, text, [&](const Match& m) { matched.emplace_back(m.begin, m.end); });
    EXPECT_EQ(scanned, matched) << text;
  }
}

// Random edits that write '#' bytes, applied to text; the edits are sorted
// and apart.
std::string Edited(const std::string& text, std::mt19937& random, std::vector<Edit>& edits) {
  std::string out;
  std::size_t copied = 0;
  while (copied < text.size() && random() % 3 != 0) {
    const std::size_t begin = copied + random() % (text.size() - copied);
    const std::size_t end = std::min(text.size(), begin + random() % 5);
    const std::size_t length = random() % 5;
    out += text.substr(copied, begin - copied) + std::string(length, '#');
    edits.push_back({begin, end, length});
    copied = end;
  }
  return out + text.substr(copied);
}

// Two rounds of edits composed into one list leave every byte outside its
// edits as it was, moved by the edits before it.
TEST(PipelineTest, ComposedEditsKeepEveryByteOutsideThem) {
  std::mt19937 random(2);
  for (int i = 0; i < 2000; ++i) {
    std::string text;
    for (std::size_t n = random() % 30; n > 0; --n) text += static_cast<char>('a' + random() % 26);
    std::vector<Edit> first;
    std::vector<Edit> second;
    const std::string middle = Edited(text, random, first);
    const std::string last = Edited(middle, random, second);
    std::size_t from = 0;
    std::ptrdiff_t shift = 0;
    for (const Edit& e : ComposeEdits(first, second)) {
      ASSERT_LE(from, e.begin) << text;
      ASSERT_EQ(text.substr(from, e.begin - from), last.substr(from + shift, e.begin - from))
          << text << " -> " << last;
      shift += static_cast<std::ptrdiff_t>(e.length) - static_cast<std::ptrdiff_t>(e.end - e.begin);
      from = e.end;
    }
    ASSERT_EQ(text.substr(from), last.substr(from + shift)) << text << " -> " << last;
  }
}

struct ReplaceCase {
  std::string_view text;
  std::string_view want;  // every match replaced by "#"
  std::int64_t count;
};

void ExpectReplaced(const RE2& re, const std::vector<ReplaceCase>& cases) {
  for (const ReplaceCase& c : cases) {
    SCOPED_TRACE(c.text);
    std::int64_t count = 0;
    EXPECT_EQ(ReplaceAllWith(re, c.text, "#", &count), c.want);
    EXPECT_EQ(count, c.count);
  }
}

TEST(PipelineTest, PrivateKeyTakesWholeBlocksOfEveryPrivateLabel) {
  ExpectReplaced(
      *Pattern("private-key").re,
      {
          {"a\n-----BEGIN RSA PRIVATE KEY-----\nMIIE\n-----END RSA PRIVATE KEY-----\nb", "a\n#\nb",
           1},
          {"-----BEGIN EC PRIVATE KEY-----\nMHcC\n-----END EC PRIVATE KEY-----", "#", 1},
          {"-----BEGIN OPENSSH PRIVATE KEY-----\nb3Bl\n-----END OPENSSH PRIVATE KEY-----", "#", 1},
          {"-----BEGIN ENCRYPTED PRIVATE KEY-----\nMIIF\n-----END ENCRYPTED PRIVATE KEY-----", "#",
           1},
          {"-----BEGIN PRIVATE KEY-----\nMIIE\n-----END PRIVATE KEY-----", "#", 1},
          {"-----begin rsa private key-----\nx\n-----end rsa private key-----", "#", 1},
          // Any private end boundary closes the block, whatever its label.
          {"-----BEGIN RSA PRIVATE KEY-----x-----END PRIVATE KEY----- y", "# y", 1},
          // The first end boundary closes it: two blocks stay two.
          {"-----BEGIN PRIVATE KEY-----1-----END PRIVATE KEY----- and "
           "-----BEGIN PRIVATE KEY-----2-----END PRIVATE KEY-----",
           "# and #", 1 + 1},
          // A block that is never closed runs to the end of the text.
          {"key:\n-----BEGIN OPENSSH PRIVATE KEY-----\nb3Bl\nbW9y\n", "key:\n#", 1},
          {"-----BEGIN PUBLIC KEY-----\nMFkw\n-----END PUBLIC KEY-----",
           "-----BEGIN PUBLIC KEY-----\nMFkw\n-----END PUBLIC KEY-----", 0},
          {"-----BEGIN CERTIFICATE-----\nMIIB\n-----END CERTIFICATE-----",
           "-----BEGIN CERTIFICATE-----\nMIIB\n-----END CERTIFICATE-----", 0},
          {"----BEGIN PRIVATE KEY----", "----BEGIN PRIVATE KEY----", 0},
      });
}

TEST(PipelineTest, VendorKeyNeedsAPrefixAndTwelveKeyCharacters) {
  const RE2& vendorKey = *Pattern("vendor-key").re;
  ASSERT_EQ(Pattern("vendor-key").row->placeholder, "[REDACTED_KEY]");
  constexpr std::array<std::string_view, 22> kPrefixes = {
      "sk-",    "sk-ant-", "sk_live_", "sk_test_", "rk_live_", "rk_test_", "whsec_",      "npm_",
      "glpat-", "ghp_",    "gho_",     "ghu_",     "ghs_",     "ghr_",     "github_pat_", "xoxb-",
      "xoxp-",  "xoxa-",   "xoxr-",    "xoxs-",    "AIza",     "AKIA"};
  for (const std::string_view prefix : kPrefixes) {
    const std::string key = std::string(prefix) + "Ab3_-Cd4Ef5G";  // 12 key characters
    const std::string shortKey = key.substr(0, key.size() - 1);
    ExpectReplaced(vendorKey, {{"use " + key + " now", "use # now", 1}});
    if (prefix != "sk-ant-") {  // "ant-" itself counts toward an OpenAI-style key
      ExpectReplaced(vendorKey, {{shortKey, shortKey, 0}});
    }
  }
  ExpectReplaced(vendorKey, {
                                {"sk-ant-api03-abcdefghijklmnop.", "#.", 1},
                                // Prefixes are case-sensitive and must start a word.
                                {"SK-abcdefghijklmnop", "SK-abcdefghijklmnop", 0},
                                {"akiaABCDEFGHIJKLMNOP", "akiaABCDEFGHIJKLMNOP", 0},
                                {"task-abcdefghijklmnop", "task-abcdefghijklmnop", 0},
                                // A trailing hyphen is not part of the key.
                                {"ghp_abcdefghijklmnop-", "#-", 1},
                            });
}

}  // namespace
}  // namespace tarn::clean
