// SPDX-License-Identifier: MIT
// The placeholders cleaning writes into texts, as hosts see them in
// packets: declared once, for the rule tables of both rule sets.
#ifndef TARN_CLEAN_PLACEHOLDERS_H_
#define TARN_CLEAN_PLACEHOLDERS_H_

#include <string_view>

namespace tarn::clean {

inline constexpr std::string_view kAssetOpening = "[Tarn asset omitted: ";
inline constexpr std::string_view kLiteralPlaceholder = "[REDACTED]";
inline constexpr std::string_view kPrivateKeyPlaceholder = "[REDACTED_PRIVATE_KEY]";
inline constexpr std::string_view kSecretLinePlaceholder = "[REDACTED_SECRET_LINE]";
inline constexpr std::string_view kAuthPlaceholder = "[REDACTED_AUTH]";
inline constexpr std::string_view kKeyPlaceholder = "[REDACTED_KEY]";
inline constexpr std::string_view kTokenPlaceholder = "[REDACTED_TOKEN]";
inline constexpr std::string_view kEmailPlaceholder = "[REDACTED_EMAIL]";
inline constexpr std::string_view kOpaquePlaceholder = "[REDACTED_OPAQUE]";
inline constexpr std::string_view kPhonePlaceholder = "[REDACTED_PHONE]";
inline constexpr std::string_view kUrlPlaceholder = "[REDACTED_URL]";
inline constexpr std::string_view kPathPlaceholder = "[LOCAL_PATH]";
// The extended rules' own: a password or a password hash in a setting's
// value, where the setting's name stays to be read.
inline constexpr std::string_view kPasswordPlaceholder = "[REDACTED_PASSWORD]";
inline constexpr std::string_view kHashPlaceholder = "[REDACTED_HASH]";

// The UTF-8 forms of the two non-ASCII letters that a case-insensitive
// pattern matches for an ASCII letter: U+212A KELVIN SIGN for k, U+017F
// LATIN SMALL LETTER LONG S for s.
inline constexpr std::string_view kKelvinSign = "\xE2\x84\xAA";
inline constexpr std::string_view kLongS = "\xC5\xBF";

}  // namespace tarn::clean

#endif  // TARN_CLEAN_PLACEHOLDERS_H_
