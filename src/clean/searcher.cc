// SPDX-License-Identifier: MIT
#include "clean/searcher.h"

namespace tarn::clean {

// Answers whether a compiled pattern can match, from witness hits when there are some and from the
// whole text when not. A null hits_ is the one switch between the two, tested before the scanner
// or the hits are used. Follow must run after edits, or the hits keep offsets of the older text.
bool Searcher::MayMatch(const CompiledPattern& pattern, std::string_view text) const {
  if (!guided() || pattern.plan.mode == SearchMode::kEverywhere) {
    return clean::MayMatch(text, pattern.row->required) && clean::MayMatch(text, pattern.row->skip);
  }
  // No hit, no match: the pattern is not even built. The hits are asked
  // first, since a required literal is looked for through the whole text.
  return !HitsOf(pattern).empty() && clean::MayMatch(text, pattern.row->required);
}

bool Searcher::HoldsMatch(const CompiledPattern& pattern, std::string_view text) const {
  const RE2& re = *pattern.re;
  const re2::StringPiece whole(text.data(), text.size());
  if (!guided() || pattern.plan.mode == SearchMode::kEverywhere) {
    return re.Match(whole, 0, text.size(), RE2::UNANCHORED, nullptr, 0);
  }
  bool holds = false;
  prefilter_internal::ForEachWindowRegion(
      pattern.plan, HitsOf(pattern), text, [&](const prefilter_internal::Region& region) {
        // Once one region holds a match, the short circuit spares RE2 the rest, though the walk
        // goes on.
        holds = holds || re.Match(whole, region.begin, region.end, RE2::UNANCHORED, nullptr, 0);
      });
  return holds;
}

std::span<const Hit> Searcher::HitsOf(const CompiledPattern& pattern) const {
  if (!guided()) return {};
  return hits_->Of(pattern.index);
}

Searcher Searcher::Slice(std::size_t begin, std::size_t end, std::span<const std::size_t> patterns,
                         WitnessHits& storage) const {
  if (!guided()) return {};
  scanner_->Slice(*hits_, begin, end, patterns, storage);
  // The result points at storage, which must outlive it.
  return {*scanner_, &storage};
}

void Searcher::Follow(std::string_view text, std::span<const Edit> edits, std::size_t live_from) {
  if (guided() && !scanner_->Update(text, edits, *hits_, live_from)) hits_ = nullptr;
}

}  // namespace tarn::clean
