// SPDX-License-Identifier: MIT
// embed_witnesses: the build step that proves every rule set and embeds its
// witness database.
//
//   tarn_embed_witnesses OUTPUT.cc
//
// For every built-in rule set it proves every row of the stage table on its
// examples (rule_proof.h), compiles every pattern with RE2 and every witness
// into a database per tier of each segment (TierStarts) for any processor
// of this architecture, then writes OUTPUT.cc, which holds each tier's
// database serialized, with where it starts and the shapes of the
// witnesses, segment by segment (EmbeddedWitnessesOf). A segment whose
// tiers and shapes are byte for byte those of a segment written already
// (the extended rule set's standard patterns) is written once and shared.
// A row whose proof fails, or a pattern or
// a witness that does not compile, fails the step, and with it the build, so
// that the program, which builds patterns only when a text needs them, never
// carries a rule that would not compile or whose witnesses miss its matches.
#include <cstdio>
#include <fstream>
#include <map>
#include <string>
#include <string_view>
#include <tuple>
#include <vector>

#include "clean/pipeline.h"
#include "clean/prefilter.h"
#include "clean/rule_proof.h"

namespace tarn::clean {

// The tool compiles the databases it embeds; it never loads one.
EmbeddedWitnesses EmbeddedWitnessesOf(RuleSet) { return {}; }

}  // namespace tarn::clean

namespace {

using tarn::clean::RuleSet;

struct NamedRuleSet {
  RuleSet rules;
  std::string_view name;  // as it appears in the generated identifiers
};

// Every built-in rule set. A rule set missing here leaves a case of the
// generated switch unhandled, which the compiler reports.
constexpr NamedRuleSet kRuleSets[] = {{RuleSet::kStandard, "Standard"},
                                      {RuleSet::kExtended, "Extended"}};

void AppendBytes(std::string& out, std::string_view bytes) {
  constexpr std::string_view kDigits = "0123456789abcdef";
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    const auto byte = static_cast<unsigned char>(bytes[i]);
    out += i % 16 == 0 ? "\n    " : " ";
    out += "0x";
    out += kDigits[byte >> 4];
    out += kDigits[byte & 0xF];
    out += ',';
  }
}

// One segment of a scanner as it is written out: its tiers' starts and
// databases, and its witnesses' shapes as source text.
struct SegmentText {
  std::vector<std::size_t> starts;
  std::vector<std::string> databases;
  std::string shapes;

  bool operator<(const SegmentText& other) const {
    return std::tie(starts, databases, shapes) <
           std::tie(other.starts, other.databases, other.shapes);
  }
};

// The segments of a compiled scanner, in order.
std::vector<SegmentText> SegmentsOf(const tarn::clean::WitnessScanner& scanner,
                                    const std::vector<std::string>& databases) {
  const std::vector<std::size_t> segment_starts = scanner.SegmentStarts();
  const std::vector<std::size_t> tier_starts = scanner.TierStartsInUse();
  std::vector<SegmentText> segments(segment_starts.size());
  for (std::size_t t = 0; t < tier_starts.size(); ++t) {
    SegmentText& segment = segments[scanner.SegmentOf(tier_starts[t])];
    segment.starts.push_back(tier_starts[t]);
    segment.databases.push_back(databases[t]);
  }
  for (const tarn::clean::WitnessShape& shape : scanner.Shapes()) {
    segments[scanner.SegmentOf(shape.pattern)].shapes +=
        "\n    {" + std::to_string(shape.pattern) + ", " + std::to_string(shape.min_width) + ", " +
        std::to_string(shape.max_width) + "},";
  }
  return segments;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fputs("usage: tarn_embed_witnesses OUTPUT.cc\n", stderr);
    return 2;
  }
  std::string out =
      "// SPDX-License-Identifier: MIT\n"
      "// Generated when tarn was built, by tools/embed_witnesses.cc from the stage\n"
      "// table: the witness databases of every built-in rule set. Do not edit.\n"
      "#include \"clean/pipeline.h\"\n\nnamespace tarn::clean {\nnamespace {\n";
  std::string cases;
  // The arrays of every segment written so far, named by what they hold.
  std::map<SegmentText, std::string> written;
  for (const NamedRuleSet& set : kRuleSets) {
    if (const tarn::Status proven = tarn::clean::ProveTable(tarn::clean::StageTable(set.rules));
        !proven) {
      std::fprintf(stderr, "tarn_embed_witnesses: %s rules: %s\n", std::string(set.name).c_str(),
                   proven.error()->Message().c_str());
      return 1;
    }
    const auto pipeline = tarn::clean::Pipeline::Compile(tarn::clean::StageTable(set.rules),
                                                         tarn::clean::WitnessTarget::kPortable);
    if (!pipeline) {
      std::fprintf(stderr, "tarn_embed_witnesses: %s rules: %s\n", std::string(set.name).c_str(),
                   pipeline.error()->Message().c_str());
      return 1;
    }
    const tarn::Result<std::vector<std::string>> databases = (*pipeline)->scanner().Serialized();
    if (!databases) {
      std::fprintf(stderr, "tarn_embed_witnesses: %s\n", databases.error()->Message().c_str());
      return 1;
    }
    const std::string name(set.name);
    std::string segments;
    const std::vector<SegmentText> texts = SegmentsOf((*pipeline)->scanner(), *databases);
    for (std::size_t s = 0; s < texts.size(); ++s) {
      const SegmentText& segment = texts[s];
      auto [at, added] = written.try_emplace(segment, "k" + name + "Segment" + std::to_string(s));
      const std::string& prefix = at->second;
      if (segment.starts.empty()) {
        segments += "\n    {{}, {}},";
        continue;
      }
      segments += "\n    {" + prefix + "Tiers, " + prefix + "Shapes},";
      if (!added) continue;
      std::string tiers;
      for (std::size_t t = 0; t < segment.starts.size(); ++t) {
        const std::string array = prefix + "Tier" + std::to_string(t) + "Database";
        out += "alignas(16) constexpr unsigned char " + array + "[] = {";
        AppendBytes(out, segment.databases[t]);
        out += "\n};\n";
        tiers += "\n    {" + std::to_string(segment.starts[t]) + ", " + array + "},";
      }
      out += "constexpr EmbeddedTier " + prefix + "Tiers[] = {" + tiers + "\n};\n";
      out += "constexpr WitnessShape " + prefix + "Shapes[] = {" + segment.shapes + "\n};\n";
    }
    out += "constexpr EmbeddedSegment k" + name + "Segments[] = {" + segments + "\n};\n";
    const std::string spans = "k" + name + "Segments";
    cases += "    case RuleSet::k" + name + ":\n      return {" + spans + "};\n";
  }
  out +=
      "\n}  // namespace\n\nEmbeddedWitnesses EmbeddedWitnessesOf(RuleSet rules) {\n"
      "  switch (rules) {\n" +
      cases + "  }\n  return {};\n}\n\n}  // namespace tarn::clean\n";

  std::ofstream file(argv[1], std::ios::binary | std::ios::trunc);
  file << out;
  file.close();
  if (!file) {
    std::fprintf(stderr, "tarn_embed_witnesses: cannot write %s\n", argv[1]);
    return 1;
  }
  return 0;
}
