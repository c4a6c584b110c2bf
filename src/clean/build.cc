// SPDX-License-Identifier: MIT
#include "clean/build.h"

#include <algorithm>
#include <charconv>
#include <memory>
#include <new>
#include <string_view>
#include <unordered_map>
#include <unordered_set>

#include "clean/pipeline.h"
#include "common/regex.h"
#include "common/utf8.h"
#include "tarn/messages.h"

namespace tarn::clean {
namespace {

constexpr std::string_view kDefaultTitle = "Tarned conversation";

// The characters that carry meaning in a pattern; every other character of
// a literal redaction stands for itself.
std::string QuoteLiteral(std::string_view literal) {
  constexpr std::string_view kMeta = "\\.+*?()|[]{}^$";
  std::string quoted;
  quoted.reserve(literal.size() + 8);
  for (char c : literal) {
    if (kMeta.find(c) != std::string_view::npos) quoted += '\\';
    quoted += c;
  }
  return quoted;
}

// One pattern for all literal redactions, longest first, matched
// leftmost-longest so that of two literals starting at the same place the
// longer one wins.
Result<std::unique_ptr<RE2>> CompileLiterals(const std::vector<std::string>& literals) {
  if (literals.size() > kMaxLiteralRedactions)
    return FailedWith(std::string(messages::kTooManyLiterals));
  // Longest quoted form first; entries of equal length keep their order.
  std::vector<std::pair<std::string, std::size_t>> quoted;
  quoted.reserve(literals.size());
  for (const std::string& literal : literals) {
    if (literal.empty()) return FailedWith(std::string(messages::kEmptyLiteral));
    // The matcher reads UTF-8: a stray byte would make it fail to compile,
    // which would be reported as a size limit.
    if (!utf8::IsWellFormed(literal)) return FailedWith(std::string(messages::kLiteralNotUtf8));
    quoted.emplace_back(QuoteLiteral(literal), quoted.size());
  }
  std::sort(quoted.begin(), quoted.end(), [](const auto& a, const auto& b) {
    if (a.first.size() != b.first.size()) return a.first.size() > b.first.size();
    return a.second < b.second;
  });
  std::string joined;
  for (const auto& [q, position] : quoted) {
    if (!joined.empty()) joined += '|';
    joined += q;
  }
  RE2::Options options = QuietRegexOptions();
  options.set_longest_match(true);
  std::unique_ptr<RE2> matcher = BuildRegex(joined, options, Searches::kAnywhere);
  if (matcher == nullptr) return Failed(OutOfMemory());
  if (!matcher->ok()) return FailedWith(std::string(messages::kLiteralsTooLarge));
  return matcher;
}

Status CheckOrigin(const Candidate& candidate) {
  if (candidate.Origin.Adapter.empty() || candidate.Source.empty() ||
      utf8::TrimWhiteSpace(candidate.Origin.SourceHome).empty() ||
      utf8::TrimWhiteSpace(candidate.Origin.NativeSession).empty()) {
    return FailedWith(std::string(messages::kOriginRequired));
  }
  return {};
}

Result<std::unordered_set<std::int64_t>> OmittedSet(const std::vector<std::int64_t>& numbers,
                                                    std::size_t item_count) {
  std::unordered_set<std::int64_t> omitted;
  omitted.reserve(numbers.size());
  for (std::int64_t n : numbers) {
    if (n < 1 || static_cast<std::uint64_t>(n) > item_count) {
      return FailedWith(std::string(messages::kOmittedOutside));
    }
    omitted.insert(n);
  }
  return omitted;
}

// The model hint survives only when cleaning changes neither of its texts;
// the model name is not even looked at once the provider has changed.
Result<std::optional<packet::Model>> CleanModelHint(const Pipeline& pipeline,
                                                    const packet::Model& hint, const RE2* literals,
                                                    Report& report) {
  Result<std::string> provider = pipeline.Clean(hint.Provider, literals, report);
  if (!provider) return Failed(provider.error());
  if (*provider == hint.Provider) {
    Result<std::string> model = pipeline.Clean(hint.Model, literals, report);
    if (!model) return Failed(model.error());
    if (*model == hint.Model) return std::optional<packet::Model>(hint);
  }
  ++report.Omissions;
  return std::optional<packet::Model>();
}

// "p" and the number, e.g. "p1".
std::string Alias(std::size_t number) {
  char buffer[24] = {'p'};
  const auto [end, error] = std::to_chars(buffer + 1, buffer + sizeof buffer, number);
  return std::string(buffer, end);
}

// Gives each distinct speaker an alias in order of first appearance.
void AssignAliases(std::vector<packet::Item>& items, const std::vector<std::string>& speakers) {
  std::unordered_map<std::string_view, std::string> aliases;
  for (std::size_t i = 0; i < items.size(); ++i) {
    const std::string& id = speakers[i];
    if (id.empty()) continue;
    auto [it, added] = aliases.try_emplace(id);
    if (added) it->second = Alias(aliases.size());
    items[i].Speaker = it->second;
  }
}

// Drops items from the front until the encoding fits, measuring each
// removed item once instead of re-encoding the packet per removal.
void TrimToSize(packet::Packet& packet, Report& report) {
  packet.Truncated = true;
  std::size_t estimate = packet::EncodedSize(packet);
  std::size_t drop = 0;
  while (estimate > packet::kMaxPacketBytes && packet.Items.size() - drop > 1) {
    estimate -= packet::EncodedSize(packet.Items[drop]) + 1;  // the item and its comma
    ++drop;
  }
  packet.Items.erase(packet.Items.begin(),
                     packet.Items.begin() + static_cast<std::ptrdiff_t>(drop));
  report.Truncated = true;
}

}  // namespace

Result<packet::Packet> Build(const Candidate& candidate, const Options& options,
                             Report& report) try {
  report = Report{};
  if (Status prepared = Prepare(options.Rules); !prepared) return Failed(prepared.error());
  const Result<const Pipeline*> prepared_pipeline = PreparePipeline(options.Rules);
  if (!prepared_pipeline) return Failed(prepared_pipeline.error());
  const Pipeline& pipeline = **prepared_pipeline;
  if (candidate.Completeness != "partial" && candidate.Completeness != "complete") {
    return FailedWith(std::string(messages::kInvalidCompleteness));
  }
  if (Status origin = CheckOrigin(candidate); !origin) return Failed(origin.error());

  std::unique_ptr<RE2> literal_matcher;
  if (!options.LiteralRedactions.empty()) {
    auto compiled = CompileLiterals(options.LiteralRedactions);
    if (!compiled) return Failed(compiled.error());
    literal_matcher = std::move(*compiled);
  }
  const RE2* literals = literal_matcher.get();

  auto omitted = OmittedSet(options.OmittedItems, candidate.Items.size());
  if (!omitted) return Failed(omitted.error());

  Result<std::string> source = pipeline.Clean(candidate.Source, literals, report);
  if (!source) return Failed(source.error());
  if (*source != candidate.Source) return FailedWith(std::string(messages::kPrivateSource));

  Result<std::string> cleaned_title = pipeline.Clean(candidate.Title, literals, report);
  if (!cleaned_title) return Failed(cleaned_title.error());
  std::string title = std::move(*cleaned_title);
  if (title.empty()) title = kDefaultTitle;

  packet::Packet packet;
  packet.Version = packet::kPacketVersion;
  packet.TarnID = packet::SourceID(candidate.Origin.Adapter, candidate.Origin.SourceHome,
                                   candidate.Origin.NativeSession, candidate.Branch);
  packet.Source = candidate.Source;
  packet.Title = std::string(packet::Clip(title, packet::kTitleBudget));
  packet.UpdatedAt = candidate.UpdatedAt;
  packet.Completed = candidate.Completed;
  report.Truncated = candidate.Completeness == "partial" || packet.Title.size() < title.size();

  if (candidate.SourceModel) {
    auto model = CleanModelHint(pipeline, *candidate.SourceModel, literals, report);
    if (!model) return Failed(model.error());
    packet.SourceModel = std::move(*model);
  }

  std::vector<std::string> speakers;
  for (std::size_t i = 0; i < candidate.Items.size(); ++i) {
    const Item& item = candidate.Items[i];
    const auto number = static_cast<std::int64_t>(i + 1);
    if (!packet::IsItemType(item.Type)) {
      return FailedWith(std::string(messages::kInvalidItemTypeAt) + std::to_string(number));
    }
    if (!item.SpeakerID.empty() && item.Type != packet::kUserMessage) {
      return FailedWith(std::string(messages::kSpeakerNotUser));
    }
    if (omitted->contains(number)) {
      ++report.Omissions;
      continue;
    }
    Result<std::string> cleaned = pipeline.Clean(item.Text, literals, report);
    if (!cleaned) return Failed(cleaned.error());
    std::string text = std::move(*cleaned);
    if (text.empty()) {
      ++report.Omissions;
      continue;
    }
    const std::size_t clipped = packet::Clip(text, packet::kItemTextBudget).size();
    if (clipped < text.size()) {
      text.resize(clipped);
      report.Truncated = true;
    }
    packet.Items.push_back(packet::Item{item.Type, std::move(text), ""});
    speakers.push_back(item.SpeakerID);
  }

  if (packet.Items.empty()) return FailedWith(std::string(messages::kNoShareableContent));

  if (packet.Items.size() > packet::kMaxItems) {
    const auto excess = static_cast<std::ptrdiff_t>(packet.Items.size() - packet::kMaxItems);
    packet.Items.erase(packet.Items.begin(), packet.Items.begin() + excess);
    speakers.erase(speakers.begin(), speakers.begin() + excess);
    report.Truncated = true;
  }

  AssignAliases(packet.Items, speakers);

  packet.Truncated = report.Truncated;
  if (packet::EncodedSize(packet) > packet::kMaxPacketBytes) TrimToSize(packet, report);

  // The packet returned is one Marshal accepts; its encoding is left to the
  // caller, which needs it once.
  if (Status checked = packet::CheckMarshal(packet); !checked) return Failed(checked.error());
  return packet;
} catch (const std::bad_alloc&) {
  // Allocation can fail anywhere in a build, inside RE2 too; the caller
  // gets it as an error value like every other failure.
  return Failed(OutOfMemory());
}

}  // namespace tarn::clean

namespace tarn {

Status Prepare(clean::RuleSet rules) try {
  if (Status validation = packet::PrepareValidation(); !validation) return validation;
  if (auto pipeline = clean::PreparePipeline(rules); !pipeline) {
    return Failed(pipeline.error());
  }
  return {};
} catch (const std::bad_alloc&) {
  // A table whose building ran out of memory is built again on the next
  // call.
  return Failed(OutOfMemory());
}

}  // namespace tarn
