// SPDX-License-Identifier: MIT
// Build on candidates made from the fuzzer's bytes. The bytes choose the
// metadata (mostly from valid values, so that building goes past its checks)
// and make up the texts, with repetition so that the item and size limits
// are reached. A successful build gives a packet that Marshal accepts again,
// that fits in 56 KiB, and whose truncation flag agrees with the report.
#include <fuzzer/FuzzedDataProvider.h>

#include <charconv>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <system_error>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "check.h"
#include "clean/build.h"
#include "clean/candidate.h"
#include "packet/packet.h"

namespace {

using tarn::clean::Candidate;
using tarn::clean::Options;
using tarn::clean::Report;
using tarn::fuzz::Require;
namespace packet = tarn::packet;

// Each table lists its valid values first; Pick takes one of those most of
// the time and any entry otherwise.
struct Choices {
  std::span<const std::string_view> values;
  std::size_t valid;
};

constexpr std::string_view kSources[] = {
    "codex",  "claude-code",   "x.y_z-1", "Codex",
    "codex ", "a@example.com", "",        "abcdefghijklmnopqrstuvwxyz0123456"};
constexpr std::string_view kAdapters[] = {"codex-cli", "a", "   ", ""};
constexpr std::string_view kHomes[] = {"/home/dana/.codex", "h", "   ", ""};
constexpr std::string_view kTimes[] = {"2026-12-01T09:42:10.318Z", "2026-12-01T09:42:10+02:00",
                                       "2026-13-01T00:00:00Z", "yesterday", ""};
constexpr std::string_view kCompleteness[] = {"complete", "partial", "Partial", ""};
constexpr std::string_view kProviders[] = {"openai", "anthropic", "open ai", "openai ", ""};
constexpr std::string_view kModels[] = {"gpt-5-codex", "claude-opus", "two words", ""};
constexpr std::string_view kTypes[] = {"userMessage", "agentMessage", "other", "user"};
constexpr std::string_view kSpeakers[] = {"", "dana@laptop", "alex", "p1", "x"};

constexpr Choices kSourceChoices{kSources, 3};
constexpr Choices kAdapterChoices{kAdapters, 2};
constexpr Choices kHomeChoices{kHomes, 2};
constexpr Choices kTimeChoices{kTimes, 2};
constexpr Choices kCompletenessChoices{kCompleteness, 2};
constexpr Choices kProviderChoices{kProviders, 2};
constexpr Choices kModelChoices{kModels, 2};
constexpr Choices kTypeChoices{kTypes, 3};
constexpr Choices kSpeakerChoices{kSpeakers, 5};

// Every byte of text is cleaned and encoded several times, so the text
// budget sets the pace. Most candidates stay small; one in eight may hold
// enough text to pass the item budget and the size limit (56 KiB of packet).
constexpr std::size_t kSmallTextBytes = 4 << 10;
constexpr std::size_t kLargeTextBytes = 80 << 10;
// A few more items than a packet keeps; each one is cleaned on its own.
constexpr std::size_t kMaxCandidateItems = 256;
constexpr std::size_t kMaxItems = 64;
constexpr int kMaxCopies = 16;
constexpr int kMaxRepeat = 64;

std::string Pick(FuzzedDataProvider& in, const Choices& choices) {
  const auto roll = in.ConsumeIntegral<std::uint8_t>();
  const std::size_t range = roll < 224 ? choices.valid : choices.values.size();
  return std::string(choices.values[roll % range]);
}

// Usually 1, now and then up to most: large candidates are slow to build,
// and a few of them are enough to reach the limits.
int RarelyMany(FuzzedDataProvider& in, int most) {
  return in.ConsumeIntegral<std::uint8_t>() < 224 ? 1 : in.ConsumeIntegralInRange(1, most);
}

std::string Text(FuzzedDataProvider& in, std::size_t max_length) {
  return tarn::fuzz::WellFormed(in.ConsumeRandomLengthString(max_length));
}

// A text that is sometimes a fragment of the input repeated, so that a short
// input can fill an item to its budget. Repetition stops once the text
// holds room bytes.
std::string ItemText(FuzzedDataProvider& in, std::size_t room) {
  const std::string fragment = Text(in, 2048);
  const int repeat = RarelyMany(in, kMaxRepeat);
  std::string text;
  for (int i = 0; i < repeat && text.size() < room; ++i) text += fragment;
  return text;
}

Candidate MakeCandidate(FuzzedDataProvider& in) {
  Candidate c;
  c.Source = Pick(in, kSourceChoices);
  c.Origin.Adapter = Pick(in, kAdapterChoices);
  c.Origin.SourceHome = Pick(in, kHomeChoices);
  c.Origin.NativeSession = in.ConsumeBool() ? "rollout-1" : Text(in, 16);
  c.Branch = in.ConsumeBool() ? "" : Text(in, 16);
  c.Title = Text(in, 400);
  c.UpdatedAt = Pick(in, kTimeChoices);
  c.Completed = in.ConsumeBool();
  c.Completeness = Pick(in, kCompletenessChoices);
  if (in.ConsumeBool()) {
    packet::Model hint;
    hint.Provider = in.ConsumeBool() ? Pick(in, kProviderChoices) : Text(in, 70);
    hint.Model = in.ConsumeBool() ? Pick(in, kModelChoices) : Text(in, 300);
    c.SourceModel = hint;
  }
  const std::size_t count = in.ConsumeIntegralInRange<std::size_t>(0, kMaxItems);
  const std::size_t budget =
      in.ConsumeIntegral<std::uint8_t>() < 224 ? kSmallTextBytes : kLargeTextBytes;
  std::size_t text_bytes = 0;
  for (std::size_t i = 0; i < count && text_bytes < budget && c.Items.size() < kMaxCandidateItems;
       ++i) {
    tarn::clean::Item item;
    item.Type = Pick(in, kTypeChoices);
    item.Text = ItemText(in, budget - text_bytes);
    item.SpeakerID = item.Type == "userMessage" || in.ConsumeIntegral<std::uint8_t>() > 240
                         ? Pick(in, kSpeakerChoices)
                         : "";
    const int copies = RarelyMany(in, kMaxCopies);
    for (int k = 0;
         k < copies && c.Items.size() < kMaxCandidateItems && (k == 0 || text_bytes < budget);
         ++k) {
      c.Items.push_back(item);
      text_bytes += item.Text.size();
    }
  }
  return c;
}

// Options are rare: with them most builds stop at their checks.
Options MakeOptions(FuzzedDataProvider& in, std::size_t item_count) {
  Options options;
  if (in.ConsumeIntegral<std::uint8_t>() < 224) return options;
  const auto omitted = in.ConsumeIntegralInRange(0, 3);
  for (int i = 0; i < omitted; ++i) {
    options.OmittedItems.push_back(
        in.ConsumeIntegralInRange<std::int64_t>(0, static_cast<std::int64_t>(item_count) + 1));
  }
  const auto literals = in.ConsumeIntegralInRange(0, 3);
  for (int i = 0; i < literals; ++i) options.LiteralRedactions.push_back(Text(in, 12));
  return options;
}

// The aliases a packet that kept every item must carry: p1, p2, ... by first
// appearance of each speaker ID.
std::vector<std::string> ExpectedAliases(const Candidate& c) {
  std::unordered_map<std::string, std::string> aliases;
  std::vector<std::string> expected;
  for (const tarn::clean::Item& item : c.Items) {
    if (item.SpeakerID.empty()) {
      expected.emplace_back();
      continue;
    }
    auto [it, added] = aliases.try_emplace(item.SpeakerID);
    if (added) it->second = "p" + std::to_string(aliases.size());
    expected.push_back(it->second);
  }
  return expected;
}

// Items dropped from the front may take the first aliases with them, so in
// general only the bounds hold; when every item was kept the aliases are
// known exactly.
void CheckSpeakers(const Candidate& c, const packet::Packet& p) {
  const std::vector<std::string> expected = ExpectedAliases(c);
  std::unordered_set<std::string> speaker_ids;
  for (const tarn::clean::Item& item : c.Items) {
    if (!item.SpeakerID.empty()) speaker_ids.insert(item.SpeakerID);
  }
  for (std::size_t i = 0; i < p.Items.size(); ++i) {
    const std::string& speaker = p.Items[i].Speaker;
    if (p.Items.size() == c.Items.size()) {
      Require(speaker == expected[i], "aliases follow the first appearance of each speaker");
    }
    if (speaker.empty()) continue;
    Require(p.Items[i].Type == "userMessage", "only user items have a speaker");
    int number = 0;
    const std::string_view digits = std::string_view(speaker).substr(1);
    const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), number);
    Require(speaker[0] == 'p' && error == std::errc{} && end == digits.data() + digits.size() &&
                number >= 1 && static_cast<std::size_t>(number) <= speaker_ids.size() &&
                digits[0] != '0',
            "speakers are aliases p1, p2, ... of the candidate's speakers");
  }
}

