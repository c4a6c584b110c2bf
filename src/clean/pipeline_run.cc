// SPDX-License-Identifier: MIT
// The pipeline's run: the text staged from stage to stage with its witness
// hits, and what each step does to it (Pipeline::Run, Clean, RunStage).
// Assembling and loading a pipeline is in pipeline.cc, compiling one at run
// time in pipeline_compile.cc.
#include <array>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "clean/matching.h"
#include "clean/pipeline.h"
#include "clean/randomness.h"
#include "clean/searcher.h"
#include "clean/secret_lines.h"
#include "clean/url_redaction.h"
#include "common/ascii.h"
#include "common/utf8.h"

namespace tarn::clean {

// The text as it passes from stage to stage. A stage writes its output into
// the spare of two buffers, which are reused from stage to stage, so a long
// text is not allocated and faulted in anew for every pass; a stage that
// changes nothing leaves the current text where it is, uncopied.
//
// It also keeps the witness hits of the current text: scanned when a stage
// first asks, moved along with the edits of a stage that reports them, and
// dropped (to be scanned again on the next request) by any other change.
// The hits are those of one segment of the patterns: a stage of a later
// segment has the text scanned afresh for its own.
class StagedText {
 public:
  StagedText(const WitnessScanner& scanner, std::string_view input)
      : scanner_(scanner), current_(input) {}

  std::string_view current() const { return current_; }

  // The searcher of the current text for the stage: guided by the witness
  // hits of its segment, or over the whole text when the scanner failed.
  Searcher Search(const CompiledStage& stage) {
    if (hits_state_ != HitsState::kNone && stage.segment != segment_) {
      hits_state_ = HitsState::kNone;
    }
    if (hits_state_ == HitsState::kNone) {
      segment_ = stage.segment;
      hits_state_ = scanner_.Scan(current_, hits_, stage.patterns.front().index)
                        ? HitsState::kValid
                        : HitsState::kFailed;
    }
    return hits_state_ == HitsState::kValid ? Searcher(scanner_, &hits_) : Searcher();
  }

  // Runs stage(current, spare), which returns whether it wrote a changed
  // text into spare.
  template <typename Stage>
  void Apply(Stage&& stage) {
    std::string& spare = buffers_[spare_];
    if (!stage(current_, spare)) return;
    Replace(spare);
    if (hits_state_ == HitsState::kValid) hits_state_ = HitsState::kNone;
  }

  // Runs edit(current, spare, edits) as the work of stage: edit returns
  // whether it wrote a changed text into spare, and lists every replacement
  // it made, in order, into edits unless that is null. The hits of the
  // stages after it follow the edits, the others are dropped. Edits are
  // listed only when there are hits that follow them.
  template <typename EditText>
  void ApplyEditing(const CompiledStage& stage, EditText&& edit) {
    std::string& spare = buffers_[spare_];
    const std::size_t live_from = stage.later_patterns;
    const bool follow =
        hits_state_ == HitsState::kValid && scanner_.HasWitnessesFrom(hits_, live_from);
    edits_.clear();
    if (!edit(current_, spare, follow ? &edits_ : nullptr)) return;
    Replace(spare);
    if (hits_state_ == HitsState::kValid && !scanner_.Update(current_, edits_, hits_, live_from)) {
      hits_state_ = HitsState::kFailed;
    }
  }

  // Narrows the current text to a part of itself.
  void Narrow(std::string_view part) {
    if (part.data() != current_.data() && hits_state_ == HitsState::kValid) {
      hits_state_ = HitsState::kNone;
    }
    current_ = part;
  }

 private:
  enum class HitsState { kNone, kValid, kFailed };

  void Replace(const std::string& spare) {
    current_ = spare;
    spare_ ^= 1;
  }

