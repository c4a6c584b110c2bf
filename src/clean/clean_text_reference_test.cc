// SPDX-License-Identifier: MIT
// cleanText held to the plain reference of the same stage table: the same
// text and the same counts, over texts chosen for the places where the
// optimised pipeline takes a short cut (a required literal missing, a
// secret match found across line ends, a path right after a URL, every
// possible lead character of a bare path) and over a few thousand texts
// assembled from pieces of every pattern family.
#include <gtest/gtest.h>
#include <re2/re2.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <iterator>
#include <memory>
#include <random>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "clean/candidate.h"
#include "clean/clean_text.h"
#include "clean/pipeline.h"
#include "testing/credential_formats.h"
#include "testing/reference_clean_text.h"
#include "testing/rule_pieces.h"
#include "testing/test_support.h"

namespace tarn::clean {
namespace {

// The caller's literal redactions as packet building compiles them: each
// quoted, the longest first, in one pattern matched leftmost-longest. "Tarn"
// reaches into the asset placeholder written the stage before.
std::unique_ptr<const RE2> CompileLiterals(std::vector<std::string_view> literals) {
  // Leftmost-longest matching makes the order of equally long entries
  // irrelevant.
  std::sort(literals.begin(), literals.end(),
            [](std::string_view a, std::string_view b) { return a.size() > b.size(); });
  std::string joined;
  for (const std::string_view literal : literals) {
    if (!joined.empty()) joined += '|';
    joined += RE2::QuoteMeta(literal);
  }
  RE2::Options options;
  options.set_log_errors(false);
  options.set_longest_match(true);
  return std::make_unique<const RE2>(joined, options);
}

const RE2& Literals() {
  static const std::unique_ptr<const RE2> matcher =
      CompileLiterals({"acme", "acme corp", "a.b", "caf\xC3\xA9", "/home/alice", "Tarn", "zq"});
  return *matcher;
}

// The text with line ends, control bytes and bytes outside ASCII escaped,
// so that a difference can be read and pasted back as a C++ literal.
std::string Printable(std::string_view text) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string out = "\"";
  for (const char c : text) {
    const auto byte = static_cast<unsigned char>(c);
    if (c == '\n') {
      out += "\\n";
    } else if (c == '\\' || c == '"') {
      out += '\\';
      out += c;
    } else if (byte < 0x20 || byte >= 0x7F) {
      out += "\\x";
      out += kHex[byte >> 4];
      out += kHex[byte & 0xF];
      out += "\"\"";  // ends the escape, so a hex digit after it stays a character
    } else {
      out += c;
    }
  }
  return out + "\"";
}

::testing::AssertionResult CleansLikeReference(std::string_view text, const RE2* literals,
                                               RuleSet rules = RuleSet::kStandard) {
  Report real_report;
  const Result<const Pipeline*> pipeline = PreparePipeline(rules);
  if (!pipeline) return ::testing::AssertionFailure() << pipeline.error()->Message();
  const std::string real =
      rules == RuleSet::kStandard
          ? cleanText(text, literals, real_report)
          : (*pipeline)->Clean(text, literals, real_report).value_or(std::string());
  Report reference_report;
  const std::string reference =
      tarn::testing::ReferenceCleanText(text, literals, reference_report, rules);
  if (real == reference && real_report == reference_report) return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure()
         << "\ninput:     " << Printable(text) << (literals != nullptr ? " with literals" : "")
         << (rules == RuleSet::kExtended ? " (extended)" : "") << "\ncleanText: " << Printable(real)
         << " " << ReportLine(real_report) << "reference: " << Printable(reference) << " "
         << ReportLine(reference_report);
}

// Each text is cleaned without and with the caller's literal matcher, by
// both rule sets.
void ExpectCleansLikeReference(std::string_view text) {
  for (const RuleSet rules : {RuleSet::kStandard, RuleSet::kExtended}) {
    EXPECT_TRUE(CleansLikeReference(text, nullptr, rules));
    EXPECT_TRUE(CleansLikeReference(text, &Literals(), rules));
  }
}

// Texts by stage, each group aimed at one stage's matches and short cuts;
// "ſ" (long s) and "K" (Kelvin sign) fold to s and k, so a pattern with the
// i flag matches them where no ASCII search for the letter would look.
constexpr std::string_view kStageTexts[] = {
    // Line ends and outer white space.
    "",
    " \t\n ",
    "a\r\nb\rc",
    "\r\r\n\n\rx\r",
    "\xC2\xA0\xE3\x80\x80x\xC2\x85",
    "\xEF\xBB\xBFx\xEF\xBB\xBF",
    "\v\fx\v\f",
    // Agent-internal tag blocks.
    "a <COMMAND-NAME>x</COMMAND-NAME> b",
    "before <system-reminder>open to the end\nof the text",
    "<system-reminder>a<command-name>b</command-name>c</system-reminder>d",
    "<system-reminder>a<system-reminder>b</system-reminder>c</system-reminder>",
    "<INSTRUCTIONS>\nx\n</instructions> y <environment_instructions>z",
    "<system-reminder x>a</system-reminder> <system-reminder >b",
    "x<local-command-stdout>\r\ny</local-command-stdout>z<local-command-caveat></"
    "local-command-caveat>",
    "<command-message>m</command-message><command-args>a</command-args><environment_context>e",
    "<\xC5\xBFystem-reminder>x</SYSTEM-REMINDER>y",
    "<command-name>a</command-name\n>b",
    "< system-reminder>a",
    // Prompts.
    "You are Codex, a model",
    "  \n You are Codex, x",
    "<system-reminder>a</system-reminder>\nYou are Codex, x",
    "<system-reminder>a</system-reminder>You are Codex, x",
    "# AGENTS.md instructions for ",
    "# AGENTS.md instructions for /repo",
    "knowledge cutoff: 2024",
    "Knowledge cutoff:",
    "x You are Codex,",
    // Attachment markers.
    "[Image #3: source: /tmp/x.png]",
    "[TARN ASSET OMITTED: Video clip] [tarn asset omitted: filename.txt]",
    "[Image: source: a]b[image #12: SOURCE: c][Image #: source: d]",
    "[Tarn asset omitted: audio",
    "[Image #3: source: a\nb]",
    "[Tarn asset omitted: Document]]",
    "[Tarn a\xC5\xBF\xC5\xBF"
    "et omitted: file]",
    "[[Image: source: x]]",
    "[Tarn asset omitted: image][Tarn asset omitted: picture]",
    // Literal redactions (applied in the runs with the literal matcher).
    "ACME acme acmecorp acme corp acme  corp",
    "a.b axb caf\xC3\xA9 CAF\xC3\x89 cafe",
    "cd /home/alice/x and /home/alicebob",
    "zqzqz token=zq",
    // Private keys.
    "-----BEGIN PRIVATE KEY-----\nMIIE\n-----END PRIVATE KEY-----",
    "x -----BEGIN RSA PRIVATE KEY-----\nabc",
    "-----begin openssh private key-----\nx\n-----END EC PRIVATE KEY-----tail",
    "-----BEGIN PUBLIC KEY-----\nx\n-----END PUBLIC KEY-----",
    "-----BEGIN ENCRYPTED PRIVATE KEY-----a-----END PRIVATE KEY----------BEGIN PRIVATE KEY-----b",
    "----BEGIN PRIVATE KEY----- -----BEGIN PRIVATE KEY ----- -----BEGIN  PRIVATE KEY-----x",
    "-----BEGIN PRIVATE \xE2\x84\xAA"
    "EY-----x",
    "-----BEGIN PRIVATE KEY-----\npassword: x\n-----END PRIVATE KEY-----\ntoken: y",
    // Secret lines and the value blocks they open.
    "x=1\npassword: |\n  a\n  b\nnext: 1",
    "api_key:\nvalue\n  more\nz",
    "token: abc\n  kept",
    "{\n  \"token\": {\n    \"a\": 1,\n    \"b\": 2\n  },\n  \"x\": 1\n}",
    "export API_KEY=\\\n  continued\nls",
    "pass: >-\n\n  a\n\nb",
    "\tkey: 1\n\tsecret: |\n\t\tv\n\t\tw\n\tnext",
    "a: 1\nsecret: |+\n  v\nb: >\n  c\ntoken: |-\n  d\nx: >+\n  e\nf",
    "password: [\n  1,\n  2\n]\nafter",
    "x\ntoken: |",
    "token: |\n  a\npassword=2\n  b\nc",
    "password: |\xC2\xA0\n  a\nb",
    "token:\n\xC2\x85\nvalue\n  more\nnext",
    "\xE3\x80\x80token: |\n  a\n\xE3\x80\x80  b\n\xE3\x80\x80"
    "c",
    "password: |\n\v\va\nb",
    "token: >\n \n\n  x\n\n\ny",
    // Secret matches that would reach across a line end in the whole text.
    "ok\ntoken: 1",
    "ok\n--token v",
    "token\n  --x",
    "a\n--password\n  v",
    "run --token",
    "run --token  value",
    "run --token\n  value",
    "run --token\tvalue",
    "token --\nx",
    "token\n--",
    "token \n--x",
    "x --\n--token v",
    "pass\n--token v",
    "token\f--x",
    "token\v--x",
    "token\n  --x token=1",
    "token\n  --password x",
    "token\n--token=1",
    "--token\n\nx",
    "--token\n  \n  x\n--api-key \n  y",
    "a_\ntoken=1",
    "--\npassword=1",
    "ab--token x",
    "x--token\nv",
    "\"token\"\n: 1",
    "token\n=1",
    "password\n:",
    // Secret names and near misses.
    "Set-Cookie: a\nDB_PASS=x\nuserpass=1\nuser_pass_file: f\ndatabase-url=x",
    "dsn: x\nsid=1\nPASSWORD=x\nthe token: is",
    "side=1\nSession ID: 1234\nthe password field",
    "token --x\n--password --x",
    "x-token: 1\nx_token = 1\nx.token: 1",
    "caf\xC3\xA9token=1 \xC3\xA9token=1",
    "pa\xC5\xBF\xC5\xBF: 1",
    "TO\xE2\x84\xAA"
    "EN: 1",
    "'api-key' : 1",
    "\"authorization\":\"Basic abc\"",
    "a=1 b:2 c--d",
    // Authorization, vendor keys, tokens, e-mail, opaque strings.
    "Bearer abcdef Bearer abcde",
    "basic\tQWxhZGRpbjpvcGVu xBearer abcdefgh",
    "Ba\xC5\xBFic abcdefgh",
    "sk-ant-abcdefghijklmnop sk-abcdefghijk sk-abcdefghijkl",
    "ghp_abcdefghijklmnopqrstuvwxyz0123456789 ghx_abcdefghijklmnop",
    "xoxb-123456789012-abc xoxc-123456789012-abc",
    "AKIAABCDEFGHIJKLMNOP akiaABCDEFGHIJKLMNOP",
    "AIzaSyA-abcdefghijklmnopqrstuvwxyz",
    "github_pat_11ABCDEFG0123456789_abc glpat-abcdefghijklmnopqrst",
    "npm_abcdefghijklmnopqrstuvwxyz whsec_abcdefghijklmn rk_test_abcdefghijklmn",
    "sk_live_abcdefghijkl\xC3\xA9 sk_test_abcdefghijk",
    "eyJhbGciOiJIUzI1NiJ9.eyJzdWIiOiIxIn0.sig eyJabc.d.e",
    "mail bob.smith+x@example.co.uk now, a@b.c",
    "bo\xC5\xBF@example.com user@exam\xE2\x84\xAAple.com",
    "0123456789abcdef0123456789abcdef 0123456789abcdef0123456789abcde",
    "QUJDREVGR0hJSktMTU5PUFFSU1RVVldYWVowMTIzNDU2Nzg5 abc/def+ghi=jkl_mno-pqr/stu+vwx=yz0",
    // Phone numbers and dates.
    "call +1 (555) 123-4567 today",
    "2024-01-15 15.01.2024 2024.01-15 1/2/2024",
    "12345678 123456789",
    "2024-01-15 10:30:00",
    "192.168.100.200 and 1.2.3.4.5.6",
    "+12345678 (555) 123 4567 555.123.4567x",
    "v1.2.3 build 20240115123456",
    // URLs.
    "see https://example.com/a?q=1 now",
    "http://user:pw@example.com/ and http://bob@example.com/x",
    "https://x.com/?a=%2541 https://x.com/?a=100%25 https://x.com/?q=a+b",
    "https://x.com/?a=%252525252541",
    "https://x.com/?next=http://y.com https://x.com/#/route",
    "(https://x.com/a).",
    "HTTPS://EXAMPLE.COM/x Http://a.b",
    "https://[::1]:8080/x https://[::1/x https://[fe80::1%25en0]/",
    "https://ex^ample.com https://x.com/%zz https://x.com:80x/",
    "https://x.com/?token=1",
    "https://x.com/#pass%3D1 https://x.com/?q=%2Fetc%2Fhosts",
    "https://x.com/?a=% https://x.com/?a=~%2F https://x.com/#%zz",
    "https://x.com/?q=a%3Ab https://x.com/?q=1:/x",
    "xhttps://a.b _https://a.b 1https://a.b",
    "https://a.b/123456789/x",
    // Queries and fragments that decode to bytes forming no character.
    "https://a.b/?q=/%ab https://a.b/#q=%2F%25ab https://a.b/?q=/%C3 https://a.b/?q=/%E2%82",
    "https://a.b/?x%ab%74oken=1 https://a.b/#x%ab%74oken=1 https://a.b/?q=%ab/x",
    "https://a.b/?q=%C3%A9/%ab https://a.b/?q=%ab",
    "https://a.b\x01/x",
    // Paths, and paths at the start of a stretch right after a URL.
    "path=/tmp/https://example.com",
    "/tmp/x https://a.b see /tmphttps://a.b",
    "https://a.b \"/x\" https://a.b'/x' https://a.b\"/x\"",
    "https://a.b /x https://a.b\n/x https://a.b\t~/x",
    "https://a.b</x https://a.b>../x https://a.b<\"C:\\x\"",
    "https://a.b'/x https://a.b'/x\n' https://a.b''",
    "cd ~/projects && ls ./src",
    "and/or 1/2 x = 3 /4",
    "open \"C:\\Users\\me\\x.txt\" now f('/etc/passwd')",
    "file:///etc/hosts (file://x) FILE:/x file:x",
    "\\\\server\\share a,/x;b {/x} [/x] =/x :/x ;/x >/x",
    "\"/x\n\" '/x '~/' ~/ ../ ./",
    "a ../x ..../x .../x ..\\x",
    "D:/x d:\\x 1:/x \xC5\xBF:/x \xE2\x84\xAA:\\x '\xC5\xBF:/x'",
    "\xC3\xA9/x \xC2\xA0/x \xC2\x85/x \xE3\x80\x80/x",
    "/x\n/y\n /z",
    "x /a<b /a>b /a'b /a\"b /a]b /a)b /a}b /a,b /a;b",
    // Dates beside phone-like runs.
    "2024-1-5 24-01-2024 2024/01/15 (2024-01-15) 12024-01-15 2024-001-15 2024-01-15-",
    "2024 01 15 2024-01-15 5551234567 1-2-3456 12.12.1212.",
    // Paths next to paths, and next to a quoted path's placeholder.
    "/a,/b;/c>/d=/e:/f /g",
    "'/a'/b \"/a\" /b '/a'\n/b ('/a'),/b",
    // Text left behind by a removed block: line ends at either end, and
    // matches that only the removal brings together.
    "a\n<system-reminder>x",
    "token:\n<system-reminder>x",
    "<command-name>x</command-name>\n  token: |\n    a\n  b",
    "token<command-name>x</command-name>: 1",
    "ey<command-name></command-name>JhbGciOiJIUzI1NiJ9.eyJzdWIiOiIx.sig",
    "---<command-name>x</command-name>--BEGIN PRIVATE KEY-----x",
    "bob<command-name>x</command-name>@example.com",
    "https:<command-name>x</command-name>//u@a.b/",
    "run -<command-name>x</command-name>-token v",
    "z<command-name>x</command-name>q 555<command-args></command-args>1234567",
    "~<command-name>x</command-name>/notes",
    // Many stages in one text.
    "<system-reminder>x</system-reminder>Hi, mail me at a@b.co or call 555-123-4567.\r\n"
    "token: abc\r\nSee https://x.com/a?b=c and ~/notes.\r\n[Image #1: source: /p.png]",
};

TEST(CleanTextReferenceTest, AgreesOnEveryStage) {
  for (const std::string_view text : kStageTexts) ExpectCleansLikeReference(text);
}

// The code point c, encoded.
std::string Encoded(char32_t c) {
  std::string out;
  if (c < 0x80) {
    out += static_cast<char>(c);
  } else {
    out += static_cast<char>(0xC0 | (c >> 6));
    out += static_cast<char>(0x80 | (c & 0x3F));
  }
  return out;
}

// Only ASCII white space, '"', '{', '(', '[', '=', ':', ',', ';' and '>'
// may stand in front of a bare path; every other character, those that look
// like white space included, keeps what follows it.
TEST(CleanTextReferenceTest, AgreesOnEveryLeadCharacterOfAPath) {
  for (char32_t c = 0; c < 0x100; ++c) {
    const std::string lead = Encoded(c);
    for (const std::string_view path : {"/x", "~/x", "C:\\x", "'/x'", "\"/x\""}) {
      const std::string tail = lead + std::string(path);
      for (const std::string_view before : {"", "a", "https://a.b", "https://a.b ", "x\n"}) {
        EXPECT_TRUE(CleansLikeReference(std::string(before) + tail, nullptr));
      }
    }
  }
}

// Texts of pieces drawn by a fixed generator, so that every run compares
// the same texts and a failure names its input.
class FragmentTexts {
 public:
  explicit FragmentTexts(std::uint32_t seed) : random_(seed) {}

