// SPDX-License-Identifier: MIT
// The prefilter: one scan of a text for every pattern of a rule set at once,
// telling each pattern where it can match, so that RE2 runs only there.
//
// Each pattern row names its witnesses: short byte expressions of which
// every match of the pattern contains an occurrence, and how far a match
// can reach before and after that occurrence. One multi-pattern automaton
// finds every witness of every row in a single pass; a pattern is then
// searched, with the whole text as context, only in the windows around its
// witnesses, which holds every match it has, so the matches found are the
// ones a search of the whole text finds, in the same order and extent.
//
// A text that a stage rewrites is not scanned again: the occurrences away
// from the rewritten spans move with the text, and only the bytes around
// those spans are scanned anew, for the witnesses of the patterns still to
// search alone: the witnesses are compiled in tiers, each from a stage on,
// and a rescan uses the latest tier that still holds every live pattern.
//
// The patterns fall into consecutive segments, each with databases of its
// own: a scan finds the witnesses of one segment only, and the text is
// scanned afresh when the stages reach the next one. Witnesses that are
// common in ordinary text cost the stages before their segment nothing.
#ifndef TARN_CLEAN_PREFILTER_H_
#define TARN_CLEAN_PREFILTER_H_

#include <re2/re2.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "clean/matching.h"
#include "tarn/error.h"

namespace tarn::clean {

// A reach without a byte limit.
inline constexpr std::size_t kUnbounded = std::numeric_limits<std::size_t>::max();

// Windows closer than this are searched as one region: reading the bytes
// between them costs RE2 less than the fixed cost of one more search.
inline constexpr std::size_t kWindowGapToMerge = 64;

// How far a match can extend beyond its witness on one side: at most
// `bytes` bytes, and, when `over` is not empty, only across bytes of that
// set (see ParseByteSet). The default extends anywhere.
struct Reach {
  std::size_t bytes = kUnbounded;
  std::string over = {};
};

// A witness that is a run: at least `length` bytes in a row, each in the
// set `over` (see ParseByteSet). Runs are found by probing the last byte a
// run could need and skipping past any byte outside the set, which reads a
// fraction of the text; an automaton would follow every byte of a class as
// common as letters.
struct Run {
  std::string over = {};
  std::size_t length = 0;
  // The bytes every match starts with (see ParseByteSet), for a row whose
  // matches start where an occurrence of its run does (a reach of 0
  // before): the row is then tried only at those bytes of its runs, not at
  // every byte a run holds. Empty when not known.
  std::string starts = {};
};

// What the prefilter knows of a pattern. Every match contains an occurrence
// of one of the witnesses (or of the run), starts at most `before` ahead of
// that occurrence and ends at most `after` beyond it. A pattern without
// witnesses is searched everywhere.
struct Prefilter {
  // Byte-level expressions in the scanner's syntax, free of anchors and
  // assertions, each of bounded width; see LiteralWitness and FoldedWitness.
  std::vector<std::string> witnesses;
  Reach before = {};
  Reach after = {};
  // Runs of which every match holds one, for a pattern without witnesses.
  std::vector<Run> runs = {};
  // The witnesses (by their place in witnesses) of alternatives that start
  // at a line start with only bytes of before.over ahead of the witness: an
  // occurrence of one counts only where a walk back from it over that set
  // reaches the start of its line (a set without '\n'). A word as common
  // as "password" is then a witness at the head of a line alone.
  std::vector<std::size_t> line_led = {};
  // The walk of a line-led occurrence, when it goes over two sets in turn
  // rather than over before.over: first over the bytes of `near` (a name
  // that runs into the witness), then over those of `far` (the blanks
  // ahead of the name) to the line start. Bracket texts without '\n'.
  struct LineLead {
    std::string near;
    std::string far;
  };
  std::optional<LineLead> line_lead = std::nullopt;
};

// A witness that is the literal bytes of text.
std::string LiteralWitness(std::string_view text);

// A witness for a literal that a case-insensitive pattern matches: every
// ASCII letter in either case, and k and s also as the non-ASCII letters
// that fold to them (U+212A KELVIN SIGN, U+017F LATIN SMALL LETTER LONG S).
std::string FoldedWitness(std::string_view text);

// A set of bytes, written like the inside of a bracket expression: ranges
// "a-z", single bytes, a leading '^' for the complement, and the escapes
// \t \n \f \r \\ \- \^ and \xHH. A '-' first or last stands for itself.
struct ByteSet {
  std::array<bool, 256> holds{};
  bool all = false;  // every byte is held

