// SPDX-License-Identifier: MIT
// The text-cleaning pipeline as data: every stage that cleanText runs, in
// order, with its patterns, placeholders, counter, the literal texts that
// every match must contain and the witnesses the prefilter looks for. The
// table is declared once, here and in stage_table.cc; the cleaning code, the
// tests, the benchmarks and the fuzzers all walk it, so adding a rule is one
// row plus its tests.
//
// A Pipeline is the table compiled, read-only afterwards and safe to share
// between threads. PreparePipeline hands out the one pipeline of a rule set,
// with the witness database compiled into the program; each pattern is
// built the first time a text needs it. The build of the program proved
// every pattern (tools/embed_witnesses.cc), and a pattern that still fails
// to build fails the Clean that needed it, so no text is ever cleaned
// without one of its patterns.
#ifndef TARN_CLEAN_PIPELINE_H_
#define TARN_CLEAN_PIPELINE_H_

#include <re2/re2.h>

#include <array>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "clean/candidate.h"
#include "clean/prefilter.h"
#include "clean/rule_declaration.h"
#include "tarn/build.h"
#include "tarn/error.h"

namespace tarn::clean {

// The names of agent-internal tag blocks, in the order they are removed.
inline constexpr std::array<std::string_view, 9> kAgentTags = {
    "system-reminder",     "local-command-caveat", "command-name",
    "command-message",     "command-args",         "local-command-stdout",
    "environment_context", "INSTRUCTIONS",         "environment_instructions"};

// Openings of an agent's system prompt or instruction file, tested in this
// order. A text that starts with one of them is the agent's own material,
// not conversation.
inline constexpr std::array<std::string_view, 3> kPromptPrefixes = {
    "# AGENTS.md instructions for ", "Knowledge cutoff:", "You are Codex,"};

// The Report counter a stage adds 1 to for each replacement or removal.
enum class Counter { kRedactions, kOmissions, kLossyConversions };

// The counter of report that c names.
std::int64_t& CounterOf(Report& report, Counter c);

// What a stage does to the text.
enum class Step {
  kLineEnds,         // CR LF, then CR, become LF; outer white space is trimmed
  kReplace,          // every match of the stage's one pattern becomes its placeholder
  kReplaceLeftmost,  // the earliest match of any pattern becomes that pattern's placeholder
  // In every match of the stage's one pattern, its value becomes the
  // placeholder: the first of the pattern's capture groups that took part
  // in the match, so that the name or option in front of a credential
  // stays readable; the whole match when none did.
  kReplaceValue,
  kPromptDrop,          // a text that begins with a prompt prefix ends the pipeline, empty
  kAssets,              // attachment markers become the asset placeholder with their kind
  kLiterals,            // the caller's literal matcher, when there is one
  kSecretLines,         // secret lines and their value blocks (redactLines)
  kPhones,              // phone-like digit runs that are not dates
  kURLs,                // unsafe URLs, and local paths between URLs (cleanURLs)
  kNearCredentialWord,  // random-looking runs on or after a line naming a credential
  kTrim,                // outer white space is trimmed
};

// A pattern of a stage.
struct PatternRow {
  // The pattern's name in tests, errors and benchmark figures, e.g.
  // "bare-path".
  std::string name;
  // RE2 syntax, compiled with RE2's default options.
  std::string source;
  // What a match becomes; empty where a match is removed, or where the step
  // decides (an asset's kind, a date exempt from the phone rule).
  std::string_view placeholder;
  // Literal texts of which every match contains at least one, beyond what
  // the witnesses tell (a secret name's ':' or '=', a phone's digits), so
  // that a text holding none of them needs no search even where witnesses
  // were found. Empty when no such set is known. Only case-sensitive
  // literals qualify: case folding reaches beyond ASCII (the Kelvin sign
  // matches k, the long s matches s). The build proves it on the examples.
  std::vector<std::string_view> required;
  // Where in a text the pattern can match, for the scan that runs before
  // any pattern (see prefilter.h). Without witnesses the pattern is
  // searched over the whole text.
  Prefilter prefilter = {};
  // Texts each holding at least one match: the build proves the row's
  // witnesses and reach on them (rule_proof.h), and the tests and fuzzers
  // build their inputs from them.
  std::vector<std::string> examples = {};
  // For a declared row, generated from its heads: literals of which every
  // match holds one, consulted when no witness scan is to hand.
  std::vector<std::string> skip = {};
  // The declaration a literal-led row is generated from (see
  // rule_declaration.h); empty for a row written out by hand.
  std::optional<LiteralLed> declaration = std::nullopt;
};

// A stage of the pipeline.
struct StageRow {
  // The stage's name in tests and benchmark figures, e.g. "secret-lines".
  std::string name;
  Step step;
  Counter counter;
  // The patterns the step uses, in the order the step names them.
  std::vector<PatternRow> patterns;
  // The placeholder of a step that has no pattern of its own (the caller's
  // literals) or whose placeholder is built around a match (an asset's
  // opening text).
  std::string_view placeholder = {};
  // Whether the stage's patterns and those after it are scanned for
  // witnesses apart from the patterns before it (a segment, see
  // prefilter.h): the text is scanned afresh when the stage is reached,
  // and the witnesses from here on cost the stages before it nothing.
  bool opens_segment = false;
};

// The alternatives as one pattern, tried in order.
std::string OneOf(std::span<const std::string> alternatives);

// The stages of a rule set, in the order they run. Built on each call.
std::vector<StageRow> StageTable(RuleSet rules);

// Whether text contains one of the required literals (true when there are
// none): only then can a pattern with that requirement match.
template <typename Literal>
bool MayMatch(std::string_view text, std::span<const Literal> required) {
  if (required.empty()) return true;
  for (const Literal& literal : required) {
    if (text.find(literal) != std::string_view::npos) return true;
  }
  return false;
}
inline bool MayMatch(std::string_view text, const std::vector<std::string_view>& required) {
  return MayMatch<std::string_view>(text, required);
}
inline bool MayMatch(std::string_view text, const std::vector<std::string>& required) {
  return MayMatch<std::string>(text, required);
}

// A pattern's RE2 object, built the first time a text needs it, so that a
// run compiles only the patterns its texts call for. Built once, safe to
// share between threads; a pattern that fails to compile marks the pipeline
// broken (see Pipeline::Clean) and matches nothing. The build goes through
// BuildRegex (common/regex.h): when memory is too short for it, RE2 is not
// entered, std::bad_alloc is thrown (the callers' "out of memory") and
// nothing is kept, so the next text that needs the pattern builds it again.
// * gives the pattern for anchored searches; a search anywhere in a text
// (RE2::UNANCHORED) takes it from ForSearch, which sets up what such a
// search needs the first time it is asked for, the same way. Copies share
// the one build: a source two rows carry (the secret-name pattern judges
// lines and URL queries) is built once.
class LazyRegex {
 public:
  LazyRegex(std::string source, std::atomic<bool>* broken)
      : source_(std::move(source)), broken_(broken), state_(std::make_shared<State>()) {}

