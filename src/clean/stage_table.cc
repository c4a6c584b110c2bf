// SPDX-License-Identifier: MIT
#include <array>
#include <initializer_list>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "clean/pipeline.h"
#include "clean/randomness.h"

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
// The bytes of a hexadecimal run of the opaque rule.
constexpr std::string_view kHexBytes = "a-fA-F0-9";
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

// The extended catalogue. Its rows run after every standard stage, so they
// see what those left: a run of nine or more digits inside a token has
// become [REDACTED_PHONE], a run of forty or more base64 characters
// [REDACTED_OPAQUE], and the head of a GitLab routable token
// [REDACTED_KEY]. Each row therefore also matches the remains of its format.
constexpr std::string_view kPhoneRemains = R"(\[REDACTED_PHONE\])";
// A run the opaque rule took, with the hyphens or base64 signs before it
// that its word boundary left out, or the '%' of a URL escape whose digits
// it took.
constexpr std::string_view kOpaqueRemains = R"([+/=%-]*\[REDACTED_OPAQUE\])";

// n hexadecimal digits, or what the phone stage left of them: digits around
// one or more [REDACTED_PHONE], each of which stood for nine digits or more,
// with at least four digits before the first of them or four characters
// after it (so that a prefix followed by a phone number alone stays).
// Random hexadecimal holds such a run of digits often enough (about one
// 32-digit key in eight) that the remains matter.
std::string HexRun(int n) {
  const std::string hex = "[0-9a-fA-F]";
  const std::string phone(kPhoneRemains);
  const std::string unit = "(?:" + hex + "|" + phone + ")";
  const std::string most_after = std::to_string(n - 9);
  return "(?:" + hex + "{" + std::to_string(n) + "}|" + hex + "{4," + std::to_string(n - 1) + "}" +
         phone + unit + "{0," + most_after + "}|" + hex + "{0,3}" + phone + unit + "{4," +
         most_after + "})";
}

// Vendor keys with a prefix of their own that the standard list lacks, or
// that a separator cuts into runs too short for the opaque rule. A body of
// open length runs to the end of its characters, trailing hyphens
// included; a body of bounded length must end at a word boundary. No format
// here carries a checksum a pattern can verify (those that have one use
// CRC-32 or bech32), so each is held to its prefix, alphabet and length.
std::string ExtendedKeyPattern() {
  const std::string hex32 = HexRun(32);
  const std::string alternatives[] = {
      // AWS access key IDs of other kinds than AKIA: temporary (ASIA),
      // IAM entities and AWS-internal ones.
      R"(\b(?:ASIA|ABIA|ACCA|AGPA|AIDA|AROA|AIPA|ANPA|ANVA|APKA)[A-Z2-7]{16}\b)",
      // Alibaba Cloud AccessKey IDs and Yandex Cloud API keys.
      R"(\bLTAI[A-Za-z0-9]{12,20}\b)",
      R"(\bAQVN[A-Za-z0-9_-]{33,38}\b)",
      // Azure AD client secrets: three characters, a digit, "Q~" and 31 to
      // 34 more, with '~' and '.' among them.
      R"([A-Za-z0-9_~.-]{3}[0-9]Q~[A-Za-z0-9_~.-]{31,34})",
      // Databricks personal access tokens.
      R"(\bdapi)" + hex32 + R"((?:-[0-9])?)",
      // Google OAuth client secrets.
      R"(\bGOCSPX-[A-Za-z0-9_-]{24,28}\b)",
      // Terraform Cloud tokens: 14 characters, ".atlasv1." and the rest.
      R"(\b[A-Za-z0-9]{14}\.atlasv1\.(?:[A-Za-z0-9_=-]{60,70}|)" + std::string(kOpaqueRemains) +
          ")",
      // 1Password secret keys.
      R"(\bA3-[A-Z0-9]{6}-(?:[A-Z0-9]{11}|[A-Z0-9]{6}-[A-Z0-9]{5})-[A-Z0-9]{5}-[A-Z0-9]{5}-[A-Z0-9]{5}\b)",
      // GitLab tokens other than personal ones: runner, deploy, feed,
      // feature flag, incoming mail, OAuth, build, trigger, agent; with the
      // routable tail when they have one. The runner registration token's
      // prefix ends in seven digits, which the body's digits can extend to a
      // phone-like run.
      R"(\bgl(?:rt|dt|ft|ffct|imt|soat|cbt|ptt|oas|agent)-[A-Za-z0-9_-]{20,}(?:\.[0-9a-z]{2}\.[0-9a-z]{7,9})?)",
      R"(\bGR(?:1348941|)" + std::string(kPhoneRemains) + R"()[A-Za-z0-9_-]{12,})",
      // The routable tail of a personal token whose head the standard rule
      // took, with the hyphens its word boundary left behind.
      R"(\[REDACTED_KEY\]-*\.[0-9a-z]{2}\.[0-9a-z]{7,9}\b)",
      // Octopus Deploy API keys.
      R"(\bAPI-[A-Z0-9]{26}\b)",
      // Harness personal and service account tokens: "pat." or "sat.", 22
      // characters, '.', 24 hexadecimal digits, '.', 20 more. The phone
      // stage may have taken digits across the dots, so the parts are held
      // to their alphabet and overall length only.
      R"(\b(?:pat|sat)\.(?:[A-Za-z0-9_.-]|)" + std::string(kPhoneRemains) + "){40,}",
      // Infracost API keys.
      R"(\bico-[A-Za-z0-9]{32}\b)",
      // Hugging Face user and organisation tokens.
      R"(\b(?:hf_|api_org_)[A-Za-z]{34}\b)",
      // Shopify access tokens, custom and private app tokens, shared
      // secrets.
      R"(\bshp(?:at|ca|pa|ss)_)" + hex32,
      // Square access tokens.
      R"(\bsq0atp-[A-Za-z0-9_-]{20,22}\b)",
      // Twilio API keys and account SIDs.
      R"(\b(?:SK|AC))" + hex32,
      // SendGrid API keys: "SG.", 22 characters, '.', 43 more.
      R"(\bSG\.[A-Za-z0-9_-]{22}\.(?:[A-Za-z0-9_-]|)" + std::string(kOpaqueRemains) + ")+",
      // New Relic user and browser keys.
      R"(\bNRAK-[A-Z0-9]{27}\b)",
      R"(\bNRJS-)" + HexRun(19),
      // Grafana Cloud tokens.
      R"(\bglc_[A-Za-z0-9+/]{32,}={0,2})",
      // Dynatrace tokens: "dt0c01.", 24 characters, '.', 64 more. Digits
      // at the start of the first part join the prefix's "01." in a
      // phone-like run.
      R"(\bdt0c(?:01\.[A-Z0-9]{24}|)" + std::string(kPhoneRemains) +
          R"([A-Z0-9]{8,23})\.(?:[A-Z0-9]{64}|)" + std::string(kOpaqueRemains) + ")",
      // Mapbox public and secret tokens: a JSON body after "pk." or "sk.",
      // then '.' and the signature.
      R"(\b[ps]k\.(?:eyJ[A-Za-z0-9_-]+|)" + std::string(kOpaqueRemains) +
          R"()\.[A-Za-z0-9_-]{20,})",
  };
  return OneOf(alternatives);
}

