// SPDX-License-Identifier: MIT
// tarn-clean: reads one candidate on standard input and writes its cleaned
// packet to standard output. See tarn-clean.1.
#include <malloc.h>
#include <stdio.h>
#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <csignal>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <new>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "adapter/adapter.h"
#include "clean/build.h"
#include "cleanstdio/run.h"
#include "tarn/version.h"

namespace {

constexpr std::string_view kVersion = TARN_VERSION_STRING;
constexpr std::string_view kUsage = "usage: tarn-clean clean --protocol 1";
using tarn::cleanstdio::kErrorPrefix;

// The error line for exhausted memory, composed at compile time: it is
// wanted exactly when nothing more can be allocated.
constexpr auto kOutOfMemoryLine = [] {
  std::array<char, kErrorPrefix.size() + tarn::kOutOfMemory.size() + 1> line{};
  auto end = std::ranges::copy(kErrorPrefix, line.begin()).out;
  end = std::ranges::copy(tarn::kOutOfMemory, end).out;
  *end = '\n';
  return line;
}();

// The status of "out of memory", a plain error, as ExitCode gives it;
// ExitCode itself allocates.
constexpr int kOutOfMemoryStatus = 2;

// The heap that a run mostly works in: the input, its decoded texts, the
// stages' working copies and the packet, a few times the input. Huge pages
// are used whole, so advising much more than that would raise the peak
// memory of runs that allocate more than they write (hostile texts dense
// with witnesses) for little gain.
constexpr std::size_t kWorkingMemoryPerInputByte = 6;
constexpr std::size_t kLeastWorkingMemory = 16 << 20;
constexpr std::size_t kMostWorkingMemory = 48 << 20;

// The unit of the kernel's transparent huge pages on the machines tarn runs
// on; a range advised for them is used in whole units only.
constexpr std::uintptr_t kHugePage = 2 << 20;

// The rule sets --rules names, by their argument.
constexpr std::pair<std::string_view, tarn::clean::RuleSet> kRuleSets[] = {
    {"standard", tarn::clean::RuleSet::kStandard},
    {"extended", tarn::clean::RuleSet::kExtended},
};

// The options of an argument list of the run form, "clean --protocol WORD"
// optionally followed by "--rules SET"; nothing for any other list.
std::optional<tarn::clean::Options> RunOptions(const std::vector<std::string_view>& args) {
  if (args.size() != 3 && args.size() != 5) return std::nullopt;
  if (args[0] != "clean" || args[1] != "--protocol") return std::nullopt;
  tarn::clean::Options options;
  if (args.size() == 3) return options;
  if (args[3] != "--rules") return std::nullopt;
  for (const auto& [name, rules] : kRuleSets) {
    if (args[4] == name) {
      options.Rules = rules;
      return options;
    }
  }
  return std::nullopt;
}

// Writes text, ignoring the outcome: a failure to print the version,
// the usage or an error changes neither the output nor the exit status.
void WriteText(int fd, std::string_view text) {
  tarn::cleanstdio::FileWriter writer(fd, "");
  (void)writer.Write(text);
}

void WriteLine(int fd, std::string_view text) {
  std::string line(text);
  line += '\n';
  WriteText(fd, line);
}

// The library writes nothing to standard error, and RE2 is never entered
// where memory could run out (common/regex.h), so RE2 has nothing to note
// there. The command makes sure all the same: this program writes its own
// lines to the descriptor directly, so the C stream is pointed at a sink
// that keeps nothing, and the error line stays the only line whatever a
// library below writes. Making the sink takes memory, so failing to make
// it is running out of memory.
void SilenceCStandardError() {
  cookie_io_functions_t sink{};
  sink.write = [](void*, const char*, std::size_t size) { return static_cast<ssize_t>(size); };
  FILE* nowhere = fopencookie(nullptr, "w", sink);
  if (nowhere == nullptr) throw std::bad_alloc();
  stderr = nowhere;
}

// Most of a large run's time outside the patterns goes to the kernel
// handing out fresh pages of heap, one 4 KiB page at a time. The heap the
// run will use is therefore set up front: claimed in one piece, advised for
// huge pages and given back (the trim threshold keeps it in the heap), so
// the texts that are later allocated from it fault in 2 MiB at a time where
// the kernel allows. Untouched, the claim costs address space only; where
// even that is short, or huge pages are unavailable, nothing changes.
void PrepareHeapForLargeTexts(std::size_t bytes) {
  void* block = std::malloc(bytes);
  if (block == nullptr) return;
  const auto begin = reinterpret_cast<std::uintptr_t>(block);
  const std::uintptr_t first = (begin + kHugePage - 1) & ~(kHugePage - 1);
  const std::uintptr_t last = (begin + bytes) & ~(kHugePage - 1);
  if (first < last) {
    (void)madvise(reinterpret_cast<void*>(first), last - first, MADV_HUGEPAGE);
  }
  std::free(block);
}

// The heap worth advising for an input of the given size (0 when unknown,
// as for a pipe): what a run of that size mostly works in.
std::size_t WorkingMemoryFor(std::size_t input_bytes) {
  const std::size_t input = std::min<std::size_t>(input_bytes, tarn::cleanstdio::kInputLimit);
  return std::clamp(input * kWorkingMemoryPerInputByte, kLeastWorkingMemory, kMostWorkingMemory);
}

void WriteOutOfMemoryLine() {
  tarn::cleanstdio::FileWriter writer(STDERR_FILENO, "");
  try {
    (void)writer.Write(std::string_view(kOutOfMemoryLine.data(), kOutOfMemoryLine.size()));
  } catch (const std::bad_alloc&) {
    // Only describing a failed write allocates, and its outcome is ignored.
  }
}

}  // namespace

