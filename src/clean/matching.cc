// SPDX-License-Identifier: MIT
#include "clean/matching.h"

#include <algorithm>
#include <cstddef>
#include <limits>
#include <span>
#include <vector>

namespace tarn::clean {

std::vector<Edit> ComposeEdits(std::span<const Edit> first, std::span<const Edit> second) {
  std::vector<Edit> composed;
  ComposeEditsInto(first, second, 0, composed);
  return composed;
}

void ComposeEditsInto(std::span<const Edit> first, std::span<const Edit> second, std::size_t offset,
                      std::vector<Edit>& composed) {
  // The spans that first wrote and second replaced, both in the offsets of
  // the text between them, are swept in order; those that overlap or touch
  // form one cluster, which is one edit of the original text.
  constexpr std::size_t kNone = std::numeric_limits<std::size_t>::max();
  std::ptrdiff_t shift = 0;  // what first's edits so far added to the length
  std::size_t i = 0;
  std::size_t j = 0;
  while (i < first.size() || j < second.size()) {
    const std::ptrdiff_t shift_before = shift;
    std::ptrdiff_t growth = 0;  // what second's edits in the cluster add
    std::size_t begin = kNone;
    std::size_t end = 0;
    for (;;) {
      const std::size_t first_at =
          i < first.size()
              ? static_cast<std::size_t>(static_cast<std::ptrdiff_t>(first[i].begin) + shift)
              : kNone;
      const std::size_t second_at = j < second.size() ? second[j].begin : kNone;
      const std::size_t at = std::min(first_at, second_at);
      if (at == kNone || (begin != kNone && at > end)) break;
      if (begin == kNone) begin = at;
      if (first_at <= second_at) {
        end = std::max(end, first_at + first[i].length);
        shift += static_cast<std::ptrdiff_t>(first[i].length) -
                 static_cast<std::ptrdiff_t>(first[i].end - first[i].begin);
        ++i;
      } else {
        end = std::max(end, second[j].end);
        growth += static_cast<std::ptrdiff_t>(second[j].length) -
                  static_cast<std::ptrdiff_t>(second[j].end - second[j].begin);
        ++j;
      }
    }
    composed.push_back(
        {offset + static_cast<std::size_t>(static_cast<std::ptrdiff_t>(begin) - shift_before),
         offset + static_cast<std::size_t>(static_cast<std::ptrdiff_t>(end) - shift),
         static_cast<std::size_t>(static_cast<std::ptrdiff_t>(end - begin) + growth)});
  }
}

bool ReplaceAllWithInto(const RE2& re, std::string_view text, std::string_view placeholder,
                        std::int64_t* count, std::string& out) {
  return ReplaceFoundWithInto([&](auto&& fn) { ForEachMatch(re, text, fn); }, text, placeholder,
                              count, out);
}

std::string ReplaceAllWith(const RE2& re, std::string_view text, std::string_view placeholder,
                           std::int64_t* count) {
  std::string out;
  if (!ReplaceAllWithInto(re, text, placeholder, count, out)) return std::string(text);
  return out;
}

}  // namespace tarn::clean
