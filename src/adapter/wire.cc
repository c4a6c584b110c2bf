// SPDX-License-Identifier: MIT
#include <algorithm>

#include "adapter/adapter.h"

namespace tarn::adapter {

Result<std::string> ReadBounded(Reader& reader, std::int64_t limit) {
  const std::uint64_t cap = static_cast<std::uint64_t>(limit) + 1;
  constexpr std::size_t kChunk = 64 * 1024;
  std::string data;
  while (data.size() < cap) {
    const std::size_t want =
        static_cast<std::size_t>(std::min<std::uint64_t>(kChunk, cap - data.size()));
    const std::size_t old_size = data.size();
    data.resize(old_size + want);
    Result<std::size_t> got = reader.Read(data.data() + old_size, want);
    if (!got) return Failed(got.error());
    data.resize(old_size + std::min(*got, want));
    if (*got == 0) break;
  }
  if (data.size() > static_cast<std::uint64_t>(limit)) {
    std::string message(kInputTooLargePrefix);
    message += std::to_string(limit);
    message += kInputTooLargeSuffix;
    return Failed(Fail(std::string(kCodeTooLarge), std::string(kRetryNever), std::move(message)));
  }
  return data;
}

}  // namespace tarn::adapter
