// SPDX-License-Identifier: MIT
// How the cleaning stages walk a text with a compiled pattern: every match
// in turn, or every match replaced.
#ifndef TARN_CLEAN_MATCHING_H_
#define TARN_CLEAN_MATCHING_H_

#include <re2/re2.h>

#include <algorithm>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "common/ascii.h"

namespace tarn::clean {

// A match found in a text: byte offsets into the text searched.
struct Match {
  std::size_t begin;
  std::size_t end;

  friend bool operator==(const Match&, const Match&) = default;
};

// A replacement a stage made: the bytes [begin, end) of its input became
// `length` bytes of its output.
struct Edit {
  std::size_t begin;
  std::size_t end;
  std::size_t length;
};

// The edits that first, then second (in the offsets of the text first
// made) make together, in the offsets of the original text: the spans of
// both that overlap or touch become one edit.
std::vector<Edit> ComposeEdits(std::span<const Edit> first, std::span<const Edit> second);

// ComposeEdits, appending each edit to out moved on by offset: a text of
// many paths makes many edits, and no copy of them is kept.
void ComposeEditsInto(std::span<const Edit> first, std::span<const Edit> second, std::size_t offset,
                      std::vector<Edit>& out);

// Calls fn(Match) for every leftmost, non-overlapping match of re in text,
// left to right. Each search starts where the previous match ended but sees
// the whole text, so ^, $ and \b judge by the true neighbours. Only the whole
// match is asked for, which keeps RE2 on its fast paths.
template <typename Fn>
void ForEachMatch(const RE2& re, std::string_view text, Fn&& fn) {
  const re2::StringPiece whole(text.data(), text.size());
  std::size_t pos = 0;
  re2::StringPiece found;
  while (pos <= text.size() && re.Match(whole, pos, text.size(), RE2::UNANCHORED, &found, 1)) {
    const std::size_t begin = static_cast<std::size_t>(found.data() - text.data());
    const std::size_t end = begin + found.size();
    fn(Match{begin, end});
    // No pipeline pattern matches the empty text; step past one anyway so a
    // search can never stand still.
    pos = end > begin ? end : end + 1;
  }
}

// The most bytes a replacement writes: the longest placeholder, with room
// to spare.
inline constexpr std::size_t kMostReplacementBytes = 64;

// Makes room in out, the output of a stage over a text of text_size bytes,
// for more bytes. A stage reserves the size of its text first; placeholders
// longer than what they replace can take it past that, and a string grows
// by doubling, which would leave a text of 4 MiB holding 8. Past its first
// reserve, out grows by an eighth of the text at a time instead (its bytes
// moved into a string of exactly that size), so a few steps cover what
// placeholders add.
inline void MakeRoom(std::string& out, std::size_t more, std::size_t text_size) {
  const std::size_t needed = out.size() + more;
  if (needed <= out.capacity()) return;
  std::string larger;
  larger.reserve(needed + std::max(text_size / 8, out.size() / 8));
  larger.append(out);
  out.swap(larger);
}

// Writes text with every match that for_each(fn) reports, left to right and
// apart, replaced by what replace(out, text, match) appends into out, and
// returns true; text between matches is copied unchanged. When nothing
// matches it returns false and leaves out alone, so an unchanged text is
// never copied. Each replacement is added to *edits when edits is given.
template <typename ForEach, typename Fn>
bool ReplaceFoundInto(ForEach&& for_each, std::string_view text, std::string& out, Fn&& replace,
                      std::vector<Edit>* edits = nullptr) {
  std::size_t copied = 0;
  bool matched = false;
  for_each([&](const Match& m) {
    if (!matched) {
      out.clear();
      out.reserve(text.size());
    }
    matched = true;
    MakeRoom(out, m.begin - copied + kMostReplacementBytes, text.size());
    out.append(text.substr(copied, m.begin - copied));
    const std::size_t written = out.size();
    replace(out, text, m);
    if (edits != nullptr) edits->push_back({m.begin, m.end, out.size() - written});
    copied = m.end;
  });
  if (matched) out.append(text.substr(copied));
  return matched;
}

// The start of the line that holds the byte at offset: just after the line
// feed before it, or the start of the text. The search goes back no further
// than floor, a place known to be no later than that line's start, which is
// the answer when no line feed lies between it and offset.
inline std::size_t LineStart(std::string_view text, std::size_t offset, std::size_t floor = 0) {
  // memrchr passes over many bytes at once, where rfind reads them one by one.
  const void* feed = offset <= floor ? nullptr : memrchr(text.data() + floor, '\n', offset - floor);
  return feed == nullptr
             ? floor
             : static_cast<std::size_t>(static_cast<const char*>(feed) - text.data()) + 1;
}

// The end of the line that holds the byte at offset: its line feed, or the
// end of the text.
inline std::size_t LineEnd(std::string_view text, std::size_t offset) {
  const std::size_t feed = text.find('\n', offset);
  return feed == std::string_view::npos ? text.size() : feed;
}

// ReplaceFoundInto with every match replaced by the fixed placeholder, and
// the number of matches added to *count.
template <typename ForEach>
bool ReplaceFoundWithInto(ForEach&& for_each, std::string_view text, std::string_view placeholder,
                          std::int64_t* count, std::string& out,
                          std::vector<Edit>* edits = nullptr) {
  return ReplaceFoundInto(
      for_each, text, out,
      [&](std::string& buffer, std::string_view, const Match&) {
        buffer.append(placeholder);
        ++*count;
      },
      edits);
}

// ReplaceFoundInto with every match of re (as ForEachMatch finds them).
template <typename Fn>
bool ReplaceEachInto(const RE2& re, std::string_view text, std::string& out, Fn&& replace) {
  return ReplaceFoundInto([&](auto&& fn) { ForEachMatch(re, text, fn); }, text, out, replace);
}

namespace matching_internal {

// The bytes of a block of eight that are ASCII letters or digits, as the
// top bit of each byte; every byte is tested at once, without a branch.
inline std::uint64_t LetterOrDigitBits(std::uint64_t block) {
  constexpr std::uint64_t kOnes = 0x0101010101010101;
  constexpr std::uint64_t kTops = 0x80 * kOnes;
  const std::uint64_t low = block & ~kTops;  // each byte's low seven bits
  // Whether each byte of bytes (each below 0x80) lies in [first, last]:
  // adding 0x80 - first sets the top bit from first on, adding 0x7F - last
  // from past last on; no sum carries into the next byte.
  auto in = [&](std::uint64_t bytes, std::uint64_t first, std::uint64_t last) {
    return (bytes + (0x80 - first) * kOnes) & ~(bytes + (0x7F - last) * kOnes) & kTops;
  };
  // Setting bit 0x20 turns upper-case letters into lower-case ones and no
  // other byte into a letter.
  return ~block & (in(low, '0', '9') | in(low | 0x20 * kOnes, 'a', 'z'));
}

inline constexpr std::size_t kBlock = 8;
inline constexpr std::uint64_t kAllOfBlock = 0x8080808080808080;

// The bytes of the block of eight at data that are neither letters nor
// digits, as the top bit of each byte.
inline std::uint64_t OtherBits(const char* data) {
  std::uint64_t block;
  std::memcpy(&block, data, kBlock);
  return ~LetterOrDigitBits(block) & kAllOfBlock;
}

// The end of the run of letters and digits that goes on at pos: the first
// byte from pos on that is neither, or the end of the text. Eight bytes at
// a time where the first byte of a block is its lowest, as on the
// processors this is built for: a random run would otherwise be read byte
// by byte, and its end mispredicted.
inline std::size_t RunEndFrom(std::string_view text, std::size_t pos) {
  if constexpr (std::endian::native == std::endian::little) {
    for (; pos + kBlock <= text.size(); pos += kBlock) {
      const std::uint64_t others = OtherBits(text.data() + pos);
      if (others != 0) return pos + static_cast<std::size_t>(std::countr_zero(others)) / 8;
    }
  }
  while (pos < text.size() && ascii::IsAlnum(text[pos])) ++pos;
  return pos;
}

// The start of the run of letters and digits that ends at pos, which goes
// back no further than floor.
inline std::size_t RunStartBefore(std::string_view text, std::size_t pos, std::size_t floor) {
  if constexpr (std::endian::native == std::endian::little) {
    for (; pos >= floor + kBlock; pos -= kBlock) {
      const std::uint64_t others = OtherBits(text.data() + pos - kBlock);
      if (others != 0) {
        // Past the last byte of the block that is neither.
        return pos - kBlock + static_cast<std::size_t>(63 - std::countl_zero(others)) / 8 + 1;
      }
    }
  }
  while (pos > floor && ascii::IsAlnum(text[pos - 1])) --pos;
  return pos;
}

}  // namespace matching_internal

// Calls fn(Match) for every maximal run of ASCII letters and digits at
// least least bytes long, left to right: the matches of the pattern
// "[A-Za-z0-9]{least,}", which PipelineTest holds this to. A run of 15
// bytes or more holds a whole block of eight that starts at a multiple of
// eight; the blocks are tested eight bytes at once, and only a block of
// letters and digits alone is looked at byte by byte, so ordinary text,
// whose words are shorter, costs a few operations per eight bytes.
template <typename Fn>
void ForEachLetterDigitRun(std::string_view text, std::size_t least, Fn&& fn) {
  using matching_internal::kBlock;
  if (least < 2 * kBlock - 1) {
    std::size_t i = 0;
    while (i < text.size()) {
      if (!ascii::IsAlnum(text[i])) {
        ++i;
        continue;
      }
      const std::size_t begin = i;
      while (i < text.size() && ascii::IsAlnum(text[i])) ++i;
      if (i - begin >= least) fn(Match{begin, i});
    }
    return;
  }
  std::size_t floor = 0;  // where the last run reported ended
  for (std::size_t at = 0; at + kBlock <= text.size(); at += kBlock) {
    if (matching_internal::OtherBits(text.data() + at) != 0) continue;
    const std::size_t begin = matching_internal::RunStartBefore(text, at, floor);
    const std::size_t end = matching_internal::RunEndFrom(text, at + kBlock);
    if (end - begin >= least) fn(Match{begin, end});
    floor = end;
    // The next block that can start a new run lies wholly past this one.
    at = (end / kBlock) * kBlock;
  }
}

// Replaces every match of re by the fixed placeholder and adds the number of
// matches to *count; ReplaceEachInto's contract otherwise.
bool ReplaceAllWithInto(const RE2& re, std::string_view text, std::string_view placeholder,
                        std::int64_t* count, std::string& out);

// ReplaceAllWithInto as a new string.
std::string ReplaceAllWith(const RE2& re, std::string_view text, std::string_view placeholder,
                           std::int64_t* count);

}  // namespace tarn::clean

#endif  // TARN_CLEAN_MATCHING_H_
