// SPDX-License-Identifier: MIT
#include "clean/matching.h"

namespace tarn::clean {

bool ReplaceAllWithInto(const RE2& re, std::string_view text, std::string_view placeholder,
                        std::int64_t* count, std::string& out) {
  return ReplaceEachInto(re, text, out, [&](std::string& buffer, std::string_view, const Match&) {
    buffer.append(placeholder);
    ++*count;
  });
}

std::string ReplaceAllWith(const RE2& re, std::string_view text, std::string_view placeholder,
                           std::int64_t* count) {
  std::string out;
  if (!ReplaceAllWithInto(re, text, placeholder, count, out)) return std::string(text);
  return out;
}

}  // namespace tarn::clean
