// SPDX-License-Identifier: MIT
// What the tests share: repeated text, in-memory streams, a valid candidate
// to start from, and assertions on Result and Status values.
#ifndef TARN_TESTING_TEST_SUPPORT_H_
#define TARN_TESTING_TEST_SUPPORT_H_

#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "adapter/adapter.h"
#include "clean/candidate.h"
#include "packet/json.h"
#include "tarn/error.h"

namespace tarn::testing {

// count copies of unit, one after the other.
inline std::string Repeat(std::string_view unit, std::size_t count) {
  std::string out;
  out.reserve(unit.size() * count);
  for (std::size_t i = 0; i < count; ++i) out.append(unit);
  return out;
}

// As many whole copies of unit as fit in bytes.
inline std::string RepeatToFill(std::string_view unit, std::size_t bytes) {
  return Repeat(unit, bytes / unit.size());
}

// A Reader over a string, counting the calls made to it.
class MemoryReader : public adapter::Reader {
 public:
  explicit MemoryReader(std::string data) : data_(std::move(data)) {}
  Result<std::size_t> Read(char* buffer, std::size_t size) override {
    ++reads;
    const std::size_t n = std::min(size, data_.size() - pos_);
    std::memcpy(buffer, data_.data() + pos_, n);
    pos_ += n;
    return n;
  }
  int reads = 0;

 private:
  std::string data_;
  std::size_t pos_ = 0;
};

// A Writer into a string, counting the calls made to it; with fail set every
// write is refused with "write refused".
class MemoryWriter : public adapter::Writer {
 public:
  explicit MemoryWriter(bool fail = false) : fail_(fail) {}
  Status Write(std::string_view data) override {
    ++writes;
    if (fail_) return FailedWith("write refused");
    text.append(data);
    return {};
  }
  std::string text;
  int writes = 0;

 private:
  bool fail_;
};

// A candidate that builds without any change: one user item, one agent
// item.
inline clean::Candidate ValidCandidate() {
  clean::Candidate c;
  c.Source = "agent";
  c.Origin = {"cli", "/home/dev/.agent", "session-1"};
  c.Title = "Build fails";
  c.UpdatedAt = "2024-05-01T10:00:00Z";
  c.Completed = true;
  c.Items = {{"userMessage", "Why does the build fail?", "alice"},
             {"agentMessage", "A missing include.", ""}};
  c.Completeness = "complete";
  return c;
}

// A complete candidate document with one agent item per text.
inline std::string CandidateJson(const std::vector<std::string>& texts) {
  std::string json =
      R"({"source":"agent","origin":{"adapter":"a","sourceHome":"h","nativeSession":"s"},)"
      R"("title":"t","updatedAt":"2024-05-01T10:00:00Z","completed":true,)"
      R"("completeness":"complete","items":[)";
  for (std::size_t i = 0; i < texts.size(); ++i) {
    if (i > 0) json += ',';
    json += R"({"type":"agentMessage","text":)";
    packet::AppendQuoted(json, texts[i]);
    json += '}';
  }
  json += "]}";
  return json;
}

// The message of a failed result, or "(no error)" for a success, so that a
// failed expectation shows what went wrong.
template <typename R>
std::string MessageOf(const R& result) {
  return result ? std::string("(no error)") : result.error()->Message();
}

}  // namespace tarn::testing

// Asserts or expects that a Result or Status holds no error, showing the
// error's message when it does.
#define ASSERT_OK(expr)                                                                \
  do {                                                                                 \
    const auto& tarn_result_ = (expr);                                                 \
    ASSERT_TRUE(tarn_result_.has_value()) << ::tarn::testing::MessageOf(tarn_result_); \
  } while (0)
#define EXPECT_OK(expr)                                                                \
  do {                                                                                 \
    const auto& tarn_result_ = (expr);                                                 \
    EXPECT_TRUE(tarn_result_.has_value()) << ::tarn::testing::MessageOf(tarn_result_); \
  } while (0)

// Asserts or expects that a Result or Status failed with exactly this message.
#define EXPECT_ERROR(expr, message)                                 \
  do {                                                              \
    const auto& tarn_result_ = (expr);                              \
    EXPECT_EQ(::tarn::testing::MessageOf(tarn_result_), (message)); \
  } while (0)

#endif  // TARN_TESTING_TEST_SUPPORT_H_
