// SPDX-License-Identifier: MIT
// How every pattern of the system is compiled.
#ifndef TARN_COMMON_REGEX_H_
#define TARN_COMMON_REGEX_H_

#include <re2/re2.h>

namespace tarn {

// RE2's default options without its error logging: nothing but the report
// line or the error line may ever reach standard error.
inline RE2::Options QuietRegexOptions() {
  RE2::Options options;
  options.set_log_errors(false);
  return options;
}

}  // namespace tarn

#endif  // TARN_COMMON_REGEX_H_
