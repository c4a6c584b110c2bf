// tarn-clean: reads one candidate on standard input and writes its cleaned
// packet to standard output. See tarn-clean.1.
#include <malloc.h>
#include <unistd.h>

#include <csignal>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "adapter/adapter.h"
#include "clean/build.h"
#include "cleanstdio/run.h"

namespace {

constexpr std::string_view kVersion = "0.1.0";
constexpr std::string_view kUsage = "usage: tarn-clean clean --protocol 1";
constexpr std::string_view kErrorPrefix = "tarn: ";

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

// Writes a whole line, ignoring the outcome: a failure to print the version,
// the usage or an error changes neither the output nor the exit status.
void WriteLine(int fd, std::string_view text) {
  std::string line(text);
  line += '\n';
  tarn::cleanstdio::FileWriter writer(fd, "");
  (void)writer.Write(line);
}

}  // namespace

int main(int argc, char** argv) {
  // A closed pipe must surface as a write error with its own status, never
  // as death by signal with partial output.
  std::signal(SIGPIPE, SIG_IGN);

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

  // Every pattern is built and checked before any input is read.
  if (const tarn::Status prepared = tarn::Prepare(options->Rules); !prepared) {
    WriteLine(STDERR_FILENO, std::string(kErrorPrefix) + prepared.error()->Message());
    return tarn::adapter::kDefaultExitStatus;
  }

  tarn::cleanstdio::FileReader input(STDIN_FILENO, "standard input");
  tarn::cleanstdio::FileWriter packet_stream(STDOUT_FILENO, "standard output");
  tarn::cleanstdio::FileWriter report_stream(STDERR_FILENO, "standard error");
  const tarn::Status status =
      tarn::cleanstdio::Run(args[2], input, packet_stream, report_stream, *options);
  if (status) return 0;
  WriteLine(STDERR_FILENO, std::string(kErrorPrefix) + status.error()->Message());
  return tarn::adapter::ExitCode(status.error());
}
