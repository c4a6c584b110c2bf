// SPDX-License-Identifier: MIT
#include "clean/build.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "clean/candidate.h"
#include "packet/packet.h"
#include "testing/test_support.h"

namespace tarn::clean {
namespace {

using Tweak = void (*)(Candidate&);

constexpr std::string_view kEAcute = "\xC3\xA9";             // U+00E9, 1 UTF-16 unit
constexpr std::string_view kGrinning = "\xF0\x9F\x98\x80";   // U+1F600, 2 UTF-16 units
constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";  // U+FEFF
constexpr std::string_view kNextLine = "\xC2\x85";           // U+0085

using testing::Repeat;
using testing::ValidCandidate;

// n bytes of seven-letter words: nothing in it looks private, and it neither
// begins nor ends with white space.
std::string Prose(std::size_t n) {
  std::string out(n, 'a');
  for (std::size_t i = 7; i + 1 < n; i += 8) out[i] = ' ';
  return out;
}

Candidate Tweaked(Tweak tweak) {
  Candidate c = ValidCandidate();
  if (tweak != nullptr) tweak(c);
  return c;
}

// n distinct literals that occur in no text of the valid candidate.
std::vector<std::string> Literals(std::size_t n) {
  std::vector<std::string> literals;
  for (std::size_t i = 0; i < n; ++i) literals.push_back("lit" + std::to_string(i));
  return literals;
}

Options Omitting(std::vector<std::int64_t> numbers) { return Options{std::move(numbers), {}}; }

Options Redacting(std::vector<std::string> literals) { return Options{{}, std::move(literals)}; }

// Counts left over from an earlier build; Build must start from zero.
constexpr Report kStaleReport{5, 6, 7, true};

std::vector<std::string> TextsOf(const packet::Packet& p) {
  std::vector<std::string> texts;
  for (const packet::Item& item : p.Items) texts.push_back(item.Text);
  return texts;
}

std::vector<std::string> SpeakersOf(const packet::Packet& p) {
  std::vector<std::string> speakers;
  for (const packet::Item& item : p.Items) speakers.push_back(item.Speaker);
  return speakers;
}

TEST(BuildTest, BuildsTheWholePacket) {
  Report report = kStaleReport;
  Result<packet::Packet> built = Build(ValidCandidate(), Options{}, report);
  ASSERT_TRUE(built.has_value()) << built.error()->Message();

  packet::Packet want;
  want.Version = 2;
  want.TarnID = packet::SourceID("cli", "/home/dev/.agent", "session-1", "");
  want.Source = "agent";
  want.Title = "Build fails";
  want.UpdatedAt = "2024-05-01T10:00:00Z";
  want.Completed = true;
  want.Items = {{"userMessage", "Why does the build fail?", "p1"},
                {"agentMessage", "A missing include.", ""}};
  EXPECT_EQ(*built, want);
  EXPECT_EQ(ReportLine(report), ReportLine(Report{}));
}

struct FailureCase {
  std::string name;
  Tweak tweak;
  Options options;
  std::string message;
  bool before_cleaning;  // fails before any text is cleaned
};

TEST(BuildFailureTest, ReportsTheFirstFailingCheck) {
  std::vector<std::string> too_many = Literals(257);
  too_many[100] = "";
  const std::vector<FailureCase> cases = {
      {"capitalised completeness",
       [](Candidate& c) { c.Completeness = "Partial"; },
       {},
       "invalid completeness",
       true},
      {"completeness with a trailing space",
       [](Candidate& c) { c.Completeness = "complete "; },
       {},
       "invalid completeness",
       true},
      {"empty completeness",
       [](Candidate& c) { c.Completeness = ""; },
       {},
       "invalid completeness",
       true},
      {"completeness before origin",
       [](Candidate& c) {
         c.Completeness = "done";
         c.Origin.Adapter = "";
       },
       {},
       "invalid completeness",
       true},
      {"source home of spaces",
       [](Candidate& c) { c.Origin.SourceHome = "   "; },
       {},
       "origin requires adapter, source home and native session",
       true},
      {"blank native session",
       [](Candidate& c) { c.Origin.NativeSession = "\n\t"; },
       {},
       "origin requires adapter, source home and native session",
       true},
      {"empty adapter",
       [](Candidate& c) { c.Origin.Adapter = ""; },
       {},
       "origin requires adapter, source home and native session",
       true},
      {"empty source",
       [](Candidate& c) { c.Source = ""; },
       {},
       "origin requires adapter, source home and native session",
       true},
      {"origin before literals", [](Candidate& c) { c.Origin.Adapter = ""; }, Redacting(too_many),
       "origin requires adapter, source home and native session", true},
      {"literal count before entries", nullptr, Redacting(too_many), "too many literal redactions",
       true},
      {"empty literal", nullptr, Redacting({"secret", ""}), "empty literal redaction", true},
      // A stray byte would otherwise fail the matcher as if it were too large.
      {"literal not UTF-8", nullptr,
       Redacting({"secret",
                  "a\xFF"
                  "b"}),
       "literal redaction is not valid UTF-8", true},
      {"empty literal before a bad byte", nullptr, Redacting({"", "\xC3"}),
       "empty literal redaction", true},
      {"literals before omitted numbers", nullptr, Options{{0}, {""}}, "empty literal redaction",
       true},
      {"omitted number 0", nullptr, Omitting({0}), "omitted item number is outside the selection",
       true},
      {"omitted number past the last item", nullptr, Omitting({3}),
       "omitted item number is outside the selection", true},
      {"bad omitted number after a good one", nullptr, Omitting({2, 3}),
       "omitted item number is outside the selection", true},
      {"omitted numbers before the source", [](Candidate& c) { c.Source = "me@example.com"; },
       Omitting({-1}), "omitted item number is outside the selection", true},
      {"source with a trailing space",
       [](Candidate& c) { c.Source = "agent "; },
       {},
       "source identifier contains private data",
       false},
      {"source with an e-mail address",
       [](Candidate& c) { c.Source = "me@example.com"; },
       {},
       "source identifier contains private data",
       false},
      {"literal in the source", nullptr, Redacting({"gen"}),
       "source identifier contains private data", false},
      {"source before items",
       [](Candidate& c) {
         c.Source = "agent ";
         c.Items[0].Type = "tool";
       },
       {},
       "source identifier contains private data",
       false},
      {"bad item type",
       [](Candidate& c) { c.Items[1].Type = "AgentMessage"; },
       {},
       "invalid projected item type at 2",
       false},
      {"omitted item with a bad type", [](Candidate& c) { c.Items[1].Type = "tool"; },
       Omitting({2}), "invalid projected item type at 2", false},
      {"speaker ID on an agent item",
       [](Candidate& c) { c.Items[1].SpeakerID = "bob"; },
       {},
       "speaker ID is only valid for a user item",
       false},
      {"speaker ID on an omitted other item",
       [](Candidate& c) {
         c.Items[1] = {"other", "note", "bob"};
       },
       Omitting({2}), "speaker ID is only valid for a user item", false},
      {"no items", [](Candidate& c) { c.Items.clear(); }, {}, "no shareable content", false},
      {"every item omitted", nullptr, Omitting({2, 1}), "no shareable content", false},
      {"every text cleaned away",
       [](Candidate& c) {
         c.Items[0].Text = " \n\t ";
         c.Items[1].Text = "<system-reminder>internal</system-reminder>";
       },
       {},
       "no shareable content",
       false},
      // Numbered by position in the packet, after item 1 was omitted.
      {"byte order marks only", [](Candidate& c) { c.Items[1].Text = Repeat(kByteOrderMark, 2); },
       Omitting({1}), "invalid text or participant on item 1", false},
      {"empty provider",
       [](Candidate& c) {
         c.SourceModel = packet::Model{"", "gpt-4o"};
       },
       {},
       "invalid model hint",
       false},
      {"model name with an inner space",
       [](Candidate& c) {
         c.SourceModel = packet::Model{"openai", "gpt 4o"};
       },
       {},
       "invalid model hint",
       false},
      {"source of 33 bytes",
       [](Candidate& c) { c.Source = std::string(33, 'x'); },
       {},
       "invalid packet identity",
       false},
      {"upper-case source",
       [](Candidate& c) { c.Source = "Agent"; },
       {},
       "invalid packet identity",
       false},
      {"no such day",
       [](Candidate& c) { c.UpdatedAt = "2023-02-29T12:00:00Z"; },
       {},
       "invalid packet timestamp",
       false},
  };
  for (const FailureCase& c : cases) {
    SCOPED_TRACE(c.name);
    Report report = kStaleReport;
    Result<packet::Packet> built = Build(Tweaked(c.tweak), c.options, report);
    ASSERT_FALSE(built.has_value());
    EXPECT_EQ(built.error()->Message(), c.message);
    if (c.before_cleaning) {
      EXPECT_EQ(ReportLine(report), ReportLine(Report{}));
    }
  }
}

struct ContentCase {
  std::string name;
  Tweak tweak;
  Options options;
  std::vector<std::string> texts;
  Report report;
};

TEST(BuildContentTest, CleansItemsAndCountsWhatChanged) {
  const std::vector<std::string> kValidTexts = {"Why does the build fail?", "A missing include."};
  const std::vector<ContentCase> cases = {
      {"adapter of spaces", [](Candidate& c) { c.Origin.Adapter = "   "; }, {}, kValidTexts, {}},
      {"partial selection",
       [](Candidate& c) { c.Completeness = "partial"; },
       {},
       kValidTexts,
       {.Truncated = true}},
      {"longest literal wins",
       [](Candidate& c) { c.Items[1].Text = "abcd"; },
       Redacting({"ab", "abc"}),
       {kValidTexts[0], "[REDACTED]d"},
       {.Redactions = 1}},
      {"literal dot is no wildcard",
       [](Candidate& c) { c.Items[1].Text = "axb a.b"; },
       Redacting({"a.b"}),
       {kValidTexts[0], "axb [REDACTED]"},
       {.Redactions = 1}},
      {"literals are case-sensitive",
       [](Candidate& c) { c.Items[1].Text = "Hunter hunter"; },
       Redacting({"hunter"}),
       {kValidTexts[0], "Hunter [REDACTED]"},
       {.Redactions = 1}},
      {"256 literals",
       [](Candidate& c) { c.Items[1].Text = "see lit255 here"; },
       Redacting(Literals(256)),
       {kValidTexts[0], "see [REDACTED] here"},
       {.Redactions = 1}},
      // A space literal also hits the title: 1 there, 4 and 2 in the items.
      {"literal of white space",
       nullptr,
       Redacting({" "}),
       {"Why[REDACTED]does[REDACTED]the[REDACTED]build[REDACTED]fail?",
        "A[REDACTED]missing[REDACTED]include."},
       {.Redactions = 7}},
      {"repeated omitted number counts once",
       [](Candidate& c) {
         c.Items.push_back({"other", "third", ""});
       },
       Omitting({2, 2}),
       {kValidTexts[0], "third"},
       {.Omissions = 1}},
      {"white-space text dropped",
       [](Candidate& c) { c.Items[0].Text = " \t\r\n "; },
       {},
       {kValidTexts[1]},
       {.Omissions = 1}},
      {"tag block text dropped",
       [](Candidate& c) { c.Items[0].Text = "<command-name>/clear</command-name>"; },
       {},
       {kValidTexts[1]},
       {.Omissions = 2}},
      {"next-line text dropped",
       [](Candidate& c) { c.Items[0].Text = Repeat(kNextLine, 3); },
       {},
       {kValidTexts[1]},
       {.Omissions = 1}},
      {"one of each counter",
       [](Candidate& c) {
         c.Items = {{"userMessage", "mail me@example.com", ""},
                    {"agentMessage", "<system-reminder>be brief</system-reminder>ok", ""},
                    {"other", "[Image #1: source: shot.png]", ""}};
       },
       {},
       {"mail [REDACTED_EMAIL]", "ok", "[Tarn asset omitted: image]"},
       {.Redactions = 1, .Omissions = 1, .LossyConversions = 1}},
      {"text at its budget",
       [](Candidate& c) { c.Items[1].Text = Prose(6000); },
       {},
       {kValidTexts[0], Prose(6000)},
       {}},
      {"text over its budget",
       [](Candidate& c) { c.Items[1].Text = Prose(6001); },
       {},
       {kValidTexts[0], Prose(6001).substr(0, 6000)},
       {.Truncated = true}},
  };
  for (const ContentCase& c : cases) {
    SCOPED_TRACE(c.name);
    Report report = kStaleReport;
    Result<packet::Packet> built = Build(Tweaked(c.tweak), c.options, report);
    ASSERT_TRUE(built.has_value()) << built.error()->Message();
    EXPECT_EQ(TextsOf(*built), c.texts);
    EXPECT_EQ(ReportLine(report), ReportLine(c.report));
    EXPECT_EQ(built->Truncated, report.Truncated);
  }
}

TEST(BuildTitleTest, DefaultsAndClipsTheTitle) {
  const std::string bmp160 = Repeat(kEAcute, 160);
  struct Case {
    std::string name;
    std::string title;
    std::vector<std::string> literals;
    std::string want;
    Report report;
  };
  const Case cases[] = {
      {"empty", "", {}, "Tarned conversation", {}},
      {"cleaned away",
       "<environment_context>cwd</environment_context>",
       {},
       "Tarned conversation",
       {.Omissions = 1}},
      // The default is the build's own text, not the caller's.
      {"default not cleaned", "", {"Tarned"}, "Tarned conversation", {}},
      {"cleaned", "Mail me@example.com", {}, "Mail [REDACTED_EMAIL]", {.Redactions = 1}},
      {"160 units", bmp160, {}, bmp160, {}},
      {"161 units", Repeat(kEAcute, 161), {}, bmp160, {.Truncated = true}},
      {"astral character over the budget",
       Repeat(kEAcute, 159) + std::string(kGrinning),
       {},
       Repeat(kEAcute, 159),
       {.Truncated = true}},
      {"80 astral characters", Repeat(kGrinning, 80), {}, Repeat(kGrinning, 80), {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Candidate candidate = ValidCandidate();
    candidate.Title = c.title;
    Report report = kStaleReport;
    Result<packet::Packet> built = Build(candidate, Redacting(c.literals), report);
    ASSERT_TRUE(built.has_value()) << built.error()->Message();
    EXPECT_EQ(built->Title, c.want);
    EXPECT_EQ(ReportLine(report), ReportLine(c.report));
    EXPECT_EQ(built->Truncated, report.Truncated);
  }
}

TEST(BuildModelHintTest, KeepsOnlyAHintThatCleaningLeavesAlone) {
  struct Case {
    std::string name;
    std::optional<packet::Model> hint;
    std::vector<std::string> literals;
    std::optional<packet::Model> want;
    Report report;
  };
  const packet::Model kHint{"openai", "gpt-4o"};
  const Case cases[] = {
      {"absent", std::nullopt, {}, std::nullopt, {}},
      {"unchanged", kHint, {}, kHint, {}},
      {"provider with a trailing space",
       packet::Model{"openai ", "gpt-4o"},
       {},
       std::nullopt,
       {.Omissions = 1}},
      {"literal in the provider", kHint, {"open"}, std::nullopt, {.Redactions = 1, .Omissions = 1}},
      {"literal in the model", kHint, {"4o"}, std::nullopt, {.Redactions = 1, .Omissions = 1}},
      // Once the provider changed, the model name is not cleaned or counted.
      {"both private",
       packet::Model{"me@example.com", "you@example.com"},
       {},
       std::nullopt,
       {.Redactions = 1, .Omissions = 1}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Candidate candidate = ValidCandidate();
    candidate.SourceModel = c.hint;
    Report report = kStaleReport;
    Result<packet::Packet> built = Build(candidate, Redacting(c.literals), report);
    ASSERT_TRUE(built.has_value()) << built.error()->Message();
    EXPECT_EQ(built->SourceModel, c.want);
    EXPECT_EQ(ReportLine(report), ReportLine(c.report));
  }
}

// The rule set applies to every text Build cleans: the title, the model
// hint and each item.
TEST(BuildRulesTest, CleansEveryTextWithTheChosenRules) {
  constexpr std::string_view kKey = "hf_abcdefghijklmnopqrstuvwxyzABCDEFGH";
  Candidate candidate = ValidCandidate();
  candidate.Title = "Login fails with " + std::string(kKey);
  candidate.Items[1].Text = "Rotate " + std::string(kKey) + " today.";
  candidate.SourceModel = packet::Model{"openai", std::string(kKey)};

  Report report = kStaleReport;
  Result<packet::Packet> standard = Build(candidate, Options{}, report);
  ASSERT_TRUE(standard.has_value()) << standard.error()->Message();
  EXPECT_EQ(standard->Title, candidate.Title);
  EXPECT_EQ(standard->Items[1].Text, candidate.Items[1].Text);
  EXPECT_TRUE(standard->SourceModel.has_value());
  EXPECT_EQ(ReportLine(report), ReportLine(Report{}));

  Result<packet::Packet> extended = Build(candidate, Options{.Rules = RuleSet::kExtended}, report);
  ASSERT_TRUE(extended.has_value()) << extended.error()->Message();
  EXPECT_EQ(extended->Title, "Login fails with [REDACTED_KEY]");
  EXPECT_EQ(extended->Items[1].Text, "Rotate [REDACTED_KEY] today.");
  EXPECT_FALSE(extended->SourceModel.has_value());
  EXPECT_EQ(ReportLine(report), ReportLine(Report{.Redactions = 3, .Omissions = 1}));
  // The rule set changes texts, never the identity.
  EXPECT_EQ(extended->TarnID, standard->TarnID);
}

// count user items whose texts are "message 1", "message 2", ...
std::vector<Item> NumberedItems(std::size_t count) {
  std::vector<Item> items;
  for (std::size_t i = 1; i <= count; ++i) {
    items.push_back({"userMessage", "message " + std::to_string(i), ""});
  }
  return items;
}

TEST(BuildItemLimitTest, KeepsTheLast200Items) {
  struct Case {
    std::size_t count;
    std::string first;
    bool truncated;
  };
  const Case cases[] = {
      {200, "message 1", false}, {201, "message 2", true}, {250, "message 51", true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.count);
    Candidate candidate = ValidCandidate();
    candidate.Items = NumberedItems(c.count);
    Report report;
    Result<packet::Packet> built = Build(candidate, Options{}, report);
    ASSERT_TRUE(built.has_value()) << built.error()->Message();
    ASSERT_EQ(built->Items.size(), 200u);
    EXPECT_EQ(built->Items.front().Text, c.first);
    EXPECT_EQ(built->Items.back().Text, "message " + std::to_string(c.count));
    EXPECT_EQ(report.Truncated, c.truncated);
    EXPECT_EQ(built->Truncated, c.truncated);
  }
}

// ids padded with empty entries to count.
std::vector<std::string> Padded(std::vector<std::string> ids, std::size_t count) {
  ids.resize(count);
  return ids;
}

TEST(BuildAliasTest, NumbersSpeakersInOrderOfAppearance) {
  struct Case {
    std::string name;
    std::vector<std::string> ids;
    std::vector<std::string> want;
  };
  const Case cases[] = {
      {"repeated speaker", {"A", "B", "A", "", "C"}, {"p1", "p2", "p1", "", "p3"}},
      {"IDs compared byte for byte", {"ann", "Ann", "ann "}, {"p1", "p2", "p3"}},
      // The first speaker falls to the item limit before aliases are given.
      {"first speaker beyond the limit", Padded({"first", "second", "third"}, 201),
       Padded({"p1", "p2"}, 200)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Candidate candidate = ValidCandidate();
    candidate.Items = NumberedItems(c.ids.size());
    for (std::size_t i = 0; i < c.ids.size(); ++i) candidate.Items[i].SpeakerID = c.ids[i];
    Report report;
    Result<packet::Packet> built = Build(candidate, Options{}, report);
    ASSERT_TRUE(built.has_value()) << built.error()->Message();
    EXPECT_EQ(SpeakersOf(*built), c.want);
  }
}

// Three short user items from two speakers, then long agent items: a packet
// somewhat below the size limit.
Candidate LargeCandidate() {
  Candidate c = ValidCandidate();
  c.Items = {{"userMessage", Prose(100), "alice"},
             {"userMessage", Prose(100), "bob"},
             {"userMessage", Prose(100), "alice"}};
  for (int i = 0; i < 11; ++i) c.Items.push_back({"agentMessage", Prose(5000), ""});
  return c;
}

// Lengthens the last item texts until the packet encodes to exactly size
// bytes.
void GrowTo(Candidate& candidate, std::size_t size) {
  Report report;
  Result<packet::Packet> built = Build(candidate, Options{}, report);
  ASSERT_TRUE(built.has_value()) << built.error()->Message();
  const std::size_t encoded = packet::Encode(*built).size();
  ASSERT_LE(encoded, size);
  std::size_t missing = size - encoded;
  for (auto item = candidate.Items.rbegin(); missing > 0 && item != candidate.Items.rend();
       ++item) {
    const std::size_t room = std::min(missing, packet::kItemTextBudget - item->Text.size());
    item->Text = Prose(item->Text.size() + room);
    missing -= room;
  }
  ASSERT_EQ(missing, 0u);
}

TEST(BuildSizeTest, DropsItemsFromTheFrontUntilThePacketFits) {
  Candidate base = LargeCandidate();
  GrowTo(base, packet::kMaxPacketBytes);
  ASSERT_FALSE(::testing::Test::HasFatalFailure());
  // Dropping the first item saves its encoding and a comma; trimming also
  // turns on the truncation flag, which costs its own bytes.
  const std::size_t first_item =
      packet::Encode(packet::Item{"userMessage", base.Items[0].Text, "p1"}).size() + 1;
  const std::size_t flag = std::string_view(R"("truncated":true,)").size();
  struct Case {
    std::size_t extra;  // bytes over the limit
    std::size_t dropped;
    std::string first_speaker;
  };
  const Case cases[] = {
      {0, 0, "p1"},
      {1, 1, "p2"},  // the remaining items keep the aliases given before trimming
      {first_item - flag, 1, "p2"},
      {first_item - flag + 1, 2, "p1"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.extra);
    Candidate candidate = base;
    candidate.Items[3].Text = Prose(candidate.Items[3].Text.size() + c.extra);
    Report report;
    Result<packet::Packet> built = Build(candidate, Options{}, report);
    ASSERT_TRUE(built.has_value()) << built.error()->Message();
    ASSERT_EQ(built->Items.size(), candidate.Items.size() - c.dropped);
    EXPECT_EQ(built->Items[0].Text, candidate.Items[c.dropped].Text);
    EXPECT_EQ(built->Items[0].Speaker, c.first_speaker);
    EXPECT_EQ(report.Truncated, c.dropped > 0);
    EXPECT_EQ(built->Truncated, c.dropped > 0);
    const std::size_t size = packet::Encode(*built).size();
    if (c.dropped == 0) {
      EXPECT_EQ(size, packet::kMaxPacketBytes);
    } else {
      EXPECT_LE(size, packet::kMaxPacketBytes);
    }
  }
}

TEST(BuildIdentityTest, HashesTheUntrimmedOriginAndBranch) {
  Candidate candidate = ValidCandidate();
  candidate.Origin = {" cli", "/home/dev ", "session-1\n"};
  for (const std::string branch : {"", "main"}) {
    SCOPED_TRACE(branch);
    candidate.Branch = branch;
    Report report;
    Result<packet::Packet> built = Build(candidate, Options{}, report);
    ASSERT_TRUE(built.has_value()) << built.error()->Message();
    EXPECT_EQ(built->TarnID, packet::SourceID(" cli", "/home/dev ", "session-1\n", branch));
    EXPECT_NE(built->TarnID, packet::SourceID("cli", "/home/dev", "session-1", branch));
  }
}

TEST(BuildIdentityTest, AbsentBranchIsTheEmptyBranch) {
  constexpr std::string_view kWithout =
      R"({"source":"agent","origin":{"adapter":"cli","sourceHome":"/h","nativeSession":"s"},)"
      R"("title":"t","updatedAt":"2024-05-01T10:00:00Z","completed":false,)"
      R"("items":[{"type":"other","text":"x"}],"completeness":"complete"})";
  constexpr std::string_view kWith =
      R"({"source":"agent","origin":{"adapter":"cli","sourceHome":"/h","nativeSession":"s"},)"
      R"("branch":"","title":"t","updatedAt":"2024-05-01T10:00:00Z","completed":false,)"
      R"("items":[{"type":"other","text":"x"}],"completeness":"complete"})";
  std::vector<std::string> ids;
  for (std::string_view document : {kWithout, kWith}) {
    Result<Candidate> candidate = ParseCandidate(document);
    ASSERT_TRUE(candidate.has_value()) << candidate.error()->Message();
    Report report;
    Result<packet::Packet> built = Build(*candidate, Options{}, report);
    ASSERT_TRUE(built.has_value()) << built.error()->Message();
    ids.push_back(built->TarnID);
  }
  EXPECT_EQ(ids[0], ids[1]);
  EXPECT_EQ(ids[0], packet::SourceID("cli", "/h", "s", ""));
}

}  // namespace
}  // namespace tarn::clean
