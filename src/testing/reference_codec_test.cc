// SPDX-License-Identifier: MIT
// The word-at-a-time decoder checks, token reader, quoting, clipping and
// text checks against their plain references, and the counted encoded sizes
// against real encodings.
#include "testing/reference_codec.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <random>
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
                                          "01234567"};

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
      texts.push_back("\"" + body.substr(0, at + stop.size()));
    }
  }
  return texts;
}

TEST(CodecReferenceTest, AgreesOnMixedTexts) {
  for (const std::string& text : MixedTexts()) {
    EXPECT_EQ(CodecDisagreement(text), "") << "text: " << ::testing::PrintToString(text);
  }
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