  bool operator[](char c) const { return holds[static_cast<unsigned char>(c)]; }
  // Adds every byte of other.
  ByteSet& operator|=(const ByteSet& other) {
    for (std::size_t byte = 0; byte < holds.size(); ++byte)
      holds[byte] = holds[byte] || other.holds[byte];
    all = std::all_of(holds.begin(), holds.end(), [](bool held) { return held; });
    return *this;
  }
};
ByteSet ParseByteSet(std::string_view bracket);

// The set of every byte.
inline ByteSet EveryByte() {
  ByteSet every;
  every.holds.fill(true);
  every.all = true;
  return every;
}

// What the walk back from a line-led occurrence goes over: the bytes of
// near, when it has two sets, then those of far.
struct LeadSets {
  std::optional<ByteSet> near;
  ByteSet far;

  bool operator==(const LeadSets& other) const {
    return near.has_value() == other.near.has_value() &&
           (!near || near->holds == other.near->holds) && far.holds == other.far.holds;
  }
};

// Whether a witness occurrence that starts somewhere in [first, last] of
// text has only bytes of over between the start of its line and one of
// those starts.
bool LeadsItsLine(std::string_view text, std::size_t first, std::size_t last, const ByteSet& over);
// The same with a walk over lead.near and then over lead.far.
bool LeadsItsLine(std::string_view text, std::size_t first, std::size_t last, const LeadSets& lead);

// The sets the line-led witnesses of a prefilter walk back over: its
// line_lead's, or the set of its before reach alone, when they hold no
// '\n'. None otherwise: a walk over line feeds would pass line starts, and
// the witnesses then count wherever they occur.
std::optional<LeadSets> LineLeadSets(const Prefilter& prefilter);

// The pairs of bytes that can stand next to each other, in that order, in
// an occurrence of the witnesses and runs added, or more: a witness is
// followed through its literals, escapes, brackets, groups, alternatives
// and repetitions, and adds every pair at all where it uses syntax beyond
// those (a dot, a class escape, a flag). No occurrence reaches over the
// border between two bytes that are not a pair, which is what lets a
// rescan skip the bytes beyond such a border on either side of an edit.
class BytePairs {
 public:
  // A set of bytes, as four words of 64 bits.
  struct Bytes {
    std::array<std::uint64_t, 4> words{};

    void Add(unsigned char byte) { words[byte >> 6] |= std::uint64_t{1} << (byte & 63); }
    bool Has(unsigned char byte) const { return (words[byte >> 6] >> (byte & 63) & 1) != 0; }
    Bytes& operator|=(const Bytes& other) {
      for (std::size_t w = 0; w < words.size(); ++w) words[w] |= other.words[w];
      return *this;
    }
  };

  void AddWitness(std::string_view witness);
  // Any two bytes of the set, for runs over it.
  void AddRun(const ByteSet& over);
  void AddAll();
  // Adds every pair of a byte of before followed by a byte of after.
  void Link(const Bytes& before, const Bytes& after);

  bool Holds(char before, char after) const {
    return follows_[static_cast<unsigned char>(before)].Has(static_cast<unsigned char>(after));
  }

