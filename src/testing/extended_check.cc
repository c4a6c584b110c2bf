// SPDX-License-Identifier: MIT
#include "testing/extended_check.h"

#include "clean/candidate.h"
#include "clean/pipeline.h"

namespace tarn::testing {

std::string ExtendedOnlyAddsToStandard(std::string_view text, const RE2* literals) {
  const auto standard = clean::PreparePipeline(clean::RuleSet::kStandard);
  const auto extended = clean::PreparePipeline(clean::RuleSet::kExtended);
  if (!standard || !extended) return "a pipeline does not prepare";

  clean::Report by_standard;
  const std::string standard_out =
      (*standard)->Clean(text, literals, by_standard).value_or(std::string());
  clean::Report by_extended;
  const std::string extended_out =
      (*extended)->Clean(text, literals, by_extended).value_or(std::string());

  // The extended table is the standard one without its final trim, then
  // the extended rows, then the trim. The rows read what the standard
  // stages leave before that trim: blanks a removed tag leaves at the end
  // decide whether a row that ends at a line's end matches.
  const std::size_t trim = (*standard)->stages().size() - 1;
  clean::Report untrimmed_report;
  std::string untrimmed(text);
  for (std::size_t i = 0; i < trim; ++i) {
    untrimmed = (*standard)->RunStage(i, untrimmed, literals, untrimmed_report);
  }
  if ((*standard)->RunStage(trim, untrimmed, literals, untrimmed_report) != standard_out) {
    return "the standard stages one by one do not give the standard result \"" + standard_out +
           "\"";
  }
  clean::Report by_rows;
  std::string rows_out = untrimmed;
  for (std::size_t i = trim; i < (*extended)->stages().size(); ++i) {
    rows_out = (*extended)->RunStage(i, rows_out, literals, by_rows);
  }

  if (extended_out != rows_out) {
    return "extended result \"" + extended_out + "\" is not the extended rows over \"" + untrimmed +
           "\", \"" + rows_out + "\"";
  }
  if (by_extended.Omissions != by_standard.Omissions ||
      by_extended.LossyConversions != by_standard.LossyConversions || by_rows.Omissions != 0 ||
      by_rows.LossyConversions != 0) {
    return "omissions or lossy conversions differ";
  }
  if (by_extended.Redactions != by_standard.Redactions + by_rows.Redactions) {
    return "redactions " + std::to_string(by_extended.Redactions) + " are not " +
           std::to_string(by_standard.Redactions) + " standard and " +
           std::to_string(by_rows.Redactions) + " extended";
  }
  return std::string();
}

}  // namespace tarn::testing
