#include "packet/json.h"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>

namespace tarn::packet {
namespace {

struct Inner {
  std::string Name;
  std::string Tag;
  static constexpr auto Members() {
    return std::tuple{Field{"name", &Inner::Name}, Field{"tag,omitempty", &Inner::Tag, "nonempty"}};
  }
  bool operator==(const Inner&) const = default;
};

struct Outer {
  std::string Text;
  bool Flag = false;
  std::int64_t Count = 0;
  std::vector<std::string> Words;
  std::vector<Inner> Inners;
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
  bool operator==(const Outer&) const = default;
};

struct WithDouble {
  double Ratio = 0;
  static constexpr auto Members() { return std::tuple{Field{"ratio", &WithDouble::Ratio}}; }
};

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
    SCOPED_TRACE(c.doc);
    EXPECT_EQ(DecodeMessage(c.doc), c.message);
  }
}

TEST(JsonDecodeTest, SizeLimitIsInclusiveAndTestedFirst) {
  const std::string doc = R"({"text":"a","flag":true})";
  const auto size = static_cast<std::int64_t>(doc.size());
  EXPECT_EQ(DecodeMessage(doc, size), "");
  EXPECT_EQ(DecodeMessage(doc, size - 1), messages::kInvalidUnicode);
  Outer* null_target = nullptr;
  EXPECT_EQ(DecodeClosed(doc, size, null_target).error()->Message(), messages::kTargetNotPointer);
  EXPECT_EQ(DecodeClosed("\xFF", size, null_target).error()->Message(), messages::kInvalidUnicode);
}

TEST(JsonDecodeTest, FillsEveryKind) {
  Outer out;
  ASSERT_TRUE(DecodeClosed(
      R"( {"maybe":{"name":"m","tag":"t"},"inners":[{"name":"a"},{"name":"b","tag":"x"}],
          "words":[],"count":-12,"flag":false,"text":"\u00e9\n\/\"\\ \ud83d\ude00"} )",
      1000, &out));
  EXPECT_EQ(out.Text, "\xC3\xA9\n/\"\\ \xF0\x9F\x98\x80");
  EXPECT_FALSE(out.Flag);
  EXPECT_EQ(out.Count, -12);
  EXPECT_TRUE(out.Words.empty());
  EXPECT_EQ(out.Inners, (std::vector<Inner>{{"a", ""}, {"b", "x"}}));
  EXPECT_EQ(out.Maybe, (Inner{"m", "t"}));

  Outer absent;
  ASSERT_TRUE(DecodeClosed(R"({"text":"","flag":true})", 1000, &absent));
  EXPECT_FALSE(absent.Maybe.has_value());
}

TEST(JsonDecodeTest, IntegersGoThroughTheNearestDouble) {
  struct Case {
    std::string_view literal;
    std::optional<std::int64_t> value;
  };
  const Case cases[] = {
      {"1.0", 1},
      {"1e2", 100},
      {"-0", 0},
      {"1e-400", 0},
      {"1.5", std::nullopt},
      {"1e400", std::nullopt},
      {"9007199254740993", 9007199254740992},  // 2^53 + 1
      {"9223372036854775807", std::nullopt},   // 2^63 - 1 rounds to 2^63
      {"-9223372036854775808", INT64_MIN},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.literal);
    Outer out;
    const std::string doc =
        std::string(R"({"text":"","flag":true,"count":)") + std::string(c.literal) + "}";
    Status s = DecodeClosed(doc, 1000, &out);
    if (c.value) {
      ASSERT_TRUE(s);
      EXPECT_EQ(out.Count, *c.value);
    } else {
      ASSERT_FALSE(s);
      EXPECT_EQ(s.error()->Message(), messages::kExpectedInteger);
    }
  }
}

TEST(JsonDecodeTest, UnsupportedKindIsRefusedAfterItsToken) {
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
  ASSERT_FALSE(DecodeClosed(R"({"text":"new","maybe":{"name":"x"},"flag":1})", 1000, &out));
  EXPECT_EQ(out, before);
}

TEST(JsonDecodeTest, DeepNestingIsRefusedWithoutRecursion) {
  const std::string arrays(4 << 20, '[');
  EXPECT_EQ(DecodeMessage(arrays, 8 << 20), messages::kExpectedObject);
  const std::string nested = R"({"text":"a","flag":true,"inners":)" + std::string(4 << 20, '{');
  EXPECT_EQ(DecodeMessage(nested, 8 << 20), messages::kExpectedArray);
  const std::string in_list = R"({"text":"a","flag":true,"words":)" + std::string(4 << 20, '[');
  EXPECT_EQ(DecodeMessage(in_list, 8 << 20), messages::kExpectedString);
}

TEST(JsonEscapesTest, ValidEscapesAndHex4) {
  EXPECT_EQ(hex4("00e9"), 0xE9);
  EXPECT_EQ(hex4("FFFF"), 0xFFFF);
  EXPECT_EQ(hex4("12g4"), -1);
  EXPECT_TRUE(validEscapes(R"(\u0041\\ud800 \n)"));
  EXPECT_TRUE(validEscapes(R"(\uzzzz)"));
  EXPECT_TRUE(validEscapes("\\"));
  EXPECT_FALSE(validEscapes(R"(\u004)"));
  EXPECT_FALSE(validEscapes(R"(\udbff\udbff)"));
  EXPECT_FALSE(validEscapes(R"(\ud800\u)"));
}

