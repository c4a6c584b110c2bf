// SPDX-License-Identifier: MIT
#include "clean/prefilter.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <random>
#include <string>
#include <string_view>
#include <vector>

#include "clean/matching.h"
#include "clean/pipeline.h"
#include "clean/placeholders.h"
#include "clean/rule_proof.h"
#include "clean/searcher.h"
#include "testing/reference_clean_text.h"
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
                                 WitnessHits& hits,
                                 const WitnessScanner& scanner = Extended().scanner()) {
  std::vector<Match> matches;
  Searcher(scanner, &hits).ForEachMatch(pattern, text, [&](const Match& m) {
    matches.push_back(m);
  });
  return matches;
}

// Placeholders as stages put them in, again and again, and bracketed texts
// that hold witnesses, whose hits a rescan finds inside them.
constexpr std::string_view kPlaceholdersPutIn[] = {
    kKeyPlaceholder,     kPathPlaceholder, kLiteralPlaceholder,
    "[REDACTED_PHONE]:", "[a@b.io]",       "[\"/tmp/x\"]"};

// Replaces a few spans of text by pieces, as a stage would, and returns the
// edits made: at most the given number, spread over the whole text.
std::vector<Edit> EditAsAStage(std::string& text, PieceTexts& texts, std::size_t most = 4) {
  std::vector<Edit> edits;
  std::string edited;
  std::size_t copied = 0;
  const std::size_t spread = std::max<std::size_t>(1, 2 * text.size() / most);
  while (copied < text.size() && edits.size() < most) {
    const std::size_t begin =
        copied + texts.Number() % std::min(text.size() - copied, most > 4 ? spread : text.size());
    const std::size_t end = std::min(text.size(), begin + 1 + texts.Number() % 8);
    // Now and then a placeholder, whose brackets no witness of the later
    // stages holds, or nothing: a rescan skips the bytes around those.
    const std::size_t kind = texts.Number() % 4;
    const std::string piece =
        kind == 0 ? std::string(kPlaceholdersPutIn[texts.Number() % std::size(kPlaceholdersPutIn)])
        : kind == 1 ? std::string()
                    : texts.Next(2).substr(0, texts.Number() % 12);
    edited.append(text, copied, begin - copied);
    edited += piece;
    edits.push_back({begin, end, piece.size()});
    copied = end;
  }
  edited.append(text, copied, std::string::npos);
  text = std::move(edited);
  return edits;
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
        // A match searched at its witnesses starts with a witness's start.
        if (pattern->plan.mode == SearchMode::kAtWitness && m.end > m.begin) {
          EXPECT_TRUE(pattern->plan.starts[text[m.begin]]) << text.substr(m.begin, m.end - m.begin);
        }
      }
    }
    EXPECT_GT(matches, 0) << "no sample exercises it";
  }
}

// The bytes a pattern searched at its witnesses is tried at: every byte an
// occurrence of a witness can start with, and every byte where a witness
// goes beyond what is read or can be empty.
TEST(PrefilterTest, APatternIsTriedWhereAWitnessCanStart) {
  const struct {
    std::vector<std::string> witnesses;
    std::string_view starts;  // a bracket text
  } cases[] = {
      {{FoldedWitness("key"), LiteralWitness("ab")}, "kKa\\xE2"},
      {{"(?:x|[0-2]y)?z", "\\x41+"}, "xz0-2A"},
      {{"[^\\x00-\\xFD]q"}, "\\xFE\\xFF"},
      {{"a", "b.c"}, "\\x00-\\xFF"},
      {{"a", "b?"}, "\\x00-\\xFF"},
      {{"a", "(?i)b"}, "\\x00-\\xFF"},
  };
  for (const auto& c : cases) {
    const ByteSet starts = PlanOf({c.witnesses, Reach{0, {}}, Reach{}}).starts;
    const ByteSet want = ParseByteSet(c.starts);
    EXPECT_EQ(starts.holds, want.holds) << c.witnesses.back();
  }
  // A run stands for a start anywhere in it.
  const Prefilter runs{{}, Reach{0, {}}, Reach{}, {clean::Run{"0-9", 4}}};
  EXPECT_TRUE(PlanOf(runs).starts.all);
}