void CheckBuilt(const Candidate& c, const packet::Packet& p, const Report& report) {
  const tarn::Result<std::string> encoded = packet::Marshal(p);
  Require(encoded.has_value(), "a built packet passes Marshal again");
  Require(encoded->size() <= packet::kMaxPacketBytes, "a built packet fits in 56 KiB");
  Require(p.Truncated == report.Truncated, "packet and report agree on truncation");
  Require(report.Redactions >= 0 && report.Omissions >= 0 && report.LossyConversions >= 0,
          "counters are non-negative");
  Require(
      !p.Items.empty() && p.Items.size() <= packet::kMaxItems && p.Items.size() <= c.Items.size(),
      "a packet holds 1 to 200 of the candidate's items");
  Require(c.Completeness != "partial" || p.Truncated, "a partial candidate is truncated");
  Require(p.Version == packet::kPacketVersion && p.Source == c.Source &&
              p.UpdatedAt == c.UpdatedAt && p.Completed == c.Completed,
          "metadata is copied");
  Require(p.TarnID == packet::SourceID(c.Origin.Adapter, c.Origin.SourceHome,
                                       c.Origin.NativeSession, c.Branch),
          "the identity is derived from the origin");
  CheckSpeakers(c, p);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  FuzzedDataProvider in(data, size);
  const Candidate candidate = MakeCandidate(in);
  const Options options = MakeOptions(in, candidate.Items.size());
  Report report;
  const tarn::Result<packet::Packet> built = tarn::clean::Build(candidate, options, report);
  if (built) {
    CheckBuilt(candidate, *built, report);
  } else {
    Require(!built.error()->Message().empty(), "a failure says why");
  }
  return 0;
}
