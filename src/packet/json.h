// Closed JSON decoding and the canonical encoding.
//
// DecodeClosed fills one declared record (see members.h) from a JSON
// document and refuses everything the record does not declare: unknown or
// repeated members, missing required members, values of the wrong type, null
// anywhere, fractional integers, empty strings where "nonempty" applies,
// trailing data, ill-formed UTF-8 and unpaired surrogate escapes. Every
// failure is a plain error with one of the fixed messages below, which say
// what kind of fault was found but never where.
//
// Decoding walks the declared type, never the document: a value whose first
// token has the wrong kind is refused before anything inside it is read, so
// however deeply a document nests, the recursion is as deep as the record.
//
// AppendCanonical writes the byte form that packets are shared in: no white
// space, members in declaration order, ",omitempty" members left out when
// empty, and strings escaped as AppendQuoted describes.
#ifndef TARN_PACKET_JSON_H_
#define TARN_PACKET_JSON_H_

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

#include "common/error.h"
#include "packet/members.h"

namespace tarn::packet {

namespace messages {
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
}  // namespace messages

// One token of a JSON document. Strings hold their decoded text; numbers hold
// their literal text, unconverted.
struct Token {
  enum class Kind {
    kBeginArray,
    kEndArray,
    kBeginObject,
    kEndObject,
    kString,
    kNumber,
    kTrue,
    kFalse,
    kNull
  };
  Kind kind = Kind::kNull;
  std::string text;
};

// A streaming JSON tokenizer. It consumes commas and colons itself and
// enforces the grammar: white space is space, tab, line feed and carriage
// return; member names are strings followed by a colon; no trailing commas;
// numbers have JSON syntax; strings allow only the JSON escapes and no raw
// control characters. A number or literal ends where JSON syntax ends it, so
// "01" reads as 0 followed by a stray 1. At the top level it reads one value
// after another. After a failure the reader must not be used again.
class TokenReader {
 public:
  enum class Status { kToken, kEnd, kFailure };

  explicit TokenReader(std::string_view data) : data_(data) {}

  // Reads the next token into *token. kEnd means only white space was left
  // at the top level; kFailure is any grammar violation, or the end of input
  // where a token is needed inside a value.
  Status Next(Token* token);

  // The next byte that is not white space, without consuming it; -1 at the
  // end of input.
  int Peek();

 private:
  enum class State {
    kTopValue,
    kArrayStart,
    kArrayValue,
    kArrayComma,
    kObjectStart,
    kObjectKey,
    kObjectColon,
    kObjectValue,
    kObjectComma
  };

  bool ValueAllowed() const;
  void ValueEnded();
  bool ReadString(std::string* out);
  bool ReadNumber(std::string* out);
  bool ReadLiteral(std::string_view word);

