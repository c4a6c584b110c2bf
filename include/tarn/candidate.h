// SPDX-License-Identifier: MIT
// The input of a build, the candidate, and the report of what one build
// changed.
//
// Thread safety: ParseCandidate and ReportLine may run concurrently with
// anything; a Report belongs to one build at a time.
#ifndef TARN_CANDIDATE_H_
#define TARN_CANDIDATE_H_

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "tarn/error.h"
#include "tarn/export.h"
#include "tarn/packet.h"

namespace tarn::clean {

// Where a candidate was read. Its texts reach the packet only through the
// packet identity, a hash.
struct Origin {
  std::string Adapter;
  std::string SourceHome;
  std::string NativeSession;

  bool operator==(const Origin&) const = default;
};

// One conversation entry, raw and uncleaned.
struct Item {
  std::string Type;       // "userMessage", "agentMessage" or "other"
  std::string Text;       // may be empty
  std::string SpeakerID;  // the host's identifier of a human; user items only

  bool operator==(const Item&) const = default;
};

// An excerpt of a conversation between a user and an AI coding agent, as the
// host selected it, with metadata on where it came from.
struct Candidate {
  std::string Source;
  struct Origin Origin;
  std::string Branch;
  std::string Title;
  std::string UpdatedAt;
  bool Completed = false;
  std::optional<packet::Model> SourceModel;
  std::vector<Item> Items;
  std::string Completeness;  // "complete" or "partial"

  bool operator==(const Candidate&) const = default;
};

// The largest candidate document accepted, in bytes.
inline constexpr std::int64_t kMaxCandidateBytes = 4194304;

// Decodes a candidate strictly: unknown or repeated members, missing
// required members (only "branch", "sourceModel" and an item's "speakerId"
// may be left out), null anywhere, wrong types, ill-formed UTF-8, unpaired
// surrogate escapes and trailing data are refused, as is a document over
// kMaxCandidateBytes. On failure the result is the decoder's error
// (or "out of memory") and nothing of the document is kept.
[[nodiscard]] TARN_EXPORT Result<Candidate> ParseCandidate(std::string_view data);

// What one build changed on the way. Cleaning adds exactly 1 to one counter
// per replacement or removal; only packet building sets Truncated.
struct Report {
  std::int64_t Redactions = 0;        // private data replaced by a placeholder
  std::int64_t Omissions = 0;         // blocks, items or a model hint left out
  std::int64_t LossyConversions = 0;  // attachments replaced by a placeholder
  bool Truncated = false;             // the packet is less than the conversation

  bool operator==(const Report&) const = default;
};

// The report as one line of canonical JSON, ending in a line feed:
// {"redactions":N,"omissions":N,"lossyConversions":N,"truncated":B}
TARN_EXPORT std::string ReportLine(const Report& report);

}  // namespace tarn::clean

#endif  // TARN_CANDIDATE_H_