// Bot and session tokens that separators cut into runs too short for the
// opaque rule.
std::string ExtendedTokenPattern() {
  const std::string opaque(kOpaqueRemains);
  const std::string phone(kPhoneRemains);
  // The escapes of '+', '/' and '=', the base64 characters a URL cannot
  // carry as they are.
  const std::string escape = "%(?:2[BbFf]|3[Dd])";
  const std::string escape_or_run = "(?:[A-Za-z0-9]|" + escape + "|" + opaque + ")";
  const std::string alternatives[] = {
      // Discord bot tokens: three base64 parts joined by dots.
      R"(\b[MNO][A-Za-z0-9_-]{23,25}\.[A-Za-z0-9_-]{6}\.[A-Za-z0-9_-]{27,38}\b)",
      // Telegram bot tokens: the bot's number, ':' and 35 characters. A
      // number of nine digits or more is [REDACTED_PHONE] by now, and so is
      // any such run in the secret.
      R"((?:\b[0-9]{8,10}|)" + phone + R"():(?:[A-Za-z0-9_-]|)" + phone + "){27,35}",
      // HashiCorp Vault tokens of the older kind.
      R"(\bs\.[A-Za-z0-9]{24}\b)",
      // Twitter bearer tokens: a run of 'A's, then letters, digits and
      // percent escapes, of which the opaque rule may have taken the
      // longer stretches.
      "(?:\\bA{20,}|" + opaque + ")" + escape_or_run + "*" + escape + escape_or_run + "*",
  };
  return OneOf(alternatives);
}

// Webhook URLs, whose path is the secret: anyone who has one can post.
// Standard cleaning keeps them, as URLs without credentials or sensitive
// parameters.
constexpr std::string_view kWebhookUrl =
    R"(https?://(?:hooks\.slack\.com/(?:services|workflows|triggers)/|(?:[a-z0-9-]+\.)?discord(?:app)?\.com/api/webhooks/|[a-z0-9-]+\.webhook\.office\.com/webhookb2/|outlook\.office\.com/webhook/|hooks\.zapier\.com/hooks/catch/)[^\s<>"'`]+)";

