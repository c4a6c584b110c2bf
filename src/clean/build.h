// Cleaning: turns one candidate into the packet that may leave the machine.
//
// This header is the contract of the cleaning subsystem for its callers:
//
//   tarn::clean::Report report;
//   tarn::Result<tarn::packet::Packet> packet =
//       tarn::clean::Build(candidate, tarn::clean::Options{}, report);
//
// Build cleans every text (agent scaffolding removed; credentials, keys,
// tokens, e-mail addresses, phone numbers, unsafe URLs, local paths and the
// caller's literal texts redacted), clips the texts to their budgets, keeps
// at most the last 200 items and at most 56 KiB of encoded packet, replaces
// speaker identifiers by aliases p1, p2, ... and derives the packet identity.
#ifndef TARN_CLEAN_BUILD_H_
#define TARN_CLEAN_BUILD_H_

#include <cstdint>
#include <string>
#include <vector>

#include "clean/candidate.h"
#include "common/error.h"
#include "packet/packet.h"

namespace tarn::clean {

// The catalogues of what cleaning redacts. Standard is the default and the
// contract hosts rely on byte for byte. Extended runs every standard stage
// unchanged and then redacts more: credential formats with prefixes of their
// own, tokens that separators cut into short runs, webhook URLs with a secret
// in the path, and random-looking strings on a line that names a credential.
// It only ever adds redactions, at the price of a few more on ordinary text.
enum class RuleSet {
  kStandard,
  kExtended,
};

// The caller's instructions for one build. The command line passes both
// lists empty, and the rule set that --rules names (standard without it).
struct Options {
  // 1-based numbers of candidate items that must not appear in the packet.
  // Order and repetitions do not matter.
  std::vector<std::int64_t> OmittedItems = {};
  // Exact texts redacted wherever they occur in any cleaned text, longest
  // first; case-sensitive. At most 256, none empty.
  std::vector<std::string> LiteralRedactions = {};
  // The catalogue every text is cleaned with.
  RuleSet Rules = RuleSet::kStandard;
};

// Most literal redactions one build accepts.
inline constexpr std::size_t kMaxLiteralRedactions = 256;

// Builds the packet for candidate. *report is reset, then counts every
// redaction, omission and lossy conversion made; on success its Truncated
// equals the packet's. On failure the error is a plain error with one of
// the build's fixed messages (or the packet check's), and the report holds
// the counts made up to the failure; callers use it only on success. When
// the tables cannot be prepared (see tarn::Prepare), that error comes first.
[[nodiscard]] Result<packet::Packet> Build(const Candidate& candidate, const Options& options,
                                           Report& report);

}  // namespace tarn::clean

namespace tarn {

// Builds every compiled table that cleaning with rules and packet validation
// use, once, and checks every pattern; the error names the first pattern that
// failed. Build makes the same check before it cleans anything, so a program
// need not call it, but a command calls it before reading input so that a
// broken table costs no input and every pattern is built before the first
// byte is read. Safe to call from several threads; later calls return at
// once.
[[nodiscard]] Status Prepare(clean::RuleSet rules = clean::RuleSet::kStandard);

}  // namespace tarn

#endif  // TARN_CLEAN_BUILD_H_
