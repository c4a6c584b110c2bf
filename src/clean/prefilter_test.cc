// SPDX-License-Identifier: MIT
#include "clean/prefilter.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <string_view>
#include <vector>

#include "clean/matching.h"
#include "clean/pipeline.h"
#include "clean/rule_proof.h"
#include "clean/searcher.h"
#include "testing/rule_pieces.h"

namespace tarn::clean {
namespace {

// The extended table: the standard rows and the extended ones.
const Pipeline& Extended() {
  const Result<const Pipeline*> pipeline = PreparePipeline(RuleSet::kExtended);
  EXPECT_TRUE(pipeline.has_value()) << pipeline.error()->Message();
  return **pipeline;
}

std::vector<const CompiledPattern*> PrefilteredPatterns() {
  std::vector<const CompiledPattern*> patterns;
  for (const CompiledStage& stage : Extended().stages()) {
    for (const CompiledPattern& pattern : stage.patterns) {
      if (pattern.plan.mode != SearchMode::kEverywhere) patterns.push_back(&pattern);
    }
  }
  return patterns;
}

class PieceTexts {
 public:
  explicit PieceTexts(std::uint32_t seed) : random_(seed) {}

  std::string Next(std::size_t max_pieces) {
    const std::size_t pieces = 1 + random_() % max_pieces;
    std::string text;
    const std::vector<std::string>& all = testing::TextPieces();
    for (std::size_t i = 0; i < pieces; ++i) text += all[random_() % all.size()];
    return text;
  }

  std::size_t Number() { return random_(); }

