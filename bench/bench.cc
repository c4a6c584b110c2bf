// SPDX-License-Identifier: MIT
// tarn_bench: micro-benchmarks of decoding, every cleaning stage (standard
// and extended), the whole text pipeline, packet building and encoding, on
// one candidate file (the realistic 4 MiB corpus in `make bench`).
//
//   tarn_bench CANDIDATE.json [--benchmark_... flags]
//
// Next to the stages it measures the floor: one find-all pass of every
// compiled pattern over all the candidate's item texts joined into one. No
// pipeline that runs each pattern at least once can be faster, so the last
// lines printed give cleanText over all texts as a multiple of the floor.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <array>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "clean/build.h"
#include "clean/candidate.h"
#include "clean/clean_text.h"
#include "clean/matching.h"
#include "clean/pipeline.h"
#include "clean/url_redaction.h"
#include "packet/packet.h"

namespace {

using tarn::clean::Candidate;
using tarn::clean::Pipeline;
using tarn::clean::Report;

// The benchmark input, read and decoded once.
struct Corpus {
  std::string bytes;                    // the candidate document
  Candidate candidate;                  // decoded
  std::vector<std::string_view> texts;  // every text Build cleans, in order
  std::string items;                    // the item texts joined by line feeds
  tarn::packet::Packet packet;          // built from the candidate
};

std::optional<std::string> ReadFile(const char* path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return std::nullopt;
  std::ostringstream bytes;
  bytes << in.rdbuf();
  return bytes.str();
}

std::optional<Corpus> LoadCorpus(const char* path) {
  Corpus corpus;
  std::optional<std::string> bytes = ReadFile(path);
  if (!bytes) return std::nullopt;
  corpus.bytes = std::move(*bytes);
  auto candidate = tarn::clean::ParseCandidate(corpus.bytes);
  if (!candidate) return std::nullopt;
  corpus.candidate = std::move(*candidate);
  Report report;
  auto packet = tarn::clean::Build(corpus.candidate, tarn::clean::Options{}, report);
  if (!packet) return std::nullopt;
  corpus.packet = std::move(*packet);

  const Candidate& c = corpus.candidate;
  corpus.texts = {c.Source, c.Title};
  if (c.SourceModel) {
    corpus.texts.push_back(c.SourceModel->Provider);
    corpus.texts.push_back(c.SourceModel->Model);
  }
  for (const tarn::clean::Item& item : c.Items) {
    corpus.texts.push_back(item.Text);
    if (!corpus.items.empty()) corpus.items += '\n';
    corpus.items += item.Text;
  }
  return corpus;
}

std::int64_t TextBytes(const Corpus& corpus) {
  std::int64_t total = 0;
  for (const std::string_view text : corpus.texts) total += static_cast<std::int64_t>(text.size());
  return total;
}

// A compiled pattern of the pipeline, by the name the figures use.
struct NamedPattern {
  std::string name;
  const RE2* pattern;
};

// Every pattern of the pipeline's table, in table order.
std::vector<NamedPattern> AllPatterns(const Pipeline& pipeline) {
  std::vector<NamedPattern> all;
  for (const tarn::clean::CompiledStage& stage : pipeline.stages()) {
    for (const tarn::clean::CompiledPattern& pattern : stage.patterns) {
      all.push_back({pattern.row->name, &*pattern.re});
    }
  }
  return all;
}

std::int64_t CountMatches(const RE2& re, std::string_view text) {
  std::int64_t n = 0;
  tarn::clean::ForEachMatch(re, text, [&](const tarn::clean::Match&) { ++n; });
  return n;
}

// Names of the figures the summary divides.
constexpr std::string_view kFloor = "floor/all-patterns";
constexpr std::string_view kFloorPerText = "floor/all-patterns-per-text";
constexpr std::string_view kCleanText = "pipeline/cleanText";
constexpr std::string_view kScan = "prefilter/scan";
constexpr std::string_view kScanExtended = "prefilter/scan-extended";
constexpr std::string_view kCleanTextExtended = "pipeline/cleanText-extended";
constexpr std::string_view kDecode = "decode/ParseCandidate";
constexpr std::string_view kBuild = "build/Build";
constexpr std::string_view kMarshal = "encode/Marshal";
constexpr std::string_view kInProcess = "process/parse+build+marshal";

void SetBytes(benchmark::State& state, std::int64_t bytes) {
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * bytes);
}

// Registers fn(state) under name, timed in milliseconds.
template <typename Fn>
void Register(std::string_view name, Fn&& fn) {
  benchmark::RegisterBenchmark(std::string(name).c_str(), std::forward<Fn>(fn))
      ->Unit(benchmark::kMillisecond);
}

