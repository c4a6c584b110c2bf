// SPDX-License-Identifier: MIT
// The error vocabulary that tarn shares with its host: adapter errors with a
// machine-readable code and retry advice, the fixed mapping from codes to
// exit statuses, the byte-stream interfaces, and the bounded reading of an
// input stream.
//
// Thread safety: everything here may run concurrently; a Reader or Writer
// is used by one call at a time.
#ifndef TARN_ADAPTER_H_
#define TARN_ADAPTER_H_

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "tarn/error.h"
#include "tarn/export.h"

namespace tarn::adapter {

// Adapter codes this program makes or maps, and its one retry advice. The
// codes with exit statuses of their own are listed with their statuses in
// kExitStatuses below.
inline constexpr std::string_view kCodeUnsupportedVersion = "unsupported_version";
inline constexpr std::string_view kCodeTooLarge = "too_large";
inline constexpr std::string_view kCodeInvalidInput = "invalid_input";
inline constexpr std::string_view kRetryNever = "never";

// The message of the too_large error, followed by the limit in decimal and
// kInputTooLargeSuffix.
inline constexpr std::string_view kInputTooLargePrefix = "input exceeds ";
inline constexpr std::string_view kInputTooLargeSuffix = " bytes";

// The exit status of success, and of every error without a status of its
// own: usage errors, plain errors and unlisted codes. Status 1 is never used.
inline constexpr int kExitSuccess = 0;
inline constexpr int kDefaultExitStatus = 2;

// The codes of the shared vocabulary that have an exit status of their own.
struct CodeStatus {
  std::string_view code;
  int status;
};
inline constexpr CodeStatus kExitStatuses[] = {
    {"unsupported", 3},
    {"unsupported_version", 3},
    {"unsupported_operation", 3},
    {"unsupported_capability", 3},
    {"unavailable", 3},
    {"not_installed", 3},
    {"unauthorized", 4},
    {"forbidden", 4},
    {"authentication_required", 4},
    {"conflict", 5},
    {"source_changed", 5},
    {"revision_changed", 5},
    {"needs_reconciliation", 5},
    {"request_identity_conflict", 5},
    {"timeout", 6},
    {"temporary", 6},
    {"rate_limited", 6},
    {"transport_failure", 6},
};

// An adapter error. Only Message reaches the host; Code decides the exit
// status, and Retry is advice ("never" for every error this program makes).
class TARN_EXPORT Error final : public Failure {
 public:
  Error(std::string code, std::string retry, std::string message)
      : Code(std::move(code)), Retry(std::move(retry)), message_(std::move(message)) {}

  const std::string& Message() const override { return message_; }

  const std::string Code;
  const std::string Retry;

 private:
  std::string message_;
};

// A new adapter error with the three given texts.
TARN_EXPORT tarn::Error Fail(std::string code, std::string retry, std::string message);

// The first adapter error found in error or its chain of causes (depth
// first, outermost first), the very record; otherwise a new adapter error
// with code "invalid_input", retry "never" and the error's own message.
// error must not be null.
TARN_EXPORT std::shared_ptr<const Error> Describe(const tarn::Error& error);

// The process exit status for an outcome: 0 for no error (null), the status
// kExitStatuses gives the adapter code (3 to 6), and 2 for everything else.
// Never 1.
TARN_EXPORT int ExitCode(const tarn::Error& error);

// A readable byte stream: fills up to size bytes of buffer and returns how
// many it gave (0 at the end of the stream), or an error.
class TARN_EXPORT Reader {
 public:
  virtual ~Reader() = default;
  [[nodiscard]] virtual Result<std::size_t> Read(char* buffer, std::size_t size) = 0;
};

// A writable byte stream: delivers all of data or reports an error.
class TARN_EXPORT Writer {
 public:
  virtual ~Writer() = default;
  [[nodiscard]] virtual Status Write(std::string_view data) = 0;
};

// Reads the stream to its end into memory. Never takes more than limit + 1
// bytes from the stream: more than limit bytes fail with the "too_large"
// error "input exceeds <limit> bytes", and the rest stays unread. A read
// error is returned unchanged and discards whatever was read before it.
// limit must be at least 0 and below the largest int64.
[[nodiscard]] TARN_EXPORT Result<std::string> ReadBounded(Reader& reader, std::int64_t limit);

}  // namespace tarn::adapter

#endif  // TARN_ADAPTER_H_
