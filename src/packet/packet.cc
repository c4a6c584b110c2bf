// SPDX-License-Identifier: MIT
#include "packet/packet.h"

#include <re2/re2.h>
// libsodium's SHA-256 is one portable implementation: it needs no
// initialisation, and the library runs no code at start-up, reads no
// environment variable and no configuration file. The packet identity must
// depend on nothing but its four texts.
#include <sodium/crypto_hash_sha256.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdint>
#include <memory>
#include <new>
#include <string>
#include <string_view>
#include <utility>

#include "common/ascii.h"
#include "common/byte_scan.h"
#include "common/regex.h"
#include "common/utf8.h"
#include "packet/json.h"
#include "tarn/messages.h"

namespace tarn::packet {
namespace {

constexpr std::string_view kIdentityDomain = "tarn-source-v2";
constexpr std::size_t kIdentityDigestBytes = 16;

// A validator pattern and the name its compile error goes by.
struct PatternSource {
  std::string_view name;
  std::string_view expression;
};

constexpr PatternSource kIdentityPattern{"identity", R"(^[a-f0-9]{32}$)"};
constexpr PatternSource kSlugPattern{"slug", R"(^[a-z0-9._-]+$)"};
constexpr PatternSource kSpeakerPattern{"speaker", R"(^p([1-9]|[1-9][0-9]|1[0-9]{2}|200)$)"};
constexpr PatternSource kTimestampPattern{
    "timestamp", R"(^[0-9]{4}-[0-9]{2}-[0-9]{2}T[0-9]{2}:[0-9]{2}:[0-9]{2})"
                 R"((\.[0-9]{1,9})?(Z|[+-]([01][0-9]|2[0-3]):[0-5][0-9])$)"};

// The validator's patterns, compiled once and shared read-only. Each is only
// ever asked whether a whole text matches.
class Patterns {
 public:
  Patterns() : prepared_(FirstFailure()) {}

  const RE2& identity() const { return *identity_; }
  const RE2& slug() const { return *slug_; }
  const RE2& speaker() const { return *speaker_; }
  const RE2& timestamp() const { return *timestamp_; }

  // No error when every pattern compiled, else the first that did not.
  [[nodiscard]] const Status& prepared() const { return prepared_; }

 private:
  // Memory too short for a build throws std::bad_alloc before RE2 is
  // entered; the patterns are then built again on the next call.
  static std::unique_ptr<const RE2> Compile(const PatternSource& source) {
    std::unique_ptr<const RE2> re =
        BuildRegex(source.expression, QuietRegexOptions(), Searches::kAnchored);
    if (re == nullptr) throw std::bad_alloc();
    return re;
  }

  [[nodiscard]] Status FirstFailure() const {
    const std::pair<const PatternSource*, const RE2*> compiled[] = {
        {&kIdentityPattern, identity_.get()},
        {&kSlugPattern, slug_.get()},
        {&kSpeakerPattern, speaker_.get()},
        {&kTimestampPattern, timestamp_.get()}};
    for (const auto& [source, pattern] : compiled) {
      if (!pattern->ok()) {
        return FailedWith(std::string(clean::messages::kPacketPatternPrefix) +
                          std::string(source->name) +
                          std::string(clean::messages::kDoesNotCompile) + pattern->error());
      }
    }
    return {};
  }

