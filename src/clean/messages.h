// The messages a build fails with, in the order its checks run. They reach
// the host after "tarn: ", so they are part of the interface byte for byte.
#ifndef TARN_CLEAN_MESSAGES_H_
#define TARN_CLEAN_MESSAGES_H_

#include <string_view>

namespace tarn::clean::messages {

inline constexpr std::string_view kInvalidCompleteness = "invalid completeness";
inline constexpr std::string_view kOriginRequired =
    "origin requires adapter, source home and native session";
inline constexpr std::string_view kTooManyLiterals = "too many literal redactions";
inline constexpr std::string_view kEmptyLiteral = "empty literal redaction";
inline constexpr std::string_view kLiteralsTooLarge =
    "literal redaction list exceeds the matcher limit";
inline constexpr std::string_view kOmittedOutside = "omitted item number is outside the selection";
inline constexpr std::string_view kPrivateSource = "source identifier contains private data";
// Followed by the item's 1-based number in decimal.
inline constexpr std::string_view kInvalidItemTypeAt = "invalid projected item type at ";
inline constexpr std::string_view kSpeakerNotUser = "speaker ID is only valid for a user item";
inline constexpr std::string_view kNoShareableContent = "no shareable content";

}  // namespace tarn::clean::messages

#endif  // TARN_CLEAN_MESSAGES_H_
