// SPDX-License-Identifier: MIT
// The extended rule set: what it removes beyond the standard rules, what it
// leaves, and that it only ever adds to what they remove.
#include <gtest/gtest.h>

#include <cstdint>
#include <fstream>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "clean/build.h"
#include "clean/candidate.h"
#include "clean/pipeline.h"
#include "testing/credential_formats.h"
#include "testing/extended_check.h"

namespace tarn::clean {
namespace {

using testing::CredentialFormat;
using testing::PasteContext;

const Pipeline& PipelineOf(RuleSet rules) {
  const Result<const Pipeline*> pipeline = PreparePipeline(rules);
  EXPECT_TRUE(pipeline.has_value()) << pipeline.error()->Message();
  return **pipeline;
}

std::string CleanWith(RuleSet rules, std::string_view text, Report& report) {
  return PipelineOf(rules).Clean(text, nullptr, report).value_or(std::string());
}

std::string Pasted(const PasteContext& context, std::string_view credential) {
  return std::string(context.before) + std::string(credential) + std::string(context.after);
}

// Formats with a prefix of their own are found wherever they are pasted,
// whatever the standard stages left of them.
TEST(ExtendedRulesTest, RemovesEveryPrefixedFormatInEveryContext) {
  for (const std::string_view family : testing::CredentialFamilies()) {
    SCOPED_TRACE(family);
    for (const CredentialFormat& format : testing::CredentialFormats()) {
      if (format.family != family || format.needs_word) continue;
      for (std::uint64_t seed = 1; seed <= 4; ++seed) {
        const testing::Credential credential = testing::MakeCredential(format, seed);
        for (const PasteContext& context : testing::PasteContexts()) {
          const std::string text = Pasted(context, credential.text);
          Report report;
          const std::string cleaned = CleanWith(RuleSet::kExtended, text, report);
          EXPECT_TRUE(testing::CredentialRemoved(credential, cleaned))
              << format.name << " in " << context.name << ": " << cleaned;
          EXPECT_EQ(testing::ExtendedOnlyAddsToStandard(text, nullptr), "");
        }
      }
    }
  }
}

// Without a prefix, a credential is judged by its looks, next to a word
// that names one: most samples of each format go, none of the near misses.
TEST(ExtendedRulesTest, RemovesMostUnprefixedFormatsNextToCredentialWords) {
  constexpr int kSamples = 40;
  constexpr int kLeastRemoved = 30;  // measured: 78% to 100% per format
  for (const CredentialFormat& format : testing::CredentialFormats()) {
    if (!format.needs_word) continue;
    for (const PasteContext& context : testing::WordedPasteContexts()) {
      int removed = 0;
      for (int seed = 1; seed <= kSamples; ++seed) {
        const testing::Credential credential =
            testing::MakeCredential(format, static_cast<std::uint64_t>(seed));
        Report report;
        removed += testing::CredentialRemoved(
            credential, CleanWith(RuleSet::kExtended, Pasted(context, credential.text), report));
      }
      EXPECT_GE(removed, kLeastRemoved) << format.name << " in " << context.name;
    }
  }
}

// Passwords, hashes and private keys as files, commands and sentences give
// them are removed in every formatting; the same kinds of text without
// their secret stay as the standard rules leave them.
TEST(ExtendedRulesTest, RemovesEveryPastedFileInEveryFormatting) {
  for (const testing::PastedFile& file : testing::PastedFiles()) {
    for (const std::string_view formatting : testing::Formattings()) {
      for (std::uint64_t seed = 1; seed <= 4; ++seed) {
        const testing::Credential credential = testing::MakePastedFile(file, seed);
        const std::string text = testing::Formatted(formatting, credential.text);
        Report report;
        EXPECT_TRUE(
            testing::CredentialRemoved(credential, CleanWith(RuleSet::kExtended, text, report)))
            << file.name << " " << formatting << ": " << text;
        EXPECT_EQ(testing::ExtendedOnlyAddsToStandard(text, nullptr), "");
      }
      const std::string plain = testing::Formatted(formatting, testing::MakePlainFile(file, 1));
      Report standard;
      Report extended;
      EXPECT_EQ(CleanWith(RuleSet::kExtended, plain, extended),
                CleanWith(RuleSet::kStandard, plain, standard))
          << file.name << " " << formatting;
    }
  }
}

TEST(ExtendedRulesTest, NearMissesStayAsTheStandardRulesLeaveThem) {
  for (const std::string_view text : testing::NearMisses()) {
    Report standard;
    Report extended;
    EXPECT_EQ(CleanWith(RuleSet::kExtended, text, extended),
              CleanWith(RuleSet::kStandard, text, standard));
    EXPECT_EQ(extended, standard) << text;
  }
}

struct Case {
  std::string_view text;
  std::string_view standard;  // what the standard rules make of it
  std::string_view extended;
  std::int64_t standard_redactions;
  std::int64_t extended_redactions;
};

// One case per row and for each kind of remains the standard stages leave;
// the standard results are pinned too, since the extended rows are written
// against them.
TEST(ExtendedRulesTest, PlaceholdersAndCounts) {
  const Case cases[] = {
      {"key ASIAQWERTYUIOPASDFGH.", "key ASIAQWERTYUIOPASDFGH.", "key [REDACTED_KEY].", 0, 1},
      {"azure abc8Q~defghijklmnopqrstuvwxyz.~ABCDEFG",
       "azure abc8Q~defghijklmnopqrstuvwxyz.~ABCDEFG", "azure [REDACTED_KEY]", 0, 1},
      // The routable tail after the personal token the standard rule took.
      {"use glpat-abcdefghijklmnopqrstuvwxyz0.01.a1b2c3d4e now",
       "use [REDACTED_KEY].01.a1b2c3d4e now", "use [REDACTED_KEY] now", 1, 2},
      // Hexadecimal bodies with runs of digits the phone stage took.
      {"sid SK0123456789abcdef0123456789abcdef ok",
       "sid SK[REDACTED_PHONE]abcdef[REDACTED_PHONE]abcdef ok", "sid [REDACTED_KEY] ok", 2, 3},
      {"at 0x1.AC123456789p-45 ok", "at 0x1.AC[REDACTED_PHONE]p-45 ok",
       "at 0x1.AC[REDACTED_PHONE]p-45 ok", 1, 1},
      // A part long enough for the opaque rule, and the part before it.
      {"mail SG.abcdefghijklmnopqrstuv.abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQ",
       "mail SG.abcdefghijklmnopqrstuv.[REDACTED_OPAQUE]", "mail [REDACTED_KEY]", 1, 2},
      {"bot 123456789:AAabcdefghijklmnopqrstuvwxyzABCDEFG ok",
       "bot [REDACTED_PHONE]:AAabcdefghijklmnopqrstuvwxyzABCDEFG ok", "bot [REDACTED_TOKEN] ok", 1,
       2},
      {"bot MTAxMjM0NTY3ODkwMTIzNDU2.GabCde.abcdefghijklmnopqrstuvwxyzABCDEFGHIJ",
       "bot MTAxMjM0NTY3ODkwMTIzNDU2.GabCde.abcdefghijklmnopqrstuvwxyzABCDEFGHIJ",
       "bot [REDACTED_TOKEN]", 0, 1},
      {"AAAAAAAAAAAAAAAAAAAAAMLheAAAAAAAA0%2BuSeid%2BULvsea4JtiG%"
       "3DEUifiRBkKG5E2XzMDjRfl76ZC9Ub0wnz4XsNiRVBChTYb",
       "AAAAAAAAAAAAAAAAAAAAAMLheAAAAAAAA0%2BuSeid%2BULvsea4JtiG%[REDACTED_OPAQUE]",
       "[REDACTED_TOKEN]", 1, 2},
      // A webhook is a URL the standard rules keep, unless its path is long
      // enough for the opaque rule (which makes the URL unparsable).
      {"post to https://hooks.slack.com/services/T0AB/B0CD/abcdefghijklmnop",
       "post to https://hooks.slack.com/services/T0AB/B0CD/abcdefghijklmnop",
       "post to [REDACTED_URL]", 0, 1},
      // A random-looking run on the line of a credential word, or on the
      // line after it; not two lines below, and not without the word.
      {"my twitch token is 8k2j4h6g9f1d3s5a7q0w2e4r6t8y1u",
       "my twitch token is 8k2j4h6g9f1d3s5a7q0w2e4r6t8y1u", "my twitch token is [REDACTED_OPAQUE]",
       0, 1},
      {"API key:\n  - Xy7Kq9pZ2mN4vB8c\n  - Xy7Kq9pZ2mN4vB8d",
       "API key:\n  - Xy7Kq9pZ2mN4vB8c\n  - Xy7Kq9pZ2mN4vB8d",
       "API key:\n  - [REDACTED_OPAQUE]\n  - Xy7Kq9pZ2mN4vB8d", 0, 1},
      {"pass apiKey('Xy7Kq9pZ2mN4vB8c') or 'Xy7Kq9pZ2mN4vB8d'",
       "pass apiKey('Xy7Kq9pZ2mN4vB8c') or 'Xy7Kq9pZ2mN4vB8d'",
       "pass apiKey('[REDACTED_OPAQUE]') or '[REDACTED_OPAQUE]'", 0, 2},
      // A standard placeholder for a credential names one.
      {"sk-abcdefghijklmnop and Xy7Kq9pZ2mN4vB8c", "[REDACTED_KEY] and Xy7Kq9pZ2mN4vB8c",
       "[REDACTED_KEY] and [REDACTED_OPAQUE]", 1, 2},
      {"it was Xy7Kq9pZ2mN4vB8c", "it was Xy7Kq9pZ2mN4vB8c", "it was Xy7Kq9pZ2mN4vB8c", 0, 0},
      {"the monkey saw Xy7Kq9pZ2mN4vB8c", "the monkey saw Xy7Kq9pZ2mN4vB8c",
       "the monkey saw Xy7Kq9pZ2mN4vB8c", 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    Report standard;
    Report extended;
    EXPECT_EQ(CleanWith(RuleSet::kStandard, c.text, standard), c.standard);
    EXPECT_EQ(CleanWith(RuleSet::kExtended, c.text, extended), c.extended);
    EXPECT_EQ(standard.Redactions, c.standard_redactions);
    EXPECT_EQ(extended.Redactions, c.extended_redactions);
  }
}

// The texts of the plain technical sample, which holds no secret: the cost
// of the extended rules in redactions stays within a tenth of the standard
// ones.
TEST(ExtendedRulesTest, PlainTechnicalTextCostsAtMostATenthMoreRedactions) {
  std::ifstream in(TARN_SOURCE_DIR "/testdata/plain-technical.txt");
  ASSERT_TRUE(in) << "testdata/plain-technical.txt not found";
  std::stringstream content;
  content << in.rdbuf();
  const std::string sample = content.str();
  constexpr std::string_view kSeparator = "\n~~~~\n";
  Report standard;
  Report extended;
  std::size_t texts = 0;
  for (std::size_t start = 0; start < sample.size();) {
    std::size_t end = sample.find(kSeparator, start);
    if (end == std::string::npos) end = sample.size();
    const std::string_view text = std::string_view(sample).substr(start, end - start);
    CleanWith(RuleSet::kStandard, text, standard);
    CleanWith(RuleSet::kExtended, text, extended);
    EXPECT_EQ(testing::ExtendedOnlyAddsToStandard(text, nullptr), "");
    ++texts;
    start = end + kSeparator.size();
  }
  EXPECT_GE(texts, 10u);
  EXPECT_GT(standard.Redactions, 20);
  EXPECT_LE(extended.Redactions * 10, standard.Redactions * 11)
      << extended.Redactions << " extended against " << standard.Redactions << " standard";
}

// A tag removed at the end of a text leaves the blanks before it for the
// final trim, and the extended rows read the text with them: a key dump's
// last pair before such blanks does not end its line. Found by the
// extended fuzz target.
TEST(ExtendedRulesTest, OnlyAddsToTheStandardRedactionsBeforeBlanksATagLeaves) {
  for (const std::string_view text : {
           "prime1:07 <system-reminder>",
           "x\nprime2:\n    00:c4:1f:2a:\n    9b:07\f\f  <system-reminder>+ g",
           "e {\"mail.signing_key\": A \f\f  <system-reminder>+ s",
           "prime1:07\n<system-reminder>",
       }) {
    EXPECT_EQ(testing::ExtendedOnlyAddsToStandard(text, nullptr), "") << text;
  }
}

// Pieces that texts are made of: credentials of every format, near misses,
// credential words, the placeholders the standard stages write, digit runs,
// separators and line ends.
std::vector<std::string> Pieces() {
  std::vector<std::string> pieces = {" ",
                                     "\n",
                                     "token ",
                                     "API_KEY ",
                                     "key:",
                                     ".",
                                     "-",
                                     ":",
                                     "%2B",
                                     "%3D",
                                     "|",
                                     "=",
                                     "~",
                                     "`",
                                     "\"",
                                     "123456789",
                                     "0123",
                                     "[REDACTED_KEY]",
                                     "https://",
                                     "hooks.slack.com/services/",
                                     "discord.com/api/webhooks/",
                                     "/",
                                     "AAAAAAAAAAAAAAAAAAAAAA",
                                     "glpat-abcdefghijklmnop",
                                     "password: x",
                                     "Xy7Kq9pZ2mN4vB8c",
                                     "abcdef0123456789"};
  for (const CredentialFormat& format : testing::CredentialFormats()) {
    pieces.push_back(testing::MakeCredential(format, 7).text);
  }
  for (const std::string_view text : testing::NearMisses()) pieces.emplace_back(text);
  for (const testing::PastedFile& file : testing::PastedFiles()) {
    pieces.push_back(testing::MakePastedFile(file, 7).text);
    pieces.push_back(testing::MakePlainFile(file, 7));
  }
  return pieces;
}

TEST(ExtendedRulesTest, OnlyEverAddsToTheStandardRedactions) {
  const std::vector<std::string> pieces = Pieces();
  std::uint64_t state = 0x5eed;
  const auto next = [&state] {
    state = state * 6364136223846793005ULL + 1442695040888963407ULL;
    return static_cast<std::size_t>(state >> 33);
  };
  for (int i = 0; i < 3000; ++i) {
    std::string text;
    const std::size_t count = 1 + next() % 12;
    for (std::size_t p = 0; p < count; ++p) text += pieces[next() % pieces.size()];
    const std::string broken = testing::ExtendedOnlyAddsToStandard(text, nullptr);
    ASSERT_EQ(broken, "") << text;
  }
}

}  // namespace
}  // namespace tarn::clean
