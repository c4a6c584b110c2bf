// SPDX-License-Identifier: MIT
#include "clean/clean_text.h"

#include <string>
#include <string_view>
#include <utility>

#include "clean/pipeline.h"

namespace tarn::clean {

std::string cleanText(std::string_view text, const RE2* literals, Report& report) {
  const Result<const Pipeline*> pipeline = PreparePipeline(RuleSet::kStandard);
  if (!pipeline) return std::string();
  Result<std::string> cleaned = (*pipeline)->Clean(text, literals, report);
  return cleaned ? std::move(*cleaned) : std::string();
}

}  // namespace tarn::clean
