// SPDX-License-Identifier: MIT
// Memory that runs out in the middle of a library call: at every allocation
// of ParseCandidate, Build and Marshal in turn, from the first to the last,
// allocation fails from there on. Each call must still return, with the
// "out of memory" error or with its usual result, and never let an exception
// escape; afterwards the same call gives the same result as before.
#include <gtest/gtest.h>

#include <cstddef>
#include <cstdlib>
#include <limits>
#include <new>
#include <string>
#include <string_view>

#include "clean/build.h"
#include "clean/candidate.h"
#include "packet/packet.h"

namespace {

constexpr std::size_t kUnlimited = std::numeric_limits<std::size_t>::max();

// How many more allocations succeed before every further one fails. The
// replacement operator new below serves the whole test program; it only
// fails while a test has set a limit.
std::size_t allocations_left = kUnlimited;

}  // namespace

#ifndef TARN_SANITIZED
// The sanitizer build keeps the sanitizer's own operator new, which checks
// every allocation against its release.
void* operator new(std::size_t size) {
  if (allocations_left == 0) throw std::bad_alloc();
  if (allocations_left != kUnlimited) --allocations_left;
  if (void* memory = std::malloc(size == 0 ? 1 : size)) return memory;
  throw std::bad_alloc();
}
void operator delete(void* memory) noexcept { std::free(memory); }
void operator delete(void* memory, std::size_t) noexcept { std::free(memory); }
#endif

namespace tarn::clean {
namespace {

// Something for every stage: an agent block, an attachment, a secret line
// with its block, a key, an e-mail address, URLs, a path, a clipped text,
// speakers, and a text that a literal redaction and an omission change.
constexpr std::string_view kCandidate = R"({
  "source": "agent",
  "origin": {"adapter": "cli", "sourceHome": "/home/dev/.agent", "nativeSession": "s-1"},
  "branch": "main",
  "title": "Deploy to staging fails",
  "updatedAt": "2024-05-01T10:00:00.25Z",
  "completed": false,
  "completeness": "partial",
  "sourceModel": {"provider": "openai", "model": "gpt-5"},
  "items": [
    {"type": "userMessage", "speakerId": "dana", "text": "<system-reminder>x</system-reminder>Why? [Image #1]\npassword: |\n  hunter2\nmail dana@example.com"},
    {"type": "agentMessage", "text": "See https://u:p@git.example.com/x and https://example.com/a?q=1 in /home/dana/src/app.py, key sk-abcdefghijklmnopqrstuvwx"},
    {"type": "userMessage", "speakerId": "alex", "text": "staging is down"},
    {"type": "other", "text": "dropped"}
  ]
})";

Options RichOptions() { return {.OmittedItems = {4}, .LiteralRedactions = {"staging", "down"}}; }

// Calls call with allocation failing after 0, 1, 2, ... allocations, until
// a call needs no more than it is allowed; each outcome must be the "out of
// memory" error or the result the call gives without a limit. RE2 notes on
// standard error each pattern compilation it had to cut short; the command
// silences that, and here it is kept out of the test's output.
template <typename Call>
void ExpectOutOfMemoryOrSameResult(Call call) {
  const auto expected = call();
  ASSERT_TRUE(expected) << expected.error()->Message();
  for (std::size_t allowed = 0;; ++allowed) {
    testing::internal::CaptureStderr();
    allocations_left = allowed;
    const auto got = call();
    const bool limited = allocations_left == 0;
    allocations_left = kUnlimited;
    testing::internal::GetCapturedStderr();
    if (got) {
      ASSERT_EQ(*got, *expected) << "after " << allowed << " allocations";
    } else {
      ASSERT_EQ(got.error()->Message(), kOutOfMemory) << "after " << allowed << " allocations";
    }
    if (!limited) break;
  }
  const auto again = call();
  ASSERT_TRUE(again);
  EXPECT_EQ(*again, *expected);
}

class OutOfMemoryTest : public testing::Test {
 protected:
  void SetUp() override {
#ifdef TARN_SANITIZED
    GTEST_SKIP() << "the sanitizer build keeps its own operator new, so no allocation can be "
                    "made to fail";
#endif
  }
};

TEST_F(OutOfMemoryTest, ParseCandidate) {
  ExpectOutOfMemoryOrSameResult([] { return ParseCandidate(kCandidate); });
}

TEST_F(OutOfMemoryTest, BuildWithItsOwnLiteralMatcher) {
  const Candidate candidate = ParseCandidate(kCandidate).value();
  const Options options = RichOptions();
  ExpectOutOfMemoryOrSameResult([&] {
    Report report;
    return Build(candidate, options, report);
  });
}

TEST_F(OutOfMemoryTest, Marshal) {
  Report report;
  const packet::Packet built =
      Build(ParseCandidate(kCandidate).value(), RichOptions(), report).value();
  ExpectOutOfMemoryOrSameResult([&] { return packet::Marshal(built); });
}

}  // namespace
}  // namespace tarn::clean
