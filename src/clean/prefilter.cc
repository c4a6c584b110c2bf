// SPDX-License-Identifier: MIT
#include "clean/prefilter.h"

#include <hs/hs.h>

#include <algorithm>
#include <bit>
#include <iterator>
#include <new>
#include <unordered_map>
#include <utility>

#include "clean/placeholders.h"
#include "common/ascii.h"
#include "tarn/messages.h"

namespace tarn::clean {
namespace {

void AppendHexByte(std::string& out, unsigned char byte) {
  constexpr std::string_view kDigits = "0123456789ABCDEF";
  out += "\\x";
  out += kDigits[byte >> 4];
  out += kDigits[byte & 0xF];
}

// Appends one byte that stands for itself.
void AppendLiteralByte(std::string& out, char c) {
  const auto byte = static_cast<unsigned char>(c);
  if (ascii::IsAlnum(c)) {
    out += c;
  } else if (byte > 0x20 && byte < 0x7F) {
    out += '\\';
    out += c;
  } else {
    AppendHexByte(out, byte);
  }
}

void AppendBytes(std::string& out, std::string_view bytes) {
  for (const char c : bytes) AppendLiteralByte(out, c);
}

// Reads one byte of a bracket text at i, resolving an escape.
unsigned char ReadBracketByte(std::string_view bracket, std::size_t& i) {
  char c = bracket[i++];
  if (c != '\\' || i >= bracket.size()) return static_cast<unsigned char>(c);
  c = bracket[i++];
  switch (c) {
    case 't':
      return '\t';
    case 'n':
      return '\n';
    case 'f':
      return '\f';
    case 'r':
      return '\r';
    case 'x':
      if (i + 1 < bracket.size() && ascii::HexDigitValue(bracket[i]) >= 0 &&
          ascii::HexDigitValue(bracket[i + 1]) >= 0) {
        const int value =
            ascii::HexDigitValue(bracket[i]) * 16 + ascii::HexDigitValue(bracket[i + 1]);
        i += 2;
        return static_cast<unsigned char>(value);
      }
      return 'x';
    default:
      return static_cast<unsigned char>(c);
  }
}

ByteSet SetOf(std::string_view bracket) {
  return bracket.empty() ? EveryByte() : ParseByteSet(bracket);
}

}  // namespace

std::string LiteralWitness(std::string_view text) {
  std::string expression;
  AppendBytes(expression, text);
  return expression;
}

std::string FoldedWitness(std::string_view text) {
  std::string expression;
  for (const char c : text) {
    if (!ascii::IsAlpha(c)) {
      AppendLiteralByte(expression, c);
      continue;
    }
    const char lower = ascii::ToLower(c);
    std::string_view extra;
    if (lower == 'k') extra = kKelvinSign;
    if (lower == 's') extra = kLongS;
    expression += extra.empty() ? "[" : "(?:[";
    expression += lower;
    expression += ascii::ToUpper(c);
    expression += ']';
    if (!extra.empty()) {
      expression += '|';
      AppendBytes(expression, extra);
      expression += ')';
    }
  }
  return expression;
}

namespace {

// Calls add(low, high) for every range of bytes a bracket text names, a
// single byte as a range of one, leaving out its leading '^'; returns
// whether the text is negated.
template <typename Add>
bool ForEachBracketRange(std::string_view bracket, Add&& add) {
  const bool negated = bracket.starts_with('^');
  std::size_t i = negated ? 1 : 0;
  while (i < bracket.size()) {
    const unsigned char low = ReadBracketByte(bracket, i);
    unsigned char high = low;
    if (i + 1 < bracket.size() && bracket[i] == '-') {
      ++i;
      high = ReadBracketByte(bracket, i);
    }
    add(low, high);
  }
  return negated;
}

// What WitnessScanner::line_lead_of_ holds for a witness that counts
// wherever it occurs.
constexpr std::uint8_t kNoLineLead = 0xFF;

}  // namespace

ByteSet ParseByteSet(std::string_view bracket) {
  ByteSet set;
  const bool negated = ForEachBracketRange(bracket, [&](unsigned low, unsigned high) {
    for (unsigned b = low; b <= high; ++b) set.holds[b] = true;
  });
  if (negated) {
    for (bool& held : set.holds) held = !held;
  }
  set.all = std::all_of(set.holds.begin(), set.holds.end(), [](bool held) { return held; });
  return set;
}

std::optional<LeadSets> LineLeadSets(const Prefilter& prefilter) {
  LeadSets lead;
  if (prefilter.line_lead) {
    lead = {ParseByteSet(prefilter.line_lead->near), ParseByteSet(prefilter.line_lead->far)};
  } else if (!prefilter.before.over.empty()) {
    lead.far = ParseByteSet(prefilter.before.over);
  } else {
    return std::nullopt;
  }
  if ((lead.near && (*lead.near)['\n']) || lead.far['\n']) return std::nullopt;
  return lead;
}

namespace {

// LeadsItsLine with a walk over near first, when there is one, then over
// far. Every start from where the walk over near stops (where the whole
// walk stops, without near) up to the start it began at walks on from the
// same place, so the next start worth trying lies just before that place;
// a start before it may walk over near bytes that were taken as far ones.
bool WalksToALineStart(std::string_view text, std::size_t first, std::size_t last,
                       const ByteSet* near, const ByteSet& far) {
  for (std::size_t start = last;;) {
    std::size_t name = start;
    while (near != nullptr && name > 0 && (*near)[text[name - 1]]) --name;
    std::size_t at = name;
    while (at > 0 && far[text[at - 1]]) --at;
    if (at == 0 || text[at - 1] == '\n') return true;
    const std::size_t stop = near != nullptr ? name : at;
    if (stop == 0 || stop - 1 < first) return false;
    start = stop - 1;
  }
}

}  // namespace

bool LeadsItsLine(std::string_view text, std::size_t first, std::size_t last, const ByteSet& over) {
  return WalksToALineStart(text, first, last, nullptr, over);
}

bool LeadsItsLine(std::string_view text, std::size_t first, std::size_t last,
                  const LeadSets& lead) {
  return WalksToALineStart(text, first, last, lead.near ? &*lead.near : nullptr, lead.far);
}

namespace {

// The end of the bracket expression whose body starts at i (just past the
// '['): the place of its closing ']', or npos when it has none. A ']' first
// in the body, after an optional '^', stands for itself.
std::size_t BracketEnd(std::string_view witness, std::size_t i) {
  if (i < witness.size() && witness[i] == '^') ++i;
  if (i < witness.size() && witness[i] == ']') ++i;
  for (; i < witness.size(); ++i) {
    if (witness[i] == '\\') {
      ++i;
    } else if (witness[i] == ']') {
      return i;
    }
  }
  return std::string_view::npos;
}

// Whether a bracket body holds only what ParseByteSet reads: bytes, ranges
// and the escapes it resolves, with no class escape or named class.
bool IsPlainBracket(std::string_view body) {
  for (std::size_t i = 0; i < body.size(); ++i) {
    if (body[i] == '[' && i + 1 < body.size() && body[i + 1] == ':') return false;
    if (body[i] != '\\' || ++i >= body.size()) continue;
    const char c = body[i];
    if (ascii::IsAlnum(c) && c != 't' && c != 'n' && c != 'f' && c != 'r' && c != 'x') return false;
  }
  return true;
}

// The length of a counted repetition ("{2}", "{0,3}", "{4,}") at i, or 0.
std::size_t RepetitionLength(std::string_view witness, std::size_t i) {
  std::size_t j = i + 1;
  const auto digits = [&] {
    const std::size_t from = j;
    while (j < witness.size() && ascii::IsDigit(witness[j])) ++j;
    return j > from;
  };
  if (!digits()) return 0;
  if (j < witness.size() && witness[j] == ',') {
    ++j;
    digits();
  }
  return j < witness.size() && witness[j] == '}' ? j + 1 - i : 0;
}

}  // namespace

namespace {

BytePairs::Bytes BitsOf(const ByteSet& set) {
  BytePairs::Bytes bytes;
  for (unsigned byte = 0; byte < 256; ++byte) {
    if (set.holds[byte]) bytes.Add(static_cast<unsigned char>(byte));
  }
  return bytes;
}

// The bytes a bracket text names, read straight into bits: witnesses are
// mostly brackets of a letter in both cases, read by the thousand.
BytePairs::Bytes BitsOfBracket(std::string_view bracket) {
  BytePairs::Bytes bytes;
  const bool negated = ForEachBracketRange(bracket, [&](unsigned low, unsigned high) {
    for (unsigned b = low; b <= high; ++b) bytes.Add(static_cast<unsigned char>(b));
  });
  if (negated) {
    for (std::uint64_t& word : bytes.words) word = ~word;
  }
  return bytes;
}

// What a part of a witness can start and end with, and whether it can be
// empty.
struct PartEnds {
  BytePairs::Bytes first;
  BytePairs::Bytes last;
  bool empty = true;
};

// Reads a witness as alternatives of sequences of repeated atoms, adding
// to pairs, when given, every pair of bytes that can stand next to each
// other in an occurrence of it: within an atom repeated, and from what one
// part can end with to what the next can start with. Fails on syntax
// beyond literals, escapes of bytes, brackets, groups, alternatives and
// repetitions.
class PairReader {
 public:
  PairReader(std::string_view witness, BytePairs* pairs) : witness_(witness), pairs_(pairs) {}

