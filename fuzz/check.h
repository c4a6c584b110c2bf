// SPDX-License-Identifier: MIT
// What the fuzz targets share: stopping on a broken property so that
// libFuzzer keeps the input, and turning arbitrary bytes into valid UTF-8.
#ifndef TARN_FUZZ_CHECK_H_
#define TARN_FUZZ_CHECK_H_

#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include "common/utf8.h"

namespace tarn::fuzz {

// Stops the run with the broken property's name; libFuzzer reports the
// abort as a crash and writes the input that caused it.
[[noreturn]] inline void PropertyBroken(std::string_view property) {
  std::fprintf(stderr, "property broken: %.*s\n", static_cast<int>(property.size()),
               property.data());
  std::abort();
}

inline void Require(bool holds, std::string_view property) {
  if (!holds) PropertyBroken(property);
}

// The bytes with every byte that does not begin a well-formed sequence
// replaced by '?': decoded candidates never hold anything else.
inline std::string WellFormed(std::string_view bytes) { return utf8::ReplaceIllFormed(bytes, "?"); }

}  // namespace tarn::fuzz

#endif  // TARN_FUZZ_CHECK_H_
