// SPDX-License-Identifier: MIT
#include <algorithm>

#include "adapter/adapter.h"

namespace tarn::adapter {

Result<std::string> ReadBounded(Reader& reader, std::int64_t limit) {
  return ReadBounded(reader, limit, 0);
}

Result<std::string> ReadBounded(Reader& reader, std::int64_t limit, std::size_t expected_size) {
  const std::uint64_t cap = static_cast<std::uint64_t>(limit) + 1;
  constexpr std::size_t kChunk = 64 * 1024;
  std::string data;
  data.reserve(static_cast<std::size_t>(std::min<std::uint64_t>(expected_size, cap)));
  while (data.size() < cap) {
    const std::size_t old = data.size();
    const std::size_t want = static_cast<std::size_t>(std::min<std::uint64_t>(kChunk, cap - old));
    // Each read lands in place and the string keeps only what arrived,
    // without filling the rest: a stream that hands out a few bytes at a
    // time costs its bytes, and a file read into its reserved size is
    // copied once.
    Result<std::size_t> got = 0;
    data.resize_and_overwrite(old + want, [&](char* bytes, std::size_t) {
      got = reader.Read(bytes + old, want);
      return old + (got ? std::min(*got, want) : 0);
    });
    if (!got) return Failed(got.error());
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