  const RE2& operator*() const { return Get(); }
  const RE2* operator->() const { return &Get(); }
  const RE2& ForSearch() const;
  // Whether ForSearch has set up the search anywhere already.
  bool ReadyForSearch() const { return state_->searchable.load(std::memory_order_acquire); }

  const std::string& source() const { return source_; }

 private:
  struct State {
    std::mutex mutex;
    std::atomic<const RE2*> built{nullptr};
    std::atomic<bool> searchable{false};
    std::unique_ptr<const RE2> re;
  };
  const RE2& Get() const;

  std::string source_;
  std::atomic<bool>* broken_;
  std::shared_ptr<State> state_;
};

struct CompiledPattern {
  const PatternRow* row;
  LazyRegex re;
  // The pattern's place among all patterns of the pipeline, which is how
  // the witness scan files its hits.
  std::size_t index;
  PatternPrefilter plan;
};

struct CompiledStage {
  const StageRow* row;
  std::vector<CompiledPattern> patterns;
  // The index of the first pattern of the stages after this one: witness
  // hits of the patterns before it are not needed once the stage has run.
  std::size_t later_patterns = 0;
  // The witness segment of its patterns, as the scanner numbers them (see
  // StageRow::opens_segment).
  std::size_t segment = 0;
};

class StagedText;

// A compiled stage table.
class Pipeline {
 public:
  // Compiles every pattern of the table and its witnesses. Fails with
  // "stage <name> lacks its patterns" when a stage has fewer than its step
  // reads, with "pattern <name> does not compile: <reason>" for the first
  // pattern that does not, with "pipeline lacks pattern <name>" when a
  // step's pattern is missing, and with the scanner's error for a witness.
  // With kWhenNeeded the patterns are built as Load builds them, and only
  // the witnesses are compiled at once.
  enum class Patterns { kNow, kWhenNeeded };
  [[nodiscard]] static Result<std::unique_ptr<const Pipeline>> Compile(
      std::vector<StageRow> stages, WitnessTarget target = WitnessTarget::kThisMachine,
      Patterns patterns = Patterns::kNow);

