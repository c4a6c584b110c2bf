// The input of the filter, the candidate, and the report of one build.
#ifndef TARN_CLEAN_CANDIDATE_H_
#define TARN_CLEAN_CANDIDATE_H_

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <vector>

#include "common/error.h"
#include "packet/members.h"
#include "packet/packet.h"

namespace tarn::clean {

// Where a candidate was read. Its texts reach the packet only through the
// packet identity, a hash.
struct Origin {
  std::string Adapter;
  std::string SourceHome;
  std::string NativeSession;

  static constexpr auto Members() {
    return std::tuple{packet::Field{"adapter", &Origin::Adapter},
                      packet::Field{"sourceHome", &Origin::SourceHome},
                      packet::Field{"nativeSession", &Origin::NativeSession}};
  }
  bool operator==(const Origin&) const = default;
};

// One conversation entry, raw and uncleaned.
struct Item {
  std::string Type;       // "userMessage", "agentMessage" or "other"
  std::string Text;       // may be empty
  std::string SpeakerID;  // the host's identifier of a human; user items only

  static constexpr auto Members() {
    return std::tuple{packet::Field{"type", &Item::Type}, packet::Field{"text", &Item::Text},
                      packet::Field{"speakerId,omitempty", &Item::SpeakerID}};
  }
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

  static constexpr auto Members() {
    return std::tuple{packet::Field{"source", &Candidate::Source},
                      packet::Field{"origin", &Candidate::Origin},
                      packet::Field{"branch,omitempty", &Candidate::Branch},
                      packet::Field{"title", &Candidate::Title},
                      packet::Field{"updatedAt", &Candidate::UpdatedAt},
                      packet::Field{"completed", &Candidate::Completed},
                      packet::Field{"sourceModel,omitempty", &Candidate::SourceModel},
                      packet::Field{"items", &Candidate::Items},
                      packet::Field{"completeness", &Candidate::Completeness}};
  }
  bool operator==(const Candidate&) const = default;
};

// The largest candidate document accepted, in bytes.
inline constexpr std::int64_t kMaxCandidateBytes = 4194304;

// Decodes a candidate strictly. On failure the result is the decoder's error
// (or "out of memory") and nothing of the document is kept.
Result<Candidate> ParseCandidate(std::string_view data);

// What one build changed on the way. Cleaning adds exactly 1 to one counter
// per replacement or removal; only packet building sets Truncated.
struct Report {
  std::int64_t Redactions = 0;        // private data replaced by a placeholder
  std::int64_t Omissions = 0;         // blocks, items or a model hint left out
  std::int64_t LossyConversions = 0;  // attachments replaced by a placeholder
  bool Truncated = false;             // the packet is less than the conversation

  bool operator==(const Report&) const = default;
};

// The report as one line of compact JSON, ending in a line feed:
// {"redactions":N,"omissions":N,"lossyConversions":N,"truncated":B}
std::string ReportLine(const Report& report);

}  // namespace tarn::clean

#endif  // TARN_CLEAN_CANDIDATE_H_