 private:
  std::array<Bytes, 256> follows_{};  // by byte: the bytes that can follow it
};

// A witness occurrence in a text: it starts somewhere in [first, last] and
// ends at end. Hits of a pattern that searches windows may be merged: they
// then cover several occurrences close together. Offsets are 32 bits wide,
// which halves the memory of a text full of witnesses; a text of 4 GiB or
// more gets no hits and is searched whole.
struct Hit {
  std::uint32_t first;
  std::uint32_t last;
  std::uint32_t end;
};

// The widest text that the scanner takes.
inline constexpr std::size_t kMaxScannedText = std::numeric_limits<std::uint32_t>::max();

// The hit of offsets in a text of at most kMaxScannedText bytes.
constexpr Hit MakeHit(std::size_t first, std::size_t last, std::size_t end) {
  return {static_cast<std::uint32_t>(first), static_cast<std::uint32_t>(last),
          static_cast<std::uint32_t>(end)};
}

// How a pattern is searched once its witnesses are known.
enum class SearchMode {
  kEverywhere,  // no witnesses: one pass over the whole text
  kAtWitness,   // every match starts where a witness occurrence starts
  kWindows,     // around each occurrence, as far as the reach allows
};

// What a compiled pattern keeps of its row's prefilter.
struct PatternPrefilter {
  SearchMode mode = SearchMode::kEverywhere;
  std::size_t before_bytes = kUnbounded;
  std::size_t after_bytes = kUnbounded;
  ByteSet before_over;  // all bytes when the row names no set
  ByteSet after_over;
  // For a pattern searched at its witnesses: the bytes an occurrence of
  // one of them can start with, so that a start holding another byte is
  // not tried (a folded witness with k or s in it is as many bytes long as
  // the letters' forms make it, and its hits stand for several starts);
  // all bytes where the witnesses use syntax that is not followed.
  ByteSet starts = EveryByte();
};

// Calls emit(begin, end) for every maximal run in text of at least length
// bytes of over, left to right.
template <typename Emit>
void FindRuns(std::string_view text, const ByteSet& over, std::size_t length, Emit&& emit);

// A byte set as the ranges of consecutive byte values it holds, when it
// holds at most kMostByteRanges of them (the classes of runs do: digits,
// hexadecimal, base64, a phone number's bytes), for FindRangeRuns.
inline constexpr std::size_t kMostByteRanges = 8;
struct ByteRanges {
  std::array<std::pair<unsigned char, unsigned char>, kMostByteRanges> ranges{};  // first, last
  std::size_t count = 0;
};
std::optional<ByteRanges> RangesOf(const ByteSet& set);

// FindRuns for a set that is also given as its ranges: the bytes are tested
// sixteen at a time against every range (SSE2) and runs are found in the
// bits of 64 bytes at once, so a text whose runs are short and frequent (a
// phone number's bytes include the blank) costs no branch per byte. Texts
// shorter than 64 bytes, and processors without SSE2, take FindRuns.
template <typename Emit>
void FindRangeRuns(std::string_view text, const ByteSet& over, const ByteRanges& ranges,
                   std::size_t length, Emit&& emit);

// The most bytes FindByteRuns looks for.
inline constexpr std::size_t kMaxListedBytes = 4;

// FindRuns for runs of one byte or more of a set of at most kMaxListedBytes
// bytes, listed in bytes: each is looked for with memchr, which passes over
// the bytes outside the set many at a time. A byte as common as '/' in
// technical text is found this way far more cheaply than by the automaton.
template <typename Emit>
void FindByteRuns(std::string_view text, const ByteSet& over, std::span<const char> bytes,
                  Emit&& emit);

// Builds the search plan of a row's prefilter.
PatternPrefilter PlanOf(const Prefilter& prefilter);

// The witness occurrences of every pattern in one text, sorted per pattern
// by first; the merged hits of a pattern searched in windows do not overlap.
// Only the patterns of the segment scanned have hits.
class WitnessHits {
 public:
  std::span<const Hit> Of(std::size_t pattern) const {
    return std::span<const Hit>(hits_).subspan(offsets_[pattern],
                                               offsets_[pattern + 1] - offsets_[pattern]);
  }