 private:
  std::mt19937 random_;
};

std::vector<Match> AllMatches(const RE2& re, std::string_view text) {
  std::vector<Match> matches;
  ForEachMatch(re, text, [&](const Match& m) { matches.push_back(m); });
  return matches;
}

std::vector<Match> HintedMatches(const CompiledPattern& pattern, std::string_view text,
                                 WitnessHits& hits) {
  std::vector<Match> matches;
  Searcher(Extended().scanner(), &hits).ForEachMatch(pattern, text, [&](const Match& m) {
    matches.push_back(m);
  });
  return matches;
}

// What each row claims of its witnesses holds for every match of its
// pattern: this is what lets the pattern be searched near its witnesses
// alone. Rows added later get the same check by being in the table.
TEST(PrefilterTest, EveryMatchHoldsAWitnessWithinTheRowsReach) {
  PieceTexts texts(13);
  std::vector<std::string> samples;
  for (int i = 0; i < 3000; ++i) samples.push_back(texts.Next(12));
  for (const std::string& example : testing::RuleExamples(RuleSet::kExtended)) {
    samples.push_back(example);
  }
  for (const CompiledPattern* pattern : PrefilteredPatterns()) {
    SCOPED_TRACE(pattern->row->name);
    int matches = 0;
    for (const std::string& text : samples) {
      for (const Match& m : AllMatches(*pattern->re, text)) {
        ++matches;
        EXPECT_TRUE(HoldsAWitnessInReach(*pattern->row, text, m))
            << text.substr(m.begin, m.end - m.begin);
      }
    }
    EXPECT_GT(matches, 0) << "no sample exercises it";
  }
}

// Searching only where the scan allows finds exactly the matches of a
// whole-text search, after the first scan and after hits were moved over
// edits; every search mode is among the patterns.
TEST(PrefilterTest, HintedSearchFindsTheMatchesOfAWholeTextSearch) {
  const WitnessScanner& scanner = Extended().scanner();
  PieceTexts texts(20260101);
  WitnessHits hits;
  for (int i = 0; i < 1500; ++i) {
    std::string text = texts.Next(60);
    ASSERT_TRUE(scanner.Scan(text, hits));
    for (int round = 0; round < 3; ++round) {
      for (const CompiledPattern* pattern : PrefilteredPatterns()) {
        ASSERT_EQ(HintedMatches(*pattern, text, hits), AllMatches(*pattern->re, text))
            << pattern->row->name << " in \"" << text << "\" after " << round << " edits";
      }
      // Replace a few spans by pieces, as a stage would, and move the hits.
      std::vector<Edit> edits;
      std::string edited;
      std::size_t copied = 0;
      while (copied < text.size() && edits.size() < 4) {
        const std::size_t begin = copied + texts.Number() % (text.size() - copied);
        const std::size_t end = std::min(text.size(), begin + 1 + texts.Number() % 8);
        const std::string piece = texts.Next(2).substr(0, texts.Number() % 12);
        edited.append(text, copied, begin - copied);
        edited += piece;
        edits.push_back({begin, end, piece.size()});
        copied = end;
      }
      edited.append(text, copied, std::string::npos);
      text = std::move(edited);
      ASSERT_TRUE(scanner.Update(text, edits, hits));
    }
  }
}

// A stage that replaces the earliest match of any of its patterns does
// what one whole-text pass of their union does: at each match of the union,
// the first pattern that matches there gives the placeholder. The stage
// finds it pattern by pattern, each in the windows of its own witnesses.
TEST(PrefilterTest, LeftmostOfAnyIsOnePassOfTheUnion) {
  const Pipeline& pipeline = Extended();
  PieceTexts texts(20261217);
  int matched = 0;
  for (std::size_t s = 0; s < pipeline.stages().size(); ++s) {
    const CompiledStage& stage = pipeline.stages()[s];
    if (stage.row->step != Step::kReplaceLeftmost) continue;
    std::vector<std::string> alternatives;
    for (const CompiledPattern& pattern : stage.patterns) {
      alternatives.push_back("(" + pattern.row->source + ")");
    }
    const RE2 any(OneOf(alternatives));
    ASSERT_TRUE(any.ok());
    std::vector<int> group_of;  // the group of each pattern's alternative
    int group = 1;
    for (const CompiledPattern& pattern : stage.patterns) {
      group_of.push_back(group);
      group += 1 + RE2(pattern.row->source).NumberOfCapturingGroups();
    }
    std::vector<re2::StringPiece> groups(static_cast<std::size_t>(any.NumberOfCapturingGroups()) +
                                         1);
    for (int i = 0; i < 3000; ++i) {
      const std::string text = texts.Next(40);
      std::string want;
      std::size_t copied = 0;
      ForEachMatch(any, text, [&](const Match& m) {
        want += text.substr(copied, m.begin - copied);
        ASSERT_TRUE(any.Match(text, m.begin, m.end, RE2::ANCHOR_BOTH, groups.data(),
                              static_cast<int>(groups.size())));
        for (std::size_t p = 0; p < stage.patterns.size(); ++p) {
          if (groups[static_cast<std::size_t>(group_of[p])].data() != nullptr) {
            want += stage.patterns[p].row->placeholder;
            break;
          }
        }
        copied = m.end;
        ++matched;
      });
      want += text.substr(copied);
      Report report;
      ASSERT_EQ(pipeline.RunStage(s, text, nullptr, report), want) << text;
    }
  }
  EXPECT_GT(matched, 0) << "no sample exercises it";
}

TEST(PrefilterTest, FoldedWitnessesMatchTheLettersThatFoldToThem) {
  EXPECT_EQ(FoldedWitness("a-b"), "[aA]\\-[bB]");
  EXPECT_EQ(FoldedWitness("sK"), "(?:[sS]|\\xC5\\xBF)(?:[kK]|\\xE2\\x84\\xAA)");
  EXPECT_EQ(LiteralWitness("a.b\n"), "a\\.b\\x0A");
}

TEST(PrefilterTest, ByteSetsReadRangesEscapesAndComplements) {
  struct Case {
    std::string_view bracket;
    std::string_view held;
    std::string_view not_held;
  };
  const Case cases[] = {
      {"a-c_", "abc_", "dA-"},
      {"\\-x-", "-x", "y"},
      {"^\\t\\n <", "ab\xFF", "\t\n <"},
      {"\\xC5\\xBF", "\xC5\xBF", "\xC4"},
  };
  for (const Case& c : cases) {
    const ByteSet set = ParseByteSet(c.bracket);
    for (const char held : c.held) EXPECT_TRUE(set[held]) << c.bracket << " " << held;
    for (const char other : c.not_held) EXPECT_FALSE(set[other]) << c.bracket << " " << other;
  }
  EXPECT_TRUE(ParseByteSet("^").all);
}

TEST(PrefilterTest, FindRunsFindsEveryLongEnoughRun) {
  const ByteSet digits = ParseByteSet("0-9");
  PieceTexts texts(7);
  for (int i = 0; i < 500; ++i) {
    const std::string text = texts.Next(40);
    for (const std::size_t length : {1u, 2u, 5u, 9u}) {
      std::vector<Match> want;
      for (std::size_t at = 0; at < text.size();) {
        std::size_t end = at;
        while (end < text.size() && digits[text[end]]) ++end;
        if (end - at >= length) want.push_back({at, end});
        at = end > at ? end : at + 1;
      }
      std::vector<Match> found;
      FindRuns(text, digits, length, [&](std::size_t b, std::size_t e) {
        found.push_back({b, e});
      });
      EXPECT_EQ(found, want) << text << " length " << length;
    }
  }
}

// A run stands for every occurrence it holds, not only the one at its start:
// a row whose matches start at a run's occurrences finds them all, however
// many a long run holds and wherever the scan's merging put them.
TEST(PrefilterTest, MatchesStartingInsideARunAreFound) {
  for (const std::size_t before : {std::size_t{0}, std::size_t{2}}) {
    const Prefilter prefilter{{}, Reach{before}, Reach{}, {tarn::clean::Run{"0-9", 3}}};
    const ScannerPattern patterns[] = {{"digits", &prefilter, PlanOf(prefilter).mode}};
    const auto scanner = WitnessScanner::Compile(patterns);
    ASSERT_TRUE(scanner.has_value());
    const RE2 re("[0-9]{3}");
    for (const std::string text : {"a1234567b", "12345678901 x 123 y 12", "9999999999"}) {
      WitnessHits hits;
      ASSERT_TRUE((*scanner)->Scan(text, hits));
      std::vector<Match> found;
      ForEachHintedMatch(re, PlanOf(prefilter), hits.Of(0), text,
                         [&](const Match& m) { found.push_back(m); });
      EXPECT_EQ(found, AllMatches(re, text)) << text << " before " << before;
    }
  }
}

// FindByteRuns is the memchr path of FindRuns for runs of one byte or more
// of a few bytes: it must find the same runs, including runs at the ends of
// the text and runs of several of the listed bytes mixed.
TEST(PrefilterTest, FindByteRunsFindsWhatFindRunsFinds) {
  PieceTexts texts(11);
  const std::string listed[] = {"/", "/\\", "/\\~", "-+.,"};
  for (const std::string& bytes : listed) {
    std::string bracket;
    for (const char c : bytes) bracket += std::string("\\") + c;
    const ByteSet over = ParseByteSet(bracket);
    for (int i = 0; i < 500; ++i) {
      std::string text = texts.Next(30);
      if (i % 3 == 0) text = bytes + text + bytes.substr(0, 1);
      std::vector<Match> want;
      FindRuns(text, over, 1, [&](std::size_t b, std::size_t e) { want.push_back({b, e}); });
      std::vector<Match> found;
      FindByteRuns(text, over, std::span<const char>(bytes.data(), bytes.size()),
                   [&](std::size_t b, std::size_t e) {
                     found.push_back({b, e});
                   });
      EXPECT_EQ(found, want) << text << " over " << bytes;
    }
  }
}

}  // namespace
}  // namespace tarn::clean
