// SPDX-License-Identifier: MIT
#include "packet/json.h"

#include <gtest/gtest.h>

#include <clocale>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tarn::packet {
namespace {

// These tests decode JSON documents into small local records, whose Members() tuples declare the
// JSON names, and compare the filled record or the error message with what is expected.
// DecodeMessage reduces a decode to its message for the fault table, the size limit and the
// nesting checks. The integer table is walked by one helper under two C locales, so both runs must
// give the same results. The last test goes the other way and compares an encoded record with its
// exact bytes.
struct Inner {
  std::string Name;
  std::string Tag;
  static constexpr auto Members() {
    // The tag may be absent, but once present it must not be empty: {"name":"n","tag":""} is
    // refused with kExpectedString. The name carries no such mark, so {"name":""} is accepted.
    return std::tuple{Field{"name", &Inner::Name}, Field{"tag,omitempty", &Inner::Tag, "nonempty"}};
  }
  bool operator==(const Inner&) const = default;
};

// Holds one member of each kind the decoder supports. Only text and flag are required, so
// {"text":"","flag":true} is enough to fill it.
struct Outer {
  std::string Text;
  bool Flag = false;
  std::int64_t Count = 0;
  std::vector<std::string> Words;
  std::vector<Inner> Inners;
  // Absence leaves this empty, but an explicit JSON null is refused with kMissingValue.
  std::optional<Inner> Maybe;
  std::string Hidden;  // no JSON name: never decoded
  static constexpr auto Members() {
    return std::tuple{Field{"text", &Outer::Text},
                      Field{"flag", &Outer::Flag},
                      Field{"count,omitempty", &Outer::Count},
                      Field{"words,omitempty", &Outer::Words},
                      Field{"inners,omitempty", &Outer::Inners},
                      Field{"maybe,omitempty", &Outer::Maybe},
                      Field{"-", &Outer::Hidden}};
  }
  // Compares Hidden and Maybe too, so a single equality check covers the whole record.
  bool operator==(const Outer&) const = default;
};

// A double is none of the supported kinds. The record still compiles, and the refusal comes at run
// time.
struct WithDouble {
  double Ratio = 0;
  static constexpr auto Members() { return std::tuple{Field{"ratio", &WithDouble::Ratio}}; }
};

// Returns the empty string on success, so an empty expected message means the document is
// accepted. The decoded record is dropped. The default limit is 1048576 bytes, and larger
// documents must pass their own.
std::string DecodeMessage(std::string_view doc, std::int64_t limit = 1 << 20) {
  Outer out;
  Status s = DecodeClosed(doc, limit, &out);
  return s ? "" : s.error()->Message();
}

TEST(JsonDecodeTest, MessagesAndTheirOrder) {
  struct Case {
    std::string_view doc;
    std::string_view message;
  };
  // Rows with two faults pin which one is reported. A stray \xFF after a complete object gives
  // kInvalidUnicode, not kTrailingData, so encoding faults win over structure. With flag absent, a
  // wrong closing bracket gives kMissingMember; with both required members present it gives
  // kInvalidObject. A repeated name counts as unknown.
  const Case cases[] = {
      {R"({"text":"a","flag":true})", ""},
      {"", messages::kMissingValue},
      {"  \n", messages::kMissingValue},
      {"\xEF\xBB\xBF{\"text\":\"a\",\"flag\":true}", messages::kMissingValue},
      {"{\"text\":\"\xFF\",\"flag\":true}", messages::kInvalidUnicode},
      {"{\"text\":\"a\",\"flag\":true}\xFF", messages::kInvalidUnicode},
      {"{\"text\":\"\xC0\xAF\",\"flag\":true}", messages::kInvalidUnicode},      // overlong
      {"{\"text\":\"\xED\xA0\x80\",\"flag\":true}", messages::kInvalidUnicode},  // surrogate
      {"{\"text\":\"\xF4\x90\x80\x80\",\"flag\":true}", messages::kInvalidUnicode},
      {"{\"text\":\"\xE2\x82", messages::kInvalidUnicode},
      {R"({"text":"\ud83d\ude00","flag":true})", ""},
      {R"({"text":"\ud83d","flag":true})", messages::kInvalidUnicode},
      {R"({"text":"\ude00","flag":true})", messages::kInvalidUnicode},
      {R"({"text":"\ud83d\u0041","flag":true})", messages::kInvalidUnicode},
      {R"({"text":"a","flag":true}\ud83d)", messages::kInvalidUnicode},
      {R"({"text":"\\ud83d","flag":true})", ""},
      {R"({"text":"\u12G4","flag":true})", messages::kMissingValue},
      {R"([])", messages::kExpectedObject},
      {R"("x")", messages::kExpectedObject},
      {R"(null)", messages::kMissingValue},
      {R"({"text":"a","flag":true} )", ""},
      {R"({"text":"a","flag":true}{})", messages::kTrailingData},
      {R"({"text":"a","flag":true}x)", messages::kTrailingData},
      {R"({"text":"a","flag":true},)", messages::kTrailingData},
      {R"({"text":"a","text":"a","flag":true})", messages::kUnknownMember},
      {R"({"Text":"a","flag":true})", messages::kUnknownMember},
      {R"({"other":1})", messages::kUnknownMember},
      {R"({"-":"x","text":"a","flag":true})", messages::kUnknownMember},
      {R"({"text":null,"flag":true})", messages::kMissingValue},
      {R"({"text":"a","flag":true,"maybe":null})", messages::kMissingValue},
      {R"({"text":"a"])", messages::kMissingMember},
      {R"({"text":"a","flag":true])", messages::kInvalidObject},
      {R"({"text":"a","flag":true)", messages::kInvalidObject},
      {R"({"text":"a","flag":true,"words":["x",]})", messages::kMissingValue},
      {R"({"text":"a","flag":true,})", messages::kInvalidMember},
      {R"({"text":"a" "flag":true})", messages::kInvalidMember},
      {R"({1:2})", messages::kInvalidMember},
      {R"({"text" "a"})", messages::kMissingValue},
      {R"({"text":1,"flag":true})", messages::kExpectedString},
      {R"({"text":"01","flag":true})", ""},
      {R"({"text":01,"flag":true})", messages::kExpectedString},
      {R"({"text":"a","flag":"true"})", messages::kExpectedBoolean},
      {R"({"text":"a","flag":true1})", messages::kInvalidMember},
      {R"({"text":"a","flag":true,"count":"1"})", messages::kExpectedInteger},
      {R"({"text":"a","flag":true,"words":{}})", messages::kExpectedArray},
      {R"({"text":"a","flag":true,"words":["a"})", messages::kInvalidArray},
      {R"({"text":"a","flag":true,"words":[1]})", messages::kExpectedString},
      {R"({"text":"a","flag":true,"inners":[[]]})", messages::kExpectedObject},
      {R"({"text":"a","flag":true,"maybe":{"name":""}})", ""},
      {R"({"text":"a","flag":true,"maybe":{"tag":"x"}})", messages::kMissingMember},
      {R"({"text":"a","flag":true,"maybe":{"name":"n","tag":""}})", messages::kExpectedString},
      {R"({"text":"\x","flag":true})", messages::kMissingValue},
      {"{\"text\":\"a\tb\",\"flag\":true}", messages::kMissingValue},
      // The first fault in reading order decides.
      {R"({"text":1,"bogus":1})", messages::kExpectedString},
      {R"({"bogus":1,"text":1})", messages::kUnknownMember},
  };
  for (const Case& c : cases) {
    // Many rows share a message, so the trace is what identifies the failing document.
    SCOPED_TRACE(c.doc);
    EXPECT_EQ(DecodeMessage(c.doc), c.message);
  }
}

TEST(JsonDecodeTest, SizeLimitIsInclusiveAndTestedFirst) {
  const std::string doc = R"({"text":"a","flag":true})";
  // The document is 24 bytes long: a limit of 24 accepts it and 23 refuses it, with the same
  // message as bad encoding.
  const auto size = static_cast<std::int64_t>(doc.size());
  EXPECT_EQ(DecodeMessage(doc, size), "");
  EXPECT_EQ(DecodeMessage(doc, size - 1), messages::kInvalidUnicode);
  // The pointer needs a type because a bare nullptr would not say which record is meant. The two
  // checks below show that the null target is reported only after the text has passed the encoding
  // check.
  Outer* null_target = nullptr;
  EXPECT_EQ(DecodeClosed(doc, size, null_target).error()->Message(), messages::kTargetNotPointer);
  EXPECT_EQ(DecodeClosed("\xFF", size, null_target).error()->Message(), messages::kInvalidUnicode);
}

TEST(JsonDecodeTest, FillsEveryKind) {
  Outer out;
  // The members come in the reverse of their declared order, with white space around the object,
  // so decoding must not depend on position.
  ASSERT_TRUE(DecodeClosed(
      R"( {"maybe":{"name":"m","tag":"t"},"inners":[{"name":"a"},{"name":"b","tag":"x"}],
          "words":[],"count":-12,"flag":false,"text":"\u00e9\n\/\"\\ \ud83d\ude00"} )",
      1000, &out));
  EXPECT_EQ(out.Text, "\xC3\xA9\n/\"\\ \xF0\x9F\x98\x80");
  EXPECT_FALSE(out.Flag);
  EXPECT_EQ(out.Count, -12);
  EXPECT_TRUE(out.Words.empty());
  // The extra parentheses keep the macro from splitting its arguments at the commas inside the
  // braces.
  EXPECT_EQ(out.Inners, (std::vector<Inner>{{"a", ""}, {"b", "x"}}));
  // An empty optional never equals a value, so this also proves that Maybe was set.
  EXPECT_EQ(out.Maybe, (Inner{"m", "t"}));

  Outer absent;
  ASSERT_TRUE(DecodeClosed(R"({"text":"","flag":true})", 1000, &absent));
  EXPECT_FALSE(absent.Maybe.has_value());
}

