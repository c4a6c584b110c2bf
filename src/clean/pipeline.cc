// SPDX-License-Identifier: MIT
#include "clean/pipeline.h"

#include <utility>

#include "common/regex.h"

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

// Pattern names the steps look patterns up by.
constexpr char kSecretAssignmentName[] = "secret-assignment";
constexpr char kSecretFlagName[] = "secret-flag";
constexpr char kAssetName[] = "asset";
constexpr char kPhoneName[] = "phone";
constexpr char kDateName[] = "date";
constexpr char kUrlName[] = "url";
constexpr char kQuotedPathName[] = "quoted-path";
constexpr char kBarePathName[] = "bare-path";

std::vector<StageRow> StandardStages() {
  std::vector<StageRow> stages;
  stages.push_back({"line-ends", Step::kLineEnds, Counter::kRedactions, {}});
  // An opening tag starts with '<'; the tag names fold case, so nothing
  // longer is certain to be there.
  for (const std::string_view tag : kAgentTags) {
    stages.push_back({TagStageName(tag),
                      Step::kReplace,
                      Counter::kOmissions,
                      {{TagStageName(tag), TagBlockPattern(tag), "", {"<"}}}});
  }
  stages.push_back({"prompt", Step::kPromptDrop, Counter::kOmissions, {}});
  stages.push_back({"assets",
                    Step::kAssets,
                    Counter::kLossyConversions,
                    {{kAssetName, std::string(kAsset), "", {"["}}},
                    kAssetOpening});
  stages.push_back({"literals", Step::kLiterals, Counter::kRedactions, {}, kLiteralPlaceholder});
  stages.push_back(
      {"private-key",
       Step::kReplace,
       Counter::kRedactions,
       {{"private-key", std::string(kPrivateKey), kPrivateKeyPlaceholder, {"-----"}}}});
  // A secret line names its secret before ':', '=' or an option's "--".
  stages.push_back({"secret-lines",
                    Step::kSecretLines,
                    Counter::kRedactions,
                    {{kSecretAssignmentName,
                      std::string(kSecretAssignment),
                      kSecretLinePlaceholder,
                      {":", "=", "--"}},
                     {kSecretFlagName, std::string(kSecretFlag), kSecretLinePlaceholder, {"--"}}}});
  stages.push_back({"rule:auth",
                    Step::kReplace,
                    Counter::kRedactions,
                    {{"auth", std::string(kAuthorization), kAuthPlaceholder, {}}}});
  stages.push_back({"rule:vendor-key",
                    Step::kReplace,
                    Counter::kRedactions,
                    {{"vendor-key", std::string(kVendorKey), kKeyPlaceholder, {}}}});
  stages.push_back({"rule:jwt",
                    Step::kReplace,
                    Counter::kRedactions,
                    {{"jwt", std::string(kJsonWebToken), kTokenPlaceholder, {"eyJ"}}}});
  stages.push_back({"rule:email",
                    Step::kReplace,
                    Counter::kRedactions,
                    {{"email", std::string(kEmail), kEmailPlaceholder, {"@"}}}});
  stages.push_back({"rule:opaque",
                    Step::kReplace,
                    Counter::kRedactions,
                    {{"opaque", std::string(kOpaque), kOpaquePlaceholder, {}}}});
  stages.push_back({"phones",
                    Step::kPhones,
                    Counter::kRedactions,
                    {{kPhoneName,
                      std::string(kPhone),
                      kPhonePlaceholder,
                      {"0", "1", "2", "3", "4", "5", "6", "7", "8", "9"}},
                     {kDateName, std::string(kDate), "", {}}}});
  // Every URL holds "://"; every path a slash or a backslash.
  stages.push_back({"urls",
                    Step::kURLs,
                    Counter::kRedactions,
                    {{kUrlName, std::string(kUrl), kUrlPlaceholder, {"://"}},
                     {kQuotedPathName, std::string(kQuotedPath), kPathPlaceholder, {"/", "\\"}},
                     {kBarePathName, std::string(kBarePath), kPathPlaceholder, {"/", "\\"}}}});
  stages.push_back({"trim", Step::kTrim, Counter::kRedactions, {}});
  return stages;
}

// Looks up the pattern called name among the compiled stages.
const CompiledPattern* FindPattern(std::span<const CompiledStage> stages, std::string_view name) {
  for (const CompiledStage& stage : stages) {
    for (const CompiledPattern& pattern : stage.patterns) {
      if (pattern.row->name == name) return &pattern;
    }
  }
  return nullptr;
}

}  // namespace

std::int64_t& CounterOf(Report& report, Counter c) {
  switch (c) {
    case Counter::kOmissions:
      return report.Omissions;
    case Counter::kLossyConversions:
      return report.LossyConversions;
    case Counter::kRedactions:
      break;
  }
  return report.Redactions;
}

std::vector<StageRow> StageTable(RuleSet rules) {
  switch (rules) {
    case RuleSet::kStandard:
      break;
  }
  return StandardStages();
}

bool MayMatch(std::string_view text, std::span<const std::string_view> required) {
  if (required.empty()) return true;
  for (const std::string_view literal : required) {
    if (text.find(literal) != std::string_view::npos) return true;
  }
  return false;
}

Result<std::unique_ptr<const Pipeline>> Pipeline::Compile(std::vector<StageRow> stages) {
  std::unique_ptr<Pipeline> pipeline(new Pipeline());
  pipeline->rows_ = std::move(stages);
  pipeline->stages_.reserve(pipeline->rows_.size());
  for (const StageRow& row : pipeline->rows_) {
    CompiledStage stage{&row, {}};
    for (const PatternRow& pattern : row.patterns) {
      auto re = std::make_unique<const RE2>(pattern.source, QuietRegexOptions());
      if (!re->ok()) {
        return FailedWith("pattern " + pattern.name + " does not compile: " + re->error());
      }
      stage.patterns.push_back({&pattern, std::move(re)});
    }
    pipeline->stages_.push_back(std::move(stage));
  }

  const std::pair<std::string_view, const CompiledPattern**> named[] = {
      {kSecretAssignmentName, &pipeline->secret_assignment_},
      {kSecretFlagName, &pipeline->secret_flag_},
      {kAssetName, &pipeline->asset_},
      {kPhoneName, &pipeline->phone_},
      {kDateName, &pipeline->date_},
      {kUrlName, &pipeline->url_},
      {kQuotedPathName, &pipeline->quoted_path_},
      {kBarePathName, &pipeline->bare_path_},
  };
  for (const auto& [name, slot] : named) {
    *slot = FindPattern(pipeline->stages_, name);
    if (*slot == nullptr) return FailedWith("pipeline lacks pattern " + std::string(name));
  }
  return std::unique_ptr<const Pipeline>(std::move(pipeline));
}

Result<const Pipeline*> PreparePipeline(RuleSet rules) {
  static const Result<std::unique_ptr<const Pipeline>> standard =
      Pipeline::Compile(StageTable(RuleSet::kStandard));
  const Result<std::unique_ptr<const Pipeline>>* compiled = &standard;
  switch (rules) {
    case RuleSet::kStandard:
      break;
  }
  if (!*compiled) return Failed(compiled->error());
  return compiled->value().get();
}

}  // namespace tarn::clean
