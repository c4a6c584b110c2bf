// SPDX-License-Identifier: MIT
// The stage tables of both rule sets. Each rule is declared once here:
// literal-led rules as their alternatives (head, RE2 around it, examples),
// from which their patterns, witnesses, reach and skip literals are
// generated (rule_declaration.h); the others as a pattern built from class
// texts, the reach sets built from the same texts, hand witnesses and
// examples. The build proves every row against its examples
// (rule_proof.h).
#include <array>
#include <initializer_list>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "clean/credential_rows.h"
#include "clean/pipeline.h"
#include "clean/placeholders.h"
#include "clean/randomness.h"
#include "clean/rule_declaration.h"

namespace tarn::clean {
namespace {

// A webhook URL is an unsafe URL like any other.
constexpr std::string_view kWebhookPlaceholder = kUrlPlaceholder;

std::string Str(std::string_view text) { return std::string(text); }

// ---------------------------------------------------------------------------
// Agent tag blocks

std::string TagStageName(std::string_view tag) { return "tag:" + Str(tag); }

// text with its first k or s (either case) written as the non-ASCII letter
// that folds to it; text itself when it has neither.
std::string WithFoldedLetter(std::string_view text) {
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (c == 'k' || c == 'K' || c == 's' || c == 'S') {
      return Str(text.substr(0, i)) + Str(c == 'k' || c == 'K' ? kKelvinSign : kLongS) +
             Str(text.substr(i + 1));
    }
  }
  return Str(text);
}

std::string Upper(std::string_view text) {
  std::string upper(text);
  for (char& c : upper) {
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  }
  return upper;
}

// The block of one agent tag: from the opening tag to the first closing tag
// of the same name, or to the end of the text when none follows. The name
// goes in unchanged: letters, '-' and '_' match themselves.
PatternRow TagBlockRow(std::string_view tag) {
  const std::string name(tag);
  return DeclaredRow(
      TagStageName(tag), "",
      {.flags = "(?is)",
       .head_case = HeadCase::kFolded,
       .alternatives = {{"<" + name + ">",
                         ".*?(?:</" + name + ">|$)",
                         {"x<" + name + ">y\nz</" + name + "> w", "<" + Upper(name) + ">unclosed",
                          "<" + WithFoldedLetter(name) + "></" + name + ">"}}}});
}

// ---------------------------------------------------------------------------
// Attachment markers and private keys

PatternRow AssetRow() {
  return DeclaredRow(
      "asset", "",
      {.flags = "(?i)",
       .head_case = HeadCase::kFolded,
       .alternatives = {
           {"[Tarn asset omitted: ",
            R"((file|image|document|video|audio)(?:[^\]\r\n]*)\])",
            {"[Tarn asset omitted: file]", "[TARN ASSET OMITTED: Video clip]",
             "[tarn asset omitted: filename.txt]",
             "[Tarn a" + Str(kLongS) + "set omitted: image x]"}},
           {"[Image",
            R"((?: #[0-9]+)?: source: [^\]\r\n]*\])",
            {"[Image #3: source: /tmp/x.png]", "[image: source: b]", "[IMAGE #12: SOURCE: c]"}}}});
}

// A PEM block whose label ends in PRIVATE KEY, up to the first end boundary
// of the same shape, or to the end of the text when none follows.
PatternRow PrivateKeyRow() {
  return DeclaredRow(
      "private-key", kPrivateKeyPlaceholder,
      {.flags = "(?is)",
       .head_case = HeadCase::kFolded,
       .alternatives = {{"-----BEGIN ",
                         "[a-z ]*PRIVATE KEY-----.*?(?:-----END [a-z ]*PRIVATE KEY-----|$)",
                         {"-----BEGIN RSA PRIVATE KEY-----\nMIIE\n-----END RSA PRIVATE KEY-----",
                          "-----begin openssh private key-----\nb3Bl\n",
                          "-----BEGIN PRIVATE KEY-----x-----END EC PRIVATE KEY----- y"}}}});
}

// ---------------------------------------------------------------------------
// Secret lines

// A line that assigns a credential to a name that marks it, or passes it to
// such a command-line option.
constexpr std::string_view kSecretAssignment =
    R"((?i)(^|[^a-z0-9_-])(--)?["']?([a-z0-9_-]*(token|secret|password|passwd|passphrase|passcode|api[_-]?key|authorization|cookie)[a-z0-9_-]*|pass|(?:db|ssh|pg|mysql|mfa|otp|auth|login|sudo|proxy|app|service|account|user|admin)[_-]?pass(?:[_-](?:b64|file|path|value|secret))?|pgpassfile|database[_-]?url|redis[_-]?url|dsn|session[_-]?id|sid)["']?[ \t]*(:|=|\s+--))";

constexpr std::string_view kSecretFlag =
    R"((?i)(?:^|\s)--(?:[a-z0-9_-]*(?:token|secret|password|passwd|passphrase|api[_-]?key)[a-z0-9_-]*)\s+\S)";

// The keywords of which every secret name holds one; "pass" stands for
// every name spelled with it.
constexpr std::array<std::string_view, 6> kSecretFlagWords = {"token",  "secret",  "pass",
                                                              "apikey", "api_key", "api-key"};
constexpr std::array<std::string_view, 13> kSecretNameWords = {
    "authorization", "cookie",    "database_url", "database-url", "databaseurl",
    "redis_url",     "redis-url", "redisurl",     "dsn",          "session_id",
    "session-id",    "sessionid", "sid"};

template <typename Texts>
std::vector<std::string> Folded(const Texts& texts) {
  std::vector<std::string> witnesses;
  for (const std::string_view text : texts) witnesses.push_back(FoldedWitness(text));
  return witnesses;
}

