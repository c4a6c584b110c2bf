// SPDX-License-Identifier: MIT
#include "clean/secret_lines.h"

#include <re2/re2.h>

#include <algorithm>
#include <array>
#include <cstddef>
#include <span>
#include <string>
#include <string_view>

#include "clean/matching.h"
#include "common/utf8.h"

namespace tarn::clean {
namespace {

// Endings of the trimmed line that open a value continued on later lines.
// The two sets share no ending, so a line opens at most one kind.
constexpr std::array<std::string_view, 6> kBlockScalarEndings = {"|", ">", "|-", ">-", "|+", ">+"};
constexpr std::array<std::string_view, 5> kAssignmentEndings = {":", "=", "\\", "[", "{"};

enum class Opener { kNone, kBlockScalar, kAssignment };

bool EndsWithAny(std::string_view text, const auto& endings) {
  for (const std::string_view ending : endings) {
    if (text.ends_with(ending)) return true;
  }
  return false;
}

Opener OpenerOf(std::string_view line) {
  const std::string_view trimmed = utf8::TrimWhiteSpace(line);
  if (EndsWithAny(trimmed, kBlockScalarEndings)) return Opener::kBlockScalar;
  if (EndsWithAny(trimmed, kAssignmentEndings)) return Opener::kAssignment;
  return Opener::kNone;
}

// Tells, for lines asked about in text order, whether one secret pattern
// matches a line taken as a text of its own (so ^ holds at its start).
//
// Searching each line separately costs a pattern call per line; instead one
// search of the whole text finds the next line worth a look. This is exact
// because every match inside a line is also a match of the whole text,
// starting at the same byte or, where it used ^, at the line feed before the
// line: in both patterns ^ is one alternative of the first step, whose other
// alternative accepts a line feed, and nothing else looks beyond the bytes a
// match consumes (no $, no \b). So the leftmost
// whole-text match from the line feed before a line starts no later than any
// match in that line or a later one, and every line before its start cannot
// match. Conversely, a whole-text match that ends inside the line it starts
// in (a start on the line feed before counts as that line) is a match of the
// line alone. Only a match that runs past the line's end, through white space
// across line feeds, needs the line searched on its own.
//
// Each search starts after the line that the previous one pointed at, and
// matches that cross a line feed go on across white space only, so the
// searches together read the text a bounded number of times.
class LineMatcher {
 public:
  LineMatcher(const RE2& re, std::string_view text) : re_(re), text_(text) {}

  // Whether re matches text[begin, end). Calls must come in text order.
  bool Matches(std::size_t begin, std::size_t end) {
    // The line feed before the line stands in for ^ in the whole text.
    const std::size_t from = begin == 0 ? 0 : begin - 1;
    if (!exhausted_ && (!searched_ || next_.begin < from)) SearchFrom(from);
    if (exhausted_ || next_.begin >= end) return false;
    if (next_.end <= end) return true;
    const re2::StringPiece line(text_.data() + begin, end - begin);
    return re_.Match(line, 0, line.size(), RE2::UNANCHORED, nullptr, 0);
  }

 private:
  void SearchFrom(std::size_t from) {
    const re2::StringPiece whole(text_.data(), text_.size());
    re2::StringPiece found;
    if (!re_.Match(whole, from, text_.size(), RE2::UNANCHORED, &found, 1)) {
      exhausted_ = true;
      return;
    }
    const auto begin = static_cast<std::size_t>(found.data() - text_.data());
    next_ = Match{begin, begin + found.size()};
    searched_ = true;
  }

  const RE2& re_;
  std::string_view text_;
  Match next_{0, 0};        // leftmost whole-text match from the last search
  bool searched_ = false;   // next_ holds a match
  bool exhausted_ = false;  // no match from the last search onwards
};

// Swallows the lines that continue the value opened by the redacted line that
// ends at end, and returns the end of the last line swallowed (end itself when
// none is). Blank lines always go; a line indented no deeper than the opener
// ends the value, except the first non-blank line after an assignment opener,
// which is the value itself.
std::size_t SkipContinuation(std::string_view text, std::string_view opener_line, std::size_t end) {
  const Opener opener = OpenerOf(opener_line);
  if (opener == Opener::kNone) return end;
  const std::size_t indent = utf8::LeadingWhiteSpaceBytes(opener_line);
  bool pending = opener == Opener::kAssignment;
  while (end < text.size()) {
    const std::size_t next_begin = end + 1;
    const std::size_t next_end = LineEnd(text, next_begin);
    const std::string_view next = text.substr(next_begin, next_end - next_begin);
    const std::size_t next_indent = utf8::LeadingWhiteSpaceBytes(next);
    const bool blank = next_indent == next.size();
    if (!blank && next_indent <= indent && !pending) break;
    if (!blank) pending = false;
    end = next_end;
  }
  return end;
}

// Walks the lines that may match, in order: next(from) gives the start of
// the first such line at or after from (a line start), or npos; matches(begin,
// end) judges one. A line that matches, with the value block it opens,
// becomes the placeholder.
template <typename Next, typename Matches>
bool RedactLines(std::string_view text, std::string_view placeholder, Next&& next,
                 Matches&& matches, Report& report, std::string& out, std::vector<Edit>* edits) {
  std::size_t copied = 0;
  bool redacted = false;
  std::size_t from = 0;
  while (from <= text.size()) {
    const std::size_t begin = next(from);
    if (begin == std::string_view::npos) break;
    std::size_t end = LineEnd(text, begin);
    if (!matches(begin, end)) {
      from = end + 1;
      continue;
    }
    if (!redacted) {
      out.clear();
      out.reserve(text.size());
    }
    redacted = true;
    ++report.Redactions;
    MakeRoom(out, begin - copied + placeholder.size(), text.size());
    out.append(text.substr(copied, begin - copied));
    out.append(placeholder);
    end = SkipContinuation(text, text.substr(begin, end - begin), end);
    if (edits != nullptr) edits->push_back({begin, end, placeholder.size()});
    copied = end;
    from = end + 1;
  }
  if (redacted) out.append(text.substr(copied));
  return redacted;
}

// The witness hits of one pattern searched in windows, read in text order.
// Such hits do not overlap, so their ends rise with their starts; a hit
// stands for occurrences somewhere in [first, end), perhaps on more than one
// line, so a line is a candidate when it meets a hit anywhere.
class HitCursor {
 public:
  explicit HitCursor(std::span<const Hit> hits) : hits_(hits) {}

