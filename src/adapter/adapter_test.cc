// SPDX-License-Identifier: MIT
#include "adapter/adapter.h"

#include <gtest/gtest.h>

#include <cstring>

namespace tarn::adapter {
namespace {

// A null error gives 0 before any record is looked for; a plain error gets the invalid_input code
// from Describe, hence 2.
TEST(AdapterExitCodeTest, MapsCodesToStatuses) {
  EXPECT_EQ(ExitCode(nullptr), 0);
  EXPECT_EQ(ExitCode(PlainError("boom")), 2);
  struct Case {
    const char* code;
    int status;
  };
  // Codes are compared byte for byte, so "Timeout" does not match "timeout" and gets 2 instead of
  // 6.
  const Case cases[] = {
      {"unsupported", 3},
      {"unsupported_version", 3},
      {"unsupported_operation", 3},
      {"unsupported_capability", 3},
      {"unavailable", 3},
      {"not_installed", 3},
      {"unauthorized", 4},
      {"forbidden", 4},
      {"authentication_required", 4},
      {"conflict", 5},
      {"source_changed", 5},
      {"revision_changed", 5},
      {"needs_reconciliation", 5},
      {"request_identity_conflict", 5},
      {"timeout", 6},
      {"temporary", 6},
      {"rate_limited", 6},
      {"transport_failure", 6},
      {"Timeout", 2},
      {"too_large", 2},
      {"invalid_input", 2},
      {"", 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.code);
    EXPECT_EQ(ExitCode(Fail(c.code, "never", "m")), c.status);
  }
}

TEST(AdapterDescribeTest, FindsTheVeryRecordInTheCauseChain) {
  const tarn::Error inner = Fail("timeout", "later", "slow");
  // The search is depth first in cause order: "first" yields nothing, then "middle" leads to the
  // record.
  const tarn::Error outer = Wrap("outer", {PlainError("first"), Wrap("middle", {inner})});
  // Comparing pointers proves that Describe returns the record held in the chain, not an equal
  // copy.
  EXPECT_EQ(Describe(outer).get(), inner.get());
  EXPECT_EQ(ExitCode(outer), 6);
  EXPECT_EQ(outer->Message(), "outer");
  EXPECT_EQ(inner->Message(), "slow");

  const auto described = Describe(PlainError("some text"));
  EXPECT_EQ(described->Code, "invalid_input");
  EXPECT_EQ(described->Retry, "never");
  EXPECT_EQ(described->Message(), "some text");
}

// A stream that serves data in small pieces, then optionally fails.
class FakeReader : public Reader {
 public:
  FakeReader(std::string data, bool fail_at_end) : data_(std::move(data)), fail_(fail_at_end) {}
  Result<std::size_t> Read(char* buffer, std::size_t size) override {
    // The end or the failure shows only on the call after the last byte, so a failing stream
    // delivers its data first.
    if (pos_ == data_.size()) {
      if (fail_) return FailedWith("read failed");
      return 0;
    }
    // At most 1000 bytes per call keeps reads shorter than requested, so ReadBounded must loop to
    // collect the input.
    const std::size_t n = std::min({size, data_.size() - pos_, std::size_t{1000}});
    std::memcpy(buffer, data_.data() + pos_, n);
    pos_ += n;
    return n;
  }
  std::size_t consumed() const { return pos_; }

 private:
  std::string data_;
  bool fail_;
  std::size_t pos_ = 0;
};

TEST(AdapterReadBoundedTest, StopsOneByteOverTheLimit) {
  constexpr std::int64_t kLimit = 4194304;
  {
    FakeReader empty("", false);
    EXPECT_EQ(ReadBounded(empty, kLimit).value(), "");
  }
  {
    // At exactly the limit one more read, for a single byte, must return 0 before the input is
    // accepted.
    FakeReader exact(std::string(kLimit, 'x'), false);
    EXPECT_EQ(ReadBounded(exact, kLimit).value().size(), static_cast<std::size_t>(kLimit));
  }
  {
    FakeReader over(std::string(kLimit + 5000, 'x'), false);
    auto result = ReadBounded(over, kLimit);
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error()->Message(), "input exceeds 4194304 bytes");
    EXPECT_EQ(Describe(result.error())->Code, "too_large");
    // The cap is limit + 1: after 4194 reads of 1000 bytes the last asks for 305, leaving 4999
    // bytes unread.
    EXPECT_EQ(over.consumed(), static_cast<std::size_t>(kLimit + 1));
  }
  {
    // Even a limit of 0 requests one byte, which tells an empty stream from one that is too long.
    FakeReader zero("", false);
    EXPECT_TRUE(ReadBounded(zero, 0));
    FakeReader one("a", false);
    EXPECT_EQ(ReadBounded(one, 0).error()->Message(), "input exceeds 0 bytes");
  }
}

TEST(AdapterReadBoundedTest, ReadErrorDiscardsPartialInput) {
  FakeReader failing("partial", true);
  // The first read yields 7 bytes and the second fails; the result then holds only the error.
  auto result = ReadBounded(failing, 100);
  ASSERT_FALSE(result);
  EXPECT_EQ(result.error()->Message(), "read failed");
  EXPECT_EQ(ExitCode(result.error()), 2);
}

}  // namespace
}  // namespace tarn::adapter
