// SPDX-License-Identifier: MIT
// The protocol-1 exchange (its contract is public: tarn/exchange.h) and the
// process's standard streams it runs over in the command.
#ifndef TARN_CLEANSTDIO_RUN_H_
#define TARN_CLEANSTDIO_RUN_H_

#include <string_view>

#include "adapter/adapter.h"
#include "clean/candidate.h"
#include "tarn/error.h"
#include "tarn/exchange.h"

namespace tarn::cleanstdio {

// The process's standard streams as Reader and Writers. Reads and writes
// retry on interruption; writes retry on short writes. On a stream set to
// non-blocking they wait with poll until it is ready instead of failing.
// Errors carry the system's description, e.g. "write standard output:
// broken pipe".
class FileReader final : public adapter::Reader {
 public:
  // name, a literal such as "standard input", must outlive the reader.
  FileReader(int fd, const char* name) : fd_(fd), name_(name) {}
  [[nodiscard]] Result<std::size_t> Read(char* buffer, std::size_t size) override;

  // The size of the file when the stream is a regular file, else 0: a hint
  // for sizing the buffer, never a promise of how much will be read.
  std::size_t ExpectedSize() const;

 private:
  int fd_;
  const char* name_;
};

class FileWriter final : public adapter::Writer {
 public:
  // name, a literal such as "standard output", must outlive the writer.
  FileWriter(int fd, const char* name) : fd_(fd), name_(name) {}
  [[nodiscard]] Status Write(std::string_view data) override;

 private:
  int fd_;
  const char* name_;
};

// Run over a file: the same exchange, with the input read into one buffer
// of the file's size when it is a regular file.
[[nodiscard]] Status Run(std::string_view protocol, FileReader& input,
                         adapter::Writer& packet_stream, adapter::Writer& report_stream,
                         const clean::Options& options);

}  // namespace tarn::cleanstdio

#endif  // TARN_CLEANSTDIO_RUN_H_
