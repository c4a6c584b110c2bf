// The protocol-1 exchange with the host: one candidate in, one report line
// and one packet out.
#ifndef TARN_CLEANSTDIO_RUN_H_
#define TARN_CLEANSTDIO_RUN_H_

#include <string_view>

#include "adapter/adapter.h"
#include "clean/clean.h"
#include "common/error.h"

namespace tarn::cleanstdio {

// The only protocol word this program speaks.
inline constexpr std::string_view kProtocol = "1";

// The most bytes read from the input stream.
inline constexpr std::int64_t kInputLimit = clean::kMaxCandidateBytes;

// Runs one exchange. A protocol word other than "1" fails with the
// "unsupported_version" adapter error before the input is touched. Otherwise
// reads the whole input (at most 4194304 bytes), parses the candidate, builds
// and encodes the packet, and only then writes the report line to
// report_stream and the packet, without a trailing newline, to
// packet_stream, each in one write. On any failure before the writes,
// nothing is written to either stream. Exhausted memory is the error
// "out of memory", never an exception.
Status Run(std::string_view protocol, adapter::Reader& input, adapter::Writer& packet_stream,
           adapter::Writer& report_stream, const clean::Options& options);

// The process's standard streams as Reader and Writers. Reads and writes
// retry on interruption; writes retry on short writes. On a stream set to
// non-blocking they wait with poll until it is ready instead of failing.
// Errors carry the system's description, e.g. "write standard output:
// broken pipe".
class FileReader final : public adapter::Reader {
 public:
  // name, a literal such as "standard input", must outlive the reader.
  FileReader(int fd, const char* name) : fd_(fd), name_(name) {}
  Result<std::size_t> Read(char* buffer, std::size_t size) override;

 private:
  int fd_;
  const char* name_;
};

class FileWriter final : public adapter::Writer {
 public:
  // name, a literal such as "standard output", must outlive the writer.
  FileWriter(int fd, const char* name) : fd_(fd), name_(name) {}
  Status Write(std::string_view data) override;

 private:
  int fd_;
  const char* name_;
};

}  // namespace tarn::cleanstdio

#endif  // TARN_CLEANSTDIO_RUN_H_