  const std::unique_ptr<const RE2> identity_ = Compile(kIdentityPattern);
  const std::unique_ptr<const RE2> slug_ = Compile(kSlugPattern);
  const std::unique_ptr<const RE2> speaker_ = Compile(kSpeakerPattern);
  const std::unique_ptr<const RE2> timestamp_ = Compile(kTimestampPattern);
  const Status prepared_;  // declared last: it reads the patterns above
};

const Patterns& patterns() {
  static const Patterns kPatterns;
  return kPatterns;
}

std::unexpected<Error> Refused(std::string_view message) {
  return Failed(PlainError(std::string(message)));
}

// The message of a rule broken by one item: its prefix and the item's
// 1-based number.
std::unexpected<Error> RefusedOnItem(std::string_view prefix, std::size_t number) {
  return Failed(PlainError(std::string(prefix) + std::to_string(number)));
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
  if (!wholeMatch(text, patterns().timestamp())) return false;
  const std::chrono::year_month_day date{std::chrono::year{static_cast<int>(digitsAt(text, 0, 4))},
                                         std::chrono::month{digitsAt(text, 5, 2)},
                                         std::chrono::day{digitsAt(text, 8, 2)}};
  return date.ok() && digitsAt(text, 11, 2) <= 23 && digitsAt(text, 14, 2) <= 59 &&
         digitsAt(text, 17, 2) <= 59;
}

bool validIdentity(const Packet& packet) {
  return wholeMatch(packet.TarnID, patterns().identity()) &&
         packet.Source.size() <= kMaxSourceBytes && wholeMatch(packet.Source, patterns().slug());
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
  return hint.Provider.size() <= kMaxProviderBytes &&
         wholeMatch(hint.Provider, patterns().slug()) && validText(hint.Model, kModelBudget) &&
         !containsWireSpace(hint.Model);
}

bool validSpeaker(const Item& item) {
  return item.Speaker.empty() ||
         (item.Type == kUserMessage && wholeMatch(item.Speaker, patterns().speaker()));
}

[[nodiscard]] Status validateItems(const std::vector<Item>& items) {
  if (items.empty() || items.size() > kMaxItems) return Refused(messages::kItemCount);
  for (std::size_t i = 0; i < items.size(); ++i) {
    const Item& item = items[i];
    if (!IsItemType(item.Type)) return RefusedOnItem(messages::kInvalidItemType, i + 1);
    if (!validText(item.Text, kItemTextBudget) || !validSpeaker(item)) {
      return RefusedOnItem(messages::kInvalidItemText, i + 1);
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

Status PrepareValidation() { return patterns().prepared(); }

Status Validate(const Packet& packet) {
  if (const Status& prepared = patterns().prepared(); !prepared) return prepared;
  if (packet.Version != kPacketVersion) return Refused(messages::kUnsupportedVersion);
  if (!validIdentity(packet)) return Refused(messages::kInvalidIdentity);
  if (!validText(packet.Title, kTitleBudget)) return Refused(messages::kInvalidTitle);
  if (!validTimestamp(packet.UpdatedAt)) return Refused(messages::kInvalidTimestamp);
  if (packet.SourceModel && !validModelHint(*packet.SourceModel)) {
    return Refused(messages::kInvalidModelHint);
  }
  return validateItems(packet.Items);
}

Result<std::string> Marshal(const Packet& packet) try {
  if (Status valid = Validate(packet); !valid) return Failed(valid.error());
  std::string encoded = Encode(packet);
  if (encoded.size() > kMaxPacketBytes) return Refused(messages::kPacketTooLarge);
  return encoded;
} catch (const std::bad_alloc&) {
  return Failed(OutOfMemory());
}

std::string Encode(const Packet& packet) { return EncodeCanonical(packet); }

std::string Encode(const Item& item) { return EncodeCanonical(item); }

std::size_t EncodedSize(const Packet& packet) { return CanonicalSize(packet); }

std::size_t EncodedSize(const Item& item) { return CanonicalSize(item); }

Status CheckMarshal(const Packet& packet) {
  if (Status valid = Validate(packet); !valid) return valid;
  if (EncodedSize(packet) > kMaxPacketBytes) return Refused(messages::kPacketTooLarge);
  return {};
}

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
    // An ASCII byte is one unit: a run of them is taken whole, as far as the
    // budget goes, without decoding.
    const std::size_t run_end =
        scan::FindNonAscii(text.substr(0, std::min(text.size(), i + remaining)), i);
    remaining -= run_end - i;
    i = run_end;
    if (i == text.size()) break;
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
    // A run of ASCII bytes, one unit each, is checked without decoding; the
    // scan looks no further than one byte past the budget.
    const std::size_t run_end =
        scan::FindNonAscii(text.substr(0, std::min(text.size(), i + remaining + 1)), i);
    if (run_end - i > remaining) return false;
    if (!has_content) {
      has_content = std::any_of(text.begin() + static_cast<std::ptrdiff_t>(i),
                                text.begin() + static_cast<std::ptrdiff_t>(run_end),
                                [](char c) { return !wireSpace(static_cast<unsigned char>(c)); });
    }
    remaining -= run_end - i;
    i = run_end;
    if (i == text.size()) break;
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
