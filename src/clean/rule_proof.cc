// SPDX-License-Identifier: MIT
#include "clean/rule_proof.h"

#include <algorithm>
#include <initializer_list>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "common/regex.h"

namespace tarn::clean {
namespace {

// The name of the group that holds alternative i in the proof's copy of a
// declared pattern.
std::string AlternativeGroup(std::size_t i) { return "tarn_alternative_" + std::to_string(i); }

// A witness expression read by RE2 over bytes: the scanner's syntax for
// the expressions witnesses use (literal bytes, \xHH, classes, groups,
// counted repetition) is RE2's too.
std::unique_ptr<const RE2> WitnessRegex(const std::string& witness) {
  RE2::Options bytes = QuietRegexOptions();
  bytes.set_encoding(RE2::Options::EncodingLatin1);
  return std::make_unique<const RE2>(witness, bytes);
}

// How many bytes [begin, end) of text are, when they fit reach: at most
// reach.bytes of them, all in reach.over; nothing when they do not fit.
std::optional<std::size_t> SpanWithin(std::string_view text, std::size_t begin, std::size_t end,
                                      const Reach& reach) {
  if (end - begin > reach.bytes) return std::nullopt;
  if (!reach.over.empty()) {
    const ByteSet over = ParseByteSet(reach.over);
    for (std::size_t i = begin; i < end; ++i) {
      if (!over[text[i]]) return std::nullopt;
    }
  }
  return end - begin;
}

// Where a witness or run places a match: which one, and how many bytes of
// the match lie before and after it.
struct Placement {
  std::size_t witness;  // witnesses first, then runs, in row order
  std::size_t before;
  std::size_t after;
};

// Every placement of the match m: each occurrence of a witness or run
// inside it that leaves only the row's reach around it.
std::vector<Placement> PlacementsOf(const PatternRow& row,
                                    std::span<const std::unique_ptr<const RE2>> witnesses,
                                    std::string_view text, const Match& m) {
  const Prefilter& prefilter = row.prefilter;
  std::vector<Placement> placements;
  const auto place = [&](std::size_t witness, std::size_t start, std::size_t end) {
    const auto before = SpanWithin(text, m.begin, start, prefilter.before);
    const auto after = SpanWithin(text, end, m.end, prefilter.after);
    if (before && after) placements.push_back({witness, *before, *after});
  };
  // An occurrence of a line-led witness counts where the scanner keeps it:
  // where a walk back over the lead set reaches the start of its line.
  const std::optional<LeadSets> lead_set = LineLeadSets(prefilter);
  const auto counts = [&](std::size_t w, std::size_t start) {
    const bool line_led = std::find(prefilter.line_led.begin(), prefilter.line_led.end(), w) !=
                          prefilter.line_led.end();
    return !line_led || !lead_set || LeadsItsLine(text, start, start, *lead_set);
  };
  const re2::StringPiece match_text(text.data(), m.end);
  for (std::size_t w = 0; w < witnesses.size(); ++w) {
    for (std::size_t start = m.begin; start < m.end; ++start) {
      re2::StringPiece found;
      if (witnesses[w]->Match(match_text, start, m.end, RE2::ANCHOR_START, &found, 1) &&
          counts(w, start)) {
        place(w, start, start + found.size());
      }
    }
  }
  for (std::size_t r = 0; r < prefilter.runs.size(); ++r) {
    const Run& run = prefilter.runs[r];
    const ByteSet over = ParseByteSet(run.over);
    for (std::size_t start = m.begin; start < m.end; ++start) {
      std::size_t end = start;
      while (end < m.end && over[text[end]]) ++end;
      // Every stretch of run.length bytes inside a run is an occurrence.
      for (std::size_t last = start + run.length; last <= end; ++last) {
        place(witnesses.size() + r, last - run.length, last);
      }
    }
  }
  return placements;
}

template <typename Literals>
bool HoldsOneOf(std::string_view text, const Literals& literals) {
  return std::any_of(literals.begin(), literals.end(), [&](const auto& literal) {
    return text.find(literal) != std::string_view::npos;
  });
}

// The pieces one after the other: messages are put together this way, so
// that no piece is inserted in front of a longer one.
std::string Cat(std::initializer_list<std::string_view> pieces) {
  std::string out;
  for (const std::string_view piece : pieces) out += piece;
  return out;
}

std::string Quoted(std::string_view text) { return Cat({"\"", text, "\""}); }

// The declared pattern with each alternative in a named group, so that a
// match tells which alternative it took.
std::string GroupedSource(const LiteralLed& declaration) {
  std::string source = declaration.flags + declaration.opening + "(?:";
  for (std::size_t i = 0; i < declaration.alternatives.size(); ++i) {
    if (i > 0) source += '|';
    source +=
        "(?P<" + AlternativeGroup(i) + ">" + AlternativeSource(declaration.alternatives[i]) + ")";
  }
  return source + ")" + declaration.closing;
}

// Fails unless every alternative of the declaration is the one some match
// of an example takes.
Status ProveAlternatives(const PatternRow& row) {
  const LiteralLed& declaration = *row.declaration;
  const RE2 grouped(GroupedSource(declaration), QuietRegexOptions());
  if (!grouped.ok()) {
    return FailedWith("pattern " + row.name + " does not compile: " + grouped.error());
  }
  std::vector<bool> taken(declaration.alternatives.size(), false);
  std::vector<re2::StringPiece> groups(static_cast<std::size_t>(grouped.NumberOfCapturingGroups()) +
                                       1);
  const std::map<std::string, int>& named = grouped.NamedCapturingGroups();
  for (const std::string& example : row.examples) {
    const re2::StringPiece whole(example.data(), example.size());
    std::size_t pos = 0;
    while (pos <= example.size() && grouped.Match(whole, pos, example.size(), RE2::UNANCHORED,
                                                  groups.data(), static_cast<int>(groups.size()))) {
      for (std::size_t i = 0; i < taken.size(); ++i) {
        if (groups[static_cast<std::size_t>(named.at(AlternativeGroup(i)))].data() != nullptr) {
          taken[i] = true;
        }
      }
      const std::size_t end =
          static_cast<std::size_t>(groups[0].data() - example.data()) + groups[0].size();
      pos = end > pos ? end : pos + 1;
    }
  }
  for (std::size_t i = 0; i < taken.size(); ++i) {
    if (!taken[i]) {
      return FailedWith("alternative " + Quoted(declaration.alternatives[i].head) + " of " +
                        row.name + " is taken by no example");
    }
  }
  return {};
}

}  // namespace

bool HoldsAWitnessInReach(const PatternRow& row, std::string_view text, const Match& m) {
  std::vector<std::unique_ptr<const RE2>> witnesses;
  for (const std::string& witness : row.prefilter.witnesses) {
    witnesses.push_back(WitnessRegex(witness));
  }
  return !PlacementsOf(row, witnesses, text, m).empty();
}

Status ProveRow(const PatternRow& row) {
  const RE2 pattern(row.source, QuietRegexOptions());
  if (!pattern.ok()) {
    return FailedWith("pattern " + row.name + " does not compile: " + pattern.error());
  }
  if (row.examples.empty()) return FailedWith("pattern " + row.name + " has no examples");
  const Prefilter& prefilter = row.prefilter;
  std::vector<std::unique_ptr<const RE2>> witnesses;
  for (std::size_t w = 0; w < prefilter.witnesses.size(); ++w) {
    witnesses.push_back(WitnessRegex(prefilter.witnesses[w]));
    if (!witnesses.back()->ok()) {
      return FailedWith(Cat({"witness ", std::to_string(w + 1), " of ", row.name,
                             " does not compile: ", witnesses.back()->error()}));
    }
  }
  const bool witnessed = !prefilter.witnesses.empty() || !prefilter.runs.empty();
  std::vector<bool> placed(witnesses.size() + prefilter.runs.size(), false);
  // A row tried at its witnesses is tried only at the bytes they and its
  // runs start with; each byte a run declares a match starts with must
  // start one.
  const PatternPrefilter plan = PlanOf(prefilter);
  ByteSet started;
  // The most bytes before and after its witness that some match needs.
  std::size_t needed_before = 0;
  std::size_t needed_after = 0;
  for (std::size_t e = 0; e < row.examples.size(); ++e) {
    const std::string& example = row.examples[e];
    const std::string which = Cat({"example ", std::to_string(e + 1), " of ", row.name});
    std::vector<Match> matches;
    ForEachMatch(pattern, example, [&](const Match& m) { matches.push_back(m); });
    if (matches.empty()) return FailedWith(which + " does not match: " + Quoted(example));
    for (const Match& m : matches) {
      const std::string_view found = std::string_view(example).substr(m.begin, m.end - m.begin);
      if (!row.required.empty() && !HoldsOneOf(found, row.required)) {
        return FailedWith("a match of " + which + " holds no required literal: " + Quoted(found));
      }
      if (!row.skip.empty() && !HoldsOneOf(found, row.skip)) {
        return FailedWith("a match of " + which + " holds no skip literal: " + Quoted(found));
      }
      if (!witnessed) continue;
      if (!found.empty()) {
        started.holds[static_cast<unsigned char>(found.front())] = true;
        if (plan.mode == SearchMode::kAtWitness && !plan.starts[found.front()]) {
          return FailedWith("a match of " + which +
                            " starts with a byte its witnesses and runs do not: " + Quoted(found));
        }
      }
      const std::vector<Placement> placements = PlacementsOf(row, witnesses, example, m);
      if (placements.empty()) {
        return FailedWith("a match of " + which +
                          " holds no witness within its reach: " + Quoted(found));
      }
      std::size_t least_before = placements.front().before;
      std::size_t least_after = placements.front().after;
      for (const Placement& p : placements) {
        placed[p.witness] = true;
        least_before = std::min(least_before, p.before);
        least_after = std::min(least_after, p.after);
      }
      needed_before = std::max(needed_before, least_before);
      needed_after = std::max(needed_after, least_after);
    }
  }
  for (std::size_t w = 0; w < placed.size(); ++w) {
    if (placed[w]) continue;
    const bool is_run = w >= witnesses.size();
    const std::size_t number = is_run ? w - witnesses.size() + 1 : w + 1;
    return FailedWith(Cat({is_run ? "run " : "witness ", std::to_string(number), " of ", row.name,
                           " is hit by no example"}));
  }
  for (std::size_t r = 0; r < prefilter.runs.size(); ++r) {
    if (prefilter.runs[r].starts.empty()) continue;
    const ByteSet starts = ParseByteSet(prefilter.runs[r].starts);
    for (std::size_t byte = 0; byte < starts.holds.size(); ++byte) {
      if (!starts.holds[byte] || started.holds[byte]) continue;
      return FailedWith(
          Cat({"no match of an example of ", row.name, " starts with byte ", std::to_string(byte),
               ", which run ", std::to_string(r + 1), " names as a start"}));
    }
  }
  if (witnessed && prefilter.before.bytes != kUnbounded && needed_before < prefilter.before.bytes) {
    return FailedWith(Cat({"no example of ", row.name, " needs its reach of ",
                           std::to_string(prefilter.before.bytes), " bytes before its witness"}));
  }
  if (witnessed && prefilter.after.bytes != kUnbounded && needed_after < prefilter.after.bytes) {
    return FailedWith(Cat({"no example of ", row.name, " needs its reach of ",
                           std::to_string(prefilter.after.bytes), " bytes after its witness"}));
  }
  if (row.declaration) return ProveAlternatives(row);
  return {};
}

Status ProveTable(std::span<const StageRow> stages) {
  for (const StageRow& stage : stages) {
    for (const PatternRow& row : stage.patterns) {
      if (Status proven = ProveRow(row); !proven) return proven;
    }
  }
  return {};
}

}  // namespace tarn::clean
