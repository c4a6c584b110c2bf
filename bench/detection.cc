// SPDX-License-Identifier: MIT
// tarn_detection: what the extended rules find that the standard ones miss,
// and what they cost on ordinary text.
//
//   tarn_detection [--samples N] [--show-misses N] [PATH...]
//
// Recall: every synthetic credential format (src/testing/credential_formats.h)
// is made N times (default 40) from fresh seeds and pasted into each context;
// a credential counts as removed when none of its random runs survives
// cleaning (eight characters in a row). Printed per family and context for
// both rule sets, with the worst context of the extended rules;
// --show-misses prints that many of the texts the extended rules missed.
//
// Precision: every readable text file under the PATHs (directories are
// walked; files that are not UTF-8 or hold a NUL byte are skipped), cut into
// texts of at most 6000 bytes at line ends, is cleaned with both rule sets;
// the figure is the extended redactions over the standard ones, held to at
// most 1.10. At most 32 MiB are read under each PATH.
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

#include "clean/candidate.h"
#include "clean/pipeline.h"
#include "common/utf8.h"
#include "testing/credential_formats.h"

namespace {

using tarn::clean::Pipeline;
using tarn::clean::Report;
using tarn::clean::RuleSet;
using tarn::testing::CredentialFormat;
using tarn::testing::PasteContext;

// Upper size aimed at for one text in AddFile, which moves the cut back to a line end where it
// finds one.
constexpr std::size_t kTextBytes = 6000;
// 32 MiB, or 33,554,432 bytes, compared with the bytes accepted so far under one root.
constexpr std::uintmax_t kBytesPerPath = 32u << 20;
// Compared as a fraction: 38 of 40 removed is 0.95 and passes, 37 of 40 is 0.925 and is reported
// as MISSED. The printed labels spell out 95% and 1.10 themselves, so a changed target or budget
// needs its label changed too.
constexpr double kRecallTarget = 0.95;
constexpr double kPrecisionBudget = 1.10;
// Caps the sample excerpts listed for the plain files and for the precision texts; the counts
// themselves go on past it.
constexpr std::size_t kExamples = 12;

// Removed and total are raised together for each sample, so tallies can be added up field by field
// before a share is taken.
struct Tally {
  int removed = 0;
  int total = 0;
  // An empty tally counts as a full share, which avoids a division by zero and keeps a combination
  // without samples from becoming the worst one.
  double Share() const { return total == 0 ? 1.0 : static_cast<double>(removed) / total; }
};

// Borrows both pipelines without owning them. Passing the pair around lets each measurement clean
// the same text under both rule sets.
struct Pipelines {
  const Pipeline* standard;
  const Pipeline* extended;
};

// A cleaning that yields no value becomes an empty string, so callers can compare plain strings.
// Redactions are counted in the caller's report, which may be carried from text to text to build a
// running total.
std::string Clean(const Pipeline& pipeline, std::string_view text, Report& report) {
  return pipeline.Clean(text, nullptr, report).value_or(std::string());
}

std::span<const PasteContext> ContextsFor(const CredentialFormat& format) {
  return format.needs_word ? tarn::testing::WordedPasteContexts() : tarn::testing::PasteContexts();
}

// Goes through each format, context and seed once, filling all the tallies in one pass, and then
// prints from them. show_misses is a by-value copy used as a countdown, so this function and
// MeasurePastedFiles each have their own allowance.
void MeasureRecall(const Pipelines& pipelines, int samples, int show_misses) {
  // family -> context -> tally, for each rule set; and per format.
  std::map<std::string_view, std::map<std::string_view, Tally>> standard, extended;
  // These two hold results of the extended rules alone. The maps' keys are views, not copies, so
  // the names they point to must outlive the maps.
  std::map<std::string_view, Tally> per_format;
  std::map<std::string_view, Tally> per_context;
  for (const CredentialFormat& format : tarn::testing::CredentialFormats()) {
    for (const PasteContext& context : ContextsFor(format)) {
      // Seeds run from 1 to samples on each run, so a larger sample count keeps the smaller one's
      // seeds and adds new ones.
      for (int seed = 1; seed <= samples; ++seed) {
        const auto credential =
            tarn::testing::MakeCredential(format, static_cast<std::uint64_t>(seed));
        const std::string text =
            std::string(context.before) + credential.text + std::string(context.after);
        Report report;
        const bool by_standard =
            tarn::testing::CredentialRemoved(credential, Clean(*pipelines.standard, text, report));
        const bool by_extended =
            tarn::testing::CredentialRemoved(credential, Clean(*pipelines.extended, text, report));
        // Indexing creates a zero tally the first time a pair is seen. References into a std::map
        // stay valid while other entries are added.
        Tally& s = standard[format.family][context.name];
        Tally& e = extended[format.family][context.name];
        s.total++;
        e.total++;
        s.removed += by_standard;
        e.removed += by_extended;
        if (!by_extended && show_misses > 0) {
          --show_misses;
          // The miss is cleaned a second time to print the result, with a report that is then
          // thrown away.
          Report ignored;
          std::printf("missed %s in %s: %s\n  -> %s\n", std::string(format.name).c_str(),
                      std::string(context.name).c_str(), text.c_str(),
                      Clean(*pipelines.extended, text, ignored).c_str());
        }
        per_format[format.name].total++;
        per_format[format.name].removed += by_extended;
        per_context[context.name].total++;
        per_context[context.name].removed += by_extended;
      }
    }
  }

  std::printf(
      "recall: share of credentials removed, standard -> extended (%d samples per format"
      " and context)\n",
      samples);
  std::printf("%-14s", "family");
  // The header and the rows below loop over the same list, which keeps the columns aligned. A
  // worded context whose name is not in this list would still count in per_context but would have
  // no column here.
  for (const PasteContext& context : tarn::testing::PasteContexts()) {
    std::printf(" %15s", std::string(context.name).c_str());
  }
  std::printf(" %15s\n", "all");
  for (const std::string_view family : tarn::testing::CredentialFamilies()) {
    std::printf("%-14s", std::string(family).c_str());
    Tally all_standard, all_extended;
    for (const PasteContext& context : tarn::testing::PasteContexts()) {
      // A family that was never tried in a context gets an empty tally here and prints as 100.0.
      const Tally& s = standard[family][context.name];
      const Tally& e = extended[family][context.name];
      // The last column pools the counts instead of averaging percentages: 80 of 80 and 20 of 40
      // give 100 of 120, or 83.3%, not 75%.
      all_standard.removed += s.removed;
      all_standard.total += s.total;
      all_extended.removed += e.removed;
      all_extended.total += e.total;
      std::printf("    %5.1f->%5.1f", 100 * s.Share(), 100 * e.Share());
    }
    std::printf("    %5.1f->%5.1f\n", 100 * all_standard.Share(), 100 * all_extended.Share());
  }

  // Starts above the highest possible share, 1, so the first context always replaces it.
  double worst = 2;
  std::string_view worst_context;
  for (const auto& [name, tally] : per_context) {
    if (tally.Share() < worst) {  // the first context of the lowest share
      worst = tally.Share();
      worst_context = name;
    }
  }
  std::printf("formats below 100%% with extended rules:");
  bool any = false;
  for (const auto& [name, tally] : per_format) {
    // Compares the counts, not the rounded percentage: 3999 of 4000 prints as 100.0% but is still
    // listed.
    if (tally.removed == tally.total) continue;
    std::printf(" %s %.1f%%", std::string(name).c_str(), 100 * tally.Share());
    any = true;
  }
  std::printf("%s\n", any ? "" : " none");
  std::printf(
      "%-58s %5.1f%%  %s\n",
      ("worst context with extended rules (" + std::string(worst_context) + ") >= 95%").c_str(),
      100 * worst, worst >= kRecallTarget ? "ok" : "MISSED");
}

// Declared ahead because MeasurePastedFiles uses it before its definition further down.
std::string WhereTheyDiffer(std::string_view standard, std::string_view extended);

// How many bytes of before the cleaning that gave after replaced: what is
// left once the longest common start and end are set aside.
std::size_t BytesReplaced(std::string_view before, std::string_view after) {
  // Length of the common start. For "key=abc;" turned into "key=[X];" it is 4, the common end is
  // 1, and the result is 8 - 4 - 1 = 3.
  std::size_t start = 0;
  while (start < before.size() && start < after.size() && before[start] == after[start]) ++start;
  std::size_t end = 0;
  // The end may not reach back into the common start. For "aaa" and "aa" the start is 2 and the
  // end stays 0, giving 1; without these limits the end would count the same letters again and the
  // unsigned subtraction would wrap. With several changes, the unchanged text between the first
  // and the last is counted as well.
  while (end < before.size() - start && end < after.size() - start &&
         before[before.size() - 1 - end] == after[after.size() - 1 - end]) {
    ++end;
  }
  return before.size() - start - end;
}

// Files, command lines and sentences that hold a password, a hash or a
// private key, in every formatting; and the same kinds of text without
// their secret, which the extended rules should leave as the standard ones
// do.
void MeasurePastedFiles(const Pipelines& pipelines, int samples, int show_misses) {
  std::map<std::string_view, std::map<std::string_view, Tally>> standard, extended;
  std::map<std::string_view, Tally> per_file;
  // These two reports are kept across all plain files, so their Redactions are running totals; the
  // secret-bearing samples use a separate report.
  Report plain_standard, plain_extended;
  std::size_t plain_bytes = 0;
  std::size_t plain_replaced = 0;
  std::vector<std::string> plain_examples;
  for (const tarn::testing::PastedFile& file : tarn::testing::PastedFiles()) {
    for (const std::string_view formatting : tarn::testing::Formattings()) {
      for (int seed = 1; seed <= samples; ++seed) {
        const auto credential =
            tarn::testing::MakePastedFile(file, static_cast<std::uint64_t>(seed));
        const std::string text = tarn::testing::Formatted(formatting, credential.text);
        Report report;
        const bool by_standard =
            tarn::testing::CredentialRemoved(credential, Clean(*pipelines.standard, text, report));
        // Kept in a variable because a miss prints it as well.
        const std::string cleaned = Clean(*pipelines.extended, text, report);
        const bool by_extended = tarn::testing::CredentialRemoved(credential, cleaned);
        standard[file.family][formatting].total++;
        standard[file.family][formatting].removed += by_standard;
        extended[file.family][formatting].total++;
        extended[file.family][formatting].removed += by_extended;
        per_file[file.name].total++;
        per_file[file.name].removed += by_extended;
        if (!by_extended && show_misses > 0) {
          --show_misses;
          std::printf("missed %s %s: %s\n  -> %s\n", std::string(file.name).c_str(),
                      std::string(formatting).c_str(), text.c_str(), cleaned.c_str());
        }
      }
      // One plain text is made per kind and formatting, always from seed 1, so the plain figures
      // do not grow with the sample count.
      const std::string plain = tarn::testing::Formatted(
          formatting, tarn::testing::MakePlainFile(file, static_cast<std::uint64_t>(1)));
      // The gap between the running totals before this text. If it is 3, and this text adds one
      // standard redaction and two extended ones, it becomes 4 and the text qualifies as an
      // example.
      const std::int64_t before = plain_extended.Redactions - plain_standard.Redactions;
      const std::string by_standard = Clean(*pipelines.standard, plain, plain_standard);
      const std::string by_extended = Clean(*pipelines.extended, plain, plain_extended);
      plain_bytes += plain.size();
      if (by_standard != by_extended) {
        // Measured from the standard output to the extended one, so what both rule sets replace
        // alike is not counted.
        plain_replaced += BytesReplaced(by_standard, by_extended);
        // Outputs can differ without extra redactions, for instance when a match has other bounds.
        // Such a text adds to the replaced bytes but gives no example.
        if (plain_examples.size() < kExamples &&
            plain_extended.Redactions - plain_standard.Redactions > before) {
          plain_examples.push_back(std::string(file.name) + " (" + std::string(formatting) +
                                   "): " + WhereTheyDiffer(by_standard, by_extended));
        }
      }
    }
  }
  std::printf(
      "\nfiles, commands and sentences: share of secrets removed, standard -> extended (%d"
      " samples per kind and formatting)\n",
      samples);
  std::printf("%-12s", "family");
  for (const std::string_view formatting : tarn::testing::Formattings()) {
    std::printf(" %13s", std::string(formatting).c_str());
  }
  std::printf(" %13s\n", "all");
  double worst = 2;
  for (const std::string_view family : tarn::testing::PastedFileFamilies()) {
    std::printf("%-12s", std::string(family).c_str());
    Tally all_standard, all_extended;
    for (const std::string_view formatting : tarn::testing::Formattings()) {
      const Tally& st = standard[family][formatting];
      const Tally& ex = extended[family][formatting];
      all_standard.removed += st.removed;
      all_standard.total += st.total;
      all_extended.removed += ex.removed;
      all_extended.total += ex.total;
      // Taken over single cells of the table, so one family in one formatting at 37 of 40 misses
      // the target even when the rest are complete. MeasureRecall instead pools all formats of a
      // context first.
      worst = std::min(worst, ex.Share());
      std::printf("  %5.1f->%5.1f", 100 * st.Share(), 100 * ex.Share());
    }
    std::printf("  %5.1f->%5.1f\n", 100 * all_standard.Share(), 100 * all_extended.Share());
  }
  std::printf("kinds below 100%% with extended rules:");
  bool any = false;
  for (const auto& [name, tally] : per_file) {
    if (tally.removed == tally.total) continue;
    std::printf(" %s %.1f%%", std::string(name).c_str(), 100 * tally.Share());
    any = true;
  }
  std::printf("%s\n", any ? "" : " none");
  std::printf("%-58s %5.1f%%  %s\n", "worst family and formatting with extended rules >= 95%",
              100 * worst, worst >= kRecallTarget ? "ok" : "MISSED");
  std::printf(
      "the same kinds without their secret: %zu bytes, %lld redactions standard, %lld extended;"
      " %zu bytes replaced by extended rows\n",
      plain_bytes, static_cast<long long>(plain_standard.Redactions),
      static_cast<long long>(plain_extended.Redactions), plain_replaced);
  for (const std::string& example : plain_examples) std::printf("  %s\n", example.c_str());
}

// Counts the texts for which both rule sets give identical output. A text that both change in the
// same way also counts as kept.
void MeasureNearMisses(const Pipelines& pipelines) {
  int kept = 0;
  int total = 0;
  for (const std::string_view text : tarn::testing::NearMisses()) {
    // Each call has its own report because the two sides of the comparison below may be evaluated
    // in either order.
    Report s, e;
    ++total;
    if (Clean(*pipelines.standard, text, s) == Clean(*pipelines.extended, text, e)) ++kept;
  }
  std::printf("near misses the extended rules leave as the standard ones do: %d of %d\n", kept,
              total);
}

// The standard text around the first place where the extended one differs,
// on one line.
std::string WhereTheyDiffer(std::string_view standard, std::string_view extended) {
  std::size_t at = 0;
  while (at < standard.size() && at < extended.size() && standard[at] == extended[at]) ++at;
  // Shows up to 30 bytes before the difference and 40 from it on: a difference at 100 gives bytes
  // 70 to 139, one at 10 starts at 0. Since at never passes the end of standard, substr gets a
  // valid start even when standard is a prefix of extended.
  const std::size_t begin = at < 30 ? 0 : at - 30;
  std::string excerpt(standard.substr(begin, 70));
  std::replace(excerpt.begin(), excerpt.end(), '\n', ' ');
  return excerpt;
}

// Appends the file's texts to texts when it reads as text.
void AddFile(const std::filesystem::path& path, std::vector<std::string>& texts,
             std::uintmax_t& bytes) {
  // Binary mode keeps line ends as stored, so sizes are true byte counts. A file that cannot be
  // opened leaves the content empty and is skipped below.
  std::ifstream in(path, std::ios::binary);
  std::ostringstream content;
  content << in.rdbuf();
  const std::string data = content.str();
  if (data.empty() || data.find('\0') != std::string::npos || !tarn::utf8::IsWellFormed(data)) {
    return;
  }
  // Counted after the checks, so skipped files use up none of the limit in ReadTexts.
  bytes += data.size();
  std::size_t start = 0;
  while (start < data.size()) {
    std::size_t end = std::min(data.size(), start + kTextBytes);
    if (end < data.size()) {
      // The newline stays with the text before it: with one at 5990, the first text is bytes 0 to
      // 5990 and the next starts at 5991. A newline at or before start is refused, since one
      // before it would stop the loop from advancing; a line too long for one text is cut at the
      // size limit.
      const std::size_t feed = data.rfind('\n', end);
      if (feed != std::string::npos && feed > start) end = feed + 1;
    }
    texts.push_back(data.substr(start, end - start));
    start = end;
  }
}

std::vector<std::string> ReadTexts(const std::vector<std::string>& paths, std::uintmax_t& bytes) {
  std::vector<std::string> texts;
  for (const std::string& root : paths) {
    std::vector<std::filesystem::path> files;
    std::error_code error;
    // The error_code overloads report failures without throwing. A path that is not a directory,
    // or does not exist, is handed to AddFile as a single file.
    if (std::filesystem::is_directory(root, error)) {
      // A failed step ends the walk, and the files found up to then are still used.
      for (auto it = std::filesystem::recursive_directory_iterator(
               root, std::filesystem::directory_options::skip_permission_denied, error);
           !error && it != std::filesystem::recursive_directory_iterator(); it.increment(error)) {
        // Symbolic links are left out, so a file linked from elsewhere in the tree is not read
        // twice.
        if (it->is_regular_file(error) && !it->is_symlink(error)) files.push_back(it->path());
      }
    } else {
      files.emplace_back(root);
    }
    // Directory order is unspecified. Sorting fixes which files come before the limit and which
    // examples are shown first.
    std::sort(files.begin(), files.end());
    const std::uintmax_t before = bytes;
    for (const auto& file : files) {
      // bytes runs on across all roots, so the difference is this root's share. The check comes
      // between files, so the file that crosses the limit is still taken whole.
      if (bytes - before >= kBytesPerPath) break;
      AddFile(file, texts, bytes);
    }
  }
  return texts;
}

void MeasurePrecision(const Pipelines& pipelines, const std::vector<std::string>& paths) {
  std::uintmax_t bytes = 0;
  const std::vector<std::string> texts = ReadTexts(paths, bytes);
  Report standard, extended;
  std::vector<std::string> examples;
  for (const std::string& text : texts) {
    // Both reports run over all texts, so a single text's extra redactions show as a rise in this
    // gap.
    const std::int64_t before = extended.Redactions - standard.Redactions;
    const std::string by_standard = Clean(*pipelines.standard, text, standard);
    const std::string by_extended = Clean(*pipelines.extended, text, extended);
    if (extended.Redactions - standard.Redactions > before && examples.size() < kExamples) {
      examples.push_back(WhereTheyDiffer(by_standard, by_extended));
    }
  }
  // Without standard redactions there is nothing to divide by: the ratio is 1 if the extended
  // rules found nothing either, otherwise a value far over the budget. Otherwise 215 extended to
  // 200 standard gives 1.075 and passes, while 225 gives 1.125 and misses.
  const double ratio = standard.Redactions == 0 ? (extended.Redactions == 0 ? 1.0 : 1e9)
                                                : static_cast<double>(extended.Redactions) /
                                                      static_cast<double>(standard.Redactions);
  std::printf(
      "precision: %zu texts, %.1f MiB of plain technical text: %lld redactions standard,"
      " %lld extended\n",
      texts.size(), static_cast<double>(bytes) / (1 << 20),
      static_cast<long long>(standard.Redactions), static_cast<long long>(extended.Redactions));
  std::printf("%-58s %6.3f  %s\n", "extended / standard redactions <= 1.10", ratio,
              ratio <= kPrecisionBudget ? "ok" : "MISSED");
  std::printf("extended redactions per MiB beyond the standard ones: %.2f; the first of them:\n",
              static_cast<double>(extended.Redactions - standard.Redactions) /
                  (static_cast<double>(bytes) / (1 << 20)));
  for (const std::string& example : examples) std::printf("  %s\n", example.c_str());
}

}  // namespace

