#include "cleanstdio/run.h"

#include <poll.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <new>
#include <string>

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

Status Run(std::string_view protocol, adapter::Reader& input, adapter::Writer& packet_stream,
           adapter::Writer& report_stream, const clean::Options& options) try {
  if (protocol != kProtocol) {
    return Failed(adapter::Fail("unsupported_version", "never", "use clean --protocol 1"));
  }
  Result<std::string> data = adapter::ReadBounded(input, kInputLimit);
  if (!data) return Failed(data.error());
  Result<clean::Candidate> candidate = clean::ParseCandidate(*data);
  if (!candidate) return Failed(candidate.error());
  data->clear();
  data->shrink_to_fit();

  clean::Report report;
  Result<packet::Packet> built = clean::Build(*candidate, options, report);
  if (!built) return Failed(built.error());
  Result<std::string> bytes = packet::Marshal(*built);
  if (!bytes) return Failed(bytes.error());

  if (Status s = report_stream.Write(clean::ReportLine(report)); !s) return s;
  return packet_stream.Write(*bytes);
} catch (const std::bad_alloc&) {
  // Reading, and describing a failed read or write, allocate too.
  return Failed(OutOfMemory());
}

}  // namespace tarn::cleanstdio