// Searching only where the scan allows finds exactly the matches of a
// whole-text search, after the first scan of each segment and after hits
// were moved over edits; every search mode is among the patterns.
TEST(PrefilterTest, HintedSearchFindsTheMatchesOfAWholeTextSearch) {
  const WitnessScanner& scanner = Extended().scanner();
  PieceTexts texts(20260101);
  WitnessHits hits;
  for (int i = 0; i < 1500; ++i) {
    const std::string original = texts.Next(60);
    for (const std::size_t segment : scanner.SegmentStarts()) {
      std::string text = original;
      ASSERT_TRUE(scanner.Scan(text, hits, segment));
      for (int round = 0; round < 3; ++round) {
        for (const CompiledPattern* pattern : PrefilteredPatterns()) {
          if (!scanner.Covers(hits, pattern->index)) continue;
          ASSERT_EQ(HintedMatches(*pattern, text, hits), AllMatches(*pattern->re, text))
              << pattern->row->name << " in \"" << text << "\" after " << round << " edits";
        }
        // Replace a few spans by pieces, as a stage would, and move the
        // hits; now and then as many as a stage that edits everywhere.
        const std::vector<Edit> edits = EditAsAStage(text, texts, i % 3 == 0 ? 96 : 4);
        ASSERT_TRUE(scanner.Update(text, edits, hits, segment));
      }
    }
  }
}

// A stage that edits everywhere puts in the same text again and again;
// every copy holds the witnesses the first does, wherever it lands.
// The scanner's engine takes other paths once it is some vector widths
// into a text, and on this machine's processors one of them has lost
// occurrences of a witness led by a byte class ("[a-z]@" a hundred bytes
// in), though short texts found them all: every example's matches are
// found behind long runs of one byte, as deep into a text as a line of
// prose and further.
TEST(PrefilterTest, HintedSearchFindsTheMatchesFarIntoAText) {
  const WitnessScanner& scanner = Extended().scanner();
  WitnessHits hits;
  int checked = 0;
  for (const std::string& example : testing::RuleExamples(RuleSet::kExtended)) {
    for (const char lead : std::string_view("aZ09_-./ :=\"'@+%\\\n\t")) {
      for (const std::size_t length : {64U, 100U, 300U}) {
        const std::string text = std::string(length, lead) + example;
        for (const std::size_t segment : scanner.SegmentStarts()) {
          ASSERT_TRUE(scanner.Scan(text, hits, segment));
          for (const CompiledPattern* pattern : PrefilteredPatterns()) {
            if (!scanner.Covers(hits, pattern->index)) continue;
            ++checked;
            ASSERT_EQ(HintedMatches(*pattern, text, hits), AllMatches(*pattern->re, text))
                << pattern->row->name << " in \"" << text << "\"";
          }
        }
      }
    }
  }
  EXPECT_GT(checked, 100000);
}

TEST(PrefilterTest, EveryCopyOfARepeatedInsertionHoldsItsWitnesses) {
  const WitnessScanner& scanner = Extended().scanner();
  for (const std::string_view put_in : {"[a@b.io]", "[REDACTED_PHONE]:", "[x@y.org and c@d.net]"}) {
    std::string text;
    std::vector<Edit> edits;
    std::string edited;
    for (int i = 0; i < 200; ++i) {
      const std::string line = "line " + std::to_string(i) + " holds SECRET here\n";
      const std::size_t at = text.size() + line.find("SECRET");
      text += line;
      edited += line.substr(0, line.find("SECRET"));
      edited += put_in;
      edited += line.substr(line.find("SECRET") + 6);
      edits.push_back({at, at + 6, put_in.size()});
    }
    for (const std::size_t segment : scanner.SegmentStarts()) {
      WitnessHits hits;
      ASSERT_TRUE(scanner.Scan(text, hits, segment));
      ASSERT_TRUE(scanner.Update(edited, edits, hits, segment));
      for (const CompiledPattern* pattern : PrefilteredPatterns()) {
        if (!scanner.Covers(hits, pattern->index)) continue;
        ASSERT_EQ(HintedMatches(*pattern, edited, hits), AllMatches(*pattern->re, edited))
            << pattern->row->name << " after putting in " << put_in;
      }
    }
  }
}

