// SPDX-License-Identifier: MIT
// What the extended rules must be to the standard ones, for tests and
// fuzzers to check on any text.
#ifndef TARN_TESTING_EXTENDED_CHECK_H_
#define TARN_TESTING_EXTENDED_CHECK_H_

#include <re2/re2.h>

#include <string>
#include <string_view>

namespace tarn::testing {

// Extended cleaning is standard cleaning followed by more redaction: its
// result is what the extended rows alone (and the final trim) make of the
// standard result, with the same omissions and lossy conversions and the
// standard redactions plus those of the extended rows. So it never keeps
// anything the standard rules remove. Returns the empty string when that
// holds for text, otherwise a description of what differs.
std::string ExtendedOnlyAddsToStandard(std::string_view text, const RE2* literals);

}  // namespace tarn::testing

#endif  // TARN_TESTING_EXTENDED_CHECK_H_
