// SPDX-License-Identifier: MIT
// How every pattern of the system is built.
//
// RE2 cannot be unwound through safely: an allocation that fails while it
// parses or compiles a pattern, or while it sets up the automata of the
// pattern's first search, can leave the heap corrupt and prints on the C
// library's stderr. So no pattern is built where its build could be the
// first thing to run out of memory. BuildRegex first claims, in one piece,
// the most heap the build can take (BuildReserve of the pattern's length,
// measured on every pattern of the system with a margin) and gives it back
// at once: when memory is short, that claim is what fails, and RE2 is not
// entered at all; otherwise the heap has room for the whole build. The
// build sets up what RE2 would otherwise set up on the first search, but
// for the reverse program that a search anywhere in a text needs to find
// where a match starts: most patterns are only ever searched at a given
// start, and the reverse program of a long union costs as much as its
// build, so it is set up when first asked for, under a claim of its own
// (PrepareSearchAnywhere). Once set up, a pattern's searches allocate only
// within its automata's bounded caches.
#ifndef TARN_COMMON_REGEX_H_
#define TARN_COMMON_REGEX_H_

#include <re2/re2.h>

#include <cstddef>
#include <memory>
#include <string_view>

namespace tarn {

// RE2's default options without its error logging: nothing but the report
// line or the error line may ever reach standard error, and the library
// writes nothing there at all.
inline RE2::Options QuietRegexOptions() {
  RE2::Options options;
  options.set_log_errors(false);
  return options;
}

// The most heap that building a pattern of source_bytes bytes takes, with
// RE2's default memory budget: its parse, its programs and the set-up of
// its automata. RegexReserveTest holds it to the measured need of every
// pattern of every rule set.
std::size_t BuildReserve(std::size_t source_bytes);

// Where a pattern is searched: only at a given start, or over the whole text
// (RE2::ANCHOR_START, RE2::ANCHOR_BOTH), or anywhere (RE2::UNANCHORED).
enum class Searches { kAnchored, kAnywhere };

// Builds source with options (whose memory budget must be the default's)
// after claiming BuildReserve(source.size()) bytes and giving them back,
// ready for searches of the given kind. Null, without RE2 entered, when the
// claim fails; otherwise the pattern, which may still have failed to
// compile (see RE2::ok). Allocation failing outside RE2 throws
// std::bad_alloc as usual.
std::unique_ptr<RE2> BuildRegex(std::string_view source, const RE2::Options& options,
                                Searches searches);

// Makes a pattern built for anchored searches ready for searches anywhere,
// after claiming BuildReserve(source_bytes) bytes and giving them back;
// false, without RE2 entered, when the claim fails.
[[nodiscard]] bool PrepareSearchAnywhere(const RE2& re, std::size_t source_bytes);

}  // namespace tarn

#endif  // TARN_COMMON_REGEX_H_
