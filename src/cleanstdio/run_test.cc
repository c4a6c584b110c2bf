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

}  // namespace
}  // namespace tarn::cleanstdio
