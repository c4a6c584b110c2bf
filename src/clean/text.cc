#include "clean/text.h"

#include <array>
#include <string>
#include <string_view>
#include <utility>

#include "clean/patterns.h"
#include "common/ascii.h"
#include "common/utf8.h"

namespace tarn::clean {
namespace {

// Openings of an agent's system prompt or instruction file. A text that
// starts with one of them is the agent's own material, not conversation.
constexpr std::array<std::string_view, 3> kPromptPrefixes = {"# AGENTS.md instructions for ",
                                                             "Knowledge cutoff:", "You are Codex,"};

constexpr std::string_view kAssetOpening = "[Tarn asset omitted: ";
// The kind of an image reference, which names no kind of its own.
constexpr std::string_view kImageKind = "image";
constexpr std::string_view kLiteralPlaceholder = "[REDACTED]";
constexpr std::string_view kPrivateKeyPlaceholder = "[REDACTED_PRIVATE_KEY]";
constexpr std::string_view kPhonePlaceholder = "[REDACTED_PHONE]";

// The stages below skip a pattern when the text lacks a byte every match
// must contain; the result is the same, only cheaper.
constexpr std::string_view kDigits = "0123456789";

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

// Appends the placeholder for one attachment marker. The kind word is asked
// for on the marker alone, so the group costs nothing on the rest of the
// text; the marker pattern has no anchors or boundaries, so the marker
// matches by itself exactly as it did in place.
void AppendAssetPlaceholder(std::string& out, std::string_view marker) {
  std::array<re2::StringPiece, 2> groups;
  std::string_view kind = kImageKind;
  if (patterns().asset.Match(re2::StringPiece(marker.data(), marker.size()), 0, marker.size(),
                             RE2::ANCHOR_BOTH, groups.data(), static_cast<int>(groups.size())) &&
      groups[1].data() != nullptr) {
    kind = std::string_view(groups[1].data(), groups[1].size());
  }
  out.append(kAssetOpening);
  // The kind words hold no letter whose case variants leave ASCII, so
  // lower-casing ASCII letters lower-cases the whole word.
  for (const char c : kind) {
    out.push_back(ascii::ToLower(c));
  }
  out.push_back(']');
}

bool RewriteAssets(std::string_view text, Report& report, std::string& out) {
  return ReplaceEachInto(patterns().asset, text, out,
                         [&](std::string& buffer, std::string_view whole, const Match& m) {
                           AppendAssetPlaceholder(buffer, whole.substr(m.begin, m.end - m.begin));
                           ++report.LossyConversions;
                         });
}

// Whether a phone-like run is one of the two numeric date shapes, which
// are shared freely and say nothing about a person.
bool IsDate(std::string_view run) {
  return patterns().date.Match(re2::StringPiece(run.data(), run.size()), 0, run.size(),
                               RE2::ANCHOR_BOTH, nullptr, 0);
}

bool RedactPhones(std::string_view text, Report& report, std::string& out) {
  return ReplaceEachInto(patterns().phone, text, out,
                         [&](std::string& buffer, std::string_view whole, const Match& m) {
                           const std::string_view run = whole.substr(m.begin, m.end - m.begin);
                           if (IsDate(run)) {
                             buffer.append(run);
                             return;
                           }
                           buffer.append(kPhonePlaceholder);
                           ++report.Redactions;
                         });
}

// The text as it passes from stage to stage. A stage writes its output into
// the spare of two buffers, which are reused from stage to stage, so a long
// text is not allocated and faulted in anew for every pass; a stage that
// changes nothing leaves the current text where it is, uncopied.
class StagedText {
 public:
  explicit StagedText(std::string_view input) : current_(input) {}

  std::string_view current() const { return current_; }

  // Runs stage(current, spare), which returns whether it wrote a changed
  // text into spare.
  template <typename Stage>
  void Apply(Stage&& stage) {
    std::string& spare = buffers_[spare_];
    if (!stage(current_, spare)) return;
    current_ = spare;
    spare_ ^= 1;
  }

  // Narrows the current text to a part of itself.
  void Narrow(std::string_view part) { current_ = part; }

 private:
  std::array<std::string, 2> buffers_;
  std::size_t spare_ = 0;
  std::string_view current_;
};

}  // namespace

std::string cleanText(std::string_view text, const RE2* literals, Report& report) {
  const Patterns& p = patterns();
  StagedText staged(text);
  const auto replace_all = [&](const RE2& re, std::string_view placeholder, std::int64_t* count) {
    staged.Apply([&](std::string_view current, std::string& out) {
      return ReplaceAllWithInto(re, current, placeholder, count, out);
    });
  };

  staged.Apply(NormaliseLineEnds);
  staged.Narrow(utf8::TrimWhiteSpace(staged.current()));

  if (staged.current().find('<') != std::string_view::npos) {
    for (const RE2& block : p.tagBlocks) replace_all(block, "", &report.Omissions);
  }

  // Judged on the text as the block removal left it: a line end or space
  // that a removed block leaves in front keeps the text.
  if (IsPrompt(staged.current())) return std::string();

  if (staged.current().find('[') != std::string_view::npos) {
    staged.Apply([&](std::string_view current, std::string& out) {
      return RewriteAssets(current, report, out);
    });
  }

  if (literals != nullptr) replace_all(*literals, kLiteralPlaceholder, &report.Redactions);

  if (staged.current().find("-----") != std::string_view::npos) {
    replace_all(p.privateKey, kPrivateKeyPlaceholder, &report.Redactions);
  }

  // A secret line names its secret before ':', '=' or an option's "--".
  if (staged.current().find_first_of(":=") != std::string_view::npos ||
      staged.current().find("--") != std::string_view::npos) {
    staged.Apply([&](std::string_view current, std::string& out) {
      return redactLinesInto(current, report, out);
    });
  }

  for (const RedactionRule& rule : p.redactionRules) {
    if (staged.current().find(rule.required) == std::string_view::npos) continue;
    replace_all(rule.pattern, rule.placeholder, &report.Redactions);
  }

  if (staged.current().find_first_of(kDigits) != std::string_view::npos) {
    staged.Apply([&](std::string_view current, std::string& out) {
      return RedactPhones(current, report, out);
    });
  }

  staged.Apply([&](std::string_view current, std::string& out) {
    return cleanURLsInto(current, report, out);
  });

  return std::string(utf8::TrimWhiteSpace(staged.current()));
}

}  // namespace tarn::clean
