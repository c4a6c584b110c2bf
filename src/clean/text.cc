#include "clean/text.h"

#include <array>
#include <string>
#include <string_view>
#include <utility>

#include "clean/patterns.h"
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
std::string NormaliseLineEnds(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  std::size_t copied = 0;
  for (std::size_t cr = text.find('\r'); cr != std::string_view::npos;
       cr = text.find('\r', copied)) {
    out.append(text.substr(copied, cr - copied));
    out.push_back('\n');
    copied = cr + 1;
    if (copied < text.size() && text[copied] == '\n') ++copied;
  }
  out.append(text.substr(copied));
  return out;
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
    out.push_back(c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c);
  }
  out.push_back(']');
}

std::string RewriteAssets(std::string_view text, Report& report) {
  return ReplaceEach(patterns().asset, text,
                     [&](std::string& out, std::string_view whole, const Match& m) {
                       AppendAssetPlaceholder(out, whole.substr(m.begin, m.end - m.begin));
                       ++report.LossyConversions;
                     });
}

// Whether a phone-like run is one of the two numeric date shapes, which
// are shared freely and say nothing about a person.
bool IsDate(std::string_view run) {
  return patterns().date.Match(re2::StringPiece(run.data(), run.size()), 0, run.size(),
                               RE2::ANCHOR_BOTH, nullptr, 0);
}

std::string RedactPhones(std::string_view text, Report& report) {
  return ReplaceEach(patterns().phone, text,
                     [&](std::string& out, std::string_view whole, const Match& m) {
                       const std::string_view run = whole.substr(m.begin, m.end - m.begin);
                       if (IsDate(run)) {
                         out.append(run);
                         return;
                       }
                       out.append(kPhonePlaceholder);
                       ++report.Redactions;
                     });
}

}  // namespace

std::string cleanText(std::string_view text, const RE2* literals, Report& report) {
  const Patterns& p = patterns();
  // Each stage reads current and leaves its output in buffer; current then
  // views the new buffer. A stage with nothing to do leaves both alone.
  std::string buffer;
  std::string_view current = text;
  const auto replace = [&](std::string next) {
    buffer = std::move(next);
    current = buffer;
  };

  if (current.find('\r') != std::string_view::npos) replace(NormaliseLineEnds(current));
  current = utf8::TrimWhiteSpace(current);

  if (current.find('<') != std::string_view::npos) {
    for (const RE2& block : p.tagBlocks) {
      replace(ReplaceAllWith(block, current, "", &report.Omissions));
    }
  }

  // Judged on the text as the block removal left it: a line end or space
  // that a removed block leaves in front keeps the text.
  if (IsPrompt(current)) return std::string();

  if (current.find('[') != std::string_view::npos) replace(RewriteAssets(current, report));

  if (literals != nullptr) {
    replace(ReplaceAllWith(*literals, current, kLiteralPlaceholder, &report.Redactions));
  }

  if (current.find("-----") != std::string_view::npos) {
    replace(ReplaceAllWith(p.privateKey, current, kPrivateKeyPlaceholder, &report.Redactions));
  }

  replace(redactLines(current, report));

  for (const RedactionRule& rule : p.redactionRules) {
    replace(ReplaceAllWith(rule.pattern, current, rule.placeholder, &report.Redactions));
  }

  if (current.find_first_of(kDigits) != std::string_view::npos) {
    replace(RedactPhones(current, report));
  }

  replace(cleanURLs(current, report));

  return std::string(utf8::TrimWhiteSpace(current));
}

}  // namespace tarn::clean
