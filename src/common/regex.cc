// SPDX-License-Identifier: MIT
#include "common/regex.h"

#include <algorithm>
#include <new>

namespace tarn {
namespace {

// What a build takes whatever its length: the parse, the programs and the
// set-up of three automata. Measured at most 57 KiB on the short patterns
// of the system.
constexpr std::size_t kReserveBase = 64 << 10;
// What it takes per byte of pattern: up to 3,300 bytes on a short union of
// counted repetitions (a vendor's two token formats of forty characters or
// more each), whose programs repeat the counted part that many times. The
// reserve allows 4096. The claim is given back untouched, so a generous one
// costs no resident memory.
constexpr std::size_t kReservePerByte = 4096;
// Past RE2's memory budget, which bounds the programs and the automata,
// what grows is the parse tree: at most 89 bytes per byte, measured on the
// largest literal matcher a build accepts. The reserve allows 128 bytes per
// byte and 16 MiB.
constexpr std::size_t kReserveBudget = 16 << 20;
constexpr std::size_t kReservePerByteBeyondBudget = 128;

// Sets up what RE2 would otherwise set up on first use: the automata of a
// search for a match anywhere and of one for the whole text, and the names
// of its groups.
void SetUpSearches(const RE2& re) {
  if (!re.ok()) return;
  if (re.NumberOfCapturingGroups() > 0) (void)re.NamedCapturingGroups();
  const re2::StringPiece empty;
  re2::StringPiece found;
  (void)re.Match(empty, 0, 0, RE2::UNANCHORED, &found, 1);
  (void)re.Match(empty, 0, 0, RE2::ANCHOR_BOTH, nullptr, 0);
}

// Claims bytes in one piece and gives them back; false when the claim fails.
// The claim is kept in a volatile so that it cannot be left out.
bool ClaimAndRelease(std::size_t bytes) {
  void* volatile claim = ::operator new(bytes, std::nothrow);
  if (claim == nullptr) return false;
  ::operator delete(claim);
  return true;
}

}  // namespace

std::size_t BuildReserve(std::size_t source_bytes) {
  return std::min(kReserveBase + source_bytes * kReservePerByte,
                  kReserveBudget + source_bytes * kReservePerByteBeyondBudget);
}

std::unique_ptr<RE2> BuildRegex(std::string_view source, const RE2::Options& options,
                                Searches searches) {
  if (!ClaimAndRelease(BuildReserve(source.size()))) return nullptr;
  auto re = std::make_unique<RE2>(re2::StringPiece(source.data(), source.size()), options);
  SetUpSearches(*re);
  // The reverse program, which finds where a match found anywhere starts.
  if (searches == Searches::kAnywhere && re->ok()) (void)re->ReverseProgramSize();
  return re;
}

bool PrepareSearchAnywhere(const RE2& re, std::size_t source_bytes) {
  if (!ClaimAndRelease(BuildReserve(source_bytes))) return false;
  if (re.ok()) (void)re.ReverseProgramSize();
  return true;
}

}  // namespace tarn
