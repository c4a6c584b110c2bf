// SPDX-License-Identifier: MIT
#include "clean/url_redaction.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "clean/candidate.h"
#include "clean/url_parse.h"

namespace tarn::clean {
namespace {

struct CleanCase {
  std::string_view input;
  std::string_view want;
  std::int64_t redactions;
};

constexpr CleanCase kPathCases[] = {
    {"cd ~/projects && ls ./src", "cd [LOCAL_PATH] && ls [LOCAL_PATH]", 2},
    {"and/or 1/2 a / b", "and/or 1/2 a / b", 0},
    {"x = 3 /4", "x = 3 [LOCAL_PATH]", 1},
    // Quotes go with the path, spaces inside them included.
    {R"(open "C:\Users\me\x.txt" now)", "open [LOCAL_PATH] now", 1},
    {"f('/abs/p')", "f([LOCAL_PATH])", 1},
    {R"(cp "/a b" /c)", "cp [LOCAL_PATH] [LOCAL_PATH]", 2},
    // A quoted path ends on its line; a lone quote does not lead a bare one.
    {"'/no end\n/next", "'/no end\n[LOCAL_PATH]", 1},
    // The character in front survives; closing punctuation ends the path.
    {R"(see (file:///tmp/x), [\\srv\share]; k=..\up)",
     "see ([LOCAL_PATH]), [[LOCAL_PATH]]; k=[LOCAL_PATH]", 3},
    {"/etc/hosts at the start", "[LOCAL_PATH] at the start", 1},
    {"", "", 0},
};

TEST(CleanPathsTest, ReplacesQuotedAndBarePaths) {
  for (const CleanCase& c : kPathCases) {
    SCOPED_TRACE(c.input);
    Report report;
    EXPECT_EQ(cleanPaths(c.input, report), c.want);
    EXPECT_EQ(report.Redactions, c.redactions);
  }
}

constexpr CleanCase kUrlCases[] = {
    {"see https://example.com/docs?page=2#intro now",
     "see https://example.com/docs?page=2#intro now", 0},
    {"http://user:pw@example.com/x", "[REDACTED_URL]", 1},
    // What is left of a URL whose user information was an e-mail address.
    {"http://[REDACTED_EMAIL]/x", "[REDACTED_URL]", 1},
    {"get http://bad^host/ now", "get [REDACTED_URL] now", 1},
    {"https://api.example.com/v1?token=abc", "[REDACTED_URL]", 1},
    {"http://[2001:db8::1]:8080/status", "http://[2001:db8::1]:8080/status", 0},
    // Trailing punctuation stays part of a URL that is kept.
    {"(see https://example.com/a).", "(see https://example.com/a).", 0},
    // A kept URL is not searched for paths, though its own path looks like one.
    {"https://example.com/usr/lib", "https://example.com/usr/lib", 0},
    // A path ends where a URL begins, and one may follow a URL.
    {"path=/tmp/https://example.com/x", "path=[LOCAL_PATH]https://example.com/x", 1},
    {"https://example.com ./run.sh", "https://example.com [LOCAL_PATH]", 1},
    {"https://example.com>/etc/x", "https://example.com>[LOCAL_PATH]", 1},
    {"a http://x.com/?u=http://y.com and /etc/hosts then https://y.com",
     "a [REDACTED_URL] and [LOCAL_PATH] then https://y.com", 2},
    {"cd ~/projects && ls ./src", "cd [LOCAL_PATH] && ls [LOCAL_PATH]", 2},
};

TEST(CleanUrlsTest, KeepsSafeUrlsAndReplacesTheRest) {
  for (const CleanCase& c : kUrlCases) {
    SCOPED_TRACE(c.input);
    Report report;
    EXPECT_EQ(cleanURLs(c.input, report), c.want);
    EXPECT_EQ(report.Redactions, c.redactions);
  }
}

struct QueryCase {
  std::string_view url;
  bool unsafe;
};

constexpr QueryCase kQueryCases[] = {
    {"https://h.com/", false},
    {"https://h.com/?page=2#intro", false},
    {"https://h.com/?a=%2541", false},
    {"https://h.com/?a=100%25", true},
    {"https://h.com/?q=a+b", false},
    {"https://h.com/?q=caf%C3%A9", false},
    // A '%' encoded five times over is still there after four decodings.
    {"https://h.com/?p=%2525252525", true},
    {"https://h.com/?a=%zz", true},
    {"https://h.com/?next=%252Fhome", true},
    {"https://h.com/?u=http://evil.com", true},
    {"https://h.com/#/settings", true},
    {"https://h.com/?token=abc", true},
    {"https://h.com/?a=1#session_id=9", true},
    // Stray bytes after decoding count against the URL: a slash before one
    // is a path, and one in front of a secret name does not hide it.
    {"https://h.com/?a=/%FF", true},
    {"https://h.com/?%FFtoken=1", true},
    {"https://h.com/?a=%FF", false},
};

TEST(UnsafeQueryTest, JudgesDecodedQueryAndFragment) {
  for (const QueryCase& c : kQueryCases) {
    SCOPED_TRACE(c.url);
    const std::optional<ParsedURL> parsed = ParseURL(c.url);
    ASSERT_TRUE(parsed.has_value());
    EXPECT_EQ(unsafeQuery(*parsed), c.unsafe);
  }
}

}  // namespace
}  // namespace tarn::clean
