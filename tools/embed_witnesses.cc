// SPDX-License-Identifier: MIT
// embed_witnesses: the build step that proves every rule set and embeds its
// witness database.
//
//   tarn_embed_witnesses OUTPUT.cc
//
// For every built-in rule set it proves every row of the stage table on its
// examples (rule_proof.h), compiles every pattern with RE2 and every witness
// into a database per tier (TierStarts) for any processor of this
// architecture, then writes OUTPUT.cc, which holds each tier's database
// serialized, with where it starts and the shapes of the witnesses
// (EmbeddedWitnessesOf). A row whose proof fails, or a pattern or
// a witness that does not compile, fails the step, and with it the build, so
// that the program, which builds patterns only when a text needs them, never
// carries a rule that would not compile or whose witnesses miss its matches.
#include <cstdio>
#include <fstream>
#include <string>
#include <string_view>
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
    const std::vector<tarn::clean::WitnessShape> shapes = (*pipeline)->scanner().Shapes();
    const std::vector<std::size_t> starts = (*pipeline)->scanner().TierStartsInUse();
    const std::string name(set.name);
    std::string spans = "{}, {}";
    if (!databases->empty()) {
      std::string tiers;
      for (std::size_t t = 0; t < databases->size(); ++t) {
        const std::string array = "k" + name + "Tier" + std::to_string(t) + "Database";
        out += "alignas(16) constexpr unsigned char " + array + "[] = {";
        AppendBytes(out, (*databases)[t]);
        out += "\n};\n";
        tiers += "\n    {" + std::to_string(starts[t]) + ", " + array + "},";
      }
      out += "constexpr EmbeddedTier k" + name + "Tiers[] = {" + tiers + "\n};\n";
      out += "constexpr WitnessShape k" + name + "Shapes[] = {";
      for (const tarn::clean::WitnessShape& shape : shapes) {
        out += "\n    {" + std::to_string(shape.pattern) + ", " + std::to_string(shape.min_width) +
               ", " + std::to_string(shape.max_width) + "},";
      }
      out += "\n};\n";
      spans = "k" + name + "Tiers, k" + name + "Shapes";
    }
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
