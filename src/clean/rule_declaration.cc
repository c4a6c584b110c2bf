// SPDX-License-Identifier: MIT
#include "clean/rule_declaration.h"

#include <algorithm>
#include <string>
#include <utility>
#include <vector>

#include "clean/pipeline.h"
#include "clean/placeholders.h"
#include "common/ascii.h"

namespace tarn::clean {
namespace {

constexpr std::string_view kRegexMetacharacters = R"(\.+*?()|[]{}^$)";

// How a lead starts whose alternative starts at a line start.
constexpr std::string_view kLineStart = "(?m:^)";

// The first run of bytes of a folded head that are not letters: what every
// text holding the head holds byte for byte. Empty when the head is all
// letters.
std::string_view FirstNonLetterRun(std::string_view head) {
  std::size_t begin = 0;
  while (begin < head.size() && ascii::IsAlpha(head[begin])) ++begin;
  std::size_t end = begin;
  while (end < head.size() && !ascii::IsAlpha(head[end])) ++end;
  return head.substr(begin, end - begin);
}

// Adds witness to witnesses unless it is there, and gives its place.
std::size_t PlaceOf(std::string witness, std::vector<std::string>& witnesses) {
  const auto found = std::find(witnesses.begin(), witnesses.end(), witness);
  if (found != witnesses.end()) return static_cast<std::size_t>(found - witnesses.begin());
  witnesses.push_back(std::move(witness));
  return witnesses.size() - 1;
}

// The witnesses of one alternative: its own when it names them, otherwise
// its head. Gives their places.
std::vector<std::size_t> AddWitnesses(const LiteralLed& declaration, const Alternative& alternative,
                                      std::vector<std::string>& witnesses) {
  if (!alternative.witnesses.empty()) {
    std::vector<std::size_t> places;
    for (const std::string& witness : alternative.witnesses) {
      places.push_back(PlaceOf(witness, witnesses));
    }
    return places;
  }
  const bool folded = declaration.head_case == HeadCase::kFolded;
  std::string witness = folded ? FoldedWitness(alternative.head) : LiteralWitness(alternative.head);
  if (!alternative.follow.empty()) {
    witness += '[';
    witness += ReachBytes({alternative.follow}, folded);
    witness += ']';
  }
  return {PlaceOf(std::move(witness), witnesses)};
}

// Whether every match of the alternative starts at a line start: its lead
// opens with the start of a line, and nothing of the row comes before it.
bool StartsALine(const LiteralLed& declaration, const Alternative& alternative) {
  return declaration.opening.empty() && alternative.lead.starts_with(kLineStart);
}

// The literals a text must hold for the row to match in it: every head
// byte for byte, or the first non-letter run of every folded head; none
// when one head offers nothing certain.
std::vector<std::string> SkipLiterals(const LiteralLed& declaration) {
  std::vector<std::string> skip;
  for (const Alternative& alternative : declaration.alternatives) {
    const std::string_view certain = declaration.head_case == HeadCase::kFolded
                                         ? FirstNonLetterRun(alternative.head)
                                         : std::string_view(alternative.head);
    if (certain.empty()) return {};
    if (std::find(skip.begin(), skip.end(), certain) == skip.end()) skip.emplace_back(certain);
  }
  return skip;
}

}  // namespace

std::string QuotedLiteral(std::string_view text) {
  std::string quoted;
  for (const char c : text) {
    if (kRegexMetacharacters.find(c) != std::string_view::npos) quoted += '\\';
    quoted += c;
  }
  return quoted;
}

std::string AlternativeSource(const Alternative& alternative) {
  return alternative.lead + QuotedLiteral(alternative.head) + alternative.body;
}

void Generate(PatternRow& row) {
  const LiteralLed& declaration = *row.declaration;
  std::string source = declaration.flags + declaration.opening;
  const bool grouped = declaration.alternatives.size() > 1 || !declaration.opening.empty() ||
                       !declaration.closing.empty();
  if (grouped) source += "(?:";
  Prefilter prefilter{{}, declaration.before, declaration.after};
  prefilter.line_lead = declaration.line_lead;
  std::vector<std::string> examples;
  // By witness: whether every alternative it stands for starts a line.
  std::vector<bool> line_led;
  for (std::size_t i = 0; i < declaration.alternatives.size(); ++i) {
    const Alternative& alternative = declaration.alternatives[i];
    if (i > 0) source += '|';
    source += AlternativeSource(alternative);
    const bool starts_a_line = StartsALine(declaration, alternative);
    for (const std::size_t w : AddWitnesses(declaration, alternative, prefilter.witnesses)) {
      if (w == line_led.size()) line_led.push_back(true);
      line_led[w] = line_led[w] && starts_a_line;
    }
    examples.insert(examples.end(), alternative.examples.begin(), alternative.examples.end());
  }
  for (std::size_t w = 0; w < line_led.size(); ++w) {
    if (line_led[w]) prefilter.line_led.push_back(w);
  }
  if (grouped) source += ")";
  source += declaration.closing;
  row.source = std::move(source);
  row.prefilter = std::move(prefilter);
  row.examples = std::move(examples);
  row.skip = SkipLiterals(declaration);
}

PatternRow DeclaredRow(std::string name, std::string_view placeholder, LiteralLed declaration) {
  PatternRow row{std::move(name), {}, placeholder, {}};
  row.declaration = std::move(declaration);
  Generate(row);
  return row;
}

std::string BracketOf(const ByteSet& set) {
  constexpr std::string_view kDigits = "0123456789ABCDEF";
  const auto hex = [&](unsigned byte) {
    std::string out = "\\x";
    out += kDigits[byte >> 4];
    out += kDigits[byte & 0xF];
    return out;
  };
  std::string bracket;
  for (unsigned byte = 0; byte < 256;) {
    if (!set.holds[byte]) {
      ++byte;
      continue;
    }
    unsigned last = byte;
    while (last + 1 < 256 && set.holds[last + 1]) ++last;
    bracket += hex(byte);
    if (last > byte) {
      bracket += '-';
      bracket += hex(last);
    }
    byte = last + 1;
  }
  return bracket;
}

std::string TextOfEveryByte(std::string_view bracket) {
  const ByteSet set = ParseByteSet(bracket);
  std::string text;
  for (unsigned byte = 0; byte < 0x80; ++byte) {
    if (set.holds[byte]) text += static_cast<char>(byte);
  }
  const auto add = [&](std::initializer_list<unsigned> bytes) {
    for (const unsigned byte : bytes) {
      if (!set.holds[byte]) return;
    }
    for (const unsigned byte : bytes) text += static_cast<char>(byte);
  };
  // Every continuation byte after the first two-byte lead, then every lead
  // byte with the continuation bytes its sequence may start with.
  for (unsigned next = 0x80; next <= 0xBF; ++next) add({0xC2, next});
  for (unsigned lead = 0xC3; lead <= 0xDF; ++lead) add({lead, 0x80});
  add({0xE0, 0xA0, 0x80});
  for (unsigned lead = 0xE1; lead <= 0xEF; ++lead) add({lead, 0x80, 0x80});
  add({0xF0, 0x90, 0x80, 0x80});
  for (unsigned lead = 0xF1; lead <= 0xF4; ++lead) add({lead, 0x80, 0x80, 0x80});
  return text;
}

std::string ReachBytes(std::initializer_list<std::string_view> brackets, bool folded) {
  ByteSet set;
  for (const std::string_view bracket : brackets) set |= ParseByteSet(bracket);
  if (folded) {
    for (unsigned byte = 0; byte < 256; ++byte) {
      const char c = static_cast<char>(byte);
      if (!set[c] || !ascii::IsAlpha(c)) continue;
      set.holds[static_cast<unsigned char>(ascii::ToLower(c))] = true;
      set.holds[static_cast<unsigned char>(ascii::ToUpper(c))] = true;
    }
    const auto add = [&](std::string_view bytes) {
      for (const char b : bytes) set.holds[static_cast<unsigned char>(b)] = true;
    };
    if (set['k']) add(kKelvinSign);
    if (set['s']) add(kLongS);
  }
  return BracketOf(set);
}

}  // namespace tarn::clean
