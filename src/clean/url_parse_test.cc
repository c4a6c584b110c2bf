// SPDX-License-Identifier: MIT
#include "clean/url_parse.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <string_view>

namespace tarn::clean {
namespace {

// Table-driven tests that feed literal inputs to ParseURL and QueryUnescape and compare the
// results with expected values. Each table is walked by one loop that puts the current input into
// any failure message. A separate test checks where the raw query points in memory, which
// comparing text cannot show. The tests share no mutable state, so they can run in any order.
struct ParseCase {
  std::string_view url;
  // When false, the loop stops at this check, so such rows leave the remaining fields at their
  // defaults.
  bool parses;
  bool has_user_info = false;
  // Empty stands both for a URL without '?' and for one with nothing after it, since ParsedURL
  // does not tell the two apart.
  std::string_view raw_query = "";
  std::string_view fragment = "";
};

// A \x escape in a literal takes in every hex digit that follows it. The rows therefore put a
// character such as 'z', '/' or '.' after one; an 'a' there would change the byte being tested.
constexpr ParseCase kParseCases[] = {
    // Query and fragment split; the query is kept raw and untested.
    {"http://example.com/a?x=1&y=%zz#top", true, false, "x=1&y=%zz", "top"},
    {"HTTPS://Example.COM", true},
    {"http://host?x/y?z", true, false, "x/y?z"},
    {"http://host/p#a?b", true, false, "", "a?b"},
    {"ftp://host/", false},
    // The fragment is decoded once and keeps its '+'.
    {"http://h/#a+b%20c%2541", true, false, "", "a+b c%41"},
    {"http://h/#%zz", false},
    {"http://h/#50%", false},
    {"http://h/#%4", false},
    // Control bytes fail only before the fragment.
    {"http://h/a\x01z", false},
    {"http://h/?q=\x7f", false},
    {"http://h\x1f/", false},
    {"http://h/#a\x01z", true, false, "", "a\x01z"},
    // Path escapes must be complete.
    {"http://h/a%2Fb", true},
    {"http://h/a%2", false},
    {"http://h/100%", false},
    // User information: anything before the last '@' of the authority.
    {"http://user:pw@host/", true, true},
    {"http://a@b@host/", true, true},
    {"http://us[er@host/", true, true},
    {"http://user@ho[st/", false},
    {"http://host/a@b", true, false},
    {"http://host?to=a@b", true, false, "to=a@b"},
    // Empty host.
    {"http://", true},
    {"http:///path", true},
    {"http://?q", true, false, "q"},
    // IPv6 literals, zones and ports.
    {"http://[::1]/", true},
    {"http://[::]", true},
    {"http://[::1]:8080/x", true},
    {"http://[::1]:", true},
    {"http://[::1]x", false},
    {"http://[::1]:8a", false},
    {"http://[::1]]", false},
    {"http://[::1", false},
    {"http://[fe80::1%25eth0]:80/", true},
    {"http://[fe80::1%25en%C3%A9]", true},
    {"http://[fe80::1%25en%41]", false},
    {"http://[fe80::1%eth0]", false},
    {"http://[fe80::1%25]", false},
    {"http://[fe80::1%25a:b]", false},
    {"http://[1:2:3:4:5:6:7:8]", true},
    {"http://[1:2:3:4:5:6:7::]", true},
    {"http://[1:2:3:4:5:6:7]", false},
    {"http://[1:2:3:4:5:6:7:8:9]", false},
    {"http://[1:2:3:4:5:6:7:8::]", false},
    {"http://[1::2::3]", false},
    {"http://[:1::]", false},
    {"http://[1:::2]", false},
    {"http://[12345::]", false},
    {"http://[g::1]", false},
    {"http://[::ffff:192.0.2.1]", true},
    {"http://[1:2:3:4:5:6:192.0.2.1]", true},
    {"http://[1:2:3:4:5:6:7:192.0.2.1]", false},
    {"http://[::192.0.2.256]", false},
    {"http://[::192.0.2.01]", false},
    {"http://[::192.0.2]", false},
    {"http://[192.0.2.1::]", false},
    {"http://[]", false},
    {"http://[v1.x]", false},
    // '[' elsewhere in the host; ']' alone is an allowed byte.
    {"http://ex[ample.com/", false},
    {"http://example.com[", false},
    {"http://example.com]", true},
    // Colons: only what follows the last one is tested.
    {"http://a:b:80/", true},
    {"http://host:/", true},
    {"http://a:80:b/", false},
    {"http://host:8x", false},
    // Host escapes: '%' itself or a byte above 0x7F only.
    {"http://a%25b/", true},
    {"http://caf%C3%A9.com/", true},
    {"http://caf\xc3\xa9.com/", true},
    {"http://%41.com/", false},
    {"http://a%7F/", false},
    {"http://a%2/", false},
    // Host bytes.
    {"http://a!$&()*+,;=_~-.b/", true},
    {"http://a\\b/", false},
    {"http://a^b/", false},
    {"http://a`b/", false},
    {"http://a{b/", false},
    {"http://a|b/", false},
    {"http://a}b/", false},
};

TEST(UrlParseTest, FollowsTheParsingRules) {
  for (const ParseCase& c : kParseCases) {
    SCOPED_TRACE(c.url);
    const std::optional<ParsedURL> parsed = ParseURL(c.url);
    // Fatal on purpose: a URL that unexpectedly fails to parse must not reach the dereferences
    // below. It also ends the whole test, so rows after a mismatch are not run.
    ASSERT_EQ(parsed.has_value(), c.parses);
    if (!parsed) continue;
    EXPECT_EQ(parsed->has_user_info, c.has_user_info);
    EXPECT_EQ(parsed->raw_query, c.raw_query);
    EXPECT_EQ(parsed->fragment, c.fragment);
  }
}

TEST(UrlParseTest, RawQueryViewsTheArgument) {
  // A named string, because the parsed result keeps a view into it and would dangle if a temporary
  // were passed.
  const std::string url = "http://h/?a=%2541#f";
  const std::optional<ParsedURL> parsed = ParseURL(url);
  ASSERT_TRUE(parsed.has_value());
  // Compares addresses, as a copied query would have equal text. Here '?' is at index 9, so the
  // view must start at index 10, the 'a'.
  EXPECT_EQ(parsed->raw_query.data(), url.data() + url.find('?') + 1);
}

struct UnescapeCase {
  std::string_view text;
  // std::nullopt means decoding must fail; an empty string means it succeeds with no output.
  std::optional<std::string_view> decoded;
};

// The "%00" row gives its length explicitly, because a view built from the bare literal would end
// at the NUL and be empty.
constexpr UnescapeCase kUnescapeCases[] = {
    {"a=%2541", "a=%41"},
    {"q=a+b", "q=a b"},
    {"%C3%a9", "\xc3\xa9"},
    {"%ff", "\xff"},
    {"%00", {std::string_view("\0", 1)}},
    {"", ""},
    {"100%", std::nullopt},
    {"%4", std::nullopt},
    {"%zz", std::nullopt},
    {"a%g1", std::nullopt},
};

TEST(UrlQueryUnescapeTest, DecodesEscapesAndPlus) {
  for (const UnescapeCase& c : kUnescapeCases) {
    SCOPED_TRACE(c.text);
    const std::optional<std::string> decoded = QueryUnescape(c.text);
    // Comparing the optionals whole covers failure and success without a dereference, so a
    // mismatch does not keep later rows from running.
    EXPECT_EQ(decoded, c.decoded);
  }
}

}  // namespace
}  // namespace tarn::clean
