// SPDX-License-Identifier: MIT
#include "clean/secret_lines.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <string_view>

#include "clean/candidate.h"

namespace tarn::clean {
namespace {

struct RedactCase {
  std::string_view name;
  std::string_view text;
  std::string_view want;
  std::int64_t redactions;
};

constexpr RedactCase kRedactCases[] = {
    // Nothing to redact.
    {"empty text", "", "", 0},
    {"blank lines only", "\n  \n\t\n", "\n  \n\t\n", 0},
    {"names that do not qualify", "side=1\nSession ID: 1234\nthe password field",
     "side=1\nSession ID: 1234\nthe password field", 0},
    {"option without a value", "run --token", "run --token", 0},

    // Secret names, each followed by ':' or '=' and a value; the value may be
    // empty, and the name may stand inside a sentence.
    {"secret names",
     "Set-Cookie: a=b\nDB_PASS=x\nuserpass=x\nuser_pass_file: /f\ndatabase-url=x\ndsn: x\n"
     "sid=1\nPASSWORD: x\nthe token: was shown",
     "[REDACTED_SECRET_LINE]\n[REDACTED_SECRET_LINE]\n[REDACTED_SECRET_LINE]\n"
     "[REDACTED_SECRET_LINE]\n[REDACTED_SECRET_LINE]\n[REDACTED_SECRET_LINE]\n"
     "[REDACTED_SECRET_LINE]\n[REDACTED_SECRET_LINE]\n[REDACTED_SECRET_LINE]",
     9},
    // U+212A KELVIN SIGN folds to k.
    {"kelvin sign folds", "to\u212Aen: x", "[REDACTED_SECRET_LINE]", 1},
    {"options", "run --token  v\ntoken --x\n--password --x",
     "[REDACTED_SECRET_LINE]\n[REDACTED_SECRET_LINE]\n[REDACTED_SECRET_LINE]", 3},

    // A match of the whole text across a line feed is not a match of a line.
    {"assignment across lines", "token\n--x", "token\n--x", 0},
    {"option value on the next line", "--token\n  value", "--token\n  value", 0},
    {"both across lines", "--token \n--x", "--token \n--x", 0},
    {"hint then real match", "token \n--password x\nz", "token \n[REDACTED_SECRET_LINE]\nz", 1},

    // Block scalars: deeper lines go, the first line no deeper stays.
    {"yaml block scalar", "x=1\npassword: |\n  a\n  b\nnext: 1",
     "x=1\n[REDACTED_SECRET_LINE]\nnext: 1", 1},
    {"blank lines go with the block", "pass: >-\n\n  a\n\nb", "[REDACTED_SECRET_LINE]\nb", 1},
    {"tab indentation", "\tsecret: |+\n\t\tx\n\t\ty\n\tnext: 1",
     "[REDACTED_SECRET_LINE]\n\tnext: 1", 1},
    // The no-break space is 2 bytes, so two spaces are not deeper.
    {"indentation counts bytes", "\u00A0pass: |\n   deeper\n  same",
     "[REDACTED_SECRET_LINE]\n  same", 1},
    {"block runs to the end", "a\ntoken: >\n  x\n\n", "a\n[REDACTED_SECRET_LINE]", 1},

    // Assignment openers: the next non-blank line is the value whatever its
    // indentation, then deeper lines follow.
    {"value on the next line", "api_key:\nvalue\n  more\nz", "[REDACTED_SECRET_LINE]\nz", 1},
    {"blank lines before the value", "token=\n\n\nvalue\nz", "[REDACTED_SECRET_LINE]\nz", 1},
    {"backslash continuation", "export API_KEY=\\\n  abc\nls", "[REDACTED_SECRET_LINE]\nls", 1},
    {"json object", "{\n  \"token\": {\n    \"a\": 1,\n    \"b\": 2\n  },\n  \"x\": 1\n}",
     "{\n[REDACTED_SECRET_LINE]\n  },\n  \"x\": 1\n}", 1},
    {"opener as last line", "a\nsecret=", "a\n[REDACTED_SECRET_LINE]", 1},

    // No opener: the next line stays even when deeper.
    {"value on the same line", "token: abc\n  indented", "[REDACTED_SECRET_LINE]\n  indented", 1},
    // Swallowed lines are not judged; the line that ends a block is.
    {"swallowed secret not counted", "password: |\n  token: x\nz", "[REDACTED_SECRET_LINE]\nz", 1},
    {"block ended by a secret line", "a_token: |\n  x\nsid=3",
     "[REDACTED_SECRET_LINE]\n[REDACTED_SECRET_LINE]", 2},
};

TEST(RedactLinesTest, Cases) {
  for (const RedactCase& c : kRedactCases) {
    SCOPED_TRACE(c.name);
    Report report;
    EXPECT_EQ(redactLines(c.text, report), c.want);
    EXPECT_EQ(report, (Report{.Redactions = c.redactions}));
  }
}

// Inputs reach 4 MiB, as many short lines or as one long line.
TEST(RedactLinesTest, LargeTexts) {
  std::string many;
  std::string want;
  for (int i = 0; i < 50000; ++i) {
    many += "a: 1\ntoken: x\n";
    want += "a: 1\n[REDACTED_SECRET_LINE]\n";
  }
  Report report;
  EXPECT_EQ(redactLines(many, report), want);
  EXPECT_EQ(report.Redactions, 50000);

  const std::string long_line = std::string(4 << 20, 'x') + " --api-key v";
  report = Report{};
  EXPECT_EQ(redactLines(long_line, report), "[REDACTED_SECRET_LINE]");
  EXPECT_EQ(report.Redactions, 1);
}

}  // namespace
}  // namespace tarn::clean
