// SPDX-License-Identifier: MIT
#include "cleanstdio/run.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <memory>

#include "testing/test_support.h"

namespace tarn::cleanstdio {
namespace {

using testing::MemoryReader;
using testing::MemoryWriter;

// Shared by the tests below. BuildFailureWritesNothing searches this text for "partial" with its
// quotes, so that spelling must stay: without a match, find gives npos and replace throws.
constexpr std::string_view kCandidate =
    R"({"source":"agent","origin":{"adapter":"a","sourceHome":"b","nativeSession":"c"},)"
    R"("title":"","updatedAt":"2024-05-01T10:00:00Z","completed":false,"completeness":"partial",)"
    R"("items":[{"type":"other","text":"hello"}]})";

// CheckProtocol runs ahead of ReadBounded, so a wrong protocol leaves the input untouched. Its
// exit code is 3, where the input errors tested below give 2.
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
  // Compared byte for byte, so a change in member order, in the title that stands in for the empty
  // one or in the tarnId fails here.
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
  // This writer refuses the report line, and RunExpecting returns that error before it reaches
  // packet_stream.Write. A packet on the output therefore implies that its report was written.
  MemoryWriter err(/*fail=*/true);
  const Status s = cleanstdio::Run("1", input, out, err, {});
  ASSERT_FALSE(s);
  EXPECT_EQ(s.error()->Message(), "write refused");
  EXPECT_EQ(out.writes, 0);
}

TEST(RunTest, BuildFailureWritesNothing) {
  std::string candidate(kCandidate);
  // The 9 characters are the 7 letters and both quotes. The JSON stays well formed, so it is the
  // value that is rejected, for its capital letter alone.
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
  // The first case breaks two rules, protocol and size, and must report the protocol, which is
  // checked first. The second is 4194305 spaces, one byte past the limit, and must fail on size
  // before any parsing. The third passes both checks and fails in Exchange.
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

// A regular file on standard input is read into a buffer of its size; what
// the exchange gives is what it gives over the same bytes from memory, at
// the input limit and past it too.
TEST(RunTest, RegularFileInputMatchesMemoryInput) {
  // The empty string covers a regular file whose ExpectedSize is 0, the same value a pipe gives.
  for (const std::string& bytes :
       {std::string(kCandidate), std::string(kInputLimit + 1, ' '), std::string()}) {
    const std::unique_ptr<std::FILE, int (*)(std::FILE*)> file(std::tmpfile(), &std::fclose);
    ASSERT_TRUE(file);
    ASSERT_EQ(std::fwrite(bytes.data(), 1, bytes.size(), file.get()), bytes.size());
    // FileReader calls read on the descriptor and bypasses stdio's buffer, so the bytes must be
    // flushed first. The rewind matters too: the descriptor shares the file offset, and reading
    // from the end would yield nothing.
    ASSERT_EQ(std::fflush(file.get()), 0);
    std::rewind(file.get());
    FileReader from_file(::fileno(file.get()), "standard input");
    EXPECT_EQ(from_file.ExpectedSize(), bytes.size());

    MemoryReader from_memory{bytes};
    MemoryWriter file_out, file_err, memory_out, memory_err;
    // The argument's static type picks the overload: FileReader passes its ExpectedSize on, while
    // MemoryReader takes the general Run with a size of 0.
    const Status via_file = cleanstdio::Run("1", from_file, file_out, file_err, {});
    const Status via_memory = cleanstdio::Run("1", from_memory, memory_out, memory_err, {});
    // Must be fatal: the branch below calls error() on both results after testing only one.
    ASSERT_EQ(via_file.has_value(), via_memory.has_value());
    if (!via_file) {
      EXPECT_EQ(via_file.error()->Message(), via_memory.error()->Message());
    }
    EXPECT_EQ(file_out.text, memory_out.text);
    EXPECT_EQ(file_err.text, memory_err.text);
  }
}

TEST(RunTest, PipeHasNoExpectedSize) {
  int ends[2];
  ASSERT_EQ(::pipe(ends), 0);
  // fstat succeeds on a pipe, but S_ISREG is false. Nothing is read, so the empty pipe cannot
  // block the test.
  EXPECT_EQ(FileReader(ends[0], "standard input").ExpectedSize(), 0u);
  ::close(ends[0]);
  ::close(ends[1]);
}

}  // namespace
}  // namespace tarn::cleanstdio