  bool Read() {
    ends_ = Alternatives();
    return ok_ && at_ == witness_.size();
  }

  // What the whole witness can start and end with, once Read succeeded.
  const PartEnds& ends() const { return ends_; }

 private:
  bool More() const { return ok_ && at_ < witness_.size(); }
  PartEnds Fail() {
    ok_ = false;
    return {};
  }

  PartEnds Alternatives() {
    PartEnds all = Sequence();
    while (More() && witness_[at_] == '|') {
      ++at_;
      const PartEnds next = Sequence();
      all.first |= next.first;
      all.last |= next.last;
      all.empty = all.empty || next.empty;
    }
    return all;
  }

  PartEnds Sequence() {
    PartEnds sequence;
    while (More() && witness_[at_] != '|' && witness_[at_] != ')') {
      const PartEnds item = Repeated();
      Link(sequence.last, item.first);
      if (sequence.empty) sequence.first |= item.first;
      if (item.empty) {
        sequence.last |= item.last;
      } else {
        sequence.last = item.last;
      }
      sequence.empty = sequence.empty && item.empty;
    }
    return sequence;
  }

  PartEnds Repeated() {
    PartEnds atom = Atom();
    if (!More()) return atom;
    bool may_repeat = false;
    bool may_skip = false;
    const char c = witness_[at_];
    if (c == '?' || c == '*' || c == '+') {
      may_skip = c != '+';
      may_repeat = c != '?';
      ++at_;
    } else if (c == '{') {
      const std::size_t length = RepetitionLength(witness_, at_);
      if (length == 0) return atom;  // a '{' that stands for itself comes next
      const std::string_view counts = witness_.substr(at_ + 1, length - 2);
      const std::size_t comma = counts.find(',');
      const std::string_view least = counts.substr(0, comma);
      const std::string_view most =
          comma == std::string_view::npos ? least : counts.substr(comma + 1);
      may_skip = least == "0";
      may_repeat = most.empty() || most.size() > 1 || most[0] >= '2';
      at_ += length;
    } else {
      return atom;
    }
    // A lazy or possessive repetition is syntax this reader does not follow.
    if (More() && (witness_[at_] == '?' || witness_[at_] == '+')) return Fail();
    if (may_repeat) Link(atom.last, atom.first);
    atom.empty = atom.empty || may_skip;
    return atom;
  }

  void Link(const BytePairs::Bytes& before, const BytePairs::Bytes& after) {
    if (pairs_ != nullptr) pairs_->Link(before, after);
  }

  static PartEnds Of(const BytePairs::Bytes& bytes) { return {bytes, bytes, false}; }

  static PartEnds Byte(unsigned char byte) {
    BytePairs::Bytes bytes;
    bytes.Add(byte);
    return Of(bytes);
  }

  PartEnds Atom() {
    const char c = witness_[at_];
    if (c == '(') {
      ++at_;
      if (More() && witness_[at_] == '?') {
        // A group that does not capture; any other "(?" is a flag or an
        // assertion.
        if (at_ + 1 >= witness_.size() || witness_[at_ + 1] != ':') return Fail();
        at_ += 2;
      }
      const PartEnds group = Alternatives();
      if (!More() || witness_[at_] != ')') return Fail();
      ++at_;
      return group;
    }
    if (c == '[') {
      const std::size_t end = BracketEnd(witness_, at_ + 1);
      if (end == std::string_view::npos) return Fail();
      const std::string_view body = witness_.substr(at_ + 1, end - at_ - 1);
      if (!IsPlainBracket(body)) return Fail();
      at_ = end + 1;
      return Of(BitsOfBracket(body));
    }
    if (c == '\\') {
      if (at_ + 1 >= witness_.size()) return Fail();
      const char escaped = witness_[at_ + 1];
      if (escaped == 'x' || escaped == 't' || escaped == 'n' || escaped == 'f' || escaped == 'r') {
        std::size_t next = at_;
        const unsigned char byte = ReadBracketByte(witness_, next);
        if (escaped == 'x' && next == at_ + 2) return Fail();  // \x{...} and the like
        at_ = next;
        return Byte(byte);
      }
      if (ascii::IsAlnum(escaped)) return Fail();  // a class, an assertion, a back reference
      at_ += 2;
      return Byte(static_cast<unsigned char>(escaped));
    }
    if (c == '.' || c == '^' || c == '$' || c == '?' || c == '*' || c == '+' || c == ')') {
      return Fail();
    }
    ++at_;
    return Byte(static_cast<unsigned char>(c));
  }

