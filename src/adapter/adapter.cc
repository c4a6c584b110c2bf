// SPDX-License-Identifier: MIT
#include "adapter/adapter.h"

#include <string_view>
#include <utility>

namespace tarn::adapter {
namespace {

std::shared_ptr<const Error> FindAdapterError(const tarn::Error& error) {
  if (auto found = std::dynamic_pointer_cast<const Error>(error)) return found;
  for (const tarn::Error& cause : error->Causes()) {
    if (!cause) continue;
    if (auto found = FindAdapterError(cause)) return found;
  }
  return nullptr;
}

}  // namespace

tarn::Error Fail(std::string code, std::string retry, std::string message) {
  return std::make_shared<const Error>(std::move(code), std::move(retry), std::move(message));
}

std::shared_ptr<const Error> Describe(const tarn::Error& error) {
  if (auto found = FindAdapterError(error)) return found;
  return std::make_shared<const Error>(std::string(kCodeInvalidInput), std::string(kRetryNever),
                                       error->Message());
}

int ExitCode(const tarn::Error& error) {
  if (!error) return 0;
  // Keep the record alive while its code is compared: for a plain error
  // Describe makes a new one that nothing else holds.
  const std::shared_ptr<const Error> described = Describe(error);
  for (const CodeStatus& entry : kExitStatuses) {
    if (entry.code == described->Code) return entry.status;
  }
  return kDefaultExitStatus;
}

}  // namespace tarn::adapter
