#include "adapter/adapter.h"

#include <array>
#include <string_view>
#include <utility>

namespace tarn::adapter {
namespace {

struct CodeStatus {
  std::string_view code;
  int status;
};

constexpr std::array<CodeStatus, 18> kExitStatuses{{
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
}};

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
