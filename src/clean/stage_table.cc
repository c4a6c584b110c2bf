// SPDX-License-Identifier: MIT
#include <array>
#include <initializer_list>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "clean/pipeline.h"

namespace tarn::clean {
namespace {

// The block of one agent tag: from the opening tag to the first closing tag
// of the same name, or to the end of the text when none follows.
std::string TagBlockPattern(std::string_view tag) {
  std::string pattern = "(?is)<";
  pattern += tag;
  pattern += ">.*?(?:</";
  pattern += tag;
  pattern += ">|$)";
  return pattern;
}

std::string OpeningTag(std::string_view tag) {
  std::string opening = "<";
  opening += tag;
  opening += '>';
  return opening;
}

std::string TagStageName(std::string_view tag) {
  std::string name = "tag:";
  name += tag;
  return name;
}

// A line that assigns a credential to a name that marks it, or passes it to
// such a command-line option.
constexpr std::string_view kSecretAssignment =
    R"((?i)(^|[^a-z0-9_-])(--)?["']?([a-z0-9_-]*(token|secret|password|passwd|passphrase|passcode|api[_-]?key|authorization|cookie)[a-z0-9_-]*|pass|(?:db|ssh|pg|mysql|mfa|otp|auth|login|sudo|proxy|app|service|account|user|admin)[_-]?pass(?:[_-](?:b64|file|path|value|secret))?|pgpassfile|database[_-]?url|redis[_-]?url|dsn|session[_-]?id|sid)["']?[ \t]*(:|=|\s+--))";

constexpr std::string_view kSecretFlag =
    R"((?i)(?:^|\s)--(?:[a-z0-9_-]*(?:token|secret|password|passwd|passphrase|api[_-]?key)[a-z0-9_-]*)\s+\S)";

constexpr std::string_view kAsset =
    R"((?i)\[Tarn asset omitted: (file|image|document|video|audio)(?:[^\]\r\n]*)\]|\[Image(?: #[0-9]+)?: source: [^\]\r\n]*\])";

// A PEM block whose label ends in PRIVATE KEY, up to the first end boundary
// of the same shape, or to the end of the text when none follows.
constexpr std::string_view kPrivateKey =
    R"((?is)-----BEGIN [a-z ]*PRIVATE KEY-----.*?(?:-----END [a-z ]*PRIVATE KEY-----|$))";

constexpr std::string_view kAuthorization = R"((?i)\b(?:Bearer|Basic)\s+[a-z0-9._~+/=-]{6,})";

// Vendor API keys by their published prefixes: OpenAI (and Anthropic's
// longer form), Stripe secret and restricted keys (live and test), Stripe
// webhook secrets, npm, GitLab personal tokens, the five GitHub token kinds,
// GitHub fine-grained tokens, the five Slack token kinds, Google API keys and
// AWS access key IDs.
constexpr std::string_view kVendorKey =
    R"(\b(?:sk-(?:ant-)?|sk_live_|sk_test_|rk_live_|rk_test_|whsec_|npm_|glpat-|gh[pousr]_|github_pat_|xox[bpars]-|AIza|AKIA)[A-Za-z0-9_-]{12,}\b)";

constexpr std::string_view kJsonWebToken =
    R"(\beyJ[A-Za-z0-9_-]{10,}\.[A-Za-z0-9_-]+\.[A-Za-z0-9_-]+\b)";

constexpr std::string_view kEmail = R"((?i)\b[a-z0-9._%+-]+@[a-z0-9.-]+\.[a-z]{2,}\b)";

constexpr std::string_view kOpaque = R"(\b(?:[a-fA-F0-9]{32,}|[A-Za-z0-9_+/=-]{40,})\b)";

constexpr std::string_view kPhone = R"((?:\+?[0-9][0-9 ().-]{7,}[0-9]))";

// The two numeric date shapes a phone-like run may have and stay.
constexpr std::string_view kDate =
    R"(^(?:[0-9]{4}[-./][0-9]{1,2}[-./][0-9]{1,2}|[0-9]{1,2}[-./][0-9]{1,2}[-./][0-9]{4})$)";

constexpr std::string_view kUrl = R"((?i)\bhttps?://[^\s<>"']+)";

constexpr std::string_view kQuotedPath =
    R"((?i)(?:"(?:file:/|~/|\.{1,2}[/\\]|/|[a-z]:[/\\]|\\\\)[^"\n]*"|'(?:file:/|~/|\.{1,2}[/\\]|/|[a-z]:[/\\]|\\\\)[^'\n]*'))";

