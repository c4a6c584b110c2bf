// SPDX-License-Identifier: MIT
// ForEachHintedMatch, which the cleaning stages instantiate with their own
// replacement callbacks. Included by prefilter.h only.
#ifndef TARN_CLEAN_PREFILTER_INL_H_
#define TARN_CLEAN_PREFILTER_INL_H_

#include <algorithm>
#include <bit>
#include <cstdint>
#include <utility>
#include <vector>

#include "common/byte_scan.h"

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

// The leftmost match of re in whole[start, region.end), with the whole text
// as context, into found. A window mostly starts where its first match
// does, and a match that starts at the first byte searched is the leftmost:
// for a search from the region's start, while try_anchored holds, a try
// anchored there comes first, which finds such a match without the search
// back for where it starts. The first anchored try that fails turns it off,
// so a text whose windows start elsewhere pays for one.
inline bool LeftmostMatch(const RE2& re, const re2::StringPiece& whole, const Region& region,
                          std::size_t start, bool& try_anchored, re2::StringPiece& found) {
  if (try_anchored && start == region.begin) {
    if (re.Match(whole, start, region.end, RE2::ANCHOR_START, &found, 1)) return true;
    try_anchored = false;
  }
  return re.Match(whole, start, region.end, RE2::UNANCHORED, &found, 1);
}

// Searches re in the region (the whole text as context, so anchors and \b
// judge by the true neighbours) for every match, left to right, from pos
// on; pos moves past each match reported. Every match holds a witness
// occurrence, so none starts after the region's last: once pos has passed
// it, the rest of the region is not searched. The first search of a region
// tries a match at its start first while try_anchored holds (see
// LeftmostMatch).
template <typename Fn>
void MatchInRegion(const RE2& re, std::string_view text, const Region& region, std::size_t& pos,
                   bool& try_anchored, Fn& fn) {
  const re2::StringPiece whole(text.data(), text.size());
  re2::StringPiece found;
  const std::size_t end = region.end;
  for (std::size_t start = std::max(pos, region.begin); start < end && start <= region.last_start;
       start = pos) {
    if (!LeftmostMatch(re, whole, region, start, try_anchored, found)) return;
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
  bool try_anchored = true;
  ForEachWindowRegion(plan, hits, text, [&](const Region& region) {
    MatchInRegion(re, text, region, pos, try_anchored, fn);
  });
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

namespace prefilter_internal {

// The bits below bit count of a 64-bit word (count at most 63).
inline std::uint64_t LowBits(unsigned count) { return (std::uint64_t{1} << count) - 1; }

// The runs of at least length one bits in the bits of a text's chunk of 64
// bytes or fewer (bit i for byte base + i), as FindRuns reports runs of
// bytes: a run that reaches the chunk's last byte stays open (its start in
// open) to be closed by a later chunk, or by the end of the text.
template <typename Emit>
void RunsOfChunk(std::uint64_t bits, std::size_t base, unsigned size, std::size_t length,
                 std::size_t& open, Emit& emit) {
  constexpr std::size_t kNone = std::string_view::npos;
  const std::uint64_t all = size == 64 ? ~std::uint64_t{0} : LowBits(size);
  if (open != kNone) {
    // The run from the chunks before goes on over the chunk's first bytes.
    if (bits == all) return;
    const auto lead = static_cast<unsigned>(std::countr_zero(~bits));
    if (base + lead - open >= length) emit(open, base + lead);
    open = kNone;
    bits &= ~LowBits(lead);
  }
  if ((bits >> (size - 1) & 1U) != 0) {
    // The run over the chunk's last bytes starts past its last byte outside.
    const std::uint64_t outside = ~bits & all;
    const unsigned start = outside == 0 ? 0 : 64 - static_cast<unsigned>(std::countl_zero(outside));
    open = base + start;
    bits &= start == 0 ? 0 : LowBits(start);
  }
  if (bits == 0 || length > 64) return;
  // Bit i of starts: bits i to i + length - 1 are all set; the lowest of a
  // run's such bits is its first, since the bit before it is clear.
  std::uint64_t starts = bits;
  for (std::size_t have = 1; have < length;) {
    const std::size_t step = std::min(have, length - have);
    starts &= starts >> step;
    have += step;
  }
  while (starts != 0) {
    const auto first = static_cast<unsigned>(std::countr_zero(starts));
    const unsigned end = first + static_cast<unsigned>(std::countr_zero(~(bits >> first)));
    emit(base + first, base + end);
    starts &= ~LowBits(end);
  }
}

}  // namespace prefilter_internal

template <typename Emit>
void FindRangeRuns(std::string_view text, const ByteSet& over, const ByteRanges& ranges,
                   std::size_t length, Emit&& emit) {
#if defined(__SSE2__)
  constexpr std::size_t kChunk = 64;
  if (length == 0 || text.size() < kChunk) {
    FindRuns(text, over, length, emit);
    return;
  }
  __m128i firsts[kMostByteRanges];
  __m128i widths[kMostByteRanges];
  for (std::size_t r = 0; r < ranges.count; ++r) {
    const auto [first, last] = ranges.ranges[r];
    firsts[r] = _mm_set1_epi8(static_cast<char>(first));
    widths[r] = _mm_set1_epi8(static_cast<char>(last - first));
  }
  const auto bits_of = [&](const char* chunk) {
    std::uint64_t bits = 0;
    for (std::size_t part = 0; part < kChunk; part += 16) {
      const __m128i x = _mm_loadu_si128(reinterpret_cast<const __m128i*>(chunk + part));
      __m128i in = _mm_setzero_si128();
      for (std::size_t r = 0; r < ranges.count; ++r) {
        in = _mm_or_si128(in, scan::LanesInRange(x, firsts[r], widths[r]));
      }
      bits |= scan::LaneBits(in, part);
    }
    return bits;
  };
  std::size_t open = std::string_view::npos;
  std::size_t base = 0;
  for (; base + kChunk <= text.size(); base += kChunk) {
    prefilter_internal::RunsOfChunk(bits_of(text.data() + base), base, kChunk, length, open, emit);
  }
  if (base < text.size()) {
    const auto size = static_cast<unsigned>(text.size() - base);
    std::uint64_t bits = 0;
    for (unsigned i = 0; i < size; ++i) bits |= std::uint64_t{over[text[base + i]]} << i;
    prefilter_internal::RunsOfChunk(bits, base, size, length, open, emit);
  }
  if (open != std::string_view::npos && text.size() - open >= length) emit(open, text.size());
#else
  (void)ranges;
  FindRuns(text, over, length, emit);
#endif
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
