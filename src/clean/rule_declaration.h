// SPDX-License-Identifier: MIT
// How a rule is written down: once, as the facts it is made of, from which
// everything else about it is generated.
//
// A rule led by literals (a tag block, a vendor key prefix, a webhook host)
// lists its alternatives, each a head literal with the RE2 around it and
// examples of what it matches:
//
//   LiteralLed{.opening = "\\b",
//              .alternatives = {{"ghp_", "", {"ghp_Ab3dEf5hIj7l"}}, ...},
//              .closing = "[A-Za-z0-9_-]{12,}\\b"}
//
// DeclaredRow turns that into the pattern row the pipeline runs: the RE2
// source (the alternatives in their order), the witnesses (each head as
// bytes, folded for a case-insensitive row so that U+212A and U+017F are
// covered), the reach (a head that starts every match gives 0 before) and
// the skip literals. A head cannot be typed in one place and missed in
// another, and the build proves the examples against what was generated
// (rule_proof.h).
//
// Rules without a literal head (opaque strings, phones, e-mail, bare paths)
// keep hand witnesses, and build their reach sets with ReachBytes from the
// same class texts their patterns are built from.
#ifndef TARN_CLEAN_RULE_DECLARATION_H_
#define TARN_CLEAN_RULE_DECLARATION_H_

#include <initializer_list>
#include <string>
#include <string_view>
#include <vector>

#include "clean/prefilter.h"

namespace tarn::clean {

// How a row's heads are compared with a text.
enum class HeadCase {
  kExact,   // byte for byte
  kFolded,  // the row is (?i): ASCII letters in either case, k and s also as U+212A and U+017F
};

// One alternative of a literal-led rule: lead, head and body in a row.
struct Alternative {
  // The literal every match of the alternative holds, inserted into the
  // pattern quoted.
  std::string head;
  // RE2 after the head.
  std::string body = {};
  // Texts each holding a match that takes this alternative.
  std::vector<std::string> examples = {};
  // RE2 before the head, for an infix (a host name before its path, a
  // secret's first characters before its marker); the row's reach before
  // says how far it reaches. A lead that opens with "(?m:^)", in a row
  // without an opening, makes the alternative's witnesses line-led (see
  // Prefilter::line_led): the bytes between the line start and the head
  // must then all be of the row's reach before.
  std::string lead = {};
  // Witnesses written by hand, for a head too common to be one alone (two
  // capital letters before hexadecimal digits): expressions in the
  // scanner's syntax that every match of the alternative holds.
  std::vector<std::string> witnesses = {};
  // The bytes one of which follows the head in every match, as a bracket
  // text (see ParseByteSet), folded as the head is: the witness is then the
  // head with the byte after it, so that a head as common as a word ("pass"
  // in "password") is a witness only where the rule can go on. Empty: the
  // head alone.
  std::string follow = {};
};

// A rule led by literals.
struct LiteralLed {
  // Flags in front of the whole pattern, "(?i)" for a folded row.
  std::string flags = {};
  HeadCase head_case = HeadCase::kExact;
  // RE2 before every alternative, and after every one.
  std::string opening = {};
  std::vector<Alternative> alternatives = {};
  std::string closing = {};
  // How far a match starts ahead of its head (0: the head starts it) and
  // runs on after it.
  Reach before = {0, {}};
  Reach after = {};
  // For alternatives that start a line (see Alternative::lead): the walk
  // back from their witnesses, when it must go over a name and then the
  // blanks ahead of it rather than over the reach before (see
  // Prefilter::line_lead).
  std::optional<Prefilter::LineLead> line_lead = std::nullopt;
};

// The pattern row of a declared rule; name and placeholder as in
// PatternRow. The declaration stays in the row, for the proofs and the
// mutation check.
struct PatternRow;
PatternRow DeclaredRow(std::string name, std::string_view placeholder, LiteralLed declaration);

// Generates the source, witnesses, reach and skip literals of a row from
// its declaration again (after a test changed the declaration).
void Generate(PatternRow& row);

// The RE2 source of an alternative as it stands in the row's pattern.
std::string AlternativeSource(const Alternative& alternative);

// The RE2 text of literal bytes: metacharacters escaped, everything else
// as it is.
std::string QuotedLiteral(std::string_view text);

// The union of byte sets given as bracket texts (see ParseByteSet), as a
// bracket text; with folded, every ASCII letter in both cases and k and s
// with the UTF-8 bytes of U+212A and U+017F, as a (?i) class matches them.
std::string ReachBytes(std::initializer_list<std::string_view> brackets, bool folded = false);

// A text of valid UTF-8 holding every byte of the set that a text can hold:
// each ASCII byte of the set as itself, then characters, each of bytes of
// the set only, that together hold every byte above 0x7F the set has room
// for. An example that carries it puts every byte of a reach set to the
// test.
std::string TextOfEveryByte(std::string_view bracket);

// The bracket text of a byte set, every byte written as \xHH.
std::string BracketOf(const ByteSet& set);

}  // namespace tarn::clean

#endif  // TARN_CLEAN_RULE_DECLARATION_H_