struct IntegerCase {
  std::string_view literal;
  std::optional<std::int64_t> value;  // empty when refused
};

// Doubles just below 2^63 are 1024 apart, the largest being 9223372036854774784. The midpoint to
// 2^63 is 9223372036854775296, so 9223372036854775295 still rounds down and fits, while 2^63 - 1
// rounds up out of range. 2^53 + 1 is a tie and goes to the even neighbour, 2^53.
const IntegerCase kIntegerCases[] = {
    {"1.0", 1},
    {"1e2", 100},
    {"1E+2", 100},
    {"-0", 0},
    {"0e999999999999999999999", 0},
    {"1.5", std::nullopt},
    {"-2.5e-1", std::nullopt},
    {"1e-320", std::nullopt},  // subnormal: representable, and fractional
    // Too small for a double: the nearest double is 0, however it is written.
    {"1e-400", 0},
    {"-1e-400", 0},
    {"1e-99999999999999999999", 0},
    {"0.001e-99999999999999999999", 0},
    // 10^-325, written out.
    {"0.0000000000000000000000000000000000000000000000000000000000000000000000000000000"
     "0000000000000000000000000000000000000000000000000000000000000000000000000000000000"
     "0000000000000000000000000000000000000000000000000000000000000000000000000000000000"
     "0000000000000000000000000000000000000000000000000000000000000000000000000000000001",
     0},
    {"10000000000000000000000000000000000000000000000000000000000000000000000000000000"
     "00000000000000000000000000000000000000000000000000000000000000000000000000000000"
     "00000000000000000000000000000000000000000000000000000000000000000000000000000000"
     "00000000000000000000000000000000000000000000000000000000000000000000000000000000"
     "00000000000000000000000000000000000000000000000000000000000000000000000000000000"
     "e-10",
     std::nullopt},  // 10^389: too large, though the exponent is negative
    // Too large for a double.
    {"1e400", std::nullopt},
    {"-1e400", std::nullopt},
    {"1e99999999999999999999", std::nullopt},
    {"1000e99999999999999999999", std::nullopt},
    // The nearest double decides at the edges of the 64-bit range.
    {"9007199254740993", 9007199254740992},  // 2^53 + 1
    {"9223372036854775807", std::nullopt},   // 2^63 - 1 rounds to 2^63
    {"9223372036854775295", 9223372036854774784},
    {"-9223372036854775808", INT64_MIN},
    {"-9223372036854777856", std::nullopt},  // the next double below -2^63
};

