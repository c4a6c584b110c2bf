// The packet: the one document tarn-clean produces. This header is the
// contract of the packet format: the records, the rules every packet obeys,
// the canonical byte form with its 56 KiB cap, the packet identity, and the
// measuring and clipping of texts in UTF-16 code units.
#ifndef TARN_PACKET_PACKET_H_
#define TARN_PACKET_PACKET_H_

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <vector>

#include "common/error.h"
#include "packet/members.h"

namespace tarn::packet {

// Which provider and model a conversation used. Also the candidate's model
// hint, where both members are required.
struct Model {
  std::string Provider;  // at most 64 bytes, a slug
  std::string Model;     // valid text of at most 256 UTF-16 units, no wire white space

  static constexpr auto Members() {
    return std::tuple{Field{"provider", &Model::Provider}, Field{"model", &Model::Model}};
  }
  bool operator==(const struct Model&) const = default;
};

// One message of the shared conversation.
struct Item {
  std::string Type;     // "userMessage", "agentMessage" or "other"
  std::string Text;     // valid text of at most 6000 UTF-16 units
  std::string Speaker;  // "p1".."p200" on user messages only; empty for none

  static constexpr auto Members() {
    return std::tuple{Field{"type", &Item::Type}, Field{"text", &Item::Text},
                      Field{"speaker,omitempty", &Item::Speaker, "nonempty"}};
  }
  bool operator==(const Item&) const = default;
};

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
  bool operator==(const Packet&) const = default;
};

// The kinds of item a packet holds; only user messages carry a speaker.
inline constexpr std::string_view kUserMessage = "userMessage";
inline constexpr std::string_view kItemTypes[] = {kUserMessage, "agentMessage", "other"};

// Whether type is one of kItemTypes, byte for byte.
bool IsItemType(std::string_view type);

inline constexpr std::int64_t kPacketVersion = 2;
inline constexpr std::size_t kMaxPacketBytes = 57344;
inline constexpr std::size_t kMaxItems = 200;
inline constexpr std::size_t kMaxSourceBytes = 32;
inline constexpr std::size_t kMaxProviderBytes = 64;
inline constexpr std::size_t kTitleBudget = 160;
inline constexpr std::size_t kModelBudget = 256;
inline constexpr std::size_t kItemTextBudget = 6000;

// Compiles the validator's patterns if that has not happened yet. The
// command calls it at start-up so that no pattern is built after input has
// been read; every other caller may rely on the first use doing it.
void PreparePatterns();

// Checks every rule of the packet format, in a fixed order; the first rule
// that fails decides the message.
Status Validate(const Packet& packet);

// Validates the packet and returns its canonical encoding, refusing an
// encoding longer than 57344 bytes with "packet exceeds 56 KiB". Exhausted
// memory is the error "out of memory", never an exception.
Result<std::string> Marshal(const Packet& packet);

// The canonical encoding without validation or size check. An item encoded
// alone is byte-identical to the same item inside "items".
std::string Encode(const Packet& packet);
std::string Encode(const Item& item);

// The packet identity: SHA-256 over the domain text "tarn-source-v2" and each
// of the four texts as a 4-byte big-endian length and its bytes; the first 16
// digest bytes as 32 lower-case hexadecimal digits.
std::string SourceID(std::string_view adapter, std::string_view source_home,
                     std::string_view native_session, std::string_view branch);

// The longest prefix of text whose UTF-16 length is at most budget, cut only
// between code points. A byte that does not begin well-formed UTF-8 counts as
// one code point of one unit.
std::string_view Clip(std::string_view text, std::size_t budget);

// Wire white space: Unicode White_Space without U+0085, with U+FEFF.
bool wireSpace(char32_t c);

// Well-formed UTF-8, not blank by wireSpace, and at most budget UTF-16 units.
bool validText(std::string_view text, std::size_t budget);

}  // namespace tarn::packet

#endif  // TARN_PACKET_PACKET_H_