  const WitnessScanner& scanner_;
  std::array<std::string, 2> buffers_;
  std::size_t spare_ = 0;
  std::string_view current_;
  WitnessHits hits_;
  HitsState hits_state_ = HitsState::kNone;
  std::size_t segment_ = 0;  // the segment of the hits, once scanned
  std::vector<Edit> edits_;
};

namespace {

// The kind of an image reference, which names no kind of its own.
constexpr std::string_view kImageKind = "image";

// Every CR LF pair, then every remaining CR, becomes one LF. A single pass
// does both: a CR is written as LF and swallows the LF right after it.
bool NormaliseLineEnds(std::string_view text, std::string& out) {
  std::size_t cr = text.find('\r');
  if (cr == std::string_view::npos) return false;
  out.clear();
  out.reserve(text.size());
  std::size_t copied = 0;
  for (; cr != std::string_view::npos; cr = text.find('\r', copied)) {
    out.append(text.substr(copied, cr - copied));
    out.push_back('\n');
    copied = cr + 1;
    if (copied < text.size() && text[copied] == '\n') ++copied;
  }
  out.append(text.substr(copied));
  return true;
}

bool IsPrompt(std::string_view text) {
  for (const std::string_view prefix : kPromptPrefixes) {
    if (text.starts_with(prefix)) return true;
  }
  return false;
}

// The kind word of attachment markers, lower-cased, asked of the asset
// pattern on the marker alone: the marker pattern has no anchors or
// boundaries, so the marker matches by itself exactly as it did in place,
// and the group costs nothing on the rest of the text. A text that repeats
// a few markers many times asks the pattern once for each: the last few
// short markers are kept with their kinds.
class AssetKinds {
 public:
  explicit AssetKinds(const CompiledPattern& asset) : asset_(asset) {}

  // Appends the kind word of marker to out.
  void AppendKindOf(std::string_view marker, std::string& out) {
    for (const Known& known : known_) {
      if (known.marker == marker) {
        out += known.kind;
        return;
      }
    }
    const std::string kind = KindOf(marker);
    out += kind;
    if (marker.size() > kLongestKept) return;
    if (known_.size() < kKept) {
      known_.push_back({std::string(marker), kind});
    } else {
      known_[next_] = {std::string(marker), kind};
      next_ = (next_ + 1) % kKept;
    }
  }

 private:
  static constexpr std::size_t kKept = 4;
  static constexpr std::size_t kLongestKept = 96;

  struct Known {
    std::string marker;
    std::string kind;
  };

  std::string KindOf(std::string_view marker) const {
    std::array<re2::StringPiece, 2> groups;
    std::string_view kind = kImageKind;
    if (asset_.re->Match(re2::StringPiece(marker.data(), marker.size()), 0, marker.size(),
                         RE2::ANCHOR_BOTH, groups.data(), static_cast<int>(groups.size())) &&
        groups[1].data() != nullptr) {
      kind = std::string_view(groups[1].data(), groups[1].size());
    }
    // The kind words hold no letter whose case variants leave ASCII, so
    // lower-casing ASCII letters lower-cases the whole word.
    std::string lower;
    for (const char c : kind) lower.push_back(ascii::ToLower(c));
    return lower;
  }