 private:
  friend class WitnessScanner;
  std::size_t segment_ = 0;  // the segment scanned
  std::vector<Hit> hits_;
  std::vector<std::uint32_t> offsets_;  // pattern i's hits: [offsets_[i], offsets_[i+1])
  // Hits as found, with their patterns, before they are grouped.
  std::vector<Hit> found_;
  std::vector<std::uint32_t> found_patterns_;
};

// A pattern as the scanner compiles it.
struct ScannerPattern {
  std::string_view name;
  const Prefilter* prefilter;
  SearchMode mode;
  // Whether the pattern is the first of its stage: only there can a tier
  // start, since hits are given up a whole stage at a time.
  bool opens_stage = true;
  // Whether a new segment starts at the pattern (the first of a stage).
  bool opens_segment = false;
};

// A share of a count of witnesses: num / den.
struct WitnessShare {
  std::size_t num;
  std::size_t den;
};

// Where the witness tiers start, in patterns, declared from the witness
// counts alone so that the build and a run agree. Each segment is tiered
// on its own, as if its patterns were all there were: its first tier
// starts at its first pattern, and none when it has no witnesses. A new
// tier starts at the first stage whose patterns and those after in the
// segment hold at most kTierShare of the witnesses of the tier before, as
// long as they hold at least kSmallestTier of the segment's: a rescan with a tier
// that leaves out little is hardly cheaper, and a tier of a few witnesses
// saves little on the rescans of the last stages, which seldom edit, for
// the cost of loading it (about three instructions a byte).
inline constexpr WitnessShare kTierShare = {3, 5};
inline constexpr WitnessShare kSmallestTier = {1, 5};
std::vector<std::size_t> TierStarts(std::span<const ScannerPattern> patterns);

// What the scanner keeps of one witness: the pattern it stands for and its
// narrowest and widest occurrence, in bytes.
struct WitnessShape {
  std::uint32_t pattern;
  std::uint32_t min_width;
  std::uint32_t max_width;
};

// A tier's witness database compiled and serialized when tarn was built:
// the witnesses of the patterns from start on.
struct EmbeddedTier {
  std::uint32_t start;
  std::span<const unsigned char> database;
};

// The witness databases of a segment, one per tier in order of their
// starts, with the shape of each witness of its patterns in pattern order
// (a tier's expression ids are the witnesses' places in the order of all
// the rule set's witnesses).
struct EmbeddedSegment {
  std::span<const EmbeddedTier> tiers;
  std::span<const WitnessShape> shapes;
};

// The witness databases of a rule set, by segment in order.
struct EmbeddedWitnesses {
  std::span<const EmbeddedSegment> segments;
};

// Which processors a database compiled at run time is for.
enum class WitnessTarget {
  kThisMachine,  // the best this processor runs
  kPortable,     // any processor of this architecture, for a database built in
};

// The compiled witnesses of every pattern of a pipeline: a database per
// tier of each segment (see TierStarts), with the scratch space that scans
// need, kept for reuse between texts. The first tier's database is loaded
// at once; the first tier of a later segment by its first scan; a later
// tier of a segment once rescans have needed it for enough bytes (see
// StartPass).
class WitnessScanner {
 public:
  // Compiles the witnesses of every pattern, in pattern order, into every
  // tier. Fails with "witness <n> of <name> does not compile: <reason>" or
  // "... has no bounded width".
  [[nodiscard]] static Result<std::unique_ptr<const WitnessScanner>> Compile(
      std::span<const ScannerPattern> patterns, WitnessTarget target = WitnessTarget::kThisMachine);

  // Loads databases compiled earlier for the same patterns. Fails with "the
  // embedded witness database does not fit the table" when the segments are
  // not the patterns', the shapes do not match a segment's witnesses, the
  // tiers do not start where TierStarts puts them, or a database is not one
  // this runtime loads; with "out of memory" when the first tier's does not
  // fit in the heap.
  [[nodiscard]] static Result<std::unique_ptr<const WitnessScanner>> Load(
      std::span<const ScannerPattern> patterns, const EmbeddedWitnesses& embedded);

  // Each tier's database as bytes that Load takes back, in tier order (the
  // tiers of each segment in turn), and the shapes that go with them; none
  // when no pattern has witnesses.
  [[nodiscard]] Result<std::vector<std::string>> Serialized() const;
  std::vector<WitnessShape> Shapes() const;
  // Where the tiers start, in patterns (TierStarts of the patterns), and
  // how many have their database loaded.
  std::vector<std::size_t> TierStartsInUse() const;
  std::size_t TiersLoaded() const;
  // Where the segments start, in patterns; the first at pattern 0.
  std::vector<std::size_t> SegmentStarts() const;
  // The segment that holds the pattern.
  std::size_t SegmentOf(std::size_t pattern) const;

  ~WitnessScanner();
  WitnessScanner(const WitnessScanner&) = delete;
  WitnessScanner& operator=(const WitnessScanner&) = delete;

  // Every occurrence in text of a witness of the segment that holds the
  // pattern from; the patterns of other segments get no hits. False when
  // the scanner fails, which leaves hits unusable. Throws std::bad_alloc,
  // as Update does, when the segment's first tier is not loaded yet and
  // does not fit in the heap.
  [[nodiscard]] bool Scan(std::string_view text, WitnessHits& hits, std::size_t from = 0) const;

  // Whether hits, once scanned, are those of the segment of the pattern.
  bool Covers(const WitnessHits& hits, std::size_t pattern) const {
    return hits.segment_ == SegmentOf(pattern);
  }

