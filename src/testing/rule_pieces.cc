// SPDX-License-Identifier: MIT
#include "testing/rule_pieces.h"

#include <algorithm>
#include <string_view>

namespace tarn::testing {
namespace {

// Both public builders and TextPieces fill their lists through this one helper, so each list keeps
// the order of first insertion and holds no empty string and no duplicate. The piece is copied
// into the vector, so a finished list doesn't depend on the rule table or the view it came from.
void AddOnce(std::vector<std::string>& pieces, std::string_view piece) {
  // An empty head or example would add nothing to a text joined from pieces, yet would still take
  // up a slot that a random pick could land on.
  if (piece.empty()) return;
  // The comparison is of whole strings, byte for byte: " " and "  " both stay, while a second " "
  // is dropped. The scan is linear, so building a list takes quadratic time in its length, which
  // suits short lists like these.
  if (std::find(pieces.begin(), pieces.end(), piece) == pieces.end()) pieces.emplace_back(piece);
}

// What stands around a match and decides where it begins or ends: white
// space and line ends (some that look like white space and are not), quotes
// and brackets, the signs of assignments, URLs, paths and e-mail, letters
// outside ASCII (two of which fold to k and s), and plain words.
constexpr std::string_view kContext[] = {" ",
                                         "  ",
                                         "\t",
                                         "\n",
                                         "\n  ",
                                         "\r\n",
                                         "\r",
                                         "\f",
                                         "\v",
                                         "\"",
                                         "'",
                                         "`",
                                         "(",
                                         ")",
                                         "[",
                                         "]",
                                         "{",
                                         "}",
                                         "<",
                                         ">",
                                         ",",
                                         ";",
                                         ":",
                                         "=",
                                         "--",
                                         "-",
                                         "_",
                                         ".",
                                         "@",
                                         "+/",
                                         "==",
                                         "|",
                                         ">-",
                                         "|+",
                                         "\\",
                                         "?",
                                         "#",
                                         "&q=",
                                         "%",
                                         "%2F",
                                         "%25",
                                         "%3D",
                                         "%ab",
                                         "%C3",
                                         "/",
                                         "~/",
                                         "./",
                                         "../",
                                         "C:\\",
                                         "\\\\",
                                         "file:/",
                                         "0",
                                         "9",
                                         "12",
                                         "123-4567",
                                         "(555) ",
                                         "+1 ",
                                         "x",
                                         "a",
                                         "Z",
                                         "user",
                                         "acme",
                                         "Tarn",
                                         "example.com",
                                         "caf\xC3\xA9",
                                         "\xE6\x97\xA5\xE6\x9C\xAC",
                                         "\xC5\xBF",
                                         "\xE2\x84\xAA",
                                         "\xC2\xA0",
                                         "\xE3\x80\x80",
                                         "\xC2\x85",
                                         "x7Kq9pZ2mN4bV8cX",
                                         "0123456789abcdef",
                                         "ABCDEFGHIJKLMNOP"};

}  // namespace

// Walks stages, then rows, then each row's examples. An example that two rows share is kept at its
// first place only, so a position in the result can't be mapped back to a row by counting.
std::vector<std::string> RuleExamples(clean::RuleSet rules) {
  std::vector<std::string> examples;
  for (const clean::StageRow& stage : clean::StageTable(rules)) {
    for (const clean::PatternRow& row : stage.patterns) {
      for (const std::string& example : row.examples) AddOnce(examples, example);
    }
  }
  return examples;
}

// Within a row the heads come before the examples: heads "p-" and "q-" with examples "p-1" and
// "p-" give "p-", "q-", "p-1", since the last is already there.
std::vector<std::string> RulePieces(clean::RuleSet rules) {
  std::vector<std::string> pieces;
  for (const clean::StageRow& stage : clean::StageTable(rules)) {
    for (const clean::PatternRow& row : stage.patterns) {
      // A row without a declaration has no heads to offer, but its examples are still added below.
      if (row.declaration) {
        for (const clean::Alternative& alternative : row.declaration->alternatives) {
          AddOnce(pieces, alternative.head);
        }
      }
      for (const std::string& example : row.examples) AddOnce(pieces, example);
    }
  }
  return pieces;
}

// The list is built on the first call and shared by later ones; C++ makes the initialization of a
// local static run once even when threads race to it. The reference stays valid until static
// objects are destroyed at exit.
const std::vector<std::string>& TextPieces() {
  static const std::vector<std::string> pieces = [] {
    // The rule pieces go in first, so a context string equal to one of them keeps the earlier
    // place. Order and count matter to callers that pick by index from a fixed seed, as the corpus
    // of tools/mutants.cc does: adding or moving a piece changes the texts they draw.
    std::vector<std::string> all = RulePieces(clean::RuleSet::kExtended);
    // These entries also keep the list from ever being empty, which a pick by random() %
    // pieces.size() relies on.
    for (const std::string_view context : kContext) AddOnce(all, context);
    return all;
  }();
  return pieces;
}

}  // namespace tarn::testing
