// SPDX-License-Identifier: MIT
// Building a packet: turns one candidate into the packet that may leave the
// machine.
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
//
// Thread safety: Build and Prepare may run on several threads at once, on
// different candidates or the same one; each call needs its own Report.
#ifndef TARN_BUILD_H_
#define TARN_BUILD_H_

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "tarn/candidate.h"
#include "tarn/error.h"
#include "tarn/export.h"
#include "tarn/packet.h"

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
  // Order and repetitions do not matter; every number must name an item.
  std::vector<std::int64_t> OmittedItems = {};
  // Exact texts redacted as "[REDACTED]" wherever they occur in any cleaned
  // text; case-sensitive; where two start at the same place the longer
  // wins. Limits: at most kMaxLiteralRedactions entries, none empty, each
  // well-formed UTF-8, and all of them together small enough for one
  // compiled matcher: roughly 700 KB of plain text (less where many
  // characters need quoting); beyond that the build fails with "literal
  // redaction list exceeds the matcher limit".
  std::vector<std::string> LiteralRedactions = {};
  // The catalogue every text is cleaned with.
  RuleSet Rules = RuleSet::kStandard;
};

// Most literal redactions one build accepts.
inline constexpr std::size_t kMaxLiteralRedactions = 256;

// Builds the packet for candidate. *report is reset, then counts every
// redaction, omission and lossy conversion made; on success its Truncated
// equals the packet's. On failure the error is a plain error with one of
// the build's fixed messages (tarn/messages.h, or the packet check's, or
// "out of memory"), and the report holds the counts made up to the failure;
// callers use it only on success. When the tables cannot be prepared (see
// tarn::Prepare), that error comes first. No exception leaves it.
// Memory that runs out is the error "out of memory", and leaves the library
// as it was: a pattern that could not be built for want of memory is built
// by a later call, which answers exactly as if memory had never run short.
// No text is ever cleaned without one of its patterns: a cleaning pattern
// that cannot be built fails the build with its preparation message.
[[nodiscard]] TARN_EXPORT Result<packet::Packet> Build(const Candidate& candidate,
                                                       const Options& options, Report& report);

}  // namespace tarn::clean

namespace tarn {

// Prepares, once, what cleaning with rules and packet validation need
// before the first text, so that a command can fail before it reads input.
// Build prepares the same way first, so a program need not call it. Safe to
// call from several threads; later calls return at once. Fails with one of
// the preparation messages of tarn/messages.h (which a correctly built
// program never meets), or with "out of memory", never an exception; what
// could not be prepared is prepared on a later call. Writes nothing to
// standard error. How patterns are built and proven: HACKING.md.
[[nodiscard]] TARN_EXPORT Status Prepare(clean::RuleSet rules = clean::RuleSet::kStandard);

}  // namespace tarn

#endif  // TARN_BUILD_H_
