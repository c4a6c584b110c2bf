// SPDX-License-Identifier: MIT
// Memory that runs out in the middle of a library call. The library is run
// under a ceiling on the heap, at every point where a call can first meet
// it, and must answer each time with the "out of memory" error or its usual
// result, write nothing to standard error, leave the heap sound (the
// sanitizer build checks every access) and answer the next call exactly as
// a run that never ran short does.
//
// This is its own test program: it replaces operator new for everything it
// runs, the sanitizer build included (the sanitizer still checks every
// access, through malloc and free).
//
// The heap is modelled as a budget of bytes: an allocation fails when the
// bytes live and the ones it asks for would pass the ceiling. The first
// allocation that fails under some ceiling is always one that asks for more
// than any before it in the call (a "rise"), so running the call once with
// the ceiling just below each rise, in a fresh process, reaches every point
// where memory can run out. A fresh process also means fresh pipelines:
// every pattern the call needs is built within the call, under the ceiling.
//
// Once a call's patterns are built (by a first call), any allocation of it
// may be the one that fails, as when another thread takes what is left: the
// same calls are then run failing each allocation in turn, with every one
// after it. A build itself is not run that way: no claim keeps memory that
// another thread takes between the claim and the build.
#include <gtest/gtest.h>
#include <malloc.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cctype>
#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <iostream>
#include <iterator>
#include <limits>
#include <memory>
#include <new>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "clean/build.h"
#include "clean/candidate.h"
#include "clean/pipeline.h"
#include "common/regex.h"
#include "packet/packet.h"
#include "tarn/exchange.h"

namespace {

constexpr std::size_t kUnlimited = std::numeric_limits<std::size_t>::max();
constexpr std::size_t kMostRises = 1 << 16;

// The heap as this program sees it. Kept in plain storage: it is read and
// written from inside operator new.
struct Heap {
  std::size_t live = 0;              // bytes allocated and not yet freed
  std::size_t ceiling = kUnlimited;  // live never passes it
  // How many more allocations succeed before every further one fails, for
  // the calls that build no pattern.
  std::size_t allocations_left = kUnlimited;
  // While recording: what the live bytes would reach with each allocation
  // that asks for more than any before it, from base on.
  bool recording = false;
  std::size_t base = 0;
  std::size_t highest = 0;
  std::size_t rises[kMostRises] = {};
  std::size_t rise_count = 0;
  std::size_t allocations = 0;
};
Heap heap;

void* Allocate(std::size_t size) noexcept {
  if (heap.allocations_left == 0) return nullptr;
  if (heap.allocations_left != kUnlimited) --heap.allocations_left;
  void* memory = std::malloc(size == 0 ? 1 : size);
  if (memory == nullptr) return nullptr;
  const std::size_t bytes = malloc_usable_size(memory);
  if (heap.ceiling != kUnlimited && heap.live + bytes > heap.ceiling) {
    std::free(memory);
    return nullptr;
  }
  heap.live += bytes;
  if (heap.recording) {
    ++heap.allocations;
    if (heap.live > heap.highest) {
      heap.highest = heap.live;
      if (heap.rise_count < kMostRises) heap.rises[heap.rise_count++] = heap.live - heap.base;
    }
  }
  return memory;
}

void Release(void* memory) noexcept {
  if (memory == nullptr) return;
  const std::size_t bytes = malloc_usable_size(memory);
  heap.live -= bytes < heap.live ? bytes : heap.live;
  std::free(memory);
}

void* AllocateOrThrow(std::size_t size) {
  if (void* memory = Allocate(size)) return memory;
  throw std::bad_alloc();
}

}  // namespace

void* operator new(std::size_t size) { return AllocateOrThrow(size); }
void* operator new[](std::size_t size) { return AllocateOrThrow(size); }
void* operator new(std::size_t size, const std::nothrow_t&) noexcept { return Allocate(size); }
void* operator new[](std::size_t size, const std::nothrow_t&) noexcept { return Allocate(size); }
void operator delete(void* memory) noexcept { Release(memory); }
void operator delete[](void* memory) noexcept { Release(memory); }
void operator delete(void* memory, std::size_t) noexcept { Release(memory); }
void operator delete[](void* memory, std::size_t) noexcept { Release(memory); }
void operator delete(void* memory, const std::nothrow_t&) noexcept { Release(memory); }
void operator delete[](void* memory, const std::nothrow_t&) noexcept { Release(memory); }