// Decodes each literal as an integer member and checks the outcome.
void ExpectIntegerCases() {
  for (const IntegerCase& c : kIntegerCases) {
    SCOPED_TRACE(c.literal);
    Outer out;
    const std::string doc =
        std::string(R"({"text":"","flag":true,"count":)") + std::string(c.literal) + "}";
    // The limit must stay above the longest literal, about 400 digits, plus the wrapper. An
    // oversize document would fail with kInvalidUnicode instead of the expected message.
    const Status s = DecodeClosed(doc, 1000, &out);
    // This tests whether a value is expected, not whether it is nonzero, so the rows expecting 0
    // take this branch.
    if (c.value) {
      ASSERT_TRUE(s) << s.error()->Message();
      EXPECT_EQ(out.Count, *c.value);
    } else {
      ASSERT_FALSE(s);
      EXPECT_EQ(s.error()->Message(), messages::kExpectedInteger);
    }
  }
}

TEST(JsonDecodeTest, IntegersGoThroughTheNearestDouble) { ExpectIntegerCases(); }

// Switches the C locale for its lifetime and restores the one before.
class ScopedLocale {
 public:
  // Passing nullptr only queries the locale. The name is copied because a later setlocale call may
  // overwrite the returned string.
  explicit ScopedLocale(const char* name) : previous_(std::setlocale(LC_ALL, nullptr)) {
    // A locale that is not installed yields null and leaves the current one in place.
    ok_ = std::setlocale(LC_ALL, name) != nullptr;
  }
  ~ScopedLocale() { std::setlocale(LC_ALL, previous_.c_str()); }
  bool ok() const { return ok_; }

