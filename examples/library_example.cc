// Cleans a candidate in-process, with options the command line never passes.
#include <tarn/tarn.h>

#include <iostream>
#include <iterator>

// Reads a candidate as JSON from standard input, builds a packet from it and prints the encoded
// packet, then the report line.
int main() {
  std::string json(std::istreambuf_iterator<char>(std::cin), {});
  auto candidate = tarn::clean::ParseCandidate(json);
  // The comma operator writes the message first, then yields 2 as the exit status.
  if (!candidate) return std::cerr << candidate.error()->Message() << "\n", 2;

  tarn::clean::Options options{.OmittedItems = {4}, .LiteralRedactions = {"staging"}};
  tarn::clean::Report report;
  // Build also receives the report, which is printed only after it succeeds.
  auto packet = tarn::clean::Build(*candidate, options, report);
  if (!packet) return std::cerr << packet.error()->Message() << "\n", 2;

  std::cout << tarn::packet::Marshal(*packet).value() << "\n" << tarn::clean::ReportLine(report);
}
