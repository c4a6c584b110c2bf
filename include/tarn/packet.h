// SPDX-License-Identifier: MIT
// The packet: the one document tarn produces, its rules, its canonical byte
// form with the 56 KiB cap, its identity, and the measuring and clipping of
// texts in UTF-16 code units.
//
// Thread safety: every function here may run concurrently with any other;
// they keep no state but read-only tables built once.
#ifndef TARN_PACKET_H_
#define TARN_PACKET_H_

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "tarn/error.h"
#include "tarn/export.h"

namespace tarn::packet {

// Which provider and model a conversation used. Also the candidate's model
// hint, where both members are required.
struct Model {
  std::string Provider;  // at most 64 bytes, a slug: a-z 0-9 . _ -
  std::string Model;     // valid text of at most 256 UTF-16 units, no white space

  bool operator==(const struct Model&) const = default;
};

// One message of the shared conversation.
struct Item {
  std::string Type;     // "userMessage", "agentMessage" or "other"
  std::string Text;     // valid text of at most 6000 UTF-16 units
  std::string Speaker;  // "p1".."p200" on user messages only; empty for none

  bool operator==(const Item&) const = default;
};

// The packet, as its JSON document has it: "version", "tarnId", "source",
// "title", "updatedAt", "completed", "truncated" (left out when false),
// "sourceModel" (left out when absent) and "items", in this order.
struct Packet {
  std::int64_t Version = 0;  // always 2
  std::string TarnID;        // 32 lower-case hexadecimal digits, from SourceID
  std::string Source;        // at most 32 bytes, a slug
  std::string Title;         // valid text of at most 160 UTF-16 units
  std::string UpdatedAt;     // RFC 3339 date-time
  bool Completed = false;
  bool Truncated = false;
  std::optional<struct Model> SourceModel;
  std::vector<Item> Items;  // 1 to 200

  bool operator==(const Packet&) const = default;
};

// The kinds of item a packet holds; only user messages carry a speaker.
inline constexpr std::string_view kUserMessage = "userMessage";
inline constexpr std::string_view kItemTypes[] = {kUserMessage, "agentMessage", "other"};

// Whether type is one of kItemTypes, byte for byte.
TARN_EXPORT bool IsItemType(std::string_view type);

inline constexpr std::int64_t kPacketVersion = 2;
inline constexpr std::size_t kMaxPacketBytes = 57344;
inline constexpr std::size_t kMaxItems = 200;
inline constexpr std::size_t kMaxSourceBytes = 32;
inline constexpr std::size_t kMaxProviderBytes = 64;
inline constexpr std::size_t kTitleBudget = 160;
inline constexpr std::size_t kModelBudget = 256;
inline constexpr std::size_t kItemTextBudget = 6000;

// Checks every rule of the packet format, in a fixed order; the first rule
// that fails decides the message (see tarn/messages.h).
[[nodiscard]] TARN_EXPORT Status Validate(const Packet& packet);

// Validates the packet and returns its canonical encoding, refusing an
// encoding longer than 57344 bytes with "packet exceeds 56 KiB". Exhausted
// memory is the error "out of memory", never an exception.
[[nodiscard]] TARN_EXPORT Result<std::string> Marshal(const Packet& packet);

// The packet identity: SHA-256 over the domain text "tarn-source-v2" and each
// of the four texts as a 4-byte big-endian length and its bytes; the first 16
// digest bytes as 32 lower-case hexadecimal digits.
TARN_EXPORT std::string SourceID(std::string_view adapter, std::string_view source_home,
                                 std::string_view native_session, std::string_view branch);

// The longest prefix of text whose UTF-16 length is at most budget, cut only
// between code points. A byte that does not begin well-formed UTF-8 counts as
// one code point of one unit.
TARN_EXPORT std::string_view Clip(std::string_view text, std::size_t budget);

}  // namespace tarn::packet

#endif  // TARN_PACKET_H_