constexpr std::string_view kBarePath =
    R"((?im)(^|[\s"{(\[=:,;>])(?:file:/+|~/|\.{1,2}[/\\]|/|[a-z]:[/\\]|\\\\)[^\s<>"'\])},;]+)";

// The bytes a match can hold around its witness, as byte sets (see
// ParseByteSet). (?i) letters also match U+212A and U+017F, whose UTF-8
// bytes the case-insensitive sets carry.
constexpr std::string_view kEmailBytes = R"(\-A-Za-z0-9._%+@\xC5\xBF\xE2\x84\xAA)";
constexpr std::string_view kOpaqueBytes = R"(A-Za-z0-9_+/=\-)";
constexpr std::string_view kPhoneBytes = R"(0-9 ().+\-)";
constexpr std::string_view kUrlTailBytes = R"(^\t\n\f\r <>"')";
constexpr std::string_view kPathTailBytes = R"(^\t\n\f\r <>"'])},;)";

// The keywords of which every secret name holds one; "pass" stands for
// every name spelled with it.
constexpr std::array<std::string_view, 6> kSecretFlagWords = {"token",  "secret",  "pass",
                                                              "apikey", "api_key", "api-key"};
constexpr std::array<std::string_view, 13> kSecretNameWords = {
    "authorization", "cookie",    "database_url", "database-url", "databaseurl",
    "redis_url",     "redis-url", "redisurl",     "dsn",          "session_id",
    "session-id",    "sessionid", "sid"};

// The vendor key prefixes of kVendorKey, one witness each.
constexpr std::array<std::string_view, 21> kVendorPrefixes = {
    "sk-",    "sk_live_", "sk_test_", "rk_live_", "rk_test_", "whsec_", "npm_",
    "glpat-", "ghp_",     "gho_",     "ghu_",     "ghs_",     "ghr_",   "github_pat_",
    "xoxb-",  "xoxp-",    "xoxa-",    "xoxr-",    "xoxs-",    "AIza",   "AKIA"};

// The openings of a quoted path: a quote, then one of kQuotedPath's path
// openings, the drive letter with its non-ASCII case variants. Each has one
// width, so that a hit tells where the match starts.
constexpr std::array<std::string_view, 9> kQuotedPathOpenings = {R"(["'][fF][iI][lL][eE]:/)",
                                                                 R"(["']~/)",
                                                                 R"(["']\.[/\\])",
                                                                 R"(["']\.\.[/\\])",
                                                                 R"(["']/)",
                                                                 R"(["'][a-zA-Z]:[/\\])",
                                                                 R"(["']\xC5\xBF:[/\\])",
                                                                 R"(["']\xE2\x84\xAA:[/\\])",
                                                                 R"(["']\\\\)"};

// Placeholders, as hosts see them in packets.
constexpr std::string_view kAssetOpening = "[Tarn asset omitted: ";
constexpr std::string_view kLiteralPlaceholder = "[REDACTED]";
constexpr std::string_view kPrivateKeyPlaceholder = "[REDACTED_PRIVATE_KEY]";
constexpr std::string_view kSecretLinePlaceholder = "[REDACTED_SECRET_LINE]";
constexpr std::string_view kAuthPlaceholder = "[REDACTED_AUTH]";
constexpr std::string_view kKeyPlaceholder = "[REDACTED_KEY]";
constexpr std::string_view kTokenPlaceholder = "[REDACTED_TOKEN]";
constexpr std::string_view kEmailPlaceholder = "[REDACTED_EMAIL]";
constexpr std::string_view kOpaquePlaceholder = "[REDACTED_OPAQUE]";
constexpr std::string_view kPhonePlaceholder = "[REDACTED_PHONE]";
constexpr std::string_view kUrlPlaceholder = "[REDACTED_URL]";
constexpr std::string_view kPathPlaceholder = "[LOCAL_PATH]";

template <typename Texts>
std::vector<std::string> Literals(const Texts& texts) {
  std::vector<std::string> witnesses;
  for (const std::string_view text : texts) witnesses.push_back(LiteralWitness(text));
  return witnesses;
}

template <typename Texts>
std::vector<std::string> Folded(const Texts& texts) {
  std::vector<std::string> witnesses;
  for (const std::string_view text : texts) witnesses.push_back(FoldedWitness(text));
  return witnesses;
}

std::vector<std::string> Folded(std::initializer_list<std::string_view> texts) {
  return Folded<std::initializer_list<std::string_view>>(texts);
}

std::vector<std::string> Literals(std::initializer_list<std::string_view> texts) {
  return Literals<std::initializer_list<std::string_view>>(texts);
}

// A match holds its witness somewhere.
Prefilter Anywhere(std::vector<std::string> witnesses) {
  return {std::move(witnesses), Reach{}, Reach{}};
}

// A match starts where its witness starts and may run on anywhere.
Prefilter StartsAt(std::vector<std::string> witnesses) {
  return {std::move(witnesses), Reach{0}, Reach{}};
}

// A match holds its witness and, on both sides of it, only bytes of a set.
Prefilter Confined(std::vector<std::string> witnesses, std::string_view bytes) {
  return {std::move(witnesses), Reach{kUnbounded, bytes}, Reach{kUnbounded, bytes}};
}

// A match is a run of bytes of a set, at least run.length long.
Prefilter Confined(Run run, std::string_view bytes) {
  return {{}, Reach{kUnbounded, bytes}, Reach{kUnbounded, bytes}, run};
}

std::vector<std::string> SecretWords(bool with_names) {
  std::vector<std::string> words = Folded(kSecretFlagWords);
  if (with_names) {
    for (std::string& word : Folded(kSecretNameWords)) words.push_back(std::move(word));
  }
  return words;
}

std::vector<StageRow> StandardStages() {
  std::vector<StageRow> stages;
  stages.push_back({"line-ends", Step::kLineEnds, Counter::kRedactions, {}});
  // An opening tag starts with '<'; the tag names fold case, so nothing
  // longer is certain to be there.
  for (const std::string_view tag : kAgentTags) {
    stages.push_back({TagStageName(tag),
                      Step::kReplace,
                      Counter::kOmissions,
                      {{TagStageName(tag),
                        TagBlockPattern(tag),
                        "",
                        {"<"},
                        StartsAt({FoldedWitness(OpeningTag(tag))})}}});
  }
  stages.push_back({"prompt", Step::kPromptDrop, Counter::kOmissions, {}});
  stages.push_back({"assets",
                    Step::kAssets,
                    Counter::kLossyConversions,
                    {{kAssetName,
                      std::string(kAsset),
                      "",
                      {"["},
                      StartsAt(Folded({"[tarn asset omitted: ", "[image"}))}},
                    kAssetOpening});
  stages.push_back({"literals", Step::kLiterals, Counter::kRedactions, {}, kLiteralPlaceholder});
  stages.push_back({"private-key",
                    Step::kReplace,
                    Counter::kRedactions,
                    {{"private-key",
                      std::string(kPrivateKey),
                      kPrivateKeyPlaceholder,
                      {"-----"},
                      StartsAt(Folded({"-----begin "}))}}});
  // A secret line names its secret before ':', '=' or an option's "--"; the
  // line is what the stage judges, so the witnesses need no reach.
  stages.push_back({"secret-lines",
                    Step::kSecretLines,
                    Counter::kRedactions,
                    {{kSecretAssignmentName,
                      std::string(kSecretAssignment),
                      kSecretLinePlaceholder,
                      {":", "=", "--"},
                      Anywhere(SecretWords(true))},
                     {kSecretFlagName,
                      std::string(kSecretFlag),
                      kSecretLinePlaceholder,
                      {"--"},
                      Anywhere(SecretWords(false))}}});
  stages.push_back({"rule:auth",
                    Step::kReplace,
                    Counter::kRedactions,
                    {{"auth",
                      std::string(kAuthorization),
                      kAuthPlaceholder,
                      {},
                      StartsAt(Folded({"bearer", "basic"}))}}});
  stages.push_back({"rule:vendor-key",
                    Step::kReplace,
                    Counter::kRedactions,
                    {{"vendor-key",
                      std::string(kVendorKey),
                      kKeyPlaceholder,
                      {},
                      StartsAt(Literals(kVendorPrefixes))}}});
  stages.push_back({"rule:jwt",
                    Step::kReplace,
                    Counter::kRedactions,
                    {{"jwt",
                      std::string(kJsonWebToken),
                      kTokenPlaceholder,
                      {"eyJ"},
                      StartsAt(Literals({"eyJ"}))}}});
  stages.push_back({"rule:email",
                    Step::kReplace,
                    Counter::kRedactions,
                    {{"email",
                      std::string(kEmail),
                      kEmailPlaceholder,
                      {"@"},
                      Confined(Literals({"@"}), kEmailBytes)}}});
  stages.push_back({"rule:opaque",
                    Step::kReplace,
                    Counter::kRedactions,
                    {{"opaque",
                      std::string(kOpaque),
                      kOpaquePlaceholder,
                      {},
                      Confined(Run{kOpaqueBytes, 32}, kOpaqueBytes)}}});
  stages.push_back({"phones",
                    Step::kPhones,
                    Counter::kRedactions,
                    {{kPhoneName,
                      std::string(kPhone),
                      kPhonePlaceholder,
                      {"0", "1", "2", "3", "4", "5", "6", "7", "8", "9"},
                      Confined(Run{kPhoneBytes, 9}, kPhoneBytes)},
                     {kDateName, std::string(kDate), "", {}}}});
  // Every URL holds "://" at most six bytes in ("httpſ" is six); every path
  // a slash or a backslash at most six bytes in (a lead byte and "file:").
  stages.push_back({"urls",
                    Step::kURLs,
                    Counter::kRedactions,
                    {{kUrlName,
                      std::string(kUrl),
                      kUrlPlaceholder,
                      {"://"},
                      {Literals({"://"}), Reach{6}, Reach{kUnbounded, kUrlTailBytes}}},
                     {kQuotedPathName,
                      std::string(kQuotedPath),
                      kPathPlaceholder,
                      {"/", "\\"},
                      StartsAt({kQuotedPathOpenings.begin(), kQuotedPathOpenings.end()})},
                     {kBarePathName,
                      std::string(kBarePath),
                      kPathPlaceholder,
                      {"/", "\\"},
                      {Literals({"/", "\\"}), Reach{6}, Reach{kUnbounded, kPathTailBytes}}}}});
  stages.push_back({"trim", Step::kTrim, Counter::kRedactions, {}});
  return stages;
}

}  // namespace

std::vector<StageRow> StageTable(RuleSet rules) {
  switch (rules) {
    case RuleSet::kStandard:
      break;
  }
  return StandardStages();
}

}  // namespace tarn::clean