void RegisterFloor(const Corpus& corpus, const std::vector<NamedPattern>& all) {
  const std::string_view items = corpus.items;
  const auto item_bytes = static_cast<std::int64_t>(items.size());
  Register(kFloor, [all, items, item_bytes](benchmark::State& state) {
    for (auto _ : state) {
      std::int64_t n = 0;
      for (const NamedPattern& np : all) n += CountMatches(*np.pattern, items);
      benchmark::DoNotOptimize(n);
    }
    SetBytes(state, item_bytes);
  });
  // The same passes text by text, as the pipeline makes them. Besides the
  // cost of the calls, this differs where a pattern can end a match far
  // from its start (the tag and key blocks): RE2 then reads back over the
  // stretch before the match, which is shorter in a short text.
  Register(kFloorPerText, [&corpus, all](benchmark::State& state) {
    for (auto _ : state) {
      std::int64_t n = 0;
      for (const NamedPattern& np : all) {
        for (const std::string_view text : corpus.texts) n += CountMatches(*np.pattern, text);
      }
      benchmark::DoNotOptimize(n);
    }
    SetBytes(state, TextBytes(corpus));
  });
  for (const NamedPattern& np : all) {
    Register("find/" + np.name, [re = np.pattern, items, item_bytes](benchmark::State& state) {
      std::int64_t n = 0;
      for (auto _ : state) {
        n = CountMatches(*re, items);
        benchmark::DoNotOptimize(n);
      }
      state.counters["matches"] = static_cast<double>(n);
      SetBytes(state, item_bytes);
    });
  }
}

// Runs stage(text, report) over every text, as the pipeline would, though
// on the raw texts rather than on what the stages before it left.
template <typename Stage>
void RegisterStage(std::string_view name, const Corpus& corpus, Stage stage) {
  Register(name, [&corpus, stage](benchmark::State& state) {
    for (auto _ : state) {
      Report report;
      for (const std::string_view text : corpus.texts) {
        std::string out = stage(text, report);
        benchmark::DoNotOptimize(out.data());
      }
      benchmark::DoNotOptimize(report);
    }
    SetBytes(state, TextBytes(corpus));
  });
}

// The prefilter's own work: one witness scan of every text for each
// segment of the patterns.
void RegisterScan(std::string_view name, const Corpus& corpus, const Pipeline& pipeline) {
  Register(name, [&corpus, &pipeline](benchmark::State& state) {
    tarn::clean::WitnessHits hits;
    const std::vector<std::size_t> segments = pipeline.scanner().SegmentStarts();
    for (auto _ : state) {
      for (const std::string_view text : corpus.texts) {
        for (const std::size_t segment : segments) {
          const bool scanned = pipeline.scanner().Scan(text, hits, segment);
          benchmark::DoNotOptimize(scanned);
        }
      }
    }
    SetBytes(state, TextBytes(corpus));
  });
}

// Every stage of the extended table alone (the standard stages and then the
// extended rows), then the path half of the URL stage.
void RegisterStages(const Corpus& corpus, const Pipeline& pipeline) {
  for (std::size_t i = 0; i < pipeline.stages().size(); ++i) {
    RegisterStage("stage/" + pipeline.stages()[i].row->name, corpus,
                  [&pipeline, i](std::string_view text, Report& report) {
                    return pipeline.RunStage(i, text, nullptr, report);
                  });
  }
  RegisterStage("stage/cleanPaths", corpus, [](std::string_view text, Report& report) {
    return tarn::clean::cleanPaths(text, report);
  });
}

void RegisterWhole(const Corpus& corpus) {
  const auto document_bytes = static_cast<std::int64_t>(corpus.bytes.size());
  Register(kDecode, [&corpus, document_bytes](benchmark::State& state) {
    for (auto _ : state) {
      auto candidate = tarn::clean::ParseCandidate(corpus.bytes);
      benchmark::DoNotOptimize(candidate);
    }
    SetBytes(state, document_bytes);
  });
  RegisterStage(kCleanText, corpus, [](std::string_view text, Report& report) {
    return tarn::clean::cleanText(text, nullptr, report);
  });
  // The same texts through the extended rule set, which runs every
  // standard stage and then its own rows (prepared by main).
  const Pipeline* extended = *tarn::clean::PreparePipeline(tarn::clean::RuleSet::kExtended);
  RegisterStage(kCleanTextExtended, corpus, [extended](std::string_view text, Report& report) {
    return extended->Clean(text, nullptr, report).value_or(std::string());
  });
  Register(kBuild, [&corpus](benchmark::State& state) {
    for (auto _ : state) {
      Report report;
      auto packet = tarn::clean::Build(corpus.candidate, tarn::clean::Options{}, report);
      benchmark::DoNotOptimize(packet);
    }
    SetBytes(state, TextBytes(corpus));
  });
  Register(kMarshal, [&corpus](benchmark::State& state) {
    for (auto _ : state) {
      auto bytes = tarn::packet::Marshal(corpus.packet);
      benchmark::DoNotOptimize(bytes);
    }
  });
  Register("encode/ReportLine", [](benchmark::State& state) {
    const Report report{12, 3, 1, true};
    for (auto _ : state) {
      std::string line = tarn::clean::ReportLine(report);
      benchmark::DoNotOptimize(line.data());
    }
  });
  // Everything the command does between reading and writing.
  Register(kInProcess, [&corpus, document_bytes](benchmark::State& state) {
    for (auto _ : state) {
      auto candidate = tarn::clean::ParseCandidate(corpus.bytes);
      Report report;
      auto packet = tarn::clean::Build(*candidate, tarn::clean::Options{}, report);
      auto bytes = tarn::packet::Marshal(*packet);
      benchmark::DoNotOptimize(bytes);
    }
    SetBytes(state, document_bytes);
  });
  // What every run pays before it reads its input: the table and the
  // embedded witness database, each pattern left to be built when a text
  // needs it.
  Register("startup/load-pipeline", [](benchmark::State& state) {
    for (auto _ : state) {
      auto loaded = Pipeline::Load(tarn::clean::RuleSet::kStandard);
      benchmark::DoNotOptimize(loaded);
    }
  });
  // What a run would pay to build every pattern and the witness database
  // itself.
  Register("startup/compile-everything", [](benchmark::State& state) {
    for (auto _ : state) {
      auto compiled = Pipeline::Compile(tarn::clean::StageTable(tarn::clean::RuleSet::kStandard));
      benchmark::DoNotOptimize(compiled);
    }
  });
}