int main(int argc, char** argv) {
  int samples = 40;
  int show_misses = 0;
  std::vector<std::string> paths;
  for (int i = 1; i < argc; ++i) {
    const std::string_view arg = argv[i];
    // An option given last, without a value, falls through and is taken as a path.
    if (arg == "--samples" && i + 1 < argc) {
      // atoi gives 0 for text that is not a number, which is raised to 1 here so that each
      // combination is tried at least once.
      samples = std::max(1, std::atoi(argv[++i]));
    } else if (arg == "--show-misses" && i + 1 < argc) {
      show_misses = std::max(0, std::atoi(argv[++i]));
    } else {
      paths.emplace_back(arg);
    }
  }
  const auto standard = tarn::clean::PreparePipeline(RuleSet::kStandard);
  const auto extended = tarn::clean::PreparePipeline(RuleSet::kExtended);
  // Both rule sets must be ready before anything is measured. If both failed, the standard one's
  // message is printed.
  if (!standard || !extended) {
    std::fprintf(stderr, "tarn_detection: %s\n",
                 (!standard ? standard.error() : extended.error())->Message().c_str());
    return 1;
  }
  const Pipelines pipelines{*standard, *extended};
  MeasureRecall(pipelines, samples, show_misses);
  MeasurePastedFiles(pipelines, samples, show_misses);
  MeasureNearMisses(pipelines);
  // Precision needs text from outside, so without paths this part is left out.
  if (!paths.empty()) MeasurePrecision(pipelines, paths);
  // The exit status does not depend on the figures: a MISSED target shows in the output alone.
  return 0;
}
