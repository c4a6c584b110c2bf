// SPDX-License-Identifier: MIT
// How a stage finds the matches of its patterns in the current text. Every
// stage asks one searcher, which holds the text's witness hits when the scan
// has them and searches the whole text when it does not: the choice between
// a witness-guided and a whole-text search is made here, once, and a stage
// never sees it.
//
//   searcher.ForEachMatch(stage.patterns[0], text, [&](const Match& m) {...});
//
// Both ways find exactly the matches of a whole-text search (see
// prefilter.h); the guided one only runs RE2 where a witness allows a match.
#ifndef TARN_CLEAN_SEARCHER_H_
#define TARN_CLEAN_SEARCHER_H_

#include <span>
#include <string_view>

#include "clean/matching.h"
#include "clean/pipeline.h"
#include "clean/prefilter.h"

namespace tarn::clean {

class Searcher {
 public:
  // Searches every pattern over the whole text.
  Searcher() = default;
  // Searches where hits, the witness hits of the text, allow; hits null
  // means there are none to go by. scanner compiled the hits.
  Searcher(const WitnessScanner& scanner, WitnessHits* hits) : scanner_(&scanner), hits_(hits) {}

  // Whether the search is guided by witness hits.
  bool guided() const { return hits_ != nullptr; }

  // Whether pattern can match in text at all: the text holds one of its
  // required literals, and a witness of it was hit (or, with no hits to go
  // by, the text holds one of its skip literals).
  bool MayMatch(const CompiledPattern& pattern, std::string_view text) const;

  // Whether pattern matches anywhere in text, asked of its forward program
  // alone, where ForEachMatch would search. A search that reports matches
  // needs the reverse program too, which finds where a match starts and for
  // a long pattern costs as much as its build: a pattern that never matches
  // in a run never needs it.
  bool HoldsMatch(const CompiledPattern& pattern, std::string_view text) const;

  // The witness hits of pattern; empty when the search is not guided.
  std::span<const Hit> HitsOf(const CompiledPattern& pattern) const;

  // Calls fn(Match) for every match of pattern in text, as ForEachMatch
  // finds them over the whole text.
  template <typename Fn>
  void ForEachMatch(const CompiledPattern& pattern, std::string_view text, Fn&& fn) const;

  // The searcher of text[begin, end) taken as a text of its own, for the
  // given patterns (their indexes, in increasing order); its hits are kept
  // in storage.
  Searcher Slice(std::size_t begin, std::size_t end, std::span<const std::size_t> patterns,
                 WitnessHits& storage) const;

  // Moves the hits of the patterns from live_from on over the edits that
  // turned the searched text into text; when the scanner fails, the search
  // goes on unguided.
  void Follow(std::string_view text, std::span<const Edit> edits, std::size_t live_from);

 private:
  const WitnessScanner* scanner_ = nullptr;
  WitnessHits* hits_ = nullptr;
};

template <typename Fn>
void Searcher::ForEachMatch(const CompiledPattern& pattern, std::string_view text, Fn&& fn) const {
  if (!MayMatch(pattern, text)) return;
  const bool everywhere = !guided() || pattern.plan.mode == SearchMode::kEverywhere;
  if (!everywhere && pattern.plan.mode == SearchMode::kAtWitness) {
    ForEachHintedMatch(*pattern.re, pattern.plan, HitsOf(pattern), text, fn);
    return;
  }
  if (!pattern.re.ReadyForSearch() && !HoldsMatch(pattern, text)) return;
  if (everywhere) {
    clean::ForEachMatch(pattern.re.ForSearch(), text, fn);
    return;
  }
  ForEachHintedMatch(pattern.re.ForSearch(), pattern.plan, HitsOf(pattern), text, fn);
}

}  // namespace tarn::clean

#endif  // TARN_CLEAN_SEARCHER_H_
