// SPDX-License-Identifier: MIT
// tarn_mutants: the mutation check of the rule table (`make mutants`).
//
// Each mutant loses or bends one rule fact: a head literal of a declaration
// replaced by one of the same length that never occurs (pattern and
// witness change together), a witness alone replaced so (the fault of a
// witness typed apart from its pattern), one byte dropped from a reach set,
// a run's set or its start bytes, the set that follows a head or a set a
// line lead walks over, a bounded reach shortened by one byte, a run made
// one byte longer. For each mutant the tool asks, in this order:
//   1. does the build's proof of the table fail (rule_proof.h)? killed by
//      the build;
//   2. does the catalogue contract fail with the mutated pipeline
//      (testing/catalogue_contract.h, the CatalogueContractTest of the
//      suite)? killed by a test;
//   3. otherwise, does the mutant change what cleaning makes of any text of
//      a corpus (every rule's examples, the contract's texts, texts of
//      pieces, the synthetic credentials in their paste contexts, the plain
//      technical text)? A mutant that changes an output and survived is a
//      fault of the proofs, and fails the check; one that changes none is
//      equivalent (a byte valid UTF-8 never holds, a reach no match uses).
// It prints one line per kind of fault and exits 1 when any mutant
// survived with a changed output.
//
//   tarn_mutants [--list] [SOURCE_DIR]
#include <cstdio>
#include <fstream>
#include <functional>
#include <map>
#include <random>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "clean/pipeline.h"
#include "clean/rule_proof.h"
#include "testing/catalogue_contract.h"
#include "testing/credential_formats.h"
#include "testing/rule_pieces.h"

