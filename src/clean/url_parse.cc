// SPDX-License-Identifier: MIT
#include "clean/url_parse.h"

#include <array>
#include <cstddef>
#include <utility>

#include "common/ascii.h"

namespace tarn::clean {
namespace {

constexpr std::array<std::string_view, 2> kSchemePrefixes = {"http://", "https://"};

// Punctuation a host may hold besides ASCII letters, digits and bytes above
// 0x7F.
constexpr std::string_view kHostPunctuation = "!\"$&'()*+,-.:;<=>[]_~";

// Punctuation of the RFC 3986 unreserved set, the bytes a zone may hold
// unescaped besides ASCII letters and digits.
constexpr std::string_view kUnreservedPunctuation = "-._~";

// The escape that stands for '%' itself; it also introduces an IPv6 zone.
constexpr std::string_view kEscapedPercent = "%25";

// An IPv6 address is 128 bits, written as 16-bit groups.
constexpr int kIPv6Groups = 8;

using ascii::HexDigitValue;
using ascii::IsDigit;

bool IsHexDigit(char c) { return HexDigitValue(c) >= 0; }

// Whether text[pos] is a '%' followed by two hex digits.
bool IsEscapeAt(std::string_view text, std::size_t pos) {
  return text[pos] == '%' && pos + 2 < text.size() && IsHexDigit(text[pos + 1]) &&
         IsHexDigit(text[pos + 2]);
}

bool AllDigits(std::string_view text) {
  for (char c : text) {
    if (!IsDigit(c)) return false;
  }
  return true;
}

bool AllEscapesWellFormed(std::string_view text) {
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '%' && !IsEscapeAt(text, i)) return false;
  }
  return true;
}

bool HasControlByte(std::string_view text) {
  for (char c : text) {
    const auto b = static_cast<unsigned char>(c);
    if (b < 0x20 || b == 0x7F) return true;
  }
  return false;
}

bool StartsWithIgnoringCase(std::string_view text, std::string_view prefix) {
  if (text.size() < prefix.size()) return false;
  for (std::size_t i = 0; i < prefix.size(); ++i) {
    if (ascii::ToLower(text[i]) != prefix[i]) return false;
  }
  return true;
}

// Length of the http:// or https:// prefix, or 0 when there is none.
std::size_t SchemePrefixLength(std::string_view url) {
  for (std::string_view prefix : kSchemePrefixes) {
    if (StartsWithIgnoringCase(url, prefix)) return prefix.size();
  }
  return 0;
}

// Decodes every "%XX"; '+' becomes a space only when plus_is_space is set.
std::optional<std::string> PercentDecode(std::string_view text, bool plus_is_space) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (c == '%') {
      if (!IsEscapeAt(text, i)) return std::nullopt;
      out.push_back(
          static_cast<char>(HexDigitValue(text[i + 1]) * 16 + HexDigitValue(text[i + 2])));
      i += 2;
    } else if (c == '+' && plus_is_space) {
      out.push_back(' ');
    } else {
      out.push_back(c);
    }
  }
  return out;
}

// A host byte is an ASCII letter or digit, a byte above 0x7F or one of the
// host punctuation marks. An escape is allowed only for a byte above 0x7F
// (part of an encoded non-ASCII name) or for '%' itself (an IPv6 zone).
bool HostBytesAllowed(std::string_view host) {
  for (std::size_t i = 0; i < host.size(); ++i) {
    const char c = host[i];
    if (c == '%') {
      if (!IsEscapeAt(host, i)) return false;
      if (HexDigitValue(host[i + 1]) < 8 &&
          host.substr(i, kEscapedPercent.size()) != kEscapedPercent) {
        return false;
      }
      i += 2;
      continue;
    }
    if (static_cast<unsigned char>(c) > 0x7F || ascii::IsAlnum(c)) continue;
    if (kHostPunctuation.find(c) == std::string_view::npos) return false;
  }
  return true;
}

// A decimal octet without leading zeros, 0 to 255.
bool IsDecimalOctet(std::string_view text) {
  if (text.empty() || text.size() > 3 || !AllDigits(text)) return false;
  if (text.size() > 1 && text[0] == '0') return false;
  int value = 0;
  for (char c : text) value = value * 10 + (c - '0');
  return value <= 255;
}

// Dotted-decimal IPv4 address: exactly four decimal octets.
bool IsIPv4(std::string_view text) {
  int octets = 0;
  while (true) {
    const std::size_t dot = text.find('.');
    if (!IsDecimalOctet(text.substr(0, dot))) return false;
    ++octets;
    if (dot == std::string_view::npos) break;
    text.remove_prefix(dot + 1);
  }
  return octets == 4;
}