 private:
  std::string previous_;
  bool ok_ = false;
};

// A host may call the library from a process whose C locale writes the
// decimal point as a comma; numbers must decode the same there.
TEST(JsonDecodeTest, IntegersIgnoreTheCLocale) {
  // The object must be named: a temporary would restore the old locale before the cases run. Its
  // destructor also runs when an assertion below returns early.
  const ScopedLocale german("de_DE.UTF-8");
  ASSERT_TRUE(german.ok()) << "locale de_DE.UTF-8 missing: run scripts/install-deps.sh";
  // Without a comma as decimal point, the second run would prove nothing beyond the first.
  ASSERT_STREQ(std::localeconv()->decimal_point, ",");
  ExpectIntegerCases();
}

TEST(JsonDecodeTest, UnsupportedKindIsRefusedAfterItsToken) {
  // A well-formed number reaches the shape check, but null is reported as a missing value before
  // the shape matters.
  WithDouble out;
  EXPECT_EQ(DecodeClosed(R"({"ratio":0.5})", 100, &out).error()->Message(),
            messages::kUnsupportedShape);
  EXPECT_EQ(DecodeClosed(R"({"ratio":null})", 100, &out).error()->Message(),
            messages::kMissingValue);
}

TEST(JsonDecodeTest, FailureLeavesTargetUntouched) {
  Outer out;
  out.Text = "kept";
  out.Maybe = Inner{"kept", ""};
  const Outer before = out;
  // The fault comes last: text and maybe are valid and precede flag, whose 1 is not a boolean.
  // Writing members straight into the target would already have changed two of them.
  ASSERT_FALSE(DecodeClosed(R"({"text":"new","maybe":{"name":"x"},"flag":1})", 1000, &out));
  EXPECT_EQ(out, before);
}

TEST(JsonDecodeTest, DeepNestingIsRefusedWithoutRecursion) {
  // About four million open brackets would exhaust the stack if each took a call frame. The limit
  // of 8388608 bytes keeps the size check from refusing the document first.
  const std::string arrays(4 << 20, '[');
  EXPECT_EQ(DecodeMessage(arrays, 8 << 20), messages::kExpectedObject);
  const std::string nested = R"({"text":"a","flag":true,"inners":)" + std::string(4 << 20, '{');
  EXPECT_EQ(DecodeMessage(nested, 8 << 20), messages::kExpectedArray);
  // The list takes the first bracket itself; the second stands where a string is due, hence
  // kExpectedString.
  const std::string in_list = R"({"text":"a","flag":true,"words":)" + std::string(4 << 20, '[');
  EXPECT_EQ(DecodeMessage(in_list, 8 << 20), messages::kExpectedString);
}

TEST(JsonEncodeTest, CanonicalFormOfEveryKind) {
  Outer value;
  value.Text = "<a&b>\"\\/\b\f\n\r\t\x01\x1b\x7f\xC2\x85\xEF\xBB\xBF\xE2\x80\xA8\xE2\x80\xA9\xFF";
  value.Flag = true;
  // The empty tag is left out of the output, as are the zero count, the empty words and the absent
  // maybe.
  value.Inners = {{"x", ""}};
  value.Hidden = "never";
  // The middle literal is an ordinary one so that its \x escapes become bytes; in the raw literals
  // around it the backslashes are literal output.
  EXPECT_EQ(EncodeCanonical(value), R"({"text":"\u003ca\u0026b\u003e\"\\/\b\f\n\r\t\u0001\u001b)"
                                    "\x7f\xC2\x85\xEF\xBB\xBF"
                                    R"(\u2028\u2029\ufffd","flag":true,"inners":[{"name":"x"}]})");
}

}  // namespace
}  // namespace tarn::packet