int main(int argc, char** argv) try {
  // A closed pipe or a file-size limit must surface as a write error with
  // its own status, never as death by signal with partial output.
  std::signal(SIGPIPE, SIG_IGN);
  std::signal(SIGXFSZ, SIG_IGN);

  const std::vector<std::string_view> args(argv + (argc > 0 ? 1 : 0), argv + argc);
  if (args.size() == 1 && args[0] == "--version") {
    WriteLine(STDOUT_FILENO, kVersion);
    return 0;
  }
  const std::optional<tarn::clean::Options> options = RunOptions(args);
  if (!options) {
    WriteLine(STDERR_FILENO, kUsage);
    return tarn::adapter::kDefaultExitStatus;
  }

  // The run allocates a handful of texts of up to a few MiB each. Served
  // from the heap and kept there, their pages are faulted in once instead
  // of being mapped and unmapped for every cleaning stage.
  mallopt(M_MMAP_THRESHOLD, 64 << 20);
  mallopt(M_TRIM_THRESHOLD, 128 << 20);

  SilenceCStandardError();
  tarn::cleanstdio::FileReader input(STDIN_FILENO, "standard input");
  PrepareHeapForLargeTexts(WorkingMemoryFor(input.ExpectedSize()));

  // The tables are prepared before any input is read: every pattern was
  // proven when tarn was built, and each is built when a text needs it,
  // never where its build could be the first thing to run out of memory
  // (see common/regex.h).
  if (const tarn::Status prepared = tarn::Prepare(options->Rules); !prepared) {
    WriteText(STDERR_FILENO, tarn::cleanstdio::ErrorLine(prepared.error()));
    return tarn::adapter::kDefaultExitStatus;
  }

  tarn::cleanstdio::FileWriter packet_stream(STDOUT_FILENO, "standard output");
  tarn::cleanstdio::FileWriter report_stream(STDERR_FILENO, "standard error");
  const tarn::Status status =
      tarn::cleanstdio::Run(args[2], input, packet_stream, report_stream, *options);
  if (status) return 0;
  // The status first: once the line is out, nothing may fail any more.
  const int exit_status = tarn::adapter::ExitCode(status.error());
  WriteText(STDERR_FILENO, tarn::cleanstdio::ErrorLine(status.error()));
  return exit_status;
} catch (const std::bad_alloc&) {
  // Memory ran out outside the run's own error values: while the arguments
  // were taken, the patterns built or a line composed.
  WriteOutOfMemoryLine();
  return kOutOfMemoryStatus;
}