// Counts the 16-bit groups of a ':'-separated run of one to four hex digits
// each; an empty run has none. When ipv4_tail is set, the last piece may be a
// dotted IPv4 address, which counts as two groups. Returns -1 when malformed.
int CountIPv6Groups(std::string_view run, bool ipv4_tail) {
  if (run.empty()) return 0;
  int groups = 0;
  while (true) {
    const std::size_t colon = run.find(':');
    const std::string_view piece = run.substr(0, colon);
    if (colon == std::string_view::npos && ipv4_tail && piece.find('.') != std::string_view::npos) {
      return IsIPv4(piece) ? groups + 2 : -1;
    }
    if (piece.empty() || piece.size() > 4) return -1;
    for (char c : piece) {
      if (!IsHexDigit(c)) return -1;
    }
    ++groups;
    if (colon == std::string_view::npos) return groups;
    run.remove_prefix(colon + 1);
  }
}

// An IPv6 address in any RFC 4291 text form: eight groups, or fewer with one
// "::" standing for at least one zero group, the last two groups optionally
// written as a dotted IPv4 address.
bool IsIPv6(std::string_view text) {
  const std::size_t gap = text.find("::");
  if (gap == std::string_view::npos) return CountIPv6Groups(text, true) == kIPv6Groups;
  const std::string_view head = text.substr(0, gap);
  const std::string_view tail = text.substr(gap + 2);
  if (tail.find("::") != std::string_view::npos) return false;
  const int head_groups = CountIPv6Groups(head, false);
  const int tail_groups = CountIPv6Groups(tail, true);
  if (head_groups < 0 || tail_groups < 0) return false;
  return head_groups + tail_groups < kIPv6Groups;
}

// A zone: one or more unreserved bytes or escapes.
bool IsZone(std::string_view text) {
  if (text.empty()) return false;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (c == '%') {
      if (!IsEscapeAt(text, i)) return false;
      i += 2;
    } else if (!ascii::IsAlnum(c) && kUnreservedPunctuation.find(c) == std::string_view::npos) {
      return false;
    }
  }
  return true;
}

// The text between the brackets: an IPv6 address, then optionally "%25" and a
// zone.
bool IsIPLiteral(std::string_view text) {
  const std::size_t percent = text.find('%');
  if (percent == std::string_view::npos) return IsIPv6(text);
  const std::string_view zone_mark = text.substr(percent, kEscapedPercent.size());
  return zone_mark == kEscapedPercent && IsIPv6(text.substr(0, percent)) &&
         IsZone(text.substr(percent + kEscapedPercent.size()));
}

// A port: nothing, or ':' and digits only (possibly none).
bool IsOptionalPort(std::string_view text) {
  return text.empty() || (text[0] == ':' && AllDigits(text.substr(1)));
}

bool HostShapeValid(std::string_view host) {
  if (!host.empty() && host[0] == '[') {
    const std::size_t close = host.find(']');
    if (close == std::string_view::npos) return false;
    return IsIPLiteral(host.substr(1, close - 1)) && IsOptionalPort(host.substr(close + 1));
  }
  if (host.find('[') != std::string_view::npos) return false;
  const std::size_t colon = host.rfind(':');
  return colon == std::string_view::npos || AllDigits(host.substr(colon + 1));
}

}  // namespace

std::optional<ParsedURL> ParseURL(std::string_view url) {
  const std::size_t prefix = SchemePrefixLength(url);
  if (prefix == 0) return std::nullopt;

  ParsedURL parsed;
  std::string_view before_fragment = url;
  if (const std::size_t hash = url.find('#'); hash != std::string_view::npos) {
    std::optional<std::string> fragment = PercentDecode(url.substr(hash + 1), false);
    if (!fragment) return std::nullopt;
    parsed.fragment = *std::move(fragment);
    before_fragment = url.substr(0, hash);
  }
  if (HasControlByte(before_fragment)) return std::nullopt;

  std::string_view hierarchy = before_fragment.substr(prefix);
  if (const std::size_t question = hierarchy.find('?'); question != std::string_view::npos) {
    parsed.raw_query = hierarchy.substr(question + 1);
    hierarchy = hierarchy.substr(0, question);
  }

  const std::size_t slash = hierarchy.find('/');
  const std::string_view authority = hierarchy.substr(0, slash);
  const std::string_view path =
      slash == std::string_view::npos ? std::string_view() : hierarchy.substr(slash);

  std::string_view host = authority;
  if (const std::size_t at = authority.rfind('@'); at != std::string_view::npos) {
    parsed.has_user_info = true;
    host = authority.substr(at + 1);
  }
  if (!HostBytesAllowed(host) || !HostShapeValid(host)) return std::nullopt;
  if (!AllEscapesWellFormed(path)) return std::nullopt;
  return parsed;
}

std::optional<std::string> QueryUnescape(std::string_view text) {
  return PercentDecode(text, true);
}

}  // namespace tarn::clean