// A secret line names its secret before ':', '=' or an option's "--"; the
// line is what the stage judges, so the witnesses need no reach.
PatternRow SecretAssignmentRow() {
  std::vector<std::string> words = Folded(kSecretFlagWords);
  for (std::string& word : Folded(kSecretNameWords)) words.push_back(std::move(word));
  return {"secret-assignment",
          Str(kSecretAssignment),
          kSecretLinePlaceholder,
          {":", "=", "--"},
          {std::move(words), Reach{}, Reach{}},
          {"password: x",     "  TOKEN=1",
           "x-api-key: v",    "APIKEY=1",
           "api_key = 2",     "pa" + Str(kLongS) + "sword: x",
           "DB_PASS=2",       "'secret' : 3",
           "run --token --x", "Authorization: Basic",
           "Set-Cookie: a=b", "database_url=x",
           "DATABASE-URL=x",  "databaseurl: x",
           "redis_url=x",     "redis-url=x",
           "REDISURL=x",      "dsn=x",
           "session_id=x",    "session-id = x",
           "sessionid: x",    "sid=1"}};
}

PatternRow SecretFlagRow() {
  return {"secret-flag",
          Str(kSecretFlag),
          kSecretLinePlaceholder,
          {"--"},
          {Folded(kSecretFlagWords), Reach{}, Reach{}},
          {"run --token abc", "--password x", "x --api-key v", "--APIKEY v", "--api_key v",
           "--client-secret s", "--pa" + Str(kLongS) + "sword x"}};
}

// ---------------------------------------------------------------------------
// Single-token rules

PatternRow AuthorizationRow() {
  return DeclaredRow(
      "auth", kAuthPlaceholder,
      {.flags = "(?i)",
       .head_case = HeadCase::kFolded,
       .opening = R"(\b)",
       .alternatives = {{"Bearer", "", {"Authorization: Bearer abcdefgh", "BEARER a.b~c+/="}},
                        {"Basic",
                         "",
                         {"basic QWxhZGRpbjpvcGVu", "Ba" + Str(kLongS) + "ic abcdef"}}},
       .closing = R"(\s+[a-z0-9._~+/=-]{6,})"});
}

// Vendor API keys by their published prefixes: OpenAI (and Anthropic's
// longer form), Stripe secret and restricted keys (live and test), Stripe
// webhook secrets, npm, GitLab personal tokens, the five GitHub token kinds,
// GitHub fine-grained tokens, the five Slack token kinds, Google API keys and
// AWS access key IDs.
PatternRow VendorKeyRow() {
  // Twelve key characters, the fewest a key has.
  const std::string body = "Ab3_-Cd4Ef5G";
  const auto prefix = [&](std::string head, std::string after = "") {
    return Alternative{head, std::move(after), {"use " + head + body + " now"}};
  };
  Alternative openai = prefix("sk-", "(?:ant-)?");
  openai.examples.push_back("sk-ant-api03-abcdefghijklmnop.");
  return DeclaredRow("vendor-key", kKeyPlaceholder,
                     {.opening = R"(\b)",
                      .alternatives = {openai,
                                       prefix("sk_live_"),
                                       prefix("sk_test_"),
                                       prefix("rk_live_"),
                                       prefix("rk_test_"),
                                       prefix("whsec_"),
                                       prefix("npm_"),
                                       prefix("glpat-"),
                                       prefix("ghp_"),
                                       prefix("gho_"),
                                       prefix("ghu_"),
                                       prefix("ghs_"),
                                       prefix("ghr_"),
                                       prefix("github_pat_"),
                                       prefix("xoxb-"),
                                       prefix("xoxp-"),
                                       prefix("xoxa-"),
                                       prefix("xoxr-"),
                                       prefix("xoxs-"),
                                       prefix("AIza"),
                                       prefix("AKIA")},
                      .closing = R"([A-Za-z0-9_-]{12,}\b)"});
}

PatternRow JsonWebTokenRow() {
  return DeclaredRow(
      "jwt", kTokenPlaceholder,
      {.opening = R"(\b)",
       .alternatives = {{"eyJ",
                         R"([A-Za-z0-9_-]{10,}\.[A-Za-z0-9_-]+\.[A-Za-z0-9_-]+\b)",
                         {"eyJhbGciOiJIUzI1NiJ9.eyJzdWIiOiIx.c2ln", "x eyJ0123456789.a.b_-"}}}});
}

// The classes an e-mail address is built from: the local part, the domain
// and the top-level domain.
constexpr std::string_view kEmailLocal = "a-z0-9._%+-";
constexpr std::string_view kEmailDomain = "a-z0-9.-";
constexpr std::string_view kEmailTop = "a-z";

PatternRow EmailRow() {
  const std::string source = R"((?i)\b[)" + Str(kEmailLocal) + "]+@[" + Str(kEmailDomain) +
                             R"(]+\.[)" + Str(kEmailTop) + R"(]{2,}\b)";
  const std::string bytes = ReachBytes({kEmailLocal, "@", kEmailDomain, ".", kEmailTop}, true);
  return {
      "email",
      source,
      kEmailPlaceholder,
      {},
      {{LiteralWitness("@")}, Reach{kUnbounded, bytes}, Reach{kUnbounded, bytes}},
      {"mail me@example.com", "A.B@x.io",
       "AbCdEfGhIjKlMnOpQrStUvWxYz0123456789._%+-@Sub-0123456789.abcdefghijklmnopqrstuvwxyz.Io",
       "a%b+c@EXAMPLE.COM", Str(kLongS) + "am" + Str(kKelvinSign) + "@" + Str(kLongS) + "ub.org",
       "x@ABCDEFGHIJKLMNOPQRSTUVWXYZ.ab",
       // Every byte either side of the '@' can hold.
       "a" + TextOfEveryByte(kEmailLocal) + Str(kLongS) + Str(kKelvinSign) +
           "ABCDEFGHIJKLMNOPQRSTUVWXYZ@" + TextOfEveryByte(kEmailDomain) + Str(kLongS) +
           Str(kKelvinSign) + "ABCDEFGHIJKLMNOPQRSTUVWXYZ.io"}};
}

