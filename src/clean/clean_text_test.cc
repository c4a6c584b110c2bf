// SPDX-License-Identifier: MIT
#include "clean/clean_text.h"

#include <gtest/gtest.h>
#include <re2/re2.h>

#include <cstdint>
#include <string>
#include <string_view>

namespace tarn::clean {
namespace {

struct Case {
  std::string_view text;
  std::string_view want;
  std::int64_t redactions = 0;
  std::int64_t omissions = 0;
  std::int64_t lossy = 0;
};

void ExpectCleaned(const Case& c, const RE2* literals = nullptr) {
  SCOPED_TRACE(c.text);
  Report report;
  report.Truncated = true;  // cleaning must leave the flag alone
  EXPECT_EQ(cleanText(c.text, literals, report), c.want);
  EXPECT_EQ(report.Redactions, c.redactions);
  EXPECT_EQ(report.Omissions, c.omissions);
  EXPECT_EQ(report.LossyConversions, c.lossy);
  EXPECT_TRUE(report.Truncated);
}

TEST(CleanTextTest, Stages) {
  const Case cases[] = {
      // Line ends and outer white space.
      {"", ""},
      {" \t\n\u3000\u0085 ", ""},
      {"a\r\nb\rc", "a\nb\nc"},
      {"a\r\r\nb", "a\n\nb"},
      {"\r\n  a b \r\n", "a b"},
      // Agent-internal blocks: removed, white space around them kept.
      {"a <COMMAND-NAME>x</COMMAND-NAME> b", "a  b", 0, 1},
      {"a<command-args>x</command-args>b<command-args>y</command-args>c", "abc", 0, 2},
      {"keep\n<system-reminder>\nhidden", "keep", 0, 1},
      {"<system-reminder>everything after", "", 0, 1},
      {"<system-reminder>a<command-name>b</command-name>c</system-reminder>d", "d", 0, 1},
      {"<system-reminder>a<system-reminder>b</system-reminder>c</system-reminder>",
       "c</system-reminder>", 0, 1},
      {"<system-reminder >x</system-reminder>", "<system-reminder >x</system-reminder>"},
      // Prompts and instruction files: judged after the trim and the block
      // removal, byte for byte.
      {"You are Codex, based on a large model.", ""},
      {" \n You are Codex, based on a large model.", ""},
      {"<system-reminder>r</system-reminder>You are Codex, hi", "", 0, 1},
      {"<system-reminder>r</system-reminder>\nYou are Codex, hi", "You are Codex, hi", 0, 1},
      {"# AGENTS.md instructions for /repo\n\nmail me@example.com", ""},
      {"# AGENTS.md instructions for ", "# AGENTS.md instructions for"},
      {"Knowledge cutoff: 2023-10", ""},
      {"knowledge cutoff: 2023-10", "knowledge cutoff: 2023-10"},
      // Attachment markers; the path inside never reaches the path stage.
      {"[Image #3: source: /tmp/x.png]", "[Tarn asset omitted: image]", 0, 0, 1},
      {"[TARN ASSET OMITTED: Video clip]", "[Tarn asset omitted: video]", 0, 0, 1},
      {"[tarn asset omitted: filename.txt]", "[Tarn asset omitted: file]", 0, 0, 1},
      {"see [image: source: a] and [Tarn asset omitted: Document]",
       "see [Tarn asset omitted: image] and [Tarn asset omitted: document]", 0, 0, 2},
      // More kinds than are kept between markers, each again after the
      // others: every marker keeps its own kind.
      {"[tarn asset omitted: Video] [image: source: a] [Tarn asset omitted: FILE x] "
       "[tarn asset omitted: audio] [Tarn asset omitted: document] [tarn asset omitted: Video] "
       "[Tarn asset omitted: FILE x] [image: source: a] [tarn asset omitted: audio]",
       "[Tarn asset omitted: video] [Tarn asset omitted: image] [Tarn asset omitted: file] "
       "[Tarn asset omitted: audio] [Tarn asset omitted: document] [Tarn asset omitted: video] "
       "[Tarn asset omitted: file] [Tarn asset omitted: image] [Tarn asset omitted: audio]",
       0, 0, 9},
      // Private keys go before their lines can be judged one by one.
      {"id_rsa:\n-----BEGIN RSA PRIVATE KEY-----\n"
       "MIIEowIBAAKCAQEA0Z3VS5JJcds3xfn/ygWyF8PbnGy0AHB7MhgHcTz6sE2I2yPB\n"
       "-----END RSA PRIVATE KEY-----",
       "id_rsa:\n[REDACTED_PRIVATE_KEY]", 1},
      // A secret line is one redaction, whatever it holds.
      {"password = Bearer abcdefgh sk-abcdefghijklmnop", "[REDACTED_SECRET_LINE]", 1},
      // The rules, in their order.
      {"use Bearer abcdef here", "use [REDACTED_AUTH] here", 1},
      {"use Bearer abcde here", "use Bearer abcde here"},
      {"Bearer sk-abcdefghijklmnop", "[REDACTED_AUTH]", 1},
      {"key sk-abcdefghijklmnop.", "key [REDACTED_KEY].", 1},
      {"jwt eyJhbGciOiJIUzI1NiJ9.eyJzdWIiOiIxIn0.c2lnbmF0dXJl", "jwt [REDACTED_TOKEN]", 1},
      {"1234567890123456789012345678901234567890", "[REDACTED_OPAQUE]", 1},
      // Phone numbers and the dates that look like them.
      {"call +1 (555) 123-4567 today", "call [REDACTED_PHONE] today", 1},
      {"2024-01-15", "2024-01-15"},
      {"15.01.2024", "15.01.2024"},
      {"2024.01-15", "2024.01-15"},
      {"15-1-2024", "15-1-2024"},
      {"12345678", "12345678"},
      {"123456789", "[REDACTED_PHONE]", 1},
      {"2024-01-15 10:30:00", "[REDACTED_PHONE]:30:00", 1},
      {"192.168.100.200", "[REDACTED_PHONE]", 1},
      {"1.2.3.4.5.6", "[REDACTED_PHONE]", 1},
      // URLs see what the earlier stages left of them.
      {"see https://example.com/items/123456789 now",
       "see https://example.com/items/[REDACTED_PHONE] now", 1},
      {"ok\nopen https://example.com/cb?token=abc123 now\nbye", "ok\n[REDACTED_SECRET_LINE]\nbye",
       1},
      {"see http://alice@example.com/x", "see [REDACTED_URL]", 2},
      // Case-insensitive patterns fold letters the Unicode way: KELVIN SIGN
      // is a k and LONG S an s. The prompt test compares bytes.
      {"us\u212Aer@example.com", "[REDACTED_EMAIL]", 1},
      {"to\u212Aen: abc", "[REDACTED_SECRET_LINE]", 1},
      {"<\u017Fystem-reminder>x</system-reminder>y", "y", 0, 1},
      {"\u212Anowledge cutoff: x", "\u212Anowledge cutoff: x"},
  };
  for (const Case& c : cases) ExpectCleaned(c);
}

// A literal matcher as packet building makes it: alternatives of quoted
// texts, longest match first.
RE2 LiteralMatcher(std::string_view pattern) {
  RE2::Options options;
  options.set_longest_match(true);
  options.set_log_errors(false);
  return RE2(pattern, options);
}

TEST(CleanTextTest, LiteralRedactions) {
  const RE2 literals = LiteralMatcher("abc|ab|x\\.png|alice");
  ASSERT_TRUE(literals.ok());
  const Case cases[] = {
      {"abcd ab", "[REDACTED]d [REDACTED]", 2},
      // After the attachment markers: the marker has already lost its path.
      {"[Image #3: source: /tmp/x.png]", "[Tarn asset omitted: image]", 0, 0, 1},
      // Before the rules: what is left of an address is no address.
      {"mail alice@example.com", "mail [REDACTED]@example.com", 1},
      // A dropped prompt counts nothing.
      {"You are Codex, alice", ""},
  };
  for (const Case& c : cases) ExpectCleaned(c, &literals);
}

TEST(CleanTextTest, ShellSession) {
  ExpectCleaned({
      .text = "$ cd ~/projects/tarn && ls ./src\n"
              "clean  common  packet\n"
              "$ export GITHUB_TOKEN=ghp_abcdefghijklmnopqrstuvwx\n"
              "$ git log -1 --format=%H\n"
              "4b825dc642cb6eb9a060e54bf8d69288fbee4904\n"
              "$ ssh deploy@build.example.net 'tail -n 2 /var/log/app.log'\n"
              "2024-01-15 10:30:00 GET https://example.com/api/items?page=2 200\n"
              "2024-01-15 10:30:01 key sk-live0123456789abcdef sent to ops@example.org\n",
      .want = "$ cd [LOCAL_PATH] && ls [LOCAL_PATH]\n"
              "clean  common  packet\n"
              "[REDACTED_SECRET_LINE]\n"
              "$ git log -1 --format=%H\n"
              "[REDACTED_OPAQUE]\n"
              "$ ssh [REDACTED_EMAIL] 'tail -n 2 [LOCAL_PATH]'\n"
              "[REDACTED_PHONE]:30:00 GET https://example.com/api/items?page=2 200\n"
              "[REDACTED_PHONE]:30:01 key [REDACTED_KEY] sent to [REDACTED_EMAIL]",
      .redactions = 10,
  });
}

TEST(CleanTextTest, YamlConfig) {
  ExpectCleaned({
      .text = "# deploy settings\n"
              "server:\n"
              "  host: db.internal.example.com\n"
              "  port: 5432\n"
              "  password: |\n"
              "    hunter2\n"
              "    hunter3\n"
              "  admin_email: admin@example.com\n"
              "  tls_key: |\n"
              "    -----BEGIN EC PRIVATE KEY-----\n"
              "    MHcCAQEEIBkg\n"
              "    -----END EC PRIVATE KEY-----\n"
              "  log_file: /var/log/app.log\n"
              "  callback: https://hooks.example.com/notify?channel=ops#/settings\n",
      .want = "# deploy settings\n"
              "server:\n"
              "  host: db.internal.example.com\n"
              "  port: 5432\n"
              "[REDACTED_SECRET_LINE]\n"
              "  admin_email: [REDACTED_EMAIL]\n"
              "  tls_key: |\n"
              "    [REDACTED_PRIVATE_KEY]\n"
              "  log_file: [LOCAL_PATH]\n"
              "  callback: [REDACTED_URL]",
      .redactions = 5,
  });
}

TEST(CleanTextTest, StackTrace) {
  ExpectCleaned({
      .text = R"(Traceback (most recent call last):
  File "/home/alice/app/main.py", line 42, in <module>
    resp = client.get("https://api.example.com/v2/users/123456789?expand=all")
  File "C:\Users\alice\app\client.py", line 7, in get
    raise HTTPError(url)
requests.exceptions.HTTPError: 401 Client Error for url: https://alice:s3cret@api.example.com/login
<system-reminder>The user may be watching.</system-reminder>)",
      .want = R"(Traceback (most recent call last):
  File [LOCAL_PATH], line 42, in <module>
    resp = client.get("https://api.example.com/v2/users/[REDACTED_PHONE]?expand=all")
  File [LOCAL_PATH], line 7, in get
    raise HTTPError(url)
requests.exceptions.HTTPError: 401 Client Error for url: [REDACTED_URL])",
      .redactions = 5,
      .omissions = 1,
  });
}

// Inputs reach 4 MiB; a stage that copied or rescanned per match would not
// finish.
TEST(CleanTextTest, LargeTextWithManyMatches) {
  constexpr std::string_view kLine = "x 123456789 y@example.com <command-name>z</command-name>\n";
  std::string text;
  while (text.size() + kLine.size() <= 4 * 1024 * 1024) text += kLine;
  const std::int64_t lines = static_cast<std::int64_t>(text.size() / kLine.size());
  Report report;
  const std::string cleaned = cleanText(text, nullptr, report);
  EXPECT_EQ(report.Redactions, 2 * lines);
  EXPECT_EQ(report.Omissions, lines);
  EXPECT_TRUE(cleaned.starts_with("x [REDACTED_PHONE] [REDACTED_EMAIL] \nx "));
}

}  // namespace
}  // namespace tarn::clean