  // The first offset at or after from that a hit covers, or npos; from only
  // grows from call to call.
  std::size_t NextFrom(std::size_t from) {
    while (next_ < hits_.size() && hits_[next_].end <= from) ++next_;
    return next_ < hits_.size() ? std::max<std::size_t>(hits_[next_].first, from)
                                : std::string_view::npos;
  }

  // Whether a hit meets [begin, end).
  bool Meets(std::size_t begin, std::size_t end) {
    const std::size_t at = NextFrom(begin);
    return at != std::string_view::npos && at < end;
  }

 private:
  std::span<const Hit> hits_;
  std::size_t next_ = 0;
};

}  // namespace

bool redactLinesInto(const CompiledStage& stage, std::string_view text, const Searcher& searcher,
                     Report& report, std::string& out, std::vector<Edit>* edits) {
  const CompiledPattern& assignment_pattern = stage.patterns[0];
  const CompiledPattern& flag_pattern = stage.patterns[1];
  const std::string_view placeholder = assignment_pattern.row->placeholder;
  const bool hinted = searcher.guided() && assignment_pattern.plan.mode == SearchMode::kWindows &&
                      flag_pattern.plan.mode == SearchMode::kWindows;
  if (!hinted) {
    if (!MayMatch(text, assignment_pattern.row->required) &&
        !MayMatch(text, flag_pattern.row->required)) {
      return false;
    }
    LineMatcher assignment(assignment_pattern.re.ForSearch(), text);
    LineMatcher flag(flag_pattern.re.ForSearch(), text);
    return RedactLines(
        text, placeholder, [](std::size_t from) { return from; },
        [&](std::size_t begin, std::size_t end) {
          return assignment.Matches(begin, end) || flag.Matches(begin, end);
        },
        report, out, edits);
  }
  // Every match holds a witness, and a match of a line alone lies in that
  // line: a line without a witness cannot match, and one with a witness is
  // judged as a text of its own, which is what matching means here.
  // A pattern whose required literal the text lacks has no candidate line,
  // whatever its witnesses say (a flag's "--" is rarer than its words).
  auto candidates = [&](const CompiledPattern& pattern) {
    return MayMatch(text, pattern.row->required) ? searcher.HitsOf(pattern)
                                                 : std::span<const Hit>();
  };
  const std::span<const Hit> assignment_hits = candidates(assignment_pattern);
  const std::span<const Hit> flag_hits = candidates(flag_pattern);
  HitCursor assignment(assignment_hits);
  HitCursor flag(flag_hits);
  HitCursor assignment_next(assignment_hits);
  HitCursor flag_next(flag_hits);
  // A line that holds none of the pattern's required literals cannot
  // match either: a line with a credential word and no ':', '=' or "--" is
  // not searched.
  auto line_matches = [&](const CompiledPattern& pattern, HitCursor& cursor, std::size_t begin,
                          std::size_t end) {
    if (!cursor.Meets(begin, end)) return false;
    const std::string_view line = text.substr(begin, end - begin);
    if (!MayMatch(line, pattern.row->required)) return false;
    return pattern.re.ForSearch().Match(re2::StringPiece(line.data(), line.size()), 0, line.size(),
                                        RE2::UNANCHORED, nullptr, 0);
  };
  return RedactLines(
      text, placeholder,
      [&](std::size_t from) {
        const std::size_t at = std::min(assignment_next.NextFrom(from), flag_next.NextFrom(from));
        return at == std::string_view::npos ? at : LineStart(text, at, from);
      },
      [&](std::size_t begin, std::size_t end) {
        return line_matches(assignment_pattern, assignment, begin, end) ||
               line_matches(flag_pattern, flag, begin, end);
      },
      report, out, edits);
}

std::string redactLines(std::string_view text, Report& report) {
  const Result<const Pipeline*> pipeline = PreparePipeline(RuleSet::kStandard);
  if (!pipeline) return std::string();
  std::string out;
  const CompiledStage* stage = (*pipeline)->StageOf(Step::kSecretLines);
  if (stage == nullptr || !redactLinesInto(*stage, text, Searcher(), report, out)) {
    return std::string(text);
  }
  return out;
}

}  // namespace tarn::clean