namespace tarn::clean {
namespace {

// Starts recording the rises of the heap from what is live now.
void StartRecording() {
  heap.base = heap.live;
  heap.highest = heap.live;
  heap.rise_count = 0;
  heap.allocations = 0;
  heap.recording = true;
}

// What a child process said and how it ended.
struct Child {
  bool ok = false;     // exited with status 0
  std::string said;    // what it wrote to its channel
  std::string errors;  // what it wrote to standard error
};

std::string ReadAll(std::FILE* file) {
  std::string text;
  std::rewind(file);
  char buffer[4096];
  for (std::size_t n; (n = std::fread(buffer, 1, sizeof buffer, file)) > 0;) text.append(buffer, n);
  std::fclose(file);
  return text;
}

// Runs body(said) in a child process whose standard error is captured, and
// returns what it appended to said.
Child InChild(const std::function<void(std::string&)>& body) {
  std::FILE* channel = std::tmpfile();
  std::FILE* errors = std::tmpfile();
  if (channel == nullptr || errors == nullptr) return {};
  std::fflush(nullptr);
  const pid_t pid = fork();
  if (pid == 0) {
    dup2(fileno(errors), STDERR_FILENO);
    std::string said;
    body(said);
    for (std::size_t done = 0; done < said.size();) {
      const ssize_t n = write(fileno(channel), said.data() + done, said.size() - done);
      if (n <= 0) _exit(3);
      done += static_cast<std::size_t>(n);
    }
    _exit(0);
  }
  int status = 0;
  waitpid(pid, &status, 0);
  Child child;
  child.ok = pid > 0 && WIFEXITED(status) && WEXITSTATUS(status) == 0;
  child.said = ReadAll(channel);
  child.errors = ReadAll(errors);
  return child;
}

std::vector<std::string> SplitAtNul(const std::string& text) {
  std::vector<std::string> parts;
  std::size_t begin = 0;
  for (std::size_t end; (end = text.find('\0', begin)) != std::string::npos; begin = end + 1) {
    parts.push_back(text.substr(begin, end - begin));
  }
  parts.push_back(text.substr(begin));
  return parts;
}

std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// The bundled example, and a candidate that gives every stage and every
// extended row something to do, with the options that build a literal
// matcher and omit an item.
struct Input {
  std::string json;
  Options options;
};

constexpr std::string_view kEverything = R"({
  "source": "agent",
  "origin": {"adapter": "cli", "sourceHome": "/home/dev/.agent", "nativeSession": "s-1"},
  "branch": "main",
  "title": "Deploy to staging fails",
  "updatedAt": "2024-05-01T10:00:00.25Z",
  "completed": false,
  "completeness": "partial",
  "sourceModel": {"provider": "openai", "model": "gpt-5"},
  "items": [
    {"type": "userMessage", "speakerId": "dana", "text": "<system-reminder>x</system-reminder><command-name>y</command-name>Why? [Image #1: source: a.png]\npassword: |\n  hunter2\nrun --api-key zz\nmail dana@example.com or +1 555 123 4567 on 2024-01-15"},
    {"type": "agentMessage", "text": "See https://u:p@git.example.com/x and https://example.com/a?q=1 in /home/dana/src/app.py and \"./b/c\", key sk-abcdefghijklmnopqrstuvwx, Bearer abcdefgh, eyJhbGciOiJIUzI1NiJ9.eyJzdWIiOiIxIn0.sig, 0123456789abcdef0123456789abcdef\n-----BEGIN RSA PRIVATE KEY-----\nAb==\n-----END RSA PRIVATE KEY-----"},
    {"type": "userMessage", "speakerId": "alex", "text": "staging is down: ASIAQWERTYUIOPASDFGH hf_abcdefghijklmnopqrstuvwxyzABCDEFGH 123456789:AAabcdefghijklmnopqrstuvwxyzABCDEFG https://hooks.slack.com/services/T0AB/B0CD/abcdefghijklmnop\nmy twitch token is 8k2j4h6g9f1d3s5a7q0w2e4r6t8y1u"},
    {"type": "other", "text": "dropped"}
  ]
})";

