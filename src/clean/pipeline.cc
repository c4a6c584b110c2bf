// SPDX-License-Identifier: MIT
#include "clean/pipeline.h"

#include <map>
#include <new>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "common/regex.h"
#include "tarn/messages.h"

namespace tarn::clean {
namespace {

// How many patterns a step reads from its own row, by position: the
// assets step its marker pattern; the secret-line step the assignment and
// the option pattern; the phone step the phone and the date pattern; the URL
// step the URL, quoted-path, bare-path and query-secret patterns; the
// near-word step the word and the run pattern.
std::size_t PatternsOfStep(Step step) {
  switch (step) {
    case Step::kReplace:
    case Step::kReplaceLeftmost:
    case Step::kAssets:
    case Step::kReplaceValue:
      return 1;
    case Step::kSecretLines:
    case Step::kPhones:
    case Step::kNearCredentialWord:
      return 2;
    case Step::kURLs:
      return 4;
    default:
      return 0;
  }
}

}  // namespace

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

const RE2& LazyRegex::Get() const {
  if (const RE2* re = state_->built.load(std::memory_order_acquire)) return *re;
  const std::lock_guard<std::mutex> lock(state_->mutex);
  if (state_->re == nullptr) {
    std::unique_ptr<const RE2> re = BuildRegex(source_, QuietRegexOptions(), Searches::kAnchored);
    if (re == nullptr) throw std::bad_alloc();
    if (!re->ok()) broken_->store(true, std::memory_order_relaxed);
    state_->re = std::move(re);
    state_->built.store(state_->re.get(), std::memory_order_release);
  }
  return *state_->re;
}

const RE2& LazyRegex::ForSearch() const {
  const RE2& re = Get();
  if (state_->searchable.load(std::memory_order_acquire)) return re;
  const std::lock_guard<std::mutex> lock(state_->mutex);
  if (!state_->searchable.load(std::memory_order_relaxed)) {
    if (!PrepareSearchAnywhere(re, source_.size())) throw std::bad_alloc();
    state_->searchable.store(true, std::memory_order_release);
  }
  return re;
}

Status Pipeline::Assemble(bool build_now, std::vector<ScannerPattern>& scanned) {
  stages_.reserve(rows_.size());
  // Every source is built once, however many rows carry it.
  std::map<std::string_view, LazyRegex> built;
  std::size_t segment = 0;
  for (const StageRow& row : rows_) {
    if (row.patterns.size() < PatternsOfStep(row.step)) {
      return FailedWith(std::string(messages::kStagePrefix) + row.name +
                        std::string(messages::kLacksPatterns));
    }
    // A segment starts at a pattern after the first (see SegmentStarts).
    if (row.opens_segment && !row.patterns.empty() && !scanned.empty()) ++segment;
    CompiledStage stage{&row, {}};
    stage.segment = segment;
    for (const PatternRow& pattern : row.patterns) {
      const PatternPrefilter plan = PlanOf(pattern.prefilter);
      const LazyRegex& regex =
          built.try_emplace(pattern.source, pattern.source, &broken_).first->second;
      stage.patterns.push_back({&pattern, regex, scanned.size(), plan});
      const bool opens_stage = &pattern == &row.patterns.front();
      scanned.push_back({pattern.name, &pattern.prefilter, plan.mode, opens_stage,
                         opens_stage && row.opens_segment});
      if (build_now && !stage.patterns.back().re->ok()) {
        return FailedWith(std::string(messages::kPatternPrefix) + pattern.name +
                          std::string(messages::kDoesNotCompile) +
                          stage.patterns.back().re->error());
      }
    }
    stage.later_patterns = scanned.size();
    stages_.push_back(std::move(stage));
  }

  return {};
}

const CompiledStage* Pipeline::StageOf(Step step) const {
  for (const CompiledStage& stage : stages_) {
    if (stage.row->step == step) return &stage;
  }
  return nullptr;
}

Error Pipeline::BuildFailure() const {
  for (const CompiledStage& stage : stages_) {
    for (const CompiledPattern& pattern : stage.patterns) {
      if (!pattern.re->ok()) {
        return PlainError(std::string(messages::kPatternPrefix) + pattern.row->name +
                          std::string(messages::kDoesNotCompile) + pattern.re->error());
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

namespace {

// Pipeline::Load for PreparePipeline's lasting answer. Memory that ran out
// (a witness database that did not fit in the heap) is thrown rather than
// returned: the answer is then not kept, and the next call loads again, as
// after any other allocation that failed.
Result<std::unique_ptr<const Pipeline>> LoadToKeep(RuleSet rules) {
  Result<std::unique_ptr<const Pipeline>> loaded = Pipeline::Load(rules);
  if (!loaded && loaded.error()->Message() == kOutOfMemory) throw std::bad_alloc();
  return loaded;
}

}  // namespace

Result<const Pipeline*> PreparePipeline(RuleSet rules) {
  // Each rule set is set up on its first use only: a run with the standard
  // rules pays nothing for the extended ones.
  const Result<std::unique_ptr<const Pipeline>>* loaded = nullptr;
  switch (rules) {
    case RuleSet::kExtended: {
      static const Result<std::unique_ptr<const Pipeline>> extended =
          LoadToKeep(RuleSet::kExtended);
      loaded = &extended;
      break;
    }
    case RuleSet::kStandard: {
      static const Result<std::unique_ptr<const Pipeline>> standard =
          LoadToKeep(RuleSet::kStandard);
      loaded = &standard;
      break;
    }
  }
  if (loaded == nullptr) return FailedWith(std::string(messages::kUnknownRuleSet));
  if (!*loaded) return Failed(loaded->error());
  return loaded->value().get();
}

}  // namespace tarn::clean