// Rescans after a stage use the tier of the stages still to come, which
// holds no witness of the stages before it: hits moved and rescanned stage
// after stage, through every tier, as a run moves them, still find every
// match of a whole-text search for each pattern left to search. A stage of
// a segment not scanned yet has the text scanned afresh, as a run does,
// and hits of the segments before it are not searched by. The databases
// built in are held to it before their later tiers are loaded (an earlier
// tier serves) and after, and so are those compiled at run time.
void ExpectRescansFindTheMatchesOfAWholeTextSearch(const Pipeline& pipeline, std::uint32_t seed) {
  const WitnessScanner& scanner = pipeline.scanner();
  const std::vector<std::size_t> tiers = scanner.TierStartsInUse();
  ASSERT_GT(tiers.size(), 1u) << "no later tier to rescan with";
  std::vector<std::size_t> checked_tiers;
  PieceTexts texts(seed);
  WitnessHits hits;
  // Every pattern from live_from on that the hits are for is found as a
  // whole-text search finds it; those of other segments have no hits.
  auto expect_found_from = [&](std::size_t live_from, const std::string& text,
                               const CompiledStage& stage) {
    for (const CompiledStage& later : pipeline.stages()) {
      for (const CompiledPattern& pattern : later.patterns) {
        if (pattern.index < live_from || pattern.plan.mode == SearchMode::kEverywhere) continue;
        if (!scanner.Covers(hits, pattern.index)) {
          ASSERT_TRUE(hits.Of(pattern.index).empty()) << pattern.row->name;
          continue;
        }
        ASSERT_EQ(HintedMatches(pattern, text, hits, scanner), AllMatches(*pattern.re, text))
            << pattern.row->name << " in \"" << text << "\" at stage " << stage.row->name;
      }
    }
  };
  for (int i = 0; i < 150; ++i) {
    std::string text = texts.Next(60);
    bool scanned = false;
    for (const CompiledStage& stage : pipeline.stages()) {
      if (!stage.patterns.empty() &&
          (!scanned || !scanner.Covers(hits, stage.patterns.front().index))) {
        const std::size_t first = stage.patterns.front().index;
        ASSERT_TRUE(scanner.Scan(text, hits, first));
        ASSERT_TRUE(scanner.Covers(hits, first)) << stage.row->name;
        scanned = true;
        // A segment's first scan: its first tier.
        if (std::ranges::find(tiers, first) != tiers.end()) checked_tiers.push_back(first);
        expect_found_from(first, text, stage);
      }
      if (!scanned) continue;
      const std::size_t live_from = stage.later_patterns;
      const std::vector<Edit> edits = EditAsAStage(text, texts, i % 3 == 0 ? 96 : 4);
      ASSERT_TRUE(scanner.Update(text, edits, hits, live_from));
      // Every tier's first rescan, and now and then another.
      const bool opens_tier =
          std::ranges::find(tiers, live_from) != tiers.end() && scanner.Covers(hits, live_from);
      if (!opens_tier && texts.Number() % 8 != 0) continue;
      if (opens_tier) checked_tiers.push_back(live_from);
      expect_found_from(live_from, text, stage);
    }
  }
  for (std::size_t t = 0; t < tiers.size(); ++t) {
    EXPECT_NE(std::ranges::find(checked_tiers, tiers[t]), checked_tiers.end())
        << "tier " << t << " never scanned";
  }
}

TEST(PrefilterTest, RescansInLaterTiersFindTheMatchesOfAWholeTextSearch) {
  for (const RuleSet rules : {RuleSet::kStandard, RuleSet::kExtended}) {
    const auto seed = 20261218 + static_cast<std::uint32_t>(rules);
    const auto compiled = Pipeline::Compile(StageTable(rules), WitnessTarget::kThisMachine,
                                            Pipeline::Patterns::kWhenNeeded);
    ASSERT_TRUE(compiled) << compiled.error()->Message();
    ExpectRescansFindTheMatchesOfAWholeTextSearch(**compiled, seed);

    const Result<const Pipeline*> loaded = PreparePipeline(rules);
    ASSERT_TRUE(loaded) << loaded.error()->Message();
    ExpectRescansFindTheMatchesOfAWholeTextSearch(**loaded, seed);
    // A rescan of a text longer than every database loads each tier.
    const WitnessScanner& scanner = (*loaded)->scanner();
    PieceTexts texts(seed);
    std::string long_text;
    while (long_text.size() < 256 * 1024) long_text += texts.Next(60);
    const Edit whole{0, long_text.size(), long_text.size()};
    WitnessHits hits;
    for (const std::size_t live_from : scanner.TierStartsInUse()) {
      ASSERT_TRUE(scanner.Scan(long_text, hits, live_from));
      ASSERT_TRUE(scanner.Update(long_text, {&whole, 1}, hits, live_from));
    }
    EXPECT_EQ(scanner.TiersLoaded(), scanner.TierStartsInUse().size());
    ExpectRescansFindTheMatchesOfAWholeTextSearch(**loaded, seed + 1);
  }
}