namespace {

using tarn::clean::ByteSet;
using tarn::clean::PatternRow;
using tarn::clean::Pipeline;
using tarn::clean::RuleSet;
using tarn::clean::StageRow;

struct Mutant {
  std::string kind;
  std::string row;
  std::string description;
  std::function<void(PatternRow&)> apply;
};

// A literal of length bytes that no text of the corpus holds.
std::string NeverOccurs(std::size_t length) {
  std::string text;
  for (std::size_t i = 0; i < length; ++i) text += static_cast<char>(0x01 + i % 7);
  return text;
}

// Whether valid UTF-8 text can hold the byte at all.
bool TextCanHold(unsigned byte) { return byte != 0xC0 && byte != 0xC1 && byte < 0xF5; }

std::string Hex(unsigned byte) {
  char out[8];
  std::snprintf(out, sizeof out, "0x%02X", byte);
  return out;
}

// One mutant per byte a text can hold that the set has: the set without it.
// A set of a declaration (regenerate) is generated into the row again.
void DropEachByte(std::vector<Mutant>& mutants, const std::string& kind, const PatternRow& row,
                  const std::string& bracket, std::function<std::string&(PatternRow&)> set_of,
                  bool regenerate = false) {
  if (bracket.empty()) return;
  const ByteSet set = tarn::clean::ParseByteSet(bracket);
  for (unsigned byte = 0; byte < 256; ++byte) {
    if (!set.holds[byte] || !TextCanHold(byte)) continue;
    mutants.push_back(
        {kind, row.name, "without " + Hex(byte), [set, byte, set_of, regenerate](PatternRow& r) {
           ByteSet smaller = set;
           smaller.holds[byte] = false;
           smaller.all = false;
           set_of(r) = tarn::clean::BracketOf(smaller);
           if (regenerate) tarn::clean::Generate(r);
         }});
  }
}

std::vector<Mutant> MutantsOf(const PatternRow& row) {
  std::vector<Mutant> mutants;
  if (row.declaration) {
    for (std::size_t a = 0; a < row.declaration->alternatives.size(); ++a) {
      const std::string head = row.declaration->alternatives[a].head;
      mutants.push_back({"head literal", row.name, head, [a, head](PatternRow& r) {
                           r.declaration->alternatives[a].head = NeverOccurs(head.size());
                           tarn::clean::Generate(r);
                         }});
      DropEachByte(
          mutants, "follow set", row, row.declaration->alternatives[a].follow,
          [a](PatternRow& r) -> std::string& { return r.declaration->alternatives[a].follow; },
          /*regenerate=*/true);
    }
  }
  for (std::size_t w = 0; w < row.prefilter.witnesses.size(); ++w) {
    const std::string witness = row.prefilter.witnesses[w];
    mutants.push_back({"witness", row.name, witness, [w](PatternRow& r) {
                         r.prefilter.witnesses[w] = tarn::clean::LiteralWitness(NeverOccurs(3));
                       }});
  }
  DropEachByte(mutants, "reach set before", row, row.prefilter.before.over,
               [](PatternRow& r) -> std::string& { return r.prefilter.before.over; });
  DropEachByte(mutants, "reach set after", row, row.prefilter.after.over,
               [](PatternRow& r) -> std::string& { return r.prefilter.after.over; });
  if (row.prefilter.line_lead) {
    DropEachByte(mutants, "line lead near", row, row.prefilter.line_lead->near,
                 [](PatternRow& r) -> std::string& { return r.prefilter.line_lead->near; });
    DropEachByte(mutants, "line lead far", row, row.prefilter.line_lead->far,
                 [](PatternRow& r) -> std::string& { return r.prefilter.line_lead->far; });
  }
  for (std::size_t n = 0; n < row.prefilter.runs.size(); ++n) {
    DropEachByte(mutants, "run set", row, row.prefilter.runs[n].over,
                 [n](PatternRow& r) -> std::string& { return r.prefilter.runs[n].over; });
    DropEachByte(mutants, "run starts", row, row.prefilter.runs[n].starts,
                 [n](PatternRow& r) -> std::string& { return r.prefilter.runs[n].starts; });
    mutants.push_back({"run length", row.name, "run " + std::to_string(n + 1) + " one longer",
                       [n](PatternRow& r) { ++r.prefilter.runs[n].length; }});
  }
  const auto bounded = [](std::size_t bytes) {
    return bytes > 0 && bytes != tarn::clean::kUnbounded;
  };
  if (bounded(row.prefilter.before.bytes)) {
    mutants.push_back({"reach bytes", row.name, "before one shorter",
                       [](PatternRow& r) { --r.prefilter.before.bytes; }});
  }
  if (bounded(row.prefilter.after.bytes)) {
    mutants.push_back({"reach bytes", row.name, "after one shorter",
                       [](PatternRow& r) { --r.prefilter.after.bytes; }});
  }
  return mutants;
}

// The texts whose cleaning tells whether a mutant changed the output.
std::vector<std::string> Corpus(const std::string& source_dir) {
  std::vector<std::string> corpus = tarn::testing::RuleExamples(RuleSet::kExtended);
  for (const tarn::testing::ContractEntry& entry : tarn::testing::CatalogueContract()) {
    corpus.push_back(entry.text);
  }
  for (const auto& format : tarn::testing::CredentialFormats()) {
    const std::string credential = tarn::testing::MakeCredential(format, 1).text;
    for (const auto& context : tarn::testing::PasteContexts()) {
      corpus.push_back(std::string(context.before) + credential + std::string(context.after));
    }
  }
  const std::vector<std::string>& pieces = tarn::testing::TextPieces();
  std::mt19937 random(20261218);
  for (int i = 0; i < 1500; ++i) {
    std::string text;
    for (std::size_t n = 1 + random() % 30; n > 0; --n) text += pieces[random() % pieces.size()];
    corpus.push_back(text);
  }
  std::ifstream plain(source_dir + "/testdata/plain-technical.txt");
  std::stringstream all;
  all << plain.rdbuf();
  corpus.push_back(all.str());
  return corpus;
}

std::vector<std::string> CleanAll(const Pipeline& pipeline,
                                  const std::vector<std::string>& corpus) {
  std::vector<std::string> out;
  for (const std::string& text : corpus) {
    tarn::clean::Report report;
    const auto cleaned = pipeline.Clean(text, nullptr, report);
    out.push_back((cleaned ? *cleaned : "error") + "|" + std::to_string(report.Redactions));
  }
  return out;
}

enum class Verdict { kBuild, kTest, kEquivalent, kSurvived };

struct Tally {
  int mutants = 0;
  int build = 0;
  int test = 0;
  int equivalent = 0;
  int survived = 0;
};

}  // namespace

