// SPDX-License-Identifier: MIT
#include "clean/pipeline.h"

#include <span>
#include <string>
#include <utility>
#include <vector>

#include "common/regex.h"

namespace tarn::clean {
namespace {

// Looks up the pattern called name among the compiled stages.
const CompiledPattern* FindPattern(std::span<const CompiledStage> stages, std::string_view name) {
  for (const CompiledStage& stage : stages) {
    for (const CompiledPattern& pattern : stage.patterns) {
      if (pattern.row->name == name) return &pattern;
    }
  }
  return nullptr;
}

// The patterns as alternatives of one, in row order: its leftmost-first
// match is the earliest match of any of them, the first pattern winning
// among those that start at the same place. Each alternative is a named
// group (see AnyGroupName), so a match tells which pattern it is without
// building the patterns one by one.
std::string AnyOf(const std::vector<PatternRow>& patterns) {
  std::vector<std::string> alternatives;
  for (std::size_t i = 0; i < patterns.size(); ++i) {
    alternatives.push_back("(?P<" + AnyGroupName(i) + ">" + patterns[i].source + ")");
  }
  return OneOf(alternatives);
}

// How many patterns a step reads from its own row by position.
std::size_t PatternsOfStep(Step step) {
  switch (step) {
    case Step::kReplace:
    case Step::kReplaceLeftmost:
    case Step::kReplaceValue:
      return 1;
    case Step::kNearCredentialWord:
      return 2;
    default:
      return 0;
  }
}

}  // namespace

std::string AnyGroupName(std::size_t pattern) { return "tarn_any_" + std::to_string(pattern); }

std::int64_t& CounterOf(Report& report, Counter c) {
  switch (c) {
    case Counter::kOmissions:
      return report.Omissions;
    case Counter::kLossyConversions:
      return report.LossyConversions;
    case Counter::kRedactions:
      break;
  }
  return report.Redactions;
}
bool MayMatch(std::string_view text, std::span<const std::string_view> required) {
  if (required.empty()) return true;
  for (const std::string_view literal : required) {
    if (text.find(literal) != std::string_view::npos) return true;
  }
  return false;
}

bool MayMatch(std::string_view text, std::span<const std::string> required) {
  if (required.empty()) return true;
  for (const std::string& literal : required) {
    if (text.find(literal) != std::string_view::npos) return true;
  }
  return false;
}

const RE2& LazyRegex::Get() const {
  std::call_once(state_->built, [this] {
    state_->re = std::make_unique<const RE2>(source_, QuietRegexOptions());
    if (!state_->re->ok()) broken_->store(true, std::memory_order_relaxed);
  });
  return *state_->re;
}

Status Pipeline::Assemble(bool build_now, std::vector<ScannerPattern>& scanned) {
  stages_.reserve(rows_.size());
  for (const StageRow& row : rows_) {
    if (row.patterns.size() < PatternsOfStep(row.step)) {
      return FailedWith("stage " + row.name + " lacks its patterns");
    }
    CompiledStage stage{&row, {}};
    for (const PatternRow& pattern : row.patterns) {
      const PatternPrefilter plan = PlanOf(pattern.prefilter);
      stage.patterns.push_back(
          {&pattern, LazyRegex(pattern.source, &broken_), scanned.size(), plan});
      scanned.push_back({pattern.name, &pattern.prefilter, plan.mode});
      if (build_now && !stage.patterns.back().re->ok()) {
        return FailedWith("pattern " + pattern.name +
                          " does not compile: " + stage.patterns.back().re->error());
      }
    }
    if (row.step == Step::kReplaceLeftmost) {
      stage.any.emplace(AnyOf(row.patterns), &broken_);
      if (build_now && !(*stage.any)->ok()) {
        return FailedWith("pattern " + row.name + " does not compile: " + (*stage.any)->error());
      }
    }
    stage.later_patterns = scanned.size();
    stages_.push_back(std::move(stage));
  }

  const std::pair<std::string_view, const CompiledPattern**> named[] = {
      {kSecretAssignmentName, &secret_assignment_},
      {kSecretFlagName, &secret_flag_},
      {kAssetName, &asset_},
      {kPhoneName, &phone_},
      {kDateName, &date_},
      {kUrlName, &url_},
      {kQuotedPathName, &quoted_path_},
      {kBarePathName, &bare_path_},
  };
  for (const auto& [name, slot] : named) {
    *slot = FindPattern(stages_, name);
    if (*slot == nullptr) return FailedWith("pipeline lacks pattern " + std::string(name));
  }
  return {};
}

Error Pipeline::BuildFailure() const {
  for (const CompiledStage& stage : stages_) {
    for (const CompiledPattern& pattern : stage.patterns) {
      if (!pattern.re->ok()) {
        return PlainError("pattern " + pattern.row->name +
                          " does not compile: " + pattern.re->error());
      }
    }
  }
  return PlainError("a pattern does not compile");
}

Result<std::unique_ptr<const Pipeline>> Pipeline::Load(RuleSet rules) {
  std::unique_ptr<Pipeline> pipeline(new Pipeline());
  pipeline->rows_ = StageTable(rules);
  std::vector<ScannerPattern> scanned;
  if (Status assembled = pipeline->Assemble(false, scanned); !assembled) {
    return Failed(assembled.error());
  }
  auto scanner = WitnessScanner::Load(scanned, EmbeddedWitnessesOf(rules));
  if (!scanner) return Failed(scanner.error());
  pipeline->scanner_ = std::move(*scanner);
  return std::unique_ptr<const Pipeline>(std::move(pipeline));
}

Result<const Pipeline*> PreparePipeline(RuleSet rules) {
  // Each rule set is set up on its first use only: a run with the standard
  // rules pays nothing for the extended ones.
  const Result<std::unique_ptr<const Pipeline>>* loaded = nullptr;
  switch (rules) {
    case RuleSet::kExtended: {
      static const Result<std::unique_ptr<const Pipeline>> extended =
          Pipeline::Load(RuleSet::kExtended);
      loaded = &extended;
      break;
    }
    case RuleSet::kStandard: {
      static const Result<std::unique_ptr<const Pipeline>> standard =
          Pipeline::Load(RuleSet::kStandard);
      loaded = &standard;
      break;
    }
  }
  if (loaded == nullptr) return FailedWith("unknown rule set");
  if (!*loaded) return Failed(loaded->error());
  return loaded->value().get();
}

}  // namespace tarn::clean
