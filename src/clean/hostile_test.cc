// SPDX-License-Identifier: MIT
// Candidates of the hostile shapes a host may send, each close to the 4 MiB
// input limit: every one must give a valid packet with the expected content.
// How long they take is for the benchmarks to say.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "clean/build.h"
#include "clean/candidate.h"
#include "packet/json.h"
#include "packet/packet.h"
#include "testing/test_support.h"

namespace tarn::clean {
namespace {

using testing::CandidateJson;
using testing::RepeatToFill;

// Leaves room for the JSON around a text whose escapes (line feeds, quotes)
// take up to a tenth more.
constexpr std::size_t kTextBytes = 3600000;

// As many whole copies of unit as fit in bytes.
std::int64_t Copies(std::string_view unit, std::size_t bytes) {
  return static_cast<std::int64_t>(bytes / unit.size());
}

constexpr std::string_view kUrls =
    "https://example.com/a?q=1 https://example.com/b https://example.com/c "
    "https://example.com/d https://example.com/e https://example.com/f "
    "https://example.com/g https://example.com/h https://example.com/i "
    "https://u:p@example.com/j ";
constexpr std::string_view kSecretLine = "token: x\n";
constexpr std::string_view kQuotedPath = "see \"/home/me/a b.txt\" and ";

struct Shape {
  std::string name;
  std::vector<std::string> texts;
  std::string first_text_begins;  // what the first packet item starts with
  Report report;                  // expected counts (and truncation)
};

TEST(HostileInputTest, EveryShapeGivesAValidPacket) {
  const std::vector<Shape> shapes = {
      {"one unclosed tag block",
       {"intro <system-reminder>" + RepeatToFill("words and more words\n", kTextBytes)},
       "intro",
       {.Omissions = 1}},
      // The user information has an e-mail address's shape: that part is
      // redacted first, then the URL, which no longer parses.
      {"100000 URLs, every tenth with user information",
       {RepeatToFill(kUrls, 2600000)},
       "https://example.com/a?q=1 https://example.com/b",
       {.Redactions = 2 * Copies(kUrls, 2600000), .Truncated = true}},
      {"one run of digits and spaces",
       {RepeatToFill("1 2 3 4 5 ", kTextBytes)},
       "[REDACTED_PHONE]",
       {.Redactions = 1}},
      {"one hexadecimal run",
       {RepeatToFill("0123456789abcdef", kTextBytes)},
       "[REDACTED_OPAQUE]",
       {.Redactions = 1}},
      {"one base64 run",
       {RepeatToFill("QUJDREVGR0hJSktMTU5PUA", kTextBytes)},
       "[REDACTED_OPAQUE]",
       {.Redactions = 1}},
      {"100000 secret opener lines",
       {RepeatToFill(kSecretLine, 900000)},
       "[REDACTED_SECRET_LINE]\n[REDACTED_SECRET_LINE]",
       {.Redactions = Copies(kSecretLine, 900000), .Truncated = true}},
      {"one block scalar that swallows everything",
       {"secret: |\n" + RepeatToFill("  more of it\n", kTextBytes)},
       "[REDACTED_SECRET_LINE]",
       {.Redactions = 1}},
      {"many quoted paths",
       {RepeatToFill(kQuotedPath, kTextBytes)},
       "see [LOCAL_PATH] and see [LOCAL_PATH]",
       {.Redactions = Copies(kQuotedPath, kTextBytes), .Truncated = true}},
      {"one 4 MiB item",
       {RepeatToFill("plain words here ", kTextBytes)},
       "plain words here",
       {.Truncated = true}},
      {"250 items of 16 KiB",
       std::vector<std::string>(250, RepeatToFill("plain words here ", 16000)),
       "plain words here",
       {.Truncated = true}},
  };
  for (const Shape& shape : shapes) {
    SCOPED_TRACE(shape.name);
    const std::string json = CandidateJson(shape.texts);
    ASSERT_LE(json.size(), static_cast<std::size_t>(kMaxCandidateBytes));
    Result<Candidate> candidate = ParseCandidate(json);
    ASSERT_TRUE(candidate) << candidate.error()->Message();
    Report report;
    Result<packet::Packet> built = Build(*candidate, Options{}, report);
    ASSERT_TRUE(built) << built.error()->Message();
    EXPECT_EQ(ReportLine(report), ReportLine(shape.report));
    ASSERT_FALSE(built->Items.empty());
    EXPECT_TRUE(built->Items.front().Text.starts_with(shape.first_text_begins))
        << built->Items.front().Text.substr(0, 80);
    Result<std::string> bytes = packet::Marshal(*built);
    ASSERT_TRUE(bytes) << bytes.error()->Message();
    EXPECT_LE(bytes->size(), packet::kMaxPacketBytes);
  }
}

// Shapes that press on the extended rows: one long line of random-looking
// runs after a credential word (each run replaced, the line scanned once),
// a word on every other line, and hexadecimal remains after a key prefix on
// every run.
TEST(HostileInputTest, ExtendedRulesKeepUpWithEveryShape) {
  constexpr std::string_view kRandomRun = "Xy7Kq9pZ2mN4vB8c ";
  constexpr std::string_view kWordLines = "the token\nXy7Kq9pZ2mN4vB8c\n";
  constexpr std::string_view kKeyRemains = "SK1234567890abcdef1234567890abcdef ";
  const std::vector<Shape> shapes = {
      {"one line of random runs after a credential word",
       {"token " + RepeatToFill(kRandomRun, kTextBytes)},
       "token [REDACTED_OPAQUE] [REDACTED_OPAQUE]",
       {.Redactions = Copies(kRandomRun, kTextBytes), .Truncated = true}},
      {"a credential word on every other line",
       {RepeatToFill(kWordLines, kTextBytes)},
       "the token\n[REDACTED_OPAQUE]\nthe token",
       {.Redactions = Copies(kWordLines, kTextBytes), .Truncated = true}},
      {"key prefixes before hexadecimal with phone-like runs",
       {RepeatToFill(kKeyRemains, 3000000)},
       "[REDACTED_KEY] [REDACTED_KEY]",
       {.Redactions = 3 * Copies(kKeyRemains, 3000000), .Truncated = true}},
  };
  for (const Shape& shape : shapes) {
    SCOPED_TRACE(shape.name);
    Result<Candidate> candidate = ParseCandidate(CandidateJson(shape.texts));
    ASSERT_TRUE(candidate) << candidate.error()->Message();
    Report report;
    Result<packet::Packet> built = Build(*candidate, Options{.Rules = RuleSet::kExtended}, report);
    ASSERT_TRUE(built) << built.error()->Message();
    EXPECT_EQ(ReportLine(report), ReportLine(shape.report));
    ASSERT_FALSE(built->Items.empty());
    EXPECT_TRUE(built->Items.front().Text.starts_with(shape.first_text_begins))
        << built->Items.front().Text.substr(0, 80);
  }
}

}  // namespace
}  // namespace tarn::clean
