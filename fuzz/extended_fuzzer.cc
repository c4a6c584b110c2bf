// SPDX-License-Identifier: MIT
// The extended rules on arbitrary valid UTF-8: they only ever add to what the
// standard rules remove. Cleaning with them gives exactly what the extended
// rows make of the standard result, with the same omissions and lossy
// conversions and the standard redactions plus their own; so nothing the
// standard rules remove survives. The first byte chooses whether a caller's
// literal redaction is given.
#include <re2/re2.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "check.h"
#include "testing/extended_check.h"

namespace {

const RE2& LiteralMatcher() {
  static const RE2 matcher = [] {
    RE2::Options options;
    options.set_longest_match(true);
    options.set_log_errors(false);
    return RE2("key|zq", options);
  }();
  return matcher;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  const bool with_literals = (data[0] & 1) != 0;
  const std::string text =
      tarn::fuzz::WellFormed(std::string_view(reinterpret_cast<const char*>(data) + 1, size - 1));
  const std::string broken =
      tarn::testing::ExtendedOnlyAddsToStandard(text, with_literals ? &LiteralMatcher() : nullptr);
  if (!broken.empty()) tarn::fuzz::PropertyBroken(broken);
  return 0;
}
