// SPDX-License-Identifier: MIT
#include "cleanstdio/run.h"

#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <new>
#include <string>
#include <utility>

#include "clean/candidate.h"
#include "common/ascii.h"
#include "packet/packet.h"

namespace tarn::cleanstdio {
namespace {

// "read standard input: input/output error": the system's text, in the
// lower case of every other message.
Error SystemError(std::string_view verb, std::string_view name, int error_number) {
  std::string description = std::strerror(error_number);
  if (!description.empty()) description[0] = ascii::ToLower(description[0]);
  std::string message(verb);
  message += ' ';
  message += name;
  message += ": ";
  message += description;
  return PlainError(std::move(message));
}

Status CheckProtocol(std::string_view protocol) {
  if (protocol == kProtocol) return {};
  return Failed(adapter::Fail(std::string(adapter::kCodeUnsupportedVersion),
                              std::string(adapter::kRetryNever), std::string(kUseProtocolMessage)));
}

// Parses, builds and encodes; the input is released once it is decoded.
Result<Output> Exchange(std::string data, const clean::Options& options) {
  Result<clean::Candidate> candidate = clean::ParseCandidate(data);
  if (!candidate) return Failed(candidate.error());
  data.clear();
  data.shrink_to_fit();

  clean::Report report;
  Result<packet::Packet> built = clean::Build(*candidate, options, report);
  if (!built) return Failed(built.error());
  // Build returns only packets that Marshal accepts (it ends with the same
  // checks), so the packet is encoded without checking it a second time.
  return Output{clean::ReportLine(report), packet::Encode(*built)};
}

// A Reader over a host's buffer, so that a buffer meets the same bounded
// read, and the same error, as a stream.
class BytesReader final : public adapter::Reader {
 public:
  explicit BytesReader(std::string_view bytes) : rest_(bytes) {}
  Result<std::size_t> Read(char* buffer, std::size_t size) override {
    const std::size_t n = std::min(size, rest_.size());
    std::memcpy(buffer, rest_.data(), n);
    rest_.remove_prefix(n);
    return n;
  }

 private:
  std::string_view rest_;
};

// Whether a read or write that failed with error_number is simply tried
// again: after an interruption, and when the host handed over a stream set
// to non-blocking, once poll finds it ready for events. A stream that hung
// up or failed counts as ready, and the next call reports it.
bool TryAgain(int fd, short events, int error_number) {
  if (error_number == EINTR) return true;
  if (error_number != EAGAIN && error_number != EWOULDBLOCK) return false;
  pollfd stream{fd, events, 0};
  while (::poll(&stream, 1, -1) < 0) {
    if (errno != EINTR) return false;
  }
  return true;
}

}  // namespace

Result<std::size_t> FileReader::Read(char* buffer, std::size_t size) {
  while (true) {
    const ssize_t got = ::read(fd_, buffer, size);
    if (got >= 0) return static_cast<std::size_t>(got);
    const int error_number = errno;
    if (!TryAgain(fd_, POLLIN, error_number)) {
      return Failed(SystemError("read", name_, error_number));
    }
  }
}

Status FileWriter::Write(std::string_view data) {
  while (!data.empty()) {
    const ssize_t put = ::write(fd_, data.data(), data.size());
    if (put < 0) {
      const int error_number = errno;
      if (TryAgain(fd_, POLLOUT, error_number)) continue;
      return Failed(SystemError("write", name_, error_number));
    }
    data.remove_prefix(static_cast<std::size_t>(put));
  }
  return {};
}

std::size_t FileReader::ExpectedSize() const {
  struct stat status {};
  if (::fstat(fd_, &status) != 0 || !S_ISREG(status.st_mode) || status.st_size <= 0) return 0;
  return static_cast<std::size_t>(status.st_size);
}

namespace {

Status RunExpecting(std::string_view protocol, adapter::Reader& input, std::size_t expected_size,
                    adapter::Writer& packet_stream, adapter::Writer& report_stream,
                    const clean::Options& options) try {
  if (Status s = CheckProtocol(protocol); !s) return s;
  Result<std::string> data = adapter::ReadBounded(input, kInputLimit, expected_size);
  if (!data) return Failed(data.error());
  Result<Output> out = Exchange(std::move(*data), options);
  if (!out) return Failed(out.error());
  if (Status s = report_stream.Write(out->report_line); !s) return s;
  return packet_stream.Write(out->packet);
} catch (const std::bad_alloc&) {
  // Reading, and describing a failed read or write, allocate too.
  return Failed(OutOfMemory());
}

}  // namespace

Status Run(std::string_view protocol, adapter::Reader& input, adapter::Writer& packet_stream,
           adapter::Writer& report_stream, const clean::Options& options) {
  return RunExpecting(protocol, input, 0, packet_stream, report_stream, options);
}

Status Run(std::string_view protocol, FileReader& input, adapter::Writer& packet_stream,
           adapter::Writer& report_stream, const clean::Options& options) {
  return RunExpecting(protocol, input, input.ExpectedSize(), packet_stream, report_stream, options);
}

Result<Output> RunOnBytes(std::string_view protocol, std::string_view input,
                          const clean::Options& options) try {
  if (Status s = CheckProtocol(protocol); !s) return Failed(s.error());
  BytesReader reader(input);
  Result<std::string> data = adapter::ReadBounded(reader, kInputLimit, input.size());
  if (!data) return Failed(data.error());
  return Exchange(std::move(*data), options);
} catch (const std::bad_alloc&) {
  return Failed(OutOfMemory());
}

std::string ErrorLine(const Error& error) {
  std::string line(kErrorPrefix);
  line += error->Message();
  line += '\n';
  return line;
}

}  // namespace tarn::cleanstdio
