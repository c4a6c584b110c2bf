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
#ifndef TARN_CLEAN_CLEAN_H_
#define TARN_CLEAN_CLEAN_H_

#include <cstdint>
#include <string>
#include <vector>

#include "clean/candidate.h"
#include "common/error.h"
#include "packet/packet.h"

namespace tarn::clean {

// The caller's instructions for one build. The command line passes both
// lists empty.
struct Options {
  // 1-based numbers of candidate items that must not appear in the packet.
  // Order and repetitions do not matter.
  std::vector<std::int64_t> OmittedItems;
  // Exact texts redacted wherever they occur in any cleaned text, longest
  // first; case-sensitive. At most 256, none empty.
  std::vector<std::string> LiteralRedactions;
};

// Most literal redactions one build accepts.
inline constexpr std::size_t kMaxLiteralRedactions = 256;

// Builds the packet for candidate. *report is reset, then counts every
// redaction, omission and lossy conversion made; on success its Truncated
// equals the packet's. On failure the error is a plain error with one of
// the build's fixed messages (or the packet check's, or "out of memory"),
// and the report holds the counts made up to the failure; callers use it
// only on success. No exception leaves it.
Result<packet::Packet> Build(const Candidate& candidate, const Options& options, Report& report);

}  // namespace tarn::clean

#endif  // TARN_CLEAN_CLEAN_H_
