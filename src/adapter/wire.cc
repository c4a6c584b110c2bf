// SPDX-License-Identifier: MIT
#include <algorithm>
#include <memory>

#include "adapter/adapter.h"

namespace tarn::adapter {

Result<std::string> ReadBounded(Reader& reader, std::int64_t limit) {
  return ReadBounded(reader, limit, 0);
}

Result<std::string> ReadBounded(Reader& reader, std::int64_t limit, std::size_t expected_size) {
  const std::uint64_t cap = static_cast<std::uint64_t>(limit) + 1;
  constexpr std::size_t kChunk = 64 * 1024;
  // Each read lands in one buffer and only what arrived is appended: a
  // stream that hands out a few bytes at a time costs its bytes, not a
  // chunk's worth of fresh buffer per read.
  const auto chunk = std::make_unique_for_overwrite<char[]>(kChunk);
  std::string data;
  data.reserve(static_cast<std::size_t>(std::min<std::uint64_t>(expected_size, cap)));
  while (data.size() < cap) {
    const std::size_t want =
        static_cast<std::size_t>(std::min<std::uint64_t>(kChunk, cap - data.size()));
    Result<std::size_t> got = reader.Read(chunk.get(), want);
    if (!got) return Failed(got.error());
    if (*got == 0) break;
    data.append(chunk.get(), std::min(*got, want));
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