// A word that names a credential: token, secret, password, passphrase,
// credential, API key, auth, OAuth, key, each also inside snake_case and
// SCREAMING_CASE names (api_key, MY_TOKEN) and, capitalised, at the end of a
// camelCase word (apiKey, authToken). The placeholders of the standard rules
// for credentials ([REDACTED_KEY], [REDACTED_TOKEN], [REDACTED_AUTH],
// [REDACTED_SECRET_LINE]) hold such a word too: a line where those rules
// found a credential counts as naming one.
constexpr std::string_view kCredentialWord =
    R"((?:\b|_)(?i:tokens?|secrets?|passwords?|passwd|passphrase|credentials?|api[ _-]?keys?|apikeys?|auth|oauth|authorization|keys?)(?:\b|_)|[a-z0-9](?:Tokens?|Secrets?|Passwords?|Credentials?|Keys?|Auth)(?:\b|_|[A-Z0-9]))";

// A maximal run of sixteen or more ASCII letters and digits: the candidates
// the randomness judgement looks at.
std::string RandomRunPattern() {
  return "[A-Za-z0-9]{" + std::to_string(kShortestRandomRun) + ",}";
}

// The bytes an extended key or token can hold, its remains of the
// standard stages' placeholders included.
constexpr std::string_view kExtendedBytes = R"(A-Za-z0-9_~.:+/=%\[\]\-)";
// The bytes a webhook URL can hold before the host name its witness names
// ("https://" and a subdomain), and after it.
constexpr std::string_view kWebhookHeadBytes = R"(a-z0-9.:/\-)";
constexpr std::string_view kWebhookTailBytes = R"(^\t\n\f\r <>"'`)";
// Every extended key starts at its witness but two: an Azure client secret
// four bytes ahead of "Q~", a Terraform Cloud token fourteen ahead of
// ".atlasv1.".
constexpr std::size_t kExtendedKeyLead = 14;

// The literal prefixes of ExtendedKeyPattern's formats, and the literal
// infixes of the two that have no fixed prefix, one witness each.
constexpr std::array<std::string_view, 44> kExtendedKeyLiterals = {"ASIA",
                                                                   "ABIA",
                                                                   "ACCA",
                                                                   "AGPA",
                                                                   "AIDA",
                                                                   "AROA",
                                                                   "AIPA",
                                                                   "ANPA",
                                                                   "ANVA",
                                                                   "APKA",
                                                                   "LTAI",
                                                                   "AQVN",
                                                                   "Q~",
                                                                   "dapi",
                                                                   "GOCSPX-",
                                                                   ".atlasv1.",
                                                                   "A3-",
                                                                   "glrt-",
                                                                   "gldt-",
                                                                   "glft-",
                                                                   "glffct-",
                                                                   "glimt-",
                                                                   "glsoat-",
                                                                   "glcbt-",
                                                                   "glptt-",
                                                                   "gloas-",
                                                                   "glagent-",
                                                                   "GR1348941",
                                                                   "GR[REDACTED_PHONE]",
                                                                   "[REDACTED_KEY]",
                                                                   "API-",
                                                                   "pat.",
                                                                   "sat.",
                                                                   "ico-",
                                                                   "hf_",
                                                                   "api_org_",
                                                                   "shpat_",
                                                                   "shpca_",
                                                                   "shppa_",
                                                                   "shpss_",
                                                                   "sq0atp-",
                                                                   "SG.",
                                                                   "NRAK-",
                                                                   "NRJS-"};

// The witnesses of ExtendedKeyPattern: its literals, then Grafana Cloud and
// Dynatrace prefixes, Twilio's two letters before their hexadecimal digits
// (or the phone remains among them) and Mapbox's prefix before its JSON
// body (or the opaque remains of it).
std::vector<std::string> ExtendedKeyWitnesses() {
  std::vector<std::string> witnesses;
  for (const std::string_view literal : kExtendedKeyLiterals) {
    witnesses.push_back(LiteralWitness(literal));
  }
  witnesses.push_back(LiteralWitness("glc_"));
  witnesses.push_back(LiteralWitness("dt0c"));
  // A Twilio key's 32 hexadecimal digits start with four of them, or with
  // fewer and what the phone stage left of the rest.
  witnesses.push_back(R"((?:SK|AC)[0-9a-fA-F]{4})");
  witnesses.push_back(R"((?:SK|AC)[0-9a-fA-F]{0,3}\[)");
  witnesses.push_back(R"([ps]k\.(?:eyJ|[+/=%\[\-]))");
  return witnesses;
}

// The witnesses of ExtendedTokenPattern, one per format: a Discord token's
// middle part between its dots with the end of the part before (a dotted
// name in code has the dots, rarely a long first part), the ':' after a Telegram bot's number (or
// the phone remains of it), a Vault token whole, and the percent escape
// that a Twitter bearer token holds.
std::vector<std::string> ExtendedTokenWitnesses() {
  return {R"([A-Za-z0-9_\-]{12}\.[A-Za-z0-9_\-]{6}\.)", R"([0-9]{8}:)", R"(\[REDACTED_PHONE\]:)",
          R"(s\.[A-Za-z0-9]{24})", R"(%(?:2[BbFf]|3[Dd]))"};
}