  std::string Next(std::size_t max_pieces) {
    const std::size_t pieces = 1 + random_() % max_pieces;
    std::string text;
    for (std::size_t i = 0; i < pieces; ++i) {
      const std::vector<std::string>& all = tarn::testing::TextPieces();
      text += all[random_() % all.size()];
    }
    return text;
  }

 private:
  std::mt19937 random_;
};

TEST(CleanTextReferenceTest, AgreesOnGeneratedTexts) {
  constexpr int kShortTexts = 4000;
  constexpr int kLongTexts = 40;
  constexpr int kMostFailuresShown = 5;
  FragmentTexts texts(20240115);
  int failures = 0;
  const auto compare = [&](const std::string& text, const RE2* literals) {
    const ::testing::AssertionResult same = CleansLikeReference(text, literals);
    if (same) return;
    ++failures;
    if (failures <= kMostFailuresShown) ADD_FAILURE() << same.message();
  };
  for (int i = 0; i < kShortTexts; ++i) {
    compare(texts.Next(24), i % 3 == 0 ? &Literals() : nullptr);
  }
  // Long texts keep many matches of every stage in one pass.
  for (int i = 0; i < kLongTexts; ++i) compare(texts.Next(600), &Literals());
  EXPECT_EQ(failures, 0);
}

// Every synthetic credential format in every paste context, and the near
// misses that must stay: the extended rows against the reference.
TEST(CleanTextReferenceTest, AgreesOnEveryCredentialFormat) {
  for (const tarn::testing::CredentialFormat& format : tarn::testing::CredentialFormats()) {
    for (std::uint64_t seed = 1; seed <= 3; ++seed) {
      const tarn::testing::Credential credential = tarn::testing::MakeCredential(format, seed);
      for (const tarn::testing::PasteContext& context : tarn::testing::PasteContexts()) {
        std::string text(context.before);
        text += credential.text;
        text += context.after;
        EXPECT_TRUE(CleansLikeReference(text, nullptr, RuleSet::kExtended)) << format.name;
      }
      for (const tarn::testing::PasteContext& context : tarn::testing::WordedPasteContexts()) {
        std::string text(context.before);
        text += credential.text;
        text += context.after;
        EXPECT_TRUE(CleansLikeReference(text, nullptr, RuleSet::kExtended)) << format.name;
      }
    }
  }
  for (const std::string_view near_miss : tarn::testing::NearMisses()) {
    EXPECT_TRUE(CleansLikeReference(near_miss, nullptr, RuleSet::kExtended));
  }
}

// Every pasted file, command and sentence in every formatting, with its
// secret and without: the value rows against the reference.
TEST(CleanTextReferenceTest, AgreesOnEveryPastedFile) {
  for (const tarn::testing::PastedFile& file : tarn::testing::PastedFiles()) {
    for (const std::string_view formatting : tarn::testing::Formattings()) {
      for (std::uint64_t seed = 1; seed <= 2; ++seed) {
        const std::string text =
            tarn::testing::Formatted(formatting, tarn::testing::MakePastedFile(file, seed).text);
        EXPECT_TRUE(CleansLikeReference(text, nullptr, RuleSet::kExtended)) << file.name;
      }
      const std::string plain =
          tarn::testing::Formatted(formatting, tarn::testing::MakePlainFile(file, 1));
      EXPECT_TRUE(CleansLikeReference(plain, nullptr, RuleSet::kExtended)) << file.name;
    }
  }
}

}  // namespace
}  // namespace tarn::clean
