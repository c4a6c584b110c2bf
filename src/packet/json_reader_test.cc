// SPDX-License-Identifier: MIT
#include "packet/json_reader.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "packet/json.h"

namespace tarn::packet {
namespace {

using Kind = Token::Kind;
using Outcome = TokenReader::Outcome;

// Every token of doc as "kind:text" words, then "end" or "failure".
std::vector<std::string> TokensOf(std::string_view doc) {
  static constexpr std::string_view kNames[] = {"[", "]",    "{",     "}",   "s",
                                                "n", "true", "false", "null"};
  TokenReader reader(doc);
  std::vector<std::string> out;
  while (true) {
    Token token;
    const Outcome outcome = reader.Next(&token);
    if (outcome != Outcome::kToken) {
      out.push_back(outcome == Outcome::kEnd ? "end" : "failure");
      return out;
    }
    std::string word(kNames[static_cast<int>(token.kind)]);
    if (token.kind == Kind::kString || token.kind == Kind::kNumber) word += ":" + token.text;
    out.push_back(word);
  }
}

TEST(JsonReaderTest, TokensAndOutcomes) {
  struct Case {
    std::string_view doc;
    std::vector<std::string> tokens;
  };
  const Case cases[] = {
      {"", {"end"}},
      {" \t\r\n", {"end"}},
      {R"( {"a" : [1, -0.5e+3, true,false , null,"x"]} )",
       {"{", "s:a", "[", "n:1", "n:-0.5e+3", "true", "false", "null", "s:x", "]", "}", "end"}},
      // Numbers keep their literal text; one ends where JSON syntax ends it.
      {"1E400 01", {"n:1E400", "n:0", "n:1", "end"}},
      // Top-level values follow one another; the end inside a value fails.
      {"{}[]", {"{", "}", "[", "]", "end"}},
      {"[1", {"[", "n:1", "failure"}},
      {R"({"a")", {"{", "s:a", "failure"}},
      // Commas and colons only where the grammar puts them.
      {"[1,]", {"[", "n:1", "failure"}},
      {"[,1]", {"[", "failure"}},
      {"[1 2]", {"[", "n:1", "failure"}},
      {R"({"a" 1})", {"{", "s:a", "failure"}},
      {"{1:2}", {"{", "failure"}},
      {"1,2", {"n:1", "failure"}},
      {"[}", {"[", "failure"}},
      // Malformed numbers and literals.
      {"-", {"failure"}},
      {"1.", {"failure"}},
      {".5", {"failure"}},
      {"1e+", {"failure"}},
      {"+1", {"failure"}},
      {"tru", {"failure"}},
      {"nul", {"failure"}},
      {"\f1", {"failure"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.doc);
    EXPECT_EQ(TokensOf(c.doc), c.tokens);
  }
}

TEST(JsonReaderTest, DecodesStringEscapes) {
  struct Case {
    std::string_view doc;
    std::string_view text;  // empty when the string is refused
  };
  const Case cases[] = {
      {R"("\"\\\/\b\f\n\r\t")", "\"\\/\b\f\n\r\t"},
      {R"("\u00e9\u20AC\ud83d\ude00")", "\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80"},
      {R"("a\u0000b")", std::string_view("a\0b", 3)},
      {"\"\xC3\xA9 raw\"", "\xC3\xA9 raw"},
      {R"("\x")", ""},
      {R"("\u12G4")", ""},
      {R"("\u12")", ""},
      {"\"a\tb\"", ""},  // a raw control character
      {"\"abc", ""},
      {"\"abc\\", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.doc);
    TokenReader reader(c.doc);
    Token token;
    const Outcome outcome = reader.Next(&token);
    if (c.text.empty()) {
      EXPECT_EQ(outcome, Outcome::kFailure);
    } else {
      ASSERT_EQ(outcome, Outcome::kToken);
      EXPECT_EQ(token.kind, Kind::kString);
      EXPECT_EQ(token.text, c.text);
    }
  }
}

TEST(JsonReaderTest, PeekSkipsWhiteSpaceWithoutConsuming) {
  TokenReader reader(" \n [ 7 ] ");
  EXPECT_EQ(reader.Peek(), '[');
  EXPECT_EQ(reader.Peek(), '[');
  Token token;
  ASSERT_EQ(reader.Next(&token), Outcome::kToken);
  EXPECT_EQ(token.kind, Kind::kBeginArray);
  EXPECT_EQ(reader.Peek(), '7');
  ASSERT_EQ(reader.Next(&token), Outcome::kToken);
  EXPECT_EQ(reader.Peek(), ']');
  ASSERT_EQ(reader.Next(&token), Outcome::kToken);
  EXPECT_EQ(reader.Peek(), -1);
  EXPECT_EQ(reader.Next(&token), Outcome::kEnd);
  // A byte above 0x7F peeks as its unsigned value, never as -1.
  EXPECT_EQ(TokenReader("\xFF").Peek(), 0xFF);
}

TEST(JsonReaderTest, ValidEscapesAndHex4) {
  EXPECT_EQ(hex4("00e9"), 0xE9);
  EXPECT_EQ(hex4("FFFF"), 0xFFFF);
  EXPECT_EQ(hex4("12g4"), -1);
  struct Case {
    std::string_view data;
    bool valid;
  };
  const Case cases[] = {
      {R"(\u0041\\ud800 \n)", true},  // an escaped reverse solidus starts no escape
      {R"(\ud83d\ude00)", true},
      {R"(\uzzzz)", true},  // left for the reader to refuse
      {"\\", true},
      {R"(\u004)", false},
      {R"(\ude00)", false},
      {R"(\ud83d)", false},
      {R"(\ud83d\u0041)", false},
      {R"(\udbff\udbff)", false},
      {R"(\ud800\u)", false},
      {R"(\ude00\ud83d)", false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(validEscapes(c.data), c.valid) << c.data;
  }
}

// Reads exactly one JSON value and then the end of input, the way a generic
// parser built on the token reader would, after the decoder's document test.
bool AcceptsOneValue(std::string_view doc) {
  if (!internal::DocumentAcceptable(doc, INT64_MAX - 1)) return false;
  TokenReader reader(doc);
  Token token;
  int depth = 0;
  do {
    if (reader.Next(&token) != Outcome::kToken) return false;
    if (token.kind == Kind::kBeginArray || token.kind == Kind::kBeginObject) ++depth;
    if (token.kind == Kind::kEndArray || token.kind == Kind::kEndObject) --depth;
    // A member name is followed by its value within the same depth.
  } while (depth > 0);
  return reader.Next(&token) == Outcome::kEnd;
}

TEST(JsonReaderConformanceTest, AgreesWithTheSuite) {
  const std::filesystem::path dir = TARN_SOURCE_DIR "/testdata/json-test-suite/test_parsing";
  ASSERT_TRUE(std::filesystem::is_directory(dir)) << "conformance suite missing at " << dir;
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

}  // namespace
}  // namespace tarn::packet
