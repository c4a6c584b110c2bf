// SPDX-License-Identifier: MIT
// The templates of closed decoding and the canonical encoding. Included by
// json.h only; the contract is there.
#ifndef TARN_PACKET_JSON_INL_H_
#define TARN_PACKET_JSON_INL_H_

#ifndef TARN_PACKET_JSON_H_
#error "include packet/json.h, not packet/json-inl.h"
#endif

#include <array>
#include <charconv>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <type_traits>
#include <utility>
#include <vector>

namespace tarn::packet {
namespace internal {

Error MakeError(std::string_view message);

// Converts a JSON number literal to a signed 64-bit integer through the
// nearest double; empty when the double range overflows, or the value has a
// fraction or lies outside [-2^63, 2^63). A literal too small for the double
// range is 0, its nearest double.
std::optional<std::int64_t> IntegerFromLiteral(std::string_view literal);

// The document-level test shared by every DecodeClosed: size first, then
// well-formed UTF-8, then paired surrogate escapes.
bool DocumentAcceptable(std::string_view data, std::int64_t limit);

template <typename R>
[[nodiscard]] Status CheckRecordMembers(TokenReader& reader, R& record) {
  constexpr auto fields = MembersOf<R>();
  constexpr std::size_t kCount = std::tuple_size_v<decltype(fields)>;
  // The lookup table: a name stays available until its member is decoded.
  std::array<bool, kCount> available{};
  std::size_t index = 0;
  ForEachMember<R>([&](const auto& field) { available[index++] = field.Decodable(); });

  while (true) {
    const int next = reader.Peek();
    if (next == -1 || next == '}' || next == ']') break;
    Token name;
    if (reader.Next(&name) != TokenReader::Outcome::kToken || name.kind != Token::Kind::kString) {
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
  if (reader.Next(&end) != TokenReader::Outcome::kToken || end.kind != Token::Kind::kEndObject) {
    return Failed(MakeError(messages::kInvalidObject));
  }
  return {};
}

template <typename E>
[[nodiscard]] Status CheckListElements(TokenReader& reader, std::vector<E>& list) {
  list.clear();
  while (true) {
    const int next = reader.Peek();
    if (next == -1 || next == ']' || next == '}') break;
    E element{};
    if (Status s = checkValue(reader, element, false); !s) return s;
    list.push_back(std::move(element));
  }
  Token end;
  if (reader.Next(&end) != TokenReader::Outcome::kToken || end.kind != Token::Kind::kEndArray) {
    return Failed(MakeError(messages::kInvalidArray));
  }
  return {};
}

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
Status checkValue(TokenReader& reader, T& destination, bool nonempty) {
  if constexpr (IsOptional<T>::value) {
    // An optional member becomes present before its value is read; null is
    // still refused below, so absence is expressed only by leaving it out.
    destination.emplace();
    return checkValue(reader, *destination, nonempty);
  } else {
    Token token;
    if (reader.Next(&token) != TokenReader::Outcome::kToken || token.kind == Token::Kind::kNull) {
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

template <typename T>
Status DecodeClosed(std::string_view data, std::int64_t limit, T* target) {
  if (!internal::DocumentAcceptable(data, limit)) {
    return Failed(internal::MakeError(messages::kInvalidUnicode));
  }
  if (target == nullptr) return Failed(internal::MakeError(messages::kTargetNotPointer));
  TokenReader reader(data);
  // Decoding fills a fresh value and moves it in only at the end, so a
  // failure leaves no partial result behind.
  T fresh{};
  if (Status s = checkValue(reader, fresh, false); !s) return s;
  Token trailing;
  if (reader.Next(&trailing) != TokenReader::Outcome::kEnd) {
    return Failed(internal::MakeError(messages::kTrailingData));
  }
  *target = std::move(fresh);
  return {};
}

namespace internal {

// Where the canonical encoding goes: into a string, or only into a count of
// its bytes. Both see the same pieces, so the count is the length exactly.
struct StringSink {
  std::string& out;
  void Raw(std::string_view piece) { out += piece; }
  void Quoted(std::string_view text) { AppendQuoted(out, text); }
};

struct SizeSink {
  std::size_t size = 0;
  void Raw(std::string_view piece) { size += piece.size(); }
  void Quoted(std::string_view text) { size += QuotedSize(text); }
};

template <typename Sink, typename T>
void WriteCanonical(Sink& sink, const T& value) {
  if constexpr (IsOptional<T>::value) {
    if (value) {
      WriteCanonical(sink, *value);
    } else {
      sink.Raw("null");
    }
  } else if constexpr (Record<T>) {
    sink.Raw("{");
    bool first = true;
    ForEachMember<T>([&](const auto& field) {
      if (!field.Decodable()) return;
      const auto& member = value.*(field.member);
      if (field.OmitEmpty() && IsEmptyValue(member)) return;
      if (!first) sink.Raw(",");
      first = false;
      sink.Quoted(field.Name());
      sink.Raw(":");
      WriteCanonical(sink, member);
    });
    sink.Raw("}");
  } else if constexpr (IsList<T>::value) {
    sink.Raw("[");
    for (std::size_t i = 0; i < value.size(); ++i) {
      if (i > 0) sink.Raw(",");
      WriteCanonical(sink, value[i]);
    }
    sink.Raw("]");
  } else if constexpr (std::is_same_v<T, std::string>) {
    sink.Quoted(value);
  } else if constexpr (std::is_same_v<T, bool>) {
    sink.Raw(value ? "true" : "false");
  } else {
    static_assert(std::is_same_v<T, std::int64_t>, "no canonical encoding for this kind");
    char digits[24];
    const auto [end, error] = std::to_chars(digits, digits + sizeof digits, value);
    sink.Raw(std::string_view(digits, static_cast<std::size_t>(end - digits)));
  }
}

}  // namespace internal

template <typename T>
void AppendCanonical(std::string& out, const T& value) {
  internal::StringSink sink{out};
  internal::WriteCanonical(sink, value);
}

template <typename T>
std::size_t CanonicalSize(const T& value) {
  internal::SizeSink sink;
  internal::WriteCanonical(sink, value);
  return sink.size;
}

template <typename T>
std::string EncodeCanonical(const T& value) {
  std::string out;
  AppendCanonical(out, value);
  return out;
}

}  // namespace tarn::packet

#endif  // TARN_PACKET_JSON_INL_H_