int main(int argc, char** argv) {
  bool list = false;
  std::string source_dir = ".";
  for (int i = 1; i < argc; ++i) {
    const std::string_view arg = argv[i];
    if (arg == "--list") {
      list = true;
    } else {
      source_dir = arg;
    }
  }
  const std::vector<std::string> corpus = Corpus(source_dir);
  std::map<RuleSet, std::vector<std::string>> baseline;
  for (const RuleSet rules : {RuleSet::kStandard, RuleSet::kExtended}) {
    auto pipeline =
        Pipeline::Compile(tarn::clean::StageTable(rules), tarn::clean::WitnessTarget::kThisMachine,
                          Pipeline::Patterns::kWhenNeeded);
    if (!pipeline) {
      std::fprintf(stderr, "tarn_mutants: %s\n", pipeline.error()->Message().c_str());
      return 2;
    }
    baseline[rules] = CleanAll(**pipeline, corpus);
  }

  std::map<std::string, Tally> tallies;
  int survivors = 0;
  const std::vector<StageRow> extended = tarn::clean::StageTable(RuleSet::kExtended);
  for (const StageRow& stage : extended) {
    for (const PatternRow& original : stage.patterns) {
      for (const Mutant& mutant : MutantsOf(original)) {
        Tally& tally = tallies[mutant.kind];
        ++tally.mutants;
        Verdict verdict = Verdict::kEquivalent;
        for (const RuleSet rules : {RuleSet::kStandard, RuleSet::kExtended}) {
          std::vector<StageRow> table = tarn::clean::StageTable(rules);
          PatternRow* row = nullptr;
          for (StageRow& s : table) {
            for (PatternRow& p : s.patterns) {
              if (p.name == mutant.row) row = &p;
            }
          }
          if (row == nullptr) continue;
          mutant.apply(*row);
          if (!tarn::clean::ProveTable(table)) {
            verdict = Verdict::kBuild;
            break;
          }
          auto pipeline =
              Pipeline::Compile(std::move(table), tarn::clean::WitnessTarget::kThisMachine,
                                Pipeline::Patterns::kWhenNeeded);
          if (!pipeline) {
            verdict = Verdict::kBuild;
            break;
          }
          if (!tarn::testing::ContractBreaches(**pipeline, rules).empty()) {
            verdict = Verdict::kTest;
            break;
          }
          if (CleanAll(**pipeline, corpus) != baseline[rules]) verdict = Verdict::kSurvived;
        }
        switch (verdict) {
          case Verdict::kBuild:
            ++tally.build;
            break;
          case Verdict::kTest:
            ++tally.test;
            break;
          case Verdict::kEquivalent:
            ++tally.equivalent;
            break;
          case Verdict::kSurvived:
            ++tally.survived;
            ++survivors;
            std::printf("SURVIVED  %-18s %-20s %s\n", mutant.kind.c_str(), mutant.row.c_str(),
                        mutant.description.c_str());
            break;
        }
        if (list && verdict == Verdict::kEquivalent) {
          std::printf("equivalent %-18s %-20s %s\n", mutant.kind.c_str(), mutant.row.c_str(),
                      mutant.description.c_str());
        }
      }
    }
  }
  std::printf("%-18s %8s %8s %8s %11s %9s\n", "fact", "mutants", "build", "test", "equivalent",
              "survived");
  Tally total;
  for (const auto& [kind, t] : tallies) {
    std::printf("%-18s %8d %8d %8d %11d %9d\n", kind.c_str(), t.mutants, t.build, t.test,
                t.equivalent, t.survived);
    total.mutants += t.mutants;
    total.build += t.build;
    total.test += t.test;
    total.equivalent += t.equivalent;
    total.survived += t.survived;
  }
  std::printf("%-18s %8d %8d %8d %11d %9d\n", "all", total.mutants, total.build, total.test,
              total.equivalent, total.survived);
  std::printf("corpus: %zu texts; equivalent: no text of it cleans differently\n", corpus.size());
  return survivors == 0 ? 0 : 1;
}
