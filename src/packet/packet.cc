#include "packet/packet.h"

#include <re2/re2.h>
// libsodium's SHA-256 is one portable implementation: it needs no
// initialisation, and the library runs no code at start-up, reads no
// environment variable and no configuration file. The packet identity must
// depend on nothing but its four texts.
#include <sodium/crypto_hash_sha256.h>

#include <array>
#include <chrono>
#include <cstdint>
#include <new>
#include <string>
#include <string_view>

#include "common/ascii.h"
#include "common/regex.h"
#include "common/utf8.h"
#include "packet/json.h"

namespace tarn::packet {
namespace {

constexpr std::string_view kIdentityDomain = "tarn-source-v2";
constexpr std::size_t kIdentityDigestBytes = 16;

// The validator's patterns, built once and shared read-only. Each is only
// ever asked whether a whole text matches.
struct Patterns {
  RE2 identity{R"(^[a-f0-9]{32}$)", QuietRegexOptions()};
  RE2 slug{R"(^[a-z0-9._-]+$)", QuietRegexOptions()};
  RE2 speaker{R"(^p([1-9]|[1-9][0-9]|1[0-9]{2}|200)$)", QuietRegexOptions()};
  RE2 timestamp{R"(^[0-9]{4}-[0-9]{2}-[0-9]{2}T[0-9]{2}:[0-9]{2}:[0-9]{2})"
                R"((\.[0-9]{1,9})?(Z|[+-]([01][0-9]|2[0-3]):[0-5][0-9])$)",
                QuietRegexOptions()};
};

const Patterns& patterns() {
  static const Patterns kPatterns;
  return kPatterns;
}

bool wholeMatch(std::string_view text, const RE2& pattern) { return RE2::FullMatch(text, pattern); }

std::size_t utf16Units(const utf8::Step& step) { return step.ok && step.rune > 0xFFFF ? 2 : 1; }

// The decimal value of count ASCII digits starting at pos; the caller has
// already matched them as digits.
unsigned digitsAt(std::string_view text, std::size_t pos, std::size_t count) {
  unsigned value = 0;
  for (std::size_t i = pos; i < pos + count; ++i) {
    value = value * 10 + static_cast<unsigned>(text[i] - '0');
  }
  return value;
}

// The timestamp pattern fixes the layout but lets every two-digit field run
// to 99, so the calendar and clock ranges are checked here. There is no leap
// second, and year 0000 is a Gregorian leap year.
bool validTimestamp(std::string_view text) {
  if (!wholeMatch(text, patterns().timestamp)) return false;
  const std::chrono::year_month_day date{std::chrono::year{static_cast<int>(digitsAt(text, 0, 4))},
                                         std::chrono::month{digitsAt(text, 5, 2)},
                                         std::chrono::day{digitsAt(text, 8, 2)}};
  return date.ok() && digitsAt(text, 11, 2) <= 23 && digitsAt(text, 14, 2) <= 59 &&
         digitsAt(text, 17, 2) <= 59;
}

bool validIdentity(const Packet& packet) {
  return wholeMatch(packet.TarnID, patterns().identity) &&
         packet.Source.size() <= kMaxSourceBytes && wholeMatch(packet.Source, patterns().slug);
}

// Expects well-formed UTF-8.
bool containsWireSpace(std::string_view text) {
  for (std::size_t i = 0; i < text.size();) {
    const utf8::Step step = utf8::Decode(text, i);
    if (wireSpace(step.rune)) return true;
    i += step.size;
  }
  return false;
}

bool validModelHint(const Model& hint) {
  return hint.Provider.size() <= kMaxProviderBytes && wholeMatch(hint.Provider, patterns().slug) &&
         validText(hint.Model, kModelBudget) && !containsWireSpace(hint.Model);
}

bool validSpeaker(const Item& item) {
  return item.Speaker.empty() ||
         (item.Type == kUserMessage && wholeMatch(item.Speaker, patterns().speaker));
}

Status validateItems(const std::vector<Item>& items) {
  if (items.empty() || items.size() > kMaxItems) {
    return FailedWith("packet must contain 1 to 200 items");
  }
  for (std::size_t i = 0; i < items.size(); ++i) {
    const Item& item = items[i];
    const std::string number = std::to_string(i + 1);
    if (!IsItemType(item.Type)) return FailedWith("invalid type on item " + number);
    if (!validText(item.Text, kItemTextBudget) || !validSpeaker(item)) {
      return FailedWith("invalid text or participant on item " + number);
    }
  }
  return {};
}

void appendLengthPrefixed(std::string& out, std::string_view text) {
  const auto length = static_cast<std::uint32_t>(text.size());
  for (int shift = 24; shift >= 0; shift -= 8) {
    out += static_cast<char>((length >> shift) & 0xFF);
  }
  out += text;
}

}  // namespace

bool IsItemType(std::string_view type) {
  for (const std::string_view known : kItemTypes) {
    if (type == known) return true;
  }
  return false;
}

void PreparePatterns() { patterns(); }

Status Validate(const Packet& packet) {
  if (packet.Version != kPacketVersion) return FailedWith("unsupported packet version");
  if (!validIdentity(packet)) return FailedWith("invalid packet identity");
  if (!validText(packet.Title, kTitleBudget)) return FailedWith("invalid packet title");
  if (!validTimestamp(packet.UpdatedAt)) return FailedWith("invalid packet timestamp");
  if (packet.SourceModel && !validModelHint(*packet.SourceModel)) {
    return FailedWith("invalid model hint");
  }
  return validateItems(packet.Items);
}

Result<std::string> Marshal(const Packet& packet) try {
  if (Status valid = Validate(packet); !valid) return Failed(valid.error());
  std::string encoded = Encode(packet);
  if (encoded.size() > kMaxPacketBytes) return FailedWith("packet exceeds 56 KiB");
  return encoded;
} catch (const std::bad_alloc&) {
  return Failed(OutOfMemory());
}

std::string Encode(const Packet& packet) { return EncodeCanonical(packet); }

std::string Encode(const Item& item) { return EncodeCanonical(item); }

std::string SourceID(std::string_view adapter, std::string_view source_home,
                     std::string_view native_session, std::string_view branch) {
  // Each text carries its length so that moving bytes from one text to the
  // next always changes the identity.
  std::string input(kIdentityDomain);
  for (const std::string_view text : {adapter, source_home, native_session, branch}) {
    appendLengthPrefixed(input, text);
  }
  std::array<unsigned char, crypto_hash_sha256_BYTES> digest{};
  crypto_hash_sha256(digest.data(), reinterpret_cast<const unsigned char*>(input.data()),
                     input.size());

  std::string id;
  id.reserve(2 * kIdentityDigestBytes);
  for (std::size_t i = 0; i < kIdentityDigestBytes; ++i) {
    id += ascii::kLowerHexDigits[digest[i] >> 4];
    id += ascii::kLowerHexDigits[digest[i] & 0x0F];
  }
  return id;
}

std::string_view Clip(std::string_view text, std::size_t budget) {
  // A code point never takes more UTF-16 units than UTF-8 bytes, so a text
  // no longer in bytes than the budget fits whole.
  if (text.size() <= budget) return text;
  std::size_t remaining = budget;
  for (std::size_t i = 0; i < text.size();) {
    const utf8::Step step = utf8::Decode(text, i);
    const std::size_t units = utf16Units(step);
    if (units > remaining) return text.substr(0, i);
    remaining -= units;
    i += step.size;
  }
  return text;
}

bool wireSpace(char32_t c) {
  if (c == 0xFEFF) return true;
  if (c == 0x85) return false;
  return utf8::IsWhiteSpace(c);
}

bool validText(std::string_view text, std::size_t budget) {
  bool has_content = false;
  std::size_t remaining = budget;
  for (std::size_t i = 0; i < text.size();) {
    const utf8::Step step = utf8::Decode(text, i);
    if (!step.ok) return false;
    const std::size_t units = utf16Units(step);
    if (units > remaining) return false;
    remaining -= units;
    // Something is left after trimming exactly when some code point is not
    // wire white space.
    if (!wireSpace(step.rune)) has_content = true;
    i += step.size;
  }
  return has_content;
}

}  // namespace tarn::packet
