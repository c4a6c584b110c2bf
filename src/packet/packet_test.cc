// SPDX-License-Identifier: MIT
#include "packet/packet.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "packet/json.h"
#include "tarn/messages.h"
#include "testing/test_support.h"

namespace tarn::packet {
namespace {

using ::tarn::testing::Repeat;

// One code point takes four UTF-8 bytes but two UTF-16 units, so a case built from it tells a
// budget counted in units from one counted in bytes or code points: 80 of them are 320 bytes, 80
// code points and exactly 160 units.
constexpr std::string_view kGrinning = "\xF0\x9F\x98\x80";  // U+1F600, 2 UTF-16 units

// A valid packet with one item of each type.
Packet ValidPacket() {
  // Truncated and SourceModel are not set here, and ExampleBytes relies on both being absent from
  // the encoding.
  Packet packet;
  packet.Version = 2;
  packet.TarnID = "00112233445566778899aabbccddeeff";
  packet.Source = "agent";
  packet.Title = "Build fails";
  packet.UpdatedAt = "2024-05-01T10:00:00Z";
  packet.Completed = true;
  // The setters below address these items by position, so their order matters: user, agent, other.
  // Just the first has a speaker, because validSpeaker accepts a non-empty one on a user message
  // alone.
  packet.Items = {
      {"userMessage", "Why?", "p1"}, {"agentMessage", "Because.", ""}, {"other", "Note.", ""}};
  return packet;
}

using Mutation = void (*)(Packet&, std::string_view);

void SetTarnID(Packet& p, std::string_view v) { p.TarnID = v; }
void SetSource(Packet& p, std::string_view v) { p.Source = v; }
void SetTitle(Packet& p, std::string_view v) { p.Title = v; }
void SetUpdatedAt(Packet& p, std::string_view v) { p.UpdatedAt = v; }
// The model name is a valid one, so the provider alone decides the outcome. Both halves of the
// hint share one error message, which could not tell them apart.
void SetProvider(Packet& p, std::string_view v) { p.SourceModel = Model{std::string(v), "gpt-4o"}; }
void SetModelName(Packet& p, std::string_view v) {
  p.SourceModel = Model{"openai", std::string(v)};
}
void SetItemCount(Packet& p, std::string_view v) {
  // The replacement item is valid in itself, which leaves the count as the one rule that can
  // break. The value has to be a decimal number, since std::stoul throws on text without leading
  // digits.
  p.Items.assign(std::stoul(std::string(v)), Item{"other", "x", ""});
}
void SetUserType(Packet& p, std::string_view v) { p.Items[0].Type = v; }
void SetUserText(Packet& p, std::string_view v) { p.Items[0].Text = v; }
void SetUserSpeaker(Packet& p, std::string_view v) { p.Items[0].Speaker = v; }
// On this item and the next even a well-formed speaker such as "p1" is refused, because the item's
// type is not the user message type.
void SetAgentSpeaker(Packet& p, std::string_view v) { p.Items[1].Speaker = v; }
void SetOtherSpeaker(Packet& p, std::string_view v) { p.Items[2].Speaker = v; }

// The message a case expects, empty when the packet stays valid: a message
// constant, a numbered item message or a literal alike.
struct ExpectedMessage {
  // The explicit conversion inside the constructor lets a string literal, a string_view constant
  // and a std::string each reach ExpectedMessage in one implicit step. A plain string_view
  // parameter would need two user-defined conversions for a literal, which the language does not
  // chain when the table is initialised.
  template <typename Text>
  ExpectedMessage(const Text& message) : text(std::string_view(message)) {}  // NOLINT: implicit
  // Owned rather than viewed: TypeOnItem and TextOnItem return temporaries that are gone once the
  // table has been built.
  std::string text;
};

struct ValidateCase {
  std::string name;
  Mutation mutate;
  // Passed to mutate as a view. Cases whose mutation is a lambda leave it empty and ignore it.
  std::string value;
  ExpectedMessage message;
};

using messages::kInvalidIdentity;
using messages::kInvalidModelHint;
using messages::kInvalidTimestamp;
using messages::kInvalidTitle;
using messages::kItemCount;
using messages::kUnsupportedVersion;

// The message for a broken rule on the item numbered n.
std::string TypeOnItem(int n) {
  // n counts from 1, as validateItems reports i + 1: a fault in Items[0] is expected as item 1.
  return std::string(messages::kInvalidItemType) + std::to_string(n);
}
// A bad speaker is reported with this same message, so the speaker cases expect it as well.
std::string TextOnItem(int n) {
  return std::string(messages::kInvalidItemText) + std::to_string(n);
}

const std::vector<ValidateCase>& ValidateCases() {
  // Most limits are tested from both sides. For a title, 160 units pass and 161 fail, and 159
  // letters plus one two-unit character also make 161. The timestamp cases cover two stages:
  // "2024-01-01T00:00:00z" already fails the pattern, while month 13 or second 60 matches it and
  // is refused by the calendar and clock checks that follow.
  static const std::vector<ValidateCase> kCases = {
      {"version 3", [](Packet& p, std::string_view) { p.Version = 3; }, "", kUnsupportedVersion},
      {"version 0", [](Packet& p, std::string_view) { p.Version = 0; }, "", kUnsupportedVersion},

      {"identity upper-case digit", SetTarnID, "00112233445566778899AABBCCDDEEFF",
       kInvalidIdentity},
      {"identity then line feed", SetTarnID, "00112233445566778899aabbccddeeff\n",
       kInvalidIdentity},
      {"identity 31 digits", SetTarnID, "0112233445566778899aabbccddeeff", kInvalidIdentity},
      {"identity 33 digits", SetTarnID, "000112233445566778899aabbccddeeff", kInvalidIdentity},
      {"source 32 bytes", SetSource, Repeat("a", 32), ""},
      {"source 33 bytes", SetSource, Repeat("a", 33), kInvalidIdentity},
      {"source slug characters", SetSource, "my-agent_1.0", ""},
      {"source upper case", SetSource, "Agent", kInvalidIdentity},
      {"source empty", SetSource, "", kInvalidIdentity},

      {"title 160 units", SetTitle, Repeat("a", 160), ""},
      {"title 161 units", SetTitle, Repeat("a", 161), kInvalidTitle},
      {"title 80 astral characters", SetTitle, Repeat(kGrinning, 80), ""},
      {"title astral character past budget", SetTitle, Repeat("a", 159) + std::string(kGrinning),
       kInvalidTitle},
      {"title empty", SetTitle, "", kInvalidTitle},
      {"title spaces only", SetTitle, "   ", kInvalidTitle},
      {"title U+FEFF only", SetTitle, "\xEF\xBB\xBF", kInvalidTitle},
      {"title U+3000 and tab only", SetTitle, "\xE3\x80\x80\t", kInvalidTitle},
      {"title U+0085 only", SetTitle, "\xC2\x85", ""},
      {"title white space at the ends", SetTitle, "\n a \xEF\xBB\xBF", ""},
      {"title ill-formed byte", SetTitle, "a\xFF", kInvalidTitle},
      {"title encoded surrogate", SetTitle, "a\xED\xA0\x80", kInvalidTitle},

      {"timestamp leap day", SetUpdatedAt, "2024-02-29T12:00:00Z", ""},
      {"timestamp leap day of year 0", SetUpdatedAt, "0000-02-29T12:00:00Z", ""},
      {"timestamp fraction and offset", SetUpdatedAt, "2024-01-01T00:00:00.5+05:30", ""},
      {"timestamp nine-digit fraction", SetUpdatedAt, "2024-12-31T23:59:59.123456789-23:59", ""},
      {"timestamp no leap day", SetUpdatedAt, "2023-02-29T12:00:00Z", kInvalidTimestamp},
      {"timestamp no leap day in 1900", SetUpdatedAt, "1900-02-29T12:00:00Z", kInvalidTimestamp},
      {"timestamp April 31", SetUpdatedAt, "2024-04-31T12:00:00Z", kInvalidTimestamp},
      {"timestamp month 13", SetUpdatedAt, "2024-13-01T12:00:00Z", kInvalidTimestamp},
      {"timestamp month 0", SetUpdatedAt, "2024-00-01T12:00:00Z", kInvalidTimestamp},
      {"timestamp day 0", SetUpdatedAt, "2024-01-00T12:00:00Z", kInvalidTimestamp},
      {"timestamp hour 24", SetUpdatedAt, "2024-01-01T24:00:00Z", kInvalidTimestamp},
      {"timestamp minute 60", SetUpdatedAt, "2024-01-01T12:60:00Z", kInvalidTimestamp},
      {"timestamp second 60", SetUpdatedAt, "2024-06-30T23:59:60Z", kInvalidTimestamp},
      {"timestamp 10-digit fraction", SetUpdatedAt, "2024-01-01T00:00:00.1234567890Z",
       kInvalidTimestamp},
      {"timestamp empty fraction", SetUpdatedAt, "2024-01-01T00:00:00.Z", kInvalidTimestamp},
      {"timestamp zone +24:00", SetUpdatedAt, "2024-01-01T00:00:00+24:00", kInvalidTimestamp},
      {"timestamp zone minute 60", SetUpdatedAt, "2024-01-01T00:00:00+01:60", kInvalidTimestamp},
      {"timestamp lower-case z", SetUpdatedAt, "2024-01-01T00:00:00z", kInvalidTimestamp},
      {"timestamp lower-case t", SetUpdatedAt, "2024-01-01t00:00:00Z", kInvalidTimestamp},
      {"timestamp space for T", SetUpdatedAt, "2024-01-01 00:00:00Z", kInvalidTimestamp},
      {"timestamp without zone", SetUpdatedAt, "2024-01-01T00:00:00", kInvalidTimestamp},
      {"timestamp then line feed", SetUpdatedAt, "2024-01-01T00:00:00Z\n", kInvalidTimestamp},

      {"model hint valid", SetModelName, "gpt-4o", ""},
      {"model name 256 units", SetModelName, Repeat(kGrinning, 128), ""},
      {"model name 257 units", SetModelName, Repeat("m", 257), kInvalidModelHint},
      {"model name empty", SetModelName, "", kInvalidModelHint},
      {"model name with space", SetModelName, "gpt 4o", kInvalidModelHint},
      {"model name starts with U+00A0", SetModelName, "\xC2\xA0gpt", kInvalidModelHint},
      {"model name with U+FEFF", SetModelName, "gpt\xEF\xBB\xBF", kInvalidModelHint},
      {"model name with U+0085", SetModelName, "gpt\xC2\x85x", ""},
      {"model name ill-formed", SetModelName, "gpt\xC0\xAF", kInvalidModelHint},
      {"provider 64 bytes", SetProvider, Repeat("p", 64), ""},
      {"provider 65 bytes", SetProvider, Repeat("p", 65), kInvalidModelHint},
      {"provider empty", SetProvider, "", kInvalidModelHint},
      {"provider upper case", SetProvider, "OpenAI", kInvalidModelHint},

      {"no items", SetItemCount, "0", kItemCount},
      {"1 item", SetItemCount, "1", ""},
      {"200 items", SetItemCount, "200", ""},
      {"201 items", SetItemCount, "201", kItemCount},

      {"type in wrong case", SetUserType, "UserMessage", TypeOnItem(1)},
      {"type empty", SetUserType, "", TypeOnItem(1)},
      {"text 6000 units", SetUserText, Repeat("t", 6000), ""},
      {"text 6001 units", SetUserText, Repeat("t", 6001), TextOnItem(1)},
      {"text blank", SetUserText, " \n\t", TextOnItem(1)},
      {"text ill-formed", SetUserText, "ok\xFF", TextOnItem(1)},

      {"speaker p200", SetUserSpeaker, "p200", ""},
      {"speaker p99", SetUserSpeaker, "p99", ""},
      {"speaker p7 alone", SetUserSpeaker, "p7", ""},
      {"speaker empty on user item", SetUserSpeaker, "", ""},
      {"speaker p0", SetUserSpeaker, "p0", TextOnItem(1)},
      {"speaker p01", SetUserSpeaker, "p01", TextOnItem(1)},
      {"speaker p201", SetUserSpeaker, "p201", TextOnItem(1)},
      {"speaker P1", SetUserSpeaker, "P1", TextOnItem(1)},
      {"speaker then line feed", SetUserSpeaker, "p1\n", TextOnItem(1)},
      {"speaker on agent item", SetAgentSpeaker, "p1", TextOnItem(2)},
      {"speaker on other item", SetOtherSpeaker, "p1", TextOnItem(3)},

      {"title checked before timestamp",
       [](Packet& p, std::string_view) {
         // A blank title and an impossible date are both present; the title's message must win
         // because Validate returns at the first broken rule.
         p.Title = " ";
         // This matches the timestamp pattern but is no real date, as 2023 is not a leap year.
         p.UpdatedAt = "2023-02-29T12:00:00Z";
       },
       "", kInvalidTitle},
      {"version checked before identity",
       [](Packet& p, std::string_view) {
         p.Version = 1;
         p.TarnID = "";
       },
       "", kUnsupportedVersion},
      {"model hint checked before items",
       [](Packet& p, std::string_view) {
         // The empty provider fails the slug pattern, which needs at least one character, and the
         // cleared list fails the item count. The hint is checked first.
         p.SourceModel = Model{"", ""};
         p.Items.clear();
       },
       "", kInvalidModelHint},
      {"earlier item decides",
       [](Packet& p, std::string_view) {
         // Item 3 has a bad type and item 2 an empty text. validateItems finishes both checks on
         // one item before it moves to the next, so item 2 is reported although types are checked
         // before texts within an item.
         p.Items[2].Type = "tool";
         p.Items[1].Text = "";
       },
       "", "invalid text or participant on item 2"},
      {"type checked before text",
       [](Packet& p, std::string_view) {
         // With both faults on the same item, the type check comes first and its message is the
         // one returned.
         p.Items[1].Type = "tool";
         p.Items[1].Text = "";
       },
       "", "invalid type on item 2"},
  };
  return kCases;
}

// Validate returns a pattern's compile error before it looks at the packet, so a broken pattern
// would fail the other validation tests too; this one points at the cause.
TEST(PacketValidate, PatternsCompile) { EXPECT_OK(PrepareValidation()); }

TEST(PacketValidate, RulesInOrder) {
  // Fatal on purpose: if the starting packet were invalid, a case's error could come from it
  // instead of from the mutation.
  ASSERT_OK(Validate(ValidPacket()));
  for (const ValidateCase& c : ValidateCases()) {
    SCOPED_TRACE(c.name);
    // A fresh packet for each case keeps one mutation from leaking into the next.
    Packet packet = ValidPacket();
    c.mutate(packet, c.value);
    const Status status = Validate(packet);
    if (c.message.text.empty()) {
      EXPECT_OK(status);
    } else {
      EXPECT_ERROR(status, c.message.text);
    }
  }
}

TEST(PacketEncode, ExampleBytes) {
  Packet packet = ValidPacket();
  packet.Items = {{"userMessage", "Why <main>?", "p1"},
                  {"agentMessage", "A missing include.\nFixed.", ""}};
  // Members appear in the order of their Members() tuples. "truncated", "sourceModel" and the
  // second item's "speaker" are missing because they are empty and marked omitempty. In the raw
  // literal, \n is a backslash and a letter, the JSON escape for the line feed in the text.
  EXPECT_EQ(Encode(packet),
            R"({"version":2,"tarnId":"00112233445566778899aabbccddeeff","source":"agent",)"
            R"("title":"Build fails","updatedAt":"2024-05-01T10:00:00Z","completed":true,)"
            R"("items":[{"type":"userMessage","text":"Why \u003cmain\u003e?","speaker":"p1"},)"
            R"({"type":"agentMessage","text":"A missing include.\nFixed."}]})");
}

TEST(PacketEncode, OptionalMembersWhenSet) {
  Packet packet = ValidPacket();
  // False is still written out, because "completed" has no omitempty mark; "truncated" has one and
  // appears here only because it is true.
  packet.Completed = false;
  packet.Truncated = true;
  packet.SourceModel = Model{"openai", "gpt-4o"};
  packet.Items = {{"other", "x", ""}};
  EXPECT_EQ(Encode(packet),
            R"({"version":2,"tarnId":"00112233445566778899aabbccddeeff","source":"agent",)"
            R"("title":"Build fails","updatedAt":"2024-05-01T10:00:00Z","completed":false,)"
            R"("truncated":true,"sourceModel":{"provider":"openai","model":"gpt-4o"},)"
            R"("items":[{"type":"other","text":"x"}]})");
}

TEST(PacketEncode, ItemAloneMatchesItsSliceInPacket) {
  const Packet packet = ValidPacket();
  std::string items;
  for (const Item& item : packet.Items) {
    // Puts a comma between items and none before the first, as in a JSON array.
    if (!items.empty()) items += ',';
    items += Encode(item);
  }
  const std::string encoded = Encode(packet);
  // A suffix comparison is enough because "items" is the last member declared for a packet, so
  // only the closing brackets can follow the list.
  EXPECT_TRUE(encoded.ends_with(R"("items":[)" + items + "]}")) << encoded;
}

TEST(PacketEncode, EscapesTexts) {
  struct Case {
    std::string_view input;
    std::string_view quoted;
  };
  // The control-character input gives its length explicitly, since a view made from a plain
  // literal would end at the leading NUL. Ill-formed input is replaced byte by byte: the cut-off
  // sequence E2 82 gives two replacements, and the encoded surrogate ED A0 80 gives three.
  const Case cases[] = {
      {"<a>&b", R"("\u003ca\u003e\u0026b")"},
      {"\xE2\x80\xA8\xE2\x80\xA9", R"("\u2028\u2029")"},
      {"\"\\", R"("\"\\")"},
      {"\b\t\n\f\r", R"("\b\t\n\f\r")"},
      {std::string_view("\x00\x1b\x1f", 3), R"("\u0000\u001b\u001f")"},
      // Raw: DEL, U+0085, U+FEFF, solidus and other non-ASCII characters.
      {"\x7F\xC2\x85\xEF\xBB\xBF/\xC3\xA9\xF0\x9F\x98\x80",
       "\"\x7F\xC2\x85\xEF\xBB\xBF/\xC3\xA9\xF0\x9F\x98\x80\""},
      // One replacement per ill-formed byte.
      {"a\xFF"
       "b",
       R"("a\ufffdb")"},
      {"\xE2\x82", R"("\ufffd\ufffd")"},
      {"\xC0\xAF", R"("\ufffd\ufffd")"},
      {"\xED\xA0\x80", R"("\ufffd\ufffd\ufffd")"},
  };
  for (const Case& c : cases) {
    std::string out;
    // AppendQuoted adds to the string it is given, surrounding quotes included, so each case
    // starts with an empty one.
    AppendQuoted(out, c.input);
    EXPECT_EQ(out, c.quoted);
  }
}

// A valid packet of ten "other" items whose canonical encoding is exactly
// size bytes long; the last item's text takes up the slack.
Packet PacketOfEncodedSize(std::size_t size) {
  Packet packet = ValidPacket();
  packet.Items.assign(9, Item{"other", Repeat("x", kItemTextBudget), ""});
  packet.Items.push_back(Item{"other", "", ""});
  // Measured with the last text still empty. Encode is used because it skips validation, which
  // would refuse that blank text.
  const std::size_t base = Encode(packet).size();
  // Guards the unsigned subtraction below against wrapping, and strictly less keeps the last text
  // from staying empty.
  EXPECT_LT(base, size);
  EXPECT_LE(size - base, kItemTextBudget);
  // An x is one byte in the encoding and needs no escape, so each one added lengthens the result
  // by exactly one byte.
  packet.Items.back().Text = Repeat("x", size - base);
  return packet;
}

TEST(PacketMarshal, SizeCapIsInclusive) {
  // Marshal refuses a size greater than the cap, so an encoding of exactly kMaxPacketBytes must
  // still pass, and one more x must not.
  const Result<std::string> at_cap = Marshal(PacketOfEncodedSize(kMaxPacketBytes));
  ASSERT_OK(at_cap);
  EXPECT_EQ(at_cap->size(), kMaxPacketBytes);

  EXPECT_ERROR(Marshal(PacketOfEncodedSize(kMaxPacketBytes + 1)), messages::kPacketTooLarge);
}

TEST(PacketMarshal, ReturnsEncodingOrValidationError) {
  const Packet packet = ValidPacket();
  const Result<std::string> bytes = Marshal(packet);
  ASSERT_OK(bytes);
  EXPECT_EQ(*bytes, Encode(packet));
  // The closing brace is the last byte: no line feed follows it.
  EXPECT_TRUE(bytes->ends_with("}"));

  // Validation runs first, so an invalid oversized packet reports its rule.
  Packet invalid = PacketOfEncodedSize(kMaxPacketBytes + 1);
  invalid.Title = "";
  EXPECT_ERROR(Marshal(invalid), kInvalidTitle);
}

// The hashed input is the 14-byte domain followed by each text behind a four-byte big-endian
// length, 33 bytes here. The empty branch still contributes four zero bytes. The first 16 of the
// 32 digest bytes become the 32 hex digits.
TEST(PacketSourceID, DigestOfLengthPrefixedTexts) {
  // Computed independently with:
  // clang-format off
  // printf 'tarn-source-v2\x00\x00\x00\x01a\x00\x00\x00\x01b\x00\x00\x00\x01c\x00\x00\x00\x00' | sha256sum
  // clang-format on
  EXPECT_EQ(SourceID("a", "b", "c", ""), "cab4d7dada13016470ee50abd89dc746");
}

TEST(PacketSourceID, LengthsKeepTextsApart) {
  // Joined without lengths, both calls would hash "abcd". The prefixes make them differ: 2 "ab" 1
  // "c" against 1 "a" 2 "bc".
  EXPECT_NE(SourceID("ab", "c", "d", ""), SourceID("a", "bc", "d", ""));
  EXPECT_NE(SourceID("a", "b", "c", ""), SourceID("a", "b", "", "c"));
  // Texts are hashed as given, so a single space is not the same as an empty branch.
  EXPECT_NE(SourceID("a", "b", "c", ""), SourceID("a", "b", "c", " "));
  EXPECT_EQ(SourceID("", "", "", "").size(), 32u);
}

TEST(PacketClip, CutsBetweenCodePoints) {
  // a, U+00E9, U+1F600, b: 1 + 2 + 4 + 1 bytes and 1 + 1 + 2 + 1 units.
  const std::string_view text =
      "a\xC3\xA9\xF0\x9F\x98\x80"
      "b";
  struct Case {
    std::string_view text;
    std::size_t budget;
    std::size_t bytes;
  };
  // With budget 3, "a" and U+00E9 use two units and the next character needs two more, so the cut
  // falls at byte 3 and one unit stays unused. Budget 100 takes the early return for texts no
  // longer in bytes than the budget; budget 5 walks all eight bytes and ends with nothing left
  // over.
  const Case cases[] = {
      {text, 0, 0},
      {text, 1, 1},
      {text, 2, 3},
      {text, 3, 3},
      {text, 4, 7},
      {text, 5, 8},
      {text, 100, 8},
      {"", 0, 0},
      // An ill-formed byte is one code point of one unit.
      {"\xFF\xFE", 1, 1},
      {"a\xE2\x82"
       "b",
       2, 2},
      {"\xF0\x9F\x98", 3, 3},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << "budget " << c.budget);
    const std::string_view clipped = Clip(c.text, c.budget);
    // The same start address shows that the result is a prefix viewed in place, even when it is
    // empty; it lives no longer than the text passed in.
    EXPECT_EQ(clipped.data(), c.text.data());
    EXPECT_EQ(clipped.size(), c.bytes);
  }
}

TEST(PacketText, WireSpace) {
  // U+FEFF is accepted although Unicode does not class it as White_Space.
  for (const char32_t c :
       {U'\t', U'\r', U' ', U'\u00A0', U'\u2000', U'\u2028', U'\u3000', U'\uFEFF'}) {
    EXPECT_TRUE(wireSpace(c)) << static_cast<unsigned>(c);
  }
  // U+0085 is the reverse exception: Unicode calls it white space, wireSpace does not. U+200B and
  // U+180E look blank but lack the White_Space property.
  for (const char32_t c : {U'a', U'\u0085', U'\u200B', U'\u180E', U'\U0001F600'}) {
    // The cast prints the code point as a number; streaming a char32_t to a narrow stream is
    // deleted since C++20.
    EXPECT_FALSE(wireSpace(c)) << static_cast<unsigned>(c);
  }
}

TEST(PacketText, ValidText) {
  struct Case {
    std::string_view text;
    std::size_t budget;
    bool valid;
  };
  // Three separate reasons make a text invalid here: too many units, as with the two-unit
  // character under budget 1; nothing but wire white space; and ill-formed UTF-8, which is refused
  // even after a good "a". White space between words does no harm.
  const Case cases[] = {
      {"a", 1, true},
      {"a", 0, false},
      {"\xF0\x9F\x98\x80", 1, false},
      {"\xF0\x9F\x98\x80", 2, true},
      {" \xEF\xBB\xBF\n", 10, false},
      {"\xC2\x85", 10, true},
      {"line one\n\nline two", 100, true},
      {"\xF4\x90\x80\x80", 10, false},  // above U+10FFFF
      {"a\xF0\x9F\x98", 10, false},     // truncated sequence
  };
  for (const Case& c : cases) {
    EXPECT_EQ(validText(c.text, c.budget), c.valid) << c.text << " / " << c.budget;
  }
}

}  // namespace
}  // namespace tarn::packet
