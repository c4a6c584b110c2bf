// SPDX-License-Identifier: MIT
// The compile side of the prefilter: Vectorscan's pattern compiler, which
// only the build step that embeds the witness databases (and the tests,
// fuzzers and benchmarks) link. The command and the library load the
// embedded databases with the scanner's runtime alone.
#include <hs/hs.h>

#include <climits>
#include <cstdlib>
#include <string>
#include <utility>
#include <vector>

#include "clean/prefilter.h"

namespace tarn::clean {

Result<std::unique_ptr<const WitnessScanner>> WitnessScanner::Compile(
    std::span<const ScannerPattern> patterns, WitnessTarget target) {
  std::unique_ptr<WitnessScanner> scanner(new WitnessScanner());
  scanner->Describe(patterns);
  std::vector<const char*> sources;
  for (std::size_t pattern = 0; pattern < patterns.size(); ++pattern) {
    const std::vector<std::string>& witnesses = patterns[pattern].prefilter->witnesses;
    for (std::size_t n = 0; n < witnesses.size(); ++n) {
      const std::string where =
          "witness " + std::to_string(n + 1) + " of " + std::string(patterns[pattern].name);
      hs_expr_info_t* info = nullptr;
      hs_compile_error_t* error = nullptr;
      if (hs_expression_info(witnesses[n].c_str(), 0, &info, &error) != HS_SUCCESS) {
        std::string reason = error != nullptr ? error->message : "unknown error";
        hs_free_compile_error(error);
        return FailedWith(where + " does not compile: " + reason);
      }
      const unsigned min_width = info->min_width;
      const unsigned max_width = info->max_width;
      std::free(info);
      if (max_width == UINT_MAX || min_width == 0) {
        return FailedWith(where + " has no bounded width");
      }
      scanner->AddShape({static_cast<std::uint32_t>(pattern), min_width, max_width});
      sources.push_back(witnesses[n].c_str());
    }
  }
  scanner->MeasureTiers();
  // The portable target asks for no processor feature beyond the
  // architecture's baseline; the runtime still picks its fastest code.
  hs_platform_info_t portable{};
  portable.tune = HS_TUNE_FAMILY_GENERIC;
  portable.cpu_features = 0;
  // Each tier is the witnesses of its segment from its first on, under
  // their places in the whole list as ids.
  const std::vector<unsigned> flags(sources.size(), 0);
  std::vector<unsigned> ids(sources.size());
  for (std::size_t i = 0; i < ids.size(); ++i) ids[i] = static_cast<unsigned>(i);
  for (Tier& tier : scanner->tiers_) {
    const std::size_t first = tier.first_witness;
    hs_database_t* database = nullptr;
    hs_compile_error_t* error = nullptr;
    if (hs_compile_multi(sources.data() + first, flags.data() + first, ids.data() + first,
                         static_cast<unsigned>(tier.end_witness - first), HS_MODE_BLOCK,
                         target == WitnessTarget::kPortable ? &portable : nullptr, &database,
                         &error) != HS_SUCCESS) {
      std::string reason = error != nullptr ? error->message : "unknown error";
      hs_free_compile_error(error);
      return FailedWith("the witness database does not compile: " + reason);
    }
    tier.database.store(database, std::memory_order_release);
  }
  return std::unique_ptr<const WitnessScanner>(std::move(scanner));
}

}  // namespace tarn::clean