  std::string_view witness_;
  BytePairs* pairs_;
  std::size_t at_ = 0;
  bool ok_ = true;
  PartEnds ends_;
};

// Adds to starts the bytes an occurrence of witness can start with; false
// when the reader does not follow the witness or it can be empty.
bool AddStarts(std::string_view witness, ByteSet& starts) {
  PairReader reader(witness, nullptr);
  if (!reader.Read() || reader.ends().empty) return false;
  const BytePairs::Bytes& first = reader.ends().first;
  for (std::size_t w = 0; w < first.words.size(); ++w) {
    for (std::uint64_t bits = first.words[w]; bits != 0; bits &= bits - 1) {
      starts.holds[w * 64 + static_cast<std::size_t>(std::countr_zero(bits))] = true;
    }
  }
  return true;
}

}  // namespace

void BytePairs::AddWitness(std::string_view witness) {
  if (!PairReader(witness, this).Read()) AddAll();
}

void BytePairs::AddRun(const ByteSet& over) {
  const Bytes bytes = BitsOf(over);
  Link(bytes, bytes);
}

void BytePairs::Link(const Bytes& before, const Bytes& after) {
  for (std::size_t w = 0; w < before.words.size(); ++w) {
    for (std::uint64_t bits = before.words[w]; bits != 0; bits &= bits - 1) {
      follows_[w * 64 + static_cast<std::size_t>(std::countr_zero(bits))] |= after;
    }
  }
}

void BytePairs::AddAll() {
  for (Bytes& follow : follows_) follow.words.fill(~std::uint64_t{0});
}

namespace {

// The shortest run found by FindRuns rather than FindRangeRuns.
constexpr std::size_t kProbedRunLength = 16;

}  // namespace

std::optional<ByteRanges> RangesOf(const ByteSet& set) {
  ByteRanges ranges;
  for (unsigned byte = 0; byte < 256; ++byte) {
    if (!set.holds[byte]) continue;
    if (ranges.count > 0 && ranges.ranges[ranges.count - 1].second + 1U == byte) {
      ranges.ranges[ranges.count - 1].second = static_cast<unsigned char>(byte);
      continue;
    }
    if (ranges.count == kMostByteRanges) return std::nullopt;
    ranges.ranges[ranges.count++] = {static_cast<unsigned char>(byte),
                                     static_cast<unsigned char>(byte)};
  }
  return ranges;
}

PatternPrefilter PlanOf(const Prefilter& prefilter) {
  PatternPrefilter plan;
  plan.before_bytes = prefilter.before.bytes;
  plan.after_bytes = prefilter.after.bytes;
  plan.before_over = SetOf(prefilter.before.over);
  plan.after_over = SetOf(prefilter.after.over);
  if (prefilter.witnesses.empty() && prefilter.runs.empty()) {
    plan.mode = SearchMode::kEverywhere;
  } else if (plan.before_bytes == 0) {
    plan.mode = SearchMode::kAtWitness;
    plan.starts = {};
    bool known = true;
    for (const Run& run : prefilter.runs) {
      known = known && !run.starts.empty();
      if (known) plan.starts |= ParseByteSet(run.starts);
    }
    known = known && std::all_of(prefilter.witnesses.begin(), prefilter.witnesses.end(),
                                 [&](const std::string& witness) {
                                   return AddStarts(witness, plan.starts);
                                 });
    if (!known) plan.starts.holds.fill(true);
    plan.starts.all = std::all_of(plan.starts.holds.begin(), plan.starts.holds.end(),
                                  [](bool held) { return held; });
  } else {
    plan.mode = SearchMode::kWindows;
  }
  return plan;
}

void WitnessScanner::ScratchDeleter::operator()(void* scratch) const {
  hs_free_scratch(static_cast<hs_scratch_t*>(scratch));
}

namespace {

// The most tiers: a scratch space tells the tiers it fits by one bit each.
constexpr std::size_t kMostTiers = 64;

}  // namespace

namespace {

// Adds the tier starts of the segment patterns[start, end) to starts.
void AddTierStarts(std::span<const ScannerPattern> patterns, std::size_t start, std::size_t end,
                   std::vector<std::size_t>& starts) {
  // The witnesses of the segment's patterns from each one on.
  std::vector<std::size_t> from(end - start + 1, 0);
  for (std::size_t pattern = end; pattern-- > start;) {
    from[pattern - start] =
        from[pattern - start + 1] + patterns[pattern].prefilter->witnesses.size();
  }
  const std::size_t all = from[0];
  if (all == 0 || starts.size() >= kMostTiers) return;
  starts.push_back(start);
  std::size_t tier_witnesses = all;
  for (std::size_t pattern = start + 1; pattern < end && starts.size() < kMostTiers; ++pattern) {
    if (!patterns[pattern].opens_stage) continue;
    const std::size_t left = from[pattern - start];
    if (left * kTierShare.den > tier_witnesses * kTierShare.num) continue;
    if (left * kSmallestTier.den < all * kSmallestTier.num) break;
    starts.push_back(pattern);
    tier_witnesses = left;
  }
}

// Where each segment starts, in patterns.
std::vector<std::size_t> SegmentStartsOf(std::span<const ScannerPattern> patterns) {
  std::vector<std::size_t> starts = {0};
  for (std::size_t pattern = 1; pattern < patterns.size(); ++pattern) {
    if (patterns[pattern].opens_segment) starts.push_back(pattern);
  }
  return starts;
}

}  // namespace

std::vector<std::size_t> TierStarts(std::span<const ScannerPattern> patterns) {
  const std::vector<std::size_t> segments = SegmentStartsOf(patterns);
  std::vector<std::size_t> starts;
  for (std::size_t s = 0; s < segments.size(); ++s) {
    const std::size_t end = s + 1 < segments.size() ? segments[s + 1] : patterns.size();
    AddTierStarts(patterns, segments[s], end, starts);
  }
  return starts;
}

void WitnessScanner::Describe(std::span<const ScannerPattern> patterns) {
  pattern_count_ = patterns.size();
  for (std::size_t pattern = 0; pattern < patterns.size(); ++pattern) {
    const Prefilter& prefilter = *patterns[pattern].prefilter;
    modes_.push_back(patterns[pattern].mode);
    // Windows that nearly meet are searched as one region anyway (see
    // MatchInWindows), so their hits may as well be one. A pattern whose
    // reach is unlimited is judged line by line instead, where only
    // overlapping hits are one.
    const bool unlimited = prefilter.before.bytes == kUnbounded && prefilter.before.over.empty() &&
                           prefilter.after.bytes == kUnbounded && prefilter.after.over.empty();
    merge_within_.push_back(patterns[pattern].mode != SearchMode::kWindows ? kUnbounded
                            : unlimited                                    ? 0
                                                                           : kWindowGapToMerge);
    many_per_hit_.push_back(merge_within_.back() != kUnbounded || !prefilter.runs.empty());
    witnesses_from_.push_back(witnesses_.size());
    witnesses_.insert(witnesses_.end(), prefilter.witnesses.begin(), prefilter.witnesses.end());
    AddLineLeads(prefilter);
    for (const Run& run : prefilter.runs) {
      RunWitness witness{
          static_cast<std::uint32_t>(pattern), ParseByteSet(run.over), run.length, {}, {}};
      // A long run is found by probing backwards, which passes over most
      // bytes of a text; a short one is probed so often that testing every
      // byte, many at a time, costs less (a phone number's nine bytes: 3.6
      // ms of a text of near misses probed, 1.2 ms tested).
      if (run.length < kProbedRunLength) witness.ranges = RangesOf(witness.over);
      if (run.length == 1) {
        for (unsigned byte = 0; byte < 256; ++byte) {
          if (witness.over.holds[byte]) witness.listed.push_back(static_cast<char>(byte));
        }
        if (witness.listed.size() > kMaxListedBytes) witness.listed.clear();
      }
      runs_.push_back(std::move(witness));
      widest_ = std::max(widest_, run.length);
    }
  }
  witnesses_from_.push_back(witnesses_.size());
  const std::vector<std::size_t> starts = TierStarts(patterns);
  tiers_ = std::vector<Tier>(starts.size());
  for (std::size_t t = 0; t < starts.size(); ++t) tiers_[t].start = starts[t];
  const std::vector<std::size_t> segment_starts = SegmentStartsOf(patterns);
  std::size_t tier = 0;
  for (std::size_t s = 0; s < segment_starts.size(); ++s) {
    Segment segment;
    segment.start = segment_starts[s];
    segment.end = s + 1 < segment_starts.size() ? segment_starts[s + 1] : patterns.size();
    segment.first_tier = tier;
    while (tier < tiers_.size() && tiers_[tier].start < segment.end) ++tier;
    segment.end_tier = tier;
    segment.witnessed_until = segment.start;
    segment.witnessed_or_run_until = segment.start;
    // Runs come in pattern order.
    segment.first_run = segments_.empty() ? 0 : segments_.back().end_run;
    segment.end_run = segment.first_run;
    while (segment.end_run < runs_.size() && runs_[segment.end_run].pattern < segment.end) {
      segment.witnessed_or_run_until =
          std::max<std::size_t>(segment.witnessed_or_run_until, runs_[segment.end_run].pattern + 1);
      ++segment.end_run;
    }
    segments_.push_back(segment);
  }
}

std::size_t WitnessScanner::SegmentOf(std::size_t pattern) const {
  std::size_t segment = 0;
  while (segment + 1 < segments_.size() && segments_[segment + 1].start <= pattern) ++segment;
  return segment;
}

std::vector<std::size_t> WitnessScanner::SegmentStarts() const {
  std::vector<std::size_t> starts;
  for (const Segment& segment : segments_) starts.push_back(segment.start);
  return starts;
}

void WitnessScanner::AddLineLeads(const Prefilter& prefilter) {
  const std::size_t first = line_lead_of_.size();
  line_lead_of_.resize(first + prefilter.witnesses.size(), kNoLineLead);
  if (prefilter.line_led.empty()) return;
  const std::optional<LeadSets> lead = LineLeadSets(prefilter);
  if (!lead) return;
  std::size_t set = 0;
  while (set < lead_sets_.size() && !(lead_sets_[set] == *lead)) ++set;
  if (set == lead_sets_.size()) lead_sets_.push_back(*lead);
  for (const std::size_t w : prefilter.line_led) {
    if (w < prefilter.witnesses.size()) line_lead_of_[first + w] = static_cast<std::uint8_t>(set);
  }
}

void WitnessScanner::AddShape(const WitnessShape& shape) {
  Segment& segment = segments_[SegmentOf(shape.pattern)];
  segment.witnessed_until = std::max<std::size_t>(segment.witnessed_until, shape.pattern + 1);
  segment.witnessed_or_run_until =
      std::max(segment.witnessed_or_run_until, segment.witnessed_until);
  pattern_of_.push_back(shape.pattern);
  min_width_.push_back(shape.min_width);
  max_width_.push_back(shape.max_width);
  widest_ = std::max<std::size_t>(widest_, shape.max_width);
}

void WitnessScanner::MeasureTiers() {
  // The place of the first witness of a pattern from the given one on;
  // shapes come in pattern order.
  auto witness_from = [&](std::size_t from) {
    return static_cast<std::size_t>(
        std::partition_point(pattern_of_.begin(), pattern_of_.end(),
                             [&](std::uint32_t pattern) { return pattern < from; }) -
        pattern_of_.begin());
  };
  for (const Segment& segment : segments_) {
    for (std::size_t t = segment.first_tier; t < segment.end_tier; ++t) {
      Tier& tier = tiers_[t];
      tier.first_witness = witness_from(tier.start);
      tier.end_witness = witness_from(segment.end);
      tier.widest = 0;
      tier.lead_over.reset();
      for (std::size_t id = tier.first_witness; id < tier.end_witness; ++id) {
        tier.widest = std::max<std::size_t>(tier.widest, max_width_[id]);
        if (line_lead_of_[id] == kNoLineLead) continue;
        if (!tier.lead_over) tier.lead_over.emplace();
        const LeadSets& lead = lead_sets_[line_lead_of_[id]];
        if (lead.near) *tier.lead_over |= *lead.near;
        *tier.lead_over |= lead.far;
      }
      for (const RunWitness& run : runs_) {
        if (run.pattern >= tier.start && run.pattern < segment.end) {
          tier.widest = std::max(tier.widest, run.length);
        }
      }
    }
  }
}

const WitnessScanner::Tier& WitnessScanner::TierFor(const Segment& segment,
                                                    std::size_t live_from) const {
  const auto first = tiers_.begin() + static_cast<std::ptrdiff_t>(segment.first_tier);
  const auto last = tiers_.begin() + static_cast<std::ptrdiff_t>(segment.end_tier);
  const auto after =
      std::partition_point(first, last, [&](const Tier& tier) { return tier.start <= live_from; });
  return after == first ? *first : *std::prev(after);
}

const BytePairs& WitnessScanner::PairsOf(const Segment& segment, const Tier& tier) const {
  std::call_once(tier.pairs_read, [&] {
    auto pairs = std::make_unique<BytePairs>();
    for (std::size_t w = witnesses_from_[tier.start]; w < witnesses_from_[segment.end]; ++w) {
      pairs->AddWitness(witnesses_[w]);
    }
    for (std::size_t r = segment.first_run; r < segment.end_run; ++r) {
      if (runs_[r].pattern >= tier.start) pairs->AddRun(runs_[r].over);
    }
    tier.pairs = std::move(pairs);
  });
  return *tier.pairs;
}

const void* WitnessScanner::DatabaseOf(const Tier& tier) const {
  if (const void* database = tier.database.load(std::memory_order_acquire)) return database;
  const std::lock_guard<std::mutex> lock(load_mutex_);
  if (const void* database = tier.database.load(std::memory_order_relaxed)) return database;
  if (tier.embedded.empty()) return nullptr;
  hs_database_t* database = nullptr;
  const hs_error_t loaded = hs_deserialize_database(
      reinterpret_cast<const char*>(tier.embedded.data()), tier.embedded.size(), &database);
  // Nothing is kept of a load that ran out of memory: the next rescan that
  // needs the tier tries again.
  if (loaded == HS_NOMEM) throw std::bad_alloc();
  if (loaded != HS_SUCCESS) return nullptr;
  tier.database.store(database, std::memory_order_release);
  return database;
}

Result<std::unique_ptr<const WitnessScanner>> WitnessScanner::Load(
    std::span<const ScannerPattern> patterns, const EmbeddedWitnesses& embedded) {
  const std::string kMismatch(messages::kWitnessDatabaseDoesNotFit);
  std::unique_ptr<WitnessScanner> scanner(new WitnessScanner());
  scanner->Describe(patterns);
  const std::vector<Segment>& segments = scanner->segments_;
  if (embedded.segments.size() != segments.size()) return FailedWith(kMismatch);
  // The shapes of each segment list every witness of its patterns, in
  // pattern order.
  for (std::size_t s = 0; s < segments.size(); ++s) {
    const std::span<const WitnessShape> shapes = embedded.segments[s].shapes;
    std::size_t shape = 0;
    for (std::size_t pattern = segments[s].start; pattern < segments[s].end; ++pattern) {
      for (std::size_t n = 0; n < patterns[pattern].prefilter->witnesses.size(); ++n, ++shape) {
        if (shape >= shapes.size() || shapes[shape].pattern != pattern) {
          return FailedWith(kMismatch);
        }
        scanner->AddShape(shapes[shape]);
      }
    }
    if (shape != shapes.size()) return FailedWith(kMismatch);
  }
  scanner->MeasureTiers();
  std::vector<Tier>& tiers = scanner->tiers_;
  for (std::size_t s = 0; s < segments.size(); ++s) {
    const std::span<const EmbeddedTier> embedded_tiers = embedded.segments[s].tiers;
    if (embedded_tiers.size() != segments[s].end_tier - segments[s].first_tier) {
      return FailedWith(kMismatch);
    }
    for (std::size_t t = 0; t < embedded_tiers.size(); ++t) {
      Tier& tier = tiers[segments[s].first_tier + t];
      const std::span<const unsigned char> database = embedded_tiers[t].database;
      // A tier loaded later is at least one this runtime takes.
      std::size_t size = 0;
      if (embedded_tiers[t].start != tier.start ||
          hs_serialized_database_size(reinterpret_cast<const char*>(database.data()),
                                      database.size(), &size) != HS_SUCCESS) {
        return FailedWith(kMismatch);
      }
      tier.embedded = database;
    }
  }
  if (tiers.empty()) return std::unique_ptr<const WitnessScanner>(std::move(scanner));
  // Every text is scanned with the first tier: it is loaded now. The first
  // tier of a later segment is loaded by the first scan that needs it.
  hs_database_t* database = nullptr;
  const hs_error_t loaded = hs_deserialize_database(
      reinterpret_cast<const char*>(tiers[0].embedded.data()), tiers[0].embedded.size(), &database);
  // A heap too small for the database is not a database that does not fit.
  if (loaded == HS_NOMEM) return Failed(OutOfMemory());
  if (loaded != HS_SUCCESS) return FailedWith(kMismatch);
  tiers[0].database.store(database, std::memory_order_release);
  return std::unique_ptr<const WitnessScanner>(std::move(scanner));
}

Result<std::vector<std::string>> WitnessScanner::Serialized() const {
  std::vector<std::string> databases;
  for (const Tier& tier : tiers_) {
    const void* database = DatabaseOf(tier);
    char* bytes = nullptr;
    std::size_t length = 0;
    if (database == nullptr || hs_serialize_database(static_cast<const hs_database_t*>(database),
                                                     &bytes, &length) != HS_SUCCESS) {
      return FailedWith("the witness database does not serialize");
    }
    databases.emplace_back(bytes, length);
    std::free(bytes);
  }
  return databases;
}

std::vector<WitnessShape> WitnessScanner::Shapes() const {
  std::vector<WitnessShape> shapes;
  for (std::size_t id = 0; id < pattern_of_.size(); ++id) {
    shapes.push_back({pattern_of_[id], min_width_[id], max_width_[id]});
  }
  return shapes;
}

std::vector<std::size_t> WitnessScanner::TierStartsInUse() const {
  std::vector<std::size_t> starts;
  for (const Tier& tier : tiers_) starts.push_back(tier.start);
  return starts;
}

std::size_t WitnessScanner::TiersLoaded() const {
  return static_cast<std::size_t>(std::ranges::count_if(tiers_, [](const Tier& tier) {
    return tier.database.load(std::memory_order_acquire) != nullptr;
  }));
}

WitnessScanner::~WitnessScanner() {
  spare_scratch_.clear();
  for (Tier& tier : tiers_) {
    hs_free_database(static_cast<hs_database_t*>(tier.database.load(std::memory_order_acquire)));
  }
}

WitnessScanner::Scratch WitnessScanner::TakeScratch(std::size_t tier, const void* database) const {
  Scratch scratch;
  {
    const std::lock_guard<std::mutex> lock(scratch_mutex_);
    if (!spare_scratch_.empty()) {
      scratch = std::move(spare_scratch_.back());
      spare_scratch_.pop_back();
    }
  }
  const std::uint64_t bit = std::uint64_t{1} << tier;
  if ((scratch.fits & bit) != 0) return scratch;
  // The runtime grows the space for this database too, keeping it fit for
  // the others; when that fails it has either left the space as it was or
  // freed it, and the pointer tells which.
  auto* space = static_cast<hs_scratch_t*>(scratch.space.release());
  const hs_error_t allocated =
      hs_alloc_scratch(static_cast<const hs_database_t*>(database), &space);
  scratch.space.reset(space);
  if (allocated != HS_SUCCESS) return {};
  scratch.fits |= bit;
  return scratch;
}

void WitnessScanner::ReturnScratch(Scratch scratch) const {
  const std::lock_guard<std::mutex> lock(scratch_mutex_);
  spare_scratch_.push_back(std::move(scratch));
}

namespace {

// The longest range whose rescan a rescan of the same bytes stands for.
constexpr std::size_t kShortRange = 64;

// The fewest edits for which a rescan reads the pairs of its tier.
constexpr std::size_t kEditsWorthPairs = 64;

// The order of a pattern's hits: by first, then by end. A function object,
// so that the sorts that take it inline it.
constexpr auto HitBefore = [](const Hit& a, const Hit& b) {
  return a.first != b.first ? a.first < b.first : a.end < b.end;
};

// Merges each pattern's sorted new hits, fresh[fresh_offsets[p],
// fresh_offsets[p + 1]), into its sorted held ones, held[offsets[p],
// offsets[p + 1]), leaving pattern p's at offsets[p] + fresh_offsets[p].
void MergeInPlace(std::vector<Hit>& held, std::span<const std::uint32_t> offsets,
                  std::span<const Hit> fresh, std::span<const std::uint32_t> fresh_offsets) {
  // From the back and the last pattern first: merged, a pattern's hits end
  // no earlier than its held ones did, so none is written over before it
  // is read. Held hits come first among equals. Exactly the room needed:
  // growing by resize alone would double it.
  held.reserve(held.size() + fresh.size());
  held.resize(held.size() + fresh.size());
  const std::size_t patterns = offsets.size() - 1;
  for (std::size_t p = patterns; p-- > 0;) {
    std::size_t kept = offsets[p + 1];
    std::size_t added = fresh_offsets[p + 1];
    std::size_t write = kept + added;
    while (added > fresh_offsets[p]) {
      if (kept > offsets[p] && HitBefore(fresh[added - 1], held[kept - 1])) {
        held[--write] = held[--kept];
      } else {
        held[--write] = fresh[--added];
      }
    }
    // The held hits before every new one move up past the new hits of the
    // patterns before.
    std::copy_backward(held.begin() + offsets[p], held.begin() + static_cast<std::ptrdiff_t>(kept),
                       held.begin() + static_cast<std::ptrdiff_t>(write));
  }
}

// Room for hits that Group keeps however few are held, so that the short
// texts of a run do not give back and take again the same small buffer.
constexpr std::size_t kKeptHitRoom = 4096;

struct ScanContext {
  const char* whole;                 // the whole text, of which the scanned text starts at offset
  const std::uint8_t* line_lead_of;  // by expression id, see WitnessScanner
  const LeadSets* lead_sets;
  const std::uint32_t* pattern_of;
  const std::uint32_t* min_width;
  const std::uint32_t* max_width;
  const std::size_t* merge_within;  // by pattern, see WitnessScanner
  std::size_t* latest;              // by pattern: its latest hit in found, or npos
  std::vector<Hit>* found;
  std::vector<std::uint32_t>* patterns;
  std::size_t offset;
  std::size_t live_from;  // patterns before this one are not wanted
};

// Adds the hit of pattern to found, or joins it to the latest hit of that
// pattern (at found[latest]) when it starts closer than within to its end,
// which keeps a text full of slashes from holding a hit per slash. Hits
// come in the order of their ends.
void AddOrJoin(std::vector<Hit>& found, std::vector<std::uint32_t>& patterns, std::size_t& latest,
               std::size_t within, std::uint32_t pattern, const Hit& hit) {
  if (latest != std::string_view::npos && within != kUnbounded) {
    Hit& previous = found[latest];
    if (hit.first < previous.end + within) {
      previous.first = std::min(previous.first, hit.first);
      previous.last = std::max(previous.last, hit.last);
      previous.end = std::max(previous.end, hit.end);
      return;
    }
  }
  latest = found.size();
  found.push_back(hit);
  patterns.push_back(pattern);
}

// The scanner reports each end of an occurrence, with no start: an
// occurrence of a witness of several widths starts anywhere from its widest
// to its narrowest width before the end, and every such start is tried.
int OnWitness(unsigned id, unsigned long long /*from*/, unsigned long long to, unsigned /*flags*/,
              void* context) {
  ScanContext& scan = *static_cast<ScanContext*>(context);
  const std::uint32_t pattern = scan.pattern_of[id];
  if (pattern < scan.live_from) return 0;
  const std::size_t end = scan.offset + static_cast<std::size_t>(to);
  const std::size_t widest = std::min<std::size_t>(end, scan.max_width[id]);
  if (const std::uint8_t lead = scan.line_lead_of[id];
      lead != kNoLineLead && !LeadsItsLine(std::string_view(scan.whole, end), end - widest,
                                           end - scan.min_width[id], scan.lead_sets[lead])) {
    return 0;
  }
  AddOrJoin(*scan.found, *scan.patterns, scan.latest[pattern], scan.merge_within[pattern], pattern,
            MakeHit(end - widest, end - scan.min_width[id], end));
  return 0;
}

}  // namespace

struct WitnessScanner::Pass {
  std::size_t live_from = 0;
  std::span<const RunWitness> runs;  // those of the segment
  const void* database = nullptr;
  // What the line-led walks of the database's witnesses go over,
  // together; null when it has none.
  const ByteSet* lead_over = nullptr;
  Scratch scratch;
  std::vector<std::size_t> latest;
};

bool WitnessScanner::StartPass(const Segment& segment, std::size_t live_from, std::size_t bytes,
                               Pass& pass) const {
  pass.live_from = live_from;
  pass.runs = std::span<const RunWitness>(runs_).subspan(segment.first_run,
                                                         segment.end_run - segment.first_run);
  // Once the patterns with witnesses have all had their search, only runs
  // are wanted: the last stages rescan what they change without the
  // automaton.
  if (live_from >= segment.witnessed_until) return true;
  // The tier of the live patterns: witnesses of stages that have run are
  // not even matched, but for those of its first stages that ran since.
  // Until it is worth loading, the latest tier of the segment loaded
  // before it serves: it holds the live patterns' witnesses too. The
  // segment's first tier serves every scan of it and is loaded at once.
  const Tier* tier = &TierFor(segment, live_from);
  const Tier* first = &tiers_[segment.first_tier];
  if (tier != first && tier->database.load(std::memory_order_acquire) == nullptr &&
      tier->deferred_bytes.fetch_add(bytes, std::memory_order_relaxed) + bytes <
          tier->embedded.size()) {
    do {
      --tier;
    } while (tier != first && tier->database.load(std::memory_order_acquire) == nullptr);
  }
  pass.database = DatabaseOf(*tier);
  if (pass.database == nullptr) return false;
  pass.lead_over = tier->lead_over.has_value() ? &*tier->lead_over : nullptr;
  pass.scratch = TakeScratch(TierIndex(*tier), pass.database);
  pass.latest.resize(pattern_count_);
  return pass.scratch.space != nullptr;
}

void WitnessScanner::EndPass(Pass& pass) const {
  if (pass.scratch.space != nullptr) ReturnScratch(std::move(pass.scratch));
}

bool WitnessScanner::ScanInto(std::string_view text, std::size_t offset, WitnessHits& hits,
                              Pass& pass) const {
  if (text.empty()) return true;
  const std::size_t live_from = pass.live_from;
  for (const RunWitness& run : pass.runs) {
    if (run.pattern < live_from) continue;
    // Runs close enough to the one before of a pattern searched in windows
    // join it, as witness occurrences do. An occurrence of the run starts
    // anywhere from the start of the maximal run to length bytes before its
    // end.
    const std::size_t within = merge_within_[run.pattern];
    std::size_t latest = std::string_view::npos;
    auto emit = [&](std::size_t begin, std::size_t end) {
      AddOrJoin(hits.found_, hits.found_patterns_, latest, within, run.pattern,
                MakeHit(offset + begin, offset + end - run.length, offset + end));
    };
    if (!run.listed.empty()) {
      FindByteRuns(text, run.over, run.listed, emit);
    } else if (run.ranges) {
      FindRangeRuns(text, run.over, *run.ranges, run.length, emit);
    } else {
      FindRuns(text, run.over, run.length, emit);
    }
  }
  if (pass.database == nullptr) return true;
  std::vector<std::size_t>& latest = pass.latest;
  std::fill(latest.begin(), latest.end(), std::string_view::npos);
  ScanContext context{text.data() - offset,
                      line_lead_of_.data(),
                      lead_sets_.data(),
                      pattern_of_.data(),
                      min_width_.data(),
                      max_width_.data(),
                      merge_within_.data(),
                      latest.data(),
                      &hits.found_,
                      &hits.found_patterns_,
                      offset,
                      live_from};
  return hs_scan(static_cast<const hs_database_t*>(pass.database), text.data(),
                 static_cast<unsigned>(text.size()), 0,
                 static_cast<hs_scratch_t*>(pass.scratch.space.get()), OnWitness,
                 &context) == HS_SUCCESS;
}

void WitnessScanner::DropHits(WitnessHits& hits) const {
  hits.hits_.clear();
  if (hits.hits_.capacity() > kKeptHitRoom) std::vector<Hit>().swap(hits.hits_);
  hits.offsets_.assign(pattern_count_ + 1, 0);
  hits.found_.clear();
  hits.found_patterns_.clear();
}

void WitnessScanner::Group(WitnessHits& hits, std::size_t first, std::size_t end) const {
  std::vector<Hit>& held = hits.hits_;
  std::vector<std::uint32_t>& offsets = hits.offsets_;
  if (!hits.found_.empty()) {
    // Only the patterns in [first, end) have hits, new or held: the work
    // per pattern is done for those alone, since a text of many URLs
    // groups the hits of thousands of small rescans.
    const auto at = [](std::vector<std::uint32_t>& v, std::size_t i) {
      return v.begin() + static_cast<std::ptrdiff_t>(i);
    };
    // A stable counting sort by pattern keeps each pattern's new hits in
    // the order found: ends rising within one scan. With no hit held (a
    // first scan, or a rescan of the whole text) they are sorted straight
    // into the room of the held ones: a text dense with witnesses needs no
    // third copy of them.
    const bool none_held = held.empty();
    std::vector<std::uint32_t> fresh_offsets(pattern_count_ + 1, 0);
    for (const std::uint32_t pattern : hits.found_patterns_) ++fresh_offsets[pattern + 1];
    for (std::size_t p = first; p < end; ++p) fresh_offsets[p + 1] += fresh_offsets[p];
    std::fill(at(fresh_offsets, end + 1), fresh_offsets.end(), fresh_offsets[end]);
    std::vector<Hit> fresh;
    std::vector<Hit>& sorted = none_held ? held : fresh;
    sorted.resize(hits.found_.size());
    {
      std::vector<std::uint32_t> next(at(fresh_offsets, 0), at(fresh_offsets, end));
      for (std::size_t i = 0; i < hits.found_.size(); ++i) {
        sorted[next[hits.found_patterns_[i]]++] = hits.found_[i];
      }
    }
    // The hits as found are let go, not kept for the next scan: in a text
    // dense with witnesses they would double the memory the hits hold
    // through every later stage. A little room is kept, for the many small
    // rescans of the stretches between URLs.
    hits.found_.clear();
    hits.found_patterns_.clear();
    if (hits.found_.capacity() > kKeptHitRoom) {
      std::vector<Hit>().swap(hits.found_);
      std::vector<std::uint32_t>().swap(hits.found_patterns_);
    }

    // Each pattern's new hits are mostly sorted already.
    for (std::size_t p = first; p < end; ++p) {
      const auto begin = sorted.begin() + fresh_offsets[p];
      const auto stop = sorted.begin() + fresh_offsets[p + 1];
      if (!std::is_sorted(begin, stop, HitBefore)) std::sort(begin, stop, HitBefore);
    }
    if (none_held) {
      offsets.swap(fresh_offsets);
      fresh_offsets.assign(pattern_count_ + 1, 0);
    } else {
      MergeInPlace(held, std::span<const std::uint32_t>(offsets).subspan(first, end - first + 1),
                   fresh,
                   std::span<const std::uint32_t>(fresh_offsets).subspan(first, end - first + 1));
    }
    // Then, pattern by pattern, the hits move down over those merged away:
    // hits of a pattern searched in windows that overlap or nearly meet
    // become one, and a hit found again is kept once. A pattern with no
    // new hit holds merged hits already.
    std::size_t write = 0;
    for (std::size_t p = first; p < end; ++p) {
      const std::size_t begin = offsets[p] + fresh_offsets[p];
      const std::size_t stop = offsets[p + 1] + fresh_offsets[p + 1];
      offsets[p] = static_cast<std::uint32_t>(write);
      if (!none_held && fresh_offsets[p] == fresh_offsets[p + 1]) {
        std::copy(held.begin() + static_cast<std::ptrdiff_t>(begin),
                  held.begin() + static_cast<std::ptrdiff_t>(stop),
                  held.begin() + static_cast<std::ptrdiff_t>(write));
        write += stop - begin;
        continue;
      }
      const std::size_t pattern_begin = write;
      const std::size_t within = merge_within_[p];
      for (std::size_t i = begin; i < stop; ++i) {
        const Hit hit = held[i];
        if (write > pattern_begin) {
          Hit& previous = held[write - 1];
          if (within != kUnbounded && hit.first < previous.end + within) {
            previous.end = std::max(previous.end, hit.end);
            previous.last = std::max(previous.last, hit.last);
            continue;
          }
          if (previous.first == hit.first && previous.last == hit.last && previous.end == hit.end) {
            continue;
          }
        }
        held[write++] = hit;
      }
    }
    std::fill(at(offsets, end), offsets.end(), static_cast<std::uint32_t>(write));
    held.resize(write);
  }
  // Once a stage has had its search, its patterns' hits are dropped; the
  // room they took is given back when it is most of what is held.
  if (held.capacity() > 2 * held.size() + kKeptHitRoom) held.shrink_to_fit();
}

bool WitnessScanner::Scan(std::string_view text, WitnessHits& hits, std::size_t from) const {
  DropHits(hits);
  hits.segment_ = SegmentOf(from);
  if (text.size() > kMaxScannedText) return false;
  const Segment& segment = segments_[hits.segment_];
  Pass pass;
  const bool scanned =
      StartPass(segment, segment.start, text.size(), pass) && ScanInto(text, 0, hits, pass);
  EndPass(pass);
  Group(hits, segment.start, segment.end);
  return scanned;
}

bool WitnessScanner::Update(std::string_view text, std::span<const Edit> edits, WitnessHits& hits,
                            std::size_t live_from) const {
  // With no pattern left in the segment that has witnesses, there is
  // nothing to move or scan: the patterns left are searched without hits,
  // or with those of a scan of their own segment.
  const Segment& segment = segments_[hits.segment_];
  live_from = std::max(live_from, segment.start);
  if (!HasWitnessesFrom(hits, live_from)) {
    DropHits(hits);
    return true;
  }
  if (edits.empty()) return true;
  // The size change before each edit.
  std::vector<std::ptrdiff_t> shift_before(edits.size() + 1, 0);
  for (std::size_t i = 0; i < edits.size(); ++i) {
    shift_before[i + 1] = shift_before[i] + static_cast<std::ptrdiff_t>(edits[i].length) -
                          static_cast<std::ptrdiff_t>(edits[i].end - edits[i].begin);
  }
  auto moved = [&](std::size_t x, std::size_t i) {
    return static_cast<std::size_t>(static_cast<std::ptrdiff_t>(x) + shift_before[i]);
  };
  // Where old offset x lands in the new text: moved by the edits before it,
  // or, inside an edit, at the start (for a begin) or the end (for an end) of
  // what replaced it.
  auto mapped = [&](std::size_t x, bool is_end) {
    const auto it = std::partition_point(
        edits.begin(), edits.end(), [&](const Edit& e) { return is_end ? e.end < x : e.end <= x; });
    const auto i = static_cast<std::size_t>(it - edits.begin());
    if (it != edits.end() && (is_end ? it->begin < x : it->begin <= x)) {
      return moved(it->begin, i) + (is_end ? it->length : 0);
    }
    return moved(x, i);
  };
  // New-text ranges to scan again. An occurrence that an edit made holds a
  // byte the edit put in or, reaching over one of its borders, the bytes on
  // both sides of that border; it reaches at most widest - 1 bytes beyond
  // what it holds. Where the two bytes at a border are a pair that no
  // occurrence of a live pattern holds (see BytePairs), nothing reaches
  // over it: the edit's own bytes are scanned without the bytes beyond that
  // border, and an edit that only took bytes away is not scanned at all.
  // So a span replaced by a placeholder in brackets is mostly rescanned as
  // the placeholder alone. A hit that an edit touched may
  // still stand for an occurrence away from it (a long hit, a run, hits
  // merged into one, a start that may lie past the edit): its whole extent
  // is scanned again. A segment without witnesses has no tiers.
  const Tier* tier =
      segment.first_tier == segment.end_tier ? nullptr : &TierFor(segment, live_from);
  const std::size_t widest = tier == nullptr ? widest_ : tier->widest;
  const std::size_t margin = widest > 0 ? widest - 1 : 0;
  using Range = std::pair<std::size_t, std::size_t>;
  auto widened = [&](std::size_t begin, std::size_t end) {
    return Range{begin > margin ? begin - margin : 0, std::min(text.size(), end + margin)};
  };
  // Adds a range to sorted, merged ranges, keeping them so and counting
  // the bytes they cover. A range may reach back over the last ones, but
  // never ends before the last starts: edits come in order.
  std::size_t covered = 0;
  auto add = [&covered](std::vector<Range>& ranges, Range range) {
    while (!ranges.empty() && range.first <= ranges.back().second) {
      range.first = std::min(range.first, ranges.back().first);
      range.second = std::max(range.second, ranges.back().second);
      covered -= ranges.back().second - ranges.back().first;
      ranges.pop_back();
    }
    covered += range.second - range.first;
    ranges.push_back(range);
  };
  // Reading a tier's pairs costs about as much as rescanning a few dozen
  // edits with their margins, so only a stage that made more edits than
  // that reads them.
  const BytePairs* pairs =
      tier == nullptr || edits.size() < kEditsWorthPairs ? nullptr : &PairsOf(segment, *tier);
  // Whether an occurrence can reach over the border between the bytes at
  // before and before + 1.
  auto spans_border = [&](std::size_t before) {
    return before + 1 < text.size() &&
           (pairs == nullptr || pairs->Holds(text[before], text[before + 1]));
  };
  // A line-led witness later on the line of an edit counts once the bytes
  // between the edit and it, and what the edit put in, are all bytes its
  // walk goes over: an edit that put in only such bytes (or took bytes
  // away) has the rest of its line rescanned as far as those bytes go.
  const ByteSet* lead_over =
      tier != nullptr && tier->lead_over.has_value() ? &*tier->lead_over : nullptr;
  auto lead_end = [&](std::size_t begin, std::size_t end) {
    for (std::size_t i = begin; i < end; ++i) {
      if (!(*lead_over)[text[i]]) return end;
    }
    std::size_t stop = end;
    while (stop < text.size() && (*lead_over)[text[stop]]) ++stop;
    return std::min(text.size(), stop + widest);
  };
  std::vector<Range> merged;
  for (std::size_t i = 0; i < edits.size() && covered <= text.size() / 2; ++i) {
    const std::size_t begin = moved(edits[i].begin, i);
    const std::size_t end = begin + edits[i].length;
    const std::size_t led_end = lead_over != nullptr ? lead_end(begin, end) : end;
    // An edit that only took bytes away has one border, where it was.
    const bool left = begin > 0 && spans_border(begin - 1);
    const bool right = begin == end ? left : spans_border(end - 1);
    const Range wide = widened(begin, end);
    const Range range{left ? wide.first : begin, std::max(right ? wide.second : end, led_end)};
    if (range.first < range.second) add(merged, range);
  }
  // When the edits touch most of the text, one scan of it all is cheaper
  // than keeping what they spared, and no hit need move.
  const bool whole = covered > text.size() / 2;

  // Hits between edits move along, in their order, to the front of the
  // hits held, which they never overtake. Patterns before live_from belong
  // to stages that have run and are dropped.
  hits.found_.clear();
  hits.found_patterns_.clear();
  // Whether an edit surely took away every occurrence that a hit touching
  // it stands for; a hit that may still hold one is scanned again.
  auto destroys = [&](const Edit& edit, const Hit& hit, std::size_t pattern) {
    return many_per_hit_[pattern] ? hit.first >= edit.begin && hit.end <= edit.end
                                  : hit.last < edit.end;
  };
  std::vector<Range> long_hits;
  std::vector<Hit>& held_hits = hits.hits_;
  std::vector<std::uint32_t>& offsets = hits.offsets_;
  std::size_t read = offsets[live_from];
  std::size_t write = 0;
  std::fill(offsets.begin(), offsets.begin() + static_cast<std::ptrdiff_t>(live_from) + 1, 0);
  for (std::size_t pattern = live_from; pattern < segment.end && !whole; ++pattern) {
    const std::size_t read_end = offsets[pattern + 1];
    offsets[pattern] = static_cast<std::uint32_t>(write);
    std::size_t i = 0;  // the first edit that ends after the hit starts
    for (; read < read_end; ++read) {
      const Hit hit = held_hits[read];
      while (i < edits.size() && edits[i].end <= hit.first) ++i;
      if (i == edits.size() || hit.end <= edits[i].begin) {
        held_hits[write++] = MakeHit(moved(hit.first, i), moved(hit.last, i), moved(hit.end, i));
      } else if (hit.end - hit.first > widest || !destroys(edits[i], hit, pattern)) {
        long_hits.push_back({mapped(hit.first, false), mapped(hit.end, true)});
      }
    }
  }
  std::fill(offsets.begin() + static_cast<std::ptrdiff_t>(segment.end), offsets.end(),
            static_cast<std::uint32_t>(write));
  held_hits.resize(write);
  if (!long_hits.empty()) {
    // Merged into the ranges, which are sorted already, from the back and
    // in place: a text edited everywhere has as many ranges as edits, which
    // need not be sorted again.
    std::sort(long_hits.begin(), long_hits.end());
    std::size_t from_ranges = merged.size();
    std::size_t from_long = long_hits.size();
    merged.resize(merged.size() + long_hits.size());
    for (std::size_t to = merged.size(); from_long > 0;) {
      if (from_ranges > 0 && long_hits[from_long - 1] < merged[from_ranges - 1]) {
        merged[--to] = merged[--from_ranges];
      } else {
        merged[--to] = long_hits[--from_long];
      }
    }
    std::vector<Range>().swap(long_hits);
    std::size_t kept = 0;
    for (const Range& range : merged) {
      if (kept > 0 && range.first <= merged[kept - 1].second) {
        merged[kept - 1].second = std::max(merged[kept - 1].second, range.second);
      } else {
        merged[kept++] = range;
      }
    }
    merged.resize(kept);
    covered = 0;
    for (const Range& range : merged) covered += range.second - range.first;
  }
  if (whole || covered > text.size() / 2) {
    DropHits(hits);
    std::vector<Range>().swap(merged);
    merged.push_back({0, text.size()});
    covered = text.size();
  }
  Pass pass;
  const bool scanned =
      StartPass(segment, live_from, covered, pass) && ScanRanges(text, merged, hits, pass);
  EndPass(pass);
  Group(hits, live_from, segment.end);
  return scanned;
}

bool WitnessScanner::ScanRanges(std::string_view text,
                                std::span<const std::pair<std::size_t, std::size_t>> ranges,
                                WitnessHits& hits, Pass& pass) const {
  // A single range has no other to share hits with.
  if (ranges.size() == 1) {
    return ScanInto(text.substr(ranges[0].first, ranges[0].second - ranges[0].first),
                    ranges[0].first, hits, pass);
  }
  // A stage that edits everywhere puts in the same few placeholders again
  // and again, and most ranges are one of them alone: a short range's hits
  // are those of the first range of the same bytes, moved, which saves a
  // scan's own cost for each. Away from the text's start no hit is cut
  // short by it, so hits depend on the bytes alone; but for a line-led
  // witness, whose walk back may leave the range, a range such a walk can
  // pass is scanned itself (a walk over all the sets together passes
  // wherever a walk over one of them does).
  std::unordered_map<std::string_view, std::pair<std::size_t, std::size_t>> scanned_before;
  auto last_seen = scanned_before.end();
  std::vector<Hit> relative_hits;
  std::vector<std::uint32_t> relative_patterns;
  bool scanned = true;
  for (const auto& [begin, end] : ranges) {
    if (!scanned) break;
    const std::string_view range = text.substr(begin, end - begin);
    if (range.size() > kShortRange || begin < widest_ ||
        (pass.lead_over != nullptr && LeadsItsLine(text, begin, begin, *pass.lead_over))) {
      scanned = ScanInto(range, begin, hits, pass);
      continue;
    }
    // Most often the range is the same as the one before: that one's entry
    // is taken without hashing the bytes again.
    const bool as_before = last_seen != scanned_before.end() && last_seen->first == range;
    const auto [seen, first_time] =
        as_before ? std::pair{last_seen, false} : scanned_before.try_emplace(range);
    last_seen = seen;
    if (first_time) {
      const std::size_t from = hits.found_.size();
      scanned = ScanInto(range, begin, hits, pass);
      seen->second.first = relative_hits.size();
      for (std::size_t i = from; i < hits.found_.size(); ++i) {
        const Hit& hit = hits.found_[i];
        relative_hits.push_back(MakeHit(hit.first - begin, hit.last - begin, hit.end - begin));
        relative_patterns.push_back(hits.found_patterns_[i]);
      }
      seen->second.second = relative_hits.size();
      continue;
    }
    for (std::size_t i = seen->second.first; i < seen->second.second; ++i) {
      const Hit& hit = relative_hits[i];
      hits.found_.push_back(MakeHit(hit.first + begin, hit.last + begin, hit.end + begin));
      hits.found_patterns_.push_back(relative_patterns[i]);
    }
  }
  return scanned;
}

void WitnessScanner::Slice(const WitnessHits& hits, std::size_t begin, std::size_t end,
                           std::span<const std::size_t> patterns, WitnessHits& slice) const {
  // Each pattern's hits come out in order, so they are filed directly; the
  // slice's memory is kept for the next stretch, which a text of many URLs
  // has thousands of. The offsets of the patterns between those given are
  // filled as they are passed.
  std::vector<Hit>& out = slice.hits_;
  out.clear();
  slice.segment_ = hits.segment_;
  std::vector<std::uint32_t>& offsets = slice.offsets_;
  offsets.resize(pattern_count_ + 1);
  offsets[0] = 0;
  std::size_t filled = 0;  // offsets [0, filled] are set
  for (const std::size_t pattern : patterns) {
    std::fill(offsets.begin() + static_cast<std::ptrdiff_t>(filled) + 1,
              offsets.begin() + static_cast<std::ptrdiff_t>(pattern) + 1,
              static_cast<std::uint32_t>(out.size()));
    const std::span<const Hit> all = hits.Of(pattern);
    const bool windows = modes_[pattern] == SearchMode::kWindows;
    // Windows hits do not overlap, so their ends rise with their firsts;
    // any other occurrence is at most widest_ bytes long.
    const std::size_t from = windows || begin < widest_ ? begin : begin - widest_;
    auto it = std::partition_point(all.begin(), all.end(), [&](const Hit& hit) {
      return windows ? hit.end <= from : hit.first < from;
    });
    for (; it != all.end() && it->first < end; ++it) {
      const Hit& hit = *it;
      if (hit.end <= begin) continue;
      if (windows) {
        // A merged hit keeps the occurrences that lie in the stretch.
        const std::size_t first = std::max<std::size_t>(hit.first, begin);
        const std::size_t last_end = std::min<std::size_t>(hit.end, end);
        out.push_back(MakeHit(first - begin,
                              std::clamp<std::size_t>(hit.last, first, last_end) - begin,
                              last_end - begin));
      } else {
        // Any other occurrence belongs to the stretch only when wholly inside.
        if (hit.end > end || hit.last < begin) continue;
        const std::size_t first = std::max<std::size_t>(hit.first, begin);
        out.push_back(MakeHit(first - begin, hit.last - begin, hit.end - begin));
      }
    }
    offsets[pattern + 1] = static_cast<std::uint32_t>(out.size());
    filled = pattern + 1;
  }
  std::fill(offsets.begin() + static_cast<std::ptrdiff_t>(filled) + 1, offsets.end(),
            static_cast<std::uint32_t>(out.size()));
}

}  // namespace tarn::clean
