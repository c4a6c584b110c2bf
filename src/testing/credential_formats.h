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
// with '~' and '.', Z base32 (A-Z, 2-7), C bech32 in upper case, u a UUID,
// p a chosen password (letters, digits and symbols that need no quoting),
// c the crypt alphabet (./A-Za-z0-9), b base64 without padding, x that
// many hexadecimal byte pairs joined by ':' as openssl prints them. "{{"
// stands for a literal '{'.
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

// A file, command line or sentence that holds a password, a hash or a
// private key as people paste them, written as a CredentialFormat's shape;
// plain is the same kind of text with its secret removed or given as a
// reference to a variable, which the extended rules must leave as the
// standard ones do.
struct PastedFile {
  std::string_view family;
  std::string_view name;
  std::string_view shape;
  std::string_view plain;
};

// Every pasted file, grouped by family in table order, and the families
// each once.
std::span<const PastedFile> PastedFiles();
std::vector<std::string_view> PastedFileFamilies();

// The credential of a pasted file made from seed, and its plain text (a
// shape too, whose random runs are no secret).
Credential MakePastedFile(const PastedFile& file, std::uint64_t seed);
std::string MakePlainFile(const PastedFile& file, std::uint64_t seed);

// How a file or a command's output reaches a conversation: as it is, in a
// fenced block, indented, with CR LF line ends, as an agent's tool output,
// inside a message.
std::span<const std::string_view> Formattings();
std::string Formatted(std::string_view formatting, std::string_view text);

// Texts that hold nothing to redact but resemble credentials: words,
// identifiers, UUIDs in prose, commit IDs with their subjects, version
// strings, next to credential words. The extended rules must leave them as
// the standard rules do.
std::span<const std::string_view> NearMisses();

}  // namespace tarn::testing

#endif  // TARN_TESTING_CREDENTIAL_FORMATS_H_
