// SPDX-License-Identifier: MIT
// The streaming JSON token reader under closed decoding, and the escape
// checks that run over a document before it is read.
#ifndef TARN_PACKET_JSON_READER_H_
#define TARN_PACKET_JSON_READER_H_

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace tarn::packet {

// One token of a JSON document. Strings hold their decoded text; numbers hold
// their literal text, unconverted.
struct Token {
  enum class Kind {
    kBeginArray,
    kEndArray,
    kBeginObject,
    kEndObject,
    kString,
    kNumber,
    kTrue,
    kFalse,
    kNull
  };
  Kind kind = Kind::kNull;
  std::string text;
};

// A streaming JSON tokenizer. It consumes commas and colons itself and
// enforces the grammar: white space is space, tab, line feed and carriage
// return; member names are strings followed by a colon; no trailing commas;
// numbers have JSON syntax; strings allow only the JSON escapes and no raw
// control characters. A number or literal ends where JSON syntax ends it, so
// "01" reads as 0 followed by a stray 1. At the top level it reads one value
// after another. After a failure the reader must not be used again.
//
// The reader does not check UTF-8 or the pairing of surrogate escapes: the
// decoder refuses such documents before reading them, and a lone surrogate
// escape that does reach the reader decodes as U+FFFD.
class TokenReader {
 public:
  enum class Outcome { kToken, kEnd, kFailure };

  explicit TokenReader(std::string_view data) : data_(data) {}

  // Reads the next token into *token. kEnd means only white space was left
  // at the top level; kFailure is any grammar violation, or the end of input
  // where a token is needed inside a value.
  Outcome Next(Token* token);

  // The next byte that is not white space, without consuming it; -1 at the
  // end of input.
  int Peek();

 private:
  enum class State {
    kTopValue,
    kArrayStart,
    kArrayValue,
    kArrayComma,
    kObjectStart,
    kObjectKey,
    kObjectColon,
    kObjectValue,
    kObjectComma
  };

  bool ValueAllowed() const;
  void ValueEnded();
  bool ReadString(std::string* out);
  bool ReadNumber(std::string* out);
  bool ReadLiteral(std::string_view word);

  std::string_view data_;
  std::size_t pos_ = 0;
  State state_ = State::kTopValue;
  std::vector<State> stack_;
};

// Whether every \u escape in the raw bytes is well paired: no lone low
// surrogate, and every high surrogate directly followed by a \u escape of a
// low surrogate. Scans without regard to where strings begin or end; an
// escaped reverse solidus never starts an escape. A \u escape with a
// non-hexadecimal digit passes here and is refused by the reader.
bool validEscapes(std::string_view data);

// The value 0..65535 of four hexadecimal digits, or -1 when any of the four
// bytes is not a hexadecimal digit. b must hold at least four bytes.
int hex4(std::string_view b);

}  // namespace tarn::packet

#endif  // TARN_PACKET_JSON_READER_H_
