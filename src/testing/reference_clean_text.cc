#include "testing/reference_clean_text.h"

namespace tarn::testing {

std::string ReferenceCleanText(std::string_view text, const RE2* literals, clean::Report& report,
                               clean::RuleSet rules) {
  (void)literals;
  (void)report;
  (void)rules;
  return std::string(text);
}

}  // namespace tarn::testing