  std::string_view data_;
  std::size_t pos_ = 0;
  State state_ = State::kTopValue;
  std::vector<State> stack_;
};

// Whether every \u escape in the raw bytes is well paired: no lone low
// surrogate, and every high surrogate directly followed by a \u escape of a
// low surrogate. Scans without regard to where strings begin or end.
bool validEscapes(std::string_view data);

// The value 0..65535 of four hexadecimal digits, or -1 when any of the four
// bytes is not a hexadecimal digit. b must hold at least four bytes.
int hex4(std::string_view b);

namespace internal {

Error MakeError(std::string_view message);

// Converts a JSON number literal to a signed 64-bit integer through the
// nearest double; empty when it overflows, has a fraction or is out of range.
std::optional<std::int64_t> IntegerFromLiteral(const std::string& literal);

}  // namespace internal

template <typename T>
Status checkValue(TokenReader& reader, T& destination, bool nonempty);

namespace internal {

template <typename R>
Status CheckRecordMembers(TokenReader& reader, R& record) {
  constexpr auto fields = R::Members();
  constexpr std::size_t kCount = std::tuple_size_v<decltype(fields)>;
  // The lookup table: a name stays available until its member is decoded.
  std::array<bool, kCount> available{};
  std::size_t index = 0;
  ForEachMember<R>([&](const auto& field) { available[index++] = field.Decodable(); });

  while (true) {
    const int next = reader.Peek();
    if (next == -1 || next == '}' || next == ']') break;
    Token name;
    if (reader.Next(&name) != TokenReader::Status::kToken || name.kind != Token::Kind::kString) {
      return Failed(MakeError(messages::kInvalidMember));
    }
    Status result = Failed(MakeError(messages::kUnknownMember));
    std::size_t i = 0;
    ForEachMember<R>([&](const auto& field) {
      const std::size_t current = i++;
      if (!available[current] || field.Name() != name.text) return;
      available[current] = false;
      result = checkValue(reader, record.*(field.member), field.NonEmpty());
    });
    if (!result) return result;
  }

  bool missing = false;
  std::size_t i = 0;
  ForEachMember<R>([&](const auto& field) {
    if (available[i++] && !field.Optional()) missing = true;
  });
  if (missing) return Failed(MakeError(messages::kMissingMember));

  Token end;
  if (reader.Next(&end) != TokenReader::Status::kToken || end.kind != Token::Kind::kEndObject) {
    return Failed(MakeError(messages::kInvalidObject));
  }
  return {};
}

template <typename E>
Status CheckListElements(TokenReader& reader, std::vector<E>& list) {
  list.clear();
  while (true) {
    const int next = reader.Peek();
    if (next == -1 || next == ']' || next == '}') break;
    E element{};
    if (Status s = checkValue(reader, element, false); !s) return s;
    list.push_back(std::move(element));
  }
  Token end;
  if (reader.Next(&end) != TokenReader::Status::kToken || end.kind != Token::Kind::kEndArray) {
    return Failed(MakeError(messages::kInvalidArray));
  }
  return {};
}

}  // namespace internal

// Reads one JSON value from the reader into destination, by the
// destination's declared kind. nonempty refuses an empty string.
template <typename T>
Status checkValue(TokenReader& reader, T& destination, bool nonempty) {
  if constexpr (IsOptional<T>::value) {
    // An optional member becomes present before its value is read; null is
    // still refused below, so absence is expressed only by leaving it out.
    destination.emplace();
    return checkValue(reader, *destination, nonempty);
  } else {
    Token token;
    if (reader.Next(&token) != TokenReader::Status::kToken || token.kind == Token::Kind::kNull) {
      return Failed(internal::MakeError(messages::kMissingValue));
    }
    using Kind = Token::Kind;
    if constexpr (Record<T>) {
      if (token.kind != Kind::kBeginObject) {
        return Failed(internal::MakeError(messages::kExpectedObject));
      }
      return internal::CheckRecordMembers(reader, destination);
    } else if constexpr (IsList<T>::value) {
      if (token.kind != Kind::kBeginArray) {
        return Failed(internal::MakeError(messages::kExpectedArray));
      }
      return internal::CheckListElements(reader, destination);
    } else if constexpr (std::is_same_v<T, std::string>) {
      if (token.kind != Kind::kString || (nonempty && token.text.empty())) {
        return Failed(internal::MakeError(messages::kExpectedString));
      }
      destination = std::move(token.text);
      return {};
    } else if constexpr (std::is_same_v<T, bool>) {
      if (token.kind != Kind::kTrue && token.kind != Kind::kFalse) {
        return Failed(internal::MakeError(messages::kExpectedBoolean));
      }
      destination = token.kind == Kind::kTrue;
      return {};
    } else if constexpr (std::is_same_v<T, std::int64_t>) {
      if (token.kind != Kind::kNumber) {
        return Failed(internal::MakeError(messages::kExpectedInteger));
      }
      const std::optional<std::int64_t> value = internal::IntegerFromLiteral(token.text);
      if (!value) return Failed(internal::MakeError(messages::kExpectedInteger));
      destination = *value;
      return {};
    } else {
      return Failed(internal::MakeError(messages::kUnsupportedShape));
    }
  }
}

namespace internal {
// The document-level test shared by every DecodeClosed: size first, then
// well-formed UTF-8, then paired surrogate escapes.
bool DocumentAcceptable(std::string_view data, std::int64_t limit);
}  // namespace internal

// Decodes the document in data into *target. On success the target holds
// the decoded value; on failure it is untouched. limit is the largest
// accepted size in bytes, inclusive.
template <typename T>
Status DecodeClosed(std::string_view data, std::int64_t limit, T* target) {
  if (!internal::DocumentAcceptable(data, limit)) {
    return Failed(internal::MakeError(messages::kInvalidUnicode));
  }
  if (target == nullptr) return Failed(internal::MakeError(messages::kTargetNotPointer));
  TokenReader reader(data);
  T fresh{};
  if (Status s = checkValue(reader, fresh, false); !s) return s;
  Token trailing;
  if (reader.Next(&trailing) != TokenReader::Status::kEnd) {
    return Failed(internal::MakeError(messages::kTrailingData));
  }
  *target = std::move(fresh);
  return {};
}

// Appends text as a JSON string in the canonical form: quotation mark and
// reverse solidus escaped; U+0008, U+0009, U+000A, U+000C, U+000D as \b \t
// \n \f \r; other controls as \u00xx (lower-case hex); '<', '>', '&' as
// \u003c, \u003e, \u0026; U+2028 and U+2029 as \u2028 and \u2029; every
// byte that is not part of well-formed UTF-8 as \ufffd; everything else raw.
void AppendQuoted(std::string& out, std::string_view text);

template <typename T>
void AppendCanonical(std::string& out, const T& value);

namespace internal {

template <typename T>
bool IsEmptyValue(const T& value) {
  if constexpr (IsOptional<T>::value) {
    return !value.has_value();
  } else if constexpr (Record<T>) {
    return false;
  } else if constexpr (std::is_same_v<T, bool>) {
    return !value;
  } else if constexpr (std::is_same_v<T, std::int64_t>) {
    return value == 0;
  } else {
    return value.empty();
  }
}

}  // namespace internal

template <typename T>
void AppendCanonical(std::string& out, const T& value) {
  if constexpr (IsOptional<T>::value) {
    if (value) {
      AppendCanonical(out, *value);
    } else {
      out += "null";
    }
  } else if constexpr (Record<T>) {
    out += '{';
    bool first = true;
    ForEachMember<T>([&](const auto& field) {
      if (!field.Decodable()) return;
      const auto& member = value.*(field.member);
      if (field.OmitEmpty() && internal::IsEmptyValue(member)) return;
      if (!first) out += ',';
      first = false;
      AppendQuoted(out, field.Name());
      out += ':';
      AppendCanonical(out, member);
    });
    out += '}';
  } else if constexpr (IsList<T>::value) {
    out += '[';
    for (std::size_t i = 0; i < value.size(); ++i) {
      if (i > 0) out += ',';
      AppendCanonical(out, value[i]);
    }
    out += ']';
  } else if constexpr (std::is_same_v<T, std::string>) {
    AppendQuoted(out, value);
  } else if constexpr (std::is_same_v<T, bool>) {
    out += value ? "true" : "false";
  } else {
    static_assert(std::is_same_v<T, std::int64_t>, "no canonical encoding for this kind");
    out += std::to_string(value);
  }
}

// The canonical encoding of value as a new string.
template <typename T>
std::string EncodeCanonical(const T& value) {
  std::string out;
  AppendCanonical(out, value);
  return out;
}

}  // namespace tarn::packet

#endif  // TARN_PACKET_JSON_H_