// The classes of the opaque rule's two runs.
constexpr std::string_view kHexClass = "a-fA-F0-9";
constexpr std::string_view kBase64Class = "A-Za-z0-9_+/=-";
constexpr std::size_t kShortestHexRun = 32;
constexpr std::size_t kShortestBase64Run = 40;

PatternRow OpaqueRow() {
  const std::string source = R"(\b(?:[)" + Str(kHexClass) + "]{" + std::to_string(kShortestHexRun) +
                             ",}|[" + Str(kBase64Class) + "]{" +
                             std::to_string(kShortestBase64Run) + R"(,}))" + R"(\b)";
  const std::string bytes = ReachBytes({kHexClass, kBase64Class});
  return {"opaque",
          source,
          kOpaquePlaceholder,
          {},
          {{},
           Reach{kUnbounded, bytes},
           Reach{kUnbounded, bytes},
           {Run{ReachBytes({kHexClass}), kShortestHexRun},
            Run{ReachBytes({kBase64Class}), kShortestBase64Run}}},
          {"0123456789abcdef0123456789ABCDEF", "x " + std::string(kShortestBase64Run, 'Q') + " y",
           "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789_+/=-",
           "--" + std::string(kShortestHexRun, 'f') + "==",
           // Runs of exactly the shortest length that together hold every
           // byte of the run: without any one of them, one is too short.
           "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmn", "opqrstuvwxyz_+/=-0123456789ABCDEFGHIJKLM"}};
}

// A phone-like run: an optional '+', a digit, seven or more of the middle
// class, a final digit. A match lies inside a run of these bytes and starts
// with '+' or a digit: it is tried at those alone, never at the blanks and
// brackets that start many runs (an indented block is a run of blanks).
constexpr std::string_view kPhoneMiddle = "0-9 ().-";
constexpr std::string_view kPhoneStarts = "+0-9";
constexpr std::size_t kShortestPhone = 9;

PatternRow PhoneRow() {
  const std::string source = R"((?:\+?[0-9][)" + Str(kPhoneMiddle) + "]{" +
                             std::to_string(kShortestPhone - 2) + ",}[0-9])";
  const std::string bytes = ReachBytes({"+", "0-9", kPhoneMiddle});
  return {"phone",
          source,
          kPhonePlaceholder,
          {"0", "1", "2", "3", "4", "5", "6", "7", "8", "9"},
          {{}, Reach{0}, Reach{kUnbounded, bytes}, {Run{bytes, kShortestPhone, Str(kPhoneStarts)}}},
          {"call +1 (555) 123-4567 today", "123456789", "2024-01-15 10:30:00", "1.2.3.4.5.6",
           "+12 (345) 678.90", "+1(2) .-34",
           // A match starting with each digit.
           "012345678,123456789,234567890,345678901,456789012,567890123,678901234,789012345,"
           "890123456,901234567"}};
}

// The two numeric date shapes a phone-like run may have and stay.
// Every date holds one of its separators, which a phone number written
// with blanks and brackets alone does not: such a run is not asked.
PatternRow DateRow() {
  return {"date",
          R"(^(?:[0-9]{4}[-./][0-9]{1,2}[-./][0-9]{1,2}|[0-9]{1,2}[-./][0-9]{1,2}[-./][0-9]{4})$)",
          "",
          {"-", ".", "/"},
          {},
          {"2024-01-15", "15.01.2024", "2024/1/5", "2024.1/5"}};
}

// ---------------------------------------------------------------------------
// URLs and paths

// What ends a URL, and what ends a bare path: white space, angle brackets,
// quotes, and for a path the closing brackets and separators after it.
constexpr std::string_view kUrlTailClass = R"(^\t\n\f\r <>"')";
constexpr std::string_view kPathTailClass = R"(^\t\n\f\r <>"'\])},;)";
// Every URL starts with "http" and its 's' or the ':' after it: a match is
// tried where one starts, which finds its end in one pass.
PatternRow UrlRow() {
  return DeclaredRow(
      "url", kUrlPlaceholder,
      {.flags = "(?i)",
       .head_case = HeadCase::kFolded,
       .opening = R"(\b)",
       .alternatives = {{"http",
                         "s?://[" + Str(kUrlTailClass) + "]+",
                         {"https://u:p@example.com/x?q=1", "see HTTP://EXAMPLE.com/a ok",
                          "http" + Str(kLongS) + "://x.io/y",
                          "http://a" + TextOfEveryByte(kUrlTailClass),
                          "https://caf\xC3\xA9.example/\xE6\x97\xA5"},
                         {},
                         {},
                         "s:"}},
       .after = {kUnbounded, ReachBytes({kUrlTailClass})}});
}

