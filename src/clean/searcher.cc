// SPDX-License-Identifier: MIT
#include "clean/searcher.h"

namespace tarn::clean {

bool Searcher::MayMatch(const CompiledPattern& pattern, std::string_view text) const {
  if (!clean::MayMatch(text, pattern.row->required)) return false;
  if (!guided() || pattern.plan.mode == SearchMode::kEverywhere) {
    return clean::MayMatch(text, pattern.row->skip);
  }
  // No hit, no match: the pattern is not even built.
  return !HitsOf(pattern).empty();
}

std::span<const Hit> Searcher::HitsOf(const CompiledPattern& pattern) const {
  if (!guided()) return {};
  return hits_->Of(pattern.index);
}

Searcher Searcher::Slice(std::size_t begin, std::size_t end, std::span<const std::size_t> patterns,
                         WitnessHits& storage) const {
  if (!guided()) return {};
  scanner_->Slice(*hits_, begin, end, patterns, storage);
  return {*scanner_, &storage};
}

void Searcher::Follow(std::string_view text, std::span<const Edit> edits, std::size_t live_from) {
  if (guided() && !scanner_->Update(text, edits, *hits_, live_from)) hits_ = nullptr;
}

}  // namespace tarn::clean