Input ExampleInput(RuleSet rules) {
  return {ReadFile(TARN_SOURCE_DIR "/examples/candidate.json"), Options{.Rules = rules}};
}

Input EverythingInput(RuleSet rules) {
  return {std::string(kEverything),
          Options{.OmittedItems = {4}, .LiteralRedactions = {"staging", "down"}, .Rules = rules}};
}

std::string ErrorText(const Error& error) { return "error: " + error->Message(); }

std::string ExchangeOutcome(const Input& input) {
  auto out = cleanstdio::RunOnBytes(cleanstdio::kProtocol, input.json, input.options);
  return out ? out->report_line + out->packet : ErrorText(out.error());
}

// A library call, made in a child process: set_up runs first, with memory
// to spare; run is the call that may run short, and keeps its result, which
// outcome gives as text once memory is back.
struct Call {
  std::string name;
  std::function<void()> set_up;
  std::function<void()> run;
  std::function<std::string()> outcome;

  // The whole call, with memory to spare.
  std::string operator()() const {
    run();
    return outcome();
  }
};

Call RunOnBytesCall(const Input& input) {
  auto result = std::make_shared<std::optional<Result<cleanstdio::Output>>>();
  return {
      "RunOnBytes", [] {},
      [&input, result] {
        result->emplace(cleanstdio::RunOnBytes(cleanstdio::kProtocol, input.json, input.options));
      },
      [result] {
        const Result<cleanstdio::Output>& out = **result;
        return out ? out->report_line + out->packet : ErrorText(out.error());
      }};
}

Call BuildCall(const Input& input) {
  struct State {
    Candidate candidate;
    Report report;
    std::optional<Result<packet::Packet>> packet;
  };
  auto state = std::make_shared<State>();
  return {"Build", [&input, state] { state->candidate = ParseCandidate(input.json).value(); },
          [&input, state] {
            state->packet.emplace(Build(state->candidate, input.options, state->report));
          },
          [state] {
            const Result<packet::Packet>& packet = *state->packet;
            if (!packet) return ErrorText(packet.error());
            return ReportLine(state->report) + packet::Marshal(*packet).value();
          }};
}

Call PrepareCall(const Input& input) {
  auto status = std::make_shared<std::optional<Status>>();
  return {
      "Prepare", [] {}, [&input, status] { status->emplace(Prepare(input.options.Rules)); },
      [status]() -> std::string { return **status ? "prepared" : ErrorText((*status)->error()); }};
}

const std::string kOutOfMemoryText = "error: " + std::string(kOutOfMemory);

// Runs call with the ceiling just below each rise it makes, each in a fresh
// process, so that the patterns it needs are built under the ceiling, and
// checks each outcome, the next call and the exchange after it against a
// run that never ran short.
void ExpectEveryRiseSound(const Call& call, const Input& input) {
  // The unfailed run, recording the rises.
  const Child recorded = InChild([&](std::string& said) {
    call.set_up();
    StartRecording();
    call.run();
    heap.recording = false;
    said = call.outcome() + '\0' + ExchangeOutcome(input) + '\0' + std::to_string(heap.allocations);
    for (std::size_t i = 0; i < heap.rise_count; ++i) said += '\0' + std::to_string(heap.rises[i]);
  });
  EXPECT_TRUE(recorded.ok) << recorded.errors;
  EXPECT_EQ(recorded.errors, "");
  const std::vector<std::string> parts = SplitAtNul(recorded.said);
  if (parts.size() < 3) {
    ADD_FAILURE() << call.name << ": the unfailed run said nothing";
    return;
  }
  const std::string& expected = parts[0];
  const std::string& expected_exchange = parts[1];
  EXPECT_EQ(expected.find("error: "), std::string::npos) << expected;
  std::vector<std::size_t> rises;
  for (std::size_t i = 3; i < parts.size(); ++i) rises.push_back(std::stoull(parts[i]));
  EXPECT_LT(rises.size(), kMostRises);

  std::size_t out_of_memory = 0;
  for (const std::size_t rise : rises) {
    const Child child = InChild([&](std::string& said) {
      call.set_up();
      heap.ceiling = heap.live + rise - 1;
      call.run();
      heap.ceiling = kUnlimited;
      said = call.outcome();
      said += '\0' + call() + '\0' + ExchangeOutcome(input);
    });
    const std::string where =
        call.name + " with the heap full " + std::to_string(rise) + " bytes into the call";
    ASSERT_TRUE(child.ok) << where << ":\n" << child.errors;
    ASSERT_EQ(child.errors, "") << where;
    const std::vector<std::string> outcomes = SplitAtNul(child.said);
    ASSERT_EQ(outcomes.size(), 3u) << where;
    if (outcomes[0] == kOutOfMemoryText) {
      ++out_of_memory;
    } else {
      ASSERT_EQ(outcomes[0], expected) << where;
    }
    ASSERT_EQ(outcomes[1], expected) << where << ", the next call";
    ASSERT_EQ(outcomes[2], expected_exchange) << where << ", the exchange after it";
  }
  // Running short must have been met at all: the last rise is in the call.
  EXPECT_GT(out_of_memory, 0u) << call.name;
  std::cout << call.name << ": " << parts[2] << " allocations in a fresh process, " << rises.size()
            << " points where memory can run out, " << out_of_memory
            << " of them \"out of memory\"\n";
}