// The openings of a local path: a file URL, the home folder, a relative or
// absolute path, a drive letter, a network share.
PatternRow QuotedPathRow() {
  std::vector<Alternative> alternatives;
  for (const std::string quote : {"\"", "'"}) {
    const std::string body = "[^" + quote + R"(\n]*)" + quote;
    const auto opening = [&](std::string_view head, std::string_view example) {
      alternatives.push_back({quote + Str(head), body, {quote + Str(example) + quote + " x"}});
    };
    opening("file:/", "FILE:///tmp/a");
    opening("~/", "~/x");
    opening("../", "../a");
    opening("..\\", "..\\a");
    opening("./", "./src");
    opening(".\\", ".\\src");
    opening("/", "/etc/passwd");
    // A drive letter is a class, so it is witnessed as one, with the two
    // non-ASCII letters that fold to k and s.
    alternatives.push_back(
        {quote,
         R"([a-z]:[/\\])" + body,
         {quote + "C:\\Users\\me" + quote, quote + "d:/x" + quote,
          quote + Str(kLongS) + ":\\x" + quote, quote + Str(kKelvinSign) + ":/x" + quote},
         "",
         {LiteralWitness(quote) + R"([a-zA-Z]:[/\\])",
          LiteralWitness(quote + Str(kLongS)) + R"(:[/\\])",
          LiteralWitness(quote + Str(kKelvinSign)) + R"(:[/\\])"}});
    opening("\\\\", "\\\\server\\share");
  }
  PatternRow row = DeclaredRow(
      "quoted-path", kPathPlaceholder,
      {.flags = "(?i)", .head_case = HeadCase::kFolded, .alternatives = std::move(alternatives)});
  // The path stage skips stretches without a slash or a backslash.
  row.required = {"/", "\\"};
  return row;
}

