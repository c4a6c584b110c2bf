// SPDX-License-Identifier: MIT
// Plain versions of the byte-level work around decoding and encoding, for
// tests and fuzzers to hold the real ones to: the token reader, the checks a
// document passes before it is read, the canonical quoting of a text, and the
// clipping and text checks of the packet. Each is written from the
// definition of what it computes, not from the code it checks, and shares
// none of that code's helpers: UTF-8 is decoded here by its own definition.
// Each walks its input one byte or one code point at a time, with no
// word-at-a-time scans and no counting in place of writing. Slow on purpose;
// never used by the program.
#ifndef TARN_TESTING_REFERENCE_CODEC_H_
#define TARN_TESTING_REFERENCE_CODEC_H_

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "packet/json_reader.h"

namespace tarn::testing {

// What packet::TokenReader reads, token by token, with the same outcomes;
// written from the JSON grammar (RFC 8259) as a pushdown reader that keeps,
// for each open array or object, where it stands in it. Separators are taken
// when the token after them is asked for, one byte at a time.
class ReferenceTokenReader {
 public:
  using Outcome = packet::TokenReader::Outcome;

  explicit ReferenceTokenReader(std::string_view data) : data_(data) {}

  Outcome Next(packet::Token* token);
  int Peek();

 private:
  // Where the reader stands inside one open array or object: just opened,
  // after a member name (objects only), or after a whole element or member.
  enum class Place { kOpened, kAfterName, kAfterItem };
  struct Open {
    bool object;
    Place place;
  };

  Outcome ReadValue(packet::Token* token);
  Outcome ReadName(packet::Token* token);
  Outcome Close(packet::Token* token);
  Outcome Fail();
  bool ReadString(std::string* out);
  bool ReadNumber(std::string* out);
  bool ReadWord(std::string_view word);
  int ReadHexUnit();
  void SkipSpace();
  bool Take(char c);
  bool AtEnd() const { return pos_ >= data_.size(); }

  std::string_view data_;
  std::size_t pos_ = 0;
  std::vector<Open> open_;
  bool failed_ = false;
};

// packet::validEscapes.
bool ReferenceValidEscapes(std::string_view data);

// utf8::IsWellFormed.
bool ReferenceIsWellFormed(std::string_view text);

// The document-level test of every closed decoding: size, then well-formed
// UTF-8, then paired surrogate escapes.
bool ReferenceDocumentAcceptable(std::string_view data, std::int64_t limit);

// packet::AppendQuoted.
void ReferenceAppendQuoted(std::string& out, std::string_view text);

// packet::Clip.
std::string_view ReferenceClip(std::string_view text, std::size_t budget);

// packet::validText.
bool ReferenceValidText(std::string_view text, std::size_t budget);

// Runs the real decoder checks, token reader, quoting, clipping and text
// checks on bytes beside their references, with every budget up to a few
// past the text's length; returns what disagreed first, or an empty text.
std::string CodecDisagreement(std::string_view bytes);

}  // namespace tarn::testing

#endif  // TARN_TESTING_REFERENCE_CODEC_H_
