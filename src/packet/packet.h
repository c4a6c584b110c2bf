// SPDX-License-Identifier: MIT
// The packet format's internals beside its public contract (tarn/packet.h):
// the member declarations of the records, the canonical encoding without
// checks, the validator's pattern table and the text predicates it rests on.
#ifndef TARN_PACKET_PACKET_H_
#define TARN_PACKET_PACKET_H_

#include <cstddef>
#include <string>
#include <string_view>
#include <tuple>

#include "packet/members.h"
#include "tarn/error.h"
#include "tarn/packet.h"

namespace tarn::packet {

template <>
struct MemberTable<Model> {
  static constexpr auto Members() {
    return std::tuple{Field{"provider", &Model::Provider}, Field{"model", &Model::Model}};
  }
};

template <>
struct MemberTable<Item> {
  static constexpr auto Members() {
    return std::tuple{Field{"type", &Item::Type}, Field{"text", &Item::Text},
                      Field{"speaker,omitempty", &Item::Speaker, "nonempty"}};
  }
};

template <>
struct MemberTable<Packet> {
  static constexpr auto Members() {
    return std::tuple{Field{"version", &Packet::Version},
                      Field{"tarnId", &Packet::TarnID},
                      Field{"source", &Packet::Source},
                      Field{"title", &Packet::Title},
                      Field{"updatedAt", &Packet::UpdatedAt},
                      Field{"completed", &Packet::Completed},
                      Field{"truncated,omitempty", &Packet::Truncated},
                      Field{"sourceModel,omitempty", &Packet::SourceModel},
                      Field{"items", &Packet::Items}};
  }
};

// Compiles the validator's patterns if that has not happened yet, and
// reports the first that did not compile ("packet pattern <name> does not
// compile: <reason>"). The command calls it at start-up so that no pattern is
// built after input has been read; every other caller may rely on the first
// Validate doing it, which fails with this error when a pattern did not
// compile.
[[nodiscard]] Status PrepareValidation();

// The canonical encoding without validation or size check. An item encoded
// alone is byte-identical to the same item inside "items".
std::string Encode(const Packet& packet);
std::string Encode(const Item& item);

// The byte length of Encode's result, counted without building it.
std::size_t EncodedSize(const Packet& packet);
std::size_t EncodedSize(const Item& item);

// What Marshal would report, found without encoding: no error exactly when
// Marshal succeeds, else the same error.
[[nodiscard]] Status CheckMarshal(const Packet& packet);

// Wire white space: Unicode White_Space without U+0085, with U+FEFF.
bool wireSpace(char32_t c);

// Well-formed UTF-8, not blank by wireSpace, and at most budget UTF-16 units.
bool validText(std::string_view text, std::size_t budget);

}  // namespace tarn::packet

#endif  // TARN_PACKET_PACKET_H_
