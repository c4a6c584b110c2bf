// SPDX-License-Identifier: MIT
// ForEachHintedMatch, which the cleaning stages instantiate with their own
// replacement callbacks. Included by prefilter.h only.
#ifndef TARN_CLEAN_PREFILTER_INL_H_
#define TARN_CLEAN_PREFILTER_INL_H_

#include <algorithm>
#include <utility>
#include <vector>

namespace tarn::clean {
namespace prefilter_internal {

// Where the matches around a run of witness occurrences lie: every match
// that holds one of them lies in [begin, end), and none of the occurrences
// starts after last_start.
struct Region {
  std::size_t begin = 0;
  std::size_t end = 0;
  std::size_t last_start = 0;
};

// Searches re in the region (the whole text as context, so anchors and \b
// judge by the true neighbours) for every match, left to right, from pos
// on; pos moves past each match reported. Every match holds a witness
// occurrence, so none starts after the region's last: once pos has passed
// it, the rest of the region is not searched.
template <typename Fn>
void MatchInRegion(const RE2& re, std::string_view text, const Region& region, std::size_t& pos,
                   Fn& fn) {
  const re2::StringPiece whole(text.data(), text.size());
  re2::StringPiece found;
  const std::size_t end = region.end;
  for (std::size_t start = std::max(pos, region.begin); start < end && start <= region.last_start;
       start = pos) {
    if (!re.Match(whole, start, end, RE2::UNANCHORED, &found, 1)) return;
    const auto match_begin = static_cast<std::size_t>(found.data() - text.data());
    const std::size_t match_end = match_begin + found.size();
    fn(Match{match_begin, match_end});
    pos = match_end > match_begin ? match_end : match_end + 1;
  }
}

// Tries an anchored match at every start in [first, last] from pos on that
// holds one of the bytes a witness occurrence starts with, in order; the
// first that matches is reported and moves pos past it.
template <typename Fn>
void MatchAtStarts(const RE2& re, const ByteSet& starts, std::string_view text, std::size_t first,
                   std::size_t last, std::size_t& pos, Fn& fn) {
  const re2::StringPiece whole(text.data(), text.size());
  re2::StringPiece found;
  for (std::size_t start = std::max(pos, first); start <= last && start < text.size();) {
    if (!starts[text[start]] ||
        !re.Match(whole, start, text.size(), RE2::ANCHOR_START, &found, 1)) {
      ++start;
      continue;
    }
    const std::size_t match_end = start + found.size();
    fn(Match{start, match_end});
    pos = match_end > start ? match_end : match_end + 1;
    start = pos;
  }
}

// Every match starts where a witness occurrence starts: the candidate starts
// are the union of the hits' start ranges, tried in increasing order.
template <typename Fn>
void MatchAtWitnesses(const RE2& re, const ByteSet& starts, std::span<const Hit> hits,
                      std::string_view text, Fn& fn) {
  std::size_t pos = 0;
  std::size_t first = 0;
  std::size_t last = 0;
  bool open = false;
  for (const Hit& hit : hits) {
    if (open && hit.first <= last + 1) {
      last = std::max<std::size_t>(last, hit.last);
      continue;
    }
    if (open) MatchAtStarts(re, starts, text, first, last, pos, fn);
    first = hit.first;
    last = hit.last;
    open = true;
  }
  if (open) MatchAtStarts(re, starts, text, first, last, pos, fn);
}

// The start of the window of a hit: back from first over at most
// plan.before_bytes bytes of plan.before_over, stopping at floor.
inline std::size_t WindowBegin(const PatternPrefilter& plan, std::string_view text,
                               std::size_t first, std::size_t floor) {
  const std::size_t limit =
      std::max(floor, plan.before_bytes >= first ? std::size_t{0} : first - plan.before_bytes);
  if (plan.before_over.all) return limit;
  std::size_t begin = first;
  while (begin > limit && plan.before_over[text[begin - 1]]) {
    --begin;
  }
  return begin;
}

// The end of the window of a hit that ends at end: forward over at most
// plan.after_bytes bytes of plan.after_over. The walk starts at from (at
// least end), where an earlier walk stopped, so that no byte is walked
// twice; a window that ends later than its own walk would is still sound.
inline std::size_t WindowEnd(const PatternPrefilter& plan, std::string_view text, std::size_t end,
                             std::size_t from) {
  const std::size_t cap =
      plan.after_bytes >= text.size() - end ? text.size() : end + plan.after_bytes;
  if (plan.after_over.all) return std::max(cap, from);
  std::size_t stop = from;
  while (stop < cap && plan.after_over[text[stop]]) ++stop;
  return stop;
}

// Calls emit(region) for the windows of hits in order, merged where they
// overlap or nearly meet: every match of the pattern lies in one of them. A
// region larger than its windows is sound, since no match starts or ends
// outside a window.
template <typename Emit>
void ForEachWindowRegion(const PatternPrefilter& plan, std::span<const Hit> hits,
                         std::string_view text, Emit&& emit) {
  Region region;
  bool open = false;
  for (const Hit& hit : hits) {
    const std::size_t reach = region.end + kWindowGapToMerge;
    const bool merges =
        open && (hit.first <= reach || WindowBegin(plan, text, hit.first, region.end) <= reach);
    if (merges) {
      region.end = std::max(
          region.end, WindowEnd(plan, text, hit.end, std::max<std::size_t>(hit.end, region.end)));
      region.last_start = std::max<std::size_t>(region.last_start, hit.last);
      continue;
    }
    if (open) emit(region);
    region.begin = WindowBegin(plan, text, hit.first, open ? region.end : 0);
    region.end = WindowEnd(plan, text, hit.end, hit.end);
    region.last_start = hit.last;
    open = true;
  }
  if (open) emit(region);
}

// Every match lies in the window of one of its witness occurrences: the
// window regions are searched in order.
template <typename Fn>
void MatchInWindows(const RE2& re, const PatternPrefilter& plan, std::span<const Hit> hits,
                    std::string_view text, Fn& fn) {
  std::size_t pos = 0;
  ForEachWindowRegion(plan, hits, text,
                      [&](const Region& region) { MatchInRegion(re, text, region, pos, fn); });
}

}  // namespace prefilter_internal

template <typename Emit>
void FindRuns(std::string_view text, const ByteSet& over, std::size_t length, Emit&& emit) {
  // A run that starts at start needs every byte up to start + length; the
  // bytes are read from that end backwards, and a byte outside the set moves
  // the earliest possible start past it. Bytes read once and found in the set
  // ([start, known)) are not read again.
  std::size_t start = 0;
  std::size_t known = 0;
  while (length > 0 && start + length <= text.size()) {
    const std::size_t needed = start + length;
    std::size_t probe = needed;
    while (probe > known && over[text[probe - 1]]) --probe;
    if (probe > known) {
      start = probe;
      known = needed;
      continue;
    }
    std::size_t end = needed;
    while (end < text.size() && over[text[end]]) ++end;
    emit(start, end);
    start = end + 1;
    known = start;
  }
}

template <typename Emit>
void FindByteRuns(std::string_view text, const ByteSet& over, std::span<const char> bytes,
                  Emit&& emit) {
  std::array<std::size_t, kMaxListedBytes> next{};
  const std::size_t count = std::min(bytes.size(), kMaxListedBytes);
  std::size_t pos = 0;
  while (pos < text.size()) {
    std::size_t begin = std::string_view::npos;
    for (std::size_t i = 0; i < count; ++i) {
      if (pos == 0 || (next[i] != std::string_view::npos && next[i] < pos)) {
        next[i] = text.find(bytes[i], pos);
      }
      begin = std::min(begin, next[i]);
    }
    if (begin == std::string_view::npos) return;
    std::size_t end = begin + 1;
    while (end < text.size() && over[text[end]]) ++end;
    emit(begin, end);
    // The byte at end is outside the set.
    pos = end + 1;
  }
}

template <typename Fn>
void ForEachHintedMatch(const RE2& re, const PatternPrefilter& plan, std::span<const Hit> hits,
                        std::string_view text, Fn&& fn) {
  switch (plan.mode) {
    case SearchMode::kEverywhere:
      ForEachMatch(re, text, fn);
      return;
    case SearchMode::kAtWitness:
      prefilter_internal::MatchAtWitnesses(re, plan.starts, hits, text, fn);
      return;
    case SearchMode::kWindows:
      prefilter_internal::MatchInWindows(re, plan, hits, text, fn);
      return;
  }
}

}  // namespace tarn::clean

#endif  // TARN_CLEAN_PREFILTER_INL_H_
