// SPDX-License-Identifier: MIT
#include "tarn/error.h"

namespace tarn {
namespace {

class PlainFailure final : public Failure {
 public:
  explicit PlainFailure(std::string message) : message_(std::move(message)) {}
  const std::string& Message() const override { return message_; }

 private:
  std::string message_;
};

class WrappingFailure final : public Failure {
 public:
  WrappingFailure(std::string message, std::vector<Error> causes)
      : message_(std::move(message)), causes_(std::move(causes)) {}
  const std::string& Message() const override { return message_; }
  std::span<const Error> Causes() const override { return causes_; }

 private:
  std::string message_;
  std::vector<Error> causes_;
};

}  // namespace

Error PlainError(std::string message) { return std::make_shared<PlainFailure>(std::move(message)); }

Error OutOfMemory() {
  // A record in static storage, handed out without a control block; its
  // short message lives inside the string itself.
  static const PlainFailure failure{std::string(kOutOfMemory)};
  return Error(Error(), &failure);
}

Error Wrap(std::string message, std::vector<Error> causes) {
  return std::make_shared<WrappingFailure>(std::move(message), std::move(causes));
}

}  // namespace tarn
