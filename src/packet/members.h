// SPDX-License-Identifier: MIT
// Member declarations: how a record tells the closed decoder and the
// canonical encoder what it holds.
//
// Every record type that crosses the wire has a static Members() function
// returning a tuple of Field values, one per member, in encoding order:
//
//   struct Model {
//     std::string Provider;
//     std::string Model;
//     static constexpr auto Members() {
//       return std::tuple{Field{"provider", &Model::Provider},
//                         Field{"model", &Model::Model}};
//     }
//   };
//
// A Field's json annotation is the member's JSON name, optionally followed by
// ",omitempty". That one mark makes the member optional when decoding and
// leaves it out of the encoding when it is empty. The wire annotation
// "nonempty" makes the decoder refuse an empty string for a text member. A
// member whose name is empty or "-" takes no part in decoding.
//
// The member's kind follows from its C++ type: bool (boolean), std::int64_t
// (integer), std::string (text), std::vector<T> (list), std::optional<T>
// (optional value) and any type with Members() (record). Any other type is a
// shape the decoder refuses at run time.
#ifndef TARN_PACKET_MEMBERS_H_
#define TARN_PACKET_MEMBERS_H_

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <vector>

namespace tarn::packet {

template <typename Record, typename T>
struct Field {
  using Type = T;

  constexpr Field(std::string_view json_annotation, T Record::*member_pointer,
                  std::string_view wire_annotation = {})
      : json(json_annotation), member(member_pointer), wire(wire_annotation) {}

  // The JSON name: the annotation up to its first comma.
  constexpr std::string_view Name() const { return json.substr(0, json.find(',')); }
  constexpr bool Decodable() const { return !Name().empty() && Name() != "-"; }
  constexpr bool OmitEmpty() const { return json.ends_with(",omitempty"); }
  constexpr bool Optional() const { return OmitEmpty(); }
  constexpr bool NonEmpty() const { return wire == "nonempty"; }

  std::string_view json;
  T Record::*member;
  std::string_view wire;
};

// The member declarations of a record that is declared in a public header,
// kept out of it: specialise MemberTable<R> with a static constexpr
// Members() function. A record declared here may instead carry Members()
// itself.
template <typename R>
struct MemberTable {};

template <typename T>
concept HasOwnMembers = requires {
  T::Members();
};

template <typename T>
concept HasMemberTable = requires {
  MemberTable<T>::Members();
};

template <typename T>
concept Record = HasOwnMembers<T> || HasMemberTable<T>;

// The tuple of Field values that declares R's members.
template <Record R>
constexpr auto MembersOf() {
  if constexpr (HasOwnMembers<R>) {
    return R::Members();
  } else {
    return MemberTable<R>::Members();
  }
}

template <typename T>
struct IsList : std::false_type {};
template <typename T>
struct IsList<std::vector<T>> : std::true_type {};

template <typename T>
struct IsOptional : std::false_type {};
template <typename T>
struct IsOptional<std::optional<T>> : std::true_type {};

// Calls fn(field) for every declared member of Record R, in order.
template <Record R, typename Fn>
constexpr void ForEachMember(Fn&& fn) {
  std::apply([&](const auto&... field) { (fn(field), ...); }, MembersOf<R>());
}

}  // namespace tarn::packet

#endif  // TARN_PACKET_MEMBERS_H_
