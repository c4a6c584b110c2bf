// SPDX-License-Identifier: MIT
#include "cleanstdio/run.h"

#include <gtest/gtest.h>

#include <cstring>

#include "testing/test_support.h"

namespace tarn::cleanstdio {
namespace {

using testing::MemoryReader;
using testing::MemoryWriter;

constexpr std::string_view kCandidate =
    R"({"source":"agent","origin":{"adapter":"a","sourceHome":"b","nativeSession":"c"},)"
    R"("title":"","updatedAt":"2024-05-01T10:00:00Z","completed":false,"completeness":"partial",)"
    R"("items":[{"type":"other","text":"hello"}]})";

TEST(RunTest, WrongProtocolFailsBeforeReading) {
  MemoryReader input{std::string(kCandidate)};
  MemoryWriter out, err;
  const Status s = cleanstdio::Run("2", input, out, err, {});
  ASSERT_FALSE(s);
  EXPECT_EQ(s.error()->Message(), "use clean --protocol 1");
  EXPECT_EQ(adapter::Describe(s.error())->Code, "unsupported_version");
  EXPECT_EQ(adapter::ExitCode(s.error()), 3);
  EXPECT_EQ(input.reads, 0);
  EXPECT_EQ(out.writes + err.writes, 0);
}

TEST(RunTest, WritesReportLineThenPacketEachInOneWrite) {
  MemoryReader input{std::string(kCandidate)};
  MemoryWriter out, err;
  ASSERT_TRUE(cleanstdio::Run("1", input, out, err, {}));
  EXPECT_EQ(err.text,
            "{\"redactions\":0,\"omissions\":0,\"lossyConversions\":0,\"truncated\":true}\n");
  EXPECT_EQ(out.text,
            R"({"version":2,"tarnId":"cab4d7dada13016470ee50abd89dc746","source":"agent",)"
            R"("title":"Tarned conversation","updatedAt":"2024-05-01T10:00:00Z",)"
            R"("completed":false,"truncated":true,"items":[{"type":"other","text":"hello"}]})");
  EXPECT_EQ(out.writes, 1);
  EXPECT_EQ(err.writes, 1);
}

TEST(RunTest, FailedReportWriteKeepsThePacketBack) {
  MemoryReader input{std::string(kCandidate)};
  MemoryWriter out;
  MemoryWriter err(/*fail=*/true);
  const Status s = cleanstdio::Run("1", input, out, err, {});
  ASSERT_FALSE(s);
  EXPECT_EQ(s.error()->Message(), "write refused");
  EXPECT_EQ(out.writes, 0);
}

TEST(RunTest, BuildFailureWritesNothing) {
  std::string candidate(kCandidate);
  candidate.replace(candidate.find("\"partial\""), 9, "\"Partial\"");
  MemoryReader input(candidate);
  MemoryWriter out, err;
  const Status s = cleanstdio::Run("1", input, out, err, {});
  ASSERT_FALSE(s);
  EXPECT_EQ(s.error()->Message(), "invalid completeness");
  EXPECT_EQ(out.writes + err.writes, 0);
}

// The buffer form of the exchange gives what the stream form writes, and
// fails as it does, in the same order.
TEST(RunTest, RunOnBytesMatchesRun) {
  MemoryReader input{std::string(kCandidate)};
  MemoryWriter out, err;
  ASSERT_TRUE(cleanstdio::Run("1", input, out, err, {}));
  const Result<Output> bytes = RunOnBytes("1", kCandidate, {});
  ASSERT_TRUE(bytes) << bytes.error()->Message();
  EXPECT_EQ(bytes->report_line, err.text);
  EXPECT_EQ(bytes->packet, out.text);

  struct Case {
    std::string protocol;
    std::string input;
    std::string line;
    int status;
  };
  const Case cases[] = {
      {"2", std::string(kInputLimit + 1, ' '), "tarn: use clean --protocol 1\n", 3},
      {"1", std::string(kInputLimit + 1, ' '), "tarn: input exceeds 4194304 bytes\n", 2},
      {"1", "{}", "tarn: missing required JSON member\n", 2},
  };
  for (const Case& c : cases) {
    const Result<Output> failed = RunOnBytes(c.protocol, c.input, {});
    ASSERT_FALSE(failed);
    EXPECT_EQ(ErrorLine(failed.error()), c.line);
    EXPECT_EQ(adapter::ExitCode(failed.error()), c.status);
  }
}

}  // namespace
}  // namespace tarn::cleanstdio
