// SPDX-License-Identifier: MIT
// The protocol-1 exchange with a host: one candidate in, one report line and
// one packet out; what the tarn-clean command does between its standard
// streams, over a host's own streams or buffers.
//
//   tarn::Result<tarn::cleanstdio::Output> out =
//       tarn::cleanstdio::RunOnBytes("1", candidate_json, {});
//   if (!out) {
//     std::cerr << tarn::cleanstdio::ErrorLine(out.error());
//     return tarn::adapter::ExitCode(out.error());
//   }
//
// Thread safety: exchanges may run on several threads at once, each with
// its own streams.
#ifndef TARN_EXCHANGE_H_
#define TARN_EXCHANGE_H_

#include <cstdint>
#include <string>
#include <string_view>

#include "tarn/adapter.h"
#include "tarn/build.h"
#include "tarn/candidate.h"
#include "tarn/error.h"
#include "tarn/export.h"

namespace tarn::cleanstdio {

// The only protocol word this program speaks.
inline constexpr std::string_view kProtocol = "1";

// The message of the unsupported_version error a wrong protocol word gets.
inline constexpr std::string_view kUseProtocolMessage = "use clean --protocol 1";

// The most input bytes an exchange takes; more fail with the too_large
// adapter error "input exceeds 4194304 bytes".
inline constexpr std::int64_t kInputLimit = clean::kMaxCandidateBytes;

// What the command writes in front of an error's message on standard error.
inline constexpr std::string_view kErrorPrefix = "tarn: ";

// Runs one exchange. A protocol word other than "1" fails with the
// "unsupported_version" adapter error before the input is touched. Otherwise
// reads the whole input (at most kInputLimit bytes), parses the candidate,
// builds and encodes the packet, and only then writes the report line to
// report_stream and the packet, without a trailing newline, to
// packet_stream, each in one write. On any failure before the writes,
// nothing is written to either stream. Exhausted memory is the error
// "out of memory", never an exception.
[[nodiscard]] TARN_EXPORT Status Run(std::string_view protocol, adapter::Reader& input,
                                     adapter::Writer& packet_stream, adapter::Writer& report_stream,
                                     const clean::Options& options);

// What one exchange writes: the report line (ending in a line feed) and the
// packet (without one).
struct Output {
  std::string report_line;
  std::string packet;
};

// Run over a buffer: the same checks in the same order, the same errors,
// and the two outputs returned instead of written.
[[nodiscard]] TARN_EXPORT Result<Output> RunOnBytes(std::string_view protocol,
                                                    std::string_view input,
                                                    const clean::Options& options);

// The line the command writes for a failed exchange: kErrorPrefix, the
// error's message and a line feed.
TARN_EXPORT std::string ErrorLine(const Error& error);

}  // namespace tarn::cleanstdio

#endif  // TARN_EXCHANGE_H_