// With every pattern the call needs built by a first call, any allocation
// of the call may be the first to fail: each fails in turn, with every one
// after it, and the outcome and the next call are checked as above. (A
// literal matcher is built by every call that has literal redactions, so
// the calls here have none; the rises cover its build.)
void ExpectEveryAllocationSound(const Call& call) {
  const Child swept = InChild([&](std::string& said) {
    call.set_up();
    const std::string expected = call();
    std::size_t allocations = 0;
    for (std::size_t allowed = 0;; ++allowed) {
      heap.allocations_left = allowed;
      call.run();
      const bool limited = heap.allocations_left == 0;
      heap.allocations_left = kUnlimited;
      const std::string outcome = call.outcome();
      const std::string where = " after " + std::to_string(allowed) + " allocations";
      if (outcome != expected && outcome != kOutOfMemoryText) {
        said = outcome + where;
        return;
      }
      if (call() != expected) {
        said = "the next call differs" + where;
        return;
      }
      if (!limited) {
        allocations = allowed;
        break;
      }
    }
    said = std::to_string(allocations);
  });
  ASSERT_TRUE(swept.ok) << call.name << ":\n" << swept.errors;
  ASSERT_EQ(swept.errors, "") << call.name;
  ASSERT_TRUE(!swept.said.empty() && std::isdigit(static_cast<unsigned char>(swept.said[0])))
      << call.name << ": " << swept.said;
  std::cout << call.name << ": " << swept.said
            << " allocations failed in turn with its patterns built\n";
}

Input WithoutLiterals(Input input) {
  input.options.LiteralRedactions.clear();
  return input;
}

class OutOfMemoryTest : public testing::TestWithParam<RuleSet> {};

TEST_P(OutOfMemoryTest, EveryRiseOfRunOnBytesOnTheExample) {
  const Input input = ExampleInput(GetParam());
  ExpectEveryRiseSound(RunOnBytesCall(input), input);
}

TEST_P(OutOfMemoryTest, EveryRiseOfRunOnBytesWithEveryStage) {
  const Input input = EverythingInput(GetParam());
  ExpectEveryRiseSound(RunOnBytesCall(input), input);
}

TEST_P(OutOfMemoryTest, EveryRiseOfBuildWithEveryStage) {
  const Input input = EverythingInput(GetParam());
  ExpectEveryRiseSound(BuildCall(input), input);
}

TEST_P(OutOfMemoryTest, EveryRiseOfPrepare) {
  const Input input = ExampleInput(GetParam());
  ExpectEveryRiseSound(PrepareCall(input), input);
}

TEST_P(OutOfMemoryTest, EveryAllocationOfRunOnBytesOnTheExample) {
  const Input input = ExampleInput(GetParam());
  ExpectEveryAllocationSound(RunOnBytesCall(input));
}

