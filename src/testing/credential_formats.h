// SPDX-License-Identifier: MIT
// Synthetic credentials for detection tests and measurements. Every format
// is written as its structure (fixed prefixes and separators, random runs of
// a given alphabet and length), so each sample is made fresh from a seed and
// none is a real credential. The paste contexts are the ways a credential
// reaches a conversation without being assigned to a secret-looking name.
#ifndef TARN_TESTING_CREDENTIAL_FORMATS_H_
#define TARN_TESTING_CREDENTIAL_FORMATS_H_

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace tarn::testing {

// A credential format. The shape is literal text with random runs in braces:
// "{h:32}" is 32 characters of alphabet h, "{w:31-34}" 31 to 34 of w.
// Alphabets: d digits, h lower-case hexadecimal, H upper-case hexadecimal,
// a lower-case letters and digits, A upper-case letters and digits, m
// letters and digits, L letters, w letters, digits, '_' and '-', z the same
// with '~' and '.', Z base32 (A-Z, 2-7), C bech32 in upper case, u a UUID.
struct CredentialFormat {
  std::string_view family;
  std::string_view name;
  std::string_view shape;
  // True for formats without a prefix of their own, which are recognised
  // only next to a credential word and so are pasted in worded contexts.
  bool needs_word = false;
};

// One credential made from a format.
struct Credential {
  std::string text;
  // The random runs of eight characters or more: the credential counts as
  // removed when no eight characters of any of them survive in a row.
  std::vector<std::string> secrets;
};

// Where a credential is pasted: the text before and after it.
struct PasteContext {
  std::string_view name;
  std::string_view before;
  std::string_view after;
};

// Every format, grouped by family in table order.
std::span<const CredentialFormat> CredentialFormats();

// The contexts for formats with a prefix, and the worded ones for formats
// without: the same kinds of paste, each line holding a credential word.
std::span<const PasteContext> PasteContexts();
std::span<const PasteContext> WordedPasteContexts();

// The families, in table order, each once.
std::vector<std::string_view> CredentialFamilies();

// The credential of format made from seed: the same seed gives the same
// text.
Credential MakeCredential(const CredentialFormat& format, std::uint64_t seed);

// Whether no eight characters in a row of any of the credential's random
// runs are left in cleaned.
bool CredentialRemoved(const Credential& credential, std::string_view cleaned);

// Texts that hold nothing to redact but resemble credentials: words,
// identifiers, UUIDs in prose, commit IDs with their subjects, version
// strings, next to credential words. The extended rules must leave them as
// the standard rules do.
std::span<const std::string_view> NearMisses();

}  // namespace tarn::testing

#endif  // TARN_TESTING_CREDENTIAL_FORMATS_H_