  // Whether a pattern of the segment of hits from the given one on has
  // witnesses or runs, so that its hits are worth following through the
  // edits of a stage.
  bool HasWitnessesFrom(const WitnessHits& hits, std::size_t pattern) const {
    return pattern < segments_[hits.segment_].witnessed_or_run_until;
  }

  // Moves hits over a text that edits (sorted, in old offsets) turned into
  // text, scanning anew only the bytes near the edits. Only the patterns
  // of their segment from live_from on keep hits: those before it have had
  // their search. When none of those has witnesses or runs, the hits are
  // simply emptied and edits may be left unlisted. False when the scanner
  // fails. Throws std::bad_alloc (the callers' "out of memory") when the
  // tier it needs is not loaded yet and does not fit in the heap; nothing
  // is kept of it, and the next rescan that needs it loads it again.
  [[nodiscard]] bool Update(std::string_view text, std::span<const Edit> edits, WitnessHits& hits,
                            std::size_t live_from = 0) const;

  // The hits of the given patterns (in increasing order, as a stage's are)
  // that lie in text[begin, end), at offsets from begin, as a scan of that
  // stretch taken as a text of its own finds them; other patterns get none.
  void Slice(const WitnessHits& hits, std::size_t begin, std::size_t end,
             std::span<const std::size_t> patterns, WitnessHits& slice) const;

 private:
  struct RunWitness {
    std::uint32_t pattern;
    ByteSet over;
    std::size_t length;
    // The bytes of over when a run of one byte is enough and over holds
    // at most kMaxListedBytes of them (see FindByteRuns); empty otherwise.
    std::vector<char> listed;
    // Over as its ranges, when it has few enough (see FindRangeRuns).
    std::optional<ByteRanges> ranges;
  };
  // The witnesses of the patterns of a segment from start on, compiled
  // into one database: expression ids are witness places, from
  // first_witness to end_witness.
  struct Tier {
    std::size_t start = 0;
    std::size_t first_witness = 0;
    std::size_t end_witness = 0;
    // The longest occurrence of a witness of the tier that is not a run, or
    // the longest run length of its patterns: how far around an edit a
    // rescan with this tier reaches.
    std::size_t widest = 0;
    std::span<const unsigned char> embedded = {};  // to load it from, if not compiled
    // The pairs of bytes an occurrence of a witness or run of the tier's
    // patterns can hold, read once a rescan with the tier is worth it.
    mutable std::once_flag pairs_read;
    mutable std::unique_ptr<const BytePairs> pairs;
    // Set once, when compiled or loaded.
    mutable std::atomic<void*> database{nullptr};
    // The bytes the walks of the tier's line-led witnesses (see
    // Prefilter::line_led) go over, together; none when it has none.
    std::optional<ByteSet> lead_over;
    // The bytes rescanned with an earlier tier while this one was not
    // loaded (see StartPass).
    mutable std::atomic<std::size_t> deferred_bytes{0};
  };
  // Consecutive patterns scanned together, with tiers of their own.
  struct Segment {
    std::size_t start = 0;  // the first pattern
    std::size_t end = 0;    // one past the last
    std::size_t first_tier = 0;
    std::size_t end_tier = 0;  // one past the last tier (first_tier when none)
    // One past the last pattern of the segment that has witnesses, and the
    // same for witnesses or runs; start when there is none.
    std::size_t witnessed_until = 0;
    std::size_t witnessed_or_run_until = 0;
    std::size_t first_run = 0;  // its runs in runs_
    std::size_t end_run = 0;
  };
  WitnessScanner() = default;

  // Takes over the plans and runs of the patterns, and places the segments
  // and their tiers.
  void Describe(std::span<const ScannerPattern> patterns);
  // Notes which of the witnesses of the pattern just described are
  // line-led, and over which set.
  void AddLineLeads(const Prefilter& prefilter);
  void AddShape(const WitnessShape& shape);
  // Sets each tier's witnesses and widest occurrence once every shape is
  // added.
  void MeasureTiers();
  // The tier of the segment a rescan for the patterns from live_from on
  // uses; the segment has tiers.
  const Tier& TierFor(const Segment& segment, std::size_t live_from) const;
  std::size_t TierIndex(const Tier& tier) const {
    return static_cast<std::size_t>(&tier - tiers_.data());
  }
  // The pairs of the tier of the segment, read now if they were not yet.
  // Throws std::bad_alloc when they do not fit in the heap.
  const BytePairs& PairsOf(const Segment& segment, const Tier& tier) const;
  // The tier's database, loaded now if it was not yet; null when it does
  // not load. Throws std::bad_alloc when it does not fit in the heap.
  const void* DatabaseOf(const Tier& tier) const;

