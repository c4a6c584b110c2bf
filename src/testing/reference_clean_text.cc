// SPDX-License-Identifier: MIT
#include "testing/reference_clean_text.h"

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "clean/url_parse.h"
#include "common/utf8.h"

namespace tarn::testing {

// Whether a run of ASCII letters and digits looks generated, judged as the
// extended rules define it: at least 16 long; a digit and a letter in it;
// at least one class segment (digits, capitals, small letters; a capital
// followed by a small letter goes on in the same segment) per four
// characters; at least 3.2 bits of Shannon entropy per character, summed
// over the distinct bytes in ascending order; and its word-like segments
// (three or more letters, not starting with a digit, at least one vowel in
// four) covering less than three fifths of it.
bool ReferenceLooksRandom(std::string_view run) {
  if (run.size() < 16) return false;
  const auto is_digit = [](char c) { return c >= '0' && c <= '9'; };
  const auto is_upper = [](char c) { return c >= 'A' && c <= 'Z'; };
  const auto class_of = [&](char c) { return is_digit(c) ? 0 : is_upper(c) ? 1 : 2; };
  bool digit = false;
  bool letter = false;
  for (const char c : run) {
    if (is_digit(c))
      digit = true;
    else
      letter = true;
  }
  if (!digit || !letter) return false;

  std::vector<std::string_view> segments;
  std::size_t begin = 0;
  for (std::size_t i = 1; i <= run.size(); ++i) {
    const bool ends = i == run.size() || (class_of(run[i - 1]) != class_of(run[i]) &&
                                          !(class_of(run[i - 1]) == 1 && class_of(run[i]) == 2));
    if (!ends) continue;
    segments.push_back(run.substr(begin, i - begin));
    begin = i;
  }
  if (segments.size() * 4 < run.size()) return false;

  std::size_t wordlike = 0;
  for (const std::string_view segment : segments) {
    if (segment.size() < 3 || is_digit(segment[0])) continue;
    std::size_t vowels = 0;
    for (const char c : segment) {
      if (std::string_view("aeiouAEIOU").find(c) != std::string_view::npos) ++vowels;
    }
    if (vowels * 4 >= segment.size()) wordlike += segment.size();
  }
  if (wordlike * 5 >= run.size() * 3) return false;

  std::size_t counts[256] = {};
  for (const char c : run) ++counts[static_cast<unsigned char>(c)];
  double entropy = 0;
  for (const std::size_t n : counts) {
    if (n == 0) continue;
    const double p = static_cast<double>(n) / static_cast<double>(run.size());
    entropy -= p * std::log2(p);
  }
  return entropy >= 3.2;
}

namespace {

using clean::PatternRow;
using clean::Report;
using clean::RuleSet;
using clean::StageRow;
using clean::Step;

// The kind an image reference without a kind word of its own stands for.
constexpr std::string_view kImageReferenceKind = "image";
constexpr std::string_view kAssetClosing = "]";

// How often a URL's query or fragment is percent-decoded at most before it
// is judged: enough to see through a value that was encoded over and over.
constexpr int kMaxQueryDecodings = 4;

// U+FFFD, what a byte that begins no well-formed sequence decodes as.
constexpr std::string_view kReplacementCharacter = "\xEF\xBF\xBD";

// A pattern of the table, compiled here from its source.
struct ReferencePattern {
  const PatternRow* row;
  std::unique_ptr<const RE2> re;
};

struct ReferenceStage {
  const StageRow* row;
  std::vector<ReferencePattern> patterns;
};

// The stage table of a rule set with every pattern compiled from its source,
// and the one pattern that a later step borrows from an earlier stage: the
// secret-assignment test that also judges URL queries.
struct ReferenceTable {
  std::vector<StageRow> rows;
  std::vector<ReferenceStage> stages;
  const RE2* secret_assignment = nullptr;
  // Every pattern compiled and every step has the patterns it names; a
  // table that is not complete cleans nothing, the way the real pipeline
  // keeps nothing it could not clean.
  bool complete = true;
};

// How many patterns a step names, in the order it names them.
std::size_t PatternsNeeded(Step step) {
  switch (step) {
    case Step::kReplace:
    case Step::kAssets:
      return 1;  // the pattern; the asset marker with its kind as group 1
    case Step::kReplaceValue:
      return 1;  // the pattern, its value in the first group that takes part
    case Step::kReplaceLeftmost:
      return 1;  // one or more, each with its own placeholder
    case Step::kNearCredentialWord:
      return 2;  // the credential word; the run judged
    case Step::kSecretLines:
    case Step::kPhones:
      return 2;  // assignment and flag; phone and date
    case Step::kURLs:
      return 3;  // URL, quoted path, bare path with its lead as group 1
    case Step::kLineEnds:
    case Step::kPromptDrop:
    case Step::kLiterals:
    case Step::kTrim:
      break;
  }
  return 0;
}

RE2::Options PatternOptions() {
  RE2::Options options;
  options.set_log_errors(false);
  return options;
}

std::unique_ptr<const ReferenceTable> CompileTable(RuleSet rules) {
  auto table = std::make_unique<ReferenceTable>();
  table->rows = clean::StageTable(rules);
  table->stages.reserve(table->rows.size());
  for (const StageRow& row : table->rows) {
    ReferenceStage stage{&row, {}};
    for (const PatternRow& pattern : row.patterns) {
      auto re = std::make_unique<const RE2>(pattern.source, PatternOptions());
      if (!re->ok()) table->complete = false;
      stage.patterns.push_back({&pattern, std::move(re)});
    }
    if (stage.patterns.size() < PatternsNeeded(row.step)) table->complete = false;
    if (row.step == Step::kSecretLines && table->complete) {
      table->secret_assignment = stage.patterns[0].re.get();
    }
    table->stages.push_back(std::move(stage));
  }
  for (const ReferenceStage& stage : table->stages) {
    if (stage.row->step == Step::kURLs && table->secret_assignment == nullptr) {
      table->complete = false;
    }
  }
  return table;
}

const ReferenceTable& TableOf(RuleSet rules) {
  static const std::unique_ptr<const ReferenceTable> standard = CompileTable(RuleSet::kStandard);
  static const std::unique_ptr<const ReferenceTable> extended = CompileTable(RuleSet::kExtended);
  switch (rules) {
    case RuleSet::kStandard:
      break;
    case RuleSet::kExtended:
      return *extended;
  }
  return *standard;
}

std::string_view ViewOf(const re2::StringPiece& piece) { return {piece.data(), piece.size()}; }

// Replaces every match of re in text, leftmost first, left to right and
// without overlap, by what replacement makes of the match and its groups.
// Each search sees the whole text, so '^' and '\b' judge a match by what
// stands before it, not by where the previous match ended.
template <typename Replacement>
std::string ReplaceAll(std::string_view text, const RE2& re, int groups,
                       Replacement&& replacement) {
  std::string out;
  std::vector<re2::StringPiece> match(static_cast<std::size_t>(groups) + 1);
  std::size_t pos = 0;
  while (pos <= text.size() &&
         re.Match(text, pos, text.size(), RE2::UNANCHORED, match.data(), groups + 1)) {
    const auto start = static_cast<std::size_t>(match[0].data() - text.data());
    const std::size_t end = start + match[0].size();
    if (end == start) {
      // No pattern of the table matches the empty text; should one ever,
      // the empty match is passed over so that the walk still ends.
      if (start >= text.size()) break;
      out.append(text.substr(pos, start + 1 - pos));
      pos = start + 1;
      continue;
    }
    out.append(text.substr(pos, start - pos));
    out += replacement(match);
    pos = end;
  }
  if (pos < text.size()) out.append(text.substr(pos));
  return out;
}

// Every match of re replaced by placeholder, each counted once.
std::string ReplaceCounted(std::string_view text, const RE2& re, std::string_view placeholder,
                           std::int64_t& count) {
  return ReplaceAll(text, re, 0, [&](const std::vector<re2::StringPiece>&) {
    ++count;
    return std::string(placeholder);
  });
}

// Every occurrence of from replaced by to.
std::string ReplaceLiteral(std::string_view text, std::string_view from, std::string_view to) {
  std::string out;
  std::size_t pos = 0;
  for (std::size_t at = text.find(from); at != std::string_view::npos; at = text.find(from, pos)) {
    out.append(text.substr(pos, at - pos));
    out.append(to);
    pos = at + from.size();
  }
  out.append(text.substr(pos));
  return out;
}

std::string NormalizedLineEnds(std::string_view text) {
  return ReplaceLiteral(ReplaceLiteral(text, "\r\n", "\n"), "\r", "\n");
}

std::string Trimmed(std::string_view text) { return std::string(utf8::TrimWhiteSpace(text)); }

bool StartsWithPrompt(std::string_view text) {
  for (const std::string_view prefix : clean::kPromptPrefixes) {
    if (text.starts_with(prefix)) return true;
  }
  return false;
}

std::string AsciiLower(std::string_view text) {
  std::string out(text);
  for (char& c : out) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return out;
}

// Attachment markers become the asset placeholder around their kind.
std::string RewriteAssets(std::string_view text, const ReferenceStage& stage, std::int64_t& count) {
  const RE2& asset = *stage.patterns[0].re;
  return ReplaceAll(text, asset, 1, [&](const std::vector<re2::StringPiece>& match) {
    ++count;
    const std::string kind = match[1].data() != nullptr ? AsciiLower(ViewOf(match[1]))
                                                        : std::string(kImageReferenceKind);
    std::string out(stage.row->placeholder);
    out += kind;
    out += kAssetClosing;
    return out;
  });
}

// Secret lines.

std::vector<std::string_view> SplitLines(std::string_view text) {
  std::vector<std::string_view> lines;
  std::size_t start = 0;
  for (std::size_t at = text.find('\n'); at != std::string_view::npos;
       at = text.find('\n', start)) {
    lines.push_back(text.substr(start, at - start));
    start = at + 1;
  }
  lines.push_back(text.substr(start));
  return lines;
}

enum class Opener { kNone, kBlockScalar, kAssignment };

// What the end of a redacted line opens: a block scalar ('|' or '>' with an
// optional chomping '-' or '+'), a value on the following lines (':', '=',
// a shell continuation, an opened JSON object or array), or nothing.
Opener OpenerOf(std::string_view line) {
  const std::string_view trimmed = utf8::TrimWhiteSpace(line);
  if (trimmed.empty()) return Opener::kNone;
  if (trimmed.size() >= 2 && (trimmed.back() == '-' || trimmed.back() == '+')) {
    const char before = trimmed[trimmed.size() - 2];
    if (before == '|' || before == '>') return Opener::kBlockScalar;
  }
  switch (trimmed.back()) {
    case '|':
    case '>':
      return Opener::kBlockScalar;
    case ':':
    case '=':
    case '\\':
    case '[':
    case '{':
      return Opener::kAssignment;
    default:
      return Opener::kNone;
  }
}

bool IsBlank(std::string_view line) { return utf8::TrimWhiteSpace(line).empty(); }

struct SecretLineTests {
  const RE2& assignment;
  const RE2& flag;
};

// Each line is judged as a text of its own: nothing before or after it can
// make it match.
bool IsSecretLine(std::string_view line, const SecretLineTests& tests) {
  return RE2::PartialMatch(line, tests.assignment) || RE2::PartialMatch(line, tests.flag);
}

// The index of the last line that belongs to the value the line at opener
// opens; opener itself when nothing follows that belongs to it.
std::size_t LastContinuationLine(const std::vector<std::string_view>& lines, std::size_t opener,
                                 Opener kind) {
  const std::size_t indent = utf8::LeadingWhiteSpaceBytes(lines[opener]);
  // After an assignment the first non-blank line is its value, however it
  // is indented.
  bool value_pending = kind == Opener::kAssignment;
  std::size_t last = opener;
  while (last + 1 < lines.size()) {
    const std::string_view next = lines[last + 1];
    const bool blank = IsBlank(next);
    if (!blank && !value_pending && utf8::LeadingWhiteSpaceBytes(next) <= indent) break;
    ++last;
    if (!blank) value_pending = false;
  }
  return last;
}

std::string RedactSecretLines(std::string_view text, const SecretLineTests& tests,
                              std::string_view placeholder, std::int64_t& count) {
  const std::vector<std::string_view> lines = SplitLines(text);
  std::vector<std::string> out;
  for (std::size_t i = 0; i < lines.size(); ++i) {
    if (!IsSecretLine(lines[i], tests)) {
      out.emplace_back(lines[i]);
      continue;
    }
    ++count;
    out.emplace_back(placeholder);
    const Opener kind = OpenerOf(lines[i]);
    if (kind != Opener::kNone) i = LastContinuationLine(lines, i, kind);
  }
  std::string joined;
  for (std::size_t i = 0; i < out.size(); ++i) {
    if (i > 0) joined += '\n';
    joined += out[i];
  }
  return joined;
}

// Phone-like digit runs, dates excepted.
std::string RedactPhones(std::string_view text, const ReferenceStage& stage, std::int64_t& count) {
  const RE2& phone = *stage.patterns[0].re;
  const RE2& date = *stage.patterns[1].re;
  const std::string_view placeholder = stage.patterns[0].row->placeholder;
  return ReplaceAll(text, phone, 0, [&](const std::vector<re2::StringPiece>& match) {
    const std::string_view run = ViewOf(match[0]);
    if (RE2::PartialMatch(run, date)) return std::string(run);
    ++count;
    return std::string(placeholder);
  });
}

// URLs and local paths.

struct URLTests {
  const RE2& url;
  const RE2& quoted_path;
  const RE2& bare_path;
  const RE2& secret_assignment;
  std::string_view url_placeholder;
  std::string_view quoted_path_placeholder;
  std::string_view bare_path_placeholder;
};

// Whether a query or fragment text, decoded as far as it will go, holds a
// local path, an embedded URL, a secret name or an escape that does not
// decode.
bool UnsafePart(std::string_view part, const URLTests& tests) {
  std::string decoded(part);
  for (int round = 0; round < kMaxQueryDecodings; ++round) {
    std::optional<std::string> next = clean::QueryUnescape(decoded);
    if (!next) return true;
    if (*next == decoded) break;
    decoded = std::move(*next);
  }
  if (decoded.find('%') != std::string::npos) return true;
  // Decoding can leave bytes that form no character. Each is read as a
  // character of its own (the replacement character), as decoding reads it
  // everywhere else; left as it is, the pattern engine would match nothing
  // across it, and "/" followed by such a byte would not count as a path.
  const std::string readable = utf8::ReplaceIllFormed(decoded, kReplacementCharacter);
  return RE2::PartialMatch(readable, tests.bare_path) ||
         RE2::PartialMatch(readable, tests.secret_assignment);
}

bool UnsafeURL(std::string_view url, const URLTests& tests) {
  const std::optional<clean::ParsedURL> parsed = clean::ParseURL(url);
  if (!parsed) return true;
  if (parsed->has_user_info) return true;
  return UnsafePart(parsed->raw_query, tests) || UnsafePart(parsed->fragment, tests);
}

// Local paths in one stretch between URLs, the stretch taken as a text of
// its own: quoted paths first, quotes and all, then bare paths, whose lead
// character stays.
std::string CleanPaths(std::string_view stretch, const URLTests& tests, std::int64_t& count) {
  const std::string unquoted =
      ReplaceCounted(stretch, tests.quoted_path, tests.quoted_path_placeholder, count);
  return ReplaceAll(unquoted, tests.bare_path, 1, [&](const std::vector<re2::StringPiece>& match) {
    ++count;
    std::string out(ViewOf(match[1]));
    out += tests.bare_path_placeholder;
    return out;
  });
}

struct Span {
  std::size_t start;
  std::size_t end;
};

// Every URL of the text, found before anything is replaced.
std::vector<Span> FindURLs(std::string_view text, const RE2& url) {
  std::vector<Span> found;
  re2::StringPiece match;
  std::size_t pos = 0;
  while (pos < text.size() && url.Match(text, pos, text.size(), RE2::UNANCHORED, &match, 1)) {
    const auto start = static_cast<std::size_t>(match.data() - text.data());
    const std::size_t end = start + match.size();
    if (end == start) {  // never with the table's URL pattern; keeps the walk finite
      pos = start + 1;
      continue;
    }
    found.push_back({start, end});
    pos = end;
  }
  return found;
}

std::string CleanURLs(std::string_view text, const URLTests& tests, std::int64_t& count) {
  std::string out;
  std::size_t stretch_start = 0;
  for (const Span url : FindURLs(text, tests.url)) {
    out += CleanPaths(text.substr(stretch_start, url.start - stretch_start), tests, count);
    const std::string_view matched = text.substr(url.start, url.end - url.start);
    if (UnsafeURL(matched, tests)) {
      ++count;
      out += tests.url_placeholder;
    } else {
      out += matched;
    }
    stretch_start = url.end;
  }
  out += CleanPaths(text.substr(stretch_start), tests, count);
  return out;
}

URLTests URLTestsOf(const ReferenceStage& stage, const ReferenceTable& table) {
  return {*stage.patterns[0].re,
          *stage.patterns[1].re,
          *stage.patterns[2].re,
          *table.secret_assignment,
          stage.patterns[0].row->placeholder,
          stage.patterns[1].row->placeholder,
          stage.patterns[2].row->placeholder};
}

// Every pattern of the stage in turn, each match becoming that pattern's
// placeholder.
std::string ReplaceEachPattern(std::string_view text, const ReferenceStage& stage,
                               std::int64_t& count) {
  std::string current(text);
  for (const ReferencePattern& pattern : stage.patterns) {
    current = ReplaceCounted(current, *pattern.re, pattern.row->placeholder, count);
  }
  return current;
}

// Every match of the stage's pattern, left to right, the whole text as
// context: of the match, the first group that took part becomes the
// placeholder and the bytes around it stay; a match in which no group took
// part becomes the placeholder whole. Each match counts once.
std::string ReplaceValues(std::string_view text, const ReferenceStage& stage, std::int64_t& count) {
  const ReferencePattern& pattern = stage.patterns[0];
  const int groups = pattern.re->NumberOfCapturingGroups();
  const std::string placeholder(pattern.row->placeholder);
  return ReplaceAll(text, *pattern.re, groups, [&](const std::vector<re2::StringPiece>& match) {
    ++count;
    const std::string_view whole = ViewOf(match[0]);
    for (std::size_t g = 1; g < match.size(); ++g) {
      if (match[g].data() == nullptr) continue;
      const std::string_view value = ViewOf(match[g]);
      const auto before = static_cast<std::size_t>(value.data() - whole.data());
      return std::string(whole.substr(0, before)) + placeholder +
             std::string(whole.substr(before + value.size()));
    }
    return placeholder;
  });
}

// From the start of the text, again and again: each pattern's leftmost match
// from here on (the whole text as context), the earliest of them winning and,
// among those that start at the same byte, the pattern listed first; it
// becomes that pattern's placeholder and the search goes on after it.
std::string ReplaceEarliestOfAny(std::string_view text, const ReferenceStage& stage,
                                 std::int64_t& count) {
  std::string out;
  std::size_t pos = 0;
  std::size_t copied = 0;
  while (pos <= text.size()) {
    const ReferencePattern* winner = nullptr;
    re2::StringPiece best;
    for (const ReferencePattern& pattern : stage.patterns) {
      re2::StringPiece found;
      if (!pattern.re->Match(text, pos, text.size(), RE2::UNANCHORED, &found, 1)) continue;
      if (winner == nullptr || found.data() < best.data()) {
        winner = &pattern;
        best = found;
      }
    }
    if (winner == nullptr) break;
    const auto start = static_cast<std::size_t>(best.data() - text.data());
    out.append(text.substr(copied, start - copied));
    out.append(winner->row->placeholder);
    ++count;
    copied = start + best.size();
    pos = best.size() > 0 ? copied : copied + 1;
  }
  out.append(text.substr(copied));
  return out;
}

// Every match of the run pattern that looks random and has a match of the
// credential word lying within its line or the line before, judged on the
// stage's input, becomes the run pattern's placeholder.
std::string RedactRandomNearWords(std::string_view text, const ReferenceStage& stage,
                                  std::int64_t& count) {
  const RE2& word = *stage.patterns[0].re;
  const ReferencePattern& run = stage.patterns[1];
  // The start of the line that holds byte pos.
  const auto line_start = [&](std::size_t pos) -> std::size_t {
    const std::size_t feed = pos == 0 ? std::string_view::npos : text.rfind('\n', pos - 1);
    return feed == std::string_view::npos ? 0 : feed + 1;
  };
  return ReplaceAll(text, *run.re, 0, [&](const auto& match) {
    const std::string_view found = ViewOf(match[0]);
    const auto start = static_cast<std::size_t>(found.data() - text.data());
    const std::size_t own_line = line_start(start);
    const std::size_t span_start = own_line == 0 ? 0 : line_start(own_line - 1);
    const std::size_t feed = text.find('\n', start);
    const std::size_t span_end = feed == std::string_view::npos ? text.size() : feed;
    if (ReferenceLooksRandom(found) &&
        word.Match(text, span_start, span_end, RE2::UNANCHORED, nullptr, 0)) {
      ++count;
      return std::string(run.row->placeholder);
    }
    return std::string(found);
  });
}

// What one stage makes of the text; std::nullopt when the stage ends the
// pipeline with an empty result.
std::optional<std::string> RunStage(const ReferenceStage& stage, const ReferenceTable& table,
                                    std::string_view text, const RE2* literals, Report& report) {
  std::int64_t& count = clean::CounterOf(report, stage.row->counter);
  switch (stage.row->step) {
    case Step::kLineEnds:
      return Trimmed(NormalizedLineEnds(text));
    case Step::kReplace:
      return ReplaceEachPattern(text, stage, count);
    case Step::kPromptDrop:
      if (StartsWithPrompt(text)) return std::nullopt;
      return std::string(text);
    case Step::kAssets:
      return RewriteAssets(text, stage, count);
    case Step::kLiterals:
      if (literals == nullptr) return std::string(text);
      return ReplaceCounted(text, *literals, stage.row->placeholder, count);
    case Step::kSecretLines:
      return RedactSecretLines(text, {*stage.patterns[0].re, *stage.patterns[1].re},
                               stage.patterns[0].row->placeholder, count);
    case Step::kPhones:
      return RedactPhones(text, stage, count);
    case Step::kURLs:
      return CleanURLs(text, URLTestsOf(stage, table), count);
    case Step::kReplaceLeftmost:
      return ReplaceEarliestOfAny(text, stage, count);
    case Step::kReplaceValue:
      return ReplaceValues(text, stage, count);
    case Step::kNearCredentialWord:
      return RedactRandomNearWords(text, stage, count);
    case Step::kTrim:
      return Trimmed(text);
  }
  return std::string(text);
}

}  // namespace

std::string ReferenceCleanText(std::string_view text, const RE2* literals, clean::Report& report,
                               clean::RuleSet rules) {
  const ReferenceTable& table = TableOf(rules);
  if (!table.complete) return {};
  std::string current(text);
  for (const ReferenceStage& stage : table.stages) {
    std::optional<std::string> next = RunStage(stage, table, current, literals, report);
    if (!next) return {};
    current = std::move(*next);
  }
  return current;
}

}  // namespace tarn::testing
