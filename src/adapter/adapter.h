// SPDX-License-Identifier: MIT
// Adapter errors, exit codes and bounded reading; the whole contract is
// public (tarn/adapter.h).
#ifndef TARN_ADAPTER_ADAPTER_H_
#define TARN_ADAPTER_ADAPTER_H_

#include <cstddef>
#include <cstdint>
#include <string>

#include "tarn/adapter.h"

namespace tarn::adapter {

// ReadBounded for a stream whose size is known ahead, e.g. a regular file:
// the buffer is allocated once for expected_size bytes (never more than
// limit + 1) instead of growing while it fills. What is read, and every
// error, is what ReadBounded gives; a wrong size only costs a regrowth.
[[nodiscard]] Result<std::string> ReadBounded(Reader& reader, std::int64_t limit,
                                              std::size_t expected_size);

}  // namespace tarn::adapter

#endif  // TARN_ADAPTER_ADAPTER_H_
