// SPDX-License-Identifier: MIT
// Raw bytes through the closed decoder, as a candidate and as a packet.
// A failed decoding must leave its target exactly as it was and say one of
// the decoder's fixed messages; a successful one must survive the canonical
// encoding and decode back to the same record. The word-at-a-time checks,
// reader, quoting and clipping must agree with their plain references on the
// raw bytes, and counted encoded sizes with real encodings.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <optional>
#include <string>
#include <string_view>

#include "check.h"
#include "clean/candidate.h"
#include "packet/json.h"
#include "packet/packet.h"
#include "testing/reference_codec.h"

namespace {

using tarn::Status;
using tarn::fuzz::Require;
namespace packet = tarn::packet;
namespace messages = tarn::packet::messages;

// No input could leave a target in these states by itself failing, so any
// change to them comes from a decoder that wrote before it succeeded.
tarn::clean::Candidate FilledCandidate() {
  tarn::clean::Candidate c;
  c.Source = "before";
  c.Origin = {"a", "h", "s"};
  c.Title = "untouched";
  c.Completed = true;
  c.SourceModel = packet::Model{"p", "m"};
  c.Items = {{"other", "x", ""}};
  c.Completeness = "complete";
  return c;
}

packet::Packet FilledPacket() {
  packet::Packet p;
  p.Version = -7;
  p.Title = "untouched";
  p.Truncated = true;
  p.Items = {{"other", "x", "p9"}};
  return p;
}

bool IsDecoderMessage(std::string_view message) {
  static constexpr std::string_view kMessages[] = {
      messages::kInvalidUnicode, messages::kMissingValue,    messages::kExpectedObject,
      messages::kInvalidMember,  messages::kUnknownMember,   messages::kMissingMember,
      messages::kInvalidObject,  messages::kExpectedArray,   messages::kInvalidArray,
      messages::kExpectedString, messages::kExpectedBoolean, messages::kExpectedInteger,
      messages::kTrailingData};
  return std::find(std::begin(kMessages), std::end(kMessages), message) != std::end(kMessages);
}

// Decodes data into a copy of filled and checks the decoder's contract;
// returns the decoded record, or nothing when decoding failed.
template <typename T>
std::optional<T> CheckDecoding(std::string_view data, std::int64_t limit, const T& filled) {
  T target = filled;
  const Status decoded = packet::DecodeClosed(data, limit, &target);
  if (!decoded) {
    Require(target == filled, "a failed decoding left its target as it was");
    Require(IsDecoderMessage(decoded.error()->Message()), "a failure says a fixed message");
    return std::nullopt;
  }

  // The document is one byte over a limit of its size less one.
  T cut = filled;
  const Status too_long =
      packet::DecodeClosed(data, static_cast<std::int64_t>(data.size()) - 1, &cut);
  Require(!too_long && too_long.error()->Message() == messages::kInvalidUnicode && cut == filled,
          "a document over the limit is refused first");

  // Escapes may make the canonical form longer than the document.
  const std::string encoded = packet::EncodeCanonical(target);
  T again = filled;
  Require(packet::DecodeClosed(encoded, std::numeric_limits<std::int64_t>::max() - 1, &again) &&
              again == target,
          "the canonical encoding decodes to the same record");
  return target;
}

void CheckPacket(const packet::Packet& decoded) {
  const std::string encoded = packet::Encode(decoded);
  Require(encoded == packet::EncodeCanonical(decoded), "Encode is the canonical encoding");
  Require(packet::EncodedSize(decoded) == encoded.size(), "EncodedSize counts the encoding");
  for (const packet::Item& item : decoded.Items) {
    Require(packet::EncodedSize(item) == packet::Encode(item).size(),
            "EncodedSize counts an item's encoding");
  }
  const tarn::Result<std::string> verdict = packet::Marshal(decoded);
  const Status checked = packet::CheckMarshal(decoded);
  Require(checked.has_value() == verdict.has_value() &&
              (checked || checked.error()->Message() == verdict.error()->Message()),
          "CheckMarshal gives Marshal's verdict");
  if (!packet::Validate(decoded)) return;
  if (encoded.size() > packet::kMaxPacketBytes) {
    Require(!verdict && verdict.error()->Message() == "packet exceeds 56 KiB",
            "Marshal refuses a valid packet over 56 KiB");
  } else {
    Require(verdict && *verdict == encoded, "Marshal of a valid packet is its encoding");
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  Require(tarn::testing::CodecDisagreement(bytes).empty(),
          "the codec's fast paths agree with their references");

  const std::optional<tarn::clean::Candidate> decoded =
      CheckDecoding(bytes, tarn::clean::kMaxCandidateBytes, FilledCandidate());
  const tarn::Result<tarn::clean::Candidate> parsed = tarn::clean::ParseCandidate(bytes);
  Require(parsed.has_value() == decoded.has_value() && (!parsed || *parsed == *decoded),
          "ParseCandidate gives what the decoder gives");

  const std::optional<packet::Packet> decoded_packet =
      CheckDecoding(bytes, static_cast<std::int64_t>(packet::kMaxPacketBytes), FilledPacket());
  if (decoded_packet) CheckPacket(*decoded_packet);
  return 0;
}
