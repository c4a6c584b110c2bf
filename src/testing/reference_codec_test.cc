// SPDX-License-Identifier: MIT
// The word-at-a-time decoder checks, token reader, quoting, clipping and
// text checks against their plain references, and the counted encoded sizes
// against real encodings.
#include "testing/reference_codec.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <limits>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "adapter/adapter.h"
#include "packet/json.h"
#include "packet/packet.h"

namespace tarn::testing {
namespace {

// Bytes that each stop some scan, or sit next to a stop, or break UTF-8.
const std::vector<std::string> kPieces = {"a",
                                          "plain text ",
                                          "\"",
                                          "\\",
                                          "\\n",
                                          "\\\"",
                                          "\\\\",
                                          "\\u",
                                          "\\u00e9",
                                          "\\ud83d\\ude00",
                                          "\\ud83d",
                                          "\\ude00",
                                          "\\u12",
                                          "\\x",
                                          "\n",
                                          "\t",
                                          std::string(1, '\0'),
                                          "\x1f",
                                          "\x7f",
                                          "<",
                                          ">",
                                          "&",
                                          "/",
                                          "\xc3\xa9",
                                          "\xe2\x80\xa8",
                                          "\xe2\x80\xa9",
                                          "\xf0\x9f\x98\x80",
                                          "\xed\xa0\x80",
                                          "\xc0\xaf",
                                          "\x80",
                                          "\xff",
                                          "\xe2\x80",
                                          " ",
                                          "\xc2\x85",
                                          "\xef\xbb\xbf",
                                          "\xe3\x80\x80",
                                          "{",
                                          "}",
                                          "[",
                                          "]",
                                          ":",
                                          ",",
                                          "1.5e3",
                                          "true",
                                          "null",
                                          "01234567",
                                          "-",
                                          "0",
                                          ".",
                                          "e",
                                          "E+",
                                          "-0.0e-1",
                                          "tru",
                                          "\"k\":",
                                          "\\ud83d\\u0041",
                                          "\\uDBFF\\uDFFF",
                                          "\\/\\b\\f\\r\\t",
                                          "\r",
                                          "\x0b"};

// A few hundred texts built from the pieces, the same on every run; long
// enough that stops land at every place of an eight-byte word.
std::vector<std::string> MixedTexts() {
  std::mt19937 random(13);
  std::vector<std::string> texts(kPieces.begin(), kPieces.end());
  for (int i = 0; i < 600; ++i) {
    std::string text;
    const std::size_t count = random() % 24;
    for (std::size_t j = 0; j < count; ++j) text += kPieces[random() % kPieces.size()];
    texts.push_back(text);
    texts.push_back("\"" + text + "\"");
    texts.push_back("[\"" + text + "\", \"" + text + "\"]");
  }
  // A stop at each offset of a long plain stretch, and the end cut there.
  for (std::size_t at = 0; at < 20; ++at) {
    for (const std::string stop : {"\"", "\\n", "\x01", "\xc3\xa9", "\xe2\x80\xa8", "\xff", "<"}) {
      std::string body(24, 'x');
      body.insert(at, stop);
      texts.push_back(body);
      texts.push_back("\"" + body + "\"");
      // Appended rather than concatenated: g++ 12 warns falsely on "\"" + text.
      texts.push_back(std::string("\"").append(body, 0, at + stop.size()));
    }
  }
  return texts;
}

TEST(CodecReferenceTest, AgreesOnMixedTexts) {
  for (const std::string& text : MixedTexts()) {
    EXPECT_EQ(CodecDisagreement(text), "") << "text: " << ::testing::PrintToString(text);
  }
}

// Every one-byte edit of a few valid documents: each byte deleted, each
// replaced or preceded by a byte that matters to the grammar, and the
// document cut there. Most edits break the document at that byte, so the
// readers are compared at every place a value, separator or escape can fail.
TEST(CodecReferenceTest, AgreesOnEveryOneByteEditOfValidDocuments) {
  const std::vector<std::string> documents = {
      R"({"a":[1,-0.5e+3,true,false,null],"b":{"c":"d\n\u00e9\ud83d\ude00"}})",
      "[ \"x\" ,\t{ } ,\r\n[ ] , 0 , 1E-2 ]",
      R"({"k" : "v" ,"l":{"m":[[]],"":-0}})",
      R"(1 "s" [] {} true 20)",
      R"("\/\b\f\r\t\"\\\uD83D\uDE00\u20AC")",
  };
  const std::string bytes = std::string("{}[],:\"\\01-.eE+tu/ \t\x0b\x01\xc3\x80") + '\0';
  std::size_t compared = 0;
  for (const std::string& document : documents) {
    ASSERT_EQ(CodecDisagreement(document), "") << document;
    for (std::size_t at = 0; at <= document.size(); ++at) {
      std::vector<std::string> edits = {document.substr(0, at)};
      if (at < document.size()) edits.push_back(std::string(document).erase(at, 1));
      for (const char b : bytes) {
        edits.push_back(std::string(document).insert(at, 1, b));
        if (at < document.size()) edits.push_back(std::string(document).replace(at, 1, 1, b));
      }
      for (const std::string& edit : edits) {
        EXPECT_EQ(CodecDisagreement(edit), "") << "text: " << ::testing::PrintToString(edit);
        ++compared;
      }
    }
  }
  EXPECT_GT(compared, 5000u);
}

// Reads exactly one value and then the end of input with the reference
// reader, after the reference document checks.
bool ReferenceAcceptsOneValue(std::string_view document) {
  if (!ReferenceDocumentAcceptable(document, std::numeric_limits<std::int64_t>::max() - 1)) {
    return false;
  }
  ReferenceTokenReader reader(document);
  packet::Token token;
  int depth = 0;
  do {
    if (reader.Next(&token) != ReferenceTokenReader::Outcome::kToken) return false;
    using Kind = packet::Token::Kind;
    if (token.kind == Kind::kBeginArray || token.kind == Kind::kBeginObject) ++depth;
    if (token.kind == Kind::kEndArray || token.kind == Kind::kEndObject) --depth;
  } while (depth > 0);
  return reader.Next(&token) == ReferenceTokenReader::Outcome::kEnd;
}

// The public JSON conformance suite: the reference accepts what every parser
// must accept and refuses what every parser must refuse, on its own; and the
// real checks and reader agree with it on every file, implementation-defined
// ones included.
TEST(CodecReferenceTest, ConformanceSuite) {
  const std::filesystem::path dir = TARN_SOURCE_DIR "/testdata/json-test-suite/test_parsing";
  ASSERT_TRUE(std::filesystem::is_directory(dir)) << "conformance suite missing at " << dir;
  int checked = 0;
  for (const auto& entry : std::filesystem::directory_iterator(dir)) {
    const std::string name = entry.path().filename().string();
    SCOPED_TRACE(name);
    std::ifstream in(entry.path(), std::ios::binary);
    std::stringstream buffer;
    buffer << in.rdbuf();
    const std::string document = buffer.str();
    EXPECT_EQ(CodecDisagreement(document), "");
    if (name.starts_with("y_")) {
      EXPECT_TRUE(ReferenceAcceptsOneValue(document));
    } else if (name.starts_with("n_")) {
      EXPECT_FALSE(ReferenceAcceptsOneValue(document));
    }
    ++checked;
  }
  EXPECT_GT(checked, 300);
}

TEST(CodecReferenceTest, CountedSizesAreEncodedSizes) {
  packet::Packet packet;
  packet.Version = packet::kPacketVersion;
  packet.TarnID = std::string(32, 'a');
  packet.Source = "agent";
  packet.Title = "a <title> & \"quotes\"\n";
  packet.UpdatedAt = "2024-05-01T10:00:00Z";
  packet.Completed = true;
  packet.SourceModel = packet::Model{"openai", "gpt\xe2\x80\xa8"};
  packet.Items = {{"userMessage", "caf\xc3\xa9 \xff\\", "p1"}, {"agentMessage", "x\ty", ""}};
  EXPECT_EQ(packet::EncodedSize(packet), packet::Encode(packet).size());
  for (const packet::Item& item : packet.Items) {
    EXPECT_EQ(packet::EncodedSize(item), packet::Encode(item).size());
  }
  packet.Version = -123456789;
  packet.SourceModel.reset();
  packet.Truncated = true;
  EXPECT_EQ(packet::EncodedSize(packet), packet::Encode(packet).size());
}

// CheckMarshal stands in for Marshal where only the verdict is needed.
TEST(CodecReferenceTest, CheckMarshalGivesMarshalsVerdict) {
  packet::Packet packet;
  packet.Version = packet::kPacketVersion;
  packet.TarnID = std::string(32, 'a');
  packet.Source = "agent";
  packet.Title = "title";
  packet.UpdatedAt = "2024-05-01T10:00:00Z";
  packet.Items = {{"userMessage", "hello", ""}};
  const auto verdicts_agree = [](const packet::Packet& p) {
    const Result<std::string> marshalled = packet::Marshal(p);
    const Status checked = packet::CheckMarshal(p);
    if (marshalled.has_value() != checked.has_value()) return false;
    return checked || checked.error()->Message() == marshalled.error()->Message();
  };
  EXPECT_TRUE(verdicts_agree(packet));
  packet.Title = " ";  // invalid
  EXPECT_TRUE(verdicts_agree(packet));
  packet.Title = "title";
  // Valid items whose escapes take the encoding over the size limit.
  packet.Items.assign(20, packet::Item{"userMessage", std::string(2000, '<'), ""});
  ASSERT_FALSE(packet::CheckMarshal(packet));
  EXPECT_TRUE(verdicts_agree(packet));
}

// A stream that gives at most a few bytes per read.
class TrickleReader final : public adapter::Reader {
 public:
  explicit TrickleReader(std::string bytes) : bytes_(std::move(bytes)) {}
  Result<std::size_t> Read(char* buffer, std::size_t size) override {
    const std::size_t n = std::min({size, bytes_.size() - at_, std::size_t{3}});
    bytes_.copy(buffer, n, at_);
    at_ += n;
    return n;
  }

 private:
  std::string bytes_;
  std::size_t at_ = 0;
};

// The expected size only sizes the buffer: a wrong one changes nothing read.
TEST(CodecReferenceTest, ExpectedSizeNeverChangesWhatIsRead) {
  constexpr std::int64_t kLimit = 10;
  for (const std::string input : {"", "abc", "0123456789", "0123456789x", "0123456789xyz"}) {
    for (const std::size_t expected : {0, 1, 3, 10, 11, 12, 1 << 30}) {
      TrickleReader plain(input);
      TrickleReader hinted(input);
      const Result<std::string> want = adapter::ReadBounded(plain, kLimit);
      const Result<std::string> got = adapter::ReadBounded(hinted, kLimit, expected);
      ASSERT_EQ(got.has_value(), want.has_value()) << input << " expecting " << expected;
      if (want) {
        EXPECT_EQ(*got, *want);
      } else {
        EXPECT_EQ(got.error()->Message(), want.error()->Message());
      }
    }
  }
}

}  // namespace
}  // namespace tarn::testing
