// SPDX-License-Identifier: MIT
#include "clean/secret_lines.h"

#include <re2/re2.h>

#include <array>
#include <cstddef>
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

// End (offset of its line feed, or the text's size) of the line that begins
// at begin.
std::size_t LineEnd(std::string_view text, std::size_t begin) {
  const std::size_t end = text.find('\n', begin);
  return end == std::string_view::npos ? text.size() : end;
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

}  // namespace

bool redactLinesInto(const Pipeline& pipeline, std::string_view text, Report& report,
                     std::string& out) {
  const std::int64_t before = report.Redactions;
  const std::string_view placeholder = pipeline.secret_assignment().row->placeholder;
  LineMatcher assignment(*pipeline.secret_assignment().re, text);
  LineMatcher flag(*pipeline.secret_flag().re, text);
  out.clear();
  out.reserve(text.size());
  std::size_t begin = 0;
  while (true) {
    std::size_t end = LineEnd(text, begin);
    const std::string_view line = text.substr(begin, end - begin);
    if (begin > 0) out.push_back('\n');
    if (assignment.Matches(begin, end) || flag.Matches(begin, end)) {
      ++report.Redactions;
      out.append(placeholder);
      end = SkipContinuation(text, line, end);
    } else {
      out.append(line);
    }
    if (end == text.size()) break;
    begin = end + 1;
  }
  return report.Redactions != before;
}

std::string redactLines(std::string_view text, Report& report) {
  const Result<const Pipeline*> pipeline = PreparePipeline(RuleSet::kStandard);
  if (!pipeline) return std::string();
  std::string out;
  redactLinesInto(**pipeline, text, report, out);
  return out;
}

}  // namespace tarn::clean
