// SPDX-License-Identifier: MIT
#include "testing/reference_codec.h"

#include <algorithm>
#include <limits>

#include "common/utf8.h"
#include "packet/json.h"
#include "packet/packet.h"

namespace tarn::testing {
namespace {

using packet::Token;

// One code point read from UTF-8, or one byte that does not begin a
// well-formed sequence (ok false, size 1, value U+FFFD).
struct CodePoint {
  char32_t value;
  std::size_t size;
  bool ok;
};

// UTF-8 by its definition: the lead byte gives the length and the high bits
// of the value, each continuation byte (10xxxxxx) six more bits. A sequence
// is well formed when all its continuation bytes are there and its value is
// a Unicode scalar value written in the shortest form.
CodePoint ReadCodePoint(std::string_view text, std::size_t at) {
  constexpr CodePoint kIllFormed{0xFFFD, 1, false};
  const auto lead = static_cast<unsigned char>(text[at]);
  std::size_t length = 0;
  char32_t value = 0;
  char32_t shortest_from = 0;  // the smallest value that needs this length
  if (lead < 0x80) {
    return {lead, 1, true};
  } else if ((lead & 0xE0) == 0xC0) {
    length = 2, value = lead & 0x1F, shortest_from = 0x80;
  } else if ((lead & 0xF0) == 0xE0) {
    length = 3, value = lead & 0x0F, shortest_from = 0x800;
  } else if ((lead & 0xF8) == 0xF0) {
    length = 4, value = lead & 0x07, shortest_from = 0x10000;
  } else {
    return kIllFormed;  // a continuation byte, or the lead of a form of five or more bytes
  }
  if (text.size() - at < length) return kIllFormed;
  for (std::size_t k = 1; k < length; ++k) {
    const auto b = static_cast<unsigned char>(text[at + k]);
    if ((b & 0xC0) != 0x80) return kIllFormed;
    value = (value << 6) | (b & 0x3F);
  }
  const bool surrogate = value >= 0xD800 && value <= 0xDFFF;
  if (value < shortest_from || surrogate || value > 0x10FFFF) return kIllFormed;
  return {value, length, true};
}

// The code point's length in UTF-16 code units; an ill-formed byte is one.
std::size_t Utf16Length(const CodePoint& c) { return c.ok && c.value > 0xFFFF ? 2 : 1; }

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

// The value of one hexadecimal digit, either case; -1 for any other byte.
int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// The value of the four hexadecimal digits at data[at], or -1 when fewer
// than four bytes are left or one of them is not a hexadecimal digit.
int HexUnitAt(std::string_view data, std::size_t at) {
  if (data.size() - std::min(at, data.size()) < 4) return -1;
  int value = 0;
  for (std::size_t k = 0; k < 4; ++k) {
    const int digit = HexDigit(data[at + k]);
    if (digit < 0) return -1;
    value = value * 16 + digit;
  }
  return value;
}

bool IsHighSurrogate(int unit) { return unit >= 0xD800 && unit <= 0xDBFF; }
bool IsLowSurrogate(int unit) { return unit >= 0xDC00 && unit <= 0xDFFF; }

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// JSON's white space between tokens.
bool IsJsonSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

// The packet's white space: the Unicode White_Space property without U+0085
// (NEXT LINE), and with U+FEFF (ZERO WIDTH NO-BREAK SPACE).
bool IsWireSpace(char32_t c) {
  static constexpr char32_t kSingles[] = {0x09,   0x0A,   0x0B,   0x0C,   0x0D,   0x20,   0xA0,
                                          0x1680, 0x2028, 0x2029, 0x202F, 0x205F, 0x3000, 0xFEFF};
  if (c >= 0x2000 && c <= 0x200A) return true;
  return std::find(std::begin(kSingles), std::end(kSingles), c) != std::end(kSingles);
}

// "\u" and the four lower-case hexadecimal digits of a code point below U+10000.
std::string UnicodeEscape(char32_t c) {
  static constexpr char kDigits[] = "0123456789abcdef";
  std::string escape = "\\u";
  for (int shift = 12; shift >= 0; shift -= 4) escape += kDigits[(c >> shift) & 0xF];
  return escape;
}

}  // namespace

// --- The token reader ---

int ReferenceTokenReader::Peek() {
  SkipSpace();
  return AtEnd() ? -1 : static_cast<unsigned char>(data_[pos_]);
}

void ReferenceTokenReader::SkipSpace() {
  while (!AtEnd() && IsJsonSpace(data_[pos_])) ++pos_;
}

bool ReferenceTokenReader::Take(char c) {
  if (AtEnd() || data_[pos_] != c) return false;
  ++pos_;
  return true;
}

ReferenceTokenReader::Outcome ReferenceTokenReader::Fail() {
  failed_ = true;
  return Outcome::kFailure;
}

ReferenceTokenReader::Outcome ReferenceTokenReader::Next(Token* token) {
  if (failed_) return Outcome::kFailure;
  SkipSpace();
  if (open_.empty()) {
    // Between top-level values: another value, or the end.
    if (AtEnd()) return Outcome::kEnd;
    return ReadValue(token);
  }
  const Open inner = open_.back();
  const char close = inner.object ? '}' : ']';
  switch (inner.place) {
    case Place::kOpened:
      // array = [ ws ] / [ value *( , value ) ]; object likewise with members.
      if (Take(close)) return Close(token);
      return inner.object ? ReadName(token) : ReadValue(token);
    case Place::kAfterName:
      // member = string ws : ws value
      if (!Take(':')) return Fail();
      SkipSpace();
      return ReadValue(token);
    case Place::kAfterItem:
      if (Take(close)) return Close(token);
      if (!Take(',')) return Fail();
      SkipSpace();
      return inner.object ? ReadName(token) : ReadValue(token);
  }
  return Fail();
}

ReferenceTokenReader::Outcome ReferenceTokenReader::Close(Token* token) {
  token->kind = open_.back().object ? Token::Kind::kEndObject : Token::Kind::kEndArray;
  token->text.clear();
  open_.pop_back();
  return Outcome::kToken;
}

ReferenceTokenReader::Outcome ReferenceTokenReader::ReadName(Token* token) {
  if (AtEnd() || data_[pos_] != '"' || !ReadString(&token->text)) return Fail();
  token->kind = Token::Kind::kString;
  open_.back().place = Place::kAfterName;
  return Outcome::kToken;
}

ReferenceTokenReader::Outcome ReferenceTokenReader::ReadValue(Token* token) {
  if (AtEnd()) return Fail();
  // The enclosing array or object holds its element or member from here on:
  // a nested one is closed before the enclosing one goes on.
  if (!open_.empty()) open_.back().place = Place::kAfterItem;
  token->text.clear();
  const char c = data_[pos_];
  switch (c) {
    case '[':
    case '{':
      ++pos_;
      open_.push_back({c == '{', Place::kOpened});
      token->kind = c == '{' ? Token::Kind::kBeginObject : Token::Kind::kBeginArray;
      return Outcome::kToken;
    case '"':
      token->kind = Token::Kind::kString;
      return ReadString(&token->text) ? Outcome::kToken : Fail();
    case 't':
      token->kind = Token::Kind::kTrue;
      return ReadWord("true") ? Outcome::kToken : Fail();
    case 'f':
      token->kind = Token::Kind::kFalse;
      return ReadWord("false") ? Outcome::kToken : Fail();
    case 'n':
      token->kind = Token::Kind::kNull;
      return ReadWord("null") ? Outcome::kToken : Fail();
    default:
      if (c != '-' && !IsDigit(c)) return Fail();
      token->kind = Token::Kind::kNumber;
      return ReadNumber(&token->text) ? Outcome::kToken : Fail();
  }
}

bool ReferenceTokenReader::ReadWord(std::string_view word) {
  for (const char c : word) {
    if (!Take(c)) return false;
  }
  return true;
}

// number = [ minus ] int [ frac ] [ exp ]
// int = zero / ( digit1-9 *DIGIT ); frac = . 1*DIGIT; exp = (e / E) [ - / + ] 1*DIGIT
// The number ends where this grammar ends it; what follows is the next token.
bool ReferenceTokenReader::ReadNumber(std::string* out) {
  const std::size_t start = pos_;
  const auto one_or_more_digits = [this] {
    const std::size_t first = pos_;
    while (!AtEnd() && IsDigit(data_[pos_])) ++pos_;
    return pos_ > first;
  };
  Take('-');
  if (!Take('0') && !one_or_more_digits()) return false;
  if (Take('.') && !one_or_more_digits()) return false;
  if (Take('e') || Take('E')) {
    if (!Take('+')) Take('-');
    if (!one_or_more_digits()) return false;
  }
  out->assign(data_.substr(start, pos_ - start));
  return true;
}

// Four hexadecimal digits at the current position, consumed; -1 when they
// are not there (what was consumed then does not matter: the read fails).
int ReferenceTokenReader::ReadHexUnit() {
  const int unit = HexUnitAt(data_, pos_);
  pos_ = std::min(pos_ + 4, data_.size());
  return unit;
}

// string = quotation-mark *char quotation-mark; char = unescaped (U+0020 and
// above, but not " or \) / \ followed by one of " \ / b f n r t or u XXXX.
// Bytes from 0x80 up are copied as they stand. A high surrogate escape
// directly followed by a low one is one character; a surrogate escape
// without its partner reads as U+FFFD.
bool ReferenceTokenReader::ReadString(std::string* out) {
  out->clear();
  ++pos_;  // the opening quotation mark
  while (true) {
    if (AtEnd()) return false;
    const auto b = static_cast<unsigned char>(data_[pos_++]);
    if (b == '"') return true;
    if (b < 0x20) return false;
    if (b != '\\') {
      out->push_back(static_cast<char>(b));
      continue;
    }
    if (AtEnd()) return false;
    const char escaped = data_[pos_++];
    switch (escaped) {
      case '"':
      case '\\':
      case '/':
        out->push_back(escaped);
        break;
      case 'b':
        out->push_back('\b');
        break;
      case 'f':
        out->push_back('\f');
        break;
      case 'n':
        out->push_back('\n');
        break;
      case 'r':
        out->push_back('\r');
        break;
      case 't':
        out->push_back('\t');
        break;
      case 'u': {
        const int unit = ReadHexUnit();
        if (unit < 0) return false;
        char32_t c = static_cast<char32_t>(unit);
        if (IsHighSurrogate(unit)) {
          const std::size_t after_high = pos_;
          const int low = Take('\\') && Take('u') ? ReadHexUnit() : -1;
          if (IsLowSurrogate(low)) {
            c = 0x10000 + ((c - 0xD800) << 10) + static_cast<char32_t>(low - 0xDC00);
          } else {
            pos_ = after_high;
            c = 0xFFFD;
          }
        } else if (IsLowSurrogate(unit)) {
          c = 0xFFFD;
        }
        AppendUtf8(*out, c);
        break;
      }
      default:
        return false;
    }
  }
}

// --- Checks before decoding ---

bool ReferenceValidEscapes(std::string_view data) {
  // The bytes are walked without regard to strings; a reverse solidus always
  // takes the byte after it along, so an escaped one never starts an escape.
  std::size_t i = 0;
  while (i < data.size()) {
    if (data[i] != '\\') {
      i += 1;
    } else if (i + 1 == data.size() || data[i + 1] != 'u') {
      i += 2;
    } else if (data.size() - i < 6) {
      return false;  // \u cut short
    } else {
      const int unit = HexUnitAt(data, i + 2);
      if (IsLowSurrogate(unit)) return false;  // a low surrogate on its own
      if (!IsHighSurrogate(unit)) {
        i += 6;  // a character, or not hexadecimal: the reader decides then
        continue;
      }
      // A high surrogate needs a low-surrogate escape right after it.
      const bool paired = data.size() - i >= 12 && data[i + 6] == '\\' && data[i + 7] == 'u' &&
                          IsLowSurrogate(HexUnitAt(data, i + 8));
      if (!paired) return false;
      i += 12;
    }
  }
  return true;
}

bool ReferenceIsWellFormed(std::string_view text) {
  for (std::size_t i = 0; i < text.size();) {
    const CodePoint c = ReadCodePoint(text, i);
    if (!c.ok) return false;
    i += c.size;
  }
  return true;
}

bool ReferenceDocumentAcceptable(std::string_view data, std::int64_t limit) {
  if (limit < 0 || data.size() > static_cast<std::uint64_t>(limit)) return false;
  return ReferenceIsWellFormed(data) && ReferenceValidEscapes(data);
}

// --- The packet's texts ---

void ReferenceAppendQuoted(std::string& out, std::string_view text) {
  out += '"';
  for (std::size_t i = 0; i < text.size();) {
    const CodePoint c = ReadCodePoint(text, i);
    if (!c.ok) {
      out += UnicodeEscape(0xFFFD);  // once for each byte outside well-formed UTF-8
    } else if (c.value == '"') {
      out += "\\\"";
    } else if (c.value == '\\') {
      out += "\\\\";
    } else if (c.value == 0x08) {
      out += "\\b";
    } else if (c.value == 0x09) {
      out += "\\t";
    } else if (c.value == 0x0A) {
      out += "\\n";
    } else if (c.value == 0x0C) {
      out += "\\f";
    } else if (c.value == 0x0D) {
      out += "\\r";
    } else if (c.value < 0x20 || c.value == '<' || c.value == '>' || c.value == '&' ||
               c.value == 0x2028 || c.value == 0x2029) {
      out += UnicodeEscape(c.value);
    } else {
      out += text.substr(i, c.size);
    }
    i += c.size;
  }
  out += '"';
}

std::string_view ReferenceClip(std::string_view text, std::size_t budget) {
  // The running budget, kept signed so that going below zero can be seen.
  auto left = static_cast<std::int64_t>(budget);
  for (std::size_t i = 0; i < text.size();) {
    const CodePoint c = ReadCodePoint(text, i);
    left -= static_cast<std::int64_t>(Utf16Length(c));
    if (left < 0) return text.substr(0, i);
    i += c.size;
  }
  return text;
}

bool ReferenceValidText(std::string_view text, std::size_t budget) {
  if (!ReferenceIsWellFormed(text)) return false;
  if (ReferenceClip(text, budget).size() != text.size()) return false;
  // Trimming wire white space from both ends leaves something exactly when
  // some code point is not wire white space.
  for (std::size_t i = 0; i < text.size();) {
    const CodePoint c = ReadCodePoint(text, i);
    if (!IsWireSpace(c.value)) return true;
    i += c.size;
  }
  return false;
}

namespace {

// Reads bytes with the real reader and the reference side by side, token by
// token; with peeks, the next significant byte is compared before the first
// token and after each, and the real reader must read the same with or
// without them.
std::string TokenDisagreement(std::string_view bytes, bool peeks) {
  const std::string pass = peeks ? " (peeking)" : "";
  packet::TokenReader reader(bytes);
  ReferenceTokenReader reference(bytes);
  if (peeks && reader.Peek() != reference.Peek()) return "token reader first peek";
  for (std::size_t count = 0;; ++count) {
    packet::Token token;
    packet::Token expected;
    const auto outcome = reader.Next(&token);
    const auto expected_outcome = reference.Next(&expected);
    if (outcome != expected_outcome) {
      return "token reader outcome at token " + std::to_string(count) + pass;
    }
    if (outcome != packet::TokenReader::Outcome::kToken) return "";
    if (token.kind != expected.kind || token.text != expected.text) {
      return "token reader token " + std::to_string(count) + pass;
    }
    if (peeks && reader.Peek() != reference.Peek()) {
      return "token reader peek after token " + std::to_string(count);
    }
  }
}

}  // namespace

std::string CodecDisagreement(std::string_view bytes) {
  if (utf8::IsWellFormed(bytes) != ReferenceIsWellFormed(bytes)) return "IsWellFormed";
  const auto size = static_cast<std::int64_t>(bytes.size());
  for (const std::int64_t limit : {size - 1, size, std::numeric_limits<std::int64_t>::max() - 1}) {
    if (packet::internal::DocumentAcceptable(bytes, limit) !=
        ReferenceDocumentAcceptable(bytes, limit)) {
      return "DocumentAcceptable with limit " + std::to_string(limit);
    }
  }
  if (packet::validEscapes(bytes) != ReferenceValidEscapes(bytes)) return "validEscapes";
  for (const bool peeks : {true, false}) {
    if (std::string token = TokenDisagreement(bytes, peeks); !token.empty()) return token;
  }
  std::string quoted = "x";
  std::string expected = "x";
  packet::AppendQuoted(quoted, bytes);
  ReferenceAppendQuoted(expected, bytes);
  if (quoted != expected) return "AppendQuoted";
  if (packet::QuotedSize(bytes) != expected.size() - 1) return "QuotedSize";
  // Every small budget, and those around the text's own length.
  std::vector<std::size_t> budgets;
  for (std::size_t budget = 0; budget <= std::min<std::size_t>(bytes.size() + 3, 40); ++budget) {
    budgets.push_back(budget);
  }
  for (const std::size_t around : {bytes.size() / 2, bytes.size(), bytes.size() + 1}) {
    budgets.push_back(around);
    if (around > 0) budgets.push_back(around - 1);
  }
  for (const std::size_t budget : budgets) {
    if (packet::Clip(bytes, budget) != ReferenceClip(bytes, budget)) {
      return "Clip with budget " + std::to_string(budget);
    }
    if (packet::validText(bytes, budget) != ReferenceValidText(bytes, budget)) {
      return "validText with budget " + std::to_string(budget);
    }
  }
  return "";
}

}  // namespace tarn::testing