// The host and path openings of kWebhookUrl, which is case-sensitive.
constexpr std::array<std::string_view, 6> kWebhookOpenings = {"hooks.slack.com/",
                                                              "discord.com/api/webhooks/",
                                                              "discordapp.com/api/webhooks/",
                                                              ".webhook.office.com/webhookb2/",
                                                              "outlook.office.com/webhook/",
                                                              "hooks.zapier.com/hooks/catch/"};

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
constexpr std::string_view kWebhookPlaceholder = kUrlPlaceholder;

// Pattern names of the extended rows.
constexpr char kCredentialWordName[] = "credential-word";
constexpr char kRandomRunName[] = "random-run";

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

// A match holds one of the runs and, on both sides of it, only bytes of a
// set.
Prefilter Confined(std::vector<Run> runs, std::string_view bytes) {
  return {{}, Reach{kUnbounded, bytes}, Reach{kUnbounded, bytes}, std::move(runs)};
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
                      Confined({Run{kHexBytes, 32}, Run{kOpaqueBytes, 40}}, kOpaqueBytes)}}});
  stages.push_back({"phones",
                    Step::kPhones,
                    Counter::kRedactions,
                    {{kPhoneName,
                      std::string(kPhone),
                      kPhonePlaceholder,
                      {"0", "1", "2", "3", "4", "5", "6", "7", "8", "9"},
                      Confined({Run{kPhoneBytes, 9}}, kPhoneBytes)},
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
                      {{}, Reach{6}, Reach{kUnbounded, kPathTailBytes}, {Run{R"(/\\)", 1}}}}}});
  stages.push_back({"trim", Step::kTrim, Counter::kRedactions, {}});
  return stages;
}

// The standard stages, then the extended rows, then the final trim: every
// standard redaction happens first and unchanged, and the extended rows can
// only take more.
std::vector<StageRow> ExtendedStages() {
  std::vector<StageRow> stages = StandardStages();
  StageRow trim = std::move(stages.back());
  stages.pop_back();
  // One pass finds keys, tokens and webhook URLs alike, each replaced by
  // its own placeholder. Every key alternative holds one of its literals:
  // "A" the AWS, Alibaba, Yandex, 1Password, Octopus, Twilio (AC) and New
  // Relic (NRAK) prefixes; "k." the Mapbox ones; the rest name their
  // formats.
  stages.push_back(
      {"extended:formats",
       Step::kReplaceLeftmost,
       Counter::kRedactions,
       {{"extended-key",
         ExtendedKeyPattern(),
         kKeyPlaceholder,
         {"A", "Q~", "dapi", "GOCSPX-", "atlasv1", "gl", "GR", "[REDACTED_KEY]", "at.", "ico-",
          "hf_", "api_org_", "shp", "sq0atp-", "SK", "SG.", "NRJS-", "dt0c", "k."},
         {ExtendedKeyWitnesses(), Reach{kExtendedKeyLead, kExtendedBytes},
          Reach{kUnbounded, kExtendedBytes}}},
        {"extended-token",
         ExtendedTokenPattern(),
         kTokenPlaceholder,
         {".", ":", "%"},
         Confined(ExtendedTokenWitnesses(), kExtendedBytes)},
        {"webhook-url",
         std::string(kWebhookUrl),
         kWebhookPlaceholder,
         {"hook"},
         {Literals(kWebhookOpenings), Reach{kUnbounded, kWebhookHeadBytes},
          Reach{kUnbounded, kWebhookTailBytes}}}}});
  // The credential word folds case, so no literal is certain.
  stages.push_back({"extended:near-credential-word",
                    Step::kNearCredentialWord,
                    Counter::kRedactions,
                    {{kCredentialWordName, std::string(kCredentialWord), "", {}},
                     {kRandomRunName, RandomRunPattern(), kOpaquePlaceholder, {}}}});
  stages.push_back(std::move(trim));
  return stages;
}

}  // namespace

// The alternatives as one pattern, tried in order.
std::string OneOf(std::span<const std::string> alternatives) {
  std::string pattern = "(?:";
  for (const std::string& alternative : alternatives) {
    if (pattern.size() > 3) pattern += '|';
    pattern += alternative;
  }
  return pattern + ")";
}

std::vector<StageRow> StageTable(RuleSet rules) {
  switch (rules) {
    case RuleSet::kExtended:
      return ExtendedStages();
    case RuleSet::kStandard:
      break;
  }
  return StandardStages();
}

}  // namespace tarn::clean
