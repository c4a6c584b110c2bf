// SPDX-License-Identifier: MIT
// Every message that decoding, packet validation and packet building fail
// with, in the order their checks run. They reach the host verbatim (the
// command prints them after "tarn: "), so each text is part of the interface
// and is declared here once; a host tells failures apart by comparing an
// error's Message() with these constants. The exchange's own messages and
// the adapter codes are in tarn/exchange.h and tarn/adapter.h.
#ifndef TARN_MESSAGES_H_
#define TARN_MESSAGES_H_

#include <string_view>

namespace tarn::packet::messages {

// Closed JSON decoding. None of them says where the fault is.
inline constexpr std::string_view kInvalidUnicode =
    "JSON exceeds its size limit or contains invalid Unicode";
inline constexpr std::string_view kTargetNotPointer = "JSON target must be a pointer";
inline constexpr std::string_view kMissingValue = "missing or invalid JSON value";
inline constexpr std::string_view kExpectedObject = "expected JSON object";
inline constexpr std::string_view kInvalidMember = "invalid JSON member";
inline constexpr std::string_view kUnknownMember = "unknown or duplicate JSON member";
inline constexpr std::string_view kMissingMember = "missing required JSON member";
inline constexpr std::string_view kInvalidObject = "invalid JSON object";
inline constexpr std::string_view kExpectedArray = "expected JSON array";
inline constexpr std::string_view kInvalidArray = "invalid JSON array";
inline constexpr std::string_view kExpectedString = "expected JSON string";
inline constexpr std::string_view kExpectedBoolean = "expected JSON boolean";
inline constexpr std::string_view kExpectedInteger = "expected JSON integer";
inline constexpr std::string_view kUnsupportedShape = "unsupported JSON shape";
inline constexpr std::string_view kTrailingData = "unexpected trailing JSON data";

// Packet validation and Marshal, in the order the checks run.
inline constexpr std::string_view kUnsupportedVersion = "unsupported packet version";
inline constexpr std::string_view kInvalidIdentity = "invalid packet identity";
inline constexpr std::string_view kInvalidTitle = "invalid packet title";
inline constexpr std::string_view kInvalidTimestamp = "invalid packet timestamp";
inline constexpr std::string_view kInvalidModelHint = "invalid model hint";
inline constexpr std::string_view kItemCount = "packet must contain 1 to 200 items";
// The two item messages are prefixes: the item's 1-based number in decimal
// follows directly.
inline constexpr std::string_view kInvalidItemType = "invalid type on item ";
inline constexpr std::string_view kInvalidItemText = "invalid text or participant on item ";
inline constexpr std::string_view kPacketTooLarge = "packet exceeds 56 KiB";

}  // namespace tarn::packet::messages

// Packet building, in the order its checks run.
namespace tarn::clean::messages {

inline constexpr std::string_view kInvalidCompleteness = "invalid completeness";
inline constexpr std::string_view kOriginRequired =
    "origin requires adapter, source home and native session";
inline constexpr std::string_view kTooManyLiterals = "too many literal redactions";
inline constexpr std::string_view kEmptyLiteral = "empty literal redaction";
inline constexpr std::string_view kLiteralNotUtf8 = "literal redaction is not valid UTF-8";
inline constexpr std::string_view kLiteralsTooLarge =
    "literal redaction list exceeds the matcher limit";
inline constexpr std::string_view kOmittedOutside = "omitted item number is outside the selection";
inline constexpr std::string_view kPrivateSource = "source identifier contains private data";
// Followed by the item's 1-based number in decimal.
inline constexpr std::string_view kInvalidItemTypeAt = "invalid projected item type at ";
inline constexpr std::string_view kSpeakerNotUser = "speaker ID is only valid for a user item";
inline constexpr std::string_view kNoShareableContent = "no shareable content";

// Preparing the tables that cleaning and packet checks run (tarn::Prepare,
// and Build, which prepares first). tarn's own build proves every rule of
// both tables and compiles every pattern and witness, so a host meets these
// only from a program built from a broken table, or one whose embedded
// witness database belongs to another table. The pattern messages read
// "pattern <name> does not compile: <reason>" (a cleaning pattern, also
// when a text first needs it) and "packet pattern <name> does not compile:
// <reason>"; the stage message "stage <name> lacks its patterns".
// Exhausted memory is "out of memory" (tarn::kOutOfMemory), never one of
// these.
inline constexpr std::string_view kPatternPrefix = "pattern ";
inline constexpr std::string_view kPacketPatternPrefix = "packet pattern ";
inline constexpr std::string_view kDoesNotCompile = " does not compile: ";
inline constexpr std::string_view kStagePrefix = "stage ";
inline constexpr std::string_view kLacksPatterns = " lacks its patterns";
inline constexpr std::string_view kWitnessDatabaseDoesNotFit =
    "the embedded witness database does not fit the table";
inline constexpr std::string_view kUnknownRuleSet = "unknown rule set";

}  // namespace tarn::clean::messages

#endif  // TARN_MESSAGES_H_
