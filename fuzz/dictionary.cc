// SPDX-License-Identifier: MIT
// fuzz_dictionary: prints a libFuzzer dictionary of the head and the
// examples of every rule, so that the text targets start from what the
// rules look for; fuzz/run.sh appends it to fuzz/dict/text.dict.
#include <cstdio>
#include <string>

#include "testing/rule_pieces.h"

namespace {

// A dictionary entry: the bytes in double quotes, every byte outside
// printable ASCII, the quote and the backslash as \xHH.
std::string Entry(const std::string& piece) {
  constexpr char kDigits[] = "0123456789abcdef";
  std::string entry = "\"";
  for (const char c : piece) {
    const auto byte = static_cast<unsigned char>(c);
    if (byte >= 0x20 && byte < 0x7F && c != '"' && c != '\\') {
      entry += c;
    } else {
      entry += "\\x";
      entry += kDigits[byte >> 4];
      entry += kDigits[byte & 0xF];
    }
  }
  return entry + "\"";
}

}  // namespace

int main() {
  for (const std::string& piece : tarn::testing::RulePieces(tarn::clean::RuleSet::kExtended)) {
    // libFuzzer keeps dictionary entries short; longer examples reach the
    // target through the reference target's piece texts instead.
    if (piece.size() > 64) continue;
    std::printf("%s\n", Entry(piece).c_str());
  }
  return 0;
}
