// SPDX-License-Identifier: MIT
#include "packet/json_reader.h"

#include <algorithm>
#include <cstdint>

#include "common/ascii.h"
#include "common/byte_scan.h"

namespace tarn::packet {
namespace {

bool IsJsonSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

// Expects a code point up to 0x10FFFF that is no surrogate; ReadString replaces lone surrogates
// before calling. The lead byte carries the top bits and each later byte six more: 0x20AC becomes
// E2 82 AC.
void AppendUtf8(std::string& out, char32_t c) {
  if (c < 0x80) {
    out += static_cast<char>(c);
  } else if (c < 0x800) {
    out += static_cast<char>(0xC0 | (c >> 6));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else if (c < 0x10000) {
    out += static_cast<char>(0xE0 | (c >> 12));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (c >> 18));
    out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  }
}

// Where a plain stretch of a string body ends: at the closing quotation
// mark, an escape, or a raw control character (which is refused).
std::size_t FindStringStop(std::string_view data, std::size_t pos) {
  static constexpr scan::ByteSet kStops{.bytes = {'"', '\\'}, .byte_count = 2, .below = 0x20};
  return scan::FindFirstOf<kStops>(data, pos);
}

// The position of the quotation mark that closes the string body starting
// at pos, or data.size() when there is none. Escaped bytes are skipped.
std::size_t BodyEnd(std::string_view data, std::size_t pos) {
  static constexpr scan::ByteSet kQuoteOrEscape{.bytes = {'"', '\\'}, .byte_count = 2};
  while (true) {
    pos = scan::FindFirstOf<kQuoteOrEscape>(data, pos);
    if (pos >= data.size() || data[pos] == '"') return std::min(pos, data.size());
    // Steps over the escape and the byte it protects, so \" does not end the body. After a final
    // reverse solidus this lands one past the end, which is why the result is clamped.
    pos += 2;
  }
}

}  // namespace

int hex4(std::string_view b) {
  int value = 0;
  for (std::size_t i = 0; i < 4; ++i) {
    const int digit = ascii::HexDigitValue(b[i]);
    if (digit < 0) return -1;
    value = value * 16 + digit;
  }
  return value;
}

// A skip can leave i beyond n; find then returns npos, which is not below n, and the loop ends.
bool validEscapes(std::string_view data) {
  const std::size_t n = data.size();
  // Only a reverse solidus starts anything here, so the scan jumps from one
  // to the next.
  for (std::size_t i = data.find('\\'); i < n; i = data.find('\\', i)) {
    if (i + 1 >= n || data[i + 1] != 'u') {
      i += 2;  // the escaped byte is skipped, so "\\" never starts an escape
      continue;
    }
    if (n < i + 6) return false;
    const int v = hex4(data.substr(i + 2, 4));
    if (v >= 0xDC00 && v <= 0xDFFF) return false;
    // The -1 that hex4 gives for bad digits also lands here, which is how such an escape passes.
    if (v < 0xD800 || v > 0xDBFF) {
      i += 6;
      continue;
    }
    // The low half takes bytes i + 6 to i + 11, so the length test must come first to keep the
    // indexing in range.
    if (n < i + 12 || data[i + 6] != '\\' || data[i + 7] != 'u') return false;
    const int low = hex4(data.substr(i + 8, 4));
    if (low < 0xDC00 || low > 0xDFFF) return false;
    i += 12;
  }
  return true;
}

// Moves pos_ over white space, so after a call from Next it rests on the first byte of the token,
// where the Read functions expect it.
int TokenReader::Peek() {
  while (pos_ < data_.size() && IsJsonSpace(data_[pos_])) ++pos_;
  return pos_ < data_.size() ? static_cast<unsigned char>(data_[pos_]) : -1;
}

bool TokenReader::ValueAllowed() const {
  return state_ == State::kTopValue || state_ == State::kArrayStart ||
         state_ == State::kArrayValue || state_ == State::kObjectValue;
}

// Must run after a closed container's outer state is restored. kTopValue is left as it is, which
// lets top-level values follow one another without commas.
void TokenReader::ValueEnded() {
  if (state_ == State::kArrayStart || state_ == State::kArrayValue) {
    state_ = State::kArrayComma;
  } else if (state_ == State::kObjectValue) {
    state_ = State::kObjectComma;
  }
}

TokenReader::Outcome TokenReader::Next(Token* token) {
  using Kind = Token::Kind;
  // Only a colon or a comma goes round again; every other path returns.
  while (true) {
    const int c = Peek();
    if (c == -1) {
      // Running out of input is a clean end only between top-level values.
      return state_ == State::kTopValue ? Outcome::kEnd : Outcome::kFailure;
    }
    switch (c) {
      case '[':
      case '{':
        if (!ValueAllowed()) return Outcome::kFailure;
        ++pos_;
        // Saves the state outside the container. In "[[1],2]" the inner "]" brings back
        // kArrayStart, ValueEnded turns it into kArrayComma, and the comma is then accepted.
        stack_.push_back(state_);
        state_ = c == '[' ? State::kArrayStart : State::kObjectStart;
        token->kind = c == '[' ? Kind::kBeginArray : Kind::kBeginObject;
        token->text.clear();
        return Outcome::kToken;
      case ']':
        // These states exist only inside an array, so the test also guarantees that stack_ is not
        // empty below. kArrayValue is absent because a comma must be followed by a value.
        if (state_ != State::kArrayStart && state_ != State::kArrayComma) return Outcome::kFailure;
        ++pos_;
        state_ = stack_.back();
        stack_.pop_back();
        ValueEnded();
        token->kind = Kind::kEndArray;
        token->text.clear();
        return Outcome::kToken;
      case '}':
        if (state_ != State::kObjectStart && state_ != State::kObjectComma) {
          return Outcome::kFailure;
        }
        ++pos_;
        state_ = stack_.back();
        stack_.pop_back();
        ValueEnded();
        token->kind = Kind::kEndObject;
        token->text.clear();
        return Outcome::kToken;
      case ':':
        if (state_ != State::kObjectColon) return Outcome::kFailure;
        ++pos_;
        state_ = State::kObjectValue;
        continue;
      case ',':
        if (state_ == State::kArrayComma) {
          state_ = State::kArrayValue;
        } else if (state_ == State::kObjectComma) {
          state_ = State::kObjectKey;
        } else {
          return Outcome::kFailure;
        }
        ++pos_;
        continue;
      case '"':
        // Here the string is a member name. It skips ValueEnded, since the member is complete only
        // after its value; in other states a string is handled as a scalar below.
        if (state_ == State::kObjectStart || state_ == State::kObjectKey) {
          if (!ReadString(&token->text)) return Outcome::kFailure;
          token->kind = Kind::kString;
          state_ = State::kObjectColon;
          return Outcome::kToken;
        }
        break;
      default:
        break;
    }
    // A scalar value.
    if (!ValueAllowed()) return Outcome::kFailure;
    if (c == '"') {
      if (!ReadString(&token->text)) return Outcome::kFailure;
      token->kind = Kind::kString;
    } else if (c == '-' || ascii::IsDigit(static_cast<char>(c))) {
      if (!ReadNumber(&token->text)) return Outcome::kFailure;
      token->kind = Kind::kNumber;
    } else if (c == 't' || c == 'f' || c == 'n') {
      const std::string_view word = c == 't' ? "true" : c == 'f' ? "false" : "null";
      if (!ReadLiteral(word)) return Outcome::kFailure;
      token->kind = c == 't' ? Kind::kTrue : c == 'f' ? Kind::kFalse : Kind::kNull;
      token->text.clear();
    } else {
      return Outcome::kFailure;
    }
    ValueEnded();
    return Outcome::kToken;
  }
}

bool TokenReader::ReadLiteral(std::string_view word) {
  // substr stops at the end of input, so a cut-off word compares unequal. What follows the word is
  // left to the next call: "truex" yields true, then a failure.
  if (data_.substr(pos_, word.size()) != word) return false;
  pos_ += word.size();
  return true;
}

bool TokenReader::ReadNumber(std::string* out) {
  const std::size_t start = pos_;
  const std::size_t n = data_.size();
  // Consumes a run of digits and reports whether there was at least one, as JSON requires after a
  // point or an exponent mark.
  auto digits = [&] {
    const std::size_t first = pos_;
    while (pos_ < n && ascii::IsDigit(data_[pos_])) ++pos_;
    return pos_ > first;
  };
  if (data_[pos_] == '-') ++pos_;
  if (pos_ >= n) return false;
  // A leading zero is the whole integer part, so further digits are left for the next token.
  if (data_[pos_] == '0') {
    ++pos_;
  } else if (!digits()) {
    return false;
  }
  if (pos_ < n && data_[pos_] == '.') {
    ++pos_;
    if (!digits()) return false;
  }
  if (pos_ < n && (data_[pos_] == 'e' || data_[pos_] == 'E')) {
    ++pos_;
    if (pos_ < n && (data_[pos_] == '+' || data_[pos_] == '-')) ++pos_;
    if (!digits()) return false;
  }
  out->assign(data_.substr(start, pos_ - start));
  return true;
}

bool TokenReader::ReadString(std::string* out) {
  const std::size_t n = data_.size();
  ++pos_;  // the opening quotation mark
  out->clear();
  bool reserved = false;
  while (true) {
    // Copy the plain stretch up to the next quote, escape or control byte.
    const std::size_t start = pos_;
    pos_ = FindStringStop(data_, pos_);
    out->append(data_.substr(start, pos_ - start));
    if (pos_ >= n) return false;
    const char c = data_[pos_];
    if (c == '"') {
      ++pos_;
      return true;
    }
    if (c != '\\') return false;  // a raw control character
    // A body without escapes is copied in one piece. One with escapes is
    // bounded by its raw length, as escapes only ever shrink: one
    // allocation instead of a string that doubles its way up to 4 MiB.
    if (!reserved) {
      out->reserve(out->size() + (BodyEnd(data_, pos_) - pos_));
      reserved = true;
    }
    if (pos_ + 1 >= n) return false;
    const char e = data_[pos_ + 1];
    pos_ += 2;
    switch (e) {
      case '"':
      case '\\':
      case '/':
        *out += e;
        continue;
      case 'b':
        *out += '\b';
        continue;
      case 'f':
        *out += '\f';
        continue;
      case 'n':
        *out += '\n';
        continue;
      case 'r':
        *out += '\r';
        continue;
      case 't':
        *out += '\t';
        continue;
      case 'u':
        break;
      default:
        return false;
    }
    // hex4 reads four bytes unconditionally, so they must be present.
    if (pos_ + 4 > n) return false;
    const int v = hex4(data_.substr(pos_, 4));
    if (v < 0) return false;
    pos_ += 4;
    char32_t rune = static_cast<char32_t>(v);
    if (v >= 0xD800 && v <= 0xDBFF) {
      const int low = (pos_ + 6 <= n && data_[pos_] == '\\' && data_[pos_ + 1] == 'u')
                          ? hex4(data_.substr(pos_ + 2, 4))
                          : -1;
      if (low >= 0xDC00 && low <= 0xDFFF) {
        rune = 0x10000 + ((rune - 0xD800) << 10) + static_cast<char32_t>(low - 0xDC00);
        pos_ += 6;
      } else {
        // pos_ stays just after the first escape, so whatever follows is decoded in its own right.
        rune = 0xFFFD;  // unpaired; documents with these are refused before reading
      }
    } else if (v >= 0xDC00 && v <= 0xDFFF) {
      rune = 0xFFFD;
    }
    AppendUtf8(*out, rune);
  }
}

}  // namespace tarn::packet