  const CompiledPattern& asset_;
  std::vector<Known> known_;
  std::size_t next_ = 0;  // the kept marker to give up next, once all are kept
};

// Whether a phone-like run is one of the two numeric date shapes, which
// are shared freely and say nothing about a person.
bool IsDate(const CompiledPattern& date, std::string_view run) {
  if (!MayMatch(run, date.row->required)) return false;
  return date.re->Match(re2::StringPiece(run.data(), run.size()), 0, run.size(), RE2::ANCHOR_BOTH,
                        nullptr, 0);
}

// Replaces every random-looking run that lies on a line holding a
// credential word or on the line right after one ("my token:" and the token
// pasted below it, a YAML key and its list). Random-looking runs are rare,
// so the runs are found first (by a byte scan equal to the stage's run
// pattern) and the words looked for only around them:
// on the run's line and the one before it, once per line. Line ends are
// looked for forward from the run and back only to the line judged last,
// so a long line costs one scan however many runs it holds.
bool RedactNearCredentialWords(const CompiledStage& stage, std::string_view text,
                               std::int64_t& count, std::string& out, std::vector<Edit>* edits) {
  // Only a match is asked of the word pattern, never where it starts, and
  // only once a random-looking run turns up: most texts never build it.
  const LazyRegex& word = stage.patterns[0].re;
  const re2::StringPiece whole(text.data(), text.size());
  auto for_each = [&](auto&& fn) {
    bool judged = false;         // whether a line has been judged yet
    std::size_t judged_end = 0;  // the end of the line judged last (its line feed)
    bool near_word = false;      // that line's judgement
    ForEachLetterDigitRun(text, kShortestRandomRun, [&](const Match& r) {
      if (!LooksRandom(text.substr(r.begin, r.end - r.begin))) return;
      if (!judged || r.begin > judged_end) {
        const std::size_t line = LineStart(text, r.begin, judged ? judged_end : 0);
        const std::size_t before = line == 0 ? 0 : LineStart(text, line - 1);
        judged_end = LineEnd(text, r.begin);
        judged = true;
        near_word = word->Match(whole, before, judged_end, RE2::UNANCHORED, nullptr, 0);
      }
      if (near_word) fn(r);
    });
  };
  return ReplaceFoundWithInto(for_each, text, stage.patterns[1].row->placeholder, &count, out,
                              edits);
}

// The matches of one pattern, asked for in text order: the leftmost match
// that starts at or after a given offset, as a search of the whole text from
// there finds it, searched only where the pattern's witness hits allow one
// (see Searcher::ForEachMatch). The answer to one question is kept for the next,
// which it answers too while it starts no earlier than asked.
class NextMatchFinder {
 public:
  NextMatchFinder(const CompiledPattern& pattern, const Searcher& searcher, std::string_view text)
      : pattern_(pattern), text_(text), whole_(text.data(), text.size()) {
    // A pattern searched anywhere whose search is not set up yet is asked
    // first whether it matches at all (see Searcher::HoldsMatch).
    const bool anywhere = !searcher.guided() || pattern.plan.mode != SearchMode::kAtWitness;
    if (!searcher.MayMatch(pattern, text) ||
        (anywhere && !pattern.re.ReadyForSearch() && !searcher.HoldsMatch(pattern, text))) {
      exhausted_ = true;
      return;
    }
    if (!searcher.guided() || pattern.plan.mode == SearchMode::kEverywhere) return;
    mode_ = pattern.plan.mode;
    const std::span<const Hit> found = searcher.HitsOf(pattern);
    if (mode_ == SearchMode::kWindows) {
      prefilter_internal::ForEachWindowRegion(
          pattern.plan, found, text,
          [&](const prefilter_internal::Region& region) { regions_.push_back(region); });
    } else {
      // Candidate starts: the union of the hits' start ranges, in order.
      for (const Hit& hit : found) {
        if (!ranges_.empty() && hit.first <= ranges_.back().second + 1) {
          ranges_.back().second = std::max<std::size_t>(ranges_.back().second, hit.last);
        } else {
          ranges_.emplace_back(hit.first, hit.last);
        }
      }
    }
    exhausted_ = ranges_.empty() && regions_.empty();
  }

  // The leftmost match starting at or after from, if any. Calls come with
  // from never decreasing.
  std::optional<Match> From(std::size_t from) {
    if (kept_ && kept_->begin >= from) return kept_;
    kept_.reset();
    if (!exhausted_) kept_ = Search(from);
    if (!kept_) exhausted_ = true;
    return kept_;
  }

 private:
  std::optional<Match> Found(const re2::StringPiece& found) const {
    const auto begin = static_cast<std::size_t>(found.data() - text_.data());
    return Match{begin, begin + found.size()};
  }

  // Searches text[begin, end) for the leftmost match.
  bool SearchAnywhere(std::size_t begin, std::size_t end, re2::StringPiece& found) {
    return pattern_.re.ForSearch().Match(whole_, begin, end, RE2::UNANCHORED, &found, 1);
  }

  std::optional<Match> Search(std::size_t from) {
    re2::StringPiece found;
    switch (mode_) {
      case SearchMode::kEverywhere:
        if (from <= text_.size() && SearchAnywhere(from, text_.size(), found)) return Found(found);
        return std::nullopt;
      case SearchMode::kWindows:
        // No match starts after a region's last witness occurrence.
        for (; next_ < regions_.size(); ++next_) {
          const prefilter_internal::Region& region = regions_[next_];
          const std::size_t start = std::max(from, region.begin);
          if (start < region.end && start <= region.last_start &&
              prefilter_internal::LeftmostMatch(pattern_.re.ForSearch(), whole_, region, start,
                                                try_anchored_, found)) {
            return Found(found);
          }
        }
        return std::nullopt;
      case SearchMode::kAtWitness:
        for (; next_ < ranges_.size(); ++next_) {
          const auto [first, last] = ranges_[next_];
          for (std::size_t start = std::max(from, first); start <= last && start < text_.size();
               ++start) {
            if (pattern_.plan.starts[text_[start]] &&
                pattern_.re->Match(whole_, start, text_.size(), RE2::ANCHOR_START, &found, 1)) {
              return Found(found);
            }
          }
        }
        return std::nullopt;
    }
    return std::nullopt;
  }