TEST_P(OutOfMemoryTest, EveryAllocationOfBuildWithEveryStage) {
  const Input input = WithoutLiterals(EverythingInput(GetParam()));
  ExpectEveryAllocationSound(BuildCall(input));
}

INSTANTIATE_TEST_SUITE_P(RuleSets, OutOfMemoryTest,
                         testing::Values(RuleSet::kStandard, RuleSet::kExtended),
                         [](const testing::TestParamInfo<RuleSet>& rules) {
                           return rules.param == RuleSet::kStandard ? "Standard" : "Extended";
                         });

// Calls call with allocation failing after 0, 1, 2, ... allocations, until
// a call needs no more than it is allowed; each outcome must be the "out of
// memory" error or the result the call gives without a limit, and the call
// gives that result again afterwards. For calls that build no pattern, where
// any allocation may be the one that fails.
// The check runs in a child process, which leaves this one's pipelines
// unbuilt for the tests that need them fresh.
template <typename Call>
void ExpectOutOfMemoryOrSameResult(Call call) {
  const Child child = InChild([&](std::string& said) {
    const auto expected = call();
    if (!expected) {
      said = expected.error()->Message();
      return;
    }
    for (std::size_t allowed = 0;; ++allowed) {
      heap.allocations_left = allowed;
      const auto got = call();
      const bool limited = heap.allocations_left == 0;
      heap.allocations_left = kUnlimited;
      if (got ? *got != *expected : got.error()->Message() != kOutOfMemory) {
        said = "a different result after " + std::to_string(allowed) + " allocations";
        return;
      }
      if (!limited) break;
    }
    const auto again = call();
    if (!again || *again != *expected) said = "a different result afterwards";
  });
  ASSERT_TRUE(child.ok) << child.errors;
  EXPECT_EQ(child.said, "");
  EXPECT_EQ(child.errors, "");
}

TEST(OutOfMemoryWithoutPatternsTest, ParseCandidate) {
  ExpectOutOfMemoryOrSameResult([] { return ParseCandidate(kEverything); });
}

TEST(OutOfMemoryWithoutPatternsTest, Marshal) {
  const Input input = EverythingInput(RuleSet::kStandard);
  ExpectOutOfMemoryOrSameResult([&] {
    // Built on the first call, the one without a limit.
    static const packet::Packet built = [&] {
      Report report;
      return Build(ParseCandidate(input.json).value(), input.options, report).value();
    }();
    return packet::Marshal(built);
  });
}

// Building a pattern never takes more heap than BuildRegex claims for it
// first, so that the claim, not RE2, is what meets a full heap: for every
// pattern of every rule set, and for the largest literal matcher a build
// accepts, the highest the heap gets during the build is the claim.
TEST(RegexReserveTest, EveryBuildStaysWithinItsClaim) {
  std::vector<std::string> sources;
  for (const RuleSet rules : {RuleSet::kStandard, RuleSet::kExtended}) {
    auto pipeline = Pipeline::Load(rules);
    ASSERT_TRUE(pipeline) << pipeline.error()->Message();
    for (const CompiledStage& stage : (*pipeline)->stages()) {
      for (const CompiledPattern& pattern : stage.patterns) sources.push_back(pattern.re.source());
    }
  }
  std::string literals;
  for (std::size_t i = 0; i < kMaxLiteralRedactions; ++i) {
    if (i > 0) literals += '|';
    literals += "literal " + std::to_string(i) + std::string(2500, 'a' + static_cast<char>(i % 26));
  }
  sources.push_back(literals);
  for (const std::string& source : sources) {
    StartRecording();
    const std::unique_ptr<RE2> re = BuildRegex(source, QuietRegexOptions(), Searches::kAnywhere);
    heap.recording = false;
    ASSERT_NE(re, nullptr);
    EXPECT_TRUE(re->ok()) << source.substr(0, 200);
    // The claim is the build's first allocation, so its first rise.
    ASSERT_GT(heap.rise_count, 0u);
    EXPECT_EQ(heap.highest - heap.base, heap.rises[0])
        << source.size() << " bytes: " << source.substr(0, 200);
  }
}

}  // namespace
}  // namespace tarn::clean
