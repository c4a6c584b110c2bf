// SPDX-License-Identifier: MIT
#include "testing/reference_codec.h"

#include <algorithm>
#include <limits>

#include "common/ascii.h"
#include "common/utf8.h"
#include "packet/json.h"
#include "packet/packet.h"

namespace tarn::testing {
namespace {

bool IsJsonSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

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

}  // namespace

using packet::Token;

int ReferenceHex4(std::string_view b) {
  int value = 0;
  for (std::size_t i = 0; i < 4; ++i) {
    const int digit = ascii::HexDigitValue(b[i]);
    if (digit < 0) return -1;
    value = value * 16 + digit;
  }
  return value;
}

bool ReferenceValidEscapes(std::string_view data) {
  const std::size_t n = data.size();
  std::size_t i = 0;
  while (i < n) {
    if (data[i] != '\\') {
      ++i;
      continue;
    }
    if (i + 1 >= n || data[i + 1] != 'u') {
      i += 2;  // the escaped byte is skipped, so "\\" never starts an escape
      continue;
    }
    if (n < i + 6) return false;
    const int v = ReferenceHex4(data.substr(i + 2, 4));
    if (v >= 0xDC00 && v <= 0xDFFF) return false;
    if (v < 0xD800 || v > 0xDBFF) {
      i += 6;
      continue;
    }
    if (n < i + 12 || data[i + 6] != '\\' || data[i + 7] != 'u') return false;
    const int low = ReferenceHex4(data.substr(i + 8, 4));
    if (low < 0xDC00 || low > 0xDFFF) return false;
    i += 12;
  }
  return true;
}

int ReferenceTokenReader::Peek() {
  while (pos_ < data_.size() && IsJsonSpace(data_[pos_])) ++pos_;
  return pos_ < data_.size() ? static_cast<unsigned char>(data_[pos_]) : -1;
}

bool ReferenceTokenReader::ValueAllowed() const {
  return state_ == State::kTopValue || state_ == State::kArrayStart ||
         state_ == State::kArrayValue || state_ == State::kObjectValue;
}

void ReferenceTokenReader::ValueEnded() {
  if (state_ == State::kArrayStart || state_ == State::kArrayValue) {
    state_ = State::kArrayComma;
  } else if (state_ == State::kObjectValue) {
    state_ = State::kObjectComma;
  }
}

ReferenceTokenReader::Outcome ReferenceTokenReader::Next(Token* token) {
  using Kind = Token::Kind;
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
        stack_.push_back(state_);
        state_ = c == '[' ? State::kArrayStart : State::kObjectStart;
        token->kind = c == '[' ? Kind::kBeginArray : Kind::kBeginObject;
        token->text.clear();
        return Outcome::kToken;
      case ']':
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

bool ReferenceTokenReader::ReadLiteral(std::string_view word) {
  if (data_.substr(pos_, word.size()) != word) return false;
  pos_ += word.size();
  return true;
}

bool ReferenceTokenReader::ReadNumber(std::string* out) {
  const std::size_t start = pos_;
  const std::size_t n = data_.size();
  auto digits = [&] {
    const std::size_t first = pos_;
    while (pos_ < n && ascii::IsDigit(data_[pos_])) ++pos_;
    return pos_ > first;
  };
  if (data_[pos_] == '-') ++pos_;
  if (pos_ >= n) return false;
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

bool ReferenceTokenReader::ReadString(std::string* out) {
  const std::size_t n = data_.size();
  ++pos_;  // the opening quotation mark
  out->clear();
  while (true) {
    // Copy the plain stretch up to the next quote, escape or control byte.
    const std::size_t start = pos_;
    while (pos_ < n) {
      const auto b = static_cast<unsigned char>(data_[pos_]);
      if (b == '"' || b == '\\' || b < 0x20) break;
      ++pos_;
    }
    out->append(data_.substr(start, pos_ - start));
    if (pos_ >= n) return false;
    const char c = data_[pos_];
    if (c == '"') {
      ++pos_;
      return true;
    }
    if (c != '\\') return false;  // a raw control character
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
    if (pos_ + 4 > n) return false;
    const int v = ReferenceHex4(data_.substr(pos_, 4));
    if (v < 0) return false;
    pos_ += 4;
    char32_t rune = static_cast<char32_t>(v);
    if (v >= 0xD800 && v <= 0xDBFF) {
      const int low = (pos_ + 6 <= n && data_[pos_] == '\\' && data_[pos_ + 1] == 'u')
                          ? ReferenceHex4(data_.substr(pos_ + 2, 4))
                          : -1;
      if (low >= 0xDC00 && low <= 0xDFFF) {
        rune = 0x10000 + ((rune - 0xD800) << 10) + static_cast<char32_t>(low - 0xDC00);
        pos_ += 6;
      } else {
        rune = 0xFFFD;  // unpaired; documents with these are refused before reading
      }
    } else if (v >= 0xDC00 && v <= 0xDFFF) {
      rune = 0xFFFD;
    }
    AppendUtf8(*out, rune);
  }
}

bool ReferenceIsWellFormed(std::string_view text) {
  std::size_t i = 0;
  while (i < text.size()) {
    // Runs of ASCII are the common case; skip them without decoding.
    if (static_cast<unsigned char>(text[i]) < 0x80) {
      ++i;
      continue;
    }
    const utf8::Step step = utf8::Decode(text, i);
    if (!step.ok) return false;
    i += step.size;
  }
  return true;
}

bool ReferenceDocumentAcceptable(std::string_view data, std::int64_t limit) {
  if (limit < 0 || data.size() > static_cast<std::uint64_t>(limit)) return false;
  return ReferenceIsWellFormed(data) && ReferenceValidEscapes(data);
}

void ReferenceAppendQuoted(std::string& out, std::string_view text) {
  out += '"';
  std::size_t i = 0;
  while (i < text.size()) {
    const auto b = static_cast<unsigned char>(text[i]);
    if (b < 0x80) {
      switch (b) {
        case '"':
          out += "\\\"";
          break;
        case '\\':
          out += "\\\\";
          break;
        case '\b':
          out += "\\b";
          break;
        case '\t':
          out += "\\t";
          break;
        case '\n':
          out += "\\n";
          break;
        case '\f':
          out += "\\f";
          break;
        case '\r':
          out += "\\r";
          break;
        case '<':
          out += "\\u003c";
          break;
        case '>':
          out += "\\u003e";
          break;
        case '&':
          out += "\\u0026";
          break;
        default:
          if (b < 0x20) {
            out += "\\u00";
            out += ascii::kLowerHexDigits[b >> 4];
            out += ascii::kLowerHexDigits[b & 0xF];
          } else {
            out += static_cast<char>(b);
          }
      }
      ++i;
      continue;
    }
    const utf8::Step step = utf8::Decode(text, i);
    if (!step.ok) {
      out += "\\ufffd";
    } else if (step.rune == 0x2028) {
      out += "\\u2028";
    } else if (step.rune == 0x2029) {
      out += "\\u2029";
    } else {
      out.append(text.substr(i, step.size));
    }
    i += step.size;
  }
  out += '"';
}

std::string_view ReferenceClip(std::string_view text, std::size_t budget) {
  // A code point never takes more UTF-16 units than UTF-8 bytes, so a text
  // no longer in bytes than the budget fits whole.
  if (text.size() <= budget) return text;
  std::size_t remaining = budget;
  for (std::size_t i = 0; i < text.size();) {
    const utf8::Step step = utf8::Decode(text, i);
    const std::size_t units = (step.ok && step.rune > 0xFFFF ? std::size_t{2} : std::size_t{1});
    if (units > remaining) return text.substr(0, i);
    remaining -= units;
    i += step.size;
  }
  return text;
}

bool ReferenceValidText(std::string_view text, std::size_t budget) {
  bool has_content = false;
  std::size_t remaining = budget;
  for (std::size_t i = 0; i < text.size();) {
    const utf8::Step step = utf8::Decode(text, i);
    if (!step.ok) return false;
    const std::size_t units = (step.ok && step.rune > 0xFFFF ? std::size_t{2} : std::size_t{1});
    if (units > remaining) return false;
    remaining -= units;
    // Something is left after trimming exactly when some code point is not
    // wire white space.
    if (!packet::wireSpace(step.rune)) has_content = true;
    i += step.size;
  }
  return has_content;
}

namespace {

std::string TokenDisagreement(std::string_view bytes) {
  packet::TokenReader reader(bytes);
  ReferenceTokenReader reference(bytes);
  for (std::size_t count = 0;; ++count) {
    packet::Token token;
    packet::Token expected;
    const auto outcome = reader.Next(&token);
    const auto expected_outcome = reference.Next(&expected);
    if (outcome != expected_outcome)
      return "token reader outcome at token " + std::to_string(count);
    if (outcome != packet::TokenReader::Outcome::kToken) return "";
    if (token.kind != expected.kind || token.text != expected.text) {
      return "token reader token " + std::to_string(count);
    }
    if (reader.Peek() != reference.Peek())
      return "token reader peek after token " + std::to_string(count);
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
  if (std::string token = TokenDisagreement(bytes); !token.empty()) return token;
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
