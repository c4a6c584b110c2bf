// SPDX-License-Identifier: MIT
// URL parsing and percent-decoding as URL redaction needs them. The parser is
// deliberately narrow: it only answers whether a matched http or https URL is
// well formed enough to share, whether it carries user information, and what
// its query and fragment hold. Anything it is unsure of fails the parse, so
// that doubt counts against sharing the URL.
#ifndef TARN_CLEAN_URL_PARSE_H_
#define TARN_CLEAN_URL_PARSE_H_

#include <optional>
#include <string>
#include <string_view>

namespace tarn::clean {

// A URL as the URL redaction stage needs it.
struct ParsedURL {
  // Everything after the first '?' of the part before the first '#',
  // undecoded; empty when there is none. A view into the parsed text.
  std::string_view raw_query;
  // Everything after the first '#', percent-decoded once ('+' stays '+').
  std::string fragment;
  // The authority holds an '@': the URL carries user information.
  bool has_user_info = false;
};

// Parses a URL match. The text always begins with http:// or https:// (any
// letter case) and holds no white space, '<', '>', '"' or '\''. Returns
// std::nullopt when it does not parse:
//  - the fragment (after the first '#') holds a '%' not followed by two hex
//    digits;
//  - before the first '#' there is a byte below 0x20 or equal to 0x7F;
//  - the host (the authority after its last '@') is a bracketed IPv6 literal
//    that lacks its ']', is not a valid RFC 4291 address with an optional
//    RFC 6874 zone introduced by "%25", or is followed by anything but nothing
//    or ':' and digits;
//  - the host holds a '[' elsewhere, or, unbracketed, holds a ':' followed by
//    anything but digits after the last one;
//  - the host holds a byte outside ASCII letters and digits, bytes above 0x7F
//    and ! " $ & ' ( ) * + , - . : ; < = > [ ] _ ~, or a percent escape other
//    than "%25" or one for a byte above 0x7F;
//  - the path holds a '%' not followed by two hex digits.
// The query is neither decoded nor tested. The user information is not
// tested either: its presence alone makes the URL unsafe.
std::optional<ParsedURL> ParseURL(std::string_view url);

// Percent-decoding in query-component mode: "%XX" (hex digits in either case)
// becomes the byte it encodes, '+' becomes a space, every other byte is
// copied. A '%' not followed by two hex digits fails the decoding. The result
// need not be valid UTF-8.
std::optional<std::string> QueryUnescape(std::string_view text);

}  // namespace tarn::clean

#endif  // TARN_CLEAN_URL_PARSE_H_