  // What the scans of one Scan or Update share: the patterns they are for,
  // the database of their tier (null when only runs are left to find),
  // scratch space fit for it, and by pattern its latest hit in the range
  // being scanned.
  struct Pass;
  // Sets up a pass over about bytes bytes for the patterns of segment
  // from live_from on; false when the tier's database does not load or no
  // scratch space can be had. A later tier of a segment not loaded yet is
  // loaded once the passes that could
  // have used it have covered as many bytes as its database holds: loading
  // costs a few instructions a byte of the database, so the short rescans
  // of a few short texts are cheaper with the tier already at hand.
  bool StartPass(const Segment& segment, std::size_t live_from, std::size_t bytes,
                 Pass& pass) const;
  void EndPass(Pass& pass) const;
  // Adds the occurrences in text, which starts at offset of the whole
  // text, to hits.found_.
  bool ScanInto(std::string_view text, std::size_t offset, WitnessHits& hits, Pass& pass) const;
  // ScanInto over each range of text, in order; a short range holding the
  // bytes of one scanned before takes that one's hits, moved.
  bool ScanRanges(std::string_view text,
                  std::span<const std::pair<std::size_t, std::size_t>> ranges, WitnessHits& hits,
                  Pass& pass) const;
  // Empties hits.
  void DropHits(WitnessHits& hits) const;
  // Adds hits.found_ to the hits held, which are grouped by pattern and
  // sorted already: each pattern's new hits sorted and merged with its
  // held ones, merged where a pattern searches windows. Every hit, new or
  // held, is of a pattern in [first, end), and no pattern before first
  // holds any.
  void Group(WitnessHits& hits, std::size_t first, std::size_t end) const;
  struct ScratchDeleter {
    void operator()(void* scratch) const;
  };
  // Scratch space, with the tiers whose databases it is known to fit (bit
  // t for tier t): one space serves any tier once grown for it.
  struct Scratch {
    std::unique_ptr<void, ScratchDeleter> space;
    std::uint64_t fits = 0;
  };
  // Scratch that fits the tier's database; empty when none can be had.
  Scratch TakeScratch(std::size_t tier, const void* database) const;
  void ReturnScratch(Scratch scratch) const;

  std::vector<Segment> segments_;
  std::vector<Tier> tiers_;  // the tiers of each segment in turn
  mutable std::mutex load_mutex_;
  std::vector<std::uint32_t> pattern_of_;  // by expression id
  // By expression id: the place in lead_sets_ of the set a line-led
  // witness's walk goes over, or 0xFF for a witness that is not.
  std::vector<std::uint8_t> line_lead_of_;
  std::vector<LeadSets> lead_sets_;
  std::vector<std::uint32_t> min_width_;
  std::vector<std::uint32_t> max_width_;
  std::vector<RunWitness> runs_;
  // The witnesses of each pattern in turn, as the rows give them, for the
  // pairs of a tier (see PairsOf); pattern i's start at witnesses_from_[i].
  std::vector<std::string> witnesses_;
  std::vector<std::size_t> witnesses_from_;
  std::vector<SearchMode> modes_;  // by pattern
  // By pattern: hits closer than this are merged (kUnbounded: never).
  std::vector<std::size_t> merge_within_;
  // By pattern: whether one hit can stand for several occurrences (merged
  // hits, or a run, which holds an occurrence at each of its starts).
  std::vector<bool> many_per_hit_;

  std::size_t pattern_count_ = 0;
  std::size_t widest_ = 0;  // the longest occurrence that is not a run, or the longest run length
  mutable std::mutex scratch_mutex_;
  mutable std::vector<Scratch> spare_scratch_;
};

// Calls fn(Match) for every match of re in text, exactly as ForEachMatch
// does, searching only where plan and hits allow one.
template <typename Fn>
void ForEachHintedMatch(const RE2& re, const PatternPrefilter& plan, std::span<const Hit> hits,
                        std::string_view text, Fn&& fn);

}  // namespace tarn::clean

#include "clean/prefilter-inl.h"

#endif  // TARN_CLEAN_PREFILTER_H_