// Every bare path holds a slash or a backslash at most six bytes in (a
// lead byte and "file:").
PatternRow BarePathRow() {
  const std::string source =
      R"((?im)(^|[\s"{(\[=:,;>])(?:file:/+|~/|\.{1,2}[/\\]|/|[a-z]:[/\\]|\\\\)[)" +
      Str(kPathTailClass) + "]+";
  return {
      "bare-path",
      source,
      kPathPlaceholder,
      {"/", "\\"},
      {{}, Reach{6}, Reach{kUnbounded, ReachBytes({kPathTailClass})}, {Run{R"(/\\)", 1}}},
      {"cd ~/x && ls ./src", "x=/y", "C:\\Users\\me", " file:///tmp/a", "\\\\server\\share",
       "(../a)", "\tFiLe:/tmp", ">" + Str(kLongS) + ":/x", "/a" + TextOfEveryByte(kPathTailClass)}};
}

// A decoded query or fragment that names a secret: the secret-line rule's
// assignment pattern, judged on the query alone, with no witnesses (it runs
// only on the queries of URLs).
PatternRow QuerySecretRow() {
  return {"query-secret",
          Str(kSecretAssignment),
          "",
          {},
          {},
          {"token=abc", "a=1&password=x", "x=1#api_key=2", "sid=4"}};
}

// ---------------------------------------------------------------------------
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

// The bytes an extended key or token can hold, its remains of the
// standard stages' placeholders included.
constexpr std::string_view kExtendedBytes = R"(A-Za-z0-9_~.:+/=%\[\]\-)";

const std::string kHex32 = "0123456789abcdef0123456789ABCDEF";

// Vendor keys with a prefix of their own that the standard list lacks, or
// that a separator cuts into runs too short for the opaque rule. A body of
// open length runs to the end of its characters, trailing hyphens
// included; a body of bounded length must end at a word boundary. No format
// here carries a checksum a pattern can verify (those that have one use
// CRC-32 or bech32), so each is held to its prefix, alphabet and length.
//
// Each vendor's formats are a row of their own: a text builds and searches
// only the rows whose heads it holds, and a small automaton per vendor stays
// within RE2's cache where one union of every format keeps building states
// on text that nearly matches many of them. The rows keep the order of the
// formats, and the stage takes the earliest match of any row, the first row
// winning at one start, as a search of their union would.
std::vector<PatternRow> ExtendedKeyRows() {
  const std::string hex32 = HexRun(32);
  const std::string opaque(kOpaqueRemains);
  const std::string phone(kPhoneRemains);
  const std::string word_start = R"(\b)";
  std::vector<PatternRow> rows;
  std::vector<Alternative> alternatives;
  // Closes the row of the formats added since the last one; lead is how
  // far its matches start ahead of their heads.
  const auto vendor = [&](std::string_view name, std::size_t lead = 0) {
    rows.push_back(
        DeclaredRow("extended-key:" + Str(name), kKeyPlaceholder,
                    {.alternatives = std::move(alternatives),
                     .before = lead == 0 ? Reach{0, {}} : Reach{lead, Str(kExtendedBytes)},
                     .after = {kUnbounded, Str(kExtendedBytes)}}));
    alternatives.clear();
  };
  const auto add = [&](std::string head, std::string body, std::vector<std::string> examples,
                       std::string lead = R"(\b)") {
    alternatives.push_back(
        {std::move(head), std::move(body), std::move(examples), std::move(lead)});
  };
  // AWS access key IDs of other kinds than AKIA: temporary (ASIA), IAM
  // entities and AWS-internal ones.
  for (const std::string_view aws :
       {"ASIA", "ABIA", "ACCA", "AGPA", "AIDA", "AROA", "AIPA", "ANPA", "ANVA", "APKA"}) {
    add(Str(aws), R"([A-Z2-7]{16}\b)", {Str(aws) + "ABCDEFGHIJKLMN27"});
  }
  vendor("aws");
  // Alibaba Cloud AccessKey IDs and Yandex Cloud API keys.
  add("LTAI", R"([A-Za-z0-9]{12,20}\b)", {"LTAI5tAbCdEfGhIj", "LTAI5tAbCdEfGhIjKlMnOpQr"});
  add("AQVN", R"([A-Za-z0-9_-]{33,38}\b)", {"AQVNabcdefghijklmnopqrstuvwxyz0123456"});
  vendor("alibaba-yandex");
  // Azure AD client secrets: three characters, a digit, "Q~" and 31 to 34
  // more, with '~' and '.' among them. Its own examples put every character
  // a secret can hold before and after its marker, since its row's reach
  // sets are proven on them alone.
  constexpr std::string_view kAzureClass = "A-Za-z0-9_~.-";
  std::vector<std::string> azure = {"abc1Q~abcdefghijklmnopqrstuvwxyz~.-_0",
                                    "_~.2Q~ABCDEFGHIJKLMNOPQRSTUVWXYZ01234",
                                    "-Zz5Q~abcdefghijklmnopqrstuvwxyz~.-_0"};
  const std::string every_azure = TextOfEveryByte(kAzureClass) + TextOfEveryByte(kAzureClass);
  for (std::size_t at = 0; at < every_azure.size() / 2; at += 3) {
    azure.push_back(every_azure.substr(at, 3) + std::to_string(at % 10) + "Q~" +
                    every_azure.substr(at, 31));
  }
  add("Q~", "[" + Str(kAzureClass) + "]{31,34}", std::move(azure),
      "[" + Str(kAzureClass) + "]{3}[0-9]");
  vendor("azure", 4);
  // Databricks personal access tokens.
  add("dapi", hex32 + "(?:-[0-9])?", {"dapi" + kHex32, "dapi" + kHex32 + "-2"});
  vendor("databricks");
  // Google OAuth client secrets.
  add("GOCSPX-", R"([A-Za-z0-9_-]{24,28}\b)", {"GOCSPX-abcdefghijklmnopqrstuvwx"});
  vendor("google");
  // Terraform Cloud tokens: 14 characters, ".atlasv1." and the rest.
  add(".atlasv1.", "(?:[A-Za-z0-9_=-]{60,70}|" + opaque + ")",
      {"abcdefghijklmn.atlasv1." + std::string(60, 'x'), "ABCDEFGHIJKLMN.atlasv1.[REDACTED_OPAQUE]",
       "opqrstuvwxyz01.atlasv1.[REDACTED_OPAQUE]", "OPQRSTUVWXYZ23.atlasv1.[REDACTED_OPAQUE]",
       "456789abcdefgh.atlasv1.[REDACTED_OPAQUE]"},
      R"(\b[A-Za-z0-9]{14})");
  vendor("terraform", 14);
  // 1Password secret keys.
  add("A3-",
      R"([A-Z0-9]{6}-(?:[A-Z0-9]{11}|[A-Z0-9]{6}-[A-Z0-9]{5})-[A-Z0-9]{5}-[A-Z0-9]{5}-[A-Z0-9]{5}\b)",
      {"A3-ABC123-ABCDEFGHIJK-ABCDE-ABCDE-ABCDE", "A3-ABC123-ABCDEF-ABCDE-ABCDE-ABCDE-ABCDE"});
  vendor("1password");
  // GitLab tokens other than personal ones: runner, deploy, feed, feature
  // flag, incoming mail, OAuth, build, trigger, agent; with the routable
  // tail when they have one.
  for (const std::string_view gitlab : {"glrt-", "gldt-", "glft-", "glffct-", "glimt-", "glsoat-",
                                        "glcbt-", "glptt-", "gloas-", "glagent-"}) {
    add(Str(gitlab), R"([A-Za-z0-9_-]{20,}(?:\.[0-9a-z]{2}\.[0-9a-z]{7,9})?)",
        {Str(gitlab) + "abcdefghijklmnopqrst", Str(gitlab) + "abcdefghijklmnopqrst.01.abcdefghi"});
  }
  // The runner registration token's prefix ends in seven digits, which the
  // body's digits can extend to a phone-like run.
  add("GR1348941", "[A-Za-z0-9_-]{12,}", {"GR1348941abcdefghijkl"}, word_start);
  // Witnessed with the placeholder's first bytes: the scanner would look
  // behind every whole placeholder for the two letters.
  alternatives.push_back({"GR[REDACTED_PHONE]",
                          "[A-Za-z0-9_-]{12,}",
                          {"GR[REDACTED_PHONE]abcdefghijkl"},
                          word_start,
                          {R"(GR\[RED)"}});
  vendor("gitlab");
  // The routable tail of a personal token whose head the standard rule
  // took, with the hyphens its word boundary left behind.
  add("[REDACTED_KEY]", R"(-*\.[0-9a-z]{2}\.[0-9a-z]{7,9}\b)",
      {"[REDACTED_KEY].01.abcdefghi", "[REDACTED_KEY]--.0a.abcdefg"}, "");
  // Every key the standard rule took leaves its placeholder: only one with
  // the tail's hyphen or dot after it is a witness.
  alternatives.back().follow = "-.";
  vendor("gitlab-routable-tail");
  // Octopus Deploy API keys.
  add("API-", R"([A-Z0-9]{26}\b)", {"API-ABCDEFGHIJKLMNOPQRSTUVWXYZ"});
  vendor("octopus");
  // Harness personal and service account tokens: "pat." or "sat.", 22
  // characters, '.', 24 hexadecimal digits, '.', 20 more. The phone stage
  // may have taken digits across the dots, so the parts are held to their
  // alphabet and overall length only.
  for (const std::string_view harness : {"pat.", "sat."}) {
    add(Str(harness), "(?:[A-Za-z0-9_.-]|" + phone + "){40,}",
        {Str(harness) + "abcdefghijklmnopqrstuv.0123456789abcdef01234567.abcdefghijklmnopqrst",
         Str(harness) + "abcdefghijklmnopqrstuv.[REDACTED_PHONE]abcdef0123.abcdefghijklmnopqrst"});
  }
  vendor("harness");
  // Infracost API keys.
  add("ico-", R"([A-Za-z0-9]{32}\b)", {"ico-" + kHex32});
  vendor("infracost");
  // Hugging Face user and organisation tokens.
  add("hf_", R"([A-Za-z]{34}\b)", {"hf_abcdefghijklmnopqrstuvwxyzABCDEFGH"});
  add("api_org_", R"([A-Za-z]{34}\b)", {"api_org_abcdefghijklmnopqrstuvwxyzABCDEFGH"});
  vendor("huggingface");
  // Shopify access tokens, custom and private app tokens, shared secrets.
  for (const std::string_view shopify : {"shpat_", "shpca_", "shppa_", "shpss_"}) {
    add(Str(shopify), hex32, {Str(shopify) + kHex32});
  }
  vendor("shopify");
  // Square access tokens.
  add("sq0atp-", R"([A-Za-z0-9_-]{20,22}\b)", {"sq0atp-abcdefghijklmnopqrstuv"});
  vendor("square");
  // Twilio API keys and account SIDs: two capital letters, common in any
  // text, before 32 hexadecimal digits; witnessed with the first four of
  // them, or with fewer and what the phone stage left of the rest. The
  // scanner is far quicker on the first when the first digit's lower and
  // upper cases are witnesses of their own (on text dense with capitals and
  // digits it otherwise follows every "AC" with an automaton: 44 million
  // instructions on witnesses-4m), and on the second when it holds the
  // placeholder's "[RED", not its bracket alone (it would look behind every
  // bracket of a text full of placeholders).
  const std::vector<std::string> twilio = {R"((?:SK|AC)[0-9a-f][0-9a-fA-F]{3})",
                                           R"((?:SK|AC)[A-F][0-9a-fA-F]{3})",
                                           R"((?:SK|AC)[0-9a-fA-F]{0,3}\[RED)"};
  alternatives.push_back({"SK",
                          hex32,
                          {"SK" + kHex32, "SKF" + kHex32.substr(1), "SK0a1[REDACTED_PHONE]abcdef"},
                          word_start,
                          twilio});
  alternatives.push_back(
      {"AC", hex32, {"AC" + kHex32, "AC[REDACTED_PHONE]0a1bcdef"}, word_start, twilio});
  vendor("twilio");
  // SendGrid API keys: "SG.", 22 characters, '.', 43 more.
  add("SG.", R"([A-Za-z0-9_-]{22}\.(?:[A-Za-z0-9_-]|)" + opaque + ")+",
      {"SG.abcdefghijklmnopqrstuv.abcdefghijklmnopqrstuvwxyz0123456789ABCDEFG",
       "SG.abcdefghijklmnopqrstuv.[REDACTED_OPAQUE]",
       "SG.abcdefghijklmnopqrstuv.%[REDACTED_OPAQUE]"});
  vendor("sendgrid");
  // New Relic user and browser keys.
  add("NRAK-", R"([A-Z0-9]{27}\b)", {"NRAK-ABCDEFGHIJKLMNOPQRSTUVWXYZ0"});
  add("NRJS-", HexRun(19), {"NRJS-0123456789abcdef012"});
  vendor("new-relic");
  // Grafana Cloud tokens.
  add("glc_", R"([A-Za-z0-9+/]{32,}={0,2})", {"glc_" + kHex32 + "+/=="});
  vendor("grafana");
  // Dynatrace tokens: "dt0c01.", 24 characters, '.', 64 more. Digits at the
  // start of the first part join the prefix's "01." in a phone-like run.
  add("dt0c",
      R"((?:01\.[A-Z0-9]{24}|)" + phone + R"([A-Z0-9]{8,23})\.(?:[A-Z0-9]{64}|)" + opaque + ")",
      {"dt0c01.ABCDEFGHIJKLMNOPQRSTUVWX." + std::string(64, 'A'),
       "dt0c[REDACTED_PHONE]ABCDEFGHIJKL.[REDACTED_OPAQUE]"});
  vendor("dynatrace");
  // Mapbox public and secret tokens: a JSON body after "pk." or "sk.", then
  // '.' and the signature; witnessed with the body's first characters (or
  // the opaque remains of it), since "pk." alone is common in code.
  const std::vector<std::string> mapbox = {R"([ps]k\.(?:eyJ|[+/=%\[\-]))"};
  for (const std::string_view head : {"pk.", "sk."}) {
    alternatives.push_back({Str(head),
                            R"((?:eyJ[A-Za-z0-9_-]+|)" + opaque + R"()\.[A-Za-z0-9_-]{20,})",
                            {Str(head) + "eyJ1IjoiYWJj.abcdefghijklmnopqrstuv",
                             Str(head) + "[REDACTED_OPAQUE].abcdefghijklmnopqrstuv"},
                            word_start,
                            mapbox});
  }
  vendor("mapbox");
  return rows;
}

// Bot and session tokens that separators cut into runs too short for the
// opaque rule, each replaced by the token placeholder. A row per format,
// in this order: the stage's earliest-match rule makes of them what one
// search of their union would (the first format that matches at the
// earliest start), and each small automaton stays warm in RE2's cache,
// where their union, with its many bounded repetitions, kept building new
// states on text dense with near matches.
std::vector<PatternRow> ExtendedTokenRows() {
  const std::string opaque(kOpaqueRemains);
  const std::string phone(kPhoneRemains);
  // The escapes of '+', '/' and '=', the base64 characters a URL cannot
  // carry as they are.
  const std::string escape = "%(?:2[BbFf]|3[Dd])";
  const std::string escape_or_run = "(?:[A-Za-z0-9]|" + escape + "|" + opaque + ")";
  const Reach either_side{kUnbounded, Str(kExtendedBytes)};
  // What a Discord token's parts, and a Twitter bearer token with the
  // remains of the opaque rule, are made of: all that a match holds on
  // either side of its witness.
  const Reach discord_part{kUnbounded, "A-Za-z0-9_-"};
  const Reach twitter_bytes{kUnbounded, R"(A-Za-z0-9_%+/=\[\]\-)"};
  const std::string letters_and_digits =
      "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
  const auto token = [&](std::string name, std::string source, std::string_view required,
                         std::vector<std::string> witnesses, std::vector<std::string> examples,
                         Reach before, Reach after) {
    return PatternRow{"extended-token:" + name,
                      std::move(source),
                      kTokenPlaceholder,
                      {required},
                      {std::move(witnesses), std::move(before), std::move(after)},
                      std::move(examples)};
  };
  std::vector<PatternRow> rows;
  // Discord bot tokens: three base64 parts joined by dots. Witnessed with
  // the middle part between its dots and the end of the part before (a
  // dotted name in code has the dots, rarely a long first part).
  rows.push_back(token("discord",
                       R"(\b[MNO][A-Za-z0-9_-]{23,25}\.[A-Za-z0-9_-]{6}\.[A-Za-z0-9_-]{27,38}\b)",
                       ".", {R"([A-Za-z0-9_\-]{12}\.[A-Za-z0-9_\-]{6}\.)"},
                       {"MTIzNDU2Nzg5MDEyMzQ1Njc4.Gh1jKl.abcdefghijklmnopqrstuvwxyz0123456789",
                        "Mtuvwxyz0123456789ABCDEF.abcdef.KMQSUVXYZ-_0123456789abcdefghi",
                        "M-_uvwxyz0123456789ABCDE.abcdef.KMQSUVXYZ-_0123456789abcdefghi",
                        "MabcdefghijklmnopqrstuvwX.abcdef.LWLWLWLWLWLWLWLWLWLWLWLWLWLW",
                        // Last parts that together hold every character.
                        "MabcdefghijklmnopqrstuvwX.abcdef.ABCDEFGHIJKLMNOPQRSTUVWXYZabcdef",
                        "MabcdefghijklmnopqrstuvwX.abcdef.-_ghijklmnopqrstuvwxyz0123456789"},
                       discord_part, discord_part));
  // Tokens whose first part, ahead of the twelve characters the witness
  // holds, runs through every character such a part can hold.
  const std::string part = letters_and_digits + "_-";
  for (std::size_t at = 0; at < part.size(); at += 12) {
    const std::string ahead = (part + part).substr(at, 12);
    rows.back().examples.push_back("N" + ahead +
                                   "xxxxxxxxxxxx.abcdef.abcdefghijklmnopqrstuvwxyzAB");
  }
  // Telegram bot tokens: the bot's number, ':' and 35 characters. A number
  // of nine digits or more is [REDACTED_PHONE] by now, and so is any such
  // run in the secret. Witnessed with the number and the ':' after it, or
  // the phone remains of it: a token is tried where its number starts.
  rows.push_back(token(
      "telegram", R"((?:\b[0-9]{8,10}|)" + phone + R"():(?:[A-Za-z0-9_-]|)" + phone + "){27,35}",
      ":", {R"([0-9]{8,10}:)", R"(\[REDACTED_PHONE\]:)"},
      {"12345678:AAabcdefghijklmnopqrstuvwxyz012345",
       "[REDACTED_PHONE]:AAabcdefghijklmnopqrstuvwxyz0[REDACTED_PHONE]",
       "9876543210:AAKMQSUVXYZ-_abcdefghijklmnopqrst"},
      Reach{0}, either_side));
  // HashiCorp Vault tokens of the older kind, witnessed whole, and tried
  // where one starts.
  rows.push_back(token("vault", R"(\bs\.[A-Za-z0-9]{24}\b)", ".", {R"(s\.[A-Za-z0-9]{24})"},
                       {"s.abcdefghijklmnopqrstuvwx"}, Reach{0}, either_side));
  // Twitter bearer tokens: a run of 'A's, then letters, digits and percent
  // escapes, of which the opaque rule may have taken the longer stretches.
  // Witnessed with the percent escape every one holds.
  rows.push_back(
      token("twitter",
            "(?:\\bA{20,}|" + opaque + ")" + escape_or_run + "*" + escape + escape_or_run + "*",
            "%", {R"(%(?:2[BbFf]|3[Dd]))"},
            {"AAAAAAAAAAAAAAAAAAAAAabc%2Bdef%3Dghi", "[REDACTED_OPAQUE]%2fabc",
             "/[REDACTED_OPAQUE]%2Fabc%3DKMQ", "-[REDACTED_OPAQUE]%2Fabc%[REDACTED_OPAQUE]",
             "+=%[REDACTED_OPAQUE]%2Fabc", "AAAAAAAAAAAAAAAAAAAAA%2F+/=[REDACTED_OPAQUE]",
             // Every byte a token holds, after its escape and before it.
             "AAAAAAAAAAAAAAAAAAAAA%2F" + letters_and_digits + "+/=%-[REDACTED_OPAQUE]",
             "+/=%-[REDACTED_OPAQUE]" + letters_and_digits + "%2F"},
            twitter_bytes, twitter_bytes));
  return rows;
}

// Webhook URLs, whose path is the secret: anyone who has one can post.
// Standard cleaning keeps them, as URLs without credentials or sensitive
// parameters. What a webhook URL holds before its host's witness (the
// scheme and a subdomain), and what ends it.
constexpr std::string_view kWebhookLeadClass = "a-z0-9-";
constexpr std::string_view kWebhookTailClass = R"(^\t\n\f\r <>"'`)";

PatternRow WebhookRow() {
  const std::string label = "[" + Str(kWebhookLeadClass) + "]+";
  return DeclaredRow(
      "webhook-url", kWebhookPlaceholder,
      {.opening = "https?://",
       .alternatives =
           {{"hooks.slack.com/",
             "(?:services|workflows|triggers)/",
             {"https://hooks.slack.com/services/T0AB/B0CD/abcdefghijklmnop",
              "http://hooks.slack.com/workflows/x", "https://hooks.slack.com/triggers/y"}},
            {"discord.com/api/webhooks/",
             "",
             {"https://discord.com/api/webhooks/12345678/abcdefgh",
              "https://x-1.discord.com/api/webhooks/1/a",
              "https://abcdefghijklmnopqrstuvwxyz-0123456789.discord.com/api/webhooks/1/a"},
             "(?:" + label + R"(\.)?)"},
            {"discordapp.com/api/webhooks/",
             "",
             {"https://discordapp.com/api/webhooks/1/a",
              "https://ptb.discordapp.com/api/webhooks/1/a"},
             "(?:" + label + R"(\.)?)"},
            {".webhook.office.com/webhookb2/",
             "",
             {"https://a-b0.webhook.office.com/webhookb2/x@y/IncomingWebhook/z"},
             label},
            {"outlook.office.com/webhook/", "", {"https://outlook.office.com/webhook/abc"}},
            {"hooks.zapier.com/hooks/catch/",
             "",
             {"https://hooks.zapier.com/hooks/catch/1/abc",
              "https://hooks.zapier.com/hooks/catch/" + TextOfEveryByte(kWebhookTailClass)}}},
       .closing = "[" + Str(kWebhookTailClass) + "]+",
       .before = {kUnbounded, ReachBytes({"https:/", kWebhookLeadClass, "."})},
       .after = {kUnbounded, ReachBytes({kWebhookTailClass})}});
}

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

// ---------------------------------------------------------------------------
// The tables

StageRow Replace(std::string name, Counter counter, PatternRow pattern) {
  return {std::move(name), Step::kReplace, counter, {std::move(pattern)}};
}

std::vector<StageRow> StandardStages() {
  std::vector<StageRow> stages;
  stages.push_back({"line-ends", Step::kLineEnds, Counter::kRedactions, {}});
  for (const std::string_view tag : kAgentTags) {
    stages.push_back(Replace(TagStageName(tag), Counter::kOmissions, TagBlockRow(tag)));
  }
  stages.push_back({"prompt", Step::kPromptDrop, Counter::kOmissions, {}});
  stages.push_back(
      {"assets", Step::kAssets, Counter::kLossyConversions, {AssetRow()}, kAssetOpening});
  stages.push_back({"literals", Step::kLiterals, Counter::kRedactions, {}, kLiteralPlaceholder});
  stages.push_back(Replace("private-key", Counter::kRedactions, PrivateKeyRow()));
  stages.push_back({"secret-lines",
                    Step::kSecretLines,
                    Counter::kRedactions,
                    {SecretAssignmentRow(), SecretFlagRow()}});
  stages.push_back(Replace("rule:auth", Counter::kRedactions, AuthorizationRow()));
  stages.push_back(Replace("rule:vendor-key", Counter::kRedactions, VendorKeyRow()));
  stages.push_back(Replace("rule:jwt", Counter::kRedactions, JsonWebTokenRow()));
  // E-mail, opaque strings, phone numbers and URLs with paths are witness
  // segments of their own, each scanned for when its stage comes: they hold
  // the most witnesses of a technical text (every '@', every long run, every
  // run of digits, every slash), and a text dense with credentials would
  // otherwise move their hits through the edits of every stage before them
  // (see prefilter.h).
  stages.push_back(Replace("rule:email", Counter::kRedactions, EmailRow()));
  stages.back().opens_segment = true;
  stages.push_back(Replace("rule:opaque", Counter::kRedactions, OpaqueRow()));
  stages.back().opens_segment = true;
  stages.push_back({"phones", Step::kPhones, Counter::kRedactions, {PhoneRow(), DateRow()}});
  stages.back().opens_segment = true;
  stages.push_back({"urls",
                    Step::kURLs,
                    Counter::kRedactions,
                    {UrlRow(), QuotedPathRow(), BarePathRow(), QuerySecretRow()}});
  stages.back().opens_segment = true;
  stages.push_back({"trim", Step::kTrim, Counter::kRedactions, {}});
  return stages;
}

// The standard stages, then the extended rows, then the final trim: every
// standard redaction happens first and unchanged, and the extended rows can
// only take more. The extended rows are a witness segment of their own:
// their witnesses, words as common as "key" and "token" among them, are
// looked for once the standard stages have run, and the standard stages
// scan with the standard rule set's own databases.
std::vector<StageRow> ExtendedStages() {
  std::vector<StageRow> stages = StandardStages();
  StageRow trim = std::move(stages.back());
  stages.pop_back();
  // One pass finds keys (a row per vendor), tokens and webhook URLs alike,
  // each replaced by its own placeholder.
  StageRow formats{"extended:formats", Step::kReplaceLeftmost, Counter::kRedactions,
                   ExtendedKeyRows()};
  for (PatternRow& row : ExtendedTokenRows()) formats.patterns.push_back(std::move(row));
  formats.patterns.push_back(WebhookRow());
  formats.opens_segment = true;
  stages.push_back(std::move(formats));
  // The credential word folds case, so no literal is certain.
  stages.push_back({"extended:near-credential-word",
                    Step::kNearCredentialWord,
                    Counter::kRedactions,
                    {{"credential-word",
                      Str(kCredentialWord),
                      "",
                      {},
                      {},
                      {"my token:", "API_KEY", "apiKey", "the Passwords", "[REDACTED_AUTH]"}},
                     {"random-run",
                      RandomRunPattern(),
                      kOpaquePlaceholder,
                      {},
                      {},
                      {"x7Kq9pZ2mN4bV8cX", "aB3dE5fG7hJ9kL1mN0pQ"}}}});
  // Passwords, hashes and private keys as files, commands and sentences
  // give them; after the credential-word stage, so that their placeholders
  // do not make the next line count as naming a credential.
  for (StageRow& stage : CredentialStages()) stages.push_back(std::move(stage));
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