  const CompiledPattern& pattern_;
  std::string_view text_;
  re2::StringPiece whole_;
  SearchMode mode_ = SearchMode::kEverywhere;
  std::vector<prefilter_internal::Region> regions_;  // of a search in windows
  bool try_anchored_ = true;  // of a search in windows, see prefilter_internal::LeftmostMatch
  std::vector<std::pair<std::size_t, std::size_t>> ranges_;  // start ranges, of one at witnesses
  std::size_t next_ = 0;  // the first region or range not yet passed
  std::optional<Match> kept_;
  bool exhausted_ = false;
};

// Replaces the matches of any of the stage's patterns as one pass of their
// union, in row order, would find them: each time the earliest match of any
// pattern from where the last replacement ended, the first pattern winning
// among those that match at the same start, with that pattern's extent (the
// union's leftmost-first match takes the first alternative that matches at
// its start), and that pattern's placeholder. Each pattern is searched on
// its own, in the windows of its own witnesses: a union of many bounded
// repetitions costs RE2 far more per match than its parts do.
bool ReplaceLeftmostOfAny(const CompiledStage& stage, const Searcher& searcher,
                          std::string_view text, std::int64_t& count, std::string& out,
                          std::vector<Edit>* edits) {
  std::vector<NextMatchFinder> finders;
  finders.reserve(stage.patterns.size());
  for (const CompiledPattern& pattern : stage.patterns) {
    finders.emplace_back(pattern, searcher, text);
  }
  std::size_t which = 0;  // the pattern of the match being replaced
  auto for_each = [&](auto&& fn) {
    for (std::size_t pos = 0; pos <= text.size();) {
      std::optional<Match> earliest;
      for (std::size_t i = 0; i < finders.size(); ++i) {
        const std::optional<Match> m = finders[i].From(pos);
        if (m && (!earliest || m->begin < earliest->begin)) {
          earliest = m;
          which = i;
        }
      }
      if (!earliest) return;
      fn(*earliest);
      pos = earliest->end > earliest->begin ? earliest->end : earliest->end + 1;
    }
  };
  return ReplaceFoundInto(
      for_each, text, out,
      [&](std::string& buffer, std::string_view, const Match&) {
        buffer.append(stage.patterns[which].row->placeholder);
        ++count;
      },
      edits);
}

// The value of the match m of re in text (see Step::kReplaceValue): the
// first group that took part, asked for on the match's own extent with the
// whole text as context, where the match takes the same path as it did in
// the search; the whole match when no group took part.
Match ValueOf(const RE2& re, std::string_view text, const Match& m,
              std::vector<re2::StringPiece>& groups) {
  if (groups.empty()) groups.resize(static_cast<std::size_t>(re.NumberOfCapturingGroups()) + 1);
  const re2::StringPiece whole(text.data(), text.size());
  if (!re.Match(whole, m.begin, m.end, RE2::ANCHOR_BOTH, groups.data(),
                static_cast<int>(groups.size()))) {
    return m;  // unreachable: the pattern matched here
  }
  for (std::size_t g = 1; g < groups.size(); ++g) {
    if (groups[g].data() == nullptr) continue;
    const auto begin = static_cast<std::size_t>(groups[g].data() - text.data());
    return {begin, begin + groups[g].size()};
  }
  return m;
}

// ReplaceFoundInto over the matches of pattern, as Searcher::ForEachMatch finds
// them.
template <typename Fn>
bool ReplaceMatchesOf(const CompiledPattern& pattern, const Searcher& searcher,
                      std::string_view text, std::string& out, std::vector<Edit>* edits,
                      Fn&& replace) {
  return ReplaceFoundInto([&](auto&& fn) { searcher.ForEachMatch(pattern, text, fn); }, text, out,
                          replace, edits);
}

}  // namespace

bool Pipeline::Run(const CompiledStage& stage, StagedText& staged, const RE2* literals,
                   Report& report) const {
  const StageRow& row = *stage.row;
  std::int64_t& count = CounterOf(report, row.counter);
  switch (row.step) {
    case Step::kLineEnds:
      staged.Apply(NormaliseLineEnds);
      staged.Narrow(utf8::TrimWhiteSpace(staged.current()));
      return true;
    case Step::kReplace: {
      const CompiledPattern& pattern = stage.patterns[0];
      const Searcher searcher = staged.Search(stage);
      staged.ApplyEditing(stage, [&](std::string_view current, std::string& out,
                                     std::vector<Edit>* edits) {
        return ReplaceFoundWithInto([&](auto&& fn) { searcher.ForEachMatch(pattern, current, fn); },
                                    current, pattern.row->placeholder, &count, out, edits);
      });
      return true;
    }
    case Step::kReplaceValue: {
      const CompiledPattern& pattern = stage.patterns[0];
      const Searcher searcher = staged.Search(stage);
      std::vector<re2::StringPiece> groups;
      staged.ApplyEditing(
          stage, [&](std::string_view current, std::string& out, std::vector<Edit>* edits) {
            return ReplaceFoundWithInto(
                [&](auto&& fn) {
                  searcher.ForEachMatch(pattern, current, [&](const Match& m) {
                    fn(ValueOf(*pattern.re, current, m, groups));
                  });
                },
                current, pattern.row->placeholder, &count, out, edits);
          });
      return true;
    }
    case Step::kReplaceLeftmost: {
      const Searcher searcher = staged.Search(stage);
      staged.ApplyEditing(
          stage, [&](std::string_view current, std::string& out, std::vector<Edit>* edits) {
            return ReplaceLeftmostOfAny(stage, searcher, current, count, out, edits);
          });
      return true;
    }
    case Step::kPromptDrop:
      // Judged on the text as the block removal left it: a line end or
      // space that a removed block leaves in front keeps the text.
      return !IsPrompt(staged.current());
    case Step::kAssets: {
      const Searcher searcher = staged.Search(stage);
      AssetKinds kinds(stage.patterns[0]);
      staged.ApplyEditing(
          stage, [&](std::string_view current, std::string& out, std::vector<Edit>* edits) {
            return ReplaceMatchesOf(
                stage.patterns[0], searcher, current, out, edits,
                [&](std::string& buffer, std::string_view whole, const Match& m) {
                  buffer.append(row.placeholder);
                  kinds.AppendKindOf(whole.substr(m.begin, m.end - m.begin), buffer);
                  buffer.push_back(']');
                  ++count;
                });
          });
      return true;
    }
    case Step::kLiterals:
      if (literals == nullptr) return true;
      staged.ApplyEditing(
          stage, [&](std::string_view current, std::string& out, std::vector<Edit>* edits) {
            return ReplaceFoundWithInto([&](auto&& fn) { ForEachMatch(*literals, current, fn); },
                                        current, row.placeholder, &count, out, edits);
          });
      return true;
    case Step::kSecretLines: {
      const Searcher searcher = staged.Search(stage);
      staged.ApplyEditing(
          stage, [&](std::string_view current, std::string& out, std::vector<Edit>* edits) {
            return redactLinesInto(stage, current, searcher, report, out, edits);
          });
      return true;
    }
    case Step::kPhones: {
      const Searcher searcher = staged.Search(stage);
      staged.ApplyEditing(
          stage, [&](std::string_view current, std::string& out, std::vector<Edit>* edits) {
            return ReplaceMatchesOf(
                stage.patterns[0], searcher, current, out, edits,
                [&](std::string& buffer, std::string_view whole, const Match& m) {
                  const std::string_view run = whole.substr(m.begin, m.end - m.begin);
                  if (IsDate(stage.patterns[1], run)) {
                    buffer.append(run);
                    return;
                  }
                  buffer.append(stage.patterns[0].row->placeholder);
                  ++count;
                });
          });
      return true;
    }
    case Step::kURLs: {
      const Searcher searcher = staged.Search(stage);
      staged.ApplyEditing(
          stage, [&](std::string_view current, std::string& out, std::vector<Edit>* edits) {
            return cleanURLsInto(stage, current, searcher, report, out, edits);
          });
      return true;
    }
    case Step::kNearCredentialWord:
      staged.ApplyEditing(
          stage, [&](std::string_view current, std::string& out, std::vector<Edit>* edits) {
            return RedactNearCredentialWords(stage, current, count, out, edits);
          });
      return true;
    case Step::kTrim:
      staged.Narrow(utf8::TrimWhiteSpace(staged.current()));
      return true;
  }
  return true;
}

Result<std::string> Pipeline::Clean(std::string_view text, const RE2* literals,
                                    Report& report) const {
  StagedText staged(*scanner_, text);
  bool kept = true;
  for (const CompiledStage& stage : stages_) {
    if (!Run(stage, staged, literals, report)) {
      kept = false;
      break;
    }
  }
  if (broken_.load(std::memory_order_relaxed)) return Failed(BuildFailure());
  return kept ? std::string(staged.current()) : std::string();
}

std::string Pipeline::RunStage(std::size_t index, std::string_view text, const RE2* literals,
                               Report& report) const {
  StagedText staged(*scanner_, text);
  if (!Run(stages_[index], staged, literals, report)) return std::string();
  return std::string(staged.current());
}

}  // namespace tarn::clean
