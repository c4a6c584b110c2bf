#include "clean/patterns.h"

#include <utility>

#include "common/regex.h"

namespace tarn::clean {
namespace {

std::string TagBlockPattern(std::string_view tag) {
  std::string pattern = "(?is)<";
  pattern += tag;
  pattern += ">.*?(?:</";
  pattern += tag;
  pattern += ">|$)";
  return pattern;
}

// The names that mark a credential, shared by the assignment and the
// command-line option patterns.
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

constexpr std::string_view kDate =
    R"(^(?:[0-9]{4}[-./][0-9]{1,2}[-./][0-9]{1,2}|[0-9]{1,2}[-./][0-9]{1,2}[-./][0-9]{4})$)";

constexpr std::string_view kUrl = R"((?i)\bhttps?://[^\s<>"']+)";

constexpr std::string_view kQuotedPath =
    R"((?i)(?:"(?:file:/|~/|\.{1,2}[/\\]|/|[a-z]:[/\\]|\\\\)[^"\n]*"|'(?:file:/|~/|\.{1,2}[/\\]|/|[a-z]:[/\\]|\\\\)[^'\n]*'))";

constexpr std::string_view kBarePath =
    R"((?im)(^|[\s"{(\[=:,;>])(?:file:/+|~/|\.{1,2}[/\\]|/|[a-z]:[/\\]|\\\\)[^\s<>"'\])},;]+)";

// One block pattern per agent tag, in table order.
template <std::size_t... I>
std::array<RE2, sizeof...(I)> TagBlockPatterns(std::index_sequence<I...>) {
  return {RE2(TagBlockPattern(kAgentTags[I]), QuietRegexOptions())...};
}

}  // namespace

Patterns::Patterns()
    : secretAssignment(kSecretAssignment, QuietRegexOptions()),
      secretFlag(kSecretFlag, QuietRegexOptions()),
      tagBlocks(TagBlockPatterns(std::make_index_sequence<kAgentTags.size()>())),
      asset(kAsset, QuietRegexOptions()),
      privateKey(kPrivateKey, QuietRegexOptions()),
      // Case-insensitive words fold beyond ASCII (long s, Kelvin sign), so
      // only case-sensitive literals serve as required texts.
      redactionRules{
          RedactionRule{"[REDACTED_AUTH]", "", RE2(kAuthorization, QuietRegexOptions())},
          RedactionRule{"[REDACTED_KEY]", "", RE2(kVendorKey, QuietRegexOptions())},
          RedactionRule{"[REDACTED_TOKEN]", "eyJ", RE2(kJsonWebToken, QuietRegexOptions())},
          RedactionRule{"[REDACTED_EMAIL]", "@", RE2(kEmail, QuietRegexOptions())},
          RedactionRule{"[REDACTED_OPAQUE]", "", RE2(kOpaque, QuietRegexOptions())}},
      phone(kPhone, QuietRegexOptions()),
      date(kDate, QuietRegexOptions()),
      url(kUrl, QuietRegexOptions()),
      quotedPath(kQuotedPath, QuietRegexOptions()),
      barePath(kBarePath, QuietRegexOptions()) {}

const Patterns& patterns() {
  static const Patterns compiled;
  return compiled;
}

bool ReplaceAllWithInto(const RE2& re, std::string_view text, std::string_view placeholder,
                        std::int64_t* count, std::string& out) {
  return ReplaceEachInto(re, text, out, [&](std::string& buffer, std::string_view, const Match&) {
    buffer.append(placeholder);
    ++*count;
  });
}

std::string ReplaceAllWith(const RE2& re, std::string_view text, std::string_view placeholder,
                           std::int64_t* count) {
  std::string out;
  if (!ReplaceAllWithInto(re, text, placeholder, count, out)) return std::string(text);
  return out;
}

}  // namespace tarn::clean