// Tiers start where the witnesses left fall to their share of the tier
// before, at a stage's first pattern, while enough are left; each segment
// is tiered as if its patterns were all there were.
TEST(PrefilterTest, TiersStartWhereTheWitnessesLeftFallToTheirShare) {
  // What a pattern opens besides itself.
  enum Opens { kPattern, kStage, kSegment };
  struct Case {
    std::string_view name;
    // Per pattern: its witness count, and what it opens.
    std::vector<std::pair<std::size_t, Opens>> patterns;
    std::vector<std::size_t> starts;
  };
  const Case cases[] = {
      {"no witnesses", {{0, kStage}, {0, kStage}}, {}},
      {"one pattern", {{10, kStage}}, {0}},
      {"exactly three fifths left", {{4, kStage}, {6, kStage}}, {0, 1}},
      {"more than three fifths left", {{3, kStage}, {7, kStage}}, {0}},
      {"only at a stage's first pattern", {{5, kStage}, {1, kPattern}, {4, kStage}}, {0, 2}},
      {"a stage without witnesses serves the next",
       {{5, kStage}, {0, kStage}, {5, kStage}},
       {0, 1}},
      {"each tier a share of the one before",
       {{4, kStage}, {3, kStage}, {1, kStage}, {2, kStage}},
       {0, 1, 2}},
      {"fewer than a fifth of all left", {{9, kStage}, {1, kStage}}, {0}},
      {"a segment starts a tier", {{5, kStage}, {5, kSegment}}, {0, 1}},
      {"a segment tiered on its own witnesses",
       {{9, kStage}, {4, kSegment}, {1, kStage}},
       {0, 1, 2}},
      {"a segment without witnesses has no tier", {{4, kStage}, {0, kSegment}, {0, kStage}}, {0}},
      {"a segment after one without witnesses", {{0, kStage}, {4, kSegment}}, {1}},
  };
  for (const Case& c : cases) {
    std::vector<Prefilter> prefilters;
    for (const auto& [witnesses, opens] : c.patterns) {
      prefilters.push_back({std::vector<std::string>(witnesses, "a")});
    }
    std::vector<ScannerPattern> patterns;
    for (std::size_t p = 0; p < prefilters.size(); ++p) {
      const Opens opens = c.patterns[p].second;
      patterns.push_back(
          {"p", &prefilters[p], SearchMode::kAtWitness, opens != kPattern, opens == kSegment});
    }
    EXPECT_EQ(TierStarts(patterns), c.starts) << c.name;
  }
}

// The patterns of a table as a pipeline hands them to the scanner.
std::vector<ScannerPattern> ScannedPatterns(const std::vector<StageRow>& rows) {
  std::vector<ScannerPattern> patterns;
  for (const StageRow& row : rows) {
    for (const PatternRow& pattern : row.patterns) {
      const bool opens_stage = &pattern == &row.patterns.front();
      patterns.push_back({pattern.name, &pattern.prefilter, PlanOf(pattern.prefilter).mode,
                          opens_stage, opens_stage && row.opens_segment});
    }
  }
  return patterns;
}

// The patterns fall into segments where the stages that open one begin:
// the standard patterns into the same segments in both rule sets, the
// extended ones into one of their own, from where the extended stages
// begin; the standard segments are scanned with the very databases the
// standard rule set has built in, not a copy of them.
TEST(PrefilterTest, ExtendedPatternsScanInTheStandardSegmentsAndTheirOwn) {
  const Pipeline& extended = Extended();
  std::vector<std::size_t> standard_starts = {0};
  std::size_t first_extended = 0;
  for (const CompiledStage& stage : extended.stages()) {
    if (stage.patterns.empty()) continue;
    if (stage.row->name.starts_with("extended:")) {
      EXPECT_TRUE(stage.row->opens_segment) << stage.row->name;
      first_extended = stage.patterns.front().index;
      break;
    }
    if (stage.row->opens_segment) standard_starts.push_back(stage.patterns.front().index);
  }
  ASSERT_GT(standard_starts.size(), 1u) << "the standard patterns are one segment";
  ASSERT_GT(first_extended, standard_starts.back());
  std::vector<std::size_t> extended_starts = standard_starts;
  extended_starts.push_back(first_extended);
  EXPECT_EQ(extended.scanner().SegmentStarts(), extended_starts);
  // A run tells a stage's segment by the stage.
  for (const CompiledStage& stage : extended.stages()) {
    if (stage.patterns.empty()) continue;
    EXPECT_EQ(stage.segment, extended.scanner().SegmentOf(stage.patterns.front().index))
        << stage.row->name;
  }
  const Result<const Pipeline*> standard = PreparePipeline(RuleSet::kStandard);
  ASSERT_TRUE(standard) << standard.error()->Message();
  EXPECT_EQ((*standard)->scanner().SegmentStarts(), standard_starts);

  const EmbeddedWitnesses standard_embedded = EmbeddedWitnessesOf(RuleSet::kStandard);
  const EmbeddedWitnesses extended_embedded = EmbeddedWitnessesOf(RuleSet::kExtended);
  ASSERT_EQ(standard_embedded.segments.size(), standard_starts.size());
  ASSERT_EQ(extended_embedded.segments.size(), extended_starts.size());
  for (std::size_t s = 0; s < standard_embedded.segments.size(); ++s) {
    EXPECT_EQ(extended_embedded.segments[s].tiers.data(),
              standard_embedded.segments[s].tiers.data());
    EXPECT_EQ(extended_embedded.segments[s].shapes.data(),
              standard_embedded.segments[s].shapes.data());
  }
}