// The console report, keeping each benchmark's time (the median when
// repetitions are asked for) for the summary.
class RecordingReporter : public benchmark::ConsoleReporter {
 public:
  // Colour only on a terminal, so that a saved report stays plain text.
  RecordingReporter() : ConsoleReporter(isatty(STDOUT_FILENO) ? OO_ColorTabular : OO_Tabular) {}

  void ReportRuns(const std::vector<Run>& runs) override {
    ConsoleReporter::ReportRuns(runs);
    for (const Run& run : runs) {
      if (run.error_occurred) continue;
      const bool median = run.run_type == Run::RT_Aggregate && run.aggregate_name == "median";
      if (run.run_type == Run::RT_Aggregate && !median) continue;
      const std::string name = run.run_name.function_name;
      if (median || !medians_.contains(name)) times_[name] = run.GetAdjustedRealTime();
      if (median) medians_[name] = true;
    }
  }

  // Milliseconds, or a negative number when the benchmark did not run.
  double Milliseconds(std::string_view name) const {
    const auto it = times_.find(std::string(name));
    return it == times_.end() ? -1 : it->second;
  }

 private:
  std::map<std::string, double> times_;
  std::map<std::string, bool> medians_;
};

void PrintSummary(const RecordingReporter& reporter) {
  const double floor = reporter.Milliseconds(kFloor);
  const double floor_per_text = reporter.Milliseconds(kFloorPerText);
  const double clean = reporter.Milliseconds(kCleanText);
  std::printf("\nsummary (milliseconds, median of the repetitions when there are any)\n");
  for (const std::string_view name : {kFloor, kFloorPerText, kScan, kCleanText, kCleanTextExtended,
                                      kDecode, kBuild, kMarshal, kInProcess}) {
    const double ms = reporter.Milliseconds(name);
    if (ms >= 0) std::printf("  %-30s %10.3f\n", std::string(name).c_str(), ms);
  }
  if (floor > 0 && clean >= 0) {
    std::printf("pipeline/floor %.3f (cleanText over all texts / one find-all pass per pattern)\n",
                clean / floor);
  }
  if (floor_per_text > 0 && clean >= 0) {
    std::printf("pipeline/floor-per-text %.3f (the same floor, text by text)\n",
                clean / floor_per_text);
  }
  const double extended = reporter.Milliseconds(kCleanTextExtended);
  if (clean > 0 && extended >= 0) {
    std::printf(
        "pipeline/extended-over-standard %.3f (cleanText with the extended rules over"
        " the standard ones)\n",
        extended / clean);
  }
}

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (argc != 2) {
    std::fputs("usage: tarn_bench CANDIDATE.json [--benchmark_... flags]\n", stderr);
    return 2;
  }
  const std::optional<Corpus> corpus = LoadCorpus(argv[1]);
  if (!corpus) {
    std::fprintf(stderr, "tarn_bench: %s is not a candidate that builds a packet\n", argv[1]);
    return 1;
  }
  const tarn::Result<const Pipeline*> pipeline =
      tarn::clean::PreparePipeline(tarn::clean::RuleSet::kStandard);
  if (!pipeline) {
    std::fprintf(stderr, "tarn_bench: %s\n", pipeline.error()->Message().c_str());
    return 1;
  }
  const tarn::Result<const Pipeline*> extended =
      tarn::clean::PreparePipeline(tarn::clean::RuleSet::kExtended);
  if (!extended) {
    std::fprintf(stderr, "tarn_bench: %s\n", extended.error()->Message().c_str());
    return 1;
  }
  RegisterFloor(*corpus, AllPatterns(**pipeline));
  RegisterScan(kScan, *corpus, **pipeline);
  RegisterScan(kScanExtended, *corpus, **extended);
  RegisterStages(*corpus, **extended);
  RegisterWhole(*corpus);

  RecordingReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  PrintSummary(reporter);
  benchmark::Shutdown();
  return 0;
}
