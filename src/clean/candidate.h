// SPDX-License-Identifier: MIT
// The candidate records' member declarations beside their public contract
// (tarn/candidate.h), read by the closed decoder and the canonical encoder.
#ifndef TARN_CLEAN_CANDIDATE_H_
#define TARN_CLEAN_CANDIDATE_H_

#include <tuple>

#include "packet/members.h"
#include "packet/packet.h"
#include "tarn/candidate.h"

namespace tarn::packet {

template <>
struct MemberTable<clean::Origin> {
  static constexpr auto Members() {
    using clean::Origin;
    return std::tuple{Field{"adapter", &Origin::Adapter}, Field{"sourceHome", &Origin::SourceHome},
                      Field{"nativeSession", &Origin::NativeSession}};
  }
};

template <>
struct MemberTable<clean::Item> {
  static constexpr auto Members() {
    using clean::Item;
    return std::tuple{Field{"type", &Item::Type}, Field{"text", &Item::Text},
                      Field{"speakerId,omitempty", &Item::SpeakerID}};
  }
};

template <>
struct MemberTable<clean::Candidate> {
  static constexpr auto Members() {
    using clean::Candidate;
    return std::tuple{Field{"source", &Candidate::Source},
                      Field{"origin", &Candidate::Origin},
                      Field{"branch,omitempty", &Candidate::Branch},
                      Field{"title", &Candidate::Title},
                      Field{"updatedAt", &Candidate::UpdatedAt},
                      Field{"completed", &Candidate::Completed},
                      Field{"sourceModel,omitempty", &Candidate::SourceModel},
                      Field{"items", &Candidate::Items},
                      Field{"completeness", &Candidate::Completeness}};
  }
};

// The report line's members, in the order the line has them.
template <>
struct MemberTable<clean::Report> {
  static constexpr auto Members() {
    using clean::Report;
    return std::tuple{Field{"redactions", &Report::Redactions},
                      Field{"omissions", &Report::Omissions},
                      Field{"lossyConversions", &Report::LossyConversions},
                      Field{"truncated", &Report::Truncated}};
  }
};

}  // namespace tarn::packet

#endif  // TARN_CLEAN_CANDIDATE_H_
