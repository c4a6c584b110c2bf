// SPDX-License-Identifier: MIT
// cleanText against the plain reference of the same stage table: both must
// give the same text and the same counts. Each input is cleaned twice: as
// valid UTF-8 made of its bytes, and as a text assembled from pieces of the
// pattern families that its bytes choose, which reaches the later stages
// (secret lines across line ends, paths after URLs, queries) far sooner
// than random bytes do. The first byte's lowest bit adds the caller's
// literal matcher.
#include <re2/re2.h>

#include <cstddef>
#include <cstdint>
#include <iterator>
#include <string>
#include <string_view>

#include "check.h"
#include "clean/candidate.h"
#include "clean/clean_text.h"
#include "clean/pipeline.h"
#include "testing/reference_clean_text.h"

namespace {

using tarn::clean::Report;

// Literal redactions compiled as packet building compiles them: quoted, the
// longest first, matched leftmost-longest. "Tarn" reaches into the asset
// placeholder written the stage before.
const RE2& LiteralMatcher() {
  static const RE2 matcher = [] {
    RE2::Options options;
    options.set_log_errors(false);
    options.set_longest_match(true);
    return RE2(R"(acme corp|acme|Tarn|a\.b|zq)", options);
  }();
  return matcher;
}

// Pieces of every pattern family, with the separators, line ends and
// letters outside ASCII that decide where a match begins or ends.
constexpr std::string_view kPieces[] = {
    // Pieces of the extended formats: prefixes, separators, credential
    // words and random-looking runs.
    "ASIA", "glrt-", "hf_", "shpat_", "dapi", "SK", "AC", "NRAK-", "glc_", "A3-", "hvs.", "s.",
    ".atlasv1.", "pat.", "API-", "AQVN", "LTAI", "SG.", "dt0c01.", "pk.", "Q~", "|", "%2B", "%3D",
    "https://hooks.slack.com/services/", "/api/webhooks/", "T0ABCDEFG/", "api key", "secret ",
    "Token", "x7Kq9pZ2mN4bV8cX", "0a1b2c3d4e5f6a7b", "aB3dE5fG7hJ9kL1m", ":AAH", "123456789",
    // Tags and prompts.
    "<system-reminder>", "</system-reminder>", "<command-name>", "</COMMAND-NAME>",
    "<INSTRUCTIONS>", "</instructions>", "You are Codex,",
    "Knowledge cutoff:", "# AGENTS.md instructions for ",
    // Assets.
    "[Image #1: source: ", "[Tarn asset omitted: file", "[image: source: ", "]", "[",
    // Private keys.
    "-----BEGIN PRIVATE KEY-----", "-----END RSA PRIVATE KEY-----", "-----",
    // Secret names, assignments, options and openers.
    "token", "password", "pass", "api_key", "Set-Cookie", "sid", "DB_PASS", "secret", "--",
    "--token", "--api-key", ":", "=", "\"", "'", "|", ">-", "|+", "\\", "{", ": |", "=\\",
    // Authorization, keys, tokens, e-mail, opaque strings.
    "Bearer ", "Basic ", "sk-ant-", "ghp_", "xoxb-", "AKIA", "AIza", "ABCDEFGHIJKLMNOP",
    "abcdefghijklmnop", "eyJhbGciOiJIUzI1NiJ9", "eyJzdWIiOiIx", ".", "@", "example.com",
    "0123456789abcdef", "QUJDREVGR0hJSktMTU5P", "+/", "==", "_", "-",
    // Digits, phones and dates.
    "+1 ", "(555) ", "123-4567", "2024-01-15", "15.01.2024", "12", "9",
    // URLs and their parts.
    "http://", "https://", "HTTPS://", "a.b", "?", "#", "&q=", "%2F", "%25", "%3D", "%ab", "%C3",
    "%", "+", "[::1]", ":8080", "user:pw@",
    // Paths.
    "/", "~/", "./", "../", "C:\\", "\\\\", "file:/", "(", ")", ",", ";", "}", "<", ">",
    // Separators and line ends.
    " ", "  ", "\t", "\n", "\n  ", "\r\n", "\r", "\f", "\v",
    // Plain letters, inside and outside ASCII, and white space outside it.
    "x", "a", "caf\xC3\xA9", "\xE6\x97\xA5\xE6\x9C\xAC", "\xC5\xBF", "\xE2\x84\xAA", "\xC2\xA0",
    "\xE3\x80\x80", "\xC2\x85", "acme", "Tarn"};

// As long as the longest text the target takes of raw bytes.
constexpr std::size_t kMaxAssembledBytes = 65536;

std::string Assembled(std::string_view bytes) {
  std::string text;
  for (const char byte : bytes) {
    if (text.size() >= kMaxAssembledBytes) break;
    text += kPieces[static_cast<unsigned char>(byte) % std::size(kPieces)];
  }
  return text;
}

void RequireSameAsReference(std::string_view text, const RE2* literals,
                            tarn::clean::RuleSet rules) {
  const auto pipeline = tarn::clean::PreparePipeline(rules);
  if (!pipeline) tarn::fuzz::PropertyBroken("the pipeline prepares");
  Report real_report;
  const std::string real = (*pipeline)->Clean(text, literals, real_report).value_or(std::string());
  Report reference_report;
  const std::string reference =
      tarn::testing::ReferenceCleanText(text, literals, reference_report, rules);
  if (real != reference) tarn::fuzz::PropertyBroken("cleanText gives the reference's text");
  if (!(real_report == reference_report)) {
    tarn::fuzz::PropertyBroken("cleanText gives the reference's counts");
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  const RE2* literals = (data[0] & 1) != 0 ? &LiteralMatcher() : nullptr;
  const std::string_view bytes(reinterpret_cast<const char*>(data) + 1, size - 1);
  // The second bit picks the rule set: the extended rows are held to the
  // reference as the standard ones are.
  const auto rules =
      (data[0] & 2) != 0 ? tarn::clean::RuleSet::kExtended : tarn::clean::RuleSet::kStandard;
  RequireSameAsReference(tarn::fuzz::WellFormed(bytes), literals, rules);
  RequireSameAsReference(Assembled(bytes), literals, rules);
  return 0;
}