// Databases built in for another table are refused whole, at load, for a
// tier loaded only later and for a later segment too.
TEST(PrefilterTest, EmbeddedTiersThatDoNotFitTheTableAreRefused) {
  const std::vector<StageRow> rows = StageTable(RuleSet::kExtended);
  const std::vector<ScannerPattern> patterns = ScannedPatterns(rows);
  const EmbeddedWitnesses embedded = EmbeddedWitnessesOf(RuleSet::kExtended);
  ASSERT_TRUE(WitnessScanner::Load(patterns, embedded));
  ASSERT_GT(embedded.segments.size(), 2u);
  const std::vector<EmbeddedSegment> segments(embedded.segments.begin(), embedded.segments.end());
  const EmbeddedSegment& before_last = segments[segments.size() - 2];
  const std::span<const WitnessShape> shapes = segments.back().shapes;
  ASSERT_GT(segments.back().tiers.size(), 1u);
  const std::vector<EmbeddedTier> tiers(segments.back().tiers.begin(), segments.back().tiers.end());
  const EmbeddedTier& last = tiers.back();

  struct Case {
    std::string_view name;
    std::vector<EmbeddedTier> tiers;  // of the last segment
    std::span<const WitnessShape> shapes;
  };
  std::vector<EmbeddedTier> moved = tiers;
  ++moved.back().start;
  std::vector<EmbeddedTier> truncated = tiers;
  truncated.back().database = last.database.first(8);
  std::vector<EmbeddedTier> one_too_many = tiers;
  one_too_many.push_back({last.start + 1, last.database});
  std::vector<EmbeddedTier> garbled = tiers;
  std::vector<unsigned char> garbled_bytes(last.database.size(), 0x5A);
  garbled.back().database = garbled_bytes;
  std::vector<EmbeddedTier> first_of_standard = tiers;
  first_of_standard.front() = segments.front().tiers.front();
  const Case cases[] = {
      {"a tier moved", moved, shapes},
      {"a tier missing", {tiers.begin(), tiers.end() - 1}, shapes},
      {"a tier too many", one_too_many, shapes},
      {"a later tier cut short", truncated, shapes},
      {"a later tier not a database", garbled, shapes},
      {"a segment starting with another's tier", first_of_standard, shapes},
      {"a witness missing", tiers, shapes.first(shapes.size() - 1)},
      {"the shapes of the segment before", tiers, before_last.shapes},
  };
  for (const Case& c : cases) {
    std::vector<EmbeddedSegment> changed = segments;
    changed.back() = {c.tiers, c.shapes};
    const auto scanner = WitnessScanner::Load(patterns, {changed});
    ASSERT_FALSE(scanner) << c.name;
    EXPECT_EQ(scanner.error()->Message(), "the embedded witness database does not fit the table")
        << c.name;
  }
  // Segments that are not the table's: the standard rule set's alone, one
  // too many, or in the wrong order.
  const EmbeddedSegment swapped[] = {segments.front(), segments.back(), before_last};
  const EmbeddedSegment four[] = {segments.front(), before_last, segments.back(), segments.back()};
  for (const std::span<const EmbeddedSegment> wrong :
       {EmbeddedWitnessesOf(RuleSet::kStandard).segments, std::span<const EmbeddedSegment>(swapped),
        std::span<const EmbeddedSegment>(four)}) {
    const auto scanner = WitnessScanner::Load(patterns, {wrong});
    ASSERT_FALSE(scanner);
    EXPECT_EQ(scanner.error()->Message(), "the embedded witness database does not fit the table");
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

// The pairs of bytes a witness can hold next to each other: those of its
// sequences, alternatives, optional parts and repetitions, and every pair
// where it uses syntax that may reach further. Too few pairs would let a
// rescan miss an occurrence.
TEST(PrefilterTest, BytePairsHoldEveryPairAnOccurrenceCan) {
  struct Case {
    std::string_view witness;
    std::vector<std::string_view> held;
    std::vector<std::string_view> not_held;  // empty: every pair is held
  };
  const Case cases[] = {
      {"\\[REDACTED_PHONE\\]:", {"[R", "D_", "E]", "]:"}, {"x[", "]x", "RX", "[]"}},
      {"(?:SK|AC)[0-9a-fA-F]{0,3}\\[",
       {"SK", "K0", "Ca", "aF", "K[", "9["},
       {"KS", "[0", "AK", "S0"}},
      {"[pP][wW][\\x09\\x20\\x22\\x27\\x3A\\x3D]", {"pW", "W\t", "w="}, {"Pp", "=w", "p "}},
      {":(?:[0-9]{3,5}|\\*):[^\\t\\n\\f\\r :]",
       {":0", "09", "0:", ":*", "*:", ":["},
       {"*0", ":\n", "[:"}},
      {"ab?c", {"ab", "bc", "ac"}, {"ba", "ca", "cb"}},
      {"(?:ab)+c", {"ab", "ba", "bc"}, {"ac", "aa"}},
      {"x{2}y{1}", {"xx", "xy"}, {"yy", "yx"}},
      {"[]x]\\]", {"x]", "]]"}, {"x[", "]x"}},
      {"a{b", {"a{", "{b"}, {"ab"}},
      {"a.b", {"zz"}, {}},
      {"\\w+", {"__"}, {}},
      {"[\\d]", {"55"}, {}},
      {"(?i)ab", {"AB"}, {}},
      {"a+?", {"aa"}, {}},
      {"[[:alpha:]]", {"ab"}, {}},
      {"a\\xZZ", {"ab"}, {}},
      {"(ab", {"zz"}, {}},
  };
  for (const Case& c : cases) {
    BytePairs pairs;
    pairs.AddWitness(c.witness);
    for (const std::string_view pair : c.held) {
      EXPECT_TRUE(pairs.Holds(pair[0], pair[1])) << c.witness << " " << pair;
    }
    for (const std::string_view pair : c.not_held) {
      EXPECT_FALSE(pairs.Holds(pair[0], pair[1])) << c.witness << " " << pair;
    }
    if (c.not_held.empty()) {
      EXPECT_TRUE(pairs.Holds('\0', '\xFF')) << c.witness;
    }
  }
  BytePairs runs;
  runs.AddRun(ParseByteSet("0-9"));
  EXPECT_TRUE(runs.Holds('0', '9'));
  EXPECT_FALSE(runs.Holds('0', 'a'));
}

// Every pair of neighbouring bytes of an occurrence that a scan finds, in
// the rule set's own examples, is one its pattern's witnesses are said to
// hold.
TEST(PrefilterTest, BytePairsHoldTheOccurrencesOfEveryRow) {
  const WitnessScanner& scanner = Extended().scanner();
  WitnessHits hits;
  std::vector<BytePairs> pairs;
  const std::vector<const CompiledPattern*> patterns = PrefilteredPatterns();
  for (const CompiledPattern* pattern : patterns) {
    pairs.emplace_back();
    for (const std::string& witness : pattern->row->prefilter.witnesses) {
      pairs.back().AddWitness(witness);
    }
    for (const clean::Run& run : pattern->row->prefilter.runs) {
      pairs.back().AddRun(ParseByteSet(run.over));
    }
  }
  int checked = 0;
  for (const std::string& example : testing::RuleExamples(RuleSet::kExtended)) {
    for (const std::size_t segment : scanner.SegmentStarts()) {
      ASSERT_TRUE(scanner.Scan(example, hits, segment));
      for (std::size_t p = 0; p < patterns.size(); ++p) {
        // Hits of a pattern searched at its witnesses stand for one
        // occurrence each, which holds the bytes from its last start on.
        if (patterns[p]->plan.mode != SearchMode::kAtWitness) continue;
        for (const Hit& hit : hits.Of(patterns[p]->index)) {
          for (std::size_t at = hit.last; at + 1 < hit.end; ++at) {
            ++checked;
            ASSERT_TRUE(pairs[p].Holds(example[at], example[at + 1]))
                << patterns[p]->row->name << " holds bytes " << at << " and " << at + 1 << " of "
                << example;
          }
        }
      }
    }
  }
  EXPECT_GT(checked, 1000);
}

// Every maximal run of at least length bytes of over in text, byte by byte.
std::vector<Match> RunsOf(std::string_view text, const ByteSet& over, std::size_t length) {
  return testing::ReferenceRuns(
      text, [&](char c) { return over[c]; }, length);
}

TEST(PrefilterTest, FindRunsFindsEveryLongEnoughRun) {
  const ByteSet digits = ParseByteSet("0-9");
  PieceTexts texts(7);
  for (int i = 0; i < 500; ++i) {
    const std::string text = texts.Next(40);
    for (const std::size_t length : {1u, 2u, 5u, 9u}) {
      std::vector<Match> found;
      FindRuns(text, digits, length, [&](std::size_t b, std::size_t e) {
        found.push_back({b, e});
      });
      EXPECT_EQ(found, RunsOf(text, digits, length)) << text << " length " << length;
    }
  }
}

// The runs found in the bits of 64 bytes at a time are those found byte by
// byte: runs of every length at every offset from a chunk's border, runs
// over several chunks and up to the text's end, lengths either side of a
// chunk, sets of the runs' classes and of the edges of the byte values.
TEST(PrefilterTest, FindRangeRunsFindsEveryLongEnoughRun) {
  const std::string_view sets[] = {"0-9", "+0-9 ().-", "a-fA-F0-9", "A-Za-z0-9_+/=-",
                                   "\\x00-\\x08\\x7F-\\x81\\xFF"};
  std::mt19937 random(64);
  int compared = 0;
  for (const std::string_view set : sets) {
    const ByteSet over = ParseByteSet(set);
    const std::optional<ByteRanges> ranges = RangesOf(over);
    ASSERT_TRUE(ranges.has_value()) << set;
    std::string inside;  // the bytes of the set, and some outside it
    std::string outside;
    for (unsigned byte = 0; byte < 256; ++byte) {
      (over.holds[byte] ? inside : outside) += static_cast<char>(byte);
    }
    for (int i = 0; i < 300; ++i) {
      std::string text;
      const std::size_t size = random() % 400;
      while (text.size() < size) {
        const std::size_t run = random() % 4 == 0 ? random() % 150 : random() % 12;
        for (std::size_t b = 0; b < run; ++b) text += inside[random() % inside.size()];
        if (text.size() >= size && random() % 2 == 0) break;  // ending in a run
        for (std::size_t b = 1 + random() % 3; b > 0; --b) {
          text += outside[random() % outside.size()];
        }
      }
      for (const std::size_t length : {0u, 1u, 2u, 9u, 32u, 40u, 63u, 64u, 65u, 100u}) {
        std::vector<Match> found;
        FindRangeRuns(text, over, *ranges, length, [&](std::size_t b, std::size_t e) {
          found.push_back({b, e});
        });
        ASSERT_EQ(found, RunsOf(text, over, length)) << set << " length " << length;
        ++compared;
      }
    }
  }
  EXPECT_GT(compared, 10000);
  // A set of more ranges than FindRangeRuns takes has none.
  EXPECT_FALSE(RangesOf(ParseByteSet("acegikmoqs")).has_value());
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

// A line-led occurrence counts where some start it may have has only bytes
// of the set between it and the start of its line.
TEST(PrefilterTest, LeadsItsLineWalksBackToALineStart) {
  const ByteSet blanks = ParseByteSet(" \\t");
  struct Case {
    std::string_view text;
    std::size_t first;
    std::size_t last;
    bool leads;
  };
  const Case cases[] = {
      {"pw", 0, 0, true},          // the text's start
      {"  \tpw", 3, 3, true},      // blanks from the text's start
      {"x\n  pw", 4, 4, true},     // blanks after a line feed
      {"x pw", 2, 2, false},       // a word ahead of it on its line
      {"x\npw", 2, 2, true},       // right after a line feed
      {"xy\n pw", 2, 4, true},     // only the earliest start is at a line start
      {"x yz pw", 3, 5, false},    // no start of the range leads its line
      {"\n\n x pw", 5, 5, false},  // the walk stops at the word, not the line feeds
  };
  for (const Case& c : cases) {
    EXPECT_EQ(LeadsItsLine(c.text, c.first, c.last, blanks), c.leads)
        << "\"" << c.text << "\" from " << c.first << " to " << c.last;
  }
  // A walk over a name that runs into the witness, then over blanks: a
  // word ahead of the blanks, or blanks between the name and the witness,
  // stop it short of the line start, where one walk over both sets passes.
  const LeadSets name_then_blanks{ParseByteSet("a-z_"), blanks};
  const Case two_sets[] = {
      {" db_pw", 4, 4, true},     // blanks, then a name
      {"x\n\tpw", 3, 3, true},    // blanks alone
      {"db_pw", 3, 3, true},      // a name alone
      {"a pw", 2, 2, false},      // a word, then blanks
      {"  a b_pw", 6, 6, false},  // a word ahead of the blanks before the name
      {"ab \tpw", 4, 4, false},   // blanks between a name and the witness
      {"xy\n pw", 2, 4, true},    // only the earliest start is at a line start
      {"a bpw", 1, 3, true},      // a start in the blanks behind an earlier name
  };
  for (const Case& c : two_sets) {
    EXPECT_EQ(LeadsItsLine(c.text, c.first, c.last, name_then_blanks), c.leads)
        << "\"" << c.text << "\" from " << c.first << " to " << c.last;
  }
}

// A line-led witness is hit only at the head of a line, also where an edit
// took away what stood before it far from the occurrence, and a rescan of
// bytes seen before in another place keeps the occurrences the place
// allows: the searches guided by the hits find what a whole-text search
// finds.
TEST(PrefilterTest, LineLedWitnessesAreHitAtTheHeadOfALineAlone) {
  Prefilter prefilter{{LiteralWitness("password")}, Reach{kUnbounded, " \\t"}, Reach{}};
  prefilter.line_led = {0};
  const ScannerPattern patterns[] = {{"led", &prefilter, PlanOf(prefilter).mode}};
  const auto scanner = WitnessScanner::Compile(patterns);
  ASSERT_TRUE(scanner.has_value());
  const RE2 re(R"((?m:^)[ \t]*password[ \t]+\S+)");
  const auto expect_whole_text_matches = [&](std::string_view text, WitnessHits& hits) {
    std::vector<Match> found;
    ForEachHintedMatch(re, PlanOf(prefilter), hits.Of(0), text,
                       [&](const Match& m) { found.push_back(m); });
    EXPECT_EQ(found, AllMatches(re, text)) << text;
  };
  WitnessHits hits;
  ASSERT_TRUE((*scanner)->Scan("a password x\nb password y", hits));
  EXPECT_TRUE(hits.Of(0).empty());
  // With a name that may run into the word, walked over first.
  Prefilter named = prefilter;
  named.before.over = " \\ta-z_";
  named.line_lead = Prefilter::LineLead{"a-z_", " \\t"};
  const ScannerPattern named_patterns[] = {{"named", &named, PlanOf(named).mode}};
  const auto named_scanner = WitnessScanner::Compile(named_patterns);
  ASSERT_TRUE(named_scanner.has_value());
  // The occurrences on the middle lines are hit (close enough to merge),
  // those on the first and last are not.
  const std::string_view named_text = "a password x\ndb_password y\n\t password z\nab password";
  ASSERT_TRUE((*named_scanner)->Scan(named_text, hits));
  ASSERT_FALSE(hits.Of(0).empty());
  EXPECT_EQ(hits.Of(0).front().first, named_text.find("password y"));
  EXPECT_EQ(hits.Of(0).back().last, named_text.find("password z"));
  for (const std::string_view text :
       {"password x", "\t password x\na password y", "x\n  password z"}) {
    ASSERT_TRUE((*scanner)->Scan(text, hits));
    EXPECT_EQ(hits.Of(0).size(), 1u) << text;
    expect_whole_text_matches(text, hits);
  }
  // What stood before the occurrence goes, forty blanks ahead of it.
  std::string text = "ab" + std::string(40, ' ') + "password x";
  ASSERT_TRUE((*scanner)->Scan(text, hits));
  EXPECT_TRUE(hits.Of(0).empty());
  text.erase(0, 2);
  const Edit erased{0, 2, 0};
  ASSERT_TRUE((*scanner)->Update(text, {&erased, 1}, hits));
  expect_whole_text_matches(text, hits);
  EXPECT_FALSE(hits.Of(0).empty());
  // Enough edits for a rescan to skip the bytes around each, and to take
  // the hits of a short range from the first range of the same bytes: the
  // same " password" rescanned after a word, then at the head of a line.
  std::string units;
  std::vector<Edit> edits;
  std::string edited;
  for (int unit = 0; unit < 40; ++unit) {
    const std::string before = "zzzzzzzzzz y";
    const std::string after = " password 1\n";
    edits.push_back({units.size() + before.size(), units.size() + before.size() + 1, 0});
    units += before + "Q" + after;
    edited += before + after;
    edits.push_back({units.size(), units.size() + 1, 0});
    units += "Q password 2\n";
    edited += " password 2\n";
  }
  ASSERT_TRUE((*scanner)->Scan(units, hits));
  EXPECT_TRUE(hits.Of(0).empty());
  ASSERT_TRUE((*scanner)->Update(edited, edits, hits));
  expect_whole_text_matches(edited, hits);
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
