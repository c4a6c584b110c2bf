// SPDX-License-Identifier: MIT
// Closed JSON decoding and the canonical encoding.
//
// DecodeClosed fills one declared record (see members.h) from a JSON
// document and refuses everything the record does not declare. Decoding walks
// the declared type, never the document: a value whose first token has the
// wrong kind is refused before anything inside it is read, so however deeply
// a document nests, the recursion is as deep as the record.
//
// The canonical encoding is the byte form that packets are shared in; the
// packet's length limits are measured on it.
#ifndef TARN_PACKET_JSON_H_
#define TARN_PACKET_JSON_H_

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "packet/json_reader.h"
#include "packet/members.h"
#include "tarn/error.h"
#include "tarn/messages.h"

namespace tarn::packet {

// Decodes the document in data into *target. limit is the largest accepted
// size in bytes, inclusive. On success the target holds the decoded value; on
// failure it is untouched and the error carries one of these messages (from
// messages.h), which say what kind of fault was found but never where. The
// first fault found decides:
//
//   kInvalidUnicode     the document is longer than limit (tested first, on
//                       the byte count), holds ill-formed UTF-8 anywhere, or
//                       has a surrogate escape that is unpaired, reversed or
//                       cut short
//   kTargetNotPointer   target is null
//   kMissingValue       a value must start and the reader fails or the input
//                       ends, or the value is null; null is refused for
//                       optional members too: they are left out instead
//   kExpectedObject, kExpectedArray, kExpectedString, kExpectedBoolean,
//   kExpectedInteger    the value is not of the declared kind; also an empty
//                       string where "nonempty" applies, and a number whose
//                       nearest double overflows, has a fraction or lies
//                       outside [-2^63, 2^63)
//   kInvalidMember      a member name is not a string where one must stand
//   kUnknownMember      a member name the record does not declare (compared
//                       byte for byte), or one used a second time
//   kMissingMember      the object ended without a required member
//   kInvalidObject      the object does not end with "}"
//   kInvalidArray       the array does not end with "]"
//   kUnsupportedShape   the declared kind is one closed decoding has no rule
//                       for (checked after the value's first token is read)
//   kTrailingData       anything but white space follows the value
//
// Within one record, faults of its members come first, then kMissingMember,
// then kInvalidObject.
template <typename T>
[[nodiscard]] Status DecodeClosed(std::string_view data, std::int64_t limit, T* target);

// Reads one JSON value from the reader into destination, by the
// destination's declared kind. nonempty refuses an empty string.
template <typename T>
[[nodiscard]] Status checkValue(TokenReader& reader, T& destination, bool nonempty);

// Appends text as a JSON string in the canonical form: quotation mark and
// reverse solidus escaped; U+0008, U+0009, U+000A, U+000C, U+000D as \b \t
// \n \f \r; other controls as \u00xx (lower-case hex); '<', '>', '&' as
// \u003c, \u003e, \u0026; U+2028 and U+2029 as \u2028 and \u2029; every
// byte that is not part of well-formed UTF-8 as \ufffd; everything else raw,
// U+007F, U+0085, U+FEFF and the solidus included.
void AppendQuoted(std::string& out, std::string_view text);

// The number of bytes AppendQuoted appends for text, counted without
// writing them.
std::size_t QuotedSize(std::string_view text);

// Appends the canonical encoding of value: no white space, record members in
// declaration order, ",omitempty" members left out when empty (false, 0, an
// empty text or list, an absent optional), and texts as AppendQuoted writes
// them.
template <typename T>
void AppendCanonical(std::string& out, const T& value);

// The byte length of value's canonical encoding, counted without building
// it.
template <typename T>
std::size_t CanonicalSize(const T& value);

// The canonical encoding of value as a new string.
template <typename T>
std::string EncodeCanonical(const T& value);

}  // namespace tarn::packet

#include "packet/json-inl.h"

#endif  // TARN_PACKET_JSON_H_