// Reads exactly one JSON value and then the end of input, the way a generic
// parser built on the token reader would.
bool AcceptsOneValue(std::string_view doc) {
  if (!internal::DocumentAcceptable(doc, INT64_MAX - 1)) return false;
  TokenReader reader(doc);
  Token token;
  int depth = 0;
  do {
    if (reader.Next(&token) != TokenReader::Status::kToken) return false;
    using Kind = Token::Kind;
    if (token.kind == Kind::kBeginArray || token.kind == Kind::kBeginObject) ++depth;
    if (token.kind == Kind::kEndArray || token.kind == Kind::kEndObject) --depth;
    // A member name is followed by its value within the same depth.
  } while (depth > 0);
  return reader.Next(&token) == TokenReader::Status::kEnd;
}

TEST(JsonConformanceTest, TokenReaderAgreesWithTheSuite) {
  const std::filesystem::path dir =
      std::filesystem::path(TARN_SOURCE_DIR) / "../shared/testdata/json-test-suite/test_parsing";
  if (!std::filesystem::exists(dir)) GTEST_SKIP() << "conformance suite not found at " << dir;
  // Implementation-defined cases, decided by this reader's rules: numbers are
  // kept as literal text (so any size passes), ill-formed UTF-8 and unpaired
  // surrogate escapes are refused, nesting depth is not limited.
  const std::map<std::string, bool> implementation_defined = {
      {"i_number_double_huge_neg_exp.json", true},
      {"i_number_huge_exp.json", true},
      {"i_number_neg_int_huge_exp.json", true},
      {"i_number_pos_double_huge_exp.json", true},
      {"i_number_real_neg_overflow.json", true},
      {"i_number_real_pos_overflow.json", true},
      {"i_number_real_underflow.json", true},
      {"i_number_too_big_neg_int.json", true},
      {"i_number_too_big_pos_int.json", true},
      {"i_number_very_big_negative_int.json", true},
      {"i_object_key_lone_2nd_surrogate.json", false},
      {"i_string_1st_surrogate_but_2nd_missing.json", false},
      {"i_string_1st_valid_surrogate_2nd_invalid.json", false},
      {"i_string_UTF-16LE_with_BOM.json", false},
      {"i_string_UTF-8_invalid_sequence.json", false},
      {"i_string_UTF8_surrogate_U+D800.json", false},
      {"i_string_incomplete_surrogate_and_escape_valid.json", false},
      {"i_string_incomplete_surrogate_pair.json", false},
      {"i_string_incomplete_surrogates_escape_valid.json", false},
      {"i_string_invalid_lonely_surrogate.json", false},
      {"i_string_invalid_surrogate.json", false},
      {"i_string_invalid_utf-8.json", false},
      {"i_string_inverted_surrogates_U+1D11E.json", false},
      {"i_string_iso_latin_1.json", false},
      {"i_string_lone_second_surrogate.json", false},
      {"i_string_lone_utf8_continuation_byte.json", false},
      {"i_string_not_in_unicode_range.json", false},
      {"i_string_overlong_sequence_2_bytes.json", false},
      {"i_string_overlong_sequence_6_bytes.json", false},
      {"i_string_overlong_sequence_6_bytes_null.json", false},
      {"i_string_truncated-utf-8.json", false},
      {"i_string_utf16BE_no_BOM.json", false},
      {"i_string_utf16LE_no_BOM.json", false},
      {"i_structure_500_nested_arrays.json", true},
      {"i_structure_UTF-8_BOM_empty_object.json", false},
  };
  int checked = 0;
  for (const auto& entry : std::filesystem::directory_iterator(dir)) {
    const std::string name = entry.path().filename().string();
    std::ifstream in(entry.path(), std::ios::binary);
    std::stringstream buffer;
    buffer << in.rdbuf();
    const bool accepted = AcceptsOneValue(buffer.str());
    SCOPED_TRACE(name);
    if (name.starts_with("y_")) {
      EXPECT_TRUE(accepted);
    } else if (name.starts_with("n_")) {
      EXPECT_FALSE(accepted);
    } else {
      const auto expected = implementation_defined.find(name);
      ASSERT_NE(expected, implementation_defined.end()) << "unlisted i_ case";
      EXPECT_EQ(accepted, expected->second);
    }
    ++checked;
  }
  EXPECT_GT(checked, 300);
}

TEST(JsonEncodeTest, CanonicalFormOfEveryKind) {
  Outer value;
  value.Text = "<a&b>\"\\/\b\f\n\r\t\x01\x1b\x7f\xC2\x85\xEF\xBB\xBF\xE2\x80\xA8\xE2\x80\xA9\xFF";
  value.Flag = true;
  value.Inners = {{"x", ""}};
  value.Hidden = "never";
  EXPECT_EQ(EncodeCanonical(value), R"({"text":"\u003ca\u0026b\u003e\"\\/\b\f\n\r\t\u0001\u001b)"
                                    "\x7f\xC2\x85\xEF\xBB\xBF"
                                    R"(\u2028\u2029\ufffd","flag":true,"inners":[{"name":"x"}]})");
}

}  // namespace
}  // namespace tarn::packet
