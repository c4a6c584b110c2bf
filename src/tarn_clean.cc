// tarn-clean: reads one candidate on standard input and writes its cleaned
// packet to standard output. See tarn-clean.1.
#include <malloc.h>
#include <unistd.h>

#include <csignal>
#include <string>
#include <string_view>
#include <vector>

#include "adapter/adapter.h"
#include "clean/patterns.h"
#include "cleanstdio/run.h"
#include "packet/packet.h"

namespace {

constexpr std::string_view kVersion = "0.1.0";
constexpr std::string_view kUsage = "usage: tarn-clean clean --protocol 1";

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
  // A closed pipe or a file-size limit must surface as a write error with
  // its own status, never as death by signal with partial output.
  std::signal(SIGPIPE, SIG_IGN);
  std::signal(SIGXFSZ, SIG_IGN);

  const std::vector<std::string_view> args(argv + (argc > 0 ? 1 : 0), argv + argc);
  if (args.size() == 1 && args[0] == "--version") {
    WriteLine(STDOUT_FILENO, kVersion);
    return 0;
  }
  if (args.size() != 3 || args[0] != "clean" || args[1] != "--protocol") {
    WriteLine(STDERR_FILENO, kUsage);
    return 2;
  }

  // The run allocates a handful of texts of up to a few MiB each. Served
  // from the heap and kept there, their pages are faulted in once instead
  // of being mapped and unmapped for every cleaning stage.
  mallopt(M_MMAP_THRESHOLD, 64 << 20);
  mallopt(M_TRIM_THRESHOLD, 128 << 20);

  // Every pattern is built before any input is read.
  tarn::clean::patterns();
  tarn::packet::PreparePatterns();

  tarn::cleanstdio::FileReader input(STDIN_FILENO, "standard input");
  tarn::cleanstdio::FileWriter packet_stream(STDOUT_FILENO, "standard output");
  tarn::cleanstdio::FileWriter report_stream(STDERR_FILENO, "standard error");
  const tarn::Status status =
      tarn::cleanstdio::Run(args[2], input, packet_stream, report_stream, {});
  if (status) return 0;
  WriteLine(STDERR_FILENO, "tarn: " + status.error()->Message());
  return tarn::adapter::ExitCode(status.error());
}