  // The pipeline of a built-in rule set as the build proved it: its witness
  // database loaded from the one compiled into the program, its patterns
  // built when first needed. Fails as Compile does for a missing pattern or
  // a database that does not fit the table.
  [[nodiscard]] static Result<std::unique_ptr<const Pipeline>> Load(RuleSet rules);

  Pipeline(const Pipeline&) = delete;
  Pipeline& operator=(const Pipeline&) = delete;

  // Runs every stage over text, in order; see cleanText. Fails with
  // "pattern <name> does not compile: <reason>" when a pattern the text
  // needed could not be built: no text is cleaned without one of its
  // patterns.
  [[nodiscard]] Result<std::string> Clean(std::string_view text, const RE2* literals,
                                          Report& report) const;

  // Runs the stage at index alone over text, as the pipeline would run it
  // on what the stages before it left.
  std::string RunStage(std::size_t index, std::string_view text, const RE2* literals,
                       Report& report) const;

  std::span<const CompiledStage> stages() const { return stages_; }

  // The first stage whose step is step, or null when there is none.
  const CompiledStage* StageOf(Step step) const;

  // The witnesses of every pattern, compiled into one scanner, segment by
  // segment.
  const WitnessScanner& scanner() const { return *scanner_; }

 private:
  Pipeline() = default;

  // Builds the compiled stages over rows_, the patterns lazily or at once.
  [[nodiscard]] Status Assemble(bool build_now, std::vector<ScannerPattern>& scanned);
  // The error of the first pattern that failed to build.
  Error BuildFailure() const;

  // Runs one stage over the text held in staged; false when the stage ends
  // the pipeline (a dropped prompt).
  bool Run(const CompiledStage& stage, StagedText& staged, const RE2* literals,
           Report& report) const;

  std::vector<StageRow> rows_;
  std::vector<CompiledStage> stages_;
  std::unique_ptr<const WitnessScanner> scanner_;
  // Set when a pattern fails to build.
  mutable std::atomic<bool> broken_{false};
};

// The embedded witness database of a built-in rule set (generated from the
// stage table at build time by tools/embed_witnesses.cc).
EmbeddedWitnesses EmbeddedWitnessesOf(RuleSet rules);

// The compiled pipeline of a rule set, built on the first call and shared
// read-only afterwards; the error of that build on every call when it
// failed, but for memory that ran out, which throws std::bad_alloc and
// leaves the build to the next call.
[[nodiscard]] Result<const Pipeline*> PreparePipeline(RuleSet rules);

}  // namespace tarn::clean

#endif  // TARN_CLEAN_PIPELINE_H_
