// SPDX-License-Identifier: MIT
#include "clean/url_redaction.h"

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "clean/matching.h"
#include "common/utf8.h"

namespace tarn::clean {
namespace {

// Layers of percent-encoding peeled off a query or fragment before what is
// left is judged; a '%' that survives them all counts against the URL.
constexpr int kMaxDecodings = 4;

// The URL stage's patterns, by position.
constexpr std::size_t kUrl = 0;
constexpr std::size_t kQuotedPath = 1;
constexpr std::size_t kBarePath = 2;
constexpr std::size_t kQuerySecret = 3;

// U+FFFD REPLACEMENT CHARACTER.
constexpr std::string_view kReplacementCharacter = "\xEF\xBF\xBD";

// Appends text to out with every bare path replaced; the character in front
// of each path stays. searcher searches text. Each
// replacement is added to edits, when given, in the offsets of text.
void AppendBarePathsReplaced(const CompiledStage& stage, std::string& out, std::string_view text,
                             const Searcher& searcher, Report& report, std::vector<Edit>* edits,
                             std::size_t offset = 0) {
  const CompiledPattern& bare = stage.patterns[kBarePath];
  std::size_t copied = 0;
  searcher.ForEachMatch(bare, text, [&](const Match& m) {
    const std::size_t path = IsPathLead(text[m.begin]) ? m.begin + 1 : m.begin;
    MakeRoom(out, path - copied + bare.row->placeholder.size(), out.capacity());
    out.append(text.substr(copied, path - copied));
    out.append(bare.row->placeholder);
    if (edits != nullptr) {
      edits->push_back({offset + path, offset + m.end, bare.row->placeholder.size()});
    }
    ++report.Redactions;
    copied = m.end;
  });
  out.append(text.substr(copied));
}

// Appends stretch to out with its quoted paths, then its bare paths,
// replaced. The stretch is searched as a text of its own, so a line-start
// anchor holds at its start and no path runs past its end. searcher
// searches the stretch; the hits of the bare-path
// pattern follow the quoted paths' replacement into the bare-path search.
// Every replacement is added to edits, when given, in the offsets of the
// stretch moved on by offset; a text of many paths makes many edits, which
// only a later pattern's witness hits need.
void AppendPathsReplaced(const CompiledStage& stage, std::string& out, std::string_view stretch,
                         Searcher searcher, Report& report, std::vector<Edit>* edits,
                         std::size_t offset = 0) {
  const CompiledPattern& quoted = stage.patterns[kQuotedPath];
  if (!searcher.guided()) {
    if (!MayMatch(stretch, stage.patterns[kBarePath].row->required) &&
        !MayMatch(stretch, quoted.row->required)) {
      out.append(stretch);
      return;
    }
    // Every quoted path holds a quote.
    if (stretch.find_first_of("\"'") == std::string_view::npos) {
      AppendBarePathsReplaced(stage, out, stretch, searcher, report, edits, offset);
      return;
    }
  }
  std::string unquoted;
  std::vector<Edit> quoted_edits;
  const bool found = ReplaceFoundInto(
      [&](auto&& fn) { searcher.ForEachMatch(quoted, stretch, fn); }, stretch, unquoted,
      [&](std::string& buffer, std::string_view, const Match&) {
        buffer.append(quoted.row->placeholder);
        ++report.Redactions;
      },
      &quoted_edits);
  // Without a quoted path the stretch goes to the bare-path pass uncopied.
  if (!found) {
    AppendBarePathsReplaced(stage, out, stretch, searcher, report, edits, offset);
    return;
  }
  searcher.Follow(unquoted, quoted_edits, stage.patterns[kBarePath].index);
  if (edits == nullptr) {
    AppendBarePathsReplaced(stage, out, unquoted, searcher, report, nullptr);
    return;
  }
  std::vector<Edit> bare_edits;
  AppendBarePathsReplaced(stage, out, unquoted, searcher, report, &bare_edits);
  ComposeEditsInto(quoted_edits, bare_edits, offset, *edits);
}

// The text a query or fragment stands for once up to kMaxDecodings layers of
// percent-encoding are removed, or nullopt when an escape does not decode.
std::optional<std::string> Unwrap(std::string_view part) {
  std::string text(part);
  for (int i = 0; i < kMaxDecodings; ++i) {
    std::optional<std::string> decoded = QueryUnescape(text);
    if (!decoded) return std::nullopt;
    if (*decoded == text) break;
    text = std::move(*decoded);
  }
  return text;
}

// Whether a query or fragment holds an escape that does not decode, a
// path-like text (an embedded URL included) or a secret name.
bool UnsafePart(const CompiledStage& stage, std::string_view part) {
  if (part.empty()) return false;
  std::optional<std::string> decoded = Unwrap(part);
  if (!decoded) return true;
  if (decoded->find('%') != std::string::npos) return true;
  // RE2 matches no ill-formed byte with '.' or a negated class, so a slash
  // followed by stray bytes would not look like a path: read each such byte
  // as U+FFFD, which counts the doubt against the URL.
  if (!utf8::IsWellFormed(*decoded)) {
    *decoded = utf8::ReplaceIllFormed(*decoded, kReplacementCharacter);
  }
  return RE2::PartialMatch(*decoded, stage.patterns[kBarePath].re.ForSearch()) ||
         RE2::PartialMatch(*decoded, stage.patterns[kQuerySecret].re.ForSearch());
}

// Whether a URL match must not be shared: it does not parse, carries user
// information, or has an unsafe query or fragment.
bool UnsafeURL(const CompiledStage& stage, std::string_view url) {
  const std::optional<ParsedURL> parsed = ParseURL(url);
  return !parsed || parsed->has_user_info || unsafeQuery(stage, *parsed);
}

}  // namespace

bool IsPathLead(char c) {
  switch (c) {
    case '\t':
    case '\n':
    case '\f':
    case '\r':
    case ' ':
    case '"':
    case '{':
    case '(':
    case '[':
    case '=':
    case ':':
    case ',':
    case ';':
    case '>':
      return true;
    default:
      return false;
  }
}

bool cleanURLsInto(const CompiledStage& stage, std::string_view text, const Searcher& searcher,
                   Report& report, std::string& out, std::vector<Edit>* edits) {
  const std::int64_t before = report.Redactions;
  const CompiledPattern& url_pattern = stage.patterns[kUrl];
  // Every URL is located in the text as it came in, before any replacement.
  std::vector<Match> urls;
  searcher.ForEachMatch(url_pattern, text, [&](const Match& m) { urls.push_back(m); });

  const std::size_t path_patterns[] = {stage.patterns[kQuotedPath].index,
                                       stage.patterns[kBarePath].index};
  WitnessHits within;
  auto append_paths = [&](std::size_t begin, std::size_t end) {
    AppendPathsReplaced(stage, out, text.substr(begin, end - begin),
                        searcher.Slice(begin, end, path_patterns, within), report, edits, begin);
  };

  out.clear();
  out.reserve(text.size());
  std::size_t stretch = 0;
  for (const Match& m : urls) {
    append_paths(stretch, m.begin);
    const std::string_view url = text.substr(m.begin, m.end - m.begin);
    MakeRoom(out, url.size() + kMostReplacementBytes, text.size());
    if (UnsafeURL(stage, url)) {
      out.append(url_pattern.row->placeholder);
      if (edits != nullptr) edits->push_back({m.begin, m.end, url_pattern.row->placeholder.size()});
      ++report.Redactions;
    } else {
      out.append(url);
    }
    stretch = m.end;
  }
  append_paths(stretch, text.size());
  return report.Redactions != before;
}

// The URL stage of the standard pipeline, or null when it cannot be
// prepared.
const CompiledStage* StandardURLStage() {
  const Result<const Pipeline*> pipeline = PreparePipeline(RuleSet::kStandard);
  return pipeline ? (*pipeline)->StageOf(Step::kURLs) : nullptr;
}

std::string cleanURLs(std::string_view text, Report& report) {
  const CompiledStage* stage = StandardURLStage();
  if (stage == nullptr) return std::string();
  std::string out;
  cleanURLsInto(*stage, text, Searcher(), report, out);
  return out;
}

std::string cleanPaths(std::string_view text, Report& report) {
  const CompiledStage* stage = StandardURLStage();
  if (stage == nullptr) return std::string();
  std::string out;
  out.reserve(text.size());
  AppendPathsReplaced(*stage, out, text, Searcher(), report, nullptr);
  return out;
}

bool unsafeQuery(const CompiledStage& stage, const ParsedURL& url) {
  return UnsafePart(stage, url.raw_query) || UnsafePart(stage, url.fragment);
}

bool unsafeQuery(const ParsedURL& url) {
  const CompiledStage* stage = StandardURLStage();
  return stage == nullptr || unsafeQuery(*stage, url);
}

}  // namespace tarn::clean
