#include "clean/patterns.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace tarn::clean {
namespace {

TEST(PatternsTest, EveryPatternCompiles) {
  const Patterns& p = patterns();
  std::vector<const RE2*> all = {
      &p.secretAssignment, &p.secretFlag, &p.asset, &p.privateKey, &p.phone, &p.date, &p.url,
      &p.quotedPath,       &p.barePath};
  for (const RE2& block : p.tagBlocks) all.push_back(&block);
  for (const RedactionRule& rule : p.redactionRules) all.push_back(&rule.pattern);
  for (const RE2* re : all) {
    SCOPED_TRACE(re->pattern());
    EXPECT_TRUE(re->ok()) << re->error();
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

TEST(PatternsTest, PrivateKeyTakesWholeBlocksOfEveryPrivateLabel) {
  ExpectReplaced(
      patterns().privateKey,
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

TEST(PatternsTest, VendorKeyNeedsAPrefixAndTwelveKeyCharacters) {
  const RE2& vendorKey = patterns().redactionRules[1].pattern;
  ASSERT_EQ(patterns().redactionRules[1].placeholder, "[REDACTED_KEY]");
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
