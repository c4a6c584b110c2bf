// SPDX-License-Identifier: MIT
// Errors travel through tarn as values. Every operation that can fail
// returns a Result<T> (or a Status when there is nothing else to return)
// holding either its value or one Error.
//
// An Error is a shared, immutable handle to a Failure. Most failures are plain:
// one fixed message and nothing else. The command-line adapter adds its own
// kind of failure (with a code and retry advice) by deriving from Failure; a
// failure may wrap other errors as its causes, forming a chain that the
// adapter searches for its own records. Because the handle is shared, the
// record found at the end of a search is the very one that was created.
#ifndef TARN_ERROR_H_
#define TARN_ERROR_H_

#include <expected>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "tarn/export.h"

namespace tarn {

class Failure;

// The handle every fallible operation returns. Never null when it is the
// error of a failed Result or Status.
using Error = std::shared_ptr<const Failure>;

class TARN_EXPORT Failure {
 public:
  virtual ~Failure() = default;

  // The text printed wherever the error is shown.
  virtual const std::string& Message() const = 0;

  // The errors this one wraps, outermost first; usually none.
  virtual std::span<const Error> Causes() const { return {}; }
};

// A plain error: one message, no cause.
TARN_EXPORT Error PlainError(std::string message);

// An error with its own message that wraps the given causes.
TARN_EXPORT Error Wrap(std::string message, std::vector<Error> causes);

// The message of the error for exhausted memory. The library's entry points
// return it instead of letting an allocation failure escape as an exception.
inline constexpr std::string_view kOutOfMemory = "out of memory";

// The plain error with the message kOutOfMemory. Making it allocates
// nothing: it is wanted exactly when allocation has failed.
TARN_EXPORT Error OutOfMemory();

template <typename T>
using Result = std::expected<T, Error>;

// The result of an operation that returns nothing but success or an error.
using Status = std::expected<void, Error>;

// Shorthand for returning an error from a function that returns a Result or
// a Status: `return Failed(PlainError("..."));`.
[[nodiscard]] inline std::unexpected<Error> Failed(Error error) {
  return std::unexpected<Error>(std::move(error));
}

// Shorthand for a plain error as a failed result.
[[nodiscard]] inline std::unexpected<Error> FailedWith(std::string message) {
  return Failed(PlainError(std::move(message)));
}

}  // namespace tarn

#endif  // TARN_ERROR_H_
